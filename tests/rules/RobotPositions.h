// Random mid-game positions for the robot strategies: full and partial hands of all three
// seats, every role, leading and following a play taken from the turn player's own lead
// candidates. Built from std::mt19937 alone (its output is fixed by the standard), so the
// same positions come up with every compiler and library.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>

#include "rules/GameLogicS.h"

namespace robotpositions {

// A decider is told a position (every hand, the landlord, the landlord's play count),
// decides for chair wMe against the turn of wTurn (empty when leading) and returns the
// landlord's play count after its decision:
//   int32_t Decide(const BYTE cbHands[GAME_PLAYER][MAX_COUNT], const BYTE cbCounts[GAME_PLAYER],
//                  WORD wBanker, int32_t nBankerPlayCount, WORD wMe, const BYTE cbTurn[],
//                  BYTE cbTurnCount, WORD wTurn, tagOutCardResult& Out);

// FNV-1a over every decision (its cards and the landlord's play count afterwards) of
// nPositions random positions, each decided by Decide.
template <class Decider>
uint32_t DecisionFingerprint(int nPositions, Decider&& Decide) {
  std::mt19937 rng(12345);
  auto Below = [&rng](unsigned n) { return static_cast<unsigned>(rng() % n); };
  auto Shuffle = [&Below](BYTE* p, unsigned n) {
    for (unsigned i = n; i > 1; i--) {
      const unsigned j = Below(i);
      const BYTE t = p[i - 1];
      p[i - 1] = p[j];
      p[j] = t;
    }
  };
  uint32_t nHash = 2166136261u;
  auto Mix = [&nHash](BYTE b) { nHash = (nHash ^ b) * 16777619u; };
  auto CT = std::make_unique<tagOutCardTypeResult[]>(TYPE_ENTRY_COUNT);
  for (int p = 0; p < nPositions; p++) {
    // Step 1. A deal with a landlord; each hand kept whole, cut to a few cards, or cut at random.
    BYTE cbDeck[FULL_COUNT];
    std::memcpy(cbDeck, CGameLogicS::m_cbCardData, FULL_COUNT);
    Shuffle(cbDeck, FULL_COUNT);
    const WORD wBanker = static_cast<WORD>(Below(GAME_PLAYER));
    BYTE cbHands[GAME_PLAYER][MAX_COUNT];
    BYTE cbCounts[GAME_PLAYER];
    for (WORD c = 0; c < GAME_PLAYER; c++) {
      std::memcpy(cbHands[c], cbDeck + c * NORMAL_COUNT, NORMAL_COUNT);
      cbCounts[c] = NORMAL_COUNT;
    }
    std::memcpy(cbHands[wBanker] + NORMAL_COUNT, cbDeck + GAME_PLAYER * NORMAL_COUNT, BACK_COUNT);
    cbCounts[wBanker] = MAX_COUNT;
    for (WORD c = 0; c < GAME_PLAYER; c++) {
      const unsigned nMode = Below(4);
      if (nMode == 0) continue;
      Shuffle(cbHands[c], cbCounts[c]);
      cbCounts[c] = static_cast<BYTE>(nMode == 1 ? 1 + Below(6) : 1 + Below(cbCounts[c]));
    }
    // Step 2. The deciding chair; two times in three it follows a play of another chair.
    const WORD wMe = static_cast<WORD>(Below(GAME_PLAYER));
    WORD wTurn = wMe;
    BYTE cbTurn[MAX_COUNT] = {};
    BYTE cbTurnCount = 0;
    if (Below(3) != 0) {
      wTurn = static_cast<WORD>((wMe + 1 + Below(2)) % GAME_PLAYER);
      CGameLogicS::SortCardList(cbHands[wTurn], cbCounts[wTurn], SORT_BY_VALUE);
      CGameLogicS::AnalyseOutCardType(cbHands[wTurn], cbCounts[wTurn], CT.get());
      unsigned nTotal = 0;
      for (BYTE t = CT_SINGLE; t < TYPE_ENTRY_COUNT; t++) nTotal += CT[t].cbCardTypeCount;
      if (nTotal == 0) continue;
      unsigned nPick = Below(nTotal);
      for (BYTE t = CT_SINGLE; t < TYPE_ENTRY_COUNT; t++) {
        if (nPick < CT[t].cbCardTypeCount) {
          cbTurnCount = CT[t].cbEachHandCardCount[nPick];
          std::memcpy(cbTurn, CT[t].cbCardData[nPick], cbTurnCount);
          break;
        }
        nPick -= CT[t].cbCardTypeCount;
      }
      // The play left the turn player's hand; a player who went out ends no position.
      if (cbTurnCount >= cbCounts[wTurn]) continue;
      if (!CGameLogicS::RemoveCard(cbTurn, cbTurnCount, cbHands[wTurn], cbCounts[wTurn])) continue;
      cbCounts[wTurn] = static_cast<BYTE>(cbCounts[wTurn] - cbTurnCount);
    }
    // Step 3. Decide.
    const int32_t nBankerPlayCount = static_cast<int32_t>(Below(3));
    tagOutCardResult out;
    const int32_t nAfter =
        Decide(cbHands, cbCounts, wBanker, nBankerPlayCount, wMe, cbTurn, cbTurnCount, wTurn, out);
    Mix(static_cast<BYTE>(p));
    Mix(out.cbCardCount);
    for (BYTE k = 0; k < out.cbCardCount; k++) Mix(out.cbResultCard[k]);
    Mix(static_cast<BYTE>(nAfter));
  }
  return nHash;
}

// The same with one CGameLogicS, as a robot seat holds it, deciding every position.
inline uint32_t DecisionFingerprint(int nPositions) {
  auto logic = std::make_unique<CGameLogicS>();
  return DecisionFingerprint(
      nPositions,
      [&logic](const BYTE cbHands[GAME_PLAYER][MAX_COUNT], const BYTE cbCounts[GAME_PLAYER],
               WORD wBanker, int32_t nBankerPlayCount, WORD wMe, const BYTE cbTurn[],
               BYTE cbTurnCount, WORD wTurn, tagOutCardResult& out) {
        for (WORD c = 0; c < GAME_PLAYER; c++) logic->SetUserCard(c, cbHands[c], cbCounts[c]);
        logic->SetBanker(wBanker);
        logic->m_nBankerPlayCount = nBankerPlayCount;
        logic->SearchOutCard(logic->m_cbUserCardData[wMe], cbCounts[wMe], cbTurn, cbTurnCount,
                             wTurn, wMe, out);
        return logic->m_nBankerPlayCount;
      });
}

}  // namespace robotpositions
