#include "rules/CardLogic.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Takes the given cards (each present) out of a list, keeping the order; lowers the count.
void RemoveCards(const BYTE* pRemove, BYTE cbRemoveCount, BYTE* pList, BYTE& cbListCount) {
  BYTE cbKept = 0;
  bool bTaken[FULL_COUNT] = {};
  for (BYTE i = 0; i < cbListCount; i++) {
    BYTE cbCard = pList[i];
    bool bRemove = false;
    for (BYTE j = 0; j < cbRemoveCount; j++) {
      if (!bTaken[j] && pRemove[j] == cbCard) {
        bTaken[j] = true;
        bRemove = true;
        break;
      }
    }
    if (!bRemove) pList[cbKept++] = cbCard;
  }
  cbListCount = cbKept;
}

// True when the three values are three consecutive values in any order.
bool AreConsecutive3(BYTE a, BYTE b, BYTE c) {
  BYTE lo = a, hi = a;
  if (b < lo) lo = b;
  if (c < lo) lo = c;
  if (b > hi) hi = b;
  if (c > hi) hi = c;
  return hi - lo == 2 && a != b && b != c && a != c;
}

// The sort key of every byte: logic value above, the byte itself below. Descending keys
// are the rules' value order (higher value first, ties by higher byte), a strict order on
// bytes, so any sort by it gives the one result; the byte is the key's low half.
struct tagSortKeyTable {
  std::uint16_t nKey[256];
  constexpr tagSortKeyTable() : nKey() {
    for (int i = 0; i < 256; i++)
      nKey[i] =
          static_cast<std::uint16_t>(card_detail::LogicValueOf(static_cast<BYTE>(i)) << 8 | i);
  }
};
constexpr tagSortKeyTable kSortKeys{};

// Sorts up to FULL_COUNT cards by descending key; one pass over a list that is sorted
// already (the common case: hands are kept sorted).
void SortByKey(BYTE* pCards, BYTE cbCount) {
  // Step 1. A sorted list is left as it is.
  BYTE cbSorted = 1;
  while (cbSorted < cbCount &&
         kSortKeys.nKey[pCards[cbSorted - 1]] >= kSortKeys.nKey[pCards[cbSorted]])
    cbSorted++;
  if (cbSorted >= cbCount) return;

  // Step 2. Insertion sort on the keys, the sorted prefix taken as it is.
  std::uint16_t nKeys[FULL_COUNT];
  for (BYTE i = 0; i < cbSorted; i++) nKeys[i] = kSortKeys.nKey[pCards[i]];
  for (BYTE i = cbSorted; i < cbCount; i++) {
    const std::uint16_t nKey = kSortKeys.nKey[pCards[i]];
    BYTE j = i;
    while (j > 0 && nKeys[j - 1] < nKey) {
      nKeys[j] = nKeys[j - 1];
      j--;
    }
    nKeys[j] = nKey;
  }
  for (BYTE i = 0; i < cbCount; i++) pCards[i] = static_cast<BYTE>(nKeys[i] & 0xFF);
}

}  // namespace

template <class Variant>
const BYTE CCardLogic<Variant>::m_cbCardData[FULL_COUNT] = {
    0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x11,
    0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x21, 0x22,
    0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x31, 0x32, 0x33,
    0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x4E, 0x4F,
};

template <class Variant>
void CCardLogic<Variant>::SortCardList(BYTE cbCardData[], BYTE cbCardCount, BYTE cbSortType) {
  if (cbCardCount == 0 || cbCardCount > MAX_COUNT) return;

  // Step 1. Descending logic value, ties by descending byte (SortByKey; the order is
  // strict, so every correct sort gives this same list).
  SortByKey(cbCardData, cbCardCount);

  if (cbSortType != SORT_BY_COUNT) return;

  // Step 2. Regroup: fours, triples, pairs, singles. Cards of a run longer than four
  // (not stored by the analysis; only possible with duplicate or foreign bytes) keep
  // their value order at the end, so no card is lost.
  tagAnalyseResult AnalyseResult;
  AnalysebCardData(cbCardData, cbCardCount, AnalyseResult);
  BYTE cbResult[MAX_COUNT];
  BYTE cbIndex = 0;
  std::memcpy(cbResult + cbIndex, AnalyseResult.cbFourCardData, AnalyseResult.cbFourCount * 4);
  cbIndex += AnalyseResult.cbFourCount * 4;
  std::memcpy(cbResult + cbIndex, AnalyseResult.cbThreeCardData, AnalyseResult.cbThreeCount * 3);
  cbIndex += AnalyseResult.cbThreeCount * 3;
  std::memcpy(cbResult + cbIndex, AnalyseResult.cbDoubleCardData, AnalyseResult.cbDoubleCount * 2);
  cbIndex += AnalyseResult.cbDoubleCount * 2;
  std::memcpy(cbResult + cbIndex, AnalyseResult.cbSingleCardData, AnalyseResult.cbSingleCount);
  cbIndex += AnalyseResult.cbSingleCount;
  if (cbIndex < cbCardCount) {
    BYTE cbSortValue[MAX_COUNT];
    for (BYTE i = 0; i < cbCardCount; i++) cbSortValue[i] = GetCardLogicValue(cbCardData[i]);
    for (BYTE i = 0; i < cbCardCount;) {
      BYTE cbSame = 1;
      while (i + cbSame < cbCardCount && cbSortValue[i + cbSame] == cbSortValue[i]) cbSame++;
      if (cbSame > 4) {
        std::memcpy(cbResult + cbIndex, cbCardData + i, cbSame);
        cbIndex += cbSame;
      }
      i += cbSame;
    }
  }
  std::memcpy(cbCardData, cbResult, cbCardCount);
}

template <class Variant>
bool CCardLogic<Variant>::AnalysebCardData(const BYTE cbCardData[], BYTE cbCardCount,
                                           tagAnalyseResult& AnalyseResult) {
  // Step 1. Empty result.
  std::memset(&AnalyseResult, 0, sizeof(AnalyseResult));
  if (cbCardCount > MAX_COUNT) return false;

  // Step 2. File every run of equal logic values by its length.
  for (BYTE i = 0; i < cbCardCount;) {
    BYTE cbLogicValue = GetCardLogicValue(cbCardData[i]);
    if (cbLogicValue == 0) return false;  // cannot happen: every byte has a value
    BYTE cbSame = 1;
    while (i + cbSame < cbCardCount && GetCardLogicValue(cbCardData[i + cbSame]) == cbLogicValue)
      cbSame++;
    const BYTE* pRun = cbCardData + i;
    switch (cbSame) {
      case 1:
        AnalyseResult.cbSingleCardData[AnalyseResult.cbSingleCount++] = pRun[0];
        break;
      case 2:
        std::memcpy(AnalyseResult.cbDoubleCardData + AnalyseResult.cbDoubleCount++ * 2, pRun, 2);
        break;
      case 3:
        std::memcpy(AnalyseResult.cbThreeCardData + AnalyseResult.cbThreeCount++ * 3, pRun, 3);
        break;
      case 4:
        std::memcpy(AnalyseResult.cbFourCardData + AnalyseResult.cbFourCount++ * 4, pRun, 4);
        break;
      default:
        break;  // longer runs are not stored
    }
    i += cbSame;
  }
  return true;
}

template <class Variant>
bool CCardLogic<Variant>::RemoveCard(const BYTE cbRemoveCard[], BYTE cbRemoveCount,
                                     BYTE cbCardData[], BYTE cbCardCount) {
  // Step 1. The variant's refusal rule.
  if (cbCardCount > Variant::kRemoveHandLimit) return false;
  if (Variant::kRemoveNeedsEnough && cbRemoveCount > cbCardCount) return false;

  // Step 2. Blank the first equal byte of every card to remove in a scratch copy.
  BYTE cbTempCard[Variant::kRemoveHandLimit];
  CopyCards(cbTempCard, cbCardData, cbCardCount);
  BYTE cbDeleteCount = 0;
  for (BYTE i = 0; i < cbRemoveCount; i++) {
    for (BYTE j = 0; j < cbCardCount; j++) {
      if (cbRemoveCard[i] == cbTempCard[j]) {
        cbDeleteCount++;
        cbTempCard[j] = 0;
        break;
      }
    }
  }

  // Step 3. All or nothing.
  if (cbDeleteCount != cbRemoveCount) return false;

  // Step 4. Survivors to the front, in order.
  BYTE cbCardPos = 0;
  for (BYTE i = 0; i < cbCardCount; i++) {
    if (cbTempCard[i] != 0) cbCardData[cbCardPos++] = cbTempCard[i];
  }
  return true;
}

template <class Variant>
void CCardLogic<Variant>::RandCardList(CRandom48& Random, BYTE cbCardBuffer[], BYTE cbBufferCount) {
  if (cbBufferCount > FULL_COUNT) return;
  BYTE cbCardData[FULL_COUNT];
  std::memcpy(cbCardData, m_cbCardData, sizeof(cbCardData));
  for (BYTE i = 0; i < cbBufferCount; i++) {
    BYTE cbLeft = cbBufferCount - i;
    BYTE cbPosition = static_cast<BYTE>(Random.Next() % cbLeft);
    cbCardBuffer[i] = cbCardData[cbPosition];
    cbCardData[cbPosition] = cbCardData[cbLeft - 1];
  }
}

template <class Variant>
void CCardLogic<Variant>::SortDeckByValue(BYTE cbCardData[], BYTE cbCardCount) {
  if (cbCardCount > FULL_COUNT) return;
  // (logic value, byte), both descending: the same total order as SortCardList.
  SortByKey(cbCardData, cbCardCount);
}

template <class Variant>
void CCardLogic<Variant>::GetAllLineCard(const BYTE cbCardData[], BYTE cbCardCount, BYTE pOutCard[],
                                         BYTE& cbOutCount) {
  cbOutCount = 0;
  if (cbCardCount > FULL_COUNT || cbCardCount == 0) return;
  BYTE cbTemp[FULL_COUNT];
  CopyCards(cbTemp, cbCardData, cbCardCount);
  SortDeckByValue(cbTemp, cbCardCount);
  BYTE cbLeft = cbCardCount;

  // Step 1. Runs never hold a 2 or a joker: start at the first card below a 2.
  BYTE cbStart = 0;
  while (cbStart < cbLeft && GetCardLogicValue(cbTemp[cbStart]) >= LOGIC_TWO) cbStart++;
  if (cbStart == cbLeft) cbStart = 0;

  // Step 2. Greedy runs from the start, each taken out of the working copy.
  while (cbLeft > 4 && cbStart < cbLeft) {
    BYTE cbRun[FULL_COUNT];
    BYTE cbRunCount = 1;
    cbRun[0] = cbTemp[cbStart];
    BYTE cbLast = GetCardLogicValue(cbTemp[cbStart]);
    bool bFound = false;
    for (BYTE i = cbStart + 1; i < cbLeft; i++) {
      BYTE cbValue = GetCardLogicValue(cbTemp[i]);
      if (cbValue == cbLast) continue;
      if (cbValue + 1 == cbLast) {
        cbRun[cbRunCount++] = cbTemp[i];
        cbLast = cbValue;
        continue;
      }
      if (cbRunCount >= 5) {
        bFound = true;
        break;
      }
      cbRun[0] = cbTemp[i];
      cbRunCount = 1;
      cbLast = cbValue;
    }
    if (!bFound && cbRunCount >= 5) bFound = true;
    if (!bFound) break;

    // Step 3. Move the run to the output; search again from the same start.
    RemoveCards(cbRun, cbRunCount, cbTemp, cbLeft);
    CopyCards(pOutCard + cbOutCount, cbRun, cbRunCount);
    cbOutCount += cbRunCount;
  }
}

template <class Variant>
BYTE CCardLogic<Variant>::GetCardType(const BYTE cbCardData[], BYTE cbCardCount) {
  // Step 1. Trivial counts.
  if (cbCardCount == 0 || cbCardCount > MAX_COUNT) return CT_INVALID;
  if (cbCardCount == 1) return CT_SINGLE;

  // Step 2. Two cards.
  if (cbCardCount == 2) {
    if (cbCardData[0] == CARD_BIG_JOKER && cbCardData[1] == CARD_SMALL_JOKER) return CT_ROCKET;
    if (GetCardLogicValue(cbCardData[0]) == GetCardLogicValue(cbCardData[1])) return CT_PAIR;
    return CT_INVALID;
  }

  // Step 3. Blocks.
  tagAnalyseResult A;
  if (!AnalysebCardData(cbCardData, cbCardCount, A)) return CT_INVALID;
  const BYTE cbFours = A.cbFourCount, cbThrees = A.cbThreeCount;
  auto F = [&A](int i) { return GetCardLogicValue(A.cbFourCardData[i * 4]); };
  auto T = [&A](int i) { return GetCardLogicValue(A.cbThreeCardData[i * 3]); };

  // Step 4. Fours standing in for triples, one card of each four attached.
  if (cbCardCount == 8 && cbFours == 1 && cbThrees == 1) {
    BYTE t1 = T(0), f1 = F(0);
    bool bNext = t1 == f1 + 1 || f1 == t1 + 1;
    return bNext && t1 <= LOGIC_TWO && f1 <= LOGIC_TWO ? CT_TRIPLE_WITH_SINGLE : CT_INVALID;
  }
  if (cbCardCount == 12 && cbFours == 2 && cbThrees == 1) {
    BYTE t1 = T(0), f1 = F(0), f2 = F(1);
    bool bLow = t1 <= LOGIC_TWO && f1 <= LOGIC_TWO && f2 <= LOGIC_TWO;
    return bLow && AreConsecutive3(t1, f1, f2) ? CT_TRIPLE_WITH_SINGLE : CT_INVALID;
  }
  if (cbCardCount == 12 && cbFours == 1 && cbThrees == 2) {
    BYTE t1 = T(0), t2 = T(1), f1 = F(0);
    bool bLow = t1 <= LOGIC_TWO && t2 <= LOGIC_TWO && f1 <= LOGIC_TWO;
    return bLow && AreConsecutive3(t1, t2, f1) ? CT_TRIPLE_WITH_SINGLE : CT_INVALID;
  }
  if (cbCardCount == 8 && cbFours == 2) {
    BYTE f1 = F(0), f2 = F(1);
    return f1 == f2 + 1 && f1 <= LOGIC_TWO ? CT_TRIPLE_WITH_SINGLE : CT_FOUR_WITH_TWO_PAIRS;
  }
  if (cbCardCount == 12 && cbFours == 3) {
    BYTE f1 = F(0), f2 = F(1), f3 = F(2);
    return f1 == f2 + 1 && f2 == f3 + 1 && f1 <= LOGIC_TWO ? CT_TRIPLE_WITH_SINGLE : CT_INVALID;
  }

  // Step 5. Other lists holding a four.
  if (cbFours > 0) {
    if (cbFours == 1 && cbCardCount == 4) return CT_BOMB;
    if (cbFours == 1 && cbCardCount == 6 && (A.cbSingleCount == 2 || A.cbDoubleCount == 1))
      return CT_FOUR_WITH_TWO;
    if (cbFours == 1 && cbCardCount == 8 && A.cbDoubleCount == 2) return CT_FOUR_WITH_TWO_PAIRS;
    return CT_INVALID;
  }

  // Step 6. Triples, alone, in a run or with attachments.
  if (cbThrees > 0) {
    if (cbThrees == 1 && cbCardCount == 3) return CT_TRIPLE;
    if (cbThrees > 1) {
      BYTE t1 = T(0);
      if (t1 > LOGIC_ACE) return CT_INVALID;
      for (BYTE i = 1; i < cbThrees; i++) {
        if (T(i) != t1 - i) return CT_INVALID;
      }
    }
    if (cbCardCount == cbThrees * 3) return CT_TRIPLE_RUN;
    if (cbCardCount == cbThrees * 4) return CT_TRIPLE_WITH_SINGLE;
    if (cbCardCount == cbThrees * 5)
      return A.cbDoubleCount == cbThrees ? CT_TRIPLE_WITH_PAIR : CT_INVALID;
    return CT_INVALID;
  }

  // Step 7. Pair runs and single runs.
  if (A.cbDoubleCount >= 3) {
    BYTE p1 = GetCardLogicValue(A.cbDoubleCardData[0]);
    if (p1 > LOGIC_ACE || cbCardCount != A.cbDoubleCount * 2) return CT_INVALID;
    for (BYTE i = 1; i < A.cbDoubleCount; i++) {
      if (GetCardLogicValue(A.cbDoubleCardData[i * 2]) != p1 - i) return CT_INVALID;
    }
    return CT_PAIR_RUN;
  }
  if (A.cbSingleCount > 4 && A.cbSingleCount == cbCardCount) {
    BYTE s1 = GetCardLogicValue(A.cbSingleCardData[0]);
    if (s1 > LOGIC_ACE) return CT_INVALID;
    for (BYTE i = 1; i < A.cbSingleCount; i++) {
      if (GetCardLogicValue(A.cbSingleCardData[i]) != s1 - i) return CT_INVALID;
    }
    return CT_SINGLE_RUN;
  }
  return CT_INVALID;
}

template <class Variant>
BYTE CCardLogic<Variant>::GetPlayValue(const BYTE cbCardData[], BYTE cbCardType,
                                       const tagAnalyseResult& A) {
  switch (cbCardType) {
    case CT_FOUR_WITH_TWO:
    case CT_FOUR_WITH_TWO_PAIRS:
      return A.cbFourCount > 0 ? GetCardLogicValue(A.cbFourCardData[0]) : 0;
    case CT_TRIPLE_WITH_SINGLE:
    case CT_TRIPLE_WITH_PAIR: {
      // Blocks are in descending order: the first of each size is its highest.
      BYTE cbValue = 0;
      if (A.cbThreeCount > 0) cbValue = GetCardLogicValue(A.cbThreeCardData[0]);
      if (A.cbFourCount > 0) {
        BYTE cbFour = GetCardLogicValue(A.cbFourCardData[0]);
        if (cbFour > cbValue) cbValue = cbFour;
      }
      return cbValue;
    }
    default:
      return GetCardLogicValue(cbCardData[0]);
  }
}

template <class Variant>
bool CCardLogic<Variant>::CompareCard(const BYTE cbFirstCard[], const BYTE cbNextCard[],
                                      BYTE cbFirstCount, BYTE cbNextCount) {
  BYTE cbNextType = GetCardType(cbNextCard, cbNextCount);
  BYTE cbFirstType = GetCardType(cbFirstCard, cbFirstCount);

  // Step 1-2. Invalid never wins, the rocket always does.
  if (cbNextType == CT_INVALID) return false;
  if (cbNextType == CT_ROCKET) return true;

  // Step 3. The table refuses anything on a rocket; the client lets a bomb through.
  if (!Variant::kBombBeatsRocket && cbFirstType == CT_ROCKET) return false;

  // Step 4-6. Bombs beat other types; otherwise type and count must match.
  if (cbNextType == CT_BOMB && cbFirstType != CT_BOMB) return true;
  if (cbFirstType == CT_BOMB && cbNextType != CT_BOMB) return false;
  if (cbFirstType != cbNextType || cbFirstCount != cbNextCount) return false;

  // Step 7. Same type and count: compare values; a tie loses.
  switch (cbNextType) {
    case CT_SINGLE:
    case CT_PAIR:
    case CT_TRIPLE:
    case CT_SINGLE_RUN:
    case CT_PAIR_RUN:
    case CT_TRIPLE_RUN:
    case CT_BOMB:
      return GetCardLogicValue(cbNextCard[0]) > GetCardLogicValue(cbFirstCard[0]);
    case CT_FOUR_WITH_TWO:
    case CT_FOUR_WITH_TWO_PAIRS:
    case CT_TRIPLE_WITH_SINGLE:
    case CT_TRIPLE_WITH_PAIR: {
      tagAnalyseResult NextResult, FirstResult;
      AnalysebCardData(cbNextCard, cbNextCount, NextResult);
      AnalysebCardData(cbFirstCard, cbFirstCount, FirstResult);
      return GetPlayValue(cbNextCard, cbNextType, NextResult) >
             GetPlayValue(cbFirstCard, cbFirstType, FirstResult);
    }
    default:
      return false;
  }
}

template class CCardLogic<CClientRules>;
template class CCardLogic<CTableRules>;
