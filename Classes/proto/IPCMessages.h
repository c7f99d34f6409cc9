// The IPC message set between the room and the game client, and the user record.
//
// The room and the game client live in one process: instead of a pipe they exchange IPC
// messages by direct calls. The room calls CClientKernel::OnChannelMessage with an IPC_Head
// and a record; the kernel reaches the room through IRoomChannel::SendIPCData. This header
// is the one definition of those records, of tagUserData (the 424-byte user record shared by
// the kernel, the room's user table and the controller's offline users) and of the described
// texts that follow a user record (tagDataDescribe, read with CRecvPacketHelper).
//
// Every record is packed and little-endian; pad bytes are zero and never read. A receiver
// checks the size of a record before it copies it (see WireRecord.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/GameTypes.h"
#include "common/WireRecord.h"
#include "proto/CMD_Frame.h"

// ---- IPC codes -----------------------------------------------------------------------------

// Main 1: game messages. Sub 1 kernel -> room (a request for the server), sub 2 room ->
// kernel (a server message of MAIN_GAME, MAIN_FRAME or MAIN_EXTRA); record IPC_SocketPackage.
inline constexpr WORD IPC_MAIN_SOCKET = 1;
inline constexpr WORD IPC_SUB_SOCKET_SEND = 1;
inline constexpr WORD IPC_SUB_SOCKET_RECV = 2;

// Main 2: configuration. Sub 1: IPC_GF_ServerInfo, the table and room the player sits at.
inline constexpr WORD IPC_MAIN_CONFIG = 2;
inline constexpr WORD IPC_SUB_SERVER_INFO = 1;

// Main 3: users of the table (room -> kernel).
inline constexpr WORD IPC_MAIN_USER = 3;
inline constexpr WORD IPC_SUB_USER_COME = 1;     // tagUserInfoHead + described texts
inline constexpr WORD IPC_SUB_USER_STATUS = 2;   // IPC_UserStatus
inline constexpr WORD IPC_SUB_USER_SCORE = 3;    // IPC_UserScore
inline constexpr WORD IPC_SUB_GAME_START = 4;    // no record: seated users become playing
inline constexpr WORD IPC_SUB_GAME_FINISH = 5;   // no record: seated users become sitting
inline constexpr WORD IPC_SUB_MEMBER_ORDER = 7;  // IPC_MemberOrder

// Main 4: control (room -> kernel). Sub 1: the game client is up.
inline constexpr WORD IPC_MAIN_CONTROL = 4;
inline constexpr WORD IPC_SUB_START_FINISH = 1;

// Largest payload of a game message behind its CMD_Command.
inline constexpr std::size_t IPC_SOCKET_PAYLOAD_MAX = 8176;

// ---- User status values (cbUserStatus) -----------------------------------------------------
inline constexpr BYTE US_NULL = 0;    // in a status message: the user left
inline constexpr BYTE US_FREE = 1;    // in the room, at no table
inline constexpr BYTE US_SIT = 2;     // sitting at a table
inline constexpr BYTE US_READY = 3;   // at a table
inline constexpr BYTE US_LOOKON = 4;  // looking on at a table
inline constexpr BYTE US_PLAY = 5;    // playing

// ---- Described texts behind a user record --------------------------------------------------
inline constexpr WORD DTP_NULL = 0;             // ends the list
inline constexpr WORD DTP_USER_ACCOUNTS = 3;    // szAccounts
inline constexpr WORD DTP_USER_TEXT2 = 9;       // szUserText2
inline constexpr WORD DTP_USER_TEXT1 = 301;     // szUserText1
inline constexpr WORD DTP_USER_NICKNAME = 305;  // szNickName

inline constexpr std::size_t USER_TEXT_SIZE = 32;  // every text field of tagUserData
inline constexpr std::size_t MAX_CHAIR = 100;      // chairs a kernel can hold

#pragma pack(push, 1)

// The head of every IPC message (4 bytes).
struct IPC_Head {
  WORD wMainCmdID;
  WORD wSubCmdID;
};
WIRE_RECORD_SIZE(IPC_Head, 4);
WIRE_FIELD_OFFSET(IPC_Head, wSubCmdID, 2);

// A game message (IPC 1/1 and 1/2): the command, then up to IPC_SOCKET_PAYLOAD_MAX bytes.
struct IPC_SocketPackage {
  CMD_Command Command;
  BYTE cbBuffer[IPC_SOCKET_PAYLOAD_MAX];
};
WIRE_RECORD_SIZE(IPC_SocketPackage, 8180);
WIRE_FIELD_OFFSET(IPC_SocketPackage, cbBuffer, 4);
inline constexpr std::size_t IPC_SOCKET_HEAD = offsetof(IPC_SocketPackage, cbBuffer);

// The room's attributes: the configuration record from the kind id on (76 bytes).
struct tagServerAttribute {
  WORD wKindID;      // game kind of the room
  WORD wRoomKind;    // room kind code: 20000..20100 anonymous kinds, 22000..22100 countdown
  WORD wServerType;  // room server type (not read by the game client)
  WORD wChairCount;  // chairs per table
  BYTE cbHideUsers;  // the room's anonymity flag (not read by the game client)
  char szKindName[32];
  char szServerName[32];
  BYTE cbServerFlag;  // a byte of the room's server entry (not read by the game client)
  BYTE cbPad[2];
};
WIRE_RECORD_SIZE(tagServerAttribute, 76);

// The configuration (IPC 2/1, 84 bytes).
struct IPC_GF_ServerInfo {
  std::uint32_t dwUserID;  // the player
  WORD wTableID;
  WORD wChairID;
  tagServerAttribute ServerAttribute;
};
WIRE_RECORD_SIZE(IPC_GF_ServerInfo, 84);
WIRE_FIELD_OFFSET(IPC_GF_ServerInfo, wTableID, 4);
WIRE_FIELD_OFFSET(IPC_GF_ServerInfo, wChairID, 6);
WIRE_FIELD_OFFSET(IPC_GF_ServerInfo, ServerAttribute.wKindID, 8);
WIRE_FIELD_OFFSET(IPC_GF_ServerInfo, ServerAttribute.wRoomKind, 10);
WIRE_FIELD_OFFSET(IPC_GF_ServerInfo, ServerAttribute.wServerType, 12);
WIRE_FIELD_OFFSET(IPC_GF_ServerInfo, ServerAttribute.wChairCount, 14);
WIRE_FIELD_OFFSET(IPC_GF_ServerInfo, ServerAttribute.cbHideUsers, 16);
WIRE_FIELD_OFFSET(IPC_GF_ServerInfo, ServerAttribute.szKindName, 17);
WIRE_FIELD_OFFSET(IPC_GF_ServerInfo, ServerAttribute.szServerName, 49);
WIRE_FIELD_OFFSET(IPC_GF_ServerInfo, ServerAttribute.cbServerFlag, 81);

// One described item behind a record: wDataSize bytes of kind wDataDescribe follow.
struct tagDataDescribe {
  WORD wDataSize;
  WORD wDataDescribe;
};
WIRE_RECORD_SIZE(tagDataDescribe, 4);

// The fixed part of a user record (IPC 3/1 and the room's user message, 332 bytes).
struct tagUserInfoHead {
  WORD wFaceID;
  BYTE cbPad1[2];
  std::uint32_t dwUserID;
  std::uint32_t dwGameID;
  std::uint32_t dwReserved2;
  std::uint32_t dwReserved3;
  std::uint32_t lScoreWord;
  std::uint32_t dwReserved5;
  std::uint32_t dwReserved4;
  std::int32_t lHonorData[16];
  BYTE cbGender;
  BYTE cbMemberOrder;
  BYTE cbAdminLevel;
  BYTE cbPad2;
  WORD wTableID;
  WORD wChairID;
  BYTE cbUserStatus;
  BYTE cbPad3[3];
  std::int32_t lScore;
  std::int32_t lGold;
  std::int32_t lBankGold;
  std::int32_t lGameCount[5];
  BYTE cbUnused1[32];
  std::uint32_t dwReserved1;
  BYTE cbUnused2[92];
  std::int32_t lCoupon[3];
  std::int32_t lCardScore;
  BYTE cbUnused3[8];
  BYTE cbReservedFlag;
  BYTE cbReservedData[32];
  BYTE cbPad4[3];
  std::uint32_t dwReserved6;
};
WIRE_RECORD_SIZE(tagUserInfoHead, 332);
WIRE_FIELD_OFFSET(tagUserInfoHead, dwUserID, 4);
WIRE_FIELD_OFFSET(tagUserInfoHead, dwGameID, 8);
WIRE_FIELD_OFFSET(tagUserInfoHead, dwReserved2, 12);
WIRE_FIELD_OFFSET(tagUserInfoHead, dwReserved3, 16);
WIRE_FIELD_OFFSET(tagUserInfoHead, lScoreWord, 20);
WIRE_FIELD_OFFSET(tagUserInfoHead, dwReserved5, 24);
WIRE_FIELD_OFFSET(tagUserInfoHead, dwReserved4, 28);
WIRE_FIELD_OFFSET(tagUserInfoHead, lHonorData, 32);
WIRE_FIELD_OFFSET(tagUserInfoHead, cbGender, 96);
WIRE_FIELD_OFFSET(tagUserInfoHead, cbMemberOrder, 97);
WIRE_FIELD_OFFSET(tagUserInfoHead, cbAdminLevel, 98);
WIRE_FIELD_OFFSET(tagUserInfoHead, wTableID, 100);
WIRE_FIELD_OFFSET(tagUserInfoHead, wChairID, 102);
WIRE_FIELD_OFFSET(tagUserInfoHead, cbUserStatus, 104);
WIRE_FIELD_OFFSET(tagUserInfoHead, lScore, 108);
WIRE_FIELD_OFFSET(tagUserInfoHead, lGold, 112);
WIRE_FIELD_OFFSET(tagUserInfoHead, lBankGold, 116);
WIRE_FIELD_OFFSET(tagUserInfoHead, lGameCount, 120);
WIRE_FIELD_OFFSET(tagUserInfoHead, cbUnused1, 140);
WIRE_FIELD_OFFSET(tagUserInfoHead, dwReserved1, 172);
WIRE_FIELD_OFFSET(tagUserInfoHead, cbUnused2, 176);
WIRE_FIELD_OFFSET(tagUserInfoHead, lCoupon, 268);
WIRE_FIELD_OFFSET(tagUserInfoHead, lCardScore, 280);
WIRE_FIELD_OFFSET(tagUserInfoHead, cbUnused3, 284);
WIRE_FIELD_OFFSET(tagUserInfoHead, cbReservedFlag, 292);
WIRE_FIELD_OFFSET(tagUserInfoHead, cbReservedData, 293);
WIRE_FIELD_OFFSET(tagUserInfoHead, dwReserved6, 328);

// A user (424 bytes, one per user).
struct tagUserData {
  WORD wFaceID;  // figure number 1..4
  BYTE cbPad1[2];
  std::uint32_t dwReserved1;  // carried unchanged
  std::uint32_t dwUserID;     // the key of all searches
  std::uint32_t dwReserved2;  // carried unchanged
  std::uint32_t dwGameID;     // the displayed number
  std::uint32_t dwReserved3;  // carried unchanged (the room's right word)
  std::int32_t lScoreWord;    // first word of every score message
  std::uint32_t dwReserved4;  // carried unchanged
  std::uint32_t dwReserved5;  // carried unchanged
  char szAccounts[USER_TEXT_SIZE];
  char szUserText1[USER_TEXT_SIZE];
  char szUserText2[USER_TEXT_SIZE];
  char szNickName[USER_TEXT_SIZE];  // shown name (GB18030)
  BYTE cbGender;
  BYTE cbMemberOrder;
  BYTE cbAdminLevel;
  BYTE cbPad2;
  std::int32_t lHonorData[16];  // honour block; replaced by extension message 559
  std::int32_t lBankGold;
  std::int32_t lGold;
  std::int32_t lScore;
  std::int32_t lGameCount[5];
  WORD wTableID;  // INVALID_CHAIR (0xFFFF) when not at a table
  WORD wChairID;
  BYTE cbUserStatus;  // US_SIT, US_LOOKON, US_PLAY, ...
  BYTE cbPad3[3];
  std::int32_t lGameFrameData[21];  // body of game-frame message 552 for the own user
  BYTE cbPad4[4];
  std::int32_t lCoupon[3];
  std::int32_t lCardScore;
  WORD wExtraWord2;  // set by extension message 556 (its first word)
  WORD wExtraWord1;  // set by extension message 556 (its second word)
  BYTE cbPad5[6];
  BYTE cbReservedFlag;      // carried unchanged
  BYTE cbReservedData[32];  // carried unchanged
  BYTE cbPad6;
  std::uint32_t dwReserved6;  // carried unchanged
};
WIRE_RECORD_SIZE(tagUserData, 424);
WIRE_FIELD_OFFSET(tagUserData, dwReserved1, 4);
WIRE_FIELD_OFFSET(tagUserData, dwUserID, 8);
WIRE_FIELD_OFFSET(tagUserData, dwReserved2, 12);
WIRE_FIELD_OFFSET(tagUserData, dwGameID, 16);
WIRE_FIELD_OFFSET(tagUserData, dwReserved3, 20);
WIRE_FIELD_OFFSET(tagUserData, lScoreWord, 24);
WIRE_FIELD_OFFSET(tagUserData, dwReserved4, 28);
WIRE_FIELD_OFFSET(tagUserData, dwReserved5, 32);
WIRE_FIELD_OFFSET(tagUserData, szAccounts, 36);
WIRE_FIELD_OFFSET(tagUserData, szUserText1, 68);
WIRE_FIELD_OFFSET(tagUserData, szUserText2, 100);
WIRE_FIELD_OFFSET(tagUserData, szNickName, 132);
WIRE_FIELD_OFFSET(tagUserData, cbGender, 164);
WIRE_FIELD_OFFSET(tagUserData, cbMemberOrder, 165);
WIRE_FIELD_OFFSET(tagUserData, cbAdminLevel, 166);
WIRE_FIELD_OFFSET(tagUserData, lHonorData, 168);
WIRE_FIELD_OFFSET(tagUserData, lBankGold, 232);
WIRE_FIELD_OFFSET(tagUserData, lGold, 236);
WIRE_FIELD_OFFSET(tagUserData, lScore, 240);
WIRE_FIELD_OFFSET(tagUserData, lGameCount, 244);
WIRE_FIELD_OFFSET(tagUserData, wTableID, 264);
WIRE_FIELD_OFFSET(tagUserData, wChairID, 266);
WIRE_FIELD_OFFSET(tagUserData, cbUserStatus, 268);
WIRE_FIELD_OFFSET(tagUserData, lGameFrameData, 272);
WIRE_FIELD_OFFSET(tagUserData, lCoupon, 360);
WIRE_FIELD_OFFSET(tagUserData, lCardScore, 372);
WIRE_FIELD_OFFSET(tagUserData, wExtraWord2, 376);
WIRE_FIELD_OFFSET(tagUserData, wExtraWord1, 378);
WIRE_FIELD_OFFSET(tagUserData, cbReservedFlag, 386);
WIRE_FIELD_OFFSET(tagUserData, cbReservedData, 387);
WIRE_FIELD_OFFSET(tagUserData, dwReserved6, 420);

// A user's status changed (IPC 3/2, 8 bytes); status 0 or 1 means the user left the table.
struct IPC_UserStatus {
  std::uint32_t dwUserID;
  WORD wReserved;  // 0
  BYTE cbUserStatus;
  BYTE cbPad;
};
WIRE_RECORD_SIZE(IPC_UserStatus, 8);
WIRE_FIELD_OFFSET(IPC_UserStatus, cbUserStatus, 6);

// A user's score (44 bytes; inside IPC 3/3 and the room's score message).
struct tagUserScore {
  std::int32_t lScore;
  std::int32_t lGold;
  std::int32_t lBankGold;
  std::int32_t lGameCount[5];
  std::int32_t lCoupon[3];
};
WIRE_RECORD_SIZE(tagUserScore, 44);
WIRE_FIELD_OFFSET(tagUserScore, lGameCount, 12);
WIRE_FIELD_OFFSET(tagUserScore, lCoupon, 32);

// A user's score changed (IPC 3/3, 80 bytes).
struct IPC_UserScore {
  std::int32_t lScoreWord;
  std::uint32_t dwUserID;
  tagUserScore UserScore;
  std::int32_t lCardScore;
  BYTE cbUnused[24];
};
WIRE_RECORD_SIZE(IPC_UserScore, 80);
WIRE_FIELD_OFFSET(IPC_UserScore, dwUserID, 4);
WIRE_FIELD_OFFSET(IPC_UserScore, UserScore, 8);
WIRE_FIELD_OFFSET(IPC_UserScore, lCardScore, 52);

// A user's member order changed (IPC 3/7, 8 bytes).
struct IPC_MemberOrder {
  BYTE cbMemberOrder;
  BYTE cbPad[3];
  std::uint32_t dwUserID;
};
WIRE_RECORD_SIZE(IPC_MemberOrder, 8);
WIRE_FIELD_OFFSET(IPC_MemberOrder, dwUserID, 4);

#pragma pack(pop)

// ---- Described items -----------------------------------------------------------------------

// Reads the described items behind a fixed record, in order, never past the buffer. The list
// ends at the first item of kind DTP_NULL, at an item whose size runs past the end, or when
// fewer bytes than a tagDataDescribe remain; once ended it stays ended.
class CRecvPacketHelper {
 public:
  CRecvPacketHelper(const void* pBuffer, std::size_t wBufferSize)
      : m_pBuffer(static_cast<const BYTE*>(pBuffer)), m_wBufferSize(pBuffer ? wBufferSize : 0) {}

  // The bytes of the next item with its head in `DataDescribe`; nullptr at the end (then
  // `DataDescribe` is zeroed). An item of size 0 gives a non-null pointer to no bytes.
  const void* GetData(tagDataDescribe& DataDescribe) {
    DataDescribe = tagDataDescribe{};
    if (m_bEnded || m_wBufferSize - m_wPosition < sizeof(tagDataDescribe)) return End();
    tagDataDescribe head;
    std::memcpy(&head, m_pBuffer + m_wPosition, sizeof(head));
    std::size_t dataStart = m_wPosition + sizeof(head);
    if (head.wDataDescribe == DTP_NULL || head.wDataSize > m_wBufferSize - dataStart) return End();
    m_wPosition = dataStart + head.wDataSize;
    DataDescribe = head;
    return m_pBuffer + dataStart;
  }

 private:
  const void* End() {
    m_bEnded = true;
    return nullptr;
  }

  const BYTE* m_pBuffer;
  std::size_t m_wBufferSize;
  std::size_t m_wPosition = 0;
  bool m_bEnded = false;
};

// Appends described items behind a fixed record in a caller's buffer.
class CSendPacketHelper {
 public:
  CSendPacketHelper(void* pBuffer, std::size_t wMaxBytes)
      : m_pBuffer(static_cast<BYTE*>(pBuffer)), m_wMaxBytes(pBuffer ? wMaxBytes : 0) {}

  // Appends one item; false (nothing written) when it does not fit or `pData` is missing.
  bool AddPacket(const void* pData, WORD wDataSize, WORD wDataDescribe) {
    if (wDataSize > 0 && pData == nullptr) return false;
    if (m_wMaxBytes - m_wDataSize < sizeof(tagDataDescribe) + wDataSize) return false;
    tagDataDescribe head{wDataSize, wDataDescribe};
    std::memcpy(m_pBuffer + m_wDataSize, &head, sizeof(head));
    if (wDataSize > 0) std::memcpy(m_pBuffer + m_wDataSize + sizeof(head), pData, wDataSize);
    m_wDataSize += sizeof(head) + wDataSize;
    return true;
  }
  std::size_t GetDataSize() const { return m_wDataSize; }

 private:
  BYTE* m_pBuffer;
  std::size_t m_wMaxBytes;
  std::size_t m_wDataSize = 0;
};

// Copies a described text into a 32-byte field of tagUserData: a text longer than the field
// is skipped (false, field unchanged); a shorter one replaces the field, which is always
// terminated at its last byte (a 32-byte text keeps 31 bytes).
inline bool CopyDescribedText(char (&field)[USER_TEXT_SIZE], const void* pData, WORD wDataSize) {
  if (wDataSize > USER_TEXT_SIZE || (wDataSize > 0 && pData == nullptr)) return false;
  std::memset(field, 0, USER_TEXT_SIZE);
  if (wDataSize > 0) std::memcpy(field, pData, wDataSize);
  field[USER_TEXT_SIZE - 1] = 0;
  return true;
}
