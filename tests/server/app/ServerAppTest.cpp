// ddz-server as a program: the command line and the configuration file (each mistake named,
// with its line), the ready line, one log line per event with the peer's address, the stop on
// SIGTERM, a kill -9 in the middle of a stream of bank collects that loses no collect the
// server acknowledged and leaves the store sound, and two logon servers that never give one
// free draw twice (a SQLite file, a PostgreSQL server).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "proto/CMD_Activity.h"
#include "proto/CMD_Bank.h"
#include "proto/CMD_Logon.h"
#include "server/logon/LogonRecords.h"
#include "server/store/Store.h"
#include "tests/server/app/LogonRequests.h"
#include "tests/server/app/ServerProcess.h"
#include "tests/server/logon/StoreUrl.h"
#include "tests/server/net/TestClient.h"

namespace {

using srvtest::Reply;
using srvtest::ServerProcess;
using srvtest::TestClient;

using srvtest::BankRecord;
using srvtest::kGuestDigest;
using srvtest::LogonRecord;

class ServerAppTest : public ::testing::Test {
 protected:
  std::string StoreArg() const { return "sqlite:" + (folder.path() / "ddz.db").string(); }
  std::string WriteConfig(const std::string& text) {
    const std::string path = (folder.path() / "server.conf").string();
    std::ofstream(path) << text;
    return path;
  }
  ddztest::TempFolder folder;
};

TEST_F(ServerAppTest, CommandLineAndSettingsMistakesAreNamed) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string says;
  };
  std::vector<Case> cases = {
      {{"--help"}, 0, "usage: ddz-server"},
      {{"--frobnicate"}, 2, "unknown argument \"--frobnicate\""},
      {{"logon", "room"}, 2, "unknown argument \"room\""},
      {{"--logon-port", "70000"}, 2, "--logon-port: logon_port must be a whole number"},
      {{"--rooms"}, 2, "--rooms needs a value"},
      {{"room", "--room-port", "70000"}, 2, "--room-port: room_port must be a whole number"},
      {{"--config", (folder.path() / "missing.conf").string()}, 2, "missing.conf: cannot be read"},
      {{"--store", "mysql://x"}, 1, "unknown store"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    ServerProcess server(c.args);
    EXPECT_EQ(server.Wait(), c.status);
    EXPECT_NE((server.Out() + server.Err()).find(c.says), std::string::npos)
        << server.Out() << server.Err();
  }
  struct FileCase {
    std::string text, says;
  };
  for (const FileCase& c : std::vector<FileCase>{
           {"# settings\nidle_timeout = 5\nlogon_port = many\n",
            "server.conf:3: logon_port must be a whole number"},
           {"listen = 127.0.0.1\nguest_pasword = x\n",
            "server.conf:2: unknown setting \"guest_pasword\""},
           {"\n\nrooms 2\n", "server.conf:3: not a \"key = value\" line"},
           {"bank_password = \n", "server.conf:1: bank_password must be 1 to 32 characters"},
           {"tv_logon_notice = maybe\n", "server.conf:1: tv_logon_notice must be on or off"}}) {
    SCOPED_TRACE(c.says);
    ServerProcess server({"--config", WriteConfig(c.text)});
    EXPECT_EQ(server.Wait(), 2);
    EXPECT_NE(server.Err().find(c.says), std::string::npos) << server.Err();
  }
}

TEST_F(ServerAppTest, ServesUntilSigtermWithALogLinePerEvent) {
  // The configuration file's port is overridden by the command line.
  const std::string config = WriteConfig("logon_port = 1\nstarting_bank_gold = 300\n");
  ServerProcess server(
      {"all", "--config", config, "--logon-port", "0", "--room-port", "0", "--store", StoreArg()});
  const std::uint16_t port = server.WaitReady();
  ASSERT_NE(port, 0) << server.Err();
  EXPECT_NE(server.Out().find("ready logon=127.0.0.1:" + std::to_string(port) + " rooms="),
            std::string::npos);
  {
    TestClient client(port);
    ASSERT_TRUE(client.Send(MDM_GP_LOGON, SUB_GP_REGISTER_ACCOUNTS, LogonRecord("VM42")));
    Reply reply;
    ASSERT_EQ(client.ReadFrame(reply), TestClient::Read::kFrame);
    ASSERT_EQ(reply.sub, SUB_GP_LOGON_SUCCESS);
    tagLogonSuccess user{};
    std::memcpy(&user, reply.payload.data(), sizeof user);
    EXPECT_EQ(user.lBankGold, 300);
  }
  EXPECT_TRUE(server.WaitLog("register 127.0.0.1:"));
  EXPECT_TRUE(server.WaitLog("close 127.0.0.1:"));
  server.Signal(SIGTERM);
  EXPECT_EQ(server.Wait(), 0);
  EXPECT_NE(server.Err().find("exit"), std::string::npos);
  EXPECT_EQ(server.Err().find(kGuestDigest), std::string::npos);
  EXPECT_EQ(server.Err().find("VMRA2473"), std::string::npos);
}

TEST_F(ServerAppTest, RunsItsRoomServersWithTheLogonServerOrAlone) {
  {
    ServerProcess server(
        {"all", "--logon-port", "0", "--room-port", "0", "--rooms", "2", "--store", StoreArg()});
    ASSERT_NE(server.WaitReady(), 0) << server.Err();
    const std::string out = server.Out();
    const auto rooms = out.find(" rooms=127.0.0.1:");
    ASSERT_NE(rooms, std::string::npos) << out;
    EXPECT_NE(out.find(",127.0.0.1:", rooms), std::string::npos) << out;
    std::string error;
    auto db = store::OpenStore(StoreArg(), error);
    ASSERT_TRUE(db) << error;
    EXPECT_EQ(db->listRooms(std::time(nullptr), 30).size(), 2u);
    server.Signal(SIGTERM);
    EXPECT_EQ(server.Wait(), 0);
    // A room that stops leaves the list.
    EXPECT_TRUE(db->listRooms(std::time(nullptr), 30).empty());
  }
  ServerProcess alone({"room", "--room-port", "0", "--store", StoreArg()});
  EXPECT_TRUE(alone.WaitLog("room 1 \"room\" on 127.0.0.1:")) << alone.Err();
  EXPECT_EQ(alone.WaitReady(), 0);  // no logon server
  EXPECT_NE(alone.Out().find("ready rooms=127.0.0.1:"), std::string::npos) << alone.Out();
  alone.Signal(SIGTERM);
  EXPECT_EQ(alone.Wait(), 0);
}

// The store of the kill test, by kind.
class ServerKillTest : public ServerAppTest, public testing::WithParamInterface<std::string> {};

TEST_P(ServerKillTest, KillDuringBankCollectsLosesNoAcknowledgedCollect) {
  std::string why;
  const std::string url = srvtest::TestStoreUrl(GetParam(), folder, why);
  if (url.empty() && ddztest::PostgresServer::FindBinaries().empty()) GTEST_SKIP() << why;
  ASSERT_FALSE(url.empty()) << why;
  const std::string config = WriteConfig("starting_gold = 0\nstarting_bank_gold = 100000\n");
  int acknowledged = 0;
  {
    ServerProcess server({"logon", "--config", config, "--logon-port", "0", "--store", url});
    const std::uint16_t port = server.WaitReady();
    ASSERT_NE(port, 0) << server.Err();
    TestClient registering(port);
    ASSERT_TRUE(registering.Send(MDM_GP_LOGON, SUB_GP_REGISTER_ACCOUNTS, LogonRecord("VM77")));
    ASSERT_TRUE(server.WaitLog("register 127.0.0.1:"));
    // Collects of one coin each, one after another on one connection (under the rate
    // limit), killed in the middle.
    std::thread killer([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(400));
      server.Signal(SIGKILL);
    });
    TestClient client(port);
    for (int i = 0; i < 1000; ++i) {
      Reply reply;
      if (!client.Call(MDM_GP_BANK, SUB_GP_BANK_TAKE, BankRecord("VM77", 1), reply, 2000)) break;
      tagBankResult result{};
      std::memcpy(&result, reply.payload.data(), sizeof result);
      if (result.lResultCode != 0) break;
      ++acknowledged;
      std::this_thread::sleep_for(std::chrono::milliseconds(60));
    }
    killer.join();
    EXPECT_EQ(server.Wait(), 128 + SIGKILL);
  }
  EXPECT_GT(acknowledged, 0);

  // Restarted on the same file: every acknowledged collect is there, nothing is made up.
  ServerProcess again({"logon", "--logon-port", "0", "--store", url});
  ASSERT_NE(again.WaitReady(), 0) << again.Err();
  std::string error;
  auto store = store::OpenStore(url, error);
  ASSERT_TRUE(store) << error;
  EXPECT_EQ(store->checkIntegrity(), "ok");
  const auto account = store->findAccount("VM77");
  ASSERT_TRUE(account);
  EXPECT_GE(account->gold, acknowledged);
  EXPECT_LE(account->gold, acknowledged + 1);  // the one in flight at the kill, if any
  EXPECT_EQ(account->gold + account->bankGold, 100000);
  again.Signal(SIGTERM);
  EXPECT_EQ(again.Wait(), 0);
}

// Two logon servers on one store, each asked at the same moment for the one free draw of the
// day of the same devices: each device gets one prize, the other server answers "no draws
// left", and the coupons hold exactly one prize.
TEST_P(ServerKillTest, TwoLogonServersDrawingOneFreeTurnAtOnceGiveOnePrize) {
  std::string why;
  const std::string url = srvtest::TestStoreUrl(GetParam(), folder, why);
  if (url.empty() && ddztest::PostgresServer::FindBinaries().empty()) GTEST_SKIP() << why;
  ASSERT_FALSE(url.empty()) << why;
  const std::string config = WriteConfig("wheel_free_draws = 1\nwheel_paid_draws = 0\n");
  ServerProcess first({"logon", "--config", config, "--logon-port", "0", "--store", url});
  ServerProcess second({"logon", "--config", config, "--logon-port", "0", "--store", url});
  const std::uint16_t ports[2] = {first.WaitReady(), second.WaitReady()};
  ASSERT_NE(ports[0], 0) << first.Err();
  ASSERT_NE(ports[1], 0) << second.Err();
  std::string error;
  auto store = store::OpenStore(url, error);
  ASSERT_TRUE(store) << error;

  constexpr int kDevices = 12;
  for (int d = 0; d < kDevices; ++d) {
    const std::string name = "VM3" + std::to_string(d);
    SCOPED_TRACE(name);
    // The device logs on to both (a draw is taken only from the address of a logon there).
    std::uint32_t user = 0;
    for (std::uint16_t port : ports) {
      TestClient client(port);
      Reply reply;
      ASSERT_TRUE(client.Call(MDM_GP_LOGON, SUB_GP_REGISTER_ACCOUNTS, LogonRecord(name), reply));
      ASSERT_EQ(reply.sub, SUB_GP_LOGON_SUCCESS);
      tagLogonSuccess success{};
      std::memcpy(&success, reply.payload.data(), sizeof success);
      user = success.dwUserID;
    }
    const store::Account before = *store->findAccountById(user);
    tagLuckUserRequest request{user};
    const std::string record(reinterpret_cast<const char*>(&request), sizeof request);
    TestClient a(ports[0]), b(ports[1]);
    ASSERT_TRUE(a.Send(MDM_GP_LUCK_TURN, SUB_GP_LUCK_TURN_DRAW, record));
    ASSERT_TRUE(b.Send(MDM_GP_LUCK_TURN, SUB_GP_LUCK_TURN_DRAW, record));
    std::vector<tagLuckTurnResult> results;
    for (TestClient* client : {&a, &b}) {
      Reply reply;
      ASSERT_EQ(client->ReadFrame(reply), TestClient::Read::kFrame);
      ASSERT_EQ(reply.sub, SUB_GP_LUCK_TURN_DRAW);
      tagLuckTurnResult result{};
      std::memcpy(&result, reply.payload.data(), sizeof result);
      results.push_back(result);
    }
    if (results[1].lResultCode == 0) std::swap(results[0], results[1]);
    ASSERT_EQ(results[0].lResultCode, 0);
    EXPECT_EQ(results[1].lResultCode, kLuckTurnNoDraws);
    // The account holds that one prize.
    const tagLuckTurnPrizeItem& prize =
        logon::WheelPrizes()[results[0].nSlotPrize[results[0].nWinSlot] - 1];
    const store::Account after = *store->findAccountById(user);
    EXPECT_EQ(after.bankGold - before.bankGold, prize.nPrizeKind == 2 ? prize.lPrizeValue : 0);
    EXPECT_EQ(after.coupons - before.coupons, prize.nPrizeKind == 3 ? prize.lPrizeValue : 0);
  }
  for (ServerProcess* p : {&first, &second}) {
    p->Signal(SIGTERM);
    EXPECT_EQ(p->Wait(), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Stores, ServerKillTest, testing::ValuesIn(ddztest::StoreKinds()),
                         srvtest::StoreKindName);

}  // namespace
