// Small card-list helpers shared by the play enumeration and the play-out search (internal
// to the rules library). Lists are card bytes with a separate count.
#pragma once

#include <cstdint>

#include "rules/PlayEnumerator.h"

namespace enumutil {

inline BYTE LV(BYTE cbCard) { return CPlayEnumerator::GetCardLogicValue(cbCard); }
inline BYTE Face(BYTE cbCard) { return cbCard & MASK_VALUE; }
inline bool IsJokerCard(BYTE cbCard) {
  return cbCard == CARD_SMALL_JOKER || cbCard == CARD_BIG_JOKER;
}

// Takes cards out of a list (first equal byte each), keeping the order; lowers the count.
inline void TakeOut(const BYTE* pRemove, BYTE cbRemoveCount, BYTE* pList, BYTE& cbListCount) {
  if (CPlayEnumerator::RemoveCard(pRemove, cbRemoveCount, pList, cbListCount))
    cbListCount -= cbRemoveCount;
}

// A copy of a list with cards taken out as TakeOut does; returns the copy's count.
inline BYTE CopyWithout(const BYTE* pList, BYTE cbListCount, const BYTE* pRemove,
                        BYTE cbRemoveCount, BYTE* pOut) {
  BYTE cbCount = cbListCount;
  CopyCards(pOut, pList, cbListCount);
  TakeOut(pRemove, cbRemoveCount, pOut, cbCount);
  return cbCount;
}

// Length of the group of equal logic values starting at i.
inline BYTE GroupSize(const BYTE* pList, BYTE cbCount, BYTE i) {
  BYTE n = 1;
  while (i + n < cbCount && LV(pList[i + n]) == LV(pList[i])) n++;
  return n;
}

// Index of the first card of value at most an ace, or cbCount when there is none.
inline BYTE FirstBelowTwo(const BYTE* pList, BYTE cbCount) {
  BYTE i = 0;
  while (i < cbCount && LV(pList[i]) > LOGIC_ACE) i++;
  return i;
}

// A sorted copy of a hand (at most MAX_COUNT cards; more are cut off).
inline BYTE SortedCopy(const BYTE* pCards, BYTE cbCount, BYTE cbOut[MAX_COUNT]) {
  if (cbCount > MAX_COUNT) cbCount = MAX_COUNT;
  CopyCards(cbOut, pCards, cbCount);
  CPlayEnumerator::SortCardList(cbOut, cbCount, SORT_BY_VALUE);
  return cbCount;
}

inline bool HasFace(const BYTE* pCards, BYTE cbCount, BYTE cbFace) {
  for (BYTE i = 0; i < cbCount; i++) {
    if (Face(pCards[i]) == cbFace) return true;
  }
  return false;
}

// True when the list is in the value order of SortCardList (descending logic value, ties
// by descending byte), so that sorting it would leave it as it is.
inline bool IsSortedByValue(const BYTE* pList, BYTE cbCount) {
  for (BYTE i = 1; i < cbCount; i++) {
    const BYTE cbPrev = LV(pList[i - 1]), cbValue = LV(pList[i]);
    if (cbPrev < cbValue || (cbPrev == cbValue && pList[i - 1] < pList[i])) return false;
  }
  return true;
}

// The bit of a card in a card set: colours 0..3 faces 1..13 are bits 0..51, the small and
// the big joker 52 and 53; -1 for a byte that is no card. Looked up: card sets are made for
// every candidate of every node of the play-out search.
namespace detail {
struct tagCardBits {
  signed char nBit[256];
  constexpr tagCardBits() : nBit() {
    for (int i = 0; i < 256; i++) {
      const int nColor = i >> 4, nFace = i & MASK_VALUE;
      nBit[i] = static_cast<signed char>(
          nColor <= 3 && nFace >= 1 && nFace <= 13 ? nColor * 13 + nFace - 1 : -1);
    }
    nBit[CARD_SMALL_JOKER] = 52;
    nBit[CARD_BIG_JOKER] = 53;
  }
};
inline constexpr tagCardBits kCardBits{};
}  // namespace detail

inline int CardBit(BYTE cbCard) { return detail::kCardBits.nBit[cbCard]; }

// A list of distinct cards as a card set; false when a byte is no card or comes twice
// (such a list has no set that stands for it).
inline bool CardSet(const BYTE* pCards, BYTE cbCount, std::uint64_t& nSet) {
  nSet = 0;
  for (BYTE i = 0; i < cbCount; i++) {
    const int nBit = CardBit(pCards[i]);
    if (nBit < 0) return false;
    const std::uint64_t nMask = std::uint64_t{1} << nBit;
    if (nSet & nMask) return false;
    nSet |= nMask;
  }
  return true;
}

}  // namespace enumutil
