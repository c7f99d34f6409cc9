// The client's own screens against the real logon server in-process: the logon screen's
// network play (which, for a new device, fails, registers the device account and logs on),
// the game hall with the server's user data and room list, its bank box collecting the whole
// bank, and the player card reading its figures and changing the head picture; and, with the
// server's TV logon notice on, the client logging on with the account the notice hands back.
// Real loopback sockets through the program's socket facade, a real SQLite file and a real
// PostgreSQL server.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#include "hall/GameHall.h"
#include "hall/Logon.h"
#include "hall/ServerListManager.h"
#include "net/facade/SocketVUZ.h"
#include "server/logon/LogonService.h"
#include "services/IdCard.h"
#include "shell/GlobalUnits.h"
#include "shell/MyMessageBox.h"
#include "tests/hall/HallScreenFixture.h"
#include "tests/server/logon/StoreUrl.h"
#include "tests/server/net/ServerRunner.h"

namespace {

constexpr const char* kDeviceId = "123456789012345";
constexpr const char* kAccount = "VM123456789012345";

class HallEndToEnd : public halltest::HallScreenTest,
                     public testing::WithParamInterface<std::string> {
 protected:
  void SetUp() override {
    ASSERT_FALSE(folder.path().empty());
    std::string error;
    url = srvtest::TestStoreUrl(GetParam(), folder, error);
    if (url.empty() && ddztest::PostgresServer::FindBinaries().empty()) GTEST_SKIP() << error;
    ASSERT_FALSE(url.empty()) << error;
    store = store::OpenStore(url, error);
    ASSERT_TRUE(store) << error;
    store::Room room;
    room.serverId = 200;
    room.kindId = 333;
    room.name = "欢乐场";
    room.address = "127.0.0.1";
    room.port = 9100;
    room.onlineCount = 3;
    room.heartbeatAt = std::time(nullptr);
    ASSERT_EQ(store->upsertRoom(room), store::Outcome::Ok);

    runner = std::make_unique<srvtest::ServerRunner>();
    const std::uint16_t port = runner->Listen();
    logon::LogonSettings settings;
    settings.storeUrl = url;
    settings.tvLogonNotice = TVLogonNotice();
    service = std::make_unique<logon::LogonService>(runner->Server(), 0, settings);
    ASSERT_TRUE(service->Start(error)) << error;
    runner->Start();

    tagDeploymentConfig config;
    config.szDeviceId = kDeviceId;
    // The virtual clock runs far ahead of the real time the server takes.
    config.dwRequestTimeout = 1000000;
    SetUpScreen(config);
    std::memset(&g_GlobalUnits.m_GlobalUserData, 0, sizeof g_GlobalUnits.m_GlobalUserData);
    link = std::make_unique<CFacadeServiceLink>("127.0.0.1", port);
    SetServiceLink(link.get());
  }
  void TearDown() override {
    CloseNetwork();
    hall = nullptr;
    TearDownScreen();
    if (runner) runner->Stop();
    if (service) service->Stop();
  }
  virtual bool TVLogonNotice() const { return false; }
  NetworkGameHallScene* Hall() const {
    return dynamic_cast<NetworkGameHallScene*>(
        director->getRunningScene()->getChildByTag(NetworkGameHallScene::kTagHall));
  }
  MyMessageBox* Box() const {
    return dynamic_cast<MyMessageBox*>(hall->getChildByTag(NetworkGameHallScene::kBoxTag));
  }
  static tagGlobalUserData& User() { return g_GlobalUnits.m_GlobalUserData; }

  ddztest::TempFolder folder;
  std::string url;
  std::unique_ptr<store::IStore> store;
  std::unique_ptr<srvtest::ServerRunner> runner;
  std::unique_ptr<logon::LogonService> service;
  engine::RefPtr<NetworkGameHallScene> hall;
};

TEST_P(HallEndToEnd, NewDeviceRegistersReachesTheHallCollectsTheBankAndReadsItsCard) {
  // Network play on the logon screen: the unknown device is registered, then the hall opens.
  engine::Scene* scene = RunScreen(&CLogon::scene);
  auto* logonScreen = dynamic_cast<CLogon*>(scene->getChildByTag(CLogon::kTagLogon));
  ASSERT_NE(logonScreen, nullptr);
  frames(1);
  Tap(logonScreen->GetNetworkButton());
  logonScreen = nullptr;
  ASSERT_TRUE(PumpUntil([&] { return Hall() != nullptr; }, 20));
  hall = Hall();

  const auto account = store->findAccount(kAccount);
  ASSERT_TRUE(account);
  EXPECT_EQ(User().dwUserID, account->userId);
  EXPECT_EQ(User().dwGameID, account->gameId);
  EXPECT_STREQ(User().szAccounts, kAccount);
  EXPECT_EQ(User().lGold, 1000);
  EXPECT_EQ(User().lBankGold, 5000);
  EXPECT_EQ(User().dwHeadIndex, 1u);
  const CListServer* room = GetServerListManager().SearchServerItem(333, 200);
  ASSERT_NE(room, nullptr);
  EXPECT_EQ(room->GetItemInfo().wServerPort, 9100);
  EXPECT_EQ(room->GetItemInfo().dwOnLineCount, 3u);
  EXPECT_EQ(engine::UserDefault::get().getStringForKey("account"), kAccount);

  // The bank box: the whole bank into the purse, as the server says.
  ASSERT_TRUE(hall->GetBankButton()->isEnabled());
  Tap(CentreOf(hall->GetBankButton()));
  ASSERT_TRUE(PumpUntil([&] { return Box() != nullptr; }, 20));
  EXPECT_EQ(Box()->GetText(), "领取成功");
  EXPECT_EQ(User().lGold, 6000);
  EXPECT_EQ(User().lBankGold, 0);
  EXPECT_EQ(hall->GetGoldLabel()->getString(), "6000");
  EXPECT_EQ(store->findAccount(kAccount)->gold, 6000);
  EXPECT_EQ(store->findAccount(kAccount)->bankGold, 0);
  MyMessageBox::GlobleHide();

  // The own player card asks the server for its figures.
  Person_CIdCard_Info info{};
  info.wHeadIndex = static_cast<uint16_t>(User().dwHeadIndex - 1);
  std::memcpy(info.szNickName, User().szNickName, sizeof info.szNickName);
  info.lGold = User().lGold;
  info.lWinCount = -1;
  info.lLoseCount = -1;
  info.cbIsSelf = 1;
  engine::RefPtr<CIdCard> card = CIdCard::create();
  card->SetInfo(info);
  card->SetQueryFlag(true);
  hall->addChild(card, 111);
  // The score (the coins) arrives with the reply; the card shows 0 until then.
  ASSERT_TRUE(PumpUntil(
      [&] {
        return card->GetLabel(CIdCard::kTagScore) != nullptr &&
               card->GetLabel(CIdCard::kTagScore)->getString() == "6000";
      },
      20));
  EXPECT_EQ(card->GetLabel(CIdCard::kTagWon)->getString(), "0");
  EXPECT_EQ(card->GetLabel(CIdCard::kTagLost)->getString(), "0");

  // A new head picture from the chooser reaches the store.
  card->SetFace(3);
  card->SendChangeHead(3);
  ASSERT_TRUE(PumpUntil([&] { return store->findAccount(kAccount)->faceId == 3; }, 20));
  EXPECT_EQ(User().dwHeadIndex, 3u);
  card->removeFromParent();
}

// The server with the TV logon notice on.
class HallEndToEndNotice : public HallEndToEnd {
 protected:
  bool TVLogonNotice() const override { return true; }
};

// The device logon is answered by the notice, and the client logs on with the account it
// hands back (the 65-byte record) before the hall opens.
TEST_P(HallEndToEndNotice, TheClientLogsOnWithTheAccountTheNoticeHandsBack) {
  ASSERT_FALSE(store->findAccount(kAccount));
  engine::Scene* scene = RunScreen(&CLogon::scene);
  auto* logonScreen = dynamic_cast<CLogon*>(scene->getChildByTag(CLogon::kTagLogon));
  ASSERT_NE(logonScreen, nullptr);
  frames(1);
  Tap(logonScreen->GetNetworkButton());
  logonScreen = nullptr;
  ASSERT_TRUE(PumpUntil([&] { return Hall() != nullptr; }, 20));
  const auto account = store->findAccount(kAccount);
  ASSERT_TRUE(account);
  EXPECT_EQ(User().dwUserID, account->userId);
  EXPECT_EQ(User().lBankGold, 5000);
  EXPECT_EQ(engine::UserDefault::get().getStringForKey("account"), kAccount);
}

INSTANTIATE_TEST_SUITE_P(Stores, HallEndToEnd, testing::ValuesIn(ddztest::StoreKinds()),
                         srvtest::StoreKindName);
INSTANTIATE_TEST_SUITE_P(Stores, HallEndToEndNotice, testing::ValuesIn(ddztest::StoreKinds()),
                         srvtest::StoreKindName);

}  // namespace
