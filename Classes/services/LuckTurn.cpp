/*
 * Runs a draw among eight cards, from the server's answers to the closing animation. onEnter
 * builds the nodes once and asks for the player's counts and prize table; OnSubActInfo stores them
 * and sets m_bReady, without which DrawAttempt sends nothing. DrawAttempt clears m_bReady and
 * remembers the card, then OnSubPrize books the cost and the prize and starts a chain of
 * callbacks: the chosen card, the light, the other seven cards. The last card sets m_bShownAll,
 * and TryAgain lays the cards face down for the next round. Nodes are found again by tag, so the
 * tags of the dialog's children must stay distinct.
 */
#include "services/LuckTurn.h"

#include <algorithm>
#include <cstdio>

#include "services/ServiceLink.h"
#include "services/ServiceScenes.h"
#include "shell/GlobalUnits.h"
#include "shell/MyMessageBox.h"
#include "shell/TextEncoding.h"
#include "shell/WinSize.h"
#include "texts/BuiltinTexts.h"

namespace {

// Indexed by member order 0-4; GamesToNextFree caps the index, so a longer table needs a new cap
// there too.
constexpr int kGamesToFree[] = {30, 25, 20, 15, 10};
constexpr engine::Color3B kYellow{245, 252, 2};
constexpr engine::Color3B kRed{255, 0, 0};
constexpr engine::Color3B kGamesColor{255, 255, 0};
constexpr const char* kFont = "Arial";
// Both offsets are added to a card's position in ShowPrize: the picture sits 16 above it, the text
// 70 below it.
const engine::Vec2 kPrizeOffset{0, 16};
const engine::Vec2 kLabelOffset{0, -70};

// The buffer holds 63 characters and the terminator; snprintf cuts longer text instead of writing
// past the end.
std::string Numbered(const char* format, long n) {
  char text[64];
  std::snprintf(text, sizeof(text), format, n);
  return text;
}

// The animation of a sheet's numbered frames.
engine::RefPtr<engine::Animation> Frames(const char* format, int count, unsigned loops) {
  // Frame numbers start at 1. With 0.08 s a frame, the 9 frames of a card flip last 0.72 s, and
  // the 19 light frames in 2 loops last 3.04 s.
  engine::RefPtr<engine::Animation> animation = engine::Animation::create();
  for (int i = 1; i <= count; ++i) animation->addSpriteFrameWithName(Numbered(format, i));
  animation->setDelayPerUnit(CLuckTurn::kFrameSeconds);
  animation->setLoops(loops);
  return animation;
}

}  // namespace

engine::RefPtr<CLuckTurn> CLuckTurn::create() { return new CLuckTurn(); }

void CLuckTurn::LuckParameter(engine::Object* owner, std::function<void()> callback) {
  m_pOwner = owner;
  m_Callback = std::move(callback);
}

// Order 2 with 5 games played gives 20 - 5 = 15; order 7 uses the entry of order 4, so 10 games
// played give 0.
int CLuckTurn::GamesToNextFree(uint8_t cbMemberOrder, int32_t nPlayCount) {
  const int table = kGamesToFree[std::min<int>(cbMemberOrder, 4)];
  return nPlayCount >= table ? 0 : table - nPlayCount;
}

bool CLuckTurn::ApplyPrize(const tagLuckTurnPrizeItem& prize) {
  tagGlobalUserData& user = g_GlobalUnits.m_GlobalUserData;
  switch (prize.nPrizeKind) {
    case 1:
      // The value is set, not added, and the prize's own lPrizeValue plays no part, so winning
      // this kind twice leaves the same 3600.
      user.lGameFrameData[6] = 3600;
      return true;
    case 2:
      user.lBankGold += prize.lPrizeValue;
      return true;
    case 3:
      user.lCoupon[0] += prize.lPrizeValue;
      return true;
    case 4:
    case 5:
    case 6:
    // Kind 4 gives order 1 and kind 7 gives order 4. A player of order 3 who wins kind 5 (order 2)
    // keeps order 3.
    case 7:
      // Member orders 1-4: a prize never lowers the order the player has.
      user.cbMemberOrder =
          std::max<uint8_t>(user.cbMemberOrder, static_cast<uint8_t>(prize.nPrizeKind - 3));
      return true;
    default:
      return false;
  }
}

// The kinds named here must match those of ApplyPrize: ShowPrize takes an empty text as the sign
// of an unknown kind and then leaves the card without picture and label.
std::string CLuckTurn::PrizeText(const tagLuckTurnPrizeItem& prize) {
  switch (prize.nPrizeKind) {
    case 2:
    case 3:
      return Numbered("%ld", prize.lPrizeValue);
    case 1:
    case 4:
    case 5:
    case 6:
    case 7:
      return Numbered("%ldA", prize.lPrizeValue);
    default:
      return {};
  }
}

// ---- Building ---------------------------------------------------------------------------------

void CLuckTurn::onEnter() {
  engine::Layer::onEnter();
  // Entering the scene again must neither add the nodes a second time under the same tags nor send
  // a second info request.
  if (m_bBuilt) return;
  m_bBuilt = true;
  Build();
  BuildFocus();
  // The info request under the loading layer; not ready until it is answered.
  m_Info.lResultCode = -1;
  // A code other than 0 marks the data as missing. m_Info keeps -1 until a good answer replaces
  // it, and TryAgain and OnSubPrize test exactly this value.
  m_Result.lResultCode = -1;
  addChild(CLayerLoading::create(), CLayerLoading::kZOrder, CLayerLoading::kTag);
  SendRequest(SUB_GP_LUCK_TURN_INFO);
}

void CLuckTurn::onExit() {
  // The link holds a plain pointer to this dialog. Taking it back here keeps a late reply or a
  // timeout from being delivered to a dialog that has left the scene.
  GetServiceLink().KillHandler(this);
  ReleaseFocus();
  // Leaving empties the texture cache of what nothing shows and drops both sheets.
  if (engine::Director* director = engine::Director::get()) {
    director->spriteFrameCache().removeSpriteFramesFromFile(kCardSheet);
    director->spriteFrameCache().removeSpriteFramesFromFile(kLightSheet);
  }
  engine::Layer::onExit();
  if (engine::Director* director = engine::Director::get())
    director->textureCache().removeUnusedTextures();
}

void CLuckTurn::Build() {
  setTouchPriority(kTouchPriority);
  setSwallowsTouches(true);
  setTouchEnabled(true);
  setKeypadEnabled(true);
  if (engine::Director* director = engine::Director::get()) {
    // The sheets must be in the frame cache before the first flip, since Frames and TryAgain look
    // their frames up by name.
    director->spriteFrameCache().addSpriteFramesWithFile(kCardSheet);
    director->spriteFrameCache().addSpriteFramesWithFile(kLightSheet);
  }
  const engine::Size win = GetWinSize();
  const float w = win.width, h = win.height;
  // Positions are fractions of the window size, so 0.5, 0.5 is the centre. The sprite is returned
  // so that a caller can hide it or make it transparent in the same statement.
  auto picture = [&](const char* name, float x, float y, int z = 0, int tag = -1) {
    engine::RefPtr<engine::Sprite> sprite = engine::Sprite::create(name);
    sprite->setPosition(x * w, y * h);
    addChild(sprite, z, tag);
    return sprite;
  };
  picture("LuckTurn/backBG.png", 0.5f, 0.5f);
  picture("LuckTurn/BG.png", 0.5f, 0.5f);
  picture("LuckTurn/direction_BG.png", 0.81f, 0.485f);
  picture("LuckTurn/bottomBG.png", 0.36f, 0.122f);
  // Stays hidden until the info answer reports at least one free draw.
  picture("LuckTurn/FirstForFree.png", 0.36f, 0.122f, 1, kTagFreeSign)->setVisible(false);
  picture("LuckTurn/Tips.png", 0.36f, 0.48f, 1, kTagTips);

  // Back and again; the items call back through lambdas (a target would keep the dialog).
  engine::RefPtr<engine::Menu> menu = engine::Menu::create();
  menu->setPosition(0, 0);
  // The menu's -130 comes before the layer's own -128. The layer swallows touches, so with the
  // order reversed the buttons would not get theirs.
  menu->setTouchPriority(kMenuPriority);
  addChild(menu, 3, kTagMenu);
  engine::RefPtr<engine::MenuItemImage> back =
      engine::MenuItemImage::create("LuckTurn/get_back_n.png", "LuckTurn/get_back_s.png", "",
                                    [this](engine::Object*) { Close(true); });
  back->setPosition(0.91f * w, 0.87f * h);
  menu->addChild(back, 0, kTagBack);
  m_pBack = back;
  engine::RefPtr<engine::MenuItemImage> again = engine::MenuItemImage::create(
      "LuckTurn/Rework_Btn_n.png", "LuckTurn/Rework_Btn_s.png", "LuckTurn/Rework_Btn_z.png",
      [this](engine::Object*) { TryAgain(); });
  again->setPosition(0.81f * w, 0.125f * h);
  // Disabled until a round is over; the last card turned in TurnTheOthers enables it.
  again->setEnabled(false);
  menu->addChild(again, 0, kTagAgain);
  m_pAgain = again;

  // The eight cards in two rows of four.
  for (int i = 0; i < kLuckTurnSlotCount; ++i) {
    engine::RefPtr<engine::Sprite> card = engine::Sprite::create("LuckTurn/Card_n.png");
    const float cardWidth = card->getContentSize().width;
    // i % 4 is the column and i < 4 the upper row. Card 5 lands in column 1 of the lower row: 1.1
    // card widths right of 0.13 w, at 0.33 h.
    card->setPosition(0.13f * w + (i % 4) * 1.1f * cardWidth, (i < 4 ? 0.62f : 0.33f) * h);
    addChild(card, 1, kTagFirstCard + i);
  }

  // Labels: draws, coupons, games to the next free draw; the two warnings, transparent.
  auto label = [&](float size, float x, float y, int tag) {
    engine::RefPtr<engine::Label> l = engine::Label::create("", kFont, size);
    l->setPosition(x * w, y * h);
    addChild(l, 2, tag);
    return l;
  };
  label(30, 0.215f, 0.123f, kTagDraws);
  label(30, 0.56f, 0.123f, kTagCoupon);
  label(20, 0.758f, 0.27f, kTagGames)->setColor(kGamesColor);
  picture("LuckTurn/LessTimeWarming.png", 0.215f, 0.123f, 4, kTagTimeWarning)->setOpacity(0);
  picture("LuckTurn/LessCouponWarming.png", 0.56f, 0.123f, 4, kTagCouponWarning)->setOpacity(0);

  // The light, the own prize and the prizes of the other cards, hidden.
  engine::RefPtr<engine::Sprite> light = engine::Sprite::create();
  addChild(light, 2, kTagLight);
  picture("LuckTurn/award_1.png", 0, 0, 3, kTagOwnPrize)->setVisible(false);
  engine::RefPtr<engine::Label> own = engine::Label::createWithBMFont("", "vuzFont/huangzi.fnt");
  own->setVisible(false);
  addChild(own, 3, kTagOwnLabel);
  // Picture i has tag 10 + i and label i has tag 20 + i, where i is the card and not the slot.
  // TurnTheOthers relies on this when it puts a slot's prize on a card.
  for (int i = 0; i < kLuckTurnSlotCount; ++i) {
    picture("LuckTurn/award_1.png", 0, 0, 3, kTagFirstPrize + i)->setVisible(false);
    engine::RefPtr<engine::Label> l = engine::Label::createWithBMFont("", "vuzFont/baizi.fnt");
    l->setVisible(false);
    addChild(l, 3, kTagFirstLabel + i);
  }
  engine::RefPtr<CFocusIcon> icon = CFocusIcon::create();
  addChild(icon, 10, kTagIcon);
  m_pIcon = icon;
}

void CLuckTurn::BuildFocus() {
  CFocusMain* focus = CFocusMain::GetInstance();
  // Clears whatever still stands under this group, so that the new layer does not join an old one.
  focus->DelZ(kFocusGroup);
  CFocusLayer* layer = CFocusLayer::create(this);
  // Links in the order up, down, left, right. Back first: the layer's first current item.
  layer->AddItem(m_pBack, kItemBack, -1, kItemFirstCard, -1, -1);
  for (int i = 0; i < kLuckTurnSlotCount; ++i) {
    const bool bottom = i >= 4;
    // Going up or down moves by 4 items: card 1 (item 11) goes down to 15, and card 5 (item 15)
    // goes up to 11. Left and right follow the item numbers, so card 3 (item 13) goes right to 14,
    // the first card of the lower row.
    layer->AddItem(GetCard(i), i + kItemFirstCard, bottom ? i + 6 : kItemBack,
                   bottom ? kItemAgain : i + 14, i + 9, i + 11);
  }
  layer->AddItem(m_pAgain, kItemAgain, 17, -1, -1, -1);
  // Only a result of 1 hands the layer over to the focus manager. Otherwise it still belongs to
  // this method and is deleted, and m_bFocusUp stays false so that ReleaseFocus does nothing.
  if (focus->AddFocusLayer(layer, kFocusGroup, kFocusGroup) != 1) {
    delete layer;
    return;
  }
  m_bFocusUp = true;
  layer->SetFocus(true);
  // The back button was added first, so the selection has to be moved to the first card
  // explicitly.
  layer->SetSelect(kItemFirstCard);
}

void CLuckTurn::ReleaseFocus() {
  // Close and onExit both come here. The flag lets just the first call delete the group; a second
  // one could remove a layer that another screen has since put under the same id.
  if (!m_bFocusUp) return;
  m_bFocusUp = false;
  CFocusMain::GetInstance()->DelZ(kFocusGroup);
}

engine::Sprite* CLuckTurn::GetCard(int i) const {
  // The check keeps an index from running into other tags: index 9 would give tag 10, the first
  // prize picture.
  if (i < 0 || i >= kLuckTurnSlotCount) return nullptr;
  return dynamic_cast<engine::Sprite*>(getChildByTag(kTagFirstCard + i));
}

engine::Label* CLuckTurn::GetLabel(int tag) const {
  return dynamic_cast<engine::Label*>(getChildByTag(tag));
}

engine::Sprite* CLuckTurn::GetSprite(int tag) const {
  return dynamic_cast<engine::Sprite*>(getChildByTag(tag));
}

// ---- Requests and replies ---------------------------------------------------------------------

void CLuckTurn::SendRequest(uint16_t wSubCmdID) {
  // The request carries the user id alone, not the chosen card. The server decides the slot, and
  // the card is remembered here in m_nClicked.
  tagLuckUserRequest request{g_GlobalUnits.m_GlobalUserData.dwUserID};
  IServiceLink& link = GetServiceLink();
  // Connecting comes before sending and names this dialog as the handler, so the answer and any
  // network status arrive in OnEventTCPSocketRead.
  link.ConnectLogon(this);
  link.Send(MDM_GP_LUCK_TURN, wSubCmdID, &request, sizeof(request));
}

void CLuckTurn::RemoveLoading() { removeChildByTag(CLayerLoading::kTag); }

bool CLuckTurn::OnEventTCPSocketRead(unsigned short, unsigned short wMainCmdID,
                                     unsigned short wSubCmdID, void* pData,
                                     unsigned short wDataSize) {
  if (wMainCmdID == 0xFFFF) {
    // The request failed at the network level: nothing will take the waiting layer down.
    RemoveLoading();
    return true;
  }
  if (wMainCmdID != MDM_GP_LUCK_TURN) return true;
  if (wSubCmdID == SUB_GP_LUCK_TURN_INFO)
    OnSubActInfo(pData, wDataSize);
  else if (wSubCmdID == SUB_GP_LUCK_TURN_DRAW)
    OnSubPrize(pData, wDataSize);
  return true;
}

// Link and shut events need no action here; a failed request is handled by its status message with
// main command 0xFFFF.
bool CLuckTurn::OnEventTCPSocketLink(unsigned short, int) { return true; }

bool CLuckTurn::OnEventTCPSocketShut(unsigned short, unsigned char) { return true; }

bool CLuckTurn::OnSubActInfo(const void* pData, unsigned short wDataSize) {
  RemoveLoading();
  // Each connection serves one request, so it is closed as soon as the answer is in, whatever the
  // answer holds. Closing also ends the link's wait for a timeout.
  GetServiceLink().Close();
  tagLuckTurnInfo info;
  if (!wire::ReadExact(pData, wDataSize, info)) {
    engine::log("CLuckTurn: activity info of %u bytes, expected %u",
                static_cast<unsigned>(wDataSize), static_cast<unsigned>(sizeof(info)));
    return false;
  }
  // With a refusal m_Info keeps its -1 and m_bReady stays false, so no draw can start and TryAgain
  // shows the network message.
  if (info.lResultCode != 0) return true;
  m_Info = info;
  // The remaining draws are counted down in these two members, while m_Info keeps the numbers as
  // the server sent them.
  m_nFreeLeft = info.nFreeCount;
  m_nPaidLeft = info.nPayCount;
  RefreshDraws();
  if (engine::Node* sign = getChildByTag(kTagFreeSign)) sign->setVisible(info.nFreeCount > 0);
  RefreshCoupons();
  if (engine::Label* games = GetLabel(kTagGames)) {
    games->setString(Numbered(
        "%ld", GamesToNextFree(g_GlobalUnits.m_GlobalUserData.cbMemberOrder, info.nPlayCount)));
  }
  m_bReady = true;
  return true;
}

void CLuckTurn::RefreshDraws() {
  engine::Label* draws = GetLabel(kTagDraws);
  if (!draws) return;
  // Both kinds of draw are shown as one sum: 1 free and 2 paid give a yellow 3. Below 1 the label
  // shows a red 0, even for a negative sum.
  const long left = static_cast<long>(m_nFreeLeft) + m_nPaidLeft;
  if (left < 1) {
    draws->setString("0");
    draws->setColor(kRed);
  } else {
    draws->setString(Numbered("%ld", left));
    draws->setColor(kYellow);
  }
}

void CLuckTurn::RefreshCoupons() {
  engine::Label* coupon = GetLabel(kTagCoupon);
  if (!coupon) return;
  const long coupons = g_GlobalUnits.GetUseerCoupon();
  coupon->setString(Numbered("%ld", coupons));
  // 49 coupons show red and 50 yellow, the same limit that DrawAttempt uses for a paid draw. From
  // 1000000 on the smaller font makes room for the seventh digit.
  coupon->setColor(coupons < kDrawCost ? kRed : kYellow);
  coupon->setFontSize(coupons < 1000000 ? 30 : 20);
}

void CLuckTurn::PlayWarning(int tag, float x) {
  engine::Node* warning = getChildByTag(tag);
  if (!warning) return;
  const engine::Size win = GetWinSize();
  // A warning may still be running from an earlier attempt. Without the stop, its old move and
  // fade would work against the new ones.
  warning->stopAllActions();
  warning->setPosition(x * win.width, 0.16f * win.height);
  warning->setOpacity(255);
  // It rises from 0.16 to 0.2 of the height in half a second and fades out over a full one, ending
  // transparent as it was built.
  warning->runAction(
      engine::Spawn::create({engine::MoveTo::create(0.5f, {x * win.width, 0.2f * win.height}).get(),
                             engine::FadeTo::create(1.0f, 0).get()}));
}

void CLuckTurn::DrawAttempt(int c, bool bByTouch, engine::Vec2 at) {
  // 1. Not ready: after a draw, a further attempt starts the next round.
  if (!m_bReady) {
    if (m_bShownAll) TryAgain();
    return;
  }
  // 2.-3. Whether a draw is allowed; the warnings of what is missing.
  const int32_t coupons = g_GlobalUnits.GetUseerCoupon();
  if (m_pAgain) m_pAgain->setEnabled(false);
  // One free draw is enough. Without it, both a paid draw and the cost are needed: 1 paid draw
  // with 50 coupons passes, with 49 it does not.
  bool allowed = m_nFreeLeft >= 1;
  if (m_nPaidLeft < 1) PlayWarning(kTagTimeWarning, 0.215f);
  if (coupons <= kDrawCost - 1) PlayWarning(kTagCouponWarning, 0.56f);
  if (m_nPaidLeft > 0 && coupons > kDrawCost - 1) allowed = true;
  // 4. The hints go.
  if (engine::Node* tips = getChildByTag(kTagTips)) tips->setVisible(false);
  if (engine::Node* sign = getChildByTag(kTagFreeSign)) sign->setVisible(false);
  // 5. By touch only an allowed draw on a card is sent; the remote sends in any case (the
  //    server refuses with -2 or -3).
  if (bByTouch) {
    if (!allowed) return;
    // Card numbers start at 1 here, so 0 can mean that no card was hit; the loop stops at the
    // first card that contains the point.
    int hit = 0;
    for (int i = 0; i < kLuckTurnSlotCount && hit == 0; ++i) {
      engine::Sprite* card = GetCard(i);
      // Card boxes are in the dialog's coordinates, so the touch location has to be converted
      // before the comparison.
      if (card && card->boundingBox().containsPoint(convertToNodeSpace(at))) hit = i + 1;
    }
    if (hit == 0) return;
    c = hit;
  } else if (c < 1 || c > kLuckTurnSlotCount) {
    return;
  }
  // Kept for the reply, which names a slot but not a card: OnSubPrize turns this card and
  // TurnTheOthers leaves it out.
  m_nClicked = c;
  m_bReady = false;  // the cards stay locked until the reply
  SendRequest(SUB_GP_LUCK_TURN_DRAW);
}

bool CLuckTurn::OnSubPrize(const void* pData, unsigned short wDataSize) {
  GetServiceLink().Close();
  tagLuckTurnResult result;
  if (!wire::ReadAtLeast(pData, wDataSize, result)) {
    engine::log("CLuckTurn: draw reply of %u bytes, expected 40", static_cast<unsigned>(wDataSize));
    // An unreadable reply books nothing. The cards are unlocked for another try if the info had
    // arrived, but a round already shown in full stays locked until TryAgain.
    if (!m_bShownAll) m_bReady = m_Info.lResultCode == 0;
    return false;
  }
  // A refused draw costs nothing: the counters, the coupons and the record stay as they are, and
  // the cards are unlocked again.
  if (result.lResultCode != 0) {
    if (result.lResultCode == kLuckTurnNoDraws) PlayWarning(kTagTimeWarning, 0.215f);
    if (result.lResultCode == kLuckTurnNoCoupons) PlayWarning(kTagCouponWarning, 0.56f);
    m_bReady = m_Info.lResultCode == 0;
    return true;
  }
  // The won slot and its prize number index the slots and the prize table: a reply that
  // points outside them shows nothing and credits nothing.
  const bool slotValid = result.nWinSlot >= 0 && result.nWinSlot < kLuckTurnSlotCount;
  // The slot is checked before it is used as an index; 0 stands for an invalid slot and fails the
  // test for a prize number below 1.
  const int32_t won = slotValid ? result.nSlotPrize[result.nWinSlot] : 0;
  if (!slotValid || won < 1 || won > kLuckTurnPrizeCount || m_nClicked < 1 ||
      m_nClicked > kLuckTurnSlotCount) {
    engine::log("CLuckTurn: draw reply with slot %d, prize %d: ignored",
                static_cast<int>(result.nWinSlot), static_cast<int>(won));
    m_bReady = m_Info.lResultCode == 0;
    return false;
  }
  // Kept because the flips finish later, and their callbacks read the slots from here.
  m_Result = result;
  m_bReady = false;
  // Count the draw.
  if (m_nFreeLeft > 0) {
    --m_nFreeLeft;
  } else {
    g_GlobalUnits.m_GlobalUserData.lCoupon[0] -= kDrawCost;
    if (m_Info.nPayCount > 0) --m_nPaidLeft;
  }
  RefreshDraws();
  RefreshCoupons();
  // The prize goes into the record now (the owner refreshes what it shows of it); the cards
  // show it as they turn.
  if (ApplyPrize(m_Info.PrizeItem[won - 1]) && m_Callback) m_Callback();
  const int clicked = m_nClicked - 1;
  FlipCard(clicked, [this, clicked] {
    engine::Sprite* card = GetCard(clicked);
    ShowPrize(m_Result.nWinSlot, GetSprite(kTagOwnPrize), GetLabel(kTagOwnLabel),
              card->getPosition());
    engine::Sprite* light = GetSprite(kTagLight);
    light->setVisible(true);
    light->setPosition(card->getPosition());
    // The steps run one after the other: the light plays to its end, disappears, and only then do
    // the remaining cards turn.
    light->runAction(engine::Sequence::create(
        {engine::Animate::create(Frames("Light_%d.png", kLightFrames, kLightLoops)).get(),
         engine::Hide::create().get(),
         engine::CallFunc::create([this] { TurnTheOthers(); }).get()}));
  });
  return true;
}

// done runs once the last frame has played. For a missing card it does not run, so the count in
// TurnTheOthers depends on all eight cards being there.
void CLuckTurn::FlipCard(int i, std::function<void()> done) {
  engine::Sprite* card = GetCard(i);
  if (!card) return;
  card->runAction(engine::Sequence::create(
      {engine::Animate::create(Frames("Card_%d.png", kFlipFrames, 1)).get(),
       engine::CallFunc::create(std::move(done)).get()}));
}

void CLuckTurn::ShowPrize(int slot, engine::Sprite* picture, engine::Label* label,
                          engine::Vec2 at) {
  if (!picture || !label || slot < 0 || slot >= kLuckTurnSlotCount) return;
  // The lookup has two steps: the slot gives a prize number, and the number gives the entry of the
  // info's prize table. The picture follows the entry's kind, the text its value.
  const int32_t number = m_Result.nSlotPrize[slot];
  // A prize number outside the table shows nothing on its card.
  if (number < 1 || number > kLuckTurnPrizeCount) return;
  const tagLuckTurnPrizeItem& prize = m_Info.PrizeItem[number - 1];
  const std::string text = PrizeText(prize);
  if (text.empty()) return;  // an unknown kind shows nothing
  picture->setTexture(Numbered("LuckTurn/award_%ld.png", prize.nPrizeKind));
  picture->setPosition(at + kPrizeOffset);
  picture->setVisible(true);
  label->setString(text);
  label->setPosition(at + kLabelOffset);
  label->setVisible(true);
}

void CLuckTurn::TurnTheOthers() {
  // The other cards in card order take the other slots in slot order.
  const int clicked = m_nClicked - 1;
  int slot = 0;
  // Set before the flips start, since each finished flip counts it down.
  m_nTurning = kLuckTurnSlotCount - 1;
  for (int i = 0; i < kLuckTurnSlotCount; ++i) {
    if (i == clicked) continue;
    // The won slot is already on the chosen card. With card 2 chosen and slot 5 won, cards 0, 1,
    // 3, 4, 5, 6, 7 show slots 0, 1, 2, 3, 4, 6, 7.
    if (slot == m_Result.nWinSlot) ++slot;
    const int shown = slot++;
    FlipCard(i, [this, i, shown] {
      ShowPrize(shown, GetSprite(kTagFirstPrize + i), GetLabel(kTagFirstLabel + i),
                GetCard(i)->getPosition());
      // The flips finish on their own, so the last one to arrive ends the round, whichever card it
      // is.
      if (--m_nTurning == 0) {
        if (m_pAgain) m_pAgain->setEnabled(true);
        m_bShownAll = true;
      }
    });
  }
}

void CLuckTurn::TryAgain() {
  // Without a good info answer there is no prize table to draw from, so the player gets a message
  // instead of a new round.
  if (m_Info.lResultCode != 0) {
    std::string text = GbToDisplay(txt::LUCKTURN_NO_NETWORK);
    engine::RefPtr<MyMessageBox> box = MyMessageBox::create();
    box->Parameter(MyMessageBox::kTypeOk, std::move(text), nullptr, nullptr, nullptr);
    addChild(box, kBoxZOrder);
    return;
  }
  if (engine::Node* own = getChildByTag(kTagOwnPrize)) own->setVisible(false);
  if (engine::Node* own = getChildByTag(kTagOwnLabel)) own->setVisible(false);
  if (engine::Node* tips = getChildByTag(kTagTips)) tips->setVisible(true);
  for (int i = 0; i < kLuckTurnSlotCount; ++i) {
    if (engine::Node* n = getChildByTag(kTagFirstPrize + i)) n->setVisible(false);
    if (engine::Node* n = getChildByTag(kTagFirstLabel + i)) n->setVisible(false);
    if (engine::Sprite* card = GetCard(i)) card->setDisplayFrameWithName("Card_1.png");
  }
  // A new round needs no request. The counts carry over from the last draw, and DrawAttempt checks
  // them when a card is chosen.
  m_bReady = true;
  if (m_pAgain) m_pAgain->setEnabled(false);
  m_bShownAll = false;
}

// ---- Input and closing ------------------------------------------------------------------------

bool CLuckTurn::onTouchBegan(engine::Touch*) { return true; }

// The 0 is a placeholder: by touch, the card is found from the location.
void CLuckTurn::onTouchEnded(engine::Touch* touch) { DrawAttempt(0, true, touch->getLocation()); }

void CLuckTurn::keyBackClicked() { Close(false); }

void CLuckTurn::Close(bool bByButton) {
  // The back key and the remote's back item pass false and leave without this call.
  if (bByButton && m_Callback) m_Callback();
  ReleaseFocus();
  // Removal from the parent may drop the last reference, so this one keeps the dialog alive until
  // the method returns.
  engine::RefPtr<CLuckTurn> keep = this;
  removeFromParent();
  ReplaceWithRoomList();
}

void CLuckTurn::OnFocusEvent(enFocusEvent event, engine::Node* node, int id) {
  switch (event) {
    case enFocusIn:
      if (m_pIcon && node) m_pIcon->SetIconPos(node, 0, 0);
      break;
    case enFocusOut:
      if (m_pIcon) m_pIcon->setVisible(false);
      break;
    case enFocusEnter:
      if (m_pIcon) m_pIcon->PlayAnimation();
      if (id == kItemBack) {
        Close(false);
      } else if (id == kItemAgain) {
        TryAgain();
      } else if (id >= kItemFirstCard && id < kItemFirstCard + kLuckTurnSlotCount) {
        if (m_bShownAll)
          TryAgain();
        else
          DrawAttempt(id - 9, false);
      }
      break;
    default:
      break;
  }
}
