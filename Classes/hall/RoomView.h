// The screen of one room: it connects to the room server chosen in the room list, logs on,
// keeps the room's users (CClientUserManager) and tables (CTableFrame, drawn by the table map),
// seats the player (automatically, or on the chair chosen on the map) and carries the game
// between the room server and the game client (the controller and its kernel, layers of this
// screen in the same process). It also shows the room server's system messages.
//
// Every record from the room server is size-checked before it is read; every table, chair,
// user id, index and count from the wire is checked against its bounds before it indexes
// anything, and a record that fails changes nothing. Requests that expect an answer (the
// room logon, a sit down) wait through the services' link with the request timeout.
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "client/ClientKernel.h"
#include "client/GameClientDlg.h"
#include "hall/ServerListManager.h"
#include "hall/TableFrame.h"
#include "hall/UserManager.h"
#include "net/facade/SocketVUZ.h"
#include "proto/CMD_Room.h"

// The search request of FindGameTable.
struct tagFindTable {
  bool bOneFree;      // a table with exactly one free chair
  bool bTwoFree;      // exactly two free
  bool bAllFree;      // all chairs free
  bool bPartlyTaken;  // at least one chair taken and one free
  bool bSkipLocked;   // skip locked tables
  unsigned short wStartTable;
  unsigned short wFoundTable;  // 0xFFFF when nothing was found
  unsigned short wFoundChair;
};

class CRoomView : public CNetworkLayer, public IRoomChannel, public IUserManagerSink {
 public:
  // ---- States ----
  static constexpr unsigned char kStateNone = 0;
  static constexpr unsigned char kStateConnecting = 1;
  static constexpr unsigned char kStateLogon = 3;
  static constexpr unsigned char kStateInfoDone = 4;
  static constexpr unsigned char kStateReady = 5;
  static constexpr unsigned char kStateClosed = 6;

  // ---- Places and identities ----
  static constexpr int kTagRoom = 6500;  // the room layer in its scene
  static constexpr int kTagGameClient = 1;
  static constexpr int kGameClientZOrder = 100;
  static constexpr int kTagTableMap = 2;
  static constexpr int kTableMapZOrder = 200;
  static constexpr int kBoxZOrder = 100;
  static constexpr int kErrorBoxZOrder = 1000;
  static constexpr int kTagErrorBox = 30;
  static constexpr int kTagExtraBox = 31;
  static constexpr int kTagBox = 32;
  static constexpr unsigned short kRoomListKind = 333;
  static constexpr unsigned short kFreeSeatServerID = 3000;  // seats may change while seated
  static constexpr float kCloseDelay = 0.1f;
  static constexpr std::size_t kMessageCount = 87;
  static constexpr std::size_t kMessage2Count = 27;
  static constexpr std::size_t kFormatCount = 25;
  static constexpr std::size_t kFormatTextSize = 128;

  // A new scene holding a new room screen for this room of the room list.
  static engine::RefPtr<engine::Scene> scene(unsigned short wKindID, unsigned short wServerID,
                                             unsigned short wServerType);
  static engine::RefPtr<CRoomView> create(unsigned short wKindID, unsigned short wServerID,
                                          unsigned short wServerType);
  unsigned short GetServerID() const { return m_wServerID; }
  ~CRoomView() override;

  // Where the room goes when it is left: the room list of a kind, and the logon screen.
  // Unset, the room list is the game hall's room list factory's and the logon screen CLogon.
  using SceneFactory = engine::RefPtr<engine::Scene> (*)(int nKindID);
  static void SetRoomListFactory(SceneFactory factory);
  static void SetLogonFactory(SceneFactory factory);

  // ---- Requests ----
  // State 1, closes an open connection, finds the room in the server list and connects to
  // its address for the network line. A room not in the list is not connected.
  void ConnectServer();
  void SendLogonGamePack();
  void SendSitDownPacket(unsigned short wTableID, unsigned short wChairID, const char* pszPassword);
  void SendStandUpPacket();
  void SendLeftGamePacket();
  void SendUserRulePacket();
  void SendData(unsigned short wMainCmdID, unsigned short wSubCmdID, void* pData,
                unsigned short wDataSize);

  // ---- Seating ----
  void OnBnClickedAutoSit();
  bool CanSitDownTable(unsigned short wTableID, unsigned short wChairID, bool bLookon,
                       bool bShowError);
  bool FindGameTable(tagFindTable& FindInfo);
  void PerformSitDownAction(unsigned short wTableID, unsigned short wChairID);

  // ---- The game client ----
  void StartGameClient();
  void CloseGameClient();
  void CloseRoom() override;
  void OnTimerCloseRoom(float dt);
  // An IPC message to the kernel, only while the game client runs.
  bool SendProcessData(unsigned short wMainCmdID, unsigned short wSubCmdID, const void* pData,
                       unsigned short wDataSize);
  // The kernel reaches the room: main 1 goes to OnIPCSocket, others are refused.
  bool SendIPCData(WORD wMainCmdID, WORD wSubCmdID, const void* pData, WORD wDataSize) override;
  bool OnIPCSocket(unsigned short wSubCmdID, const void* pData, unsigned short wDataSize);
  // The kernel's control messages: 1 the client is ready, 3 the player closes the game.
  bool OnIPCKernel(unsigned short wSubCmdID, const void* pData, unsigned short wDataSize);
  bool SendTableUser(IUserItem* pIUserItem);
  bool IPCSendGameInfo();
  bool IPCSendTableUsers();
  tagUserData* GetMeUserInfo() const;

  // ---- Network events ----
  bool OnEventTCPSocketRead(unsigned short wSocketID, unsigned short wMainCmdID,
                            unsigned short wSubCmdID, void* pData,
                            unsigned short wDataSize) override;
  bool OnEventTCPSocketLink(unsigned short wSocketID, int nErrorCode) override;
  bool OnEventTCPSocketShut(unsigned short wSocketID, unsigned char cbShutReason) override;
  bool OnSocketMainLogon(unsigned short wSubCmdID, const void* pData, unsigned short wDataSize);
  bool OnSocketMainUser(unsigned short wSubCmdID, const void* pData, unsigned short wDataSize);
  bool OnSocketMainInfo(unsigned short wSubCmdID, const void* pData, unsigned short wDataSize);
  bool OnSocketMainStatus(unsigned short wSubCmdID, const void* pData, unsigned short wDataSize);
  bool OnSocketMainSystem(unsigned short wSubCmdID, const void* pData, unsigned short wDataSize);
  bool OnSocketMainServerInfo(unsigned short wSubCmdID, const void* pData,
                              unsigned short wDataSize);
  bool OnSocketMainGameFrame(unsigned short wMainCmdID, unsigned short wSubCmdID, const void* pData,
                             unsigned short wDataSize);

  // ---- IUserManagerSink (nothing to do) ----
  void OnUserItemAcitve(IUserItem*) override {}
  void OnUserItemUpdate(IUserItem*) override {}
  void OnUserItemDelete(IUserItem*) override {}

  // ---- The message tables (built once, before any room opens) ----
  // The text of a sub 202 index: below 87 the first part, 201 to 226 the second; null else.
  static const char* MessageText(unsigned short wIndex);
  // A format of the table with up to three parameters: %d and %ld placeholders take the
  // parameters in order, those past the count print 0; null for an index outside the table.
  static bool FormatMessage(unsigned short wIndex, const std::int32_t lParam[3],
                            unsigned short wParamCount, char* pszText, std::size_t nTextSize);

  // ---- Screen ----
  void onEnter() override;
  void onExit() override;
  void update(float dt) override;

  // ---- State, for the screen's users and tests ----
  unsigned char GetRoomState() const { return m_cbRoomState; }
  bool IsAnonymous() const { return m_bAnonymous; }
  bool IsServerSeat() const { return m_bServerSeat; }
  bool IsQueueRoom() const { return m_bQueueRoom; }
  bool IsRoundFlag() const { return m_bRoundFlag; }
  bool IsClientStarted() const { return m_bClientStarted; }
  bool IsClosing() const { return m_bClosing; }
  unsigned short GetRoomServerType() const { return m_wRoomServerType; }
  unsigned short GetSearchTable() const { return m_wSearchTable; }
  unsigned short GetAskedTable() const { return m_wAskedTable; }
  unsigned short GetAskedChair() const { return m_wAskedChair; }
  IUserItem* GetOwnUserItem() const { return m_pOwnUserItem; }
  CListServer* GetRoomItem() const { return m_pRoomItem; }
  CClientUserManager& GetUserManager() { return m_UserManager; }
  CTableFrame& GetTableFrame() { return m_TableFrame; }
  CTableMapLayer* GetTableMap() const { return m_pTableMap; }
  CGameClientDlg* GetGameClientDlg() const { return m_pGameClientDlg; }
  CClientKernel* GetClientKernel() const { return m_pClientKernel.get(); }
  // The address the last ConnectServer chose (network byte order), 0 when none.
  std::uint32_t GetConnectAddr() const { return m_dwConnectAddr; }

 private:
  CRoomView(unsigned short wKindID, unsigned short wServerID, unsigned short wServerType);
  void Build();
  // The player's own record (null until it arrived).
  tagUserData* OwnData() const;
  bool IsOwnItem(const IUserItem* pItem) const {
    return pItem != nullptr && pItem == m_pOwnUserItem;
  }
  // The player's table, 0xFFFF when none.
  unsigned short OwnTable() const;
  void ShowBox(const std::string& strGbText, int nZOrder, int nTag, bool bCloseRoomOnOk);
  void ClearRequest();
  void UpdateOnLineCount();
  void ShowSystemMessage(const CMD_GR_MessageHead& Head, std::string strText,
                         const std::int32_t* pParams, unsigned short wParamCount);
  void OnUserCome(const void* pData, unsigned short wDataSize);
  void OnUserStatus(const void* pData, unsigned short wDataSize);
  void OnUserScore(const void* pData, unsigned short wDataSize);
  void OnUserRight(const void* pData, unsigned short wDataSize);
  void OnMemberOrder(const void* pData, unsigned short wDataSize);
  void OnSitFailed();
  void OnInvite(const void* pData, unsigned short wDataSize);
  void OnTableStatus(const void* pData, unsigned short wDataSize);
  // Places a user on the map at its seat (real tables and chairs only).
  void PlaceOnMap(IUserItem* pItem);
  void FreeOnMap(IUserItem* pItem, unsigned short wTableID, unsigned short wChairID);
  void SendUserStatusToClient(IUserItem* pItem, unsigned char cbStatus);
  void OnChooseChair(unsigned short wTableID, unsigned short wChairID);
  void OpenRoomList();
  void OpenLogon();
  // Sends leave-game (while playing) and stand-up when the player sits at a table; true when
  // the player was playing.
  bool LeaveTable();

  unsigned short m_wKindID;
  unsigned short m_wServerID;
  unsigned short m_wServerType;
  unsigned char m_cbRoomState = kStateNone;
  bool m_bAnonymous = false;
  bool m_bServerSeat = false;
  bool m_bQueueRoom = false;
  bool m_bRoundFlag = false;
  bool m_bClientStarted = false;
  bool m_bClosing = false;
  unsigned short m_wRoomServerType = 0;
  unsigned short m_wSearchTable = 0xFFFF;
  unsigned short m_wAskedTable = 0xFFFF;
  unsigned short m_wAskedChair = 0xFFFF;
  IUserItem* m_pOwnUserItem = nullptr;
  CListServer* m_pRoomItem = nullptr;
  tagGameKind m_RoomKind{};  // the room's kind record with the room information's first word
  CClientUserManager m_UserManager;
  CTableFrame m_TableFrame;
  CTableMapLayer* m_pTableMap = nullptr;
  CGameClientDlg* m_pGameClientDlg = nullptr;
  std::unique_ptr<CClientKernel> m_pClientKernel;
  std::uint32_t m_dwConnectAddr = 0;
  bool m_bMapDirty = false;
  bool m_bMapRebuild = false;
  std::vector<bool> m_DirtyTables;
};
