// CRoleStrategy: the machinery shared by the role strategies.
#include <algorithm>

#include "rules/RobotUtil.h"

using namespace robot;

namespace {

// Play-out search: the best adjusted score starts here; bombs and high cards pay extra.
constexpr BYTE kPlayOutStart = 32;
// Lower scores win, so these extras are penalties: a bomb, the rocket or a high lead is searched
// after plays that cost less. With equal base scores of 2, a plain pair stays at 2 and a bomb
// moves to 6.
constexpr BYTE kBombExtra = 4;
constexpr BYTE kRocketExtra = 5;
constexpr BYTE kTwoExtra = 2;
constexpr BYTE kJokerExtra = 3;
// Above every logic value: the start of a lowest-value search.
constexpr BYTE kAboveAll = LOGIC_BIG_JOKER + 1;

}  // namespace

// ---- Top-four list ---------------------------------------------------------------------

void CRoleStrategy::tagTopFour::Add(BYTE cbScoreOf, BYTE cbTypeOf, BYTE cbIndexOf) {
  // A new score takes the first slot whose score is not lower, and the old entry is overwritten,
  // not shifted down. Filled slots therefore keep strictly rising scores: with 3, 5, 8 stored, a
  // new 4 replaces the 5, and a new 5 would replace the stored 5.
  for (BYTE s = 0; s < 4; s++) {
    if (cbScore[s] >= cbScoreOf) {
      cbScore[s] = cbScoreOf;
      cbType[s] = cbTypeOf;
      cbIndex[s] = cbIndexOf;
      bFilled[s] = true;
      break;
    }
  }
  // The best entry is kept apart from the slots. The test includes equality, so on a tie the
  // candidate added later wins, and the order in which callers add candidates matters.
  if (cbScoreOf <= cbBestScore) {
    cbBestScore = cbScoreOf;
    cbBestType = cbTypeOf;
    cbBestIndex = cbIndexOf;
    bFound = true;
  }
}

// The search starts at SCORE_HOPELESS, so the result cannot exceed it, even when no slot was
// filled.
BYTE CRoleStrategy::tagTopFour::MinScore() const {
  BYTE cbMin = SCORE_HOPELESS;
  for (BYTE s = 0; s < 4; s++) cbMin = cbScore[s] < cbMin ? cbScore[s] : cbMin;
  return cbMin;
}

// Starts from the best entry and moves to a slot of the same type whose first card is lower, as
// long as its score is no worse. The table passed in must be the one whose types and indexes were
// given to Add. When nothing was found the two outputs are left unset.
bool CRoleStrategy::tagTopFour::Pick(const tagOutCardTypeResult CardTypeResult[TYPE_ENTRY_COUNT],
                                     BYTE& cbTypeOut, BYTE& cbIndexOut) const {
  if (!bFound) return false;
  cbTypeOut = cbBestType;
  cbIndexOut = cbBestIndex;
  BYTE cbValue = LV(CardTypeResult[cbBestType].cbCardData[cbBestIndex][0]);
  for (BYTE s = 0; s < 4; s++) {
    if (!bFilled[s] || cbType[s] != cbBestType || cbScore[s] > cbBestScore) continue;
    BYTE cbSlotValue = LV(CardTypeResult[cbType[s]].cbCardData[cbIndex[s]][0]);
    if (cbSlotValue < cbValue) {
      cbValue = cbSlotValue;
      cbIndexOut = cbIndex[s];
    }
  }
  return true;
}

BYTE CRoleStrategy::SinglesOf(const BYTE cbHandCardData[], BYTE cbHandCardCount,
                              BYTE cbSingles[MAX_COUNT]) {
  // An empty hand returns before cbSingles is written, so callers must go by the count and not
  // read the buffer.
  if (cbHandCardCount == 0) return 0;
  return AnalyseSinleCardCount(cbHandCardData, cbHandCardCount, nullptr, 0, cbSingles);
}

// ---- Shared machinery ------------------------------------------------------------------

bool CRoleStrategy::PlayOutSearch(WORD wMeChairID, const BYTE cbHandCardData[],
                                  BYTE cbHandCardCount,
                                  const tagOutCardTypeResult CardTypeResult[TYPE_ENTRY_COUNT],
                                  bool bLeading, tagOutCardResult& OutCardResult) {
  // The play is the candidate with the lowest adjusted score among those after which the
  // chair plays out its hand, the later one on a tie (each one scoring no worse than the
  // best so far takes its place, from kPlayOutStart down). The candidates are scored first
  // and searched from the lowest score, the later first on a tie: the first that plays out
  // is that play, and no candidate after it needs its search.
  if (wMeChairID >= GAME_PLAYER) return false;  // the search plays out nothing for it
  // The search works on the knowledge's copy of this chair's hand, while the candidates and their
  // scores come from the hand passed in. Both must describe the same cards, or a candidate is
  // tested against the wrong hand.
  const BYTE* pKnownHand = m_Knowledge.m_cbUserCardData[wMeChairID];
  const BYTE cbKnownCount = m_Knowledge.m_cbUserCardCount[wMeChairID];
  struct tagScored {
    BYTE cbScore;
    BYTE cbType;
    BYTE cbIndex;
  };
  // Sized for a full list of every type from CT_SINGLE up, which is why nScored needs no bounds
  // test as long as each entry holds at most MAX_TYPE_COUNT candidates.
  tagScored Scored[(TYPE_ENTRY_COUNT - CT_SINGLE) * MAX_TYPE_COUNT];
  unsigned nScored = 0;
  for (BYTE t = CT_SINGLE; t < TYPE_ENTRY_COUNT; t++) {
    const tagOutCardTypeResult& Entry = CardTypeResult[t];
    for (BYTE i = 0; i < Entry.cbCardTypeCount; i++) {
      const BYTE* pCard = Entry.cbCardData[i];
      const BYTE cbCount = Entry.cbEachHandCardCount[i];
      // The search's first test, which refuses most candidates at once.
      if (!m_Search.VerifyOutCard(wMeChairID, pCard, cbCount, pKnownHand, cbKnownCount, bLeading))
        continue;
      BYTE cbScore = Score(cbHandCardData, cbHandCardCount, pCard, cbCount);
      // A hopeless score gets no extra. The tests exclude each other and their order counts: four
      // 2s pay the bomb's 4 and not a further 2, and the rocket pays 5 and not the joker's 3. The
      // last two extras apply to leads alone.
      if (cbScore < SCORE_HOPELESS) {
        if (TypeOf(pCard, cbCount) == CT_ROCKET)
          cbScore += kRocketExtra;
        else if (TypeOf(pCard, cbCount) == CT_BOMB)
          cbScore += kBombExtra;
        else if (bLeading && LV(pCard[0]) == LOGIC_TWO)
          cbScore += kTwoExtra;
        else if (bLeading && IsJoker(pCard[0]))
          cbScore += kJokerExtra;
      }
      if (cbScore > kPlayOutStart) continue;  // cannot happen: scores stay below
      Scored[nScored++] = {cbScore, t, i};
    }
  }
  // Lowest score first (the sort keeps candidate order within a score, and each run of one
  // score is walked from its end).
  std::stable_sort(Scored, Scored + nScored,
                   [](const tagScored& a, const tagScored& b) { return a.cbScore < b.cbScore; });
  // Each turn of the loop handles one run of equal scores. With sorted scores 2, 2, 5 the first
  // run covers positions 0 and 1 and is tested as 1, then 0; position 2 follows if both fail.
  unsigned nBegin = 0;
  while (nBegin < nScored) {
    unsigned nEnd = nBegin;
    while (nEnd < nScored && Scored[nEnd].cbScore == Scored[nBegin].cbScore) nEnd++;
    // The index is unsigned, so it is compared before it is decremented; counting down with >=
    // would wrap below zero when nBegin is 0.
    for (unsigned k = nEnd; k-- > nBegin;) {
      const tagOutCardTypeResult& Entry = CardTypeResult[Scored[k].cbType];
      const BYTE i = Scored[k].cbIndex;
      if (!m_Search.TestOutAllCard(wMeChairID, Entry.cbCardData[i], Entry.cbEachHandCardCount[i],
                                   bLeading))
        continue;
      // OutCardResult is written here alone, so a search that fails leaves the caller's result as
      // it was.
      SetCandidate(OutCardResult, Entry, i);
      return true;
    }
    nBegin = nEnd;
  }
  return false;
}

bool CRoleStrategy::LeadShortcutsAgainst(const BYTE cbHandCardData[], BYTE cbHandCardCount,
                                         WORD wEnemy, tagOutCardResult& OutCardResult) {
  // wEnemy indexes the knowledge directly, so the caller must pass a valid chair.
  const BYTE* H = cbHandCardData;
  const BYTE n = cbHandCardCount;
  const BYTE* pEnemy = m_Knowledge.m_cbUserCardData[wEnemy];
  const BYTE cbEnemy = m_Knowledge.m_cbUserCardCount[wEnemy];

  // The two-card trick: the rocket and two more cards against an opponent's last card.
  if (n == 4 && H[1] == CARD_SMALL_JOKER && cbEnemy == 1 && LV(pEnemy[0]) > LV(H[2])) {
    SetResult(OutCardResult, H + 2, 1);
    return true;
  }
  // Four with two against an opponent's last card.
  tagOutCardResult Four;
  // The answer goes into a local result first, so whatever the analysis writes when it fails
  // cannot reach the caller's result.
  if (AnalyseFourCardType(H, n, pEnemy, cbEnemy, Four)) {
    OutCardResult = Four;
    return true;
  }
  return false;
}

// Tries a fixed series of openings and returns at the first that fits, so the order of the blocks
// is their priority. False leaves the lead to the caller's next step.
bool CRoleStrategy::LeadShortcutsRest(const BYTE cbHandCardData[], BYTE cbHandCardCount,
                                      const WORD wEnemy[], BYTE cbEnemyCount, bool bBanker,
                                      const tagOutCardTypeResult CardTypeResult[TYPE_ENTRY_COUNT],
                                      tagOutCardResult& OutCardResult) {
  const BYTE* H = cbHandCardData;
  const BYTE n = cbHandCardCount;
  BYTE cbList[MAX_COUNT];
  BYTE cbListCount = 0;

  // Whole run plus one card: a single run, else a triple run, else a pair run.
  GetAllLineCard(H, n, cbList, cbListCount);
  // All cards but one must lie in the list, and the list must itself be one run. With 3 4 5 6 7
  // and a king, five of six cards are listed; the run is led and the king is left as the last
  // play.
  if (cbListCount + 1 == n && TypeOf(cbList, cbListCount) == CT_SINGLE_RUN) {
    SetResult(OutCardResult, cbList, cbListCount);
    return true;
  }
  GetAllThreeCard(H, n, cbList, cbListCount);
  if (cbListCount + 1 == n && TypeOf(cbList, cbListCount) == CT_TRIPLE_RUN) {
    SetResult(OutCardResult, cbList, cbListCount);
    return true;
  }
  // Pairs are also taken out of triples and fours, so the count alone proves nothing; the type
  // test makes sure that the list is one pair run.
  GetAllDoubleCard(H, n, cbList, cbListCount);
  if (cbListCount + 1 == n && TypeOf(cbList, cbListCount) == CT_PAIR_RUN) {
    SetResult(OutCardResult, cbList, cbListCount);
    return true;
  }

  // Rocket first when the rest goes out in one play; the rocket of a 2- or 3-card hand.
  if (PlayRocketBeforeOnePlay(H, n, OutCardResult)) return true;
  // Three cards led by the rocket have already been handled by the call above, because a single
  // left over is a plain play. What arrives here is the rocket alone.
  if (IsRocketHand(H, n)) {
    SetResult(OutCardResult, kRocket, 2);
    return true;
  }

  // The whole hand in one play (the landlord keeps at most one bomb for it).
  if (IsPlainPlay(TypeOf(H, n)) && (!bBanker || CardTypeResult[CT_BOMB].cbCardTypeCount <= 1)) {
    SetResult(OutCardResult, H, n);
    return true;
  }

  // Split one card off either end.
  if (n < 2) return false;
  // A is the hand without its lowest card and B the hand without its highest. At least two cards
  // are needed: for an empty hand the count below would wrap to 255.
  const BYTE* A = H;
  const BYTE* B = H + 1;
  const BYTE cbPart = static_cast<BYTE>(n - 1);
  const BYTE tA = TypeOf(A, cbPart), tB = TypeOf(B, cbPart);
  BYTE cbBombs[MAX_COUNT];
  BYTE cbBombCount = 0;
  GetAllBomCard(H, n, cbBombs, cbBombCount);
  // This branch settles the matter for such hands and never reaches the opponents' answers below.
  // With 9 9 9 9 5 5 the fours are set aside and the pair is led, keeping the bomb. With J J J 5 3
  // there is no bomb to remove, the rest is the whole hand, which is no legal play, and the result
  // is false.
  if (IsTripleWith(tA) || cbBombCount > 0) {
    BYTE cbRest[MAX_COUNT];
    BYTE cbRestCount = Without(H, n, cbBombs, cbBombCount, cbRest);
    if (TypeOf(cbRest, cbRestCount) != CT_INVALID) {
      SetResult(OutCardResult, cbRest, cbRestCount);
      return true;
    }
    return false;
  }
  // Which opponents answer a part with its own type, or with a bomb.
  auto Answered = [&](const BYTE* pPart, BYTE cbType, bool& bByType, bool& bByBomb) {
    // Both flags are cleared first because the loop gathers them over all the opponents with an
    // or.
    bByType = bByBomb = false;
    tagOutCardTypeResult Answers[TYPE_ENTRY_COUNT];
    for (BYTE e = 0; e < cbEnemyCount; e++) {
      AnalyseOutCardType(m_Knowledge.m_cbUserCardData[wEnemy[e]],
                         m_Knowledge.m_cbUserCardCount[wEnemy[e]], pPart, cbPart, Answers);
      bByType |= HasCandidates(Answers[cbType]);
      bByBomb |= HasCandidates(Answers[CT_BOMB]);
    }
  };
  // A part that is no legal play keeps false flags, which would read as unanswered; the tests
  // below therefore check the part's type as well.
  bool bTypeA = false, bBombA = false, bTypeB = false, bBombB = false;
  if (tA != CT_INVALID) Answered(A, tA, bTypeA, bBombA);
  if (tB != CT_INVALID) Answered(B, tB, bTypeB, bBombB);
  // B is tried before A because it keeps the highest card for the end. If no listed opponent can
  // answer the part, the lead stays here and the one card left goes out next.
  if (IsPlainPlay(tB) && !bTypeB && !bBombB) {
    SetResult(OutCardResult, B, cbPart);
    return true;
  }
  if (IsPlainPlay(tA) && !bTypeA && !bBombA) {
    SetResult(OutCardResult, A, cbPart);
    return true;
  }
  // An equal card does not overtake a single, so the top card only has to be no lower than each
  // opponent's highest. It is then led first, and B follows as the final play unless an opponent
  // has a bomb for it.
  bool bTopHighest = true;
  for (BYTE e = 0; e < cbEnemyCount; e++) {
    WORD w = wEnemy[e];
    if (LV(H[0]) < Highest(m_Knowledge.m_cbUserCardData[w], m_Knowledge.m_cbUserCardCount[w]))
      bTopHighest = false;
  }
  if (bTopHighest && IsPlainPlay(tB) && !bBombB) {
    SetResult(OutCardResult, H, 1);
    return true;
  }
  // The last choice accepts that an opponent may answer B with its own type; a possible bomb still
  // rules it out.
  if (tB != CT_INVALID && !bBombB) {
    SetResult(OutCardResult, B, cbPart);
    return true;
  }
  return false;
}

// Returns true when a candidate should be passed over because it spends high cards and leaves low
// ones that do not go out together. A rest that is one legal play clears the candidate at once.
bool CRoleStrategy::SkipRiskyCandidate(const BYTE cbHandCardData[], BYTE cbHandCardCount,
                                       const BYTE cbCardData[], BYTE cbCardCount, BYTE cbCardType,
                                       bool bFirstPass) {
  const BYTE* H = cbHandCardData;
  const BYTE n = cbHandCardCount;
  // The comparisons below read H[n - 3], so a hand of fewer than three cards has to leave here.
  if (cbCardType < CT_SINGLE_RUN || cbCardType > CT_TRIPLE_WITH_PAIR || n < 3) return false;
  BYTE cbRest[MAX_COUNT];
  BYTE cbRestCount = Without(H, n, cbCardData, cbCardCount, cbRest);
  if (TypeOf(cbRest, cbRestCount) != CT_INVALID) return false;

  // The first card alone is not enough for triples with attachments, whose attached cards may be
  // lower or higher, so the lowest value is searched over the whole candidate.
  const BYTE v = LV(cbCardData[0]);
  BYTE cbLowest = v;
  for (BYTE i = 0; i < cbCardCount; i++)
    cbLowest = LV(cbCardData[i]) < cbLowest ? LV(cbCardData[i]) : cbLowest;
  if (cbLowest <= LV(H[n - 2]) && v < 11) return false;

  // Only short, high combinations count as risky; a longer one sheds enough cards to be kept. For
  // values 13 12 11 10 9 6 4 3, the run 13 to 9 has five cards and starts at 13, so it is risky,
  // and its lowest card 9 is above the third lowest card 6: it is skipped.
  bool bRisky = false;
  if (IsTripleWith(cbCardType)) bRisky = v >= 11 && cbCardCount <= 5;
  if (cbCardType == CT_SINGLE_RUN) bRisky = v >= 12 && cbCardCount <= 6;
  if (cbCardType == CT_PAIR_RUN || cbCardType == CT_TRIPLE_RUN)
    bRisky = v >= 12 && cbCardCount <= 8;
  if (!bRisky) return false;

  // The comparison relies on the order of the type constants, with the runs before the triples
  // with attachments. Runs are judged by their lowest card in both passes; triples with
  // attachments by the triple's value, and in the first pass alone.
  if (cbCardType <= CT_TRIPLE_RUN) return cbLowest > LV(H[n - 3]);
  return bFirstPass && v > LV(H[n - 3]);
}

// Chooses among the scored slots first and turns to a wider fallback when no slot is acceptable or
// the pick is held back. The chosen answer, or a pass, is always written to OutCardResult.
void CRoleStrategy::ChooseFollowAnswer(const BYTE cbHandCardData[], BYTE cbHandCardCount,
                                       WORD wOutCardUser, const BYTE cbTurnCardData[],
                                       BYTE cbTurnCardCount,
                                       const tagOutCardTypeResult CardTypeResult[TYPE_ENTRY_COUNT],
                                       const tagTopFour& TopFour, BYTE cbScoreLimit,
                                       const WORD wEnemy[], BYTE cbEnemyCount,
                                       tagOutCardResult& OutCardResult) {
  const BYTE* H = cbHandCardData;
  const BYTE n = cbHandCardCount;
  const BYTE* T = cbTurnCardData;
  const BYTE tt = TypeOf(T, cbTurnCardCount);
  const BYTE cbTurnValue = LV(T[0]);
  const BYTE* pOut = m_Knowledge.m_cbUserCardData[wOutCardUser];
  const BYTE cbOut = m_Knowledge.m_cbUserCardCount[wOutCardUser];
  const BYTE cbOutHighest = Highest(pOut, cbOut);
  // Slot indexes are looked up in this entry without checking the slot's type, so TopFour must
  // have been filled from answers of the turn's type.
  const tagOutCardTypeResult& Answers = CardTypeResult[tt];
  const BYTE cbMinScore = TopFour.MinScore();
  // A triple with an attachment may score one worse than the minimum: with a minimum of 3, scores
  // 3 and 4 qualify for it and just 3 for other types. This lets a lower triple win over a
  // slightly better score.
  const BYTE cbSlotLimit = static_cast<BYTE>(cbMinScore + (IsTripleWith(tt) ? 1 : 0));

  // The lowest-valued slot answer within the limits that is safe to spend.
  BYTE cbPickValue = kAboveAll;
  int nPick = -1;
  for (BYTE s = 0; s < 4; s++) {
    if (!TopFour.bFilled[s]) continue;
    const BYTE* c = Answers.cbCardData[TopFour.cbIndex[s]];
    const BYTE cnt = Answers.cbEachHandCardCount[TopFour.cbIndex[s]];
    const BYTE v = LV(c[0]);
    if (TopFour.cbScore[s] > cbScoreLimit || TopFour.cbScore[s] > cbSlotLimit || v >= cbPickValue)
      continue;
    // What fails here is an answer of two or more cards led by a 2 or higher, against a turn of at
    // most 12, while the turn's player has four or more cards and this hand more than four. It is
    // then allowed if that player has nothing above the turn, or if it empties the hand.
    bool bSafe = cbOut < 4 || n <= 4 || cnt < 2 || v < LOGIC_TWO || cbTurnValue > 12;
    if (!bSafe) bSafe = cbOutHighest > cbTurnValue ? cnt == n : true;
    if (cnt < n) {
      // Cards from the fourth on include a triple's attachments; a 2 or a joker among them makes
      // the answer unfit, unless it uses up the whole hand.
      for (BYTE i = 3; i < cnt; i++) bSafe &= LV(c[i]) <= LOGIC_ACE;
    }
    if (!bSafe) continue;
    cbPickValue = v;
    nPick = s;
  }

  if (nPick >= 0) {
    const BYTE cbIndex = TopFour.cbIndex[nPick];
    const BYTE* c = Answers.cbCardData[cbIndex];
    // Holding the joker back is not a pass: control goes on to the fallback, which may still find
    // a cheaper 2 or even return to a joker.
    const bool bWithheld =
        cbTurnValue < cbOutHighest && IsJoker(c[0]) && cbTurnValue < LOGIC_TWO && n > 5;
    // A joker answer while holding the rocket: perhaps the rocket itself.
    if (IsJoker(c[0]) && HoldsRocket(H, n) && n > 2) {
      // The hand is sorted, so the rocket fills the first two places, and n > 2 guarantees that
      // R2[0] exists.
      const BYTE* R2 = H + 2;
      const BYTE cbR2 = static_cast<BYTE>(n - 2);
      const bool bR2Play = TypeOf(R2, cbR2) != CT_INVALID;
      const bool bFlag =
          (n <= 6 && LV(R2[0]) > 13) || bR2Play || (TopFour.cbScore[nPick] < 2 && LV(R2[0]) > 10);
      bool bEnemyHigh = false;
      for (BYTE e = 0; e < cbEnemyCount; e++)
        bEnemyHigh |= Highest(m_Knowledge.m_cbUserCardData[wEnemy[e]],
                              m_Knowledge.m_cbUserCardCount[wEnemy[e]]) >= 11;
      const bool bKeep = LV(R2[0]) < 11 && !bR2Play && bEnemyHigh;
      if (!bKeep && bFlag && HasCandidates(CardTypeResult[CT_BOMB])) {
        SetCandidate(OutCardResult, CardTypeResult[CT_BOMB], LastIndex(CardTypeResult[CT_BOMB]));
        return;
      }
    }
    if (!bWithheld) {
      SetCandidate(OutCardResult, Answers, cbIndex);
      return;
    }
  }

  // Fallback: a 2 or a joker on a single worth taking, else the lowest-scoring answer.
  if (tt == CT_SINGLE && (cbTurnValue == LOGIC_ACE || cbTurnValue >= cbOutHighest ||
                          cbTurnValue + 1 < cbOutHighest || cbOut < 6)) {
    // Walking up from the low end finds the cheapest 2 or joker that beats the turn. The walk is
    // left out when the turn is below the ace, its player has six or more cards and that player's
    // highest card is exactly one value above the turn.
    for (int i = n - 1; i >= 0; i--) {
      if (LV(H[i]) > cbTurnValue && LV(H[i]) >= LOGIC_TWO) {
        SetResult(OutCardResult, H + i, 1);
        return;
      }
    }
  }
  // Here the slots, the score limit and the safety tests no longer apply; a pass follows only when
  // the turn's type has no answer at all.
  const int nBest = LowestScoreAnswer(H, n, Answers);
  if (nBest >= 0)
    SetCandidate(OutCardResult, Answers, static_cast<BYTE>(nBest));
  else
    SetPass(OutCardResult);
}

void CRoleStrategy::PlayPassPick(const BYTE cbHandCardData[], BYTE cbHandCardCount,
                                 const tagOutCardTypeResult CardTypeResult[TYPE_ENTRY_COUNT],
                                 const tagTopFour& Pass, tagOutCardResult& OutCardResult) {
  if (IsRocketHand(cbHandCardData, cbHandCardCount)) {
    SetResult(OutCardResult, kRocket, 2);
    return;
  }
  BYTE t = 0, i = 0;
  // The return value is not looked at, so callers must make sure that Pass has found a candidate,
  // as LeadPass2 does. Otherwise entry 0 of type 0 would be used.
  Pass.Pick(CardTypeResult, t, i);
  SetCandidate(OutCardResult, CardTypeResult[t], i);
}

// Walks the singles from the front and keeps the last one before the first that fails, so it
// counts on a list from high to low. With singles 14, 11, 9, 5 and an opponent's last card of 9,
// it stops at 5 and leads the 9, which an equal card cannot beat.
bool CRoleStrategy::LeadAboveLastCard(const tagOutCardTypeResult& Singles, const WORD wEnemy[],
                                      BYTE cbEnemyCount, tagOutCardResult& OutCardResult) {
  int nLast = -1;
  for (BYTE i = 0; i < Singles.cbCardTypeCount; i++) {
    const BYTE v = LV(Singles.cbCardData[i][0]);
    bool bNotBelow = false;
    for (BYTE e = 0; e < cbEnemyCount; e++) {
      const WORD w = wEnemy[e];
      bNotBelow |=
          m_Knowledge.m_cbUserCardCount[w] == 1 && v >= LV(m_Knowledge.m_cbUserCardData[w][0]);
    }
    if (!bNotBelow) break;
    nLast = i;
  }
  if (nLast < 0) return false;
  SetCandidate(OutCardResult, Singles, static_cast<BYTE>(nLast));
  return true;
}

void CRoleStrategy::LeadSingle(const BYTE cbHandCardData[], BYTE cbHandCardCount,
                               const BYTE cbSingles[], BYTE cbSingleCount, BYTE cbAboveLowest,
                               tagOutCardResult& OutCardResult) {
  // With no true single, the hand's lowest card is led even if it breaks up a group. The hand must
  // not be empty, as the index would fall before its start.
  if (cbSingleCount == 0) {
    SetResult(OutCardResult, cbHandCardData + cbHandCardCount - 1, 1);
    return;
  }
  // The step upward is capped at the highest single. With singles 12, 9, 4, a step of 1 leads the
  // 9, and a step of 5 is cut to 2 and leads the 12.
  const BYTE cbUp =
      cbAboveLowest < cbSingleCount ? cbAboveLowest : static_cast<BYTE>(cbSingleCount - 1);
  SetResult(OutCardResult, cbSingles + cbSingleCount - 1 - cbUp, 1);
}

void CRoleStrategy::ScoreAnswers(const BYTE cbHandCardData[], BYTE cbHandCardCount,
                                 const tagOutCardTypeResult& Answers, BYTE cbType,
                                 tagTopFour& TopFour) {
  // cbType must be the type of this entry, because Pick later uses the stored type and index to
  // find the candidate again.
  for (BYTE i = 0; i < Answers.cbCardTypeCount; i++) {
    TopFour.Add(Score(cbHandCardData, cbHandCardCount, Answers.cbCardData[i],
                      Answers.cbEachHandCardCount[i]),
                cbType, i);
  }
}

int CRoleStrategy::LowestScoreAnswer(const BYTE cbHandCardData[], BYTE cbHandCardCount,
                                     const tagOutCardTypeResult& Answers) {
  // Starting at the largest byte value lets even a hopeless answer be chosen, so -1 means an empty
  // list. The later answer wins a tie, as in the top-four list.
  BYTE cbBest = 0xFF;
  int nBest = -1;
  for (BYTE i = 0; i < Answers.cbCardTypeCount; i++) {
    const BYTE cbScore = Score(cbHandCardData, cbHandCardCount, Answers.cbCardData[i],
                               Answers.cbEachHandCardCount[i]);
    if (cbScore <= cbBest) {
      cbBest = cbScore;
      nBest = i;
    }
  }
  return nBest;
}

// Weighs up the lowest bomb and plays it if one of the conditions below holds. Otherwise
// OutCardResult keeps what the caller had already put there.
void CRoleStrategy::FollowBombPhase(const BYTE cbHandCardData[], BYTE cbHandCardCount,
                                    const tagOutCardTypeResult& Bombs, WORD wOutCardUser,
                                    const WORD wEnemy[], BYTE cbEnemyCount, BYTE cbZeroAbove,
                                    bool bHandPlayCounts, tagOutCardResult& OutCardResult) {
  const BYTE* H = cbHandCardData;
  const BYTE n = cbHandCardCount;
  if (!HasCandidates(Bombs)) return;
  BYTE cbLow = 0;
  for (BYTE i = 1; i < Bombs.cbCardTypeCount; i++) {
    if (LV(Bombs.cbCardData[i][0]) < LV(Bombs.cbCardData[cbLow][0])) cbLow = i;
  }
  const BYTE* b = Bombs.cbCardData[cbLow];
  const BYTE cbB = Bombs.cbEachHandCardCount[cbLow];
  BYTE R[MAX_COUNT];
  const BYTE cbR = Without(H, n, b, cbB, R);
  const BYTE s = Score(H, n, b, cbB);
  // The rest is empty when the bomb is the whole hand, so its top value is taken as 0 instead of
  // reading R[0].
  const BYTE cbR0 = cbR > 0 ? LV(R[0]) : 0;
  const BYTE* pOut = m_Knowledge.m_cbUserCardData[wOutCardUser];
  const BYTE cbOut = m_Knowledge.m_cbUserCardCount[wOutCardUser];
  const BYTE cbOutType = TypeOf(pOut, cbOut);
  const BYTE cbOutHighest = Highest(pOut, cbOut);
  bool bNotBelowEnemies = true;
  for (BYTE e = 0; e < cbEnemyCount; e++)
    bNotBelowEnemies &= cbR0 >= Highest(m_Knowledge.m_cbUserCardData[wEnemy[e]],
                                        m_Knowledge.m_cbUserCardCount[wEnemy[e]]);
  // With the turn's player on its last card, the bomb is spent if what remains is groups with at
  // most one loose single.
  bool bPlay = cbOut == 1 && AtMostOneSingle(R, cbR);
  bPlay = bPlay || (s == 0 && cbR > 0 && cbR0 > cbZeroAbove);
  // After the bomb the rest goes out in one play.
  bPlay = bPlay || TypeOf(R, cbR) != CT_INVALID;
  // The turn's player could finish with one ordinary play of low cards; the bomb stops it if it
  // costs little and the rest's top card is no lower than any listed opponent's highest.
  bPlay = bPlay || (cbOutType >= CT_SINGLE && cbOutType <= CT_TRIPLE_WITH_PAIR &&
                    cbOutHighest < LOGIC_TWO && s < 2 && cbR > 0 && bNotBelowEnemies);
  // The caller decides through bHandPlayCounts whether the turn's player being able to go out next
  // is reason enough by itself.
  bPlay = bPlay || (cbOutType != CT_INVALID && bHandPlayCounts);
  bPlay = bPlay ||
          (cbR >= 1 && cbR <= 4 && cbR0 != LV(b[0]) && cbR0 > cbOutHighest && cbR0 >= LOGIC_TWO);
  if (bPlay) SetResult(OutCardResult, b, cbB);
}
