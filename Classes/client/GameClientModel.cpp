/*
 * Keeps one seat's picture of a three-handed card game and moves it from bidding to play to free
 * as table records come in. The methods that can refuse a record do so before the first field
 * changes, so a refused one leaves the state as it was. The status sets the order: bids and the
 * landlord's naming count only while bidding, plays and passes only after it. The player's own
 * cards leave the hand through TakeOwnPlay, wait in a pending list, and are settled when ApplyPlay
 * receives the table's announcement. Public changes end in AssertValid, which holds hand, pending
 * cards, seat counts, clock and mission text against each other.
 */
#include "client/GameClientModel.h"

#include <cassert>
#include <cstdlib>
#include <cstring>

#include "rules/GameLogic.h"

namespace {

// Every card byte of the list is a card of the deck.
bool AllValidCards(const BYTE cbCards[], BYTE cbCount) {
  for (BYTE i = 0; i < cbCount; i++) {
    if (!CGameLogic::IsValidCard(cbCards[i])) return false;
  }
  return true;
}

// An empty range counts as all zero, so a full hand of 20, which has no unused tail, passes the
// tail check in CheckInvariants.
bool AllZero(const BYTE cbCards[], BYTE cbCount) {
  for (BYTE i = 0; i < cbCount; i++) {
    if (cbCards[i] != 0) return false;
  }
  return true;
}

// 0 is not a bid: in m_cbUserBid it marks a seat that has not spoken yet, which is why
// CheckInvariants lets it through separately.
bool IsBidValue(BYTE cbBid) { return (cbBid >= 1 && cbBid <= BID_TOP) || cbBid == BID_PASS; }

// The cards a seat holds before its first play: the landlord's 20, a farmer's 17.
BYTE ShareOf(WORD wChairID, WORD wLandlord) {
  return wChairID == wLandlord ? MAX_COUNT : NORMAL_COUNT;
}

// The list equals itself sorted in that order.
bool IsSortedAs(const BYTE cbCards[], BYTE cbCount, BYTE cbSortType) {
  // The buffer holds MAX_COUNT cards, so the caller must have bounded cbCount first;
  // CheckInvariants tests the hand's count before it asks about the order.
  BYTE cbSorted[MAX_COUNT] = {};
  CopyCards(cbSorted, cbCards, cbCount);
  CGameLogic::SortCardList(cbSorted, cbCount, cbSortType);
  return std::memcmp(cbSorted, cbCards, cbCount) == 0;
}

}  // namespace

// ---- Messages --------------------------------------------------------------------------------

bool CGameClientModel::ApplyDeal(const CMD_S_Deal& Deal, WORD wMeChair) {
  // wMeChair indexes the card rows on the next line, so it has to be proved a real chair first.
  if (!IsValidChair(Deal.wCurrentUser) || !IsValidChair(wMeChair)) return false;
  if (!AllValidCards(Deal.cbCardData[wMeChair], NORMAL_COUNT)) return false;
  // A new deal: bidding, 17 cards a seat, nobody is landlord yet, nothing doubled or bid
  // (also after a redeal, or a deal that came without a start).
  m_cbGameStatus = GAME_STATUS_BID;
  m_wLandlord = INVALID_CHAIR;
  m_wMultiple = 1;
  m_wTopBid = 0;
  m_wCurrentUser = Deal.wCurrentUser;
  m_wBidUser = Deal.wCurrentUser;
  std::memset(m_cbUserBid, 0, sizeof(m_cbUserBid));
  for (WORD i = 0; i < GAME_PLAYER; i++) {
    m_cbHandCount[i] = NORMAL_COUNT;
    m_cbPlayedCount[i] = 0;
  }
  // The bottom cards stay zero throughout the bidding; CheckInvariants demands it, and ApplyBanker
  // fills them in.
  std::memset(m_cbBottomCard, 0, sizeof(m_cbBottomCard));
  std::memcpy(m_cbDealtCards, Deal.cbCardData, sizeof(m_cbDealtCards));
  SetOwnHand(wMeChair, Deal.cbCardData[wMeChair], NORMAL_COUNT);
  AssertValid();
  return true;
}

// A bid changes neither the status nor the landlord, even when no bidder follows (wCurrentUser
// none); that step belongs to ApplyBanker.
bool CGameClientModel::ApplyBid(const CMD_S_Bid& Bid) {
  if (!IsValidChair(Bid.wBidUser) || !IsChairOrNone(Bid.wCurrentUser)) return false;
  if (!IsBidValue(Bid.cbBid) || Bid.cbTopBid > BID_TOP) return false;
  // Bids come while the seats bid.
  if (m_cbGameStatus != GAME_STATUS_BID) return false;
  m_cbUserBid[Bid.wBidUser] = Bid.cbBid;
  m_wCurrentUser = Bid.wCurrentUser;
  // With another bidder to come, the bid shown beside the multiplier is this one.
  if (Bid.cbTopBid != BID_TOP && Bid.wCurrentUser != INVALID_CHAIR) m_wTopBid = Bid.cbBid;
  AssertValid();
  return true;
}

// Kept apart from ApplyBanker and const, so a record can be tested without applying it.
bool CGameClientModel::CheckBanker(const CMD_S_Banker& Banker) const {
  if (!IsValidChair(Banker.wLandlord) || !IsValidChair(Banker.wCurrentUser)) return false;
  if (Banker.cbTopBid < 1 || Banker.cbTopBid > BID_TOP) return false;
  if (!AllValidCards(Banker.cbBottomCard, BACK_COUNT)) return false;
  // The landlord is named at the end of the bidding of a deal.
  if (m_cbGameStatus != GAME_STATUS_BID) return false;
  // The bottom cards are appended to the own hand, so they must fit its array: 17 held and 3 more
  // make exactly 20.
  if (Banker.wLandlord == m_wMeChair && m_cbHandCardCount + BACK_COUNT > MAX_COUNT) return false;
  return true;
}

// Opens the play: everything counted per game (multiple, bombs, rockets, standing play, play
// times) starts afresh here, whatever the previous game left behind.
bool CGameClientModel::ApplyBanker(const CMD_S_Banker& Banker) {
  if (!CheckBanker(Banker)) return false;
  m_cbGameStatus = GAME_STATUS_PLAY;
  m_bInGame = true;
  m_wPlayTime[0] = m_wPlayTime[1] = m_wPlayTime[2] = kPlaySeconds;
  m_bFirstPlay = true;
  m_lBaseScore = Banker.lBaseScore;
  m_wMultiple = 1;
  m_wBombCount = 0;
  m_wRocketCount = 0;
  ClearStandingPlay();
  m_wTopBid = Banker.cbTopBid;
  m_wLandlord = Banker.wLandlord;
  m_wCurrentUser = Banker.wCurrentUser;
  // The landlord's seat count goes from 17 to 20 for whichever chair it is; the cards themselves
  // are added only when that chair is this seat.
  m_cbHandCount[m_wLandlord] = MAX_COUNT;
  CopyCards(m_cbBottomCard, Banker.cbBottomCard, BACK_COUNT);
  // The landlord's hand takes the bottom cards.
  if (m_wLandlord == m_wMeChair) {
    CopyCards(m_cbHandCardData + m_cbHandCardCount, Banker.cbBottomCard, BACK_COUNT);
    m_cbHandCardCount = static_cast<BYTE>(m_cbHandCardCount + BACK_COUNT);
    SortOwnHandInPlace();
  }
  ReadMission(Banker.szMission, sizeof(Banker.szMission));
  AssertValid();
  return true;
}

// Applies an announced play of any seat. For the own seat it also settles where the cards came
// from; *pbFromHand becomes true only when the whole play was still in the hand, that is, when
// TakeOwnPlay had not removed it. The pointer may be null, and is not written when the play is
// refused.
bool CGameClientModel::ApplyPlay(const CMD_S_Play& Play, bool* pbFromHand) {
  const BYTE n = Play.cbCardCount;
  if (n < 1 || n > MAX_COUNT) return false;
  if (!IsValidChair(Play.wPlayUser) || !IsChairOrNone(Play.wCurrentUser)) return false;
  // Besides valid cards, the seat must hold at least n of them; otherwise the subtraction from its
  // BYTE count further down would wrap round.
  if (!AllValidCards(Play.cbCardData, n) || n > m_cbHandCount[Play.wPlayUser]) return false;
  // Cards are played once the landlord is named.
  if (m_cbGameStatus != GAME_STATUS_PLAY) return false;
  // The play is sorted in a copy, and this one order serves the record, the type test and the
  // standing play alike.
  BYTE cbCards[MAX_COUNT] = {};
  CopyCards(cbCards, Play.cbCardData, n);
  CGameLogic::SortCardList(cbCards, n, SORT_BY_VALUE);

  // 1. The own seat's cards: still in the hand (the server played for the player), or the
  // player's own play already taken out of it. A card from neither does not fit this hand.
  bool bFromHand = false;
  // Hand and pending list are worked on as copies, because a mismatch may show only at the last
  // card; returning then must leave the members untouched.
  BYTE cbHand[MAX_COUNT] = {};
  BYTE cbHandCount = m_cbHandCardCount;
  BYTE cbPending[MAX_COUNT] = {};
  BYTE cbPendingCount = m_cbPendingCount;
  CopyCards(cbHand, m_cbHandCardData, m_cbHandCardCount);
  CopyCards(cbPending, m_cbPendingCards, m_cbPendingCount);
  const bool bOwn = Play.wPlayUser == m_wMeChair;
  if (bOwn) {
    if (cbHandCount >= n && CGameLogic::RemoveCard(cbCards, n, cbHand, cbHandCount)) {
      bFromHand = true;
      cbHandCount = static_cast<BYTE>(cbHandCount - n);
    } else {
      // Card by card, the pending list is asked before the hand. Example: the player put down a
      // pair from 17 cards, so the hand has 15 and 2 are pending. The announcement finds both in
      // the pending list, which empties, while the hand stays at 15 and the seat's count drops
      // from 17 to 15 below.
      for (BYTE i = 0; i < n; i++) {
        if (cbPendingCount > 0 &&
            CGameLogic::RemoveCard(&cbCards[i], 1, cbPending, cbPendingCount)) {
          cbPendingCount--;
        } else if (cbHandCount > 0 && CGameLogic::RemoveCard(&cbCards[i], 1, cbHand, cbHandCount)) {
          cbHandCount--;
        } else {
          return false;
        }
      }
    }
  }

  // 2. The play is taken.
  RecordPlay(Play.wPlayUser, cbCards, n);
  m_bFirstPlay = false;
  if (bOwn) {
    m_cbHandCardCount = cbHandCount;
    std::memset(m_cbHandCardData, 0, sizeof(m_cbHandCardData));
    CopyCards(m_cbHandCardData, cbHand, cbHandCount);
    m_cbPendingCount = cbPendingCount;
    std::memset(m_cbPendingCards, 0, sizeof(m_cbPendingCards));
    CopyCards(m_cbPendingCards, cbPending, cbPendingCount);
    // The play counter falls to zero only with the last pending card, which keeps the two zero
    // together as CheckInvariants requires.
    if (m_cbPendingCount == 0) m_cbPendingPlays = 0;
    SortOwnHandInPlace();
  }
  // 3. The standing play and the doublings.
  m_cbStandingCount = n;
  std::memset(m_cbStandingCards, 0, sizeof(m_cbStandingCards));
  CopyCards(m_cbStandingCards, cbCards, n);
  // The type decides the doubling: from a multiple of 1, a bomb gives 2 and a rocket after it
  // gives 4. This comes before the standing play may be cleared below, so an unbeaten bomb still
  // counts.
  m_cbStandingType = CGameLogic::GetCardType(cbCards, n);
  if (m_cbStandingType == CT_BOMB) {
    m_wBombCount++;
    m_wMultiple = static_cast<WORD>(m_wMultiple * 2);
  } else if (m_cbStandingType == CT_ROCKET) {
    m_wRocketCount++;
    m_wMultiple = static_cast<WORD>(m_wMultiple * 2);
  }
  // 4. The seat's cards, and who acts next; nobody beats a play that names its own seat.
  m_cbHandCount[Play.wPlayUser] = static_cast<BYTE>(m_cbHandCount[Play.wPlayUser] - n);
  m_cbPlayedCount[Play.wPlayUser] = static_cast<BYTE>(m_cbPlayedCount[Play.wPlayUser] + n);
  m_wCurrentUser = Play.wCurrentUser;
  // With the standing play gone the same seat leads again and has nothing to beat; m_wMostUser
  // remembers whose play won until ClearMostUser or a reset.
  if (Play.wCurrentUser == Play.wPlayUser) {
    ClearStandingPlay();
    m_wMostUser = Play.wPlayUser;
  }
  if (pbFromHand != nullptr) *pbFromHand = bFromHand;
  AssertValid();
  return true;
}

// Unlike a play, a pass must name a real chair to act next; none is refused.
bool CGameClientModel::ApplyPass(const CMD_S_Pass& Pass) {
  if (!IsValidChair(Pass.wPassUser) || !IsValidChair(Pass.wCurrentUser)) return false;
  if (m_cbGameStatus != GAME_STATUS_PLAY) return false;
  // A new turn drops the standing play, so the next seat may lead freely and PlayClockSeconds
  // gives it its normal time.
  if (Pass.cbNewTurn == 1) ClearStandingPlay();
  m_wCurrentUser = Pass.wCurrentUser;
  AssertValid();
  return true;
}

// Closes the game but leaves the own hand, the pending cards and the seat counts standing;
// ResetForNextGame empties the hand later.
bool CGameClientModel::ApplyGameEnd(const CMD_S_GameEnd& End) {
  unsigned nTotal = 0;
  for (BYTE cbCount : End.cbCardCount) {
    if (cbCount > MAX_COUNT) return false;
    nTotal += cbCount;
  }
  // The hands lie one after another in cbCardData, so their summed length is checked. The sum is
  // tested against the deck before it is narrowed to a BYTE and used to read the cards.
  if (nTotal > FULL_COUNT || !AllValidCards(End.cbCardData, static_cast<BYTE>(nTotal)))
    return false;
  m_bInGame = false;
  m_wRoomKind = End.wRoomKind;
  // Status, current user and landlord change together: a free table with a landlord or a seat to
  // act would break CheckInvariants.
  m_cbGameStatus = GAME_STATUS_FREE;
  m_wCurrentUser = INVALID_CHAIR;
  m_wLandlord = INVALID_CHAIR;
  // A spring doubles the shown multiple once more (the scores count it already).
  if (End.cbSpring == SPRING_LANDLORD || End.cbSpring == SPRING_ANTI) {
    m_wMultiple = static_cast<WORD>(m_wMultiple * 2);
  }
  m_bSortByCount = true;
  std::memset(m_LastPlay, 0, sizeof(m_LastPlay));
  std::memset(m_ThisPlay, 0, sizeof(m_ThisPlay));
  std::memset(m_bTrustee, 0, sizeof(m_bTrustee));
  AssertValid();
  return true;
}

bool CGameClientModel::ApplyTrustee(const CMD_Trustee& Trustee) {
  if (!IsValidChair(Trustee.wChairID)) return false;
  m_bTrustee[Trustee.wChairID] = Trustee.cbAutoPlay != 0;
  AssertValid();
  return true;
}

bool CGameClientModel::ApplyFreeScene(const CMD_S_SceneFree& Scene) {
  m_wRoomKind = Scene.wRoomKind;
  m_lBaseScore = Scene.lBaseScore;
  AssertValid();
  return true;
}

// Rebuilds the bidding for a seat that receives the scene in place of the deal: each seat has its
// 17 cards and none played, and only the own hand's cards are taken over.
bool CGameClientModel::ApplyBidScene(const CMD_S_SceneBid& Scene, WORD wMeChair) {
  if (!IsValidChair(wMeChair) || !IsChairOrNone(Scene.wCurrentUser) || Scene.cbTopBid > BID_TOP)
    return false;
  if (!AllValidCards(Scene.cbCardData[wMeChair], NORMAL_COUNT)) return false;
  m_wRoomKind = Scene.wRoomKind;
  m_lBaseScore = Scene.lBaseScore;
  m_cbGameStatus = GAME_STATUS_BID;
  m_wLandlord = INVALID_CHAIR;
  m_wCurrentUser = Scene.wCurrentUser;
  std::memset(m_cbUserBid, 0, sizeof(m_cbUserBid));
  for (WORD i = 0; i < GAME_PLAYER; i++) {
    m_cbHandCount[i] = NORMAL_COUNT;
    m_cbPlayedCount[i] = 0;
    m_bTrustee[i] = Scene.cbAutoPlay[i] != 0;
  }
  std::memset(m_cbBottomCard, 0, sizeof(m_cbBottomCard));
  SetOwnHand(wMeChair, Scene.cbCardData[wMeChair], NORMAL_COUNT);
  AssertValid();
  return true;
}

// Rebuilds a game in progress from one record. All its checks stand before the first assignment,
// so a bad scene cannot leave half of the old game mixed with half of the new.
bool CGameClientModel::ApplyPlayScene(const CMD_S_ScenePlay& Scene, WORD wMeChair) {
  if (!IsValidChair(wMeChair) || !IsValidChair(Scene.wLandlord) ||
      !IsChairOrNone(Scene.wCurrentUser) || !IsChairOrNone(Scene.wStandingUser)) {
    return false;
  }
  if (Scene.cbStandingCount > MAX_COUNT || Scene.cbHandCount[wMeChair] > MAX_COUNT) return false;
  for (WORD i = 0; i < GAME_PLAYER; i++) {
    // The counts are bounded before they serve as lengths for reading the played cards. The sum is
    // then exact: a landlord holding 12 must have played 8, a farmer holding 12 must have played
    // 5.
    if (Scene.cbHandCount[i] > MAX_COUNT || Scene.cbPlayedCount[i] > MAX_COUNT) return false;
    if (!AllValidCards(Scene.cbPlayedCards[i], Scene.cbPlayedCount[i])) return false;
    // Each seat's cards in hand and played make its share of the deck.
    if (Scene.cbHandCount[i] + Scene.cbPlayedCount[i] != ShareOf(i, Scene.wLandlord)) return false;
  }
  if (!AllValidCards(Scene.cbHandCards[wMeChair], Scene.cbHandCount[wMeChair]) ||
      !AllValidCards(Scene.cbStandingCards, Scene.cbStandingCount) ||
      !AllValidCards(Scene.cbBottomCard, BACK_COUNT)) {
    return false;
  }
  m_wMultiple = Scene.wMultiple;
  m_lBaseScore = Scene.lBaseScore;
  m_wLandlord = Scene.wLandlord;
  m_wTopBid = Scene.cbTopBid;
  m_wRoomKind = Scene.wRoomKind;
  m_wCurrentUser = Scene.wCurrentUser;
  for (WORD i = 0; i < GAME_PLAYER; i++) {
    m_cbHandCount[i] = Scene.cbHandCount[i];
    m_cbPlayedCount[i] = Scene.cbPlayedCount[i];
    m_bTrustee[i] = Scene.cbAutoPlay[i] != 0;
  }
  // SetOwnHand also forgets pending plays, since the scene's hand and seat count already agree
  // without them.
  SetOwnHand(wMeChair, Scene.cbHandCards[wMeChair], Scene.cbHandCount[wMeChair]);
  // Clearing first zeroes the bytes behind the new cards, which may be fewer than the old ones.
  ClearStandingPlay();
  m_cbStandingCount = Scene.cbStandingCount;
  CopyCards(m_cbStandingCards, Scene.cbStandingCards, m_cbStandingCount);
  CGameLogic::SortCardList(m_cbStandingCards, m_cbStandingCount, SORT_BY_VALUE);
  m_cbStandingType = CGameLogic::GetCardType(m_cbStandingCards, m_cbStandingCount);
  CopyCards(m_cbBottomCard, Scene.cbBottomCard, BACK_COUNT);
  m_bInGame = true;
  m_cbGameStatus = GAME_STATUS_PLAY;
  // The mission text runs to the end of the record; it is read within it.
  ReadMission(Scene.szMission, sizeof(Scene.szMission));
  AssertValid();
  return true;
}

// ---- The player's own changes ------------------------------------------------------------------

bool CGameClientModel::TakeOwnPlay(const BYTE cbCards[], BYTE cbCount) {
  // Takes the player's play out of the hand before the table has announced it. The seat's
  // m_cbHandCount is left alone until ApplyPlay, so hand plus pending still equals it: 17 becomes
  // 15 plus 2. The hand is not sorted again here.
  if (cbCount == 0 || cbCount > m_cbHandCardCount) return false;
  if (!CGameLogic::RemoveCard(cbCards, cbCount, m_cbHandCardData, m_cbHandCardCount)) return false;
  m_cbHandCardCount = static_cast<BYTE>(m_cbHandCardCount - cbCount);
  std::memset(m_cbHandCardData + m_cbHandCardCount, 0, MAX_COUNT - m_cbHandCardCount);
  CopyCards(m_cbPendingCards + m_cbPendingCount, cbCards, cbCount);
  m_cbPendingCount = static_cast<BYTE>(m_cbPendingCount + cbCount);
  // The counter stops at 255; wrapping to 0 would claim that nothing is pending while cards are.
  if (m_cbPendingPlays < 0xFF) m_cbPendingPlays++;
  AssertValid();
  return true;
}

void CGameClientModel::SortOwnHand() {
  SortOwnHandInPlace();
  AssertValid();
}

// Sorts without AssertValid because it runs in the middle of changes: in ApplyPlay the hand is
// already shorter while the seat's count still has the old value. Calling SortOwnHand there would
// trip the assertion.
void CGameClientModel::SortOwnHandInPlace() {
  CGameLogic::SortCardList(m_cbHandCardData, m_cbHandCardCount, SortType());
}

// Only the flag flips; the cards keep their places until the next sort. IsOwnHandInOrder therefore
// accepts either order, not just the chosen one.
void CGameClientModel::ToggleSortOrder() {
  m_bSortByCount = !m_bSortByCount;
  AssertValid();
}

void CGameClientModel::SetAutoPlay(bool bAutoPlay) {
  m_bAutoPlay = bAutoPlay;
  AssertValid();
}

void CGameClientModel::SetMissionDone() {
  m_bMissionDone = true;
  AssertValid();
}

// Empties the seat between games. With bClearBombs false the bomb and rocket counts survive the
// reset, until ApplyBanker zeroes them.
void CGameClientModel::ResetForNextGame(bool bClearBombs) {
  m_wMultiple = 1;
  ClearStandingPlay();
  // Without an own chair there is no seat count to match, so the hand and the pending cards must
  // be emptied in the same step.
  m_wMeChair = INVALID_CHAIR;
  m_cbHandCardCount = 0;
  std::memset(m_cbHandCardData, 0, sizeof(m_cbHandCardData));
  m_cbPendingCount = 0;
  m_cbPendingPlays = 0;
  std::memset(m_cbPendingCards, 0, sizeof(m_cbPendingCards));
  m_wTopBid = 0;
  m_wMostUser = INVALID_CHAIR;
  if (bClearBombs) {
    m_wBombCount = 0;
    m_wRocketCount = 0;
  }
  AssertValid();
}

void CGameClientModel::ClearMostUser() {
  m_wMostUser = INVALID_CHAIR;
  AssertValid();
}

// ---- Clock
// ---------------------------------------------------------------------------------------

bool CGameClientModel::StartClock(WORD wChairID, WORD wTimerID, WORD wSeconds) {
  // An id for which FullSeconds gives 0 is refused by the last test, as wSeconds is at least 1 by
  // then. A refusal leaves a running clock as it is.
  if (wSeconds == 0 || !IsValidChair(wChairID) || wSeconds > FullSeconds(wTimerID)) return false;
  m_wTimerID = wTimerID;
  m_wTimerChair = wChairID;
  m_wTimerLeft = wSeconds;
  AssertValid();
  return true;
}

// Id 0 stands for no clock, and then the chair must be none and the seconds 0.
void CGameClientModel::StopClock() {
  m_wTimerID = 0;
  m_wTimerChair = INVALID_CHAIR;
  m_wTimerLeft = 0;
  AssertValid();
}

// Counts down to 0 and stays there instead of wrapping. At 0 the clock still has its id and chair;
// only StopClock takes them away.
WORD CGameClientModel::TickClock() {
  if (m_wTimerLeft > 0) m_wTimerLeft--;
  AssertValid();
  return m_wTimerLeft;
}

WORD CGameClientModel::PlayClockSeconds(WORD wChairID) const {
  if (!IsValidChair(wChairID)) return 0;
  const BYTE cbHeld = m_cbHandCount[wChairID];
  // A seat with fewer than two cards that cannot match the number on the table gets the short
  // time: one card against a pair does, one card against a single does not. Two cards against a
  // longer play keep the normal time, and so does a lead, where the standing count is 0.
  const bool bShort = cbHeld < 2 && cbHeld < m_cbStandingCount;
  return bShort ? kShortPlaySeconds : m_wPlayTime[wChairID];
}

// ---- Helpers
// -------------------------------------------------------------------------------------

void CGameClientModel::SetOwnHand(WORD wMeChair, const BYTE cbCards[], BYTE cbCount) {
  // The caller must have checked the chair, the count and the cards. No assertion runs here, as
  // callers may still have fields to set.
  m_wMeChair = wMeChair;
  m_cbHandCardCount = cbCount;
  std::memset(m_cbHandCardData, 0, sizeof(m_cbHandCardData));
  CopyCards(m_cbHandCardData, cbCards, cbCount);
  SortOwnHandInPlace();
  m_cbPendingCount = 0;
  m_cbPendingPlays = 0;
  std::memset(m_cbPendingCards, 0, sizeof(m_cbPendingCards));
}

void CGameClientModel::ClearStandingPlay() {
  m_cbStandingCount = 0;
  m_cbStandingType = CT_INVALID;
  std::memset(m_cbStandingCards, 0, sizeof(m_cbStandingCards));
}

// Keeps two plays per seat. After a single and then a pair, the pair is in m_ThisPlay and the
// single in m_LastPlay; a seat's first play leaves m_LastPlay as it was.
void CGameClientModel::RecordPlay(WORD wChairID, const BYTE cbCards[], BYTE cbCount) {
  if (m_ThisPlay[wChairID].cbCardCount > 0) m_LastPlay[wChairID] = m_ThisPlay[wChairID];
  m_ThisPlay[wChairID] = tagPlayRecord{};
  m_ThisPlay[wChairID].cbCardCount = cbCount;
  m_ThisPlay[wChairID].wChairID = wChairID;
  CopyCards(m_ThisPlay[wChairID].cbCardData, cbCards, cbCount);
}

void CGameClientModel::ReadMission(const char* pszMission, size_t nSize) {
  m_lMissionReward = 0;
  m_bMissionDone = false;
  m_bHasMission = SplitMission(pszMission, nSize, m_strMissionName, m_strMissionText,
                               m_strMissionReward, m_lMissionReward);
}

// Splits "name@text#reward". For "Win@Play a bomb#Gold:500coin" the name is "Win", the text "Play
// a bomb", the reward "Gold:500coin" and the number 500. The outputs are cleared first, so an
// empty mission, which returns false, leaves nothing of the previous one.
bool CGameClientModel::SplitMission(const char* pszMission, size_t nSize, std::string& strName,
                                    std::string& strText, std::string& strReward, long& lReward) {
  strName.clear();
  strText.clear();
  strReward.clear();
  lReward = 0;
  if (pszMission == nullptr || nSize == 0) return false;
  const void* pEnd = std::memchr(pszMission, 0, nSize);
  // The text may fill its field without a closing zero; the length then is the field's size, and
  // nothing behind it is read.
  const size_t nLength =
      pEnd ? static_cast<size_t>(static_cast<const char*>(pEnd) - pszMission) : nSize;
  if (nLength == 0) return false;
  const std::string strAll(pszMission, nLength);
  const size_t nAt = strAll.find('@');
  const size_t nHash = strAll.find('#');
  // Without an '@' the name is the whole string, including any '#' part.
  strName = strAll.substr(0, nAt);
  if (nAt != std::string::npos) {
    // A '#' standing before the '@' does not end the text, which then runs to the end of the
    // string.
    const size_t nTextEnd = nHash != std::string::npos && nHash > nAt ? nHash : strAll.size();
    strText = strAll.substr(nAt + 1, nTextEnd - nAt - 1);
  }
  if (nHash != std::string::npos) strReward = strAll.substr(nHash + 1);
  // The reward: the number between the first ':' of the reward part and its last four bytes.
  const size_t nColon = strReward.find(':');
  // The size is tested before 4 is subtracted, as the unsigned difference would wrap; the last
  // test leaves at least one character for the number. In "Gold:500coin" the size is 12 and the
  // colon at 4, so 8 > 5 holds and 3 characters are read. Text that is no number gives 0.
  if (nColon != std::string::npos && strReward.size() >= 4 && strReward.size() - 4 > nColon + 1) {
    const std::string strNumber = strReward.substr(nColon + 1, strReward.size() - 4 - nColon - 1);
    lReward = std::strtol(strNumber.c_str(), nullptr, 10);
  }
  return true;
}

// ---- Invariants
// ------------------------------------------------------------------------------------

bool CGameClientModel::IsOwnHandInOrder() const {
  // An empty hand passes here too.
  if (IsSortedAs(m_cbHandCardData, m_cbHandCardCount, SORT_BY_VALUE) ||
      IsSortedAs(m_cbHandCardData, m_cbHandCardCount, SORT_BY_COUNT)) {
    return true;
  }
  // Several plays the table never announced: their cards left gaps in more than one order.
  if (m_cbPendingPlays > 1) return true;
  if (m_cbPendingPlays == 0) return false;
  // One play taken out of a sorted hand leaves the rest in that order.
  const BYTE cbTotal = static_cast<BYTE>(m_cbHandCardCount + m_cbPendingCount);
  // The hand alone may no longer look sorted: by count, a triple that lost one card is a pair
  // standing where the triple stood. So the hand before the play is rebuilt from hand and pending
  // cards, sorted, and the play removed again; what remains must equal the present hand byte for
  // byte.
  for (BYTE cbSortType : {SORT_BY_VALUE, SORT_BY_COUNT}) {
    BYTE cbBefore[MAX_COUNT] = {};
    CopyCards(cbBefore, m_cbHandCardData, m_cbHandCardCount);
    CopyCards(cbBefore + m_cbHandCardCount, m_cbPendingCards, m_cbPendingCount);
    CGameLogic::SortCardList(cbBefore, cbTotal, cbSortType);
    if (CGameLogic::RemoveCard(m_cbPendingCards, m_cbPendingCount, cbBefore, cbTotal) &&
        std::memcmp(cbBefore, m_cbHandCardData, m_cbHandCardCount) == 0) {
      return true;
    }
  }
  return false;
}

// Tests the whole state without changing it. Counts are bounded before they are used as lengths,
// so even a broken state is read within its arrays.
bool CGameClientModel::CheckInvariants() const {
  // 1. Status, landlord and turn.
  const BYTE s = m_cbGameStatus;
  if (s != GAME_STATUS_FREE && s != GAME_STATUS_BID && s != GAME_STATUS_PLAY) return false;
  if ((s == GAME_STATUS_PLAY) != IsValidChair(m_wLandlord)) return false;
  // The line above only ties play to a real chair; this one also rejects a landlord value that is
  // neither a chair nor none.
  if (s != GAME_STATUS_PLAY && m_wLandlord != INVALID_CHAIR) return false;
  if (s == GAME_STATUS_FREE ? m_wCurrentUser != INVALID_CHAIR : !IsChairOrNone(m_wCurrentUser))
    return false;
  if (!IsChairOrNone(m_wMeChair) || !IsChairOrNone(m_wBidUser) || !IsChairOrNone(m_wMostUser))
    return false;
  for (WORD i = 0; i < GAME_PLAYER; i++) {
    if (m_cbUserBid[i] != 0 && !IsBidValue(m_cbUserBid[i])) return false;
    if (m_wPlayTime[i] == 0 || m_wPlayTime[i] > kPlaySeconds) return false;
  }
  // 2. The seats' cards against the deck.
  for (WORD i = 0; i < GAME_PLAYER; i++) {
    const unsigned nSeat = m_cbHandCount[i] + m_cbPlayedCount[i];
    if (nSeat > MAX_COUNT) return false;
    if (s == GAME_STATUS_BID && (m_cbHandCount[i] != NORMAL_COUNT || m_cbPlayedCount[i] != 0))
      return false;
    if (s == GAME_STATUS_PLAY && nSeat != ShareOf(i, m_wLandlord)) return false;
  }
  // 3. The own hand: valid cards in order, with the play not yet announced the seat's count.
  if (m_cbHandCardCount > MAX_COUNT || m_cbPendingCount > MAX_COUNT) return false;
  if (!AllValidCards(m_cbHandCardData, m_cbHandCardCount) ||
      !AllValidCards(m_cbPendingCards, m_cbPendingCount)) {
    return false;
  }
  if (!AllZero(m_cbHandCardData + m_cbHandCardCount,
               static_cast<BYTE>(MAX_COUNT - m_cbHandCardCount)))
    return false;
  if ((m_cbPendingCount == 0) != (m_cbPendingPlays == 0)) return false;
  if (IsValidChair(m_wMeChair)) {
    // The seat's count falls when the table announces a play, the hand when the player makes it;
    // the pending cards bridge the time between.
    if (m_cbHandCardCount + m_cbPendingCount != m_cbHandCount[m_wMeChair]) return false;
  } else if (m_cbHandCardCount != 0 || m_cbPendingCount != 0) {
    return false;
  }
  if (!IsOwnHandInOrder()) return false;
  // 4. The standing play, the recorded plays, the bottom cards.
  if (m_cbStandingCount > MAX_COUNT || !AllValidCards(m_cbStandingCards, m_cbStandingCount))
    return false;
  const BYTE cbType = m_cbStandingCount > 0
                          ? CGameLogic::GetCardType(m_cbStandingCards, m_cbStandingCount)
                          : CT_INVALID;
  // The stored type is worked out again from the cards, so whoever changes the standing cards must
  // set the type with them.
  if (m_cbStandingType != cbType) return false;
  for (WORD i = 0; i < GAME_PLAYER; i++) {
    for (const tagPlayRecord* pPlay : {&m_LastPlay[i], &m_ThisPlay[i]}) {
      if (pPlay->cbCardCount > MAX_COUNT) return false;
      if (pPlay->cbCardCount > 0 &&
          (pPlay->wChairID != i || !AllValidCards(pPlay->cbCardData, pPlay->cbCardCount))) {
        return false;
      }
    }
  }
  if (s == GAME_STATUS_PLAY && !AllValidCards(m_cbBottomCard, BACK_COUNT)) return false;
  if (s == GAME_STATUS_BID && !AllZero(m_cbBottomCard, BACK_COUNT)) return false;
  // 5. The clock.
  if (m_wTimerID == 0) {
    if (m_wTimerChair != INVALID_CHAIR || m_wTimerLeft != 0) return false;
  } else if (FullSeconds(m_wTimerID) == 0 || !IsValidChair(m_wTimerChair) ||
             m_wTimerLeft > FullSeconds(m_wTimerID)) {
    return false;
  }
  // 6. The mission.
  if (!m_bHasMission &&
      (!m_strMissionText.empty() || !m_strMissionName.empty() || m_lMissionReward != 0)) {
    return false;
  }
  return true;
}

// With NDEBUG defined, assert drops its argument and CheckInvariants is not called, so no
// behaviour may depend on this check.
void CGameClientModel::AssertValid() const { assert(CheckInvariants()); }
