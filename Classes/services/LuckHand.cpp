/*
 * Draws the lucky-hand screen from a byte block in the global state and turns box presses into
 * requests to the logon server. The first entry copies the block once and builds duties, bar,
 * boxes and focus links from that copy, then lays the lost-prize dialog on top if anything was
 * lost. A press, by touch or through the focus events, ends in TakeBox or TakeLostPrizes, which
 * both send through SendData. The reply closes the connection, and OnPrizeReply then updates
 * block, user record and screen together and queues the prizes. A timer empties that queue one
 * animation at a time and stops itself.
 */
#include "services/LuckHand.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "services/ServiceLink.h"
#include "services/ServiceScenes.h"
#include "shell/GlobalUnits.h"
#include "shell/WinSize.h"

namespace {

constexpr const char* kPrizeFont = "LuckHand/Img_Num_Pre_1.fnt";
constexpr engine::Color3B kDoneColour{17, 255, 38};
// Each value is used twice: it picks the mark's picture, Img_Level_<n>.png, and gives the mark's
// height as a percentage of the bar.
constexpr int kLevels[] = {20, 40, 60, 80, 100};

// The format must hold exactly one %ld, because the number is passed as a long. Text beyond 63
// characters would be cut by snprintf, so keep the picture paths short.
std::string Numbered(const char* format, long n) {
  char text[64];
  std::snprintf(text, sizeof(text), format, n);
  return text;
}

// The picture and the text of a prize beside its place, the text left-anchored after it.
void AddPrize(engine::Node* parent, int kind, int32_t value, engine::Vec2 at, float textDx,
              int tag = -1) {
  std::string picture, text;
  // An unknown kind leaves before anything is created, so an empty prize slot adds neither picture
  // nor text.
  if (!CLuckHandView::PrizeLook(kind, value, picture, text)) return;
  engine::RefPtr<engine::Sprite> sprite = engine::Sprite::create(picture);
  sprite->setPosition(at);
  parent->addChild(sprite, 2);
  engine::RefPtr<engine::Label> label = engine::Label::createWithBMFont(text, kPrizeFont);
  label->setAnchorPoint({0, 0.5f});
  label->setPosition(at.x + textDx, at.y);
  // The tag goes on the label, not the picture: CTotalPrize::GetTotal looks the figures up by it.
  parent->addChild(label, 2, tag);
}

}  // namespace

// ---- Rules of the block --------------------------------------------------------------------

int CLuckHandView::DutyTarget(int i) { return (i >= 4 && i <= 7) ? 10 : 12; }

// Takes the larger of the two counts first and caps it afterwards. Counts of 7 and 13 give 12 for
// duty 1 but 10 for duty 4, whose target is lower. An index outside 1-9 counts as 0.
int CLuckHandView::DutyShown(const tagLuckHandInfo& info, int i) {
  if (i < 1 || i > kLuckHandDutyCount) return 0;
  const int count = std::max(info.wDutyCount[i - 1], info.wDutyShow[i - 1]);
  return std::min(count, DutyTarget(i));
}

// Five duties with target 12 and four with target 10 add up to exactly 100, so the sum serves
// directly as a percentage. A changed target in DutyTarget would break that match, and the cap
// would then hide any excess.
int CLuckHandView::Progress(const tagLuckHandInfo& info) {
  int sum = 0;
  for (int i = 1; i <= kLuckHandDutyCount; ++i) sum += DutyShown(info, i);
  return std::min(sum, 100);
}

// Picture and text are written only for a valid kind; on false the caller's strings keep their
// content. Kinds 2-5 and 8 expect the value in days, already divided by the caller: kind 8 with 3
// gives the card picture and "3D", while kind 6 with 500 gives the coin picture and "500".
bool CLuckHandView::PrizeLook(int kind, int32_t value, std::string& picture, std::string& text) {
  static constexpr const char* kPictures[] = {"LuckHand/zhuanhui.png",    "LuckHand/zhuanhong.png",
                                              "LuckHand/zhuanh.png",      "LuckHand/zhuanl.png",
                                              "LuckHand/zhuanz.png",      "LuckHand/Img_Gold.png",
                                              "LuckHand/Img_Lottery.png", "LuckHand/Img_Card.png"};
  if (kind < 1 || kind > 8) return false;
  picture = kPictures[kind - 1];
  const bool days = (kind >= 2 && kind <= 5) || kind == 8;
  text = Numbered(days ? "%ldD" : "%ld", value);
  return true;
}

tagLuckHandInfo CLuckHandView::StoredInfo() {
  tagLuckHandInfo info;
  // The global block is plain storage that knows nothing of the struct, so the sizes are compared
  // at compile time. A field added on one side only then stops the build instead of shifting the
  // values.
  static_assert(sizeof(info) == sizeof(g_GlobalUnits.m_LuckHandInfo));
  // Copies the bytes out rather than casting the pointer, which avoids alignment and aliasing
  // trouble. The result is a snapshot: later writes to the block do not reach it.
  std::memcpy(&info, g_GlobalUnits.m_LuckHandInfo, sizeof(info));
  return info;
}

// ---- Creation and building --------------------------------------------------------------------

engine::RefPtr<engine::Scene> CLuckHandView::Create() {
  engine::RefPtr<engine::Scene> scene = engine::Scene::create();
  scene->addChild(create(), 0, kTagView);
  return scene;
}

engine::RefPtr<CLuckHandView> CLuckHandView::create() { return new CLuckHandView(); }

void CLuckHandView::onEnter() {
  engine::Layer::onEnter();
  // The children stay after the first entry, so a second Build would add every one of them twice.
  if (m_bBuilt) return;
  m_bBuilt = true;
  setKeypadEnabled(true);
  Build();
}

void CLuckHandView::onExit() {
  // SendData handed this view to the link as its handler; it is withdrawn here before the view can
  // go away.
  GetServiceLink().KillHandler(this);
  // The flag is already false when Leave has removed all focus groups, so the group is deleted
  // here only on the other ways out, such as the back key.
  if (m_bFocusUp) {
    m_bFocusUp = false;
    CFocusMain::GetInstance()->DelZ(kFocusGroup);
  }
  engine::Layer::onExit();
}

// The order of the steps matters. The menu must exist before BuildBoxes adds to it, the boxes
// before BuildFocus looks them up by tag, and the dialog comes last so that its focus group is
// added after this screen's and EnableButtons finds all buttons. Positions are fractions of the
// window size.
void CLuckHandView::Build() {
  const engine::Size win = GetWinSize();
  const float w = win.width, h = win.height;
  const tagLuckHandInfo info = StoredInfo();
  auto picture = [&](const std::string& name, float x, float y, int z = 0, int tag = -1) {
    engine::RefPtr<engine::Sprite> sprite = engine::Sprite::create(name);
    sprite->setPosition(x * w, y * h);
    addChild(sprite, z, tag);
    return sprite;
  };
  // 1. Background, frame, titles and the close button.
  picture("Img_Wnd_BK.jpg", 0.5f, 0.5f);
  picture("LuckHand/Img_BK.png", 0.5f, 0.5f);
  picture("LuckHand/Img_Title.png", 0.5f, 0.895f, 1);
  picture("LuckHand/Img_Title2.png", 0.2f, 0.80f, 1);
  picture("LuckHand/Img_Refresh.png", 0.2f, 0.115f, 1);
  engine::RefPtr<engine::Menu> menu = engine::Menu::create();
  menu->setPosition(0, 0);
  addChild(menu, 3, kTagMenu);
  m_pMenu = menu;
  engine::RefPtr<engine::MenuItemImage> close =
      engine::MenuItemImage::create("LuckHand/Btn_Close.png", "LuckHand/Btn_Close1.png", "",
                                    [this](engine::Object*) { Leave(); });
  close->setPosition(0.925f * w, 0.87f * h);
  menu->addChild(close, 0, kTagClose);
  engine::RefPtr<CFocusIcon> icon = CFocusIcon::create();
  addChild(icon, 50, kTagIcon);
  m_pIcon = icon;

  // 3. The nine duties: count / target, green once done.
  for (int i = 1; i <= kLuckHandDutyCount; ++i) {
    const float y = (0.745f - 0.068f * (i - 1)) * h;
    const bool done = info.wDutyCount[i - 1] == DutyTarget(i);
    engine::RefPtr<engine::Sprite> duty = engine::Sprite::create(
        Numbered(done ? "LuckHand/Img_Duty_Done (%ld).png" : "LuckHand/Img_Duty (%ld).png", i));
    duty->setPosition(0.2f * w, y);
    addChild(duty, 1);
    engine::RefPtr<engine::Label> count =
        engine::Label::create(Numbered("%ld", DutyShown(info, i)), "Arial", 30);
    // The count is anchored at its right edge and the target at its left edge, both at 0.4 of the
    // width. They meet there and read as one text such as "7/12", however many digits the count
    // has.
    count->setAnchorPoint({1, 0.5f});
    count->setPosition(0.4f * w, y);
    engine::RefPtr<engine::Label> target =
        engine::Label::create(Numbered("/%ld", DutyTarget(i)), "Arial", 20);
    target->setAnchorPoint({0, 0.5f});
    target->setPosition(0.4f * w, y);
    if (done) {
      count->setColor(kDoneColour);
      target->setColor(kDoneColour);
    }
    addChild(count, 2, kTagFirstDuty + i);
    addChild(target, 2);
  }

  // 4. The thermometer with its marks and the progress figure.
  const int progress = Progress(info);
  picture("LuckHand/Img_WDJ_BK.png", 0.5f, 0.52f, 1);
  engine::RefPtr<engine::ProgressBar> bar = engine::ProgressBar::create(
      "LuckHand/Img_WDJ.png", engine::ProgressBar::Direction::BottomToTop);
  bar->setPosition(0.5f * w, 0.52f * h);
  bar->setPercentage(static_cast<float>(progress));
  addChild(bar, 2, kTagBar);
  picture("LuckHand/Img_WDJ_Ball.png", 0.5f, 0.24f, 3);
  // The bar is placed by its centre, so its lower end lies half its height below that point. With
  // a window 720 high and a bar of 400, the end is at 374.4 - 200 = 174.4, and the mark for 40
  // stands at 174.4 + 160 = 334.4, level with a filling of 40 per cent.
  const float barBottom = 0.52f * h - 0.5f * bar->getContentSize().height;
  for (int level : kLevels) {
    engine::RefPtr<engine::Sprite> mark =
        engine::Sprite::create(Numbered("LuckHand/Img_Level_%ld.png", level));
    mark->setPosition(0.5f * w + 48, barBottom + bar->getContentSize().height * level / 100.0f);
    addChild(mark, 2);
  }
  engine::RefPtr<engine::Label> figure =
      engine::Label::createWithBMFont(Numbered("%ld", progress), "LuckHand/Img_Number_Big.fnt");
  figure->setPosition(0.51f * w, 0.17f * h);
  addChild(figure, 4, kTagProgress);

  // 5. The boxes; then the focus; 6. the lost prizes, if any.
  BuildBoxes(info);
  BuildFocus();
  const int32_t lost[] = {info.lLostGold,    info.lLostLottery, info.lLostCardDays,
                          info.lLostOther,   info.lLostDays[0], info.lLostDays[1],
                          info.lLostDays[2], info.lLostDays[3]};
  // One positive amount is enough to open the dialog. The buttons beneath are switched off first
  // and come back only when OnPrizeReply accepts the reply to the lost-prize request.
  if (std::any_of(std::begin(lost), std::end(lost), [](int32_t v) { return v >= 1; })) {
    EnableButtons(false);
    engine::RefPtr<CTotalPrize> dialog = CTotalPrize::create();
    // Set before the dialog joins the tree, since Take reaches the server only through this
    // pointer.
    dialog->SetParentView(this);
    addChild(dialog, kTotalPrizeZOrder, kTagTotalPrize);
  }
}

void CLuckHandView::BuildBoxes(const tagLuckHandInfo& info) {
  const engine::Size win = GetWinSize();
  const float w = win.width, h = win.height;
  for (int k = 1; k <= kLuckHandBoxCount; ++k) {
    const uint8_t state = info.cbPrizeState[k - 1];
    // Box 5 stands at the top, at 0.715 of the height, and each lower number one step of 0.107
    // further down, which puts box 1 at 0.287. MarkTaken repeats this formula, so change both
    // together.
    const float y = (0.715f - 0.107f * (5 - k)) * h;
    const char* look =
        state == kLuckBoxLocked ? "LuckHand/Img_Prize_NO.png" : "LuckHand/Img_Prize_OK.png";
    // Locked and taken boxes get the same callback as ready ones; TakeBox checks the state at the
    // moment of the press. The lambda copies k because it runs long after the loop has ended.
    engine::RefPtr<engine::MenuItemImage> box =
        engine::MenuItemImage::create(look, look, "", [this, k](engine::Object*) { TakeBox(k); });
    box->setPosition(0.765f * w, y);
    m_pMenu->addChild(box, 0, k);
    if (state == kLuckBoxTaken) MarkTaken(k);
    if (state == kLuckBoxReady) {
      // The flying hand over a ready box: 16 frames of 424 x 190 from each picture's origin.
      engine::RefPtr<engine::Animation> fly = engine::Animation::create();
      for (int f = 1; f <= 16; ++f)
        fly->addSpriteFrameWithFile(Numbered("LuckHand/Flay/Fly_%ld.png", f), {0, 0, 424, 190});
      // Sixteen frames of 0.1 s make one round of 1.6 s, repeated until the hand is removed.
      fly->setDelayPerUnit(0.1f);
      engine::RefPtr<engine::Sprite> hand =
          engine::Sprite::create("LuckHand/Flay/Fly_1.png", {0, 0, 424, 190});
      // Its finger points at the box's upper right corner; its words stand above the row.
      hand->setScale(0.7f);
      hand->setPosition(0.765f * w - 33, y + 34);
      addChild(hand, 4, kTagFirstHand - k);
      hand->runAction(engine::RepeatForever::create(engine::Animate::create(fly)));
    }
    // The box's prize list beside it.
    const tagLuckHandBoxPrize& prize = info.PrizeList[k - 1];
    // The block holds day prizes in seconds, and PrizeLook wants days: 604800 / 86400 gives 7,
    // shown as "7D". The division drops a part of a day. This test must name the same kinds as the
    // one in PrizeLook, or seconds would appear as days.
    const bool days = (prize.nPrizeKind >= 2 && prize.nPrizeKind <= 5) || prize.nPrizeKind == 8;
    AddPrize(this, prize.nPrizeKind, days ? prize.lValue[0] / kDaySeconds : prize.lValue[0],
             {0.6f * w, y}, 24);
  }
}

void CLuckHandView::MarkTaken(int k) {
  // Called while building and again from a reply; the check keeps a box from getting a second
  // stamp.
  if (GetFinish(k)) return;
  const engine::Size win = GetWinSize();
  engine::RefPtr<engine::Sprite> finish = engine::Sprite::create("LuckHand/Img_Finish.png");
  finish->setPosition(0.91f * win.width, (0.715f - 0.107f * (5 - k)) * win.height);
  addChild(finish, 4, kTagFirstFinish + k);
}

void CLuckHandView::BuildFocus() {
  CFocusMain* focus = CFocusMain::GetInstance();
  // Clears a group left under the same number before the new one is added.
  focus->DelZ(kFocusGroup);
  CFocusLayer* layer = CFocusLayer::create(this);
  // Links in the order up, down, left, right: close, then the boxes from the top (box 5,
  // item 2) down to box 1 (item 6), which leads back to the close button.
  layer->AddItem(GetButton(kTagClose), kItemClose, 6, 2, -1, -1);
  // Worked through: box 5 is item 2 with close (1) above and item 3 below; box 1 is item 6 with
  // item 5 above and close (1) below.
  for (int k = 1; k <= kLuckHandBoxCount; ++k)
    layer->AddItem(GetButton(k), 7 - k, 6 - k, k == 1 ? kItemClose : 8 - k, -1, -1);
  // The result 1 means the focus manager has taken the layer over. Otherwise it still belongs to
  // this method and is deleted here, and m_bFocusUp stays false so that onExit removes nothing.
  if (focus->AddFocusLayer(layer, kFocusGroup, kFocusGroup) != 1) {
    delete layer;
    return;
  }
  m_bFocusUp = true;
  layer->SetFocus(true);
  layer->SetSelect(kItemClose);
}

void CLuckHandView::EnableButtons(bool on) {
  // Runs over the menu tags 0 to 5, which works because the close button's tag lies directly
  // before those of the boxes. Tags without a button are skipped.
  for (int tag = kTagClose; tag <= kLuckHandBoxCount; ++tag)
    if (engine::MenuItem* button = GetButton(tag)) button->setEnabled(on);
}

engine::MenuItem* CLuckHandView::GetButton(int tag) const {
  return m_pMenu ? dynamic_cast<engine::MenuItem*>(m_pMenu->getChildByTag(tag)) : nullptr;
}

CTotalPrize* CLuckHandView::GetTotalPrize() const {
  return dynamic_cast<CTotalPrize*>(getChildByTag(kTagTotalPrize));
}

engine::Label* CLuckHandView::GetDutyLabel(int i) const {
  return dynamic_cast<engine::Label*>(getChildByTag(kTagFirstDuty + i));
}

engine::Label* CLuckHandView::GetProgressLabel() const {
  return dynamic_cast<engine::Label*>(getChildByTag(kTagProgress));
}

// ---- Requests and replies ---------------------------------------------------------------------

bool CLuckHandView::SendData(unsigned short wMainCmdID, unsigned short wSubCmdID, void* pData,
                             unsigned short wDataSize) {
  IServiceLink& link = GetServiceLink();
  // Naming the view as handler brings the answer to OnEventTCPSocketRead, which closes the
  // connection again.
  link.ConnectLogon(this);
  return link.Send(wMainCmdID, wSubCmdID, pData, wDataSize);
}

bool CLuckHandView::TakeBox(int k) {
  if (k < 1 || k > kLuckHandBoxCount) return false;
  // Reads the live block, not the copy the screen was built from, so a box marked taken by an
  // earlier reply is refused. Box 3, for example, is the byte at the offset of cbPrizeState plus
  // 2.
  if (g_GlobalUnits.m_LuckHandInfo[offsetof(tagLuckHandInfo, cbPrizeState) + k - 1] !=
      kLuckBoxReady)
    return false;
  // Only hidden here; OnPrizeReply removes the hand once the server has confirmed the box.
  if (engine::Node* hand = GetHand(k)) hand->setVisible(false);
  tagLuckHandTake take{g_GlobalUnits.m_GlobalUserData.dwUserID, k};
  SendData(MDM_GP_LUCK_HAND, SUB_GP_LUCK_HAND_TAKE, &take, sizeof(take));
  return true;
}

void CLuckHandView::TakeLostPrizes() {
  tagLuckUserRequest request{g_GlobalUnits.m_GlobalUserData.dwUserID};
  SendData(MDM_GP_LUCK_HAND, SUB_GP_LUCK_HAND_LOST, &request, sizeof(request));
}

bool CLuckHandView::OnEventTCPSocketRead(unsigned short, unsigned short wMainCmdID,
                                         unsigned short wSubCmdID, void* pData,
                                         unsigned short wDataSize) {
  if (wMainCmdID != MDM_GP_LUCK_HAND) return true;
  if (wSubCmdID != SUB_GP_LUCK_HAND_TAKE && wSubCmdID != SUB_GP_LUCK_HAND_LOST) return true;
  // Each connection serves one request, so it is closed as soon as the matching reply arrives,
  // even if OnPrizeReply then rejects the data. Other commands leave it open.
  GetServiceLink().Close();
  OnPrizeReply(wSubCmdID, pData, wDataSize);
  return true;
}

// A failed link is only logged; the block and the user record change solely through an accepted
// reply.
bool CLuckHandView::OnEventTCPSocketLink(unsigned short, int nErrorCode) {
  if (nErrorCode != 0) engine::log("CLuckHandView::OnEventTCPSocketLink error %d", nErrorCode);
  return true;
}

bool CLuckHandView::OnEventTCPSocketShut(unsigned short, unsigned char) {
  engine::log("CLuckHandView::OnEventTCPSocketShut");
  return true;
}

// Checks everything first and changes state afterwards, so a rejected reply leaves block, user
// record and queue as they were.
bool CLuckHandView::OnPrizeReply(unsigned short wSubCmdID, const void* pData,
                                 unsigned short wDataSize) {
  const bool take = wSubCmdID == SUB_GP_LUCK_HAND_TAKE;
  tagLuckHandPrize prize;
  if (!wire::ReadExact(pData, wDataSize, prize)) {
    engine::log(take ? "CLuckHandView::OnEventSocketTakePrizeRes  Error"
                     : "CLuckHandView::OnEventSocketTotalPrizeRes  Error");
    return false;
  }
  // 1. The box taken (its number from the server indexes the five boxes), or the dialog goes.
  if (take) {
    // The number comes from the network and is used below as an index into the global block and as
    // part of two tags. A value outside 1-5 would write past the five box states.
    if (prize.nBoxIndex < 1 || prize.nBoxIndex > kLuckHandBoxCount) {
      engine::log("CLuckHandView::OnEventSocketTakePrizeRes  Error box %d",
                  static_cast<int>(prize.nBoxIndex));
      return false;
    }
    const int k = prize.nBoxIndex;
    // Written back to the block as well as shown, so that TakeBox refuses the box from now on and
    // a screen built later from the same block shows the stamp.
    g_GlobalUnits.m_LuckHandInfo[offsetof(tagLuckHandInfo, cbPrizeState) + k - 1] = kLuckBoxTaken;
    MarkTaken(k);
    removeChildByTag(kTagFirstHand - k);
  } else {
    EnableButtons(true);
    // Removing the dialog also runs its onExit, which gives up its focus group if Take has not
    // done so already.
    removeChildByTag(kTagTotalPrize);
  }
  // 2. Credit and queue what came, in this order.
  tagGlobalUserData& user = g_GlobalUnits.m_GlobalUserData;
  // Coins and coupons are added to the user record here. Card and membership days are only queued
  // for display, converted from seconds to whole days; the four day values become kinds 2 to 5.
  if (prize.lGoldValue > 0) {
    user.lBankGold += prize.lGoldValue;
    Queue(6, prize.lGoldValue);
  }
  if (prize.lLotteryValue > 0) {
    user.lCoupon[1] += prize.lLotteryValue;
    Queue(7, prize.lLotteryValue);
  }
  if (prize.lCardSeconds > 0) Queue(8, prize.lCardSeconds / kDaySeconds);
  for (int i = 0; i < 4; ++i)
    if (prize.lDaySeconds[i] > 0)
      Queue(static_cast<uint8_t>(2 + i), prize.lDaySeconds[i] / kDaySeconds);
  // 3. Played every 0.3 s, the last queued first.
  if (!m_Queue.empty() && !m_bTicking) {
    m_bTicking = true;
    schedule([this](float dt) { OnPrizeTick(dt); }, "CLuckHandView.prizes", kPrizeInterval);
  }
  return true;
}

void CLuckHandView::Queue(uint8_t cbKind, int32_t lValue) { m_Queue.push_back({cbKind, lValue}); }

// Takes from the back of the queue. A reply with 500 coins and 172800 seconds for the first
// membership queues {6, 500} and {2, 2}: the first tick shows "2D", the second "500" and ends the
// timer.
void CLuckHandView::OnPrizeTick(float) {
  if (m_Queue.empty()) {
    m_bTicking = false;
    unschedule("CLuckHandView.prizes");
    return;
  }
  // Copied before pop_back, which destroys the element.
  const tagPlayPrize next = m_Queue.back();
  m_Queue.pop_back();
  PlayPrizeAnim(next.cbKind, next.lValue);
  // Stops right after the last prize and clears the flag, so the next reply can start the timer
  // again.
  if (m_Queue.empty()) {
    m_bTicking = false;
    unschedule("CLuckHandView.prizes");
  }
}

// Each prize gets a layer of its own that rises from 0.3 to 0.5 of the height in one second. New
// ones start every 0.3 s, so several are in the air together, which is why each removes itself
// through PlayPrizeAnimFinish instead of being replaced by the next.
void CLuckHandView::PlayPrizeAnim(uint8_t cbKind, int32_t lValue) {
  const engine::Size win = GetWinSize();
  engine::RefPtr<engine::Layer> layer = engine::Layer::create();
  layer->setPosition(0.47f * win.width, 0.3f * win.height);
  AddPrize(layer, cbKind, lValue, {0, 0}, 0);
  // The text stands left-anchored at (0.03w, -0.01h) beside the picture.
  for (const auto& child : layer->getChildren())
    if (auto* label = dynamic_cast<engine::Label*>(child.get()))
      label->setPosition(0.03f * win.width, -0.01f * win.height);
  addChild(layer, 40, kTagFirstAnim + cbKind);
  layer->runAction(engine::Sequence::create(
      {engine::MoveTo::create(1.0f, {0.47f * win.width, 0.5f * win.height}).get(),
       engine::CallFuncN::create([this](engine::Node* node) {
         PlayPrizeAnimFinish(node);
       }).get()}));
}

void CLuckHandView::PlayPrizeAnimFinish(engine::Node* node) {
  if (node) node->removeFromParent();
}

// ---- Input and leaving ------------------------------------------------------------------------

void CLuckHandView::Leave() {
  CFocusMain::GetInstance()->DelAll();
  // DelAll has already taken this view's group away, so onExit must not delete it again.
  m_bFocusUp = false;
  ReplaceWithRoomList();
}

// Leaves the focus groups to the onExit methods of the view and the dialog.
void CLuckHandView::keyBackClicked() { ReplaceWithRoomList(); }

// Keys pass through the focus manager and come back as OnFocusEvent on the owner of the focused
// layer.
void CLuckHandView::keyEnterClicked() { CFocusMain::GetInstance()->keyEnterClicked(); }

void CLuckHandView::keyArrowClicked(int code) { CFocusMain::GetInstance()->keyArrowClicked(code); }

void CLuckHandView::OnFocusEvent(enFocusEvent event, engine::Node* node, int id) {
  switch (event) {
    case enFocusIn:
      if (m_pIcon && node) m_pIcon->SetIconPos(node, 0, 0);
      break;
    case enFocusOut:
      if (m_pIcon) m_pIcon->setVisible(false);
      break;
    case enFocusEnter:
      if (m_pIcon) m_pIcon->PlayAnimation();
      // A disabled button (the lost prizes are still offered) takes no key either.
      if (node && dynamic_cast<engine::MenuItem*>(node) &&
          !static_cast<engine::MenuItem*>(node)->isEnabled())
        break;
      // Item numbers run against box numbers: item 2 is box 5 and item 6 is box 1, hence 7 - id.
      if (id == kItemClose)
        Leave();
      else if (id >= 2 && id <= 6)
        TakeBox(7 - id);
      break;
    default:
      break;
  }
}

// ---- The lost-prize dialog --------------------------------------------------------------------

engine::RefPtr<CTotalPrize> CTotalPrize::create() { return new CTotalPrize(); }

void CTotalPrize::onEnter() {
  engine::Layer::onEnter();
  if (m_bBuilt) return;
  m_bBuilt = true;
  setTouchPriority(kTouchPriority);
  // The layer takes every touch, so nothing below the dialog reacts. Its menu has the lower
  // priority value, -142 against -140, to be asked first; otherwise the take button would never
  // get a touch.
  setSwallowsTouches(true);
  setTouchEnabled(true);
  const engine::Size win = GetWinSize();
  const float w = win.width, h = win.height;
  const tagLuckHandInfo info = CLuckHandView::StoredInfo();
  auto picture = [&](const char* name, float x, float y) {
    engine::RefPtr<engine::Sprite> sprite = engine::Sprite::create(name);
    sprite->setPosition(x * w, y * h);
    addChild(sprite, 1);
  };
  picture("LuckHand/LostPrize/ImgBK.png", 0.5f, 0.5f);
  picture("LuckHand/LostPrize/ImgCenter.png", 0.5f, 0.5f);
  picture("LuckHand/LostPrize/ImgTitle.png", 0.5f, 0.735f);
  picture("LuckHand/LostPrize/ImgContent.png", 0.5f, 0.6f);
  // The seven totals: coins, coupons, card days above; the four membership days below.
  struct Total {
    int kind;
    int32_t value;
    float x, y;
  } totals[] = {{6, info.lLostGold, 0.3f, 0.49f},      {7, info.lLostLottery, 0.47f, 0.49f},
                {8, info.lLostCardDays, 0.64f, 0.49f}, {2, info.lLostDays[0], 0.3f, 0.39f},
                {3, info.lLostDays[1], 0.42f, 0.39f},  {4, info.lLostDays[2], 0.53f, 0.39f},
                {5, info.lLostDays[3], 0.64f, 0.39f}};
  // All seven totals are shown, zeros included. The day values are used as stored, without the
  // division by kDaySeconds that the boxes need. The order of the table fixes the tags 20 to 26
  // and with them the index of GetTotal.
  for (int i = 0; i < 7; ++i) {
    const Total& t = totals[i];
    AddPrize(this, t.kind, t.value, {t.x * w, t.y * h}, 0.025f * w, kTagFirstTotal + i);
  }
  engine::RefPtr<engine::Menu> menu = engine::Menu::create();
  menu->setPosition(0, 0);
  menu->setTouchPriority(kMenuPriority);
  addChild(menu, 2, kTagMenu);
  engine::RefPtr<engine::MenuItemImage> take = engine::MenuItemImage::create(
      "LuckHand/LostPrize/Btn_Take_Nor.png", "LuckHand/LostPrize/Btn_Take_Nor.png", "",
      [this](engine::Object*) { Take(); });
  take->setPosition(0.5f * w, 0.29f * h);
  menu->addChild(take, 0, kTagTake);
  m_pTake = take;
  engine::RefPtr<CFocusIcon> icon = CFocusIcon::create();
  addChild(icon, 5, kTagIcon);
  m_pIcon = icon;

  CFocusMain* focus = CFocusMain::GetInstance();
  focus->DelZ(kFocusGroup);
  CFocusLayer* layer = CFocusLayer::create(this);
  layer->AddItem(take, kItemTake);
  // As in BuildFocus, a layer that was not accepted is still owned here and must be deleted.
  if (focus->AddFocusLayer(layer, kFocusGroup, kFocusGroup) == 1) {
    m_bFocusUp = true;
    layer->SetFocus(true);
    layer->SetSelect(kItemTake);
  } else {
    delete layer;
  }
}

void CTotalPrize::onExit() {
  ReleaseFocus();
  engine::Layer::onExit();
}

void CTotalPrize::ReleaseFocus() {
  // Take and onExit both come through here; the flag lets only the first call delete the group.
  if (!m_bFocusUp) return;
  m_bFocusUp = false;
  CFocusMain::GetInstance()->DelZ(kFocusGroup);
}

bool CTotalPrize::onTouchBegan(engine::Touch*) { return true; }

engine::Label* CTotalPrize::GetTotal(int i) const {
  return dynamic_cast<engine::Label*>(getChildByTag(kTagFirstTotal + i));
}

void CTotalPrize::Take() {
  // The dialog stays until the reply comes.
  ReleaseFocus();
  if (m_pParent) m_pParent->TakeLostPrizes();
}

void CTotalPrize::OnFocusEvent(enFocusEvent event, engine::Node* node, int id) {
  if (id != kItemTake) return;
  switch (event) {
    case enFocusIn:
      if (m_pIcon && node) m_pIcon->SetIconPos(node, 0, 0);
      break;
    case enFocusOut:
      if (m_pIcon) m_pIcon->setVisible(false);
      break;
    case enFocusEnter:
      if (m_pIcon) m_pIcon->PlayAnimation();
      // Comes last because Take deletes the very focus group this event came through; the icon has
      // to be handled before it.
      Take();
      break;
    default:
      break;
  }
}
