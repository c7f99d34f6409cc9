#include "client/GameClientDlg.h"

#include <sys/time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "client/AnimationGather.h"
#include "client/ClientServices.h"
#include "texts/BuiltinTexts.h"
#include "client/GameClientView.h"
#include "shell/GlobalUnits.h"
#include "client/GlobalUtil.h"
#include "shell/MyMessageBox.h"
#include "table/TableFrameSink.h"
#include "shell/TextEncoding.h"

namespace {

constexpr const char* kMostCardKey = "dlg.mostcard";
constexpr const char* kTheLastKey = "dlg.thelast";
constexpr const char* kClearBidKey = "dlg.clearbid";
constexpr const char* kClockKey = "dlg.clock";
constexpr const char* kVoiceKey = "dlg.voice";

bool InRange(WORD wValue, WORD wFirst, WORD wLast) { return wValue >= wFirst && wValue <= wLast; }

// Every card byte of the list is a card of the deck.
bool AllValidCards(const BYTE cbCards[], BYTE cbCount) {
  for (BYTE i = 0; i < cbCount; i++) {
    if (!CGameLogic::IsValidCard(cbCards[i])) return false;
  }
  return true;
}

void CopyText(char* pszDest, size_t nSize, const char* pszSource) {
  std::snprintf(pszDest, nSize, "%s", pszSource);
}

}  // namespace

// ---- Creation ------------------------------------------------------------------------------

CGameClientDlg::CGameClientDlg(bool bOnline) : m_bOnline(bOnline) {
  timeval Now{};
  gettimeofday(&Now, nullptr);
  m_OwnRandom.Seed(static_cast<long>(Now.tv_sec * 1000 + Now.tv_usec / 1000));
}

CGameClientDlg::~CGameClientDlg() = default;

engine::RefPtr<CGameClientDlg> CGameClientDlg::create(bool bOnline) {
  engine::RefPtr<CGameClientDlg> pDlg = new CGameClientDlg(bOnline);
  pDlg->init();
  return pDlg;
}

engine::RefPtr<CGameClientDlg> CGameClientDlg::CreateLayer(bool bOnline) {
  engine::RefPtr<CGameClientDlg> pDlg = create(bOnline);
  pDlg->m_pGameClientView->ShowStartButton(true, !bOnline);
  return pDlg;
}

bool CGameClientDlg::init() {
  // 1. Game state as between games.
  ResetGameState(true);
  m_wPlayTime[0] = m_wPlayTime[1] = m_wPlayTime[2] = kPlaySeconds;
  m_bSortByCount = true;
  m_wRoomKind = 0;
  // 2. The table screen (offline it also makes the local users), the queue and its pump,
  // the play animations above the table.
  engine::RefPtr<CGameClientView> pView = CGameClientView::create(this);
  m_pGameClientView = pView.get();
  addChild(pView, 0);
  m_ReceiveQueue.RemoveAll();
  schedule(engine::scheduleSelector(&CGameClientDlg::ExecRev), kPumpSeconds);
  engine::RefPtr<AnimationGather> pAnimation = AnimationGather::create();
  m_pAnimationGather = pAnimation.get();
  addChild(pAnimation, kAnimationZ);
  return true;
}

void CGameClientDlg::InitLocalUsers() {
  static const char* const kAccounts[GAME_PLAYER] = {"AAAAAA", "BBBBBB", "CCCCCC"};
  static const char* const kNames[GAME_PLAYER] = {txt::DLG_LOCAL_NAME_0, txt::DLG_LOCAL_NAME_1,
                                                  txt::DLG_LOCAL_NAME_2};
  static const std::uint32_t kUserID[GAME_PLAYER] = {100000, 200000, 200000};
  const WORD wOwnFace = g_GlobalUnits.m_GlobalUserData.wFaceID;
  // Faces 1..4: chair 0 differs from the player's, chair 1 is 2, chair 2 differs from both.
  WORD wFace0 = 0;
  do {
    wFace0 = static_cast<WORD>(m_pRandom->Next() % 4 + 1);
  } while (wFace0 == wOwnFace);
  WORD wFace2 = 0;
  do {
    wFace2 = static_cast<WORD>(m_pRandom->Next() % 4 + 1);
  } while (wFace2 == wOwnFace || wFace2 == wFace0);
  const WORD wFaces[GAME_PLAYER] = {wFace0, 2, wFace2};
  for (WORD i = 0; i < GAME_PLAYER; i++) {
    tagUserData& User = m_LocalUser[i];
    std::memset(&User, 0, sizeof(User));
    CopyText(User.szAccounts, sizeof(User.szAccounts), kAccounts[i]);
    CopyText(User.szNickName, sizeof(User.szNickName), kNames[i]);
    User.dwUserID = kUserID[i];
    User.wFaceID = wFaces[i];
    User.lGold = 100000;
    User.wChairID = i;
    User.wTableID = 0;
    User.cbUserStatus = US_SIT;
  }
}

void CGameClientDlg::SetTableFrameSink(CTableFrameSink* pTableFrameSink) {
  m_pTableFrameSink = pTableFrameSink;
  // Offline the table, its robots and the controller draw from one generator.
  m_pRandom = pTableFrameSink != nullptr ? &pTableFrameSink->GetRandom() : &m_OwnRandom;
}

void CGameClientDlg::SetClientKernel(CClientKernel* pClientKernel) {
  m_pClientKernel = pClientKernel;
}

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

WORD CGameClientDlg::GetMeChairID() const {
  if (!m_bOnline) return 0;
  return m_pClientKernel != nullptr ? m_pClientKernel->GetMeChairID() : INVALID_CHAIR;
}

WORD CGameClientDlg::SwitchViewChairID(WORD wChairID) const {
  if (wChairID == INVALID_CHAIR) return INVALID_CHAIR;
  const WORD wMe = GetMeChairID();
  const WORD wOwn = wMe < GAME_PLAYER ? wMe : 0;
  return static_cast<WORD>((wChairID + GAME_PLAYER + 4 - wOwn) % GAME_PLAYER);
}

const tagUserData* CGameClientDlg::GetUserData(WORD wChairID) const {
  if (wChairID >= GAME_PLAYER) return nullptr;
  if (!m_bOnline) return &m_LocalUser[wChairID];
  return m_pClientKernel != nullptr ? m_pClientKernel->GetUserInfo(wChairID) : nullptr;
}

tagUserData* CGameClientDlg::GetLocalUser(WORD wChairID) {
  return wChairID < GAME_PLAYER ? &m_LocalUser[wChairID] : nullptr;
}

bool CGameClientDlg::GetOpponentFlag(WORD wViewChair, int nIndex) const {
  if (nIndex < 0 || nIndex >= 4) return false;
  if (wViewChair == 0) return m_OpponentFlags[0][nIndex];
  if (wViewChair == 2) return m_OpponentFlags[1][nIndex];
  return false;
}

// ---- Requests ------------------------------------------------------------------------------

bool CGameClientDlg::SendData(WORD wSubCmdID, const void* pData, WORD wDataSize) {
  if (m_bOnline) {
    if (m_pClientKernel == nullptr) return false;
    if (pData == nullptr || wDataSize == 0) return m_pClientKernel->SendSocketData(MAIN_GAME, wSubCmdID);
    return m_pClientKernel->SendSocketData(MAIN_GAME, wSubCmdID, pData, wDataSize);
  }
  if (m_pTableFrameSink == nullptr) return false;
  return m_pTableFrameSink->OnReceiveMessage(GetMeChairID(), wSubCmdID, pData, wDataSize);
}

bool CGameClientDlg::SendUserReady() {
  if (m_bOnline) return m_pClientKernel != nullptr && m_pClientKernel->SendUserReady();
  return SendData(SUB_C_START);
}

void CGameClientDlg::SetGameStatus(BYTE cbGameStatus) {
  m_cbGameStatus = cbGameStatus;
  if (m_bOnline && m_pClientKernel != nullptr) m_pClientKernel->SetGameStatus(cbGameStatus);
}

BYTE CGameClientDlg::GetGameStatus() const {
  if (m_bOnline && m_pClientKernel != nullptr) return m_pClientKernel->GetGameStatus();
  return m_cbGameStatus;
}

// ---- Message pump --------------------------------------------------------------------------

bool CGameClientDlg::OnReceiveMessage(WORD wSubCmdID, const void* pData, WORD wDataSize) {
  if (m_bOnline) return false;
  return m_ReceiveQueue.Push(0, wSubCmdID, pData, wDataSize);
}

void CGameClientDlg::ExecRev(float) {
  if (m_bOnline) return;
  tagReceiveMessage Message{};
  if (!m_ReceiveQueue.PopFront(Message)) return;
  if (!OnGameMessage(Message.wSubCmdID, Message.pData, Message.wDataSize)) {
    engine::log("game client: message %u of %u bytes refused", Message.wSubCmdID,
                Message.wDataSize);
  }
  CReceiveQueue::Release(Message);
}

bool CGameClientDlg::OnEventSocket(const CMD_Command& Command, const void* pData,
                                   WORD wDataSize) {
  switch (Command.wMainCmdID) {
    case MAIN_GAME:
      return OnGameMessage(Command.wSubCmdID, pData, wDataSize);
    case MAIN_FRAME:
      return OnFrameMessage(Command.wSubCmdID, pData, wDataSize);
    default:
      return false;
  }
}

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
  const WORD wMe = GetMeChairID();
  if (!IsValidChair(Deal.wCurrentUser) || !IsValidChair(wMe)) return false;
  if (!AllValidCards(Deal.cbCardData[wMe], NORMAL_COUNT)) return false;

  // 1. The table before a deal: no waiting dots, the dealing animation, no bottom cards,
  // a fresh recorder, no clocks.
  CGameClientView* pView = m_pGameClientView;
  pView->HideRestsPlayerIng();
  m_pAnimationGather->SelectAnimation(AnimationGather::kDealing);
  pView->GetBackCardBox()->setVisible(false);
  pView->GetBottomControl()->setCardData(nullptr, 0);
  pView->GetBottomControl()->setVisible(false);
  pView->SetCribber(nullptr, 0, true);
  SetGameStatus(GAME_STATUS_BID);
  KillGameTimer(m_wTimerID);
  StopMostCard();
  m_DealRecord = Deal;

  // 2. Online the users are seated again by the ids of the deal.
  if (m_bOnline && m_pClientKernel != nullptr) {
    for (WORD i = 0; i < GAME_PLAYER; i++) {
      tagUserData* pUser = m_pClientKernel->SearchUserItem(Deal.dwUserID[i]);
      if (pUser == nullptr) continue;
      pUser->wChairID = i;
      pUser->wTableID = Deal.wTableID;
      m_pClientKernel->SetUserInfo(i, pUser);
    }
  }
  SendUserCard(Deal);
  return true;
}

void CGameClientDlg::SendUserCard(const CMD_S_Deal& Deal) {
  CGameClientView* pView = m_pGameClientView;
  const WORD wMe = GetMeChairID();
  m_wBidUser = Deal.wCurrentUser;
  m_cbHandCardCount = NORMAL_COUNT;
  CopyCards(m_cbHandCardData, Deal.cbCardData[wMe], NORMAL_COUNT);
  for (BYTE& cbCount : m_cbHandCount) cbCount = NORMAL_COUNT;
  pView->SetUserOperate(INVALID_CHAIR, 0);
  for (WORD v = 0; v < GAME_PLAYER; v++) {
    pView->GetPlayedControl(v)->setCardData(nullptr, 0);
    if (v != 1) pView->GetHandControl(v)->setCardData(nullptr, 0);
  }
  // The dealing animation hands out the own 17 cards one by one.
  CopyCards(m_cbDealCards, m_cbHandCardData, NORMAL_COUNT);
  m_cbDealt = 0;
  m_cbDealLeft = NORMAL_COUNT;
  m_bDealing = true;
  schedule(engine::scheduleSelector(&CGameClientDlg::OnDealTick), kDealSeconds);
  SortOwnHand();
  pView->RunAllWait(true);
  PlayBGM("GameBGM");
  CCardControl* pHand = pView->GetHandControl(1);
  pHand->setDisplay(true);
  pHand->setRespone(false);
  pHand->setCardData(nullptr, 0);
  pHand->setVisible(true);
}

void CGameClientDlg::OnDealTick(float) {
  if (!m_bDealing) return;
  CGameClientView* pView = m_pGameClientView;
  m_cbDealt++;
  if (m_cbDealLeft > 0) m_cbDealLeft--;
  BYTE cbShown[NORMAL_COUNT] = {};
  CopyCards(cbShown, m_cbDealCards, m_cbDealt);
  CGameLogic::SortCardList(cbShown, m_cbDealt, SortType());
  pView->GetHandControl(1)->setCardData(cbShown, m_cbDealt);
  const BYTE cbBacks[NORMAL_COUNT] = {};
  for (WORD v : {WORD{0}, WORD{2}}) {
    CCardControl* pBacks = pView->GetHandControl(v);
    pBacks->setDisplay(false);
    pBacks->setCardData(cbBacks, m_cbDealt);
    pBacks->setVisible(true);
  }
  PlayGameSoundA("DispatchCard");
  if (m_cbDealt >= NORMAL_COUNT) DoncludeDispatchCard();
}

void CGameClientDlg::DoncludeDispatchCard() {
  if (!m_bDealing) return;
  m_bDealing = false;
  m_cbDealLeft = 0;
  unschedule(engine::scheduleSelector(&CGameClientDlg::OnDealTick));
  CGameClientView* pView = m_pGameClientView;
  // 1. Final counts, the whole own hand, 17 backs per opponent (hidden).
  for (WORD i = 0; i < GAME_PLAYER; i++) pView->SetCardCount(SwitchViewChairID(i), m_cbHandCount[i]);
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
  if (GetGameStatus() == GAME_STATUS_BID && m_wTimerID == 0 && IsValidChair(m_wBidUser)) {
    if (m_wBidUser == GetMeChairID()) ShowBidButtons(0);
    SetGameTimer(m_wBidUser, IDI_LAND_SCORE, kBidSeconds);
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
  if (!IsValidChair(Bid.wBidUser) || !IsChairOrNone(Bid.wCurrentUser)) return false;
  if (!((Bid.cbBid >= 1 && Bid.cbBid <= BID_TOP) || Bid.cbBid == BID_PASS)) return false;
  if (Bid.cbTopBid > BID_TOP) return false;

  CGameClientView* pView = m_pGameClientView;
  const WORD wMe = GetMeChairID();
  if (Bid.wBidUser != wMe) PlayActionSound(Bid.wBidUser, kSoundBid, nullptr, 0, Bid.cbBid, false);
  pView->SetUserOperate(SwitchViewChairID(Bid.wBidUser),
                        Bid.cbBid == BID_PASS ? 3 : static_cast<BYTE>(Bid.cbBid - 1));
  if (Bid.cbTopBid == BID_TOP || Bid.wCurrentUser == INVALID_CHAIR) return true;

  // The next bidder: the dealing ends at once, its buttons and clock.
  DoncludeDispatchCard();
  if (Bid.wCurrentUser == wMe) ShowBidButtons(Bid.cbTopBid);
  m_wTopBid = Bid.cbBid;
  SetGameTimer(Bid.wCurrentUser, IDI_LAND_SCORE, kBidSeconds);
  pView->SetUserOperate(SwitchViewChairID(Bid.wCurrentUser), 255);
  return true;
}

void CGameClientDlg::ShowBidButtons(BYTE cbTopBid) { m_pGameClientView->ShowBidButtons(true, cbTopBid); }

// ---- Landlord ---------------------------------------------------------------------------------

bool CGameClientDlg::OnSubBankerInfo(const void* pData, WORD wDataSize) {
  CMD_S_Banker Banker{};
  if (!wire::ReadExact(pData, wDataSize, Banker)) return false;
  if (!IsValidChair(Banker.wLandlord) || !IsValidChair(Banker.wCurrentUser)) return false;
  if (Banker.cbTopBid < 1 || Banker.cbTopBid > BID_TOP) return false;
  if (!AllValidCards(Banker.cbBottomCard, BACK_COUNT)) return false;
  const WORD wMe = GetMeChairID();
  if (Banker.wLandlord == wMe && m_cbHandCardCount + BACK_COUNT > MAX_COUNT) return false;

  CGameClientView* pView = m_pGameClientView;
  DoncludeDispatchCard();
  m_GameLogic.CheckReSet();
  SetGameStatus(GAME_STATUS_PLAY);
  m_bInGame = true;
  m_wPlayTime[0] = m_wPlayTime[1] = m_wPlayTime[2] = kPlaySeconds;
  m_bFirstPlay = true;
  m_lBaseScore = Banker.lBaseScore;
  scheduleOnce([this](float dt) { OnClearBidLabels(dt); }, kClearBidKey, kClearBidLabelSeconds);
  m_wMultiple = 1;
  m_wBombCount = 0;
  m_wRocketCount = 0;
  ClearStandingPlay();
  m_wTopBid = Banker.cbTopBid;
  pView->SetBomb(m_wMultiple, m_lBaseScore, m_wTopBid);
  m_wLandlord = Banker.wLandlord;
  m_cbHandCount[m_wLandlord] = MAX_COUNT;

  // 1. The bottom cards face up, a fresh recorder, the landlord's count.
  CCardControl* pBottom = pView->GetBottomControl();
  pBottom->setDisplay(true);
  pBottom->setCardData(Banker.cbBottomCard, BACK_COUNT);
  pBottom->setVisible(true);
  pView->GetBackCardBox()->setVisible(true);
  pView->SetCribber(nullptr, 0, true);
  pView->SetCardCount(SwitchViewChairID(m_wLandlord), m_cbHandCount[m_wLandlord]);

  // 2. The landlord's hand takes the bottom cards.
  if (m_wLandlord == wMe) {
    CopyCards(m_cbHandCardData + m_cbHandCardCount, Banker.cbBottomCard, BACK_COUNT);
    m_cbHandCardCount = static_cast<BYTE>(m_cbHandCardCount + BACK_COUNT);
    SortOwnHand();
    ShowOwnHand();
  }
  // 3. The marks, the lead, the clock and the mission.
  pView->ShowBidButtons(false);
  for (WORD i = 0; i < GAME_PLAYER; i++) pView->SetUserStatus(SwitchViewChairID(i), i == m_wLandlord);
  if (Banker.wCurrentUser == wMe) ShowPlayButtons();
  StartPlayClock(Banker.wCurrentUser);
  ReadMission(Banker.szMission, sizeof(Banker.szMission));
  return true;
}

void CGameClientDlg::OnClearBidLabels(float) {
  if (m_bFirstPlay) m_pGameClientView->SetUserOperate(INVALID_CHAIR, 0);
}

void CGameClientDlg::ReadMission(const char* pszMission, size_t nSize) {
  m_strMissionName.clear();
  m_strMissionText.clear();
  m_strMissionReward.clear();
  m_lMissionReward = 0;
  m_bMissionDone = false;
  if (!SplitMission(pszMission, nSize, m_strMissionName, m_strMissionText, m_strMissionReward,
                    m_lMissionReward)) {
    return;
  }
  m_pGameClientView->PlayMissionStart(m_strMissionText, m_lMissionReward, false);
}

bool CGameClientDlg::SplitMission(const char* pszMission, size_t nSize, std::string& strName,
                                  std::string& strText, std::string& strReward, long& lReward) {
  strName.clear();
  strText.clear();
  strReward.clear();
  lReward = 0;
  if (pszMission == nullptr || nSize == 0) return false;
  const void* pEnd = std::memchr(pszMission, 0, nSize);
  const size_t nLength = pEnd ? static_cast<size_t>(static_cast<const char*>(pEnd) - pszMission) : nSize;
  if (nLength == 0) return false;
  const std::string strAll(pszMission, nLength);
  const size_t nAt = strAll.find('@');
  const size_t nHash = strAll.find('#');
  strName = strAll.substr(0, nAt);
  if (nAt != std::string::npos) {
    const size_t nTextEnd = nHash != std::string::npos && nHash > nAt ? nHash : strAll.size();
    strText = strAll.substr(nAt + 1, nTextEnd - nAt - 1);
  }
  if (nHash != std::string::npos) strReward = strAll.substr(nHash + 1);
  // The reward: the number between the first ':' of the reward part and its last four bytes.
  const size_t nColon = strReward.find(':');
  if (nColon != std::string::npos && strReward.size() >= 4 && strReward.size() - 4 > nColon + 1) {
    const std::string strNumber = strReward.substr(nColon + 1, strReward.size() - 4 - nColon - 1);
    lReward = std::strtol(strNumber.c_str(), nullptr, 10);
  }
  return true;
}

// ---- Plays ------------------------------------------------------------------------------------

bool CGameClientDlg::OnSubOutCard(const void* pData, WORD wDataSize) {
  if (!IsValidPlayMessageSize(pData, wDataSize)) return false;
  CMD_S_Play Play{};
  std::memcpy(&Play, pData, wDataSize);
  const BYTE n = Play.cbCardCount;
  if (!IsValidChair(Play.wPlayUser) || !IsChairOrNone(Play.wCurrentUser)) return false;
  if (!AllValidCards(Play.cbCardData, n) || n > m_cbHandCount[Play.wPlayUser]) return false;

  CGameClientView* pView = m_pGameClientView;
  const WORD wMe = GetMeChairID();
  const WORD wPlayView = SwitchViewChairID(Play.wPlayUser);
  BYTE cbCards[MAX_COUNT] = {};
  CopyCards(cbCards, Play.cbCardData, n);
  CGameLogic::SortCardList(cbCards, n, SORT_BY_VALUE);

  // 1. Recorder and the seat's play action.
  pView->SetCribber(cbCards, n, false);
  pView->PlayRolesAction(2, wPlayView);
  // 2. Latest play becomes the previous one.
  RecordPlay(Play.wPlayUser, cbCards, n);
  // 3. The first play clears the bid labels.
  if (m_bFirstPlay) {
    m_bFirstPlay = false;
    pView->SetUserOperate(INVALID_CHAIR, 0);
  }
  // 4. No pause, no clock.
  StopMostCard();
  KillGameTimer(IDI_OUT_CARD);
  // 5. The cards on the table.
  if (Play.wPlayUser == wMe) {
    // Online the server may play for the player (trustee): take the cards still held.
    BYTE cbLeft[MAX_COUNT] = {};
    CopyCards(cbLeft, m_cbHandCardData, m_cbHandCardCount);
    if (m_cbHandCardCount >= n && CGameLogic::RemoveCard(cbCards, n, cbLeft, m_cbHandCardCount)) {
      m_cbHandCardCount = static_cast<BYTE>(m_cbHandCardCount - n);
      CopyCards(m_cbHandCardData, cbLeft, m_cbHandCardCount);
      pView->GetPlayedControl(1)->setCardData(cbCards, n);
    }
    SortOwnHand();
    ShowOwnHand();
  } else {
    pView->GetPlayedControl(wPlayView)->setCardData(cbCards, n);
  }
  // 6. A new trick clears the other seats.
  const bool bFollowing = m_cbStandingCount > 0;
  if (!bFollowing) {
    for (WORD v = 0; v < GAME_PLAYER; v++) {
      if (v != wPlayView) pView->GetPlayedControl(v)->setCardData(nullptr, 0);
    }
    pView->SetUserOperate(INVALID_CHAIR, 0);
  }
  // 7. The standing play, the doublings and the animations.
  m_cbStandingCount = n;
  CopyCards(m_cbStandingCards, cbCards, n);
  m_cbStandingType = CGameLogic::GetCardType(cbCards, n);
  switch (m_cbStandingType) {
    case CT_BOMB:
      m_wBombCount++;
      m_wMultiple = static_cast<WORD>(m_wMultiple * 2);
      pView->SetBomb(m_wMultiple, m_lBaseScore, m_wTopBid);
      m_pAnimationGather->SelectAnimation(AnimationGather::kBomb);
      break;
    case CT_ROCKET:
      m_wRocketCount++;
      m_wMultiple = static_cast<WORD>(m_wMultiple * 2);
      pView->SetBomb(m_wMultiple, m_lBaseScore, m_wTopBid);
      m_pAnimationGather->SelectAnimation(AnimationGather::kRocket);
      break;
    case CT_SINGLE_RUN:
      m_pAnimationGather->SelectAnimation(AnimationGather::kSingleLine);
      break;
    case CT_PAIR_RUN:
      m_pAnimationGather->SelectAnimation(AnimationGather::kDoubleLine);
      break;
    default:
      if (m_GameLogic.IsPlan(cbCards, n)) m_pAnimationGather->SelectAnimation(AnimationGather::kPlane);
      break;
  }
  // 8. The seat's count.
  m_cbHandCount[Play.wPlayUser] = static_cast<BYTE>(m_cbHandCount[Play.wPlayUser] - n);
  pView->SetCardCount(wPlayView, m_cbHandCount[Play.wPlayUser]);
  // 9. Voices.
  const BYTE cbLeftCount = m_cbHandCount[Play.wPlayUser];
  if (cbLeftCount == 1 || cbLeftCount == 2) {
    PlayActionSound(Play.wPlayUser, kSoundCardsLeft, nullptr, 0, cbLeftCount, false);
  }
  if (Play.wPlayUser != wMe) PlayActionSound(Play.wPlayUser, kSoundPlay, cbCards, n, 0, bFollowing);

  if (Play.wCurrentUser != Play.wPlayUser) {
    // 10. The next seat acts.
    if (Play.wCurrentUser == INVALID_CHAIR) return true;
    const WORD wNextView = SwitchViewChairID(Play.wCurrentUser);
    pView->GetPlayedControl(wNextView)->setCardData(nullptr, 0);
    if (Play.wCurrentUser == wMe) {
      m_GameLogic.CheckReSet();
      ShowPlayButtons();
    }
    StartPlayClock(Play.wCurrentUser);
    pView->SetUserOperate(wNextView, 255);
    return true;
  }
  // 11. Nobody can beat it: the same seat leads again after a pause.
  ClearStandingPlay();
  m_wMostUser = Play.wPlayUser;
  for (WORD v = 0; v < GAME_PLAYER; v++) {
    if (v == wPlayView) continue;
    pView->SetUserOperate(v, 4);
    pView->GetPlayedControl(v)->setCardData(nullptr, 0);
  }
  PlayGameSoundA("MostCard");
  scheduleOnce([this](float dt) { OnMostCardEnd(dt); }, kMostCardKey, kMostCardSeconds);
  return true;
}

void CGameClientDlg::OnMostCardEnd(float) {
  const WORD wMost = m_wMostUser;
  m_wMostUser = INVALID_CHAIR;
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

void CGameClientDlg::RecordPlay(WORD wChairID, const BYTE cbCards[], BYTE cbCount) {
  const WORD v = SwitchViewChairID(wChairID);
  if (v >= GAME_PLAYER) return;
  if (m_ThisPlay[v].cbCardCount > 0) m_LastPlay[v] = m_ThisPlay[v];
  m_ThisPlay[v] = tagPlayRecord{};
  m_ThisPlay[v].cbCardCount = cbCount;
  m_ThisPlay[v].wChairID = wChairID;
  CopyCards(m_ThisPlay[v].cbCardData, cbCards, cbCount);
}

void CGameClientDlg::ClearStandingPlay() {
  m_cbStandingCount = 0;
  m_cbStandingType = CT_INVALID;
  std::memset(m_cbStandingCards, 0, sizeof(m_cbStandingCards));
}

void CGameClientDlg::StartPlayClock(WORD wChairID) {
  if (!IsValidChair(wChairID)) return;
  const BYTE cbHeld = m_cbHandCount[wChairID];
  const bool bShort = cbHeld < 2 && cbHeld < m_cbStandingCount;
  SetGameTimer(wChairID, IDI_OUT_CARD, bShort ? kShortPlaySeconds : m_wPlayTime[wChairID]);
}

// ---- Passes -----------------------------------------------------------------------------------

bool CGameClientDlg::OnSubPassCard(const void* pData, WORD wDataSize) {
  CMD_S_Pass Pass{};
  if (!wire::ReadExact(pData, wDataSize, Pass)) return false;
  if (!IsValidChair(Pass.wPassUser) || !IsValidChair(Pass.wCurrentUser)) return false;

  CGameClientView* pView = m_pGameClientView;
  const WORD wMe = GetMeChairID();
  const WORD wPassView = SwitchViewChairID(Pass.wPassUser);
  PlayActionSound(Pass.wPassUser, kSoundPass, nullptr, 0, 0, false);
  KillGameTimer(IDI_OUT_CARD);
  if (Pass.wPassUser != wMe) {
    pView->SetUserOperate(wPassView, 4);
    pView->GetPlayedControl(wPassView)->setCardData(nullptr, 0);
  }
  if (Pass.cbNewTurn == 1) ClearStandingPlay();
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
  unsigned nTotal = 0;
  for (BYTE cbCount : End.cbCardCount) {
    if (cbCount > MAX_COUNT) return false;
    nTotal += cbCount;
  }
  if (nTotal > FULL_COUNT || !AllValidCards(End.cbCardData, static_cast<BYTE>(nTotal))) return false;

  CGameClientView* pView = m_pGameClientView;
  const WORD wMe = GetMeChairID();
  engine::Audio::get().stopBackgroundMusic();
  // 1. The game-end buttons (none online in a countdown room).
  const bool bCountdownRoom = InRange(End.wRoomKind, ROOM_KIND_COUNTDOWN_FIRST, ROOM_KIND_COUNTDOWN_LAST);
  m_bInGame = false;
  m_wRoomKind = End.wRoomKind;
  SetGameStatus(GAME_STATUS_FREE);
  StopMostCard();
  KillGameTimer(m_wTimerID);
  DoncludeDispatchCard();
  pView->ShowPlayButtons(false);
  pView->ShowBidButtons(false);
  if (m_bOnline && bCountdownRoom) {
    pView->ShowGameEndButtons(false, false);
  } else {
    pView->ShowGameEndButtons(true, false);
  }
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
    nOffset += cbCount;
  }
  pView->GetHandControl(1)->setRespone(false);
  pView->GetHandControl(1)->SetFocusLayer(false);
  // 3. Offline the player's coins follow the score.
  if (!m_bOnline && IsValidChair(wMe)) m_LocalUser[wMe].lGold += End.lScore[wMe];
  // 4. The end panel; a spring doubles the shown multiplier first.
  tagGameEndInfo Info{};
  for (WORD i = 0; i < GAME_PLAYER; i++) Info.lScore[SwitchViewChairID(i)] = End.lScore[i];
  Info.wLandlordView = SwitchViewChairID(m_wLandlord);
  Info.wMeView = 1;
  Info.lReserved = End.lReserved1;
  Info.cbSpring = End.cbSpring;
  Info.wBombCount = m_wBombCount;
  Info.wRocketCount = m_wRocketCount;
  Info.wServerType = static_cast<uint16_t>(m_dwServerType);
  if (End.cbSpring == SPRING_LANDLORD || End.cbSpring == SPRING_ANTI) {
    m_wMultiple = static_cast<WORD>(m_wMultiple * 2);
    pView->SetBomb(m_wMultiple, m_lBaseScore, m_wTopBid);
  }
  pView->SetGameEndView(&Info, false);
  pView->UpdateUserScore();
  m_wLandlord = INVALID_CHAIR;
  // 5. Figures and sounds by the scores.
  for (WORD i = 0; i < GAME_PLAYER; i++) {
    pView->PlayRolesAction(End.lScore[i] >= 1 ? 3 : 4, SwitchViewChairID(i));
  }
  const std::int32_t lOwn = IsValidChair(wMe) ? End.lScore[wMe] : 0;
  PlayGameSoundA(lOwn > 0 ? "GameWin" : (lOwn < 0 ? "GameLost" : "GameEnd"));
  // 6. The ready clock, automatic play off, sort order, plays, marks and mission.
  SetGameTimer(wMe, IDI_START_GAME, kReadySeconds);
  OnAutoPlay(false);
  m_bSortByCount = true;
  std::memset(m_LastPlay, 0, sizeof(m_LastPlay));
  std::memset(m_ThisPlay, 0, sizeof(m_ThisPlay));
  pView->SetUserTrustee(INVALID_CHAIR, false);
  pView->HideMission();
  if (m_bMissionDone) pView->PlayMissionFinish(m_lMissionReward);
  return true;
}

bool CGameClientDlg::OnSubTrustee(const void* pData, WORD wDataSize) {
  CMD_Trustee Trustee{};
  if (!wire::ReadExact(pData, wDataSize, Trustee)) return false;
  if (!IsValidChair(Trustee.wChairID)) return false;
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
      m_wRoomKind = Scene.wRoomKind;
      m_lBaseScore = Scene.lBaseScore;
      pView->SetBomb(m_wMultiple, m_lBaseScore, m_wTopBid);
      if (InRange(m_wRoomKind, ROOM_KIND_AUTO_READY_FIRST, ROOM_KIND_AUTO_READY_LAST)) {
        OnStart();
      } else if (InRange(m_wRoomKind, ROOM_KIND_COUNTDOWN_FIRST, ROOM_KIND_COUNTDOWN_LAST)) {
        pView->ShowStartButton(true, true);
        SetGameTimer(wMe, IDI_START_GAME, kCountdownReadySeconds);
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
      if (!IsValidChair(wMe) || !IsChairOrNone(Scene.wCurrentUser) || Scene.cbTopBid > BID_TOP) return false;
      if (!AllValidCards(Scene.cbCardData[wMe], NORMAL_COUNT)) return false;
      m_wRoomKind = Scene.wRoomKind;
      m_lBaseScore = Scene.lBaseScore;
      for (BYTE& cbCount : m_cbHandCount) cbCount = NORMAL_COUNT;
      m_cbHandCardCount = NORMAL_COUNT;
      CopyCards(m_cbHandCardData, Scene.cbCardData[wMe], NORMAL_COUNT);
      SortOwnHand();
      for (WORD i = 0; i < GAME_PLAYER; i++) pView->SetCardCount(SwitchViewChairID(i), NORMAL_COUNT);
      pView->SetBomb(m_wMultiple, m_lBaseScore, m_wTopBid);
      if (Scene.wCurrentUser == wMe) ShowBidButtons(Scene.cbTopBid);
      ShowOwnHand();
      for (WORD i = 0; i < GAME_PLAYER; i++) {
        pView->SetUserTrustee(SwitchViewChairID(i), Scene.cbAutoPlay[i] != 0);
      }
      if (Scene.cbAutoPlay[wMe] != 0) OnAutoPlay(true);
      const BYTE cbBacks[NORMAL_COUNT] = {};
      for (WORD v : {WORD{0}, WORD{2}}) {
        pView->GetHandControl(v)->setDisplay(false);
        pView->GetHandControl(v)->setCardData(cbBacks, NORMAL_COUNT);
      }
      SetGameStatus(GAME_STATUS_BID);
      SetGameTimer(Scene.wCurrentUser, IDI_LAND_SCORE, kBidSeconds);
      pView->RunAllWait(true);
      pView->HideRestsPlayerIng();
      return true;
    }
    case GAME_STATUS_PLAY: {
      CMD_S_ScenePlay Scene{};
      if (!wire::ReadExact(pData, wDataSize, Scene)) return false;
      if (!IsValidChair(wMe) || !IsValidChair(Scene.wLandlord) || !IsChairOrNone(Scene.wCurrentUser) ||
          !IsChairOrNone(Scene.wStandingUser)) {
        return false;
      }
      if (Scene.cbStandingCount > MAX_COUNT || Scene.cbHandCount[wMe] > MAX_COUNT) return false;
      for (WORD i = 0; i < GAME_PLAYER; i++) {
        if (Scene.cbHandCount[i] > MAX_COUNT || Scene.cbPlayedCount[i] > MAX_COUNT) return false;
        if (!AllValidCards(Scene.cbPlayedCards[i], Scene.cbPlayedCount[i])) return false;
      }
      if (!AllValidCards(Scene.cbHandCards[wMe], Scene.cbHandCount[wMe]) ||
          !AllValidCards(Scene.cbStandingCards, Scene.cbStandingCount) ||
          !AllValidCards(Scene.cbBottomCard, BACK_COUNT)) {
        return false;
      }
      m_wMultiple = Scene.wMultiple;
      m_lBaseScore = Scene.lBaseScore;
      m_wLandlord = Scene.wLandlord;
      m_wTopBid = Scene.cbTopBid;
      m_wRoomKind = Scene.wRoomKind;
      for (WORD i = 0; i < GAME_PLAYER; i++) m_cbHandCount[i] = Scene.cbHandCount[i];
      m_cbHandCardCount = Scene.cbHandCount[wMe];
      CopyCards(m_cbHandCardData, Scene.cbHandCards[wMe], m_cbHandCardCount);
      SortOwnHand();
      m_cbStandingCount = Scene.cbStandingCount;
      CopyCards(m_cbStandingCards, Scene.cbStandingCards, m_cbStandingCount);
      CGameLogic::SortCardList(m_cbStandingCards, m_cbStandingCount, SORT_BY_VALUE);
      m_cbStandingType = CGameLogic::GetCardType(m_cbStandingCards, m_cbStandingCount);
      m_bInGame = true;
      SetGameStatus(GAME_STATUS_PLAY);
      pView->SetBomb(m_wMultiple, m_lBaseScore, m_wTopBid);
      pView->SetCribber(nullptr, 0, true);
      for (WORD i = 0; i < GAME_PLAYER; i++) {
        pView->SetCribber(Scene.cbPlayedCards[i], Scene.cbPlayedCount[i], false);
        pView->SetUserStatus(SwitchViewChairID(i), i == m_wLandlord);
        pView->SetCardCount(SwitchViewChairID(i), m_cbHandCount[i]);
        pView->SetUserTrustee(SwitchViewChairID(i), Scene.cbAutoPlay[i] != 0);
      }
      CCardControl* pBottom = pView->GetBottomControl();
      pBottom->setDisplay(true);
      pBottom->setCardData(Scene.cbBottomCard, BACK_COUNT);
      pBottom->setVisible(true);
      pView->GetBackCardBox()->setVisible(true);
      ShowOwnHand();
      if (Scene.wCurrentUser == wMe) ShowPlayButtons();
      if (m_cbStandingCount > 0 && IsValidChair(Scene.wStandingUser)) {
        pView->GetPlayedControl(SwitchViewChairID(Scene.wStandingUser))
            ->setCardData(m_cbStandingCards, m_cbStandingCount);
      }
      const BYTE cbBacks[MAX_COUNT] = {};
      for (WORD i = 0; i < GAME_PLAYER; i++) {
        const WORD v = SwitchViewChairID(i);
        if (v == 1) continue;
        pView->GetHandControl(v)->setDisplay(false);
        pView->GetHandControl(v)->setCardData(cbBacks, m_cbHandCount[i]);
      }
      if (Scene.cbAutoPlay[wMe] != 0) OnAutoPlay(true);
      if (IsValidChair(Scene.wCurrentUser)) SetGameTimer(Scene.wCurrentUser, IDI_OUT_CARD, m_wPlayTime[Scene.wCurrentUser]);
      // The mission text runs to the end of the record; it is read within it.
      ReadMission(Scene.szMission, sizeof(Scene.szMission));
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
    for (WORD i = 0; i < GAME_PLAYER; i++) {
      tagUserData* pOther = m_pClientKernel != nullptr ? m_pClientKernel->GetUserInfo(i) : nullptr;
      if (i != wMe && pOther != nullptr) OnEventUserEnter(pOther, i, false);
    }
    return;
  }
  // 1. A new figure and new player-card flags for the seat.
  m_pGameClientView->RemoveRoleAction(v);
  struct timeval tv {};
  gettimeofday(&tv, nullptr);
  m_pRandom->Seed(static_cast<long>(tv.tv_sec * 1000 + tv.tv_usec / 1000));
  pUserData->wFaceID = static_cast<WORD>(m_pRandom->Next() % 4 + 1);
  bool* pFlags = m_OpponentFlags[v == 0 ? 0 : 1];
  for (int i = 0; i < 4; i++) pFlags[i] = m_pRandom->Next() % 10 < 4;
  // 2. Robots of the room get statistics that look like a person's.
  if (pUserData->dwReserved6 == 1) {
    pUserData->cbGender = static_cast<BYTE>(m_pRandom->Next() % 2);
    switch (m_dwServerType) {
      case 0:
        pUserData->lCardScore = static_cast<std::int32_t>(m_pRandom->Next() % 5000);
        pUserData->lGold = static_cast<std::int32_t>(2000 + m_pRandom->Next() % 4000);
        pUserData->lGameCount[0] = static_cast<std::int32_t>(10 + m_pRandom->Next() % 180);
        pFlags[0] = pFlags[1] = pFlags[2] = pFlags[3] = false;
        break;
      case 2:
        pUserData->lCardScore = static_cast<std::int32_t>(500 + m_pRandom->Next() % 999500);
        pUserData->lGold = static_cast<std::int32_t>(10000 + m_pRandom->Next() % 30000);
        pUserData->lGameCount[0] = static_cast<std::int32_t>(100 + m_pRandom->Next() % 900);
        pFlags[0] = pFlags[2] = pFlags[3] = false;
        break;
      case 3:
        pUserData->lCardScore = static_cast<std::int32_t>(3000 + m_pRandom->Next() % 2497000);
        pUserData->lGold = static_cast<std::int32_t>(40000 + m_pRandom->Next() % 60000);
        pUserData->lGameCount[0] = static_cast<std::int32_t>(500 + m_pRandom->Next() % 4500);
        pFlags[2] = false;
        break;
      default:
        pUserData->lCardScore = static_cast<std::int32_t>(5000 + m_pRandom->Next() % 25000);
        pUserData->lGold = static_cast<std::int32_t>(4000 + m_pRandom->Next() % 4000);
        pUserData->lGameCount[0] = static_cast<std::int32_t>(50 + m_pRandom->Next() % 300);
        pFlags[0] = pFlags[2] = pFlags[3] = false;
        break;
    }
    const double u = drand48();
    const std::int32_t lGames = pUserData->lGameCount[0];
    if (m_dwServerType == 3) {
      pUserData->lGameCount[1] = static_cast<std::int32_t>(lGames * u) + 300;
    } else {
      const std::int32_t lHalf = lGames / 2;
      pUserData->lGameCount[1] =
          static_cast<std::int32_t>(lGames * u) + (m_pRandom->Next() % 2 == 0 ? lHalf : -lHalf);
    }
  }
  // 3. The seat's figure.
  m_pGameClientView->SetRoleAction(v, pUserData->wFaceID - 1);
}

void CGameClientDlg::OnEventUserLeave(tagUserData*, WORD wChairID, bool) {
  if (!IsValidChair(wChairID)) return;
  const WORD v = SwitchViewChairID(wChairID);
  if (v != 1) m_pGameClientView->RemoveRoleAction(v);
}

void CGameClientDlg::OnEventUserScore(tagUserData*, WORD, bool) { m_pGameClientView->UpdateUserScore(); }

void CGameClientDlg::OnUserChatMessage(tagUserData*, tagUserData*, const char*, std::uint32_t, bool,
                                       WORD wChairID, BYTE cbPhraseIndex) {
  if (!IsValidChair(wChairID)) return;
  m_pGameClientView->ShowChatBubble(SwitchViewChairID(wChairID), cbPhraseIndex);
}

bool CGameClientDlg::OnEventEventViewTask(const void*, WORD) { return true; }

void CGameClientDlg::OnEventMissionDone() { m_bMissionDone = true; }

void CGameClientDlg::OnChat(BYTE cbPhraseIndex) {
  if (!m_bOnline || m_pClientKernel == nullptr) return;
  m_pClientKernel->SendChatMessage(0xFFFF, "", cbPhraseIndex);
}

// ---- Commands -----------------------------------------------------------------------------------

void CGameClientDlg::PostMessage(int nCode, int nFirst, int) {
  switch (nCode) {
    case IDM_SEARCH_CARD:
      if (nFirst >= 0 && nFirst <= 5) OnMessageSearchCard(static_cast<BYTE>(nFirst));
      break;
    case IDM_START:
      OnStart();
      break;
    case IDM_OUT_CARD:
      OnOutCard();
      break;
    case IDM_PASS_CARD:
      OnPassCard();
      break;
    case IDM_LAND_SCORE:
      if ((nFirst >= 1 && nFirst <= BID_TOP) || nFirst == BID_PASS) OnLandScore(static_cast<BYTE>(nFirst));
      break;
    case IDM_AUTO_OUTCARD:
      OnAutoOutCard();
      break;
    case IDM_TRUSTEE:
      OnAutoPlay(nFirst == 1);
      break;
    case IDM_SORT_CARD:
      OnMessageSortCard();
      break;
    case IDM_THE_LAST:
      OnMessageTheLast();
      break;
    case IDM_SEND_CARD:
      OnSendCard();
      break;
    case IDM_CONTINUE:
      OnContinue();
      break;
    case IDM_CHANGE_TABLE:
      OnAutoChangeTable();
      break;
    case IDM_CLOSE_GAME:
      OnCloseGameView(nFirst == 1);
      break;
    case IDM_LEFT_HIT_CARD:
      OnLeftHitCard();
      break;
    default:
      break;
  }
}

void CGameClientDlg::OnStart() {
  ResetGameState(false);
  ClearTableForNextGame();
  SendUserReady();
}

// Takes the last game off the table: labels, marks, the end panel, every card control, the
// start and game-end buttons and the ready clock.
void CGameClientDlg::ClearTableForNextGame() {
  CGameClientView* pView = m_pGameClientView;
  pView->SetUserOperate(INVALID_CHAIR, 0);
  pView->SetUserStatus(INVALID_CHAIR, false);
  pView->SetCribber(nullptr, 0, true);
  pView->SetGameEndView(nullptr, true);
  KillGameTimer(IDI_START_GAME);
  pView->SetCardCount(INVALID_CHAIR, 0);
  pView->GetBottomControl()->setCardData(nullptr, 0);
  for (WORD v = 0; v < GAME_PLAYER; v++) {
    pView->GetPlayedControl(v)->setCardData(nullptr, 0);
    pView->GetHandControl(v)->setCardData(nullptr, 0);
  }
  pView->ShowStartButton(false, false);
  pView->ShowGameEndButtons(false, false);
}

void CGameClientDlg::ResetGameState(bool bClearBombs) {
  m_wMultiple = 1;
  ClearStandingPlay();
  m_cbHandCardCount = 0;
  std::memset(m_cbHandCardData, 0, sizeof(m_cbHandCardData));
  m_wTopBid = 0;
  m_wMostUser = INVALID_CHAIR;
  if (bClearBombs) {
    m_wBombCount = 0;
    m_wRocketCount = 0;
  }
}

void CGameClientDlg::OnContinue() {
  CGameClientView* pView = m_pGameClientView;
  engine::MenuItem* pContinue = pView->GetButton(CGameClientView::kBtnContinue);
  if (pContinue == nullptr || !pContinue->isVisible()) return;
  if (!m_bOnline) {
    OnStart();
    return;
  }
  ResetGameState(true);
  ClearTableForNextGame();
  pView->GetHandControl(0)->setVisible(false);
  pView->GetHandControl(2)->setVisible(false);
  pView->GetBackCardBox()->setVisible(false);
  pView->GetBottomControl()->setVisible(false);
  pView->GetRestsPlayerIng();
  SendData(SUB_C_CONTINUE);
}

void CGameClientDlg::OnAutoChangeTable() {
  if (!InRange(m_wRoomKind, ROOM_KIND_AUTO_READY_FIRST, ROOM_KIND_AUTO_READY_LAST)) {
    OnStart();
    return;
  }
  OnContinue();
  m_pGameClientView->HideChangeTable();
}

void CGameClientDlg::OnLandScore(BYTE cbScore) {
  CGameClientView* pView = m_pGameClientView;
  int nTag = CGameClientView::kBtnGiveUpScore;
  if (cbScore != BID_PASS) nTag = CGameClientView::kBtnOneScore + cbScore - 1;
  engine::MenuItem* pButton = pView->GetButton(nTag);
  if (pButton == nullptr || !pButton->isVisible() || !pButton->isEnabled()) return;
  KillGameTimer(IDI_LAND_SCORE);
  pView->ShowBidButtons(false);
  PlayActionSound(GetMeChairID(), kSoundBid, nullptr, 0, cbScore, false);
  SendData(SUB_C_BID, &cbScore, 1);
  pView->SetUserOperate(1, cbScore == BID_PASS ? 3 : static_cast<BYTE>(cbScore - 1));
}

bool CGameClientDlg::VerdictOutCard() const {
  CGameClientView* pView = m_pGameClientView;
  engine::MenuItem* pOut = pView->GetButton(CGameClientView::kBtnOutCard);
  if (pOut == nullptr || !pOut->isVisible()) return false;
  BYTE cbCards[MAX_COUNT] = {};
  const int n = pView->GetHandControl(1)->getPopCard(cbCards, MAX_COUNT);
  if (n <= 0) return false;
  const BYTE cbCount = static_cast<BYTE>(n);
  CGameLogic::SortCardList(cbCards, cbCount, SORT_BY_VALUE);
  if (CGameLogic::GetCardType(cbCards, cbCount) == CT_INVALID) return false;
  if (m_cbStandingCount == 0) return true;
  return CGameLogic::CompareCard(m_cbStandingCards, cbCards, m_cbStandingCount, cbCount);
}

void CGameClientDlg::OnLeftHitCard() {
  engine::MenuItem* pOut = m_pGameClientView->GetButton(CGameClientView::kBtnOutCard);
  if (pOut != nullptr && pOut->isVisible()) m_pGameClientView->EnableOutCard(VerdictOutCard());
}

void CGameClientDlg::ShowPlayButtons() {
  UpdateButtonControl();
  m_pGameClientView->ShowPlayButtons(true, false, m_cbStandingCount > 0);
  m_pGameClientView->EnableOutCard(VerdictOutCard());
}

void CGameClientDlg::HidePlayButtons() { m_pGameClientView->ShowPlayButtons(false); }

void CGameClientDlg::UpdateButtonControl() {
  m_cbSearchCategory = 0xFF;
  m_nSearchIndex = -1;
  m_cbSearchCount = 0;
}

void CGameClientDlg::OnOutCard() {
  CGameClientView* pView = m_pGameClientView;
  engine::MenuItem* pOut = pView->GetButton(CGameClientView::kBtnOutCard);
  if (pOut == nullptr || !pOut->isVisible() || !pOut->isEnabled()) return;
  BYTE cbCards[MAX_COUNT] = {};
  const int n = pView->GetHandControl(1)->getPopCard(cbCards, MAX_COUNT);
  if (n <= 0) return;
  const BYTE cbCount = static_cast<BYTE>(n);
  CGameLogic::SortCardList(cbCards, cbCount, SORT_BY_VALUE);
  const BYTE cbType = CGameLogic::GetCardType(cbCards, cbCount);
  // 1. No clock, no buttons.
  KillGameTimer(IDI_OUT_CARD);
  HidePlayButtons();
  // 2. The request, the cards on the table and out of the hand at once.
  PlayActionSound(GetMeChairID(), kSoundPlay, cbCards, cbCount, 0, m_cbStandingCount > 0);
  CMD_C_Play Request{};
  Request.cbCardCount = cbCount;
  CopyCards(Request.cbCardData, cbCards, cbCount);
  SendData(SUB_C_PLAY, &Request, static_cast<WORD>(CMD_C_PLAY_HEAD + cbCount));
  pView->GetPlayedControl(1)->setCardData(cbCards, cbCount);
  if (CGameLogic::RemoveCard(cbCards, cbCount, m_cbHandCardData, m_cbHandCardCount)) {
    m_cbHandCardCount = static_cast<BYTE>(m_cbHandCardCount - cbCount);
  }
  PlayGameSoundA(cbType == CT_BOMB || cbType == CT_ROCKET ? "Bomb" : "OutCard");
  ShowOwnHand();
}

void CGameClientDlg::OnPassCard() {
  CGameClientView* pView = m_pGameClientView;
  engine::MenuItem* pPass = pView->GetButton(CGameClientView::kBtnPass);
  if (pPass == nullptr || !pPass->isVisible() || !pPass->isEnabled()) return;
  KillGameTimer(IDI_OUT_CARD);
  HidePlayButtons();
  SendData(SUB_C_PASS);
  pView->SetUserOperate(1, 4);
  ShowOwnHand();
}

void CGameClientDlg::SelectCards(const BYTE cbCards[], BYTE cbCount) {
  CCardControl* pHand = m_pGameClientView->GetHandControl(1);
  pHand->ShutDownPop();
  if (cbCount > 0) pHand->setPopCard(cbCards, cbCount);
  OnLeftHitCard();
}

void CGameClientDlg::OnAutoOutCard() {
  tagOutCardResult Result{};
  if (m_GameLogic.SearchOutCard(m_cbHandCardData, m_cbHandCardCount, m_cbStandingCards,
                                m_cbStandingCount, Result) &&
      Result.cbCardCount > 0) {
    SelectCards(Result.cbResultCard, Result.cbCardCount);
    return;
  }
  OnPassCard();
}

void CGameClientDlg::OnMessageSearchCard(BYTE cbCategory) {
  CCardControl* pHand = m_pGameClientView->GetHandControl(1);
  if (m_bDealing || cbCategory > 5 || pHand->getCardCount() != m_cbHandCardCount) return;
  if (cbCategory != m_cbSearchCategory) {
    // A new category: search anew from the first result.
    m_cbSearchCategory = cbCategory;
    m_nSearchIndex = 0;
    m_cbSearchCount = 0;
    BYTE cbHand[MAX_COUNT] = {};
    CopyCards(cbHand, m_cbHandCardData, m_cbHandCardCount);
    CGameLogic::SortCardList(cbHand, m_cbHandCardCount, SORT_BY_VALUE);
    tagSearchCardResult Result{};
    auto Append = [this](const tagSearchCardResult& From) {
      for (BYTE i = 0; i < From.cbSearchCount && m_cbSearchCount < MAX_COUNT; i++) {
        m_cbSearchCardCount[m_cbSearchCount] = From.cbCardCount[i];
        CopyCards(m_cbSearchCards[m_cbSearchCount], From.cbResultCard[i], From.cbCardCount[i]);
        m_cbSearchCount++;
      }
    };
    switch (cbCategory) {
      case 0:
        m_GameLogic.SearchTakeCardType(cbHand, m_cbHandCardCount, 0, 3, 1, &Result);
        Append(Result);
        Result = tagSearchCardResult{};
        m_GameLogic.SearchTakeCardType(cbHand, m_cbHandCardCount, 0, 3, 2, &Result);
        Append(Result);
        break;
      case 1:
        m_GameLogic.SearchThreeTwoLine(cbHand, m_cbHandCardCount, &Result);
        Append(Result);
        break;
      case 2:
        m_GameLogic.SearchLineCardType(cbHand, m_cbHandCardCount, 0, 1, 0, &Result);
        Append(Result);
        break;
      case 3:
        m_GameLogic.SearchLineCardType(cbHand, m_cbHandCardCount, 0, 2, 0, &Result);
        Append(Result);
        break;
      case 4:
        m_GameLogic.SearchSameCard(cbHand, m_cbHandCardCount, 0, 4, &Result);
        Append(Result);
        break;
      case 5:
        if (m_cbHandCardCount >= 2 && cbHand[0] == CARD_BIG_JOKER && cbHand[1] == CARD_SMALL_JOKER) {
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
    m_nSearchIndex = (m_nSearchIndex + 1) % m_cbSearchCount;
  }
  if (m_cbSearchCount == 0) {
    pHand->ShutDownPop();
    return;
  }
  SelectCards(m_cbSearchCards[m_nSearchIndex], m_cbSearchCardCount[m_nSearchIndex]);
}

void CGameClientDlg::OnMessageSortCard() {
  SortOwnHand();
  ShowOwnHand();
  m_bSortByCount = !m_bSortByCount;
}

void CGameClientDlg::OnMessageTheLast() {
  CGameClientView* pView = m_pGameClientView;
  for (WORD v = 0; v < GAME_PLAYER; v++) {
    if (m_LastPlay[v].cbCardCount == 0) continue;
    pView->GetPlayedControl(v)->setCardData(m_LastPlay[v].cbCardData, m_LastPlay[v].cbCardCount);
    scheduleOnce([this](float dt) { OnTheLastEnd(dt); }, kTheLastKey, kTheLastSeconds);
    return;
  }
}

void CGameClientDlg::OnTheLastEnd(float) {
  for (WORD v = 0; v < GAME_PLAYER; v++) m_pGameClientView->GetPlayedControl(v)->setCardData(nullptr, 0);
}

void CGameClientDlg::OnSendCard() {
  // Shows the own deal again, face up.
  CCardControl* pHand = m_pGameClientView->GetHandControl(1);
  if (m_bDealing) return;
  BYTE cbCards[NORMAL_COUNT] = {};
  CopyCards(cbCards, m_DealRecord.cbCardData[GetMeChairID() % GAME_PLAYER], NORMAL_COUNT);
  if (!AllValidCards(cbCards, NORMAL_COUNT)) return;
  CGameLogic::SortCardList(cbCards, NORMAL_COUNT, SortType());
  pHand->setCardData(cbCards, NORMAL_COUNT);
}

void CGameClientDlg::OnAutoPlay(bool bAutoPlay) {
  if (bAutoPlay == m_bAutoPlay) return;
  m_bAutoPlay = bAutoPlay;
  CMD_Trustee Trustee{};
  Trustee.wChairID = GetMeChairID();
  Trustee.cbAutoPlay = bAutoPlay ? 1 : 0;
  SendData(SUB_TRUSTEE, &Trustee, sizeof(Trustee));
  m_pGameClientView->ShowTrusteeButton(bAutoPlay);
}

void CGameClientDlg::OnCloseGameView(bool bImmediately) {
  if (bImmediately) {
    OnLeaveConfirmed();
    return;
  }
  if (getChildByTag(kTagLeaveBox) != nullptr) return;
  const char* pszText = txt::DLG_LEAVE_ASK;
  if (m_bOnline && m_pClientKernel != nullptr && m_pClientKernel->GetGameStatus() != GAME_STATUS_FREE) {
    pszText = txt::DLG_LEAVE_IN_GAME;
  }
  engine::RefPtr<MyMessageBox> pBox = MyMessageBox::create();
  pBox->Parameter(MyMessageBox::kTypeOkCancel, GbToDisplay(pszText), this,
                  engine::callfuncSelector(&CGameClientDlg::OnLeaveConfirmed), nullptr);
  addChild(pBox, 10000, kTagLeaveBox);
}

void CGameClientDlg::OnLeaveConfirmed() {
  if (m_bOnline) {
    if (m_pClientKernel != nullptr) m_pClientKernel->SendGameClose();
    return;
  }
  OnGameClose();
}

void CGameClientDlg::OnGameClose() {
  m_pGameClientView->ShowExitButton(false);
  GlobalUtil::LeaveOfflineGame();
}

void CGameClientDlg::OnNoGoldClose(BYTE cbReason) {
  CGameClientView* pView = m_pGameClientView;
  engine::MenuItem* pContinue = pView->GetButton(CGameClientView::kBtnContinue);
  if (pContinue != nullptr) {
    pContinue->setVisible(false);
    pContinue->setEnabled(false);
  }
  pView->ShowExitButton(false);
  KillGameTimer(IDI_START_GAME);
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

void CGameClientDlg::SortOwnHand() {
  CGameLogic::SortCardList(m_cbHandCardData, m_cbHandCardCount, SortType());
}

void CGameClientDlg::ShowOwnHand() {
  CCardControl* pHand = m_pGameClientView->GetHandControl(1);
  pHand->setDisplay(true);
  pHand->setRespone(true);
  pHand->setCardData(m_cbHandCardData, m_cbHandCardCount);
  pHand->setVisible(true);
  OnLeftHitCard();
}

// ---- Clocks ---------------------------------------------------------------------------------------

void CGameClientDlg::SetGameTimer(WORD wChairID, WORD wTimerID, WORD wSeconds) {
  if (m_wTimerID != 0) KillGameTimer(m_wTimerID);
  if (wSeconds == 0 || wChairID >= GAME_PLAYER) return;
  m_wTimerID = wTimerID;
  m_wTimerChair = wChairID;
  m_wTimerLeft = wSeconds;
  m_pGameClientView->SetUserTimer(SwitchViewChairID(wChairID), wSeconds, wTimerID);
  schedule([this](float dt) { OnClockTick(dt); }, kClockKey, 1.0f);
  // The first tick runs at once with the full time.
  const bool bGoOn = OnTimerMessage(wChairID, wSeconds, wTimerID);
  if (!bGoOn && m_wTimerID == wTimerID && m_wTimerChair == wChairID) KillGameTimer(wTimerID);
}

void CGameClientDlg::KillGameTimer(WORD wTimerID) {
  if (wTimerID == 0 || wTimerID != m_wTimerID) return;
  unschedule(kClockKey);
  m_pGameClientView->SetUserTimer(INVALID_CHAIR, 0, wTimerID);
  m_wTimerID = 0;
  m_wTimerChair = INVALID_CHAIR;
  m_wTimerLeft = 0;
}

void CGameClientDlg::ClearSeatTimers() { KillGameTimer(m_wTimerID); }

void CGameClientDlg::OnClockTick(float) {
  if (m_wTimerID == 0) return;
  const WORD wID = m_wTimerID;
  const WORD wChair = m_wTimerChair;
  if (m_wTimerLeft > 0) m_wTimerLeft--;
  const WORD wLeft = m_wTimerLeft;
  m_pGameClientView->SetUserTimer(SwitchViewChairID(wChair), wLeft, wID);
  const bool bGoOn = OnTimerMessage(wChair, wLeft, wID);
  // The handler may have stopped this clock or started another one.
  if (m_wTimerID != wID || m_wTimerChair != wChair || m_wTimerLeft != wLeft) return;
  if (wLeft == 0 || !bGoOn) KillGameTimer(wID);
}

bool CGameClientDlg::OnTimerMessage(WORD wChairID, WORD wSecondsLeft, WORD wTimerID) {
  const bool bMe = wChairID == GetMeChairID();
  switch (wTimerID) {
    case IDI_OUT_CARD:
      if (!bMe) return true;
      if (wSecondsLeft <= 10 && m_cbHandCardCount >= m_cbStandingCount) PlayGameSoundA("GameWarn");
      if (wSecondsLeft == 0 || (m_bAutoPlay && wSecondsLeft <= kAutoPlayTick)) {
        AutoPlayTurn(wSecondsLeft, wSecondsLeft == 0);
      }
      return true;
    case IDI_START_GAME:
      if (!bMe) return true;
      if (wSecondsLeft <= 5) PlayGameSoundA("GameWarn");
      if (wSecondsLeft == 0) {
        if (m_bOnline) {
          if (m_pClientKernel != nullptr) m_pClientKernel->SendGameClose();
        } else {
          OnGameClose();
        }
        return false;
      }
      return true;
    case IDI_LAND_SCORE:
      if (!bMe) return true;
      if (wSecondsLeft == 0 || (m_bAutoPlay && wSecondsLeft <= kAutoBidTick)) {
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
  if (VerdictOutCard()) {
    OnOutCard();
    return true;
  }
  if (wSecondsLeft > kAutoSearchTick) return false;
  tagOutCardResult Result{};
  if (!m_GameLogic.SearchOutCard(m_cbHandCardData, m_cbHandCardCount, m_cbStandingCards,
                                 m_cbStandingCount, Result) ||
      Result.cbCardCount == 0) {
    if (m_cbStandingCount > 0) {
      OnPassCard();
      return true;
    }
    // Leading with no hint: the smallest card alone.
    if (m_cbHandCardCount == 0) return false;
    BYTE cbHand[MAX_COUNT] = {};
    CopyCards(cbHand, m_cbHandCardData, m_cbHandCardCount);
    CGameLogic::SortCardList(cbHand, m_cbHandCardCount, SORT_BY_VALUE);
    Result.cbCardCount = 1;
    Result.cbResultCard[0] = cbHand[m_cbHandCardCount - 1];
  }
  SelectCards(Result.cbResultCard, Result.cbCardCount);
  if (VerdictOutCard()) {
    OnOutCard();
  } else if (m_cbStandingCount > 0) {
    OnPassCard();
  }
  return true;
}

// ---- Sounds -----------------------------------------------------------------------------------------

bool CGameClientDlg::EffectsOn() const { return engine::UserDefault::get().getBoolForKey("isEffect"); }

void CGameClientDlg::PlayGameSoundA(const std::string& strName) {
  if (!EffectsOn()) return;
  engine::Audio::get().playEffect("sound/" + strName + ".mp3");
}

void CGameClientDlg::PlayBGM(const std::string& strName) {
  if (!engine::UserDefault::get().getBoolForKey("isMusic")) return;
  engine::Audio::get().playBackgroundMusic("sound/" + strName + ".mp3", true);
}

std::string CGameClientDlg::PlayVoiceName(const BYTE cbCards[], BYTE cbCount, bool bFollowing,
                                          long lRandom) {
  if (cbCards == nullptr || cbCount == 0 || cbCount > MAX_COUNT) return {};
  BYTE cbSorted[MAX_COUNT] = {};
  CopyCards(cbSorted, cbCards, cbCount);
  CGameLogic::SortCardList(cbSorted, cbCount, SORT_BY_VALUE);
  const BYTE cbType = CGameLogic::GetCardType(cbSorted, cbCount);
  const std::string strDani = "DANI_" + std::to_string(lRandom % 3 + 1);
  tagAnalyseResult Analyse{};
  CGameLogic::AnalysebCardData(cbSorted, cbCount, Analyse);
  const int nValue = cbSorted[0] & MASK_VALUE;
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
  if (GetUserData(wChairID) == nullptr) return;
  switch (nKind) {
    case kSoundBid:
      PlayGameSoundA("M_S_" + std::to_string(cbValue));
      break;
    case kSoundPlay: {
      const std::string strName = PlayVoiceName(cbCards, cbCount, bFollowing, m_pRandom->Next());
      if (strName.empty()) return;
      PlayGameSoundA(strName);
      if (strName == "M_3G" && cbCards != nullptr && cbCount > 0) {
        // A three of a kind names its value right after.
        const std::string strValue = "M_" + std::to_string(cbCards[0] & MASK_VALUE);
        scheduleOnce([this, strValue](float) { PlayGameSoundA(strValue); }, kVoiceKey, 0.1f);
      }
      break;
    }
    case kSoundPass:
      PlayGameSoundA("M_BUYAO_" + std::to_string(m_pRandom->Next() % 4 + 1));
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
  const WORD wMe = GetMeChairID();
  for (BYTE cbCount : m_cbHandCount) {
    if (cbCount > MAX_COUNT) return false;
  }
  if (m_cbHandCardCount > MAX_COUNT || m_cbStandingCount > MAX_COUNT) return false;
  if (IsValidChair(wMe) && m_cbHandCardCount > m_cbHandCount[wMe] && m_bInGame) return false;
  if (!AllValidCards(m_cbHandCardData, m_cbHandCardCount)) return false;
  if (m_cbStandingCount > 0 && m_cbStandingType == CT_INVALID) return false;
  if (m_wTimerID != 0 && !IsValidChair(m_wTimerChair)) return false;
  return true;
}
