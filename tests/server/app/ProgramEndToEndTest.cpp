// The two programs together: ddz-server on the logon port the client always uses (9001), on
// a loopback address of its own so that parallel runs do not meet, and the ddz program
// headless, configured for that address. Network play registers the new device and reaches
// the hall; the hall's bank box collects the bank. On a SQLite file and on a PostgreSQL server.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "tests/hall/LoopbackWebServer.h"
#include "tests/server/app/ServerProcess.h"
#include "tests/server/logon/StoreUrl.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs ddz with `args`, without a display, its settings in `configHome`; the exit status.
int RunClient(const std::vector<std::string>& args, const fs::path& configHome,
              const fs::path& errPath) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    if (entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("WAYLAND_DISPLAY=", 0) == 0 ||
        entry.rfind("XDG_CONFIG_HOME=", 0) == 0)
      continue;
    env.push_back(entry);
  }
  env.push_back("XDG_CONFIG_HOME=" + configHome.string());
  std::vector<std::string> argv = {DDZ_CLIENT};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> argvp, envp;
  for (auto& a : argv) argvp.push_back(a.data());
  argvp.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, DDZ_CLIENT, &actions, nullptr, argvp.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class ProgramEndToEnd : public testing::TestWithParam<std::string> {};

TEST_P(ProgramEndToEnd, HeadlessClientRegistersReachesTheHallAndCollectsTheBank) {
  ddztest::TempFolder folder;
  ASSERT_FALSE(folder.path().empty());
  std::string why;
  const std::string store = srvtest::TestStoreUrl(GetParam(), folder, why);
  if (store.empty() && ddztest::PostgresServer::FindBinaries().empty()) GTEST_SKIP() << why;
  ASSERT_FALSE(store.empty()) << why;

  // Port 9001 on a loopback address nobody else uses.
  std::mt19937 random(static_cast<unsigned>(getpid()) ^ static_cast<unsigned>(time(nullptr)));
  std::unique_ptr<srvtest::ServerProcess> server;
  std::string address;
  for (int attempt = 0; attempt < 20 && !server; ++attempt) {
    address = "127." + std::to_string(1 + random() % 250) + "." + std::to_string(random() % 256) +
              "." + std::to_string(1 + random() % 250);
    server = std::make_unique<srvtest::ServerProcess>(
        std::vector<std::string>{"logon", "--listen", address, "--store", store});
    if (server->WaitReady() == 0) server.reset();
  }
  ASSERT_TRUE(server) << "no loopback address with a free port 9001";

  webtest::LoopbackWebServer web("3-3");
  const fs::path config = folder.path() / "ddz.conf";
  std::ofstream(config) << "logon_host_1 = " << address << "\n"
                        << "logon_host_2 = " << address << "\n"
                        << "web_server = " << web.Url() << "\n"
                        << "device_id = 424242424242\n";
  const fs::path hallDump = folder.path() / "hall.txt", bankDump = folder.path() / "bank.txt";
  std::ostringstream script;
  // The virtual clock does not wait for the network, and the server takes real time (the
  // password hash): each screen is looked at many frames after the input that leads to it.
  script << "at 2 tap 480 192\n"  // network play
         << "at 40000 dump " << hallDump.string() << "\n"
         << "at 40001 tap 883 51\n"  // the hall's bank box
         << "at 80000 dump " << bankDump.string() << "\n"
         << "at 80000.5 quit\n";
  const fs::path err = folder.path() / "ddz.err";
  fs::create_directories(folder.path() / "config");
  ASSERT_EQ(RunClient({"--config", config.string(), "--headless", "--script-text", script.str()},
                      folder.path() / "config", err),
            0)
      << ReadAll(err);

  const std::string hall = ReadAll(hallDump);
  EXPECT_NE(hall.find("NetworkGameHallScene tag=6300"), std::string::npos) << hall << ReadAll(err);
  EXPECT_NE(hall.find("text=\"1000\""), std::string::npos) << hall;  // the new purse
  const std::string bank = ReadAll(bankDump);
  EXPECT_NE(bank.find("text=\"6000\""), std::string::npos) << bank;
  EXPECT_NE(bank.find("领取成功"), std::string::npos) << bank;
  EXPECT_NE(server->Err().find("VM424242424242: new user"), std::string::npos) << server->Err();
  EXPECT_NE(server->Err().find("collected, bank 0, purse 6000"), std::string::npos);
  server->Signal(SIGTERM);
  EXPECT_EQ(server->Wait(), 0);
}

INSTANTIATE_TEST_SUITE_P(Stores, ProgramEndToEnd, testing::ValuesIn(ddztest::StoreKinds()),
                         srvtest::StoreKindName);

}  // namespace
