// Two people on one machine: ddz-server "all" on a loopback address of its own with a SQLite
// store, and two ddz programs headless, each with its own settings, data and device id. Each
// goes to network play, the hall and the room, where it is seated automatically: the second
// at the table where the first waits, a robot in the third chair after the robot delay. A
// whole game is played by automation, both end panels are seen, and the store holds the game
// once, with the two people and the robot and scores that sum to zero.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "server/store/Store.h"
#include "tests/hall/LoopbackWebServer.h"
#include "tests/server/app/LoopbackServer.h"
#include "tests/server/store/StoreFixture.h"
#include "tests/support/ClientProcess.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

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

// The number that follows `prefix` in `text` (-1 when there is none).
long NumberAfter(const std::string& text, const std::string& prefix) {
  const auto at = text.find(prefix);
  if (at == std::string::npos) return -1;
  return std::strtol(text.c_str() + at + prefix.size(), nullptr, 10);
}

// The time of day, in seconds, of the first log line holding `text` (-1 when there is none).
double LoggedAt(const std::string& log, const std::string& text) {
  const auto at = log.find(text);
  if (at == std::string::npos) return -1;
  const auto begin = log.rfind('\n', at);
  const std::size_t line = begin == std::string::npos ? 0 : begin + 1;
  int h = 0, m = 0;
  double sec = 0;
  if (std::sscanf(log.c_str() + line, "%*d-%*d-%*d %d:%d:%lf", &h, &m, &sec) != 3) return -1;
  return h * 3600 + m * 60 + sec;
}

// One person's copy of the program: network play, the hall's entry, the first room card, and
// from then on, every 0.3 s, a tap on each place where the game goes on when it is this seat's
// turn: three points while bidding (the bidding ends at once), the start button (ready),
// the hint and the play button (a hint finding no play passes). The game client's automatic
// play is on as well. Script times count on the virtual clock, which keeps to real time while
// a connection is open. Once a second the scene is dumped; the tap that follows a dump at
// the same time leaves by the end panel's exit button, which is visible only after the game,
// so a dump holds the end panel before that tap takes the player away.
struct Person {
  static constexpr double kRoomAt = 8, kPlayFrom = 10.3, kQuitAt = 90;

  Person(const fs::path& folder, const std::string& name, const std::string& address,
         const std::string& webUrl, const std::string& deviceId)
      : home(folder / name), device(deviceId) {
    fs::create_directories(home);
    config = home / "ddz.conf";
    std::ofstream(config) << "logon_host_1 = " << address << "\n"
                          << "logon_host_2 = " << address << "\n"
                          << "web_server = " << webUrl << "\n"
                          << "device_id = " << deviceId << "\n";
    std::ostringstream s;
    s << "at 2 tap 480 192\n"                  // network play
      << "at 5 tap 585 181\n"                  // the hall's entry
      << "at " << kRoomAt << " tap 258 455\n"  // the first room card
      << "at 10 tap 60 74\n";                  // automatic play
    for (int i = 0; kPlayFrom + 0.3 * i < kQuitAt; ++i) {
      const double t = kPlayFrom + 0.3 * i;
      s << "at " << t << " tap 585 282\n"         // three points
        << "at " << t + 0.1 << " tap 480 282\n"   // start, or the hint
        << "at " << t + 0.2 << " tap 672 282\n";  // play
    }
    for (int t = 11; t < kQuitAt; ++t) {
      s << "at " << t << " dump " << DumpPath(t).string() << "\n"
        << "at " << t << " tap 336 150\n";  // the end panel's exit
    }
    s << "at " << kQuitAt << " quit\n";
    script = s.str();
  }
  fs::path DumpPath(int t) const {
    return home / srvtest::Cat({"scene-", std::to_string(t), ".txt"});
  }
  void Start() {
    process = std::make_unique<ddztest::ClientProcess>(
        DDZ_CLIENT,
        std::vector<std::string>{"--config", config.string(), "--headless", "--script-text",
                                 script},
        home);
  }
  // The first dump that shows the end panel, or an empty text.
  std::string EndPanelScene() const {
    for (int t = 11; t < kQuitAt; ++t) {
      const std::string scene = ReadAll(DumpPath(t));
      std::istringstream lines(scene);
      for (std::string line; std::getline(lines, line);) {
        if (line.find("CGameEndView ") != std::string::npos &&
            line.find(" visible=1 ") != std::string::npos)
          return scene;
      }
    }
    return std::string();
  }

  fs::path home, config;
  std::string device, script;
  std::unique_ptr<ddztest::ClientProcess> process;
};

TEST(TwoClientsEndToEnd, TwoPeopleAndARobotPlayAWholeGameAtOneTable) {
  ddztest::TempFolder folder;
  ASSERT_FALSE(folder.path().empty());
  const std::string db = (folder.path() / "ddz.db").string();
  const fs::path settings = folder.path() / "server.conf";
  // The room is listed at the server's own address; its tables run fast and the robot comes
  // a few seconds after the first person sits down, long after the second one did.
  std::string address;
  std::unique_ptr<srvtest::ServerProcess> server = srvtest::StartOnOwnLoopback(
      [&](const std::string& a) {
        std::ofstream(settings) << "room_address = " << a << "\n"
                                << "robot_delay = 5\n"
                                << "table_speed = 25\n";
        return std::vector<std::string>{
            "all",      "--listen",        a,
            "--config", settings.string(), "--room-port",
            "0",        "--store",         srvtest::Cat({"sqlite:", db})};
      },
      address);
  ASSERT_TRUE(server) << "no loopback address with a free port 9001";
  webtest::LoopbackWebServer web("3-3");

  Person first(folder.path(), "first", address, web.Url(), "500000000001");
  Person second(folder.path(), "second", address, web.Url(), "500000000002");
  first.Start();
  ASSERT_TRUE(server->WaitLog("VM500000000001: new user ", 30000)) << first.process->Log();
  const long firstId = NumberAfter(server->Err(), "VM500000000001: new user ");
  const std::string firstSat =
      srvtest::Cat({": user ", std::to_string(firstId), " sat down at table "});
  ASSERT_TRUE(server->WaitLog(firstSat, 20000)) << server->Err() << first.process->Log();
  // Seated by the room logon itself: the first tap on the start button comes 2.3 s after the
  // room's card was tapped.
  const double entered = LoggedAt(
      server->Err(), srvtest::Cat({": user ", std::to_string(firstId), " logged on from "}));
  const double seated = LoggedAt(server->Err(), firstSat);
  ASSERT_GE(entered, 0) << server->Err();
  EXPECT_LT(seated - entered, 1.5) << server->Err();
  second.Start();
  ASSERT_TRUE(server->WaitLog("VM500000000002: new user ", 30000)) << second.process->Log();
  const long secondId = NumberAfter(server->Err(), "VM500000000002: new user ");
  const std::string secondSat =
      srvtest::Cat({": user ", std::to_string(secondId), " sat down at table "});
  ASSERT_TRUE(server->WaitLog(secondSat, 20000)) << server->Err() << second.process->Log();
  const long table = NumberAfter(server->Err(), firstSat);
  EXPECT_EQ(NumberAfter(server->Err(), secondSat), table) << server->Err();

  EXPECT_EQ(first.process->Wait(120000), 0) << first.process->Log();
  EXPECT_EQ(second.process->Wait(120000), 0) << second.process->Log();

  // Both end panels, each at a table that shows the other person and the robot.
  for (const Person* p : {&first, &second}) {
    const std::string scene = p->EndPanelScene();
    ASSERT_FALSE(scene.empty()) << p->home << "\n" << server->Err() << p->process->Log();
    const std::string other = p == &first ? second.device : first.device;
    EXPECT_NE(scene.find(srvtest::Cat({"text=\"VM", other, "\""})), std::string::npos) << scene;
    EXPECT_NE(scene.find("text=\"机器人"), std::string::npos) << scene;
  }

  // The game once: the two people at the chairs they sat on, the robot (no user), scores
  // that sum to zero.
  std::string error;
  std::unique_ptr<store::IStore> store = store::OpenStore(srvtest::Cat({"sqlite:", db}), error);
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

}  // namespace
