// One room server on a listener of a server: it registers the room in the store and beats,
// logs users on (2645/2, the digest checked against the account's stored hash), keeps the
// room's users and tables and tells everyone in the room about them, seats users (on the
// chair asked for, or on one it chooses), fills chairs left free with robot seats, runs
// each table's game on the loop and routes the game messages (mains 100 and 101) between
// each seat's connection and its table, and writes every finished game to the store.
//
// A seat speaks only for its own chair: the chair of a game request is the one the
// connection sits on, never one named in the request. Game requests the table refuses
// change nothing and are not answered; the connection stays.
#pragma once

#include <array>
#include <asio.hpp>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "server/net/Server.h"
#include "server/room/AsioTableClock.h"
#include "server/room/RoomWorker.h"
#include "table/AndroidUserItemSink.h"
#include "table/TableFrameSink.h"

namespace room {

inline constexpr std::uint16_t kRoomKindID = 333;
inline constexpr std::uint16_t kChairCount = 3;

struct RoomSettings {
  std::string storeUrl;               // store::OpenStore's URL
  std::uint16_t serverId = 1;         // the room's key in the store and the server list
  std::string name = "room";          // shown in the room list
  std::string address = "127.0.0.1";  // as clients reach it (dotted IPv4)
  std::uint16_t genre = 1;
  std::uint16_t tables = 20;
  std::int64_t minEnterScore = 0;  // coins a user needs to enter
  std::int64_t maxEnterScore = 0;  // coins a user may hold to enter (0: no limit)
  double robotDelay = 3;           // seconds a chair stays free before a robot takes it
  double heartbeatSeconds = 10;    // between heartbeats in the store
  double tableSpeed = 1;           // the tables' time against the wall clock (tests: faster)
  // Robots appear in the room under user ids from here up; accounts never reach them.
  std::uint32_t robotUserIdBase = 0xF0000000u;
};

// Room logon error codes (1/101).
enum RoomLogonError : std::int32_t {
  kLogonBadAccount = 1,
  kLogonGoldTooLow = 2,
  kLogonGoldTooHigh = 3,
  kLogonAlreadyIn = 4,
  kLogonStoreFailed = 5,
};

// The coins a finished game moves: a person loses at most the coins they hold (a robot
// without limit), and the winners share what the losers paid in the shares the table gave
// them, so the coins still sum to zero. `purses` holds each chair's coins, -1 for a robot.
std::array<std::int64_t, kChairCount> SettleScores(
    const std::array<std::int64_t, kChairCount>& scores,
    const std::array<std::int64_t, kChairCount>& purses);

class RoomService {
 public:
  RoomService(srvnet::Server& server, int listener, RoomSettings settings);
  ~RoomService();
  RoomService(const RoomService&) = delete;
  RoomService& operator=(const RoomService&) = delete;

  // Opens the store, registers the room and starts the heartbeat; false with `error`.
  bool Start(std::string& error);
  // Waits for the store work queued, then ends the worker (after the loop has stopped).
  void Stop();
  bool Idle() const { return m_nInFlight == 0 && m_Worker.Pending() == 0; }

  const RoomSettings& Settings() const { return m_Settings; }
  std::uint16_t Port() const { return m_Server.ListenerPort(m_nListener); }
  // Loop thread only.
  // Users in the room, robots included (any thread).
  std::size_t UserCount() const { return m_nUsers.load(); }
  const CTableFrameSink* TableSink(std::uint16_t wTableID) const;

 private:
  struct User {
    std::uint32_t userId = 0;
    std::uint32_t gameId = 0;
    std::string accounts, nickname;  // UTF-8
    std::uint16_t faceId = 0;
    std::uint8_t gender = 0, memberOrder = 0;
    std::int64_t gold = 0, bankGold = 0;
    std::int64_t wins = 0, losses = 0, draws = 0, flees = 0;
    std::uint16_t table = INVALID_CHAIR, chair = INVALID_CHAIR;
    std::uint8_t status = 1;  // US_FREE
    bool robot = false;
    std::weak_ptr<srvnet::Connection> connection;
  };
  class SeatLink;
  struct Table {
    std::uint16_t id = 0;
    std::unique_ptr<CTableFrameSink> sink;
    std::array<std::uint32_t, kChairCount> chair{};  // user ids; 0 free
    std::array<std::unique_ptr<CAndroidUserItemSink>, kChairCount> robots;
    std::array<std::unique_ptr<SeatLink>, kChairCount> links;
    bool playing = false;
    bool endPending = false;
    bool robotTimerArmed = false;
    std::unique_ptr<asio::steady_timer> robotTimer;
    // The game being played, for its record.
    std::int64_t startedAt = 0;
    std::vector<std::uint8_t> deal, plays;
    std::array<bool, kChairCount> fled{};
    std::array<std::uint32_t, kChairCount> players{};  // who sat down to it
    std::array<std::int64_t, kChairCount> purses{};    // and their coins then
    std::uint16_t landlord = INVALID_CHAIR;
    std::uint8_t bid = 0;
  };

  void OnLogon(srvnet::Connection& connection, const std::uint8_t* data, std::size_t size);
  void LoggedOn(srvnet::Connection& connection, User user);
  void OnSit(srvnet::Connection& connection, const std::uint8_t* data, std::size_t size);
  void OnStandUp(srvnet::Connection& connection);
  void OnLeaveGame(srvnet::Connection& connection);
  void OnGame(srvnet::Connection& connection, std::uint16_t sub, const std::uint8_t* data,
              std::size_t size);
  void OnFrame(srvnet::Connection& connection, std::uint16_t sub, const std::uint8_t* data,
               std::size_t size);

  User* UserOf(const srvnet::Connection& connection);
  void SendSitFailed(srvnet::Connection& connection, const std::string& utf8Text);
  bool FindSeat(std::uint16_t& wTable, std::uint16_t& wChair) const;
  // Seats a user (the chair is free or holds a robot, the table is not playing).
  void Seat(User& user, Table& table, std::uint16_t wChair);
  // Frees the user's chair; robots leave a table without people.
  void Unseat(User& user);
  void RemoveRobot(Table& table, std::uint16_t wChair);
  void ArmRobots(Table& table);
  void FillWithRobots(Table& table);
  void TryStart(Table& table);
  void DismissGame(Table& table, std::uint16_t wChair);
  void OnGameEnd(Table& table);
  void OnTableMessage(Table& table, std::uint16_t wChair, std::uint16_t sub, const void* data,
                      std::uint16_t size);
  bool HasPeople(const Table& table) const;
  CTableFrameSink& SinkOf(Table& table);
  void Leave(std::uint32_t userId);  // the user's connection is gone
  void Sweep();
  void Beat();

  // What everyone in the room sees.
  std::string UserComeRecord(const User& user) const;
  // News for everyone in the room; the user it is about (when one) hears it at once.
  void Broadcast(std::uint16_t main, std::uint16_t sub, const std::string& payload,
                 std::uint32_t aboutUser = 0);
  void BroadcastStatus(const User& user);
  void BroadcastScore(const User& user);
  void BroadcastTable(const Table& table);
  std::uint32_t OnlineCount() const;

  srvnet::Server& m_Server;
  int m_nListener;
  RoomSettings m_Settings;
  AsioTableClock m_Clock;
  RoomWorker m_Worker;
  std::vector<Table> m_Tables;
  std::map<std::uint32_t, User> m_Users;
  std::atomic<std::size_t> m_nUsers{0};                   // m_Users.size(), for other threads
  std::map<std::uint64_t, std::uint32_t> m_ByConnection;  // connection id -> user id
  std::uint32_t m_nNextRobot = 0;
  int m_nInFlight = 0;
  asio::steady_timer m_SweepTimer;
  asio::steady_timer m_BeatTimer;
  bool m_bStopped = false;
};

}  // namespace room
