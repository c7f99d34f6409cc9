// Card model and hand analysis: logic values, the deck tables, sorting, block analysis,
// distribution, removal and the shuffle, for both rule classes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>

#include "tests/rules/CardText.h"

namespace {

// Checks the card-level rules of two rule classes: a card's value and validity, the deck tables,
// sorting, grouping by count, removal and the shuffle. The typed fixture runs one body against
// CGameLogic and CGameLogicS, so their shared behaviour is stated once, while the plain tests
// cover a table, a method or a limit that belongs to one class or differs between them. A card is
// one byte with the colour in the high four bits and the face in the low four. The deck table
// m_cbCardData serves as the reference for validity and for the shuffle, so a change to its order
// shows up in several tests at once.
template <class Logic>
class RulesCardModelTest : public ::testing::Test {};
using RuleClasses = ::testing::Types<CGameLogic, CGameLogicS>;
TYPED_TEST_SUITE(RulesCardModelTest, RuleClasses);

TYPED_TEST(RulesCardModelTest, LogicValuesAndValidity) {
  struct Row {
    BYTE card;
    BYTE value;
    bool valid;
  };
  // The rows fit three cases. Faces 0 to 2 gain 13, so 0x21 gives 14 and 0x32 gives 15; colour 4
  // adds 2 to the face, so 0x40 gives 2 and 0x4E gives 16; other bytes keep their face, so 0xFF
  // gives 15. Invalid bytes still get a value, which is why value and validity are checked apart.
  const Row rows[] = {
      {0x03, 3, true},   {0x1D, 13, true},  {0x21, 14, true},  {0x32, 15, true},  {0x4E, 16, true},
      {0x4F, 17, true},  {0x3D, 13, true},  {0x00, 13, false}, {0x0E, 14, false}, {0x40, 2, false},
      {0x50, 13, false}, {0x4D, 15, false}, {0x3E, 14, false}, {0xFF, 15, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(HexText(&r.card, 1));
    EXPECT_EQ(TypeParam::GetCardLogicValue(r.card), r.value);
    EXPECT_EQ(TypeParam::IsValidCard(r.card), r.valid);
  }
  // Exactly the 54 deck cards are valid, and every byte has a value inside 2..17.
  std::set<BYTE> valid;
  // The counter is an int because a BYTE would wrap from 255 to 0 and the loop would not end.
  for (int b = 0; b < 256; b++) {
    BYTE card = static_cast<BYTE>(b);
    BYTE value = TypeParam::GetCardLogicValue(card);
    EXPECT_GE(value, 2);
    EXPECT_LE(value, 17);
    if (TypeParam::IsValidCard(card)) valid.insert(card);
  }
  // Comparing whole sets fails both when a foreign byte is accepted and when a deck card is
  // refused.
  EXPECT_EQ(valid, std::set<BYTE>(TypeParam::m_cbCardData, TypeParam::m_cbCardData + FULL_COUNT));
}

TYPED_TEST(RulesCardModelTest, DeckTableOrder) {
  const BYTE* deck = TypeParam::m_cbCardData;
  // The index is colour * 13 + face - 1: colour 2, face 5 lies at 2 * 13 + 4 = 30 and holds 0x25.
  // The two jokers follow these 52 cards.
  for (int colour = 0; colour < 4; colour++)
    for (int face = 1; face <= 13; face++)
      EXPECT_EQ(deck[colour * 13 + face - 1], (colour << 4) | face);
  EXPECT_EQ(deck[52], 0x4E);
  EXPECT_EQ(deck[53], 0x4F);
  EXPECT_EQ(std::memcmp(CGameLogic::m_cbCardData, CGameLogicS::m_cbCardData, FULL_COUNT), 0);
}

TEST(RulesCardModel, GoodCardTable) {
  const BYTE* good = CGameLogicS::m_cbGoodcardData;
  const Cards head(good, good + 10);
  // The 38 entries checked here come in three bands: aces, 2s and jokers (10), then 7 to 9 (12),
  // then ten to king (16). Faces 3 to 6 are absent, and the offsets 10 and 22 are the band starts.
  EXPECT_EQ(HexText(head), "01 02 11 12 21 22 31 32 4E 4F");
  EXPECT_EQ(HexText(good + 10, 12), "07 08 09 17 18 19 27 28 29 37 38 39");
  EXPECT_EQ(HexText(good + 22, 16), "0A 0B 0C 0D 1A 1B 1C 1D 2A 2B 2C 2D 3A 3B 3C 3D");
}

TYPED_TEST(RulesCardModelTest, SortByValueAndByCount) {
  struct Row {
    Cards input;
    BYTE mode;
    Cards expected;
  };
  // Cards of equal logic value fall back to the byte, higher first, so the aces come out as 31,
  // 21, 01. By count, the three 5s precede the pair of 9s and the single queen although their
  // value is the lowest.
  const Row rows[] = {
      {{0x03, 0x4F, 0x21, 0x01, 0x31, 0x02}, SORT_BY_VALUE, {0x4F, 0x02, 0x31, 0x21, 0x01, 0x03}},
      {{0x05, 0x15, 0x25, 0x09, 0x19, 0x0C}, SORT_BY_COUNT, {0x25, 0x15, 0x05, 0x19, 0x09, 0x0C}},
      // Fours before triples before pairs before singles, each group descending.
      {{0x03, 0x13, 0x23, 0x33, 0x0A, 0x1A, 0x2A, 0x4E, 0x07, 0x17},
       SORT_BY_COUNT,
       {0x33, 0x23, 0x13, 0x03, 0x2A, 0x1A, 0x0A, 0x17, 0x07, 0x4E}},
      // Any mode other than by count stops after the value sort.
      {{0x05, 0x15, 0x25, 0x09, 0x19, 0x0C}, 7, {0x0C, 0x19, 0x09, 0x25, 0x15, 0x05}},
      {{0x4E, 0x4F}, SORT_BY_VALUE, {0x4F, 0x4E}},
      {{0x12}, SORT_BY_COUNT, {0x12}},
  };
  for (const Row& r : rows) {
    Cards cards = r.input;
    TypeParam::SortCardList(cards.data(), static_cast<BYTE>(cards.size()), r.mode);
    EXPECT_EQ(HexText(cards), HexText(r.expected)) << "input " << HexText(r.input);
  }
}

TYPED_TEST(RulesCardModelTest, SortRefusesCountsAboveTwentyAndKeepsForeignRuns) {
  BYTE cards[24];
  // The bytes rise from 1 to 24, so a descending sort would have to move some of them; an
  // unchanged buffer therefore proves that the call did nothing.
  for (int i = 0; i < 24; i++) cards[i] = static_cast<BYTE>(i + 1);
  BYTE before[24];
  std::memcpy(before, cards, sizeof cards);
  TypeParam::SortCardList(cards, 21, SORT_BY_VALUE);
  EXPECT_EQ(std::memcmp(cards, before, sizeof cards), 0);

  // Five cards of logic value 14 (four aces and the foreign byte 0x0E): regrouping by
  // count must not lose them.
  Cards odd = {0x0E, 0x05, 0x01, 0x11, 0x15, 0x21, 0x31, 0x07};
  // A run of five matches none of the group sizes one to four. The expected order has the pair of
  // 5s, then the single 7, and the five cards of value 14 at the end, still descending by byte.
  TypeParam::SortCardList(odd.data(), static_cast<BYTE>(odd.size()), SORT_BY_COUNT);
  // The sorted copy shows that no card was lost or doubled, whatever the order; the check after it
  // then fixes the exact order.
  Cards sorted = odd;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(HexText(sorted), "01 05 07 0E 11 15 21 31");
  EXPECT_EQ(HexText(odd), "15 05 07 31 21 11 0E 01");
}

TYPED_TEST(RulesCardModelTest, BlockAnalysis) {
  tagAnalyseResult a;
  // The hand goes in already ordered by value, with equal values side by side.
  const Cards hand = {0x2D, 0x1D, 0x0D, 0x3C, 0x1C, 0x0B};
  TypeParam::AnalysebCardData(hand.data(), 6, a);
  EXPECT_EQ(a.cbFourCount, 0);
  EXPECT_EQ(a.cbThreeCount, 1);
  EXPECT_EQ(a.cbDoubleCount, 1);
  EXPECT_EQ(a.cbSingleCount, 1);
  EXPECT_EQ(HexText(a.cbThreeCardData, 3), "2D 1D 0D");
  EXPECT_EQ(HexText(a.cbDoubleCardData, 2), "3C 1C");
  EXPECT_EQ(a.cbSingleCardData[0], 0x0B);

  const Cards fours = SortedCards("2 2 2 2 A K K K K 9 9 5 5 3");
  TypeParam::AnalysebCardData(fours.data(), static_cast<BYTE>(fours.size()), a);
  // The count is in groups while the data array holds cards, so two fours fill eight slots. The
  // same record is used for both hands, so this call must replace the earlier results.
  EXPECT_EQ(a.cbFourCount, 2);
  EXPECT_EQ(FaceText(a.cbFourCardData, 8), "2 2 2 2 K K K K");
  EXPECT_EQ(FaceText(a.cbDoubleCardData, 4), "9 9 5 5");
  EXPECT_EQ(FaceText(a.cbSingleCardData, 2), "A 3");
  EXPECT_EQ(a.cbSingleCardData[2], 0);  // untouched slots stay zero
}

TEST(RulesCardModel, AnalysisFlagOfTheTableClass) {
  tagAnalyseResult a;
  // One slot more than MAX_COUNT lets the refused call further down pass MAX_COUNT + 1 with real
  // bytes behind it.
  BYTE cards[MAX_COUNT + 1];
  for (int i = 0; i <= MAX_COUNT; i++) cards[i] = CGameLogic::m_cbCardData[i];
  CGameLogicS::SortCardList(cards, MAX_COUNT, SORT_BY_VALUE);
  EXPECT_TRUE(CGameLogicS::AnalysebCardData(cards, MAX_COUNT, a));
  EXPECT_EQ(a.cbDoubleCount, 7);  // the first 20 table entries: faces 1..7 twice, 8..K once
  EXPECT_EQ(a.cbSingleCount, 6);
  // A count above the work area is refused with an empty record.
  std::memset(&a, 0xAB, sizeof a);
  EXPECT_FALSE(CGameLogicS::AnalysebCardData(cards, MAX_COUNT + 1, a));
  tagAnalyseResult empty = {};
  EXPECT_EQ(std::memcmp(&a, &empty, sizeof a), 0);
}

TEST(RulesCardModel, BlockRowsAndDistribution) {
  CGameLogic logic;
  const Cards hand = SortedCards("BJ 2 2 2 2 K K K 9 9 3");
  tagAnalyseCardResult rows;
  logic.AnalysebCardData(hand.data(), static_cast<BYTE>(hand.size()), rows);
  // The row index is the group size minus one: BJ and 3 are in row 0, the 9s in row 1, the kings
  // in row 2 and the 2s in row 3.
  EXPECT_EQ(rows.cbBlockCount[0], 2);
  EXPECT_EQ(rows.cbBlockCount[1], 1);
  EXPECT_EQ(rows.cbBlockCount[2], 1);
  EXPECT_EQ(rows.cbBlockCount[3], 1);
  EXPECT_EQ(FaceText(rows.cbBlockCardData[0], 2), "BJ 3");
  EXPECT_EQ(FaceText(rows.cbBlockCardData[2], 3), "K K K");
  EXPECT_EQ(FaceText(rows.cbBlockCardData[3], 4), "2 2 2 2");

  tagDistributing d;
  const Cards mixed = {0x4F, 0x4E, 0x02, 0x12, 0x32, 0x0D, 0x00, 0x0E, 0x50, 0xFF, 0x40};
  logic.AnalysebDistributing(mixed.data(), static_cast<BYTE>(mixed.size()), d);
  EXPECT_EQ(d.cbCardCount, 6);  // the empty slot and the foreign bytes are not counted
  // The first index is the face minus one and the second the colour, with column 5 holding the
  // total. The 2s 0x02, 0x12 and 0x32 mark columns 0, 1 and 3 of row 1, leave column 2 at zero and
  // sum to 3.
  EXPECT_EQ(d.cbDistributing[1][5], 3);
  EXPECT_EQ(d.cbDistributing[1][0], 1);
  EXPECT_EQ(d.cbDistributing[1][1], 1);
  EXPECT_EQ(d.cbDistributing[1][2], 0);
  EXPECT_EQ(d.cbDistributing[1][3], 1);
  EXPECT_EQ(d.cbDistributing[12][5], 1);
  EXPECT_EQ(d.cbDistributing[13][4], 1);
  EXPECT_EQ(d.cbDistributing[14][4], 1);
  EXPECT_EQ(d.cbDistributing[14][5], 1);

  // The arguments are the zero-based row and the colour: row 0, colour 3 becomes (3 << 4) | 1 =
  // 0x31.
  EXPECT_EQ(CGameLogic::MakeCardData(0, 3), 0x31);
  EXPECT_EQ(CGameLogic::MakeCardData(12, 0), 0x0D);
  EXPECT_EQ(CGameLogic::MakeCardData(13, 4), 0x4E);
}

TEST(RulesCardModel, RemoveCardIsAllOrNothing) {
  struct Row {
    const char* name;
    Cards remove;
    Cards hand;
    bool client, table;  // expected result per class
    Cards rest;          // hand front after a successful removal
  };
  // Matching is by the whole byte, so 0x15 does not stand in for a second 0x05. The first row
  // finds one of its two cards and must still leave the hand as it was.
  const Row rows[] = {
      {"missing twin", {0x05, 0x05}, {0x15, 0x05, 0x03}, false, false, {}},
      {"one of two", {0x05}, {0x15, 0x05, 0x05, 0x03}, true, true, {0x15, 0x05, 0x03}},
      {"order kept", {0x4F, 0x03}, {0x4F, 0x32, 0x03, 0x0A}, true, true, {0x32, 0x0A}},
      {"absent card", {0x09}, {0x4F, 0x32}, false, false, {}},
      {"more than held", {0x03, 0x04, 0x05}, {0x03, 0x04}, false, false, {}},
      {"nothing", {}, {0x03, 0x04}, true, true, {0x03, 0x04}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    for (int cls = 0; cls < 2; cls++) {
      Cards hand = r.hand;
      hand.push_back(0x77);  // a sentinel past the count stays
      bool ok = cls == 0
                    ? CGameLogic::RemoveCard(r.remove.data(), static_cast<BYTE>(r.remove.size()),
                                             hand.data(), static_cast<BYTE>(r.hand.size()))
                    : CGameLogicS::RemoveCard(r.remove.data(), static_cast<BYTE>(r.remove.size()),
                                              hand.data(), static_cast<BYTE>(r.hand.size()));
      EXPECT_EQ(ok, cls == 0 ? r.client : r.table) << "class " << cls;
      EXPECT_EQ(hand.back(), 0x77);
      hand.pop_back();
      // After a success just the front of the hand is compared, because the bytes behind the
      // remaining cards are left open by this test.
      if (!ok)
        EXPECT_EQ(HexText(hand), HexText(r.hand)) << "untouched";
      else
        EXPECT_EQ(HexText(hand.data(), r.rest.size()), HexText(r.rest));
    }
  }
}

TEST(RulesCardModel, RemoveCardLimitsDifferByClass) {
  // The client refuses hands above 20 cards; the table removes from a whole deck.
  BYTE deck[FULL_COUNT];
  std::memcpy(deck, CGameLogicS::m_cbCardData, FULL_COUNT);
  // The two cards are the last and the first of the deck, so the removal has to close a gap at the
  // front and shorten the end: 54 - 2 = 52 cards, with 0x4E moving to index 51.
  const BYTE remove[] = {0x4F, 0x01};
  EXPECT_FALSE(CGameLogic::RemoveCard(remove, 2, deck, 21));
  EXPECT_EQ(std::memcmp(deck, CGameLogicS::m_cbCardData, FULL_COUNT), 0);
  EXPECT_TRUE(CGameLogicS::RemoveCard(remove, 2, deck, FULL_COUNT));
  EXPECT_EQ(deck[0], 0x02);
  EXPECT_EQ(deck[51], 0x4E);
  BYTE big[60] = {};
  EXPECT_FALSE(CGameLogicS::RemoveCard(remove, 2, big, 55));
}

TYPED_TEST(RulesCardModelTest, ShuffleDrawsFromTheTableWithTheGenerator) {
  // n = 17: distinct cards, all from the first 17 table entries.
  CRandom48 Random(12345);
  // Two spare bytes keep even the refused request for 55 cards inside the buffer, should it be
  // written.
  BYTE buffer[FULL_COUNT + 2];
  std::memset(buffer, 0xEE, sizeof buffer);
  TypeParam::RandCardList(Random, buffer, 17);
  std::set<BYTE> drawn(buffer, buffer + 17);
  EXPECT_EQ(drawn.size(), 17u);
  EXPECT_EQ(drawn, std::set<BYTE>(TypeParam::m_cbCardData, TypeParam::m_cbCardData + 17));
  EXPECT_EQ(buffer[17], 0xEE);

  // n = 54 with a seed: a permutation of the deck, reproduced by the same seed and equal to
  // the draw-and-refill walk over the C library's lrand48 from the same seed.
  Random.Seed(2024);
  TypeParam::RandCardList(Random, buffer, FULL_COUNT);
  std::set<BYTE> all(buffer, buffer + FULL_COUNT);
  EXPECT_EQ(all.size(), 54u);
  // The C library generator is global state, so it is seeded right before the walk that uses it.
  srand48(2024);
  BYTE pool[FULL_COUNT], expected[FULL_COUNT];
  std::memcpy(pool, TypeParam::m_cbCardData, FULL_COUNT);
  // Each step draws from the cards still in the pool and refills the gap with the last of them. If
  // the first draw gives 10, pool[10] is dealt and pool[53] takes its place, and the next draw is
  // modulo 53. One extra or missing draw in RandCardList would shift the cards that follow.
  for (int i = 0; i < FULL_COUNT; i++) {
    BYTE r = static_cast<BYTE>(lrand48() % (FULL_COUNT - i));
    expected[i] = pool[r];
    pool[r] = pool[FULL_COUNT - 1 - i];
  }
  EXPECT_EQ(HexText(buffer, FULL_COUNT), HexText(expected, FULL_COUNT));

  // More than a deck is refused.
  std::memset(buffer, 0xEE, sizeof buffer);
  TypeParam::RandCardList(Random, buffer, FULL_COUNT + 1);
  EXPECT_EQ(buffer[0], 0xEE);
}

}  // namespace
