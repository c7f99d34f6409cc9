// The room session against a scripted room server on the loopback peer: the network line's
// address, the room logon with its replies and errors, automatic seating with both searches,
// the users' status transitions on the table map, system messages, invitations, sit
// failures, reconnection into a running game, and records that break the rules.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/GameClientView.h"
#include "focus/Focus.h"
#include "hall/RoomView.h"
#include "shell/MyMessageBox.h"
#include "shell/TextEncoding.h"
#include "tests/hall/RoomFixture.h"
#include "texts/BuiltinTexts.h"

namespace {

using namespace roomtest;

MyMessageBox* BoxOf(engine::Node* room, int tag) {
  return dynamic_cast<MyMessageBox*>(room->getChildByTag(tag));
}

class RoomView : public RoomTest {};

TEST_F(RoomView, NetworkLineChoosesTheAddress) {
  struct Case {
    uint16_t line;
    uint32_t addr, addrEx, expected;
  } cases[] = {{1, 11, 22, 11}, {1, 0, 22, 22}, {3, 11, 22, 11},
               {2, 11, 22, 22}, {2, 11, 0, 11}, {4, 11, 22, 0}};
  for (const Case& c : cases) {
    g_GlobalUnits.m_wNetworkType = c.line;
    const uint16_t id = AddRoom(1, c.addr, c.addrEx);
    OpenRoomID(id);
    frames(1);
    EXPECT_EQ(room->GetConnectAddr(), c.expected) << c.line << " " << c.addr << " " << c.addrEx;
    EXPECT_EQ(room->GetRoomItem()->GetItemInfo().wServerID, id);
    TCPSocketClose();
  }
  // A room that is not in the list is not connected; the screen stays.
  OpenRoomID(60000);
  frames(1);
  EXPECT_EQ(room->GetRoomItem(), nullptr);
  EXPECT_FALSE(TCPSocketIsConnected());
  EXPECT_EQ(room->GetRoomState(), CRoomView::kStateConnecting);
}

TEST_F(RoomView, LogonSendsTheUserAndTheDigestAndAutoSeatsOnAPartlyTakenTable) {
  // Three chairs a table: table 0 empty, table 1 with one user, table 2 playing.
  netpeer::ScriptedPeer peer;
  UserFields me{kOwnID};
  me.nick = "me";
  UserFields other{2, 1, 0, US_SIT};
  other.nick = "other";
  ScriptLogon(peer, 3, 3, me, {other}, {false, false, true});
  peer.Expect(MDM_GR_USER, SUB_GR_USER_SIT_REQ);
  peer.Start();
  OpenRoom(peer);
  ASSERT_TRUE(PumpUntil([&] { return peer.IsDone(); })) << peer.Errors();
  ASSERT_TRUE(peer.Finish()) << peer.Errors();
  const std::vector<netpeer::PeerFrame> got = peer.Received();
  ASSERT_EQ(got.size(), 3u);
  // The room logon: 8 zero bytes, the user id, the digest text, 3 zeros, the device item.
  const netpeer::Bytes& logon = got[0].payload;
  ASSERT_EQ(logon.size(), 68u);
  EXPECT_EQ(logon.substr(0, 8), std::string(8, '\0'));
  uint32_t id = 0;
  std::memcpy(&id, logon.data() + 8, 4);
  EXPECT_EQ(id, kOwnID);
  EXPECT_EQ(logon.substr(12, 33), std::string("790301370c0db8df234dcd976d24bae3") + '\0');
  EXPECT_EQ(logon[48], 16);
  EXPECT_EQ(static_cast<uint8_t>(logon[50]), 1000 & 0xFF);
  EXPECT_EQ(got[1].payload.size(), 56u);
  EXPECT_EQ(got[1].payload.substr(20, 7), std::string("pw-123") + '\0');
  // The partly taken table, its highest free chair; no password.
  ASSERT_EQ(got[2].payload.size(), 5u);
  const CMD_GR_UserSitReq sit = SitOf(got[2]);
  EXPECT_EQ(sit.wTableID, 1);
  EXPECT_EQ(sit.wChairID, 2);
  EXPECT_EQ(room->GetRoomState(), CRoomView::kStateReady);
  EXPECT_EQ(room->GetAskedTable(), 1);
  EXPECT_EQ(room->GetAskedChair(), 2);
  // Placed at once while the server answers.
  EXPECT_EQ(room->GetTableFrame().GetUserInfo(1, 2), room->GetOwnUserItem());
  EXPECT_EQ(room->GetTableFrame().GetUserInfo(1, 0)->GetUserID(), 2u);
}

TEST_F(RoomView, EmptyTablesAreTakenOnlyByTheSecondSearch) {
  struct Case {
    const char* name;
    std::vector<UserFields> others;
    std::vector<bool> playing;
    uint16_t table, chair;
  } cases[] = {
      {"all empty: the second search from table 0", {}, {false, false, false}, 0, 2},
      {"a full and a playing table: the empty one",
       {{2, 0, 0, US_SIT}, {3, 0, 1, US_SIT}, {4, 0, 2, US_SIT}},
       {false, true, false},
       2,
       2},
      {"one free chair is partly taken",
       {{2, 2, 0, US_SIT}, {3, 2, 2, US_SIT}},
       {false, false, false},
       2,
       1},
  };
  for (const Case& c : cases) {
    netpeer::ScriptedPeer peer;
    ScriptLogon(peer, 3, 3, UserFields{kOwnID}, c.others, c.playing);
    peer.Expect(MDM_GR_USER, SUB_GR_USER_SIT_REQ);
    peer.Start();
    OpenRoom(peer);
    ASSERT_TRUE(PumpUntil([&] { return peer.IsDone(); })) << c.name << peer.Errors();
    ASSERT_TRUE(peer.Finish()) << c.name << peer.Errors();
    const CMD_GR_UserSitReq sit = SitOf(peer.Received().back());
    EXPECT_EQ(sit.wTableID, c.table) << c.name;
    EXPECT_EQ(sit.wChairID, c.chair) << c.name;
    room = nullptr;
    StopDirector();
    TCPSocketClose();
  }
}

TEST_F(RoomView, LogonErrorsShowTheServersTextAndTheirExtraBox) {
  struct Case {
    int32_t code;
    const char* extra;
  } cases[] = {{251, txt::ROOM_ERR_PENALTY}, {252, txt::ROOM_ERR_TOO_SOON}, {7, nullptr}};
  for (const Case& c : cases) {
    netpeer::ScriptedPeer peer;
    peer.Accept().Expect(MDM_GR_LOGON, SUB_GR_LOGON_USERID);
    peer.Send(MDM_GR_LOGON_REPLY, SUB_GR_LOGON_ERROR, LogonError(c.code, "bad"));
    peer.ExpectClosed();
    peer.Start();
    OpenRoom(peer);
    ASSERT_TRUE(PumpUntil([&] { return room->GetRoomState() == CRoomView::kStateClosed; }));
    EXPECT_TRUE(peer.Finish()) << peer.Errors();
    MyMessageBox* error = BoxOf(room, CRoomView::kTagErrorBox);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->getZOrder(), CRoomView::kErrorBoxZOrder);
    EXPECT_EQ(error->GetText(), "bad");
    MyMessageBox* extra = BoxOf(room, CRoomView::kTagExtraBox);
    if (c.extra == nullptr) {
      EXPECT_EQ(extra, nullptr);
    } else {
      ASSERT_NE(extra, nullptr) << c.code;
      EXPECT_EQ(extra->GetText(), GbToDisplay(c.extra));
      EXPECT_EQ(extra->getZOrder(), CRoomView::kBoxZOrder);
    }
    room = nullptr;
    StopDirector();
  }
}

// A room logged on and ready, the player not seated (a queue room with nothing free makes
// the automatic search fail quietly enough for the cases below).
class RoomReady : public RoomTest {
 protected:
  void Ready(uint16_t tables, uint16_t chairs, const std::vector<UserFields>& others,
             const std::vector<bool>& playing, bool bAnonymous = false) {
    ScriptLogon(peer, tables, chairs, UserFields{kOwnID}, others, playing, bAnonymous);
    peer.Call([this](netpeer::PeerConnection& c, std::string& why) {
      // Everything after the logon is collected until the test lets the script end.
      netpeer::PeerFrame f;
      while (!stop) {
        auto r = c.ReadFrame(f, 20);
        if (r == netpeer::PeerConnection::ReadResult::Frame) {
          std::lock_guard<std::mutex> lock(mutex);
          later.push_back(f);
        } else if (r == netpeer::PeerConnection::ReadResult::Closed) {
          break;
        }
      }
      (void)why;
      return true;
    });
    peer.Start();
    OpenRoom(peer);
    ASSERT_TRUE(WaitState(CRoomView::kStateReady));
    frames(2);
  }
  void TearDown() override {
    stop = true;
    peer.Finish();
    RoomTest::TearDown();
  }
  // Frames the room sent after its logon, once `n` of them arrived (false when they did not).
  bool WaitSent(size_t n) {
    return PumpUntil([&] {
      std::lock_guard<std::mutex> lock(mutex);
      return later.size() >= n;
    });
  }
  std::vector<netpeer::PeerFrame> Later() {
    std::lock_guard<std::mutex> lock(mutex);
    return later;
  }
  IUserItem* Item(uint32_t id) { return room->GetUserManager().SearchUserByUserID(id); }

  netpeer::ScriptedPeer peer;
  std::atomic<bool> stop{false};
  std::mutex mutex;
  std::vector<netpeer::PeerFrame> later;
};

TEST_F(RoomReady, StatusTransitionsMoveUsersOnTheMap) {
  // All three tables of two chairs are full: the automatic search finds nothing.
  Ready(3, 2,
        {{2, 0, 0, US_SIT},
         {3, 0, 1, US_SIT},
         {4, 1, 0, US_SIT},
         {5, 1, 1, US_SIT},
         {6, 2, 0, US_SIT},
         {7, 2, 1, US_SIT},
         {8}},
        {false, false, false});
  CTableFrame& map = room->GetTableFrame();
  struct Case {
    const char* name;
    uint32_t user;
    uint16_t table, chair;
    uint8_t status;
    // Expected afterwards: who sits at (checkTable, checkChair), and whether the user is in.
    uint16_t checkTable, checkChair;
    uint32_t sitter;  // 0: free
    bool present;
  } cases[] = {
      {"come to the room only: not on the map", 8, 0xFFFF, 0xFFFF, US_FREE, 0, 0, 2, true},
      {"stand up frees the chair", 2, 0xFFFF, 0xFFFF, US_FREE, 0, 0, 0, true},
      {"sit down takes it", 8, 0, 0, US_SIT, 0, 0, 8, true},
      {"play keeps the seat", 8, 0, 0, US_PLAY, 0, 0, 8, true},
      {"look on is not drawn", 2, 1, 0, US_LOOKON, 1, 0, 4, true},
      {"a move frees the old chair", 3, 1, 0, US_SIT, 0, 1, 0, true},
      {"the new chair holds the mover", 3, 1, 0, US_SIT, 1, 0, 3, true},
      {"leaving the room frees it and deletes the user", 3, 0xFFFF, 0xFFFF, US_NULL, 1, 0, 0,
       false},
      // A seat outside the room changes nothing: the user stays where it was.
      {"a table outside the room", 5, 9, 0, US_PLAY, 1, 1, 5, true},
      {"a chair outside the table", 6, 2, 5, US_PLAY, 2, 0, 6, true},
      {"an unknown user changes nothing", 99, 2, 0, US_SIT, 2, 0, 6, false},
  };
  for (const Case& c : cases) {
    Feed(MDM_GR_USER, SUB_GR_USER_STATUS, UserStatus(c.user, c.table, c.chair, c.status));
    IUserItem* at = map.GetUserInfo(c.checkTable, c.checkChair);
    EXPECT_EQ(at ? at->GetUserID() : 0u, c.sitter) << c.name;
    EXPECT_EQ(Item(c.user) != nullptr, c.present) << c.name;
    if (c.present && c.table != 9 && c.chair != 5) {
      EXPECT_EQ(Item(c.user)->GetUserData()->cbUserStatus, c.status) << c.name;
    }
  }
  EXPECT_EQ(room->GetUserManager().GetUserCount(), 7);
  // The map and the users agree: every item on the map is an active user at that seat.
  for (unsigned short t = 0; t < map.GetTableCount(); ++t) {
    for (unsigned short ch = 0; ch < map.GetChairCount(); ++ch) {
      if (IUserItem* pItem = map.GetUserInfo(t, ch)) {
        EXPECT_TRUE(pItem->IsActive());
        EXPECT_EQ(pItem->GetUserData()->wTableID, t);
        EXPECT_EQ(pItem->GetUserData()->wChairID, ch);
      }
    }
  }
  // A table that starts playing makes its seated users play; status 6 stays.
  Feed(MDM_GR_USER, SUB_GR_USER_STATUS, UserStatus(7, 2, 1, 6));
  Feed(MDM_GR_STATUS, SUB_GR_TABLE_STATUS, TableStatus(2, true));
  EXPECT_EQ(Item(6)->GetUserData()->cbUserStatus, US_PLAY);
  EXPECT_EQ(Item(7)->GetUserData()->cbUserStatus, 6);
  EXPECT_TRUE(map.QueryPlayFlag(2));
  // A table id equal to the table count is ignored.
  Feed(MDM_GR_STATUS, SUB_GR_TABLE_STATUS, TableStatus(3, true));
  EXPECT_EQ(map.GetTableArrayPtr(3), nullptr);
}

TEST_F(RoomReady, OwnSeatStartsTheGameClientWithTheTableUsers) {
  Ready(2, 3, {{2, 0, 0, US_SIT}, {3, 0, 1, US_LOOKON}, {4, 1, 0, US_SIT}}, {false, false});
  ASSERT_TRUE(WaitSent(1));  // the automatic sit request
  EXPECT_EQ(SitOf(Later()[0]).wTableID, 0);
  EXPECT_EQ(SitOf(Later()[0]).wChairID, 2);
  EXPECT_FALSE(room->IsClientStarted());
  Feed(MDM_GR_USER, SUB_GR_USER_STATUS, UserStatus(kOwnID, 0, 2, US_SIT));
  EXPECT_TRUE(room->IsClientStarted());
  EXPECT_EQ(room->GetAskedTable(), 0xFFFF);
  CClientKernel* kernel = room->GetClientKernel();
  EXPECT_EQ(kernel->GetMeChairID(), 2);
  EXPECT_EQ(kernel->GetChairCount(), 3);
  ASSERT_NE(kernel->GetUserInfo(0), nullptr);
  EXPECT_EQ(kernel->GetUserInfo(0)->dwUserID, 2u);
  EXPECT_EQ(kernel->GetLookonCount(), 1);
  EXPECT_EQ(kernel->SearchUserItem(4), nullptr);  // another table
  EXPECT_FALSE(room->GetTableMap()->isVisible());
  // The kernel's ready answer went to the server: the frame option.
  ASSERT_TRUE(WaitSent(2));
  EXPECT_EQ(Later()[1].main, MAIN_FRAME);
  EXPECT_EQ(Later()[1].sub, SUB_FRAME_OPTION);
  // A newcomer at the table reaches the kernel; the table's start reaches the players.
  Feed(MDM_GR_USER, SUB_GR_USER_STATUS, UserStatus(4, 0, 1, US_SIT));
  EXPECT_NE(kernel->SearchUserItem(4), nullptr);
  Feed(MDM_GR_STATUS, SUB_GR_TABLE_STATUS, TableStatus(0, true));
  EXPECT_EQ(kernel->GetMeUserInfo()->cbUserStatus, US_PLAY);
}

TEST_F(RoomReady, ScoresRightsAndMemberOrdersReachTheirRecords) {
  Ready(2, 3, {{2, 0, 0, US_SIT}, {3, 1, 0, US_SIT}}, {false, false});
  ASSERT_TRUE(WaitSent(1));
  Feed(MDM_GR_USER, SUB_GR_USER_STATUS, UserStatus(kOwnID, 0, 2, US_SIT));
  ASSERT_TRUE(room->IsClientStarted());
  const auto score = [](uint32_t id, int32_t gold, int32_t bank, int32_t coupon) {
    CMD_GR_UserScore s{};
    s.lScoreWord = 77;
    s.dwUserID = id;
    s.lCoupon[0] = coupon;
    s.UserScore.lScore = 5;
    s.UserScore.lGold = gold;
    s.UserScore.lBankGold = bank;
    s.UserScore.lGameCount[0] = 3;
    s.UserScore.lCoupon[0] = 999;  // not read
    s.lCardScore = 12;
    return Raw(s);
  };
  Feed(MDM_GR_USER, SUB_GR_USER_SCORE, score(kOwnID, 4000, 600, 8));
  const tagGlobalUserData& user = g_GlobalUnits.m_GlobalUserData;
  EXPECT_EQ(user.lGold, 4000);
  EXPECT_EQ(user.lBankGold, 600);
  EXPECT_EQ(user.lCoupon[0], 8);
  const tagUserData* own = Item(kOwnID)->GetUserData();
  EXPECT_EQ(own->lScoreWord, 77);
  EXPECT_EQ(own->lCardScore, 12);
  EXPECT_EQ(own->lGameCount[0], 3);
  // A user at the player's table: the game client's record follows; another table's not.
  Feed(MDM_GR_USER, SUB_GR_USER_SCORE, score(2, 2500, 0, 0));
  EXPECT_EQ(room->GetClientKernel()->SearchUserItem(2)->lGold, 2500);
  Feed(MDM_GR_USER, SUB_GR_USER_SCORE, score(3, 100, 0, 0));
  EXPECT_EQ(Item(3)->GetUserData()->lGold, 100);
  EXPECT_EQ(user.lGold, 4000);
  Feed(MDM_GR_USER, SUB_GR_USER_SCORE, score(99, 1, 1, 1));  // unknown: nothing
  // Rights and member orders.
  Feed(MDM_GR_USER, SUB_GR_USER_RIGHT, Raw(CMD_GR_UserRight{3, 0x40}));
  EXPECT_EQ(Item(3)->GetUserData()->dwReserved3, 0x40u);
  CMD_GR_MemberOrder order{};
  order.dwUserID = kOwnID;
  order.cbMemberOrder = 4;
  Feed(MDM_GR_USER, SUB_GR_MEMBER_ORDER, Raw(order));
  EXPECT_EQ(user.cbMemberOrder, 4);
  EXPECT_EQ(room->GetClientKernel()->GetMeUserInfo()->cbMemberOrder, 4);
}

TEST_F(RoomReady, AnonymousRoomsTakeScoresOnlyForThePlayer) {
  Ready(2, 3, {{2, 0, 0, US_SIT}}, {false, false}, true);
  ASSERT_TRUE(room->IsAnonymous());
  // An anonymous room lets the server choose: the sit request names no seat.
  ASSERT_TRUE(WaitSent(1));
  EXPECT_EQ(SitOf(Later()[0]).wTableID, 0xFFFF);
  EXPECT_EQ(SitOf(Later()[0]).wChairID, 0xFFFF);
  CMD_GR_UserScore s{};
  s.dwUserID = 2;
  s.UserScore.lGold = 5000;
  Feed(MDM_GR_USER, SUB_GR_USER_SCORE, Raw(s));
  EXPECT_EQ(Item(2)->GetUserData()->lGold, 0);
  s.dwUserID = kOwnID;
  Feed(MDM_GR_USER, SUB_GR_USER_SCORE, Raw(s));
  EXPECT_EQ(Item(kOwnID)->GetUserData()->lGold, 5000);
}

TEST_F(RoomReady, SystemMessagesFollowTheirRules) {
  Ready(1, 3, {{2, 0, 0, US_SIT}, {3, 0, 1, US_SIT, 1}}, {false});
  // The automatic search put the player at the last chair: nothing more interferes.
  struct Case {
    const char* name;
    Bytes body;
    uint16_t sub;
    std::string shown;  // UTF-8; empty: no box
  } cases[] = {
      {"index 200 is outside both tables", MessageIndex(0, SMT_EJECT, 200), SUB_GR_MESSAGE_INDEX,
       ""},
      // Entry 205 - 200 of the second part.
      {"index 205 of the second part", MessageIndex(0, SMT_EJECT, 205), SUB_GR_MESSAGE_INDEX,
       "购买失败，您游戏银行内的金币不够，是否进行充值？"},
      {"index 207 of the second part", MessageIndex(0, SMT_EJECT, 207), SUB_GR_MESSAGE_INDEX,
       "购买失败，道具加载错误！"},
      {"index 227 is past the second part", MessageIndex(0, SMT_EJECT, 227), SUB_GR_MESSAGE_INDEX,
       ""},
      {"without display flags nothing shows", MessageIndex(0, 0, 205), SUB_GR_MESSAGE_INDEX, ""},
      {"a sender of admin level 1 is dropped", MessageIndex(3, SMT_EJECT, 205),
       SUB_GR_MESSAGE_INDEX, ""},
      {"an unknown sender is dropped", MessageIndex(77, SMT_EJECT, 205), SUB_GR_MESSAGE_INDEX, ""},
      {"an official account speaks", MessageIndex(10001, SMT_GLOBAL, 3), SUB_GR_MESSAGE_INDEX,
       "本房间底分设置为：5"},
      {"a room user of level 0 speaks", MessageIndex(2, SMT_GLOBAL, 3), SUB_GR_MESSAGE_INDEX,
       "本房间底分设置为：5"},
      {"format 14 with two parameters", MessageFormat(0, SMT_EJECT, 14, 2, 300, 7, 0),
       SUB_GR_MESSAGE_FORMAT,
       "恭喜您得到了新手礼包，获得了【300】金币【7】奖券，金币及奖券已经发放到您的身上。"},
      {"missing parameters print 0", MessageFormat(0, SMT_EJECT, 2, 1, 5000, 9, 9),
       SUB_GR_MESSAGE_FORMAT,
       "本房间入桌要求为【5000】金币，游戏底注为【0】，输分封顶为【0】金币。"},
      {"a format index outside the table prints nothing",
       MessageFormat(0, SMT_EJECT, 25, 1, 1, 1, 1), SUB_GR_MESSAGE_FORMAT, ""},
      {"a parameter count of 4 prints nothing", MessageFormat(0, SMT_EJECT, 5, 4, 1, 1, 1),
       SUB_GR_MESSAGE_FORMAT, ""},
      {"a text message", MessageText(0, SMT_EJECT, "hello Velmora"), SUB_GR_MESSAGE, "hello "},
      {"the info flag only for known texts", MessageText(0, SMT_INFO, "plain"), SUB_GR_MESSAGE, ""},
  };
  for (const Case& c : cases) {
    MyMessageBox::GlobleHide();
    if (engine::Node* old = room->getChildByTag(CRoomView::kTagBox)) room->removeChild(old);
    Feed(MDM_GR_SYSTEM, c.sub, c.body);
    MyMessageBox* box = BoxOf(room, CRoomView::kTagBox);
    if (c.shown.empty()) {
      EXPECT_EQ(box, nullptr) << c.name;
    } else {
      ASSERT_NE(box, nullptr) << c.name;
      EXPECT_EQ(box->GetText(), c.shown) << c.name;
    }
  }
  // Too few coins with reason 3: the phrase alone and 1000 coins more.
  g_GlobalUnits.m_GlobalUserData.lGold = 50;
  if (engine::Node* old = room->getChildByTag(CRoomView::kTagBox)) room->removeChild(old);
  Feed(MDM_GR_SYSTEM, SUB_GR_MESSAGE_FORMAT, MessageFormat(0, SMT_INFO, 24, 2, 100, 3, 0));
  ASSERT_NE(BoxOf(room, CRoomView::kTagBox), nullptr);
  EXPECT_EQ(BoxOf(room, CRoomView::kTagBox)->GetText(), "您的金币太少，不能进入本房间");
  EXPECT_EQ(g_GlobalUnits.m_GlobalUserData.lGold, 1050);
}

TEST_F(RoomReady, InvitationsToPlayingTablesGoUnanswered) {
  Ready(2, 3, {{2, 0, 0, US_SIT}, {3, 1, 0, US_SIT}, {4}}, {true, false});
  ASSERT_TRUE(WaitSent(1));  // the automatic sit request
  const auto invite = [](uint16_t table, uint32_t inviter) {
    CMD_GR_UserInvite i{};
    i.wTableID = table;
    i.dwUserID = inviter;
    return Raw(i);
  };
  Feed(MDM_GR_USER, SUB_GR_USER_INVITE, invite(0, 2));                // playing
  Feed(MDM_GR_USER, SUB_GR_USER_INVITE, invite(1, 4));                // inviter at no table
  Feed(MDM_GR_USER, SUB_GR_USER_INVITE, invite(5, 3));                // no such table
  Feed(MDM_GR_USER, SUB_GR_USER_INVITE, invite(1, 3).substr(0, 11));  // short
  Feed(MDM_GR_USER, SUB_GR_USER_INVITE, invite(1, 3));                // answered
  ASSERT_TRUE(WaitSent(2));
  frames(5);
  const auto sent = Later();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].sub, SUB_GR_USER_INVITE_REP);
  CMD_GR_UserInviteRep rep{};
  ASSERT_EQ(sent[1].payload.size(), sizeof(rep));
  std::memcpy(&rep, sent[1].payload.data(), sizeof(rep));
  EXPECT_EQ(rep.dwInviterID, 3u);
  EXPECT_EQ(rep.dwUserID, kOwnID);
  EXPECT_EQ(rep.cbAccept, 1);
}

TEST_F(RoomReady, ASitFailureClearsTheRequestAndTheChair) {
  Ready(2, 3, {{2, 1, 0, US_SIT}}, {false, false});
  ASSERT_TRUE(WaitSent(1));
  EXPECT_EQ(room->GetAskedTable(), 1);
  EXPECT_EQ(room->GetTableFrame().GetUserInfo(1, 2), room->GetOwnUserItem());
  // While the request waits, another is refused with a word.
  EXPECT_FALSE(room->CanSitDownTable(0, 0, false, true));
  ASSERT_NE(BoxOf(room, CRoomView::kTagBox), nullptr);
  EXPECT_EQ(BoxOf(room, CRoomView::kTagBox)->GetText(), GbToDisplay(txt::ROOM_REQUEST_WAIT));
  Feed(MDM_GR_USER, SUB_GR_SIT_FAILED, "");
  EXPECT_EQ(room->GetAskedTable(), 0xFFFF);
  EXPECT_EQ(room->GetAskedChair(), 0xFFFF);
  EXPECT_EQ(room->GetTableFrame().GetUserInfo(1, 2), nullptr);
  // The player may try again: a chosen chair sends a new request.
  room->PerformSitDownAction(0, 1);
  ASSERT_TRUE(WaitSent(2));
  EXPECT_EQ(SitOf(Later()[1]).wTableID, 0);
  EXPECT_EQ(SitOf(Later()[1]).wChairID, 1);
}

TEST_F(RoomReady, RecordsThatBreakTheRulesChangeNothing) {
  Ready(2, 3, {{2, 1, 0, US_SIT}}, {false, false});
  CTableFrame& map = room->GetTableFrame();
  const Bytes come = UserCome(UserFields{9, 0, 0, US_SIT});
  struct Case {
    const char* name;
    uint16_t main, sub;
    Bytes body;
  } cases[] = {
      {"user come of 331 bytes", MDM_GR_USER, SUB_GR_USER_COME, come.substr(0, 331)},
      {"status of 11 bytes", MDM_GR_USER, SUB_GR_USER_STATUS,
       UserStatus(2, 0, 0, US_SIT).substr(0, 11)},
      {"score of 87 bytes", MDM_GR_USER, SUB_GR_USER_SCORE, Bytes(87, '\x01')},
      {"right of 9 bytes", MDM_GR_USER, SUB_GR_USER_RIGHT, Bytes(9, '\x02')},
      {"member order of 7 bytes", MDM_GR_USER, SUB_GR_MEMBER_ORDER, Bytes(7, '\x02')},
      {"table info of 37 bytes", MDM_GR_STATUS, SUB_GR_TABLE_INFO, TableInfo({true, true}) + '\0'},
      {"table status of 7 bytes", MDM_GR_STATUS, SUB_GR_TABLE_STATUS,
       TableStatus(0, true).substr(0, 7)},
      {"table status past the tables", MDM_GR_STATUS, SUB_GR_TABLE_STATUS, TableStatus(2, true)},
      {"room information of 17 bytes", MDM_GR_INFO, SUB_GR_SERVER_INFO,
       ServerInfo(9, 9).substr(0, 17)},
      {"online counts of 9 bytes", MDM_GR_SERVER_INFO, SUB_GR_ONLINE_COUNT, Bytes(9, '\x05')},
      {"a game message above 8176 bytes", MAIN_GAME, 100, Bytes(8177, '\0')},
      {"a text message without its text", MDM_GR_SYSTEM, SUB_GR_MESSAGE, Bytes(7, '\0')},
  };
  for (const Case& c : cases) {
    Feed(c.main, c.sub, c.body);
    EXPECT_EQ(room->GetUserManager().GetUserCount(), 2) << c.name;
    EXPECT_EQ(map.GetTableCount(), 2) << c.name;
    EXPECT_FALSE(map.QueryPlayFlag(0)) << c.name;
    EXPECT_FALSE(map.QueryPlayFlag(1)) << c.name;
    EXPECT_EQ(map.GetUserInfo(1, 0), Item(2)) << c.name;
    EXPECT_EQ(Item(2)->GetUserData()->cbUserStatus, US_SIT) << c.name;
  }
  // A text message whose length runs past the record shows only what it holds.
  CMD_GR_Message head{};
  head.Head.wMessageType = SMT_EJECT;
  head.wMessageLength = 500;
  Feed(MDM_GR_SYSTEM, SUB_GR_MESSAGE, Raw(head) + "abc");
  ASSERT_NE(BoxOf(room, CRoomView::kTagBox), nullptr);
  EXPECT_EQ(BoxOf(room, CRoomView::kTagBox)->GetText(), "abc");
}

TEST_F(RoomReady, TheRemoteWalksTheChairsAndEnterSitsDown) {
  // Five tables of three chairs: four in the first row, one below.
  Ready(5, 3, {{2, 0, 1, US_SIT}}, {false, false, false, false, false});
  ASSERT_TRUE(WaitSent(1));  // the automatic request, refused below
  Feed(MDM_GR_USER, SUB_GR_SIT_FAILED, "");
  frames(1);
  CTableMapLayer* map = room->GetTableMap();
  ASSERT_TRUE(map->IsFocusActive());
  const auto current = [] {
    tagFocusItme* item = CFocusMain::GetInstance()->GetFocusItem();
    return item != nullptr ? item->nID : -1;
  };
  EXPECT_EQ(current(), CTableMapLayer::ItemOf(0, 0));
  struct Case {
    engine::KeyCode key;
    unsigned short table, chair;
  } walk[] = {
      {engine::KeyCode::Right, 0, 1}, {engine::KeyCode::Right, 0, 2},
      {engine::KeyCode::Right, 1, 0},  // on to the next table
      {engine::KeyCode::Up, 1, 0},     // the top row stays
      {engine::KeyCode::Left, 0, 2},  {engine::KeyCode::Down, 4, 2},
      {engine::KeyCode::Right, 4, 2},  // the last chair of the last table
      {engine::KeyCode::Up, 0, 2},
  };
  for (const Case& c : walk) {
    Key(c.key);
    EXPECT_EQ(current(), CTableMapLayer::ItemOf(c.table, c.chair)) << c.table << "/" << c.chair;
  }
  // The icon points at the chosen chair; enter asks for it.
  EXPECT_TRUE(room->getChildByTag(CRoomView::kTagTableMap)
                  ->getChildByTag(CTableMapLayer::kTagFocusIcon)
                  ->isVisible());
  Key(engine::KeyCode::Enter);
  ASSERT_TRUE(WaitSent(2));
  EXPECT_EQ(SitOf(Later()[1]).wTableID, 0);
  EXPECT_EQ(SitOf(Later()[1]).wChairID, 2);
  // A touch on a chair asks for it too, once the first request is answered.
  Feed(MDM_GR_USER, SUB_GR_SIT_FAILED, "");
  frames(1);
  Tap(map->GetChairNode(3, 1));
  ASSERT_TRUE(WaitSent(3));
  EXPECT_EQ(SitOf(Later()[2]).wTableID, 3);
  EXPECT_EQ(SitOf(Later()[2]).wChairID, 1);
  // Back on the map leaves the room for the room list.
  Feed(MDM_GR_USER, SUB_GR_SIT_FAILED, "");
  room = nullptr;
  Key(engine::KeyCode::Back);
  frames(2);
  EXPECT_EQ(director->getRunningScene()->getTag(), kRoomListMark);
}

TEST_F(RoomView, ASilentRoomServerRunsIntoTheRequestTimeout) {
  tagDeploymentConfig config = GetDeploymentConfig();
  config.dwRequestTimeout = 2;
  SetDeploymentConfig(config);
  netpeer::ScriptedPeer peer;
  peer.Accept().Expect(MDM_GR_LOGON, SUB_GR_LOGON_USERID).ExpectClosed();
  peer.Start();
  OpenRoom(peer);
  frames(3);  // the logon goes out; the wait counts the frames' time from there
  AdvanceSeconds(1.5);
  EXPECT_TRUE(TCPSocketIsConnected());
  AdvanceSeconds(1.0);
  EXPECT_FALSE(TCPSocketIsConnected());
  EXPECT_NE(director->getRunningScene()->getChildByTag(IServiceLink::kTagTimeoutBox), nullptr);
  EXPECT_TRUE(peer.Finish()) << peer.Errors();
}

TEST_F(RoomView, NamesShowOnTheMapOnlyAtTablesOfUpToEightChairs) {
  struct Case {
    uint16_t chairs;
    std::string shown;
  } cases[] = {{3, "two"}, {8, "two"}, {9, ""}};
  for (const Case& c : cases) {
    netpeer::ScriptedPeer peer;
    UserFields two{2, 1, 0, US_SIT};
    two.nick = "two";
    ScriptLogon(peer, 2, c.chairs, UserFields{kOwnID}, {two}, {});
    peer.Expect(MDM_GR_USER, SUB_GR_USER_SIT_REQ);
    peer.Start();
    OpenRoom(peer);
    ASSERT_TRUE(PumpUntil([&] { return peer.IsDone(); })) << peer.Errors();
    frames(2);
    EXPECT_TRUE(peer.Finish()) << peer.Errors();
    ASSERT_NE(room->GetTableMap()->GetChairLabel(1, 0), nullptr);
    EXPECT_EQ(room->GetTableMap()->GetChairLabel(1, 0)->getString(), c.shown) << c.chairs;
    room = nullptr;
    StopDirector();
    TCPSocketClose();
  }
}

TEST_F(RoomView, ReconnectionWithATableStartsTheClientAndTheSceneRestoresTheHand) {
  netpeer::ScriptedPeer peer;
  UserFields me{kOwnID, 0, 1, US_PLAY};
  ScriptLogon(peer, 2, 3, me, {{2, 0, 0, US_PLAY}, {3, 0, 2, US_PLAY}}, {true, false});
  peer.Expect(MAIN_FRAME, SUB_FRAME_OPTION);
  peer.Send(MAIN_FRAME, SUB_FRAME_STATUS, Bytes{char(GAME_STATUS_PLAY), 0});
  // The landlord at chair 0 answered a pair; the player (chair 1) is to play.
  CMD_S_ScenePlay play{};
  play.wLandlord = 0;
  play.wMultiple = 2;
  play.lBaseScore = 100;
  play.cbTopBid = 2;
  play.wStandingUser = 0;
  play.wCurrentUser = 1;
  play.cbBottomCard[0] = 0x23;
  play.cbBottomCard[1] = 0x24;
  play.cbBottomCard[2] = 0x26;
  for (int i = 0; i < 17; i++)
    play.cbHandCards[1][i] = static_cast<BYTE>(i < 13 ? 0x01 + i : 0x11 + i - 13);
  play.cbHandCount[0] = 18;
  play.cbHandCount[1] = 17;
  play.cbHandCount[2] = 17;
  play.cbStandingCount = 2;
  play.cbStandingCards[0] = 0x2A;
  play.cbStandingCards[1] = 0x3A;
  play.cbPlayedCount[0] = 2;
  play.cbPlayedCards[0][0] = 0x2A;
  play.cbPlayedCards[0][1] = 0x3A;
  peer.Send(MAIN_FRAME, SUB_FRAME_SCENE, Raw(play));
  peer.Start();
  OpenRoom(peer);
  ASSERT_TRUE(PumpUntil([&] { return peer.IsDone(); })) << peer.Errors();
  EXPECT_TRUE(peer.Finish()) << peer.Errors();
  CGameClientView* view = room->GetGameClientDlg()->GetView();
  const bool restored = PumpUntil([&] { return view->GetHandControl(1)->getCardCount() == 17; });
  ASSERT_TRUE(restored);
  EXPECT_TRUE(room->IsClientStarted());
  EXPECT_EQ(room->GetClientKernel()->GetMeChairID(), 1);
  EXPECT_EQ(view->GetHandControl(0)->getCardCount(), 18);
  // No sit request was sent: the player was seated already.
  for (const auto& f : peer.Received())
    EXPECT_NE(f.sub == SUB_GR_USER_SIT_REQ && f.main == MDM_GR_USER, true);
}

TEST_F(RoomReady, LeavingAGameStandsUpAndClosesAfterTheDelay) {
  Ready(1, 3, {{2, 0, 0, US_SIT}, {3, 0, 1, US_SIT}}, {false});
  ASSERT_TRUE(WaitSent(1));
  Feed(MDM_GR_USER, SUB_GR_USER_STATUS, UserStatus(kOwnID, 0, 2, US_PLAY));
  ASSERT_TRUE(room->IsClientStarted());
  // The controller's leave goes through the kernel to the room.
  room->GetClientKernel()->SendGameClose();
  EXPECT_TRUE(room->IsClosing());
  AdvanceSeconds(0.05);
  EXPECT_NE(director->getRunningScene()->getTag(), kRoomListMark);
  room = nullptr;
  AdvanceSeconds(0.1);
  frames(1);
  EXPECT_EQ(director->getRunningScene()->getTag(), kRoomListMark);
  ASSERT_TRUE(WaitSent(4));  // sit, frame option, leave game, stand up
  const auto sent = Later();
  EXPECT_EQ(sent[2].sub, SUB_GR_USER_LEFT_GAME_REQ);
  EXPECT_EQ(sent[3].sub, SUB_GR_USER_STANDUP_REQ);
}

}  // namespace
