// Records of the logon connection (port 9001): the account logon and registration with the
// device item (main 2645), the replies (main 1) and the TV logon notice (main 2647).
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/WireRecord.h"

inline constexpr uint16_t MDM_GP_LOGON = 2645;  // client to server
inline constexpr uint16_t SUB_GP_LOGON_ACCOUNTS = 1;
inline constexpr uint16_t SUB_GP_REGISTER_ACCOUNTS = 3;
inline constexpr uint16_t MDM_GP_LOGON_REPLY = 1;  // server to client
inline constexpr uint16_t SUB_GP_LOGON_SUCCESS = 100;
inline constexpr uint16_t SUB_GP_LOGON_ERROR = 101;
inline constexpr uint16_t SUB_GP_LOGON_FINISH = 102;
inline constexpr uint16_t MDM_GP_TV_LOGON = 2647;  // server to client
inline constexpr uint16_t SUB_GP_TV_LOGON_NOTIFY = 1;

inline constexpr uint16_t kDeviceInfoItemKind = 1000;  // tagDataDescribe kind of tagDeviceInfo
inline constexpr size_t kMaxDeviceIdInAccount = 29;    // "VM" + 29 characters + zero = 32

#pragma pack(push, 1)

// Device information item (kind 1000); also appended by the room logon.
struct tagDeviceInfo {
  uint32_t dwDeviceType;  // always 1
  uint32_t dwDeviceID1;   // the three parts of the device id, as numbers
  uint32_t dwDeviceID2;
  uint32_t dwDeviceID3;
};
WIRE_RECORD_SIZE(tagDeviceInfo, 16);

// Logon (sub 1) or registration (sub 3) of an account with the device item.
struct tagLogonRequest {
  char szAccounts[32];
  char szPassword[33];  // digest text
  uint16_t wDataSize;   // 16
  uint16_t wDataType;   // 1000
  tagDeviceInfo DeviceInfo;
};
WIRE_RECORD_SIZE(tagLogonRequest, 85);
WIRE_FIELD_OFFSET(tagLogonRequest, szPassword, 32);
WIRE_FIELD_OFFSET(tagLogonRequest, wDataSize, 65);
WIRE_FIELD_OFFSET(tagLogonRequest, wDataType, 67);
WIRE_FIELD_OFFSET(tagLogonRequest, DeviceInfo, 69);

// Logon or registration of the account of a TV logon notice.
struct tagTVLogonAccount {
  char szAccounts[32];
  char szPassword[33];
};
WIRE_RECORD_SIZE(tagTVLogonAccount, 65);

struct tagTVLogonNotify {
  uint32_t dwRegister;  // 0: log on with this account; else register it
  char szAccounts[32];
  char szPassword[33];  // passed on unchanged
};
WIRE_RECORD_SIZE(tagTVLogonNotify, 69);
WIRE_FIELD_OFFSET(tagTVLogonNotify, szAccounts, 4);
WIRE_FIELD_OFFSET(tagTVLogonNotify, szPassword, 36);

struct tagLogonSuccess {
  uint16_t wFaceID;
  uint8_t cbUserFlag;
  uint8_t cbMemberOrder;
  uint32_t dwUserID;
  uint32_t dwGameID;
  uint32_t dwReserved1;
  char szNickName[32];
  uint32_t dwReserved2;
  uint32_t dwReserved3;
  int32_t lCoupon[3];
  int32_t lGold;
  int32_t lBankGold;
  uint32_t dwExperience;
  uint32_t dwHeadIndex;
};
WIRE_RECORD_SIZE(tagLogonSuccess, 84);
WIRE_FIELD_OFFSET(tagLogonSuccess, dwUserID, 4);
WIRE_FIELD_OFFSET(tagLogonSuccess, szNickName, 16);
WIRE_FIELD_OFFSET(tagLogonSuccess, lCoupon, 56);
WIRE_FIELD_OFFSET(tagLogonSuccess, lGold, 68);
WIRE_FIELD_OFFSET(tagLogonSuccess, dwHeadIndex, 80);

// Followed by a zero-terminated text that the client does not show.
struct tagLogonError {
  int32_t lErrorCode;
};
WIRE_RECORD_SIZE(tagLogonError, 4);

#pragma pack(pop)
