// CDealKnowledge: what one rule object knows about the current deal, and the seat
// bookkeeping that keeps it up to date. A robot seat is told every hand (it plays with open
// cards), the bottom cards, the landlord and every play; the table's own rule object keeps
// the same record.
//
// The play-out search and the role strategies read it; only this bookkeeping and the
// robot's play (which counts the landlord's plays) write it. A plain value: no heap, no
// references, copyable.
#pragma once

#include <cstdint>

#include "rules/CardLogic.h"

class CDealKnowledge {
 public:
  CDealKnowledge();

  // ---- Seat bookkeeping (callers pass chairs 0..2 and keep hands within 20 cards) -------

  void SetUserCard(WORD wChairID, const BYTE cbCardData[], BYTE cbCardCount);      // copy, sort
  void SetBackCard(WORD wChairID, const BYTE cbBackCardData[], BYTE cbCardCount);  // append
  void SetBanker(WORD wBanker);  // landlord chair; the landlord's play count back to 0
  // The robot's 17 cards and the 3 bottom cards; any count but 20 is ignored.
  void SetLandScoreCardData(const BYTE cbCardData[], BYTE cbCardCount);
  // Removes a play from a hand; the count drops by cbRemoveCount even if not all were found.
  void RemoveUserCardData(WORD wChairID, const BYTE cbRemoveCardData[], BYTE cbRemoveCardCount);

  // ---- The knowledge -------------------------------------------------------------------

  BYTE m_cbUserCardData[GAME_PLAYER][MAX_COUNT];  // every chair's hand, sorted by value
  BYTE m_cbBidCardData[MAX_COUNT];                // the robot's 17 cards and the bottom 3
  BYTE m_cbUserCardCount[GAME_PLAYER];            // cards in each hand
  WORD m_wBankerChair;                            // the landlord, INVALID_CHAIR until known
  int32_t m_nBankerPlayCount;                     // plays of the landlord's robot so far
};
