// The room's social side: looking on at a chair of a playing table, invitations to a table,
// the table chat, the system messages and the tables locked with a password.
//
// A watcher has the status US_LOOKON and the table and chair it watches; it hears what the
// table sends to that chair (a deal shows that chair's row only) and never speaks to the
// table. A watcher is let go when the person on its chair leaves, and every watcher of a
// table when no person is left there.

#include <algorithm>
#include <array>
#include <cstring>

#include "proto/CMD_Room.h"
#include "server/net/TextCodec.h"
#include "server/room/RoomService.h"

namespace room {
namespace {

// The system message table's entries the room sends.
constexpr std::uint16_t kMsgWatchedLeft = 51;     // the player looked on at left the table
constexpr std::uint16_t kMsgInviteeAbsent = 82;   // the invited user is not in the room
constexpr std::uint16_t kMsgInviteeBusy = 84;     // the invited user is at a table
constexpr std::uint16_t kMsgWatcherSilent = 219;  // watchers do not chat
constexpr std::uint16_t kMsgNoChatRight = 220;    // the user may not chat
constexpr std::size_t kWelcomeMax = 1000;         // bytes of the welcome text, converted
constexpr const char* kWrongPassword = "桌子密码错误，请重新输入！";
constexpr const char* kNoPlayRight = "抱歉，你没有进行游戏的权限，若需要帮助，请联系游戏客服咨询！";

// Both passwords padded to the field's size and compared byte for byte to the end, so the
// time taken says nothing of where they differ.
bool SamePassword(const std::string& given, const std::string& kept) {
  std::array<unsigned char, kRoomMaxTablePassword> a{}, b{};
  std::memcpy(a.data(), given.data(), std::min(given.size(), a.size()));
  std::memcpy(b.data(), kept.data(), std::min(kept.size(), b.size()));
  volatile unsigned char diff = given.size() == kept.size() ? 0 : 1;
  for (std::size_t i = 0; i < a.size(); ++i) diff = diff | (a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace

// ---- Sitting, looking on and table passwords -----------------------------------------------

namespace {

// A sit or look-on request whose password length describes the bytes that came.
bool ReadSeatRequest(const std::uint8_t* data, std::size_t size, CMD_GR_UserSitReq& request,
                     std::string& password) {
  request = CMD_GR_UserSitReq{};
  std::memcpy(&request, data, std::min(size, sizeof request));
  if (size != kUserSitReqHead + request.cbPassLen ||
      (request.cbPassLen != 0 && request.szTablePass[request.cbPassLen - 1] != '\0'))
    return false;
  password.assign(request.szTablePass, strnlen(request.szTablePass, request.cbPassLen));
  return true;
}

}  // namespace

void RoomService::OnSitRequest(srvnet::Connection& connection, const std::uint8_t* data,
                               std::size_t size) {
  User* user = UserOf(connection);
  if (user == nullptr) return;
  CMD_GR_UserSitReq request;
  std::string password;
  if (!ReadSeatRequest(data, size, request, password)) {
    OnSit(connection, data, size);  // refuses it
    return;
  }
  if ((user->right & kRightNoPlay) != 0) {
    SendSitFailed(connection, kNoPlayRight);
    return;
  }
  const std::uint16_t wTable = request.wTableID;
  if (wTable < m_Tables.size() && request.wChairID < kChairCount) {
    const Table& table = m_Tables[wTable];
    const bool seatedHere = !IsWatcher(*user) && user->table == wTable;
    if (!table.password.empty() && !seatedHere && !SamePassword(password, table.password)) {
      SendSitFailed(connection, kWrongPassword);
      return;
    }
  } else if (wTable != INVALID_CHAIR || request.wChairID != INVALID_CHAIR) {
    OnSit(connection, data, size);  // refuses it
    return;
  }
  // Sitting down ends looking on; the server's choice never falls on a locked table.
  if (IsWatcher(*user)) StopWatching(*user);
  const bool empty = wTable < m_Tables.size() && !HasPeople(m_Tables[wTable]);
  // A person alone at a locked table who moves to another of its chairs keeps the lock,
  // though the table was empty for a moment.
  const std::string kept = !IsWatcher(*user) && user->table == wTable && wTable < m_Tables.size()
                               ? m_Tables[wTable].password
                               : std::string();
  OnSit(connection, data, size);
  if (user->table != wTable || IsWatcher(*user)) return;
  Table& table = m_Tables[wTable];
  // The first person at an empty table locks it with the password the request carries.
  const std::string& lock = !kept.empty() ? kept : empty ? password : table.password;
  if (table.password != lock) {
    table.password = lock;
    BroadcastTable(table);
  }
}

void RoomService::OnLookOnRequest(srvnet::Connection& connection, const std::uint8_t* data,
                                  std::size_t size) {
  User* user = UserOf(connection);
  if (user == nullptr) return;
  CMD_GR_UserSitReq request;
  std::string password;
  if (!ReadSeatRequest(data, size, request, password) || request.wTableID >= m_Tables.size() ||
      request.wChairID >= kChairCount) {
    SendSitFailed(connection, "请求有误！");
    return;
  }
  // A seated user stands up first; a watcher may move to another chair.
  if (user->table != INVALID_CHAIR && !IsWatcher(*user)) {
    SendSitFailed(connection, "你的游戏已经开启,暂时不能换位置,请先结束游戏！");
    return;
  }
  Table& table = m_Tables[request.wTableID];
  // A chair of a running game, with someone on it.
  if (!table.playing || table.chair[request.wChairID] == 0) {
    SendSitFailed(connection, "这个座位现在不能旁观！");
    return;
  }
  if (!table.password.empty() && !SamePassword(password, table.password)) {
    SendSitFailed(connection, kWrongPassword);
    return;
  }
  if (IsWatcher(*user)) {
    if (user->table == table.id && user->chair == request.wChairID) {
      BroadcastStatus(*user);  // already there: the answer the client waits for
      return;
    }
    StopWatching(*user);
  }
  StartWatching(*user, table, request.wChairID);
}

void RoomService::StartWatching(User& user, Table& table, std::uint16_t wChair) {
  user.table = table.id;
  user.chair = wChair;
  user.status = US_LOOKON;
  table.watchers.push_back(user.userId);
  BroadcastStatus(user);
}

void RoomService::StopWatching(User& user) {
  if (!IsWatcher(user) || user.table >= m_Tables.size()) return;
  std::vector<std::uint32_t>& watchers = m_Tables[user.table].watchers;
  watchers.erase(std::remove(watchers.begin(), watchers.end(), user.userId), watchers.end());
  user.table = INVALID_CHAIR;
  user.chair = INVALID_CHAIR;
  user.status = US_FREE;
  BroadcastStatus(user);
}

void RoomService::ReleaseWatchers(Table& table, std::uint16_t wChair) {
  const std::vector<std::uint32_t> watchers = table.watchers;
  for (std::uint32_t id : watchers) {
    auto it = m_Users.find(id);
    if (it == m_Users.end() || (wChair != INVALID_CHAIR && it->second.chair != wChair)) continue;
    if (srvnet::ConnectionPtr c = it->second.connection.lock())
      SendSystemIndex(*c, kMsgWatchedLeft);
    StopWatching(it->second);
  }
}

void RoomService::AfterUnseat(Table& table, std::uint16_t wChair) {
  ReleaseWatchers(table, wChair);
  if (HasPeople(table)) return;
  ReleaseWatchers(table, INVALID_CHAIR);
  if (!table.password.empty()) {
    table.password.clear();
    BroadcastTable(table);
  }
}

void RoomService::ToWatchers(Table& table, std::uint16_t wChair, std::uint16_t sub,
                             const void* data, std::uint16_t size) {
  for (std::uint32_t id : table.watchers) {
    auto it = m_Users.find(id);
    if (it == m_Users.end() || it->second.chair != wChair) continue;
    srvnet::ConnectionPtr c = it->second.connection.lock();
    if (!c) continue;
    if (sub == SUB_S_DEAL && size == sizeof(CMD_S_Deal)) {
      c->SendRecord(MAIN_GAME, sub, ChairsDeal(table, wChair, data));  // as its player sees it
    } else {
      c->Send(MAIN_GAME, sub, data, size);
    }
  }
}

// ---- Table chat ----------------------------------------------------------------------------

void RoomService::OnChat(srvnet::Connection& connection, User& user, std::uint16_t sub,
                         const std::uint8_t* data, std::size_t size) {
  if (size < FRAME_CHAT_OVERHEAD || user.table >= m_Tables.size()) return;
  CMD_FrameChat chat{};
  std::memcpy(&chat, data, std::min(size, sizeof chat));
  const std::size_t length = chat.wTextLength;
  if (length == 0 || length > CHAT_TEXT_MAX || size != FRAME_CHAT_OVERHEAD + length ||
      chat.szText[length - 1] != '\0' || (sub == SUB_FRAME_CHAT_FACE) != (chat.cbPhraseIndex != 0))
    return;
  if (IsWatcher(user) || (user.right & kRightNoChat) != 0) {
    CMD_FrameMessageID refusal{};
    refusal.wMessageID = IsWatcher(user) ? kMsgWatcherSilent : kMsgNoChatRight;
    connection.SendRecord(MAIN_FRAME, SUB_FRAME_MESSAGE_ID, refusal);
    return;
  }
  Table& table = m_Tables[user.table];
  // The people at the table and its watchers hear it; one addressed hears it with its sender.
  std::vector<std::uint32_t> audience;
  for (std::uint32_t id : table.chair) {
    auto it = m_Users.find(id);
    if (id != 0 && it != m_Users.end() && !it->second.robot) audience.push_back(id);
  }
  audience.insert(audience.end(), table.watchers.begin(), table.watchers.end());
  if (chat.dwToUserID != 0) {
    if (std::find(audience.begin(), audience.end(), chat.dwToUserID) == audience.end()) return;
    audience = {user.userId};
    if (chat.dwToUserID != user.userId) audience.push_back(chat.dwToUserID);
  }
  chat.dwFromUserID = user.userId;  // whatever the record said
  for (std::uint32_t id : audience) {
    auto it = m_Users.find(id);
    if (it == m_Users.end()) continue;
    if (srvnet::ConnectionPtr c = it->second.connection.lock())
      c->Send(MAIN_FRAME, SUB_FRAME_CHAT, &chat, size);
  }
}

// ---- Invitations ---------------------------------------------------------------------------

void RoomService::OnInvite(srvnet::Connection& connection, const std::uint8_t* data,
                           std::size_t size) {
  User* inviter = UserOf(connection);
  CMD_GR_UserInvite request{};
  if (inviter == nullptr || !wire::ReadExact(data, size, request)) return;
  // Only a person seated at that table, between games, invites to it.
  if (IsWatcher(*inviter) || inviter->table != request.wTableID ||
      request.wTableID >= m_Tables.size() || m_Tables[request.wTableID].playing)
    return;
  auto it = m_Users.find(request.dwUserID);
  if (request.dwUserID == inviter->userId) return;
  if (it == m_Users.end() || it->second.robot) {
    SendSystemIndex(connection, kMsgInviteeAbsent);
    return;
  }
  User& invitee = it->second;
  srvnet::ConnectionPtr c = invitee.connection.lock();
  if (!c) {
    SendSystemIndex(connection, kMsgInviteeAbsent);
    return;
  }
  if (invitee.status != US_FREE || invitee.table != INVALID_CHAIR) {
    SendSystemIndex(connection, kMsgInviteeBusy);
    return;
  }
  invitee.invitedBy = inviter->userId;
  invitee.invitedTable = request.wTableID;
  CMD_GR_UserInvite invite{};
  invite.wTableID = request.wTableID;
  invite.dwUserID = inviter->userId;
  c->SendRecord(MDM_GR_USER, SUB_GR_USER_INVITE, invite);
}

void RoomService::OnInviteAnswer(srvnet::Connection& connection, const std::uint8_t* data,
                                 std::size_t size) {
  User* user = UserOf(connection);
  CMD_GR_UserInviteRep answer{};
  if (user == nullptr || !wire::ReadExact(data, size, answer)) return;
  // Only the invitation this user holds, answered in its own name.
  if (user->invitedBy == 0 || answer.dwUserID != user->userId ||
      answer.dwInviterID != user->invitedBy || answer.cbAccept != 1)
    return;
  const std::uint16_t wTable = user->invitedTable;
  user->invitedBy = 0;
  user->invitedTable = INVALID_CHAIR;
  if ((user->right & kRightNoPlay) != 0) {
    SendSitFailed(connection, kNoPlayRight);
    return;
  }
  auto inviter = m_Users.find(answer.dwInviterID);
  if (inviter == m_Users.end() || IsWatcher(inviter->second) || inviter->second.table != wTable ||
      wTable >= m_Tables.size() || user->table != INVALID_CHAIR)
    return;
  Table& table = m_Tables[wTable];
  if (table.playing) return;
  // The inviter lets the invited user in: a locked table needs no password from them.
  for (std::uint16_t c = 0; c < kChairCount; ++c) {
    const std::uint32_t holder = table.chair[c];
    if (holder != 0 && !m_Users.at(holder).robot) continue;
    if (holder != 0) RemoveRobot(table, c);
    Seat(*user, table, c);
    return;
  }
  SendSitFailed(connection, "找不到符合条件的游戏桌！");
}

// ---- System messages -----------------------------------------------------------------------

void RoomService::SendWelcome(srvnet::Connection& connection) {
  if (m_Settings.welcome.empty()) return;
  std::string text = srvnet::Utf8ToGb(m_Settings.welcome);
  if (text.size() > kWelcomeMax) text.resize(kWelcomeMax);
  CMD_GR_Message head{};
  // Not a box: a shown room message closes the room when it is confirmed.
  head.Head.wMessageType = SMT_INFO;
  head.wMessageLength = static_cast<std::uint16_t>(text.size() + 1);
  std::string record(reinterpret_cast<const char*>(&head), sizeof head);
  record += text;
  record += '\0';
  connection.Send(MDM_GR_SYSTEM, SUB_GR_MESSAGE, record.data(), record.size());
}

void RoomService::SendSystemIndex(srvnet::Connection& connection, std::uint16_t wIndex) {
  CMD_GR_MessageIndex message{};
  message.Head.wMessageType = SMT_INFO;
  message.wMessageIndex = wIndex;
  connection.SendRecord(MDM_GR_SYSTEM, SUB_GR_MESSAGE_INDEX, message);
}

// ---- Invariants ----------------------------------------------------------------------------

std::string RoomService::CheckInvariants() const {
  auto at = [](const char* what, std::uint32_t id) {
    std::string out = what;
    out += " (";
    out += std::to_string(id);
    out += ")";
    return out;
  };
  if (m_nUsers != m_Users.size()) return "the user count is off";
  std::map<std::uint32_t, int> chairs;  // chairs each user holds
  for (const Table& table : m_Tables) {
    for (std::uint16_t c = 0; c < kChairCount; ++c) {
      const std::uint32_t id = table.chair[c];
      if (id == 0) {
        if (table.robots[c]) return at("a robot seat on a free chair", table.id);
        continue;
      }
      // Gone from the room, their chair played to the game's end.
      if (table.abandoned[c] && table.abandoned[c]->userId == id && table.playing) continue;
      ++chairs[id];
      auto it = m_Users.find(id);
      if (it == m_Users.end()) return at("a chair held by a user not in the room", id);
      const User& user = it->second;
      if (IsWatcher(user) || user.table != table.id || user.chair != c)
        return at("a chair whose user sits elsewhere", id);
      if (user.robot != static_cast<bool>(table.robots[c]))
        return at("a robot without its seat, or a seat without its robot", id);
    }
    // A game's chairs stay taken until it ends (its settlement may still be on its way).
    if (table.playing && !table.endPending &&
        std::count(table.chair.begin(), table.chair.end(), 0u) != 0)
      return at("a game with a free chair", table.id);
    if (!table.password.empty() && !HasPeople(table))
      return at("a table locked with nobody at it", table.id);
    for (std::uint32_t id : table.watchers) {
      auto it = m_Users.find(id);
      if (it == m_Users.end() || !IsWatcher(it->second) || it->second.table != table.id ||
          std::count(table.watchers.begin(), table.watchers.end(), id) != 1)
        return at("a watcher the table and the user disagree on", id);
      if (table.chair[it->second.chair] == 0) return at("a watcher of a free chair", id);
    }
    if (table.sink && !table.sink->CheckInvariants())
      return at("a table's own invariants", table.id);
  }
  for (const auto& [id, count] : chairs) {
    if (count != 1) return at("a user on two chairs", id);
  }
  for (const auto& [id, user] : m_Users) {
    if (user.userId != id) return at("a user under another id", id);
    if (IsWatcher(user)) {
      if (user.table >= m_Tables.size() || user.chair >= kChairCount)
        return at("a watcher of no chair", id);
      const std::vector<std::uint32_t>& w = m_Tables[user.table].watchers;
      if (std::find(w.begin(), w.end(), id) == w.end()) return at("a watcher its table lost", id);
    } else if (user.table != INVALID_CHAIR && chairs.count(id) == 0) {
      return at("a user seated on no chair", id);
    }
  }
  return {};
}

}  // namespace room
