// The store's writes of finished games (pin it to one core: taskset -c 0): recordGame of a
// whole game (the record, its deal and plays, three seats and two accounts settled) on a
// SQLite file and on a PostgreSQL server when one is installed, from 1 or 4 threads with a
// connection each (room servers writing at once).
//   games_per_s   games committed per second, all threads together
// A SQLite commit is durable (synchronous=FULL: the figure is mostly the disk's flush rate);
// the benchmark's PostgreSQL is the tests' server, which runs with fsync off, so its figure is
// the statements' and round trips' cost without a flush.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "server/store/Store.h"
#include "tests/support/PostgresServer.h"

namespace {

constexpr int kPlayers = 64;

// A new store of the kind with kPlayers accounts rich enough for any run; empty when it
// cannot run here.
std::string MakeStore(const std::string& kind, std::vector<std::uint32_t>& users,
                      std::string& why) {
  std::string url;
  if (kind == "postgresql") {
    if (ddztest::PostgresServer::FindBinaries().empty()) {
      why = "no PostgreSQL server installed";
      return {};
    }
    ddztest::PostgresServer* server = ddztest::PostgresServer::Shared(why);
    if (!server) return {};
    url = server->createDatabase(why);
  } else {
    char folder[] = "/tmp/ddz-bench-XXXXXX";
    if (!mkdtemp(folder)) return {};
    url = std::string("sqlite:") + folder + "/ddz.db";
  }
  auto store = store::OpenStore(url, why);
  if (!store) return {};
  for (int i = 0; i < kPlayers; ++i) {
    store::Account account;
    account.accounts = "VM" + std::to_string(2000 + i);
    account.nickname = account.accounts;
    account.gold = 1000000000;
    if (store->createAccount(account, "hash") != store::Outcome::Ok) {
      why = "cannot create the accounts: " + store->lastError();
      return {};
    }
    users.push_back(account.userId);
  }
  return url;
}

// A game as a room writes it: two people and a robot, 54 cards dealt, some 30 plays.
store::GameRecord Game(std::uint32_t a, std::uint32_t b, int n) {
  store::GameRecord game;
  game.serverId = 1;
  game.tableId = static_cast<std::uint16_t>(n % 100);
  game.startedAt = 1700000000 + n;
  game.endedAt = game.startedAt + 90;
  game.landlordChair = 0;
  game.bid = 3;
  game.multiplier = 6;
  const std::int64_t score = n % 2 ? 120 : -120;
  game.seats = {{a, score, false}, {b, -score / 2, false}, {0, -score / 2, false}};
  for (int c = 0; c < 54; ++c) game.deal.push_back(static_cast<std::uint8_t>(c));
  for (int p = 0; p < 30; ++p) {
    game.plays.push_back(static_cast<std::uint8_t>(p % 3));
    game.plays.push_back(1);
    game.plays.push_back(static_cast<std::uint8_t>(p));
  }
  return game;
}

void BM_RecordGame(benchmark::State& state, const std::string& kind) {
  std::vector<std::uint32_t> users;
  std::string why;
  const std::string url = MakeStore(kind, users, why);
  if (url.empty()) {
    state.SkipWithError(why.c_str());
    return;
  }
  const int threads = static_cast<int>(state.range(0));
  std::vector<std::unique_ptr<store::IStore>> stores;
  for (int t = 0; t < threads; ++t) {
    stores.push_back(store::OpenStore(url, why));
    if (!stores.back()) {
      state.SkipWithError(why.c_str());
      return;
    }
  }
  constexpr int kGamesPerRound = 200;
  std::atomic<int> failures{0};
  std::int64_t games = 0;
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t) {
      writers.emplace_back([&, t] {
        for (int i = t; i < kGamesPerRound; i += threads) {
          // Each thread's tables seat their own players, as separate tables do.
          const std::uint32_t a = users[(2 * t) % kPlayers], b = users[(2 * t + 1) % kPlayers];
          if (stores[t]->recordGame(Game(a, b, i)) != store::Outcome::Ok) ++failures;
        }
      });
    }
    for (std::thread& w : writers) w.join();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    games += kGamesPerRound;
  }
  if (failures > 0) state.SkipWithError(("failed games: " + std::to_string(failures)).c_str());
  state.counters["games_per_s"] = games / seconds;
}

}  // namespace

BENCHMARK_CAPTURE(BM_RecordGame, sqlite, std::string("sqlite"))
    ->Arg(1)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_RecordGame, postgresql, std::string("postgresql"))
    ->Arg(1)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
