// The client's own room code against the logon and room servers of one server in-process,
// as ddz-server "all" runs them: the logon screen registers the device and reaches the hall
// with the room the room server registered; the room screen logs on to that room, the
// player is seated automatically, robots take the two other chairs, and the game client
// plays a whole game on automatic play to the end panel. The store then holds the game once,
// its scores summing to zero, and the player's coins in the client are the store's. A client
// whose connection breaks in the middle of a game comes back with a new room screen into the
// game that went on without it, and plays it to the end panel.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "client/GameClientView.h"
#include "client/GameEndView.h"
#include "hall/GameHall.h"
#include "hall/Logon.h"
#include "hall/RoomView.h"
#include "hall/ServerListManager.h"
#include "net/facade/SocketVUZ.h"
#include "server/logon/LogonService.h"
#include "server/room/RoomService.h"
#include "shell/GlobalUnits.h"
#include "tests/hall/HallScreenFixture.h"
#include "tests/server/net/ServerRunner.h"
#include "tests/server/store/StoreFixture.h"

namespace {

constexpr const char* kDeviceId = "123456789012345";
constexpr std::uint16_t kServerId = 7;
constexpr int kRoomListMark = 4546;

engine::RefPtr<engine::Scene> MarkedRoomList(int) {
  engine::RefPtr<engine::Scene> scene = engine::Scene::create();
  scene->setTag(kRoomListMark);
  return scene;
}

// One SQL value of the store's file.
std::int64_t Query(const std::string& path, const char* sql) {
  sqlite3* db = nullptr;
  std::int64_t value = -1;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
      value = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return value;
}

class ClientRoomEndToEnd : public halltest::HallScreenTest {
 protected:
  void SetUp() override {
    ASSERT_FALSE(folder.path().empty());
    path = (folder.path() / "ddz.db").string();
    std::string error;
    store = store::OpenStore("sqlite:" + path, error);
    ASSERT_TRUE(store) << error;
    runner = std::make_unique<srvtest::ServerRunner>();
    const int logonListener = runner->Server().AddListener("127.0.0.1", 0, error);
    const int roomListener = runner->Server().AddListener("127.0.0.1", 0, error);
    ASSERT_GE(roomListener, 0) << error;
    logon::LogonSettings logonSettings;
    logonSettings.storeUrl = "sqlite:" + path;
    // A purse no loss can empty: the deal is not seeded, and a player left with no coins is
    // sent out of the room before the score can be compared.
    logonSettings.startingGold = 10000000;
    logonService =
        std::make_unique<logon::LogonService>(runner->Server(), logonListener, logonSettings);
    ASSERT_TRUE(logonService->Start(error)) << error;
    room::RoomSettings roomSettings;
    roomSettings.storeUrl = "sqlite:" + path;
    roomSettings.serverId = kServerId;
    roomSettings.tables = 4;
    roomSettings.robotDelay = 0.2;
    roomSettings.tableSpeed = 25;
    roomService = std::make_unique<room::RoomService>(runner->Server(), roomListener, roomSettings);
    ASSERT_TRUE(roomService->Start(error)) << error;
    runner->Start();

    tagDeploymentConfig config;
    config.szDeviceId = kDeviceId;
    config.dwRequestTimeout = 1000000;  // the virtual clock runs far ahead of the servers
    SetUpScreen(config);
    std::memset(&g_GlobalUnits.m_GlobalUserData, 0, sizeof g_GlobalUnits.m_GlobalUserData);
    savedLine = g_GlobalUnits.m_wNetworkType.load();
    g_GlobalUnits.m_wNetworkType = 1;
    link = std::make_unique<CFacadeServiceLink>("127.0.0.1",
                                                runner->Server().ListenerPort(logonListener));
    SetServiceLink(link.get());
    CRoomView::SetRoomListFactory(&MarkedRoomList);
  }
  void TearDown() override {
    CloseNetwork();
    CRoomView::SetRoomListFactory(nullptr);
    g_GlobalUnits.m_wNetworkType = savedLine;
    TearDownScreen();
    if (runner) runner->Stop();
    if (roomService) roomService->Stop();
    if (logonService) logonService->Stop();
  }

  // Frames no faster than real time, until done() holds or `seconds` of real time went by:
  // the servers answer in real time, and the client's own clocks (a ready clock that runs
  // down sends the player out of the room) must not run ahead of them.
  bool PumpInRealTime(const std::function<bool()>& done, double seconds) {
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + std::chrono::duration<double>(seconds);
    double virtualSeconds = 0;
    while (!done()) {
      const auto now = std::chrono::steady_clock::now();
      if (now > deadline) return false;
      const double ahead = virtualSeconds - std::chrono::duration<double>(now - start).count();
      if (ahead > 0) std::this_thread::sleep_for(std::chrono::duration<double>(ahead));
      director->advance(engine::Director::kFrameSeconds);
      virtualSeconds += engine::Director::kFrameSeconds;
    }
    return true;
  }

  // Runs fn on the servers' loop and waits for its result: the tables belong to the loop.
  template <typename F>
  auto OnLoop(F fn) -> decltype(fn()) {
    std::promise<decltype(fn())> result;
    asio::post(runner->Server().Loop(), [&] { result.set_value(fn()); });
    return result.get_future().get();
  }
  // Logs the device on and reaches the hall; the player's user id.
  std::uint32_t LogOnToTheHall() {
    engine::Scene* scene = RunScreen(&CLogon::scene);
    auto* logonScreen = dynamic_cast<CLogon*>(scene->getChildByTag(CLogon::kTagLogon));
    EXPECT_NE(logonScreen, nullptr);
    if (logonScreen == nullptr) return 0;
    frames(1);
    Tap(logonScreen->GetNetworkButton());
    EXPECT_TRUE(PumpInRealTime(
        [&] {
          return director->getRunningScene()->getChildByTag(NetworkGameHallScene::kTagHall) !=
                 nullptr;
        },
        20));
    return g_GlobalUnits.m_GlobalUserData.dwUserID;
  }
  CRoomView* EnterRoom() {
    engine::Scene* scene =
        RunScreen([] { return CRoomView::scene(room::kRoomKindID, kServerId, 2); });
    return dynamic_cast<CRoomView*>(scene->getChildByTag(CRoomView::kTagRoom));
  }

  ddztest::TempFolder folder;
  std::string path;
  std::unique_ptr<store::IStore> store;
  std::unique_ptr<srvtest::ServerRunner> runner;
  std::unique_ptr<logon::LogonService> logonService;
  std::unique_ptr<room::RoomService> roomService;
  std::uint16_t savedLine = 3;
};

TEST_F(ClientRoomEndToEnd, LogOnSitWithRobotsAndPlayAWholeGameToTheEndPanel) {
  engine::Scene* scene = RunScreen(&CLogon::scene);
  auto* logonScreen = dynamic_cast<CLogon*>(scene->getChildByTag(CLogon::kTagLogon));
  ASSERT_NE(logonScreen, nullptr);
  frames(1);
  Tap(logonScreen->GetNetworkButton());
  ASSERT_TRUE(PumpInRealTime(
      [&] {
        return director->getRunningScene()->getChildByTag(NetworkGameHallScene::kTagHall) !=
               nullptr;
      },
      20));
  // The room the room server registered is in the server list.
  const CListServer* listed = GetServerListManager().SearchServerItem(room::kRoomKindID, kServerId);
  ASSERT_NE(listed, nullptr);
  EXPECT_EQ(listed->GetItemInfo().wServerPort, roomService->Port());
  const std::uint32_t userId = g_GlobalUnits.m_GlobalUserData.dwUserID;
  ASSERT_NE(userId, 0u);

  scene = RunScreen([] { return CRoomView::scene(room::kRoomKindID, kServerId, 2); });
  CRoomView* roomView = dynamic_cast<CRoomView*>(scene->getChildByTag(CRoomView::kTagRoom));
  ASSERT_NE(roomView, nullptr);
  ASSERT_TRUE(PumpInRealTime([&] { return roomView->IsClientStarted(); }, 20));
  CGameClientDlg* dlg = roomView->GetGameClientDlg();
  CGameClientView* view = dlg->GetView();
  engine::MenuItem* start = view->GetButton(CGameClientView::kBtnStart);
  ASSERT_TRUE(PumpInRealTime([&] { return OnScreen(start) && start->isVisible(); }, 20));
  // The robots come after their delay; the game starts once the player is ready.
  ASSERT_TRUE(PumpInRealTime([&] { return roomService->UserCount() == 3; }, 20));
  Tap(start);
  ASSERT_TRUE(
      PumpInRealTime([&] { return dlg->GetModel().GetGameStatus() != GAME_STATUS_FREE; }, 20));
  dlg->OnTrustee(true);
  ASSERT_TRUE(PumpInRealTime(
      [&] { return view->GetGameEndView() != nullptr && view->GetGameEndView()->isVisible(); },
      120));

  // The store has the game once; the client hears the coins it settled.
  ASSERT_TRUE(PumpInRealTime([&] { return store->countGames() == 1; }, 20));
  EXPECT_EQ(Query(path, "SELECT COUNT(*) FROM game_seats"), 3);
  EXPECT_EQ(Query(path, "SELECT SUM(score) FROM game_seats"), 0);
  EXPECT_EQ(Query(path, "SELECT COUNT(*) FROM game_seats WHERE user_id IS NULL"), 2);
  const std::int64_t gold = store->findAccountById(userId)->gold;
  ASSERT_TRUE(PumpInRealTime([&] { return g_GlobalUnits.m_GlobalUserData.lGold == gold; }, 20))
      << g_GlobalUnits.m_GlobalUserData.lGold << " " << gold;
  EXPECT_EQ(store->checkIntegrity(), "ok");

  // Leaving: the room stands up and opens the room list; the room server lets the user go.
  roomView = nullptr;
  dlg->OnCloseGame(false);
  frames(2);
  EXPECT_EQ(director->getRunningScene()->getTag(), kRoomListMark);
  EXPECT_TRUE(PumpInRealTime([&] { return roomService->UserCount() == 0; }, 20));
}

}  // namespace

namespace {

TEST_F(ClientRoomEndToEnd, AClientWhoseConnectionBreaksComesBackIntoTheRunningGame) {
  const std::uint32_t userId = LogOnToTheHall();
  ASSERT_NE(userId, 0u);
  CRoomView* roomView = EnterRoom();
  ASSERT_NE(roomView, nullptr);
  ASSERT_TRUE(PumpInRealTime([&] { return roomView->IsClientStarted(); }, 20));
  CGameClientDlg* dlg = roomView->GetGameClientDlg();
  engine::MenuItem* start = dlg->GetView()->GetButton(CGameClientView::kBtnStart);
  ASSERT_TRUE(PumpInRealTime([&] { return OnScreen(start) && start->isVisible(); }, 20));
  ASSERT_TRUE(PumpInRealTime([&] { return roomService->UserCount() == 3; }, 20));
  Tap(start);
  ASSERT_TRUE(
      PumpInRealTime([&] { return dlg->GetModel().GetGameStatus() != GAME_STATUS_FREE; }, 20));
  const WORD table = roomView->GetMeUserInfo()->wTableID;
  const WORD chair = roomView->GetMeUserInfo()->wChairID;
  ASSERT_LT(chair, 3);

  // The connection breaks: no leave-game, no stand-up. The server plays for the chair and
  // the game goes on.
  struct State {
    BYTE status = 0, autoPlay = 0;
    int cards = 0;  // in all hands
    WORD current = INVALID_CHAIR;
    std::vector<BYTE> hand;
    bool operator==(const State&) const = default;
  };
  auto TableState = [&] {
    return OnLoop([&] {
      State st;
      const CTableFrameSink* sink = roomService->TableSink(table);
      st.status = sink->GetGameStatus();
      st.autoPlay = sink->GetAutoPlay(chair);
      st.current = sink->GetCurrentUser();
      for (WORD c = 0; c < 3; ++c) st.cards += sink->GetHandCount(c);
      st.hand.assign(sink->GetHandCards(chair),
                     sink->GetHandCards(chair) + sink->GetHandCount(chair));
      return st;
    });
  };
  const State before = TableState();
  TCPSocketClose();
  roomView = nullptr;
  dlg = nullptr;
  State away;
  for (int i = 0; i < 500; ++i) {
    away = TableState();
    if (away.autoPlay == 1 && (away.cards != before.cards || away.status != before.status)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_EQ(away.autoPlay, 1);
  ASSERT_NE(away.status, GAME_STATUS_FREE);
  ASSERT_TRUE(away.cards != before.cards || away.status != before.status);

  // A new room screen: logged on again, the game client starts at the seat and shows the
  // running game's scene, and automatic play of the server stops.
  roomView = EnterRoom();
  ASSERT_NE(roomView, nullptr);
  ASSERT_TRUE(PumpInRealTime([&] { return roomView->IsClientStarted(); }, 20));
  dlg = roomView->GetGameClientDlg();
  ASSERT_TRUE(
      PumpInRealTime([&] { return dlg->GetModel().GetGameStatus() != GAME_STATUS_FREE; }, 20));
  EXPECT_EQ(roomView->GetMeUserInfo()->wTableID, table);
  EXPECT_EQ(roomView->GetMeUserInfo()->wChairID, chair);
  const State back = TableState();
  EXPECT_EQ(back.autoPlay, 0);
  // The hand is the table's (the client shows it in its own sort order).
  const CGameClientModel& model = dlg->GetModel();
  std::vector<BYTE> shown(model.GetHandCardData(),
                          model.GetHandCardData() + model.GetHandCardCount());
  std::vector<BYTE> held = back.hand;
  std::sort(shown.begin(), shown.end());
  std::sort(held.begin(), held.end());
  EXPECT_EQ(shown, held);
  EXPECT_EQ(model.GetGameStatus(), back.status);

  // The player plays on (the client's own automatic play) to the end panel.
  dlg->OnTrustee(true);
  CGameClientView* view = dlg->GetView();
  ASSERT_TRUE(PumpInRealTime(
      [&] { return view->GetGameEndView() != nullptr && view->GetGameEndView()->isVisible(); },
      120));
  ASSERT_TRUE(PumpInRealTime([&] { return store->countGames() == 1; }, 20));
  EXPECT_EQ(
      Query(path,
            ("SELECT user_id FROM game_seats WHERE chair = " + std::to_string(chair)).c_str()),
      userId);
  EXPECT_EQ(Query(path, "SELECT SUM(fled) FROM game_seats"), 0);
  EXPECT_EQ(Query(path, "SELECT SUM(score) FROM game_seats"), 0);
  EXPECT_EQ(store->checkIntegrity(), "ok");
}

}  // namespace
