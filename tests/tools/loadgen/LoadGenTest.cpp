// ddz-loadgen as a program: a short run against ddz-server on loopback (games played, no
// error), the command line's mistakes (status 2 with the usage), and a server that is not
// there (errors and status 1 within the run's time, not a hang).
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "tests/server/app/ServerProcess.h"
#include "tests/server/store/StoreFixture.h"
#include "tools/loadgen/LoadGen.h"

namespace {

using srvtest::ServerProcess;

// The program's exit status and output; -1 when it did not end within the time.
struct Outcome {
  int status = -1;
  std::string out, err;
  double seconds = 0;
};

Outcome RunLoadgen(std::vector<std::string> args, int timeoutMs) {
  Outcome o;
  char outName[] = "/tmp/ddz-loadgen-out-XXXXXX";
  char errName[] = "/tmp/ddz-loadgen-err-XXXXXX";
  const int out = mkstemp(outName), err = mkstemp(errName);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out, 1);
  posix_spawn_file_actions_adddup2(&actions, err, 2);
  args.insert(args.begin(), DDZ_LOADGEN);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = -1;
  if (posix_spawn(&pid, DDZ_LOADGEN, &actions, nullptr, argv.data(), environ) == 0) {
    const auto deadline = start + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        o.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        break;
      }
      if (std::chrono::steady_clock::now() > deadline) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  posix_spawn_file_actions_destroy(&actions);
  close(out);
  close(err);
  auto slurp = [](const char* name) {
    std::ifstream in(name);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    unlink(name);
    return text;
  };
  o.out = slurp(outName);
  o.err = slurp(errName);
  return o;
}

// A number field of the one-line JSON report (-1 when it is not there).
double JsonNumber(const std::string& json, const std::string& key) {
  const auto at = json.find("\"" + key + "\":");
  if (at == std::string::npos) return -1;
  return std::stod(json.substr(at + key.size() + 3));
}

// A port nothing listens on: bound, read back and closed again.
std::uint16_t FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  return ntohs(addr.sin_port);
}

TEST(LoadGenTest, ClientsPlayWholeGamesAgainstTheServerWithoutAnError) {
  ddztest::TempFolder folder;
  const std::string config = (folder.path() / "server.conf").string();
  // Tables for every client, and fast tables and robots so that games end within the run.
  std::ofstream(config) << "room_tables = 20\nrobot_delay = 0.5\ntable_speed = 10\n"
                           "max_connections_per_address = 200\n";
  ServerProcess server({"all", "--config", config, "--logon-port", "0", "--room-port", "0",
                        "--store", "sqlite:" + (folder.path() / "ddz.db").string()});
  const std::uint16_t port = server.WaitReady();
  ASSERT_NE(port, 0) << server.Err();

  // 31 clients: ten tables of three, and one client whose table robots fill. Each logon
  // checks a slow password hash, one at a time in the room: on a slow machine the last
  // ones may still wait at the end, which is not an error (the long timeout).
  const Outcome run = RunLoadgen({"--port", std::to_string(port), "--clients", "31", "--seconds",
                                  "5", "--timeout", "60", "--json"},
                                 90000);
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_GT(JsonNumber(run.out, "games"), 0) << run.out;
  EXPECT_EQ(JsonNumber(run.out, "errors"), 0) << run.out;
  EXPECT_EQ(JsonNumber(run.out, "clients"), 31);
  EXPECT_GT(JsonNumber(run.out, "seated"), 0) << run.out;
  EXPECT_GT(JsonNumber(run.out, "requests"), 0);
  const double p50 = JsonNumber(run.out, "p50_ms"), p99 = JsonNumber(run.out, "p99_ms");
  EXPECT_GT(p50, 0);
  EXPECT_GE(p99, p50);
  EXPECT_GE(JsonNumber(run.out, "max_ms"), p99);
  EXPECT_GT(JsonNumber(run.out, "games_per_s"), 0);

  // The second run logs the same devices on again (no registration now) and plays on; its
  // first second is a warm-up that the report leaves out.
  const Outcome again = RunLoadgen({"--port", std::to_string(port), "--clients", "6", "--warmup",
                                    "1", "--seconds", "2", "--json"},
                                   60000);
  EXPECT_EQ(again.status, 0) << again.out << again.err;
  EXPECT_EQ(JsonNumber(again.out, "errors"), 0) << again.out;
  EXPECT_LT(JsonNumber(again.out, "seconds"), 2.9) << again.out;
}

TEST(LoadGenTest, ABadCommandLineIsRefusedWithTheUsage) {
  const std::vector<std::vector<std::string>> cases = {
      {"--frobnicate"},      {"--clients"},       {"--clients", "0"}, {"--clients", "2.5"},
      {"--seconds", "soon"}, {"--port", "70000"}, {"--host", ""},     {"--rate", "-1"},
      {"--timeout", "0"},    {"--warmup", "-1"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : std::string()));
    const Outcome o = RunLoadgen(args, 10000);
    EXPECT_EQ(o.status, 2);
    EXPECT_NE(o.err.find("usage: ddz-loadgen"), std::string::npos) << o.err;
  }
  const Outcome help = RunLoadgen({"--help"}, 10000);
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("usage: ddz-loadgen"), std::string::npos);
}

TEST(LoadGenTest, AServerThatIsNotThereGivesErrorsWithinTheRunsTime) {
  const Outcome o = RunLoadgen(
      {"--port", std::to_string(FreePort()), "--clients", "5", "--seconds", "1.5", "--json"},
      20000);
  EXPECT_EQ(o.status, 1) << o.out << o.err;
  EXPECT_GE(JsonNumber(o.out, "errors"), 5) << o.out;
  EXPECT_EQ(JsonNumber(o.out, "games"), 0);
  EXPECT_NE(o.err.find("connect"), std::string::npos) << o.err;
  EXPECT_LT(o.seconds, 10);
}

TEST(LoadGenTest, PercentilesAreTheNearestRank) {
  std::vector<double> hundred;
  for (int i = 100; i >= 1; --i) hundred.push_back(i);
  struct Case {
    std::vector<double> samples;
    double p, want;
  };
  const std::vector<Case> cases = {
      {{}, 0.5, 0},        {{7}, 0.99, 7},      {{3, 1, 2}, 0.5, 2}, {hundred, 0.5, 50},
      {hundred, 0.99, 99}, {hundred, 1.0, 100}, {hundred, 0.0, 1},   {{1, 2}, 0.5, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(loadgen::Percentile(c.samples, c.p), c.want);
}

}  // namespace
