// Two people on one machine: ddz-server "all" on a loopback address of its own with a SQLite
// store, and two ddz programs headless, each with its own settings, data and device id. Each
// goes to network play, the hall and the room, where it is seated automatically: the second
// at the table where the first waits, a robot in the third chair after the robot delay. A
// whole game is played by automation, both end panels are seen, and the store holds the game
// once, with the two people and the robot and scores that sum to zero. And a person whose
// copy of ddz is killed in the middle of a game starts it again and finishes that game.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "server/store/Store.h"
#include "tests/hall/LoopbackWebServer.h"
#include "tests/server/app/LoopbackServer.h"
#include "tests/server/app/TablePlayer.h"
#include "tests/server/store/StoreFixture.h"

namespace {

namespace fs = std::filesystem;
using srvtest::Cat;
using srvtest::LoggedAt;
using srvtest::NumberAfter;
using srvtest::TablePlayer;

// The rows of one SQL query on the store's file, each row's columns joined by '|'.
std::vector<std::string> Rows(const std::string& path, const char* sql) {
  std::vector<std::string> rows;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK) {
      while (sqlite3_step(st) == SQLITE_ROW) {
        std::string row;
        for (int c = 0; c < sqlite3_column_count(st); ++c) {
          if (c > 0) row += '|';
          const unsigned char* text = sqlite3_column_text(st, c);
          row += text != nullptr ? reinterpret_cast<const char*>(text) : "NULL";
        }
        rows.push_back(row);
      }
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return rows;
}

// ddz-server "all" on a loopback address of its own with a SQLite store in `folder`, the room
// listed at that address and `settings` on top; null when no address was free.
std::unique_ptr<srvtest::ServerProcess> StartServer(const fs::path& folder,
                                                    const std::string& settings,
                                                    std::string& address) {
  const fs::path config = folder / "server.conf";
  const std::string db = (folder / "ddz.db").string();
  return srvtest::StartOnOwnLoopback(
      [&](const std::string& a) {
        std::ofstream(config) << "room_address = " << a << "\n" << settings;
        return std::vector<std::string>{"all",      "--listen",      a,
                                        "--config", config.string(), "--room-port",
                                        "0",        "--store",       Cat({"sqlite:", db})};
      },
      address);
}

TEST(TwoClientsEndToEnd, TwoPeopleAndARobotPlayAWholeGameAtOneTable) {
  ddztest::TempFolder folder;
  ASSERT_FALSE(folder.path().empty());
  const std::string db = (folder.path() / "ddz.db").string();
  // The tables run fast and the robot comes a few seconds after the first person sits
  // down, long after the second one did.
  std::string address;
  std::unique_ptr<srvtest::ServerProcess> server =
      StartServer(folder.path(), "robot_delay = 5\ntable_speed = 25\n", address);
  ASSERT_TRUE(server) << "no loopback address with a free port 9001";
  webtest::LoopbackWebServer web("3-3");

  TablePlayer first(DDZ_CLIENT, folder.path(), "first", address, web.Url(), "500000000001");
  TablePlayer second(DDZ_CLIENT, folder.path(), "second", address, web.Url(), "500000000002");
  first.Start();
  ASSERT_TRUE(server->WaitLog("VM500000000001: new user ", 30000)) << first.Process().Log();
  const long firstId = NumberAfter(server->Err(), "VM500000000001: new user ");
  const std::string firstSat = Cat({": user ", std::to_string(firstId), " sat down at table "});
  ASSERT_TRUE(server->WaitLog(firstSat, 20000)) << server->Err() << first.Process().Log();
  // Seated by the room logon itself: the first tap on the start button comes 2.3 s after the
  // room's card was tapped.
  const double entered =
      LoggedAt(server->Err(), Cat({": user ", std::to_string(firstId), " logged on from "}));
  const double seated = LoggedAt(server->Err(), firstSat);
  ASSERT_GE(entered, 0) << server->Err();
  EXPECT_LT(seated - entered, 1.5) << server->Err();
  second.Start();
  ASSERT_TRUE(server->WaitLog("VM500000000002: new user ", 30000)) << second.Process().Log();
  const long secondId = NumberAfter(server->Err(), "VM500000000002: new user ");
  const std::string secondSat = Cat({": user ", std::to_string(secondId), " sat down at table "});
  ASSERT_TRUE(server->WaitLog(secondSat, 20000)) << server->Err() << second.Process().Log();
  const long table = NumberAfter(server->Err(), firstSat);
  EXPECT_EQ(NumberAfter(server->Err(), secondSat), table) << server->Err();

  EXPECT_EQ(first.Process().Wait(120000), 0) << first.Process().Log();
  EXPECT_EQ(second.Process().Wait(120000), 0) << second.Process().Log();

  // Both end panels, each at a table that shows the other person and the robot.
  for (TablePlayer* p : {&first, &second}) {
    const std::string scene = p->EndPanelScene();
    ASSERT_FALSE(scene.empty()) << p->Home() << "\n" << server->Err() << p->Process().Log();
    const std::string other = p == &first ? second.Device() : first.Device();
    EXPECT_NE(scene.find(Cat({"text=\"VM", other, "\""})), std::string::npos) << scene;
    EXPECT_NE(scene.find("text=\"机器人"), std::string::npos) << scene;
  }

  // The game once: the two people at the chairs they sat on, the robot (no user), scores
  // that sum to zero.
  std::string error;
  std::unique_ptr<store::IStore> store = store::OpenStore(Cat({"sqlite:", db}), error);
  ASSERT_TRUE(store) << error;
  EXPECT_EQ(store->countGames(), 1u);
  EXPECT_EQ(store->checkIntegrity(), "ok");
  const std::vector<std::string> games = Rows(db, "SELECT table_id FROM games");
  ASSERT_EQ(games.size(), 1u);
  EXPECT_EQ(games[0], std::to_string(table));
  EXPECT_EQ(Rows(db, "SELECT COUNT(*), SUM(score) FROM game_seats"),
            std::vector<std::string>{"3|0"});
  const std::vector<std::string> people =
      Rows(db, "SELECT COALESCE(user_id, 0) FROM game_seats ORDER BY 1");
  EXPECT_EQ(people, (std::vector<std::string>{"0", std::to_string(std::min(firstId, secondId)),
                                              std::to_string(std::max(firstId, secondId))}));
  server->Signal(SIGTERM);
  EXPECT_EQ(server->Wait(), 0);
}

// The room keeps the chair of a player whose program dies and plays for it; the program
// started again logs on, is taken back into the running game and plays it to the end panel.
TEST(TwoClientsEndToEnd, AClientKilledMidGameStartsAgainAndFinishesTheSameGame) {
  ddztest::TempFolder folder;
  ASSERT_FALSE(folder.path().empty());
  const std::string db = (folder.path() / "ddz.db").string();
  // Tables at twice the real speed: the game outlasts the program's new start by far.
  std::string address;
  std::unique_ptr<srvtest::ServerProcess> server = StartServer(
      folder.path(), "robot_delay = 1\ntable_speed = 2\nreconnect_seconds = 120\n", address);
  ASSERT_TRUE(server) << "no loopback address with a free port 9001";
  webtest::LoopbackWebServer web("3-3");

  TablePlayer player(DDZ_CLIENT, folder.path(), "player", address, web.Url(), "500000000003");
  player.Start();
  ASSERT_TRUE(server->WaitLog("VM500000000003: new user ", 30000)) << player.Process().Log();
  const std::string id = std::to_string(NumberAfter(server->Err(), "VM500000000003: new user "));
  const std::string sat = Cat({": user ", id, " sat down at table "});
  ASSERT_TRUE(server->WaitLog(sat, 20000)) << server->Err() << player.Process().Log();
  const std::string table = std::to_string(NumberAfter(server->Err(), sat));
  ASSERT_TRUE(server->WaitLog(Cat({": a game started at table ", table, "\n"}), 30000))
      << server->Err() << player.Process().Log();

  player.Process().Signal(SIGKILL);
  EXPECT_EQ(player.Process().Wait(10000), 128 + SIGKILL);
  ASSERT_TRUE(
      server->WaitLog(Cat({": user ", id, " dropped out of the game at table ", table}), 10000))
      << server->Err();
  EXPECT_EQ(Rows(db, "SELECT COUNT(*) FROM games"), std::vector<std::string>{"0"});

  player.Start();
  ASSERT_TRUE(server->WaitLog(Cat({": user ", id, " is back at table ", table}), 30000))
      << server->Err() << player.Process().Log();
  EXPECT_EQ(player.Process().Wait(120000), 0) << player.Process().Log();
  EXPECT_FALSE(player.EndPanelScene().empty()) << player.Home() << "\n" << server->Err();

  // The one game, with the person at their chair, not fled, and scores that sum to zero.
  std::string error;
  std::unique_ptr<store::IStore> store = store::OpenStore(Cat({"sqlite:", db}), error);
  ASSERT_TRUE(store) << error;
  EXPECT_EQ(store->countGames(), 1u);
  EXPECT_EQ(store->checkIntegrity(), "ok");
  EXPECT_EQ(Rows(db, "SELECT COUNT(*), SUM(score), SUM(fled) FROM game_seats"),
            std::vector<std::string>{"3|0|0"});
  EXPECT_EQ(Rows(db, "SELECT COUNT(*) FROM game_seats WHERE user_id IS NOT NULL"),
            std::vector<std::string>{"1"});
  EXPECT_EQ(Rows(db, "SELECT user_id FROM game_seats WHERE user_id IS NOT NULL"),
            std::vector<std::string>{id});
  server->Signal(SIGTERM);
  EXPECT_EQ(server->Wait(), 0);
}

}  // namespace
