// Records of the bank collect (main 2646 on the logon connection).
#pragma once

#include <cstdint>

#include "common/WireRecord.h"

inline constexpr uint16_t MDM_GP_BANK = 2646;
inline constexpr uint16_t SUB_GP_BANK_TAKE = 451;    // client to server: tagBankRequest
inline constexpr uint16_t SUB_GP_BANK_RESULT = 888;  // server to client: tagBankResult

#pragma pack(push, 1)

// Client to server, sub 451: take lAmount from the bank into the purse.
struct tagBankRequest {
  char szAccounts[32];      // account name, zero-padded
  char szPassword[33];      // digest text of the logon password
  char szBankPassword[33];  // digest text of the bank password setting
  uint8_t cbReserved[2];    // zero
  int32_t lAmount;          // coins to move
};

// Server to client, sub 888 (at least these 12 bytes).
struct tagBankResult {
  int32_t lBankGold;    // the bank after the operation
  int32_t lGold;        // the purse after the operation
  int32_t lResultCode;  // 0 success, 1-5 failures
};

#pragma pack(pop)

WIRE_RECORD_SIZE(tagBankRequest, 104);
WIRE_FIELD_OFFSET(tagBankRequest, szPassword, 32);
WIRE_FIELD_OFFSET(tagBankRequest, szBankPassword, 65);
WIRE_FIELD_OFFSET(tagBankRequest, cbReserved, 98);
WIRE_FIELD_OFFSET(tagBankRequest, lAmount, 100);
WIRE_RECORD_SIZE(tagBankResult, 12);
WIRE_FIELD_OFFSET(tagBankResult, lGold, 4);
WIRE_FIELD_OFFSET(tagBankResult, lResultCode, 8);
