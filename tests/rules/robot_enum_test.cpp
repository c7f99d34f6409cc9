// Play enumeration of CGameLogicS: extractors, combinatorial helpers, both forms of the
// candidate analysis, the leftover score and the safety tests.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <set>

#include "tests/rules/CardText.h"

namespace {

using Entries = std::unique_ptr<tagOutCardTypeResult[]>;

// The array is indexed by card type, one entry per CT_ constant used below. It lives on the heap,
// and the unique_ptr frees it when the test drops it.
Entries NewEntries() { return Entries(new tagOutCardTypeResult[TYPE_ENTRY_COUNT]); }

// The candidates of one entry as face texts.
std::vector<std::string> EntryText(const tagOutCardTypeResult& entry) {
  // The order of the candidates is kept, so comparisons against this list also pin down the order
  // in which the analysis stores them. Rows past cbCardTypeCount are not read.
  std::vector<std::string> out;
  for (BYTE i = 0; i < entry.cbCardTypeCount; i++)
    out.push_back(FaceText(entry.cbCardData[i], entry.cbEachHandCardCount[i]));
  return out;
}

using Texts = std::vector<std::string>;

// Uses the overload without a turn, as for a player who opens. The hand is passed as written,
// without sorting: the ascending text 3 4 5 6 7 8 below still yields candidates from the 8
// downwards.
Entries Lead(CGameLogicS& logic, const std::string& hand) {
  Entries e = NewEntries();
  Cards h = MakeCards(hand);
  logic.AnalyseOutCardType(h.data(), static_cast<BYTE>(h.size()), e.get());
  return e;
}

// Uses the overload that takes the cards to beat. The turn is sorted first and the hand is not, so
// a row may write its turn in any order, such as SJ BJ.
Entries Follow(CGameLogicS& logic, const std::string& hand, const std::string& turn) {
  Entries e = NewEntries();
  Cards h = MakeCards(hand), t = SortedCards(turn);
  logic.AnalyseOutCardType(h.data(), static_cast<BYTE>(h.size()), t.data(),
                           static_cast<BYTE>(t.size()), e.get());
  return e;
}

// Sets every chair's hand and the landlord.
void Know(CGameLogicS& logic, WORD banker, const std::string& h0, const std::string& h1,
          const std::string& h2) {
  // The loop needs the three texts by chair number, and pointers give that without copying the
  // strings.
  const std::string* hands[3] = {&h0, &h1, &h2};
  for (WORD c = 0; c < 3; c++) {
    Cards h = MakeCards(*hands[c]);
    logic.SetUserCard(c, h.data(), static_cast<BYTE>(h.size()));
  }
  // Naming the landlord also sets the banker play count back to zero, so each call starts a new
  // round on the same object.
  logic.SetBanker(banker);
}

// Four bytes of a combination or permutation row, compared as a fixed-size value.
using Row4 = std::array<BYTE, 4>;
// Reads four bytes whatever the row's real length, so it suits rows of four or more. As std::array
// the rows compare by content and in lexicographic order, which the sets and the ordering check
// below depend on.
Row4 RowOf(const BYTE* p) { return {p[0], p[1], p[2], p[3]}; }

// The count handed back is in cards, not groups. Singles come from values held exactly once, while
// a larger group lends its first cards: the four 2s give one pair and one triple, and the three
// kings one pair.
TEST(RulesRobotExtract, ExtractorsKeepValueOrder) {
  Cards hand = MakeCards("BJ SJ 2 2 2 2 K K K Q Q 9 8 7 6 5 4 3");
  BYTE out[FULL_COUNT];
  BYTE n = 0;
  CGameLogicS::GetAllSingleCard(hand.data(), static_cast<BYTE>(hand.size()), out, n);
  EXPECT_EQ(FaceText(out, n), "BJ SJ 9 8 7 6 5 4 3");
  CGameLogicS::GetAllDoubleCard(hand.data(), static_cast<BYTE>(hand.size()), out, n);
  EXPECT_EQ(FaceText(out, n), "2 2 K K Q Q");
  CGameLogicS::GetAllThreeCard(hand.data(), static_cast<BYTE>(hand.size()), out, n);
  EXPECT_EQ(FaceText(out, n), "2 2 2 K K K");
  CGameLogicS::GetAllBomCard(hand.data(), static_cast<BYTE>(hand.size()), out, n);
  // The rocket is listed before the fours, with 0x4F ahead of 0x4E; the hex form shows the exact
  // bytes.
  EXPECT_EQ(HexText(out, 2), "4F 4E");
  EXPECT_EQ(FaceText(out, n), "BJ SJ 2 2 2 2");
  CGameLogicS::GetAllLineCard(hand.data(), static_cast<BYTE>(hand.size()), out, n);
  EXPECT_EQ(FaceText(out, n), "9 8 7 6 5 4 3");

  // Two runs, greedily; a run shorter than five at the end stops the search.
  Cards twice = MakeCards("A K Q J T T 9 9 8 7 6 5 3");
  // The run takes one card per face from the ace down to the 5, ten in total. The spare T and 9
  // and the 3 are left, too few for another run, so n is 10.
  CGameLogicS::GetAllLineCard(twice.data(), static_cast<BYTE>(twice.size()), out, n);
  EXPECT_EQ(FaceText(out, n), "A K Q J T 9 8 7 6 5");
  // The missing 5 leaves four cards above the gap and no run of five below it. The count still
  // holds 10 from the call before, so the extractor must set it to zero itself.
  Cards broken = MakeCards("9 8 7 6 4 3 2");
  CGameLogicS::GetAllLineCard(broken.data(), static_cast<BYTE>(broken.size()), out, n);
  EXPECT_EQ(n, 0);
  // The client's rule class shares the same extractor.
  CGameLogic::GetAllLineCard(twice.data(), static_cast<BYTE>(twice.size()), out, n);
  EXPECT_EQ(n, 10);

  // Extractors take whole decks.
  BYTE deck[FULL_COUNT];
  std::memcpy(deck, CGameLogicS::m_cbCardData, FULL_COUNT);
  CGameLogicS::GetAllDoubleCard(deck, FULL_COUNT, out, n);
  // Thirteen values give one pair each, 13 * 2 = 26 cards. The bomb list takes the whole deck: 13
  // * 4 + 2 = 54.
  EXPECT_EQ(n, 26);
  CGameLogicS::GetAllBomCard(deck, FULL_COUNT, out, n);
  EXPECT_EQ(n, 54);
}

TEST(RulesRobotExtract, CombinationAndPermutationOrders) {
  const BYTE src[4] = {1, 2, 3, 4};
  BYTE work[MAX_COMBINATION_SIZE];
  BYTE rows[MAX_COMBINATION_ROWS][MAX_COMBINATION_SIZE];
  BYTE count = 0;
  // Picks two of four values, C(4, 2) = 6 rows in lexicographic order. The row counter is zeroed
  // here before every call.
  CGameLogicS::Combination(work, 0, rows, count, src, 2, 4, 2);
  ASSERT_EQ(count, 6);
  const BYTE expected[6][2] = {{1, 2}, {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}};
  for (int r = 0; r < 6; r++) {
    EXPECT_EQ(rows[r][0], expected[r][0]) << r;
    EXPECT_EQ(rows[r][1], expected[r][1]) << r;
  }

  // C(14, 4) = 1001: the first 254 rows are kept, in order, and nothing beyond is written.
  BYTE many[14];
  // Using the index as the value makes a row show which positions were picked, so ascending rows
  // mean ascending positions.
  for (BYTE i = 0; i < 14; i++) many[i] = i;
  // The guard follows the rows directly, since byte arrays need no padding, so a row written past
  // the table would change it.
  struct Guarded {
    BYTE rows[MAX_COMBINATION_ROWS][MAX_COMBINATION_SIZE];
    BYTE guard[64];
  } g;
  std::memset(g.guard, 0xA5, sizeof g.guard);
  count = 0;
  CGameLogicS::Combination(work, 0, g.rows, count, many, 4, 14, 4);
  // The limit also protects the counter: 1001 does not fit in a BYTE and would wrap to 233.
  EXPECT_EQ(count, MAX_COMBINATION_ROWS);
  for (BYTE b : g.guard) EXPECT_EQ(b, 0xA5);
  std::set<Row4> seen;
  for (int r = 0; r < count; r++) {
    const Row4 row = RowOf(g.rows[r]);
    EXPECT_TRUE(std::is_sorted(row.begin(), row.end())) << r;
    if (r > 0) {
      // Strictly rising rows mean that no combination repeats and that the kept ones follow the
      // generating order.
      EXPECT_LT(RowOf(g.rows[r - 1]), row) << r;
    }
    seen.insert(row);
  }
  EXPECT_EQ(seen.size(), size_t(count));
  EXPECT_EQ(RowOf(g.rows[0]), (Row4{0, 1, 2, 3}));

  BYTE list[4] = {0, 1, 2, 3};
  BYTE perms[PERMUTATION_ROWS][4];
  count = 0;
  // The list itself is the working storage. The last check of this test requires it to come back
  // in its starting order, so a caller can go on using it after all 24 rows are made.
  CGameLogicS::Permutation(list, 0, 4, perms, count);
  ASSERT_EQ(count, 24);
  EXPECT_EQ(RowOf(perms[0]), (Row4{0, 1, 2, 3}));
  EXPECT_EQ(RowOf(perms[1]), (Row4{0, 1, 3, 2}));
  EXPECT_EQ(RowOf(perms[2]), (Row4{0, 2, 1, 3}));
  std::set<Row4> orders;
  for (auto& p : perms) orders.insert(RowOf(p));
  EXPECT_EQ(orders.size(), 24u);
  EXPECT_EQ(RowOf(list), (Row4{0, 1, 2, 3}));
}

TEST(RulesRobotEnumerate, LeadFormOrders) {
  CGameLogicS logic;
  auto e = Lead(logic, "3 4 5 6 7 8");
  // Shorter runs come before longer ones, and within a length the highest comes first: 8 to 4,
  // then 7 to 3, then all six cards.
  EXPECT_EQ(EntryText(e[CT_SINGLE_RUN]), (Texts{"8 7 6 5 4", "7 6 5 4 3", "8 7 6 5 4 3"}));
  EXPECT_EQ(EntryText(e[CT_SINGLE]), (Texts{"8", "7", "6", "5", "4", "3"}));
  EXPECT_EQ(e[CT_SINGLE_RUN].cbCardType, CT_SINGLE_RUN);
  // A type without candidates is marked CT_INVALID, so cbCardType tells whether an entry was
  // filled.
  EXPECT_EQ(e[CT_PAIR].cbCardType, CT_INVALID);

  e = Lead(logic, "BJ SJ 9 9 9 9 5");
  // The rocket is filed under CT_BOMB ahead of the fours and the CT_ROCKET entry stays empty, so a
  // reader looking for rockets has to look in the bomb entry.
  EXPECT_EQ(EntryText(e[CT_BOMB]), (Texts{"BJ SJ", "9 9 9 9"}));
  EXPECT_EQ(EntryText(e[CT_SINGLE]), (Texts{"BJ", "SJ", "9", "9", "9", "9", "5"}));
  EXPECT_EQ(EntryText(e[CT_PAIR]), (Texts{"9 9"}));
  EXPECT_EQ(EntryText(e[CT_TRIPLE_WITH_SINGLE]), (Texts{}));  // the four's cards stay out
  EXPECT_EQ(EntryText(e[CT_TRIPLE_WITH_PAIR]), (Texts{}));
  EXPECT_EQ(e[CT_ROCKET].cbCardTypeCount, 0);

  // Pair runs: prefixes from the top, then suffixes; a second chain from the rest.
  e = Lead(logic, "3 3 4 4 5 5 6 6");
  EXPECT_EQ(EntryText(e[CT_PAIR_RUN]), (Texts{"6 6 5 5 4 4", "5 5 4 4 3 3", "6 6 5 5 4 4 3 3"}));

  // Triples with singles and planes: tails of the chain, attachments by combination.
  e = Lead(logic, "8 8 8 7 7 7 4 3");
  // The attachments come from the cards outside the triples, here 4 and 3. That gives 2 * 2 = 4
  // single triples, and the chain of two takes both cards for one plane. No pair is left, so the
  // entry for triples with pairs is empty.
  EXPECT_EQ(EntryText(e[CT_TRIPLE_RUN]), (Texts{"8 8 8 7 7 7"}));
  EXPECT_EQ(EntryText(e[CT_TRIPLE_WITH_SINGLE]),
            (Texts{"8 8 8 4", "8 8 8 3", "7 7 7 4", "7 7 7 3", "8 8 8 7 7 7 4 3"}));
  EXPECT_EQ(EntryText(e[CT_TRIPLE_WITH_PAIR]), (Texts{}));

  // A leading triple of 2s is no part of a plane; pairs of the rest as attachments.
  e = Lead(logic, "2 2 2 A A A K K K 5 5 4 4");
  // Three triples with two possible pairs make six candidates. The plane of aces and kings then
  // uses up both pairs.
  EXPECT_EQ(EntryText(e[CT_TRIPLE_WITH_PAIR]),
            (Texts{"2 2 2 5 5", "2 2 2 4 4", "A A A 5 5", "A A A 4 4", "K K K 5 5", "K K K 4 4",
                   "A A A K K K 5 5 4 4"}));
  EXPECT_EQ(EntryText(e[CT_TRIPLE_RUN]), (Texts{"A A A K K K"}));
}

TEST(RulesRobotEnumerate, FollowFormAnswers) {
  CGameLogicS logic;
  // The entry field names the list to inspect, because one turn can be answered in several: 7 7 7
  // 7 8 8 has no four with two, yet offers its four as a bomb.
  struct Row {
    const char* name;
    const char* hand;
    const char* turn;
    BYTE entry;
    Texts expected;
  };
  // Attachments are picked by position, not by face, so equal texts repeat. In the plane row the
  // chain 9-8 leaves 7 7 7 4 3, and C(5, 2) = 10 picks give ten candidates; the chain 8-7 leaves 9
  // 9 9 4 3 and gives ten more. In the run row the windows headed by T, 9 and 8 qualify, while 7
  // to 3 merely equals the turn and is left out.
  const Row rows[] = {
      {"single: every card above", "2 A A 10 3", "10", CT_SINGLE, {"2", "A", "A"}},
      {"single: no bombs", "2 A A 10 3", "10", CT_BOMB, {}},
      {"bomb turn: only the rocket beats", "BJ SJ 3 3 3 3", "5 5 5 5", CT_BOMB, {"BJ SJ"}},
      {"four with two: no same-face pair", "7 7 7 7 8 8", "3 3 3 3 5 6", CT_FOUR_WITH_TWO, {}},
      {"... but bombs", "7 7 7 7 8 8", "3 3 3 3 5 6", CT_BOMB, {"7 7 7 7"}},
      {"four with two: 9-8 attached",
       "7 7 7 7 8 9",
       "3 3 3 3 5 6",
       CT_FOUR_WITH_TWO,
       {"7 7 7 7 9 8"}},
      {"four with two pairs",
       "9 9 9 9 8 8 6 6 5 5",
       "3 3 3 3 4 4 7 7",
       CT_FOUR_WITH_TWO_PAIRS,
       {"9 9 9 9 8 8 6 6", "9 9 9 9 8 8 5 5", "9 9 9 9 6 6 5 5"}},
      {"pair: groups above, a triple lends two", "K K K 9 9 4 4", "8 8", CT_PAIR, {"K K", "9 9"}},
      {"triple", "K K K 9 9 9 9 4 4 4", "8 8 8", CT_TRIPLE, {"K K K", "9 9 9"}},
      {"single run: windows down from the top",
       "T 9 8 7 6 5 4 3",
       "3 4 5 6 7",
       CT_SINGLE_RUN,
       {"T 9 8 7 6", "9 8 7 6 5", "8 7 6 5 4"}},
      {"single run: not above the turn", "8 7 6 5 4", "4 5 6 7 8", CT_SINGLE_RUN, {}},
      {"pair run", "9 9 8 8 7 7 6 6", "3 3 4 4 5 5", CT_PAIR_RUN, {"9 9 8 8 7 7", "8 8 7 7 6 6"}},
      {"triple run",
       "9 9 9 8 8 8 7 7 7",
       "3 3 3 4 4 4",
       CT_TRIPLE_RUN,
       {"9 9 9 8 8 8", "8 8 8 7 7 7"}},
      {"triple with single: bombs' cards stay out",
       "9 9 9 5 5 5 5 4 3",
       "8 8 8 6",
       CT_TRIPLE_WITH_SINGLE,
       {"9 9 9 4", "9 9 9 3"}},
      {"triple with pair",
       "9 9 9 5 5 4 4 3",
       "8 8 8 6 6",
       CT_TRIPLE_WITH_PAIR,
       {"9 9 9 5 5", "9 9 9 4 4"}},
      {"plane: chains of two above the turn's",
       "9 9 9 8 8 8 7 7 7 4 3",
       "5 5 5 6 6 6 J Q",
       CT_TRIPLE_WITH_SINGLE,
       {"9 9 9 8 8 8 7 7", "9 9 9 8 8 8 7 7", "9 9 9 8 8 8 7 4", "9 9 9 8 8 8 7 3",
        "9 9 9 8 8 8 7 7", "9 9 9 8 8 8 7 4", "9 9 9 8 8 8 7 3", "9 9 9 8 8 8 7 4",
        "9 9 9 8 8 8 7 3", "9 9 9 8 8 8 4 3", "8 8 8 7 7 7 9 9", "8 8 8 7 7 7 9 9",
        "8 8 8 7 7 7 9 4", "8 8 8 7 7 7 9 3", "8 8 8 7 7 7 9 9", "8 8 8 7 7 7 9 4",
        "8 8 8 7 7 7 9 3", "8 8 8 7 7 7 9 4", "8 8 8 7 7 7 9 3", "8 8 8 7 7 7 4 3"}},
      {"rocket turn: nothing", "BJ 2 2 2 2", "SJ BJ", CT_BOMB, {}},
      {"invalid turn: nothing", "K K 9", "3 4", CT_SINGLE, {}},
  };
  for (const Row& r : rows) {
    // The entries are new for each row while the logic object is shared, so an answer must not
    // depend on the turn analysed before.
    auto e = Follow(logic, r.hand, r.turn);
    EXPECT_EQ(EntryText(e[r.entry]), r.expected) << r.name;
  }
}

TEST(RulesRobotEnumerate, FullEntriesKeepTheirFirstCandidates) {
  // Three chains of two triples beat 3-3-3-4-4-4, each with C(14, 2) = 91 attachments:
  // 273 candidates, of which the first 254 are kept in order.
  CGameLogicS logic;
  // The hand has 20 cards, and a chain of six leaves 14 for the two attachments.
  auto e = Follow(logic, "8 8 8 7 7 7 6 6 6 5 5 5 A K Q J T 9 4 3", "3 3 3 4 4 4 9 T");
  const tagOutCardTypeResult& entry = e[CT_TRIPLE_WITH_SINGLE];
  ASSERT_EQ(entry.cbCardTypeCount, MAX_TYPE_COUNT);
  Cards turn = SortedCards("3 3 3 4 4 4 9 T");
  // The first two chains fill 2 * 91 = 182 places, so the chain 6-5 gets the remaining 254 - 182 =
  // 72. This is where the cut falls.
  for (BYTE i = 0; i < entry.cbCardTypeCount; i++) {
    Cards c(entry.cbCardData[i], entry.cbCardData[i] + entry.cbEachHandCardCount[i]);
    // A candidate is stored with its chain first and its attachments behind, so it is sorted
    // before the comparison. The turn goes in as the first argument and the challenger as the
    // second.
    Cards sorted = Sorted(c);
    ASSERT_TRUE(CGameLogicS::CompareCard(turn.data(), sorted.data(), 8, 8)) << FaceText(c);
    EXPECT_EQ(FaceText(c.data(), 6),
              i < 91 ? "8 8 8 7 7 7" : (i < 182 ? "7 7 7 6 6 6" : "6 6 6 5 5 5"))
        << int(i);
  }
  EXPECT_EQ(FaceText(entry.cbCardData[0], 8), "8 8 8 7 7 7 A K");
  // Index 90 is the last of the first chain's 91 candidates, and it carries the two lowest cards,
  // 4 and 3.
  EXPECT_EQ(FaceText(entry.cbCardData[90], 8), "8 8 8 7 7 7 4 3");
}

TEST(RulesRobotScore, LeftoverSinglesAndPenalties) {
  CGameLogicS logic;
  struct Row {
    const char* name;
    const char* hand;
    const char* play;
    BYTE expected;
  };
  // The score is the number of singles left after the play plus a penalty. Taking 3 4 5 6 7 out of
  // the hand with four 7s leaves 7 7 7 9 K: two singles and 8 for the broken bomb. Taking 8 8 from
  // the triple leaves 8 3 K: three singles plus 2. The ace attached to the 8s costs 3 on top of
  // the singles 3 and 5. An empty hand and a pair split from a bomb both give 25.
  const Row rows[] = {
      {"empty hand", "", "", 25},
      {"the hand alone", "3 5 7 9 9 J", "", 4},
      {"a run keeps the rest", "3 4 5 6 7 9 K", "", 2},
      {"the whole hand", "3 4 5 6 7", "3 4 5 6 7", 0},
      {"a pair split from a bomb", "7 7 7 7 3 5 9", "7 7", 25},
      {"a run through a bomb", "7 7 7 7 3 4 5 6 9 K", "3 4 5 6 7", 2 + 8},
      {"a pair split from a triple", "8 8 8 3 K", "8 8", 3 + 2},
      {"high attachments", "8 8 8 A 3 5", "8 8 8 A", 2 + 3},
  };
  for (const Row& r : rows) {
    Cards h = MakeCards(r.hand), p = MakeCards(r.play);
    EXPECT_EQ(logic.AnalyseSinleCardCount(h.data(), static_cast<BYTE>(h.size()), p.data(),
                                          static_cast<BYTE>(p.size())),
              r.expected)
        << r.name;
  }
  // The leftover singles of the winning decomposition, highest first.
  Cards h = MakeCards("3 4 5 6 7 9 K");
  BYTE singles[MAX_COUNT];
  // The optional last argument receives the singles themselves. With no play given, the run 3 to 7
  // is set aside and K and 9 remain.
  BYTE count = logic.AnalyseSinleCardCount(h.data(), 7, nullptr, 0, singles);
  EXPECT_EQ(FaceText(singles, count), "K 9");
}

TEST(RulesRobotScore, FourWithTwoAgainstALastCard) {
  CGameLogicS logic;
  struct Row {
    const char* name;
    const char* hand;
    const char* enemy;
    const char* expected;  // "-" for none
  };
  // The enemy holds one card, and both attachments must be below it. With 8 4 3 against a 9 all
  // three qualify and the two lowest go; with J 3 just one does, so there is no result. Higher
  // singles do no harm when two low ones exist, as the row with the jokers shows. Two enemy cards
  // or a triple in the own hand rule the play out.
  const Row rows[] = {
      {"two singles below the card", "7 7 7 7 4 3", "9", "7 7 7 7 4 3"},
      {"three singles: the two lower", "7 7 7 7 8 4 3", "9", "7 7 7 7 4 3"},
      {"the lowest four", "K K K K 7 7 7 7 4 3", "9", "7 7 7 7 4 3"},
      {"a single above the card", "7 7 7 7 J 3", "9", "-"},
      {"jokers kept, the two below", "BJ SJ 7 7 7 7 5 4", "9", "7 7 7 7 5 4"},
      {"enemy with two cards", "7 7 7 7 4 3", "9 9", "-"},
      {"a triple in the hand", "7 7 7 7 4 4 4 3", "9", "-"},
  };
  for (const Row& r : rows) {
    Cards h = MakeCards(r.hand), e = MakeCards(r.enemy);
    tagOutCardResult out;
    bool ok = logic.AnalyseFourCardType(h.data(), static_cast<BYTE>(h.size()), e.data(),
                                        static_cast<BYTE>(e.size()), out);
    // The output is read only after a success, and a refusal is mapped to the dash used in the
    // rows.
    EXPECT_EQ(ok ? FaceText(out.cbResultCard, out.cbCardCount) : "-", r.expected) << r.name;
  }
}

TEST(RulesRobotSafety, LargestCardVerifyAndPlayOut) {
  CGameLogicS logic;
  // Landlord 0 holds low cards; farmer 1 plays; farmer 2 holds an ace.
  Know(logic, 0, "3 4 5 6 8 9", "K Q 7", "A 2 3");
  // IsLargestCard and TestOutAllCard get a chair and a play but no hand, so they work from the
  // hands given to Know. Those must be set again before each new situation.
  Cards k = MakeCards("K"), two = MakeCards("2");
  EXPECT_TRUE(logic.IsLargestCard(1, k.data(), 1));   // the partner's ace does not count
  EXPECT_FALSE(logic.IsLargestCard(0, k.data(), 1));  // the landlord faces both farmers
  Cards nine = MakeCards("9");
  // Either farmer can top the 9, for instance with the king or the ace.
  EXPECT_FALSE(logic.IsLargestCard(0, nine.data(), 1));

  // Leading the whole hand with the flag set is always fine.
  Cards whole = MakeCards("K Q 7");
  EXPECT_TRUE(logic.TestOutAllCard(1, whole.data(), 3, true));
  // K, then Q, then the last card: a node's last candidate always plays out.
  EXPECT_TRUE(logic.TestOutAllCard(1, k.data(), 1, true));
  // After K only 7-7 and 5 are left, and the landlord beats the 7s and the pair.
  Know(logic, 0, "9 9 8 8 4", "K 7 7 5", "A 2 3");
  // Unlike the case before, the king wins its trick but does not lead to a full play-out, so the
  // result depends on the cards that remain.
  EXPECT_FALSE(logic.TestOutAllCard(1, k.data(), 1, true));
  // A play the landlord beats is refused at once.
  EXPECT_FALSE(logic.TestOutAllCard(1, MakeCards("5").data(), 1, true));
  // The rest is one legal play: true as soon as it comes up.
  Know(logic, 0, "3 4", "K 9 8 7 6 5", "A 2 3");
  // After the king, 9 8 7 6 5 goes down as one run.
  EXPECT_TRUE(logic.TestOutAllCard(1, k.data(), 1, true));

  // Breaking a bomb with a pair is refused even when unbeatable; leading it whole is fine.
  Know(logic, 0, "3 4", "8 8 8 8 5", "A 2 3");
  Cards hand = MakeCards("8 8 8 8 5"), pair = MakeCards("8 8"), bomb = MakeCards("8 8 8 8");
  // The landlord's 3 and 4 make no pair, so the pair of 8s stands. The refusal that follows
  // therefore comes from breaking up the four, not from being beaten.
  EXPECT_TRUE(logic.IsLargestCard(1, pair.data(), 2));
  EXPECT_FALSE(logic.VerifyOutCard(1, pair.data(), 2, hand.data(), 5, true));
  EXPECT_TRUE(logic.VerifyOutCard(1, bomb.data(), 4, hand.data(), 5, true));  // rest is one play
  EXPECT_TRUE(logic.VerifyOutCard(1, hand.data(), 5, hand.data(), 5, true));
}

}  // namespace

namespace {

// IsLargestCard decides without building candidates; it must agree with the follow form.
TEST(RulesRobotSafety, LargestCardAgreesWithTheFollowForm) {
  CGameLogicS logic;
  // Both arrays are reused for thousands of analyses, so each call must clear what the last one
  // left; a stale count would turn up as a false answer.
  Entries lead = NewEntries(), answers = NewEntries();
  int beaten = 0, unbeaten = 0;
  for (long seed = 1; seed <= 150; seed++) {
    logic.GetRandom().Seed(seed);
    BYTE deck[FULL_COUNT];
    CGameLogicS::RandCardList(logic.GetRandom(), deck, FULL_COUNT);
    // The hand sizes come from the same seeded generator as the shuffle, so a failing seed can be
    // replayed. The ranges are 1 to 20 cards for the landlord and 1 to 17 for the farmer.
    const BYTE cbLandlord = static_cast<BYTE>(1 + logic.GetRandom().Next() % MAX_COUNT);
    const BYTE cbFarmer = static_cast<BYTE>(1 + logic.GetRandom().Next() % NORMAL_COUNT);
    // The three slices start at 0, 20 and 37 and cannot overlap, since 20 + 17 + 17 = 54. Short
    // hands simply leave part of their slice undealt.
    logic.SetUserCard(0, deck, cbLandlord);
    logic.SetUserCard(1, deck + 20, cbFarmer);
    logic.SetUserCard(2, deck + 37, NORMAL_COUNT);
    logic.SetBanker(0);
    logic.AnalyseOutCardType(logic.m_cbUserCardData[1], cbFarmer, lead.get());
    for (BYTE t = CT_SINGLE; t < TYPE_ENTRY_COUNT; t++) {
      for (BYTE i = 0; i < lead[t].cbCardTypeCount; i++) {
        const BYTE* play = lead[t].cbCardData[i];
        const BYTE count = lead[t].cbEachHandCardCount[i];
        // Just the landlord's hand is asked for answers, because chair 1 plays as a farmer and its
        // partner in chair 2 does not count as an opponent.
        logic.AnalyseOutCardType(logic.m_cbUserCardData[0], cbLandlord, play, count, answers.get());
        bool any = false;
        // Every entry is searched, since a bomb or rocket can beat a play of another type.
        for (BYTE k = CT_SINGLE; k < TYPE_ENTRY_COUNT; k++) any |= answers[k].cbCardTypeCount > 0;
        ASSERT_EQ(logic.IsLargestCard(1, play, count), !any)
            << "seed " << seed << ": " << FaceText(play, count) << " against "
            << FaceText(logic.m_cbUserCardData[0], cbLandlord);
        (any ? beaten : unbeaten)++;
      }
    }
  }
  // Enough cases on both sides are required, so that agreement is not shown on beaten or on
  // unbeaten plays alone.
  EXPECT_GT(beaten, 100);
  EXPECT_GT(unbeaten, 100);
}

}  // namespace
