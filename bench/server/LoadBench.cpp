// ddz-server under the load generator: `ddz-server all` as its own process pinned to one core
// (taskset), ddz-loadgen's clients in this process on the other cores, for 100, 300 and
// 1,000 clients at once. Each client logs on, enters the room, sits and plays every game as
// fast as the server lets it (at most 15 game requests a second, under the server's request
// rate of 20; some runs at 5).
//   held          clients seated at the end, and the errors of the whole run (goal: all of
//                 them, no error)
//   games_per_s   games finished a second in the counted time
//   p50/p99_ms    a game request (bid, play, pass) to the table's answer that applies it
//                 (goal: p99 under 50 ms with 1,000 clients)
//   server_cpu    the server's CPU time over the counted time (1 = the whole core)
//   rss_per_table the server's resident memory with every client seated, less its memory
//                 before the first one came, per table in use (clients / 3)
//   recorded_per_s games the store wrote a second meanwhile (each in a transaction of its own)
// The accounts are made beforehand in the store with a light password hash: a logon checks
// its digest against the account's slow hash, ~0.4 s of CPU each with the store's own
// parameters, which would hold the core for minutes before 1,000 clients are in (the logon
// benchmark, bench_server, measures that path). The clients come in over 5 s; the first 10 s
// (the logons) are not counted.
//
// Run it pinned: taskset -c 2-5 build/bench/server/bench_load (the server takes the last core
// of the set, DDZ_SERVER_CORE=N chooses another; DDZ_BENCH_KEEP=1 keeps the store and the
// server's log).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sodium.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "net/Digest.h"
#include "server/store/Store.h"
#include "tools/loadgen/LoadGen.h"

extern char** environ;

namespace {

constexpr std::uint64_t kAccountBase = 810000000;
constexpr double kWarmupSeconds = 10;
constexpr double kRampSeconds = 5;  // the clients come in over the first seconds
constexpr double kCountedSeconds = 20;

// The core the server runs on; this process keeps the others of its set.
int ServerCore() {
  cpu_set_t set;
  CPU_ZERO(&set);
  sched_getaffinity(0, sizeof set, &set);
  int core = -1;
  if (const char* chosen = std::getenv("DDZ_SERVER_CORE")) {
    core = std::atoi(chosen);
  } else {
    for (int c = 0; c < CPU_SETSIZE; ++c)
      if (CPU_ISSET(c, &set)) core = c;
  }
  if (CPU_COUNT(&set) > 1 && core >= 0 && CPU_ISSET(core, &set)) {
    CPU_CLR(core, &set);
    sched_setaffinity(0, sizeof set, &set);
  }
  return core;
}

// A store with the clients' device accounts, their password hashed lightly.
bool MakeStore(const std::string& url, int clients, std::string& why) {
  auto store = store::OpenStore(url, why);
  if (!store) return false;
  char digest[CMD5Encrypt::kDigestTextSize];
  CMD5Encrypt::EncryptData("VMRA2473", digest);
  char hash[crypto_pwhash_STRBYTES];
  if (sodium_init() < 0 ||
      crypto_pwhash_str(hash, digest, std::strlen(digest), crypto_pwhash_OPSLIMIT_MIN,
                        crypto_pwhash_MEMLIMIT_MIN) != 0) {
    why = "cannot hash";
    return false;
  }
  for (int i = 0; i < clients; ++i) {
    store::Account account;
    account.accounts = "VM" + std::to_string(kAccountBase + static_cast<std::uint64_t>(i));
    account.nickname = account.accounts;
    account.faceId = 1;
    account.gold = 1000000;
    if (store->createAccount(account, hash) != store::Outcome::Ok) {
      why = "cannot create the accounts: " + store->lastError();
      return false;
    }
  }
  return true;
}

// ddz-server all on one core, its log in a file; stopped with SIGTERM at the end.
class ServerProcess {
 public:
  ServerProcess(int core, const std::string& config, const std::string& url,
                const std::string& log) {
    int out[2];
    if (pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<std::string> args = {
        "taskset",      "-c", std::to_string(core), DDZ_SERVER, "all",     "--config", config,
        "--logon-port", "0",  "--room-port",        "0",        "--store", url};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&m_Pid, "taskset", &actions, nullptr, argv.data(), environ) != 0) m_Pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    // taskset execs the server in the same process: the pid is the server's.
    std::string text;
    pollfd p{out[0], POLLIN, 0};
    while (text.find('\n') == std::string::npos && poll(&p, 1, 20000) > 0) {
      char buffer[256];
      const ssize_t n = read(out[0], buffer, sizeof buffer);
      if (n <= 0) break;
      text.append(buffer, static_cast<std::size_t>(n));
    }
    close(out[0]);
    const auto at = text.find("ready logon=");
    if (at != std::string::npos)
      port = static_cast<std::uint16_t>(std::atoi(text.c_str() + text.find(':', at) + 1));
  }
  ~ServerProcess() {
    if (m_Pid <= 0) return;
    kill(m_Pid, SIGTERM);
    for (int i = 0; i < 1500 && waitpid(m_Pid, nullptr, WNOHANG) != m_Pid; ++i) usleep(10000);
    kill(m_Pid, SIGKILL);
    waitpid(m_Pid, nullptr, 0);
  }
  // CPU seconds of every thread so far.
  double CpuSeconds() const {
    std::ifstream stat("/proc/" + std::to_string(m_Pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
      if (i == 14) utime = std::stoull(field);
      if (i == 15) stime = std::stoull(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
  }
  // Resident bytes.
  double Resident() const {
    std::ifstream status("/proc/" + std::to_string(m_Pid) + "/status");
    std::string line;
    while (std::getline(status, line))
      if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) * 1024;
    return 0;
  }
  std::uint16_t port = 0;

 private:
  pid_t m_Pid = -1;
};

void BM_Load(benchmark::State& state) {
  const int clients = static_cast<int>(state.range(0));
  const int rooms = static_cast<int>(state.range(1));
  const double rate = static_cast<double>(state.range(2));
  const int core = ServerCore();
  char pattern[] = "/tmp/ddz-bench-load-XXXXXX";
  if (!mkdtemp(pattern)) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::filesystem::path folder = pattern;
  const std::string url = "sqlite:" + (folder / "ddz.db").string();
  std::string why;
  if (!MakeStore(url, clients, why)) {
    state.SkipWithError(why.c_str());
    return;
  }
  const std::string config = (folder / "server.conf").string();
  std::ofstream(config) << "rooms = " << rooms << "\n"
                        << "room_tables = " << clients / 3 / rooms + 10 << "\n"
                        << "max_connections_per_address = " << clients + 100 << "\n"
                        << "max_connections = " << clients * 2 + 100
                        << "\n"
                        // A room's logon answer lists every user in it (about 370 bytes
                        // each): above ~690 users it outgrows the default 256 KB.
                        << "max_buffered_bytes = " << 4 * 1024 * 1024 << "\n";
  // DDZ_BENCH_SETTINGS="key = value;key = value" adds server settings, to try one.
  if (const char* extra = std::getenv("DDZ_BENCH_SETTINGS")) {
    std::ofstream out(config, std::ios::app);
    for (std::istringstream in(extra); std::getline(in, why, ';');) out << why << "\n";
    why.clear();
  }
  for (auto _ : state) {
    ServerProcess server(core, config, url, (folder / "server.log").string());
    if (server.port == 0) {
      state.SkipWithError("the server did not start");
      break;
    }
    const double idle = server.Resident();
    loadgen::LoadOptions options;
    options.port = server.port;
    options.clients = clients;
    options.warmup = kWarmupSeconds;
    options.seconds = kCountedSeconds;
    options.accountBase = kAccountBase;
    options.rate = rate;
    options.ramp = kRampSeconds;
    double cpuStart = 0, cpuEnd = 0, resident = 0;
    std::size_t recordedStart = 0, recordedEnd = 0;
    std::unique_ptr<store::IStore> reader = store::OpenStore(url, why);  // beside the server's
    loadgen::LoadHooks hooks;
    hooks.onCountStart = [&] {
      cpuStart = server.CpuSeconds();
      if (reader) recordedStart = reader->countGames();
    };
    hooks.onCountEnd = [&] {
      cpuEnd = server.CpuSeconds();
      resident = server.Resident();
      if (reader) recordedEnd = reader->countGames();
    };
    const loadgen::LoadReport report = loadgen::RunLoad(options, hooks);
    for (const std::string& line : report.errorSamples) std::fprintf(stderr, "%s\n", line.c_str());
    state.counters["clients"] = clients;
    state.counters["rooms"] = rooms;
    state.counters["rate"] = rate;
    state.counters["held"] = report.seated;
    state.counters["errors"] = static_cast<double>(report.errors);
    state.counters["games_per_s"] = report.GamesPerSecond();
    state.counters["requests"] = static_cast<double>(report.requests);
    state.counters["p50_ms"] = report.p50Ms;
    state.counters["p99_ms"] = report.p99Ms;
    state.counters["max_ms"] = report.maxMs;
    state.counters["logon_p99_ms"] = report.logonP99Ms;
    state.counters["server_cpu"] = (cpuEnd - cpuStart) / report.seconds;
    state.counters["rss_idle_mb"] = idle / 1e6;
    state.counters["rss_per_table_kb"] = (resident - idle) / (clients / 3.0) / 1024;
    // Games the store took a second in the same time (one transaction each, synchronous
    // SQLite): below games_per_s the rooms' store work falls behind.
    state.counters["recorded_per_s"] =
        static_cast<double>(recordedEnd - recordedStart) / report.seconds;
  }
  // DDZ_BENCH_KEEP=1 keeps the store and the server's log for a look.
  if (std::getenv("DDZ_BENCH_KEEP") != nullptr) {
    std::fprintf(stderr, "kept %s\n", folder.c_str());
    return;
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

// {clients, rooms, game requests a second per client}: one room holds them all (everyone in
// it hears every seat's news), or four rooms in the one process share them; the clients play
// as fast as the server's request rate lets them (15), or at a third of that.
BENCHMARK(BM_Load)
    ->Args({100, 1, 15})
    ->Args({300, 1, 15})
    ->Args({1000, 1, 15})
    ->Args({1000, 4, 15})
    ->Args({1000, 1, 5})
    ->ArgNames({"clients", "rooms", "rate"})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
