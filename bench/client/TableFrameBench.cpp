// Frame time of the offline game table during play: the whole scene (the in-process
// table, two robot seats, the controller and its table screen) updated and drawn on the
// SDL offscreen device, one 1/60 s frame per iteration. The player's seat plays on
// automatic play, so the game keeps moving. Only frames of play are timed: a finished game
// is started again, and its deal and bidding run, outside the timed region.
//   build-x/bench/client/bench_client
// (the counters median_ms and p99_ms are the figures; budget: p99 under 4 ms)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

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
  bool InPlay() const {
    return dlg->GetGameStatus() == GAME_STATUS_PLAY && dlg->GetView()->GetGameEndView() == nullptr;
  }
  void Frame() { director->stepFrame(static_cast<float>(engine::Director::kFrameSeconds)); }
};

double Percentile(std::vector<double>& sorted, double fraction) {
  if (sorted.empty()) return 0;
  const size_t index = static_cast<size_t>(fraction * static_cast<double>(sorted.size() - 1) + 0.5);
  return sorted[std::min(index, sorted.size() - 1)];
}

void BM_GameTableFrame(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  OfflineTable table;
  std::vector<double> frameMs;
  for (auto _ : state) {
    // A game that ended (or has not reached its play yet) goes on untimed.
    while (!table.InPlay()) {
      if (table.dlg->GetView()->GetGameEndView() != nullptr) {
        table.Start();
      } else {
        table.Frame();
      }
    }
    const Clock::time_point start = Clock::now();
    table.Frame();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(seconds);
    frameMs.push_back(seconds * 1e3);
  }
  std::sort(frameMs.begin(), frameMs.end());
  state.counters["median_ms"] = Percentile(frameMs, 0.5);
  state.counters["p99_ms"] = Percentile(frameMs, 0.99);
  state.counters["rss_MiB"] = static_cast<double>(ResidentKiB()) / 1024.0;
  state.SetLabel("offline table during play, SDL offscreen 960x640");
}
BENCHMARK(BM_GameTableFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(3.0);

}  // namespace
