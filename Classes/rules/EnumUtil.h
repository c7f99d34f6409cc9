// Small card-list helpers shared by the play enumeration and the play-out search (internal
// to the rules library). Lists are card bytes with a separate count.
#pragma once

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

}  // namespace enumutil
