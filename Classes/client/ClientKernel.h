// CClientKernel: the game-side frame between the room session and the game controller in
// online play.
//
// The room calls OnChannelMessage with IPC messages (IPCMessages.h); the kernel keeps the
// users of the table (tagUserData records from a pool), the own chair, the game status and
// the look-on state, turns the messages into events on its sink (the controller,
// IClientKernelSink) and sends the controller's requests to the server through the room
// (IRoomChannel). Every handler checks the size of its record first and, when the record is
// short, answers false and changes nothing. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/CArrayTemplate.h"
#include "common/CFactoryTemplate.h"
#include "proto/CMD_Game.h"
#include "proto/IPCMessages.h"

// The kernel's sink: the game controller. Every record pointer stays valid while the kernel
// lives (records are pooled, never freed); a record handed to OnEventUserLeave is already
// back in the pool and must not be kept.
class IClientKernelSink {
 public:
  virtual ~IClientKernelSink() = default;

  // A game server message (MAIN_GAME, MAIN_FRAME, MAIN_EXTRA); pData is null when there is
  // no payload. True when handled; otherwise the kernel handles frame and extension messages.
  virtual bool OnEventSocket(const CMD_Command& Command, const void* pData, WORD wDataSize) = 0;
  // The scene of the current game status (SUB_FRAME_SCENE).
  virtual bool OnEventGameScene(BYTE cbGameStatus, bool bLookonUser, const void* pBuffer,
                                WORD wDataSize) = 0;
  // Users of the table: entered (or replaced), left, score changed.
  virtual void OnEventUserEnter(tagUserData* pUserData, WORD wChairID, bool bLookonUser) = 0;
  virtual void OnEventUserLeave(tagUserData* pUserData, WORD wChairID, bool bLookonUser) = 0;
  virtual void OnEventUserScore(tagUserData* pUserData, WORD wChairID, bool bLookonUser) = 0;
  // A chat of a user at the table: pRecvUserData is null for a chat to all; the text is
  // terminated GB18030; bSystemMessage is always false from the kernel; wChairID is the
  // sender's chair (0 when the sender sits at none of chairs 0..2).
  virtual void OnUserChatMessage(tagUserData* pSendUserData, tagUserData* pRecvUserData,
                                 const char* pszChatMessage, std::uint32_t crColor,
                                 bool bSystemMessage, WORD wChairID, BYTE cbPhraseIndex) = 0;
  // A task event of the server (SUB_FRAME_TASK), handed on unchanged.
  virtual bool OnEventEventViewTask(const void* pData, WORD wDataSize) = 0;
  // A task message announced that the game's mission is completed.
  virtual void OnEventMissionDone() = 0;
  // A server message says the player cannot go on for lack of coins; cbReason is its code.
  virtual void OnNoGoldClose(BYTE cbReason) = 0;
};

// The kernel's channel: the room session.
class IRoomChannel {
 public:
  virtual ~IRoomChannel() = default;
  // An IPC message from the kernel to the room (main 1 sub 1: a request for the server).
  virtual bool SendIPCData(WORD wMainCmdID, WORD wSubCmdID, const void* pData, WORD wDataSize) = 0;
  // The player leaves: the room closes the session.
  virtual void CloseRoom() = 0;
};

class CClientKernel {
 public:
  CClientKernel();
  CClientKernel(IClientKernelSink* pGameClient, IRoomChannel* pRoomView);
  CClientKernel(const CClientKernel&) = delete;
  CClientKernel& operator=(const CClientKernel&) = delete;

  // ---- Virtual operations (this order is fixed) ----------------------------------------------
  virtual ~CClientKernel();
  // True when leaving needs no confirmation: looking on, no own record, the own status is
  // not playing, or the in-game mark is cleared.
  virtual bool GetExitFlags() const;
  virtual bool IsLookonMode() const { return m_bLookonMode; }
  virtual bool IsAllowLookon() const { return m_bAllowLookon; }
  virtual bool IsAllGlobalLookon() const { return m_bAllGlobalLookon; }
  // The configuration block from the kind id on (zero until configured).
  virtual const tagServerAttribute* GetServerAttribute() const { return &m_ServerAttribute; }
  // Whether the player lets others look on (never: SUB_FRAME_OPTION says 0).
  virtual bool IsAllowUserLookon() const { return m_bAllowUserLookon; }
  // Sends SUB_FRAME_LOOKON (user id, allow); nothing (false) in look-on mode.
  virtual bool AllowUserLookon(std::uint32_t dwUserID, bool bAllowLookon);
  virtual BYTE GetGameStatus() const { return m_cbGameStatus; }
  virtual void SetGameStatus(BYTE cbGameStatus) { m_cbGameStatus = cbGameStatus; }
  // The own record's chair, INVALID_CHAIR without an own record.
  virtual WORD GetMeChairID() const;
  virtual tagUserData* GetMeUserInfo() const { return m_pMeUserData; }
  // The record at a chair; null for a chair of MAX_CHAIR or more, or not below the count.
  virtual tagUserData* GetUserInfo(WORD wChairID) const;
  // Puts a record (or null) at a chair (same bounds; false outside); when it is the
  // player's, the own record, table and chair follow.
  virtual bool SetUserInfo(WORD wChairID, tagUserData* pUserData);
  virtual WORD GetTableID() const { return m_wTableID; }
  // No companion list here: nothing changes (false).
  virtual bool SetCompanion(tagUserData* pUserData, BYTE cbCompanion);
  // A request for the server (IPC 1/1 through the room); a payload above
  // IPC_SOCKET_PAYLOAD_MAX bytes, or a missing room, sends nothing (false).
  virtual bool SendSocketData(WORD wMainCmdID, WORD wSubCmdID);
  virtual bool SendSocketData(WORD wMainCmdID, WORD wSubCmdID, const void* pData, WORD wDataSize);
  // Any IPC message to the room.
  virtual bool SendProcessData(WORD wMainCmdID, WORD wSubCmdID);
  virtual bool SendProcessData(WORD wMainCmdID, WORD wSubCmdID, const void* pData, WORD wDataSize);
  // SUB_FRAME_READY under MAIN_FRAME.
  virtual bool SendUserReady();
  // A chat (CMD_FrameChat) from the own user: needs an own record and a text of at most
  // CHAT_TEXT_MAX bytes with its NUL. This one puts crColor in dwColor and always goes as
  // SUB_FRAME_CHAT; the other sends colour 0 and goes as SUB_FRAME_CHAT_FACE for a phrase.
  virtual bool SendChatMessage(std::uint32_t dwTargetUserID, const char* pszChatMessage,
                               std::uint32_t crColor, BYTE cbPhraseIndex);
  virtual bool SendChatMessage(std::uint32_t dwTargetUserID, const char* pszChatMessage,
                               BYTE cbPhraseIndex);
  // An IPC message from the room: by main code to the socket, config, user and control
  // handlers; false for another main code or a message its handler refuses (a refused game
  // message still answers true and clears the in-game mark).
  virtual bool OnChannelMessage(const IPC_Head* pHead, const void* pIPCBuffer, WORD wDataSize);
  // The active record with that user id, or null.
  virtual tagUserData* SearchUserItem(std::uint32_t dwUserID) const;
  // The index-th look-on record, or null.
  virtual tagUserData* EnumLookonUser(WORD wIndex) const;

  // ---- Wiring and other operations --------------------------------------------------------
  void SetGameClient(IClientKernelSink* pGameClient) { m_pGameClient = pGameClient; }
  void SetRoomView(IRoomChannel* pRoomView) { m_pRoomView = pRoomView; }
  // Asks the room to close the session.
  void SendGameClose();
  // Pools every record; look-on mode on, game status 1, no own record, table and chair none.
  void ResetClientKernel();

  // Kernel state, for the controller and tests.
  std::uint32_t GetUserID() const { return m_dwUserID; }
  WORD GetKindID() const { return m_wKindID; }
  WORD GetRoomKind() const { return m_wRoomKind; }
  WORD GetChairCount() const { return m_wChairCount; }
  const char* GetKindName() const { return m_szKindName; }
  const char* GetServerName() const { return m_szServerName; }
  bool IsInGame() const { return m_bInGame; }
  INT_PTR GetLookonCount() const { return m_LookonUsers.GetCount(); }
  const CFactoryTemplate<tagUserData>& GetUserFactory() const { return m_UserFactory; }

 protected:
  // IPC handlers by main code.
  bool OnIPCSocket(const IPC_Head* pHead, const void* pIPCBuffer, WORD wDataSize);
  bool OnIPCConfig(const IPC_Head* pHead, const void* pIPCBuffer, WORD wDataSize);
  bool OnIPCUser(const IPC_Head* pHead, const void* pIPCBuffer, WORD wDataSize);
  bool OnIPCControl(const IPC_Head* pHead, const void* pIPCBuffer, WORD wDataSize);

  // Game server messages the kernel reads itself.
  bool OnFrameMessage(WORD wSubCmdID, const void* pData, WORD wDataSize);
  bool OnExtraMessage(WORD wSubCmdID, const void* pData, WORD wDataSize);
  bool OnFrameChat(const void* pData, WORD wDataSize);
  // Flags of a server message: the task and no-gold handling.
  void OnServerMessageFlags(WORD wFlags, const char* pszText, const void* pRecord, WORD wDataSize);

  // Users.
  bool ActiveUserItem(const tagUserData& UserData);
  bool DeleteUserItem(std::uint32_t dwUserID);
  bool UpdateUserItem(std::uint32_t dwUserID, const tagUserScore& UserScore);
  bool UpdateUserItem(std::uint32_t dwUserID, BYTE cbUserStatus);
  // Takes a record off its chair and the look-on list (its own-record role too).
  void DetachUserItem(tagUserData* pUserData);
  bool IsMe(const tagUserData* pUserData) const {
    return pUserData != nullptr && pUserData->dwUserID == m_dwUserID;
  }
  void FollowMe(tagUserData* pUserData);
  void ForgetMe();
  // Other players are shown anonymously in this game kind and room kind.
  bool IsAnonymousKind() const;
  bool IsMemberHiddenKind() const;

 private:
  // From the configuration.
  std::uint32_t m_dwUserID = 0;
  WORD m_wTableID = INVALID_CHAIR;
  WORD m_wChairID = INVALID_CHAIR;
  WORD m_wKindID = 0;
  WORD m_wRoomKind = 0;
  WORD m_wChairCount = 0;  // 0 until configured, at most MAX_CHAIR
  char m_szKindName[32] = {};
  char m_szServerName[32] = {};
  tagServerAttribute m_ServerAttribute = {};

  // Game state.
  BYTE m_cbGameStatus = GAME_STATUS_FREE;
  bool m_bLookonMode = false;
  bool m_bAllowLookon = false;
  bool m_bAllowUserLookon = false;
  bool m_bAllGlobalLookon = false;
  bool m_bInGame = true;

  // Users.
  tagUserData* m_pMeUserData = nullptr;
  tagUserData* m_pChairUser[MAX_CHAIR] = {};
  CArrayTemplate<tagUserData*> m_LookonUsers;
  CFactoryTemplate<tagUserData> m_UserFactory;

  IClientKernelSink* m_pGameClient = nullptr;
  IRoomChannel* m_pRoomView = nullptr;
};
