/*
 * Keeps the client's picture of one game table and carries messages between the room channel and
 * the game client. OnChannelMessage sorts incoming messages into configuration, user, control and
 * socket handlers; a socket message goes to the game client first, and the kernel's frame and
 * extension handlers see it only if the client declines it. Outgoing game messages are packed by
 * SendSocketData and leave through the room channel. User records come from the pool
 * m_UserFactory, while the chairs, the looking-on list and the own record point at them, so a
 * record has to be detached before it is freed. The configuration must arrive before the users,
 * because placing and masking them depends on the own id, the chair count and the kinds it sets.
 */
#include "client/ClientKernel.h"

#include <algorithm>
#include <cstring>

#include "engine/Log.h"
#include "texts/BuiltinTexts.h"

namespace {

// Game kinds whose other players are shown anonymously in the anonymous room kinds, and the
// kinds that also hide their member order.
constexpr WORD kAnonymousKinds[] = {102, 312, 315, 333, 335, 336};
// A subset of kAnonymousKinds: kind 315 hides other players' names but leaves their member order,
// while kind 312 hides both.
constexpr WORD kMemberHiddenKinds[] = {102, 312, 333};
// Both ends belong to the range, so 20000 and 20100 are anonymous and 20101 is not.
constexpr WORD kAnonymousRoomKindFirst = 20000;
constexpr WORD kAnonymousRoomKindLast = 20100;

// The game status a reset leaves behind: not free, so the table is known to be left.
constexpr BYTE kResetGameStatus = 1;

// A no-gold server message must be longer than this, command head included.
constexpr std::size_t kNoGoldMinCommand = 24;
// Offset of the reason byte inside a no-gold server message.
constexpr std::size_t kNoGoldReasonOffset = 12;

// N is deduced from the array, so a kind can be added to a list above without keeping a count in
// step.
template <std::size_t N>
bool Contains(const WORD (&list)[N], WORD value) {
  return std::find(std::begin(list), std::end(list), value) != std::end(list);
}

// A null text simply holds nothing, which lets callers pass the text of a message that has none.
// The part must not be null.
bool HasText(const char* text, const char* part) {
  return text != nullptr && std::strstr(text, part) != nullptr;
}

}  // namespace

CClientKernel::CClientKernel() = default;

// Either pointer may be null. Without a room view the send methods return false, and calls to the
// game client are skipped.
CClientKernel::CClientKernel(IClientKernelSink* pGameClient, IRoomChannel* pRoomView)
    : m_pGameClient(pGameClient), m_pRoomView(pRoomView) {}

CClientKernel::~CClientKernel() = default;

// ---- State -------------------------------------------------------------------------------

bool CClientKernel::GetExitFlags() const {
  // True means that nothing holds the player at the table. It is false only for a player with an
  // own record in US_PLAY, not looking on, while m_bInGame is still set; an unhandled socket
  // message or a no-gold close clears that flag and so makes this true in the middle of a game.
  if (m_bLookonMode || m_pMeUserData == nullptr) return true;
  if (m_pMeUserData->cbUserStatus != US_PLAY) return true;
  return !m_bInGame;
}

WORD CClientKernel::GetMeChairID() const {
  // The answer comes from the own record and not from m_wChairID, which the configuration can fill
  // before there is such a record.
  return m_pMeUserData ? m_pMeUserData->wChairID : INVALID_CHAIR;
}

tagUserData* CClientKernel::GetUserInfo(WORD wChairID) const {
  // MAX_CHAIR guards the array and m_wChairCount the table in use: at a table of 3 chairs, chair 3
  // gives nullptr even though the array may have room for it.
  if (wChairID >= MAX_CHAIR || wChairID >= m_wChairCount) return nullptr;
  return m_pChairUser[wChairID];
}

// Places a record without telling the game client and without touching the pool, the other chairs
// or the looking-on list.
bool CClientKernel::SetUserInfo(WORD wChairID, tagUserData* pUserData) {
  if (wChairID >= MAX_CHAIR || wChairID >= m_wChairCount) return false;
  m_pChairUser[wChairID] = pUserData;
  // FollowMe takes the table and chair from the record itself, so the record's wChairID should
  // already agree with the chair given here.
  if (IsMe(pUserData)) FollowMe(pUserData);
  return true;
}

// No companion data is kept: the call changes nothing and reports failure.
bool CClientKernel::SetCompanion(tagUserData*, BYTE) { return false; }

// Searches the active pool records and not the chairs, so it finds seated and looking-on users
// alike. An unknown id gives nullptr, which callers take as "not at this table".
tagUserData* CClientKernel::SearchUserItem(std::uint32_t dwUserID) const {
  for (INT_PTR i = 0; i < m_UserFactory.GetActiveCount(); ++i) {
    tagUserData* pUserData = m_UserFactory.EnumActiveObject(i);
    if (pUserData != nullptr && pUserData->dwUserID == dwUserID) return pUserData;
  }
  return nullptr;
}

tagUserData* CClientKernel::EnumLookonUser(WORD wIndex) const {
  return m_LookonUsers.GetAt(wIndex);
}

// The record must not be null. Table and chair are copied at this moment, so a later change to the
// record's fields does not reach m_wTableID and m_wChairID until this runs again.
void CClientKernel::FollowMe(tagUserData* pUserData) {
  m_pMeUserData = pUserData;
  m_wTableID = pUserData->wTableID;
  m_wChairID = pUserData->wChairID;
}

// INVALID_CHAIR also serves as the "no table" value. m_dwUserID stays, so a later record of the
// same player is still recognised as the own one.
void CClientKernel::ForgetMe() {
  m_pMeUserData = nullptr;
  m_wTableID = INVALID_CHAIR;
  m_wChairID = INVALID_CHAIR;
}

// Both conditions must hold: kind 335 in room kind 20050 is anonymous, but the same kind in room
// kind 19999 is not.
bool CClientKernel::IsAnonymousKind() const {
  return Contains(kAnonymousKinds, m_wKindID) && m_wRoomKind >= kAnonymousRoomKindFirst &&
         m_wRoomKind <= kAnonymousRoomKindLast;
}

bool CClientKernel::IsMemberHiddenKind() const {
  return Contains(kMemberHiddenKinds, m_wKindID) && m_wRoomKind >= kAnonymousRoomKindFirst &&
         m_wRoomKind <= kAnonymousRoomKindLast;
}

// ---- Sending -----------------------------------------------------------------------------

bool CClientKernel::SendSocketData(WORD wMainCmdID, WORD wSubCmdID) {
  return SendSocketData(wMainCmdID, wSubCmdID, nullptr, 0);
}

// Wraps a game message in an IPC package and hands it to the room channel. True reports only that
// the channel took it, not that a server answered.
bool CClientKernel::SendSocketData(WORD wMainCmdID, WORD wSubCmdID, const void* pData,
                                   WORD wDataSize) {
  // This has to come before the memcpy, since cbBuffer has a fixed size. An oversized payload is
  // refused whole, not cut, because a shortened record would have the wrong size for its reader.
  if (wDataSize > IPC_SOCKET_PAYLOAD_MAX) {
    engine::log("CClientKernel::SendSocketData: payload of %u bytes refused (main %u sub %u)",
                static_cast<unsigned>(wDataSize), static_cast<unsigned>(wMainCmdID),
                static_cast<unsigned>(wSubCmdID));
    return false;
  }
  // A null pointer is accepted only together with size 0, which is how the overload without data
  // sends a bare command.
  if (m_pRoomView == nullptr || (wDataSize > 0 && pData == nullptr)) return false;
  IPC_SocketPackage package;
  package.Command.wMainCmdID = wMainCmdID;
  package.Command.wSubCmdID = wSubCmdID;
  if (wDataSize > 0) std::memcpy(package.cbBuffer, pData, wDataSize);
  // Only the head and the used part of the buffer are passed on, so the package needs no clearing:
  // a payload of 1 byte goes out as IPC_SOCKET_HEAD + 1 bytes.
  return m_pRoomView->SendIPCData(IPC_MAIN_SOCKET, IPC_SUB_SOCKET_SEND, &package,
                                  static_cast<WORD>(IPC_SOCKET_HEAD + wDataSize));
}

bool CClientKernel::SendProcessData(WORD wMainCmdID, WORD wSubCmdID) {
  return SendProcessData(wMainCmdID, wSubCmdID, nullptr, 0);
}

// Unlike SendSocketData this adds no package: the two ids are used as the IPC ids themselves, so
// the message is addressed to the room process and not wrapped for the game socket.
bool CClientKernel::SendProcessData(WORD wMainCmdID, WORD wSubCmdID, const void* pData,
                                    WORD wDataSize) {
  if (m_pRoomView == nullptr || (wDataSize > 0 && pData == nullptr)) return false;
  return m_pRoomView->SendIPCData(wMainCmdID, wSubCmdID, pData, wDataSize);
}

bool CClientKernel::SendUserReady() { return SendSocketData(MAIN_FRAME, SUB_FRAME_READY); }

bool CClientKernel::AllowUserLookon(std::uint32_t dwUserID, bool bAllowLookon) {
  // Someone who is only looking on has no seat of their own to open to others.
  if (m_bLookonMode) return false;
  CMD_FrameLookon lookon{};
  lookon.dwUserID = dwUserID;
  lookon.cbAllowLookon = bAllowLookon ? 1 : 0;
  return SendSocketData(MAIN_FRAME, SUB_FRAME_LOOKON, &lookon, sizeof(lookon));
}

bool CClientKernel::SendChatMessage(std::uint32_t dwTargetUserID, const char* pszChatMessage,
                                    std::uint32_t crColor, BYTE cbPhraseIndex) {
  // The own record supplies the sender's id, so nothing can be sent before the player has entered
  // or after a reset.
  if (m_pMeUserData == nullptr) return false;
  const char* text = pszChatMessage ? pszChatMessage : "";
  // The length counts the closing NUL, and so does the limit: "hi" has length 3, and the longest
  // accepted text has CHAT_TEXT_MAX - 1 characters. A null text is sent as an empty one of length
  // 1.
  std::size_t length = std::strlen(text) + 1;
  if (length > CHAT_TEXT_MAX) {
    engine::log("CClientKernel::SendChatMessage: text of %zu bytes refused", length);
    return false;
  }
  CMD_FrameChat chat{};
  chat.wTextLength = static_cast<WORD>(length);
  chat.dwColor = crColor;
  chat.dwFromUserID = m_pMeUserData->dwUserID;
  chat.dwToUserID = dwTargetUserID;
  chat.cbPhraseIndex = cbPhraseIndex;
  std::memcpy(chat.szText, text, length);
  // Only the used part of szText is sent, so the message size follows the text:
  // FRAME_CHAT_OVERHEAD + 3 bytes for "hi".
  return SendSocketData(MAIN_FRAME, SUB_FRAME_CHAT, &chat,
                        static_cast<WORD>(FRAME_CHAT_OVERHEAD + length));
}

bool CClientKernel::SendChatMessage(std::uint32_t dwTargetUserID, const char* pszChatMessage,
                                    BYTE cbPhraseIndex) {
  if (m_pMeUserData == nullptr) return false;
  const char* text = pszChatMessage ? pszChatMessage : "";
  std::size_t length = std::strlen(text) + 1;
  if (length > CHAT_TEXT_MAX) {
    engine::log("CClientKernel::SendChatMessage: text of %zu bytes refused", length);
    return false;
  }
  // This overload takes no colour, so dwColor keeps the zero from this initialisation.
  CMD_FrameChat chat{};
  chat.wTextLength = static_cast<WORD>(length);
  chat.dwFromUserID = m_pMeUserData->dwUserID;
  chat.dwToUserID = dwTargetUserID;
  chat.cbPhraseIndex = cbPhraseIndex;
  std::memcpy(chat.szText, text, length);
  // The phrase index selects the command: index 5 goes out as SUB_FRAME_CHAT_FACE, index 0 as
  // ordinary chat. The overload with a colour sends SUB_FRAME_CHAT whatever its index.
  WORD wSubCmdID = cbPhraseIndex != 0 ? SUB_FRAME_CHAT_FACE : SUB_FRAME_CHAT;
  return SendSocketData(MAIN_FRAME, wSubCmdID, &chat,
                        static_cast<WORD>(FRAME_CHAT_OVERHEAD + length));
}

void CClientKernel::SendGameClose() {
  // Only asks the room to close; the kernel's users and flags stay as they are.
  if (m_pRoomView != nullptr) m_pRoomView->CloseRoom();
}

// ---- IPC messages ------------------------------------------------------------------------

bool CClientKernel::OnChannelMessage(const IPC_Head* pHead, const void* pIPCBuffer,
                                     WORD wDataSize) {
  if (pHead == nullptr) return false;
  // A missing buffer is treated as an empty one, so the size checks in the handlers also keep them
  // from reading through a null pointer.
  if (pIPCBuffer == nullptr) wDataSize = 0;
  switch (pHead->wMainCmdID) {
    case IPC_MAIN_SOCKET:
      // A game message that nobody handles means the client no longer follows the game.
      if (!OnIPCSocket(pHead, pIPCBuffer, wDataSize)) m_bInGame = false;
      // Socket messages count as taken even when nobody handled them; that outcome is kept in
      // m_bInGame, which GetExitFlags reads. The other branches return the handler's own result.
      return true;
    case IPC_MAIN_CONFIG:
      return OnIPCConfig(pHead, pIPCBuffer, wDataSize);
    case IPC_MAIN_USER:
      return OnIPCUser(pHead, pIPCBuffer, wDataSize);
    case IPC_MAIN_CONTROL:
      return OnIPCControl(pHead, pIPCBuffer, wDataSize);
    default:
      return false;
  }
}

// A false result has a lasting effect, because OnChannelMessage then clears m_bInGame. This holds
// for a malformed message as well as an unknown one, so each false returned by OnFrameMessage or
// OnExtraMessage ends the in-game state.
bool CClientKernel::OnIPCSocket(const IPC_Head* pHead, const void* pIPCBuffer, WORD wDataSize) {
  if (pHead->wSubCmdID != IPC_SUB_SOCKET_RECV) return false;
  // The lower limit also turns away a null buffer, whose size was set to 0 by the caller. It must
  // stand before the head is copied and before the subtraction below, which would otherwise wrap
  // around.
  if (wDataSize < IPC_SOCKET_HEAD || wDataSize > sizeof(IPC_SocketPackage)) return false;
  CMD_Command command;
  // The head is copied out because the raw buffer need not be aligned for a CMD_Command.
  std::memcpy(&command, pIPCBuffer, sizeof(command));
  const BYTE* payload = static_cast<const BYTE*>(pIPCBuffer) + IPC_SOCKET_HEAD;
  WORD wPayloadSize = static_cast<WORD>(wDataSize - IPC_SOCKET_HEAD);
  // An empty payload is passed on as nullptr, not as a pointer to the end of the buffer, so
  // handlers must look at the size before the data.
  const void* pPayload = wPayloadSize > 0 ? payload : nullptr;

  // 1. The controller gets the message first.
  if (m_pGameClient != nullptr && m_pGameClient->OnEventSocket(command, pPayload, wPayloadSize)) {
    // A message the client accepts stops here. If it accepted a SUB_FRAME_STATUS, for example, the
    // kernel's m_cbGameStatus would keep its old value.
    return true;
  }
  // 2. Frame and extension messages the kernel reads itself.
  switch (command.wMainCmdID) {
    case MAIN_FRAME:
      return OnFrameMessage(command.wSubCmdID, pPayload, wPayloadSize);
    case MAIN_EXTRA:
      return OnExtraMessage(command.wSubCmdID, pPayload, wPayloadSize);
    default:
      return false;
  }
}

bool CClientKernel::OnIPCConfig(const IPC_Head* pHead, const void* pIPCBuffer, WORD wDataSize) {
  IPC_GF_ServerInfo info;
  if (pHead->wSubCmdID != IPC_SUB_SERVER_INFO) return false;
  // No member is changed before the record has been read, so a refused configuration leaves the
  // former one in force.
  if (!wire::ReadAtLeast(pIPCBuffer, wDataSize, info)) return false;
  // The names are ended in the local record first, so that m_ServerAttribute and the separate name
  // members below all receive the ended text.
  wire::TerminateField(info.ServerAttribute.szKindName);
  wire::TerminateField(info.ServerAttribute.szServerName);
  m_dwUserID = info.dwUserID;
  m_wTableID = info.wTableID;
  m_wChairID = info.wChairID;
  m_ServerAttribute = info.ServerAttribute;
  m_wKindID = info.ServerAttribute.wKindID;
  m_wRoomKind = info.ServerAttribute.wRoomKind;
  // The chair array holds MAX_CHAIR chairs; a larger count from the room is cut to it.
  m_wChairCount = std::min<WORD>(info.ServerAttribute.wChairCount, MAX_CHAIR);
  std::memcpy(m_szKindName, info.ServerAttribute.szKindName, sizeof(m_szKindName));
  std::memcpy(m_szServerName, info.ServerAttribute.szServerName, sizeof(m_szServerName));
  // A configuration naming another player leaves no record of the former one as "mine":
  // the own record becomes that player's record when the kernel holds it, else none.
  if (m_pMeUserData != nullptr && m_pMeUserData->dwUserID != m_dwUserID) {
    tagUserData* pNewMe = SearchUserItem(m_dwUserID);
    // Saved because ForgetMe overwrites both members, and the values just received would be lost
    // with them.
    const WORD wTableID = m_wTableID, wChairID = m_wChairID;
    if (pNewMe != nullptr) {
      // Here the held record wins: its table and chair replace those of the configuration.
      FollowMe(pNewMe);
    } else {
      ForgetMe();
      // Without a record the configuration is the only source for the player's place, so its
      // values are put back. GetMeChairID still answers INVALID_CHAIR until the record arrives.
      m_wTableID = wTableID;
      m_wChairID = wChairID;
    }
  }
  return true;
}

bool CClientKernel::OnIPCUser(const IPC_Head* pHead, const void* pIPCBuffer, WORD wDataSize) {
  switch (pHead->wSubCmdID) {
    case IPC_SUB_USER_COME: {
      tagUserInfoHead head;
      if (!wire::ReadAtLeast(pIPCBuffer, wDataSize, head)) return false;
      // 1. The fixed part.
      tagUserData user{};
      // The fields are copied one by one into a fresh record. What the head does not carry, such
      // as the texts and the two extra words, keeps its initial value unless it is set later.
      user.wFaceID = head.wFaceID;
      user.dwUserID = head.dwUserID;
      user.dwGameID = head.dwGameID;
      user.dwReserved2 = head.dwReserved2;
      user.dwReserved3 = head.dwReserved3;
      user.lScoreWord = static_cast<std::int32_t>(head.lScoreWord);
      user.dwReserved5 = head.dwReserved5;
      user.dwReserved4 = head.dwReserved4;
      std::memcpy(user.lHonorData, head.lHonorData, sizeof(user.lHonorData));
      user.cbGender = head.cbGender;
      user.cbMemberOrder = head.cbMemberOrder;
      user.cbAdminLevel = head.cbAdminLevel;
      user.wTableID = head.wTableID;
      user.wChairID = head.wChairID;
      user.cbUserStatus = head.cbUserStatus;
      user.lScore = head.lScore;
      user.lGold = head.lGold;
      user.lBankGold = head.lBankGold;
      std::memcpy(user.lGameCount, head.lGameCount, sizeof(user.lGameCount));
      user.dwReserved1 = head.dwReserved1;
      std::memcpy(user.lCoupon, head.lCoupon, sizeof(user.lCoupon));
      user.lCardScore = head.lCardScore;
      user.cbReservedFlag = head.cbReservedFlag;
      std::memcpy(user.cbReservedData, head.cbReservedData, sizeof(user.cbReservedData));
      user.dwReserved6 = head.dwReserved6;

      // 2. The described texts, never read past the record.
      CRecvPacketHelper helper(static_cast<const BYTE*>(pIPCBuffer) + sizeof(head),
                               wDataSize - sizeof(head));
      tagDataDescribe describe;
      // The loop ends when the helper has no further item. Texts may come in any order or be
      // absent, in which case the field stays as initialised.
      while (const void* pText = helper.GetData(describe)) {
        switch (describe.wDataDescribe) {
          case DTP_USER_ACCOUNTS:
            CopyDescribedText(user.szAccounts, pText, describe.wDataSize);
            break;
          case DTP_USER_TEXT1:
            CopyDescribedText(user.szUserText1, pText, describe.wDataSize);
            break;
          case DTP_USER_TEXT2:
            CopyDescribedText(user.szUserText2, pText, describe.wDataSize);
            break;
          case DTP_USER_NICKNAME:
            CopyDescribedText(user.szNickName, pText, describe.wDataSize);
            break;
          default:
            // An unknown description is passed over and the user is still placed, so an additional
            // kind of text does not cost the whole record.
            break;
        }
      }

      // 3. Other players of anonymous kinds show no name and no member order.
      if (user.dwUserID != m_dwUserID) {
        // The masking is done on the local copy before ActiveUserItem, so the enter event already
        // shows the substitute name. The own player is told apart by m_dwUserID, which needs an
        // earlier configuration.
        if (IsAnonymousKind()) wire::SetFieldText(user.szNickName, txt::KERNEL_ANONYMOUS_NAME);
        if (IsMemberHiddenKind()) user.cbMemberOrder = 0;
      }
      return ActiveUserItem(user);
    }
    case IPC_SUB_USER_STATUS: {
      IPC_UserStatus status;
      if (!wire::ReadAtLeast(pIPCBuffer, wDataSize, status)) return false;
      // A status above US_FREE is a change at the table; US_FREE or below means that the user has
      // left.
      if (status.cbUserStatus > US_FREE)
        return UpdateUserItem(status.dwUserID, status.cbUserStatus);
      if (status.dwUserID == m_dwUserID) {
        // When the player leaves, the whole table is dropped at once, so the game client gets no
        // leave event for anyone. Another player's leaving removes just that one record and is
        // reported.
        ResetClientKernel();
        return true;
      }
      return DeleteUserItem(status.dwUserID);
    }
    case IPC_SUB_USER_SCORE: {
      IPC_UserScore score;
      if (!wire::ReadAtLeast(pIPCBuffer, wDataSize, score)) return false;
      tagUserData* pUserData = SearchUserItem(score.dwUserID);
      if (pUserData == nullptr) return false;
      // These two values are not part of UserScore. They are set first because UpdateUserItem
      // raises the score event, and the client should find the complete record there.
      pUserData->lScoreWord = score.lScoreWord;
      pUserData->lCardScore = score.lCardScore;
      return UpdateUserItem(score.dwUserID, score.UserScore);
    }
    case IPC_SUB_GAME_START:
    case IPC_SUB_GAME_FINISH: {
      // Start and finish carry no user list, so the status is set for each occupied chair, without
      // events. Users in the looking-on list keep theirs. The own record is changed too, which is
      // what GetExitFlags tests.
      BYTE cbStatus = pHead->wSubCmdID == IPC_SUB_GAME_START ? US_PLAY : US_SIT;
      for (WORD i = 0; i < m_wChairCount; ++i) {
        if (m_pChairUser[i] != nullptr) m_pChairUser[i]->cbUserStatus = cbStatus;
      }
      return true;
    }
    case IPC_SUB_MEMBER_ORDER: {
      IPC_MemberOrder member;
      if (!wire::ReadAtLeast(pIPCBuffer, wDataSize, member)) return false;
      tagUserData* pUserData = SearchUserItem(member.dwUserID);
      if (pUserData == nullptr) return false;
      // The same rule as on entering; without it an update would bring back an order that was
      // hidden when the user came. The player's own order is kept as sent.
      bool bHidden = !IsMe(pUserData) && IsMemberHiddenKind();
      pUserData->cbMemberOrder = bHidden ? 0 : member.cbMemberOrder;
      return true;
    }
    default:
      return false;
  }
}

bool CClientKernel::OnIPCControl(const IPC_Head* pHead, const void*, WORD) {
  if (pHead->wSubCmdID != IPC_SUB_START_FINISH) return false;
  m_bAllGlobalLookon = false;
  // The server expects a single byte, so the flag is converted to exactly 1 or 0.
  BYTE cbAllowLookon = m_bAllowUserLookon ? 1 : 0;
  SendSocketData(MAIN_FRAME, SUB_FRAME_OPTION, &cbAllowLookon, sizeof(cbAllowLookon));
  // The result of the send does not count: the message is handled even if no room channel took the
  // answer.
  return true;
}

// ---- Frame and extension messages ----------------------------------------------------------

bool CClientKernel::OnFrameMessage(WORD wSubCmdID, const void* pData, WORD wDataSize) {
  switch (wSubCmdID) {
    case SUB_FRAME_STATUS: {
      CMD_FrameStatus status;
      if (!wire::ReadExact(pData, wDataSize, status)) return false;
      // Kept for the scene message, which does not carry the status itself. The status therefore
      // has to come first, or the client is given the previous one.
      m_cbGameStatus = status.cbGameStatus;
      m_bAllowLookon = status.cbAllowLookon != 0;
      return true;
    }
    case SUB_FRAME_SCENE:
      // Without a client nobody can build the scene, so this counts as unhandled and clears
      // m_bInGame.
      if (m_pGameClient == nullptr) return false;
      return m_pGameClient->OnEventGameScene(m_cbGameStatus, m_bLookonMode, pData, wDataSize);
    case SUB_FRAME_LOOKON: {
      CMD_FrameLookon lookon;
      if (!wire::ReadExact(pData, wDataSize, lookon)) return false;
      // The permission matters only to someone looking on; a seated player's message is accepted
      // without effect.
      if (m_bLookonMode) m_bAllowLookon = lookon.cbAllowLookon == 1;
      return true;
    }
    case SUB_FRAME_CHAT:
      return OnFrameChat(pData, wDataSize);
    case SUB_FRAME_MESSAGE: {
      // The text record: 8 + wLength bytes, the text terminated within them.
      if (wDataSize < FRAME_MESSAGE_HEAD) return false;
      CMD_FrameMessage message;
      // Only the head is copied here, since the length of the text is not known until wLength has
      // been checked.
      std::memcpy(&message, pData, FRAME_MESSAGE_HEAD);
      // The first test keeps the text inside szContent, the second demands an exact record: with
      // wLength 5 the size must be FRAME_MESSAGE_HEAD + 5, neither more nor less.
      if (message.wLength > FRAME_MESSAGE_TEXT_MAX ||
          wDataSize != FRAME_MESSAGE_HEAD + message.wLength) {
        return false;
      }
      // With wLength 0 nothing is copied below, and this clearing is what makes szContent a proper
      // empty string.
      std::memset(message.szContent, 0, sizeof(message.szContent));
      std::memcpy(message.szContent, static_cast<const BYTE*>(pData) + FRAME_MESSAGE_HEAD,
                  message.wLength);
      // The last byte becomes the NUL whatever was sent: "abc" with wLength 3 and no NUL is read
      // as "ab".
      if (message.wLength > 0) message.szContent[message.wLength - 1] = 0;
      // The raw record goes along with the text because the no-gold reason is read from it by
      // offset.
      OnServerMessageFlags(message.wFlags, message.szContent, pData, wDataSize);
      return true;
    }
    case SUB_FRAME_MESSAGE_ID: {
      CMD_FrameMessageID message;
      if (!wire::ReadExact(pData, wDataSize, message)) return false;
      // This kind has no text, so the nullptr rules out a finished mission; the no-gold flags
      // still take effect.
      OnServerMessageFlags(message.wFlags, nullptr, pData, wDataSize);
      return true;
    }
    case SUB_FRAME_MESSAGE_FMT: {
      CMD_FrameMessageFmt message;
      if (!wire::ReadExact(pData, wDataSize, message)) return false;
      OnServerMessageFlags(message.wFlags, nullptr, pData, wDataSize);
      return true;
    }
    // Nothing is done with these, but they must be listed: falling through to the default would
    // return false and end the in-game state.
    case SUB_FRAME_IGNORED_303:
    case SUB_FRAME_IGNORED_400:
    case SUB_FRAME_IGNORED_500:
      return true;
    case SUB_FRAME_TASK:
      // The data is handed over unchecked and may be nullptr with size 0, so the client has to
      // check it.
      if (m_pGameClient != nullptr) m_pGameClient->OnEventEventViewTask(pData, wDataSize);
      return true;
    default:
      return false;
  }
}

bool CClientKernel::OnFrameChat(const void* pData, WORD wDataSize) {
  // The size has to be settled here, because the copy below takes wDataSize bytes. A message
  // shorter than the structure leaves the rest of chat at zero.
  if (!IsValidFrameChatSize(pData, wDataSize)) return false;
  CMD_FrameChat chat{};
  std::memcpy(&chat, pData, wDataSize);
  // The text is wTextLength bytes with its NUL; terminate it there whatever it holds.
  chat.szText[chat.wTextLength > 0 ? chat.wTextLength - 1 : 0] = 0;

  // 1. A chat from a user who is not at the table is dropped.
  tagUserData* pSendUserData = SearchUserItem(chat.dwFromUserID);
  // Dropping the chat still counts as handled, so a message from a user who has just left does not
  // clear m_bInGame.
  if (pSendUserData == nullptr) return true;
  // Target id 0 means that no particular user is addressed. The receiver is then nullptr, as it is
  // for an id that is not at this table.
  tagUserData* pRecvUserData = chat.dwToUserID != 0 ? SearchUserItem(chat.dwToUserID) : nullptr;
  // 2. The platform's friend notices to the player are not table chat.
  if (chat.dwToUserID == m_dwUserID && (HasText(chat.szText, txt::KERNEL_CHAT_FRIEND_ADDED) ||
                                        HasText(chat.szText, txt::KERNEL_CHAT_FRIEND_REMOVED))) {
    return true;
  }
  // 3. The sender's chair among the three seats.
  WORD wChairID = 0;
  // Both limits are needed: the room's chair count may be smaller than GAME_PLAYER, and seats
  // beyond GAME_PLAYER are not looked at.
  for (WORD i = 0; i < GAME_PLAYER && i < m_wChairCount; ++i) {
    if (m_pChairUser[i] != nullptr && m_pChairUser[i]->dwUserID == chat.dwFromUserID) {
      wChairID = i;
      break;
    }
  }
  if (m_pGameClient != nullptr) {
    m_pGameClient->OnUserChatMessage(pSendUserData, pRecvUserData, chat.szText, chat.dwColor, false,
                                     wChairID, chat.cbPhraseIndex);
  }
  return true;
}

void CClientKernel::OnServerMessageFlags(WORD wFlags, const char* pszText, const void* pRecord,
                                         WORD wDataSize) {
  // The task flag is decided first and ends the method, so a task message does not close the game
  // even if it also carries both no-gold flags.
  if ((wFlags & FRAME_MESSAGE_TASK) != 0) {
    // A task message: the mission is done when the text says so, unless it is one of the
    // two markers that carry other news.
    if (pszText != nullptr && std::strcmp(pszText, txt::KERNEL_TASK_CHEAT_MARKER) != 0 &&
        !HasText(pszText, txt::KERNEL_TASK_SKIP_MARKER) &&
        HasText(pszText, txt::KERNEL_TASK_FINISH_MARKER) && m_pGameClient != nullptr) {
      m_pGameClient->OnEventMissionDone();
    }
    // Reached whether or not the text reported a finished mission; messages without text end here
    // too.
    return;
  }
  constexpr WORD kNoGold = FRAME_MESSAGE_NO_GOLD_A | FRAME_MESSAGE_NO_GOLD_B;
  // Both bits must be set together; one of them alone is not a no-gold message.
  if ((wFlags & kNoGold) != kNoGold) return;
  // The command head is added because the limit counts it while wDataSize does not. A total of 24
  // bytes is still too short, 25 is enough.
  if (IPC_SOCKET_HEAD + wDataSize <= kNoGoldMinCommand) return;
  BYTE cbReason = static_cast<const BYTE*>(pRecord)[kNoGoldReasonOffset];
  // Cleared before the callback, so GetExitFlags already allows leaving when OnNoGoldClose asks.
  m_bInGame = false;
  if (m_pGameClient != nullptr) m_pGameClient->OnNoGoldClose(cbReason);
}

bool CClientKernel::OnExtraMessage(WORD wSubCmdID, const void* pData, WORD wDataSize) {
  switch (wSubCmdID) {
    case SUB_EXTRA_500:
    case SUB_EXTRA_501:
    case SUB_EXTRA_503:
    case SUB_EXTRA_552:
    case SUB_EXTRA_553:
      return true;
    case SUB_EXTRA_554:
    case SUB_EXTRA_555:
      // Only the size is tested and the content is not used; a different size counts as unhandled.
      return wDataSize == EXTRA_554_555_SIZE;
    case SUB_EXTRA_556: {
      CMD_ExtraUserWords words;
      if (!wire::ReadExact(pData, wDataSize, words)) return false;
      // Without an own record the words are dropped, but the message is still handled.
      if (m_pMeUserData != nullptr) {
        m_pMeUserData->wExtraWord2 = words.wSecondWord;
        m_pMeUserData->wExtraWord1 = words.wFirstWord;
      }
      return true;
    }
    case SUB_EXTRA_559: {
      CMD_ExtraUserBlock block;
      if (!wire::ReadExact(pData, wDataSize, block)) return false;
      if (m_pMeUserData != nullptr) {
        // Ties the size of the wire block to the field it overwrites, so a change to either one
        // stops the build instead of spoiling the copy.
        static_assert(sizeof(block.cbData) == sizeof(m_pMeUserData->lHonorData));
        std::memcpy(m_pMeUserData->lHonorData, block.cbData, sizeof(block.cbData));
      }
      return true;
    }
    default:
      return false;
  }
}

// ---- Users -------------------------------------------------------------------------------

void CClientKernel::DetachUserItem(tagUserData* pUserData) {
  // Goes through the whole array and not just m_wChairCount, since a later configuration may have
  // lowered the count and a pointer above it would otherwise outlive its record.
  for (WORD i = 0; i < MAX_CHAIR; ++i) {
    if (m_pChairUser[i] == pUserData) m_pChairUser[i] = nullptr;
  }
  // Runs backwards because removing an item moves the later ones down; going forwards, the item
  // after a removed one would be skipped.
  for (INT_PTR i = m_LookonUsers.GetCount() - 1; i >= 0; --i) {
    if (m_LookonUsers[i] == pUserData) m_LookonUsers.RemoveAt(i, 1);
  }
  // Has to happen while the record is still held, that is before the caller frees it, or
  // m_pMeUserData would point at a freed record.
  if (m_pMeUserData == pUserData) ForgetMe();
}

bool CClientKernel::ActiveUserItem(const tagUserData& UserData) {
  // 1. Only a user at a table and a chair of this kernel can be placed.
  if (UserData.wTableID == INVALID_CHAIR || UserData.wChairID >= m_wChairCount) {
    engine::log("CClientKernel::ActiveUserItem: user %u at table %u chair %u not placed",
                static_cast<unsigned>(UserData.dwUserID), static_cast<unsigned>(UserData.wTableID),
                static_cast<unsigned>(UserData.wChairID));
    // Returns before anything is changed, so an earlier record of the same user stays in place.
    return false;
  }
  // 2. A second record of the same user replaces the first, without a leave event.
  if (tagUserData* pOld = SearchUserItem(UserData.dwUserID)) {
    // Detach first, then free. As the old record goes back to the pool before the copy is made,
    // UserData must not refer to that record.
    DetachUserItem(pOld);
    m_UserFactory.FreeItem(pOld);
  }
  // 3. A pool record takes the copy and its place.
  tagUserData* pUserData = m_UserFactory.ActiveItem();
  // The pool has no record to give. A former record of this user is already gone at this point.
  if (pUserData == nullptr) return false;
  *pUserData = UserData;
  bool bLookonUser = pUserData->cbUserStatus == US_LOOKON;
  if (bLookonUser) {
    if (m_LookonUsers.Add(pUserData) < 0) {
      // Without a place in the list the record must go back, or SearchUserItem would keep finding
      // a user who is neither seated nor looking on.
      m_UserFactory.FreeItem(pUserData);
      return false;
    }
  } else {
    m_pChairUser[pUserData->wChairID] = pUserData;
  }
  // The own state is set before the enter event, so a client that asks for its chair or mode
  // inside the callback gets the new answer. This is also where the looking-on mode set by a reset
  // ends, once the player comes in with a status other than US_LOOKON.
  if (IsMe(pUserData)) {
    m_bLookonMode = bLookonUser;
    FollowMe(pUserData);
  }
  if (m_pGameClient != nullptr) {
    m_pGameClient->OnEventUserEnter(pUserData, pUserData->wChairID, bLookonUser);
  }
  return true;
}

bool CClientKernel::DeleteUserItem(std::uint32_t dwUserID) {
  // 1. A user at a chair.
  for (WORD i = 0; i < m_wChairCount; ++i) {
    tagUserData* pUserData = m_pChairUser[i];
    // ActiveUserItem keeps one record per user id, so the search can stop at the first match.
    if (pUserData == nullptr || pUserData->dwUserID != dwUserID) continue;
    // This also forgets the own record if the deleted user is the player.
    DetachUserItem(pUserData);
    m_UserFactory.FreeItem(pUserData);
    if (m_pGameClient != nullptr) m_pGameClient->OnEventUserLeave(pUserData, i, false);
    return true;
  }
  // 2. A user looking on.
  for (INT_PTR i = 0; i < m_LookonUsers.GetCount(); ++i) {
    tagUserData* pUserData = m_LookonUsers[i];
    if (pUserData == nullptr || pUserData->dwUserID != dwUserID) continue;
    DetachUserItem(pUserData);
    m_UserFactory.FreeItem(pUserData);
    if (m_pGameClient != nullptr) {
      // A user looking on is not in the chair array, so the chair reported is the one in the
      // record, and the flag true tells the client that no seat became free.
      m_pGameClient->OnEventUserLeave(pUserData, pUserData->wChairID, true);
    }
    return true;
  }
  return false;
}

void CClientKernel::ResetClientKernel() {
  // The pool is emptied without leave events, so the chairs, the list and the own record must be
  // cleared with it, as their pointers have become stale. The own id, the chair count and the
  // server data remain, and users can enter again without a new configuration.
  m_UserFactory.FreeAllItem();
  std::fill(std::begin(m_pChairUser), std::end(m_pChairUser), nullptr);
  m_LookonUsers.RemoveAll();
  // Together with the missing own record this makes GetExitFlags true until the player enters
  // again.
  m_bLookonMode = true;
  m_cbGameStatus = kResetGameStatus;
  ForgetMe();
}

// The score overload: it copies the values into the held record and reports them. An unknown user
// returns false and raises no event.
bool CClientKernel::UpdateUserItem(std::uint32_t dwUserID, const tagUserScore& UserScore) {
  tagUserData* pUserData = SearchUserItem(dwUserID);
  if (pUserData == nullptr) return false;
  pUserData->lScore = UserScore.lScore;
  pUserData->lGold = UserScore.lGold;
  pUserData->lBankGold = UserScore.lBankGold;
  std::memcpy(pUserData->lGameCount, UserScore.lGameCount, sizeof(pUserData->lGameCount));
  std::memcpy(pUserData->lCoupon, UserScore.lCoupon, sizeof(pUserData->lCoupon));
  if (m_pGameClient != nullptr) {
    m_pGameClient->OnEventUserScore(pUserData, pUserData->wChairID,
                                    pUserData->cbUserStatus == US_LOOKON);
  }
  return true;
}

// The status overload only stores the value. The client gets no event, and the user stays in the
// chair or list where ActiveUserItem put the record.
bool CClientKernel::UpdateUserItem(std::uint32_t dwUserID, BYTE cbUserStatus) {
  tagUserData* pUserData = SearchUserItem(dwUserID);
  if (pUserData == nullptr) return false;
  pUserData->cbUserStatus = cbUserStatus;
  return true;
}
