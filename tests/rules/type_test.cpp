// Card types and comparison, for both rule classes.
#include <gtest/gtest.h>

#include "tests/rules/CardText.h"

namespace {

// Both sides of the EveryShape checks pass through this, so a failure prints type names instead of
// numbers. The table is indexed by the type's value: its order must follow the CT_ constants, with
// CT_ROCKET last.
const char* TypeName(BYTE type) {
  static const char* kNames[] = {"INVALID",
                                 "SINGLE",
                                 "PAIR",
                                 "TRIPLE",
                                 "SINGLE_RUN",
                                 "PAIR_RUN",
                                 "TRIPLE_RUN",
                                 "TRIPLE_WITH_SINGLE",
                                 "TRIPLE_WITH_PAIR",
                                 "FOUR_WITH_TWO",
                                 "FOUR_WITH_TWO_PAIRS",
                                 "BOMB",
                                 "ROCKET"};
  // The bound keeps a value past CT_ROCKET from reading beyond the table. A constant added below
  // CT_ROCKET needs its name here too, or the last index runs one past the end.
  return type <= CT_ROCKET ? kNames[type] : "?";
}

// One expectation per row serves both classes, so a type rule changed in one of them alone fails
// here.
TEST(RulesCardType, EveryShape) {
  struct Row {
    const char* cards;
    BYTE type;
  };
  // Size settles how attachments are read: two triples in eight cards carry singles, so 9 9 counts
  // as two of them, while ten cards need two pairs. A four may lend three cards to a run: 4 4 4 4
  // 3 3 3 9 is 3 3 3 4 4 4 with 4 and 9 attached, but 6 6 6 6 leaves no neighbour for 3 3 3. A 2
  // ends no plain triple run (A A A 2 2 2 is invalid), yet with a four among them the rows expect
  // aces and 2s to join.
  const Row rows[] = {
      {"", CT_INVALID},
      {"3", CT_SINGLE},
      {"BJ", CT_SINGLE},
      {"3 3", CT_PAIR},
      {"2 2", CT_PAIR},
      {"3 4", CT_INVALID},
      {"SJ BJ", CT_ROCKET},  // sorted to BJ SJ
      {"3 3 3", CT_TRIPLE},
      {"2 2 2", CT_TRIPLE},
      // single runs
      {"3 4 5 6 7", CT_SINGLE_RUN},
      {"T J Q K A", CT_SINGLE_RUN},
      {"3 4 5 6 7 8 9 T J Q K A", CT_SINGLE_RUN},
      {"J Q K A 2", CT_INVALID},
      {"3 4 5 6", CT_INVALID},
      {"3 4 5 6 8", CT_INVALID},
      {"K A 2 SJ BJ", CT_INVALID},
      // pair runs
      {"3 3 4 4", CT_INVALID},
      {"3 3 4 4 5 5", CT_PAIR_RUN},
      {"3 3 4 4 5 5 6 6 7 7 8 8 9 9 T T J J Q Q", CT_PAIR_RUN},
      {"K K A A 2 2", CT_INVALID},
      {"3 3 4 4 6 6", CT_INVALID},
      {"3 3 4 4 5 5 6", CT_INVALID},
      // triples with and without attachments
      {"3 3 3 4", CT_TRIPLE_WITH_SINGLE},
      {"2 2 2 3", CT_TRIPLE_WITH_SINGLE},
      {"3 3 3 4 5", CT_INVALID},
      {"3 3 3 4 4", CT_TRIPLE_WITH_PAIR},
      {"3 3 3 4 4 4", CT_TRIPLE_RUN},
      {"A A A 2 2 2", CT_INVALID},
      {"3 3 3 5 5 5", CT_INVALID},
      {"3 3 3 4 4 4 SJ BJ", CT_TRIPLE_WITH_SINGLE},
      {"3 3 3 4 4 4 9 9", CT_TRIPLE_WITH_SINGLE},
      {"3 3 3 4 4 4 5 5 6 6", CT_TRIPLE_WITH_PAIR},
      {"3 3 3 4 4 4 5 6 7 8", CT_INVALID},
      {"K K K A A A 3 4", CT_TRIPLE_WITH_SINGLE},
      {"A A A 2 2 2 3 4", CT_INVALID},
      {"3 3 3 4 4 4 5 5 5 7 7 7", CT_INVALID},  // four triples, not consecutive
      {"3 3 3 4 4 4 5 5 5 6 6 6", CT_TRIPLE_RUN},
      // fours standing in for triples
      {"3 3 3 3 4 4 4 4", CT_TRIPLE_WITH_SINGLE},
      {"A A A A 2 2 2 2", CT_TRIPLE_WITH_SINGLE},
      {"3 3 3 3 5 5 5 5", CT_FOUR_WITH_TWO_PAIRS},
      {"4 4 4 4 3 3 3 9", CT_TRIPLE_WITH_SINGLE},
      {"6 6 6 6 3 3 3 9", CT_INVALID},
      {"A A A A 2 2 2 3", CT_TRIPLE_WITH_SINGLE},
      {"2 2 2 2 A A A 3", CT_TRIPLE_WITH_SINGLE},
      {"3 3 3 3 4 4 4 4 5 5 5 9", CT_TRIPLE_WITH_SINGLE},  // triple above the fours
      {"3 3 3 3 5 5 5 5 4 4 4 9", CT_TRIPLE_WITH_SINGLE},  // between
      {"4 4 4 4 5 5 5 5 3 3 3 9", CT_TRIPLE_WITH_SINGLE},  // below
      {"3 3 3 3 5 5 5 5 7 7 7 9", CT_INVALID},
      {"3 3 3 3 4 4 4 5 5 5 9 9", CT_TRIPLE_WITH_SINGLE},
      {"3 3 3 4 4 4 6 6 6 6 9 9", CT_INVALID},
      {"3 3 3 3 4 4 4 4 5 5 5 5", CT_TRIPLE_WITH_SINGLE},
      {"3 3 3 3 4 4 4 4 6 6 6 6", CT_INVALID},
      {"5 5 5 5 3 3 3 4", CT_INVALID},
      // fours
      {"5 5 5 5", CT_BOMB},
      {"2 2 2 2", CT_BOMB},
      {"5 5 5 5 3 4", CT_FOUR_WITH_TWO},
      {"5 5 5 5 3 3", CT_FOUR_WITH_TWO},
      {"5 5 5 5 SJ BJ", CT_FOUR_WITH_TWO},
      {"5 5 5 5 3 3 4 4", CT_FOUR_WITH_TWO_PAIRS},
      {"5 5 5 5 3 4 6", CT_INVALID},
      {"5 5 5 5 3 3 4", CT_INVALID},
      {"5 5 5 5 3 3 3", CT_INVALID},
      {"5 5 5 5 3 4 6 7", CT_INVALID},
  };
  for (const Row& r : rows) {
    // GetCardType expects sorted cards, so rows may list theirs in any order. The empty row
    // arrives with count 0.
    Cards cards = SortedCards(r.cards);
    BYTE count = static_cast<BYTE>(cards.size());
    EXPECT_STREQ(TypeName(CGameLogic::GetCardType(cards.data(), count)), TypeName(r.type))
        << "client: " << r.cards;
    EXPECT_STREQ(TypeName(CGameLogicS::GetCardType(cards.data(), count)), TypeName(r.type))
        << "table: " << r.cards;
  }
}

TEST(RulesCardType, OnlyTheSortedRocketAndNoCountAboveTwenty) {
  // The two jokers in the reverse of sorted order: GetCardType does not sort for its caller, so
  // the pair that is a rocket in EveryShape is no type here.
  const BYTE unsorted[] = {0x4E, 0x4F};
  EXPECT_EQ(CGameLogic::GetCardType(unsorted, 2), CT_INVALID);
  EXPECT_EQ(CGameLogicS::GetCardType(unsorted, 2), CT_INVALID);

  // 21 cards of one long single run cannot exist; a count above the work area is refused
  // whatever the bytes.
  BYTE many[32] = {};
  for (int i = 0; i < 32; i++) many[i] = static_cast<BYTE>(0x03 + (i % 10));
  EXPECT_EQ(CGameLogic::GetCardType(many, 21), CT_INVALID);
  // The count is larger than the 32-byte array, so it has to be refused before any card is read.
  EXPECT_EQ(CGameLogicS::GetCardType(many, 255), CT_INVALID);
  // The counts follow the order of the plays, so the 21 belongs to the second one, which is
  // refused as a winner.
  EXPECT_FALSE(CGameLogic::CompareCard(many, many, 1, 21));
}

TEST(RulesCardCompare, AcrossTypesCountsAndTheRocket) {
  struct Row {
    const char* first;
    const char* next;
    // Expected answers of CGameLogic and CGameLogicS, kept apart because they differ in one row, a
    // bomb played on the rocket.
    bool client, table;
  };
  // True means that next beats first. Attachments carry no weight: 9 9 9 4 4 holds against 5 5 5 K
  // K. Two fours read as four with two pairs count by the higher, so 3 3 3 3 5 5 5 5 loses to
  // sixes but not to fours. An empty first is no free lead: a single fails on it, though a bomb
  // still wins.
  const Row rows[] = {
      // same type and count: strictly higher wins
      {"3", "4", true, true},
      {"4", "4", false, false},
      {"4", "3", false, false},
      {"2", "SJ", true, true},
      {"SJ", "BJ", true, true},
      {"3 3", "4 4", true, true},
      {"3 3 3", "2 2 2", true, true},
      {"4 5 6 7 8", "5 6 7 8 9", true, true},
      {"3 3 4 4 5 5", "4 4 5 5 6 6", true, true},
      {"3 3 3 4 4 4", "4 4 4 5 5 5", true, true},
      // other type or count never wins
      {"3 3", "4", false, false},
      {"4 5 6 7 8", "3 4 5 6 7 8", false, false},
      {"3 4 5 6 7 8", "4 5 6 7 8", false, false},
      {"3 3 3 4", "4 4 4 5 5", false, false},
      // bombs and the rocket
      {"2", "3 3 3 3", true, true},
      {"3 3 3 4 4 4 5 5 5 6 7 8", "3 3 3 3", true, true},
      {"4 4 4 4", "5 5 5 5", true, true},
      {"5 5 5 5", "4 4 4 4", false, false},
      {"5 5 5 5", "2", false, false},
      {"2 2 2 2", "SJ BJ", true, true},
      {"3", "SJ BJ", true, true},
      {"SJ BJ", "2 2 2 2", true, false},  // the client lets a bomb on the rocket
      {"SJ BJ", "2", false, false},
      // value of the attached types
      {"3 3 3 3 4 4 4 4", "5 5 5 6 6 6 7 8", true, true},
      {"5 5 5 6 6 6 7 8", "3 3 3 3 4 4 4 4", false, false},
      {"3 3 3 3 4 4 4 4", "3 3 3 4 4 4 7 8", false, false},
      {"3 3 3 4 4", "5 5 5 3 3", true, true},
      {"9 9 9 4 4", "5 5 5 K K", false, false},
      {"5 5 5 5 3 4", "6 6 6 6 3 4", true, true},
      {"5 5 5 5 3 4", "4 4 4 4 K A", false, false},
      {"3 3 3 3 5 5 5 5", "6 6 6 6 3 3 4 4", true, true},
      {"3 3 3 3 5 5 5 5", "4 4 4 4 3 3 6 6", false, false},
      // invalid plays
      {"", "3", false, false},
      {"", "3 3 3 3", true, true},
      {"3", "3 4", false, false},
  };
  for (const Row& r : rows) {
    // Both plays are sorted, since the rocket is recognised in sorted order only.
    Cards first = SortedCards(r.first), next = SortedCards(r.next);
    BYTE fc = static_cast<BYTE>(first.size()), nc = static_cast<BYTE>(next.size());
    EXPECT_EQ(CGameLogic::CompareCard(first.data(), next.data(), fc, nc), r.client)
        << "client: [" << r.first << "] then [" << r.next << "]";
    EXPECT_EQ(CGameLogicS::CompareCard(first.data(), next.data(), fc, nc), r.table)
        << "table: [" << r.first << "] then [" << r.next << "]";
  }
}

}  // namespace
