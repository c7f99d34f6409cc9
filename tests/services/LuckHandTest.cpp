// The lucky hand and its prize pool on the virtual clock against the loopback peer: what the
// screen shows of the stored block (duties, thermometer, boxes and their hands), taking a
// ready box with the byte-exact request and the crediting, queued animations of the reply,
// boxes that are not ready ignoring touch and enter, replies of the wrong size or with a box
// outside 1-5 changing nothing, the lost-prize dialog's path, and the remote's walk.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "focus/Focus.h"
#include "net/peer/NetPeer.h"
#include "proto/CMD_Activity.h"
#include "services/LuckHand.h"
#include "services/ServiceScenes.h"
#include "shell/GlobalUnits.h"
#include "tests/services/ServicesFixture.h"

namespace {

using servicetest::Le32;
// An arbitrary id with four different bytes, so a request that packed it in the wrong byte order
// would not match what the peer expects.
constexpr uint32_t kUserID = 0x0BADCAFE;

// Copies the record's memory as it lies, padding included, so it suits plain structs without
// pointers. The result is both what the peer sends and what the size tests cut or lengthen by a
// byte.
template <typename T>
std::string Bytes(const T& record) {
  return std::string(reinterpret_cast<const char*>(&record), sizeof(record));
}

// Builds a stored block with no duty complete: duty i + 1 counts i + 3, so the counts run 3 to 11
// and add up to 63. `states` is copied without a bounds check and must not be longer than
// cbPrizeState; boxes it leaves out stay 0. Lost prizes are zero too, so no lost-prize dialog
// opens unless a test sets them.
tagLuckHandInfo Block(std::vector<uint8_t> states) {
  tagLuckHandInfo info{};
  for (size_t i = 0; i < states.size(); ++i) info.cbPrizeState[i] = states[i];
  for (int i = 0; i < kLuckHandDutyCount; ++i) info.wDutyCount[i] = static_cast<uint16_t>(i + 3);
  for (int k = 0; k < kLuckHandBoxCount; ++k) {
    info.PrizeList[k].nPrizeKind = 6;
    info.PrizeList[k].lValue[0] = 1000 * (k + 1);
  }
  return info;
}

// Fields not passed in stay zero, so the reply carries no day prizes until a test fills
// lDaySeconds.
tagLuckHandPrize Prize(int32_t box, int32_t gold, int32_t lottery) {
  tagLuckHandPrize p{};
  p.nBoxIndex = box;
  p.lGoldValue = gold;
  p.lLotteryValue = lottery;
  return p;
}

// The screen works on global state: the stored block and the user record. SetUp gives the balances
// the tests count from (100 gold, 5 coupons) and keeps a copy of the block, which TearDown puts
// back for later tests.
class ServicesLuckHand : public servicetest::ServicesTest {
 protected:
  void SetUp() override {
    ServicesTest::SetUp();
    User().dwUserID = kUserID;
    User().lBankGold = 100;
    User().lCoupon[1] = 5;
    std::memcpy(savedBlock, g_GlobalUnits.m_LuckHandInfo, sizeof(savedBlock));
    roomLists = 0;
    // Leaving the screen builds the room list through this factory, so the counter shows how often
    // the screen was left. The lambda holds `this`, which is why TearDown must clear it before the
    // fixture is gone.
    SetRoomListSceneFactory([this] {
      ++roomLists;
      return engine::Scene::create();
    });
  }
  void TearDown() override {
    SetRoomListSceneFactory(nullptr);
    view = nullptr;
    std::memcpy(g_GlobalUnits.m_LuckHandInfo, savedBlock, sizeof(savedBlock));
    ServicesTest::TearDown();
  }
  static tagGlobalUserData& User() { return g_GlobalUnits.m_GlobalUserData; }
  static uint8_t State(int k) {
    // Reads the state straight from the raw byte block. k counts from 1, so box 1 lies at the
    // offset of cbPrizeState itself.
    return g_GlobalUnits.m_LuckHandInfo[offsetof(tagLuckHandInfo, cbPrizeState) + k - 1];
  }
  // The screen over a stored block.
  void OpenWith(const tagLuckHandInfo& block) {
    // The block has to be in place before the scene is built, since the view takes what it shows
    // from there. A failed assertion below ends this helper but not the test that called it.
    std::memcpy(g_GlobalUnits.m_LuckHandInfo, &block, sizeof(block));
    view = nullptr;
    engine::Scene* made = RunScene(&CLuckHandView::Create);
    view = dynamic_cast<CLuckHandView*>(made->getChildByTag(CLuckHandView::kTagView));
    ASSERT_NE(view, nullptr);
    frames(1);
  }
  int Focused() const {
    tagFocusItme* item = CFocusMain::GetInstance()->GetFocusItem();
    // -1 stands for no focus, which no expected item id equals.
    return item ? item->nID : -1;
  }
  // The prize animations in flight, by kind.
  bool Flying(int kind) const {
    // An animation is a child of the view under a tag made from its kind, and it is removed at its
    // end, so a missing child means not started yet or already over.
    return view->getChildByTag(CLuckHandView::kTagFirstAnim + kind) != nullptr;
  }

  uint8_t savedBlock[kLuckHandInfoSize];
  engine::RefPtr<CLuckHandView> view;
  int roomLists = 0;
};

TEST(LuckHandRules, DutiesProgressAndPrizeLooks) {
  // Four duties of 10 and five of 12 make 100, so the sum of the shown counts is directly the
  // thermometer's value.
  for (int i = 1; i <= 9; ++i) EXPECT_EQ(CLuckHandView::DutyTarget(i), i >= 4 && i <= 7 ? 10 : 12);
  tagLuckHandInfo info{};
  info.wDutyCount[0] = 5;
  info.wDutyShow[0] = 7;    // the larger value is shown
  info.wDutyCount[3] = 40;  // never above the target
  info.wDutyShow[8] = 12;
  // A duty shows the larger of its two counts, capped at its target: max(5, 7) = 7 for duty 1,
  // min(40, 10) = 10 for duty 4. With 12 for duty 9 the progress is 7 + 10 + 12 = 29. Duty numbers
  // outside 1-9 give 0.
  EXPECT_EQ(CLuckHandView::DutyShown(info, 1), 7);
  EXPECT_EQ(CLuckHandView::DutyShown(info, 4), 10);
  EXPECT_EQ(CLuckHandView::DutyShown(info, 9), 12);
  EXPECT_EQ(CLuckHandView::DutyShown(info, 0), 0);
  EXPECT_EQ(CLuckHandView::DutyShown(info, 10), 0);
  EXPECT_EQ(CLuckHandView::Progress(info), 29);
  for (uint16_t& c : info.wDutyCount) c = 60000;
  EXPECT_EQ(CLuckHandView::Progress(info), 100);
  struct Look {
    int kind;
    const char* picture;
    const char* text;
  } looks[] = {{1, "LuckHand/zhuanhui.png", "7"},
               {2, "LuckHand/zhuanhong.png", "7D"},
               {3, "LuckHand/zhuanh.png", "7D"},
               {4, "LuckHand/zhuanl.png", "7D"},
               {5, "LuckHand/zhuanz.png", "7D"},
               {6, "LuckHand/Img_Gold.png", "7"},
               {7, "LuckHand/Img_Lottery.png", "7"},
               {8, "LuckHand/Img_Card.png", "7D"},
               {0, nullptr, nullptr},
               {9, nullptr, nullptr}};
  for (const Look& l : looks) {
    std::string picture, text;
    ASSERT_EQ(CLuckHandView::PrizeLook(l.kind, 7, picture, text), l.picture != nullptr) << l.kind;
    // Unknown kinds have null pointers in the table, which must not reach the string comparisons
    // below.
    if (!l.picture) continue;
    EXPECT_EQ(picture, l.picture);
    EXPECT_EQ(text, l.text);
  }
}

TEST_F(ServicesLuckHand, ScreenShowsTheDutiesTheThermometerAndEachBoxByItsState) {
  // One box in each state: 0 is not ready, 1 is ready and has the hand, 2 is taken and has the
  // finish mark. Ready and taken boxes share the same picture, so the hand and the mark tell them
  // apart.
  tagLuckHandInfo block = Block({0, 1, 2, 1, 0});
  block.wDutyCount[4] = 10;  // duty 5 done
  OpenWith(block);
  // Duty 5 done: green; duty 1 (3 of 12) not.
  EXPECT_EQ(view->GetDutyLabel(5)->getString(), "10");
  EXPECT_EQ(view->GetDutyLabel(5)->getColor(), (engine::Color3B{17, 255, 38}));
  EXPECT_EQ(view->GetDutyLabel(1)->getString(), "3");
  EXPECT_NE(view->GetDutyLabel(1)->getColor(), (engine::Color3B{17, 255, 38}));
  EXPECT_EQ(view->GetProgressLabel()->getString(), "66");  // 3+4+5+6+10+8+9+10+11
  EXPECT_EQ(view->GetProgressLabel()->getPosition(), engine::Vec2(0.51f * 960, 0.17f * 640));
  struct Box {
    int k;
    const char* picture;
    bool hand, finish;
  } boxes[] = {{1, "LuckHand/Img_Prize_NO.png", false, false},
               {2, "LuckHand/Img_Prize_OK.png", true, false},
               {3, "LuckHand/Img_Prize_OK.png", false, true},
               {4, "LuckHand/Img_Prize_OK.png", true, false},
               {5, "LuckHand/Img_Prize_NO.png", false, false}};
  for (const Box& b : boxes) {
    engine::MenuItem* button = view->GetButton(b.k);
    ASSERT_NE(button, nullptr) << b.k;
    auto* item = dynamic_cast<engine::MenuItemSprite*>(button);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(dynamic_cast<engine::Sprite*>(item->getNormalImage())->pictureName(), b.picture);
    EXPECT_NEAR(button->getPositionX(), 0.765f * 960, 1e-3);
    // Box 5 has the largest y, 0.715h, and each lower number sits 0.107h below it, which puts box
    // 1 at 0.287h.
    EXPECT_NEAR(button->getPositionY(), (0.715f - 0.107f * (5 - b.k)) * 640, 1e-3) << b.k;
    EXPECT_EQ(view->GetHand(b.k) != nullptr, b.hand) << b.k;
    EXPECT_EQ(view->GetFinish(b.k) != nullptr, b.finish) << b.k;
    if (b.finish) {
      EXPECT_NEAR(view->GetFinish(b.k)->getPositionX(), 0.91f * 960, 1e-3);
    }
    // Boxes stay enabled whatever their state; a box that is not ready is turned away when it is
    // chosen, not by disabling its button.
    EXPECT_TRUE(button->isEnabled());
  }
  // The hand loops its sixteen frames, 0.1 s each.
  auto* hand = dynamic_cast<engine::Sprite*>(view->GetHand(2));
  // 0.35 s falls in the middle of the fourth frame (0.3 to 0.4 s), clear of a frame change. The
  // further 1.6 s is exactly one loop of 16 frames, so the same picture must be back.
  AdvanceSeconds(0.35);
  EXPECT_EQ(hand->displayFrame()->getTextureName(), "LuckHand/Flay/Fly_4.png");
  AdvanceSeconds(1.6);
  EXPECT_EQ(hand->displayFrame()->getTextureName(), "LuckHand/Flay/Fly_4.png");
  EXPECT_EQ(hand->displayFrame()->getRect(), (engine::Rect{0, 0, 424, 190}));
  EXPECT_EQ(view->GetTotalPrize(), nullptr);  // no lost prizes
}

TEST_F(ServicesLuckHand, TakingAReadyBoxCreditsItsPrizesAndPlaysThemLastFirst) {
  tagLuckHandPrize prize = Prize(4, 500, 20);
  // Seconds are turned into whole days by division: 172800 / 86400 = 2, while 86399 gives 0.
  // Non-zero seconds are enough to queue an animation, even when it shows 0 days.
  prize.lDaySeconds[0] = 172800;  // red: 2 days
  prize.lDaySeconds[2] = 86399;   // blue: 0 days, still queued
  netpeer::ScriptedPeer peer;
  peer.Accept()
      .Expect(MDM_GP_LUCK_HAND, SUB_GP_LUCK_HAND_TAKE, Le32(kUserID) + Le32(4))
      .Send(MDM_GP_LUCK_HAND, SUB_GP_LUCK_HAND_TAKE, Bytes(prize))
      .ExpectClosed();
  peer.Start();
  UsePeer(peer);
  OpenWith(Block({0, 1, 2, 1, 0}));
  Tap(CentreOf(view->GetButton(4)));
  // The tap hides the hand at once, before any reply; the reply then removes it and puts the
  // finish mark in its place.
  EXPECT_FALSE(view->GetHand(4)->isVisible());
  // Waits for the state rather than for the peer, because the peer can be done sending before the
  // client has handled the reply.
  ASSERT_TRUE(PumpUntil([&] { return State(4) == kLuckBoxTaken; })) << peer.Errors();
  ASSERT_TRUE(peer.Finish()) << peer.Errors();
  EXPECT_EQ(User().lBankGold, 600);
  EXPECT_EQ(User().lCoupon[1], 25);
  EXPECT_EQ(view->GetHand(4), nullptr);
  EXPECT_NE(view->GetFinish(4), nullptr);
  EXPECT_EQ(State(2), kLuckBoxReady);
  // Queued coins, coupons, red days, blue days; played from the last every 0.3 s.
  const std::vector<tagPlayPrize>& queue = view->GetQueue();
  ASSERT_EQ(queue.size(), 4u);
  // Day prizes have kinds from 2 upwards: lDaySeconds[0] is kind 2 and lDaySeconds[2] is kind 4.
  // Coins and coupons, kinds 6 and 7, come before them in the queue.
  EXPECT_EQ(queue[2].cbKind, 2);
  EXPECT_EQ(queue[2].lValue, 2);
  EXPECT_EQ(queue[3].cbKind, 4);
  EXPECT_EQ(queue[3].lValue, 0);
  const int order[] = {4, 2, 7, 6};
  for (int kind : order) {
    // Checking just before each step as well proves that one animation starts per 0.3 s, not
    // several together.
    EXPECT_FALSE(Flying(kind)) << kind;
    AdvanceSeconds(0.3);
    ASSERT_TRUE(Flying(kind)) << kind;
  }
  EXPECT_TRUE(view->GetQueue().empty());
  // One of them: from (0.47w, 0.3h) to (0.47w, 0.5h) in 1 s, then gone.
  engine::Node* coins = view->getChildByTag(CLuckHandView::kTagFirstAnim + 6);
  EXPECT_NEAR(coins->getPositionY(), 0.3f * 640, 4);  // within a frame of its start
  AdvanceSeconds(0.5);
  // Halfway through the second the node is halfway up, at 0.4h = 256. It moves 128 units a second,
  // so the tolerance of 4 allows about 0.03 s.
  EXPECT_NEAR(coins->getPositionY(), 0.4f * 640, 4);
  AdvanceSeconds(0.6);
  EXPECT_FALSE(Flying(6));
}

TEST_F(ServicesLuckHand, BoxesThatAreNotReadyIgnoreTouchAndEnter) {
  OpenWith(Block({2, 0, 2, 2, 0}));
  for (int k = 1; k <= 5; ++k) {
    Tap(CentreOf(view->GetButton(k)));
    EXPECT_FALSE(view->TakeBox(k)) << k;
  }
  // Enter on every box item.
  for (int i = 0; i < 5; ++i) {
    Key(engine::KeyCode::Down);
    Key(engine::KeyCode::Enter);
  }
  EXPECT_FALSE(GetServiceLink().IsConnected());
  EXPECT_FALSE(GetServiceLink().IsWaiting());
  EXPECT_EQ(roomLists, 0);
}

TEST_F(ServicesLuckHand, PrizeRepliesOfTheWrongSizeOrBoxChangeNothing) {
  // The whole record is 40 bytes and names ready box 2, so in the size cases the length alone is
  // the reason for refusal.
  const std::string good = Bytes(Prize(2, 500, 20));
  struct Case {
    const char* name;
    uint16_t sub;
    std::string reply;
    const char* log;
  } cases[] = {
      {"39 bytes", 2, good.substr(0, 39), "CLuckHandView::OnEventSocketTakePrizeRes  Error"},
      {"41 bytes", 2, good + '\0', "CLuckHandView::OnEventSocketTakePrizeRes  Error"},
      {"box 0", 2, Bytes(Prize(0, 500, 20)), "Error box 0"},
      {"box 6", 2, Bytes(Prize(6, 500, 20)), "Error box 6"},
      {"lost prizes, 39 bytes", 3, good.substr(0, 39),
       "CLuckHandView::OnEventSocketTotalPrizeRes  Error"},
  };
  tagLuckHandInfo block = Block({1, 1, 1, 1, 1});
  // One lost coin is enough to open the dialog, which lets each case check that a refused reply
  // does not close it.
  block.lLostGold = 1;
  OpenWith(block);
  // All cases run on one screen with the same balances, so a change let through by one case would
  // also show in those after it.
  for (const Case& c : cases) {
    ddztest::LogCapture log;
    // Hands the reply directly to the handler, so no peer or connection is needed.
    EXPECT_FALSE(view->OnPrizeReply(c.sub, c.reply.data(), static_cast<uint16_t>(c.reply.size())))
        << c.name;
    EXPECT_EQ(log.count(c.log), 1u) << c.name;
    EXPECT_EQ(User().lBankGold, 100) << c.name;
    EXPECT_EQ(User().lCoupon[1], 5) << c.name;
    for (int k = 1; k <= 5; ++k) EXPECT_EQ(State(k), kLuckBoxReady) << c.name;
    EXPECT_NE(view->GetTotalPrize(), nullptr) << c.name;
    EXPECT_TRUE(view->GetQueue().empty()) << c.name;
  }
}

TEST_F(ServicesLuckHand, LostPrizesAreOfferedAndTakenByTheRemote) {
  tagLuckHandInfo block = Block({1, 0, 0, 0, 0});
  block.lLostGold = 300;
  block.lLostLottery = 15;
  // The fourth lost-days entry is shown in the last of the seven totals, so the totals do not
  // simply follow the order of this array.
  block.lLostDays[3] = 4;
  // The request carries the user id alone, without a box. The reply is held back until Release, so
  // the time between asking and answering can be tested. It names box 0, which is refused for a
  // box but accepted for lost prizes.
  netpeer::ScriptedPeer peer;
  peer.Accept()
      .Expect(MDM_GP_LUCK_HAND, SUB_GP_LUCK_HAND_LOST, Le32(kUserID))
      .WaitRelease()
      .Send(MDM_GP_LUCK_HAND, SUB_GP_LUCK_HAND_LOST, Bytes(Prize(0, 300, 15)))
      .ExpectClosed();
  peer.Start();
  UsePeer(peer);
  OpenWith(block);
  // Valid until the reply closes the dialog; after that the test asks the view again instead of
  // using this pointer.
  CTotalPrize* dialog = view->GetTotalPrize();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->getZOrder(), 100);
  for (int tag = 0; tag <= 5; ++tag) EXPECT_FALSE(view->GetButton(tag)->isEnabled()) << tag;
  const char* totals[] = {"300", "15", "0D", "0D", "0D", "0D", "4D"};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(dialog->GetTotal(i)->getString(), totals[i]) << i;
  // The take button holds the focus, above the screen's group.
  EXPECT_EQ(Focused(), CTotalPrize::kItemTake);
  EXPECT_NEAR(dialog->GetTakeButton()->getPositionY(), 0.29f * 640, 1e-3);
  Key(engine::KeyCode::Enter);
  // The dialog gives up its focus group as soon as the prizes are asked for, while the dialog
  // itself stays until the reply.
  EXPECT_EQ(CFocusMain::GetInstance()->SearchManager(CTotalPrize::kFocusGroup), nullptr);
  // Until the reply the screen's items are disabled: enter on ready box 1 (item 6) takes nothing.
  Key(engine::KeyCode::Up);
  ASSERT_EQ(Focused(), 6);
  Key(engine::KeyCode::Enter);
  // Taking a box hides its hand at once, so a visible hand shows that enter was ignored.
  EXPECT_TRUE(view->GetHand(1)->isVisible());
  peer.Release();
  ASSERT_TRUE(PumpUntil([&] { return view->GetTotalPrize() == nullptr; })) << peer.Errors();
  ASSERT_TRUE(peer.Finish()) << peer.Errors();
  for (int tag = 0; tag <= 5; ++tag) EXPECT_TRUE(view->GetButton(tag)->isEnabled()) << tag;
  // 100 + 300 gold and 5 + 15 coupons: lost prizes are credited to the same balances as a box's
  // prizes.
  EXPECT_EQ(User().lBankGold, 400);
  EXPECT_EQ(User().lCoupon[1], 20);
  EXPECT_EQ(State(1), kLuckBoxReady);  // a lost-prize reply marks no box
  // The screen's own items take the keys again.
  EXPECT_EQ(Focused(), 6);
}

TEST_F(ServicesLuckHand, RemoteWalksTheBoxesAndLeavesForTheRoomList) {
  OpenWith(Block({0, 0, 0, 0, 0}));
  ASSERT_EQ(Focused(), 1);
  using K = engine::KeyCode;
  // Up and down run through the six items and wrap at both ends; left has no neighbour and keeps
  // the focus where it is. The last step ends on item 1, which the enter below relies on.
  struct Step {
    K key;
    int id;
  } steps[] = {{K::Down, 2}, {K::Down, 3}, {K::Down, 4}, {K::Down, 5}, {K::Down, 6},
               {K::Down, 1}, {K::Up, 6},   {K::Up, 5},   {K::Left, 5}, {K::Up, 4},
               {K::Up, 3},   {K::Up, 2},   {K::Up, 1}};
  for (const Step& s : steps) {
    Key(s.key);
    // Stops at the first wrong item, since each later step starts from where the one before it
    // ended.
    ASSERT_EQ(Focused(), s.id) << engine::keyName(s.key);
    const engine::Vec2 centre = CentreOf(CFocusMain::GetInstance()->GetFocusItem()->pNode);
    EXPECT_NEAR(view->GetFocusIcon()->getPositionX(), centre.x, 0.01);
    EXPECT_NEAR(view->GetFocusIcon()->getPositionY(), centre.y, 0.01);
  }
  // Box 3 is item 4.
  EXPECT_EQ(CFocusMain::GetInstance()->Search(CLuckHandView::kFocusGroup)->SearchItem(4)->pNode,
            view->GetButton(3));
  Key(K::Enter);  // close
  frames(1);
  EXPECT_EQ(roomLists, 1);
  // Leaving must take the screen's focus group with it, or keys would still reach items of a
  // screen that is gone.
  EXPECT_TRUE(CFocusMain::GetInstance()->GetManagers().empty());
  // The back key leaves too; so does a touch on the close button.
  OpenWith(Block({}));
  Key(K::Back);
  frames(1);
  EXPECT_EQ(roomLists, 2);
  OpenWith(Block({}));
  Tap(CentreOf(view->GetButton(CLuckHandView::kTagClose)));
  frames(1);
  EXPECT_EQ(roomLists, 3);
}

}  // namespace
