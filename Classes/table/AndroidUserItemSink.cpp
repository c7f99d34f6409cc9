/*
 * Plays one seat of the table. Records from the table are queued, the pump passes them one at a
 * time to a handler, and the handler updates hand, standing play, rules object and view before
 * anything is decided. A play is decided first and kept as the pending action until the act timer
 * sends it, while a bid is both computed and sent when its timer fires. The expert may search on a
 * worker thread, which gets copies only and whose result a repeating clock callback collects. The
 * robot's own state has no lock, so calls into it belong on the clock's thread.
 */
#include "table/AndroidUserItemSink.h"

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "table/TableFrameSink.h"

namespace {

using Clock = std::chrono::steady_clock;

// The steady clock never runs backwards, so the difference cannot be negative and the cast to
// unsigned keeps its value.
std::uint64_t ElapsedNs(Clock::time_point tStart) {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - tStart).count());
}

// Pauses: a base plus a random 0..2 seconds.
unsigned Pause(CRandom48& Random, unsigned nBase) {
  return nBase + static_cast<unsigned>(Random.Next() % 3);
}
constexpr unsigned kDealBidPause = 6;  // 6..8 s after a deal names the robot
constexpr unsigned kBidPause = 1;      // 1..3 s after a bid names the robot
constexpr unsigned kPlayPause = 2;     // 2..4 s before a play
constexpr unsigned kPassPause = 1;     // 1..3 s before a pass

// Stops at the first invalid card; a count of 0 gives true.
bool AllValidCards(const BYTE cbCards[], unsigned nCount) {
  for (unsigned i = 0; i < nCount; i++)
    if (!CGameLogicS::IsValidCard(cbCards[i])) return false;
  return true;
}

}  // namespace

// The robot still needs its chair and table: OnSubDeal refuses every deal while the chair is
// invalid, and SendData drops requests while no table is set.
std::unique_ptr<CAndroidUserItemSink> CAndroidUserItemSink::create(ITableClock* pClock) {
  auto pRobot = std::make_unique<CAndroidUserItemSink>();
  pRobot->SetClock(pClock);
  return pRobot;
}

// The body runs after all members are built, so m_OwnRandom can be handed over although it is
// declared after m_GameLogic.
CAndroidUserItemSink::CAndroidUserItemSink() { m_GameLogic.SetRandom(m_OwnRandom); }

// Pauses, expert seeds and the rules object draw from this one generator, so an extra draw
// anywhere shifts all later ones.
void CAndroidUserItemSink::SetRandom(CRandom48& Random) {
  m_pRandom = &Random;
  m_GameLogic.SetRandom(Random);
}

// SetClock(nullptr) also joins the worker; destroying a std::thread that is still joinable would
// end the program.
CAndroidUserItemSink::~CAndroidUserItemSink() {
  SetClock(nullptr);
  m_ReceiveQueue.RemoveAll();
}

void CAndroidUserItemSink::SetClock(ITableClock* pClock) {
  // Nothing scheduled on the old clock may call into this robot any more.
  StopThinking();
  // These handles belong to the old clock, so they are cancelled before m_pClock is replaced.
  if (m_pClock != nullptr) {
    m_pClock->Cancel(m_nTimerHandle);
    m_pClock->Cancel(m_nPumpTimer);
  }
  m_nTimerID = IDI_NONE;
  m_nTimerHandle = ITableClock::kNoTimer;
  m_pClock = pClock;
  m_nPumpTimer = ITableClock::kNoTimer;
  // The callbacks capture this, hence the cancelling above and in the destructor. The second one
  // reports an empty queue to the clock; OnReceiveMessage wakes the pump after each push.
  if (m_pClock != nullptr)
    m_nPumpTimer = m_pClock->SchedulePump(
        kPumpSeconds, [this](float dt) { ExecRev(dt); }, [this] { return GetQueueCount() == 0; });
}

void CAndroidUserItemSink::SetTableFrameSink(CTableFrameSink* pTableFrameSink) {
  m_pTableFrameSink = pTableFrameSink;
  SetRandom(pTableFrameSink != nullptr ? pTableFrameSink->GetRandom() : m_OwnRandom);
  // A timer of the old wiring must not fire into the new one.
  if (m_nTimerID != IDI_NONE) KillGameTimer(m_nTimerID);
}

// ---- Messages ------------------------------------------------------------------------------

bool CAndroidUserItemSink::OnReceiveMessage(WORD wSubCmdID, const void* pData, WORD wDataSize) {
  // Nothing is handled here, so a table that answers from inside SendData cannot re-enter a
  // handler or a timer callback halfway through.
  if (!m_ReceiveQueue.Push(0, wSubCmdID, pData, wDataSize)) return false;
  if (m_pClock != nullptr) m_pClock->WakePump(m_nPumpTimer);
  return true;
}

void CAndroidUserItemSink::ExecRev(float /*dt*/) {
  tagReceiveMessage Message;
  if (!m_ReceiveQueue.PopFront(Message)) return;
  // The result is ignored: a record the handler refuses is simply dropped. The message is released
  // only afterwards, because the handlers read from its buffer.
  OnEventGameMessage(Message.wSubCmdID, Message.pData, Message.wDataSize);
  CReceiveQueue::Release(Message);
}

bool CAndroidUserItemSink::OnEventGameMessage(WORD wSubCmdID, const void* pData, WORD wDataSize) {
  switch (wSubCmdID) {
    case SUB_S_DEAL:
      return OnSubDeal(pData, wDataSize);
    case SUB_S_BID:
      return OnSubBid(pData, wDataSize);
    case SUB_S_BANKER:
      return OnSubBanker(pData, wDataSize);
    case SUB_S_PLAY:
      return OnSubPlay(pData, wDataSize);
    case SUB_S_PASS:
      return OnSubPass(pData, wDataSize);
    case SUB_S_GAME_END:
      return OnSubGameEnd(pData, wDataSize);
    default:
      return true;  // not read by the robot
  }
}

void CAndroidUserItemSink::SendData(WORD wSubCmdID, const void* pData, WORD wDataSize) {
  if (m_pTableFrameSink != nullptr)
    m_pTableFrameSink->OnReceiveMessage(m_wMeChairID, wSubCmdID, pData, wDataSize);
}

void CAndroidUserItemSink::SendData(WORD wSubCmdID) { SendData(wSubCmdID, nullptr, 0); }

void CAndroidUserItemSink::ClearStandingPlay() {
  m_wStandingUser = INVALID_CHAIR;
  m_cbStandingCount = 0;
  std::memset(m_cbStandingCards, 0, sizeof(m_cbStandingCards));
}

bool CAndroidUserItemSink::OnSubDeal(const void* pData, WORD wDataSize) {
  CMD_S_Deal Deal;
  if (!wire::ReadExact(pData, wDataSize, Deal)) return false;
  // The robot's own chair is checked too, as it indexes the dealt hands just below.
  if (!IsValidChair(Deal.wCurrentUser) || !IsValidChair(m_wMeChairID)) return false;
  const BYTE* cbOwn = Deal.cbCardData[m_wMeChairID];
  if (!AllValidCards(cbOwn, NORMAL_COUNT) || !AllValidCards(Deal.cbBottomCard, BACK_COUNT))
    return false;

  // A new deal: nothing of the previous one stays pending.
  if (m_nTimerID != IDI_NONE) KillGameTimer(m_nTimerID);
  // A worker still busy with the previous deal is joined here, so its late choice cannot be played
  // from the new hand.
  StopThinking();
  m_nPendingAction = -1;
  ClearStandingPlay();
  m_cbTopBid = BID_PASS;
  m_wLandlord = INVALID_CHAIR;

  for (WORD i = 0; i < GAME_PLAYER; i++)
    m_GameLogic.SetUserCard(i, Deal.cbCardData[i], NORMAL_COUNT);
  // The bid is judged on the hand the robot would hold as landlord: its own cards followed by the
  // bottom cards.
  BYTE cbBidCards[MAX_COUNT];
  CopyCards(cbBidCards, cbOwn, NORMAL_COUNT);
  CopyCards(cbBidCards + NORMAL_COUNT, Deal.cbBottomCard, BACK_COUNT);
  m_GameLogic.SetLandScoreCardData(cbBidCards, MAX_COUNT);

  std::memset(m_cbHandCards, 0, sizeof(m_cbHandCards));
  CopyCards(m_cbHandCards, cbOwn, NORMAL_COUNT);
  m_cbHandCount = NORMAL_COUNT;
  // CompletePlay takes the last entry as the smallest card, so the hand has to stay sorted by
  // value.
  m_GameLogic.SortCardList(m_cbHandCards, m_cbHandCount, SORT_BY_VALUE);

  m_View.NewGame(m_wMeChairID, cbOwn, NORMAL_COUNT, Deal.wCurrentUser);
  if (Deal.wCurrentUser == m_wMeChairID) SetGameTimer(IDI_BID, Pause(*m_pRandom, kDealBidPause));
  return true;
}

bool CAndroidUserItemSink::OnSubBid(const void* pData, WORD wDataSize) {
  CMD_S_Bid Bid;
  if (!wire::ReadExact(pData, wDataSize, Bid)) return false;
  if (!IsValidChair(Bid.wBidUser) || !IsChairOrNone(Bid.wCurrentUser) || Bid.cbTopBid > BID_TOP)
    return false;

  // Stored before the timer starts, since OnT_Bid reads the top bid only when it fires.
  m_cbTopBid = Bid.cbTopBid;
  m_wLandlord = Bid.wBidUser;
  m_GameLogic.SetBanker(Bid.wBidUser);
  // The view has its own code for a pass; OnT_Bid translates the other way.
  m_View.OnBid(Bid.wBidUser, Bid.cbBid == BID_PASS ? CSeatView::kBidPass : Bid.cbBid);
  // Once the top bid is BID_TOP there is nothing left to outbid, so no timer starts even if this
  // chair is named.
  if (Bid.wCurrentUser == m_wMeChairID && m_cbTopBid < BID_TOP)
    SetGameTimer(IDI_BID, Pause(*m_pRandom, kBidPause));
  return true;
}

bool CAndroidUserItemSink::OnSubBanker(const void* pData, WORD wDataSize) {
  CMD_S_Banker Banker;
  if (!wire::ReadExact(pData, wDataSize, Banker)) return false;
  if (!IsValidChair(Banker.wLandlord) || !IsValidChair(Banker.wCurrentUser)) return false;
  if (!AllValidCards(Banker.cbBottomCard, BACK_COUNT)) return false;
  // Tested before any state changes, so a refused record leaves the hand as it was and the copy
  // below cannot run past m_cbHandCards.
  if (Banker.wLandlord == m_wMeChairID && m_cbHandCount + BACK_COUNT > MAX_COUNT) return false;

  m_wLandlord = Banker.wLandlord;
  m_GameLogic.SetBanker(Banker.wLandlord);
  m_GameLogic.SetBackCard(Banker.wLandlord, Banker.cbBottomCard, BACK_COUNT);
  m_View.OnLandlord(Banker.wLandlord, Banker.cbBottomCard);
  if (Banker.wLandlord == m_wMeChairID) {
    CopyCards(m_cbHandCards + m_cbHandCount, Banker.cbBottomCard, BACK_COUNT);
    m_cbHandCount = static_cast<BYTE>(m_cbHandCount + BACK_COUNT);
    m_GameLogic.SortCardList(m_cbHandCards, m_cbHandCount, SORT_BY_VALUE);
  }
  // Comes last so that the decision sees the bottom cards already merged and sorted into the hand.
  if (Banker.wCurrentUser == m_wMeChairID) OperateCard();
  return true;
}

bool CAndroidUserItemSink::OnSubPlay(const void* pData, WORD wDataSize) {
  if (!IsValidPlayMessageSize(pData, wDataSize)) return false;
  // The record has a variable length: the size check comes first, and zeroing leaves the card
  // bytes that were not sent at 0.
  CMD_S_Play Play{};
  std::memcpy(&Play, pData, wDataSize);
  if (!IsValidChair(Play.wPlayUser) || !IsChairOrNone(Play.wCurrentUser)) return false;
  if (!AllValidCards(Play.cbCardData, Play.cbCardCount)) return false;

  // After the rocket the same chair leads again; otherwise these cards stand.
  if (Play.wCurrentUser == Play.wPlayUser) {
    // With no standing play, OperateCard below treats the turn as a lead.
    ClearStandingPlay();
  } else {
    std::memset(m_cbStandingCards, 0, sizeof(m_cbStandingCards));
    CopyCards(m_cbStandingCards, Play.cbCardData, Play.cbCardCount);
    m_cbStandingCount = Play.cbCardCount;
    m_wStandingUser = Play.wPlayUser;
  }
  // The knowledge of the hands is brought up to date before the robot decides.
  m_GameLogic.RemoveUserCardData(Play.wPlayUser, Play.cbCardData, Play.cbCardCount);
  // The robot's own plays come through here as well. They update the rules object and the view,
  // but not m_cbHandCards, which CompletePlay reduced when it chose the cards.
  m_View.OnPlay(Play.wPlayUser, Play.cbCardData, Play.cbCardCount);
  if (Play.wCurrentUser == m_wMeChairID) OperateCard();
  return true;
}

bool CAndroidUserItemSink::OnSubPass(const void* pData, WORD wDataSize) {
  CMD_S_Pass Pass;
  if (!wire::ReadExact(pData, wDataSize, Pass)) return false;
  if (!IsValidChair(Pass.wPassUser) || !IsChairOrNone(Pass.wCurrentUser)) return false;

  // Has to precede OperateCard, or the robot would try to beat a trick that is already over.
  if (Pass.cbNewTurn == 1) ClearStandingPlay();
  m_View.OnPass(Pass.wPassUser);
  if (Pass.wCurrentUser == m_wMeChairID) OperateCard();
  return true;
}

// The record is read only to check its size. The view stays as it is until NewGame at the next
// deal.
bool CAndroidUserItemSink::OnSubGameEnd(const void* pData, WORD wDataSize) {
  CMD_S_GameEnd GameEnd;
  if (!wire::ReadExact(pData, wDataSize, GameEnd)) return false;

  ClearStandingPlay();
  m_cbHandCount = 0;
  std::memset(m_cbHandCards, 0, sizeof(m_cbHandCards));
  // Nothing of the finished game may still fire.
  if (m_nTimerID != IDI_NONE) KillGameTimer(m_nTimerID);
  StopThinking();
  m_nPendingAction = -1;
  return true;
}

// ---- Timers --------------------------------------------------------------------------------

void CAndroidUserItemSink::SetGameTimer(WORD wTimerID, unsigned nSeconds) {
  // Happens before the ID is checked, so an unknown ID still stops the running timer and starts
  // none.
  if (m_nTimerID != IDI_NONE) KillGameTimer(m_nTimerID);
  void (CAndroidUserItemSink::*pCallback)(float) = nullptr;
  if (wTimerID == IDI_BID)
    pCallback = &CAndroidUserItemSink::OnT_Bid;
  else if (wTimerID == IDI_ACT)
    pCallback = &CAndroidUserItemSink::OnT_Act;
  else
    return;
  // Noted even without a clock, so GetRunningTimer still names the timer although nothing will
  // fire.
  m_nTimerID = wTimerID;
  if (m_pClock != nullptr) {
    m_nTimerHandle = m_pClock->ScheduleOnce(
        static_cast<float>(nSeconds), [this, pCallback](float dt) { (this->*pCallback)(dt); });
  }
}

void CAndroidUserItemSink::KillGameTimer(WORD wTimerID) {
  // An ID other than the running one is ignored, so a late stop cannot cancel a newer timer of the
  // other kind.
  if (wTimerID != m_nTimerID || wTimerID == IDI_NONE) return;
  // The callback that runs has already finished on the clock; cancelling it is harmless.
  if (m_pClock != nullptr) m_pClock->Cancel(m_nTimerHandle);
  m_nTimerHandle = ITableClock::kNoTimer;
  m_nTimerID = IDI_NONE;
}

void CAndroidUserItemSink::OnT_Bid(float /*dt*/) {
  KillGameTimer(IDI_BID);
  const Clock::time_point tStart = Clock::now();
  // The rules object's bid is computed in both modes; the expert's choice then replaces it.
  BYTE cbBid = m_GameLogic.LandScore(m_wMeChairID, m_cbTopBid);
  if (m_bExpert) {
    const BYTE cbExpert = m_Expert.Bid(m_View);
    cbBid = cbExpert == CSeatView::kBidPass ? BID_PASS : cbExpert;
  }
  Report(tagRobotDecision::kBid, cbBid, 0, nullptr, m_pObserver ? ElapsedNs(tStart) : 0);
  SendData(SUB_C_BID, &cbBid, 1);
}

void CAndroidUserItemSink::OnT_Act(float /*dt*/) {
  KillGameTimer(IDI_ACT);
  if (m_nPendingAction > 0) {
    // The message is the count byte plus the cards: a play of 5 cards sends 6 bytes.
    SendData(SUB_C_PLAY, m_cbPendingPlay, static_cast<WORD>(m_cbPendingPlay[0] + 1));
  } else if (m_nPendingAction == 0) {
    SendData(SUB_C_PASS);
  }
  // Cleared after sending, so a second call sends nothing.
  m_nPendingAction = -1;
}

// ---- Deciding a play -----------------------------------------------------------------------

bool CAndroidUserItemSink::LeavePartnerPlay() const {
  // Applies to a farmer facing a play of the other farmer. A lead, the landlord's seat, the
  // landlord's play and the robot's own play are ruled out first.
  if (m_cbStandingCount == 0 || m_wMeChairID == m_wLandlord) return false;
  if (m_wStandingUser == m_wLandlord || m_wStandingUser == m_wMeChairID) return false;
  return PartnerPlayStands(m_cbStandingCards, m_cbStandingCount);
}

void CAndroidUserItemSink::SetExpert(bool bExpert, const tagExpertSettings& Settings) {
  m_bExpert = bExpert;
  m_Expert.SetSettings(Settings);
}

void CAndroidUserItemSink::SearchPlay(tagOutCardResult& Result) {
  // The expert decides from the view, so it is asked only when the view agrees that this chair is
  // to act; otherwise the rules object searches.
  if (m_bExpert && m_View.GetCurrent() == m_wMeChairID) {
    m_Expert.Play(m_View, static_cast<std::uint64_t>(m_pRandom->Next()), Result);
    return;
  }
  m_GameLogic.SearchOutCard(m_cbHandCards, m_cbHandCount, m_cbStandingCards, m_cbStandingCount,
                            m_wStandingUser, m_wMeChairID, Result);
}

void CAndroidUserItemSink::StartThinking() {
  // Assigning to m_Worker while it is still joinable would end the program, so an earlier decision
  // is joined first.
  StopThinking();
  m_tThinkStart = Clock::now();
  auto pThought = std::make_shared<tagThought>();
  // The worker gets copies: the view may change (a game ended) before it is done.
  const CSeatView View = m_View;
  const tagExpertSettings Settings = m_Expert.GetSettings();
  // Drawn here rather than in the worker, so the generator is not used from two threads.
  const std::uint64_t nSeed = static_cast<std::uint64_t>(m_pRandom->Next());
  m_pThought = pThought;
  // The lambda does not capture this: the worker builds its own expert and touches only its copies
  // and the shared thought.
  m_Worker = std::thread([pThought, View, Settings, nSeed] {
    CExpertRobot Expert(Settings);
    Expert.Play(View, nSeed, pThought->Result);
    pThought->bDone.store(true, std::memory_order_release);
  });
  // Polls for the result; m_pClock is used unchecked because OperateCard comes here only with a
  // clock.
  m_nThinkTimer = m_pClock->ScheduleRepeat(0.f, [this](float) { OnT_Think(); });
}

void CAndroidUserItemSink::OnT_Think() {
  // The acquire load pairs with the worker's release store, so once bDone reads true the whole
  // Result is visible here.
  if (m_pThought == nullptr || !m_pThought->bDone.load(std::memory_order_acquire)) return;
  m_pClock->Cancel(m_nThinkTimer);
  m_nThinkTimer = ITableClock::kNoTimer;
  // Setting bDone is the worker's last step, so this join hardly waits.
  m_Worker.join();
  // Copied out first, because the reset may free the thought that holds it.
  tagOutCardResult Result = m_pThought->Result;
  m_pThought.reset();
  CompletePlay(Result, m_tThinkStart);
}

// Must run while m_pClock is still the clock that holds the poll timer, which is why SetClock
// calls it before switching.
void CAndroidUserItemSink::StopThinking() {
  if (m_nThinkTimer != ITableClock::kNoTimer && m_pClock != nullptr)
    m_pClock->Cancel(m_nThinkTimer);
  m_nThinkTimer = ITableClock::kNoTimer;
  if (m_Worker.joinable()) m_Worker.join();
  m_pThought.reset();
}

void CAndroidUserItemSink::OperateCard() {
  const Clock::time_point tStart = Clock::now();
  // Without a clock nothing could poll the worker, so the expert then decides inline.
  if (m_bExpert && m_bExpertOffThread && m_pClock != nullptr &&
      m_View.GetCurrent() == m_wMeChairID) {
    StartThinking();
    return;
  }
  // Step 1. Ask the rules object; a result the robot cannot play counts as empty.
  tagOutCardResult Result{};
  SearchPlay(Result);
  CompletePlay(Result, tStart);
}

void CAndroidUserItemSink::CompletePlay(tagOutCardResult& Result, Clock::time_point tStart) {
  BYTE cbRemain[MAX_COUNT];
  if (Result.cbCardCount > 0) {
    // Cards are removed from a copy; the hand itself changes only in step 6, so a refused result
    // or a pass leaves it whole.
    CopyCards(cbRemain, m_cbHandCards, MAX_COUNT);
    if (Result.cbCardCount > m_cbHandCount ||
        !m_GameLogic.RemoveCard(Result.cbResultCard, Result.cbCardCount, cbRemain, m_cbHandCount)) {
      Result.cbCardCount = 0;
      m_nDiscardedResults++;
    }
  }
  if (Result.cbCardCount > 0)
    m_GameLogic.SortCardList(Result.cbResultCard, Result.cbCardCount, SORT_BY_VALUE);

  // Step 2. The partner rule (the expert weighs the partner's play itself).
  bool bPass = !m_bExpert && LeavePartnerPlay();
  // When the partner's play is left standing, steps 3 to 5 are skipped and any cards found are
  // dropped.
  if (!bPass) {
    // Step 3. Cards without a card type count as empty.
    if (Result.cbCardCount > 0 &&
        m_GameLogic.GetCardType(Result.cbResultCard, Result.cbCardCount) == CT_INVALID) {
      // Step 1 may have emptied the result already, but the count test above then skips this, so a
      // result is counted as discarded once at most.
      Result.cbCardCount = 0;
      m_nDiscardedResults++;
    }
    // Step 4. Leading with nothing found: the smallest card alone.
    if (m_cbStandingCount == 0 && Result.cbCardCount == 0 && m_cbHandCount > 0) {
      Result.cbCardCount = 1;
      Result.cbResultCard[0] = m_cbHandCards[m_cbHandCount - 1];
      // The copy is made afresh, since cbRemain is unset after an empty search or already lacks
      // the cards of a rejected result.
      CopyCards(cbRemain, m_cbHandCards, MAX_COUNT);
      m_GameLogic.RemoveCard(Result.cbResultCard, 1, cbRemain, m_cbHandCount);
    }
    // Step 5. Nothing, or nothing that beats the standing play: pass.
    if (Result.cbCardCount == 0) {
      bPass = true;
    } else if (m_cbStandingCount > 0 &&
               !m_GameLogic.CompareCard(m_cbStandingCards, Result.cbResultCard, m_cbStandingCount,
                                        Result.cbCardCount)) {
      // CompareCard gets the standing play first and the robot's cards second; false means they do
      // not beat it.
      bPass = true;
    }
  }
  if (!bPass) {
    // Step 6. The cards leave the hand at once and wait for the act timer.
    const BYTE cbLeft = static_cast<BYTE>(m_cbHandCount - Result.cbCardCount);
    // Clears what the removal may have left behind: a hand of 17 and a play of 5 leave 12 cards,
    // so entries from index 12 on become 0.
    std::memset(cbRemain + cbLeft, 0, MAX_COUNT - cbLeft);
    CopyCards(m_cbHandCards, cbRemain, MAX_COUNT);
    m_cbHandCount = cbLeft;
    m_cbPendingPlay[0] = Result.cbCardCount;
    CopyCards(m_cbPendingPlay + 1, Result.cbResultCard, Result.cbCardCount);
    // Adding 1 keeps a play apart from a pass: 5 cards give 6, a single card 2, and 0 stays the
    // pass.
    m_nPendingAction = static_cast<std::int16_t>(Result.cbCardCount + 1);
    Report(tagRobotDecision::kPlay, 0, Result.cbCardCount, Result.cbResultCard,
           m_pObserver ? ElapsedNs(tStart) : 0);
    SetGameTimer(IDI_ACT, Pause(*m_pRandom, kPlayPause));
    return;
  }
  // Step 7. A pass.
  m_nPendingAction = 0;
  Report(tagRobotDecision::kPlay, 0, 0, nullptr, m_pObserver ? ElapsedNs(tStart) : 0);
  SetGameTimer(IDI_ACT, Pause(*m_pRandom, kPassPause));
}

void CAndroidUserItemSink::Report(BYTE cbKind, BYTE cbBid, BYTE cbCount, const BYTE cbCards[],
                                  std::uint64_t nNs) {
  // Callers pass a time of 0 when nobody observes, which spares them reading the clock.
  if (m_pObserver == nullptr) return;
  tagRobotDecision Decision{};
  Decision.wChairID = m_wMeChairID;
  Decision.cbKind = cbKind;
  Decision.cbBid = cbBid;
  Decision.cbCardCount = cbCount;
  // A bid or a pass comes with a null card pointer and count 0, so the copy is skipped and the
  // zeroed cards remain.
  if (cbCount > 0) CopyCards(Decision.cbCardData, cbCards, cbCount);
  Decision.nNanoseconds = nNs;
  m_pObserver->OnRobotDecision(Decision);
}
