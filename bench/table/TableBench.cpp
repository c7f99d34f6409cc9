// Robot self-play on the virtual clock: complete games per second on one core, and the
// distribution of the robots' decision times over a fixed corpus of seeded games.
//   build/bench/table/bench_table                      (pin with taskset -c 2 for stable figures)
#include <benchmark/benchmark.h>

#include "table/SelfPlay.h"

namespace {

// Complete games per second: each iteration plays a batch of seeded games.
void BM_SelfPlayGames(benchmark::State& state) {
  const unsigned games = static_cast<unsigned>(state.range(0));
  long seed = 1;
  for (auto _ : state) {
    tagSelfPlayOptions options;
    options.nGames = games;
    options.nSeed = seed++;
    tagSelfPlayReport report;
    bool ok = RunSelfPlay(options, report);
    benchmark::DoNotOptimize(ok);
    if (!ok) state.SkipWithError("a self-play game did not end normally");
  }
  state.SetItemsProcessed(state.iterations() * games);
  state.counters["games_per_s"] = benchmark::Counter(
      static_cast<double>(state.iterations() * games), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SelfPlayGames)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();

// Decision times (bid or play) over the 500 games of seed 1: median, 99th percentile, worst.
void BM_RobotDecisionTimes(benchmark::State& state) {
  tagSelfPlayReport report;
  for (auto _ : state) {
    tagSelfPlayOptions options;
    options.nGames = 500;
    options.nSeed = 1;
    RunSelfPlay(options, report);
  }
  state.counters["decisions"] = static_cast<double>(report.nDecisions);
  state.counters["median_ms"] = static_cast<double>(report.nDecisionMedianNs) / 1e6;
  state.counters["p99_ms"] = static_cast<double>(report.nDecisionP99Ns) / 1e6;
  state.counters["worst_ms"] = static_cast<double>(report.nDecisionWorstNs) / 1e6;
}
BENCHMARK(BM_RobotDecisionTimes)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
