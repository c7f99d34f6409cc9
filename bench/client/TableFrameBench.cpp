// Frame time of the offline game table during play: the whole scene (the in-process
// table, two robot seats, the controller and its table screen) updated and drawn on the
// SDL offscreen device, one 1/60 s frame per iteration. The player's seat plays on
// automatic play, so the game keeps moving; a finished game is started again.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "client/GameClientDlg.h"
#include "client/GameClientView.h"
#include "client/GameEndView.h"
#include "client/GlobalUtil.h"
#include "engine/Engine.h"
#include "engine/sdl/SdlBackends.h"
#include "proto/CMD_Game.h"

namespace {

// Resident memory of this process in KiB (VmRSS), 0 when unknown.
long ResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return 0;
}

struct OfflineTable {
  engine::sdl::Backends backends;
  std::unique_ptr<engine::Director> director;
  CGameClientDlg* dlg = nullptr;

  OfflineTable() {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("DDZ_CONTENT_DIR", DDZ_BENCH_CONTENT_DIR, 0);
    setenv("XDG_CONFIG_HOME", "/tmp/ddz-bench-config", 1);
    engine::sdl::BackendOptions options;
    options.headless = true;
    options.silentSound = true;
    backends = engine::sdl::createBackends(options);
    director = std::make_unique<engine::Director>(backends.device.get(), backends.sound.get());
    engine::RefPtr<engine::Scene> scene = engine::Scene::create();
    dlg = GlobalUtil::CreateMainScene(scene);
    director->runWithScene(scene);
    director->stepFrame(0);
    Start();
  }
  ~OfflineTable() { director.reset(); }

  // Starts a game and lets the deal and the bidding pass, so the frames measured are play.
  void Start() {
    dlg->OnStart();
    dlg->OnTrustee(true);
    director->advance(25.0);
  }
  void Frame() {
    director->stepFrame(static_cast<float>(engine::Director::kFrameSeconds));
    if (dlg->GetView()->GetGameEndView() != nullptr) Start();
  }
};

void BM_GameTableFrame(benchmark::State& state) {
  OfflineTable table;
  long playFrames = 0, frames = 0;
  for (auto _ : state) {
    table.Frame();
    ++frames;
    playFrames += table.dlg->GetGameStatus() == GAME_STATUS_PLAY;
  }
  state.counters["in_play"] = frames ? static_cast<double>(playFrames) / frames : 0.0;
  state.counters["rss_MiB"] = static_cast<double>(ResidentKiB()) / 1024.0;
  state.SetLabel("offline table during play, SDL offscreen 960x640");
}
BENCHMARK(BM_GameTableFrame)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace
