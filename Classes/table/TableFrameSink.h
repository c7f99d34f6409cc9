// CTableFrameSink: the card table as it runs inside the program for offline play.
//
// It deals, runs the bidding for the landlord, validates and applies plays and passes,
// detects the end of a game, settles the scores and tells its three seats about every step
// with the records of CMD_Game.h. Seats hand their requests to OnReceiveMessage; the table
// copies each one into its queue and handles one per run of its pump (every 0.01 s on its
// clock), so a request is never handled inside the sender's call.
//
// Every request is checked completely before anything changes: an invalid one returns false,
// changes nothing and sends nothing. The table needs no engine: its pump runs on the clock it
// is given (table/TableClock.h), which must outlive it; the offline game gives it one on the
// engine scheduler of an invisible layer, so the pump runs while that layer is part of a
// running scene.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

#include "common/Random48.h"
#include "proto/CMD_Game.h"
#include "rules/Rules.h"
#include "table/TableClock.h"
#include "table/TableSeat.h"

class CTableFrameSink {
 public:
  static constexpr WORD m_wPlayerCount = GAME_PLAYER;
  static constexpr float kPumpSeconds = 0.01f;

  // A new table (multiplier 1, no bid, no landlord or current chair, base score 100) with its
  // pump on pClock.
  static std::unique_ptr<CTableFrameSink> create(ITableClock* pClock);
  CTableFrameSink();
  ~CTableFrameSink();  // cancels the pump
  CTableFrameSink(const CTableFrameSink&) = delete;
  CTableFrameSink& operator=(const CTableFrameSink&) = delete;

  // ---- Clock ---------------------------------------------------------------------------
  // Runs the pump on pClock (nullptr: no pump), cancelling it on the clock before.
  void SetClock(ITableClock* pClock);
  ITableClock* GetClock() const { return m_pClock; }

  // ---- Seats ---------------------------------------------------------------------------
  void SetGameClient(ITableSeat* pGameClient);                              // chair 0
  void SetGameAndroid(ITableSeat* pRobotChair1, ITableSeat* pRobotChair2);  // chairs 1, 2
  ITableSeat* GetSeat(WORD wChairID) const;

  // ---- Randomness ----------------------------------------------------------------------
  // Every draw of the table and its rules object comes from one generator: its own until
  // SetRandom names another (not owned; it outlives the table). The seats are given the
  // same one, so that one seed replays whole games.
  void SetRandom(CRandom48& Random);
  CRandom48& GetRandom() { return *m_pRandom; }

  // ---- Options -------------------------------------------------------------------------
  // Game start seeds the generator with the time of day (default). Off: the caller seeds
  // it, so a seed replays whole games.
  void SetSeedWithTime(bool bSeedWithTime) { m_bSeedWithTime = bSeedWithTime; }
  // Chair 0's deal copy carries all three rows (default off: the other rows are zero, so the
  // person at chair 0 never sees the robots' cards). For a robot at chair 0 in self-play.
  void SetOpenDealToChair0(bool bOpen) { m_bOpenDealToChair0 = bOpen; }
  // Every deal is the plain deal: at game start and after everybody passed (default off: half
  // the games give chair 1 the shaped deal and its first bid, and a re-deal may give a robot
  // chair the good-card hand, as the offline game against two robots has it).
  void SetFairDeal(bool bFair) { m_bFairDeal = bFair; }
  // Game start seeds the generator with a draw of this source (empty: as SetSeedWithTime
  // says). A server gives it a real random source so that no deal can be foretold.
  void SetSeedSource(std::function<long()> Source) { m_SeedSource = std::move(Source); }
  // The room kind code the game end carries (default ROOM_KIND_OFFLINE).
  void SetRoomKind(WORD wRoomKind) { m_wRoomKind = wRoomKind; }
  WORD GetRoomKind() const { return m_wRoomKind; }

  // ---- Messages ------------------------------------------------------------------------
  // Called by a seat: copies the record into the queue and returns true (false only when it
  // could not be queued).
  bool OnReceiveMessage(WORD wChairID, WORD wSubCmdID, const void* pData, WORD wDataSize);
  // The pump: handles the oldest queued request, if any, and frees its copy.
  void ExecRev(float dt);
  // Dispatch of one request; true when it was accepted.
  bool OnGameMessage(WORD wChairID, WORD wSubCmdID, const void* pData, WORD wDataSize);
  // Delivery to INVALID_CHAIR = all three (chair 0 first, then 1, then 2), or to one chair.
  void SendTableData(WORD wChairID, WORD wSubCmdID, const void* pData, WORD wDataSize);
  void SendTableData(WORD wChairID, WORD wSubCmdID);

  // ---- Game steps (true when the request was valid and applied) ------------------------
  bool OnEventGameStart();
  // A game start with a given deal instead of a shuffled one: 17 cards per chair, 3 bottom
  // cards and the first bidder. False (nothing changes) unless the 54 cards are the deck.
  bool OnEventGameStartWithDeal(const BYTE cbHandCards[GAME_PLAYER][NORMAL_COUNT],
                                const BYTE cbBottomCard[BACK_COUNT], WORD wFirstUser);
  bool OnUserLandScore(WORD wChairID, BYTE cbScore);
  bool OnUserOutCard(WORD wChairID, const BYTE cbCardData[], BYTE cbCardCount);
  bool OnUserPassCard(WORD wChairID);
  // cbReason 0: wChairID emptied the hand; any other reason settles with all scores 0.
  bool OnEventGameEnd(WORD wChairID, const void* pData, BYTE cbReason);

  // ---- State ---------------------------------------------------------------------------
  // Hands plus played cards (plus the bottom cards until the landlord takes them) are the 54
  // cards of the deck, each once; counts match; hands are sorted; the chairs are valid for
  // the status. Asserted after every change of state.
  bool CheckInvariants() const;

  BYTE GetGameStatus() const { return m_cbGameStatus; }
  WORD GetCurrentUser() const { return m_wCurrentUser; }
  WORD GetFirstUser() const { return m_wFirstUser; }
  WORD GetLandlord() const { return m_wLandlord; }
  BYTE GetTopBid() const { return m_cbTopBid; }
  BYTE GetBid(WORD wChairID) const { return wChairID < GAME_PLAYER ? m_cbBid[wChairID] : 0; }
  WORD GetMultiple() const { return m_wMultiple; }
  WORD GetStandingUser() const { return m_wStandingUser; }
  BYTE GetStandingCount() const { return m_cbStandingCount; }
  const BYTE* GetStandingCards() const { return m_cbStandingCards; }
  BYTE GetHandCount(WORD wChairID) const;
  const BYTE* GetHandCards(WORD wChairID) const;  // nullptr for an invalid chair
  const BYTE* GetBottomCards() const { return m_cbBottomCard; }
  bool IsBottomTaken() const { return m_bBottomTaken; }
  std::int32_t GetBaseScore() const { return m_lBaseScore; }
  // Every card the chair played this game, in the order played (0 for an invalid chair).
  BYTE GetPlayedCount(WORD wChairID) const;
  const BYTE* GetPlayedCards(WORD wChairID) const;  // nullptr for an invalid chair
  BYTE GetPlayTimes(WORD wChairID) const;
  BYTE GetAutoPlay(WORD wChairID) const;
  // Deals after everybody passed, since the last game start.
  unsigned GetRedealCount() const { return m_nRedealCount; }
  // Requests refused by OnGameMessage since the table was built.
  unsigned GetRefusedCount() const { return m_nRefusedCount; }
  INT_PTR GetQueueCount() const { return m_ReceiveQueue.GetCount(); }
  // The settlement of the last game (valid once a game ended).
  bool HasGameEnd() const { return m_nGameEndCount > 0; }
  unsigned GetGameEndCount() const { return m_nGameEndCount; }
  const CMD_S_GameEnd& GetLastGameEnd() const { return m_LastGameEnd; }
  WORD GetLastSettledMultiple() const { return m_wSettledMultiple; }

 private:
  void ResetGameState();
  // The plain deal: a shuffled deck, 17 cards per chair in order, the last 3 as bottom.
  void DealPlain();
  // The deal that favours chair 1 (jokers, twos, aces, a bomb and a falling run).
  void DealShaped();
  // After everybody passed: the good-card hand for a robot chair or a plain deal.
  void DealAgain();
  // Sorts the hands and sends a deal copy to each chair.
  void SendDeal();
  // The landlord takes the bottom cards and leads; SUB_S_BID and SUB_S_BANKER go out.
  void EndBidding(WORD wBidUser, BYTE cbScore);
  void ClearStandingPlay();
  static bool HasFourOfAKind(const BYTE cbCardData[], BYTE cbCardCount);

  // ---- Table state ---------------------------------------------------------------------
  BYTE m_cbGameStatus = GAME_STATUS_FREE;
  WORD m_wMultiple = 1;
  BYTE m_cbTopBid = 0;
  WORD m_wFirstUser = INVALID_CHAIR;
  WORD m_wLandlord = INVALID_CHAIR;
  WORD m_wCurrentUser = INVALID_CHAIR;
  BYTE m_cbBid[GAME_PLAYER] = {};
  std::int32_t m_lBaseScore = OFFLINE_BASE_SCORE;
  WORD m_wStandingUser = INVALID_CHAIR;
  BYTE m_cbStandingCount = 0;
  BYTE m_cbStandingCards[MAX_COUNT] = {};
  BYTE m_cbAutoPlay[GAME_PLAYER] = {};
  BYTE m_cbBottomCard[BACK_COUNT] = {};
  BYTE m_cbHandCount[GAME_PLAYER] = {};
  BYTE m_cbPlayTimes[GAME_PLAYER] = {};
  BYTE m_cbHandCards[GAME_PLAYER][MAX_COUNT] = {};
  // Every card each chair played this game, for the card-count invariant.
  BYTE m_cbPlayedCount[GAME_PLAYER] = {};
  BYTE m_cbPlayedCards[GAME_PLAYER][MAX_COUNT] = {};
  bool m_bDealt = false;        // a deal exists (the card invariant applies)
  bool m_bBottomTaken = false;  // the landlord holds the bottom cards
  CGameLogicS m_GameLogic;
  CRandom48 m_OwnRandom;
  CRandom48* m_pRandom = &m_OwnRandom;

  ITableSeat* m_pSeat[GAME_PLAYER] = {};  // 0 the controller, 1 and 2 the robots
  CReceiveQueue m_ReceiveQueue;
  ITableClock* m_pClock = nullptr;
  ITableClock::TimerID m_nPumpTimer = ITableClock::kNoTimer;

  bool m_bSeedWithTime = true;
  bool m_bOpenDealToChair0 = false;
  bool m_bFairDeal = false;
  std::function<long()> m_SeedSource;
  WORD m_wRoomKind = ROOM_KIND_OFFLINE;
  unsigned m_nRedealCount = 0;
  unsigned m_nRefusedCount = 0;
  unsigned m_nGameEndCount = 0;
  CMD_S_GameEnd m_LastGameEnd{};
  WORD m_wSettledMultiple = 0;
};
