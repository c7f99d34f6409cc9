// Robot knowledge, deal shaping and bidding of CGameLogicS.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>

#include "tests/rules/CardText.h"

namespace {

// The 20 bid cards of a robot; the hands below put three 3s last so that the 17 highest
// cards are exactly the ones written first.
BYTE BidOf(const std::string& seventeen, BYTE cbCurrent) {
  Cards cards = MakeCards(seventeen + " 3 3 3");
  EXPECT_EQ(cards.size(), 20u) << seventeen;
  CGameLogicS logic;
  logic.SetLandScoreCardData(cards.data(), static_cast<BYTE>(cards.size()));
  return logic.LandScore(0, cbCurrent);
}

TEST(RulesRobotBid, WishesTurnIntoAFullBidOrAPass) {
  struct Row {
    const char* name;
    const char* hand;  // the 17 highest bid cards
    BYTE cbCurrent;
    BYTE cbExpected;
  };
  const Row rows[] = {
      {"rocket and a four wish 3", "BJ SJ 9 9 9 9 4 4 5 7 7 J J K K A 2", 255, 3},
      {"... and outbid a 2", "BJ SJ 9 9 9 9 4 4 5 7 7 J J K K A 2", 2, 3},
      {"rocket and two 2s wish 3", "BJ SJ 2 2 4 4 5 6 6 7 7 9 J J K K A", 2, 3},
      {"three 2s and a joker wish 2: bid over nothing", "BJ 2 2 2 4 4 5 6 6 7 7 9 J J K K A", 255,
       3},
      {"... bid over 1", "BJ 2 2 2 4 4 5 6 6 7 7 9 J J K K A", 1, 3},
      {"... pass on 2", "BJ 2 2 2 4 4 5 6 6 7 7 9 J J K K A", 2, 255},
      {"one four wishes 1 and passes", "9 9 9 9 4 4 5 6 6 7 7 J J K K A 2", 255, 255},
      {"nothing notable passes", "4 4 5 6 6 7 7 9 9 J J K K A 2 Q 8", 255, 255},
      {"three triples wish 2", "4 4 4 7 7 7 J J J 5 9 K A 2 2 Q 6", 255, 3},
  };
  for (const Row& r : rows) EXPECT_EQ(BidOf(r.hand, r.cbCurrent), r.cbExpected) << r.name;
}

TEST(RulesRobotBid, LandScoreResultTable) {
  struct Row {
    BYTE cbWish, cbCurrent, cbExpected;
  };
  const Row rows[] = {
      {1, 255, 255}, {2, 255, 3}, {3, 255, 3}, {2, 0, 3},   {2, 1, 3},
      {2, 2, 255},   {3, 2, 3},   {3, 3, 255}, {1, 0, 255}, {0, 255, 255},
  };
  for (const Row& r : rows)
    EXPECT_EQ(CGameLogicS::GetLandScoreResult(r.cbWish, r.cbCurrent), r.cbExpected)
        << "wish " << int(r.cbWish) << " current " << int(r.cbCurrent);
}

TEST(RulesRobotBid, BidCardsNeedExactlyTwentyCards) {
  CGameLogicS logic;
  Cards strong = MakeCards("BJ SJ 9 9 9 9 4 4 5 7 7 J J K K A 2 3 3 3");
  logic.SetLandScoreCardData(strong.data(), 20);
  Cards weak = MakeCards("4 4 5 6 6 7 7 9 9 J J K K A 2 Q 8");
  logic.SetLandScoreCardData(weak.data(), 17);  // ignored
  EXPECT_EQ(HexText(logic.m_cbBidCardData, 20), HexText(Sorted(strong)));
  EXPECT_EQ(logic.LandScore(0, 255), 3);
}

TEST(RulesRobotKnowledge, BookkeepingKeepsHandsSortedAndCounted) {
  CGameLogicS logic;
  EXPECT_EQ(logic.m_nBankerPlayCount, 0);
  EXPECT_EQ(logic.m_cbDealChance[0], 15);
  EXPECT_EQ(logic.m_cbDealChance[1], 15);

  Cards hand = MakeCards("3 K 5 BJ 2 7");
  logic.SetUserCard(1, hand.data(), 6);
  EXPECT_EQ(FaceText(logic.m_cbUserCardData[1], logic.m_cbUserCardCount[1]), "BJ 2 K 7 5 3");
  Cards back = MakeCards("A 4 4");
  logic.SetBackCard(1, back.data(), 3);
  EXPECT_EQ(FaceText(logic.m_cbUserCardData[1], logic.m_cbUserCardCount[1]), "BJ 2 A K 7 5 4 4 3");

  logic.m_nBankerPlayCount = 5;
  logic.SetBanker(1);
  EXPECT_EQ(logic.m_wBankerChair, 1);
  EXPECT_EQ(logic.m_nBankerPlayCount, 0);

  // A play removes its cards; a play not held still lowers the count (and never below 0).
  Cards play = MakeCards("4 4");
  play[1] = 0x14;
  play[0] = 0x04;
  logic.RemoveUserCardData(1, play.data(), 2);
  EXPECT_EQ(FaceText(logic.m_cbUserCardData[1], logic.m_cbUserCardCount[1]), "BJ 2 A K 7 5 3");
  Cards absent = MakeCards("Q");
  logic.RemoveUserCardData(1, absent.data(), 1);
  EXPECT_EQ(logic.m_cbUserCardCount[1], 6);
  Cards many = MakeCards("Q Q Q Q J J J J");
  logic.RemoveUserCardData(1, many.data(), 8);
  EXPECT_EQ(logic.m_cbUserCardCount[1], 0);

  // Chairs outside 0..2 and hands above 20 cards are refused.
  logic.SetUserCard(3, hand.data(), 6);
  Cards big(21, 0x03);
  logic.SetUserCard(0, big.data(), 21);
  EXPECT_EQ(logic.m_cbUserCardCount[0], 0);
}

TEST(RulesRobotDeal, GoodCardsAreDistinctAndNeverLow) {
  CGameLogicS logic;
  const std::set<BYTE> table(CGameLogicS::m_cbGoodcardData,
                             CGameLogicS::m_cbGoodcardData + GOOD_CARD_COUNT);
  for (long seed = 1; seed <= 200; seed++) {
    logic.GetRandom().Seed(seed);
    BYTE good[NORMAL_COUNT];
    logic.GetGoodCardData(good);
    std::set<BYTE> seen(good, good + NORMAL_COUNT);
    EXPECT_EQ(seen.size(), size_t(NORMAL_COUNT)) << "seed " << seed;
    for (BYTE c : good) {
      EXPECT_TRUE(table.count(c)) << "seed " << seed;
      BYTE face = c & 0x0F;
      EXPECT_FALSE(c < 0x4E && face >= 3 && face <= 6) << "seed " << seed;
    }
  }

  // The table removes them from a shuffled deck; a deck smaller than the list is refused.
  BYTE deck[FULL_COUNT];
  CGameLogicS::RandCardList(logic.GetRandom(), deck, FULL_COUNT);
  BYTE good[NORMAL_COUNT];
  logic.GetGoodCardData(good);
  EXPECT_TRUE(logic.RemoveGoodCardData(good, NORMAL_COUNT, deck, FULL_COUNT));
  for (BYTE i = 0; i < FULL_COUNT - NORMAL_COUNT; i++)
    EXPECT_EQ(std::count(good, good + NORMAL_COUNT, deck[i]), 0);
  EXPECT_FALSE(logic.RemoveGoodCardData(good, NORMAL_COUNT, deck, 10));
}

TEST(RulesRobotDeal, ShapedDealHoldsEveryCardOnceAndARunPerHand) {
  CGameLogicS logic;
  for (long seed = 1; seed <= 300; seed++) {
    logic.GetRandom().Seed(seed);
    BYTE hands[GAME_PLAYER][MAX_COUNT];
    BYTE bottom[BACK_COUNT];
    std::memset(hands, 0xEE, sizeof hands);
    logic.RandCardByNum(hands, bottom);
    std::multiset<BYTE> all(bottom, bottom + BACK_COUNT);
    for (auto& hand : hands) {
      all.insert(hand, hand + NORMAL_COUNT);
      for (BYTE i = NORMAL_COUNT; i < MAX_COUNT; i++) EXPECT_EQ(hand[i], 0) << "seed " << seed;
      // A run of five faces starting between 3 and 9.
      bool run = false;
      for (BYTE v = 3; v <= 9 && !run; v++) {
        run = true;
        for (BYTE f = v; f < v + 5; f++)
          run &= std::any_of(hand, hand + NORMAL_COUNT,
                             [f](BYTE c) { return c < 0x4E && (c & 0x0F) == f; });
      }
      EXPECT_TRUE(run) << "seed " << seed << ": " << FaceText(hand, NORMAL_COUNT);
    }
    const std::multiset<BYTE> deck(CGameLogicS::m_cbCardData,
                                   CGameLogicS::m_cbCardData + FULL_COUNT);
    EXPECT_EQ(all, deck) << "seed " << seed;
  }
}

TEST(RulesRobotDeal, ShapedDealChancesAndRandomHelpers) {
  CGameLogicS logic;
  logic.GetRandom().Seed(7);
  EXPECT_FALSE(logic.GetRandByNum(2));
  logic.m_cbDealChance[0] = 0;
  logic.m_cbDealChance[1] = 100;
  for (int i = 0; i < 50; i++) {
    EXPECT_FALSE(logic.GetRandByNum(0));
    EXPECT_TRUE(logic.GetRandByNum(1));
  }
  // Every chance at 100 percent: the deal still completes with each card once.
  logic.m_cbDealChance[0] = 100;
  BYTE hands[GAME_PLAYER][MAX_COUNT];
  BYTE bottom[BACK_COUNT];
  logic.RandCardByNum(hands, bottom);
  std::multiset<BYTE> all(bottom, bottom + BACK_COUNT);
  for (auto& hand : hands) all.insert(hand, hand + NORMAL_COUNT);
  EXPECT_EQ(all.size(), size_t(FULL_COUNT));
  EXPECT_EQ(std::set<BYTE>(all.begin(), all.end()).size(), size_t(FULL_COUNT));

  for (int i = 0; i < 100; i++) EXPECT_TRUE(CGameLogicS::IsValidCard(logic.GetRandomCard()));

  // The 32-bit product wraps, so results fall on both sides of the minimum.
  bool below = false, above = false;
  for (int i = 0; i < 2000; i++) {
    int r = logic.AverageRandom(0, 10);
    EXPECT_GT(r, -10);
    EXPECT_LT(r, 10);
    below |= r < 0;
    above |= r > 0;
  }
  EXPECT_TRUE(below);
  EXPECT_TRUE(above);
  EXPECT_EQ(logic.AverageRandom(4, 4), 4);
}

// The shaped deal is a pure function of the seed and the chances: a fingerprint of many
// seeded deals, recorded once, shows that a rewrite of the deal code deals the same cards.
TEST(RulesRobotDeal, ShapedDealsReplayTheRecordedFingerprint) {
  struct Row {
    BYTE cbPairChance;
    BYTE cbTripleChance;
    uint32_t nFingerprint;
  };
  const Row rows[] = {
      {15, 15, 8677317u},       // the default chances
      {100, 100, 2840383629u},  // every pair and triple draw taken
      {50, 0, 3898493775u},     // pairs only
      {0, 50, 2498899755u},     // triples only
  };
  for (const Row& row : rows) {
    CGameLogicS logic;
    logic.m_cbDealChance[0] = row.cbPairChance;
    logic.m_cbDealChance[1] = row.cbTripleChance;
    uint32_t nHash = 2166136261u;
    auto Mix = [&nHash](BYTE b) { nHash = (nHash ^ b) * 16777619u; };
    for (long seed = 1; seed <= 200; seed++) {
      logic.GetRandom().Seed(seed);
      BYTE hands[GAME_PLAYER][MAX_COUNT] = {};
      BYTE bottom[BACK_COUNT] = {};
      logic.RandCardByNum(hands, bottom);
      for (auto& hand : hands)
        for (BYTE i = 0; i < NORMAL_COUNT; i++) Mix(hand[i]);
      for (BYTE c : bottom) Mix(c);
    }
    EXPECT_EQ(nHash, row.nFingerprint)
        << "chances " << int(row.cbPairChance) << "/" << int(row.cbTripleChance);
  }
}

TEST(RulesRobotDeal, HandStrength) {
  CGameLogicS logic;
  // Two fours, the rocket, 2s and aces: strong, not weak.
  Cards strong = SortedCards("BJ SJ 2 2 A A 9 9 9 9 7 7 7 7 3 4 5");
  EXPECT_TRUE(logic.IsRealUserCard(strong.data(), 17));
  EXPECT_FALSE(logic.IsAndroidCard(strong.data(), 17));
  // Low scattered cards: weak, not strong.
  Cards weak = SortedCards("3 3 4 4 5 5 6 6 8 8 9 9 T T J J K");
  EXPECT_FALSE(logic.IsRealUserCard(weak.data(), 17));
  EXPECT_TRUE(logic.IsAndroidCard(weak.data(), 17));
}

}  // namespace
