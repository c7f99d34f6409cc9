// Records of the server list (main 2 on the logon connection): game types, kinds, stations
// and game servers, and the root item the client makes itself.
#pragma once

#include <cstdint>

#include "common/WireRecord.h"

inline constexpr uint16_t MDM_GP_SERVER_LIST = 2;
inline constexpr uint16_t SUB_GP_LIST_TYPE = 100;
inline constexpr uint16_t SUB_GP_LIST_KIND = 101;
inline constexpr uint16_t SUB_GP_LIST_STATION = 102;
inline constexpr uint16_t SUB_GP_LIST_SERVER = 103;
inline constexpr uint16_t SUB_GP_LIST_FINISH = 104;

inline constexpr uint16_t kServerListKindID = 333;  // this game's kind
inline constexpr uint16_t kServerListMaxServerID = 21999;

#pragma pack(push, 1)

struct tagGameType {
  uint8_t cbReserved[2];
  uint16_t wTypeID;
  char szTypeName[32];
};
WIRE_RECORD_SIZE(tagGameType, 36);
WIRE_FIELD_OFFSET(tagGameType, wTypeID, 2);
WIRE_FIELD_OFFSET(tagGameType, szTypeName, 4);

struct tagGameKind {
  uint8_t cbReserved1[2];
  uint16_t wTypeID;
  uint16_t wKindID;
  uint8_t cbReserved2[6];
  uint32_t dwOnLineCount;
  char szKindName[32];  // passed to the game client
  uint8_t cbReserved3[32];
};
WIRE_RECORD_SIZE(tagGameKind, 80);
WIRE_FIELD_OFFSET(tagGameKind, wTypeID, 2);
WIRE_FIELD_OFFSET(tagGameKind, wKindID, 4);
WIRE_FIELD_OFFSET(tagGameKind, dwOnLineCount, 12);
WIRE_FIELD_OFFSET(tagGameKind, szKindName, 16);

struct tagGameStation {
  uint8_t cbReserved[2];
  uint16_t wKindID;
  uint16_t wParentStationID;  // 0: directly under the kind
  uint16_t wStationID;
  char szStationName[32];
};
WIRE_RECORD_SIZE(tagGameStation, 40);
WIRE_FIELD_OFFSET(tagGameStation, wKindID, 2);
WIRE_FIELD_OFFSET(tagGameStation, wParentStationID, 4);
WIRE_FIELD_OFFSET(tagGameStation, wStationID, 6);
WIRE_FIELD_OFFSET(tagGameStation, szStationName, 8);

struct tagGameServer {
  uint8_t cbReserved1[4];
  uint16_t wKindID;
  uint16_t wServerID;
  uint16_t wStationID;  // 0: directly under the kind
  uint16_t wServerPort;
  uint32_t dwServerAddr;    // network line 1, network byte order
  uint32_t dwServerAddrEx;  // network line 2, network byte order
  uint32_t dwOnLineCount;
  char szServerName[32];
  uint8_t cbRoomGenre;  // only the first byte of its 4 is read
  uint8_t cbReserved2[3];
  int32_t lRoomValue1;  // copied into the room list entry
  int32_t lRoomValue2;
  int32_t lMinEnterGold;
  uint8_t cbRoomFlag;  // only the first byte of its 4 is read
  uint8_t cbReserved3[3];
  int32_t lMaxEnterGold;  // 0 or less: no limit
};
WIRE_RECORD_SIZE(tagGameServer, 80);
WIRE_FIELD_OFFSET(tagGameServer, wKindID, 4);
WIRE_FIELD_OFFSET(tagGameServer, wServerID, 6);
WIRE_FIELD_OFFSET(tagGameServer, wStationID, 8);
WIRE_FIELD_OFFSET(tagGameServer, wServerPort, 10);
WIRE_FIELD_OFFSET(tagGameServer, dwServerAddr, 12);
WIRE_FIELD_OFFSET(tagGameServer, dwServerAddrEx, 16);
WIRE_FIELD_OFFSET(tagGameServer, dwOnLineCount, 20);
WIRE_FIELD_OFFSET(tagGameServer, szServerName, 24);
WIRE_FIELD_OFFSET(tagGameServer, cbRoomGenre, 56);
WIRE_FIELD_OFFSET(tagGameServer, lRoomValue1, 60);
WIRE_FIELD_OFFSET(tagGameServer, lRoomValue2, 64);
WIRE_FIELD_OFFSET(tagGameServer, lMinEnterGold, 68);
WIRE_FIELD_OFFSET(tagGameServer, cbRoomFlag, 72);
WIRE_FIELD_OFFSET(tagGameServer, lMaxEnterGold, 76);

// The root item's record; made by the client itself, never received.
struct tagGameInside {
  uint8_t cbReserved[4];
  char szDisplayName[64];  // GB18030; the online total after the list is complete
};
WIRE_RECORD_SIZE(tagGameInside, 68);
WIRE_FIELD_OFFSET(tagGameInside, szDisplayName, 4);

#pragma pack(pop)
