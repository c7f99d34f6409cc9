// Small helpers shared by the robot strategies, and the templates of the steps they share
// (CRoleStrategy; internal to the rules library).
#pragma once

#include <cstring>

#include "rules/RoleStrategy.h"

namespace robot {

inline BYTE LV(BYTE cbCard) { return CPlayEnumerator::GetCardLogicValue(cbCard); }
inline bool IsJoker(BYTE cbCard) { return cbCard == CARD_SMALL_JOKER || cbCard == CARD_BIG_JOKER; }
// Logic value of a hand's highest card (the hand sorted), 0 for an empty hand.
inline BYTE Highest(const BYTE* pHand, BYTE cbCount) { return cbCount > 0 ? LV(pHand[0]) : 0; }
inline bool HoldsRocket(const BYTE* pHand, BYTE cbCount) {
  return cbCount >= 2 && pHand[0] == CARD_BIG_JOKER && pHand[1] == CARD_SMALL_JOKER;
}
inline constexpr BYTE kRocket[2] = {CARD_BIG_JOKER, CARD_SMALL_JOKER};
// A hand of 2 or 3 cards led by the rocket.
inline bool IsRocketHand(const BYTE* pHand, BYTE cbCount) {
  return (cbCount == 3 || cbCount == 2) && HoldsRocket(pHand, cbCount);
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
  return CPlayEnumerator::GetCardType(pCards, cbCount);
}
// The rocket and, after it, the rest of the hand in one plain play.
inline bool IsRocketThenOnePlay(const BYTE* pHand, BYTE cbCount) {
  return cbCount > 2 && HoldsRocket(pHand, cbCount) &&
         IsPlainPlay(TypeOf(pHand + 2, static_cast<BYTE>(cbCount - 2)));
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
  if (!CPlayEnumerator::RemoveCard(pRemove, cbRemove, cbOut, cbCount)) return cbCount;
  return static_cast<BYTE>(cbCount - cbRemove);
}

// Fours, triples and pairs with at most one single.
inline bool AtMostOneSingle(const BYTE* pHand, BYTE cbCount) {
  tagAnalyseResult A;
  CPlayEnumerator::AnalysebCardData(pHand, cbCount, A);
  return A.cbFourCount * 4 + A.cbThreeCount * 3 + A.cbDoubleCount * 2 + 1 >= cbCount;
}

// The value of the lowest pair of GetAllDoubleCard (triples and fours count), 0 if none.
inline BYTE LowestPairValue(const BYTE* pHand, BYTE cbCount, BYTE cbPair[2] = nullptr) {
  BYTE cbPairs[MAX_COUNT];
  BYTE cbPairCount = 0;
  CPlayEnumerator::GetAllDoubleCard(pHand, cbCount, cbPairs, cbPairCount);
  if (cbPairCount == 0) return 0;
  if (cbPair != nullptr) CopyCards(cbPair, cbPairs + cbPairCount - 2, 2);
  return LV(cbPairs[cbPairCount - 2]);
}
inline BYTE HighestPairValue(const BYTE* pHand, BYTE cbCount) {
  BYTE cbPairs[MAX_COUNT];
  BYTE cbPairCount = 0;
  CPlayEnumerator::GetAllDoubleCard(pHand, cbCount, cbPairs, cbPairCount);
  return cbPairCount == 0 ? 0 : LV(cbPairs[0]);
}

inline bool HasCandidates(const tagOutCardTypeResult& Entry) { return Entry.cbCardTypeCount > 0; }
inline BYTE FirstValue(const tagOutCardTypeResult& Entry) { return LV(Entry.cbCardData[0][0]); }
inline BYTE LastIndex(const tagOutCardTypeResult& Entry) {
  return static_cast<BYTE>(Entry.cbCardTypeCount - 1);
}

// A follow with a hand that is exactly the first bomb or rocket answer: play it, unless the
// turn is a bomb or the rocket that it does not beat. True when played.
inline bool PlayBombHand(BYTE cbHandCardCount, BYTE cbTurnType, BYTE cbTurnValue,
                         const tagOutCardTypeResult& Bombs, tagOutCardResult& Result) {
  if (!HasCandidates(Bombs) || Bombs.cbEachHandCardCount[0] != cbHandCardCount) return false;
  if (IsBombType(cbTurnType) && FirstValue(Bombs) <= cbTurnValue) return false;
  SetCandidate(Result, Bombs, 0);
  return true;
}
// A hand led by the rocket whose rest is one plain play: the rocket. True when played.
inline bool PlayRocketBeforeOnePlay(const BYTE* pHand, BYTE cbCount, tagOutCardResult& Result) {
  if (!IsRocketThenOnePlay(pHand, cbCount)) return false;
  SetResult(Result, kRocket, 2);
  return true;
}

}  // namespace robot

// ---- The lead passes shared by the landlord and the farmers ------------------------------

template <class RoleTest>
void CRoleStrategy::LeadPass1(const BYTE cbHandCardData[], BYTE cbHandCardCount,
                              const tagOutCardTypeResult CardTypeResult[TYPE_ENTRY_COUNT],
                              const BYTE cbSingles[], BYTE cbSingleCount, RoleTest&& Keeps,
                              tagTopFour& Pass1) {
  using namespace robot;
  const BYTE* H = cbHandCardData;
  const BYTE n = cbHandCardCount;
  tagAnalyseResult HandResult;
  AnalysebCardData(H, n, HandResult);
  const bool bTriplesAndSingles = HandResult.cbThreeCount * 3 + HandResult.cbSingleCount == n;
  for (BYTE k = CT_PAIR; k <= CT_FOUR_WITH_TWO_PAIRS; k++) {
    const tagOutCardTypeResult& Entry = CardTypeResult[k];
    for (BYTE i = 0; i < Entry.cbCardTypeCount; i++) {
      const BYTE* c = Entry.cbCardData[i];
      const BYTE cnt = Entry.cbEachHandCardCount[i];
      const BYTE v = LV(c[0]);
      if (k == CT_PAIR && bTriplesAndSingles) {
        bool bFromTriple = false;
        for (BYTE t = 0; t < HandResult.cbThreeCount; t++)
          bFromTriple |= LV(HandResult.cbThreeCardData[t * 3]) == v;
        if (bFromTriple) continue;
      }
      if (k >= CT_SINGLE_RUN && k <= CT_TRIPLE_WITH_PAIR && cnt < n &&
          SkipRiskyCandidate(H, n, c, cnt, k, true))
        continue;
      if (k == CT_PAIR && v > 10 && cbSingleCount >= 2 && LV(cbSingles[cbSingleCount - 2]) < 10)
        continue;
      if (cnt < n) {
        bool bHigh = false;
        for (BYTE j = 0; j < cnt; j++) bHigh |= LV(c[j]) >= LOGIC_TWO;
        if (bHigh) continue;
        if (v == LOGIC_ACE && k != CT_SINGLE_RUN && k != CT_PAIR_RUN) continue;
      }
      if (!Keeps(c, cnt, k)) continue;
      Pass1.Add(Score(H, n, c, cnt), k, i);
    }
  }
}

template <class RoleTest>
bool CRoleStrategy::LeadPass2(const BYTE cbHandCardData[], BYTE cbHandCardCount,
                              const WORD wEnemy[], BYTE cbEnemyCount, RoleTest&& Keeps,
                              tagOutCardResult& OutCardResult) {
  using namespace robot;
  const BYTE* H = cbHandCardData;
  const BYTE n = cbHandCardCount;
  // The candidates of the hand from its first card below a 2.
  BYTE cbFrom = 0;
  while (cbFrom < n && LV(H[cbFrom]) > LOGIC_ACE) cbFrom++;
  if (n - cbFrom < 2) cbFrom = 0;
  tagOutCardTypeResult CS[TYPE_ENTRY_COUNT];
  AnalyseOutCardType(H + cbFrom, static_cast<BYTE>(n - cbFrom), CS);
  tagTopFour Pass2;
  for (BYTE k = CT_SINGLE; k <= CT_FOUR_WITH_TWO_PAIRS; k++) {
    for (BYTE i = 0; i < CS[k].cbCardTypeCount; i++) {
      const BYTE* c = CS[k].cbCardData[i];
      const BYTE cnt = CS[k].cbEachHandCardCount[i];
      bool bBeaten = false;
      for (BYTE e = 0; e < cbEnemyCount; e++) {
        const WORD w = wEnemy[e];
        if (m_Knowledge.m_cbUserCardCount[w] > 0 &&
            CompareCard(c, m_Knowledge.m_cbUserCardData[w], cnt, m_Knowledge.m_cbUserCardCount[w]))
          bBeaten = true;
      }
      if (bBeaten) continue;
      if (k >= CT_SINGLE_RUN && k <= CT_TRIPLE_WITH_PAIR && cnt < n &&
          SkipRiskyCandidate(H, n, c, cnt, k, false))
        continue;
      if (!Keeps(c, cnt, k)) continue;
      Pass2.Add(Score(H, n, c, cnt), k, i);
    }
  }
  if (!Pass2.bFound) return false;
  PlayPassPick(H, n, CS, Pass2, OutCardResult);
  return true;
}

// ---- The bomb decision shared by the follow forms ----------------------------------------

template <class RoleCondition>
bool CRoleStrategy::FollowBombDecision(const BYTE cbHandCardData[], BYTE cbHandCardCount,
                                       const BYTE cbTurnCardData[], BYTE cbTurnCardCount,
                                       const tagOutCardTypeResult CardTypeResult[TYPE_ENTRY_COUNT],
                                       const WORD wEnemy[], BYTE cbEnemyCount,
                                       RoleCondition&& AlsoWhen, tagOutCardResult& OutCardResult) {
  using namespace robot;
  const BYTE* H = cbHandCardData;
  const BYTE n = cbHandCardCount;
  const BYTE* T = cbTurnCardData;
  const BYTE tc = cbTurnCardCount;
  const BYTE tt = TypeOf(T, tc);
  BYTE cbBombs[MAX_COUNT];
  BYTE cbBombCount = 0;
  GetAllBomCard(H, n, cbBombs, cbBombCount);
  if (cbBombCount == 0) return false;
  BYTE R[MAX_COUNT];
  const BYTE cbR = Without(H, n, cbBombs, cbBombCount, R);
  const bool bRPlay = TypeOf(R, cbR) != CT_INVALID;
  bool bGoOn = bRPlay;
  if (!bGoOn && cbR == 2) {
    bGoOn = true;
    for (BYTE e = 0; e < cbEnemyCount; e++)
      bGoOn &= LV(R[0]) > Highest(m_Knowledge.m_cbUserCardData[wEnemy[e]],
                                  m_Knowledge.m_cbUserCardCount[wEnemy[e]]);
  }
  const bool bRocket = HoldsRocket(cbBombs, cbBombCount);
  const bool bBeatsTurn = CompareCard(T, cbBombs, tc, bRocket ? 2 : 4);
  if (!bGoOn || (IsBombType(tt) && !bBeatsTurn) || (HasCandidates(CardTypeResult[tt]) && !bRPlay))
    return false;
  if (bRocket) {
    SetResult(OutCardResult, kRocket, 2);
    return true;
  }
  // The four against the opponents' bombs.
  const BYTE cbFour = LV(cbBombs[0]);
  bool bAboveAll = true;
  for (BYTE e = 0; e < cbEnemyCount; e++) {
    BYTE cbTheirs[MAX_COUNT];
    BYTE cbTheirCount = 0;
    GetAllBomCard(m_Knowledge.m_cbUserCardData[wEnemy[e]], m_Knowledge.m_cbUserCardCount[wEnemy[e]],
                  cbTheirs, cbTheirCount);
    bAboveAll &= cbTheirCount == 0 || cbFour > LV(cbTheirs[0]);
  }
  if (!CompareCard(T, R, tc, cbR) || bAboveAll || AlsoWhen()) {
    SetResult(OutCardResult, cbBombs, 4);
    return true;
  }
  return false;
}
