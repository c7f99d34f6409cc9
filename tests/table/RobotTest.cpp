// The robot seat: size and chair checks, timers and their pauses, the choice of play with
// its fallbacks and the partner rule, and the pending action reaching the table.
#include "tests/table/TableFixture.h"

using namespace tabletest;

namespace {

// A robot whose search result can be scripted, to reach the fallbacks of its choice.
class ScriptedRobot : public CAndroidUserItemSink {
 public:
  bool scripted = false;
  tagOutCardResult result{};
  void Script(std::initializer_list<BYTE> cards) {
    scripted = true;
    result = {};
    result.cbCardCount = static_cast<BYTE>(cards.size());
    std::copy(cards.begin(), cards.end(), result.cbResultCard);
  }

 protected:
  void SearchPlay(tagOutCardResult& r) override {
    if (scripted)
      r = result;
    else
      CAndroidUserItemSink::SearchPlay(r);
  }
};

CMD_S_Deal DealRecord(const Deal& d, WORD current) {
  CMD_S_Deal r{};
  r.wCurrentUser = current;
  for (WORD i = 0; i < GAME_PLAYER; i++) {
    std::copy(d.cbHand[i], d.cbHand[i] + NORMAL_COUNT, r.cbCardData[i]);
    CGameLogicS::SortCardList(r.cbCardData[i], NORMAL_COUNT, SORT_BY_VALUE);
  }
  std::copy(d.cbBottom, d.cbBottom + BACK_COUNT, r.cbBottomCard);
  return r;
}

CMD_S_Banker BankerRecord(const Deal& d, WORD landlord) {
  CMD_S_Banker b{};
  b.wLandlord = landlord;
  b.cbTopBid = 3;
  b.wCurrentUser = landlord;
  b.lBaseScore = 100;
  std::copy(d.cbBottom, d.cbBottom + BACK_COUNT, b.cbBottomCard);
  return b;
}

std::vector<BYTE> PlayRecord(WORD current, WORD player, std::vector<BYTE> cards) {
  std::vector<BYTE> r(CMD_S_PLAY_HEAD + cards.size(), 0);
  r[0] = static_cast<BYTE>(cards.size());
  r[2] = static_cast<BYTE>(current);
  r[3] = static_cast<BYTE>(current >> 8);
  r[4] = static_cast<BYTE>(player);
  r[5] = static_cast<BYTE>(player >> 8);
  CGameLogicS::SortCardList(cards.data(), static_cast<BYTE>(cards.size()), SORT_BY_VALUE);
  std::copy(cards.begin(), cards.end(), r.begin() + CMD_S_PLAY_HEAD);
  return r;
}

class TableRobot : public TableTest {
 protected:
  void SetUp() override {
    TableTest::SetUp();
    robot = std::make_unique<ScriptedRobot>();
    robot->SetClock(&clock);
    robot->SetTableFrameSink(table.get());
  }
  void TearDown() override {
    robot = nullptr;
    TableTest::TearDown();
  }
  template <typename T>
  bool Send(WORD sub, const T& record) {
    return robot->OnEventGameMessage(sub, &record, sizeof(record));
  }
  // Advances the virtual clock in single frames until the condition holds; the time taken.
  template <typename F>
  double AdvanceUntil(F done, double limit) {
    double t = 0;
    while (!done() && t < limit) {
      clock.Advance(CVirtualTableClock::kFrameSeconds);
      t += CVirtualTableClock::kFrameSeconds;
    }
    return t;
  }
  bool SendBytes(WORD sub, const std::vector<BYTE>& bytes) {
    return robot->OnEventGameMessage(sub, bytes.data(), static_cast<WORD>(bytes.size()));
  }
  // The robot at `chair` is dealt `d`; the landlord takes the bottom cards and leads.
  void DealAndBanker(WORD chair, const Deal& d, WORD landlord) {
    robot->SetMeChairID(chair);
    ASSERT_TRUE(Send(SUB_S_DEAL, DealRecord(d, (chair + 1) % 3)));
    ASSERT_TRUE(Send(SUB_S_BANKER, BankerRecord(d, landlord)));
  }

  std::unique_ptr<ScriptedRobot> robot;
};

}  // namespace

TEST_F(TableRobot, EveryHandlerRejectsWrongSizesAndChairsOutOfRange) {
  robot->SetMeChairID(1);
  const Deal d = Deal::Fill({}, {}, {});
  CMD_S_Deal deal = DealRecord(d, 1);
  CMD_S_Bid bid{0, 1, BID_PASS, 0};
  CMD_S_Banker banker = BankerRecord(d, 1);
  CMD_S_Pass pass{0, 0, 0, 1};
  CMD_S_GameEnd end{};
  std::vector<BYTE> bytes(200, 0);
  auto of = [](const void* p, size_t n) {
    const BYTE* b = static_cast<const BYTE*>(p);
    return std::vector<BYTE>(b, b + n);
  };
  CMD_S_Deal dealNoChair = deal;
  dealNoChair.wCurrentUser = INVALID_CHAIR;
  CMD_S_Bid bidNoBidder{INVALID_CHAIR, 1, BID_PASS, 0};
  CMD_S_Bid bidBadCurrent{0, 3, BID_PASS, 0};
  CMD_S_Banker bankerNoLandlord = banker;
  bankerNoLandlord.wLandlord = INVALID_CHAIR;
  CMD_S_Pass passBadUser{0, 0, 7, 1};
  std::vector<BYTE> play7 = PlayRecord(2, 0, {0x03});
  play7[0] = 2;  // size 7, count byte 2
  std::vector<BYTE> play21 = PlayRecord(2, 0, std::vector<BYTE>(21, 0x03));
  std::vector<BYTE> play255 = PlayRecord(2, 0, {0x03});
  play255[0] = 255;
  std::vector<BYTE> deal109 = of(&deal, sizeof(deal));
  deal109.push_back(0);
  std::vector<BYTE> pass7 = of(&pass, sizeof(pass));
  pass7.push_back(0);

  struct Case {
    const char* what;
    WORD sub;
    std::vector<BYTE> data;
  };
  const Case cases[] = {
      {"deal of 107 bytes", SUB_S_DEAL, of(&deal, 107)},
      {"deal of 109 bytes", SUB_S_DEAL, deal109},
      {"deal naming no bidder", SUB_S_DEAL, of(&dealNoChair, sizeof(dealNoChair))},
      {"bid of 5 bytes", SUB_S_BID, of(&bid, 5)},
      {"bid by no chair", SUB_S_BID, of(&bidNoBidder, 6)},
      {"bid naming chair 3 next", SUB_S_BID, of(&bidBadCurrent, 6)},
      {"banker of 219 bytes", SUB_S_BANKER, of(&banker, 219)},
      {"banker naming no landlord", SUB_S_BANKER, of(&bankerNoLandlord, sizeof(banker))},
      {"play of size 7 with a count of 2", SUB_S_PLAY, play7},
      {"play with a count of 21", SUB_S_PLAY, play21},
      {"play with a count of 255", SUB_S_PLAY, play255},
      {"play of 5 bytes", SUB_S_PLAY, std::vector<BYTE>(5, 0)},
      {"play by chair 3", SUB_S_PLAY, PlayRecord(1, 3, {0x03})},
      {"pass of 7 bytes", SUB_S_PASS, pass7},
      {"pass by chair 7", SUB_S_PASS, of(&passBadUser, 6)},
      {"game end of 87 bytes", SUB_S_GAME_END, of(&end, 87)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(SendBytes(c.sub, c.data));
    EXPECT_EQ(robot->GetHandCount(), 0);
    EXPECT_EQ(robot->GetRunningTimer(), CAndroidUserItemSink::IDI_NONE);
    EXPECT_EQ(robot->GetPendingAction(), -1);
  }
  // A next bidder of 0xFFFF (the bidding is over) is allowed.
  CMD_S_Bid over{0, INVALID_CHAIR, 3, 3};
  EXPECT_TRUE(Send(SUB_S_BID, over));
  EXPECT_TRUE(robot->OnEventGameMessage(SUB_TRUSTEE, nullptr, 0));  // not read, ignored
}

TEST_F(TableRobot, TheBidTimerWaitsSixToEightSecondsAfterADealThatNamesTheRobot) {
  // The robot sits at chair 1 of a real table; the other chairs record.
  robot->SetMeChairID(1);
  table->SetGameAndroid(robot.get(), seats[2].get());
  Start(Deal::Fill({}, {0x4E, 0x4F, 0x02, 0x12}, {}), 1);
  // The deal reaches the robot on its next pump run (0.1 s).
  EXPECT_LT(AdvanceUntil([&] { return robot->GetHandCount() == NORMAL_COUNT; }, 1.0), 0.2);
  EXPECT_EQ(robot->GetRunningTimer(), CAndroidUserItemSink::IDI_BID);
  // Both jokers and two twos: the robot bids 3 and becomes the landlord, 6 to 8 s later.
  double waited = AdvanceUntil([&] { return table->GetLandlord() == 1; }, 20.0);
  EXPECT_GE(waited, 6.0);
  EXPECT_LE(waited, 8.1);
  EXPECT_EQ(table->GetTopBid(), 3);
  EXPECT_EQ(table->GetRefusedCount(), 0u);

  // The banker message makes it lead: the cards leave its hand at once and reach the table
  // after the act timer (2 to 4 s).
  AdvanceUntil([&] { return robot->GetPendingAction() > 0; }, 1.0);
  ASSERT_GT(robot->GetPendingAction(), 0);
  const BYTE n = static_cast<BYTE>(robot->GetPendingAction() - 1);
  EXPECT_EQ(robot->GetPendingPlay()[0], n);
  EXPECT_EQ(robot->GetHandCount(), MAX_COUNT - n);
  EXPECT_EQ(robot->GetRunningTimer(), CAndroidUserItemSink::IDI_ACT);
  EXPECT_EQ(table->GetHandCount(1), MAX_COUNT);
  waited = AdvanceUntil([&] { return table->GetHandCount(1) != MAX_COUNT; }, 20.0);
  EXPECT_GE(waited, 1.9);
  EXPECT_LE(waited, 4.1);
  EXPECT_EQ(robot->GetPendingAction(), -1);
  EXPECT_EQ(robot->GetRunningTimer(), CAndroidUserItemSink::IDI_NONE);
  EXPECT_EQ(table->GetHandCount(1), MAX_COUNT - n);
  EXPECT_EQ(table->GetRefusedCount(), 0u);
  EXPECT_EQ(0, std::memcmp(table->GetHandCards(1), robot->GetHandCards(), MAX_COUNT));
}

TEST_F(TableRobot, WiringTheRobotAgainStopsItsRunningTimer) {
  // A bid timer runs; the robot is handed its table again before it fires.
  robot->SetMeChairID(1);
  table->SetGameAndroid(robot.get(), seats[2].get());
  Start(Deal::Fill({}, {0x4E, 0x4F, 0x02, 0x12}, {}), 1);
  AdvanceUntil([&] { return robot->GetHandCount() == NORMAL_COUNT; }, 1.0);
  ASSERT_EQ(robot->GetRunningTimer(), CAndroidUserItemSink::IDI_BID);
  robot->SetTableFrameSink(table.get());
  EXPECT_EQ(robot->GetRunningTimer(), CAndroidUserItemSink::IDI_NONE);
  // Nothing of the old timer reaches the table, once or repeatedly.
  clock.Advance(30.0);
  EXPECT_EQ(table->GetTopBid(), 0);
  EXPECT_EQ(table->GetCurrentUser(), 1);
  EXPECT_EQ(table->GetRefusedCount(), 0u);
  EXPECT_EQ(clock.GetTimerCount(), 2u);  // the two pumps
}

TEST_F(TableRobot, NoBidTimerWhenAnotherChairIsNextOrTheTopBidIsThree) {
  robot->SetMeChairID(1);
  ASSERT_TRUE(Send(SUB_S_DEAL, DealRecord(Deal::Fill({}, {}, {}), 0)));
  EXPECT_EQ(robot->GetRunningTimer(), CAndroidUserItemSink::IDI_NONE);
  EXPECT_EQ(robot->GetTopBid(), BID_PASS);

  struct Case {
    CMD_S_Bid bid;
    WORD timer;
  };
  const Case cases[] = {
      {{0, 2, BID_PASS, 0}, CAndroidUserItemSink::IDI_NONE},  // another chair is next
      {{0, 1, 3, 3}, CAndroidUserItemSink::IDI_NONE},         // top bid 3
      {{0, 1, 2, 2}, CAndroidUserItemSink::IDI_BID},          // the robot may still bid 3
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(Send(SUB_S_BID, c.bid));
    EXPECT_EQ(robot->GetRunningTimer(), c.timer);
    EXPECT_EQ(robot->GetTopBid(), c.bid.cbTopBid);
    EXPECT_EQ(robot->GetLandlord(), c.bid.wBidUser);
  }
  // The game end stops it.
  CMD_S_GameEnd end{};
  ASSERT_TRUE(Send(SUB_S_GAME_END, end));
  EXPECT_EQ(robot->GetRunningTimer(), CAndroidUserItemSink::IDI_NONE);
  EXPECT_EQ(robot->GetHandCount(), 0);
}

TEST_F(TableRobot, ALeadWithoutAPlayableSearchResultIsTheSmallestCard) {
  struct Case {
    const char* what;
    std::initializer_list<BYTE> result;
    unsigned discarded;
  };
  const Case cases[] = {
      {"empty result", {}, 0},
      {"no card type", {0x4F, 0x03}, 1},
      {"cards not held", {0x09, 0x19}, 1},
  };
  const Deal d = Deal::Fill({}, {0x4F, 0x03, 0x13, 0x04}, {0x09, 0x19});
  unsigned discarded = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    robot->Script(c.result);
    DealAndBanker(1, d, 1);
    discarded += c.discarded;
    EXPECT_EQ(robot->GetDiscardedResults(), discarded);
    ASSERT_EQ(robot->GetPendingAction(), 2);
    EXPECT_EQ(robot->GetPendingPlay()[0], 1);
    EXPECT_EQ(robot->GetPendingPlay()[1], 0x03);  // the last card of the sorted hand
    EXPECT_EQ(robot->GetHandCount(), MAX_COUNT - 1);
    EXPECT_EQ(robot->GetRunningTimer(), CAndroidUserItemSink::IDI_ACT);
  }
}

TEST_F(TableRobot, AFarmerLeavesItsPartnersHighPlaysStandingAndMayOvertakeLowOnes) {
  // The robot is farmer chair 2; the landlord is chair 0, the partner chair 1.
  const Deal d = Deal::Fill({}, {0x02, 0x4E, 0x07, 0x17, 0x27, 0x37, 0x0A, 0x05, 0x15, 0x11, 0x21},
                            {0x4F, 0x0D, 0x1D, 0x3D, 0x08, 0x18, 0x28, 0x38});
  struct Case {
    const char* what;
    WORD player;
    std::vector<BYTE> standing;
    std::initializer_list<BYTE> answer;  // what the search offers
    bool plays;
  };
  const Case cases[] = {
      {"partner's single two", 1, {0x02}, {0x4F}, false},
      {"partner's small joker", 1, {0x4E}, {0x4F}, false},
      {"partner's bomb", 1, {0x07, 0x17, 0x27, 0x37}, {0x08, 0x18, 0x28, 0x38}, false},
      {"partner's pair of aces", 1, {0x11, 0x21}, {0x4F, 0x4E}, false},
      {"partner's single ten", 1, {0x0A}, {0x0D}, true},
      {"partner's pair of fives", 1, {0x05, 0x15}, {0x0D, 0x1D}, true},
      {"landlord's single two", 0, {0x12}, {0x4F}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DealAndBanker(2, d, 0);
    robot->Script(c.answer);
    ASSERT_TRUE(SendBytes(SUB_S_PLAY, PlayRecord(2, c.player, c.standing)));
    EXPECT_EQ(robot->GetStandingUser(), c.player);
    if (c.plays) {
      EXPECT_EQ(robot->GetPendingAction(), static_cast<int>(c.answer.size()) + 1);
      EXPECT_EQ(robot->GetHandCount(), NORMAL_COUNT - c.answer.size());
    } else {
      EXPECT_EQ(robot->GetPendingAction(), 0);
      EXPECT_EQ(robot->GetHandCount(), NORMAL_COUNT);
    }
    EXPECT_EQ(robot->GetRunningTimer(), CAndroidUserItemSink::IDI_ACT);
  }
}

TEST_F(TableRobot, AnAnswerThatDoesNotBeatTheStandingPlayBecomesAPass) {
  const Deal d = Deal::Fill({}, {}, {0x04, 0x14});
  DealAndBanker(2, d, 0);
  robot->Script({0x04});
  ASSERT_TRUE(SendBytes(SUB_S_PLAY, PlayRecord(2, 0, {0x09})));
  EXPECT_EQ(robot->GetPendingAction(), 0);
  // The pass goes out when the act timer fires; an empty pass record.
  clock.Advance(3.1);
  EXPECT_EQ(robot->GetPendingAction(), -1);
  EXPECT_EQ(table->GetQueueCount() + table->GetRefusedCount(), 1u);  // the table saw it
}

TEST_F(TableRobot, AfterARocketTheRobotThatPlayedItLeadsAgain) {
  const Deal d = Deal::Fill({}, {0x4E, 0x4F}, {});
  robot->SetMeChairID(1);
  ASSERT_TRUE(Send(SUB_S_DEAL, DealRecord(d, 0)));
  CMD_S_Banker banker = BankerRecord(d, 1);
  banker.wCurrentUser = 1;
  robot->Script({0x4F, 0x4E});
  ASSERT_TRUE(Send(SUB_S_BANKER, banker));
  ASSERT_EQ(robot->GetPendingAction(), 3);
  clock.Advance(4.1);  // the rocket goes out
  robot->scripted = false;
  ASSERT_TRUE(SendBytes(SUB_S_PLAY, PlayRecord(1, 1, {0x4E, 0x4F})));
  EXPECT_EQ(robot->GetStandingCount(), 0);
  EXPECT_EQ(robot->GetStandingUser(), INVALID_CHAIR);
  ASSERT_GT(robot->GetPendingAction(), 1);  // a lead, never a pass
  EXPECT_NE(CGameLogicS::GetCardType(robot->GetPendingPlay() + 1, robot->GetPendingPlay()[0]),
            CT_INVALID);
}
