// Records of the daily activities on the logon connection: the lucky wheel (main 2648) and
// the lucky hand with its prize pool (main 2649). Each request is one short connection; the
// room list asks for both states on entry.
#pragma once

#include <cstdint>

#include "common/WireRecord.h"

// ---- Lucky wheel (main 2648) -------------------------------------------------------------------

inline constexpr uint16_t MDM_GP_LUCK_TURN = 2648;
inline constexpr uint16_t SUB_GP_LUCK_TURN_INFO =
    1;  // both ways: tagLuckUserRequest / tagLuckTurnInfo
inline constexpr uint16_t SUB_GP_LUCK_TURN_DRAW =
    2;  // both ways: tagLuckUserRequest / tagLuckTurnResult

inline constexpr int kLuckTurnPrizeCount = 29;  // entries of PrizeItem; prize numbers are 1-29
inline constexpr int kLuckTurnSlotCount = 8;    // face-down cards; won slots are 0-7
inline constexpr int32_t kLuckTurnNoCoupons = -2;
inline constexpr int32_t kLuckTurnNoDraws = -3;

// ---- Lucky hand and prize pool (main 2649) -------------------------------------------------

inline constexpr uint16_t MDM_GP_LUCK_HAND = 2649;
inline constexpr uint16_t SUB_GP_LUCK_HAND_INFO = 1;  // tagLuckUserRequest / tagLuckHandInfo
inline constexpr uint16_t SUB_GP_LUCK_HAND_TAKE = 2;  // tagLuckHandTake / tagLuckHandPrize
inline constexpr uint16_t SUB_GP_LUCK_HAND_LOST = 3;  // tagLuckUserRequest / tagLuckHandPrize

inline constexpr int kLuckHandBoxCount = 5;   // boxes 1-5
inline constexpr int kLuckHandDutyCount = 9;  // duties 1-9
inline constexpr uint8_t kLuckBoxLocked = 0;
inline constexpr uint8_t kLuckBoxReady = 1;
inline constexpr uint8_t kLuckBoxTaken = 2;

#pragma pack(push, 1)

// Client to server: the user whose state is asked for or who draws (wheel subs 1 and 2,
// hand subs 1 and 3).
struct tagLuckUserRequest {
  uint32_t dwUserID;
};

// One prize the wheel can give.
struct tagLuckTurnPrizeItem {
  uint32_t dwPrizeID;  // not used by the client
  int32_t nPrizeKind;  // 1-7
  int32_t lPrizeValue;
};

// Server to client, wheel sub 1: the player's draws and the prize table.
struct tagLuckTurnInfo {
  int32_t lResultCode;  // 0 success
  int32_t nFreeCount;   // free draws left
  int32_t nPayCount;    // coupon-paid draws left
  int32_t nPlayCount;   // games counted towards the next free draw
  tagLuckTurnPrizeItem PrizeItem[kLuckTurnPrizeCount];
};

// Server to client, wheel sub 2: what lies behind each card and which one was won.
struct tagLuckTurnResult {
  int32_t lResultCode;                     // 0 success, -2 too few coupons, -3 no draws left
  int32_t nSlotPrize[kLuckTurnSlotCount];  // prize numbers 1-29 (PrizeItem counted from 1)
  int32_t nWinSlot;                        // 0-7
};

// The prize list of one lucky-hand box: its kind first, its values from the ninth byte.
struct tagLuckHandBoxPrize {
  int32_t nPrizeKind;  // 1-8
  int32_t lReserved;
  int32_t lValue[3];
};

// Server to client, hand sub 1: lost prizes, box states, duty progress and box prizes.
struct tagLuckHandInfo {
  int32_t lReserved1;
  int32_t lLostGold;      // unclaimed coins
  int32_t lLostLottery;   // unclaimed coupons
  int32_t lLostCardDays;  // unclaimed card-recorder days
  int32_t lLostOther;     // a lost prize that is not shown (non-zero opens the dialog)
  int32_t lLostDays[4];   // unclaimed membership days: red, yellow, blue, purple
  uint8_t cbPrizeState[kLuckHandBoxCount];  // boxes 1-5: 0 locked, 1 ready, 2 taken
  uint8_t cbReserved2;
  uint16_t wDutyCount[kLuckHandDutyCount];
  uint16_t wDutyShow[kLuckHandDutyCount];
  uint16_t wReserved3;
  tagLuckHandBoxPrize PrizeList[kLuckHandBoxCount];
};

// Client to server, hand sub 2: open one ready box.
struct tagLuckHandTake {
  uint32_t dwUserID;
  int32_t nBoxIndex;  // 1-5
};

// Server to client, hand subs 2 and 3: what a box (or the lost prizes) gave.
struct tagLuckHandPrize {
  int32_t lReserved1;
  int32_t nBoxIndex;      // the box taken (sub 2 only)
  int32_t lGoldValue;     // coins, into the bank
  int32_t lLotteryValue;  // coupons, into the second coupon counter
  int32_t lReserved2;
  int32_t lDaySeconds[4];  // membership time: red, yellow, blue, purple
  int32_t lCardSeconds;    // card-recorder time
};

#pragma pack(pop)

WIRE_RECORD_SIZE(tagLuckUserRequest, 4);
WIRE_RECORD_SIZE(tagLuckTurnPrizeItem, 12);
WIRE_FIELD_OFFSET(tagLuckTurnPrizeItem, nPrizeKind, 4);
WIRE_FIELD_OFFSET(tagLuckTurnPrizeItem, lPrizeValue, 8);
WIRE_RECORD_SIZE(tagLuckTurnInfo, 364);
WIRE_FIELD_OFFSET(tagLuckTurnInfo, nFreeCount, 4);
WIRE_FIELD_OFFSET(tagLuckTurnInfo, nPayCount, 8);
WIRE_FIELD_OFFSET(tagLuckTurnInfo, nPlayCount, 12);
WIRE_FIELD_OFFSET(tagLuckTurnInfo, PrizeItem, 16);
WIRE_RECORD_SIZE(tagLuckTurnResult, 40);
WIRE_FIELD_OFFSET(tagLuckTurnResult, nSlotPrize, 4);
WIRE_FIELD_OFFSET(tagLuckTurnResult, nWinSlot, 36);
WIRE_RECORD_SIZE(tagLuckHandBoxPrize, 20);
WIRE_FIELD_OFFSET(tagLuckHandBoxPrize, lValue, 8);
WIRE_RECORD_SIZE(tagLuckHandInfo, 180);
WIRE_FIELD_OFFSET(tagLuckHandInfo, lLostGold, 4);
WIRE_FIELD_OFFSET(tagLuckHandInfo, lLostLottery, 8);
WIRE_FIELD_OFFSET(tagLuckHandInfo, lLostCardDays, 12);
WIRE_FIELD_OFFSET(tagLuckHandInfo, lLostOther, 16);
WIRE_FIELD_OFFSET(tagLuckHandInfo, lLostDays, 20);
WIRE_FIELD_OFFSET(tagLuckHandInfo, cbPrizeState, 36);
WIRE_FIELD_OFFSET(tagLuckHandInfo, wDutyCount, 42);
WIRE_FIELD_OFFSET(tagLuckHandInfo, wDutyShow, 60);
WIRE_FIELD_OFFSET(tagLuckHandInfo, wReserved3, 78);
WIRE_FIELD_OFFSET(tagLuckHandInfo, PrizeList, 80);
WIRE_RECORD_SIZE(tagLuckHandTake, 8);
WIRE_FIELD_OFFSET(tagLuckHandTake, nBoxIndex, 4);
WIRE_RECORD_SIZE(tagLuckHandPrize, 40);
WIRE_FIELD_OFFSET(tagLuckHandPrize, nBoxIndex, 4);
WIRE_FIELD_OFFSET(tagLuckHandPrize, lGoldValue, 8);
WIRE_FIELD_OFFSET(tagLuckHandPrize, lLotteryValue, 12);
WIRE_FIELD_OFFSET(tagLuckHandPrize, lDaySeconds, 20);
WIRE_FIELD_OFFSET(tagLuckHandPrize, lCardSeconds, 36);
