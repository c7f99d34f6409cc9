// A room service for the room server's tests: a real SQLite store in a temporary folder, the
// room on a loopback listener of a server running on its own thread, accounts made in the
// store, and the checks on frames the tests share.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "server/room/RoomService.h"
#include "server/store/Store.h"
#include "tests/server/net/ServerRunner.h"
#include "tests/server/room/RoomClient.h"
#include "tests/server/store/StoreFixture.h"

namespace roomtest {

inline bool IsStatus(const Reply& r, std::uint32_t user, std::uint8_t status) {
  return r.main == MDM_GR_USER && r.sub == SUB_GR_USER_STATUS &&
         As<CMD_GR_UserStatus>(r).dwUserID == user &&
         As<CMD_GR_UserStatus>(r).UserStatus.cbUserStatus == status;
}

class RoomTestBase : public testing::Test {
 protected:
  void SetUp() override {
    url = "sqlite:" + (folder.path() / "ddz.db").string();
    std::string error;
    db = store::OpenStore(url, error);
    ASSERT_NE(db, nullptr) << error;
  }
  void TearDown() override {
    runner.Stop();
    if (service) service->Stop();
    service.reset();
  }
  // Starts a room of 4 tables on this store, whose robots come after 0.2 s and whose tables
  // run 25 times faster than the wall clock; `adjust` changes the settings before.
  void StartRoomWith(std::uint16_t serverId,
                     const std::function<void(room::RoomSettings&)>& adjust = {}) {
    room::RoomSettings settings;
    settings.storeUrl = url;
    settings.serverId = serverId;
    settings.tables = 4;
    settings.robotDelay = 0.2;
    settings.tableSpeed = 25;
    if (adjust) adjust(settings);
    std::string error;
    const int listener = runner.Server().AddListener("127.0.0.1", 0, error);
    ASSERT_GE(listener, 0) << error;
    service = std::make_unique<room::RoomService>(runner.Server(), listener, settings);
    ASSERT_TRUE(service->Start(error)) << error;
    port = service->Port();
    runner.Start();
  }
  // An account whose password digest is kDigest.
  std::uint32_t NewAccount(const std::string& name, std::int64_t gold, std::uint32_t right = 0) {
    store::Account a;
    a.accounts = name;
    a.nickname = name;
    a.gold = gold;
    a.userRight = right;
    EXPECT_EQ(db->createAccount(a, store::HashPasswordDigest(kDigest)), store::Outcome::Ok);
    return a.userId;
  }

  ddztest::TempFolder folder;
  std::string url;
  std::unique_ptr<store::IStore> db;
  srvtest::ServerRunner runner;
  std::unique_ptr<room::RoomService> service;
  std::uint16_t port = 0;
};

}  // namespace roomtest
