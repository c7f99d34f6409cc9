/*
 * Builds the hall screen and turns taps, remote keys and server replies into a change of screen or
 * a take of the bank. Build creates the pictures, menu and labels first, then the scroll view with
 * the game's card, and last the focus layer, which needs the back, bank and enter items to exist.
 * Touches reach the actions through the menu lambdas and the touch handlers, while keys go to
 * CFocusMain and come back through OnFocusEvent. A bank take runs from TakeBank over a fresh
 * connection to OnEventTCPSocketRead, where a well-formed reply closes the connection and a
 * successful one refreshes the coin label. The focus model is shared between screens, so the hall
 * empties it when built and checks whose layer it finds when leaving.
 */
#include "hall/GameHall.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "hall/IntoRoomScrollView.h"
#include "hall/Logon.h"
#include "services/ServiceLink.h"
#include "shell/GlobalUnits.h"
#include "shell/MyMessageBox.h"
#include "shell/WinSize.h"
#include "texts/BuiltinTexts.h"

namespace {

// One factory shared by every hall. The static is created on the first call, so it can be set
// before any hall exists and does not depend on the initialisation order of other files.
std::function<engine::RefPtr<engine::Scene>(int)>& RoomListFactory() {
  static std::function<engine::RefPtr<engine::Scene>(int)> factory;
  return factory;
}

constexpr engine::Color3B kGameIdColor{2, 216, 222};

}  // namespace

// ---- Creation -------------------------------------------------------------------------------

engine::RefPtr<engine::Scene> NetworkGameHallScene::Create() {
  engine::RefPtr<engine::Scene> scene = engine::Scene::create();
  scene->addChild(create(), 0, kTagHall);
  return scene;
}

engine::RefPtr<NetworkGameHallScene> NetworkGameHallScene::create() {
  // Build runs after the constructor, so the hall is a complete object, already held by a
  // reference, when its address goes to the menu lambdas and the focus layer.
  engine::RefPtr<NetworkGameHallScene> hall = new NetworkGameHallScene();
  hall->Build();
  return hall;
}

// Takes effect the next time a room list is opened. Passing an empty function brings back the
// default list, because OpenRoomList tests the factory on each call.
void NetworkGameHallScene::SetRoomListFactory(
    std::function<engine::RefPtr<engine::Scene>(int)> factory) {
  RoomListFactory() = std::move(factory);
}

NetworkGameHallScene::NetworkGameHallScene() {
  // Touches: priority 0, swallowing, registered while the hall runs.
  setTouchPriority(0);
  setSwallowsTouches(true);
  setTouchEnabled(true);
}

void NetworkGameHallScene::Build() {
  // 1. Keypad; the focus model starts empty.
  setKeypadEnabled(true);
  // Layers left by the previous screen would otherwise still be registered and could make
  // BuildFocus fail on an id that is taken.
  CFocusMain::GetInstance()->DelAll();
  const engine::Size win = GetWinSize();
  const float w = win.width, h = win.height;
  const tagGlobalUserData& user = g_GlobalUnits.m_GlobalUserData;

  // 2. Pictures: background, title, bottom bar.
  engine::RefPtr<engine::Sprite> background = engine::Sprite::create("Img_Wnd_BK.jpg");
  background->setPosition(w / 2, h / 2);
  addChild(background);
  engine::RefPtr<engine::Sprite> title = engine::Sprite::create("gamebighall/Gamehall.png");
  title->setPosition(0.5f * w, 0.935f * h);
  addChild(title);
  engine::RefPtr<engine::Sprite> bar = engine::Sprite::create("Choosetable/base.png");
  bar->setPosition(0.5f * w, 0.064f * h);
  addChild(bar);

  // 3. One menu at the origin: back, and the bank box (enabled when the bank holds coins).
  //    The items call back through lambdas: a target would keep the hall alive.
  engine::RefPtr<engine::Menu> menu = engine::Menu::create();
  menu->setPosition(0, 0);
  addChild(menu, 1, kTagMenu);
  engine::RefPtr<engine::MenuItemImage> back =
      engine::MenuItemImage::create("gamebighall/get_back_1.png", "gamebighall/get_back_2.png", "",
                                    [this](engine::Object* sender) { menuBackCallback(sender); });
  back->setPosition(0.10f * w, 0.93f * h);
  menu->addChild(back, 0, kTagBack);
  m_pBack = back;
  engine::RefPtr<engine::MenuItemImage> bank =
      CBankBox::CreateButton([this](engine::Object* sender) { menuBankCallback(sender); });
  menu->addChild(bank, 0, kTagBank);
  // The raw pointers stay valid because the tree owns the items. BuildFocus reads this one to link
  // the bank box, and TakeBank passes it on to be disabled.
  m_pBank = bank;

  // 4. The bank's tip.
  engine::RefPtr<engine::Sprite> tip = CBankBox::CreateTip();
  addChild(tip, CBankBox::kTipZOrder, kTagTip);
  m_pTip = tip;

  // 5. Labels: game id (cut to 10 characters), coupons, coins; the member gem.
  char text[32];
  std::snprintf(text, sizeof(text), "0%u", static_cast<unsigned>(user.dwGameID));
  std::string gameId(text);
  // The leading 0 counts towards the ten characters: id 123456789 becomes "0123456789" and just
  // fits, while anything longer loses its last characters.
  if (gameId.size() > kGameIdChars) gameId.resize(kGameIdChars);
  engine::RefPtr<engine::Label> idLabel = engine::Label::create(gameId, "TrebuchetMS", 23);
  idLabel->setColor(kGameIdColor);
  idLabel->setAnchorPoint({0, 0.5f});
  idLabel->setPosition(0.09f * w, 0.049f * h);
  addChild(idLabel, 0, kTagGameId);
  m_pGameId = idLabel;
  std::snprintf(text, sizeof(text), "%ld", static_cast<long>(g_GlobalUnits.GetUseerCoupon()));
  engine::RefPtr<engine::Label> coupon =
      engine::Label::createWithBMFont(text, "vuzFont/JieSuanShu.fnt");
  coupon->setAnchorPoint({0, 0.5f});
  coupon->setPosition(0.66f * w, 0.03f * h);
  addChild(coupon, 0, kTagCoupon);
  m_pCoupon = coupon;
  std::snprintf(text, sizeof(text), "%ld", static_cast<long>(user.lGold));
  engine::RefPtr<engine::Label> gold =
      engine::Label::createWithBMFont(text, "vuzFont/JieSuanShu.fnt");
  // Anchored at its left edge, so the number grows to the right and keeps its start when a bank
  // reply changes the amount.
  gold->setAnchorPoint({0, 0.5f});
  gold->setPosition(0.40f * w, 0.03f * h);
  addChild(gold, 0, kTagGold);
  m_pGold = gold;
  // The pictures are numbered from 1 and the member order from 0, so order 0 shows gem_1.png.
  std::snprintf(text, sizeof(text), "Choosetable/gem_%d.png", user.cbMemberOrder + 1);
  engine::RefPtr<engine::Sprite> gem = engine::Sprite::create(text);
  gem->setPosition(0.32f * w, 0.045f * h);
  addChild(gem, 0, kTagGem);
  m_pGem = gem;

  // 6. The focus icon, on the back button until the focus layer places it.
  engine::RefPtr<CFocusIcon> icon = CFocusIcon::create();
  addChild(icon, kIconZOrder, kTagFocusIcon);
  m_pFocusIcon = icon;
  // The icon must exist before BuildFocus: selecting the first item there leads to OnFocusEvent,
  // which skips the move when there is no icon.
  icon->SetIconPos(back, 0, 0);

  // 7. The game list, then the focus layer over all three items.
  BuildGameList();
  BuildFocus();
}

void NetworkGameHallScene::BuildGameList() {
  const engine::Size win = GetWinSize();
  engine::RefPtr<engine::ScrollView> view = engine::ScrollView::create(win);
  view->setDirection(engine::ScrollView::Direction::Horizontal);
  view->setAnchorPoint({0, 0});
  view->setPosition(0, 0);
  view->getContainer()->setContentSize({kContainerWidth, kContainerHeight});
  // The one card is smaller than the view: a drag moves it with the finger and it
  // springs back when the finger lifts.
  view->setBounded(false);
  // The handler works on the view it is given and captures nothing, so it holds no reference to
  // the hall or to the view. The second argument animates the way back.
  view->setDragEndHandler([](engine::ScrollView* v, engine::Touch*) {
    v->setContentOffset({0, 0}, true);
  });
  addChild(view, 0, kTagScrollView);
  m_pScrollView = view;

  char name[40];
  std::snprintf(name, sizeof(name), "gamebighall/Game_%d.png", 1);
  engine::RefPtr<engine::Sprite> card = engine::Sprite::create(name);
  // These positions are fractions of the window although the container is smaller. They match
  // screen positions because the view covers the window from the origin; on a window of 960 by 640
  // the enter button lands at about (587, 180).
  card->setPosition(win.width / 2, win.height / 2);
  view->addChild(card, 0, kTagGameCard);
  engine::RefPtr<engine::Sprite> enter = engine::Sprite::create("gamebighall/Enter_1.png");
  enter->setPosition(0.6114583f * win.width, 0.28125f * win.height);
  view->addChild(enter, 1, kTagEnter);
  m_pEnter = enter;
}

void NetworkGameHallScene::BuildFocus() {
  // Links in the order up, down, left, right.
  CFocusLayer* layer = CFocusLayer::create(this);
  // A link of -1 means there is no neighbour in that direction. Right and down from the back
  // button both lead to the enter button.
  layer->AddItem(m_pBack, kItemBack, -1, kItemEnter, -1, kItemEnter);
  layer->AddItem(m_pBank, kItemBank, kItemEnter, -1, kItemEnter, -1);
  // The way down to the bank box is decided once, here, from whether it is enabled. OnFocusEvent
  // tests it again, since a take disables the box later.
  layer->AddItem(m_pEnter, kItemEnter, kItemBack, m_pBank->isEnabled() ? kItemBank : -1, kItemBack,
                 -1);
  // Any result but 1 means the focus model did not take the layer, so it is still ours to delete.
  // After a success it belongs to the model and must not be deleted here.
  if (CFocusMain::GetInstance()->AddFocusLayer(layer, kFocusLayerID, kFocusZOrder) != 1) {
    engine::log("NetworkGameHallScene: focus layer %d is taken", kFocusLayerID);
    delete layer;
    return;
  }
  layer->SetFocus(true);
  layer->SetSelect(kItemEnter);
}

// ---- Screen life ------------------------------------------------------------------------------

void NetworkGameHallScene::onEnter() { CNetworkLayer::onEnter(); }

// A hall that was built but never shown gets no onExit, yet Build has already registered its focus
// layer with a callback to this object.
NetworkGameHallScene::~NetworkGameHallScene() { DropFocusLayer(); }

void NetworkGameHallScene::onExit() {
  // Detaching comes first, so that a late reply is not delivered to a screen that is being taken
  // down.
  GetServiceLink().KillHandler(this);
  DropFocusLayer();
  CNetworkLayer::onExit();
}

void NetworkGameHallScene::DropFocusLayer() {
  // No key may reach the hall's items once it is gone; another screen's layer stays.
  CFocusMain* focus = CFocusMain::GetInstance();
  if (CFocusLayerManager* group = focus->SearchManager(kFocusZOrder)) {
    CFocusLayer* layer = group->Search(kFocusLayerID);
    // A following screen may already have put its own layer under the same id and z order, so the
    // callback decides whose it is. The cast picks the CFocusCallBack base, whose address can
    // differ from that of the hall itself. The removal names the z order, not the single layer.
    if (layer && layer->GetCallBack() == static_cast<CFocusCallBack*>(this))
      focus->DelZ(kFocusZOrder);
  }
}

// ---- Requests ---------------------------------------------------------------------------------

void NetworkGameHallScene::ConnectServer() { GetServiceLink().ConnectLogon(this); }

bool NetworkGameHallScene::SendData(unsigned short wMainCmdID, unsigned short wSubCmdID,
                                    void* pData, unsigned short wDataSize) {
  // The message is handed to the link straight after the connect call, without waiting for
  // OnEventTCPSocketLink. The result true therefore says nothing about delivery.
  ConnectServer();
  GetServiceLink().Send(wMainCmdID, wSubCmdID, pData, wDataSize);
  return true;
}

void NetworkGameHallScene::IntoRoom(int nIndex) {
  switch (nIndex) {
    case 0:
      OpenRoomList();
      break;
    case 1:
    case 2:
      ShowComingSoon();
      break;
    default:
      break;
  }
}

void NetworkGameHallScene::OpenRoomList() {
  // Without a factory the hall opens IntoRoomScrollView for kind 333. A factory that returns null
  // leaves the hall on the screen.
  auto& factory = RoomListFactory();
  engine::RefPtr<engine::Scene> next =
      factory ? factory(kGameKind) : IntoRoomScrollView::Create(kGameKind);
  if (!next) return;
  CFocusMain::GetInstance()->DelAll();
  engine::Director::get()->replaceScene(next);
}

void NetworkGameHallScene::ShowComingSoon() { CBankBox::ShowMessage(this, txt::HALL_COMING_SOON); }

void NetworkGameHallScene::ReturnToLogon() {
  // Clearing comes before the logon scene is built, so it cannot remove focus items which that
  // scene adds while it is created.
  CFocusMain::GetInstance()->DelAll();
  engine::Director::get()->replaceScene(CLogon::scene());
}

// ---- The bank box -----------------------------------------------------------------------------

void NetworkGameHallScene::menuBankCallback(engine::Object*) { TakeBank(true); }

void NetworkGameHallScene::TakeBank(bool bFromTouch) {
  // 1.-3. Empty bank: the message for a touch, nothing for the remote. Else the button is
  //       disabled, the tip hidden and the request built.
  tagBankRequest request;
  // PrepareTake disables the button before anything is sent, so a second press cannot start
  // another take while the first is under way.
  if (!CBankBox::PrepareTake(m_pBank, m_pTip, request)) {
    if (bFromTouch) CBankBox::ShowMessage(this, txt::BANK_EMPTY);
    return;
  }
  // 4. A fresh logon connection; a touch waits under the loading layer.
  SendData(MDM_GP_BANK, SUB_GP_BANK_TAKE, &request, sizeof(request));
  // The replies take the layer down by its tag, so a second one must not be added under the same
  // tag.
  if (bFromTouch && getChildByTag(CLayerLoading::kTag) == nullptr) {
    addChild(CLayerLoading::create(), CLayerLoading::kZOrder, CLayerLoading::kTag);
  }
}

// ---- Network events ---------------------------------------------------------------------------

bool NetworkGameHallScene::OnEventTCPSocketRead(unsigned short, unsigned short wMainCmdID,
                                                unsigned short wSubCmdID, void* pData,
                                                unsigned short wDataSize) {
  if (wMainCmdID == MDM_GP_BANK) {
    // The layer comes down before the reply is examined, so a bank reply that OnSocketEvent_BankTV
    // refuses does not leave the hall covered.
    removeChildByTag(CLayerLoading::kTag);
    OnSocketEvent_BankTV(wSubCmdID, pData, wDataSize);
  } else if (wMainCmdID == CSocketVUZ::kStatusMain) {
    // The request failed at the network level: the facade shows its tip, and no reply
    // will come to take the loading layer down.
    removeChildByTag(CLayerLoading::kTag);
  }
  return true;
}

bool NetworkGameHallScene::OnSocketEvent_BankTV(unsigned short wSubCmdID, void* pData,
                                                unsigned short wDataSize) {
  if (wSubCmdID != SUB_GP_BANK_RESULT) return false;
  tagBankResult result;
  if (!CBankBox::ReadResult(pData, wDataSize, result)) {
    engine::log("NetworkGameHallScene: bank reply of %u bytes, expected 12",
                static_cast<unsigned>(wDataSize));
    return false;
  }
  GetServiceLink().Close();
  // The label is set from the global user data, not from a field of the reply. Any other result
  // code leaves the label as it is, and ShowResult receives the code either way.
  if (result.lResultCode == 0 && m_pGold) {
    char text[16];
    std::snprintf(text, sizeof(text), "%ld",
                  static_cast<long>(g_GlobalUnits.m_GlobalUserData.lGold));
    m_pGold->setString(text);
  }
  CBankBox::ShowResult(this, result.lResultCode);
  return true;
}

// Neither link nor shut events need work here: requests are sent without waiting for the link, and
// a failed connection is reported to OnEventTCPSocketRead as a status message.
bool NetworkGameHallScene::OnEventTCPSocketLink(unsigned short, int) { return true; }

bool NetworkGameHallScene::OnEventTCPSocketShut(unsigned short, unsigned char) { return true; }

// ---- Input ------------------------------------------------------------------------------------

bool NetworkGameHallScene::IsOnEnterButton(engine::Vec2 world) const {
  if (!m_pEnter || !m_pEnter->isVisibleOnScreen()) return false;
  const engine::Node* parent = m_pEnter->getParent();
  // The bounding box is in the space of the button's parent, the scroll container, so the point is
  // converted first. That keeps the test right while a drag has moved the card.
  return m_pEnter->boundingBox().containsPoint(parent ? parent->convertToNodeSpace(world) : world);
}

bool NetworkGameHallScene::onTouchBegan(engine::Touch* touch) {
  // Returning false leaves a touch that starts elsewhere to others, such as the scroll view's
  // drag. From here on the button counts as pressed until the touch ends or is cancelled.
  if (!IsOnEnterButton(touch->getLocation())) return false;
  m_bEnterTouched = true;
  m_EnterTouchStart = touch->getLocation();
  m_pEnter->setTexture("gamebighall/Enter_2.png");
  return true;
}

void NetworkGameHallScene::onTouchMoved(engine::Touch*) {}

void NetworkGameHallScene::onTouchEnded(engine::Touch* touch) {
  if (!m_bEnterTouched) return;
  // The pressed state and the picture are reset before IntoRoom, which may replace this scene.
  m_bEnterTouched = false;
  m_pEnter->setTexture("gamebighall/Enter_1.png");
  // A tap, not a slide: ended on the button within 20 points of where it began.
  const float slide = std::fabs(touch->getLocation().x - m_EnterTouchStart.x);
  // Only horizontal movement is measured: a touch from x 600 to 615 opens the list, one to 625
  // does not. Vertically it is enough to end on the button.
  if (IsOnEnterButton(touch->getLocation()) && slide <= kEnterSlideLimit) IntoRoom(0);
}

void NetworkGameHallScene::onTouchCancelled(engine::Touch*) {
  if (!m_bEnterTouched) return;
  m_bEnterTouched = false;
  m_pEnter->setTexture("gamebighall/Enter_1.png");
}

void NetworkGameHallScene::menuBackCallback(engine::Object*) { ReturnToLogon(); }

void NetworkGameHallScene::keyBackClicked() { ReturnToLogon(); }

// Keys are passed to the focus model, which knows the selected item and its links and reports the
// outcome through OnFocusEvent.
void NetworkGameHallScene::keyEnterClicked() { CFocusMain::GetInstance()->keyEnterClicked(); }

void NetworkGameHallScene::keyArrowClicked(int code) {
  CFocusMain::GetInstance()->keyArrowClicked(code);
}

void NetworkGameHallScene::OnFocusEvent(enFocusEvent event, engine::Node* node, int id) {
  switch (event) {
    case enFocusIn: {
      if (!m_pFocusIcon || !node) break;
      // Items of the scroll view are placed in its container's space.
      engine::Vec2 at;
      // Only the enter button lives in the scroll container, so only it needs the view's position
      // and scroll offset added. The back button and bank box sit in a menu at the origin.
      if (node == m_pEnter && m_pScrollView)
        at = m_pScrollView->getPosition() + m_pScrollView->getContentOffset();
      m_pFocusIcon->SetIconPos(node, at.x, at.y);
      break;
    }
    case enFocusOut:
      if (m_pFocusIcon) m_pFocusIcon->setVisible(false);
      break;
    case enFocusEnter:
      if (m_pFocusIcon) m_pFocusIcon->PlayAnimation();
      switch (id) {
        case kItemBack:
          ReturnToLogon();
          break;
        case kItemEnter:
          OpenRoomList();
          break;
        case kItemBank:
          // A disabled bank box (empty bank, or a take already made) takes nothing.
          if (m_pBank && m_pBank->isEnabled()) TakeBank(false);
          break;
        case 3:
        case 4:
          ShowComingSoon();
          break;
        default:
          break;
      }
      break;
    default:
      break;
  }
}
