// A whole online game: the scripted room server seats the player at chair 0 of table 0 and
// relays the game of an in-process table whose own robots sit at chairs 1 and 2; the client
// plays its seat on automatic play through the room, the kernel and the controller to the
// end panel, and leaves to the room list. A picture of the table map and of the game in
// progress are saved in the test's folder: room_table_map.png, room_online_game.png
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>

#include "client/GameClientView.h"
#include "client/GameEndView.h"
#include "table/Table.h"
#include "tests/hall/RoomFixture.h"
#include "tests/support/Screenshot.h"

namespace {

using namespace roomtest;

// Chair 0 of the table is the connection: every message of the table goes out as a game
// message, with the users of the deal named as a room server names them.
class RelaySeat final : public ITableSeat {
 public:
  explicit RelaySeat(netpeer::PeerConnection& c) : m_Connection(c) {}
  bool OnReceiveMessage(WORD wSubCmdID, const void* pData, WORD wDataSize) override {
    netpeer::Bytes body(static_cast<const char*>(pData), wDataSize);
    if (wSubCmdID == SUB_S_DEAL && wDataSize == sizeof(CMD_S_Deal)) {
      CMD_S_Deal deal;
      std::memcpy(&deal, pData, sizeof(deal));
      for (WORD i = 0; i < GAME_PLAYER; ++i) deal.dwUserID[i] = kOwnID + i;
      deal.wTableID = 0;
      body = Raw(deal);
    }
    if (wSubCmdID == SUB_S_GAME_END) ++ends;
    return m_Connection.SendFrame(MAIN_GAME, wSubCmdID, body);
  }
  int ends = 0;

 private:
  netpeer::PeerConnection& m_Connection;
};

class OnlineGame : public RoomTest {};

TEST_F(OnlineGame, ARelayedGamePlaysToTheEndPanelAndLeavesToTheRoomList) {
  netpeer::ScriptedPeer peer;
  UserFields me{kOwnID};
  me.nick = "me";
  UserFields left{kOwnID + 1, 0, 1, US_SIT};
  left.nick = "robot-1";
  UserFields right{kOwnID + 2, 0, 2, US_SIT};
  right.nick = "robot-2";
  ScriptLogon(peer, 4, 3, me, {left, right}, {false, false, true, false});
  peer.Expect(MDM_GR_USER, SUB_GR_USER_SIT_REQ);
  peer.WaitRelease();  // the test looks at the table map first
  peer.Send(MDM_GR_USER, SUB_GR_USER_STATUS, UserStatus(kOwnID, 0, 0, US_SIT));
  peer.Expect(MAIN_FRAME, SUB_FRAME_OPTION);
  peer.Send(MAIN_FRAME, SUB_FRAME_STATUS, Bytes{char(GAME_STATUS_FREE), 0});
  peer.Send(MAIN_FRAME, SUB_FRAME_SCENE, Raw(CMD_S_SceneFree{}));
  int relayedEnds = 0;
  std::atomic<int> requests{0};
  peer.Call([&](netpeer::PeerConnection& c, std::string& why) {
    CVirtualTableClock clock;
    std::unique_ptr<CTableFrameSink> table = CTableFrameSink::create(&clock);
    CRandom48 random;
    random.Seed(7);
    table->SetRandom(random);
    RelaySeat relay(c);
    std::unique_ptr<CAndroidUserItemSink> robots[2];
    for (WORD i = 0; i < 2; ++i) {
      robots[i] = CAndroidUserItemSink::create(&clock);
      robots[i]->SetMeChairID(i + 1);
      robots[i]->SetTableFrameSink(table.get());
    }
    table->SetGameClient(&relay);
    table->SetGameAndroid(robots[0].get(), robots[1].get());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool closed = false;
    while (!closed && std::chrono::steady_clock::now() < deadline) {
      netpeer::PeerFrame f;
      const auto r = c.ReadFrame(f, 2);
      if (r == netpeer::PeerConnection::ReadResult::Closed) {
        closed = true;
      } else if (r == netpeer::PeerConnection::ReadResult::Frame) {
        ++requests;
        if (f.main == MAIN_GAME) {
          table->OnReceiveMessage(0, f.sub, f.payload.data(), static_cast<WORD>(f.payload.size()));
        } else if (f.main == MAIN_FRAME && f.sub == SUB_FRAME_READY) {
          table->OnReceiveMessage(0, SUB_C_START, nullptr, 0);
        }
      }
      // The robots' pauses pass quickly: a tenth of a second of the table's time a turn.
      clock.Advance(0.1);
    }
    table->SetGameClient(nullptr);
    table->SetGameAndroid(nullptr, nullptr);
    relayedEnds = relay.ends;
    if (!closed) why = "the client did not leave";
    return closed;
  });
  peer.Start();
  ddztest::Screenshot shot(*this);
  OpenRoom(peer);
  ASSERT_TRUE(PumpUntil([&] { return peer.Received().size() >= 3; })) << peer.Errors();
  frames(2);

  // The table map: the player placed at once on the chosen chair, table 2 playing.
  CTableMapLayer* map = room->GetTableMap();
  ASSERT_NE(map, nullptr);
  EXPECT_TRUE(map->isVisible());
  EXPECT_EQ(map->GetBuiltTables(), 4);
  EXPECT_EQ(map->GetChairLabel(0, 1)->getString(), "robot-1");
  EXPECT_TRUE(map->GetPlayMark(2)->isVisible());
  EXPECT_FALSE(map->GetPlayMark(0)->isVisible());
  EXPECT_EQ(dynamic_cast<engine::Sprite*>(map->GetChairNode(0, 0))->pictureName(),
            "Room/chair_own.png");
  shot.Save("room_table_map.png");
  peer.Release();

  // Seated: the game client starts and shows the free scene; the player starts.
  ASSERT_TRUE(PumpUntil([&] { return room->IsClientStarted(); })) << peer.Errors();
  CGameClientDlg* dlg = room->GetGameClientDlg();
  CGameClientView* view = dlg->GetView();
  // The free scene shows the start button; the player presses it.
  engine::MenuItem* start = view->GetButton(CGameClientView::kBtnStart);
  ASSERT_TRUE(PumpUntil([&] { return OnScreen(start) && start->isVisible(); })) << peer.Errors();
  EXPECT_EQ(room->GetClientKernel()->GetMeChairID(), 0);
  Tap(start);
  ASSERT_TRUE(PumpUntil([&] { return view->GetHandControl(1)->getCardCount() > 0; }, 10))
      << peer.Errors();
  dlg->OnTrustee(true);
  bool pictured = false;
  const bool ended = PumpUntil(
      [&] {
        if (!pictured && dlg->GetModel().GetGameStatus() == GAME_STATUS_PLAY) {
          shot.Save("room_online_game.png");
          pictured = true;
        }
        return view->GetGameEndView() != nullptr && view->GetGameEndView()->isVisible();
      },
      60);
  ASSERT_TRUE(ended) << peer.Errors();
  EXPECT_EQ(dlg->GetModel().GetGameStatus(), GAME_STATUS_FREE);

  // Leaving: the room stands up and opens the room list.
  room = nullptr;
  dlg->OnCloseGame(false);
  frames(2);
  EXPECT_EQ(director->getRunningScene()->getTag(), kRoomListMark);
  ASSERT_TRUE(peer.Finish(20000)) << peer.Errors();
  EXPECT_EQ(relayedEnds, 1);
}

}  // namespace
