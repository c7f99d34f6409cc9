// The card model shared by both rule classes: the card byte, logic values, the deck
// table, sorting, block analysis, card removal, the shuffle, card types and comparison.
//
// CGameLogic (game client) and CGameLogicS (table and robot seats, through the robots'
// CPlayEnumerator) derive from CCardLogic<Variant>; a variant struct lists, in one place,
// what the two classes do differently. Everything here is a pure function of its
// arguments (the shuffle draws from the generator it is given) and never allocates.
#pragma once

#include <cstdint>

#include "common/GameTypes.h"  // BYTE, WORD, chairs and the fixed sizes of the game
#include "common/Random48.h"

// ---- The card byte ---------------------------------------------------------------------
//
//   bit  7 6 5 4 | 3 2 1 0
//        colour  | face
//
//   colour  0..3  the four suits, 4 the two jokers            (card & 0xF0) >> 4
//   face    1 ace .. 13 king; 14 small joker, 15 big joker    (card & 0x0F)
//
// 0x4E is the small joker, 0x4F the big joker. Byte 0 marks an empty slot in fixed-size
// card arrays; counts travel separately.

inline constexpr BYTE MASK_COLOR = 0xF0;
inline constexpr BYTE MASK_VALUE = 0x0F;

inline constexpr BYTE CARD_SMALL_JOKER = 0x4E;
inline constexpr BYTE CARD_BIG_JOKER = 0x4F;

// Logic values of the ranks that the rules treat specially.
inline constexpr BYTE LOGIC_ACE = 14;  // highest value a run may hold
inline constexpr BYTE LOGIC_TWO = 15;  // highest value of a same-value block
inline constexpr BYTE LOGIC_SMALL_JOKER = 16;
inline constexpr BYTE LOGIC_BIG_JOKER = 17;

// Sort modes of SortCardList.
inline constexpr BYTE SORT_BY_VALUE = 0;
inline constexpr BYTE SORT_BY_COUNT = 1;

// Card types; the values also index per-type candidate arrays.
inline constexpr BYTE CT_INVALID = 0;
inline constexpr BYTE CT_SINGLE = 1;
inline constexpr BYTE CT_PAIR = 2;
inline constexpr BYTE CT_TRIPLE = 3;
inline constexpr BYTE CT_SINGLE_RUN = 4;
inline constexpr BYTE CT_PAIR_RUN = 5;
inline constexpr BYTE CT_TRIPLE_RUN = 6;
inline constexpr BYTE CT_TRIPLE_WITH_SINGLE = 7;
inline constexpr BYTE CT_TRIPLE_WITH_PAIR = 8;
inline constexpr BYTE CT_FOUR_WITH_TWO = 9;
inline constexpr BYTE CT_FOUR_WITH_TWO_PAIRS = 10;
inline constexpr BYTE CT_BOMB = 11;
inline constexpr BYTE CT_ROCKET = 12;

// Block analysis of a list sorted by value: blocks of four, three, two equal logic values
// and the singles, each in input order (so the first block of a size is the highest).
struct tagAnalyseResult {
  BYTE cbFourCount;
  BYTE cbThreeCount;
  BYTE cbDoubleCount;
  BYTE cbSingleCount;
  BYTE cbFourCardData[MAX_COUNT];    // block i at 4i
  BYTE cbThreeCardData[MAX_COUNT];   // block i at 3i
  BYTE cbDoubleCardData[MAX_COUNT];  // block i at 2i
  BYTE cbSingleCardData[MAX_COUNT];
};

// One chosen play: a count (0 means pass) and its cards.
struct tagOutCardResult {
  BYTE cbCardCount;
  BYTE cbResultCard[MAX_COUNT];
};

// Copies n card bytes; nothing (and no pointer use) for n == 0.
inline void CopyCards(BYTE* pDest, const BYTE* pSource, unsigned n) {
  for (unsigned i = 0; i < n; i++) pDest[i] = pSource[i];
}

// What differs between the client's and the table's rules.
struct CClientRules {
  static constexpr bool kBombBeatsRocket = true;       // the client accepts a bomb on a rocket
  static constexpr BYTE kRemoveHandLimit = MAX_COUNT;  // RemoveCard refuses larger hands
  static constexpr bool kRemoveNeedsEnough = false;    // ... and does not compare the counts
};
struct CTableRules {
  static constexpr bool kBombBeatsRocket = false;       // nothing beats the rocket on the table
  static constexpr BYTE kRemoveHandLimit = FULL_COUNT;  // removes from lists up to a whole deck
  static constexpr bool kRemoveNeedsEnough = true;      // refuses removing more than it holds
};

// Logic value of every byte, looked up by GetCardLogicValue: the rules read it in their
// innermost loops (sorting, grouping), where one load beats the branches of the formula.
namespace card_detail {
constexpr BYTE LogicValueOf(BYTE cbCardData) {
  BYTE cbColor = cbCardData & MASK_COLOR;
  BYTE cbValue = cbCardData & MASK_VALUE;
  if (cbColor == 0x40) return static_cast<BYTE>(cbValue + 2);
  return cbValue <= 2 ? static_cast<BYTE>(cbValue + 13) : cbValue;
}
struct tagLogicValueTable {
  BYTE cbValue[256];
  constexpr tagLogicValueTable() : cbValue() {
    for (int i = 0; i < 256; i++) cbValue[i] = LogicValueOf(static_cast<BYTE>(i));
  }
};
inline constexpr tagLogicValueTable kLogicValues{};
}  // namespace card_detail

template <class Variant>
class CCardLogic {
 public:
  // The whole deck: colour 0 ace..king, colours 1, 2, 3 likewise, small joker, big joker.
  static const BYTE m_cbCardData[FULL_COUNT];

  // ---- Card byte -----------------------------------------------------------------------

  // Rank used by every comparison: 3..13 for 3..king, 14 ace, 15 two, 16 and 17 jokers.
  // Defined for every byte (2..17); a face of 0 yields 13.
  static constexpr BYTE GetCardLogicValue(BYTE cbCardData) {
    return card_detail::kLogicValues.cbValue[cbCardData];
  }

  // True for the two jokers and for faces 1..13 of colours 0..3.
  static constexpr bool IsValidCard(BYTE cbCardData) {
    if (cbCardData == CARD_SMALL_JOKER || cbCardData == CARD_BIG_JOKER) return true;
    BYTE cbValue = cbCardData & MASK_VALUE;
    return cbValue >= 1 && cbValue <= 13 && (cbCardData & MASK_COLOR) <= 0x30;
  }

  // ---- Hand analysis -------------------------------------------------------------------

  // Sorts in place: descending logic value, ties by descending byte (higher colour first).
  // SORT_BY_COUNT then regroups as fours, triples, pairs, singles. Counts above
  // MAX_COUNT are refused (list untouched).
  static void SortCardList(BYTE cbCardData[], BYTE cbCardCount, BYTE cbSortType);

  // Block analysis of a list sorted by value. Result zeroed first; false (and an empty
  // result) for a count above MAX_COUNT. Runs longer than 4 are not stored.
  static bool AnalysebCardData(const BYTE cbCardData[], BYTE cbCardCount,
                               tagAnalyseResult& AnalyseResult);

  // All-or-nothing removal of cbRemoveCount cards from a hand, first equal byte each;
  // the survivors move to the front in order. The caller lowers its count.
  static bool RemoveCard(const BYTE cbRemoveCard[], BYTE cbRemoveCount, BYTE cbCardData[],
                         BYTE cbCardCount);

  // Deals cbBufferCount (at most FULL_COUNT) cards drawn with Random from the first
  // cbBufferCount entries of the deck table. Larger counts are refused (nothing written).
  static void RandCardList(CRandom48& Random, BYTE cbCardBuffer[], BYTE cbBufferCount);

  // Sorts a list of up to FULL_COUNT cards into the SortCardList value order (larger
  // lists are left alone); used where decks rather than hands are analysed.
  static void SortDeckByValue(BYTE cbCardData[], BYTE cbCardCount);

  // The cards of every single run found greedily in the list (any order, at most
  // FULL_COUNT cards): from the first card below a 2, a run grows through cards one value
  // lower (equal values skipped) and restarts at any other card; each run of five or more
  // is moved to the output and the search starts over, while more than four cards remain.
  // pOutCard must hold cbCardCount bytes; cbOutCount is the number written.
  static void GetAllLineCard(const BYTE cbCardData[], BYTE cbCardCount, BYTE pOutCard[],
                             BYTE& cbOutCount);

  // ---- Types and comparison ------------------------------------------------------------

  // Card type of a list sorted by value; CT_INVALID for counts above MAX_COUNT.
  static BYTE GetCardType(const BYTE cbCardData[], BYTE cbCardCount);

  // True when the next play (sorted) beats the first play (sorted) on the table.
  static bool CompareCard(const BYTE cbFirstCard[], const BYTE cbNextCard[], BYTE cbFirstCount,
                          BYTE cbNextCount);

 protected:
  CCardLogic() = default;
  ~CCardLogic() = default;

  // Value a play of type cbCardType is compared by: the highest four for the four-with
  // types, the highest triple or four for the triple-with types, else the first card.
  static BYTE GetPlayValue(const BYTE cbCardData[], BYTE cbCardType,
                           const tagAnalyseResult& AnalyseResult);
};

extern template class CCardLogic<CClientRules>;
extern template class CCardLogic<CTableRules>;
