// Room servers as processes over one store: each listed by the logon server with its own
// address and port while it beats, out of the list once it stops or its heartbeat is stale,
// its server id kept to itself; and kill -9 in the middle of games at several tables, then a
// restart: the store is sound, every game a player saw end is there exactly once with all its
// seats and plays, no half game is, and every account's gold is its starting gold plus its
// recorded scores; also with two room processes, one killed while the other keeps playing.
// On a SQLite file and on a PostgreSQL server.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "proto/CMD_Logon.h"
#include "proto/CMD_ServerList.h"
#include "server/store/PostgresDriver.h"
#include "server/store/SqliteDriver.h"
#include "server/store/Store.h"
#include "tests/server/app/LogonRequests.h"
#include "tests/server/app/ServerProcess.h"
#include "tests/server/logon/StoreUrl.h"
#include "tests/server/room/RoomClient.h"

namespace {

using roomtest::RoomClient;
using srvtest::Reply;
using srvtest::ServerProcess;
using srvtest::TestClient;

constexpr std::int64_t kStartGold = 1000000;  // no loss empties a purse: scores stay whole

class RoomProcessTest : public testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    std::string why;
    url = srvtest::TestStoreUrl(GetParam(), folder, why);
    if (url.empty() && ddztest::PostgresServer::FindBinaries().empty()) GTEST_SKIP() << why;
    ASSERT_FALSE(url.empty()) << why;
    std::string error;
    db = store::OpenStore(url, error);
    ASSERT_TRUE(db) << error;
  }
  std::string WriteConfig(const std::string& name, const std::string& text) {
    const std::string path = (folder.path() / name).string();
    std::ofstream(path) << text;
    return path;
  }
  // A room process: its settings file, then the room role on `port` (0: a free one).
  std::unique_ptr<ServerProcess> StartRoom(int serverId, std::uint16_t port, int tables = 2) {
    const std::string config =
        WriteConfig("room" + std::to_string(serverId) + ".conf",
                    "room_server_id = " + std::to_string(serverId) +
                        "\nroom_tables = " + std::to_string(tables) + "\n" + kFastTables);
    return std::make_unique<ServerProcess>(std::vector<std::string>{
        "room", "--config", config, "--room-port", std::to_string(port), "--store", url});
  }
  std::uint32_t NewAccount(const std::string& name) {
    store::Account a;
    a.accounts = name;
    a.nickname = name;
    a.gold = kStartGold;
    EXPECT_EQ(db->createAccount(a, store::HashPasswordDigest(roomtest::kDigest)),
              store::Outcome::Ok);
    return a.userId;
  }

  // Tables whose robots come at once and play fast; heartbeats every second, and a room whose
  // heartbeat is 3 s old leaves the list.
  static constexpr const char* kFastTables =
      "robot_delay = 0.1\ntable_speed = 50\nroom_heartbeat = 1\nroom_max_age = 3\n";

  ddztest::TempFolder folder;
  std::string url;
  std::unique_ptr<store::IStore> db;
};

// The rooms (server id: port) a device is told about when it logs on.
std::map<std::uint16_t, std::uint16_t> ListedRooms(std::uint16_t logonPort) {
  std::map<std::uint16_t, std::uint16_t> rooms;
  TestClient client(logonPort);
  if (!client.Send(MDM_GP_LOGON, SUB_GP_REGISTER_ACCOUNTS, srvtest::LogonRecord("VM5"))) return {};
  for (;;) {
    Reply r;
    if (client.ReadFrame(r, 5000) != TestClient::Read::kFrame) return {};
    if (r.main == MDM_GP_SERVER_LIST && r.sub == SUB_GP_LIST_SERVER) {
      for (std::size_t at = 0; at + sizeof(tagGameServer) <= r.payload.size();
           at += sizeof(tagGameServer)) {
        tagGameServer s{};
        std::memcpy(&s, r.payload.data() + at, sizeof s);
        EXPECT_EQ(s.dwServerAddr, 0x0100007Fu);  // 127.0.0.1
        rooms[s.wServerID] = s.wServerPort;
      }
    }
    if (r.main == MDM_GP_LOGON_REPLY && r.sub == SUB_GP_LOGON_ERROR) return {};
    if (r.main == MDM_GP_LOGON_REPLY && r.sub == SUB_GP_LOGON_FINISH) return rooms;
  }
}

// Polls the list until `done` holds of it (a few heartbeats at most).
bool ListBecomes(std::uint16_t logonPort,
                 const std::function<bool(const std::map<std::uint16_t, std::uint16_t>&)>& done) {
  for (int i = 0; i < 40; ++i) {
    if (done(ListedRooms(logonPort))) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  return false;
}

TEST_P(RoomProcessTest, EachRoomProcessIsListedWhileItBeatsAndKeepsItsId) {
  const std::string logonConfig = WriteConfig("logon.conf", kFastTables);
  ServerProcess logon({"logon", "--config", logonConfig, "--logon-port", "0", "--store", url});
  const std::uint16_t logonPort = logon.WaitReady();
  ASSERT_NE(logonPort, 0) << logon.Err();
  auto east = StartRoom(21, 0), west = StartRoom(22, 0);
  const std::vector<std::uint16_t> eastPorts = east->WaitRoomPorts(),
                                   westPorts = west->WaitRoomPorts();
  ASSERT_EQ(eastPorts.size(), 1u) << east->Err();
  ASSERT_EQ(westPorts.size(), 1u) << west->Err();
  const std::map<std::uint16_t, std::uint16_t> both = {{21, eastPorts[0]}, {22, westPorts[0]}};
  EXPECT_EQ(ListedRooms(logonPort), both);

  // Another process cannot take a server id that a room still beats under.
  auto thief = StartRoom(22, 0);
  EXPECT_EQ(thief->Wait(), 1);
  EXPECT_NE(thief->Err().find("server id 22 is in use by the room at 127.0.0.1:" +
                              std::to_string(westPorts[0])),
            std::string::npos)
      << thief->Err();

  // Both keep beating: still listed after more than the list's age.
  std::this_thread::sleep_for(std::chrono::milliseconds(4000));
  EXPECT_EQ(ListedRooms(logonPort), both);

  // A room process killed leaves the list once its heartbeat is stale; its restart on the
  // same port takes its entry back at once.
  west->Signal(SIGKILL);
  EXPECT_EQ(west->Wait(), 128 + SIGKILL);
  EXPECT_TRUE(ListBecomes(logonPort, [&](const auto& rooms) {
    return rooms == std::map<std::uint16_t, std::uint16_t>{{21, eastPorts[0]}};
  }));
  west = StartRoom(22, westPorts[0]);
  ASSERT_EQ(west->WaitRoomPorts(), westPorts) << west->Err();
  EXPECT_EQ(ListedRooms(logonPort), both);

  // A room that stops leaves the list at once.
  east->Signal(SIGTERM);
  EXPECT_EQ(east->Wait(), 0);
  EXPECT_EQ(ListedRooms(logonPort), (std::map<std::uint16_t, std::uint16_t>{{22, westPorts[0]}}));
  west->Signal(SIGTERM);
  EXPECT_EQ(west->Wait(), 0);
  EXPECT_TRUE(ListedRooms(logonPort).empty());

  // Several rooms in one process, each under its own id and port.
  ServerProcess all({"all", "--config", logonConfig, "--logon-port", "0", "--room-port", "0",
                     "--rooms", "2", "--store", url});
  const std::uint16_t allPort = all.WaitReady();
  ASSERT_NE(allPort, 0) << all.Err();
  const std::vector<std::uint16_t> allRooms = all.WaitRoomPorts();
  ASSERT_EQ(allRooms.size(), 2u);
  EXPECT_EQ(ListedRooms(allPort),
            (std::map<std::uint16_t, std::uint16_t>{{1, allRooms[0]}, {2, allRooms[1]}}));
  all.Signal(SIGTERM);
  EXPECT_EQ(all.Wait(), 0);
  logon.Signal(SIGTERM);
  EXPECT_EQ(logon.Wait(), 0);
}

// One player's games at a table, as the player saw them end.
struct SeenGame {
  std::uint32_t user = 0;
  std::uint16_t table = 0;
  std::vector<BYTE> hand;  // the 17 cards dealt to the player
  std::int32_t score = 0;
};

// A protocol client that sits at its table next to robots and plays game after game until
// its connection ends or it is told to stop; `onEnd` runs the moment it has seen a game end.
class Player {
 public:
  Player(std::uint16_t port, std::uint32_t user, std::uint16_t table,
         std::function<void()> onEnd = {})
      : m_Thread([this, port, user, table, onEnd] {
          RoomClient c(port);
          if (!c.Logon(user) || c.seen.back().sub != SUB_GR_LOGON_FINISH || !c.Sit(table, 0))
            return;
          c.Send(MAIN_FRAME, SUB_FRAME_OPTION, std::string(1, '\0'));
          if (!c.ReadUntil(MAIN_FRAME, SUB_FRAME_SCENE)) return;
          while (!m_bStop) {
            if (!c.Send(MAIN_FRAME, SUB_FRAME_READY) || !c.ReadUntil(MAIN_GAME, SUB_S_DEAL, 15000))
              return;
            SeenGame game;
            game.user = user;
            game.table = c.deal.wTableID;
            game.hand.assign(c.deal.cbCardData[c.chair], c.deal.cbCardData[c.chair] + NORMAL_COUNT);
            if (!c.PlayToEnd(30000)) return;
            game.score = c.end.lScore[c.chair];
            {
              std::lock_guard<std::mutex> lock(m_Mutex);
              m_Games.push_back(game);
            }
            if (onEnd) onEnd();
          }
        }) {}
  ~Player() { Stop(); }
  // Ends after the game being played (or at once when the connection is gone).
  void Stop() {
    m_bStop = true;
    if (m_Thread.joinable()) m_Thread.join();
  }
  std::size_t Finished() {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Games.size();
  }
  std::vector<SeenGame> Games() {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Games;
  }

 private:
  std::atomic<bool> m_bStop{false};
  std::mutex m_Mutex;
  std::vector<SeenGame> m_Games;
  std::thread m_Thread;  // last: it starts once the rest is made
};

bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// The store's own rows, read with its drivers.
std::unique_ptr<store::ISqlDriver> OpenDriver(const std::string& url) {
  std::string error;
  std::unique_ptr<store::ISqlDriver> driver;
  if (url.rfind("sqlite:", 0) == 0) {
    driver = store::SqliteDriver::Open(url.substr(7), error);
  } else {
    driver = store::PostgresDriver::Open(url, error);
  }
  EXPECT_TRUE(driver) << error;
  return driver;
}

std::vector<BYTE> Sorted(std::vector<BYTE> cards) {
  std::sort(cards.begin(), cards.end());
  return cards;
}

// The checks after a crash and a restart, against what the players saw.
void ExpectWholeGames(store::IStore& db, const std::string& url, const std::vector<SeenGame>& seen,
                      const std::vector<std::uint32_t>& users) {
  EXPECT_EQ(db.checkIntegrity(), "ok");
  auto sql = OpenDriver(url);
  ASSERT_TRUE(sql);
  // No half game: each has its three seats, its deal and its plays; no deal twice.
  std::vector<store::SqlRow> rows;
  ASSERT_TRUE(
      sql->query("SELECT g.id, g.deal, length(g.plays), "
                 "(SELECT count(*) FROM game_seats s WHERE s.game = g.id) FROM games g",
                 {}, &rows))
      << sql->lastError();
  std::map<std::string, int> deals;
  for (const store::SqlRow& row : rows) {
    SCOPED_TRACE("game " + row[0].bytes);
    EXPECT_EQ(row[1].bytes.size(), 54u);
    EXPECT_GT(row[2].asInt(), 0);
    EXPECT_EQ(row[3].asInt(), 3);
    ++deals[row[1].bytes];
  }
  for (const auto& [deal, count] : deals) EXPECT_EQ(count, 1);
  // Every game a player saw end is there once, at its table, with the player's score.
  for (const SeenGame& game : seen) {
    ASSERT_TRUE(
        sql->query("SELECT g.table_id, g.deal, s.chair, s.score FROM games g JOIN "
                   "game_seats s ON s.game = g.id WHERE s.user_id = ?1",
                   {store::SqlParam::Int(game.user)}, &rows));
    int found = 0;
    for (const store::SqlRow& row : rows) {
      const std::size_t chair = static_cast<std::size_t>(row[2].asInt());
      if (row[1].bytes.size() < (chair + 1) * NORMAL_COUNT) continue;
      const std::vector<BYTE> hand(row[1].bytes.begin() + chair * NORMAL_COUNT,
                                   row[1].bytes.begin() + (chair + 1) * NORMAL_COUNT);
      if (Sorted(hand) != Sorted(game.hand)) continue;
      ++found;
      EXPECT_EQ(row[0].asInt(), game.table);
      EXPECT_EQ(row[3].asInt(), game.score);
    }
    EXPECT_EQ(found, 1) << "user " << game.user << " table " << game.table;
  }
  // Every player's gold and game counts follow their recorded seats from the start.
  for (std::uint32_t user : users) {
    SCOPED_TRACE("user " + std::to_string(user));
    ASSERT_TRUE(sql->query(
        "SELECT a.gold, a.wins + a.losses + a.draws, "
        "(SELECT COALESCE(SUM(s.score), 0) FROM game_seats s WHERE s.user_id = a.user_id), "
        "(SELECT count(*) FROM game_seats s WHERE s.user_id = a.user_id) FROM accounts a "
        "WHERE a.user_id = ?1",
        {store::SqlParam::Int(user)}, &rows));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0].asInt(), kStartGold + rows[0][2].asInt());
    EXPECT_EQ(rows[0][1].asInt(), rows[0][3].asInt());
  }
}

std::vector<SeenGame> AllGames(const std::vector<std::unique_ptr<Player>>& players) {
  std::vector<SeenGame> all;
  for (const auto& p : players) {
    const std::vector<SeenGame> games = p->Games();
    all.insert(all.end(), games.begin(), games.end());
  }
  return all;
}
std::size_t Finished(const std::vector<std::unique_ptr<Player>>& players) {
  std::size_t n = 0;
  for (const auto& p : players) n += p->Finished();
  return n;
}

TEST_P(RoomProcessTest, KillDuringGamesAtSeveralTablesLeavesEveryFinishedGameOnceAndWhole) {
  const std::string config =
      WriteConfig("all.conf", std::string(kFastTables) + "room_tables = 4\n");
  std::vector<std::uint32_t> users;
  for (int i = 0; i < 4; ++i) users.push_back(NewAccount("VM10" + std::to_string(i)));
  std::vector<SeenGame> seen;
  std::uint16_t roomPort = 0;
  {
    ServerProcess server(
        {"all", "--config", config, "--logon-port", "0", "--room-port", "0", "--store", url});
    ASSERT_NE(server.WaitReady(), 0) << server.Err();
    const std::vector<std::uint16_t> rooms = server.WaitRoomPorts();
    ASSERT_EQ(rooms.size(), 1u);
    roomPort = rooms[0];
    // One person at each of four tables, robots in the other chairs; the server is killed
    // the moment a player sees the eighth game end, with the other tables in their games.
    std::atomic<int> ends{0};
    std::vector<std::unique_ptr<Player>> players;
    for (std::uint16_t t = 0; t < users.size(); ++t) {
      players.push_back(std::make_unique<Player>(roomPort, users[t], t, [&] {
        if (++ends == 8) server.Signal(SIGKILL);
      }));
    }
    EXPECT_EQ(server.Wait(30000), 128 + SIGKILL) << server.Err();
    for (auto& p : players) p->Stop();  // their connections are gone
    seen = AllGames(players);
  }
  EXPECT_GE(seen.size(), 8u);

  // Restarted on the same store and room port: sound, and it plays on.
  ServerProcess again({"all", "--config", config, "--logon-port", "0", "--room-port",
                       std::to_string(roomPort), "--store", url});
  ASSERT_NE(again.WaitReady(), 0) << again.Err();
  ExpectWholeGames(*db, url, seen, users);
  {
    std::vector<std::unique_ptr<Player>> players;
    players.push_back(std::make_unique<Player>(roomPort, users[0], 0));
    ASSERT_TRUE(WaitFor([&] { return Finished(players) >= 1; }, 30000)) << again.Err();
    players[0]->Stop();
    const std::vector<SeenGame> more = AllGames(players);
    seen.insert(seen.end(), more.begin(), more.end());
  }
  again.Signal(SIGTERM);
  EXPECT_EQ(again.Wait(), 0);
  ExpectWholeGames(*db, url, seen, users);
}

// Two room processes over one store: one is killed in the middle of its games while the
// other plays on; restarted, it is listed and plays again.
TEST_P(RoomProcessTest, ARoomProcessKilledMidGameLeavesTheOtherPlayingAndItsGamesWhole) {
  const std::string logonConfig = WriteConfig("logon.conf", kFastTables);
  ServerProcess logon({"logon", "--config", logonConfig, "--logon-port", "0", "--store", url});
  const std::uint16_t logonPort = logon.WaitReady();
  ASSERT_NE(logonPort, 0) << logon.Err();
  auto east = StartRoom(31, 0), west = StartRoom(32, 0);
  const std::vector<std::uint16_t> eastPorts = east->WaitRoomPorts(),
                                   westPorts = west->WaitRoomPorts();
  ASSERT_EQ(eastPorts.size(), 1u) << east->Err();
  ASSERT_EQ(westPorts.size(), 1u) << west->Err();
  std::vector<std::uint32_t> users;
  for (int i = 0; i < 4; ++i) users.push_back(NewAccount("VM20" + std::to_string(i)));

  // The west room is killed the moment one of its players sees its fourth game end.
  std::atomic<int> westEnds{0};
  std::vector<std::unique_ptr<Player>> eastPlayers, westPlayers;
  for (std::uint16_t i = 0; i < 2; ++i) {
    eastPlayers.push_back(std::make_unique<Player>(eastPorts[0], users[i], i));
    westPlayers.push_back(std::make_unique<Player>(westPorts[0], users[2 + i], i, [&] {
      if (++westEnds == 4) west->Signal(SIGKILL);
    }));
  }
  EXPECT_EQ(west->Wait(30000), 128 + SIGKILL) << west->Err();
  for (auto& p : westPlayers) p->Stop();
  std::vector<SeenGame> seen = AllGames(westPlayers);
  westPlayers.clear();

  // The other room plays on.
  const std::size_t eastBefore = Finished(eastPlayers);
  EXPECT_TRUE(WaitFor([&] { return Finished(eastPlayers) >= eastBefore + 2; }, 30000))
      << east->Err();
  EXPECT_EQ(east->Wait(10), -1);  // still running

  // Restarted on its port: listed again with the same entry, and its tables play.
  west = StartRoom(32, westPorts[0]);
  ASSERT_EQ(west->WaitRoomPorts(), westPorts) << west->Err();
  EXPECT_EQ(ListedRooms(logonPort),
            (std::map<std::uint16_t, std::uint16_t>{{31, eastPorts[0]}, {32, westPorts[0]}}));
  westPlayers.push_back(std::make_unique<Player>(westPorts[0], users[2], 0));
  EXPECT_TRUE(WaitFor([&] { return Finished(westPlayers) >= 1; }, 30000)) << west->Err();

  for (auto& p : eastPlayers) p->Stop();
  for (auto& p : westPlayers) p->Stop();
  for (const auto* players : {&eastPlayers, &westPlayers}) {
    const std::vector<SeenGame> games = AllGames(*players);
    seen.insert(seen.end(), games.begin(), games.end());
  }
  for (ServerProcess* p : {east.get(), west.get(), &logon}) {
    p->Signal(SIGTERM);
    EXPECT_EQ(p->Wait(), 0);
  }
  ExpectWholeGames(*db, url, seen, users);
}

INSTANTIATE_TEST_SUITE_P(Stores, RoomProcessTest, testing::ValuesIn(ddztest::StoreKinds()),
                         srvtest::StoreKindName);

}  // namespace
