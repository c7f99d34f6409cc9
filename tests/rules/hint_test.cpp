// Play hints of the game client: the hint walk, its block searches, the per-type searches
// and the plane test, plus a property test over random hands.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>

#include "tests/rules/CardText.h"

namespace {

// Seed of the random tests: RULES_SEED when set (to replay a failure), else a fresh one.
unsigned TestSeed() {
  const char* text = std::getenv("RULES_SEED");
  return text != nullptr ? static_cast<unsigned>(std::strtoul(text, nullptr, 10))
                         : std::random_device{}();
}

// Presses the hint button `presses` times and returns the offered hints as face text,
// "-" for a press without a hint.
std::vector<std::string> Walk(CGameLogic& logic, const std::string& hand, const std::string& turn,
                              int presses) {
  Cards h = MakeCards(hand), t = SortedCards(turn);
  std::vector<std::string> hints;
  for (int i = 0; i < presses; i++) {
    tagOutCardResult out = {};
    bool ok = logic.SearchOutCard(h.data(), static_cast<BYTE>(h.size()), t.data(),
                                  static_cast<BYTE>(t.size()), out);
    hints.push_back(ok ? FaceText(out.cbResultCard, out.cbCardCount) : "-");
  }
  return hints;
}

using Hints = std::vector<std::string>;

TEST(RulesHintWalk, CyclesThroughTheAnswersOfEachTurnType) {
  struct Row {
    const char* name;
    const char* hand;
    const char* turn;
    Hints expected;
  };
  const Row rows[] = {
      {"single: singles, a split pair, then again", "3 5 5 9 K", "4", {"9", "K", "5", "9", "K"}},
      {"single: jokers, then the rocket", "3 SJ BJ", "2", {"SJ", "BJ", "SJ BJ", "SJ"}},
      {"single: splits by block size, then a bomb",
       "3 6 6 7 7 7 8 8 8 8",
       "5",
       {"6", "7", "8", "8 8 8 8", "6"}},
      {"pair: pairs, then from a triple, a four, a bomb",
       "3 3 6 6 6 8 8 8 8 K K",
       "5 5",
       {"K K", "6 6", "8 8", "8 8 8 8", "K K"}},
      {"triple: triples, from a four, bomb, rocket",
       "5 5 5 7 7 7 7 2 2 2 SJ BJ",
       "4 4 4",
       {"5 5 5", "2 2 2", "7 7 7", "7 7 7 7", "SJ BJ", "5 5 5"}},
      {"single run: next higher runs, then the bomb",
       "4 5 6 7 8 9 T 2 2 2 2",
       "3 4 5 6 7",
       {"8 7 6 5 4", "9 8 7 6 5", "T 9 8 7 6", "2 2 2 2", "8 7 6 5 4"}},
      {"pair run",
       "4 4 5 5 6 6 7 7 9 9",
       "3 3 4 4 5 5",
       {"6 6 5 5 4 4", "7 7 6 6 5 5", "6 6 5 5 4 4"}},
      {"triple run, a four lending three",
       "5 5 5 6 6 6 7 7 7 7 K",
       "3 3 3 4 4 4",
       {"5 5 5 6 6 6", "6 6 6 7 7 7", "7 7 7 7", "5 5 5 6 6 6"}},
      {"triple with a single",
       "4 4 4 5 5 6 7 7 7 7",
       "3 3 3 9",
       {"4 4 4 6", "7 7 7 6", "7 7 7 7", "4 4 4 6"}},
      {"triple with a pair",
       "4 4 4 5 5 6 6 6",
       "3 3 3 9 9",
       {"4 4 4 5 5", "6 6 6 5 5", "4 4 4 5 5"}},
      {"plane with singles",
       "5 5 5 6 6 6 7 J Q",
       "3 3 3 4 4 4 8 9",
       {"5 5 5 6 6 6 7 J", "5 5 5 6 6 6 7 J"}},
      {"four with two singles, then bombs above",
       "7 7 7 7 8 9 K K K K",
       "3 3 3 3 5 6",
       {"7 7 7 7 8 9", "K K K K 8 9", "7 7 7 7", "K K K K", "7 7 7 7 8 9"}},
      {"bomb: higher bombs, then the rocket",
       "4 4 4 4 6 6 6 6 SJ BJ",
       "5 5 5 5",
       {"6 6 6 6", "SJ BJ", "6 6 6 6"}},
      {"nothing beats", "3 4 SJ", "2 2", {"-", "-"}},
      {"a rocket is never answered", "2 2 2 2", "SJ BJ", {"-"}},
      {"short hand goes straight to the bombs", "5 5 5 5", "3 4 5 6 7", {"5 5 5 5", "5 5 5 5"}},
  };
  for (const Row& r : rows) {
    CGameLogic logic;
    EXPECT_EQ(Walk(logic, r.hand, r.turn, static_cast<int>(r.expected.size())), r.expected)
        << r.name;
  }
}

TEST(RulesHintWalk, AttachmentsThatWouldChangeThePlayAreNotOffered) {
  // 4444 with 55 and 55 taken from a four would read as two fours standing in for
  // triples, not as a four with two pairs: the walk offers the bombs instead.
  CGameLogic logic;
  EXPECT_EQ(Walk(logic, "4 4 4 4 5 5 5 5", "3 3 3 3 6 6 7 7", 3),
            (Hints{"4 4 4 4", "5 5 5 5", "4 4 4 4"}));
  // Three single attachments out of one triple would make a fourth triple.
  CGameLogic other;
  EXPECT_EQ(Walk(other, "5 5 5 6 6 6 7 7 7 9 9 9", "3 3 3 4 4 4 8 8 8 J Q K", 2),
            (Hints{"-", "-"}));
}

TEST(RulesHintWalk, LeadingStateAndLimits) {
  CGameLogic logic;
  EXPECT_EQ(Walk(logic, "9 3 7 3", "", 2), (Hints{"3 3", "3 3"}));
  EXPECT_EQ(Walk(logic, "BJ", "", 1), (Hints{"BJ"}));

  // A new trick restarts the walk; CheckReSet clears the bytes.
  logic.CheckReSet();
  EXPECT_EQ(Walk(logic, "3 5 5 9 K", "4", 2), (Hints{"9", "K"}));
  EXPECT_EQ(logic.m_cbSearchValue, 13);
  EXPECT_EQ(logic.m_bSearchFound, 1);
  logic.CheckReSet();
  EXPECT_EQ(logic.m_cbSearchValue + logic.m_cbSearchStep + logic.m_bSearchFound, 0);
  EXPECT_EQ(Walk(logic, "3 5 5 9 K", "4", 1), (Hints{"9"}));

  // A rocket turn clears the state.
  EXPECT_EQ(Walk(logic, "3 5 5 9 K", "SJ BJ", 1), (Hints{"-"}));
  EXPECT_EQ(logic.m_cbSearchValue + logic.m_cbSearchStep + logic.m_bSearchFound, 0);

  // Counts above 20 are refused and leave the result alone.
  BYTE many[24];
  std::memcpy(many, CGameLogic::m_cbCardData, sizeof many);
  tagOutCardResult out;
  std::memset(&out, 0xAB, sizeof out);
  EXPECT_FALSE(logic.SearchOutCard(many, 21, many, 1, out));
  EXPECT_FALSE(logic.SearchOutCard(many, 5, many, 21, out));
  EXPECT_EQ(out.cbCardCount, 0xAB);
}

TEST(RulesHintSearch, BlockSearchAndRocketOffer) {
  CGameLogic logic;
  BYTE out[MAX_COUNT] = {};

  // Lowest block in (lower, upper], its last cards, removed from the hand.
  Cards hand = MakeCards("9 3 3 7 7 7 K K");
  BYTE count = static_cast<BYTE>(hand.size());
  EXPECT_EQ(logic.CheckRuleCardData(hand.data(), count, 2, 1, 3, 15, out, true, false), 1);
  EXPECT_EQ(out[0], 0x0D);  // the lower colour of the K pair
  EXPECT_EQ(count, 7);
  EXPECT_EQ(FaceText(hand.data(), count), "K 9 7 7 7 3 3");
  EXPECT_EQ(logic.m_cbSearchValue, 13);

  // Exact accepts the lower bound itself; remember off keeps the value.
  EXPECT_EQ(logic.CheckRuleCardData(hand.data(), count, 2, 2, 3, 3, out, false, true), 2);
  EXPECT_EQ(FaceText(out, 2), "3 3");
  EXPECT_EQ(logic.m_cbSearchValue, 13);

  // Excluded values are skipped; a miss raises the step.
  logic.m_SearchExclude.Add(7);
  BYTE step = logic.m_cbSearchStep;
  EXPECT_EQ(logic.CheckRuleCardData(hand.data(), count, 3, 1, 0, 17, out, false, false), 0);
  EXPECT_EQ(logic.m_cbSearchStep, step + 1);
  logic.m_SearchExclude.RemoveAll();
  EXPECT_EQ(logic.CheckRuleCardData(hand.data(), count, 1, 2, 0, 17, out, false, false), 0);

  // The rocket: small joker first; once only.
  tagOutCardResult rocket = {};
  Cards jokers = MakeCards("BJ 3 SJ");
  logic.CheckReSet();
  EXPECT_TRUE(logic.Check2W(jokers.data(), 3, rocket));
  EXPECT_EQ(HexText(rocket.cbResultCard, rocket.cbCardCount), "4E 4F");
  EXPECT_EQ(logic.m_cbSearchValue, 17);
  EXPECT_FALSE(logic.Check2W(jokers.data(), 3, rocket));
  logic.CheckReSet();
  EXPECT_FALSE(logic.Check2W(jokers.data(), 2, rocket));
}

TEST(RulesHintSearch, TripleChains) {
  struct Row {
    const char* hand;
    BYTE triples, lower, upper;
    const char* expected;  // "" when nothing fits
  };
  const Row rows[] = {
      {"5 5 5 5 9 9 9", 1, 3, 15, "9 9 9"},  // a triple before splitting a four
      {"5 5 5 5 9 9", 1, 3, 15, "5 5 5"},
      {"5 5 5 5 9 9 9", 1, 9, 15, ""},
      {"2 2 2 3", 1, 14, 15, "2 2 2"},
      {"A A A 2 2 2", 2, 0, 15, ""},  // chains stop at the ace
      {"K K K A A A", 2, 0, 15, "K K K A A A"},
      {"3 3 3 4 4 4 4 5 5 5", 3, 0, 14, "3 3 3 4 4 4 5 5 5"},
      {"3 3 3 4 4 4 6 6 6", 2, 4, 14, ""},
  };
  for (const Row& r : rows) {
    CGameLogic logic;
    Cards hand = MakeCards(r.hand);
    BYTE count = static_cast<BYTE>(hand.size());
    BYTE out[MAX_COUNT] = {};
    BYTE taken = logic.Check3Line(hand.data(), count, r.triples, r.lower, r.upper, out);
    EXPECT_EQ(FaceText(out, taken), r.expected) << r.hand;
    EXPECT_EQ(count + taken, static_cast<int>(hand.size())) << r.hand;
  }
}

std::vector<std::string> Results(const tagSearchCardResult& r, BYTE count) {
  EXPECT_EQ(count, r.cbSearchCount);
  std::vector<std::string> out;
  for (BYTE i = 0; i < r.cbSearchCount; i++)
    out.push_back(FaceText(r.cbResultCard[i], r.cbCardCount[i]));
  return out;
}

TEST(RulesTypeSearch, SameCardAndTakeCard) {
  CGameLogic logic;
  tagSearchCardResult r;
  Cards hand = MakeCards("9 9 9 9 3 5 5 7 7 7");
  BYTE n = static_cast<BYTE>(hand.size());
  EXPECT_EQ(Results(r, logic.SearchSameCard(hand.data(), n, 0, 2, &r)),
            (Hints{"5 5", "7 7", "9 9"}));
  EXPECT_EQ(Results(r, logic.SearchSameCard(hand.data(), n, 0x15, 1, &r)), (Hints{"7", "9"}));
  EXPECT_EQ(Results(r, logic.SearchSameCard(hand.data(), n, 0x07, 3, &r)), (Hints{"9 9 9"}));
  EXPECT_EQ(logic.SearchSameCard(hand.data(), n, 0, 1, nullptr), 1);
  EXPECT_EQ(logic.SearchSameCard(hand.data(), n, 0x09, 1, nullptr), 0);
  EXPECT_EQ(logic.SearchSameCard(hand.data(), n, 0, 5, &r), 0);

  Cards triples = MakeCards("3 4 4 6 6 6 8 8 8");
  BYTE tn = static_cast<BYTE>(triples.size());
  EXPECT_EQ(Results(r, logic.SearchTakeCardType(triples.data(), tn, 0, 3, 1, &r)),
            (Hints{"6 6 6 3", "8 8 8 3"}));
  EXPECT_EQ(Results(r, logic.SearchTakeCardType(triples.data(), tn, 0, 3, 2, &r)),
            (Hints{"6 6 6 4 4", "8 8 8 4 4"}));
  EXPECT_EQ(Results(r, logic.SearchTakeCardType(triples.data(), tn, 0x16, 3, 2, &r)),
            (Hints{"8 8 8 4 4"}));
  EXPECT_EQ(logic.SearchTakeCardType(triples.data(), tn, 0, 4, 1, &r), 0);
  EXPECT_EQ(logic.SearchTakeCardType(triples.data(), tn, 0, 3, 3, &r), 0);

  Cards fours = MakeCards("5 5 5 5 3 4 9 9");
  BYTE fn = static_cast<BYTE>(fours.size());
  EXPECT_EQ(Results(r, logic.SearchTakeCardType(fours.data(), fn, 0, 4, 1, &r)),
            (Hints{"5 5 5 5 3 4"}));
  EXPECT_EQ(logic.SearchTakeCardType(fours.data(), fn, 0, 4, 2, &r), 0);  // one pair only
  // Triples split from a four take their attachment from another face.
  EXPECT_EQ(Results(r, logic.SearchTakeCardType(fours.data(), fn, 0, 3, 2, &r)),
            (Hints{"5 5 5 9 9"}));
}

TEST(RulesTypeSearch, Runs) {
  CGameLogic logic;
  tagSearchCardResult r;
  struct Row {
    const char* hand;
    BYTE refer, block, length;
    Hints expected;
  };
  const Row rows[] = {
      {"3 4 5 6 7 8 T J Q K A", 0, 1, 0, {"3 4 5 6 7 8", "T J Q K A"}},
      {"3 4 5 6 7 8 T J Q K A", 0, 1, 5, {"3 4 5 6 7", "4 5 6 7 8", "T J Q K A"}},
      {"3 4 5 6 7 8 T J Q K A", 0x07, 1, 5, {"4 5 6 7 8", "T J Q K A"}},
      {"3 4 5 6 7 8 T J Q K A", 0x01, 1, 5, {}},
      {"9 T J Q K A 2", 0, 1, 0, {"9 T J Q K A"}},
      {"3 3 4 4 5 5 6 6 8 8", 0, 2, 0, {"3 3 4 4 5 5 6 6"}},
      {"3 3 4 4 5 5 6 6", 0, 2, 3, {"3 3 4 4 5 5", "4 4 5 5 6 6"}},
      {"5 5 5 6 6 6 6 7 7 7 9 9 9", 0, 3, 0, {"5 5 5 6 6 6 7 7 7"}},
      {"3 4 5 6", 0, 1, 0, {}},
  };
  for (const Row& row : rows) {
    Cards hand = MakeCards(row.hand);
    BYTE n = logic.SearchLineCardType(hand.data(), static_cast<BYTE>(hand.size()), row.refer,
                                      row.block, row.length, &r);
    EXPECT_EQ(Results(r, n), row.expected) << row.hand << " block " << int(row.block);
  }
  // Colours from the highest index down.
  Cards pairs = {0x03, 0x33, 0x14, 0x24, 0x05, 0x15, 0x25};
  logic.SearchLineCardType(pairs.data(), 7, 0, 2, 0, &r);
  EXPECT_EQ(HexText(r.cbResultCard[0], r.cbCardCount[0]), "33 03 24 14 25 15");
}

TEST(RulesTypeSearch, PlanesAndThePlaneTest) {
  CGameLogic logic;
  tagSearchCardResult r;
  Cards hand = MakeCards("3 3 3 4 4 4 7 7 9 9 J");
  EXPECT_EQ(Results(r, logic.SearchThreeTwoLine(hand.data(), static_cast<BYTE>(hand.size()), &r)),
            (Hints{"3 3 3 4 4 4 7 7 9 9", "3 3 3 4 4 4 J 7"}));
  // Too few cards for three attachments: the run loses its lowest triple; no pairs plane.
  Cards shorter = MakeCards("3 3 3 4 4 4 5 5 5 9");
  EXPECT_EQ(
      Results(r, logic.SearchThreeTwoLine(shorter.data(), static_cast<BYTE>(shorter.size()), &r)),
      (Hints{"4 4 4 5 5 5 9 3"}));
  Cards none = MakeCards("3 3 3 4 4 4");
  EXPECT_EQ(logic.SearchThreeTwoLine(none.data(), 6, &r), 0);

  struct Row {
    const char* cards;
    bool plane;
  };
  const Row rows[] = {
      {"3 3 3 4 4 4 7 9", true},          {"3 3 3 5 5 5 7 9", false}, {"3 3 3 4 4 4 7 7 9 9", true},
      {"3 3 3 4 4 4 7 7", false},         {"7 9 4 3 4 3 4 3", true},  {"3 3 3 3 4 4 4 7", false},
      {"3 3 3 4 4 4 5 5 5 7 8 9", false},
  };
  for (const Row& row : rows) {
    Cards cards = MakeCards(row.cards);
    EXPECT_EQ(logic.IsPlan(cards.data(), static_cast<BYTE>(cards.size())), row.plane) << row.cards;
  }
}

// Every hint offered for random hands against random legal turns is held in the hand, is
// a legal play and beats the turn; a hand holding a bomb or the rocket gets one against
// any turn that every bomb beats. RULES_SEED=<seed> replays a failure.
TEST(RulesHintProperty, EveryOfferedPlayIsHeldLegalAndBeatsTheTurn) {
  const unsigned seed = TestSeed();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  CGameLogic logic;
  int offers = 0;
  for (int round = 0; round < 3000; round++) {
    // Deal the hand and an opponent's hand from one deck.
    BYTE deck[FULL_COUNT];
    std::memcpy(deck, CGameLogic::m_cbCardData, FULL_COUNT);
    std::shuffle(deck, deck + FULL_COUNT, rng);
    BYTE handCount = static_cast<BYTE>(1 + rng() % MAX_COUNT);
    Cards hand(deck, deck + handCount), other(deck + 20, deck + 40);

    // A turn from the opponent's hand, through the per-type searches.
    tagSearchCardResult found;
    BYTE n = 0;
    switch (rng() % 6) {
      case 0:
        n = logic.SearchSameCard(other.data(), 20, 0, 1 + rng() % 4, &found);
        break;
      case 1:
        n = logic.SearchTakeCardType(other.data(), 20, 0, 3 + rng() % 2, 1 + rng() % 2, &found);
        break;
      case 2:
        n = logic.SearchLineCardType(other.data(), 20, 0, 1 + rng() % 3, 0, &found);
        break;
      case 3:
        n = logic.SearchLineCardType(other.data(), 20, 0, 1 + rng() % 3, rng() % 6, &found);
        break;
      case 4:
        n = logic.SearchThreeTwoLine(other.data(), 20, &found);
        break;
      default:
        n = 0;
        break;  // lead
    }
    Cards turn;
    if (n > 0) {
      BYTE pick = static_cast<BYTE>(rng() % n);
      turn.assign(found.cbResultCard[pick], found.cbResultCard[pick] + found.cbCardCount[pick]);
      turn = Sorted(turn);
      BYTE type = CGameLogic::GetCardType(turn.data(), static_cast<BYTE>(turn.size()));
      ASSERT_NE(type, CT_INVALID) << "search gave an illegal play: " << FaceText(turn);
    }

    logic.CheckReSet();
    bool anyOffer = false;
    for (int press = 0; press < 12; press++) {
      tagOutCardResult out = {};
      bool ok = logic.SearchOutCard(hand.data(), handCount, turn.data(),
                                    static_cast<BYTE>(turn.size()), out);
      if (!ok) {
        EXPECT_FALSE(anyOffer) << "walk stopped after offering; hand " << FaceText(hand);
        break;
      }
      anyOffer = true;
      offers++;
      Cards play = Sorted(Cards(out.cbResultCard, out.cbResultCard + out.cbCardCount));
      Cards rest = hand;
      BYTE pc = static_cast<BYTE>(play.size());
      ASSERT_TRUE(CGameLogic::RemoveCard(play.data(), pc, rest.data(), handCount))
          << "not held: " << FaceText(play) << " from " << FaceText(hand);
      ASSERT_NE(CGameLogic::GetCardType(play.data(), pc), CT_INVALID) << FaceText(play);
      if (!turn.empty()) {
        ASSERT_TRUE(
            CGameLogic::CompareCard(turn.data(), play.data(), static_cast<BYTE>(turn.size()), pc))
            << FaceText(play) << " does not beat " << FaceText(turn) << "; hand " << FaceText(hand);
      }
    }
    tagSearchCardResult bombs;
    Cards sorted = Sorted(hand);
    bool strong = logic.SearchSameCard(sorted.data(), handCount, 0, 4, &bombs) > 0 ||
                  (handCount >= 2 && sorted[0] == 0x4F && sorted[1] == 0x4E);
    // Bombs answer bombs and fours with two only from above the turn's four.
    BYTE turnType = CGameLogic::GetCardType(turn.data(), static_cast<BYTE>(turn.size()));
    bool anyBombAnswers = turnType != CT_ROCKET && turnType != CT_BOMB &&
                          turnType != CT_FOUR_WITH_TWO && turnType != CT_FOUR_WITH_TWO_PAIRS;
    if (strong && anyBombAnswers) {
      EXPECT_TRUE(anyOffer) << FaceText(hand) << " against " << FaceText(turn);
    }
  }
  EXPECT_GT(offers, 1000);
}

// Foreign bytes and odd counts never read or write outside the work areas.
TEST(RulesHintProperty, ForeignBytesAreHandledSafely) {
  const unsigned seed = TestSeed();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  CGameLogic logic;
  for (int round = 0; round < 2000; round++) {
    BYTE hand[MAX_COUNT], turn[MAX_COUNT];
    BYTE hc = static_cast<BYTE>(rng() % (MAX_COUNT + 1)), tc = static_cast<BYTE>(rng() % 9);
    for (BYTE& b : hand) b = static_cast<BYTE>(rng());
    for (BYTE& b : turn) b = static_cast<BYTE>(rng());
    tagOutCardResult out;
    tagSearchCardResult r;
    tagDistributing d;
    logic.SearchOutCard(hand, hc, turn, tc, out);
    logic.SearchSameCard(hand, hc, turn[0], 1 + rng() % 4, &r);
    logic.SearchTakeCardType(hand, hc, turn[0], 3 + rng() % 2, 1 + rng() % 2, &r);
    logic.SearchLineCardType(hand, hc, turn[0], 1 + rng() % 3, rng() % 8, &r);
    logic.SearchThreeTwoLine(hand, hc, &r);
    logic.AnalysebDistributing(hand, hc, d);
    logic.IsPlan(hand, hc);
    CGameLogic::SortCardList(hand, hc, rng() % 2);
    CGameLogicS::CompareCard(turn, hand, tc, hc);
    EXPECT_LE(d.cbCardCount, hc);
  }
}

}  // namespace
