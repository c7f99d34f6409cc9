// A tiny game loop for robot tests and benchmarks: deals with the deck, bids with LandScore,
// then lets the three role strategies play in turn. Each seat owns its own CGameLogicS and
// is told every hand, the bottom cards, the landlord and every play, as a robot seat is.
// Everything random comes from one generator seeded per game, so one seed replays one game.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "rules/Rules.h"

namespace robotgame {

// One decision of one seat: what it saw and what it chose.
struct Decision {
  int nMove = 0;  // index of the decision in its game
  WORD wChair = 0;
  WORD wBanker = 0;
  WORD wTurnUser = INVALID_CHAIR;  // who made the turn; INVALID_CHAIR when leading
  std::vector<BYTE> hand;          // sorted by value
  std::vector<BYTE> turn;          // empty when leading
  std::vector<BYTE> out;           // as returned; empty for a pass
  // The deciding seat's knowledge before the decision: every hand and its landlord count.
  BYTE cbHands[GAME_PLAYER][MAX_COUNT] = {};
  BYTE cbCounts[GAME_PLAYER] = {};
  int32_t nBankerPlayCount = 0;
  bool Leading() const { return turn.empty(); }
};

// What went wrong with a decision (empty when nothing did).
inline std::string CheckDecision(const Decision& d) {
  std::vector<BYTE> out = d.out;
  const BYTE cbOut = static_cast<BYTE>(out.size());
  if (cbOut == 0) return d.Leading() ? "a leading robot passed" : "";
  CGameLogicS::SortCardList(out.data(), cbOut, SORT_BY_VALUE);
  std::vector<BYTE> hand = d.hand;
  if (!CGameLogicS::RemoveCard(out.data(), cbOut, hand.data(), static_cast<BYTE>(hand.size())))
    return "cards not in the hand";
  if (CGameLogicS::GetCardType(out.data(), cbOut) == CT_INVALID) return "not a legal play";
  if (!d.Leading() &&
      !CGameLogicS::CompareCard(d.turn.data(), out.data(), static_cast<BYTE>(d.turn.size()), cbOut))
    return "does not beat the turn";
  return "";
}

struct GameResult {
  int nDeals = 0;  // deals until someone bid
  WORD wBanker = INVALID_CHAIR;
  WORD wWinner = INVALID_CHAIR;
  int nDecisions = 0;
  std::vector<std::string> faults;  // decisions the table would refuse
};

// Plays one game from a seed. onDecision (may be empty) sees every decision before it is
// applied. A refused decision is recorded as a fault and replaced (lowest card when
// leading, a pass when following) so the game can go on.
inline GameResult PlayGame(long nSeed, const std::function<void(const Decision&)>& onDecision,
                           int nMaxMoves = 300) {
  GameResult result;
  CRandom48 Random(nSeed);
  std::unique_ptr<CGameLogicS> seats[GAME_PLAYER];
  for (auto& seat : seats) {
    seat = std::make_unique<CGameLogicS>();
    seat->SetRandom(Random);
  }

  // Deal and bid until somebody bids; after 20 silent deals chair 0 takes it.
  BYTE cbHands[GAME_PLAYER][MAX_COUNT] = {};
  BYTE cbBottom[BACK_COUNT] = {};
  WORD wBanker = INVALID_CHAIR;
  while (wBanker == INVALID_CHAIR) {
    result.nDeals++;
    BYTE cbDeck[FULL_COUNT];
    CGameLogicS::RandCardList(Random, cbDeck, FULL_COUNT);
    for (WORD c = 0; c < GAME_PLAYER; c++)
      std::memcpy(cbHands[c], cbDeck + c * NORMAL_COUNT, NORMAL_COUNT);
    std::memcpy(cbBottom, cbDeck + GAME_PLAYER * NORMAL_COUNT, BACK_COUNT);
    for (WORD s = 0; s < GAME_PLAYER; s++) {
      for (WORD c = 0; c < GAME_PLAYER; c++) seats[s]->SetUserCard(c, cbHands[c], NORMAL_COUNT);
      BYTE cbBid[MAX_COUNT];
      std::memcpy(cbBid, cbHands[s], NORMAL_COUNT);
      std::memcpy(cbBid + NORMAL_COUNT, cbBottom, BACK_COUNT);
      seats[s]->SetLandScoreCardData(cbBid, MAX_COUNT);
    }
    BYTE cbCurrent = 255;
    const WORD wFirst = static_cast<WORD>(result.nDeals % GAME_PLAYER);
    for (WORD k = 0; k < GAME_PLAYER; k++) {
      WORD c = static_cast<WORD>((wFirst + k) % GAME_PLAYER);
      BYTE cbBid = seats[c]->LandScore(c, cbCurrent);
      if (cbBid != 255 && (cbCurrent == 255 || cbBid > cbCurrent)) {
        cbCurrent = cbBid;
        wBanker = c;
        if (cbBid == 3) break;
      }
    }
    if (wBanker == INVALID_CHAIR && result.nDeals >= 20) wBanker = 0;
  }
  result.wBanker = wBanker;
  for (auto& seat : seats) {
    seat->SetBackCard(wBanker, cbBottom, BACK_COUNT);
    seat->SetBanker(wBanker);
  }

  // Play: the landlord leads; two passes end a trick.
  WORD wCurrent = wBanker;
  WORD wTurnUser = INVALID_CHAIR;
  std::vector<BYTE> turn;
  int nPasses = 0;
  for (int nMove = 0; nMove < nMaxMoves; nMove++) {
    CGameLogicS& seat = *seats[wCurrent];
    Decision d;
    d.nMove = nMove;
    d.wChair = wCurrent;
    d.wBanker = wBanker;
    d.wTurnUser = turn.empty() ? INVALID_CHAIR : wTurnUser;
    d.hand.assign(seat.m_cbUserCardData[wCurrent],
                  seat.m_cbUserCardData[wCurrent] + seat.m_cbUserCardCount[wCurrent]);
    d.turn = turn;
    std::memcpy(d.cbHands, seat.m_cbUserCardData, sizeof d.cbHands);
    std::memcpy(d.cbCounts, seat.m_cbUserCardCount, sizeof d.cbCounts);
    d.nBankerPlayCount = seat.m_nBankerPlayCount;
    tagOutCardResult out = {};
    seat.SearchOutCard(d.hand.data(), static_cast<BYTE>(d.hand.size()), turn.data(),
                       static_cast<BYTE>(turn.size()), d.wTurnUser, wCurrent, out);
    d.out.assign(out.cbResultCard,
                 out.cbResultCard + (out.cbCardCount <= MAX_COUNT ? out.cbCardCount : 0));
    result.nDecisions++;
    if (onDecision) onDecision(d);

    std::string fault = CheckDecision(d);
    std::vector<BYTE> play = d.out;
    if (!fault.empty()) {
      result.faults.push_back("seed " + std::to_string(nSeed) + " move " + std::to_string(nMove) +
                              ": " + fault);
      play.clear();
      if (d.Leading()) play.push_back(d.hand.back());
    }
    if (play.empty()) {
      if (++nPasses == 2) {
        turn.clear();
        nPasses = 0;
      }
    } else {
      CGameLogicS::SortCardList(play.data(), static_cast<BYTE>(play.size()), SORT_BY_VALUE);
      for (auto& s : seats)
        s->RemoveUserCardData(wCurrent, play.data(), static_cast<BYTE>(play.size()));
      turn = play;
      wTurnUser = wCurrent;
      nPasses = 0;
      if (seats[0]->m_cbUserCardCount[wCurrent] == 0) {
        result.wWinner = wCurrent;
        return result;
      }
    }
    wCurrent = static_cast<WORD>((wCurrent + 1) % GAME_PLAYER);
  }
  result.faults.push_back("seed " + std::to_string(nSeed) + ": no winner within the move limit");
  return result;
}

}  // namespace robotgame
