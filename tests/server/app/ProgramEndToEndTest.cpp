// The two programs together: ddz-server on the logon port the client always uses (9001), on
// a loopback address of its own so that parallel runs do not meet, and the ddz program
// headless, configured for that address. Network play registers the new device and reaches
// the hall; the hall's bank box collects the bank. On a SQLite file and on a PostgreSQL server.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/hall/LoopbackWebServer.h"
#include "tests/server/app/LoopbackServer.h"
#include "tests/server/logon/StoreUrl.h"
#include "tests/support/ClientProcess.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class ProgramEndToEnd : public testing::TestWithParam<std::string> {};

TEST_P(ProgramEndToEnd, HeadlessClientRegistersReachesTheHallAndCollectsTheBank) {
  ddztest::TempFolder folder;
  ASSERT_FALSE(folder.path().empty());
  std::string why;
  const std::string store = srvtest::TestStoreUrl(GetParam(), folder, why);
  if (store.empty() && ddztest::PostgresServer::FindBinaries().empty()) GTEST_SKIP() << why;
  ASSERT_FALSE(store.empty()) << why;

  std::string address;
  std::unique_ptr<srvtest::ServerProcess> server = srvtest::StartOnOwnLoopback(
      [&](const std::string& a) {
        return std::vector<std::string>{"logon", "--listen", a, "--store", store};
      },
      address);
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
  ddztest::ClientProcess client(
      DDZ_CLIENT, {"--config", config.string(), "--headless", "--script-text", script.str()},
      folder.path());
  ASSERT_EQ(client.Wait(120000), 0) << client.Log();

  const std::string hall = ReadAll(hallDump);
  EXPECT_NE(hall.find("NetworkGameHallScene tag=6300"), std::string::npos) << hall << client.Log();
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
