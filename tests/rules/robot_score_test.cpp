// The leftover score against its walk over the card list, written here from the public
// extractors: over the 24 orders of the extractors (bombs, lines, triples, pairs) the fewest
// singles left, the singles of the first order that leaves that few.
#include <gtest/gtest.h>

#include <vector>

#include "tests/rules/CardText.h"

namespace {

struct Leftover {
  BYTE cbScore = SCORE_WORST;
  Cards singles;
};

Leftover ListWalk(const Cards& hand) {
  BYTE cbOrders[PERMUTATION_ROWS][4];
  BYTE cbOrderCount = 0;
  BYTE cbList[4] = {0, 1, 2, 3};
  CGameLogicS::Permutation(cbList, 0, 4, cbOrders, cbOrderCount);
  Leftover best;
  for (BYTE p = 0; p < cbOrderCount; p++) {
    Cards left = hand;
    CGameLogicS::SortCardList(left.data(), static_cast<BYTE>(left.size()), SORT_BY_VALUE);
    for (BYTE k = 0; k < 4; k++) {
      BYTE found[FULL_COUNT];
      BYTE n = 0;
      const BYTE count = static_cast<BYTE>(left.size());
      switch (cbOrders[p][k]) {
        case 0:
          CGameLogicS::GetAllBomCard(left.data(), count, found, n);
          break;
        case 1:
          CGameLogicS::GetAllLineCard(left.data(), count, found, n);
          break;
        case 2:
          CGameLogicS::GetAllThreeCard(left.data(), count, found, n);
          break;
        default:
          CGameLogicS::GetAllDoubleCard(left.data(), count, found, n);
          break;
      }
      if (CGameLogicS::RemoveCard(found, n, left.data(), count)) left.resize(count - n);
    }
    BYTE singles[FULL_COUNT];
    BYTE n = 0;
    CGameLogicS::GetAllSingleCard(left.data(), static_cast<BYTE>(left.size()), singles, n);
    if (n < best.cbScore) best = {n, Cards(singles, singles + n)};
  }
  return best;
}

// Seeded hands of every size from whole decks, hands rich in fours, runs and the rocket
// (a deck's lowest and highest cards), and the hand after each of its lead candidates.
TEST(RulesRobotScore, TheLeftoverWalkOfEveryHandAgreesWithTheListWalk) {
  CGameLogicS logic;
  std::vector<Cards> hands = {MakeCards("BJ SJ 2 2 2 2 A K Q J T 9 9 9 9 8 7 6 5 3"),
                              MakeCards("A A K K Q Q J J T T 9 9 8 8 7 7 6 6 5 5"),
                              MakeCards("A K Q J T 9 8 7 6 5 4 3 3 4 5 6 7 8 9 T"),
                              MakeCards("2 A K Q J T 9 8 7 7 7 7 6 5 4 3"),
                              MakeCards("BJ SJ"),
                              MakeCards("SJ 2 2")};
  for (long seed = 1; seed <= 300; seed++) {
    CRandom48 random(seed);
    BYTE deck[FULL_COUNT];
    CGameLogicS::RandCardList(random, deck, FULL_COUNT);
    const BYTE n = static_cast<BYTE>(1 + random.Next() % MAX_COUNT);
    hands.emplace_back(deck, deck + n);
  }
  auto entries =
      std::unique_ptr<tagOutCardTypeResult[]>(new tagOutCardTypeResult[TYPE_ENTRY_COUNT]);
  int nChecked = 0;
  auto Check = [&](const Cards& hand, const std::string& what) {
    BYTE singles[MAX_COUNT];
    const BYTE score = CGameLogicS::AnalyseSinleCardCount(
        hand.data(), static_cast<BYTE>(hand.size()), nullptr, 0, singles);
    const Leftover expected = ListWalk(hand);
    ASSERT_EQ(score, expected.cbScore) << what;
    ASSERT_EQ(HexText(singles, score), HexText(expected.singles.data(), expected.cbScore)) << what;
    nChecked++;
  };
  for (const Cards& hand : hands) {
    Check(hand, FaceText(hand.data(), static_cast<BYTE>(hand.size())));
    logic.AnalyseOutCardType(hand.data(), static_cast<BYTE>(hand.size()), entries.get());
    for (BYTE t = CT_SINGLE; t < TYPE_ENTRY_COUNT; t++) {
      for (BYTE i = 0; i < entries[t].cbCardTypeCount && i < 8; i++) {
        Cards rest = hand;
        const BYTE* play = entries[t].cbCardData[i];
        const BYTE count = entries[t].cbEachHandCardCount[i];
        if (count == rest.size()) continue;
        ASSERT_TRUE(
            CGameLogicS::RemoveCard(play, count, rest.data(), static_cast<BYTE>(rest.size())));
        rest.resize(rest.size() - count);
        Check(rest, FaceText(hand.data(), static_cast<BYTE>(hand.size())) + " without " +
                        FaceText(play, count));
      }
    }
  }
  EXPECT_GT(nChecked, 3000);
}

}  // namespace
