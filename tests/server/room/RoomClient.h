// A room connection for the room server's tests: the room logon, frames read up to one that
// matches, and the game of one seat played by a plain rule (bid 3 at its turn, lead its
// lowest card, pass when it follows), with its hand kept from the table's messages and from
// the game scene (a seat that comes back into a running game).
#pragma once

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "proto/CMD_Game.h"
#include "proto/CMD_Room.h"
#include "tests/server/net/TestClient.h"

namespace roomtest {

using srvtest::Reply;
using srvtest::TestClient;

template <typename T>
std::string Raw(const T& record) {
  return std::string(reinterpret_cast<const char*>(&record), sizeof record);
}
template <typename T>
T As(const Reply& r) {
  T out{};
  std::memcpy(&out, r.payload.data(), std::min(r.payload.size(), sizeof out));
  return out;
}

inline const std::string kDigest = "0123456789abcdef0123456789abcdef";

inline std::string LogonRecord(std::uint32_t userId, const std::string& digest) {
  CMD_GR_LogonByUserID r{};
  r.dwUserID = userId;
  std::memcpy(r.szPassword, digest.data(), std::min(digest.size(), sizeof r.szPassword - 1));
  r.DeviceDescribe = {16, 1000};
  return Raw(r);
}

inline std::string SitRecord(std::uint16_t table, std::uint16_t chair) {
  CMD_GR_UserSitReq r{};
  r.wTableID = table;
  r.wChairID = chair;
  return Raw(r).substr(0, kUserSitReqHead);
}

class RoomClient {
 public:
  explicit RoomClient(std::uint16_t port) : client(port) {}

  // Every frame up to and including the first that matches; false on a timeout or close.
  bool ReadUntil(const std::function<bool(const Reply&)>& match, int timeoutMs = 10000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      const int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                            deadline - std::chrono::steady_clock::now())
                                            .count());
      if (left <= 0) return false;
      Reply r;
      if (client.ReadFrame(r, left) != TestClient::Read::kFrame) return false;
      seen.push_back(r);
      Track(r);
      if (match(r)) return true;
    }
  }
  bool ReadUntil(std::uint16_t main, std::uint16_t sub, int timeoutMs = 10000) {
    return ReadUntil([=](const Reply& r) { return r.main == main && r.sub == sub; }, timeoutMs);
  }
  // The room logon up to its finish (or its error).
  bool Logon(std::uint32_t userId, const std::string& digest = kDigest) {
    me = userId;
    return client.Send(MDM_GR_LOGON, SUB_GR_LOGON_USERID, LogonRecord(userId, digest)) &&
           ReadUntil([](const Reply& r) {
             return r.main == MDM_GR_LOGON_REPLY &&
                    (r.sub == SUB_GR_LOGON_FINISH || r.sub == SUB_GR_LOGON_ERROR);
           });
  }
  // Sits (0xFFFF, 0xFFFF: where the server chooses) and waits for the own seated status.
  bool Sit(std::uint16_t table = INVALID_CHAIR, std::uint16_t chair = INVALID_CHAIR) {
    return client.Send(MDM_GR_USER, SUB_GR_USER_SIT_REQ, SitRecord(table, chair)) &&
           ReadUntil([this](const Reply& r) {
             return (r.main == MDM_GR_USER && r.sub == SUB_GR_SIT_FAILED) ||
                    (r.main == MDM_GR_USER && r.sub == SUB_GR_USER_STATUS &&
                     As<CMD_GR_UserStatus>(r).dwUserID == me &&
                     As<CMD_GR_UserStatus>(r).UserStatus.cbUserStatus == US_SIT);
           });
  }
  bool Send(std::uint16_t main, std::uint16_t sub, const std::string& payload = {}) {
    return client.Send(main, sub, payload);
  }
  bool Game(std::uint16_t sub, const std::string& payload = {}) {
    return client.Send(MAIN_GAME, sub, payload);
  }

  // The plain rule's move at this seat's turn (nothing when it is not its turn).
  void Move() {
    if (current != chair || chair == INVALID_CHAIR) return;
    if (status == GAME_STATUS_BID) {
      Game(SUB_C_BID, std::string(1, '\x03'));
    } else if (status == GAME_STATUS_PLAY) {
      if (leading) {
        Game(SUB_C_PLAY, PlayRecord({hand.back()}));
      } else {
        Game(SUB_C_PASS);
      }
    }
  }
  static std::string PlayRecord(const std::vector<BYTE>& cards) {
    std::string out(1, static_cast<char>(cards.size()));
    for (BYTE c : cards) out += static_cast<char>(c);
    return out;
  }
  // Plays the game to its end by the plain rule.
  bool PlayToEnd(int timeoutMs = 60000) {
    Move();
    return ReadUntil(
        [this](const Reply& r) {
          if (r.main == MAIN_GAME && r.sub == SUB_S_GAME_END) return true;
          if (r.main == MAIN_GAME) Move();
          return false;
        },
        timeoutMs);
  }

  TestClient client;
  std::uint32_t me = 0;
  std::vector<Reply> seen;
  // The game as this seat sees it.
  WORD table = INVALID_CHAIR, chair = INVALID_CHAIR;
  BYTE status = GAME_STATUS_FREE;
  WORD current = INVALID_CHAIR;
  bool leading = false;
  std::vector<BYTE> hand;
  CMD_S_Deal deal{};
  CMD_S_GameEnd end{};
  BYTE sceneStatus = GAME_STATUS_FREE;  // as the last SUB_FRAME_STATUS said

 private:
  void Track(const Reply& r) {
    if (r.main == MDM_GR_USER && r.sub == SUB_GR_USER_STATUS) {
      const auto s = As<CMD_GR_UserStatus>(r);
      if (s.dwUserID == me) {
        table = s.UserStatus.wTableID;
        chair = s.UserStatus.wChairID;
      }
    }
    if (r.main == MDM_GR_USER && r.sub == SUB_GR_USER_COME) {
      const auto u = As<tagUserInfoHead>(r);
      if (u.dwUserID == me) {
        table = u.wTableID;
        chair = u.wChairID;
      }
    }
    if (r.main == MAIN_FRAME) TrackScene(r);
    if (r.main != MAIN_GAME) return;
    switch (r.sub) {
      case SUB_S_DEAL:
        deal = As<CMD_S_Deal>(r);
        hand.assign(deal.cbCardData[chair], deal.cbCardData[chair] + NORMAL_COUNT);
        status = GAME_STATUS_BID;
        current = deal.wCurrentUser;
        break;
      case SUB_S_BID:
        current = As<CMD_S_Bid>(r).wCurrentUser;
        break;
      case SUB_S_BANKER: {
        const auto b = As<CMD_S_Banker>(r);
        if (b.wLandlord == chair)
          hand.insert(hand.end(), b.cbBottomCard, b.cbBottomCard + BACK_COUNT);
        status = GAME_STATUS_PLAY;
        current = b.wCurrentUser;
        leading = true;
        break;
      }
      case SUB_S_PLAY: {
        const auto p = As<CMD_S_Play>(r);
        if (p.wPlayUser == chair) {
          for (BYTE i = 0; i < p.cbCardCount; ++i)
            hand.erase(std::remove(hand.begin(), hand.end(), p.cbCardData[i]), hand.end());
        }
        current = p.wCurrentUser;
        leading = p.wCurrentUser == p.wPlayUser;
        break;
      }
      case SUB_S_PASS: {
        const auto p = As<CMD_S_Pass>(r);
        current = p.wCurrentUser;
        leading = p.cbNewTurn != 0;
        break;
      }
      case SUB_S_GAME_END:
        end = As<CMD_S_GameEnd>(r);
        status = GAME_STATUS_FREE;
        current = INVALID_CHAIR;
        break;
      default:
        break;
    }
  }
  void TrackScene(const Reply& r) {
    if (r.sub == SUB_FRAME_STATUS) sceneStatus = As<CMD_FrameStatus>(r).cbGameStatus;
    if (r.sub != SUB_FRAME_SCENE || chair >= GAME_PLAYER) return;
    if (sceneStatus == GAME_STATUS_BID && r.payload.size() == sizeof(CMD_S_SceneBid)) {
      const auto s = As<CMD_S_SceneBid>(r);
      hand.assign(s.cbCardData[chair], s.cbCardData[chair] + NORMAL_COUNT);
      status = GAME_STATUS_BID;
      current = s.wCurrentUser;
    } else if (sceneStatus == GAME_STATUS_PLAY && r.payload.size() == sizeof(CMD_S_ScenePlay)) {
      const auto s = As<CMD_S_ScenePlay>(r);
      hand.assign(s.cbHandCards[chair], s.cbHandCards[chair] + s.cbHandCount[chair]);
      status = GAME_STATUS_PLAY;
      current = s.wCurrentUser;
      leading = s.cbStandingCount == 0;
    }
  }
};

}  // namespace roomtest
