// Small card-list helpers shared by the play enumeration and the play-out search (internal
// to the rules library). Lists are card bytes with a separate count.
#pragma once

#include <cstdint>

#include "rules/PlayEnumerator.h"

namespace enumutil {

inline BYTE LV(BYTE cbCard) { return CPlayEnumerator::GetCardLogicValue(cbCard); }
inline BYTE Face(BYTE cbCard) { return cbCard & MASK_VALUE; }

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
// the big joker 52 and 53; -1 for a byte that is no card.
inline int CardBit(BYTE cbCard) {
  if (cbCard == CARD_SMALL_JOKER) return 52;
  if (cbCard == CARD_BIG_JOKER) return 53;
  const BYTE cbColor = cbCard >> 4, cbFace = Face(cbCard);
  if (cbColor > 3 || cbFace < 1 || cbFace > 13) return -1;
  return cbColor * 13 + cbFace - 1;
}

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
