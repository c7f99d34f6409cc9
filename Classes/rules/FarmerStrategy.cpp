// CFarmerStrategy: the farmers' lead and follow. One body per form serves both farmers; the
// steps that only one of them takes are marked "after-landlord farmer" (U, plays right after
// the landlord) or "before-landlord farmer" (V, plays right before it).
#include "rules/FarmerStrategy.h"

#include "rules/RobotUtil.h"

using namespace robot;

// ---- Farmer lead -----------------------------------------------------------------------

void CFarmerStrategy::Lead(bool bUnderside, const BYTE cbHandCardData[], BYTE cbHandCardCount,
                           WORD wMeChairID, tagOutCardResult& OutCardResult) {
  SetPass(OutCardResult);
  const BYTE* H = cbHandCardData;
  const BYTE n = cbHandCardCount;
  if (n == 0 || m_Knowledge.m_wBankerChair >= GAME_PLAYER) return;
  const bool bUpside = !bUnderside;
  const WORD wBanker = m_Knowledge.m_wBankerChair;
  const WORD wPartner = static_cast<WORD>((wBanker + (bUnderside ? 2 : 1)) % GAME_PLAYER);
  const BYTE* Hb = m_Knowledge.m_cbUserCardData[wBanker];
  const BYTE cb = m_Knowledge.m_cbUserCardCount[wBanker];
  const BYTE* HP = m_Knowledge.m_cbUserCardData[wPartner];
  const BYTE cP = m_Knowledge.m_cbUserCardCount[wPartner];
  const BYTE s0 = Score(H, n, nullptr, 0);
  tagOutCardTypeResult CT[TYPE_ENTRY_COUNT];
  AnalyseOutCardType(H, n, CT);

  // Step 1. Before-landlord farmer: all singles against the landlord's last card.
  if (bUpside && cb == 1 && s0 == n) {
    SetResult(OutCardResult, H, 1);
    return;
  }
  // Step 2. Play-out search.
  if (PlayOutSearch(wMeChairID, H, n, CT, true, OutCardResult)) return;
  // Step 3. Lead shortcuts against the landlord.
  if (LeadShortcutsAgainst(H, n, wBanker, OutCardResult)) return;
  if (LeadShortcutsRest(H, n, &wBanker, 1, false, CT, OutCardResult)) return;

  // Step 4. Partner help.
  if (bUnderside) {
    if (cP == 1 && LV(HP[0]) > LV(H[n - 1])) {
      SetResult(OutCardResult, H + n - 1, 1);
      return;
    }
    BYTE cbPair[2];
    if (cP == 2 && TypeOf(HP, cP) == CT_PAIR) {
      BYTE cbLowPair = LowestPairValue(H, n, cbPair);
      if (cbLowPair != 0 && cbLowPair < LV(HP[0])) {
        SetResult(OutCardResult, cbPair, 2);
        return;
      }
    }
  }
  if (n >= 2 && cb == 1 && cP >= 2 && AtMostOneSingle(HP, cP)) {
    tagAnalyseResult Mine, Partner;
    AnalysebCardData(H, n, Mine);
    AnalysebCardData(HP, cP, Partner);
    if (Mine.cbDoubleCount > 0 && Partner.cbDoubleCount > 0) {
      const BYTE* pLow = Mine.cbDoubleCardData + (Mine.cbDoubleCount - 1) * 2;
      if (LV(pLow[0]) < LV(Partner.cbDoubleCardData[0]) && LV(pLow[0]) < LOGIC_ACE) {
        SetResult(OutCardResult, pLow, 2);
        return;
      }
    }
  }

  // Step 5. General pass 1: types 2 to 10, the landlord's and the partner's answers.
  BYTE cbSingles[MAX_COUNT];
  const BYTE cbSingleCount = SinglesOf(H, n, cbSingles);
  const BYTE cbBankerType = TypeOf(Hb, cb);
  // Before-landlord farmer: a pair below the landlord's lowest (below 10) survives only when
  // the robot's highest pair is below 10 or above a king.
  const BYTE cbBankerLowPair = LowestPairValue(Hb, cb);
  const BYTE cbMyHighPair = HighestPairValue(H, n);
  auto SkipLowPair = [&](BYTE k, BYTE v) {
    return bUpside && k == CT_PAIR && cbBankerLowPair != 0 && cbBankerLowPair < 10 &&
           v < cbBankerLowPair && !(cbMyHighPair < 10 || cbMyHighPair > 13);
  };
  tagTopFour Pass1;
  tagOutCardTypeResult BankerAnswers[TYPE_ENTRY_COUNT];
  tagOutCardTypeResult PartnerAnswers[TYPE_ENTRY_COUNT];
  LeadPass1(
      H, n, CT, cbSingles, cbSingleCount,
      [&](const BYTE* c, BYTE cnt, BYTE k) {
        // A landlord's answer stands unless the partner answers higher or the landlord would
        // keep more than one card beyond the play.
        const BYTE v = LV(c[0]);
        AnalyseOutCardType(Hb, cb, c, cnt, BankerAnswers);
        if (HasCandidates(BankerAnswers[k])) {
          AnalyseOutCardType(HP, cP, c, cnt, PartnerAnswers);
          const bool bPartnerAbove = HasCandidates(PartnerAnswers[k]) &&
                                     FirstValue(PartnerAnswers[k]) > FirstValue(BankerAnswers[k]);
          if (!bPartnerAbove && !(cb >= cnt && cb - cnt > cnt + 1)) return false;
        }
        if (cb == cnt && cbBankerType == k && LV(Hb[0]) > v) return false;
        return !SkipLowPair(k, v);
      },
      Pass1);

  // Step 6. Pass 1's pick unless the hand alone scores clearly better.
  if (Pass1.bFound && !(s0 + 2 < Pass1.cbBestScore && cb > 4)) {
    PlayPassPick(H, n, CT, Pass1, OutCardResult);
    return;
  }

  // Step 7. General pass 2: above the landlord's last card, else what the landlord's whole
  // hand does not beat, else a single.
  if (LeadAboveLastCard(CT[CT_SINGLE], &wBanker, 1, OutCardResult)) return;
  // Before-landlord farmer: singles below a threshold from the landlord's singles wait.
  BYTE cbThreshold = 0;
  if (bUpside) {
    BYTE cbBankerSingles[MAX_COUNT];
    const BYTE m = SinglesOf(Hb, cb, cbBankerSingles);
    if (m >= 2) {
      if (LV(cbBankerSingles[m - 2]) < 11)
        cbThreshold = LV(cbBankerSingles[m - 2]);
      else if (LV(cbBankerSingles[m - 1]) <= 10)
        cbThreshold = LV(cbBankerSingles[m - 1]);
    } else if (m == 1 && LV(cbBankerSingles[0]) < 11) {
      cbThreshold = LV(cbBankerSingles[0]);
    }
  }
  if (LeadPass2(
          H, n, &wBanker, 1,
          [&](const BYTE* c, BYTE, BYTE k) {
            if (bUpside && k == CT_SINGLE && LV(c[0]) < cbThreshold) return false;
            return !SkipLowPair(k, LV(c[0]));
          },
          OutCardResult))
    return;
  // Before-landlord farmer: its highest single against the landlord's last card.
  const bool bHighest = bUpside && cb == 1;
  LeadSingle(H, n, cbSingles, cbSingleCount, bHighest ? MAX_COUNT : 0, OutCardResult);
}

// ---- Farmer follow ---------------------------------------------------------------------

void CFarmerStrategy::Follow(bool bUnderside, const BYTE cbHandCardData[], BYTE cbHandCardCount,
                             WORD wOutCardUser, const BYTE cbTurnCardData[], BYTE cbTurnCardCount,
                             tagOutCardResult& OutCardResult) {
  SetPass(OutCardResult);
  const BYTE* H = cbHandCardData;
  const BYTE n = cbHandCardCount;
  const BYTE* T = cbTurnCardData;
  const BYTE tc = cbTurnCardCount;
  if (n == 0 || tc == 0 || m_Knowledge.m_wBankerChair >= GAME_PLAYER) return;
  const bool bUpside = !bUnderside;
  const WORD wBanker = m_Knowledge.m_wBankerChair;
  const WORD wMe = static_cast<WORD>((wBanker + (bUnderside ? 1 : 2)) % GAME_PLAYER);
  const WORD wPartner = static_cast<WORD>((wBanker + (bUnderside ? 2 : 1)) % GAME_PLAYER);
  const BYTE* Hb = m_Knowledge.m_cbUserCardData[wBanker];
  const BYTE cb = m_Knowledge.m_cbUserCardCount[wBanker];
  const BYTE* HP = m_Knowledge.m_cbUserCardData[wPartner];
  const BYTE cP = m_Knowledge.m_cbUserCardCount[wPartner];
  const bool bByBanker = wOutCardUser == wBanker;
  const bool bByPartner = wOutCardUser == wPartner;
  const BYTE tt = TypeOf(T, tc);
  const BYTE cbTurnValue = LV(T[0]);
  tagOutCardTypeResult FC[TYPE_ENTRY_COUNT];
  AnalyseOutCardType(H, n, T, tc, FC);

  // Step 1. Before-landlord farmer: all singles, partner's single, landlord on its last card.
  if (bUpside && cb == 1 && tt == CT_SINGLE && bByPartner && Score(H, n, nullptr, 0) == n &&
      Highest(HP, cP) > cbTurnValue && LV(H[0]) > cbTurnValue) {
    SetResult(OutCardResult, H, 1);
    return;
  }
  // Step 2. The hand is one bomb or the rocket: play it if it beats the turn.
  if (PlayBombHand(n, tt, cbTurnValue, FC[CT_BOMB], OutCardResult)) return;
  // Step 3. The rocket when the rest goes out in one play.
  if (PlayRocketBeforeOnePlay(H, n, OutCardResult)) return;

  // Step 4. Bomb decision against the landlord's play (the landlord the only opponent).
  if (bByBanker && FollowBombDecision(
                       H, n, T, tc, FC, &wBanker, 1, [] { return false; }, OutCardResult))
    return;

  // Step 5. After-landlord farmer: a bomb for a partner about to go out.
  if (bUnderside && HasCandidates(FC[CT_BOMB])) {
    const bool bPartnerSingle = cP == 1;
    const bool bPartnerPair = cP == 2 && TypeOf(HP, cP) == CT_PAIR && LowestPairValue(H, n) != 0 &&
                              LowestPairValue(H, n) < 11;
    if (bPartnerSingle || bPartnerPair) {
      SetCandidate(OutCardResult, FC[CT_BOMB], LastIndex(FC[CT_BOMB]));
      return;
    }
  }

  // Step 6. The whole hand when it beats the turn.
  const BYTE cbHandType = TypeOf(H, n);
  if (IsPlainPlay(cbHandType) && CompareCard(T, H, tc, n)) {
    SetResult(OutCardResult, H, n);
    return;
  }

  // Step 7. The landlord on its last card, a pair turn, a hand of blocks: the lowest pair.
  if (n > 1 && cb == 1 && tt == CT_PAIR && AtMostOneSingle(H, n)) {
    if (HasCandidates(FC[CT_PAIR])) {
      SetCandidate(OutCardResult, FC[CT_PAIR], LastIndex(FC[CT_PAIR]));
      return;
    }
    tagAnalyseResult Mine;
    AnalysebCardData(H, n, Mine);
    if (Mine.cbFourCount > 0) {
      SetResult(OutCardResult, Mine.cbFourCardData + (Mine.cbFourCount - 1) * 4, 4);
      return;
    }
  }

  // Step 8. The partner's play stands when its hand is (nearly) all blocks.
  tagOutCardTypeResult PL[TYPE_ENTRY_COUNT];
  if (bByPartner) {
    if (AtMostOneSingle(HP, cP)) return;
    AnalyseOutCardType(HP, cP, PL);
    for (BYTE k = CT_SINGLE_RUN; k <= CT_PAIR_RUN; k++) {
      for (BYTE i = 0; i < PL[k].cbCardTypeCount; i++) {
        BYTE cbRest[MAX_COUNT];
        BYTE cbRestCount =
            Without(HP, cP, PL[k].cbCardData[i], PL[k].cbEachHandCardCount[i], cbRest);
        if (AtMostOneSingle(cbRest, cbRestCount)) return;
      }
    }
  }

  // Step 9. The partner's play nobody beats: pass when the partner can play out.
  if (bByPartner && !CompareCard(T, Hb, tc, cb)) {
    tagOutCardTypeResult BankerAnswers[TYPE_ENTRY_COUNT];
    AnalyseOutCardType(Hb, cb, T, tc, BankerAnswers);
    bool bBankerAnswers = false;
    for (BYTE k = CT_SINGLE; k < TYPE_ENTRY_COUNT; k++)
      bBankerAnswers |= HasCandidates(BankerAnswers[k]);
    if (!bBankerAnswers) {
      for (BYTE k = CT_SINGLE; k < TYPE_ENTRY_COUNT; k++) {
        for (BYTE i = 0; i < PL[k].cbCardTypeCount; i++) {
          if (m_Search.TestOutAllCard(wPartner, PL[k].cbCardData[i], PL[k].cbEachHandCardCount[i],
                                      true))
            return;
        }
      }
    }
  }

  // Step 10. The partner can go out on this turn.
  const bool bPartnerBeats = cP > 0 && CompareCard(T, HP, tc, cP);
  if (bUnderside && bPartnerBeats) return;
  if (bUpside && bPartnerBeats && !(cb > 0 && CompareCard(T, Hb, tc, cb))) return;

  // Step 11. Play-out search over the answers.
  if (PlayOutSearch(wMe, H, n, FC, false, OutCardResult)) return;

  // Step 12. Before-landlord farmer: blocking a landlord with fewer than 6 cards.
  tagOutCardTypeResult BL[TYPE_ENTRY_COUNT];
  if (bUpside && cb < 6) {
    AnalyseOutCardType(Hb, cb, BL);
    const tagOutCardTypeResult& Mine = FC[tt];
    const tagOutCardTypeResult& Theirs = BL[tt];
    if (bByPartner) {
      const bool bBankerBeats = HasCandidates(Theirs) && CompareCard(T, Theirs.cbCardData[0], tc,
                                                                     Theirs.cbEachHandCardCount[0]);
      const bool bEmpties = HasCandidates(Mine) && Mine.cbEachHandCardCount[0] == n;
      if (!bBankerBeats && !bEmpties) return;
    }
    if (tt != CT_BOMB && HasCandidates(Mine) &&
        (bByBanker || (cbTurnValue < 12 && bByPartner && HasCandidates(Theirs)))) {
      // Walk the answers down to the first one below the landlord's first candidate.
      const BYTE cbFirstScore = Score(H, n, Mine.cbCardData[0], Mine.cbEachHandCardCount[0]);
      int nWalked = -1, nBest = -1;
      BYTE cbBest = 0xFF;
      for (BYTE i = 0; i < Mine.cbCardTypeCount; i++) {
        const BYTE v = LV(Mine.cbCardData[i][0]);
        if (HasCandidates(Theirs) && v < FirstValue(Theirs)) break;
        nWalked = i;
        const BYTE cbScore = Score(H, n, Mine.cbCardData[i], Mine.cbEachHandCardCount[i]);
        if (cbScore <= cbFirstScore && cbScore <= cbBest) {
          cbBest = cbScore;
          nBest = i;
        }
      }
      if (nBest >= 0)
        SetCandidate(OutCardResult, Mine, static_cast<BYTE>(nBest));
      else if (nWalked >= 0)
        SetCandidate(OutCardResult, Mine, static_cast<BYTE>(nWalked));
      else
        SetCandidate(OutCardResult, Mine, tt == CT_SINGLE ? 0 : LastIndex(Mine));
      return;
    }
    if (tt == CT_SINGLE && HasCandidates(FC[CT_SINGLE])) {
      BYTE cbMine[MAX_COUNT], cbTheirs[MAX_COUNT];
      const BYTE m = SinglesOf(H, n, cbMine);
      const BYTE mb = SinglesOf(Hb, cb, cbTheirs);
      if (m > 0 && mb > 0 && LV(cbTheirs[mb - 1]) <= 10) {
        // The lowest single of the hand above the turn, not below the bound, not above a 2.
        auto LowestSingleFrom = [&](BYTE cbBound) {
          for (int i = m - 1; i >= 0; i--) {
            const BYTE v = LV(cbMine[i]);
            if (v > cbTurnValue && v >= cbBound && v <= LOGIC_TWO) {
              SetResult(OutCardResult, cbMine + i, 1);
              return true;
            }
          }
          return false;
        };
        if (mb >= 2 && (cbTheirs[mb - 2] & MASK_VALUE) <= 10 &&
            LowestSingleFrom(LV(cbTheirs[mb - 2])))
          return;
        if (LowestSingleFrom(LV(cbTheirs[mb - 1]))) return;
      }
    }
  }

  // Step 13. Score the answers of the turn's type.
  tagTopFour TopFour;
  ScoreAnswers(H, n, FC[tt], tt, TopFour);
  const BYTE cbMinScore = TopFour.MinScore();
  const BYTE s0 = Score(H, n, nullptr, 0);

  // Step 14. The landlord's play.
  if (bByBanker) {
    if (cbMinScore < SCORE_HOPELESS && HasCandidates(FC[tt])) {
      ChooseFollowAnswer(H, n, wBanker, T, tc, FC, TopFour, static_cast<BYTE>(s0 + 3), &wBanker, 1,
                         OutCardResult);
      return;
    }
    if (bUnderside && cb < 5 && HasCandidates(FC[tt])) {
      tagOutCardTypeResult PartnerAnswers[TYPE_ENTRY_COUNT];
      AnalyseOutCardType(HP, cP, T, tc, PartnerAnswers);
      if (!HasCandidates(PartnerAnswers[tt])) {
        SetCandidate(OutCardResult, FC[tt], static_cast<BYTE>(LowestScoreAnswer(H, n, FC[tt])));
        return;
      }
    }
    // Bomb phase, only while both farmers still hold all their cards: the landlord is the
    // only opponent, and its hand in one play always counts.
    if (n == NORMAL_COUNT && cP == NORMAL_COUNT)
      FollowBombPhase(H, n, FC[CT_BOMB], wBanker, &wBanker, 1, Highest(Hb, cb), true,
                      OutCardResult);
    return;
  }

  // Step 15. The partner's play: overtake only cheaply.
  if (!bByPartner) return;
  if (!HasCandidates(FC[tt]) || IsBombType(tt)) return;
  if (bUnderside && (cbHandType != CT_INVALID || cbMinScore >= SCORE_HOPELESS)) return;
  if (bUpside && TypeOf(HP, cP) != CT_INVALID) return;

  BYTE cbBankerLowSingle = 0;  // the landlord's lowest single, 0 when it has none
  if (bUpside && tt == CT_SINGLE && cbTurnValue <= 13) {
    BYTE cbTheirs[MAX_COUNT];
    const BYTE mb = SinglesOf(Hb, cb, cbTheirs);
    if (mb > 0) cbBankerLowSingle = LV(cbTheirs[mb - 1]);
  }
  const BYTE cbSlotLimit = static_cast<BYTE>(cbMinScore + (IsTripleWith(tt) ? 1 : 0));
  BYTE cbPickValue = LOGIC_BIG_JOKER + 1;
  int nPick = -1;
  for (BYTE s = 0; s < 4; s++) {
    if (!TopFour.bFilled[s]) continue;
    const BYTE cbIndex = TopFour.cbIndex[s];
    const BYTE* c = FC[tt].cbCardData[cbIndex];
    const BYTE cnt = FC[tt].cbEachHandCardCount[cbIndex];
    const BYTE v = LV(c[0]);
    const BYTE sc = TopFour.cbScore[s];
    bool bAttachOk = true;
    if (cnt < n) {
      for (BYTE i = 3; i < cnt; i++) bAttachOk &= LV(c[i]) <= LOGIC_ACE;
    }
    // Before-landlord farmer: a single that keeps the landlord's lowest single covered.
    if (cbBankerLowSingle != 0 && bAttachOk && (cbBankerLowSingle > 10 || v >= cbBankerLowSingle) &&
        sc < s0 && Highest(Hb, cb) > cbTurnValue) {
      SetCandidate(OutCardResult, FC[tt], cbIndex);
      return;
    }
    if (v >= cbPickValue) continue;
    const bool bShape = tt == CT_SINGLE || tt == CT_PAIR || v < 7 || cnt > 5;
    const bool bScore = sc <= s0 + 1 && sc <= cbSlotLimit;
    const bool bLow = v < 12 || (sc < s0 && v < LOGIC_ACE);
    bool bQualifies = bShape && bScore && bLow && n > 5 && bAttachOk;
    if (!(bShape && bScore && bLow))
      bQualifies =
          n <= 4 && sc <= s0 + 3 && sc <= cbMinScore && (!IsJoker(c[0]) || cbTurnValue < LOGIC_TWO);
    if (!bQualifies) continue;
    cbPickValue = v;
    nPick = s;
  }
  if (nPick >= 0) {
    SetCandidate(OutCardResult, FC[tt], TopFour.cbIndex[nPick]);
    return;
  }
  if (n > 5) return;
  cbPickValue = LOGIC_TWO;
  for (BYTE s = 0; s < 4; s++) {
    if (!TopFour.bFilled[s]) continue;
    const BYTE cbIndex = TopFour.cbIndex[s];
    const BYTE v = LV(FC[tt].cbCardData[cbIndex][0]);
    if (v < cbPickValue && TopFour.cbScore[s] < SCORE_HOPELESS &&
        TopFour.cbScore[s] <= cbMinScore) {
      cbPickValue = v;
      nPick = s;
    }
  }
  if (nPick >= 0) SetCandidate(OutCardResult, FC[tt], TopFour.cbIndex[nPick]);
}
