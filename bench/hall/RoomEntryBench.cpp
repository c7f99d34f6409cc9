// Entering a busy room: a scripted room server on the loopback peer answers the room logon
// with the room information (100 tables of 3 chairs), the player and 300 other users (200 of
// them seated), the table information and the logon finish, each record its own frame, all in
// one write. The room screen runs on the real clock at 60 frames a second, drawn offscreen,
// and the time is taken from the screen's start until its table map is usable: logged on,
// every user known, the map built and the automatic seat asked for.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "engine/Engine.h"
#include "engine/sdl/SdlBackends.h"
#include "hall/RoomView.h"
#include "hall/ServerListManager.h"
#include "net/peer/NetPeer.h"
#include "services/FacadeServiceLink.h"
#include "services/ServiceLink.h"
#include "shell/GlobalUnits.h"
#include "tests/hall/RoomRecords.h"

namespace {

using namespace roomtest;

constexpr uint16_t kTables = 100;
constexpr uint16_t kChairs = 3;
constexpr int kOthers = 300;

uint16_t AddRoom(uint16_t port) {
  static uint16_t s_wNext = 100;
  CServerListManager& list = GetServerListManager();
  if (list.GetInsideCount() == 0) list.InitServerListManager();
  if (list.SearchKindItem(kServerListKindID) == nullptr) {
    tagGameType type{};
    type.wTypeID = 1;
    list.InsertTypeItem(&type, 1);
    tagGameKind kind{};
    kind.wTypeID = 1;
    kind.wKindID = kServerListKindID;
    list.InsertKindItem(&kind, 1);
  }
  tagGameServer server{};
  server.wKindID = kServerListKindID;
  server.wServerID = s_wNext++;
  server.wServerPort = port;
  server.dwServerAddr = htonl(INADDR_LOOPBACK);
  list.InsertServerItem(&server, 1);
  return server.wServerID;
}

void BM_EnterBusyRoom(benchmark::State& state) {
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  setenv("DDZ_CONTENT_DIR", DDZ_BENCH_CONTENT_DIR, 0);
  setenv("XDG_CONFIG_HOME", "/tmp/ddz-bench-config", 1);
  engine::sdl::BackendOptions options;
  options.headless = true;
  options.silentSound = true;
  engine::sdl::Backends backends = engine::sdl::createBackends(options);
  g_GlobalUnits.m_GlobalUserData.dwUserID = 1;
  g_GlobalUnits.m_wNetworkType = 1;
  CFacadeServiceLink link;
  SetServiceLink(&link);
  double worst = 0;
  long frames = 0;
  for (auto _ : state) {
    netpeer::ScriptedPeer peer;
    peer.Accept().Expect(MDM_GR_LOGON, SUB_GR_LOGON_USERID);
    std::vector<netpeer::OutFrame> out;
    out.push_back({MDM_GR_LOGON_REPLY, SUB_GR_LOGON_SUCCESS, ""});
    out.push_back({MDM_GR_INFO, SUB_GR_SERVER_INFO, ServerInfo(kTables, kChairs)});
    out.push_back({MDM_GR_INFO, SUB_GR_CONFIG_FINISH, ""});
    UserFields me(1);
    me.nick = "me";
    out.push_back({MDM_GR_USER, SUB_GR_USER_COME, UserCome(me)});
    for (int i = 0; i < kOthers; ++i) {
      // Two users a table on the first 100 tables, the rest in the room.
      UserFields u(static_cast<uint32_t>(10 + i));
      if (i < 2 * kTables) u = UserFields(10 + i, static_cast<uint16_t>(i / 2), i % 2, US_SIT);
      u.nick = "user" + std::to_string(i);
      out.push_back({MDM_GR_USER, SUB_GR_USER_COME, UserCome(u)});
    }
    out.push_back({MDM_GR_STATUS, SUB_GR_TABLE_INFO, TableInfo(std::vector<bool>(kTables, false))});
    out.push_back({MDM_GR_LOGON_REPLY, SUB_GR_LOGON_FINISH, ""});
    peer.SendTogether(out);
    peer.Expect(MDM_GR_USER, SUB_GR_USER_RULE).Expect(MDM_GR_USER, SUB_GR_USER_SIT_REQ);
    peer.ExpectClosed();
    peer.Start();
    const uint16_t id = AddRoom(peer.Port());

    auto director = std::make_unique<engine::Director>(backends.device.get(), backends.sound.get());
    const auto start = std::chrono::steady_clock::now();
    engine::RefPtr<engine::Scene> scene = CRoomView::scene(kServerListKindID, id, 0);
    auto* room = dynamic_cast<CRoomView*>(scene->getChildByTag(CRoomView::kTagRoom));
    director->runWithScene(scene);
    auto next = start;
    const auto usable = [&] {
      return room->GetRoomState() == CRoomView::kStateReady &&
             room->GetUserManager().GetUserCount() == kOthers + 1 &&
             room->GetTableMap()->GetBuiltTables() == kTables && room->GetAskedTable() != 0xFFFF;
    };
    while (!usable() && std::chrono::steady_clock::now() - start < std::chrono::seconds(30)) {
      director->stepFrame(static_cast<float>(engine::Director::kFrameSeconds));
      ++frames;
      next += std::chrono::microseconds(16667);
      std::this_thread::sleep_until(next);
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    worst = std::max(worst, seconds);
    if (!usable()) state.SkipWithError("the table map did not become usable in 30 s");
    TCPSocketClose();
    TCPSocketkillHandler();
    director.reset();
    engine::ReleasePool::drain();
    peer.Finish(5000);
  }
  state.counters["worst_s"] = worst;
  state.counters["frames"] =
      benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kAvgIterations);
  SetServiceLink(nullptr);
  state.SetLabel("300 users, 100 tables of 3, 60 frames/s real clock, drawn offscreen");
}
BENCHMARK(BM_EnterBusyRoom)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace
