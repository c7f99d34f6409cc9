// The lucky wheel on the virtual clock against the loopback peer: the byte-exact info and
// draw requests, the labels of the info, draws by touch and by remote with their warnings,
// the cards turning to land the won prize on the chosen card, replies of the wrong size and
// prize numbers or slots outside their tables changing nothing, the free-draw table by
// member order, the prize kinds, and the remote walking the dialog to its close.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "focus/Focus.h"
#include "net/peer/NetPeer.h"
#include "proto/CMD_Activity.h"
#include "services/LuckTurn.h"
#include "services/ServiceScenes.h"
#include "shell/GlobalUnits.h"
#include "shell/MyMessageBox.h"
#include "tests/services/ServicesFixture.h"

namespace {

using servicetest::Le32;
constexpr uint32_t kUserID = 0x00A1B2C3;

template <typename T>
std::string Bytes(const T& record) {
  return std::string(reinterpret_cast<const char*>(&record), sizeof(record));
}

tagLuckTurnInfo Info(int32_t free, int32_t paid, int32_t played = 0) {
  tagLuckTurnInfo info{};
  info.nFreeCount = free;
  info.nPayCount = paid;
  info.nPlayCount = played;
  for (int i = 0; i < kLuckTurnPrizeCount; ++i) {
    info.PrizeItem[i].dwPrizeID = 900 + i;
    info.PrizeItem[i].nPrizeKind = 2;  // coins into the bank
    info.PrizeItem[i].lPrizeValue = 100 * (i + 1);
  }
  info.PrizeItem[4].nPrizeKind = 3;  // prize 5: coupons
  info.PrizeItem[4].lPrizeValue = 25;
  info.PrizeItem[6].nPrizeKind = 9;  // prize 7: an unknown kind
  return info;
}

// Slot s holds prize s + 1; the won slot wins `won`.
tagLuckTurnResult Result(int32_t winSlot, int32_t won) {
  tagLuckTurnResult r{};
  for (int s = 0; s < kLuckTurnSlotCount; ++s) r.nSlotPrize[s] = s + 1;
  r.nWinSlot = winSlot;
  if (winSlot >= 0 && winSlot < kLuckTurnSlotCount) r.nSlotPrize[winSlot] = won;
  return r;
}

class ServicesLuckTurn : public servicetest::ServicesTest {
 protected:
  void SetUp() override {
    ServicesTest::SetUp();
    User().dwUserID = kUserID;
    User().lCoupon[0] = 60;
    User().cbMemberOrder = 1;
    roomLists = 0;
    SetRoomListSceneFactory([this] {
      ++roomLists;
      return engine::Scene::create();
    });
  }
  void TearDown() override {
    SetRoomListSceneFactory(nullptr);
    turn = nullptr;
    ServicesTest::TearDown();
  }
  static tagGlobalUserData& User() { return g_GlobalUnits.m_GlobalUserData; }
  static std::string UserBytes() { return Le32(kUserID); }

  // The peer answers the info request with `info` (then takes the scripted draws).
  static void ScriptInfo(netpeer::ScriptedPeer& peer, const std::string& info) {
    peer.Accept()
        .Expect(MDM_GP_LUCK_TURN, SUB_GP_LUCK_TURN_INFO, UserBytes())
        .Send(MDM_GP_LUCK_TURN, SUB_GP_LUCK_TURN_INFO, info)
        .ExpectClosed();
  }
  static void ScriptDraw(netpeer::ScriptedPeer& peer, const std::string& reply) {
    peer.Accept()
        .Expect(MDM_GP_LUCK_TURN, SUB_GP_LUCK_TURN_DRAW, UserBytes())
        .Send(MDM_GP_LUCK_TURN, SUB_GP_LUCK_TURN_DRAW, reply)
        .ExpectClosed();
  }
  // The dialog on the screen, its info answered (or refused).
  void Open(netpeer::ScriptedPeer& peer, size_t connections) {
    peer.Start();
    UsePeer(peer);
    turn = CLuckTurn::create();
    turn->LuckParameter(screen, [this] { ++callbacks; });
    screen->addChild(turn, 11);
    frames(1);
    EXPECT_NE(turn->getChildByTag(CLayerLoading::kTag), nullptr);
    ASSERT_TRUE(PumpUntil([&] { return turn->getChildByTag(CLayerLoading::kTag) == nullptr; }))
        << peer.Errors();
    ASSERT_TRUE(PumpUntil([&] { return peer.Received().size() >= connections; }));
  }
  engine::Label* Label(int tag) const { return turn->GetLabel(tag); }
  // Runs the turning of the cards to its end on the virtual clock.
  // The card turns 0.72 s, the light shines 3.04 s, the other cards turn 0.72 s.
  void RunTheTurning(netpeer::ScriptedPeer& peer) {
    ASSERT_TRUE(PumpUntil([&] { return peer.IsDone(); }));
    frames(1);
    AdvanceSeconds(0.72 + 3.04 + 0.72);
    frames(2);
  }
  bool Shown(int tag) const { return turn->getChildByTag(tag)->isVisible(); }
  // The screen below the dialog hands the remote's keys to the focus model.
  void Press(engine::KeyCode key) {
    CFocusMain::GetInstance()->keyClicked(key);
    frames(1);
  }

  engine::RefPtr<CLuckTurn> turn;
  int callbacks = 0;
  int roomLists = 0;
};

// ---- Tables without a screen ---------------------------------------------------------------

TEST(LuckTurnRules, GamesToTheNextFreeDrawByMemberOrder) {
  struct Case {
    uint8_t order;
    int32_t played;
    int games;
  } cases[] = {{0, 0, 30}, {1, 0, 25}, {2, 5, 15}, {3, 0, 15}, {4, 0, 10},
               {4, 12, 0}, {0, 30, 0}, {0, 31, 0}, {7, 3, 7}};  // above 4 counts as 4
  for (const Case& c : cases)
    EXPECT_EQ(CLuckTurn::GamesToNextFree(c.order, c.played), c.games)
        << int(c.order) << " " << c.played;
}

TEST(LuckTurnRules, EachPrizeKindCreditsTheGlobalRecord) {
  const tagGlobalUserData saved = g_GlobalUnits.m_GlobalUserData;
  struct Case {
    int32_t kind, value;
    uint8_t orderBefore, orderAfter;
    const char* text;
  } cases[] = {{1, 1, 0, 0, "1A"}, {2, 500, 0, 0, "500"}, {3, 30, 0, 0, "30"}, {4, 7, 0, 1, "7A"},
               {5, 7, 3, 3, "7A"}, {6, 7, 2, 3, "7A"},    {7, 1, 4, 4, "1A"},  {7, 1, 1, 4, "1A"},
               {0, 9, 2, 2, ""},   {8, 9, 2, 2, ""}};
  for (const Case& c : cases) {
    tagGlobalUserData& user = g_GlobalUnits.m_GlobalUserData;
    std::memset(&user, 0, sizeof(user));
    user.cbMemberOrder = c.orderBefore;
    user.lBankGold = 1000;
    user.lCoupon[0] = 10;
    const tagLuckTurnPrizeItem prize{1, c.kind, c.value};
    EXPECT_EQ(CLuckTurn::ApplyPrize(prize), c.text[0] != 0) << c.kind;
    EXPECT_EQ(CLuckTurn::PrizeText(prize), c.text) << c.kind;
    EXPECT_EQ(user.cbMemberOrder, c.orderAfter) << c.kind;
    EXPECT_EQ(user.lBankGold, c.kind == 2 ? 1000 + c.value : 1000) << c.kind;
    EXPECT_EQ(user.lCoupon[0], c.kind == 3 ? 10 + c.value : 10) << c.kind;
    EXPECT_EQ(user.lGameFrameData[6], c.kind == 1 ? 3600 : 0) << c.kind;
  }
  g_GlobalUnits.m_GlobalUserData = saved;
}

// ---- The dialog ----------------------------------------------------------------------------

TEST_F(ServicesLuckTurn, InfoFillsTheLabelsAndMakesTheDialogReady) {
  struct Case {
    const char* name;
    tagLuckTurnInfo info;
    int32_t coupons;
    const char* draws;
    engine::Color3B drawsColour;
    engine::Color3B couponColour;
    float couponSize;
    bool freeSign;
    const char* games;
  } cases[] = {
      {"free and paid", Info(2, 3, 4), 60, "5", {245, 252, 2}, {245, 252, 2}, 30, true, "21"},
      {"nothing left", Info(0, 0, 40), 49, "0", {255, 0, 0}, {255, 0, 0}, 30, false, "0"},
      {"a million coupons",
       Info(0, 1),
       1000000,
       "1",
       {245, 252, 2},
       {245, 252, 2},
       20,
       false,
       "25"},
  };
  for (const Case& c : cases) {
    User().lCoupon[0] = c.coupons;
    netpeer::ScriptedPeer peer;
    ScriptInfo(peer, Bytes(c.info));
    Open(peer, 1);
    ASSERT_TRUE(peer.Finish()) << c.name << ": " << peer.Errors();
    EXPECT_TRUE(turn->IsReady()) << c.name;
    EXPECT_EQ(Label(CLuckTurn::kTagDraws)->getString(), c.draws) << c.name;
    EXPECT_EQ(Label(CLuckTurn::kTagDraws)->getColor(), c.drawsColour) << c.name;
    EXPECT_EQ(Label(CLuckTurn::kTagCoupon)->getString(), std::to_string(c.coupons)) << c.name;
    EXPECT_EQ(Label(CLuckTurn::kTagCoupon)->getColor(), c.couponColour) << c.name;
    EXPECT_EQ(Label(CLuckTurn::kTagCoupon)->getFontSize(), c.couponSize) << c.name;
    EXPECT_EQ(Shown(CLuckTurn::kTagFreeSign), c.freeSign) << c.name;
    EXPECT_EQ(Label(CLuckTurn::kTagGames)->getString(), c.games) << c.name;
    EXPECT_EQ(Label(CLuckTurn::kTagGames)->getColor(), (engine::Color3B{255, 255, 0}));
    turn->removeFromParent();
    frames(1);
  }
}

TEST_F(ServicesLuckTurn, InfoOfAnotherSizeOrAFailedCodeLeavesTheDialogUnusable) {
  const std::string good = Bytes(Info(2, 3));
  tagLuckTurnInfo failed = Info(2, 3);
  failed.lResultCode = 4;
  const std::string replies[] = {good.substr(0, 363), good + '\0', Bytes(failed)};
  for (const std::string& reply : replies) {
    netpeer::ScriptedPeer peer;
    ScriptInfo(peer, reply);
    Open(peer, 1);
    ASSERT_TRUE(peer.Finish()) << peer.Errors();
    EXPECT_FALSE(turn->IsReady()) << reply.size();
    EXPECT_EQ(Label(CLuckTurn::kTagDraws)->getString(), "") << reply.size();
    // Every attempt leads to the network message; nothing is sent.
    Press(engine::KeyCode::Enter);
    EXPECT_EQ(turn->GetClickedCard(), 0);
    turn->OnFocusEvent(enFocusEnter, turn->GetAgainButton(), CLuckTurn::kItemAgain);
    bool box = false;
    for (const auto& child : turn->getChildren())
      if (auto* b = dynamic_cast<MyMessageBox*>(child.get()))
        box |= b->GetText() == "网络未连接,无法获取!!!" && b->getZOrder() == 2;
    EXPECT_TRUE(box) << reply.size();
    turn->removeFromParent();
    frames(1);
  }
}

TEST_F(ServicesLuckTurn, PaidDrawByTouchLandsTheWonPrizeOnTheChosenCard) {
  // Free 0, paid 3, coupons 60: the draw is allowed; slot 5 is won with prize 5 (25 coupons).
  netpeer::ScriptedPeer peer;
  ScriptInfo(peer, Bytes(Info(0, 3)));
  ScriptDraw(peer, Bytes(Result(5, 5)));
  Open(peer, 1);
  engine::Sprite* card = turn->GetCard(2);
  Tap(CentreOf(card));
  EXPECT_EQ(turn->GetClickedCard(), 3);
  EXPECT_FALSE(Shown(CLuckTurn::kTagTips));
  RunTheTurning(peer);
  ASSERT_TRUE(peer.Finish()) << peer.Errors();
  // Counted: 60 - 50 + 25 coupons, two paid draws left.
  EXPECT_EQ(turn->GetPaidLeft(), 2);
  EXPECT_EQ(User().lCoupon[0], 35);
  EXPECT_EQ(Label(CLuckTurn::kTagDraws)->getString(), "2");
  // The chosen card turned and shows the won prize above its middle.
  EXPECT_EQ(card->displayFrame()->getName(), "Card_9.png");
  engine::Sprite* own = turn->GetSprite(CLuckTurn::kTagOwnPrize);
  EXPECT_TRUE(own->isVisible());
  EXPECT_EQ(own->pictureName(), "LuckTurn/award_3.png");
  EXPECT_EQ(own->getPosition(), card->getPosition() + engine::Vec2(0, 16));
  EXPECT_EQ(Label(CLuckTurn::kTagOwnLabel)->getString(), "25");
  EXPECT_EQ(Label(CLuckTurn::kTagOwnLabel)->getPosition(),
            card->getPosition() + engine::Vec2(0, -70));
  // The others, in card order, show the other slots in slot order: 0, 1, 2, 3, 4, 6, 7 (slot 6
  // holds prize 7, an unknown kind: nothing shown on card 6).
  const int slotOfCard[] = {0, 1, -1, 2, 3, 4, 6, 7};
  for (int i = 0; i < 8; ++i) {
    engine::Sprite* prize = turn->GetSprite(CLuckTurn::kTagFirstPrize + i);
    if (i == 2 || slotOfCard[i] == 6) {
      EXPECT_FALSE(prize->isVisible()) << i;
      continue;
    }
    EXPECT_TRUE(prize->isVisible()) << i;
    EXPECT_EQ(prize->getPosition(), turn->GetCard(i)->getPosition() + engine::Vec2(0, 16)) << i;
    const int number = slotOfCard[i] + 1;
    EXPECT_EQ(Label(CLuckTurn::kTagFirstLabel + i)->getString(),
              number == 5 ? "25" : std::to_string(100 * number))
        << i;
  }
  EXPECT_TRUE(turn->IsShownAll());
  EXPECT_TRUE(turn->GetAgainButton()->isEnabled());
  // Again: the cards face down, ready for the next draw.
  Tap(CentreOf(turn->GetAgainButton()));
  EXPECT_TRUE(turn->IsReady());
  EXPECT_FALSE(turn->IsShownAll());
  EXPECT_FALSE(turn->GetAgainButton()->isEnabled());
  EXPECT_FALSE(Shown(CLuckTurn::kTagOwnPrize));
  EXPECT_TRUE(Shown(CLuckTurn::kTagTips));
  EXPECT_EQ(card->displayFrame()->getName(), "Card_1.png");
}

TEST_F(ServicesLuckTurn, FreeDrawByRemoteCountsTheFreeDrawAndRaisesTheMemberOrder) {
  tagLuckTurnInfo info = Info(1, 0);
  info.PrizeItem[0] = {1, 6, 30};  // prize 1: member order 3
  netpeer::ScriptedPeer peer;
  ScriptInfo(peer, Bytes(info));
  ScriptDraw(peer, Bytes(Result(0, 1)));
  Open(peer, 1);
  // The icon starts on card 0; right to card 1, enter draws it.
  Press(engine::KeyCode::Right);
  Press(engine::KeyCode::Enter);
  EXPECT_EQ(turn->GetClickedCard(), 2);
  RunTheTurning(peer);
  ASSERT_TRUE(peer.Finish()) << peer.Errors();
  EXPECT_EQ(turn->GetFreeLeft(), 0);
  EXPECT_EQ(User().lCoupon[0], 60);
  EXPECT_EQ(User().cbMemberOrder, 3);
  EXPECT_EQ(callbacks, 1);  // the owner refreshes its gem
  EXPECT_EQ(Label(CLuckTurn::kTagOwnLabel)->getString(), "30A");
  EXPECT_EQ(Label(CLuckTurn::kTagDraws)->getString(), "0");
  // Enter on a card once all are shown starts the next round.
  Press(engine::KeyCode::Enter);
  EXPECT_TRUE(turn->IsReady());
}

TEST_F(ServicesLuckTurn, NoDrawsLeftWarnsAndOnlyTheRemoteAsksTheServer) {
  User().lCoupon[0] = 10;
  netpeer::ScriptedPeer peer;
  ScriptInfo(peer, Bytes(Info(0, 0)));
  ScriptDraw(peer, Le32(static_cast<uint32_t>(kLuckTurnNoDraws)) + std::string(36, '\0'));
  Open(peer, 1);
  // By touch: both warnings play, nothing is sent.
  Tap(CentreOf(turn->GetCard(0)));
  EXPECT_GT(turn->getChildByTag(CLuckTurn::kTagTimeWarning)->getOpacity(), 240);
  EXPECT_GT(turn->getChildByTag(CLuckTurn::kTagCouponWarning)->getOpacity(), 240);
  AdvanceSeconds(1.1);
  EXPECT_EQ(turn->getChildByTag(CLuckTurn::kTagTimeWarning)->getOpacity(), 0);
  EXPECT_EQ(turn->getChildByTag(CLuckTurn::kTagTimeWarning)->getPositionY(), 0.2f * 640);
  EXPECT_EQ(turn->GetClickedCard(), 0);
  EXPECT_EQ(peer.Received().size(), 1u);
  // By remote the request goes out; the server's -3 plays the warning again.
  Press(engine::KeyCode::Enter);
  EXPECT_FALSE(turn->IsReady());  // locked until the reply
  ASSERT_TRUE(PumpUntil([&] { return turn->IsReady(); }));
  EXPECT_GT(turn->getChildByTag(CLuckTurn::kTagTimeWarning)->getOpacity(), 200);
  ASSERT_TRUE(peer.Finish()) << peer.Errors();
  EXPECT_EQ(User().lCoupon[0], 10);
}

TEST_F(ServicesLuckTurn, DrawRepliesOutsideTheirRecordOrTablesChangeNothing) {
  struct Case {
    const char* name;
    std::string reply;
    bool counts;
    int32_t bank;
  } cases[] = {
      {"39 bytes", Bytes(Result(3, 1)).substr(0, 39), false, 0},
      {"prize 0", Bytes(Result(3, 0)), false, 0},
      {"prize 1", Bytes(Result(3, 1)), true, 100},
      {"prize 29", Bytes(Result(3, 29)), true, 2900},
      {"prize 30", Bytes(Result(3, 30)), false, 0},
      {"slot 8", Bytes(Result(8, 1)), false, 0},
      {"slot -1", Bytes(Result(-1, 1)), false, 0},
      {"41 bytes", Bytes(Result(3, 2)) + '\7', true, 200},
  };
  for (const Case& c : cases) {
    User().lBankGold = 0;
    User().lCoupon[0] = 60;
    netpeer::ScriptedPeer peer;
    ScriptInfo(peer, Bytes(Info(1, 1)));
    ScriptDraw(peer, c.reply);
    Open(peer, 1);
    turn->DrawAttempt(4, false);
    ASSERT_TRUE(PumpUntil([&] { return peer.IsDone(); })) << c.name;
    ASSERT_TRUE(peer.Finish()) << c.name << ": " << peer.Errors();
    frames(2);
    AdvanceSeconds(5);
    EXPECT_EQ(User().lBankGold, c.bank) << c.name;
    EXPECT_EQ(turn->GetFreeLeft(), c.counts ? 0 : 1) << c.name;
    EXPECT_EQ(turn->IsShownAll(), c.counts) << c.name;
    EXPECT_EQ(turn->IsReady(), !c.counts) << c.name;
    EXPECT_EQ(Shown(CLuckTurn::kTagOwnPrize), c.counts) << c.name;
    if (c.counts)
      EXPECT_EQ(turn->GetCard(3)->displayFrame()->getName(), "Card_9.png") << c.name;
    else
      EXPECT_EQ(turn->GetCard(3)->pictureName(), "LuckTurn/Card_n.png") << c.name;
    turn->removeFromParent();
    frames(1);
  }
}

TEST_F(ServicesLuckTurn, RemoteWalksEveryItemAndBackClosesToTheRoomList) {
  netpeer::ScriptedPeer peer;
  ScriptInfo(peer, Bytes(Info(1, 1)));
  Open(peer, 1);
  ASSERT_TRUE(peer.Finish()) << peer.Errors();
  auto focused = [] {
    tagFocusItme* item = CFocusMain::GetInstance()->GetFocusItem();
    return item ? item->nID : -1;
  };
  ASSERT_EQ(focused(), 10);
  using K = engine::KeyCode;
  struct Step {
    K key;
    int id;
  } steps[] = {{K::Right, 11}, {K::Right, 12}, {K::Right, 13}, {K::Right, 14}, {K::Left, 13},
               {K::Down, 17},  {K::Down, 100}, {K::Up, 17},    {K::Left, 16},  {K::Up, 12},
               {K::Up, 1},     {K::Down, 10},  {K::Down, 14},  {K::Left, 13}};
  for (const Step& s : steps) {
    Press(s.key);
    ASSERT_EQ(focused(), s.id) << engine::keyName(s.key);
    const engine::Vec2 centre = CentreOf(CFocusMain::GetInstance()->GetFocusItem()->pNode);
    EXPECT_NEAR(turn->GetFocusIcon()->getPositionX(), centre.x, 0.01);
    EXPECT_NEAR(turn->GetFocusIcon()->getPositionY(), centre.y, 0.01);
  }
  // Back by the remote's item 1: closed without the owner's callback, the room list opens.
  Press(K::Up);
  Press(K::Up);
  ASSERT_EQ(focused(), 1);
  Press(K::Enter);
  frames(1);
  EXPECT_EQ(turn->getParent(), nullptr);
  EXPECT_EQ(CFocusMain::GetInstance()->SearchManager(CLuckTurn::kFocusGroup), nullptr);
  EXPECT_EQ(callbacks, 0);
  EXPECT_EQ(roomLists, 1);
}

TEST_F(ServicesLuckTurn, BackButtonCallsTheOwnerFirstAndTheBackKeyDoesNot) {
  for (bool button : {true, false}) {
    StartScene();
    screen = engine::Layer::create();
    scene->addChild(screen);
    netpeer::ScriptedPeer peer;
    ScriptInfo(peer, Bytes(Info(1, 1)));
    callbacks = roomLists = 0;
    Open(peer, 1);
    ASSERT_TRUE(peer.Finish()) << peer.Errors();
    if (button)
      Tap(CentreOf(turn->GetBackButton()));
    else
      turn->keyBackClicked();
    frames(1);
    EXPECT_EQ(callbacks, button ? 1 : 0);
    EXPECT_EQ(roomLists, 1);
    EXPECT_EQ(turn->getParent(), nullptr);
  }
}

}  // namespace
