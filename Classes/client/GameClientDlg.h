// CGameClientDlg: the human seat of the card game.
//
// An invisible engine layer that owns the table screen (CGameClientView), keeps the
// player's view of the game, handles every game message, runs the one seat clock, turns
// the player's actions into requests and plays the voices and sounds. The mode is fixed at
// creation:
//   offline  chair 0 of the in-process table: requests go to the table's queue, messages
//            arrive in the controller's own queue (pumped every 0.01 s), three local users;
//   online   inside the room screen: requests and messages go through the client kernel,
//            which also holds the users.
//
// Every message handler checks the size of its record (and the chairs, counts and card
// bytes it carries) before it changes anything; a bad record answers false.
#pragma once

#include <cstdint>
#include <string>

#include "common/Random48.h"
#include "proto/CMD_Game.h"
#include "client/CardControl.h"
#include "client/ClientKernel.h"
#include "engine/Engine.h"
#include "rules/Rules.h"
#include "table/TableSeat.h"

class CTableFrameSink;
class CGameClientView;
class AnimationGather;

// For each view chair: one play (count, chair, cards).
struct tagPlayRecord {
  BYTE cbCardCount;
  WORD wChairID;
  BYTE cbCardData[MAX_COUNT];
};

class CGameClientDlg : public engine::Layer,
                       public ITableSeat,
                       public IClientKernelSink,
                       public IHandControlSink {
 public:
  // ---- Commands the view posts (PostMessage) -----------------------------------------
  static constexpr int IDM_SEARCH_CARD = 170;   // category hint, arg 0..5
  static constexpr int IDM_START = 1124;
  static constexpr int IDM_OUT_CARD = 1125;
  static constexpr int IDM_PASS_CARD = 1126;
  static constexpr int IDM_LAND_SCORE = 1127;   // arg 1, 2, 3 or 255
  static constexpr int IDM_AUTO_OUTCARD = 1128; // hint
  static constexpr int IDM_TRUSTEE = 1129;      // arg 1 on, 0 off
  static constexpr int IDM_SORT_CARD = 1130;
  static constexpr int IDM_THE_LAST = 1131;
  static constexpr int IDM_SEND_CARD = 1132;
  static constexpr int IDM_CONTINUE = 1135;
  static constexpr int IDM_CHANGE_TABLE = 1136;
  static constexpr int IDM_CLOSE_GAME = 1137;   // arg 1: without asking
  static constexpr int IDM_LEFT_HIT_CARD = 1524;

  // ---- Clocks (one at a time, one tick a second) ---------------------------------------
  static constexpr WORD IDI_OUT_CARD = 200;
  static constexpr WORD IDI_START_GAME = 202;
  static constexpr WORD IDI_LAND_SCORE = 203;
  static constexpr WORD kPlaySeconds = 15;
  static constexpr WORD kShortPlaySeconds = 3;
  static constexpr WORD kBidSeconds = 30;
  static constexpr WORD kReadySeconds = 15;
  static constexpr WORD kCountdownReadySeconds = 10;
  // Automatic play acts at these seconds left or fewer.
  static constexpr WORD kAutoPlayTick = 29;
  static constexpr WORD kAutoSearchTick = 12;
  static constexpr WORD kAutoBidTick = 27;

  static constexpr float kPumpSeconds = 0.01f;
  static constexpr float kDealSeconds = 0.15f;
  static constexpr float kMostCardSeconds = 3.0f;
  static constexpr float kClearBidLabelSeconds = 2.0f;
  static constexpr float kTheLastSeconds = 2.0f;

  // Node tag of the leave-confirmation box (above everything).
  static constexpr int kTagLeaveBox = 952;
  static constexpr int kAnimationZ = 50;

  // Sound kinds of PlayActionSound.
  static constexpr int kSoundBid = 100;
  static constexpr int kSoundPlay = 101;
  static constexpr int kSoundPass = 102;
  static constexpr int kSoundCardsLeft = 103;

  // A controller in the given mode (init run). CreateLayer also shows the start button,
  // and gives it the focus offline.
  static engine::RefPtr<CGameClientDlg> create(bool bOnline);
  static engine::RefPtr<CGameClientDlg> CreateLayer(bool bOnline);
  ~CGameClientDlg() override;

  // ---- Wiring ----------------------------------------------------------------------------
  void SetTableFrameSink(CTableFrameSink* pTableFrameSink);  // offline
  void SetClientKernel(CClientKernel* pClientKernel);        // online
  void SetServerType(std::uint32_t dwServerType);
  std::uint32_t GetServerType() const { return m_dwServerType; }

  // ---- Messages --------------------------------------------------------------------------
  // Offline: the table hands a record; it is copied into the queue (ignored online).
  bool OnReceiveMessage(WORD wSubCmdID, const void* pData, WORD wDataSize) override;
  // Offline pump: one queued message per run.
  void ExecRev(float dt);
  // One card-game message; false (nothing changed) for a record that fails its checks.
  bool OnGameMessage(WORD wSubCmdID, const void* pData, WORD wDataSize);
  // Online: a message from the server through the kernel.
  bool OnEventSocket(const CMD_Command& Command, const void* pData, WORD wDataSize) override;
  bool OnFrameMessage(WORD wSubCmdID, const void* pData, WORD wDataSize);
  // Online: the scene of the reported status.
  bool OnEventGameScene(BYTE cbGameStatus, bool bLookonUser, const void* pData,
                        WORD wDataSize) override;
  bool OnGameSceneMessage(BYTE cbGameStatus, bool bLookonUser, const void* pData, WORD wDataSize);
  // Online user events of the kernel.
  void OnEventUserEnter(tagUserData* pUserData, WORD wChairID, bool bLookonUser) override;
  void OnEventUserLeave(tagUserData* pUserData, WORD wChairID, bool bLookonUser) override;
  void OnEventUserScore(tagUserData* pUserData, WORD wChairID, bool bLookonUser) override;
  // A table chat: shows the phrase bubble beside the sender (its text is not shown).
  void OnUserChatMessage(tagUserData* pSendUserData, tagUserData* pRecvUserData,
                         const char* pszChatMessage, std::uint32_t crColor, bool bSystemMessage,
                         WORD wChairID, BYTE cbPhraseIndex) override;
  bool OnEventEventViewTask(const void* pData, WORD wDataSize) override;
  void OnEventMissionDone() override;
  // Sends a stock phrase (online only).
  void OnChat(BYTE cbPhraseIndex);

  // ---- Requests --------------------------------------------------------------------------
  bool SendData(WORD wSubCmdID, const void* pData = nullptr, WORD wDataSize = 0);
  bool SendUserReady();
  void SetGameStatus(BYTE cbGameStatus);
  BYTE GetGameStatus() const;

  // ---- Chairs and users ------------------------------------------------------------------
  WORD GetMeChairID() const;
  WORD SwitchViewChairID(WORD wChairID) const;
  const tagUserData* GetUserData(WORD wChairID) const;
  tagUserData* GetLocalUser(WORD wChairID);  // offline records, nullptr out of range
  // The three offline users (the view makes them when it is built).
  void InitLocalUsers();

  // ---- Commands from the view ------------------------------------------------------------
  void PostMessage(int nCode, int nFirst, int nSecond) override;
  void OnStart();
  void OnOutCard();
  void OnPassCard();
  void OnLandScore(BYTE cbScore);
  void OnAutoOutCard();
  void OnAutoPlay(bool bAutoPlay);
  void OnMessageSortCard();
  void OnMessageTheLast();
  void OnSendCard();
  void OnContinue();
  void OnAutoChangeTable();
  void OnCloseGameView(bool bImmediately);
  void OnLeftHitCard();
  void OnMessageSearchCard(BYTE cbCategory);
  void OnGameClose();
  void OnNoGoldClose(BYTE cbReason) override;
  // Finishes a running dealing animation at once.
  void DoncludeDispatchCard();
  // True when the play button is visible, cards are selected and they form a valid play
  // that beats the standing one.
  bool VerdictOutCard() const;

  // ---- Clocks ----------------------------------------------------------------------------
  // Starts clock wID for the chair (stopping the running one); 0 seconds or a chair above
  // 2 starts nothing. The first tick runs at once with the full time.
  void SetGameTimer(WORD wChairID, WORD wTimerID, WORD wSeconds);
  // Stops clock wID when it is the running one and clears its display.
  void KillGameTimer(WORD wTimerID);
  // One tick; false stops the clock.
  bool OnTimerMessage(WORD wChairID, WORD wSecondsLeft, WORD wTimerID);
  WORD GetTimerID() const { return m_wTimerID; }
  WORD GetTimerChair() const { return m_wTimerChair; }
  WORD GetTimerLeft() const { return m_wTimerLeft; }

  // ---- Sounds ----------------------------------------------------------------------------
  void PlayActionSound(WORD wChairID, int nKind, const BYTE cbCards[], BYTE cbCount,
                       BYTE cbValue, bool bFollowing);
  void PlayGameSoundA(const std::string& strName);
  void PlayBGM(const std::string& strName);
  // The voice file of a play ("M_" + part), empty when none.
  static std::string PlayVoiceName(const BYTE cbCards[], BYTE cbCount, bool bFollowing,
                                   long lRandom);

  // Splits a mission text into name, description and reward part; false when empty.
  static bool SplitMission(const char* pszMission, size_t nSize, std::string& strName,
                           std::string& strText, std::string& strReward, long& lReward);

  // ---- State (tests, the view) -----------------------------------------------------------
  bool IsOnline() const { return m_bOnline; }
  CGameClientView* GetView() const { return m_pGameClientView; }
  AnimationGather* GetAnimationGather() const { return m_pAnimationGather; }
  CTableFrameSink* GetTableFrameSink() const { return m_pTableFrameSink; }
  WORD GetLandlord() const { return m_wLandlord; }
  WORD GetMultiple() const { return m_wMultiple; }
  WORD GetTopBid() const { return m_wTopBid; }
  WORD GetBombCount() const { return m_wBombCount; }
  WORD GetRocketCount() const { return m_wRocketCount; }
  std::int32_t GetBaseScore() const { return m_lBaseScore; }
  WORD GetRoomKind() const { return m_wRoomKind; }
  WORD GetBidUser() const { return m_wBidUser; }
  WORD GetMostUser() const { return m_wMostUser; }
  BYTE GetHandCount(WORD wChairID) const { return wChairID < GAME_PLAYER ? m_cbHandCount[wChairID] : 0; }
  BYTE GetHandCardCount() const { return m_cbHandCardCount; }
  const BYTE* GetHandCardData() const { return m_cbHandCardData; }
  BYTE GetStandingCount() const { return m_cbStandingCount; }
  BYTE GetStandingType() const { return m_cbStandingType; }
  const BYTE* GetStandingCards() const { return m_cbStandingCards; }
  bool IsAutoPlay() const { return m_bAutoPlay; }
  bool IsSortByCount() const { return m_bSortByCount; }
  bool IsInGame() const { return m_bInGame; }
  bool IsDealing() const { return m_bDealing; }
  bool IsMostCardPending() const;
  bool IsMissionDone() const { return m_bMissionDone; }
  const std::string& GetMissionText() const { return m_strMissionText; }
  long GetMissionReward() const { return m_lMissionReward; }
  const tagPlayRecord& GetLastPlay(WORD wViewChair) const { return m_LastPlay[wViewChair % 3]; }
  const tagPlayRecord& GetThisPlay(WORD wViewChair) const { return m_ThisPlay[wViewChair % 3]; }
  bool GetOpponentFlag(WORD wViewChair, int nIndex) const;
  BYTE GetSearchCategory() const { return m_cbSearchCategory; }
  int GetSearchIndex() const { return m_nSearchIndex; }
  INT_PTR GetQueueCount() const { return m_ReceiveQueue.GetCount(); }
  // The controller's invariants: counts within bounds, the own hand matches its count, the
  // standing play has a card type, the clock's chair is valid.
  bool CheckInvariants() const;

  void onExit() override;

 private:
  explicit CGameClientDlg(bool bOnline);
  bool init();

  // ---- Message handlers ----
  bool OnSubSendCard(const void* pData, WORD wDataSize);
  bool OnSubLandScore(const void* pData, WORD wDataSize);
  bool OnSubBankerInfo(const void* pData, WORD wDataSize);
  bool OnSubOutCard(const void* pData, WORD wDataSize);
  bool OnSubPassCard(const void* pData, WORD wDataSize);
  bool OnSubGameEnd(const void* pData, WORD wDataSize);
  bool OnSubTrustee(const void* pData, WORD wDataSize);
  void SendUserCard(const CMD_S_Deal& Deal);

  // ---- Steps ----
  void OnDealTick(float dt);
  void OnMostCardEnd(float dt);
  void ShowBidButtons(BYTE cbTopBid);
  // The play buttons for the player's turn: play enabled when the selection is valid, pass
  // only while a play stands.
  void ShowPlayButtons();
  void HidePlayButtons();
  void UpdateButtonControl();
  // The play clock for a chair: 3 s when it holds fewer than 2 cards and fewer than the
  // standing play, else its play time.
  void StartPlayClock(WORD wChairID);
  void ResetGameState(bool bClearBombs);
  void ClearTableForNextGame();
  void ClearStandingPlay();
  void RecordPlay(WORD wChairID, const BYTE cbCards[], BYTE cbCount);
  void ShowOwnHand();
  void SortOwnHand();
  BYTE SortType() const { return m_bSortByCount ? SORT_BY_COUNT : SORT_BY_VALUE; }
  void ReadMission(const char* pszMission, size_t nSize);
  bool AutoPlayTurn(WORD wSecondsLeft, bool bTimeUp);
  void SelectCards(const BYTE cbCards[], BYTE cbCount);
  void StopMostCard();
  void OnTheLastEnd(float dt);
  void OnClearBidLabels(float dt);
  void OnLeaveConfirmed();
  void ClearSeatTimers();
  bool EffectsOn() const;

  // ---- Mode and wiring ----
  const bool m_bOnline;
  CTableFrameSink* m_pTableFrameSink = nullptr;
  // Faces, flags, robot statistics and voices: the table's generator offline, else an own
  // one seeded from the time of day.
  CRandom48 m_OwnRandom;
  CRandom48* m_pRandom = &m_OwnRandom;
  CClientKernel* m_pClientKernel = nullptr;
  CGameClientView* m_pGameClientView = nullptr;   // child
  AnimationGather* m_pAnimationGather = nullptr;  // child
  CGameLogic m_GameLogic;
  CReceiveQueue m_ReceiveQueue;

  // ---- Game ----
  std::int32_t m_lBaseScore = 0;
  WORD m_wMultiple = 1;
  WORD m_wBombCount = 0;
  WORD m_wRocketCount = 0;
  WORD m_wTopBid = 0;
  WORD m_wRoomKind = 0;
  std::uint32_t m_dwServerType = 0;
  WORD m_wLandlord = INVALID_CHAIR;
  WORD m_wBidUser = INVALID_CHAIR;
  BYTE m_cbHandCount[GAME_PLAYER] = {};
  BYTE m_cbHandCardCount = 0;
  BYTE m_cbHandCardData[MAX_COUNT] = {};
  BYTE m_cbStandingCount = 0;
  BYTE m_cbStandingType = CT_INVALID;
  BYTE m_cbStandingCards[MAX_COUNT] = {};
  WORD m_wMostUser = INVALID_CHAIR;
  WORD m_wPlayTime[GAME_PLAYER] = {kPlaySeconds, kPlaySeconds, kPlaySeconds};
  bool m_bAutoPlay = false;
  bool m_bSortByCount = true;
  bool m_bInGame = false;
  bool m_bFirstPlay = false;
  tagPlayRecord m_LastPlay[GAME_PLAYER] = {};
  tagPlayRecord m_ThisPlay[GAME_PLAYER] = {};
  BYTE m_cbGameStatus = GAME_STATUS_FREE;  // offline only (online the kernel keeps it)

  // ---- Dealing ----
  bool m_bDealing = false;
  BYTE m_cbDealLeft = 0;
  BYTE m_cbDealt = 0;
  BYTE m_cbDealCards[NORMAL_COUNT] = {};
  CMD_S_Deal m_DealRecord{};

  // ---- Mission ----
  std::string m_strMissionName, m_strMissionText, m_strMissionReward;
  long m_lMissionReward = 0;
  bool m_bMissionDone = false;

  // ---- Clock ----
  WORD m_wTimerID = 0;
  WORD m_wTimerChair = INVALID_CHAIR;
  WORD m_wTimerLeft = 0;
  void OnClockTick(float dt);

  // ---- Users ----
  tagUserData m_LocalUser[GAME_PLAYER] = {};
  bool m_OpponentFlags[2][4] = {};  // view chairs 0 and 2

  // ---- Hints ----
  BYTE m_cbSearchCategory = 0xFF;
  int m_nSearchIndex = -1;
  BYTE m_cbSearchCount = 0;
  BYTE m_cbSearchCardCount[MAX_COUNT] = {};
  BYTE m_cbSearchCards[MAX_COUNT][MAX_COUNT] = {};
};
