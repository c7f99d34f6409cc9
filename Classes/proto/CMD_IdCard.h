// Records of the player card and head picture (main 2650 on the logon connection), and the
// record an opener of a player card fills.
#pragma once

#include <cstdint>

#include "common/WireRecord.h"

inline constexpr uint16_t MDM_GP_ID_CARD = 2650;
inline constexpr uint16_t SUB_GP_CHANGE_HEAD = 1;  // client to server: the chosen head picture
inline constexpr uint16_t SUB_GP_ID_CARD = 3;      // both ways: the card query and its reply
inline constexpr uint16_t kIdCardGameKind = 333;

#pragma pack(push, 1)

// What the opener of a player card fills (cleared first) and hands to SetInfo.
struct Person_CIdCard_Info {
  uint16_t wHeadIndex;  // head picture number - 1
  char szNickName[32];  // GB18030
  uint8_t cbUserFlag;
  uint8_t cbReserved1;
  int32_t lScore;
  int32_t lGold;
  int32_t lWinCount;   // -1: unknown
  int32_t lLoseCount;  // -1: unknown
  uint8_t cbIsSelf;    // 1: the player's own card
  uint8_t cbReserved2[3];
  int32_t lHonor[4];  // three honour words and the honour rank
};

// Client to server, sub 3.
struct CMD_GP_IdCardQuery {
  uint16_t wKindID;  // kIdCardGameKind
  uint16_t wReserved;
  uint32_t dwUserID;
};

// Server to client, sub 3 (at least these 12 bytes).
struct CMD_GP_IdCardResult {
  int32_t lWinCount;
  int32_t lLoseCount;
  int32_t lScore;
};

// Client to server, sub 1.
struct CMD_GP_ChangeHead {
  uint32_t dwUserID;
  uint32_t dwHeadIndex;  // 1-5
};

#pragma pack(pop)

WIRE_RECORD_SIZE(Person_CIdCard_Info, 72);
WIRE_FIELD_OFFSET(Person_CIdCard_Info, szNickName, 2);
WIRE_FIELD_OFFSET(Person_CIdCard_Info, cbUserFlag, 34);
WIRE_FIELD_OFFSET(Person_CIdCard_Info, lScore, 36);
WIRE_FIELD_OFFSET(Person_CIdCard_Info, lGold, 40);
WIRE_FIELD_OFFSET(Person_CIdCard_Info, lWinCount, 44);
WIRE_FIELD_OFFSET(Person_CIdCard_Info, lLoseCount, 48);
WIRE_FIELD_OFFSET(Person_CIdCard_Info, cbIsSelf, 52);
WIRE_FIELD_OFFSET(Person_CIdCard_Info, lHonor, 56);
WIRE_RECORD_SIZE(CMD_GP_IdCardQuery, 8);
WIRE_FIELD_OFFSET(CMD_GP_IdCardQuery, dwUserID, 4);
WIRE_RECORD_SIZE(CMD_GP_IdCardResult, 12);
WIRE_RECORD_SIZE(CMD_GP_ChangeHead, 8);
WIRE_FIELD_OFFSET(CMD_GP_ChangeHead, dwHeadIndex, 4);
