/*
 * Runs one game room: it connects to the room's server, keeps the users and tables as the server
 * reports them, seats the player and feeds the game client that lives as a child of the same
 * screen. Entering connects and logs on; when the server reports the logon finished, the player is
 * seated automatically, or the client starts at once if a seat is already known. Server messages
 * update the user manager and the table frame first, and what concerns the player's own table is
 * then passed to the client kernel by direct calls. The kernel's own messages return through
 * SendIPCData and go out on the room connection. A wanted seat is remembered until the server
 * answers, and 0xFFFF stands for no table or chair throughout. The ways out stand up from the
 * table, close the connection and replace the scene with the room list or the logon screen.
 */
#include "hall/RoomView.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "focus/Focus.h"
#include "hall/GameHall.h"
#include "hall/Logon.h"
#include "net/Digest.h"
#include "platform/MyPurchase.h"
#include "services/ServiceLink.h"
#include "shell/DeploymentConfig.h"
#include "shell/GlobalUnits.h"
#include "shell/MyMessageBox.h"
#include "shell/TextEncoding.h"
#include "texts/BuiltinTexts.h"

namespace {

// Process-wide replacements for the next scene. Null, or a factory that returns null, means the
// built-in hall or logon scene; see OpenRoomList and OpenLogon.
CRoomView::SceneFactory g_pRoomListFactory = nullptr;
CRoomView::SceneFactory g_pLogonFactory = nullptr;

// ---- The message tables ----------------------------------------------------------------------

#define ROOM_MSG_ROW(a, b, c, d, e, f, g, h, i, j)                                               \
  txt::ROOM_MSG_##a, txt::ROOM_MSG_##b, txt::ROOM_MSG_##c, txt::ROOM_MSG_##d, txt::ROOM_MSG_##e, \
      txt::ROOM_MSG_##f, txt::ROOM_MSG_##g, txt::ROOM_MSG_##h, txt::ROOM_MSG_##i,                \
      txt::ROOM_MSG_##j

// Eight rows of ten and seven single entries give the indexes 0 to 86. The server's message index
// picks an entry directly, so the order is part of the protocol.
const char* const kMessageTable[CRoomView::kMessageCount] = {
    ROOM_MSG_ROW(000, 001, 002, 003, 004, 005, 006, 007, 008, 009),
    ROOM_MSG_ROW(010, 011, 012, 013, 014, 015, 016, 017, 018, 019),
    ROOM_MSG_ROW(020, 021, 022, 023, 024, 025, 026, 027, 028, 029),
    ROOM_MSG_ROW(030, 031, 032, 033, 034, 035, 036, 037, 038, 039),
    ROOM_MSG_ROW(040, 041, 042, 043, 044, 045, 046, 047, 048, 049),
    ROOM_MSG_ROW(050, 051, 052, 053, 054, 055, 056, 057, 058, 059),
    ROOM_MSG_ROW(060, 061, 062, 063, 064, 065, 066, 067, 068, 069),
    ROOM_MSG_ROW(070, 071, 072, 073, 074, 075, 076, 077, 078, 079),
    txt::ROOM_MSG_080,
    txt::ROOM_MSG_081,
    txt::ROOM_MSG_082,
    txt::ROOM_MSG_083,
    txt::ROOM_MSG_084,
    txt::ROOM_MSG_085,
    txt::ROOM_MSG_086,
};
#undef ROOM_MSG_ROW

// Entries 0 to 26; MessageText takes 200 off the server's index, so 201 picks entry 1 and 226
// picks entry 26.
const char* const kMessageTable2[CRoomView::kMessage2Count] = {
    txt::ROOM_MSG2_00, txt::ROOM_MSG2_01, txt::ROOM_MSG2_02, txt::ROOM_MSG2_03, txt::ROOM_MSG2_04,
    txt::ROOM_MSG2_05, txt::ROOM_MSG2_06, txt::ROOM_MSG2_07, txt::ROOM_MSG2_08, txt::ROOM_MSG2_09,
    txt::ROOM_MSG2_10, txt::ROOM_MSG2_11, txt::ROOM_MSG2_12, txt::ROOM_MSG2_13, txt::ROOM_MSG2_14,
    txt::ROOM_MSG2_15, txt::ROOM_MSG2_16, txt::ROOM_MSG2_17, txt::ROOM_MSG2_18, txt::ROOM_MSG2_19,
    txt::ROOM_MSG2_20, txt::ROOM_MSG2_21, txt::ROOM_MSG2_22, txt::ROOM_MSG2_23, txt::ROOM_MSG2_24,
    txt::ROOM_MSG2_25, txt::ROOM_MSG2_26,
};

// Indexes 0 to 24, read by FormatMessage, which understands only %d, %ld and %%. A new text has to
// keep to those.
const char* const kFormatTable[CRoomView::kFormatCount] = {
    txt::ROOM_FMT_00, txt::ROOM_FMT_01, txt::ROOM_FMT_02, txt::ROOM_FMT_03, txt::ROOM_FMT_04,
    txt::ROOM_FMT_05, txt::ROOM_FMT_06, txt::ROOM_FMT_07, txt::ROOM_FMT_08, txt::ROOM_FMT_09,
    txt::ROOM_FMT_10, txt::ROOM_FMT_11, txt::ROOM_FMT_12, txt::ROOM_FMT_13, txt::ROOM_FMT_14,
    txt::ROOM_FMT_15, txt::ROOM_FMT_16, txt::ROOM_FMT_17, txt::ROOM_FMT_18, txt::ROOM_FMT_19,
    txt::ROOM_FMT_20, txt::ROOM_FMT_21, txt::ROOM_FMT_22, txt::ROOM_FMT_23, txt::ROOM_FMT_24,
};

// Replaces the first occurrence of `what` in `text`.
void ReplaceFirst(std::string& text, const std::string& what, const std::string& with) {
  // An empty search text would be found at position 0 and push `with` in front of every message.
  if (what.empty()) return;
  const std::size_t at = text.find(what);
  if (at != std::string::npos) text.replace(at, what.size(), with);
}

bool Contains(const std::string& text, const char* part) {
  return text.find(part) != std::string::npos;
}

bool IsOfficial(std::uint32_t dwUserID) {
  // The count is kept apart from the array, so the smaller of count and capacity limits the scan.
  const int n = std::min(g_GlobalUnits.m_nPlazaCount, kPlazaUserIdCapacity);
  for (int i = 0; i < n; ++i) {
    if (g_GlobalUnits.m_dwPlazaUserID[i] == dwUserID) return true;
  }
  return false;
}

}  // namespace

// ---- The tables -------------------------------------------------------------------------------

const char* CRoomView::MessageText(unsigned short wIndex) {
  // Two ranges are valid, 0 to 86 and 201 to 226. Everything between and above gives null, which
  // the caller takes as "show nothing".
  if (wIndex < kMessageCount) return kMessageTable[wIndex];
  if (wIndex >= 201 && wIndex <= 226) return kMessageTable2[wIndex - 200];
  return nullptr;
}

// With the format "%d of %ld %%" and the parameters 5 and 7 the result is "5 of 7 %"; a third %d
// would print 0. Returns false for an unusable buffer or an unknown format, and true even when the
// text had to be cut to the buffer.
bool CRoomView::FormatMessage(unsigned short wIndex, const std::int32_t lParam[3],
                              unsigned short wParamCount, char* pszText, std::size_t nTextSize) {
  if (pszText == nullptr || nTextSize == 0) return false;
  // Emptied before the index is checked, so an unknown format leaves an empty string and not old
  // contents.
  pszText[0] = 0;
  if (wIndex >= kFormatCount) return false;
  // Our own walk over the format: only %d, %ld and %% are placeholders, and each takes the
  // next parameter of the message or 0, so nothing is ever read that was not passed.
  std::string out;
  unsigned short wUsed = 0;
  for (const char* p = kFormatTable[wIndex]; *p != 0; ++p) {
    if (*p != '%') {
      out.push_back(*p);
      continue;
    }
    const char* q = p + 1;
    if (*q == '%') {
      out.push_back('%');
      p = q;
      continue;
    }
    // The "l" is optional and makes no difference: the value is a long either way.
    if (*q == 'l') ++q;
    if (*q != 'd') {
      // Anything else after the percent sign is not a placeholder. Only the sign is copied and the
      // walk goes on behind it, so "%s" comes out as "%s" and a sign at the very end stands for
      // itself.
      out.push_back(*p);
      continue;
    }
    // Two limits: the count the message states and the three elements the array really has.
    const long value = wUsed < wParamCount && wUsed < 3 ? lParam[wUsed] : 0;
    ++wUsed;
    out += std::to_string(value);
    // Moves to the "d", so that the loop's step continues behind the placeholder.
    p = q;
  }
  std::snprintf(pszText, nTextSize, "%s", out.c_str());
  return true;
}

// ---- Creation -------------------------------------------------------------------------------

engine::RefPtr<engine::Scene> CRoomView::scene(unsigned short wKindID, unsigned short wServerID,
                                               unsigned short wServerType) {
  engine::RefPtr<engine::Scene> scene = engine::Scene::create();
  scene->addChild(create(wKindID, wServerID, wServerType), 0, kTagRoom);
  return scene;
}

engine::RefPtr<CRoomView> CRoomView::create(unsigned short wKindID, unsigned short wServerID,
                                            unsigned short wServerType) {
  engine::RefPtr<CRoomView> room = new CRoomView(wKindID, wServerID, wServerType);
  room->Build();
  return room;
}

void CRoomView::SetRoomListFactory(SceneFactory factory) { g_pRoomListFactory = factory; }

void CRoomView::SetLogonFactory(SceneFactory factory) { g_pLogonFactory = factory; }

CRoomView::CRoomView(unsigned short wKindID, unsigned short wServerID, unsigned short wServerType)
    : m_wKindID(wKindID), m_wServerID(wServerID), m_wServerType(wServerType) {}

CRoomView::~CRoomView() {
  // The kernel goes with the screen; the controller (a child) must not reach it any more.
  if (m_pGameClientDlg != nullptr) m_pGameClientDlg->SetClientKernel(nullptr);
  // The listener captures this screen, so it is taken away before the members start to go.
  m_TableFrame.SetUpdateListener({});
}

void CRoomView::Build() {
  m_UserManager.SetUserManagerSink(this);
  // The game controller in online mode with its kernel, held from the start.
  engine::RefPtr<CGameClientDlg> dlg = CGameClientDlg::create(true);
  // The screen owns the kernel and the controller gets a plain pointer to it. The kernel in turn
  // gets the controller and this screen, its channel for outgoing messages.
  m_pClientKernel = std::make_unique<CClientKernel>(dlg.get(), this);
  dlg->SetClientKernel(m_pClientKernel.get());
  addChild(dlg, kGameClientZOrder, kTagGameClient);
  m_pGameClientDlg = dlg;
  // The table map above it until the game client starts.
  engine::RefPtr<CTableMapLayer> map = CTableMapLayer::create(
      m_TableFrame, [this](unsigned short t, unsigned short c) { OnChooseChair(t, c); });
  map->SetOwnUserID(g_GlobalUnits.m_GlobalUserData.dwUserID);
  map->SetBackHandler([this] { CloseRoom(); });
  addChild(map, kTableMapZOrder, kTagTableMap);
  m_pTableMap = map;
  // The map follows the frame once a frame, not once a message.
  m_TableFrame.SetUpdateListener([this](unsigned short wTableID) {
    // 0xFFFF reports a change of the whole frame. The marks are resized to the new table count and
    // cleared, since a rebuild covers every table.
    if (wTableID == 0xFFFF) {
      m_bMapRebuild = true;
      m_DirtyTables.assign(m_TableFrame.GetTableCount(), false);
    } else if (wTableID < m_DirtyTables.size()) {
      // Ten messages about one table within a frame set the same mark, and update refreshes that
      // table once.
      m_DirtyTables[wTableID] = true;
    }
    m_bMapDirty = true;
  });
}

// ---- Screen life ------------------------------------------------------------------------------

void CRoomView::onEnter() {
  CNetworkLayer::onEnter();
  // update brings the map up to date; without the schedule the marks set by the listener would
  // never be drawn.
  scheduleUpdate();
  if (m_pGameClientDlg != nullptr) m_pGameClientDlg->SetServerType(m_wServerType);
  // When the room is not in the list, ConnectServer leaves m_pRoomItem null and the logon packet
  // after it is not sent.
  ConnectServer();
  SendLogonGamePack();
}

void CRoomView::onExit() {
  // A delayed close still waiting must not fire for a screen that has already left.
  unschedule("RoomView.close");
  GetServiceLink().KillHandler(this);
  TCPSocketkillHandler();
  CNetworkLayer::onExit();
}

void CRoomView::update(float) {
  if (!m_bMapDirty || m_pTableMap == nullptr) return;
  // Lowered before the work, so that a change reported while the map is being drawn is picked up
  // in the next frame.
  m_bMapDirty = false;
  if (m_bMapRebuild) {
    m_bMapRebuild = false;
    m_pTableMap->Rebuild();
    // The rebuild has just drawn all tables, so the single marks are spent.
    std::fill(m_DirtyTables.begin(), m_DirtyTables.end(), false);
    // The rebuilt map takes the focus only while it is the visible part of the screen; once the
    // game client has started it stays passive.
    m_pTableMap->SetFocusActive(!m_bClientStarted && m_pTableMap->isVisible());
    return;
  }
  for (unsigned short t = 0; t < m_DirtyTables.size(); ++t) {
    if (!m_DirtyTables[t]) continue;
    m_DirtyTables[t] = false;
    m_pTableMap->RefreshTable(t);
  }
}

// ---- Requests ---------------------------------------------------------------------------------

void CRoomView::ConnectServer() {
  m_cbRoomState = kStateConnecting;
  // One connection serves the whole process, so whatever is still open, such as the logon
  // connection, is closed first.
  if (TCPSocketIsConnected()) GetServiceLink().Close();
  m_pRoomItem = GetServerListManager().SearchServerItem(m_wKindID, m_wServerID);
  if (m_pRoomItem == nullptr) {
    engine::log("CRoomView: room %u of kind %u is not in the server list", m_wServerID, m_wKindID);
    return;
  }
  const tagGameServer& server = m_pRoomItem->GetItemInfo();
  std::uint32_t dwAddr = 0;
  // Each game server can have two addresses. Types 1 and 3 prefer dwServerAddr and type 2 prefers
  // dwServerAddrEx; an address of 0 falls back to the other one. With type 2, dwServerAddrEx 0 and
  // dwServerAddr set, dwServerAddr is used. Any other type leaves the address 0.
  switch (g_GlobalUnits.m_wNetworkType.load()) {
    case 1:
    case 3:
      dwAddr = server.dwServerAddr != 0 ? server.dwServerAddr : server.dwServerAddrEx;
      break;
    case 2:
      dwAddr = server.dwServerAddrEx != 0 ? server.dwServerAddrEx : server.dwServerAddr;
      break;
    default:
      break;
  }
  m_dwConnectAddr = dwAddr;
  GetServiceLink().ConnectServer(this, dwAddr, server.wServerPort);
}

void CRoomView::SendLogonGamePack() {
  if (m_pRoomItem == nullptr) return;  // nothing is connected
  const tagGlobalUserData& user = g_GlobalUnits.m_GlobalUserData;
  CMD_GR_LogonByUserID logon;
  std::memset(&logon, 0, sizeof(logon));
  logon.dwUserID = user.dwUserID;
  // Works on a copy so that its last byte can be made zero: the digest reads a C string, and the
  // global record stays as it is.
  char szPassword[sizeof(user.szPassword)];
  std::memcpy(szPassword, user.szPassword, sizeof(szPassword));
  szPassword[sizeof(szPassword) - 1] = 0;
  CMD5Encrypt::EncryptData(szPassword, logon.szPassword);
  logon.DeviceDescribe.wDataSize = sizeof(tagDeviceInfo);
  logon.DeviceDescribe.wDataDescribe = kDeviceInfoItemKind;
  // The same three-part device item as in the logon request, made from the same device id.
  logon.DeviceInfo = CLogon::DeviceInfo(MyPurchase::sharedPurchase()->getDeviceImei());
  GetServiceLink().Send(MDM_GR_LOGON, SUB_GR_LOGON_USERID, &logon, sizeof(logon));
}

void CRoomView::SendSitDownPacket(unsigned short wTableID, unsigned short wChairID,
                                  const char* pszPassword) {
  CMD_GR_UserSitReq request;
  std::memset(&request, 0, sizeof(request));
  request.wTableID = wTableID;
  request.wChairID = wChairID;
  // The request has a variable length. The password "1234" gives cbPassLen 5, its zero included,
  // and the packet is the head plus 5 bytes; without a password only the head goes out. One byte
  // of the field is kept back, so the zero from the memset always ends a long password.
  if (pszPassword != nullptr && pszPassword[0] != 0) {
    const std::size_t len = strnlen(pszPassword, kRoomMaxTablePassword - 1);
    std::memcpy(request.szTablePass, pszPassword, len);
    request.cbPassLen = static_cast<uint8_t>(len + 1);
  }
  // Sent with Send, as the room logon is, because an answer is expected: ClearRequest and the
  // status handler report it with Answered. Requests nobody waits for go out with Post.
  GetServiceLink().Send(MDM_GR_USER, SUB_GR_USER_SIT_REQ, &request,
                        static_cast<uint16_t>(kUserSitReqHead + request.cbPassLen));
}

void CRoomView::SendStandUpPacket() {
  GetServiceLink().Post(MDM_GR_USER, SUB_GR_USER_STANDUP_REQ, nullptr, 0);
}

void CRoomView::SendLeftGamePacket() {
  GetServiceLink().Post(MDM_GR_USER, SUB_GR_USER_LEFT_GAME_REQ, nullptr, 0);
}

void CRoomView::SendUserRulePacket() {
  CMD_GR_UserRule rule;
  std::memset(&rule, 0, sizeof(rule));
  // The widest limits, 2147483647 and -2147483647, so the rule shuts out practically no score. The
  // password field carries the player's own password.
  rule.lMaxScore = 0x7FFFFFFF;
  rule.lLessScore = static_cast<int32_t>(0x80000001u);
  wire::SetFieldText(rule.szPassword, wire::FieldText(g_GlobalUnits.m_GlobalUserData.szPassword));
  GetServiceLink().Post(MDM_GR_USER, SUB_GR_USER_RULE, &rule, sizeof(rule));
}

void CRoomView::SendData(unsigned short wMainCmdID, unsigned short wSubCmdID, void* pData,
                         unsigned short wDataSize) {
  TCPSocketSendData(wMainCmdID, wSubCmdID, pData, wDataSize);
}

// ---- Helpers ----------------------------------------------------------------------------------

tagUserData* CRoomView::OwnData() const {
  // Null until the player's own record has arrived and again after the server has removed it, so
  // callers have to check.
  return m_pOwnUserItem != nullptr ? m_pOwnUserItem->GetUserData() : nullptr;
}

tagUserData* CRoomView::GetMeUserInfo() const { return OwnData(); }

unsigned short CRoomView::OwnTable() const {
  const tagUserData* pMe = OwnData();
  // 0xFFFF covers two cases, a player without a seat and a player whose record is not there yet.
  return pMe != nullptr ? pMe->wTableID : 0xFFFF;
}

void CRoomView::ShowBox(const std::string& strGbText, int nZOrder, int nTag, bool bCloseRoomOnOk) {
  engine::RefPtr<MyMessageBox> box = MyMessageBox::create();
  // Only a box that closes the room gets a target; the OK of the others calls nothing here.
  box->Parameter(MyMessageBox::kTypeOk, GbToDisplay(strGbText), bCloseRoomOnOk ? this : nullptr,
                 bCloseRoomOnOk ? engine::callfuncSelector(&CRoomView::CloseRoom) : nullptr,
                 nullptr);
  addChild(box, nZOrder, nTag);
}

// Both members at 0xFFFF mean that no seat is being asked for; while either is set, automatic
// seating and a click on a chair are turned down.
void CRoomView::ClearRequest() {
  m_wAskedTable = 0xFFFF;
  m_wAskedChair = 0xFFFF;
  GetServiceLink().Answered();
}

void CRoomView::UpdateOnLineCount() {
  if (m_pRoomItem != nullptr)
    GetServerListManager().UpdateGameServerOnLine(m_pRoomItem, m_UserManager.GetOnLineCount());
}

void CRoomView::PlaceOnMap(IUserItem* pItem) {
  const tagUserData* pData = pItem->GetUserData();
  // Uses the seat in the user's record, so the record must be updated before this call.
  m_TableFrame.SetUserInfo(pData->wTableID, pData->wChairID, pItem);
}

void CRoomView::FreeOnMap(IUserItem* pItem, unsigned short wTableID, unsigned short wChairID) {
  // Clears the chair only if this very user is on it. Someone who has taken the seat meanwhile
  // stays.
  if (m_TableFrame.GetUserInfo(wTableID, wChairID) == pItem)
    m_TableFrame.SetUserInfo(wTableID, wChairID, nullptr);
}

void CRoomView::SendUserStatusToClient(IUserItem* pItem, unsigned char cbStatus) {
  IPC_UserStatus status{};
  status.dwUserID = pItem->GetUserID();
  status.cbUserStatus = cbStatus;
  SendProcessData(IPC_MAIN_USER, IPC_SUB_USER_STATUS, &status, sizeof(status));
}

// ---- Network events ---------------------------------------------------------------------------

bool CRoomView::OnEventTCPSocketRead(unsigned short, unsigned short wMainCmdID,
                                     unsigned short wSubCmdID, void* pData,
                                     unsigned short wDataSize) {
  // A null pointer counts as an empty record whatever size came with it, so the size checks of the
  // readers refuse it.
  if (pData == nullptr) wDataSize = 0;
  switch (wMainCmdID) {
    case MDM_GR_LOGON_REPLY:
      OnSocketMainLogon(wSubCmdID, pData, wDataSize);
      break;
    case MDM_GR_USER:
      OnSocketMainUser(wSubCmdID, pData, wDataSize);
      break;
    case MDM_GR_INFO:
      OnSocketMainInfo(wSubCmdID, pData, wDataSize);
      break;
    case MDM_GR_STATUS:
      OnSocketMainStatus(wSubCmdID, pData, wDataSize);
      break;
    case MDM_GR_SYSTEM:
      OnSocketMainSystem(wSubCmdID, pData, wDataSize);
      break;
    case MDM_GR_SERVER_INFO:
      OnSocketMainServerInfo(wSubCmdID, pData, wDataSize);
      break;
    case MAIN_GAME:
    case MAIN_FRAME:
    case MAIN_EXTRA:
      OnSocketMainGameFrame(wMainCmdID, wSubCmdID, pData, wDataSize);
      break;
    default:
      break;  // channel status (0xFFFF) and anything else
  }
  return true;
}

bool CRoomView::OnEventTCPSocketLink(unsigned short, int) { return true; }

bool CRoomView::OnEventTCPSocketShut(unsigned short, unsigned char) {
  // A lost connection ends the room: the state changes first, which stops further seating, and
  // then the logon screen opens.
  m_cbRoomState = kStateClosed;
  CloseGameClient();
  return true;
}

bool CRoomView::OnSocketMainLogon(unsigned short wSubCmdID, const void* pData,
                                  unsigned short wDataSize) {
  switch (wSubCmdID) {
    case SUB_GR_LOGON_SUCCESS:
      m_cbRoomState = kStateLogon;
      return true;
    case SUB_GR_LOGON_ERROR: {
      CMD_GR_LogonError error;
      if (!wire::ReadAtLeast(pData, wDataSize, error)) return false;
      // The refusal is also the answer to the room logon, which was sent with Send.
      GetServiceLink().Answered();
      // The text runs to the end of the record; it is taken up to its zero, never past.
      const char* pText = static_cast<const char*>(pData) + sizeof(error);
      // The limit is what is left behind the fixed part: a record 20 bytes longer than
      // sizeof(error) gives at most 20 characters, with or without a closing zero.
      const std::size_t nText = strnlen(pText, wDataSize - sizeof(error));
      engine::RefPtr<MyMessageBox> box = MyMessageBox::create();
      // OK on this box leaves for the logon screen through CloseGameClient.
      box->Parameter(MyMessageBox::kTypeOk, GbToDisplay(std::string(pText, nText)), this,
                     engine::callfuncSelector(&CRoomView::CloseGameClient), nullptr);
      addChild(box, kErrorBoxZOrder, kTagErrorBox);
      m_cbRoomState = kStateClosed;
      GetServiceLink().Close();
      // Two of the codes add a box of their own under another tag; its OK does not leave the room.
      if (error.lErrorCode == kRoomLogonErrorPenalty)
        ShowBox(txt::ROOM_ERR_PENALTY, kBoxZOrder, kTagExtraBox, false);
      else if (error.lErrorCode == kRoomLogonErrorTooSoon)
        ShowBox(txt::ROOM_ERR_TOO_SOON, kBoxZOrder, kTagExtraBox, false);
      return true;
    }
    case SUB_GR_LOGON_FINISH: {
      GetServiceLink().Answered();
      // Must come before the seating below, because OnBnClickedAutoSit and CanSitDownTable turn
      // everything down in any other state.
      m_cbRoomState = kStateReady;
      SendUserRulePacket();
      // A player the server still holds at a table has got that seat with the user records by now,
      // so the client starts there and no new seat is looked for.
      if (OwnTable() == 0xFFFF) {
        OnBnClickedAutoSit();
      } else {
        StartGameClient();
      }
      return true;
    }
    default:
      return false;
  }
}

bool CRoomView::OnSocketMainUser(unsigned short wSubCmdID, const void* pData,
                                 unsigned short wDataSize) {
  // True means that the message number is known, even when its record was too short and changed
  // nothing.
  switch (wSubCmdID) {
    case SUB_GR_USER_COME:
      OnUserCome(pData, wDataSize);
      return true;
    case SUB_GR_USER_STATUS:
      OnUserStatus(pData, wDataSize);
      return true;
    case SUB_GR_USER_SCORE:
      OnUserScore(pData, wDataSize);
      return true;
    case SUB_GR_USER_RIGHT:
      OnUserRight(pData, wDataSize);
      return true;
    case SUB_GR_MEMBER_ORDER:
      OnMemberOrder(pData, wDataSize);
      return true;
    case SUB_GR_SIT_FAILED:
    case SUB_GR_SIT_FAILED_EX:
      OnSitFailed();
      return true;
    case SUB_GR_USER_INVITE:
      OnInvite(pData, wDataSize);
      return true;
    case 110:
    case 111:
    case 200:
    case 201:
    case 204:
    case 206:
    case 208:
    case 210:
    case 212:
    case 214:
    case 216:
    case 220:
    case 222:
    case 224:
    case 226:
    case 231:
    case 233:
    case 252:
    case 253:
    case 557:
      return true;  // GM commands, chat, whisper, team and match messages
    default:
      return false;
  }
}

void CRoomView::OnUserCome(const void* pData, unsigned short wDataSize) {
  tagUserData data;
  const std::uint32_t dwOwnID = g_GlobalUnits.m_GlobalUserData.dwUserID;
  if (!ReadUserCome(pData, wDataSize, dwOwnID, m_bAnonymous, data)) return;
  // A user already known keeps the existing record; the repeated message only refreshes the online
  // count.
  IUserItem* pItem = m_UserManager.SearchUserByUserID(data.dwUserID);
  if (pItem == nullptr) {
    pItem = m_UserManager.ActiveUserItem(data);
    if (pItem == nullptr) return;
    // The player's own item is the record of the logged-on user id.
    if (m_pOwnUserItem == nullptr && data.dwUserID == dwOwnID) {
      m_pOwnUserItem = pItem;
      if (m_TableFrame.GetChairCount() <= 8) m_TableFrame.ShowUserInfo(true);
    }
    const BYTE cbStatus = pItem->GetUserData()->cbUserStatus;
    // Users without a seat stay off the map. So does a looker-on, whose table and chair are those
    // of the player being watched: placing it would push that player off the chair.
    if (cbStatus != US_NULL && cbStatus != US_FREE && cbStatus != US_LOOKON && cbStatus != 7)
      PlaceOnMap(pItem);
  }
  UpdateOnLineCount();
}

// Moves a user from the old state to the new one in a fixed order: leave the old chair, update the
// record, take the new chair, then tell the client. The client hears of a user's full record
// before the status, so it knows the user the status speaks of.
void CRoomView::OnUserStatus(const void* pData, unsigned short wDataSize) {
  CMD_GR_UserStatus msg;
  if (!wire::ReadAtLeast(pData, wDataSize, msg)) return;
  IUserItem* pItem = m_UserManager.SearchUserByUserID(msg.dwUserID);
  if (pItem == nullptr) return;
  tagUserData* pData2 = pItem->GetUserData();
  // Copied now because the update below overwrites them in the same record.
  const unsigned short wOldTable = pData2->wTableID, wOldChair = pData2->wChairID;
  const unsigned char cbOldStatus = pData2->cbUserStatus;
  const tagUserStatus& now = msg.UserStatus;
  // A seat outside the room's tables and chairs changes nothing.
  if (now.wTableID != 0xFFFF && (now.wTableID >= m_TableFrame.GetTableCount() ||
                                 now.wChairID >= m_TableFrame.GetChairCount()))
    return;
  const bool bSeatChanged = wOldTable != now.wTableID || wOldChair != now.wChairID;
  const bool bMe = IsOwnItem(pItem);
  // The player's table before the change. It is asked again after the update, since the change may
  // be the player's own.
  const unsigned short wMeTable = OwnTable();

  if (wOldTable != 0xFFFF && bSeatChanged) FreeOnMap(pItem, wOldTable, wOldChair);
  // In a room where the server gives out the seats, the seat it reports becomes the asked one, so
  // the comparison further down finds a match and clears the request.
  if (m_bServerSeat && now.cbUserStatus == US_SIT && bMe) {
    m_wAskedTable = now.wTableID;
    m_wAskedChair = now.wChairID;
  }
  if (now.cbUserStatus == US_NULL) {
    // The client is told while the item still exists, and only about someone at the player's own
    // table.
    if (wMeTable != 0xFFFF && wOldTable == wMeTable) SendUserStatusToClient(pItem, US_NULL);
    // The map lets go of the item before its record is cleared.
    FreeOnMap(pItem, wOldTable, wOldChair);
    if (bMe) {
      // Nor may the seat the player asked for keep pointing at it.
      FreeOnMap(pItem, m_wAskedTable, m_wAskedChair);
      ClearRequest();
      // Forgotten before the item is deleted, so OwnData cannot return a record that is gone.
      m_pOwnUserItem = nullptr;
    }
    m_UserManager.DeleteUserItem(pItem);
    UpdateOnLineCount();
    return;
  }
  m_UserManager.UpdateUserItemStatus(pItem, &now);
  if (now.wTableID != 0xFFFF && bSeatChanged) {
    if (now.cbUserStatus != US_LOOKON) PlaceOnMap(pItem);
    // Someone new at the player's table: the client needs the whole record, not only the status.
    if (!bMe && wMeTable != 0xFFFF && now.wTableID == wMeTable) SendTableUser(pItem);
  } else if (!bSeatChanged && now.cbUserStatus != US_LOOKON) {
    // Same chair, other status: nothing moves on the map, but the table is drawn again.
    m_TableFrame.UpdateTableView(now.wTableID, false);
  }
  const unsigned short wMeTableNow = OwnTable();
  // The old table counts as well as the new one. With the player at table 5, a user going from
  // table 5 to 0xFFFF is still reported, and so the client learns that the chair is empty.
  if (bMe || (wMeTableNow != 0xFFFF && (wMeTableNow == now.wTableID || wMeTableNow == wOldTable)))
    SendUserStatusToClient(pItem, now.cbUserStatus);
  const tagUserData* pMe = OwnData();
  // The player is looking on at exactly this chair and its user goes from free to playing. The
  // client is told that the player is free and is then started again, which sends it the room and
  // the table's users afresh.
  if (now.cbUserStatus == US_PLAY && cbOldStatus == US_FREE && pMe != nullptr &&
      pMe->cbUserStatus == US_LOOKON && pMe->wTableID == now.wTableID &&
      pMe->wChairID == now.wChairID) {
    SendUserStatusToClient(m_pOwnUserItem, US_FREE);
    StartGameClient();
  }
  if (bMe) {
    // Any new seat of the player answers its sit request (the server may choose another).
    if (bSeatChanged) GetServiceLink().Answered();
    if (m_wAskedTable == now.wTableID && m_wAskedChair == now.wChairID) ClearRequest();
    // Runs for every new seat of the player, also when the client is already up, because a new
    // table means new table data and other users.
    if (bSeatChanged && now.wTableID != 0xFFFF) StartGameClient();
  }
}

void CRoomView::OnUserScore(const void* pData, unsigned short wDataSize) {
  CMD_GR_UserScore msg;
  if (!wire::ReadAtLeast(pData, wDataSize, msg)) return;
  IUserItem* pItem = m_UserManager.SearchUserByUserID(msg.dwUserID);
  if (pItem == nullptr) return;
  const bool bMe = IsOwnItem(pItem);
  // A room that hides its users drops the scores of everyone but the player.
  if (m_bAnonymous && !bMe) return;
  tagUserData* pUser = pItem->GetUserData();
  pUser->lScoreWord = msg.lScoreWord;
  pUser->lGold = msg.UserScore.lGold;
  pUser->lBankGold = msg.UserScore.lBankGold;
  for (int i = 0; i < 3; ++i) pUser->lCoupon[i] = msg.lCoupon[i];
  pUser->lCardScore = msg.lCardScore;
  m_UserManager.UpdateUserItemScore(pItem, &msg.UserScore);
  if (bMe) {
    // The global record outlives the room, so the player's own amounts are copied there as well.
    tagGlobalUserData& user = g_GlobalUnits.m_GlobalUserData;
    user.lGold = pUser->lGold;
    user.lBankGold = pUser->lBankGold;
    for (int i = 0; i < 3; ++i) user.lCoupon[i] = pUser->lCoupon[i];
  }
  const unsigned short wMeTable = OwnTable();
  // The client follows only the player's table; scores from other tables stop here.
  if (wMeTable != 0xFFFF && pUser->wTableID == wMeTable) {
    IPC_UserScore score{};
    score.lScoreWord = pUser->lScoreWord;
    score.dwUserID = pUser->dwUserID;
    score.UserScore = msg.UserScore;
    // The coupons come from the message's own array and replace those copied with UserScore.
    for (int i = 0; i < 3; ++i) score.UserScore.lCoupon[i] = pUser->lCoupon[i];
    score.lCardScore = pUser->lCardScore;
    SendProcessData(IPC_MAIN_USER, IPC_SUB_USER_SCORE, &score, sizeof(score));
  }
}

void CRoomView::OnUserRight(const void* pData, unsigned short wDataSize) {
  CMD_GR_UserRight msg;
  if (!wire::ReadExact(pData, wDataSize, msg)) return;
  IUserItem* pItem = m_UserManager.SearchUserByUserID(msg.dwUserID);
  if (pItem == nullptr) return;
  pItem->GetUserData()->dwReserved3 = msg.dwUserRight;
}

void CRoomView::OnMemberOrder(const void* pData, unsigned short wDataSize) {
  CMD_GR_MemberOrder msg;
  if (!wire::ReadExact(pData, wDataSize, msg)) return;
  IUserItem* pItem = m_UserManager.SearchUserByUserID(msg.dwUserID);
  if (pItem == nullptr) return;
  tagUserData* pUser = pItem->GetUserData();
  pUser->cbMemberOrder = msg.cbMemberOrder;
  // Kept in step with the global record, which is used beyond this room.
  if (IsOwnItem(pItem)) g_GlobalUnits.m_GlobalUserData.cbMemberOrder = msg.cbMemberOrder;
  const unsigned short wMeTable = OwnTable();
  if (wMeTable != 0xFFFF && pUser->wTableID == wMeTable) {
    IPC_MemberOrder order{};
    order.cbMemberOrder = msg.cbMemberOrder;
    order.dwUserID = msg.dwUserID;
    SendProcessData(IPC_MAIN_USER, IPC_SUB_MEMBER_ORDER, &order, sizeof(order));
  }
}

void CRoomView::OnSitFailed() {
  if (m_pOwnUserItem != nullptr) {
    // Takes back the early placement that PerformSitDownAction made before the server had agreed.
    FreeOnMap(m_pOwnUserItem, m_wAskedTable, m_wAskedChair);
    tagUserData* pMe = OwnData();
    // Without this a refused player would keep the playing status, and the next automatic seating
    // would be turned down because of it. The asked table is needed here, so ClearRequest has to
    // come last.
    if (m_TableFrame.QueryPlayFlag(m_wAskedTable) && pMe->cbUserStatus == US_PLAY)
      pMe->cbUserStatus = US_FREE;
  }
  ClearRequest();
}

void CRoomView::OnInvite(const void* pData, unsigned short wDataSize) {
  CMD_GR_UserInvite msg;
  if (!wire::ReadExact(pData, wDataSize, msg)) return;
  // A table outside the room, or one that is playing, gets no answer.
  if (msg.wTableID >= m_TableFrame.GetTableCount() || m_TableFrame.QueryPlayFlag(msg.wTableID))
    return;
  // The inviter must still be in the room and have a seat; otherwise the invitation is dropped
  // without an answer.
  IUserItem* pInviter = m_UserManager.SearchUserByUserID(msg.dwUserID);
  if (pInviter == nullptr || pInviter->GetUserData()->wTableID == 0xFFFF) return;
  CMD_GR_UserInviteRep answer{};
  answer.dwInviterID = msg.dwUserID;
  answer.dwUserID = g_GlobalUnits.m_GlobalUserData.dwUserID;
  // The invitation is accepted at once, without asking the player.
  answer.cbAccept = 1;
  GetServiceLink().Post(MDM_GR_USER, SUB_GR_USER_INVITE_REP, &answer, sizeof(answer));
}

bool CRoomView::OnSocketMainInfo(unsigned short wSubCmdID, const void* pData,
                                 unsigned short wDataSize) {
  switch (wSubCmdID) {
    case SUB_GR_SERVER_INFO: {
      CMD_GR_ServerInfo info;
      if (!wire::ReadAtLeast(pData, wDataSize, info)) return false;
      m_wRoomServerType = info.wServerType;
      m_bAnonymous = info.cbHideUserInfo != 0;
      m_bQueueRoom = info.cbQueueRoom != 0;
      m_bServerSeat = info.cbServerSeat != 0;
      // A copy of the room's kind record carries the room's first word to the map.
      std::memset(&m_RoomKind, 0, sizeof(m_RoomKind));
      // When the list has no kind for this room, the record stays zero apart from its first word.
      if (m_pRoomItem != nullptr && m_pRoomItem->GetListKind() != nullptr)
        m_RoomKind = m_pRoomItem->GetListKind()->GetItemInfo();
      std::memcpy(&m_RoomKind, &info.wKindValue, sizeof(info.wKindValue));
      // Users already on the map point into a frame that is about to go.
      m_TableFrame.InitTableFrame(info.wTableCount, info.wChairCount, info.cbHideUserInfo == 1,
                                  &m_RoomKind, m_wRoomServerType, m_bQueueRoom);
      // Users may have arrived before this record, so those with a seat are put on the new frame.
      // EnumUserItem returns null behind the last user, which ends the loop.
      for (unsigned short i = 0; IUserItem* pItem = m_UserManager.EnumUserItem(i); ++i) {
        const BYTE cbStatus = pItem->GetUserData()->cbUserStatus;
        if (cbStatus != US_NULL && cbStatus != US_FREE && cbStatus != US_LOOKON && cbStatus != 7)
          PlaceOnMap(pItem);
      }
      return true;
    }
    case SUB_GR_CONFIG_FINISH:
      // The room's setup is complete, but seats can be asked for only after the logon finish sets
      // kStateReady.
      m_cbRoomState = kStateInfoDone;
      return true;
    default:
      return false;
  }
}

bool CRoomView::OnSocketMainStatus(unsigned short wSubCmdID, const void* pData,
                                   unsigned short wDataSize) {
  switch (wSubCmdID) {
    case SUB_GR_TABLE_INFO: {
      unsigned char cbRound = 0;
      if (!m_TableFrame.OnTableInfo(pData, wDataSize, cbRound)) return false;
      // Raised by one table with this round value, here or in OnTableStatus; automatic seating
      // then leaves the first choice of a seat to the server.
      if (cbRound == kTableRoundFlagValue) m_bRoundFlag = true;
      return true;
    }
    case SUB_GR_TABLE_STATUS:
      OnTableStatus(pData, wDataSize);
      return true;
    case SUB_GR_TABLE_SCORE: {
      CMD_GR_TableScore score;
      if (!wire::ReadAtLeast(pData, wDataSize, score)) return false;
      m_TableFrame.SetBaseScore(score.wTableID, score.lBaseScore1, score.lBaseScore2);
      // The new base score becomes visible only when the table is drawn again.
      m_TableFrame.UpdateTableView(score.wTableID, false);
      return true;
    }
    default:
      return false;
  }
}

void CRoomView::OnTableStatus(const void* pData, unsigned short wDataSize) {
  CMD_GR_TableStatus status;
  if (!wire::ReadAtLeast(pData, wDataSize, status)) return;
  const unsigned short t = status.wTableID;
  // The table number comes from the message and is used as an index below.
  if (t >= m_TableFrame.GetTableCount()) return;
  const bool bPlaying = status.cbPlayStatus != 0;
  // Compared before SetPlayFlag stores the new value; afterwards the change could no longer be
  // seen.
  const bool bChanged = bPlaying != m_TableFrame.QueryPlayFlag(t);
  if (bChanged) {
    for (unsigned short c = 0; c < m_TableFrame.GetChairCount(); ++c) {
      IUserItem* pItem = m_TableFrame.GetUserInfo(t, c);
      // Empty chairs and users with status 6 are left alone. The others become playing when the
      // game starts and sitting when it ends.
      if (pItem == nullptr || pItem->GetUserData()->cbUserStatus == 6) continue;
      pItem->GetUserData()->cbUserStatus = bPlaying ? US_PLAY : US_SIT;
    }
  }
  m_TableFrame.SetPassFlag(t, status.cbTableLock != 0);
  m_TableFrame.SetPlayFlag(t, bPlaying);
  m_TableFrame.SetGMTableMark(t, status.cbGMTableMark != 0);
  m_TableFrame.SetGMTablePwdMark(t, (status.cbGMBits & kGMBitPassword) != 0);
  m_TableFrame.SetGMGoldLimitMark(t, (status.cbGMBits & kGMBitGoldLimit) != 0);
  m_TableFrame.SetGMLookOnPwdMark(t, (status.cbGMBits & kGMBitLookOnPassword) != 0);
  m_TableFrame.SetGMTableRound(t, status.cbGMTableRound);
  if (status.cbGMTableRound == kTableRoundFlagValue) m_bRoundFlag = true;
  // Reported once per start or end: a repeated status without a change sends nothing. A player
  // without a seat never matches, since 0xFFFF is not below the table count.
  if (bChanged && t == OwnTable())
    SendProcessData(IPC_MAIN_USER, bPlaying ? IPC_SUB_GAME_START : IPC_SUB_GAME_FINISH, nullptr, 0);
}

bool CRoomView::OnSocketMainSystem(unsigned short wSubCmdID, const void* pData,
                                   unsigned short wDataSize) {
  switch (wSubCmdID) {
    case SUB_GR_MESSAGE: {
      CMD_GR_Message msg;
      if (!wire::ReadAtLeast(pData, wDataSize, msg)) return false;
      // The text is the rest of the record, taken up to its length and its zero.
      const char* pText = static_cast<const char*>(pData) + sizeof(msg);
      // The shorter of the stated length and the bytes really present counts. With 200 stated and
      // 50 present at most 50 are read, and fewer if a zero comes first.
      const std::size_t nMax = std::min<std::size_t>(msg.wMessageLength, wDataSize - sizeof(msg));
      ShowSystemMessage(msg.Head, std::string(pText, strnlen(pText, nMax)), nullptr, 0);
      return true;
    }
    case SUB_GR_MESSAGE_INDEX: {
      CMD_GR_MessageIndex msg;
      if (!wire::ReadAtLeast(pData, wDataSize, msg)) return false;
      const char* pText = MessageText(msg.wMessageIndex);
      if (pText == nullptr) return true;  // outside the tables: ignored
      ShowSystemMessage(msg.Head, pText, nullptr, 0);
      return true;
    }
    case SUB_GR_MESSAGE_FORMAT: {
      CMD_GR_MessageFormat msg;
      if (!wire::ReadAtLeast(pData, wDataSize, msg)) return false;
      char text[kFormatTextSize] = {};
      // Any other parameter count leaves the text empty. The message still goes through
      // ShowSystemMessage, which shows no box for an empty text.
      if (msg.wParamCount >= 1 && msg.wParamCount <= 3)
        FormatMessage(msg.wFormatIndex, msg.lParam, msg.wParamCount, text, sizeof(text));
      // The raw parameters go along because one of the texts also changes the player's gold.
      ShowSystemMessage(msg.Head, text, msg.lParam, msg.wParamCount);
      return true;
    }
    default:
      return false;
  }
}

void CRoomView::ShowSystemMessage(const CMD_GR_MessageHead& Head, std::string strText,
                                  const std::int32_t* pParams, unsigned short wParamCount) {
  // 2. Only the system, official accounts and room users of admin level 0 speak here.
  if (Head.dwSendUserID != 0 && !IsOfficial(Head.dwSendUserID)) {
    // A sender who is neither the system nor an official account has to be in this room's user
    // list; an unknown one is ignored.
    IUserItem* pSender = m_UserManager.SearchUserByUserID(Head.dwSendUserID);
    if (pSender == nullptr || pSender->GetUserData()->cbAdminLevel != 0) return;
  }
  // 3. The deployment's site and brand.
  ReplaceFirst(strText, GetDeploymentConfig().szSiteHost,
               std::string(wire::FieldText(g_GlobalUnits.m_szSiteText)));
  ReplaceFirst(strText, txt::ROOM_BRAND, std::string(wire::FieldText(g_GlobalUnits.m_szBrandText)));
  // 4. The anti-cheat message closes the room.
  if ((Head.wMessageType & SMT_CLOSE_GAME) != 0) {
    // Only the text with the marker brings up a box; other messages of this type end here without
    // a sign.
    if (Contains(strText, txt::KERNEL_TASK_CHEAT_MARKER))
      ShowBox(txt::ROOM_CHEAT_CLOSE, kBoxZOrder, kTagBox, true);
    return;
  }
  // 5. What is shown.
  std::string shown;
  // Global and eject messages are shown as they came and take precedence over the info type when
  // both bits are set.
  if ((Head.wMessageType & (SMT_GLOBAL | SMT_EJECT)) != 0) {
    shown = strText;
  } else if ((Head.wMessageType & SMT_INFO) != 0) {
    // An info message is shown only if it contains one of the four known passages, and the first
    // match decides. Other info texts leave `shown` empty.
    if (Contains(strText, txt::ROOM_MSG_022)) {
      shown = strText;
    } else if (Contains(strText, txt::ROOM_KICKED_MARK)) {
      shown = strText + "\r\n" + txt::ROOM_GEM_ORDER;
    } else if (Contains(strText, txt::ROOM_TOO_RICH_MARK)) {
      shown = txt::ROOM_TOO_RICH_SHOW;
    } else if (Contains(strText, txt::ROOM_TOO_POOR)) {
      shown = txt::ROOM_TOO_POOR;
      if (pParams != nullptr && wParamCount >= 2) {
        static const std::int32_t kGrant[] = {4000, 1000, 5000, 6000};
        // The second parameter picks the amount: 2 gives 4000, 3 gives 1000, 4 gives 5000 and 5
        // gives 6000. The range check keeps the index within the four entries. Only the client's
        // own copy of the gold is raised here.
        if (pParams[1] >= 2 && pParams[1] <= 5)
          g_GlobalUnits.m_GlobalUserData.lGold += kGrant[pParams[1] - 2];
      }
    }
  }
  // 6. A shown text, converted for display, in a box whose OK closes the room.
  if (!shown.empty()) ShowBox(shown, kBoxZOrder, kTagBox, true);
}

bool CRoomView::OnSocketMainServerInfo(unsigned short wSubCmdID, const void* pData,
                                       unsigned short wDataSize) {
  if (wSubCmdID != SUB_GR_ONLINE_COUNT) return false;
  // The record is a plain list of entries, so a size that does not divide evenly is refused. An
  // empty list passes and sets the total to 0.
  if (wDataSize % sizeof(tagOnLineCountEntry) != 0) return false;
  unsigned long dwTotal = 0;
  const BYTE* pBytes = static_cast<const BYTE*>(pData);
  for (std::size_t i = 0; i < wDataSize / sizeof(tagOnLineCountEntry); ++i) {
    tagOnLineCountEntry entry;
    // Copied out because the payload need not be aligned for the entry type.
    std::memcpy(&entry, pBytes + i * sizeof(entry), sizeof(entry));
    dwTotal += entry.dwOnLineCount;
  }
  GetServerListManager().UpdateGameOnLineCount(dwTotal);
  return true;
}

bool CRoomView::OnSocketMainGameFrame(unsigned short wMainCmdID, unsigned short wSubCmdID,
                                      const void* pData, unsigned short wDataSize) {
  // The package has a fixed buffer; this check is what makes the copy below fit.
  if (wDataSize > IPC_SOCKET_PAYLOAD_MAX) return false;
  // Exactly 21 values of 4 bytes, 84 bytes in all, are kept in the player's record and in the
  // global one. The message is then forwarded like any other, so the client finds the values
  // already stored.
  if (wSubCmdID == SUB_EXTRA_552 && wDataSize == 21 * sizeof(std::int32_t)) {
    if (tagUserData* pMe = OwnData()) std::memcpy(pMe->lGameFrameData, pData, wDataSize);
    std::memcpy(g_GlobalUnits.m_GlobalUserData.lGameFrameData, pData, wDataSize);
  }
  IPC_SocketPackage package;
  package.Command.wMainCmdID = wMainCmdID;
  package.Command.wSubCmdID = wSubCmdID;
  if (wDataSize > 0) std::memcpy(package.cbBuffer, pData, wDataSize);
  // Sends the head and the used part of the buffer, not the whole structure. False also means that
  // the client has not been started and the message was dropped.
  return SendProcessData(IPC_MAIN_SOCKET, IPC_SUB_SOCKET_RECV, &package,
                         static_cast<unsigned short>(IPC_SOCKET_HEAD + wDataSize));
}

// ---- Seating ----------------------------------------------------------------------------------

bool CRoomView::CanSitDownTable(unsigned short wTableID, unsigned short wChairID, bool bLookon,
                                bool bShowError) {
  // The ids are checked against the frame first, since the lookups below use them.
  if (wChairID == 0xFFFF || wTableID >= m_TableFrame.GetTableCount() ||
      wChairID >= m_TableFrame.GetChairCount() || m_cbRoomState != kStateReady)
    return false;
  if (m_wAskedTable != 0xFFFF || m_wAskedChair != 0xFFFF) {
    if (bShowError) {
      ShowBox(txt::ROOM_REQUEST_WAIT, kBoxZOrder, kTagBox, false);
      return false;
    }
  }
  IUserItem* pSitter = m_TableFrame.GetUserInfo(wTableID, wChairID);
  // Looking on needs someone on the chair, sitting down needs an empty one.
  if (bLookon ? pSitter == nullptr : pSitter != nullptr) return false;
  const tagUserData* pMe = OwnData();
  if (pMe == nullptr) return false;
  // A seated player cannot take another chair, except in the one room with the id
  // kFreeSeatServerID.
  if (pMe->wTableID != 0xFFFF && m_wServerID != kFreeSeatServerID) {
    if (bShowError) ShowBox(txt::ROOM_SEAT_TAKEN, kBoxZOrder, kTagBox, false);
    return false;
  }
  if (pMe->cbUserStatus == US_PLAY) {
    if (bShowError) ShowBox(txt::ROOM_IN_QUEUE, kBoxZOrder, kTagBox, false);
    return false;
  }
  // A non-zero value lifts the four limits below: looking on at a table that is not playing, a
  // password mark on sitting or on looking on, and a locked table.
  const bool bRight = pMe->dwReserved5 != 0;
  if (bLookon && !m_TableFrame.QueryPlayFlag(wTableID) && !bRight) return false;
  if (!bLookon && m_TableFrame.GetGMTablePwdMark(wTableID) && !bRight) return false;
  if (bLookon && m_TableFrame.GetGMLookOnPwdMark(wTableID) && !bRight) return false;
  if (m_TableFrame.QueryPassFlag(wTableID) && !bRight) return false;
  return true;
}

// Goes once round the tables from the start table and takes the first that fits. FindInfo is both
// request and result: the found pair stays 0xFFFF when nothing fits.
bool CRoomView::FindGameTable(tagFindTable& FindInfo) {
  FindInfo.wFoundTable = FindInfo.wFoundChair = 0xFFFF;
  const unsigned short wTables = m_TableFrame.GetTableCount();
  const unsigned short wChairs = m_TableFrame.GetChairCount();
  if (wTables == 0) return false;
  const unsigned short wMeTable = OwnTable();
  for (unsigned int i = 0; i < wTables; ++i) {
    // With 10 tables and start 8 the order is 8, 9, 0 and on to 7. The sum is made in unsigned
    // int, so a start near 65535 does not wrap before the remainder is taken.
    const unsigned short t = static_cast<unsigned short>((FindInfo.wStartTable + i) % wTables);
    if (t == wMeTable || m_TableFrame.QueryPlayFlag(t)) continue;
    if (FindInfo.bSkipLocked && m_TableFrame.QueryPassFlag(t)) continue;
    unsigned short wFree = 0xFFFF;
    // Returns the number of free chairs and writes one of them to wFree, the chair that is then
    // offered.
    const unsigned short wCount = m_TableFrame.GetNullChairCount(t, wFree);
    if (wCount == 0 || !CanSitDownTable(t, wFree, false, false)) continue;
    // One true wish is enough. With four chairs, one free chair satisfies bPartlyTaken and
    // bOneFree, while four free chairs satisfy only bAllFree.
    const bool bMatch = (FindInfo.bPartlyTaken && wCount < wChairs) ||
                        (FindInfo.bOneFree && wCount == 1) || (FindInfo.bTwoFree && wCount == 2) ||
                        (FindInfo.bAllFree && wCount == wChairs);
    if (!bMatch) continue;
    FindInfo.wFoundTable = t;
    FindInfo.wFoundChair = wFree;
    return true;
  }
  return false;
}

void CRoomView::OnBnClickedAutoSit() {
  if (m_cbRoomState != kStateReady) return;
  if (m_wAskedTable != 0xFFFF || m_wAskedChair != 0xFFFF) {
    ShowBox(txt::ROOM_REQUEST_WAIT, kBoxZOrder, kTagBox, false);
    return;
  }
  const tagUserData* pMe = OwnData();
  if (pMe != nullptr && pMe->cbUserStatus == US_PLAY) {
    ShowBox(txt::ROOM_PLAYING_NO_CHANGE, kBoxZOrder, kTagBox, false);
    return;
  }
  if (pMe != nullptr && pMe->cbUserStatus == US_READY) return;
  // The server picks the seat: 0xFFFF for both ids asks for any. The remembered seat stays empty
  // because there is no particular one to compare with the answer.
  if (m_bAnonymous || (m_bRoundFlag && !m_bClientStarted)) {
    m_wAskedTable = m_wAskedChair = 0xFFFF;
    SendSitDownPacket(0xFFFF, 0xFFFF, nullptr);
    return;
  }
  tagFindTable find{};
  find.bPartlyTaken = find.bOneFree = find.bSkipLocked = true;
  // In a room with two chairs, two free chairs mean an empty table, and the first search is meant
  // to find company.
  find.bTwoFree = m_TableFrame.GetChairCount() != 2;
  find.bAllFree = false;
  // With m_wSearchTable at 0xFFFF, the value PerformSitDownAction leaves, the sum wraps to 0 and
  // the search starts at the first table.
  find.wStartTable = static_cast<unsigned short>(m_wSearchTable + 1);
  bool bFound = FindGameTable(find);
  if (!bFound) {
    // The failed search left 0xFFFF here, so the second one starts at table 0. It accepts empty
    // tables too and still skips locked ones.
    const unsigned short wFirst = find.wFoundTable;
    find = tagFindTable{true,   true,  true, true, true, static_cast<unsigned short>(wFirst + 1),
                        0xFFFF, 0xFFFF};
    bFound = FindGameTable(find);
  }
  if (bFound) {
    m_wSearchTable = find.wFoundTable;
    PerformSitDownAction(find.wFoundTable, find.wFoundChair);
    return;
  }
  ShowBox(m_bQueueRoom ? txt::ROOM_QUEUE_WAIT : txt::ROOM_NO_TABLE, kBoxZOrder, kTagBox, false);
}

void CRoomView::PerformSitDownAction(unsigned short wTableID, unsigned short wChairID) {
  if (!CanSitDownTable(wTableID, wChairID, false, true)) return;
  if (m_pOwnUserItem != nullptr) FreeOnMap(m_pOwnUserItem, m_wAskedTable, m_wAskedChair);
  m_wSearchTable = 0xFFFF;
  // Remembered before the packet goes out: the status that answers is compared with this pair, and
  // a refusal uses it to clear the chair.
  m_wAskedTable = wTableID;
  m_wAskedChair = wChairID;
  SendSitDownPacket(wTableID, wChairID, nullptr);
  // Shows the player on the chair without waiting for the server, in rooms of up to 8 chairs where
  // the player picks the seat. OnSitFailed takes it back.
  if (!m_bServerSeat && m_TableFrame.GetChairCount() <= 8 &&
      m_TableFrame.GetUserInfo(wTableID, wChairID) == nullptr && m_pOwnUserItem != nullptr)
    m_TableFrame.SetUserInfo(wTableID, wChairID, m_pOwnUserItem);
}

void CRoomView::OnChooseChair(unsigned short wTableID, unsigned short wChairID) {
  // The map is only hidden while the client runs, so a late choice from it is ignored.
  if (m_bClientStarted) return;
  PerformSitDownAction(wTableID, wChairID);
}

// ---- The game client ----------------------------------------------------------------------------

void CRoomView::StartGameClient() {
  // Has to be set first: SendProcessData drops everything until then, including the setup sent by
  // the last call of this method.
  m_bClientStarted = true;
  if (m_pTableMap != nullptr) {
    m_pTableMap->SetFocusActive(false);
    m_pTableMap->setVisible(false);
  }
  OnIPCKernel(IPC_SUB_START_FINISH, nullptr, 0);
}

bool CRoomView::SendProcessData(unsigned short wMainCmdID, unsigned short wSubCmdID,
                                const void* pData, unsigned short wDataSize) {
  // Before the start the kernel hears nothing. What it misses is made up for when the client
  // starts and gets the room and the table's users as they are then.
  if (!m_bClientStarted || m_pClientKernel == nullptr) return false;
  IPC_Head head{wMainCmdID, wSubCmdID};
  return m_pClientKernel->OnChannelMessage(&head, pData, wDataSize);
}

bool CRoomView::SendIPCData(WORD wMainCmdID, WORD wSubCmdID, const void* pData, WORD wDataSize) {
  // The opposite direction to SendProcessData: the kernel calls this, and only messages meant for
  // the server connection are taken.
  if (wMainCmdID != IPC_MAIN_SOCKET) return false;
  return OnIPCSocket(wSubCmdID, pData, wDataSize);
}

bool CRoomView::OnIPCSocket(unsigned short wSubCmdID, const void* pData, unsigned short wDataSize) {
  if (wSubCmdID != IPC_SUB_SOCKET_SEND) return false;
  // This check comes before the subtraction below, which would otherwise go negative for a short
  // record.
  if (pData == nullptr || wDataSize < IPC_SOCKET_HEAD) return false;
  if (wDataSize - IPC_SOCKET_HEAD > IPC_SOCKET_PAYLOAD_MAX) return false;
  CMD_Command command;
  std::memcpy(&command, pData, sizeof(command));
  const BYTE* pPayload = static_cast<const BYTE*>(pData) + IPC_SOCKET_HEAD;
  // Only the payload and the two command ids go on the wire; the package head stays inside the
  // program.
  GetServiceLink().Post(command.wMainCmdID, command.wSubCmdID, pPayload,
                        static_cast<uint16_t>(wDataSize - IPC_SOCKET_HEAD));
  return true;
}

bool CRoomView::OnIPCKernel(unsigned short wSubCmdID, const void*, unsigned short) {
  switch (wSubCmdID) {
    case IPC_SUB_START_FINISH:
      // The room comes first, then the users, and the finish last, so that the client has
      // everything when it is told the start is complete.
      IPCSendGameInfo();
      IPCSendTableUsers();
      SendProcessData(IPC_MAIN_CONTROL, IPC_SUB_START_FINISH, nullptr, 0);
      return true;
    case 3:
      LeaveTable();
      OpenLogon();
      return true;
    default:
      return false;
  }
}

bool CRoomView::IPCSendGameInfo() {
  const tagUserData* pMe = OwnData();
  // Without the player's own record there is no table or chair to report, and nothing is sent.
  if (pMe == nullptr) return false;
  IPC_GF_ServerInfo info;
  std::memset(&info, 0, sizeof(info));
  info.dwUserID = pMe->dwUserID;
  info.wTableID = pMe->wTableID;
  info.wChairID = pMe->wChairID;
  tagServerAttribute& attrib = info.ServerAttribute;
  attrib.wKindID = m_wKindID;
  attrib.wRoomKind = m_wServerID;
  attrib.wServerType = m_wRoomServerType;
  attrib.wChairCount = m_TableFrame.GetChairCount();
  attrib.cbHideUsers = m_bAnonymous ? 1 : 0;
  // A room missing from the list leaves the flag and both names zero from the memset.
  if (m_pRoomItem != nullptr) {
    const tagGameServer& server = m_pRoomItem->GetItemInfo();
    attrib.cbServerFlag = server.cbRoomGenre;
    wire::SetFieldText(attrib.szServerName, wire::FieldText(server.szServerName));
    if (m_pRoomItem->GetListKind() != nullptr)
      wire::SetFieldText(attrib.szKindName,
                         wire::FieldText(m_pRoomItem->GetListKind()->GetItemInfo().szKindName));
  }
  return SendProcessData(IPC_MAIN_CONFIG, IPC_SUB_SERVER_INFO, &info, sizeof(info));
}

bool CRoomView::SendTableUser(IUserItem* pIUserItem) {
  if (pIUserItem == nullptr) return false;
  // Room for the head and four described texts of the largest size. BuildUserRecord gets the
  // buffer's size, and a result of 0 means that there is no record to send.
  BYTE buffer[sizeof(tagUserInfoHead) + 4 * (sizeof(tagDataDescribe) + USER_TEXT_SIZE)];
  const std::size_t size =
      BuildUserRecord(*pIUserItem->GetUserData(), g_GlobalUnits.m_GlobalUserData.dwExperience,
                      buffer, sizeof(buffer));
  if (size == 0) return false;
  return SendProcessData(IPC_MAIN_USER, IPC_SUB_USER_COME, buffer,
                         static_cast<unsigned short>(size));
}

bool CRoomView::IPCSendTableUsers() {
  const tagUserData* pMe = OwnData();
  if (pMe == nullptr) return false;
  // The player's own record goes first, ahead of the table's other users, and it is sent even
  // without a seat.
  SendTableUser(m_pOwnUserItem);
  const unsigned short wTable = pMe->wTableID;
  if (wTable == 0xFFFF) return true;
  // Those seated first, then those looking on.
  for (int pass = 0; pass < 2; ++pass) {
    for (unsigned short i = 0; IUserItem* pItem = m_UserManager.EnumUserItem(i); ++i) {
      const tagUserData* pUser = pItem->GetUserData();
      if (pItem == m_pOwnUserItem || pUser->wTableID != wTable) continue;
      // True when "is looking on" agrees with the pass: pass 0 sends everyone else at the table,
      // pass 1 the lookers-on.
      if ((pUser->cbUserStatus == US_LOOKON) == (pass == 1)) SendTableUser(pItem);
    }
  }
  return true;
}

// The result says whether a game was being played, not whether the player had a seat. CloseRoom
// uses it to decide about the delay.
bool CRoomView::LeaveTable() {
  const tagUserData* pMe = OwnData();
  if (pMe == nullptr || pMe->wTableID == 0xFFFF) return false;
  const bool bPlaying = pMe->cbUserStatus == US_PLAY;
  // A running game is left before the player stands up, so the server gets the two requests in
  // that order.
  if (bPlaying) SendLeftGamePacket();
  SendStandUpPacket();
  return bPlaying;
}

void CRoomView::CloseRoom() {
  // Back may be pressed again during the delay; a second call must neither repeat the requests nor
  // schedule another close.
  if (m_bClosing) return;
  if (LeaveTable()) {
    // The leave requests get a moment on the wire before the connection closes.
    m_bClosing = true;
    scheduleOnce([this](float dt) { OnTimerCloseRoom(dt); }, "RoomView.close", kCloseDelay);
    return;
  }
  // No game was running, so there is no need to wait.
  GetServiceLink().Close();
  OpenRoomList();
}

void CRoomView::OnTimerCloseRoom(float) {
  GetServiceLink().Close();
  OpenRoomList();
}

void CRoomView::CloseGameClient() {
  // The result is ignored: this way out has no delay, because it follows a refused logon or a lost
  // connection.
  LeaveTable();
  GetServiceLink().Close();
  OpenLogon();
}

void CRoomView::OpenRoomList() {
  engine::Director* director = engine::Director::get();
  if (director == nullptr) return;
  // A factory may also return null; the built-in hall then takes its place.
  engine::RefPtr<engine::Scene> next =
      g_pRoomListFactory ? g_pRoomListFactory(kRoomListKind) : nullptr;
  if (!next) next = NetworkGameHallScene::Create();
  GetServiceLink().KillHandler(this);
  CFocusMain::GetInstance()->DelAll();
  director->replaceScene(next);
}

void CRoomView::OpenLogon() {
  engine::Director* director = engine::Director::get();
  if (director == nullptr) return;
  // The same rule as for the room list, with the logon screen as the built-in scene.
  engine::RefPtr<engine::Scene> next = g_pLogonFactory ? g_pLogonFactory(0) : nullptr;
  if (!next) next = CLogon::scene();
  GetServiceLink().KillHandler(this);
  CFocusMain::GetInstance()->DelAll();
  director->replaceScene(next);
}
