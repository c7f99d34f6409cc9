/*
 * Builds the recharge screen once, on its first entry, and turns a chosen offer into a call to the
 * purchase bridge. Touch and remote control end in the same two methods: the menu items call
 * menuOfferCallback or Back from their lambdas, while keys go to the focus manager and return
 * through OnFocusEvent with an item id. Both ways read kOffers, whose prices also serve as button
 * tags, picture numbers and product prices. The focus group keeps this object as its callback, so
 * DropFocus has to run before the layer goes away.
 */
#include "services/Charge.h"

#include <cstdio>
#include <map>

#include "platform/MyPurchase.h"
#include "services/ServiceScenes.h"
#include "shell/GlobalUnits.h"
#include "shell/TextEncoding.h"
#include "shell/WinSize.h"
#include "texts/BuiltinTexts.h"

namespace {

// The format must take exactly one long, since the int prices are widened by the parameter.
// "Btn_%ld_N.png" with 10 gives "Btn_10_N.png"; a result over 47 characters is cut.
std::string Printed(const char* format, long value) {
  char text[48];
  std::snprintf(text, sizeof(text), format, value);
  return text;
}

}  // namespace

engine::RefPtr<engine::Scene> CCharge::scene() {
  engine::RefPtr<engine::Scene> scene = engine::Scene::create();
  scene->addChild(create(), 0, kTagCharge);
  return scene;
}

engine::RefPtr<CCharge> CCharge::create() { return new CCharge(); }

// The price goes in twice because each yuan buys one unit of ten thousand coins: 30 reads as 30
// yuan for 30 times 10000 coins.
std::string CCharge::OfferText(int nPrice) {
  const std::string price = Printed("%ld", nPrice);
  return std::string(txt::CHARGE_OFFER_HEAD) + price + txt::CHARGE_OFFER_MIDDLE + price +
         txt::CHARGE_OFFER_TAIL;
}

void CCharge::onEnter() {
  engine::Layer::onEnter();
  // A later entry keeps the children of the first one; building again would add them twice.
  if (m_bBuilt) return;
  m_bBuilt = true;
  setKeypadEnabled(true);
  Build();
}

void CCharge::onExit() {
  // Comes before the base class's exit, while the group's callback pointer still refers to a live
  // layer.
  DropFocus();
  if (engine::Director* director = engine::Director::get())
    director->spriteFrameCache().removeSpriteFramesFromFile(kSheet);
  engine::Layer::onExit();
}

void CCharge::Build() {
  // The sheet has to be in the cache before the offer buttons below ask for its frames by name.
  if (engine::Director* director = engine::Director::get())
    director->spriteFrameCache().addSpriteFramesWithFile(kSheet);
  const engine::Size win = GetWinSize();
  const float w = win.width, h = win.height;
  const tagGlobalUserData& user = g_GlobalUnits.m_GlobalUserData;
  // Coordinates are fractions of the window: on a 1280 by 720 window, (0.5, 0.935) becomes (640,
  // 673.2).
  auto picture = [&](const char* name, float x, float y) {
    engine::RefPtr<engine::Sprite> sprite = engine::Sprite::create(name);
    sprite->setPosition(x * w, y * h);
    addChild(sprite);
  };
  picture("Img_Wnd_BK.jpg", 0.5f, 0.5f);
  picture("gamebighall/Gamehall.png", 0.5f, 0.935f);
  picture("gamebighall/Gamehall2.png", 0.5f, 0.045f);

  engine::RefPtr<engine::Menu> menu = engine::Menu::create();
  menu->setPosition(0, 0);
  addChild(menu, 1, kTagMenu);
  m_pMenu = menu;
  engine::RefPtr<engine::MenuItemImage> back = engine::MenuItemImage::create(
      "get_back_1.png", "get_back_2.png", "", [this](engine::Object*) { Back(); });
  back->setPosition(0.08f * w, 0.93f * h);
  menu->addChild(back, 0, kTagBack);
  // The offers: 10, 30 and 50 above, 100 and 300 below.
  const float xs[] = {0.2f, 0.5f, 0.8f, 0.35f, 0.65f};
  for (int i = 0; i < 5; ++i) {
    // Copied per pass and captured by value, so each button keeps its own price after the loop
    // ends.
    const int price = kOffers[i];
    engine::RefPtr<engine::MenuItemSprite> offer = engine::MenuItemSprite::create(
        engine::Sprite::createWithSpriteFrameName(Printed("Btn_%ld_N.png", price)),
        engine::Sprite::createWithSpriteFrameName(Printed("Btn_%ld_S.png", price)), nullptr,
        [this, price](engine::Object*) { menuOfferCallback(price); });
    offer->setPosition(xs[i] * w, (i < 3 ? 0.65f : 0.3f) * h);
    // The price as tag lets BuildFocus find the button through GetButton(kOffers[n]). A new offer
    // must not be priced 2, which is kTagBack in the same menu.
    menu->addChild(offer, 0, price);
  }

  // The player's name, coupons and coins in the footer.
  engine::RefPtr<engine::Label> name =
      engine::Label::create(GbToDisplay(wire::FieldText(user.szNickName)), "TrebuchetMS", 20);
  // Anchored at the left edge, so a longer text grows to the right from a fixed start; the two
  // figures below do the same.
  name->setAnchorPoint({0, 0.5f});
  name->setPosition(0.08f * w, 0.045f * h);
  addChild(name, 1, kTagName);
  engine::RefPtr<engine::Label> coupon = engine::Label::createWithBMFont(
      Printed("%ld", g_GlobalUnits.GetUseerCoupon()), "vuzFont/JieSuanShu.fnt");
  coupon->setAnchorPoint({0, 0.5f});
  coupon->setPosition(0.66f * w, 0.045f * h);
  addChild(coupon, 1, kTagCoupon);
  engine::RefPtr<engine::Label> gold =
      engine::Label::createWithBMFont(Printed("%ld", user.lGold), "vuzFont/JieSuanShu.fnt");
  gold->setAnchorPoint({0, 0.5f});
  gold->setPosition(0.40f * w, 0.045f * h);
  addChild(gold, 1, kTagGold);

  engine::RefPtr<CFocusIcon> icon = CFocusIcon::create();
  addChild(icon, 10, kTagIcon);
  m_pIcon = icon;
  BuildFocus();
}

void CCharge::BuildFocus() {
  CFocusMain* focus = CFocusMain::GetInstance();
  focus->DelAll();
  CFocusLayer* layer = CFocusLayer::create(this);
  // Links in the order up, down, left, right: the upper row 10-12, the lower row 13-14.
  layer->AddItem(GetButton(kTagBack), kItemBack, -1, 10, -1, 10);
  // A link of -1 names no item of this layer. From item 13 (price 100), for example, up leads to
  // 10 and right to 14.
  layer->AddItem(GetButton(kOffers[0]), 10, kItemBack, 13, kItemBack, 11);
  layer->AddItem(GetButton(kOffers[1]), 11, kItemBack, 13, 10, 12);
  layer->AddItem(GetButton(kOffers[2]), 12, kItemBack, 14, 11, -1);
  layer->AddItem(GetButton(kOffers[3]), 13, 10, -1, -1, 14);
  layer->AddItem(GetButton(kOffers[4]), 14, 12, -1, 13, -1);
  // Any result but 1 means the layer was not taken, so it is deleted here; m_bFocusUp stays false
  // and DropFocus then has nothing to do.
  if (focus->AddFocusLayer(layer, kFocusLayerID, 0) != 1) {
    delete layer;
    return;
  }
  m_bFocusUp = true;
  layer->SetFocus(true);
  layer->SetSelect(10);
}

// Runs from both Back and onExit, and the flag makes the second call do nothing. The group is
// deleted only if the layer found under the id still calls back to this object, because another
// screen may have registered its own layer under the same id by then.
void CCharge::DropFocus() {
  if (!m_bFocusUp) return;
  m_bFocusUp = false;
  CFocusMain* focus = CFocusMain::GetInstance();
  CFocusLayer* layer = focus->Search(kFocusLayerID);
  if (layer && layer->GetCallBack() == static_cast<CFocusCallBack*>(this)) focus->DelZ(0);
}

// The kept offer text stays in GB18030, while the bridge gets the converted name and the bare
// number, such as "30", as price.
void CCharge::menuOfferCallback(int nPrice) {
  // The offer goes to the purchase bridge, which pays only where a payment plug-in exists.
  m_strLastOffer = OfferText(nPrice);
  std::map<std::string, std::string> info;
  info["productName"] = GbToDisplay(m_strLastOffer);
  info["productPrice"] = Printed("%ld", nPrice);
  MyPurchase::sharedPurchase()->payByMode(std::move(info));
}

void CCharge::Back() {
  // Done before the scene change, so the later onExit finds the flag cleared and leaves the next
  // screen's focus alone.
  DropFocus();
  ReplaceWithGameHall();
}

void CCharge::keyBackClicked() { Back(); }

void CCharge::keyEnterClicked() { CFocusMain::GetInstance()->keyEnterClicked(); }

void CCharge::keyArrowClicked(int code) { CFocusMain::GetInstance()->keyArrowClicked(code); }

// Ids 10 to 14 map to kOffers[0] to kOffers[4], so id 12 buys the offer of 50. Another id still
// plays the icon's animation but starts nothing.
void CCharge::OnFocusEvent(enFocusEvent event, engine::Node* node, int id) {
  switch (event) {
    case enFocusIn:
      if (m_pIcon && node) m_pIcon->SetIconPos(node, 0, 0);
      break;
    case enFocusOut:
      if (m_pIcon) m_pIcon->setVisible(false);
      break;
    case enFocusEnter:
      if (m_pIcon) m_pIcon->PlayAnimation();
      if (id == kItemBack)
        Back();
      else if (id >= kItemFirstOffer && id < kItemFirstOffer + 5)
        menuOfferCallback(kOffers[id - kItemFirstOffer]);
      break;
    default:
      break;
  }
}

// Null before Build, for an unknown tag, or when the child is not a menu item.
engine::MenuItem* CCharge::GetButton(int tag) const {
  return m_pMenu ? dynamic_cast<engine::MenuItem*>(m_pMenu->getChildByTag(tag)) : nullptr;
}

engine::Label* CCharge::GetLabel(int tag) const {
  return dynamic_cast<engine::Label*>(getChildByTag(tag));
}

bool CCharge::OnEventTCPSocketRead(unsigned short, unsigned short, unsigned short, void*,
                                   unsigned short) {
  return true;
}

bool CCharge::OnEventTCPSocketLink(unsigned short, int) {
  engine::log("CCharge::OnEventTCPSocketLink");
  return true;
}

bool CCharge::OnEventTCPSocketShut(unsigned short, unsigned char) {
  engine::log("CCharge::OnEventTCPSocketShut");
  return true;
}
