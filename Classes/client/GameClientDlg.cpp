/*
 * Turns game messages into changes on the table screen, and the player's commands into requests. A
 * message handler reads its record, lets m_Model check or apply it, and goes on to the view, the
 * clock and the sounds once the model has accepted it; a refused record answers false. Commands
 * run the other way: they check their button, send through m_pLink and update the table at once,
 * so the message that later confirms a play must cope with cards already gone from the hand. One
 * clock runs at a time, and its ticks also drive automatic play.
 */
#include "client/GameClientDlg.h"

#include <sys/time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "client/AnimationGather.h"
#include "client/ClientServices.h"
#include "client/GameClientView.h"
#include "client/GlobalUtil.h"
#include "shell/GlobalUnits.h"
#include "shell/MyMessageBox.h"
#include "shell/TextEncoding.h"
#include "texts/BuiltinTexts.h"

namespace {

// Names for the scheduled calls. A call is cancelled by its key, as StopMostCard does with
// kMostCardKey, so these five steps need different keys: cancelling one must leave the others
// running.
constexpr const char* kMostCardKey = "dlg.mostcard";
constexpr const char* kTheLastKey = "dlg.thelast";
constexpr const char* kClearBidKey = "dlg.clearbid";
constexpr const char* kClockKey = "dlg.clock";
constexpr const char* kVoiceKey = "dlg.voice";

using Model = CGameClientModel;

// Both ends belong to the range: from 3 to 5, the value 5 is in and 6 is out.
bool InRange(WORD wValue, WORD wFirst, WORD wLast) { return wValue >= wFirst && wValue <= wLast; }

// Every card byte of the list is a card of the deck.
bool AllValidCards(const BYTE cbCards[], BYTE cbCount) {
  // An empty list passes, because the loop finds nothing to refuse. A caller that needs cards has
  // to check the count itself.
  for (BYTE i = 0; i < cbCount; i++) {
    if (!CGameLogic::IsValidCard(cbCards[i])) return false;
  }
  return true;
}

}  // namespace

// ---- Creation ------------------------------------------------------------------------------

CGameClientDlg::CGameClientDlg(bool bOnline) {
  // m_pLink owns the link, and a typed pointer to the same object serves the setters that concern
  // one kind of play, such as SetClientKernel. The typed pointer has to be taken before the move,
  // since pLink is empty afterwards.
  if (bOnline) {
    auto pLink = std::make_unique<COnlineGameLink>();
    m_pOnlineLink = pLink.get();
    m_pLink = std::move(pLink);
  } else {
    auto pLink = std::make_unique<COfflineGameLink>(*this);
    m_pOfflineLink = pLink.get();
    m_pLink = std::move(pLink);
  }
  // Milliseconds of the wall clock seed the own generator: 12 seconds and 345678 microseconds give
  // 12 * 1000 + 345 = 12345. Random() falls back on it when the link has no generator to offer.
  timeval Now{};
  gettimeofday(&Now, nullptr);
  m_OwnRandom.Seed(static_cast<long>(Now.tv_sec * 1000 + Now.tv_usec / 1000));
}

CGameClientDlg::~CGameClientDlg() = default;

// The constructor chooses the link and init builds the screen, in this order, because init starts
// by calling m_pLink->InitUsers. init has a single path that returns true, so its result is not
// looked at.
engine::RefPtr<CGameClientDlg> CGameClientDlg::create(bool bOnline) {
  engine::RefPtr<CGameClientDlg> pDlg = new CGameClientDlg(bOnline);
  pDlg->init();
  return pDlg;
}

// The same dialog as create gives, with the start button shown as well. The link answers whether
// that button takes the focus.
engine::RefPtr<CGameClientDlg> CGameClientDlg::CreateLayer(bool bOnline) {
  engine::RefPtr<CGameClientDlg> pDlg = create(bOnline);
  pDlg->m_pGameClientView->ShowStartButton(true, pDlg->m_pLink->StartButtonTakesFocus());
  return pDlg;
}

bool CGameClientDlg::init() {
  // 1. The seat's game as between games (the model starts so); the users (offline the three
  // local ones).
  m_pLink->InitUsers(Random());
  // 2. The table screen, the pump, the play animations above the table.
  engine::RefPtr<CGameClientView> pView = CGameClientView::create(this);
  m_pGameClientView = pView.get();
  addChild(pView, 0);
  // The pump is scheduled after m_pGameClientView is set, because the handlers that ExecRev leads
  // to use the view without a null check.
  schedule(engine::scheduleSelector(&CGameClientDlg::ExecRev), kPumpSeconds);
  engine::RefPtr<AnimationGather> pAnimation = AnimationGather::create();
  m_pAnimationGather = pAnimation.get();
  addChild(pAnimation, kAnimationZ);
  return true;
}

// Prefers the link's generator and falls back on m_OwnRandom. The result is a reference to the
// generator itself, so a caller that seeds it, as OnEventUserEnter does, changes the sequence for
// later callers too.
CRandom48& CGameClientDlg::Random() const {
  CRandom48* pRandom = m_pLink->GetRandom();
  return pRandom != nullptr ? *pRandom : m_OwnRandom;
}

// Takes effect when there is an offline link, and SetClientKernel does the same for the online
// one. Whoever wires the program can therefore call either without asking for the mode first.
void CGameClientDlg::SetTableFrameSink(CTableFrameSink* pTableFrameSink) {
  if (m_pOfflineLink != nullptr) m_pOfflineLink->SetTableFrameSink(pTableFrameSink);
}

void CGameClientDlg::SetClientKernel(CClientKernel* pClientKernel) {
  if (m_pOnlineLink != nullptr) m_pOnlineLink->SetClientKernel(pClientKernel);
}

// The type is kept here besides being passed to the view: OnEventUserEnter chooses the robots'
// figures by it, and OnSubGameEnd copies its low 16 bits into the end panel's record.
void CGameClientDlg::SetServerType(std::uint32_t dwServerType) {
  m_dwServerType = dwServerType;
  m_pGameClientView->SetServerType(dwServerType);
}

void CGameClientDlg::onExit() {
  // Leaving the table screen silences it.
  engine::Audio::get().stopBackgroundMusic();
  engine::Audio::get().stopAllEffects();
  engine::Layer::onExit();
}

// ---- Chairs and users ------------------------------------------------------------------------

WORD CGameClientDlg::GetMeChairID() const { return m_pLink->GetMeChairID(); }

// Turns the chairs so that the player sits at view 1, the next chair at view 2 and the one before
// at view 0. With three seats and own chair 2, chair 2 gives (2 + 3 + 4 - 2) % 3 = 1, chair 0
// gives 5 % 3 = 2 and chair 1 gives 6 % 3 = 0. Without a valid own chair, chair 0 takes the
// player's place. INVALID_CHAIR passes through unchanged, so callers may hand on a missing chair.
WORD CGameClientDlg::SwitchViewChairID(WORD wChairID) const {
  if (wChairID == INVALID_CHAIR) return INVALID_CHAIR;
  const WORD wMe = GetMeChairID();
  const WORD wOwn = wMe < GAME_PLAYER ? wMe : 0;
  return static_cast<WORD>((wChairID + GAME_PLAYER + 4 - wOwn) % GAME_PLAYER);
}

const tagUserData* CGameClientDlg::GetUserData(WORD wChairID) const {
  return m_pLink->GetUserData(wChairID);
}

// The two opponents have flags: view 0 reads row 0 and view 2 reads row 1, the same mapping
// OnEventUserEnter writes with. The player's own view and an index outside 0..3 answer false.
bool CGameClientDlg::GetOpponentFlag(WORD wViewChair, int nIndex) const {
  if (nIndex < 0 || nIndex >= 4) return false;
  if (wViewChair == 0) return m_OpponentFlags[0][nIndex];
  if (wViewChair == 2) return m_OpponentFlags[1][nIndex];
  return false;
}

// ---- Requests ------------------------------------------------------------------------------

bool CGameClientDlg::SendData(WORD wSubCmdID, const void* pData, WORD wDataSize) {
  return m_pLink->SendGameData(wSubCmdID, pData, wDataSize);
}

bool CGameClientDlg::SendUserReady() { return m_pLink->SendUserReady(); }

// The status is reached through the link and is not part of m_Model, so a handler that moves the
// game to another phase has to set it here as well as apply its record to the model.
void CGameClientDlg::SetGameStatus(BYTE cbGameStatus) { m_pLink->SetGameStatus(cbGameStatus); }

BYTE CGameClientDlg::GetGameStatus() const { return m_pLink->GetGameStatus(); }

// ---- Message pump --------------------------------------------------------------------------

bool CGameClientDlg::OnReceiveMessage(WORD wSubCmdID, const void* pData, WORD wDataSize) {
  return m_pLink->OnReceiveMessage(wSubCmdID, pData, wDataSize);
}

void CGameClientDlg::ExecRev(float) { m_pLink->PumpMessage(); }

bool CGameClientDlg::OnEventSocket(const CMD_Command& Command, const void* pData, WORD wDataSize) {
  switch (Command.wMainCmdID) {
    case MAIN_GAME:
      return OnGameMessage(Command.wSubCmdID, pData, wDataSize);
    case MAIN_FRAME:
      return OnFrameMessage(Command.wSubCmdID, pData, wDataSize);
    default:
      return false;
  }
}

// False gives frame messages back to the kernel, which then handles them itself. Answering true
// here would cut off the kernel's own handling.
bool CGameClientDlg::OnFrameMessage(WORD, const void*, WORD) { return false; }

bool CGameClientDlg::OnGameMessage(WORD wSubCmdID, const void* pData, WORD wDataSize) {
  switch (wSubCmdID) {
    case SUB_S_DEAL:
      return OnSubSendCard(pData, wDataSize);
    case SUB_S_BID:
      return OnSubLandScore(pData, wDataSize);
    case SUB_S_BANKER:
      return OnSubBankerInfo(pData, wDataSize);
    case SUB_S_PLAY:
      return OnSubOutCard(pData, wDataSize);
    case SUB_S_PASS:
      return OnSubPassCard(pData, wDataSize);
    case SUB_S_GAME_END:
      return OnSubGameEnd(pData, wDataSize);
    case SUB_TRUSTEE:
      return OnSubTrustee(pData, wDataSize);
    // Known messages that change nothing on the table; true keeps them from being reported as
    // unhandled.
    case SUB_S_BASE_SCORE:
    case SUB_S_SHOW_JOIN:
    case SUB_S_USER_INFO:
      return true;
    default:
      return false;
  }
}

// ---- Deal and dealing animation --------------------------------------------------------------

bool CGameClientDlg::OnSubSendCard(const void* pData, WORD wDataSize) {
  CMD_S_Deal Deal{};
  if (!wire::ReadExact(pData, wDataSize, Deal)) return false;
  if (!IsValidChair(GetMeChairID())) return false;
  // A deal during the bidding: everybody passed and the table deals again.
  const bool bRedeal = GetGameStatus() == GAME_STATUS_BID;
  // The own row is the one of the chair the player sits at once the deal's users are seated.
  if (!m_Model.ApplyDeal(Deal, m_pLink->MeChairAfterDeal(Deal))) return false;

  // 1. The table before a deal: no waiting dots, the dealing animation, no bottom cards,
  // a fresh recorder, no clocks.
  CGameClientView* pView = m_pGameClientView;
  pView->HideRestsPlayerIng();
  m_pAnimationGather->SelectAnimation(AnimationGather::kDealing);
  pView->GetBackCardBox()->setVisible(false);
  pView->GetBottomControl()->setCardData(nullptr, 0);
  pView->GetBottomControl()->setVisible(false);
  pView->SetCribber(nullptr, 0, true);
  // From here on GetGameStatus answers GAME_STATUS_BID. bRedeal therefore had to be read before
  // this line: taken later, a first deal would look like a redeal too.
  SetGameStatus(GAME_STATUS_BID);
  KillGameTimer(m_Model.GetTimerID());
  StopMostCard();
  // The last game's multiplier and bid leave the bar with the new deal.
  pView->SetBomb(m_Model.GetMultiple(), m_Model.GetBaseScore(), m_Model.GetTopBid());

  // 2. Online the users are seated again by the ids of the deal.
  m_pLink->SeatUsersForDeal(Deal);
  pView->UpdateSeatInfo();
  SendUserCard(Deal);
  if (bRedeal) pView->ShowRefusal(txt::VIEW_REFUSE_REDEAL, true);
  return true;
}

// Sends nothing to the server: it clears the table and starts the dealing animation. OnDealTick
// then adds a card every kDealSeconds, and DoncludeDispatchCard finishes, either after the last
// card or earlier when a message cannot wait.
void CGameClientDlg::SendUserCard(const CMD_S_Deal& Deal) {
  CGameClientView* pView = m_pGameClientView;
  pView->SetUserOperate(INVALID_CHAIR, 0);
  for (WORD v = 0; v < GAME_PLAYER; v++) {
    pView->GetPlayedControl(v)->setCardData(nullptr, 0);
    // View 1 is left out because the own hand is cleared further down, together with its display
    // and response settings.
    if (v != 1) pView->GetHandControl(v)->setCardData(nullptr, 0);
  }
  // The dealing animation hands out the own 17 cards one by one, in the order dealt.
  CopyCards(m_cbDealCards, Deal.cbCardData[m_Model.GetMeChair()], NORMAL_COUNT);
  // The two counters run against each other, from 0 dealt and 17 left to 17 and 0. When the
  // dealing is cut short after 5 cards, m_cbDealt stays at 5 and DoncludeDispatchCard sets
  // m_cbDealLeft to 0.
  m_cbDealt = 0;
  m_cbDealLeft = NORMAL_COUNT;
  m_bDealing = true;
  schedule(engine::scheduleSelector(&CGameClientDlg::OnDealTick), kDealSeconds);
  pView->RunAllWait(true);
  PlayBGM("GameBGM");
  CCardControl* pHand = pView->GetHandControl(1);
  pHand->setDisplay(true);
  // The hand does not respond while cards are still coming; ShowOwnHand turns this on again at the
  // end of the dealing.
  pHand->setRespone(false);
  pHand->setCardData(nullptr, 0);
  pHand->setVisible(true);
  // Also a deal that came without a start or continue (online) has the hand's focus.
  if (pHand->GetFocusLayer() == nullptr) pView->SetHandFocus(true);
}

// Shows one more card per tick. The first m_cbDealt cards are copied from the dealt row and sorted
// afresh, so a new card appears at its sorted place. After the third tick the own hand holds the
// first three dealt cards and each opponent has three backs.
void CGameClientDlg::OnDealTick(float) {
  if (!m_bDealing) return;
  CGameClientView* pView = m_pGameClientView;
  m_cbDealt++;
  if (m_cbDealLeft > 0) m_cbDealLeft--;
  BYTE cbShown[NORMAL_COUNT] = {};
  CopyCards(cbShown, m_cbDealCards, m_cbDealt);
  CGameLogic::SortCardList(cbShown, m_cbDealt, m_Model.SortType());
  pView->GetHandControl(1)->setCardData(cbShown, m_cbDealt);
  // Zero bytes take the place of cards the player may not see. With the display off the control
  // shows backs, so just their number matters.
  const BYTE cbBacks[NORMAL_COUNT] = {};
  for (WORD v : {WORD{0}, WORD{2}}) {
    CCardControl* pBacks = pView->GetHandControl(v);
    pBacks->setDisplay(false);
    pBacks->setCardData(cbBacks, m_cbDealt);
    pBacks->setVisible(true);
  }
  PlayGameSoundA("DispatchCard");
  // The tick that shows the last card also ends the dealing, which keeps m_cbDealt within the 17
  // entries of m_cbDealCards.
  if (m_cbDealt >= NORMAL_COUNT) DoncludeDispatchCard();
}

// Ends the dealing once per deal; a second call finds m_bDealing false and returns. The handlers
// for bids, the landlord and the game end call it as well, so a message that arrives during the
// animation cuts it short and finds the whole hand on the table.
void CGameClientDlg::DoncludeDispatchCard() {
  if (!m_bDealing) return;
  m_bDealing = false;
  m_cbDealLeft = 0;
  unschedule(engine::scheduleSelector(&CGameClientDlg::OnDealTick));
  CGameClientView* pView = m_pGameClientView;
  // 1. Final counts, the whole own hand, 17 backs per opponent (hidden).
  for (WORD i = 0; i < GAME_PLAYER; i++)
    pView->SetCardCount(SwitchViewChairID(i), m_Model.GetHandCount(i));
  ShowOwnHand();
  const BYTE cbBacks[NORMAL_COUNT] = {};
  for (WORD v : {WORD{0}, WORD{2}}) {
    CCardControl* pBacks = pView->GetHandControl(v);
    pBacks->setDisplay(false);
    pBacks->setCardData(cbBacks, NORMAL_COUNT);
    pBacks->setVisible(false);
  }
  PlayGameSoundA("GameStart");
  // 2. Bidding, when no bid arrived during the animation.
  const WORD wBidUser = m_Model.GetBidUser();
  // Timer id 0 means that no clock runs; a running one is left alone so that its time does not
  // start again. When a bid cut the dealing short, OnSubLandScore sets the buttons and the clock
  // once more right after this, with the real top bid in place of the 0 used here.
  if (GetGameStatus() == GAME_STATUS_BID && m_Model.GetTimerID() == 0 && IsValidChair(wBidUser)) {
    if (wBidUser == GetMeChairID()) ShowBidButtons(0);
    SetGameTimer(wBidUser, Model::IDI_LAND_SCORE, Model::kBidSeconds);
  }
  // 3. Three backs in the bottom-card box.
  if (GetGameStatus() == GAME_STATUS_BID) {
    const BYTE cbBottomBacks[BACK_COUNT] = {};
    CCardControl* pBottom = pView->GetBottomControl();
    pBottom->setDisplay(false);
    pBottom->setCardData(cbBottomBacks, BACK_COUNT);
    pBottom->setVisible(true);
    pView->GetBackCardBox()->setVisible(true);
  }
}

// ---- Bidding --------------------------------------------------------------------------------

bool CGameClientDlg::OnSubLandScore(const void* pData, WORD wDataSize) {
  CMD_S_Bid Bid{};
  if (!wire::ReadExact(pData, wDataSize, Bid)) return false;
  if (!m_Model.ApplyBid(Bid)) return false;

  CGameClientView* pView = m_pGameClientView;
  const WORD wMe = GetMeChairID();
  // The own bid was spoken in OnLandScore when it was sent, so just the other seats' bids are
  // spoken here.
  if (Bid.wBidUser != wMe) PlayActionSound(Bid.wBidUser, kSoundBid, nullptr, 0, Bid.cbBid, false);
  // The label number is the bid less one: bids of 1, 2 and 3 give 0, 1 and 2, and BID_PASS gives
  // 3. Further on, 4 is the label of a pass in play and 255 goes to the seat whose turn it is.
  pView->SetUserOperate(SwitchViewChairID(Bid.wBidUser),
                        Bid.cbBid == BID_PASS ? 3 : static_cast<BYTE>(Bid.cbBid - 1));
  // The top bid, or no next bidder, ends the bidding. No buttons or clock follow, and a dealing
  // still running goes on until it finishes or OnSubBankerInfo ends it.
  if (Bid.cbTopBid == BID_TOP || Bid.wCurrentUser == INVALID_CHAIR) return true;

  // The next bidder: the dealing ends at once, its buttons and clock.
  DoncludeDispatchCard();
  if (Bid.wCurrentUser == wMe) ShowBidButtons(Bid.cbTopBid);
  SetGameTimer(Bid.wCurrentUser, Model::IDI_LAND_SCORE, Model::kBidSeconds);
  pView->SetUserOperate(SwitchViewChairID(Bid.wCurrentUser), 255);
  return true;
}

void CGameClientDlg::ShowBidButtons(BYTE cbTopBid) {
  m_pGameClientView->ShowBidButtons(true, cbTopBid);
}

// ---- Landlord ---------------------------------------------------------------------------------

bool CGameClientDlg::OnSubBankerInfo(const void* pData, WORD wDataSize) {
  CMD_S_Banker Banker{};
  if (!wire::ReadExact(pData, wDataSize, Banker)) return false;
  // Checking and applying are separate steps here. A bad record has to be refused before the
  // dealing is ended, yet the model may not change until DoncludeDispatchCard has shown the hand
  // as it was dealt.
  if (!m_Model.CheckBanker(Banker)) return false;

  CGameClientView* pView = m_pGameClientView;
  const WORD wMe = GetMeChairID();
  // The dealing ends on the deal's hand before the landlord takes the bottom cards.
  DoncludeDispatchCard();
  m_Model.ApplyBanker(Banker);
  m_GameLogic.CheckReSet();
  SetGameStatus(GAME_STATUS_PLAY);
  scheduleOnce([this](float dt) { OnClearBidLabels(dt); }, kClearBidKey, kClearBidLabelSeconds);
  pView->SetBomb(m_Model.GetMultiple(), m_Model.GetBaseScore(), m_Model.GetTopBid());
  const WORD wLandlord = m_Model.GetLandlord();

  // 1. The bottom cards face up, a fresh recorder, the landlord's count.
  CCardControl* pBottom = pView->GetBottomControl();
  pBottom->setDisplay(true);
  pBottom->setCardData(Banker.cbBottomCard, BACK_COUNT);
  pBottom->setVisible(true);
  pView->GetBackCardBox()->setVisible(true);
  pView->SetCribber(nullptr, 0, true);
  pView->SetCardCount(SwitchViewChairID(wLandlord), m_Model.GetHandCount(wLandlord));

  // 2. The landlord's hand has taken the bottom cards.
  if (wLandlord == m_Model.GetMeChair()) ShowOwnHand();
  // 3. The marks, the lead, the clock and the mission.
  pView->ShowBidButtons(false);
  // Every seat is set, not just the landlord's, so that a mark left at another seat goes away.
  for (WORD i = 0; i < GAME_PLAYER; i++) pView->SetUserStatus(SwitchViewChairID(i), i == wLandlord);
  if (Banker.wCurrentUser == wMe) ShowPlayButtons();
  StartPlayClock(Banker.wCurrentUser);
  ShowMission();
  return true;
}

// Runs kClearBidLabelSeconds after the landlord is known. Once a first play has been made,
// OnSubOutCard has cleared the bid labels itself and the labels now on the table belong to the
// play, so they must stay.
void CGameClientDlg::OnClearBidLabels(float) {
  if (m_Model.IsFirstPlay()) m_pGameClientView->SetUserOperate(INVALID_CHAIR, 0);
}

void CGameClientDlg::ShowMission() {
  if (!m_Model.HasMission()) return;
  m_pGameClientView->PlayMissionStart(m_Model.GetMissionText(), m_Model.GetMissionReward(), false);
}

// ---- Plays ------------------------------------------------------------------------------------

bool CGameClientDlg::OnSubOutCard(const void* pData, WORD wDataSize) {
  // The length of this record goes with its number of cards, so it has a size check of its own in
  // place of ReadExact. The check must come before the memcpy, which copies wDataSize bytes into
  // Play; the part not sent stays zero.
  if (!IsValidPlayMessageSize(pData, wDataSize)) return false;
  CMD_S_Play Play{};
  std::memcpy(&Play, pData, wDataSize);
  // Both flags describe the table before this play and are read before ApplyPlay, which makes this
  // play the standing one. Read afterwards, a lead would look like a follow and the other seats
  // would not be cleared.
  const bool bFirstPlay = m_Model.IsFirstPlay();
  const bool bFollowing = m_Model.GetStandingCount() > 0;
  bool bFromHand = false;
  if (!m_Model.ApplyPlay(Play, &bFromHand)) return false;

  CGameClientView* pView = m_pGameClientView;
  const WORD wMe = GetMeChairID();
  const WORD wPlayView = SwitchViewChairID(Play.wPlayUser);
  const BYTE n = Play.cbCardCount;
  // This refers to the model's own record and is not a copy. A step added below that changes the
  // model's plays would change the cards used for the animation and the voice as well.
  const tagPlayRecord& Cards = m_Model.GetThisPlay(Play.wPlayUser);  // sorted by value

  // 1. Recorder and the seat's play action.
  pView->SetCribber(Cards.cbCardData, n, false);
  // Action 2 goes with a play, 5 with a pass, and 3 or 4 with the result at the game end.
  pView->PlayRolesAction(2, wPlayView);
  // 2. The first play clears the bid labels.
  if (bFirstPlay) pView->SetUserOperate(INVALID_CHAIR, 0);
  // 3. No pause, no clock.
  StopMostCard();
  KillGameTimer(Model::IDI_OUT_CARD);
  // 4. The cards on the table; online the server may have played for the player (trustee):
  // the model took them out of the hand.
  if (Play.wPlayUser == wMe) {
    // After OnOutCard the cards are already on the table and out of the model's hand, so bFromHand
    // stays false and the played cards are not drawn a second time.
    if (bFromHand) pView->GetPlayedControl(1)->setCardData(Cards.cbCardData, n);
    ShowOwnHand();
  } else {
    pView->GetPlayedControl(wPlayView)->setCardData(Cards.cbCardData, n);
  }
  // 5. A new trick clears the other seats.
  if (!bFollowing) {
    for (WORD v = 0; v < GAME_PLAYER; v++) {
      if (v != wPlayView) pView->GetPlayedControl(v)->setCardData(nullptr, 0);
    }
    pView->SetUserOperate(INVALID_CHAIR, 0);
  }
  // 6. The doublings and the animations.
  switch (CGameLogic::GetCardType(Cards.cbCardData, n)) {
    case CT_BOMB:
      pView->SetBomb(m_Model.GetMultiple(), m_Model.GetBaseScore(), m_Model.GetTopBid());
      m_pAnimationGather->SelectAnimation(AnimationGather::kBomb);
      break;
    case CT_ROCKET:
      pView->SetBomb(m_Model.GetMultiple(), m_Model.GetBaseScore(), m_Model.GetTopBid());
      m_pAnimationGather->SelectAnimation(AnimationGather::kRocket);
      break;
    case CT_SINGLE_RUN:
      m_pAnimationGather->SelectAnimation(AnimationGather::kSingleLine);
      break;
    case CT_PAIR_RUN:
      m_pAnimationGather->SelectAnimation(AnimationGather::kDoubleLine);
      break;
    default:
      // The card type alone cannot pick this animation: a triple with single cards is one type for
      // 4 cards as well as for longer plays. IsPlan looks at the cards themselves.
      if (m_GameLogic.IsPlan(Cards.cbCardData, n))
        m_pAnimationGather->SelectAnimation(AnimationGather::kPlane);
      break;
  }
  // 7. The seat's count and the voices.
  const BYTE cbLeftCount = m_Model.GetHandCount(Play.wPlayUser);
  pView->SetCardCount(wPlayView, cbLeftCount);
  // This warning is spoken for every seat, the player's included. The voice of the play below is
  // for the other seats, since OnOutCard has already spoken the own one.
  if (cbLeftCount == 1 || cbLeftCount == 2) {
    PlayActionSound(Play.wPlayUser, kSoundCardsLeft, nullptr, 0, cbLeftCount, false);
  }
  if (Play.wPlayUser != wMe)
    PlayActionSound(Play.wPlayUser, kSoundPlay, Cards.cbCardData, n, 0, bFollowing);

  // wCurrentUser says how the game goes on. INVALID_CHAIR means nobody acts next, so no clock
  // starts; another seat means it is that seat's turn; the same seat means the play stands
  // unbeaten and that seat leads again after the pause.
  if (Play.wCurrentUser != Play.wPlayUser) {
    // 8. The next seat acts.
    if (Play.wCurrentUser == INVALID_CHAIR) return true;
    const WORD wNextView = SwitchViewChairID(Play.wCurrentUser);
    pView->GetPlayedControl(wNextView)->setCardData(nullptr, 0);
    if (Play.wCurrentUser == wMe) {
      m_GameLogic.CheckReSet();
      // The buttons must be shown before the clock starts. SetGameTimer runs its first tick at
      // once, and with automatic play that tick may already play or pass, which OnOutCard and
      // OnPassCard refuse while their buttons are hidden.
      ShowPlayButtons();
    }
    StartPlayClock(Play.wCurrentUser);
    pView->SetUserOperate(wNextView, 255);
    return true;
  }
  // 9. Nobody can beat it: the same seat leads again after a pause.
  for (WORD v = 0; v < GAME_PLAYER; v++) {
    if (v == wPlayView) continue;
    // The other seats get the pass label although no pass message came for them.
    pView->SetUserOperate(v, 4);
    pView->GetPlayedControl(v)->setCardData(nullptr, 0);
  }
  PlayGameSoundA("MostCard");
  // No clock runs during the pause: it was stopped in step 3, and OnMostCardEnd starts the next
  // one. A new deal or the game end cancels the pending call through StopMostCard.
  scheduleOnce([this](float dt) { OnMostCardEnd(dt); }, kMostCardKey, kMostCardSeconds);
  return true;
}

void CGameClientDlg::OnMostCardEnd(float) {
  // The seat comes from the model and is cleared there at once, so the pause is used up whatever
  // follows. Without a valid seat nothing more happens.
  const WORD wMost = m_Model.GetMostUser();
  m_Model.ClearMostUser();
  if (!IsValidChair(wMost)) return;
  CGameClientView* pView = m_pGameClientView;
  pView->SetUserOperate(INVALID_CHAIR, 0);
  for (WORD v = 0; v < GAME_PLAYER; v++) pView->GetPlayedControl(v)->setCardData(nullptr, 0);
  if (wMost == GetMeChairID()) {
    m_GameLogic.CheckReSet();
    ShowPlayButtons();
  }
  StartPlayClock(wMost);
}

void CGameClientDlg::StopMostCard() { unschedule(kMostCardKey); }

bool CGameClientDlg::IsMostCardPending() const { return isScheduled(std::string(kMostCardKey)); }

void CGameClientDlg::StartPlayClock(WORD wChairID) {
  // A missing next seat starts no clock, and a clock that is running stays as it is.
  if (!IsValidChair(wChairID)) return;
  SetGameTimer(wChairID, Model::IDI_OUT_CARD, m_Model.PlayClockSeconds(wChairID));
}

// ---- Passes -----------------------------------------------------------------------------------

bool CGameClientDlg::OnSubPassCard(const void* pData, WORD wDataSize) {
  CMD_S_Pass Pass{};
  if (!wire::ReadExact(pData, wDataSize, Pass)) return false;
  if (!m_Model.ApplyPass(Pass)) return false;

  CGameClientView* pView = m_pGameClientView;
  const WORD wMe = GetMeChairID();
  const WORD wPassView = SwitchViewChairID(Pass.wPassUser);
  // The own pass is spoken here too, unlike an own bid or play, because OnPassCard makes no sound.
  PlayActionSound(Pass.wPassUser, kSoundPass, nullptr, 0, 0, false);
  KillGameTimer(Model::IDI_OUT_CARD);
  // For the player's own pass OnPassCard set the label when the request went out, so just another
  // seat needs its label set and its cards cleared here.
  if (Pass.wPassUser != wMe) {
    pView->SetUserOperate(wPassView, 4);
    pView->GetPlayedControl(wPassView)->setCardData(nullptr, 0);
  }
  const WORD wNextView = SwitchViewChairID(Pass.wCurrentUser);
  pView->GetPlayedControl(wNextView)->setCardData(nullptr, 0);
  if (Pass.wCurrentUser == wMe) {
    if (Pass.cbNewTurn == 1) m_GameLogic.CheckReSet();
    ShowPlayButtons();
  }
  pView->PlayRolesAction(5, wPassView);
  StartPlayClock(Pass.wCurrentUser);
  pView->SetUserOperate(wNextView, 255);
  return true;
}

// ---- Game end -----------------------------------------------------------------------------------

bool CGameClientDlg::OnSubGameEnd(const void* pData, WORD wDataSize) {
  CMD_S_GameEnd End{};
  if (!wire::ReadExact(pData, wDataSize, End)) return false;
  // Read before ApplyGameEnd, so that the end panel gets the landlord of the finished game
  // whatever the model does with its own value.
  const WORD wLandlord = m_Model.GetLandlord();
  if (!m_Model.ApplyGameEnd(End)) return false;

  CGameClientView* pView = m_pGameClientView;
  const WORD wMe = GetMeChairID();
  engine::Audio::get().stopBackgroundMusic();
  // 1. The game-end buttons (none online in a countdown room).
  SetGameStatus(GAME_STATUS_FREE);
  StopMostCard();
  KillGameTimer(m_Model.GetTimerID());
  // The status is GAME_STATUS_FREE by now, so this completes the hands but starts no bid clock and
  // puts no backs into the bottom-card box. Called before the status change, it could do both.
  DoncludeDispatchCard();
  pView->ShowPlayButtons(false);
  pView->ShowBidButtons(false);
  pView->ShowGameEndButtons(!m_pLink->HidesEndButtons(End.wRoomKind), false);
  // 2. Every hand face up.
  unsigned nOffset = 0;
  for (WORD i = 0; i < GAME_PLAYER; i++) {
    const BYTE cbCount = End.cbCardCount[i];
    const WORD v = SwitchViewChairID(i);
    if (v != 1) {
      CCardControl* pHand = pView->GetHandControl(v);
      pHand->setDisplay(true);
      pHand->setCardData(End.cbCardData + nOffset, cbCount);
      pHand->setVisible(true);
    }
    // The hands lie one after another in cbCardData without gaps, so the offset also moves past
    // the own hand, which is not drawn here. With counts of 5, 0 and 3 the hands start at 0, 5 and
    // 5.
    nOffset += cbCount;
  }
  // The own hand stops responding and gives up its focus. ClearTableForNextGame returns the focus,
  // and the response comes back with the next ShowOwnHand.
  pView->GetHandControl(1)->setRespone(false);
  pView->SetHandFocus(false);
  // 3. Offline every seat's coins follow its score (each seat shows its coins).
  for (WORD i = 0; i < GAME_PLAYER; i++) m_pLink->AddGameScore(i, End.lScore[i]);
  // 4. The end panel; a spring has doubled the shown multiplier.
  tagGameEndInfo Info{};
  // The panel takes the scores by view chair, not by table chair. With own chair 0, chairs 0, 1
  // and 2 go to views 1, 2 and 0, so scores of 10, 20 and -30 are stored as -30, 10, 20 and the
  // player's own is in the middle.
  for (WORD i = 0; i < GAME_PLAYER; i++) Info.lScore[SwitchViewChairID(i)] = End.lScore[i];
  Info.wLandlordView = SwitchViewChairID(wLandlord);
  Info.wMeView = 1;
  Info.lReserved = End.lReserved1;
  Info.cbSpring = End.cbSpring;
  Info.wBombCount = m_Model.GetBombCount();
  Info.wRocketCount = m_Model.GetRocketCount();
  Info.wServerType = static_cast<uint16_t>(m_dwServerType);
  // Bombs and rockets refreshed the bar when they were played. A spring is known only at the end,
  // so it is the one case that needs the refresh here.
  if (End.cbSpring == SPRING_LANDLORD || End.cbSpring == SPRING_ANTI) {
    pView->SetBomb(m_Model.GetMultiple(), m_Model.GetBaseScore(), m_Model.GetTopBid());
  }
  pView->SetGameEndView(&Info, false);
  pView->UpdateUserScore();
  // 5. Figures and sounds by the scores.
  for (WORD i = 0; i < GAME_PLAYER; i++) {
    // A score of 0 takes action 4 like a loss, while the sound below has a third case for it. A
    // player without a valid chair counts as 0 there.
    pView->PlayRolesAction(End.lScore[i] >= 1 ? 3 : 4, SwitchViewChairID(i));
  }
  const std::int32_t lOwn = IsValidChair(wMe) ? End.lScore[wMe] : 0;
  PlayGameSoundA(lOwn > 0 ? "GameWin" : (lOwn < 0 ? "GameLost" : "GameEnd"));
  // 6. The ready clock, automatic play off, marks and mission.
  SetGameTimer(wMe, Model::IDI_START_GAME, Model::kReadySeconds);
  // With automatic play on, this also tells the server that it is off now; with it off already,
  // nothing is sent.
  OnTrustee(false);
  pView->SetUserTrustee(INVALID_CHAIR, false);
  pView->HideMission();
  if (m_Model.IsMissionDone()) pView->PlayMissionFinish(m_Model.GetMissionReward());
  return true;
}

bool CGameClientDlg::OnSubTrustee(const void* pData, WORD wDataSize) {
  CMD_Trustee Trustee{};
  if (!wire::ReadExact(pData, wDataSize, Trustee)) return false;
  if (!m_Model.ApplyTrustee(Trustee)) return false;
  // This marks the seat on the table. The trustee button is a separate matter and follows
  // OnTrustee.
  m_pGameClientView->SetUserTrustee(SwitchViewChairID(Trustee.wChairID), Trustee.cbAutoPlay != 0);
  return true;
}

// ---- Scenes (online) ------------------------------------------------------------------------

bool CGameClientDlg::OnEventGameScene(BYTE cbGameStatus, bool bLookonUser, const void* pData,
                                      WORD wDataSize) {
  return OnGameSceneMessage(cbGameStatus, bLookonUser, pData, wDataSize);
}

bool CGameClientDlg::OnGameSceneMessage(BYTE cbGameStatus, bool, const void* pData,
                                        WORD wDataSize) {
  CGameClientView* pView = m_pGameClientView;
  const WORD wMe = GetMeChairID();
  switch (cbGameStatus) {
    case GAME_STATUS_FREE: {
      CMD_S_SceneFree Scene{};
      if (!wire::ReadExact(pData, wDataSize, Scene)) return false;
      m_Model.ApplyFreeScene(Scene);
      const WORD wRoomKind = m_Model.GetRoomKind();
      pView->SetBomb(m_Model.GetMultiple(), m_Model.GetBaseScore(), m_Model.GetTopBid());
      // The room kind decides how the next game begins. The auto-ready kinds start by themselves,
      // the countdown kinds show the start button with a clock that leaves the game at zero, and
      // the others wait for the button without a clock.
      if (InRange(wRoomKind, ROOM_KIND_AUTO_READY_FIRST, ROOM_KIND_AUTO_READY_LAST)) {
        OnStart();
      } else if (InRange(wRoomKind, ROOM_KIND_COUNTDOWN_FIRST, ROOM_KIND_COUNTDOWN_LAST)) {
        pView->ShowStartButton(true, true);
        SetGameTimer(wMe, Model::IDI_START_GAME, Model::kCountdownReadySeconds);
      } else {
        pView->ShowStartButton(true, true);
      }
      pView->GetHandControl(1)->setVisible(true);
      pView->GetRestsPlayerIng();
      return true;
    }
    case GAME_STATUS_BID: {
      CMD_S_SceneBid Scene{};
      if (!wire::ReadExact(pData, wDataSize, Scene)) return false;
      if (!m_Model.ApplyBidScene(Scene, wMe)) return false;
      for (WORD i = 0; i < GAME_PLAYER; i++)
        pView->SetCardCount(SwitchViewChairID(i), NORMAL_COUNT);
      pView->SetBomb(m_Model.GetMultiple(), m_Model.GetBaseScore(), m_Model.GetTopBid());
      if (Scene.wCurrentUser == wMe) ShowBidButtons(Scene.cbTopBid);
      ShowOwnHand();
      for (WORD i = 0; i < GAME_PLAYER; i++) {
        pView->SetUserTrustee(SwitchViewChairID(i), Scene.cbAutoPlay[i] != 0);
      }
      // Automatic play has to be on before SetGameTimer below, whose first tick runs at once and
      // asks for it. Unless the model already has it on, this call also sends SUB_TRUSTEE to the
      // server.
      if (Scene.cbAutoPlay[wMe] != 0) OnTrustee(true);
      const BYTE cbBacks[NORMAL_COUNT] = {};
      for (WORD v : {WORD{0}, WORD{2}}) {
        pView->GetHandControl(v)->setDisplay(false);
        pView->GetHandControl(v)->setCardData(cbBacks, NORMAL_COUNT);
      }
      SetGameStatus(GAME_STATUS_BID);
      SetGameTimer(Scene.wCurrentUser, Model::IDI_LAND_SCORE, Model::kBidSeconds);
      pView->RunAllWait(true);
      pView->HideRestsPlayerIng();
      return true;
    }
    case GAME_STATUS_PLAY: {
      CMD_S_ScenePlay Scene{};
      if (!wire::ReadExact(pData, wDataSize, Scene)) return false;
      if (!m_Model.ApplyPlayScene(Scene, wMe)) return false;
      SetGameStatus(GAME_STATUS_PLAY);
      pView->SetBomb(m_Model.GetMultiple(), m_Model.GetBaseScore(), m_Model.GetTopBid());
      // The recorder is emptied once before the loop and then given each seat's played cards in
      // turn. Resetting it inside the loop would leave the last seat's cards alone.
      pView->SetCribber(nullptr, 0, true);
      for (WORD i = 0; i < GAME_PLAYER; i++) {
        pView->SetCribber(Scene.cbPlayedCards[i], Scene.cbPlayedCount[i], false);
        pView->SetUserStatus(SwitchViewChairID(i), i == m_Model.GetLandlord());
        pView->SetCardCount(SwitchViewChairID(i), m_Model.GetHandCount(i));
        pView->SetUserTrustee(SwitchViewChairID(i), Scene.cbAutoPlay[i] != 0);
      }
      CCardControl* pBottom = pView->GetBottomControl();
      pBottom->setDisplay(true);
      pBottom->setCardData(Scene.cbBottomCard, BACK_COUNT);
      pBottom->setVisible(true);
      pView->GetBackCardBox()->setVisible(true);
      ShowOwnHand();
      // The hand is drawn before the buttons are shown, because ShowPlayButtons judges the
      // selection it finds in the hand control.
      if (Scene.wCurrentUser == wMe) ShowPlayButtons();
      const BYTE cbStanding = m_Model.GetStandingCount();
      if (cbStanding > 0 && IsValidChair(Scene.wStandingUser)) {
        pView->GetPlayedControl(SwitchViewChairID(Scene.wStandingUser))
            ->setCardData(m_Model.GetStandingCards(), cbStanding);
      }
      // The landlord's hand includes the bottom cards, up to 17 + 3 = 20, so an array of
      // NORMAL_COUNT backs would be too short here.
      const BYTE cbBacks[MAX_COUNT] = {};
      for (WORD i = 0; i < GAME_PLAYER; i++) {
        const WORD v = SwitchViewChairID(i);
        if (v == 1) continue;
        pView->GetHandControl(v)->setDisplay(false);
        pView->GetHandControl(v)->setCardData(cbBacks, m_Model.GetHandCount(i));
      }
      if (Scene.cbAutoPlay[wMe] != 0) OnTrustee(true);
      if (IsValidChair(Scene.wCurrentUser)) {
        SetGameTimer(Scene.wCurrentUser, Model::IDI_OUT_CARD,
                     m_Model.GetPlayTime(Scene.wCurrentUser));
      }
      ShowMission();
      pView->HideRestsPlayerIng();
      return true;
    }
    default:
      return false;
  }
}

// ---- Users (online) -----------------------------------------------------------------------------

void CGameClientDlg::OnEventUserEnter(tagUserData* pUserData, WORD wChairID, bool) {
  if (pUserData == nullptr || !IsValidChair(wChairID)) return;
  // The seats are placed around the player: users who came before the player's own record
  // get their figures when it arrives.
  const WORD wMe = GetMeChairID();
  if (!IsValidChair(wMe)) return;
  const WORD v = SwitchViewChairID(wChairID);
  if (v == 1) {
    std::memcpy(g_GlobalUnits.m_GlobalUserData.lHonorData, pUserData->lHonorData,
                sizeof(g_GlobalUnits.m_GlobalUserData.lHonorData));
    m_pGameClientView->UpdateUserScore();
    // The other seats' earlier calls ended at the own-chair check above. Now that the player's
    // chair is known they are run again, in one further level of calls: the player's own chair is
    // skipped, so none of them comes back to this branch.
    for (WORD i = 0; i < GAME_PLAYER; i++) {
      tagUserData* pOther = m_pLink->GetUserData(i);
      if (i != wMe && pOther != nullptr) OnEventUserEnter(pOther, i, false);
    }
    return;
  }
  // 1. A new figure and new player-card flags for the seat.
  CRandom48& Generator = Random();
  m_pGameClientView->RemoveRoleAction(v);
  struct timeval tv {};
  gettimeofday(&tv, nullptr);
  // The seed goes into the generator that Random picked, and PlayActionSound draws from it too, so
  // its voices follow from this seed as well.
  Generator.Seed(static_cast<long>(tv.tv_sec * 1000 + tv.tv_usec / 1000));
  // The remainder 0..3 plus 1 gives a face of 1..4, written into the user's record. SetRoleAction
  // counts from 0, so the call at the end takes the 1 off again.
  pUserData->wFaceID = static_cast<WORD>(Generator.Next() % 4 + 1);
  bool* pFlags = m_OpponentFlags[v == 0 ? 0 : 1];
  // Remainders 0 to 3 out of ten switch a flag on, which is about 40 percent of the draws.
  for (int i = 0; i < 4; i++) pFlags[i] = Generator.Next() % 10 < 4;
  // 2. Robots of the room get statistics that look like a person's.
  if (pUserData->dwReserved6 == 1) {
    pUserData->cbGender = static_cast<BYTE>(Generator.Next() % 2);
    // The server type sets the ranges: 2000 plus a remainder of 4000, for example, gives 2000 to
    // 5999. Flags drawn above are only cleared here. Type 0 leaves none, type 3 may keep all but
    // the third, and the other cases may keep just the second.
    switch (m_dwServerType) {
      case 0:
        pUserData->lCardScore = static_cast<std::int32_t>(Generator.Next() % 5000);
        pUserData->lGold = static_cast<std::int32_t>(2000 + Generator.Next() % 4000);
        pUserData->lGameCount[0] = static_cast<std::int32_t>(10 + Generator.Next() % 180);
        pFlags[0] = pFlags[1] = pFlags[2] = pFlags[3] = false;
        break;
      case 2:
        pUserData->lCardScore = static_cast<std::int32_t>(500 + Generator.Next() % 999500);
        pUserData->lGold = static_cast<std::int32_t>(10000 + Generator.Next() % 30000);
        pUserData->lGameCount[0] = static_cast<std::int32_t>(100 + Generator.Next() % 900);
        pFlags[0] = pFlags[2] = pFlags[3] = false;
        break;
      case 3:
        pUserData->lCardScore = static_cast<std::int32_t>(3000 + Generator.Next() % 2497000);
        pUserData->lGold = static_cast<std::int32_t>(40000 + Generator.Next() % 60000);
        pUserData->lGameCount[0] = static_cast<std::int32_t>(500 + Generator.Next() % 4500);
        pFlags[2] = false;
        break;
      default:
        pUserData->lCardScore = static_cast<std::int32_t>(5000 + Generator.Next() % 25000);
        pUserData->lGold = static_cast<std::int32_t>(4000 + Generator.Next() % 4000);
        pUserData->lGameCount[0] = static_cast<std::int32_t>(50 + Generator.Next() % 300);
        pFlags[0] = pFlags[2] = pFlags[3] = false;
        break;
    }
    const double u = Generator.NextFraction();
    const std::int32_t lGames = pUserData->lGameCount[0];
    if (m_dwServerType == 3) {
      pUserData->lGameCount[1] = static_cast<std::int32_t>(lGames * u) + 300;
    } else {
      const std::int32_t lHalf = lGames / 2;
      pUserData->lGameCount[1] =
          static_cast<std::int32_t>(lGames * u) + (Generator.Next() % 2 == 0 ? lHalf : -lHalf);
    }
  }
  // 3. The seat's figure, name and coins.
  m_pGameClientView->SetRoleAction(v, pUserData->wFaceID - 1);
  m_pGameClientView->UpdateSeatInfo();
}

void CGameClientDlg::OnEventUserLeave(tagUserData*, WORD wChairID, bool) {
  // The record is already back in the pool when this event comes, so the work is done from the
  // chair alone.
  if (!IsValidChair(wChairID)) return;
  const WORD v = SwitchViewChairID(wChairID);
  if (v != 1) m_pGameClientView->RemoveRoleAction(v);
  m_pGameClientView->UpdateSeatInfo();
}

void CGameClientDlg::OnEventUserScore(tagUserData*, WORD, bool) {
  m_pGameClientView->UpdateUserScore();
}

void CGameClientDlg::OnUserChatMessage(tagUserData*, tagUserData*, const char*, std::uint32_t, bool,
                                       WORD wChairID, BYTE cbPhraseIndex) {
  if (!IsValidChair(wChairID)) return;
  m_pGameClientView->ShowChatBubble(SwitchViewChairID(wChairID), cbPhraseIndex);
}

// Answers that the event was handled; nothing on the table changes.
bool CGameClientDlg::OnEventEventViewTask(const void*, WORD) { return true; }

// The mission is just marked as done here. OnSubGameEnd reads the mark and plays the finish once
// the game is over.
void CGameClientDlg::OnEventMissionDone() { m_Model.SetMissionDone(); }

void CGameClientDlg::OnChat(BYTE cbPhraseIndex) { m_pLink->SendChat(cbPhraseIndex); }

// ---- Commands -----------------------------------------------------------------------------------

void CGameClientDlg::OnStart() {
  // The ready request goes last. A deal that answers it, however soon, then finds the table
  // cleared and is not wiped off again by ClearTableForNextGame.
  m_Model.ResetForNextGame(false);
  ClearTableForNextGame();
  SendUserReady();
}

// Takes the last game off the table: labels, marks, the end panel, every card control, the
// start and game-end buttons and the ready clock.
void CGameClientDlg::ClearTableForNextGame() {
  CGameClientView* pView = m_pGameClientView;
  // The game end took the hand's focus layer away: the next game's cards take it again.
  pView->SetHandFocus(true);
  pView->SetUserOperate(INVALID_CHAIR, 0);
  pView->SetUserStatus(INVALID_CHAIR, false);
  pView->SetCribber(nullptr, 0, true);
  pView->SetGameEndView(nullptr, true);
  KillGameTimer(Model::IDI_START_GAME);
  pView->SetCardCount(INVALID_CHAIR, 0);
  pView->GetBottomControl()->setCardData(nullptr, 0);
  for (WORD v = 0; v < GAME_PLAYER; v++) {
    pView->GetPlayedControl(v)->setCardData(nullptr, 0);
    pView->GetHandControl(v)->setCardData(nullptr, 0);
  }
  pView->ShowStartButton(false, false);
  pView->ShowGameEndButtons(false, false);
}

void CGameClientDlg::OnContinue() {
  CGameClientView* pView = m_pGameClientView;
  engine::MenuItem* pContinue = pView->GetButton(CGameClientView::kBtnContinue);
  // The command can also come from a key, so the button's visibility serves as the permission:
  // while it is hidden, continuing does nothing.
  if (pContinue == nullptr || !pContinue->isVisible()) return;
  if (m_pLink->ContinueStartsAnew()) {
    OnStart();
    return;
  }
  // This way sends SUB_C_CONTINUE in place of the ready request. The opponents' hands and the
  // bottom cards are hidden as well, since they stay out of sight until the next deal.
  m_Model.ResetForNextGame(true);
  ClearTableForNextGame();
  pView->GetHandControl(0)->setVisible(false);
  pView->GetHandControl(2)->setVisible(false);
  pView->GetBackCardBox()->setVisible(false);
  pView->GetBottomControl()->setVisible(false);
  pView->GetRestsPlayerIng();
  SendData(SUB_C_CONTINUE);
}

void CGameClientDlg::OnChangeTable() {
  // Outside the auto-ready kinds a change of table is a plain start. Inside them it goes the way
  // of the continue button, and its own button is hidden afterwards.
  if (!InRange(m_Model.GetRoomKind(), ROOM_KIND_AUTO_READY_FIRST, ROOM_KIND_AUTO_READY_LAST)) {
    OnStart();
    return;
  }
  OnContinue();
  m_pGameClientView->HideChangeTable();
}

void CGameClientDlg::OnLandScore(BYTE cbScore) {
  if (!((cbScore >= 1 && cbScore <= BID_TOP) || cbScore == BID_PASS)) return;
  CGameClientView* pView = m_pGameClientView;
  int nTag = CGameClientView::kBtnGiveUpScore;
  // The tags of the three bid buttons follow each other: a bid of 1 gives kBtnOneScore itself and
  // a bid of 3 gives kBtnOneScore + 2. The pass button has a tag of its own.
  if (cbScore != BID_PASS) nTag = CGameClientView::kBtnOneScore + cbScore - 1;
  engine::MenuItem* pButton = pView->GetButton(nTag);
  if (pButton == nullptr || !pButton->isVisible() || !pButton->isEnabled()) return;
  // The clock and the buttons go before the request. With the buttons hidden a second press fails
  // the check above, so one turn sends one bid.
  KillGameTimer(Model::IDI_LAND_SCORE);
  pView->ShowBidButtons(false);
  PlayActionSound(GetMeChairID(), kSoundBid, nullptr, 0, cbScore, false);
  SendData(SUB_C_BID, &cbScore, 1);
  pView->SetUserOperate(1, cbScore == BID_PASS ? 3 : static_cast<BYTE>(cbScore - 1));
}

// Tells whether the selected cards can be played now: the play button is shown, the cards form a
// valid type, and they either lead or beat the standing play. Whether the button is enabled is not
// asked, because this answer is what sets it.
bool CGameClientDlg::VerdictOutCard() const {
  CGameClientView* pView = m_pGameClientView;
  engine::MenuItem* pOut = pView->GetButton(CGameClientView::kBtnOutCard);
  if (pOut == nullptr || !pOut->isVisible()) return false;
  BYTE cbCards[MAX_COUNT] = {};
  const int n = pView->GetHandControl(1)->getPopCard(cbCards, MAX_COUNT);
  if (n <= 0) return false;
  const BYTE cbCount = static_cast<BYTE>(n);
  // The hand may be shown in another order, while the type check is given cards sorted by value
  // throughout this code. The selection is therefore sorted in a local copy, and the hand control
  // keeps its order.
  CGameLogic::SortCardList(cbCards, cbCount, SORT_BY_VALUE);
  if (CGameLogic::GetCardType(cbCards, cbCount) == CT_INVALID) return false;
  if (m_Model.GetStandingCount() == 0) return true;
  // The standing play comes first and the candidate second, with the counts in the same order.
  // True means that the candidate wins.
  return CGameLogic::CompareCard(m_Model.GetStandingCards(), cbCards, m_Model.GetStandingCount(),
                                 cbCount);
}

void CGameClientDlg::NoteSelectionRefusal() {
  CGameClientView* pView = m_pGameClientView;
  BYTE cbCards[MAX_COUNT] = {};
  const int n = pView->GetHandControl(1)->getPopCard(cbCards, MAX_COUNT);
  // Nothing selected, or a playable selection, needs no message. What remains is either no valid
  // type or a valid type that does not beat the standing play. This holds while the play button is
  // visible, since VerdictOutCard also refuses when it is hidden; both callers make sure of that.
  if (n <= 0 || VerdictOutCard()) {
    pView->HideRefusal();
    return;
  }
  const BYTE cbCount = static_cast<BYTE>(n);
  CGameLogic::SortCardList(cbCards, cbCount, SORT_BY_VALUE);
  pView->ShowRefusal(CGameLogic::GetCardType(cbCards, cbCount) == CT_INVALID
                         ? txt::VIEW_REFUSE_TYPE
                         : txt::VIEW_REFUSE_SMALL,
                     false);
}

void CGameClientDlg::OnLeftHitCard() {
  engine::MenuItem* pOut = m_pGameClientView->GetButton(CGameClientView::kBtnOutCard);
  // Outside the player's turn the button is hidden and a change of the selection has no effect
  // here. ShowOwnHand relies on this, as it calls this function after every redraw.
  if (pOut == nullptr || !pOut->isVisible()) return;
  m_pGameClientView->EnableOutCard(VerdictOutCard());
  NoteSelectionRefusal();
}

void CGameClientDlg::ShowPlayButtons() {
  // The order matters: the old hint results are dropped, the buttons are shown, and the selection
  // is judged after that. VerdictOutCard answers false while the play button is hidden, so judging
  // first would leave it disabled.
  UpdateButtonControl();
  m_pGameClientView->ShowPlayButtons(true, false, m_Model.GetStandingCount() > 0);
  m_pGameClientView->EnableOutCard(VerdictOutCard());
  NoteSelectionRefusal();
}

void CGameClientDlg::HidePlayButtons() { m_pGameClientView->ShowPlayButtons(false); }

void CGameClientDlg::UpdateButtonControl() {
  // Forgets the results of OnSearchCard. 0xFF equals none of the categories 0..5, so the next
  // press of any of them searches again, and the index of -1 goes with a count of 0.
  m_cbSearchCategory = 0xFF;
  m_nSearchIndex = -1;
  m_cbSearchCount = 0;
}

void CGameClientDlg::OnOutCard() {
  CGameClientView* pView = m_pGameClientView;
  engine::MenuItem* pOut = pView->GetButton(CGameClientView::kBtnOutCard);
  // An enabled button stands for the verdict: it was set from VerdictOutCard at the last change of
  // the selection. The cards are therefore not compared with the standing play again here.
  if (pOut == nullptr || !pOut->isVisible() || !pOut->isEnabled()) return;
  BYTE cbCards[MAX_COUNT] = {};
  const int n = pView->GetHandControl(1)->getPopCard(cbCards, MAX_COUNT);
  if (n <= 0) return;
  const BYTE cbCount = static_cast<BYTE>(n);
  CGameLogic::SortCardList(cbCards, cbCount, SORT_BY_VALUE);
  const BYTE cbType = CGameLogic::GetCardType(cbCards, cbCount);
  // 1. No clock, no buttons.
  KillGameTimer(Model::IDI_OUT_CARD);
  HidePlayButtons();
  // 2. The request, the cards on the table and out of the hand at once.
  PlayActionSound(GetMeChairID(), kSoundPlay, cbCards, cbCount, 0, m_Model.GetStandingCount() > 0);
  CMD_C_Play Request{};
  Request.cbCardCount = cbCount;
  CopyCards(Request.cbCardData, cbCards, cbCount);
  // Just the used part of the record is sent, the head and one byte per card; 5 cards make
  // CMD_C_PLAY_HEAD + 5 bytes.
  SendData(SUB_C_PLAY, &Request, static_cast<WORD>(CMD_C_PLAY_HEAD + cbCount));
  pView->GetPlayedControl(1)->setCardData(cbCards, cbCount);
  // The model gives up the cards without waiting for the server. This has to come before
  // ShowOwnHand, which draws the hand from the model and would otherwise show them again.
  m_Model.TakeOwnPlay(cbCards, cbCount);
  PlayGameSoundA(cbType == CT_BOMB || cbType == CT_ROCKET ? "Bomb" : "OutCard");
  ShowOwnHand();
}

void CGameClientDlg::OnPassCard() {
  CGameClientView* pView = m_pGameClientView;
  engine::MenuItem* pPass = pView->GetButton(CGameClientView::kBtnPass);
  if (pPass == nullptr || !pPass->isVisible() || !pPass->isEnabled()) return;
  KillGameTimer(Model::IDI_OUT_CARD);
  HidePlayButtons();
  SendData(SUB_C_PASS);
  pView->SetUserOperate(1, 4);
  ShowOwnHand();
}

void CGameClientDlg::SelectCards(const BYTE cbCards[], BYTE cbCount) {
  CCardControl* pHand = m_pGameClientView->GetHandControl(1);
  // The old selection is dropped first, so that afterwards exactly these cards are selected and
  // not the two sets together. OnLeftHitCard then brings the play button and the refusal text in
  // line. An empty list just clears the selection.
  pHand->ShutDownPop();
  if (cbCount > 0) pHand->setPopCard(cbCards, cbCount);
  OnLeftHitCard();
}

void CGameClientDlg::OnAutoOutCard() {
  tagOutCardResult Result{};
  if (m_GameLogic.SearchOutCard(m_Model.GetHandCardData(), m_Model.GetHandCardCount(),
                                m_Model.GetStandingCards(), m_Model.GetStandingCount(), Result) &&
      Result.cbCardCount > 0) {
    SelectCards(Result.cbResultCard, Result.cbCardCount);
    return;
  }
  // OnPassCard checks its own button, so nothing is sent when that button is hidden or disabled.
  OnPassCard();
  m_pGameClientView->ShowRefusal(txt::VIEW_REFUSE_NO_BEAT, true);
}

void CGameClientDlg::OnSearchCard(int nCategory) {
  CCardControl* pHand = m_pGameClientView->GetHandControl(1);
  const BYTE cbHandCount = m_Model.GetHandCardCount();
  // The search works on the model's hand, but the result is selected in the hand control, so both
  // must hold the same number of cards. While OnShowDeal shows the 17 dealt cards and 12 are left
  // in the model, for example, the hints do nothing.
  if (m_bDealing || nCategory < 0 || nCategory > 5 || pHand->getCardCount() != cbHandCount) return;
  const BYTE cbCategory = static_cast<BYTE>(nCategory);
  if (cbCategory != m_cbSearchCategory) {
    // A new category: search anew from the first result.
    m_cbSearchCategory = cbCategory;
    m_nSearchIndex = 0;
    m_cbSearchCount = 0;
    BYTE cbHand[MAX_COUNT] = {};
    CopyCards(cbHand, m_Model.GetHandCardData(), cbHandCount);
    CGameLogic::SortCardList(cbHand, cbHandCount, SORT_BY_VALUE);
    tagSearchCardResult Result{};
    auto Append = [this](const tagSearchCardResult& From) {
      // Results are added behind those already stored, up to MAX_COUNT, and any beyond that are
      // dropped.
      for (BYTE i = 0; i < From.cbSearchCount && m_cbSearchCount < MAX_COUNT; i++) {
        m_cbSearchCardCount[m_cbSearchCount] = From.cbCardCount[i];
        CopyCards(m_cbSearchCards[m_cbSearchCount], From.cbResultCard[i], From.cbCardCount[i]);
        m_cbSearchCount++;
      }
    };
    switch (cbCategory) {
      case 0:
        // Two searches that differ in the number of cards taken along, 1 and then 2. Result is
        // emptied in between, so that nothing from the first search is appended twice.
        m_GameLogic.SearchTakeCardType(cbHand, cbHandCount, 0, 3, 1, &Result);
        Append(Result);
        Result = tagSearchCardResult{};
        m_GameLogic.SearchTakeCardType(cbHand, cbHandCount, 0, 3, 2, &Result);
        Append(Result);
        break;
      case 1:
        m_GameLogic.SearchThreeTwoLine(cbHand, cbHandCount, &Result);
        Append(Result);
        break;
      case 2:
        m_GameLogic.SearchLineCardType(cbHand, cbHandCount, 0, 1, 0, &Result);
        Append(Result);
        break;
      case 3:
        m_GameLogic.SearchLineCardType(cbHand, cbHandCount, 0, 2, 0, &Result);
        Append(Result);
        break;
      case 4:
        m_GameLogic.SearchSameCard(cbHand, cbHandCount, 0, 4, &Result);
        Append(Result);
        break;
      case 5:
        // The sort by value puts the big joker first and the small one second, so looking at the
        // first two cards is enough.
        if (cbHandCount >= 2 && cbHand[0] == CARD_BIG_JOKER && cbHand[1] == CARD_SMALL_JOKER) {
          m_cbSearchCardCount[0] = 2;
          m_cbSearchCards[0][0] = CARD_BIG_JOKER;
          m_cbSearchCards[0][1] = CARD_SMALL_JOKER;
          m_cbSearchCount = 1;
        }
        break;
      default:
        break;
    }
  } else if (m_cbSearchCount > 0) {
    // Another press of the same category moves one result on and wraps around: with three results
    // the index runs 0, 1, 2, 0. Without results the index stays, and the modulo by zero is
    // avoided.
    m_nSearchIndex = (m_nSearchIndex + 1) % m_cbSearchCount;
  }
  if (m_cbSearchCount == 0) {
    pHand->ShutDownPop();
    return;
  }
  SelectCards(m_cbSearchCards[m_nSearchIndex], m_cbSearchCardCount[m_nSearchIndex]);
}

void CGameClientDlg::OnSortCard() {
  // The hand is always shown in the current order: a press switches the order first, so
  // that the first press already sorts the other way.
  m_Model.ToggleSortOrder();
  m_Model.SortOwnHand();
  ShowOwnHand();
}

void CGameClientDlg::OnTheLast() {
  CGameClientView* pView = m_pGameClientView;
  for (WORD v = 0; v < GAME_PLAYER; v++) {
    // The chair shown at view chair v.
    WORD wChair = 0;
    while (wChair < GAME_PLAYER && SwitchViewChairID(wChair) != v) wChair++;
    // The seats are tried in view order and the first one with a previous play is shown. The
    // search for wChair finds a seat for each view, since the mapping is one to one: with own
    // chair 0, views 0, 1 and 2 are chairs 2, 0 and 1.
    const tagPlayRecord& Last = m_Model.GetLastPlay(wChair);
    if (Last.cbCardCount == 0) continue;
    pView->GetPlayedControl(v)->setCardData(Last.cbCardData, Last.cbCardCount);
    scheduleOnce([this](float dt) { OnTheLastEnd(dt); }, kTheLastKey, kTheLastSeconds);
    return;
  }
}

void CGameClientDlg::OnTheLastEnd(float) {
  for (WORD v = 0; v < GAME_PLAYER; v++)
    m_pGameClientView->GetPlayedControl(v)->setCardData(nullptr, 0);
}

void CGameClientDlg::OnShowDeal() {
  // Shows the own deal again, face up.
  CCardControl* pHand = m_pGameClientView->GetHandControl(1);
  if (m_bDealing) return;
  BYTE cbCards[NORMAL_COUNT] = {};
  CopyCards(cbCards, m_Model.GetDealtRow(GetMeChairID()), NORMAL_COUNT);
  // One byte that is no card of the deck means there is no whole deal to show, and the hand stays
  // as it is.
  if (!AllValidCards(cbCards, NORMAL_COUNT)) return;
  CGameLogic::SortCardList(cbCards, NORMAL_COUNT, m_Model.SortType());
  // Just the control changes and the model keeps the current hand, so the next ShowOwnHand brings
  // it back.
  pHand->setCardData(cbCards, NORMAL_COUNT);
}

void CGameClientDlg::OnTrustee(bool bTrustee) {
  // A call that changes nothing ends here. The scenes and the game end can therefore set the state
  // without sending the server a needless message.
  if (bTrustee == m_Model.IsAutoPlay()) return;
  m_Model.SetAutoPlay(bTrustee);
  CMD_Trustee Trustee{};
  Trustee.wChairID = GetMeChairID();
  Trustee.cbAutoPlay = bTrustee ? 1 : 0;
  SendData(SUB_TRUSTEE, &Trustee, sizeof(Trustee));
  m_pGameClientView->ShowTrusteeButton(bTrustee);
}

void CGameClientDlg::OnCloseGame(bool bAsk) {
  if (!bAsk) {
    OnLeaveConfirmed();
    return;
  }
  // The tag marks an open box, and the coins box in OnNoGoldClose uses the same one, so neither
  // opens on top of the other.
  if (getChildByTag(kTagLeaveBox) != nullptr) return;
  const char* pszText = m_pLink->LeaveNeedsWarning() ? txt::DLG_LEAVE_IN_GAME : txt::DLG_LEAVE_ASK;
  engine::RefPtr<MyMessageBox> pBox = MyMessageBox::create();
  pBox->Parameter(MyMessageBox::kTypeOkCancel, GbToDisplay(pszText), this,
                  engine::callfuncSelector(&CGameClientDlg::OnLeaveConfirmed), nullptr);
  // With Cancel as the default, confirming without choosing keeps the player at the table.
  pBox->SetDefaultButton(MyMessageBox::kTagCancel);
  addChild(pBox, 10000, kTagLeaveBox);
}

void CGameClientDlg::OnLeaveConfirmed() { m_pLink->LeaveGame(); }

void CGameClientDlg::OnGameClose() {
  m_pGameClientView->ShowExitButton(false);
  GlobalUtil::LeaveOfflineGame();
}

void CGameClientDlg::OnNoGoldClose(BYTE cbReason) {
  CGameClientView* pView = m_pGameClientView;
  engine::MenuItem* pContinue = pView->GetButton(CGameClientView::kBtnContinue);
  if (pContinue != nullptr) {
    // Hiding the button also blocks OnContinue, which asks for its visibility.
    pContinue->setVisible(false);
    pContinue->setEnabled(false);
  }
  pView->ShowExitButton(false);
  // Left running, the ready clock would leave the game at zero while the dialog is still open.
  KillGameTimer(Model::IDI_START_GAME);
  // The relief cases open the relief dialog; any other reason the box that leaves.
  if (cbReason >= 2 && cbReason <= 5) {
    if (IClientServices* pServices = IClientServices::Installed()) {
      pServices->ShowAlms(this, cbReason);
    } else {
      engine::log("game client: no services installed for the relief dialog");
    }
    return;
  }
  if (getChildByTag(kTagLeaveBox) != nullptr) return;
  engine::RefPtr<MyMessageBox> pBox = MyMessageBox::create();
  pBox->Parameter(MyMessageBox::kTypeOk, GbToDisplay(txt::DLG_NO_GOLD), this,
                  engine::callfuncSelector(&CGameClientDlg::OnLeaveConfirmed), nullptr);
  addChild(pBox, 10000, kTagLeaveBox);
}

// ---- Own hand ---------------------------------------------------------------------------------

void CGameClientDlg::ShowOwnHand() {
  // Draws the own hand from the model and makes it respond again. The dealing animation and
  // OnShowDeal put other cards into the control, and this call brings it back to the model's hand.
  CCardControl* pHand = m_pGameClientView->GetHandControl(1);
  pHand->setDisplay(true);
  pHand->setRespone(true);
  pHand->setCardData(m_Model.GetHandCardData(), m_Model.GetHandCardCount());
  pHand->setVisible(true);
  OnLeftHitCard();
}

// ---- Clocks
// ---------------------------------------------------------------------------------------

void CGameClientDlg::SetGameTimer(WORD wChairID, WORD wTimerID, WORD wSeconds) {
  // Starting a clock ends the one that runs, whatever its kind or seat. When StartClock refuses
  // the new one, no clock is left running.
  if (m_Model.GetTimerID() != 0) KillGameTimer(m_Model.GetTimerID());
  if (!m_Model.StartClock(wChairID, wTimerID, wSeconds)) return;
  m_pGameClientView->SetUserTimer(SwitchViewChairID(wChairID), wSeconds, wTimerID);
  schedule([this](float dt) { OnClockTick(dt); }, kClockKey, 1.0f);
  // The first tick runs at once with the full time.
  const bool bGoOn = OnTimerMessage(wChairID, wSeconds, wTimerID);
  // The first tick may already have played or passed, which stops this clock and can start
  // another. It is stopped here just when id and chair show that it is still the same one.
  if (!bGoOn && m_Model.GetTimerID() == wTimerID && m_Model.GetTimerChair() == wChairID)
    KillGameTimer(wTimerID);
}

void CGameClientDlg::KillGameTimer(WORD wTimerID) {
  // Stops the clock if the running one has this id. Callers can therefore name the clock they mean
  // without asking first: killing the play clock leaves a ready clock alone. Id 0 stands for no
  // clock.
  if (wTimerID == 0 || wTimerID != m_Model.GetTimerID()) return;
  unschedule(kClockKey);
  m_pGameClientView->SetUserTimer(INVALID_CHAIR, 0, wTimerID);
  m_Model.StopClock();
}

void CGameClientDlg::OnClockTick(float) {
  if (m_Model.GetTimerID() == 0) return;
  // Id and chair are noted before the handler runs, because the handler can stop or replace the
  // clock and the comparison below needs the old values.
  const WORD wID = m_Model.GetTimerID();
  const WORD wChair = m_Model.GetTimerChair();
  const WORD wLeft = m_Model.TickClock();
  m_pGameClientView->SetUserTimer(SwitchViewChairID(wChair), wLeft, wID);
  const bool bGoOn = OnTimerMessage(wChair, wLeft, wID);
  // The handler may have stopped this clock or started another one.
  if (m_Model.GetTimerID() != wID || m_Model.GetTimerChair() != wChair ||
      m_Model.GetTimerLeft() != wLeft)
    return;
  if (wLeft == 0 || !bGoOn) KillGameTimer(wID);
}

bool CGameClientDlg::OnTimerMessage(WORD wChairID, WORD wSecondsLeft, WORD wTimerID) {
  // False asks the caller to stop the clock. Just the player's own clock leads to warnings or
  // actions; for another seat it does no more than count down on the screen.
  const bool bMe = wChairID == GetMeChairID();
  switch (wTimerID) {
    case Model::IDI_OUT_CARD:
      if (!bMe) return true;
      // With fewer cards in hand than the standing play has, such as 3 against 5, no warning
      // sounds.
      if (wSecondsLeft <= 10 && m_Model.GetHandCardCount() >= m_Model.GetStandingCount())
        PlayGameSoundA("GameWarn");
      // At zero the turn is played for the player in any case, and with automatic play already
      // from kAutoPlayTick on. A turn that does not act is tried again at the next tick. When it
      // does act, the play or pass stops the clock itself, and OnClockTick notices this.
      if (wSecondsLeft == 0 || (m_Model.IsAutoPlay() && wSecondsLeft <= kAutoPlayTick)) {
        AutoPlayTurn(wSecondsLeft, wSecondsLeft == 0);
      }
      return true;
    case Model::IDI_START_GAME:
      if (!bMe) return true;
      if (wSecondsLeft <= 5) PlayGameSoundA("GameWarn");
      if (wSecondsLeft == 0) {
        m_pLink->LeaveGame();
        return false;
      }
      return true;
    case Model::IDI_LAND_SCORE:
      if (!bMe) return true;
      if (wSecondsLeft == 0 || (m_Model.IsAutoPlay() && wSecondsLeft <= kAutoBidTick)) {
        // The pass goes through the normal command with its button check. When it is sent,
        // OnLandScore has already stopped the clock; when the button is not available, the false
        // below stops it.
        OnLandScore(BID_PASS);
        return false;
      }
      if (wSecondsLeft <= 10) PlayGameSoundA("GameWarn");
      return true;
    default:
      return true;
  }
}

bool CGameClientDlg::AutoPlayTurn(WORD wSecondsLeft, bool) {
  // A playable selection the player has made goes out first, before any search.
  if (VerdictOutCard()) {
    OnOutCard();
    return true;
  }
  // Above kAutoSearchTick nothing else is tried, which leaves the player time to select; a later
  // tick comes back here.
  if (wSecondsLeft > kAutoSearchTick) return false;
  const BYTE cbHandCount = m_Model.GetHandCardCount();
  const BYTE cbStanding = m_Model.GetStandingCount();
  tagOutCardResult Result{};
  if (!m_GameLogic.SearchOutCard(m_Model.GetHandCardData(), cbHandCount, m_Model.GetStandingCards(),
                                 cbStanding, Result) ||
      Result.cbCardCount == 0) {
    if (cbStanding > 0) {
      OnPassCard();
      return true;
    }
    // Leading with no hint: the smallest card alone.
    if (cbHandCount == 0) return false;
    BYTE cbHand[MAX_COUNT] = {};
    CopyCards(cbHand, m_Model.GetHandCardData(), cbHandCount);
    CGameLogic::SortCardList(cbHand, cbHandCount, SORT_BY_VALUE);
    Result.cbCardCount = 1;
    // The sort by value runs from high to low, so the last card is the smallest.
    Result.cbResultCard[0] = cbHand[cbHandCount - 1];
  }
  SelectCards(Result.cbResultCard, Result.cbCardCount);
  // The verdict is asked again because it judges what the hand control has really selected. If it
  // refuses, a following seat passes, and a leading seat sends nothing and lets its clock run on.
  if (VerdictOutCard()) {
    OnOutCard();
  } else if (m_Model.GetStandingCount() > 0) {
    OnPassCard();
  }
  return true;
}

// ---- Sounds
// -----------------------------------------------------------------------------------------

bool CGameClientDlg::EffectsOn() const {
  return engine::UserDefault::get().getBoolForKey("isEffect");
}

void CGameClientDlg::PlayGameSoundA(const std::string& strName) {
  // The setting is read for each sound, so a change takes effect with the next one. Music has a
  // switch of its own, which is read when the music starts.
  if (!EffectsOn()) return;
  engine::Audio::get().playEffect("sound/" + strName + ".mp3");
}

void CGameClientDlg::PlayBGM(const std::string& strName) {
  if (!engine::UserDefault::get().getBoolForKey("isMusic")) return;
  engine::Audio::get().playBackgroundMusic("sound/" + strName + ".mp3", true);
}

std::string CGameClientDlg::PlayVoiceName(const BYTE cbCards[], BYTE cbCount, bool bFollowing,
                                          long lRandom) {
  // An empty name means that there is no voice, and PlayActionSound then stays silent.
  if (cbCards == nullptr || cbCount == 0 || cbCount > MAX_COUNT) return {};
  BYTE cbSorted[MAX_COUNT] = {};
  CopyCards(cbSorted, cbCards, cbCount);
  CGameLogic::SortCardList(cbSorted, cbCount, SORT_BY_VALUE);
  const BYTE cbType = CGameLogic::GetCardType(cbSorted, cbCount);
  // The remainder plus 1 picks one of three voices: a draw of 7 gives 7 % 3 + 1 = 2 and the name
  // DANI_2.
  const std::string strDani = "DANI_" + std::to_string(lRandom % 3 + 1);
  tagAnalyseResult Analyse{};
  CGameLogic::AnalysebCardData(cbSorted, cbCount, Analyse);
  const int nValue = cbSorted[0] & MASK_VALUE;
  // Singles and pairs name their value, and bombs and rockets have names of their own. Where a
  // type has two voices, a lead names the type and a follow takes the drawn DANI voice. The count
  // separates one triple from several: 4 cards give M_31 and more give M_FJ, and with pairs 5
  // cards give M_3D.
  switch (cbType) {
    case CT_SINGLE:
      return "M_" + std::to_string(nValue);
    case CT_PAIR:
      return "M_D" + std::to_string(nValue);
    case CT_TRIPLE:
      return bFollowing ? "M_" + strDani : "M_3G";
    case CT_SINGLE_RUN:
      return bFollowing ? "M_" + strDani : "M_S";
    case CT_PAIR_RUN:
      return bFollowing ? "M_" + strDani : "M_LD";
    case CT_TRIPLE_RUN:
      return "M_";
    case CT_TRIPLE_WITH_SINGLE:
      return bFollowing ? "M_" + strDani : (cbCount == 4 ? "M_31" : "M_FJ");
    case CT_TRIPLE_WITH_PAIR:
      return bFollowing ? "M_" + strDani : (cbCount == 5 ? "M_3D" : "M_FJ");
    case CT_FOUR_WITH_TWO:
    case CT_FOUR_WITH_TWO_PAIRS:
      return bFollowing ? "M_" + strDani : "M_4D";
    case CT_BOMB:
      return "M_ZD";
    case CT_ROCKET:
      return "M_WZ";
    default:
      return {};
  }
}

void CGameClientDlg::PlayActionSound(WORD wChairID, int nKind, const BYTE cbCards[], BYTE cbCount,
                                     BYTE cbValue, bool bFollowing) {
  // A chair without a user makes no sound, whatever the action.
  if (GetUserData(wChairID) == nullptr) return;
  switch (nKind) {
    case kSoundBid:
      PlayGameSoundA("M_S_" + std::to_string(cbValue));
      break;
    case kSoundPlay: {
      const std::string strName = PlayVoiceName(cbCards, cbCount, bFollowing, Random().Next());
      if (strName.empty()) return;
      PlayGameSoundA(strName);
      if (strName == "M_3G" && cbCards != nullptr && cbCount > 0) {
        // A three of a kind names its value right after.
        const std::string strValue = "M_" + std::to_string(cbCards[0] & MASK_VALUE);
        // The name is copied into the call, because cbCards belongs to the caller and may be gone
        // when the call runs 0.1 seconds later.
        scheduleOnce([this, strValue](float) { PlayGameSoundA(strValue); }, kVoiceKey, 0.1f);
      }
      break;
    }
    case kSoundPass:
      // The remainder plus 1 picks one of the four pass voices, 1 to 4.
      PlayGameSoundA("M_BUYAO_" + std::to_string(Random().Next() % 4 + 1));
      break;
    case kSoundCardsLeft:
      if (cbValue == 1 || cbValue == 2) PlayGameSoundA("M_BAOJING_" + std::to_string(cbValue));
      break;
    default:
      break;
  }
}

// ---- Invariants ---------------------------------------------------------------------------------

bool CGameClientDlg::CheckInvariants() const {
  // Changes nothing, so it can be called between any two messages. Both dealing counters stay
  // within the 17 cards of a deal. A search index of -1 means that no category is chosen, and as
  // soon as there are results the index must point at one of them.
  if (!m_Model.CheckInvariants()) return false;
  if (m_cbDealt > NORMAL_COUNT || m_cbDealLeft > NORMAL_COUNT) return false;
  if (m_cbSearchCount > MAX_COUNT || m_nSearchIndex < -1) return false;
  if (m_cbSearchCount > 0 && m_nSearchIndex >= m_cbSearchCount) return false;
  return true;
}
