// Records of the room connection (address and port from the server list): the room logon
// (main 2645) and its replies (main 1), the users and seats (main 2), the room information
// (main 3), the tables (main 4), system messages (main 10) and online counts (main 11). The
// game messages of mains 100 to 102 are in CMD_Game.h; the user come record is the fixed
// user record of IPCMessages.h (tagUserInfoHead) followed by its described texts.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/WireRecord.h"
#include "proto/CMD_Logon.h"
#include "proto/IPCMessages.h"

// ---- Room logon ----------------------------------------------------------------------------
inline constexpr uint16_t MDM_GR_LOGON = 2645;  // client to server
inline constexpr uint16_t SUB_GR_LOGON_USERID = 2;
inline constexpr uint16_t MDM_GR_LOGON_REPLY = 1;  // server to client
inline constexpr uint16_t SUB_GR_LOGON_SUCCESS = 100;
inline constexpr uint16_t SUB_GR_LOGON_ERROR = 101;
inline constexpr uint16_t SUB_GR_LOGON_FINISH = 102;

// ---- Users and seats (main 2) --------------------------------------------------------------
inline constexpr uint16_t MDM_GR_USER = 2;
// client to server
inline constexpr uint16_t SUB_GR_USER_SIT_REQ = 1;
inline constexpr uint16_t SUB_GR_USER_LOOKON_REQ = 2;  // as the sit request: the chair to watch
inline constexpr uint16_t SUB_GR_USER_STANDUP_REQ = 3;
inline constexpr uint16_t SUB_GR_USER_LEFT_GAME_REQ = 4;
inline constexpr uint16_t SUB_GR_USER_INVITE_REQ = 300;  // CMD_GR_UserInvite: the invited user
inline constexpr uint16_t SUB_GR_USER_RULE = 202;
inline constexpr uint16_t SUB_GR_USER_INVITE_REP = 302;
// server to client
inline constexpr uint16_t SUB_GR_USER_COME = 100;
inline constexpr uint16_t SUB_GR_USER_STATUS = 101;
inline constexpr uint16_t SUB_GR_USER_SCORE = 102;
inline constexpr uint16_t SUB_GR_SIT_FAILED = 103;
inline constexpr uint16_t SUB_GR_USER_RIGHT = 104;
inline constexpr uint16_t SUB_GR_MEMBER_ORDER = 105;
inline constexpr uint16_t SUB_GR_SIT_FAILED_EX = 109;
inline constexpr uint16_t SUB_GR_USER_INVITE = 300;

// ---- Room information (main 3) -------------------------------------------------------------
inline constexpr uint16_t MDM_GR_INFO = 3;
inline constexpr uint16_t SUB_GR_SERVER_INFO = 100;
inline constexpr uint16_t SUB_GR_CONFIG_FINISH = 104;

// ---- Tables (main 4) -----------------------------------------------------------------------
inline constexpr uint16_t MDM_GR_STATUS = 4;
inline constexpr uint16_t SUB_GR_TABLE_INFO = 100;
inline constexpr uint16_t SUB_GR_TABLE_STATUS = 101;
inline constexpr uint16_t SUB_GR_TABLE_SCORE = 102;

// ---- System messages (main 10) -------------------------------------------------------------
inline constexpr uint16_t MDM_GR_SYSTEM = 10;
inline constexpr uint16_t SUB_GR_MESSAGE = 100;         // text
inline constexpr uint16_t SUB_GR_MESSAGE_INDEX = 202;   // index into the message table
inline constexpr uint16_t SUB_GR_MESSAGE_FORMAT = 203;  // index into the format table

// ---- Online counts (main 11) ---------------------------------------------------------------
inline constexpr uint16_t MDM_GR_SERVER_INFO = 11;
inline constexpr uint16_t SUB_GR_ONLINE_COUNT = 100;

// Flags of a system message.
inline constexpr uint16_t SMT_INFO = 0x0002;        // shown when its text is one of a few
inline constexpr uint16_t SMT_CLOSE_GAME = 0x0040;  // the anti-cheat message
inline constexpr uint16_t SMT_EJECT = 0x1000;       // shown
inline constexpr uint16_t SMT_GLOBAL = 0x4000;      // shown

inline constexpr uint16_t kRoomLogonErrorPenalty = 251;   // too many forced leaves
inline constexpr uint16_t kRoomLogonErrorTooSoon = 252;   // the waiting time is not over
inline constexpr std::size_t kRoomMaxTablePassword = 33;  // with its zero
inline constexpr std::size_t kRoomUserRulePassword = 36;
inline constexpr uint8_t kTableRoundFlagValue = 254;  // a GM round count with a meaning

#pragma pack(push, 1)

// Room logon (2645 / 2, 68 bytes): the user id, the digest text of the password, then the
// device information item exactly as in the logon request.
struct CMD_GR_LogonByUserID {
  uint8_t cbReserved1[8];
  uint32_t dwUserID;
  char szPassword[33];  // digest text
  uint8_t cbReserved2[3];
  tagDataDescribe DeviceDescribe;  // 16 / 1000
  tagDeviceInfo DeviceInfo;
};
WIRE_RECORD_SIZE(CMD_GR_LogonByUserID, 68);
WIRE_FIELD_OFFSET(CMD_GR_LogonByUserID, dwUserID, 8);
WIRE_FIELD_OFFSET(CMD_GR_LogonByUserID, szPassword, 12);
WIRE_FIELD_OFFSET(CMD_GR_LogonByUserID, DeviceDescribe, 48);
WIRE_FIELD_OFFSET(CMD_GR_LogonByUserID, DeviceInfo, 52);

// Room logon failed (1 / 101): the error code, then the error text to the record's end.
struct CMD_GR_LogonError {
  int32_t lErrorCode;
  uint8_t cbReserved[4];
};
WIRE_RECORD_SIZE(CMD_GR_LogonError, 8);

// Sit down (2 / 1, 5 + n): n is the length of the table password with its zero, or 0.
struct CMD_GR_UserSitReq {
  uint16_t wTableID;
  uint16_t wChairID;
  uint8_t cbPassLen;
  char szTablePass[kRoomMaxTablePassword];
};
WIRE_RECORD_SIZE(CMD_GR_UserSitReq, 38);
WIRE_FIELD_OFFSET(CMD_GR_UserSitReq, cbPassLen, 4);
WIRE_FIELD_OFFSET(CMD_GR_UserSitReq, szTablePass, 5);
inline constexpr std::size_t kUserSitReqHead = offsetof(CMD_GR_UserSitReq, szTablePass);

// User rule (2 / 202, 56 bytes).
struct CMD_GR_UserRule {
  uint8_t cbLimitFlags[5];  // all 0
  uint8_t cbReserved1;
  uint16_t wWinRate;   // 0
  uint16_t wFleeRate;  // 0
  uint8_t cbReserved2[2];
  int32_t lMaxScore;                       // 0x7FFFFFFF
  int32_t lLessScore;                      // 0x80000001
  char szPassword[kRoomUserRulePassword];  // the logon password as typed
};
WIRE_RECORD_SIZE(CMD_GR_UserRule, 56);
WIRE_FIELD_OFFSET(CMD_GR_UserRule, wWinRate, 6);
WIRE_FIELD_OFFSET(CMD_GR_UserRule, wFleeRate, 8);
WIRE_FIELD_OFFSET(CMD_GR_UserRule, lMaxScore, 12);
WIRE_FIELD_OFFSET(CMD_GR_UserRule, lLessScore, 16);
WIRE_FIELD_OFFSET(CMD_GR_UserRule, szPassword, 20);

// A table invitation (2 / 300, exactly 12 bytes). From the server the user is the inviter;
// a seated user's request to invite someone to its table carries the invited user instead.
struct CMD_GR_UserInvite {
  uint16_t wTableID;
  uint8_t cbReserved1[2];
  uint32_t dwUserID;
  uint8_t cbReserved2[4];
};
WIRE_RECORD_SIZE(CMD_GR_UserInvite, 12);
WIRE_FIELD_OFFSET(CMD_GR_UserInvite, dwUserID, 4);

// The answer to an invitation (2 / 302, 12 bytes).
struct CMD_GR_UserInviteRep {
  uint32_t dwInviterID;
  uint32_t dwUserID;  // the player
  uint8_t cbAccept;   // 1
  uint8_t cbReserved[3];
};
WIRE_RECORD_SIZE(CMD_GR_UserInviteRep, 12);
WIRE_FIELD_OFFSET(CMD_GR_UserInviteRep, cbAccept, 8);

// A user's seat and status (2 / 101, 12 bytes); the status part is tagUserStatus.
struct tagUserStatus {
  uint16_t wTableID;  // INVALID_CHAIR: none
  uint16_t wChairID;
  uint8_t cbUserStatus;
};
WIRE_RECORD_SIZE(tagUserStatus, 5);

struct CMD_GR_UserStatus {
  uint32_t dwUserID;
  tagUserStatus UserStatus;
  uint8_t cbReserved[3];
};
WIRE_RECORD_SIZE(CMD_GR_UserStatus, 12);
WIRE_FIELD_OFFSET(CMD_GR_UserStatus, UserStatus, 4);

// A user's score (2 / 102, 88 bytes).
struct CMD_GR_UserScore {
  int32_t lScoreWord;
  int32_t lCoupon[3];
  uint32_t dwUserID;
  tagUserScore UserScore;  // its own coupon counters are not read
  int32_t lCardScore;
  uint8_t cbReserved[20];
};
WIRE_RECORD_SIZE(CMD_GR_UserScore, 88);
WIRE_FIELD_OFFSET(CMD_GR_UserScore, lCoupon, 4);
WIRE_FIELD_OFFSET(CMD_GR_UserScore, dwUserID, 16);
WIRE_FIELD_OFFSET(CMD_GR_UserScore, UserScore, 20);
WIRE_FIELD_OFFSET(CMD_GR_UserScore, lCardScore, 64);

// A user's right (2 / 104, exactly 8 bytes).
struct CMD_GR_UserRight {
  uint32_t dwUserID;
  uint32_t dwUserRight;
};
WIRE_RECORD_SIZE(CMD_GR_UserRight, 8);

// A user's member order (2 / 105, exactly 8 bytes).
struct CMD_GR_MemberOrder {
  uint32_t dwUserID;
  uint8_t cbMemberOrder;
  uint8_t cbReserved[3];
};
WIRE_RECORD_SIZE(CMD_GR_MemberOrder, 8);

// Room information (3 / 100, at least 18 bytes).
struct CMD_GR_ServerInfo {
  uint8_t cbReserved1[2];
  uint16_t wTableCount;
  uint16_t wChairCount;
  uint16_t wKindValue;  // into the first word of the room's kind record
  uint16_t wServerType;
  uint8_t cbHideUserInfo;
  uint8_t cbQueueRoom;
  uint8_t cbReserved2;
  uint8_t cbServerSeat;
  uint8_t cbReserved3[4];
};
WIRE_RECORD_SIZE(CMD_GR_ServerInfo, 18);
WIRE_FIELD_OFFSET(CMD_GR_ServerInfo, wTableCount, 2);
WIRE_FIELD_OFFSET(CMD_GR_ServerInfo, wChairCount, 4);
WIRE_FIELD_OFFSET(CMD_GR_ServerInfo, wKindValue, 6);
WIRE_FIELD_OFFSET(CMD_GR_ServerInfo, wServerType, 8);
WIRE_FIELD_OFFSET(CMD_GR_ServerInfo, cbHideUserInfo, 10);
WIRE_FIELD_OFFSET(CMD_GR_ServerInfo, cbQueueRoom, 11);
WIRE_FIELD_OFFSET(CMD_GR_ServerInfo, cbServerSeat, 13);

// One table of the table information (4 / 100: uint16 count, 2 bytes, then count entries).
struct tagTableStatusEntry {
  uint8_t cbTableLock;
  uint8_t cbPlayStatus;
  uint8_t cbReserved[2];
  int32_t lBaseScore1;
  int32_t lBaseScore2;
  uint8_t cbLandEXMingFlag;
  uint8_t cbGMTableRound;
  uint8_t cbGMTableMark;
  uint8_t cbGMBits;  // bit 0 password, bit 1 coin limit, bit 5 look-on password
};
WIRE_RECORD_SIZE(tagTableStatusEntry, 16);
WIRE_FIELD_OFFSET(tagTableStatusEntry, lBaseScore1, 4);
WIRE_FIELD_OFFSET(tagTableStatusEntry, cbLandEXMingFlag, 12);
WIRE_FIELD_OFFSET(tagTableStatusEntry, cbGMBits, 15);
inline constexpr std::size_t kTableInfoHead = 4;

inline constexpr uint8_t kGMBitPassword = 0x01;
inline constexpr uint8_t kGMBitGoldLimit = 0x02;
inline constexpr uint8_t kGMBitLookOnPassword = 0x20;

// One table's status (4 / 101, at least 8 bytes).
struct CMD_GR_TableStatus {
  uint16_t wTableID;
  uint8_t cbTableLock;
  uint8_t cbPlayStatus;
  uint8_t cbGMTableRound;
  uint8_t cbGMTableMark;
  uint8_t cbGMBits;
  uint8_t cbReserved;
};
WIRE_RECORD_SIZE(CMD_GR_TableStatus, 8);

// One table's base score (4 / 102, at least 12 bytes).
struct CMD_GR_TableScore {
  int32_t lBaseScore1;
  int32_t lBaseScore2;
  uint16_t wTableID;
  uint8_t cbReserved[2];
};
WIRE_RECORD_SIZE(CMD_GR_TableScore, 12);
WIRE_FIELD_OFFSET(CMD_GR_TableScore, wTableID, 8);

// The head of every system message (main 10).
struct CMD_GR_MessageHead {
  uint32_t dwSendUserID;  // 0: the system
  uint16_t wMessageType;  // flags
};
WIRE_RECORD_SIZE(CMD_GR_MessageHead, 6);

// 10 / 100 (8 + n): the text follows.
struct CMD_GR_Message {
  CMD_GR_MessageHead Head;
  uint16_t wMessageLength;  // with its zero
};
WIRE_RECORD_SIZE(CMD_GR_Message, 8);

// 10 / 202 (8 bytes).
struct CMD_GR_MessageIndex {
  CMD_GR_MessageHead Head;
  uint16_t wMessageIndex;
};
WIRE_RECORD_SIZE(CMD_GR_MessageIndex, 8);

// 10 / 203 (24 bytes).
struct CMD_GR_MessageFormat {
  CMD_GR_MessageHead Head;
  uint16_t wFormatIndex;
  uint16_t wParamCount;  // 1, 2 or 3
  uint8_t cbReserved[2];
  int32_t lParam[3];
};
WIRE_RECORD_SIZE(CMD_GR_MessageFormat, 24);
WIRE_FIELD_OFFSET(CMD_GR_MessageFormat, wFormatIndex, 6);
WIRE_FIELD_OFFSET(CMD_GR_MessageFormat, wParamCount, 8);
WIRE_FIELD_OFFSET(CMD_GR_MessageFormat, lParam, 12);

// One entry of the online counts (11 / 100: a whole number of entries).
struct tagOnLineCountEntry {
  uint16_t wKindID;
  uint8_t cbReserved[2];
  uint32_t dwOnLineCount;
};
WIRE_RECORD_SIZE(tagOnLineCountEntry, 8);

#pragma pack(pop)
