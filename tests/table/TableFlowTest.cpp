// The in-process table: deals and their copies, bidding, plays, passes, settlement, refusals
// and the request queue.
#include <set>

#include "tests/table/TableFixture.h"

using namespace tabletest;

namespace {

// These tests call the table's handlers directly and never advance the clock, so a request's
// return value and its messages can be checked on the very next line. The fixture's Start()
// empties the log after dealing, which is why many tests count messages from zero right after it.
class TableFlow : public TableTest {};

// A deal where chair 0 holds the rocket and a bomb of fives.
Deal RocketBombDeal() { return Deal::Fill({0x4E, 0x4F, 0x05, 0x15, 0x25, 0x35}, {}, {}); }

// Orders by logic value first and by the raw byte among equal values, so 0x35 before 0x25 passes
// and 0x05 before 0x15 fails. Equal bytes pass, and so do lists of zero or one card.
bool IsSortedDescending(const BYTE* cards, unsigned n) {
  for (unsigned i = 1; i < n; i++) {
    BYTE a = CGameLogicS::GetCardLogicValue(cards[i - 1]),
         b = CGameLogicS::GetCardLogicValue(cards[i]);
    if (a < b || (a == b && cards[i - 1] < cards[i])) return false;
  }
  return true;
}

}  // namespace

// The log is shared by the three seats and filled in delivery order, so the index into it doubles
// as the expected chair.
TEST_F(TableFlow, DealCopiesGoToEachChairAndHideTheRobotsRowsFromChairZero) {
  ASSERT_TRUE(table->OnEventGameStart());
  ASSERT_EQ(log.size(), 3u);
  for (WORD c = 0; c < GAME_PLAYER; c++) {
    SCOPED_TRACE(c);
    ASSERT_EQ(log[c].wChairID, c);  // chair 0 first, then 1, then 2
    ASSERT_EQ(log[c].wSubCmdID, SUB_S_DEAL);
    ASSERT_EQ(log[c].Data.size(), sizeof(CMD_S_Deal));
    CMD_S_Deal deal = As<CMD_S_Deal>(log[c]);
    EXPECT_EQ(deal.wCurrentUser, table->GetCurrentUser());
    EXPECT_EQ(deal.wCurrentUser, table->GetFirstUser());
    for (WORD row = 0; row < GAME_PLAYER; row++) {
      // Only chair 0's copy has blanked rows; the copies for chairs 1 and 2 carry all three hands.
      const bool hidden = c == 0 && row != 0;
      for (BYTE j = 0; j < MAX_COUNT; j++) {
        // A row has room for 20 cards but a fresh hand has 17, so the last three bytes must be
        // zero even in a visible row.
        BYTE expected = hidden || j >= NORMAL_COUNT ? 0 : table->GetHandCards(row)[j];
        EXPECT_EQ(deal.cbCardData[row][j], expected) << "row " << row << " byte " << int(j);
      }
      // A hidden row is all zeros and passes too, because equal bytes count as sorted.
      EXPECT_TRUE(IsSortedDescending(deal.cbCardData[row], NORMAL_COUNT));
    }
    // The bottom cards are not hidden from anyone: chair 0's copy has to carry them as well.
    EXPECT_EQ(0, std::memcmp(deal.cbBottomCard, table->GetBottomCards(), BACK_COUNT));
  }
  EXPECT_TRUE(table->CheckInvariants());

  // Messages to all arrive at chair 0 first, then 1, then 2.
  log.clear();
  // This is the first pass of the deal. The third one would bring a re-deal instead of a bid
  // message.
  ASSERT_TRUE(Bid(table->GetCurrentUser(), BID_PASS));
  ASSERT_EQ(log.size(), 3u);
  for (WORD c = 0; c < GAME_PLAYER; c++) {
    EXPECT_EQ(log[c].wChairID, c);
    EXPECT_EQ(log[c].wSubCmdID, SUB_S_BID);
  }
}

// The bidding starts at chair 1, so the passes must come in the order 1, 2, 0; a pass out of turn
// would be refused and the re-deal would not happen.
TEST_F(TableFlow, ThreePassesRedealWithANewFirstUserAndNoBidMessageForTheLastPass) {
  Start(Deal::Fill({}, {}, {}), 1);
  ASSERT_TRUE(Bid(1, BID_PASS));
  ASSERT_TRUE(Bid(2, BID_PASS));
  ASSERT_EQ(Sent(SUB_S_BID).size(), 6u);  // two passes, three recipients each
  log.clear();

  ASSERT_TRUE(Bid(0, BID_PASS));
  // The third pass is answered by the new deal alone, so a client learns of it only through the
  // deal message.
  EXPECT_TRUE(Sent(SUB_S_BID).empty());
  auto deals = Sent(SUB_S_DEAL);
  ASSERT_EQ(deals.size(), 3u);
  EXPECT_EQ(table->GetRedealCount(), 1u);
  EXPECT_EQ(table->GetGameStatus(), GAME_STATUS_BID);
  EXPECT_EQ(table->GetTopBid(), 0);
  EXPECT_EQ(table->GetLandlord(), INVALID_CHAIR);
  // The new first bidder is compared with the table's own figure rather than a fixed chair, so the
  // check does not depend on what the generator draws.
  EXPECT_EQ(table->GetCurrentUser(), table->GetFirstUser());
  EXPECT_EQ(As<CMD_S_Deal>(deals[0]).wCurrentUser, table->GetFirstUser());
  for (WORD c = 0; c < GAME_PLAYER; c++) {
    EXPECT_EQ(table->GetBid(c), 0);
    EXPECT_EQ(table->GetHandCount(c), NORMAL_COUNT);
  }
  EXPECT_TRUE(IsSortedDescending(table->GetBottomCards(), BACK_COUNT));
  EXPECT_TRUE(table->CheckInvariants());
}

// Each round passes three times to force one re-deal and then looks at the robots' new hands.
// Seeding with the round number makes the total the same on every run.
TEST_F(TableFlow, RedealsGiveTheGoodCardHandToARobotChairAboutOnceInFour) {
  unsigned good = 0, redeals = 0;
  std::set<BYTE> goodCards(std::begin(CGameLogicS::m_cbGoodcardData),
                           std::end(CGameLogicS::m_cbGoodcardData));
  for (long seed = 1; seed <= 400; seed++) {
    table->GetRandom().Seed(seed);
    // The previous round's re-dealt game is still in its bidding here; starting with a deal
    // replaces it without having to finish it.
    Start(Deal::Fill({}, {}, {}), 0);
    ASSERT_TRUE(Bid(0, BID_PASS) && Bid(1, BID_PASS) && Bid(2, BID_PASS));
    redeals++;
    for (WORD c = 1; c <= 2; c++) {
      const BYTE* hand = table->GetHandCards(c);
      // All 17 cards must come from the good-card table for the hand to count; a single other card
      // rules it out.
      if (std::all_of(hand, hand + NORMAL_COUNT, [&](BYTE b) { return goodCards.count(b) > 0; }))
        good++;
    }
    ASSERT_TRUE(table->CheckInvariants());
  }
  // One re-deal in four is a good-card hand; a plain deal of 17 good cards is very rare.
  EXPECT_GT(good, redeals / 8);
  // With 400 re-deals, one in four gives about 100, and the two bounds accept 51 to 199. The wide
  // margin tolerates the spread of the draws but still catches a rate of zero or of every deal.
  EXPECT_LT(good, redeals / 2);
}

TEST_F(TableFlow, ABidOfThreeEndsTheBiddingAtOnce) {
  Deal d = Deal::Fill({}, {}, {});
  Start(d, 1);
  ASSERT_TRUE(Bid(1, 3));

  // Three bid messages come first, then three banker messages, so log[c] and log[3 + c] are the
  // two messages for chair c.
  ASSERT_EQ(log.size(), 6u);
  for (WORD c = 0; c < GAME_PLAYER; c++) {
    CMD_S_Bid bid = As<CMD_S_Bid>(log[c]);
    EXPECT_EQ(log[c].wSubCmdID, SUB_S_BID);
    EXPECT_EQ(bid.wBidUser, 1);
    // Nobody is left to bid, so the bid message names no next chair; the banker message that
    // follows names the landlord as the one to play.
    EXPECT_EQ(bid.wCurrentUser, INVALID_CHAIR);
    EXPECT_EQ(bid.cbBid, 3);
    EXPECT_EQ(bid.cbTopBid, 3);
    ASSERT_EQ(log[3 + c].wSubCmdID, SUB_S_BANKER);
    EXPECT_EQ(log[3 + c].wChairID, c);
    CMD_S_Banker banker = As<CMD_S_Banker>(log[3 + c]);
    EXPECT_EQ(banker.wLandlord, 1);
    EXPECT_EQ(banker.wCurrentUser, 1);
    EXPECT_EQ(banker.cbTopBid, 3);
    // The base score stays 100 although the bid was 3. The bid enters the settlement as a factor
    // of its own.
    EXPECT_EQ(banker.lBaseScore, 100);
    EXPECT_EQ(banker.szMission[0], 0);
    EXPECT_EQ(0, std::memcmp(banker.cbBottomCard, d.cbBottom, BACK_COUNT));
  }
  EXPECT_EQ(table->GetGameStatus(), GAME_STATUS_PLAY);
  EXPECT_EQ(table->GetLandlord(), 1);
  EXPECT_EQ(table->GetCurrentUser(), 1);
  // The landlord's 17 cards and the 3 bottom cards make 20, and the hand has to be sorted again
  // after they are merged.
  EXPECT_EQ(table->GetHandCount(1), MAX_COUNT);
  EXPECT_TRUE(IsSortedDescending(table->GetHandCards(1), MAX_COUNT));
  EXPECT_TRUE(table->CheckInvariants());
}

// Every refused bid must leave the top bid, the turn and the log as they were, which lets all
// cases share one game in which chair 1 stays the current bidder.
TEST_F(TableFlow, BidsNotAboveTheTopBidOrOutOfRangeAreRefusedWithoutEffect) {
  Start(Deal::Fill({}, {}, {}), 0);
  ASSERT_TRUE(Bid(0, 1));
  log.clear();
  struct Case {
    WORD chair;
    BYTE score;
    const char* what;
  };
  const Case cases[] = {
      {1, 1, "equal to the top bid"},
      {1, 0, "zero"},
      {1, 4, "four"},
      {1, 100, "a hundred"},
      {1, 254, "254"},
      {2, 2, "not the current chair"},
      {0, 2, "the chair that just bid"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(Bid(c.chair, c.score));
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(table->GetTopBid(), 1);
    EXPECT_EQ(table->GetCurrentUser(), 1);
    // During the bidding the landlord is the highest bidder so far: chair 0 after its bid of 1,
    // then chair 1 once it bids 2 below.
    EXPECT_EQ(table->GetLandlord(), 0);
  }
  BYTE two[2] = {2, 2};
  // The first byte would be a valid bid of 2, so only the size can cause the refusal; the same
  // score in a one-byte record is accepted next.
  EXPECT_FALSE(table->OnGameMessage(1, SUB_C_BID, two, 2));  // wrong size
  EXPECT_TRUE(Bid(1, 2));
  EXPECT_EQ(table->GetLandlord(), 1);
  EXPECT_TRUE(table->CheckInvariants());
}

TEST_F(TableFlow, ALeadingChairCannotPassAndTwoPassesStartANewTrick) {
  Start(Deal::Fill({}, {}, {}), 0);
  ASSERT_TRUE(Bid(0, 3));
  log.clear();
  EXPECT_FALSE(Pass(0));  // the landlord leads
  EXPECT_TRUE(log.empty());
  // Hands are sorted from high to low, so the last of the landlord's 20 cards is the lowest.
  const BYTE low = table->GetHandCards(0)[MAX_COUNT - 1];
  ASSERT_TRUE(Play(0, {low}));
  EXPECT_FALSE(table->OnGameMessage(1, SUB_C_PASS, &low, 1));  // a pass carries no record
  log.clear();

  ASSERT_TRUE(Pass(1));
  CMD_S_Pass first = As<CMD_S_Pass>(Sent(SUB_S_PASS)[0]);
  // One pass leaves the trick open and hands the turn to chair 2. Only the second pass in a row
  // sets the new-turn flag and gives the lead back to chair 0.
  EXPECT_EQ(first.cbNewTurn, 0);
  EXPECT_EQ(first.wPassUser, 1);
  EXPECT_EQ(first.wCurrentUser, 2);
  log.clear();
  ASSERT_TRUE(Pass(2));
  CMD_S_Pass second = As<CMD_S_Pass>(Sent(SUB_S_PASS)[0]);
  EXPECT_EQ(second.cbNewTurn, 1);
  EXPECT_EQ(second.wCurrentUser, 0);
  EXPECT_EQ(table->GetStandingCount(), 0);
  EXPECT_FALSE(Pass(0));  // leads anew
  EXPECT_TRUE(table->CheckInvariants());
}

TEST_F(TableFlow, ARocketKeepsTheChairCurrentAndClearsTheStandingPlayABombDoesNot) {
  Start(RocketBombDeal(), 0);
  ASSERT_TRUE(Bid(0, 3));
  log.clear();

  ASSERT_TRUE(Play(0, {0x4E, 0x4F}));
  auto plays = Sent(SUB_S_PLAY);
  ASSERT_EQ(plays.size(), 3u);
  // The record is cut to the cards played: two cards make 8 bytes, too few for a full 20-card
  // array. As() leaves the part that was not sent at zero.
  ASSERT_EQ(plays[0].Data.size(), 8u);
  CMD_S_Play rocket = As<CMD_S_Play>(plays[0]);
  EXPECT_EQ(rocket.wPlayUser, 0);
  EXPECT_EQ(rocket.wCurrentUser, 0);
  EXPECT_EQ(rocket.cbCardData[0], 0x4F);  // sorted
  EXPECT_EQ(table->GetCurrentUser(), 0);
  // With the standing play cleared, chair 0 leads again at once and no passes are needed before
  // its next play.
  EXPECT_EQ(table->GetStandingCount(), 0);
  EXPECT_EQ(table->GetMultiple(), 2);
  log.clear();

  ASSERT_TRUE(Play(0, {0x05, 0x15, 0x25, 0x35}));
  CMD_S_Play bomb = As<CMD_S_Play>(Sent(SUB_S_PLAY)[0]);
  EXPECT_EQ(bomb.wCurrentUser, 1);
  EXPECT_EQ(table->GetCurrentUser(), 1);
  EXPECT_EQ(table->GetStandingCount(), 4);
  EXPECT_EQ(table->GetStandingUser(), 0);
  // The rocket doubled the multiple from 1 to 2 and the bomb doubles it again to 4. Unlike the
  // rocket, the bomb stays on the table and the turn moves to chair 1.
  EXPECT_EQ(table->GetMultiple(), 4);
  EXPECT_EQ(table->GetPlayTimes(0), 2);
  EXPECT_TRUE(table->CheckInvariants());
}

// A play record is one count byte followed by the cards, so its size must be exactly 1 + count.
// Most cases break one rule at a time, and none may change the hand, the turn or the play count.
TEST_F(TableFlow, InvalidPlaysAreRefusedWithoutEffect) {
  Start(Deal::Fill({0x03, 0x13, 0x05}, {0x04}, {}), 0);
  ASSERT_TRUE(Bid(0, 3));
  const BYTE held = table->GetHandCards(0)[0];
  struct Case {
    const char* what;
    WORD chair;
    std::vector<BYTE> record;
  };
  std::vector<Case> cases = {
      {"not the current chair", 1, {1, table->GetHandCards(1)[0]}},
      {"a chair out of range", 3, {1, held}},
      {"no card type", 0, {2, 0x03, 0x05}},
      {"not held", 0, {1, table->GetHandCards(1)[0]}},
      {"a count of zero", 0, {0}},
      {"size 7 with a count of 2", 0, {2, 0x03, 0x13, 0, 0, 0, 0}},
      {"a count of 21", 0, std::vector<BYTE>(22, 0x03)},
      {"a count of 255 and a short record", 0, {255, 0x03, 0x13}},
      {"an empty record", 0, {}},
  };
  // Case 6 was built as 22 bytes of 0x03; its first byte becomes the count 21, so that size and
  // count agree and only the limit of 20 is exceeded. The index is positional: a case inserted
  // before it would shift the patch to the wrong record.
  cases[6].record[0] = 21;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log.clear();
    EXPECT_FALSE(table->OnGameMessage(c.chair, SUB_C_PLAY,
                                      c.record.empty() ? nullptr : c.record.data(),
                                      static_cast<WORD>(c.record.size())));
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(table->GetHandCount(0), MAX_COUNT);
    EXPECT_EQ(table->GetCurrentUser(), 0);
    EXPECT_EQ(table->GetPlayTimes(0), 0);
  }
  // A play that does not beat the standing one.
  ASSERT_TRUE(Play(0, {0x05}));
  log.clear();
  // A four is a valid single that chair 1 holds, and it is chair 1's turn, so the standing five is
  // the only reason to refuse it.
  EXPECT_FALSE(Play(1, {0x04}));
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(table->GetCurrentUser(), 1);
  EXPECT_TRUE(table->CheckInvariants());
}

namespace {

// One settled game that the landlord wins. A farmer's score is minus bid × multiple × 100, for
// example 2 × 4 × 100 = 800, and the landlord gains twice that.
struct SettleCase {
  const char* what;
  WORD landlord;
  BYTE bid;
  std::vector<std::vector<BYTE>> specials;  // bombs and the rocket, played first
  // The multiple after the spring and the cap, not the one reached during play.
  WORD multiple;
  std::int32_t farmerScore;  // each farmer
};

}  // namespace

// The farmers only ever pass, so each case ends in a spring, which doubles once more. One bomb
// gives 2 × 2 = 4; two bombs, the rocket and the spring give 16; three bombs, the rocket and the
// spring would give 32 but settle at 16.
TEST_F(TableFlow, SpringMultiplierCapAndScores) {
  const BYTE b3[] = {0x03, 0x13, 0x23, 0x33}, b4[] = {0x04, 0x14, 0x24, 0x34},
             b6[] = {0x06, 0x16, 0x26, 0x36};
  const std::vector<BYTE> bomb3(b3, b3 + 4), bomb4(b4, b4 + 4), bomb6(b6, b6 + 4);
  const std::vector<BYTE> rocket = {0x4F, 0x4E};
  const SettleCase cases[] = {
      {"worked example: bid 2, a bomb, spring", 1, 2, {bomb3}, 4, -800},
      {"two bombs, rocket and spring make 16", 0, 3, {bomb3, bomb4, rocket}, 16, -4800},
      {"a fifth doubling still settles at 16", 2, 1, {bomb3, bomb4, bomb6, rocket}, 16, -1600},
  };
  for (const SettleCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<BYTE> mine;
    for (auto& s : c.specials) mine.insert(mine.end(), s.begin(), s.end());
    std::vector<std::vector<BYTE>> rows(GAME_PLAYER);
    rows[c.landlord] = mine;
    Deal d = Deal::Fill(rows[0], rows[1], rows[2]);
    Start(d, c.landlord);
    ASSERT_TRUE(Bid(c.landlord, c.bid));
    // A bid of 3 closes the bidding by itself; after a lower one the other two chairs must pass
    // before the landlord is fixed.
    if (c.bid < 3) {
      ASSERT_TRUE(Bid((c.landlord + 1) % 3, BID_PASS));
      ASSERT_TRUE(Bid((c.landlord + 2) % 3, BID_PASS));
    }
    ASSERT_EQ(table->GetLandlord(), c.landlord);
    for (auto& s : c.specials) {
      CMD_C_Play p{};
      p.cbCardCount = static_cast<BYTE>(s.size());
      std::copy(s.begin(), s.end(), p.cbCardData);
      ASSERT_TRUE(
          table->OnGameMessage(c.landlord, SUB_C_PLAY, &p, static_cast<WORD>(1 + s.size())));
      // Only a bomb hands the turn on and needs two passes. After the rocket the landlord is still
      // the current chair, and a pass from another chair would be refused.
      if (s.size() == 4) {
        ASSERT_TRUE(Pass((c.landlord + 1) % 3));
        ASSERT_TRUE(Pass((c.landlord + 2) % 3));
      }
    }
    log.clear();
    PlayOutAsSingles(c.landlord);

    auto ends = Sent(SUB_S_GAME_END);
    ASSERT_EQ(ends.size(), 3u);
    ASSERT_EQ(ends[0].Data.size(), 88u);
    CMD_S_GameEnd end = As<CMD_S_GameEnd>(ends[0]);
    EXPECT_EQ(end.cbSpring, SPRING_LANDLORD);
    EXPECT_EQ(table->GetLastSettledMultiple(), c.multiple);
    EXPECT_EQ(end.wRoomKind, 0xFFFF);
    for (WORD i = 0; i < GAME_PLAYER; i++) {
      EXPECT_EQ(end.lScore[i], i == c.landlord ? -2 * c.farmerScore : c.farmerScore) << i;
      // The farmers never played, so each still has all 17 cards.
      EXPECT_EQ(end.cbCardCount[i], i == c.landlord ? 0 : NORMAL_COUNT);
    }
    // The farmers' cards, back to back in chair order.
    const WORD f1 = c.landlord == 0 ? 1 : 0;
    EXPECT_EQ(end.cbCardData[0], table->GetHandCards(f1)[0]);
    EXPECT_EQ(table->GetGameStatus(), GAME_STATUS_FREE);
    EXPECT_EQ(table->GetCurrentUser(), INVALID_CHAIR);
    EXPECT_TRUE(table->CheckInvariants());
  }
}

TEST_F(TableFlow, AntiSpringNeedsExactlyOneLandlordPlay) {
  struct Case {
    const char* what;
    int landlordPlays;
    BYTE spring;
    std::int32_t farmer;
  };
  const Case cases[] = {
      {"the landlord played once", 1, SPRING_ANTI, 600},
      {"the landlord played twice", 2, SPRING_NONE, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Chair 1 holds 0x4F, the highest single, so it can take the lead from whatever the landlord
    // played and then play out its whole hand.
    Start(Deal::Fill({}, {0x4F}, {0x4E}), 0);
    ASSERT_TRUE(Bid(0, 3));
    ASSERT_TRUE(Play(0, {table->GetHandCards(0)[MAX_COUNT - 1]}));
    if (c.landlordPlays == 2) {
      ASSERT_TRUE(Pass(1));
      ASSERT_TRUE(Pass(2));
      // The hand count is read again because the first play shortened the hand; the old last index
      // would point past the cards still held.
      ASSERT_TRUE(Play(0, {table->GetHandCards(0)[table->GetHandCount(0) - 1]}));
    }
    ASSERT_TRUE(Play(1, {0x4F}));
    ASSERT_TRUE(Pass(2));
    ASSERT_TRUE(Pass(0));
    log.clear();
    PlayOutAsSingles(1);
    CMD_S_GameEnd end = As<CMD_S_GameEnd>(Sent(SUB_S_GAME_END).at(0));
    EXPECT_EQ(end.cbSpring, c.spring);
    // With a bid of 3, anti-spring gives 3 × 2 × 100 = 600 per farmer and a plain win gives 300.
    // The landlord pays both farmers, and chair 2 earns its share without having played a card.
    EXPECT_EQ(end.lScore[0], -2 * c.farmer);
    EXPECT_EQ(end.lScore[1], c.farmer);
    EXPECT_EQ(end.lScore[2], c.farmer);
    EXPECT_EQ(end.lScore[0] + end.lScore[1] + end.lScore[2], 0);
    EXPECT_TRUE(table->CheckInvariants());
  }
}

// A second generator with the same seed predicts which starts are shaped. This relies on the order
// and number of the table's draws: one more draw before the shaping bit would make the prediction
// wrong.
TEST_F(TableFlow, TheShapedDealKeepsItsPromises) {
  unsigned shaped = 0;
  for (long seed = 1; seed <= 300; seed++) {
    // The draws of a game start: 54 for the shuffle, the first bidder, the shaping bit.
    CRandom48 Preview(seed);
    // Skips 55 draws, so the low bit of the 56th tells whether the deal is shaped.
    for (int i = 0; i < FULL_COUNT + 1; i++) Preview.Next();
    const bool isShaped = (Preview.Next() & 1) != 0;
    table->GetRandom().Seed(seed);
    log.clear();
    ASSERT_TRUE(table->OnEventGameStart());
    ASSERT_TRUE(table->CheckInvariants());
    if (!isShaped) continue;
    SCOPED_TRACE(seed);
    shaped++;
    // In a shaped deal chair 1 bids first, whatever the draw for the first bidder gave.
    EXPECT_EQ(table->GetFirstUser(), 1);
    const BYTE* s = table->GetHandCards(1);
    auto holds = [&](BYTE card) {
      return std::find(s, s + NORMAL_COUNT, card) != s + NORMAL_COUNT;
    };
    auto holdsFace = [&](int face) {
      return std::any_of(s, s + NORMAL_COUNT,
                         [&](BYTE b) { return b != 0x4E && b != 0x4F && (b & 0x0F) == face; });
    };
    EXPECT_TRUE(holds(0x4E) && holds(0x4F));
    EXPECT_TRUE(holds(0x02));
    int bombFace = 0;
    // Looks for all four suits of one face from 10 to 13; for face 10 these are 0x0A, 0x1A, 0x2A
    // and 0x3A. If there were several, the highest would be kept.
    for (int face = 10; face <= 13; face++)
      if (holds(BYTE(face)) && holds(BYTE(0x10 | face)) && holds(BYTE(0x20 | face)) &&
          holds(BYTE(0x30 | face)))
        bombFace = face;
    ASSERT_NE(bombFace, 0);
    // The five faces below the bomb must be held too, in any suit: 12 down to 8 for a bomb of 13,
    // 9 down to 5 for a bomb of 10.
    for (int face = bombFace - 1; face >= bombFace - 5; face--)
      EXPECT_TRUE(holdsFace(face)) << face;
    for (WORD c : {WORD(0), WORD(2)}) {
      tagAnalyseResult a;
      CGameLogicS::AnalysebCardData(table->GetHandCards(c), NORMAL_COUNT, a);
      EXPECT_EQ(a.cbFourCount, 0) << "chair " << c;
    }
  }
  // The shaping bit picks about half of the 300 seeds. The bound makes sure that the checks above
  // really ran.
  EXPECT_GT(shaped, 100u);
}

// No game is started here: the trustee flag is relayed and stored while the table is free.
TEST_F(TableFlow, TrusteeIsRelayedForTheSendersOwnChairOnly) {
  CMD_Trustee t{2, 1, 0};
  ASSERT_TRUE(table->OnGameMessage(2, SUB_TRUSTEE, &t, sizeof(t)));
  ASSERT_EQ(log.size(), 3u);
  for (WORD c = 0; c < GAME_PLAYER; c++) {
    EXPECT_EQ(log[c].wChairID, c);
    EXPECT_EQ(log[c].wSubCmdID, SUB_TRUSTEE);
    // The chair is a two-byte field with the low byte first, so chair 2 arrives as 2, 0, followed
    // by the flag and the last byte.
    EXPECT_EQ(log[c].Data, std::vector<BYTE>({2, 0, 1, 0}));
  }
  EXPECT_EQ(table->GetAutoPlay(2), 1);
  log.clear();

  CMD_Trustee otherChair{1, 1, 0}, noChair{3, 1, 0}, none{INVALID_CHAIR, 1, 0};
  EXPECT_FALSE(table->OnGameMessage(2, SUB_TRUSTEE, &otherChair, sizeof(otherChair)));
  EXPECT_FALSE(table->OnGameMessage(2, SUB_TRUSTEE, &noChair, sizeof(noChair)));
  EXPECT_FALSE(table->OnGameMessage(2, SUB_TRUSTEE, &none, sizeof(none)));
  // The content is the valid record from above, sent one byte short.
  EXPECT_FALSE(table->OnGameMessage(2, SUB_TRUSTEE, &t, 3));
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(table->GetAutoPlay(1), 0);
}

// A true result means only that the message was tolerated, not that it did something, so the log
// and the status are checked as well. A bid or pass without a game, by contrast, returns false.
TEST_F(TableFlow, OnlyChairZeroStartsAGameAndOtherCommandsAreAcceptedWithoutEffect) {
  EXPECT_TRUE(table->OnGameMessage(1, SUB_C_START, nullptr, 0));
  EXPECT_TRUE(table->OnGameMessage(0, SUB_C_CONTINUE, nullptr, 0));
  EXPECT_TRUE(table->OnGameMessage(0, 999, nullptr, 0));
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(table->GetGameStatus(), GAME_STATUS_FREE);
  EXPECT_FALSE(Pass(0));
  EXPECT_FALSE(Bid(0, 1));
  EXPECT_TRUE(table->OnGameMessage(0, SUB_C_START, nullptr, 0));
  EXPECT_EQ(Sent(SUB_S_DEAL).size(), 3u);
  EXPECT_EQ(table->GetGameStatus(), GAME_STATUS_BID);
}

TEST_F(TableFlow, ADealThatIsNotTheDeckIsRefused) {
  Deal d = Deal::Fill({}, {}, {});
  // Overwriting a card leaves one card twice and another missing, while the number of cards stays
  // right.
  d.cbHand[2][0] = d.cbHand[1][0];  // one card twice
  EXPECT_FALSE(table->OnEventGameStartWithDeal(d.cbHand, d.cbBottom, 0));
  d = Deal::Fill({}, {}, {});
  // The cards are a complete deck here; only the first chair, 3, is out of range.
  EXPECT_FALSE(table->OnEventGameStartWithDeal(d.cbHand, d.cbBottom, 3));
  d.cbBottom[0] = 0x0E;
  EXPECT_FALSE(table->OnEventGameStartWithDeal(d.cbHand, d.cbBottom, 0));
  EXPECT_TRUE(log.empty());
}

// ---- The request queue ---------------------------------------------------------------------

class TablePump : public TableTest {};

TEST_F(TablePump, RequestsAreHandledOnePerPumpRunNeverInsideTheSendersCall) {
  EXPECT_TRUE(table->OnReceiveMessage(0, SUB_C_START, nullptr, 0));
  BYTE bad = 9;
  // Queueing does not judge the content, so even this bid is taken. It is refused only when a pump
  // run handles it, and a score of 9 is invalid whichever chair the deal lets bid first.
  EXPECT_TRUE(table->OnReceiveMessage(1, SUB_C_BID, &bad, 1));
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(table->GetQueueCount(), 2);

  // The pump is called by hand while the clock stands still, so each call is exactly one run. The
  // start request came first and is handled first.
  table->ExecRev(0.01f);
  EXPECT_EQ(table->GetQueueCount(), 1);
  EXPECT_EQ(Sent(SUB_S_DEAL).size(), 3u);
  table->ExecRev(0.01f);
  EXPECT_EQ(table->GetQueueCount(), 0);
  EXPECT_EQ(table->GetRefusedCount(), 1u);
  table->ExecRev(0.01f);  // nothing queued
  EXPECT_EQ(table->GetRefusedCount(), 1u);
}

TEST_F(TablePump, ThePumpRunsOnItsClockEveryHundredthOfASecond) {
  // The record may live on the sender's stack: the queue keeps its own copy.
  {
    BYTE score = BID_PASS;
    table->OnReceiveMessage(0, SUB_C_START, nullptr, 0);
    clock.Advance(0.05);
    ASSERT_EQ(table->GetGameStatus(), GAME_STATUS_BID);
    table->OnReceiveMessage(table->GetCurrentUser(), SUB_C_BID, &score, 1);
    // Changes the sender's byte while the bid is still queued. If the queue pointed at this
    // variable, the table would see a 7, refuse it and leave the turn where it was.
    score = 7;
  }
  // The clock has not moved since the bid was queued, so this is still the chair that is about to
  // pass.
  const WORD before = table->GetCurrentUser();
  clock.Advance(0.05);
  EXPECT_EQ(table->GetCurrentUser(), (before + 1) % 3);
  EXPECT_EQ(table->GetRefusedCount(), 0u);
  EXPECT_EQ(table->GetQueueCount(), 0);
}
