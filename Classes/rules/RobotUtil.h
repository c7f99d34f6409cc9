// Small helpers shared by the robot strategies (internal to the rules library).
#pragma once

#include <cstring>

#include "GameLogicS.h"

namespace robot {

inline BYTE LV(BYTE cbCard) { return CGameLogicS::GetCardLogicValue(cbCard); }
inline bool IsJoker(BYTE cbCard) { return cbCard == CARD_SMALL_JOKER || cbCard == CARD_BIG_JOKER; }
// Logic value of a hand's highest card (the hand sorted), 0 for an empty hand.
inline BYTE Highest(const BYTE* pHand, BYTE cbCount) { return cbCount > 0 ? LV(pHand[0]) : 0; }
inline bool HoldsRocket(const BYTE* pHand, BYTE cbCount) {
  return cbCount >= 2 && pHand[0] == CARD_BIG_JOKER && pHand[1] == CARD_SMALL_JOKER;
}
inline bool IsFourWithTwo(BYTE cbType) {
  return cbType == CT_FOUR_WITH_TWO || cbType == CT_FOUR_WITH_TWO_PAIRS;
}
inline bool IsBombType(BYTE cbType) { return cbType == CT_BOMB || cbType == CT_ROCKET; }
inline bool IsTripleWith(BYTE cbType) {
  return cbType == CT_TRIPLE_WITH_SINGLE || cbType == CT_TRIPLE_WITH_PAIR;
}
// One legal play, not four with two (singles or pairs).
inline bool IsPlainPlay(BYTE cbType) { return cbType != CT_INVALID && !IsFourWithTwo(cbType); }
inline BYTE TypeOf(const BYTE* pCards, BYTE cbCount) {
  return CGameLogicS::GetCardType(pCards, cbCount);
}

inline void SetResult(tagOutCardResult& Result, const BYTE* pCards, BYTE cbCount) {
  std::memset(&Result, 0, sizeof(Result));
  if (cbCount > MAX_COUNT) return;
  CopyCards(Result.cbResultCard, pCards, cbCount);
  Result.cbCardCount = cbCount;
}
inline void SetCandidate(tagOutCardResult& Result, const tagOutCardTypeResult& Entry, BYTE i) {
  SetResult(Result, Entry.cbCardData[i], Entry.cbEachHandCardCount[i]);
}
inline void SetPass(tagOutCardResult& Result) { std::memset(&Result, 0, sizeof(Result)); }

// The hand without some of its cards (order kept); returns the new count.
inline BYTE Without(const BYTE* pHand, BYTE cbCount, const BYTE* pRemove, BYTE cbRemove,
                    BYTE cbOut[MAX_COUNT]) {
  if (cbCount > MAX_COUNT) cbCount = MAX_COUNT;
  CopyCards(cbOut, pHand, cbCount);
  if (cbRemove == 0) return cbCount;
  if (!CGameLogicS::RemoveCard(pRemove, cbRemove, cbOut, cbCount)) return cbCount;
  return static_cast<BYTE>(cbCount - cbRemove);
}

// Fours, triples and pairs with at most one single.
inline bool AtMostOneSingle(const BYTE* pHand, BYTE cbCount) {
  tagAnalyseResult A;
  CGameLogicS::AnalysebCardData(pHand, cbCount, A);
  return A.cbFourCount * 4 + A.cbThreeCount * 3 + A.cbDoubleCount * 2 + 1 >= cbCount;
}

// The value of the lowest pair of GetAllDoubleCard (triples and fours count), 0 if none.
inline BYTE LowestPairValue(const BYTE* pHand, BYTE cbCount, BYTE cbPair[2] = nullptr) {
  BYTE cbPairs[MAX_COUNT];
  BYTE cbPairCount = 0;
  CGameLogicS::GetAllDoubleCard(pHand, cbCount, cbPairs, cbPairCount);
  if (cbPairCount == 0) return 0;
  if (cbPair != nullptr) CopyCards(cbPair, cbPairs + cbPairCount - 2, 2);
  return LV(cbPairs[cbPairCount - 2]);
}
inline BYTE HighestPairValue(const BYTE* pHand, BYTE cbCount) {
  BYTE cbPairs[MAX_COUNT];
  BYTE cbPairCount = 0;
  CGameLogicS::GetAllDoubleCard(pHand, cbCount, cbPairs, cbPairCount);
  return cbPairCount == 0 ? 0 : LV(cbPairs[0]);
}

inline bool HasCandidates(const tagOutCardTypeResult& Entry) { return Entry.cbCardTypeCount > 0; }
inline BYTE FirstValue(const tagOutCardTypeResult& Entry) { return LV(Entry.cbCardData[0][0]); }
inline BYTE LastIndex(const tagOutCardTypeResult& Entry) {
  return static_cast<BYTE>(Entry.cbCardTypeCount - 1);
}

}  // namespace robot
