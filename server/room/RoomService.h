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
//
// A person whose connection drops out of a running game keeps the chair for
// `reconnectSeconds`: the chair is switched to automatic play (the table's trustee mark, and
// the room plays for it as the client's own automatic play does) and the game goes on.
// Logging on again in that time brings the room's replies for a seated player; the game
// scene the client then asks for is the running game's, and automatic play stops. Without a
// return the person leaves the room when the time is up (the game is dismissed) or when the
// game ends, whichever comes first.
//
// The tables of a room deal plainly, from a generator seeded by a real random source at every
// game start (ConfigureTable).
#pragma once

#include <array>
#include <asio.hpp>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "proto/IPCMessages.h"
#include "rules/GameLogic.h"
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
  double reconnectSeconds = 60;    // a dropped player keeps the chair of a running game (0: not)
  // Robots appear in the room under user ids from here up; accounts never reach them.
  std::uint32_t robotUserIdBase = 0xF0000000u;
  std::string welcome;  // UTF-8 text sent to every user after the room logon (empty: none)
};

// The room's right bits of an account (the store's user right, sent as the user record's
// right word): a set bit takes that right away.
inline constexpr std::uint32_t kRightNoPlay = 0x00000001;  // may not sit down to play
inline constexpr std::uint32_t kRightNoChat = 0x00000002;  // may not chat at the table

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

// A table of a room: every deal the plain one, seeded at each game start from the system's
// random source, and the room's kind in the game end.
void ConfigureTable(CTableFrameSink& sink, std::uint16_t wRoomKind);

// The scene of the table's state for one chair (status as SUB_FRAME_STATUS reports it, and
// the record of that status): the chair's own hand only, the others' counts, the bottom cards
// once the landlord holds them.
std::string SceneRecord(const CTableFrameSink& sink, std::uint16_t wChair, std::uint16_t wRoomKind,
                        BYTE& cbStatus);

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
  // Users in the room, robots included (any thread).
  std::size_t UserCount() const { return m_nUsers.load(); }
  // A table's game (null before its first player); loop thread only.
  const CTableFrameSink* TableSink(std::uint16_t wTableID) const;
  // Loop thread only: what must hold between any two requests (each user on one chair at
  // most, chairs and watchers agreeing with their users, each table's own invariants);
  // empty when it all holds, else what does not.
  std::string CheckInvariants() const;

 private:
  struct User {
    std::uint32_t userId = 0;
    std::uint32_t gameId = 0;
    std::string accounts, nickname;  // UTF-8
    std::uint16_t faceId = 0;
    std::uint8_t gender = 0, memberOrder = 0;
    std::uint32_t right = 0;  // kRight* bits
    std::int64_t gold = 0, bankGold = 0;
    std::int64_t wins = 0, losses = 0, draws = 0, flees = 0;
    std::uint16_t table = INVALID_CHAIR, chair = INVALID_CHAIR;
    std::uint8_t status = 1;  // US_FREE
    bool robot = false;
    std::weak_ptr<srvnet::Connection> connection;
    // The user's place in m_Audience while a connection of theirs hears the room.
    std::size_t audienceSlot = kNoSlot;
    // Dropped out of a running game and kept at the chair until `returnTimer` runs out.
    bool offline = false;
    std::shared_ptr<asio::steady_timer> returnTimer;
    // Back on a new connection: the game's messages wait until the client asked for the scene.
    bool awaitingScene = false;
    // The invitation this user may still answer: who sent it, to which table.
    std::uint32_t invitedBy = 0;
    std::uint16_t invitedTable = INVALID_CHAIR;
  };
  static constexpr std::size_t kNoSlot = static_cast<std::size_t>(-1);
  // Who hears the room's news: a person's connection, from the room logon until the user
  // drops out or leaves. News goes out once a status changes, to every one of them, so the
  // walk is over a flat list, not the user map with a lock of each weak pointer.
  struct Listener {
    std::uint32_t userId = 0;
    srvnet::ConnectionPtr connection;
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
    // The chairs the room plays for (their person is gone or not back at the game yet).
    std::array<ITableClock::TimerID, kChairCount> autoPlay{};
    // People whose time to come back ran out: out of the room, their chair played to the
    // game's end for them (its result is theirs), then freed.
    std::array<std::optional<User>, kChairCount> abandoned;
    // The game's end as each person's connection is to hear it, once the store has the game.
    std::vector<std::pair<std::weak_ptr<srvnet::Connection>, std::string>> heldEnds;
    // Users looking on (US_LOOKON; their chair is the one they watch), in arrival order.
    std::vector<std::uint32_t> watchers;
    // Set by the first person at an empty table; cleared when the last person leaves.
    std::string password;
  };

  void OnLogon(srvnet::Connection& connection, const std::uint8_t* data, std::size_t size);
  void LoggedOn(srvnet::Connection& connection, User user);
  // Back at the chair kept for the user.
  void Returned(srvnet::Connection& connection, User& user);
  // The replies of a room logon: the room, its users (the own record first), its tables.
  void SendRoom(srvnet::Connection& connection, const User& me);
  void OnSit(srvnet::Connection& connection, const std::uint8_t* data, std::size_t size);
  void OnStandUp(srvnet::Connection& connection);
  void OnLeaveGame(srvnet::Connection& connection);
  void OnGame(srvnet::Connection& connection, std::uint16_t sub, const std::uint8_t* data,
              std::size_t size);
  void OnFrame(srvnet::Connection& connection, std::uint16_t sub, const std::uint8_t* data,
               std::size_t size);

  // Looking on, invitations, table chat, system messages and table passwords
  // (RoomSocial.cpp).
  void OnSitRequest(srvnet::Connection& connection, const std::uint8_t* data, std::size_t size);
  void OnLookOnRequest(srvnet::Connection& connection, const std::uint8_t* data, std::size_t size);
  void StartWatching(User& user, Table& table, std::uint16_t wChair);
  void StopWatching(User& user);
  void ReleaseWatchers(Table& table, std::uint16_t wChair);  // INVALID_CHAIR: every chair
  void AfterUnseat(Table& table, std::uint16_t wChair);
  void ToWatchers(Table& table, std::uint16_t wChair, std::uint16_t sub, const void* data,
                  std::uint16_t size);
  void OnChat(srvnet::Connection& connection, User& user, std::uint16_t sub,
              const std::uint8_t* data, std::size_t size);
  void OnInvite(srvnet::Connection& connection, const std::uint8_t* data, std::size_t size);
  void OnInviteAnswer(srvnet::Connection& connection, const std::uint8_t* data, std::size_t size);
  void SendWelcome(srvnet::Connection& connection);
  void SendSystemIndex(srvnet::Connection& connection, std::uint16_t wIndex);
  static bool IsWatcher(const User& user) { return user.status == US_LOOKON; }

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
  void DismissGame(Table& table, std::uint16_t wChair, bool fled);
  // The time to come back ran out during the game: the user leaves the room, the game goes on.
  void Abandon(std::uint32_t userId);
  // At the game's end: the chairs of abandoned players are freed.
  void FreeAbandonedChairs(Table& table);
  void StartAutoPlay(Table& table, std::uint16_t wChair);
  void StopAutoPlay(Table& table, std::uint16_t wChair);
  void AutoPlay(Table& table, std::uint16_t wChair);
  void SetTrustee(Table& table, std::uint16_t wChair, bool on);
  void OnGameEnd(Table& table);
  // A deal as the person at wChair is to see it (data: the table's CMD_S_Deal).
  CMD_S_Deal ChairsDeal(const Table& table, WORD wChair, const void* data) const;
  void OnTableMessage(Table& table, std::uint16_t wChair, std::uint16_t sub, const void* data,
                      std::uint16_t size);
  bool HasPeople(const Table& table) const;
  CTableFrameSink& SinkOf(Table& table);
  // The user's connection is gone: the chair of a running game is kept, or the user leaves.
  void Dropped(std::uint32_t userId);
  // The user leaves the room; a running game at their table ends, as a flee when `fled`.
  void Leave(std::uint32_t userId, bool fled);
  void Sweep();
  void Beat();

  // What everyone in the room sees.
  std::string UserComeRecord(const User& user) const;
  // News for everyone in the room; the user it is about (when one) hears it at once.
  void Broadcast(std::uint16_t main, std::uint16_t sub, const std::string& payload,
                 std::uint32_t aboutUser = 0);
  void BroadcastStatus(const User& user);
  // The user's connection starts or stops hearing the room's news.
  void Listen(User& user, srvnet::Connection& connection);
  void StopListening(User& user);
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
  std::vector<Listener> m_Audience;                       // in no order
  std::uint32_t m_nNextRobot = 0;
  CGameLogic m_AutoLogic;  // the hints of automatic play
  int m_nInFlight = 0;
  asio::steady_timer m_SweepTimer;
  asio::steady_timer m_BeatTimer;
  bool m_bStopped = false;
};

}  // namespace room
