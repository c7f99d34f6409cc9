// CGameClientDlg: the human seat of the card game, the presenter of its table screen.
//
// An invisible engine layer that owns the seat's game (CGameClientModel), the table screen
// (CGameClientView) and the link to the table (IGameLink). A message of the table is read
// to its size and handed to the model, which checks it and applies it or refuses it; the
// controller then shows the new state on the screen, runs the one seat clock and plays the
// voices and sounds. The screen's commands arrive through IGameClientCommands and become
// requests on the link. The mode is fixed at creation and lives in the link alone:
//   offline  chair 0 of the in-process table: requests go to the table, messages wait in
//            the link's queue (pumped every 0.01 s), three local users;
//   online   inside the room screen: requests and messages go through the client kernel,
//            which also holds the users.
//
// Every message handler answers false, and changes nothing, for a record that fails its
// checks.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "client/CardControl.h"
#include "client/ClientKernel.h"
#include "client/GameClientCommands.h"
#include "client/GameClientModel.h"
#include "client/GameLink.h"
#include "common/Random48.h"
#include "engine/Engine.h"
#include "proto/CMD_Game.h"
#include "rules/Rules.h"
#include "table/TableSeat.h"

class CTableFrameSink;
class CGameClientView;
class AnimationGather;

class CGameClientDlg : public engine::Layer,
                       public ITableSeat,
                       public IClientKernelSink,
                       public IGameClientCommands,
                       public IGameLinkSink {
 public:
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
  // with the focus when the link says so (offline).
  static engine::RefPtr<CGameClientDlg> create(bool bOnline);
  static engine::RefPtr<CGameClientDlg> CreateLayer(bool bOnline);
  ~CGameClientDlg() override;

  // ---- Wiring ----------------------------------------------------------------------------
  void SetTableFrameSink(CTableFrameSink* pTableFrameSink);  // offline
  void SetClientKernel(CClientKernel* pClientKernel);        // online
  void SetServerType(std::uint32_t dwServerType);
  std::uint32_t GetServerType() const { return m_dwServerType; }

  // ---- Messages --------------------------------------------------------------------------
  // Offline: the table hands a record; it is copied into the link's queue (refused online).
  bool OnReceiveMessage(WORD wSubCmdID, const void* pData, WORD wDataSize) override;
  // The pump: one queued message per run (offline).
  void ExecRev(float dt);
  // One card-game message; false (nothing changed) for a record that fails its checks.
  bool OnGameMessage(WORD wSubCmdID, const void* pData, WORD wDataSize) override;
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

  // ---- Requests --------------------------------------------------------------------------
  bool SendData(WORD wSubCmdID, const void* pData = nullptr, WORD wDataSize = 0);
  bool SendUserReady();
  void SetGameStatus(BYTE cbGameStatus);
  BYTE GetGameStatus() const;

  // ---- Chairs and users ------------------------------------------------------------------
  WORD GetMeChairID() const;
  WORD SwitchViewChairID(WORD wChairID) const;
  const tagUserData* GetUserData(WORD wChairID) const;

  // ---- Commands of the table screen (IGameClientCommands) -----------------------------------
  void OnStart() override;
  void OnOutCard() override;
  void OnPassCard() override;
  void OnLandScore(BYTE cbScore) override;
  void OnAutoOutCard() override;
  void OnTrustee(bool bTrustee) override;
  void OnSortCard() override;
  void OnTheLast() override;
  void OnShowDeal() override;
  void OnSearchCard(int nCategory) override;
  void OnContinue() override;
  void OnChangeTable() override;
  void OnCloseGame(bool bAsk) override;
  void OnChat(BYTE cbPhraseIndex) override;
  void OnLeftHitCard() override;

  // Offline leaving: the exit button goes and the running scene is replaced.
  void OnGameClose() override;
  void OnNoGoldClose(BYTE cbReason) override;
  // Finishes a running dealing animation at once.
  void DoncludeDispatchCard();
  // True when the play button is visible, cards are selected and they form a valid play
  // that beats the standing one.
  bool VerdictOutCard() const;
  // Says beside the hand why the selection cannot be played; says nothing when it can.
  void NoteSelectionRefusal();

  // ---- Clocks ----------------------------------------------------------------------------
  // Starts clock wID for the chair (stopping the running one); 0 seconds or a chair above
  // 2 starts nothing. The first tick runs at once with the full time.
  void SetGameTimer(WORD wChairID, WORD wTimerID, WORD wSeconds);
  // Stops clock wID when it is the running one and clears its display.
  void KillGameTimer(WORD wTimerID);
  // One tick; false stops the clock.
  bool OnTimerMessage(WORD wChairID, WORD wSecondsLeft, WORD wTimerID);

  // ---- Sounds ----------------------------------------------------------------------------
  void PlayActionSound(WORD wChairID, int nKind, const BYTE cbCards[], BYTE cbCount, BYTE cbValue,
                       bool bFollowing);
  void PlayGameSoundA(const std::string& strName);
  void PlayBGM(const std::string& strName);
  // The voice file of a play ("M_" + part), empty when none.
  static std::string PlayVoiceName(const BYTE cbCards[], BYTE cbCount, bool bFollowing,
                                   long lRandom);

  // ---- State (tests, the view) -----------------------------------------------------------
  const CGameClientModel& GetModel() const { return m_Model; }
  IGameLink& GetLink() const { return *m_pLink; }
  CGameClientView* GetView() const { return m_pGameClientView; }
  AnimationGather* GetAnimationGather() const { return m_pAnimationGather; }
  bool IsDealing() const { return m_bDealing; }
  bool IsMostCardPending() const;
  bool GetOpponentFlag(WORD wViewChair, int nIndex) const;
  BYTE GetSearchCategory() const { return m_cbSearchCategory; }
  int GetSearchIndex() const { return m_nSearchIndex; }
  // The model's invariants, and the controller's own: the dealing animation within the
  // deal, the hint index within its results.
  bool CheckInvariants() const;

  void onExit() override;

 private:
  explicit CGameClientDlg(bool bOnline);
  bool init();
  // Faces, flags, robot statistics and voices: the table's generator offline, else an own
  // one seeded from the time of day.
  CRandom48& Random() const;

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
  // The play clock for a chair (3 s or its play time, as the model says).
  void StartPlayClock(WORD wChairID);
  void ClearTableForNextGame();
  void ShowOwnHand();
  void ShowMission();
  bool AutoPlayTurn(WORD wSecondsLeft, bool bTimeUp);
  void SelectCards(const BYTE cbCards[], BYTE cbCount);
  void StopMostCard();
  void OnTheLastEnd(float dt);
  void OnClearBidLabels(float dt);
  // Leaves through the link: offline the screen closes, online the room is asked to.
  void OnLeaveConfirmed();
  bool EffectsOn() const;
  void OnClockTick(float dt);

  // ---- Mode, wiring and children ----
  std::unique_ptr<IGameLink> m_pLink;
  COfflineGameLink* m_pOfflineLink = nullptr;  // the link when offline
  COnlineGameLink* m_pOnlineLink = nullptr;    // the link when online
  mutable CRandom48 m_OwnRandom;
  CGameClientView* m_pGameClientView = nullptr;   // child
  AnimationGather* m_pAnimationGather = nullptr;  // child
  CGameLogic m_GameLogic;                         // the hint walk and the plane test
  std::uint32_t m_dwServerType = 0;

  // ---- The seat's game ----
  CGameClientModel m_Model;

  // ---- Dealing animation ----
  bool m_bDealing = false;
  BYTE m_cbDealLeft = 0;
  BYTE m_cbDealt = 0;
  BYTE m_cbDealCards[NORMAL_COUNT] = {};

  // ---- Users ----
  bool m_OpponentFlags[2][4] = {};  // view chairs 0 and 2

  // ---- Hints ----
  BYTE m_cbSearchCategory = 0xFF;
  int m_nSearchIndex = -1;
  BYTE m_cbSearchCount = 0;
  BYTE m_cbSearchCardCount[MAX_COUNT] = {};
  BYTE m_cbSearchCards[MAX_COUNT][MAX_COUNT] = {};
};
