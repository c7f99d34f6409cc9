// Robot decision latency over a corpus of positions taken from seeded self-play (all three
// roles, leading and following), the bid, and the memory of one CGameLogicS with its pool.
// Budgets: median under 0.2 ms, 99th percentile under 5 ms, worst under 50 ms a decision
// (one core); under 2 MB for a rule object with its pool.
//
//   bench_robot --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
//
// The counters p50_ms, p99_ms and worst_ms are per decision, over the whole corpus, from
// the fastest of the runs; "signature" hashes every decision of the corpus, so a change
// that claims to keep the robot's behaviour keeps it. BM_RobotFirstLead times the landlord's
// first lead of 20 cards alone (goal: 99th percentile under 1 ms, worst under 10 ms).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "tests/rules/RobotGame.h"

namespace {

// A position: everything a seat's rule object knows when it decides.
struct Position {
  BYTE cbHands[GAME_PLAYER][MAX_COUNT];
  BYTE cbCounts[GAME_PLAYER];
  WORD wBanker;
  WORD wChair;
  WORD wTurnUser;
  int32_t nBankerPlayCount;
  BYTE cbTurn[MAX_COUNT];
  BYTE cbTurnCount;
};

constexpr long kCorpusGames = 300;

// Every position of seeded self-play (seeds 1..kCorpusGames), in order.
const std::vector<Position>& Positions() {
  static const std::vector<Position> positions = [] {
    std::vector<Position> out;
    for (long seed = 1; seed <= kCorpusGames; seed++) {
      robotgame::PlayGame(seed, [&](const robotgame::Decision& d) {
        Position p{};
        std::memcpy(p.cbHands, d.cbHands, sizeof p.cbHands);
        std::memcpy(p.cbCounts, d.cbCounts, sizeof p.cbCounts);
        p.wBanker = d.wBanker;
        p.wChair = d.wChair;
        p.wTurnUser = d.wTurnUser;
        p.nBankerPlayCount = d.nBankerPlayCount;
        p.cbTurnCount = static_cast<BYTE>(d.turn.size());
        std::memcpy(p.cbTurn, d.turn.data(), d.turn.size());
        out.push_back(p);
      });
    }
    return out;
  }();
  return positions;
}

// Role of the deciding seat: 0 landlord, 1 after the landlord, 2 before the landlord.
int RoleOf(const Position& p) { return (p.wChair + GAME_PLAYER - p.wBanker) % GAME_PLAYER; }

// Sets a rule object up as the deciding seat's and decides once.
void Decide(CGameLogicS& logic, const Position& p, tagOutCardResult& out) {
  for (WORD c = 0; c < GAME_PLAYER; c++) logic.SetUserCard(c, p.cbHands[c], p.cbCounts[c]);
  logic.SetBanker(p.wBanker);
  logic.m_nBankerPlayCount = p.nBankerPlayCount;
  logic.SearchOutCard(p.cbHands[p.wChair], p.cbCounts[p.wChair], p.cbTurn, p.cbTurnCount,
                      p.wTurnUser, p.wChair, out);
}

uint32_t Fnv(uint32_t h, BYTE b) { return (h ^ b) * 16777619u; }

// Per-decision latency over the chosen positions; the counters as described above.
void TimeDecisions(benchmark::State& state, const std::vector<const Position*>& chosen) {
  auto logic = std::make_unique<CGameLogicS>();
  std::vector<double> best(chosen.size(), 1e30);
  uint32_t nSignature = 2166136261u;
  for (auto _ : state) {
    nSignature = 2166136261u;
    for (size_t i = 0; i < chosen.size(); i++) {
      tagOutCardResult out;
      auto t0 = std::chrono::steady_clock::now();
      Decide(*logic, *chosen[i], out);
      auto t1 = std::chrono::steady_clock::now();
      benchmark::DoNotOptimize(out);
      best[i] = std::min(best[i], std::chrono::duration<double, std::milli>(t1 - t0).count());
      nSignature = Fnv(nSignature, out.cbCardCount);
      for (BYTE k = 0; k < out.cbCardCount; k++) nSignature = Fnv(nSignature, out.cbResultCard[k]);
    }
  }
  std::vector<double> sorted = best;
  std::sort(sorted.begin(), sorted.end());
  auto At = [&](double q) {
    return sorted.empty() ? 0.0 : sorted[static_cast<size_t>(q * (sorted.size() - 1))];
  };
  state.counters["positions"] = static_cast<double>(chosen.size());
  state.counters["p50_ms"] = At(0.5);
  state.counters["p99_ms"] = At(0.99);
  state.counters["worst_ms"] = sorted.empty() ? 0.0 : sorted.back();
  state.counters["signature"] = static_cast<double>(nSignature);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * chosen.size()));
}

// Per-decision latency over the positions of one role (-1: all) and form (-1: both).
void BM_RobotDecision(benchmark::State& state) {
  const int nRole = static_cast<int>(state.range(0));
  const int nForm = static_cast<int>(state.range(1));  // 0 lead, 1 follow
  std::vector<const Position*> chosen;
  for (const Position& p : Positions()) {
    if (nRole >= 0 && RoleOf(p) != nRole) continue;
    if (nForm >= 0 && (p.cbTurnCount > 0) != (nForm == 1)) continue;
    chosen.push_back(&p);
  }
  TimeDecisions(state, chosen);
}
BENCHMARK(BM_RobotDecision)
    ->ArgNames({"role", "follow"})
    ->Args({-1, -1})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({2, 0})
    ->Args({2, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The landlord's first lead, with all 20 cards in hand: the costliest decision of a game,
// since every lead of the whole hand goes through the play-out search.
void BM_RobotFirstLead(benchmark::State& state) {
  std::vector<const Position*> chosen;
  for (const Position& p : Positions()) {
    if (RoleOf(p) == 0 && p.cbTurnCount == 0 && p.cbCounts[p.wChair] == MAX_COUNT)
      chosen.push_back(&p);
  }
  TimeDecisions(state, chosen);
}
BENCHMARK(BM_RobotFirstLead)->Unit(benchmark::kMillisecond)->Iterations(3);

// The bid of a robot on seeded deals.
void BM_RobotBid(benchmark::State& state) {
  CGameLogicS logic;
  std::vector<std::vector<BYTE>> deals;
  CRandom48 Random(11);
  for (int i = 0; i < 1000; i++) {
    BYTE deck[FULL_COUNT];
    CGameLogicS::RandCardList(Random, deck, FULL_COUNT);
    deals.emplace_back(deck, deck + MAX_COUNT);
  }
  size_t i = 0;
  for (auto _ : state) {
    logic.SetLandScoreCardData(deals[i].data(), MAX_COUNT);
    benchmark::DoNotOptimize(logic.LandScore(0, 255));
    i = (i + 1) % deals.size();
  }
}
BENCHMARK(BM_RobotBid);

// Memory of one rule object with its search pool after deciding every position of the
// corpus (the pool keeps its largest size: nodes are never freed during a game).
void BM_RobotMemory(benchmark::State& state) {
  auto logic = std::make_unique<CGameLogicS>();
  for (auto _ : state) {
    for (const Position& p : Positions()) {
      tagOutCardResult out;
      Decide(*logic, p, out);
    }
  }
  const double nNodes = static_cast<double>(logic->m_StackHandCardInfo.GetNodeCount());
  state.counters["pool_nodes"] = nNodes;
  state.counters["object_bytes"] = static_cast<double>(sizeof(CGameLogicS));
  state.counters["total_MB"] =
      (sizeof(CGameLogicS) + nNodes * (sizeof(tagHandCardInfo) + sizeof(void*))) /
      (1024.0 * 1024.0);
}
BENCHMARK(BM_RobotMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
