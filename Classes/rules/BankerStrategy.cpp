// CBankerStrategy: the landlord's lead and follow.
#include "rules/BankerStrategy.h"

#include "rules/RobotUtil.h"

using namespace robot;

// ---- Lead ------------------------------------------------------------------------------

void CBankerStrategy::Lead(const BYTE cbHandCardData[], BYTE cbHandCardCount,
                           tagOutCardResult& OutCardResult) {
  SetPass(OutCardResult);
  const BYTE* H = cbHandCardData;
  const BYTE n = cbHandCardCount;
  if (n == 0) return;
  const WORD wU = static_cast<WORD>((m_Knowledge.m_wBankerChair + 1) % GAME_PLAYER);
  const WORD wV = static_cast<WORD>((m_Knowledge.m_wBankerChair + 2) % GAME_PLAYER);
  const BYTE cU = m_Knowledge.m_cbUserCardCount[wU], cV = m_Knowledge.m_cbUserCardCount[wV];
  const WORD wFarmers[2] = {wU, wV};
  tagOutCardTypeResult CT[TYPE_ENTRY_COUNT];
  AnalyseOutCardType(H, n, CT);

  // Step 1. Five cards with the rocket and a triple: the rocket first.
  if (n == 5 && HoldsRocket(H, n) && HasCandidates(CT[CT_TRIPLE])) {
    SetResult(OutCardResult, kRocket, 2);
    return;
  }
  // Step 2. Seven cards with a bomb and two triples: the first triple.
  if (n == 7 && HasCandidates(CT[CT_BOMB]) && CT[CT_TRIPLE].cbCardTypeCount > 1) {
    SetCandidate(OutCardResult, CT[CT_TRIPLE], 0);
    return;
  }
  // Step 3. Play-out search.
  if (PlayOutSearch(m_Knowledge.m_wBankerChair, H, n, CT, true, OutCardResult)) return;
  // Step 4. The two-card trick and four with two, against U and then V.
  if (LeadShortcutsAgainst(H, n, wU, OutCardResult)) return;
  if (LeadShortcutsAgainst(H, n, wV, OutCardResult)) return;
  // Step 5. The other shortcuts against both farmers.
  if (LeadShortcutsRest(H, n, wFarmers, 2, true, CT, OutCardResult)) return;

  // Step 6. General pass 1: types 2 to 10; a farmer who answers must keep more than one
  // card beyond the play.
  BYTE cbSingles[MAX_COUNT];
  const BYTE cbSingleCount = SinglesOf(H, n, cbSingles);
  tagTopFour Pass1;
  tagOutCardTypeResult Answers[TYPE_ENTRY_COUNT];
  LeadPass1(
      H, n, CT, cbSingles, cbSingleCount,
      [&](const BYTE* c, BYTE cnt, BYTE k) {
        bool bAccept = true;
        for (WORD w : wFarmers) {
          // A farmer who would keep more than one card beyond the play does not count: its
          // answers are only worked out for the others.
          if (m_Knowledge.m_cbUserCardCount[w] > cnt + 1) continue;
          AnalyseOutCardType(m_Knowledge.m_cbUserCardData[w], m_Knowledge.m_cbUserCardCount[w], c,
                             cnt, Answers);
          if (HasCandidates(Answers[k])) bAccept = false;
        }
        return bAccept;
      },
      Pass1);

  // Step 7. Pass 1's pick unless the hand alone scores clearly better.
  const BYTE s0 = Score(H, n, nullptr, 0);
  if (Pass1.bFound && !(s0 + 2 < Pass1.cbBestScore && cU > 3 && cV > 3)) {
    PlayPassPick(H, n, CT, Pass1, OutCardResult);
    return;
  }

  // Step 8. General pass 2: above a farmer's last card, else what no farmer's whole hand
  // beats, else a single (the second lowest when a farmer holds one card).
  if (LeadAboveLastCard(CT[CT_SINGLE], wFarmers, 2, OutCardResult)) return;
  if (LeadPass2(
          H, n, wFarmers, 2, [](const BYTE*, BYTE, BYTE) { return true; }, OutCardResult))
    return;
  const bool bOneCard = cU == 1 || cV == 1;
  LeadSingle(H, n, cbSingles, cbSingleCount, bOneCard && cbSingleCount >= 2 ? 1 : 0, OutCardResult);
}

// ---- Follow ----------------------------------------------------------------------------

void CBankerStrategy::Follow(const BYTE cbHandCardData[], BYTE cbHandCardCount, WORD wOutCardUser,
                             const BYTE cbTurnCardData[], BYTE cbTurnCardCount,
                             tagOutCardResult& OutCardResult) {
  SetPass(OutCardResult);
  const BYTE* H = cbHandCardData;
  const BYTE n = cbHandCardCount;
  const BYTE* T = cbTurnCardData;
  const BYTE tc = cbTurnCardCount;
  if (n == 0 || tc == 0 || wOutCardUser >= GAME_PLAYER) return;
  const BYTE tt = TypeOf(T, tc);
  const WORD wU = static_cast<WORD>((m_Knowledge.m_wBankerChair + 1) % GAME_PLAYER);
  const WORD wV = static_cast<WORD>((m_Knowledge.m_wBankerChair + 2) % GAME_PLAYER);
  const WORD wFarmers[2] = {wU, wV};
  tagOutCardTypeResult FC[TYPE_ENTRY_COUNT];
  AnalyseOutCardType(H, n, T, tc, FC);

  // Step 1. The hand is one bomb or the rocket: play it if it beats the turn.
  if (PlayBombHand(n, tt, LV(T[0]), FC[CT_BOMB], OutCardResult)) return;
  // Step 2. The rocket when the rest goes out in one play.
  if (PlayRocketBeforeOnePlay(H, n, OutCardResult)) return;

  // Step 3. Bomb decision against both farmers; the highest four also goes when U holds no
  // bomb but V does.
  auto OnlyVBombs = [&]() {
    BYTE cbBombsU[MAX_COUNT], cbBombsV[MAX_COUNT];
    BYTE cbCountU = 0, cbCountV = 0;
    GetAllBomCard(m_Knowledge.m_cbUserCardData[wU], m_Knowledge.m_cbUserCardCount[wU], cbBombsU,
                  cbCountU);
    GetAllBomCard(m_Knowledge.m_cbUserCardData[wV], m_Knowledge.m_cbUserCardCount[wV], cbBombsV,
                  cbCountV);
    return cbCountU == 0 && cbCountV > 0;
  };
  if (FollowBombDecision(H, n, T, tc, FC, wFarmers, 2, OnlyVBombs, OutCardResult)) return;

  // Step 4. Play-out search over the answers.
  if (PlayOutSearch(m_Knowledge.m_wBankerChair, H, n, FC, false, OutCardResult)) return;

  // Step 5. Score the answers of the turn's type.
  tagTopFour TopFour;
  ScoreAnswers(H, n, FC[tt], tt, TopFour);
  const BYTE cbMinScore = TopFour.MinScore();
  const BYTE s0 = Score(H, n, nullptr, 0);

  // Step 6. An answer of the turn's type.
  if (cbMinScore < SCORE_HOPELESS && HasCandidates(FC[tt])) {
    ChooseFollowAnswer(H, n, wOutCardUser, T, tc, FC, TopFour, static_cast<BYTE>(s0 + 2), wFarmers,
                       2, OutCardResult);
    return;
  }

  // Step 7. Bomb phase: the lowest bomb, when it leads somewhere. With a score of 0 the rest
  // must lead above the farmer who did not make the turn; a turn player able to go out in
  // one play counts only right after the landlord's first play.
  const WORD wOther = wOutCardUser == wU ? wV : wU;
  FollowBombPhase(
      H, n, FC[CT_BOMB], wOutCardUser, wFarmers, 2,
      Highest(m_Knowledge.m_cbUserCardData[wOther], m_Knowledge.m_cbUserCardCount[wOther]),
      m_Knowledge.m_nBankerPlayCount == 1, OutCardResult);
}
