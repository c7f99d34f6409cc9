// CAndroidUserItemSink: a robot seat of the in-process table.
//
// It follows the table's messages, keeps its own view of the game and its own rules object
// (told every hand, so it plays with full knowledge), and answers after a random pause: a
// bid 6..8 s after a deal that names it first bidder or 1..3 s after a bid that names it
// next, a play 2..4 s and a pass 1..3 s after it decided. One timer runs at a time; each
// timer callback first stops its own timer, so it fires once. Messages from the table are
// queued and handled one per run of the robot's pump (every 0.1 s). A robot never starts a
// game. The pump and the timers run on the clock the robot is given (table/TableClock.h),
// which must outlive it; the robot needs no engine.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>

#include "common/Random48.h"
#include "proto/CMD_Game.h"
#include "rules/ExpertRobot.h"
#include "rules/Rules.h"
#include "rules/SeatView.h"
#include "table/TableClock.h"
#include "table/TableSeat.h"

class CTableFrameSink;

// One decision of a robot, as reported to an observer (self-play statistics, signatures).
struct tagRobotDecision {
  enum Kind : BYTE { kBid = 1, kPlay = 2 };
  WORD wChairID;
  BYTE cbKind;
  BYTE cbBid;                  // kBid: the bid byte (1..3 or BID_PASS)
  BYTE cbCardCount;            // kPlay: 0 for a pass
  BYTE cbCardData[MAX_COUNT];  // kPlay: the cards, sorted
  std::uint64_t nNanoseconds;  // time spent deciding
};

class IRobotDecisionObserver {
 public:
  virtual void OnRobotDecision(const tagRobotDecision& Decision) = 0;

 protected:
  ~IRobotDecisionObserver() = default;
};

class CAndroidUserItemSink : public ITableSeat {
 public:
  static constexpr float kPumpSeconds = 0.1f;
  static constexpr WORD IDI_BID = 2;  // timer: send the bid
  static constexpr WORD IDI_ACT = 3;  // timer: send the pending play or pass
  static constexpr WORD IDI_NONE = 0xFFFF;

  // A new robot (no cards, chairs INVALID_CHAIR, top bid BID_PASS, empty queue) with its
  // pump on pClock.
  static std::unique_ptr<CAndroidUserItemSink> create(ITableClock* pClock);
  CAndroidUserItemSink();
  virtual ~CAndroidUserItemSink();  // cancels the pump and the running timer
  CAndroidUserItemSink(const CAndroidUserItemSink&) = delete;
  CAndroidUserItemSink& operator=(const CAndroidUserItemSink&) = delete;

  // ---- Wiring --------------------------------------------------------------------------
  // Runs the pump on pClock (nullptr: no pump, and timers are only noted), stopping the
  // running timer and the pump on the clock before.
  void SetClock(ITableClock* pClock);
  ITableClock* GetClock() const { return m_pClock; }
  // Also stops the running timer and clears its ID, and draws from the table's generator
  // from now on (its own again without a table).
  void SetTableFrameSink(CTableFrameSink* pTableFrameSink);
  void SetMeChairID(WORD wChairID) { m_wMeChairID = wChairID; }
  WORD GetMeChairID() const { return m_wMeChairID; }
  void SetDecisionObserver(IRobotDecisionObserver* pObserver) { m_pObserver = pObserver; }
  // The brain: the table robots' rules (default; they read every hand) or the expert robot,
  // which bids and plays from its seat's view alone. Takes effect from the next deal.
  void SetExpert(bool bExpert, const tagExpertSettings& Settings = {});
  bool IsExpert() const { return m_bExpert; }
  // Where the expert decides a play: inline, within the message (default), or on a worker
  // thread, so that the clock's thread (the screen's, in the offline game) goes on while it
  // samples, its choice taken up on the clock in the first frame after it is ready. Only for
  // a clock of real time: on a virtual clock the table's own time limits run out while the
  // worker thinks.
  void SetExpertOffThread(bool bOffThread) { m_bExpertOffThread = bOffThread; }
  // True from a play handed to the worker until its choice is taken up or dropped.
  bool IsThinking() const { return m_pThought != nullptr; }
  // The generator of the robot's pauses and of its rules object: its own until SetRandom
  // names another (the table's, as a rule; not owned).
  void SetRandom(CRandom48& Random);
  CRandom48& GetRandom() { return *m_pRandom; }

  // ---- Messages ------------------------------------------------------------------------
  // Called by the table: copies the record into the queue and returns true.
  bool OnReceiveMessage(WORD wSubCmdID, const void* pData, WORD wDataSize) override;
  // The pump: handles the oldest queued message, if any, and frees its copy.
  void ExecRev(float dt);
  // Handling of one table message; false (nothing changes) for a record of the wrong size
  // or with a chair or card out of range. Messages the robot does not read are ignored.
  bool OnEventGameMessage(WORD wSubCmdID, const void* pData, WORD wDataSize);
  // Requests to the table, from the robot's chair.
  void SendData(WORD wSubCmdID, const void* pData, WORD wDataSize);
  void SendData(WORD wSubCmdID);

  // ---- Timers --------------------------------------------------------------------------
  void SetGameTimer(WORD wTimerID, unsigned nSeconds);  // stops the running timer first
  void KillGameTimer(WORD wTimerID);                    // only when it is the running one
  WORD GetRunningTimer() const { return m_nTimerID; }
  void OnT_Bid(float dt);
  void OnT_Act(float dt);

  // Decides a play or a pass for the current trick and starts the act timer (the expert
  // off the clock's thread: the act timer then starts when its choice is taken up).
  void OperateCard();

  // ---- State ---------------------------------------------------------------------------
  BYTE GetHandCount() const { return m_cbHandCount; }
  const BYTE* GetHandCards() const { return m_cbHandCards; }
  WORD GetLandlord() const { return m_wLandlord; }
  BYTE GetTopBid() const { return m_cbTopBid; }
  WORD GetStandingUser() const { return m_wStandingUser; }
  BYTE GetStandingCount() const { return m_cbStandingCount; }
  std::int16_t GetPendingAction() const { return m_nPendingAction; }
  const BYTE* GetPendingPlay() const { return m_cbPendingPlay; }
  INT_PTR GetQueueCount() const { return m_ReceiveQueue.GetCount(); }
  CGameLogicS& GetGameLogic() { return m_GameLogic; }
  // Search results that could not be played (not held or not a card type) and were taken
  // as empty.
  unsigned GetDiscardedResults() const { return m_nDiscardedResults; }

 protected:
  // The rules object's play for the current trick (SearchOutCard on the robot's hand and the
  // standing play). Virtual so that a test can hand the robot results the search would
  // rarely give (empty, not held, no card type).
  virtual void SearchPlay(tagOutCardResult& Result);

 private:
  bool OnSubDeal(const void* pData, WORD wDataSize);
  bool OnSubBid(const void* pData, WORD wDataSize);
  bool OnSubBanker(const void* pData, WORD wDataSize);
  bool OnSubPlay(const void* pData, WORD wDataSize);
  bool OnSubPass(const void* pData, WORD wDataSize);
  bool OnSubGameEnd(const void* pData, WORD wDataSize);
  void ClearStandingPlay();
  // The partner rule: true when the standing play of the other farmer is left standing.
  bool LeavePartnerPlay() const;
  void Report(BYTE cbKind, BYTE cbBid, BYTE cbCount, const BYTE cbCards[], std::uint64_t nNs);
  // Steps 1..7 of a play decision on the result of the search.
  void CompletePlay(tagOutCardResult& Result, std::chrono::steady_clock::time_point tStart);
  // The expert on the worker: StartThinking hands it the view, OnT_Think takes up its choice
  // once it is ready, StopThinking drops a decision in progress (waiting for the worker,
  // at most one decision's budget) and is harmless when none runs.
  void StartThinking();
  void OnT_Think();
  void StopThinking();

  WORD m_wMeChairID = INVALID_CHAIR;
  CTableFrameSink* m_pTableFrameSink = nullptr;
  BYTE m_cbHandCount = 0;
  BYTE m_cbHandCards[MAX_COUNT] = {};
  WORD m_wLandlord = INVALID_CHAIR;
  BYTE m_cbTopBid = BID_PASS;
  WORD m_wStandingUser = INVALID_CHAIR;
  BYTE m_cbStandingCount = 0;
  BYTE m_cbStandingCards[MAX_COUNT] = {};
  BYTE m_cbPendingPlay[MAX_COUNT + 1] = {};  // count, then the cards
  std::int16_t m_nPendingAction = -1;        // -1 none, 0 pass, n + 1 a play of n cards
  WORD m_nTimerID = IDI_NONE;
  ITableClock::TimerID m_nTimerHandle = ITableClock::kNoTimer;  // m_nTimerID on the clock
  ITableClock* m_pClock = nullptr;
  ITableClock::TimerID m_nPumpTimer = ITableClock::kNoTimer;
  CGameLogicS m_GameLogic;
  CRandom48 m_OwnRandom;
  CRandom48* m_pRandom = &m_OwnRandom;
  CReceiveQueue m_ReceiveQueue;
  IRobotDecisionObserver* m_pObserver = nullptr;
  unsigned m_nDiscardedResults = 0;
  bool m_bExpert = false;
  CSeatView m_View;  // the expert's view, kept from the table's messages
  CExpertRobot m_Expert;
  bool m_bExpertOffThread = false;
  // What the worker writes; it owns a share, so a dropped decision frees nothing it uses.
  struct tagThought {
    std::atomic<bool> bDone{false};
    tagOutCardResult Result{};
  };
  std::shared_ptr<tagThought> m_pThought;
  std::thread m_Worker;
  ITableClock::TimerID m_nThinkTimer = ITableClock::kNoTimer;
  std::chrono::steady_clock::time_point m_tThinkStart{};
};
