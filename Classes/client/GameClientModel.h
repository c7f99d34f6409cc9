// CGameClientModel: the game as one seat sees it, with no engine and no screen.
//
// The controller (CGameClientDlg) reads every card-game message to its size, then hands the
// record to the model: the model checks the chairs, counts and card bytes it carries and
// whether it fits the seat's game so far, and either applies the whole record or refuses it
// and changes nothing. The controller then shows the new state. The player's own actions
// that change the seat's game (the play taken out of the hand at once, the sort order,
// automatic play) and the one seat clock are kept here as well; the controller schedules
// the clock's ticks.
//
// After every change the invariants hold (CheckInvariants, asserted in debug builds):
//   - the game status is free, bidding or playing; the landlord is named exactly while
//     playing; between games nobody is to act;
//   - while bidding every seat holds 17 cards and none was played; while playing each seat's
//     cards in hand plus its cards played make its share of the deck (20 for the landlord,
//     17 for a farmer), so all of them make 54;
//   - the own hand holds valid cards in one of the two sort orders (or in that order with
//     the player's last play taken out), and with the play not yet announced by the table
//     it makes the own seat's count;
//   - the standing play's type is the card type of its cards; every recorded play belongs
//     to its seat; the bottom cards are known exactly while playing;
//   - the clock is one of the three, at a valid chair, within its full time, or none.
#pragma once

#include <cstdint>
#include <string>

#include "proto/CMD_Game.h"
#include "rules/CardLogic.h"

// One play of a seat: count, chair and cards (sorted by value).
struct tagPlayRecord {
  BYTE cbCardCount;
  WORD wChairID;
  BYTE cbCardData[MAX_COUNT];
  bool operator==(const tagPlayRecord&) const = default;
};

class CGameClientModel {
 public:
  // ---- The seat clock: one at a time, one tick a second ----------------------------------
  static constexpr WORD IDI_OUT_CARD = 200;
  static constexpr WORD IDI_START_GAME = 202;
  static constexpr WORD IDI_LAND_SCORE = 203;
  static constexpr WORD kPlaySeconds = 15;
  static constexpr WORD kShortPlaySeconds = 3;
  static constexpr WORD kBidSeconds = 30;
  static constexpr WORD kReadySeconds = 15;
  static constexpr WORD kCountdownReadySeconds = 10;
  // The longest time a clock may be started with; 0 for an unknown clock.
  static constexpr WORD FullSeconds(WORD wTimerID) {
    return wTimerID == IDI_OUT_CARD     ? kPlaySeconds
           : wTimerID == IDI_START_GAME ? kReadySeconds
           : wTimerID == IDI_LAND_SCORE ? kBidSeconds
                                        : 0;
  }

  CGameClientModel() = default;

  // ---- Card-game messages -----------------------------------------------------------------
  // Each checks the record (chairs, counts, card bytes) and whether it fits the seat's game;
  // false changes nothing, true applies it whole. wMeChair is the chair the player sits at.

  // A deal: bidding starts, every seat holds 17 cards, the own hand is the own row.
  bool ApplyDeal(const CMD_S_Deal& Deal, WORD wMeChair);
  // A bid; only while bidding. The top bid follows the bid when another seat bids next.
  bool ApplyBid(const CMD_S_Bid& Bid);
  // The landlord takes the bottom cards; only while bidding. CheckBanker answers ahead.
  bool CheckBanker(const CMD_S_Banker& Banker) const;
  bool ApplyBanker(const CMD_S_Banker& Banker);
  // A play; only while playing. The own seat's cards come out of the hand, or are those of
  // the player's own play already taken out (*pbFromHand tells which).
  bool ApplyPlay(const CMD_S_Play& Play, bool* pbFromHand = nullptr);
  // A pass; only while playing.
  bool ApplyPass(const CMD_S_Pass& Pass);
  // The game end, in any status: free, no landlord, a spring doubles the multiple.
  bool ApplyGameEnd(const CMD_S_GameEnd& End);
  bool ApplyTrustee(const CMD_Trustee& Trustee);
  // The scenes of a game joined online.
  bool ApplyFreeScene(const CMD_S_SceneFree& Scene);
  bool ApplyBidScene(const CMD_S_SceneBid& Scene, WORD wMeChair);
  bool ApplyPlayScene(const CMD_S_ScenePlay& Scene, WORD wMeChair);

  // ---- The player's own changes ------------------------------------------------------------
  // The player's play leaves the hand at once (the table's announcement is not awaited);
  // false when the hand does not hold the cards (nothing changes).
  bool TakeOwnPlay(const BYTE cbCards[], BYTE cbCount);
  // Sorts the own hand in the current order.
  void SortOwnHand();
  // The other order next time.
  void ToggleSortOrder();
  void SetAutoPlay(bool bAutoPlay);
  // The server's task message: the game's mission is done.
  void SetMissionDone();
  // Before the next game: multiple 1, no standing play, an empty own hand (the seat holds no
  // hand until the next deal), top bid 0, no most-card seat; with bClearBombs also the bomb
  // and rocket counts.
  void ResetForNextGame(bool bClearBombs);
  // The pause after a play nobody could beat is over.
  void ClearMostUser();
  // No play yet since the landlord was named (the bid labels still show).
  bool IsFirstPlay() const { return m_bFirstPlay; }

  // ---- The clock ---------------------------------------------------------------------------
  // Starts clock wTimerID for the chair with the seconds; false (no clock) for 0 seconds, a
  // chair above 2, an unknown clock or more than its full time.
  bool StartClock(WORD wChairID, WORD wTimerID, WORD wSeconds);
  void StopClock();
  // One second less (not below 0); the seconds left.
  WORD TickClock();
  WORD GetTimerID() const { return m_wTimerID; }
  WORD GetTimerChair() const { return m_wTimerChair; }
  WORD GetTimerLeft() const { return m_wTimerLeft; }
  // The play clock's time for a chair: 3 s when it holds fewer than 2 cards and fewer than
  // the standing play, else its play time.
  WORD PlayClockSeconds(WORD wChairID) const;

  // ---- State -------------------------------------------------------------------------------
  BYTE GetGameStatus() const { return m_cbGameStatus; }
  WORD GetMeChair() const { return m_wMeChair; }
  WORD GetCurrentUser() const { return m_wCurrentUser; }
  WORD GetLandlord() const { return m_wLandlord; }
  WORD GetBidUser() const { return m_wBidUser; }
  // A seat's last bid in this deal: 0 none yet, 1..3, or BID_PASS.
  BYTE GetUserBid(WORD wChairID) const {
    return wChairID < GAME_PLAYER ? m_cbUserBid[wChairID] : 0;
  }
  WORD GetTopBid() const { return m_wTopBid; }
  std::int32_t GetBaseScore() const { return m_lBaseScore; }
  WORD GetMultiple() const { return m_wMultiple; }
  WORD GetBombCount() const { return m_wBombCount; }
  WORD GetRocketCount() const { return m_wRocketCount; }
  WORD GetRoomKind() const { return m_wRoomKind; }
  WORD GetMostUser() const { return m_wMostUser; }
  WORD GetPlayTime(WORD wChairID) const {
    return wChairID < GAME_PLAYER ? m_wPlayTime[wChairID] : 0;
  }
  bool IsInGame() const { return m_bInGame; }
  bool IsAutoPlay() const { return m_bAutoPlay; }
  bool IsSortByCount() const { return m_bSortByCount; }
  BYTE SortType() const { return m_bSortByCount ? SORT_BY_COUNT : SORT_BY_VALUE; }
  bool IsTrustee(WORD wChairID) const { return wChairID < GAME_PLAYER && m_bTrustee[wChairID]; }

  // Cards in each seat's hand and played by it this game.
  BYTE GetHandCount(WORD wChairID) const {
    return wChairID < GAME_PLAYER ? m_cbHandCount[wChairID] : 0;
  }
  BYTE GetPlayedCount(WORD wChairID) const {
    return wChairID < GAME_PLAYER ? m_cbPlayedCount[wChairID] : 0;
  }
  // The own hand.
  BYTE GetHandCardCount() const { return m_cbHandCardCount; }
  const BYTE* GetHandCardData() const { return m_cbHandCardData; }
  // The player's play taken out of the hand and not yet announced by the table.
  BYTE GetPendingCount() const { return m_cbPendingCount; }
  // The rows of the last deal (the own one is shown again on request).
  const BYTE* GetDealtRow(WORD wChairID) const { return m_cbDealtCards[wChairID % GAME_PLAYER]; }
  const BYTE* GetBottomCards() const { return m_cbBottomCard; }

  BYTE GetStandingCount() const { return m_cbStandingCount; }
  BYTE GetStandingType() const { return m_cbStandingType; }
  const BYTE* GetStandingCards() const { return m_cbStandingCards; }
  // For each chair: its previous play and its latest play.
  const tagPlayRecord& GetLastPlay(WORD wChairID) const {
    return m_LastPlay[wChairID % GAME_PLAYER];
  }
  const tagPlayRecord& GetThisPlay(WORD wChairID) const {
    return m_ThisPlay[wChairID % GAME_PLAYER];
  }

  // The mission read from the landlord message or the play scene.
  bool HasMission() const { return m_bHasMission; }
  const std::string& GetMissionName() const { return m_strMissionName; }
  const std::string& GetMissionText() const { return m_strMissionText; }
  long GetMissionReward() const { return m_lMissionReward; }
  bool IsMissionDone() const { return m_bMissionDone; }

  // Splits a mission text into name (before the first '@'), description (to the first '#')
  // and reward part (after it), the reward being the number between the reward part's first
  // ':' and its last four bytes; false when the text is empty. Read within nSize bytes.
  static bool SplitMission(const char* pszMission, size_t nSize, std::string& strName,
                           std::string& strText, std::string& strReward, long& lReward);

  // The invariants above; true when they hold.
  bool CheckInvariants() const;

  bool operator==(const CGameClientModel&) const = default;

 private:
  void ReadMission(const char* pszMission, size_t nSize);
  void ClearStandingPlay();
  void RecordPlay(WORD wChairID, const BYTE cbCards[], BYTE cbCount);
  // A new own hand of the chair from a row of cards (the pending play forgotten).
  void SetOwnHand(WORD wMeChair, const BYTE cbCards[], BYTE cbCount);
  void SortOwnHandInPlace();
  bool IsOwnHandInOrder() const;
  void AssertValid() const;

  // ---- Status and turn ----
  BYTE m_cbGameStatus = GAME_STATUS_FREE;
  WORD m_wMeChair = INVALID_CHAIR;  // the chair of the own hand; none until dealt, after a reset
  WORD m_wCurrentUser = INVALID_CHAIR;
  WORD m_wLandlord = INVALID_CHAIR;
  WORD m_wMostUser = INVALID_CHAIR;  // leads again after nobody could beat it
  bool m_bInGame = false;
  bool m_bFirstPlay = false;

  // ---- Bidding and scores ----
  WORD m_wBidUser = INVALID_CHAIR;  // the first bidder of the deal
  BYTE m_cbUserBid[GAME_PLAYER] = {};
  WORD m_wTopBid = 0;
  std::int32_t m_lBaseScore = 0;
  WORD m_wMultiple = 1;
  WORD m_wBombCount = 0;
  WORD m_wRocketCount = 0;
  WORD m_wRoomKind = 0;
  WORD m_wPlayTime[GAME_PLAYER] = {kPlaySeconds, kPlaySeconds, kPlaySeconds};

  // ---- Cards ----
  BYTE m_cbHandCount[GAME_PLAYER] = {};
  BYTE m_cbPlayedCount[GAME_PLAYER] = {};
  BYTE m_cbHandCardCount = 0;
  BYTE m_cbHandCardData[MAX_COUNT] = {};
  BYTE m_cbPendingCount = 0;
  BYTE m_cbPendingCards[MAX_COUNT] = {};
  BYTE m_cbPendingPlays = 0;  // how many plays make the pending cards (the table refused some)
  bool m_bSortByCount = true;
  BYTE m_cbStandingCount = 0;
  BYTE m_cbStandingType = CT_INVALID;
  BYTE m_cbStandingCards[MAX_COUNT] = {};
  BYTE m_cbBottomCard[BACK_COUNT] = {};
  BYTE m_cbDealtCards[GAME_PLAYER][MAX_COUNT] = {};
  tagPlayRecord m_LastPlay[GAME_PLAYER] = {};
  tagPlayRecord m_ThisPlay[GAME_PLAYER] = {};

  // ---- Seats ----
  bool m_bTrustee[GAME_PLAYER] = {};
  bool m_bAutoPlay = false;

  // ---- Mission ----
  bool m_bHasMission = false;
  std::string m_strMissionName, m_strMissionText, m_strMissionReward;
  long m_lMissionReward = 0;
  bool m_bMissionDone = false;

  // ---- Clock ----
  WORD m_wTimerID = 0;
  WORD m_wTimerChair = INVALID_CHAIR;
  WORD m_wTimerLeft = 0;
};
