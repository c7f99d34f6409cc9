// The room screen against a scripted room server on the loopback peer: the process-wide
// server list holds one room per test (a fresh server id, the peer's port), the player is
// logged on, and the room list the room returns to is a marked stand-in scene.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "hall/RoomView.h"
#include "hall/ServerListManager.h"
#include "net/peer/NetPeer.h"
#include "tests/hall/HallScreenFixture.h"
#include "tests/hall/RoomRecords.h"

namespace roomtest {

inline constexpr uint32_t kOwnID = 1;
inline constexpr uint16_t kRoomListMark = 4545;

inline engine::RefPtr<engine::Scene> MarkedRoomList(int) {
  engine::RefPtr<engine::Scene> scene = engine::Scene::create();
  scene->setTag(kRoomListMark);
  return scene;
}

class RoomTest : public halltest::HallScreenTest {
 protected:
  void SetUp() override {
    tagDeploymentConfig config;
    config.dwRequestTimeout = 1000000;
    SetUpScreen(config);
    std::memset(&g_GlobalUnits.m_GlobalUserData, 0, sizeof(g_GlobalUnits.m_GlobalUserData));
    g_GlobalUnits.m_GlobalUserData.dwUserID = kOwnID;
    std::strcpy(g_GlobalUnits.m_GlobalUserData.szPassword, "pw-123");
    savedLine = g_GlobalUnits.m_wNetworkType.load();
    g_GlobalUnits.m_wNetworkType = 1;
    link = std::make_unique<CFacadeServiceLink>();
    SetServiceLink(link.get());
    CRoomView::SetRoomListFactory(&MarkedRoomList);
  }
  void TearDown() override {
    room = nullptr;
    CloseNetwork();
    CRoomView::SetRoomListFactory(nullptr);
    g_GlobalUnits.m_wNetworkType = savedLine;
    TearDownScreen();
  }

  // A room of kind 333 in the server list at `port` (line 1) and `portEx` on line 2.
  static uint16_t AddRoom(uint16_t port, uint32_t addr, uint32_t addrEx) {
    static uint16_t s_wNextServer = 100;
    CServerListManager& list = GetServerListManager();
    if (list.GetInsideCount() == 0) list.InitServerListManager();
    if (list.SearchKindItem(kServerListKindID) == nullptr) {
      tagGameType type{};
      type.wTypeID = 1;
      list.InsertTypeItem(&type, 1);
      tagGameKind kind{};
      kind.wTypeID = 1;
      kind.wKindID = kServerListKindID;
      wire::SetFieldText(kind.szKindName, "ddz");
      list.InsertKindItem(&kind, 1);
    }
    tagGameServer server{};
    server.wKindID = kServerListKindID;
    server.wServerID = s_wNextServer++;
    server.wServerPort = port;
    server.dwServerAddr = addr;
    server.dwServerAddrEx = addrEx;
    server.cbRoomGenre = 4;
    wire::SetFieldText(server.szServerName, "room");
    list.InsertServerItem(&server, 1);
    return server.wServerID;
  }
  static uint32_t Loopback() { return htonl(INADDR_LOOPBACK); }

  // The room screen for a room of `peer`.
  void OpenRoom(netpeer::ScriptedPeer& peer) {
    wServerID = AddRoom(peer.Port(), Loopback(), 0);
    OpenRoomID(wServerID);
  }
  void OpenRoomID(uint16_t wID) {
    room = nullptr;
    engine::Scene* s = RunScreen([wID] { return CRoomView::scene(kServerListKindID, wID, 2); });
    room = dynamic_cast<CRoomView*>(s->getChildByTag(CRoomView::kTagRoom));
    ASSERT_NE(room, nullptr);
  }

  // The server's side of a room logon, up to the logon finish: the own user (and `others`)
  // come, the room information with its tables, then the finish.
  static void ScriptLogon(netpeer::ScriptedPeer& peer, uint16_t tables, uint16_t chairs,
                          const UserFields& me, const std::vector<UserFields>& others,
                          const std::vector<bool>& playing, bool bAnonymous = false) {
    peer.Accept().Expect(MDM_GR_LOGON, SUB_GR_LOGON_USERID);
    peer.Send(MDM_GR_LOGON_REPLY, SUB_GR_LOGON_SUCCESS, "");
    peer.Send(MDM_GR_INFO, SUB_GR_SERVER_INFO, ServerInfo(tables, chairs, bAnonymous));
    peer.Send(MDM_GR_INFO, SUB_GR_CONFIG_FINISH, "");
    std::vector<netpeer::OutFrame> users;
    users.push_back({MDM_GR_USER, SUB_GR_USER_COME, UserCome(me)});
    for (const UserFields& u : others)
      users.push_back({MDM_GR_USER, SUB_GR_USER_COME, UserCome(u)});
    peer.SendTogether(users);
    if (!playing.empty()) peer.Send(MDM_GR_STATUS, SUB_GR_TABLE_INFO, TableInfo(playing));
    peer.Send(MDM_GR_LOGON_REPLY, SUB_GR_LOGON_FINISH, "");
    peer.Expect(MDM_GR_USER, SUB_GR_USER_RULE);
  }

  // A message straight into the room's read handler, as the facade hands it.
  void Feed(uint16_t main, uint16_t sub, const Bytes& body) {
    Bytes copy = body;
    room->OnEventTCPSocketRead(0, main, sub, copy.empty() ? nullptr : copy.data(),
                               static_cast<unsigned short>(copy.size()));
  }

  bool WaitState(unsigned char state) {
    return PumpUntil([&] { return room->GetRoomState() == state; });
  }

  static CMD_GR_UserSitReq SitOf(const netpeer::PeerFrame& f) {
    CMD_GR_UserSitReq r{};
    std::memcpy(&r, f.payload.data(), std::min(f.payload.size(), sizeof(r)));
    return r;
  }

  CRoomView* room = nullptr;
  uint16_t wServerID = 0;
  uint16_t savedLine = 3;
};

}  // namespace roomtest
