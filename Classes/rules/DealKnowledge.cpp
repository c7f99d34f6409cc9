// CDealKnowledge: the seat bookkeeping.
#include "rules/DealKnowledge.h"

#include <cstring>

using Logic = CCardLogic<CTableRules>;

CDealKnowledge::CDealKnowledge() {
  std::memset(m_cbUserCardData, 0, sizeof(m_cbUserCardData));
  std::memset(m_cbBidCardData, 0, sizeof(m_cbBidCardData));
  std::memset(m_cbUserCardCount, 0, sizeof(m_cbUserCardCount));
  // Chair 0 is a real seat, so zero could not mean that the landlord is still unknown.
  m_wBankerChair = INVALID_CHAIR;
  m_nBankerPlayCount = 0;
}

void CDealKnowledge::SetUserCard(WORD wChairID, const BYTE cbCardData[], BYTE cbCardCount) {
  // A rejected call leaves the chair's previous hand and count as they were.
  if (wChairID >= GAME_PLAYER || cbCardCount > MAX_COUNT) return;
  CopyCards(m_cbUserCardData[wChairID], cbCardData, cbCardCount);
  m_cbUserCardCount[wChairID] = cbCardCount;
  Logic::SortCardList(m_cbUserCardData[wChairID], cbCardCount, SORT_BY_VALUE);
}

void CDealKnowledge::SetBackCard(WORD wChairID, const BYTE cbBackCardData[], BYTE cbCardCount) {
  // The sum is taken as int, so it cannot wrap: 17 held plus 3 gives 20 and fits, while 18 plus 3
  // is refused whole.
  if (wChairID >= GAME_PLAYER || m_cbUserCardCount[wChairID] + cbCardCount > MAX_COUNT) return;
  BYTE& cbCount = m_cbUserCardCount[wChairID];
  // The old count is the offset of the first free slot, so the copy must come before the count
  // rises.
  CopyCards(m_cbUserCardData[wChairID] + cbCount, cbBackCardData, cbCardCount);
  cbCount += cbCardCount;
  // Appended cards lie behind the sorted ones, so the whole hand is sorted again.
  Logic::SortCardList(m_cbUserCardData[wChairID], cbCount, SORT_BY_VALUE);
}

void CDealKnowledge::SetBanker(WORD wBanker) {
  m_wBankerChair = wBanker;
  m_nBankerPlayCount = 0;
}

void CDealKnowledge::SetLandScoreCardData(const BYTE cbCardData[], BYTE cbCardCount) {
  // A full list overwrites every old byte, so no separate count is kept.
  if (cbCardCount != MAX_COUNT) return;
  CopyCards(m_cbBidCardData, cbCardData, cbCardCount);
  Logic::SortCardList(m_cbBidCardData, cbCardCount, SORT_BY_VALUE);
}

void CDealKnowledge::RemoveUserCardData(WORD wChairID, const BYTE cbRemoveCardData[],
                                        BYTE cbRemoveCardCount) {
  if (wChairID >= GAME_PLAYER) return;
  BYTE& cbCount = m_cbUserCardCount[wChairID];
  Logic::RemoveCard(cbRemoveCardData, cbRemoveCardCount, m_cbUserCardData[wChairID], cbCount);
  // The count drops even when not every card was found; it never wraps below zero.
  cbCount = cbRemoveCardCount >= cbCount ? 0 : static_cast<BYTE>(cbCount - cbRemoveCardCount);
}
