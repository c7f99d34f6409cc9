// The logon records the program tests send: a device registration (which logs an existing
// device on) and a bank collect, with the clients' default passwords.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "proto/CMD_Bank.h"
#include "server/logon/LogonRecords.h"

namespace srvtest {

inline const std::string kGuestDigest = logon::DigestOf("VMRA2473");

inline std::string Field(const std::string& text, std::size_t width) {
  std::string f = text.substr(0, width);
  f.resize(width, '\0');
  return f;
}
inline std::string LogonRecord(const std::string& account) {
  return Field(account, 32) + Field(kGuestDigest, 33) + std::string("\x10\x00\xe8\x03", 4) +
         std::string("\x01\0\0\0", 4) + std::string(12, '\0');
}
inline std::string BankRecord(const std::string& account, std::int32_t amount) {
  tagBankRequest r{};
  std::memcpy(r.szAccounts, account.data(), account.size());
  std::memcpy(r.szPassword, kGuestDigest.data(), kGuestDigest.size());
  const std::string bank = logon::DigestOf("530217");
  std::memcpy(r.szBankPassword, bank.data(), bank.size());
  r.lAmount = amount;
  return std::string(reinterpret_cast<const char*>(&r), sizeof r);
}

}  // namespace srvtest
