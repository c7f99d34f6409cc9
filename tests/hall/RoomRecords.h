// Records of the room connection as a room server writes them, for the room suites: users,
// seats, room information, tables and system messages, each as the bytes on the wire.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "proto/CMD_Room.h"
#include "proto/IPCMessages.h"

namespace roomtest {

using Bytes = std::string;

// Copies the record's bytes exactly as they lie in memory, in the host's byte order, so T has to
// be a packed wire struct without pointers. The explicit length keeps zero bytes inside the
// record.
template <typename T>
Bytes Raw(const T& record) {
  return Bytes(reinterpret_cast<const char*>(&record), sizeof(record));
}

// The size in the head is that of the text as given: "abc" is announced as 3 bytes. No zero is
// added here, so a caller that wants one on the wire appends it first.
inline Bytes Described(const Bytes& text, uint16_t kind) {
  tagDataDescribe head{static_cast<uint16_t>(text.size()), kind};
  return Raw(head) + text;
}

struct UserFields {
  // The defaults describe a user in the room without a seat, 0xFFFF standing for no table and no
  // chair. Texts, gold and the other fields are set after construction.
  UserFields(uint32_t id = 0, uint16_t table = 0xFFFF, uint16_t chair = 0xFFFF,
             uint8_t status = US_FREE, uint8_t admin = 0)
      : dwUserID(id), wTableID(table), wChairID(chair), cbStatus(status), cbAdminLevel(admin) {}
  uint32_t dwUserID = 0;
  uint16_t wTableID = 0xFFFF;
  uint16_t wChairID = 0xFFFF;
  uint8_t cbStatus = US_FREE;
  uint8_t cbAdminLevel = 0;
  int32_t lGold = 1000;
  uint32_t dwGameID = 0;
  std::string nick;  // with its zero on the wire
  std::string account;
  uint16_t wFaceID = 1;
  uint32_t dwRight5 = 0;  // dwReserved5, the right word
};

// A user come record (2 / 100): the 332 fixed bytes and the texts.
inline Bytes UserCome(const UserFields& u) {
  tagUserInfoHead head;
  std::memset(&head, 0, sizeof(head));
  head.wFaceID = u.wFaceID;
  head.dwUserID = u.dwUserID;
  // An unset game id becomes the user id plus 5000, so user 7 gets 5007 and the two ids can't be
  // mistaken for each other.
  head.dwGameID = u.dwGameID ? u.dwGameID : u.dwUserID + 5000;
  head.dwReserved5 = u.dwRight5;
  head.cbAdminLevel = u.cbAdminLevel;
  head.wTableID = u.wTableID;
  head.wChairID = u.wChairID;
  head.cbUserStatus = u.cbStatus;
  head.lGold = u.lGold;
  Bytes out = Raw(head);
  // An empty text is left out altogether, not sent as an empty item.
  if (!u.account.empty()) out += Described(u.account + '\0', DTP_USER_ACCOUNTS);
  if (!u.nick.empty()) out += Described(u.nick + '\0', DTP_USER_NICKNAME);
  return out;
}

inline Bytes UserStatus(uint32_t dwUserID, uint16_t wTableID, uint16_t wChairID, uint8_t cbStatus) {
  CMD_GR_UserStatus msg{};
  msg.dwUserID = dwUserID;
  msg.UserStatus = {wTableID, wChairID, cbStatus};
  return Raw(msg);
}

inline Bytes ServerInfo(uint16_t wTables, uint16_t wChairs, bool bAnonymous = false,
                        bool bServerSeat = false, bool bQueue = false) {
  CMD_GR_ServerInfo info{};
  info.wTableCount = wTables;
  info.wChairCount = wChairs;
  info.wServerType = 7;
  info.cbHideUserInfo = bAnonymous ? 1 : 0;
  info.cbServerSeat = bServerSeat ? 1 : 0;
  info.cbQueueRoom = bQueue ? 1 : 0;
  return Raw(info);
}

// Table information (4 / 100) with these play flags, one per table.
inline Bytes TableInfo(const std::vector<bool>& playing, uint8_t cbRoundOfFirst = 0) {
  // The head is the 16-bit count and two zero bytes; 16-byte entries follow, so two tables make 4
  // + 2 * 16 = 36 bytes.
  uint16_t count = static_cast<uint16_t>(playing.size());
  Bytes out(reinterpret_cast<const char*>(&count), 2);
  out += Bytes(2, '\0');
  for (size_t i = 0; i < playing.size(); ++i) {
    tagTableStatusEntry e{};
    e.cbPlayStatus = playing[i] ? 1 : 0;
    // Each table gets its own base score, 10 for table 0 and 11 for table 1, so a reader that
    // mixes up entries is noticed.
    e.lBaseScore1 = static_cast<int32_t>(10 + i);
    if (i == 0) e.cbGMTableRound = cbRoundOfFirst;
    out += Raw(e);
  }
  return out;
}

inline Bytes TableStatus(uint16_t wTableID, bool bPlaying, bool bLocked = false) {
  CMD_GR_TableStatus s{};
  s.wTableID = wTableID;
  s.cbPlayStatus = bPlaying ? 1 : 0;
  s.cbTableLock = bLocked ? 1 : 0;
  return Raw(s);
}

inline Bytes MessageIndex(uint32_t dwSender, uint16_t wFlags, uint16_t wIndex) {
  CMD_GR_MessageIndex m{};
  m.Head = {dwSender, wFlags};
  m.wMessageIndex = wIndex;
  return Raw(m);
}

inline Bytes MessageFormat(uint32_t dwSender, uint16_t wFlags, uint16_t wIndex, uint16_t wCount,
                           int32_t a, int32_t b, int32_t c) {
  CMD_GR_MessageFormat m{};
  m.Head = {dwSender, wFlags};
  // The count is written as given, whatever the three parameters hold, so a test can announce
  // fewer or more than are there.
  m.wFormatIndex = wIndex;
  m.wParamCount = wCount;
  m.lParam[0] = a;
  m.lParam[1] = b;
  m.lParam[2] = c;
  return Raw(m);
}

inline Bytes MessageText(uint32_t dwSender, uint16_t wFlags, const std::string& text) {
  CMD_GR_Message m{};
  m.Head = {dwSender, wFlags};
  // The length includes the closing zero: "plain" is announced as 6.
  m.wMessageLength = static_cast<uint16_t>(text.size() + 1);
  return Raw(m) + text + '\0';
}

inline Bytes LogonError(int32_t code, const std::string& text) {
  CMD_GR_LogonError e{};
  e.lErrorCode = code;
  return Raw(e) + text + '\0';
}

}  // namespace roomtest
