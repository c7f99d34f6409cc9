// The logon server under load, in one process (pin it to one core: taskset -c 0): 1,000
// connections open at once on loopback against the logon services on a SQLite file, or on a
// PostgreSQL server when one is installed.
//   Logons       logons per second and the time from request to the last reply frame (p50,
//                p99), with the 1,000 connections logging on in turn, 1 or 4 at a time (each
//                account's first logon checks the password's slow hash; later ones find
//                the digest remembered, as a device logging on again does)
//   CardQueries  request-to-reply p50 and p99 when all 1,000 connections ask for a player
//                card at once, round after round
//   IdleMemory   heap bytes per idle connection, and the process's resident memory per idle
//                connection (the client ends here are bare sockets, so both are the server's)
// Budget: 1,000 connections with p99 request-to-reply under 50 ms; under 64 KB per idle
// connection.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <asio.hpp>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/ClientSocket.h"
#include "server/logon/LogonRecords.h"
#include "server/logon/LogonService.h"
#include "server/net/Server.h"
#include "server/net/ServerLog.h"
#include "server/store/Store.h"
#include "tests/support/PostgresServer.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kConnections = 1000;
constexpr int kAccounts = 8;
const std::string kDigest = logon::DigestOf("VMRA2473");

std::string Field(const std::string& text, std::size_t width) {
  std::string f = text.substr(0, width);
  f.resize(width, '\0');
  return f;
}

// A store of the benchmark's kind with kAccounts device accounts; empty when it cannot run.
std::string MakeStore(const std::string& kind, std::string& why) {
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
  const std::string hash = store::HashPasswordDigest(kDigest);
  for (int i = 0; i < kAccounts; ++i) {
    store::Account account;
    account.accounts = "VM" + std::to_string(1000 + i);
    account.nickname = account.accounts;
    account.faceId = 1;
    store->createAccount(account, hash);
  }
  return url;
}

// The server and the logon services on their own thread.
struct ServerUnderTest {
  explicit ServerUnderTest(const std::string& url) {
    srvnet::Limits limits;
    limits.maxConnectionsPerAddress = 4 * kConnections;
    limits.idleTimeout = 600;
    server = std::make_unique<srvnet::Server>(limits);
    std::string error;
    const int listener = server->AddListener("127.0.0.1", 0, error);
    port = server->ListenerPort(listener);
    logon::LogonSettings settings;
    settings.storeUrl = url;
    service = std::make_unique<logon::LogonService>(*server, listener, settings);
    ok = service->Start(error);
    thread = std::thread([this] { server->Run(); });
  }
  ~ServerUnderTest() {
    server->Stop();
    thread.join();
    service->Stop();
  }
  std::unique_ptr<srvnet::Server> server;
  std::unique_ptr<logon::LogonService> service;
  std::thread thread;
  std::uint16_t port = 0;
  bool ok = false;
};

// One client connection of the load generator: frames encoded and decoded by the client's
// own channel code.
struct Client {
  Client(asio::io_context& io) : socket(io), codec(ClientSocket::create()) {}
  asio::ip::tcp::socket socket;
  std::unique_ptr<ClientSocket> codec;
  std::string out, in;
  char buffer[4096];
  Clock::time_point sent;
  std::function<void(Clock::duration)> done;
  std::uint16_t lastMain = 0, lastSub = 0;

  void Request(std::uint16_t main, std::uint16_t sub, const std::string& payload,
               std::uint16_t endMain, std::uint16_t endSub,
               std::function<void(Clock::duration)> then) {
    std::string block(payload.size() + 24, '\0');
    auto* p = reinterpret_cast<unsigned char*>(block.data());
    std::memcpy(p + 4, &main, 2);
    std::memcpy(p + 6, &sub, 2);
    std::memcpy(p + 8, payload.data(), payload.size());
    block.resize(codec->EncryptBuffer(p, static_cast<unsigned short>(payload.size() + 8),
                                      static_cast<unsigned short>(block.size())));
    out = block;
    lastMain = endMain;
    lastSub = endSub;
    done = std::move(then);
    sent = Clock::now();
    asio::async_write(socket, asio::buffer(out), [](const asio::error_code&, std::size_t) {});
  }
  void Read() {
    socket.async_read_some(
        asio::buffer(buffer), [this](const asio::error_code& error, std::size_t n) {
          if (error) return;
          in.append(buffer, n);
          while (in.size() >= 4) {
            const std::size_t size =
                static_cast<unsigned char>(in[2]) | (static_cast<unsigned char>(in[3]) << 8);
            if (size < 8 || in.size() < size) break;
            std::string frame = in.substr(0, size) + std::string(8, '\0');
            in.erase(0, size);
            auto* p = reinterpret_cast<unsigned char*>(frame.data());
            codec->CrevasseBuffer(p, static_cast<unsigned short>(size));
            std::uint16_t main, sub;
            std::memcpy(&main, p + 4, 2);
            std::memcpy(&sub, p + 6, 2);
            if (main == lastMain && sub == lastSub && done) {
              auto then = std::move(done);
              done = nullptr;
              then(Clock::now() - sent);
            }
          }
          Read();
        });
  }
};

struct Load {
  explicit Load(std::uint16_t port) {
    const asio::ip::tcp::endpoint at(asio::ip::make_address("127.0.0.1"), port);
    for (int i = 0; i < kConnections; ++i) {
      clients.push_back(std::make_unique<Client>(io));
      clients.back()->socket.connect(at);
      clients.back()->socket.set_option(asio::ip::tcp::no_delay(true));
      clients.back()->Read();
    }
  }
  asio::io_context io;
  std::vector<std::unique_ptr<Client>> clients;
};

double Percentile(std::vector<double> ms, double p) {
  if (ms.empty()) return 0;
  std::sort(ms.begin(), ms.end());
  return ms[std::min(ms.size() - 1, static_cast<std::size_t>(p * (ms.size() - 1) + 0.5))];
}
double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void Quiet() {
  srvnet::SetLogSink([](const std::string&) {});
}

void BM_Logons(benchmark::State& state, const std::string& kind) {
  Quiet();
  std::string why;
  const std::string url = MakeStore(kind, why);
  if (url.empty()) {
    state.SkipWithError(why.c_str());
    return;
  }
  ServerUnderTest server(url);
  Load load(server.port);
  const int kWindow = static_cast<int>(state.range(0));  // logons in flight at once
  std::vector<double> latencies;
  double seconds = 0;
  for (auto _ : state) {
    int next = 0, inFlight = 0;
    const auto start = Clock::now();
    const auto stopAt = start + std::chrono::seconds(5);
    std::function<void()> launch = [&] {
      while (inFlight < kWindow && Clock::now() < stopAt) {
        Client& c = *load.clients[static_cast<std::size_t>(next % kConnections)];
        if (c.done) {  // still waiting (an account's first logon pays the slow hash)
          ++next;
          continue;
        }
        const std::string record = Field("VM" + std::to_string(1000 + next % kAccounts), 32) +
                                   Field(kDigest, 33) + std::string("\x10\x00\xe8\x03", 4) +
                                   std::string(16, '\x01');
        ++next;
        ++inFlight;
        c.Request(MDM_GP_LOGON, SUB_GP_LOGON_ACCOUNTS, record, MDM_GP_LOGON_REPLY,
                  SUB_GP_LOGON_FINISH, [&](Clock::duration took) {
                    latencies.push_back(Ms(took));
                    --inFlight;
                    launch();
                  });
      }
    };
    launch();
    // The last logons in flight get a few seconds; any still unanswered are reported.
    while (inFlight > 0 && Clock::now() < stopAt + std::chrono::seconds(3)) {
      load.io.run_one_for(std::chrono::milliseconds(100));
    }
    state.counters["unanswered"] = inFlight;
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
  }
  state.counters["logons_per_s"] = static_cast<double>(latencies.size()) / seconds;
  state.counters["p50_ms"] = Percentile(latencies, 0.5);
  state.counters["p99_ms"] = Percentile(latencies, 0.99);
  state.counters["connections"] = kConnections;
}

void BM_CardQueries(benchmark::State& state, const std::string& kind) {
  Quiet();
  std::string why;
  const std::string url = MakeStore(kind, why);
  if (url.empty()) {
    state.SkipWithError(why.c_str());
    return;
  }
  ServerUnderTest server(url);
  Load load(server.port);
  std::vector<double> latencies;
  for (auto _ : state) {
    int waiting = 0;
    for (auto& client : load.clients) {
      CMD_GP_IdCardQuery query{333, 0, 1};
      ++waiting;
      client->Request(MDM_GP_ID_CARD, SUB_GP_ID_CARD,
                      std::string(reinterpret_cast<const char*>(&query), sizeof query),
                      MDM_GP_ID_CARD, SUB_GP_ID_CARD, [&](Clock::duration took) {
                        latencies.push_back(Ms(took));
                        --waiting;
                      });
    }
    while (waiting > 0) load.io.run_one();
  }
  state.counters["p50_ms"] = Percentile(latencies, 0.5);
  state.counters["p99_ms"] = Percentile(latencies, 0.99);
  state.counters["requests"] = static_cast<double>(latencies.size());
  state.counters["connections"] = kConnections;
}

long ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * sysconf(_SC_PAGESIZE);
}

void BM_IdleMemory(benchmark::State& state) {
  Quiet();
  std::string why;
  const std::string url = MakeStore("sqlite", why);
  ServerUnderTest server(url);
  for (auto _ : state) {
    const long before = ResidentBytes();
    const std::size_t heapBefore = mallinfo2().uordblks;
    std::vector<int> sockets;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(server.port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int i = 0; i < kConnections; ++i) {
      const int fd = socket(AF_INET, SOCK_STREAM, 0);
      connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
      sockets.push_back(fd);
    }
    // Wait until the server holds them all.
    for (int i = 0; i < 500 && server.server->Connections() < kConnections; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const long after = ResidentBytes();
    const std::size_t heapAfter = mallinfo2().uordblks;
    state.counters["heap_bytes_per_connection"] =
        static_cast<double>(heapAfter - heapBefore) / kConnections;
    state.counters["resident_bytes_per_connection"] =
        static_cast<double>(after - before) / kConnections;
    state.counters["connections"] = static_cast<double>(server.server->Connections());
    for (int fd : sockets) close(fd);
  }
}

BENCHMARK(BM_IdleMemory)->Iterations(1);  // first, before the others' heap is there to reuse
BENCHMARK_CAPTURE(BM_Logons, sqlite, std::string("sqlite"))
    ->Arg(1)
    ->Arg(4)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Logons, postgresql, std::string("postgresql"))
    ->Arg(1)
    ->Arg(4)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CardQueries, sqlite, std::string("sqlite"))
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CardQueries, postgresql, std::string("postgresql"))
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

}  // namespace
