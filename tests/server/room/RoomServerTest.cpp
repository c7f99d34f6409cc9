// The room server over real loopback connections with a real SQLite store: the room in the
// store's list, the room logon with its replies and errors, seating (asked for and chosen),
// robots filling the chairs left free and making way for people, whole games recorded once
// with scores that sum to zero, bad and out-of-turn game requests refused while the table
// goes on, a player who drops out of a running game and one who comes back into it, and the
// room's tables dealing fairly.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <ctime>
#include <future>
#include <memory>
#include <set>
#include <thread>

#include "client/GameClientModel.h"
#include "rules/GameLogic.h"
#include "tests/server/room/RoomFixture.h"

namespace {

using namespace roomtest;

bool IsGame(const Reply& r, std::uint16_t sub) { return r.main == MAIN_GAME && r.sub == sub; }

// The last game messages a seat saw, for a failure's message.
std::string Trace(const RoomClient& c) {
  std::string out = "chair " + std::to_string(c.chair) + " current " + std::to_string(c.current) +
                    " leading " + std::to_string(c.leading) + ":";
  const std::size_t from = c.seen.size() > 12 ? c.seen.size() - 12 : 0;
  for (std::size_t i = from; i < c.seen.size(); ++i) {
    const Reply& r = c.seen[i];
    out += " " + std::to_string(r.main) + "/" + std::to_string(r.sub);
    if (IsGame(r, SUB_S_PLAY))
      out += "(" + std::to_string(As<CMD_S_Play>(r).wPlayUser) + "->" +
             std::to_string(As<CMD_S_Play>(r).wCurrentUser) + ")";
    if (IsGame(r, SUB_S_PASS))
      out += "(" + std::to_string(As<CMD_S_Pass>(r).wPassUser) + "->" +
             std::to_string(As<CMD_S_Pass>(r).wCurrentUser) + ")";
  }
  return out;
}

class RoomServerTest : public RoomTestBase {
 protected:
  void StartRoom(std::int64_t minGold = 0, double reconnectSeconds = 60, double speed = 25) {
    StartRoomWith(7, [&](room::RoomSettings& settings) {
      settings.tableSpeed = speed;  // the robots' pauses pass this many times faster
      settings.minEnterScore = minGold;
      settings.reconnectSeconds = reconnectSeconds;
    });
  }
  std::uint32_t NewAccount(const std::string& name, std::int64_t gold = 1000) {
    return RoomTestBase::NewAccount(name, gold);
  }
  // Logs on, sits where the server chooses, and waits for the robots and the free scene.
  void SitWithRobots(RoomClient& c, std::uint32_t user, std::uint16_t table = INVALID_CHAIR,
                     std::uint16_t chair = INVALID_CHAIR) {
    ASSERT_TRUE(c.Logon(user));
    ASSERT_TRUE(c.Sit(table, chair));
    ASSERT_TRUE(c.Send(MAIN_FRAME, SUB_FRAME_OPTION, std::string(1, '\0')));
    ASSERT_TRUE(c.ReadUntil(MAIN_FRAME, SUB_FRAME_SCENE));
    int robots = 0;
    ASSERT_TRUE(c.ReadUntil([&](const Reply& r) {
      if (r.main == MDM_GR_USER && r.sub == SUB_GR_USER_COME &&
          As<tagUserInfoHead>(r).dwUserID >= 0xF0000000u)
        ++robots;
      return robots == 2;
    }));
    ASSERT_TRUE(c.Send(MAIN_FRAME, SUB_FRAME_READY));
    ASSERT_TRUE(c.ReadUntil(MAIN_GAME, SUB_S_DEAL));
  }

  // Runs fn on the server's loop and waits for its result: the tables belong to the loop.
  template <typename F>
  auto OnLoop(F fn) -> decltype(fn()) {
    std::promise<decltype(fn())> result;
    asio::post(runner.Server().Loop(), [&] { result.set_value(fn()); });
    return result.get_future().get();
  }
  // One value of an SQL query on the store's file (-1 when there is none).
  std::int64_t Query(const std::string& sql) {
    sqlite3* file = nullptr;
    std::int64_t value = -1;
    if (sqlite3_open_v2((folder.path() / "ddz.db").c_str(), &file, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
      sqlite3_stmt* st = nullptr;
      if (sqlite3_prepare_v2(file, sql.c_str(), -1, &st, nullptr) == SQLITE_OK &&
          sqlite3_step(st) == SQLITE_ROW && sqlite3_column_type(st, 0) != SQLITE_NULL)
        value = sqlite3_column_int64(st, 0);
      sqlite3_finalize(st);
    }
    sqlite3_close(file);
    return value;
  }
  void WaitForGames(std::size_t n) {
    for (int i = 0; i < 500 && db->countGames() < n; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(db->countGames(), n);
  }
  // A seated person's connection closes in the first game and the person does not come back.
  // The game is played to its end for them either way and its result counts (dismissing it
  // would let a losing player escape the loss by pulling the cable): recorded once with them
  // at their chair and no flee. When the time to come back runs out first, they are out of
  // the room while the game goes on, and a logon then starts afresh; otherwise they leave at
  // the game's end and a later logon finds the chair freed.
  void DropWithoutReturn(bool timeRunsOut) {
    const std::uint32_t a = NewAccount("VMa");
    RoomClient watcher(port);
    ASSERT_TRUE(watcher.Logon(NewAccount("VMw")));
    WORD chair = INVALID_CHAIR, table = INVALID_CHAIR;
    {
      RoomClient c(port);
      SitWithRobots(c, a);
      chair = c.chair;
      table = c.table;
    }
    std::unique_ptr<RoomClient> back;
    if (timeRunsOut) {
      // The watcher, two robots and nobody else: A is out of the room, the game still runs.
      for (int i = 0; i < 250 && service->UserCount() != 3; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      ASSERT_EQ(service->UserCount(), 3u);
      EXPECT_NE(OnLoop([&] { return service->TableSink(table)->GetGameStatus(); }),
                GAME_STATUS_FREE);
      back = std::make_unique<RoomClient>(port);
      ASSERT_TRUE(back->Logon(a));
      EXPECT_EQ(back->chair, INVALID_CHAIR);
    } else {
      ASSERT_TRUE(
          watcher.ReadUntil([&](const Reply& r) { return IsStatus(r, a, US_NULL); }, 60000));
    }
    WaitForGames(1);
    const std::string seat = " FROM game_seats WHERE chair = " + std::to_string(chair);
    EXPECT_EQ(Query("SELECT user_id" + seat), a);
    EXPECT_EQ(Query("SELECT SUM(fled) FROM game_seats"), 0);
    EXPECT_GT(Query("SELECT SUM(ABS(score)) FROM game_seats"), 0);
    EXPECT_EQ(Query("SELECT SUM(score) FROM game_seats"), 0);
    EXPECT_EQ(db->findAccountById(a)->flees, 0);
    EXPECT_EQ(db->findAccountById(a)->gold, 1000 + Query("SELECT score" + seat));
    if (!back) {
      back = std::make_unique<RoomClient>(port);
      ASSERT_TRUE(back->Logon(a));
    }
    EXPECT_EQ(back->seen.back().sub, SUB_GR_LOGON_FINISH);
    EXPECT_EQ(back->chair, INVALID_CHAIR);
    EXPECT_EQ(OnLoop([&] { return service->TableSink(table)->GetGameStatus(); }), GAME_STATUS_FREE);
  }
};

TEST_F(RoomServerTest, TheRoomIsListedAndLogsUsersOnWithTheRepliesTheClientReads) {
  const std::uint32_t user = NewAccount("VM1");
  const std::uint32_t poor = NewAccount("VM2", 5);
  StartRoom(10);
  const std::vector<store::Room> rooms = db->listRooms(std::time(nullptr), 30);
  ASSERT_EQ(rooms.size(), 1u);
  EXPECT_EQ(rooms[0].serverId, 7);
  EXPECT_EQ(rooms[0].kindId, 333);
  EXPECT_EQ(rooms[0].port, port);
  EXPECT_EQ(rooms[0].minEnterScore, 10);

  RoomClient c(port);
  ASSERT_TRUE(c.Logon(user));
  std::vector<std::pair<std::uint16_t, std::uint16_t>> order;
  for (const Reply& r : c.seen) order.emplace_back(r.main, r.sub);
  const std::vector<std::pair<std::uint16_t, std::uint16_t>> expected = {
      {MDM_GR_LOGON_REPLY, SUB_GR_LOGON_SUCCESS}, {MDM_GR_INFO, SUB_GR_SERVER_INFO},
      {MDM_GR_INFO, SUB_GR_CONFIG_FINISH},        {MDM_GR_USER, SUB_GR_USER_COME},
      {MDM_GR_STATUS, SUB_GR_TABLE_INFO},         {MDM_GR_LOGON_REPLY, SUB_GR_LOGON_FINISH}};
  EXPECT_EQ(order, expected);
  const auto info = As<CMD_GR_ServerInfo>(c.seen[1]);
  EXPECT_EQ(info.wTableCount, 4);
  EXPECT_EQ(info.wChairCount, 3);
  const auto own = As<tagUserInfoHead>(c.seen[3]);
  EXPECT_EQ(own.dwUserID, user);
  EXPECT_EQ(own.lGold, 1000);
  EXPECT_EQ(own.wTableID, INVALID_CHAIR);
  EXPECT_EQ(own.cbUserStatus, US_FREE);
  EXPECT_NE(c.seen[3].payload.find("VM1"), std::string::npos);  // the nickname item
  EXPECT_EQ(c.seen[4].payload.size(), kTableInfoHead + 4 * sizeof(tagTableStatusEntry));

  struct Case {
    const char* what;
    std::uint32_t user;
    std::string digest;
    std::int32_t code;
  };
  for (const Case& k : std::vector<Case>{
           {"wrong password", user + 100, kDigest, room::kLogonBadAccount},
           {"unknown user", user, "ffffffffffffffffffffffffffffffff", room::kLogonBadAccount},
           {"robot id", 0xF0000001u, kDigest, room::kLogonBadAccount},
           {"too few coins", poor, kDigest, room::kLogonGoldTooLow},
           {"already in the room", user, kDigest, room::kLogonAlreadyIn}}) {
    SCOPED_TRACE(k.what);
    RoomClient bad(port);
    ASSERT_TRUE(bad.Logon(k.user, k.digest));
    const Reply& r = bad.seen.back();
    ASSERT_EQ(r.sub, SUB_GR_LOGON_ERROR);
    EXPECT_EQ(As<CMD_GR_LogonError>(r).lErrorCode, k.code);
    EXPECT_GT(r.payload.size(), sizeof(CMD_GR_LogonError) + 1);
    EXPECT_EQ(r.payload.back(), '\0');
    EXPECT_TRUE(bad.client.WaitClosed());
  }
}

TEST_F(RoomServerTest, RequestsBeforeTheLogonChangeNothingAndBadLogonRecordsClose) {
  const std::uint32_t user = NewAccount("VM1");
  StartRoom();
  RoomClient c(port);
  struct Case {
    std::uint16_t main, sub;
    std::string record;
  };
  for (const Case& k : std::vector<Case>{{MDM_GR_USER, SUB_GR_USER_SIT_REQ, SitRecord(0, 0)},
                                         {MDM_GR_USER, SUB_GR_USER_STANDUP_REQ, ""},
                                         {MDM_GR_USER, SUB_GR_USER_LEFT_GAME_REQ, ""},
                                         {MAIN_GAME, SUB_C_BID, std::string(1, '\x03')},
                                         {MAIN_GAME, SUB_C_START, ""},
                                         {MAIN_FRAME, SUB_FRAME_OPTION, std::string(1, '\0')},
                                         {MAIN_FRAME, SUB_FRAME_READY, ""}}) {
    ASSERT_TRUE(c.Send(k.main, k.sub, k.record));
  }
  Reply r;
  EXPECT_EQ(c.client.ReadFrame(r, 300), TestClient::Read::kTimeout);
  ASSERT_TRUE(c.Logon(user));
  EXPECT_EQ(c.seen.back().sub, SUB_GR_LOGON_FINISH);
  EXPECT_EQ(service->UserCount(), 1u);
  for (const std::string& record :
       {LogonRecord(user, kDigest).substr(0, 67), LogonRecord(user, kDigest) + "x"}) {
    RoomClient bad(port);
    ASSERT_TRUE(bad.Send(MDM_GR_LOGON, SUB_GR_LOGON_USERID, record));
    EXPECT_TRUE(bad.client.WaitClosed());
  }
  // A second logon on a connection that is logged on closes it.
  ASSERT_TRUE(c.Send(MDM_GR_LOGON, SUB_GR_LOGON_USERID, LogonRecord(user, kDigest)));
  EXPECT_TRUE(c.client.WaitClosed());
}

TEST_F(RoomServerTest, SeatsAreCheckedAndRobotsMakeWayForPeopleBetweenGames) {
  const std::uint32_t a = NewAccount("VMa");
  const std::uint32_t b = NewAccount("VMb");
  StartRoom();
  RoomClient ca(port), cb(port);
  ASSERT_TRUE(ca.Logon(a));
  ASSERT_TRUE(cb.Logon(b));
  // Everyone in the room hears of a newcomer.
  ASSERT_TRUE(ca.ReadUntil([&](const Reply& r) {
    return r.sub == SUB_GR_USER_COME && As<tagUserInfoHead>(r).dwUserID == b;
  }));
  ASSERT_TRUE(ca.Sit(2, 1));
  EXPECT_EQ(ca.chair, 1);

  struct Case {
    const char* what;
    std::string record;
  };
  std::string lying = SitRecord(2, 0);
  lying[4] = 5;  // a password of 5 bytes that did not come
  for (const Case& k : std::vector<Case>{{"another person's chair", SitRecord(2, 1)},
                                         {"table out of range", SitRecord(4, 0)},
                                         {"chair out of range", SitRecord(2, 3)},
                                         {"password length not matching", lying}}) {
    SCOPED_TRACE(k.what);
    ASSERT_TRUE(cb.Send(MDM_GR_USER, SUB_GR_USER_SIT_REQ, k.record));
    ASSERT_TRUE(cb.ReadUntil(MDM_GR_USER, SUB_GR_SIT_FAILED));
  }
  EXPECT_EQ(cb.chair, INVALID_CHAIR);
  // The server's choice: the table where someone waits.
  ASSERT_TRUE(cb.Sit());
  EXPECT_EQ(cb.chair, 0);
  // A's game against B and a robot; B plays by the rule on a thread of its own.
  std::uint32_t robot = 0;
  ASSERT_TRUE(ca.ReadUntil([&](const Reply& r) {
    if (r.sub == SUB_GR_USER_COME && As<tagUserInfoHead>(r).dwUserID >= 0xF0000000u)
      robot = As<tagUserInfoHead>(r).dwUserID;
    return robot != 0;
  }));
  // It comes at no table and then sits, as a person does: a client hands the users who sit
  // down at its table to its game client on their status.
  EXPECT_EQ(As<tagUserInfoHead>(ca.seen.back()).wTableID, INVALID_CHAIR);
  EXPECT_EQ(As<tagUserInfoHead>(ca.seen.back()).cbUserStatus, US_FREE);
  ASSERT_TRUE(ca.ReadUntil([&](const Reply& r) { return IsStatus(r, robot, US_READY); }));
  EXPECT_EQ(As<CMD_GR_UserStatus>(ca.seen.back()).UserStatus.wTableID, 2);
  EXPECT_EQ(As<CMD_GR_UserStatus>(ca.seen.back()).UserStatus.wChairID, 2);
  for (RoomClient* c : {&ca, &cb}) ASSERT_TRUE(c->Send(MAIN_FRAME, SUB_FRAME_READY));
  bool bDone = false;
  std::thread other([&] { bDone = cb.ReadUntil(MAIN_GAME, SUB_S_DEAL) && cb.PlayToEnd(); });
  ASSERT_TRUE(ca.ReadUntil(MAIN_GAME, SUB_S_DEAL));
  // Each person sees their own row of the deal only, and the users of the chairs.
  for (WORD r = 0; r < 3; ++r) {
    EXPECT_EQ(ca.deal.cbCardData[r][0] != 0, r == 1) << r;
  }
  EXPECT_EQ(ca.deal.dwUserID[0], b);
  EXPECT_EQ(ca.deal.dwUserID[1], a);
  EXPECT_EQ(ca.deal.dwUserID[2], robot);
  EXPECT_EQ(ca.deal.wTableID, 2);
  // A table that plays takes nobody.
  RoomClient late(port);
  ASSERT_TRUE(late.Logon(NewAccount("VMc")));
  ASSERT_TRUE(late.Send(MDM_GR_USER, SUB_GR_USER_SIT_REQ, SitRecord(2, 2)));
  ASSERT_TRUE(late.ReadUntil(MDM_GR_USER, SUB_GR_SIT_FAILED));
  ASSERT_TRUE(ca.PlayToEnd());
  other.join();
  ASSERT_TRUE(bDone);
  EXPECT_EQ(ca.end.lScore[0] + ca.end.lScore[1] + ca.end.lScore[2], 0);
  // Between games the newcomer takes the robot's chair: the robot leaves the room.
  ASSERT_TRUE(late.ReadUntil([&](const Reply& r) { return IsStatus(r, b, US_SIT); }));
  ASSERT_TRUE(late.Sit(2, 2));
  EXPECT_TRUE(ca.ReadUntil([&](const Reply& r) { return IsStatus(r, robot, US_NULL); }));
}

TEST_F(RoomServerTest, AWholeGameIsRecordedOnceAndTheScoresGoToTheRoom) {
  const std::uint32_t user = NewAccount("VM1");
  StartRoom();
  RoomClient c(port);
  SitWithRobots(c, user);
  ASSERT_TRUE(c.PlayToEnd());
  const std::int32_t mine = c.end.lScore[c.chair];
  EXPECT_EQ(c.end.lScore[0] + c.end.lScore[1] + c.end.lScore[2], 0);
  ASSERT_TRUE(c.ReadUntil([&](const Reply& r) {
    return r.main == MDM_GR_USER && r.sub == SUB_GR_USER_SCORE &&
           As<CMD_GR_UserScore>(r).dwUserID == user;
  }));
  const auto score = As<CMD_GR_UserScore>(c.seen.back());
  // The only person at the table loses at most the coins they hold.
  const std::int64_t gold = std::max<std::int64_t>(0, 1000 + mine);
  EXPECT_EQ(score.UserScore.lGold, gold);
  EXPECT_EQ(score.UserScore.lGameCount[0] + score.UserScore.lGameCount[1], 1);
  EXPECT_EQ(db->countGames(), 1u);
  EXPECT_EQ(db->findAccountById(user)->gold, gold);
  EXPECT_EQ(db->checkIntegrity(), "ok");
  // Back at the table, not ready: the next game waits for the player.
  EXPECT_TRUE(c.seen.end() != std::find_if(c.seen.begin(), c.seen.end(), [&](const Reply& r) {
                return IsStatus(r, user, US_SIT);
              }));
}

// Coins moved to the bank (by the logon server) during a game: the room's purse is out of
// date, the store refuses the loss it settled, and the room settles again with what the store
// holds rather than losing the finished game.
TEST_F(RoomServerTest, AGameIsKeptWhenThePlayersCoinsChangedOutsideTheRoomDuringIt) {
  const std::uint32_t user = NewAccount("VM1", 30);
  StartRoom();
  RoomClient c(port);
  SitWithRobots(c, user);
  store::Account after;
  ASSERT_EQ(db->adjustBalances(user, -25, 25, 0, after), store::Outcome::Ok);
  ASSERT_TRUE(c.PlayToEnd());
  WaitForGames(1);
  EXPECT_EQ(Query("SELECT SUM(score) FROM game_seats"), 0);
  const std::int64_t mine =
      Query("SELECT score FROM game_seats WHERE chair = " + std::to_string(c.chair));
  EXPECT_GE(mine, -5);
  EXPECT_EQ(db->findAccountById(user)->gold, 5 + mine);
  EXPECT_EQ(db->checkIntegrity(), "ok");
}

TEST_F(RoomServerTest, BadAndOutOfTurnGameRequestsAreRefusedWhileTheTableGoesOn) {
  const std::uint32_t user = NewAccount("VM1");
  StartRoom();
  RoomClient c(port);
  bool bidProbe = false, leadProbe = false, turnProbe = false;
  for (int game = 0; game < 12 && !(bidProbe && leadProbe && turnProbe); ++game) {
    SCOPED_TRACE(game);
    if (game == 0) {
      // Chair 1 bids first in half the games: the seat's own bid and lead come soon.
      SitWithRobots(c, user, 0, 1);
    } else {
      ASSERT_TRUE(c.Send(MAIN_FRAME, SUB_FRAME_READY));
      ASSERT_TRUE(c.ReadUntil(MAIN_GAME, SUB_S_DEAL));
    }
    // What the probe expects next from the table, or nothing.
    std::function<bool(const Reply&)> expect;
    std::string what;
    auto step = [&](const Reply& r) {
      if (r.main != MAIN_GAME) return false;
      EXPECT_NE(r.sub, SUB_TRUSTEE) << "the trustee of another chair was taken";
      if (expect && (IsGame(r, SUB_S_BID) || IsGame(r, SUB_S_PLAY) || IsGame(r, SUB_S_PASS))) {
        EXPECT_TRUE(expect(r)) << what;
        expect = nullptr;
      }
      if (IsGame(r, SUB_S_GAME_END)) return true;
      if (c.current != c.chair && c.current < 3 && c.status != GAME_STATUS_FREE && !turnProbe &&
          !expect) {
        // Out of turn: a bid or this seat's lowest card while a robot is to move.
        turnProbe = c.status == GAME_STATUS_PLAY;
        if (c.status == GAME_STATUS_BID) {
          c.Game(SUB_C_BID, std::string(1, '\x03'));
        } else {
          c.Game(SUB_C_PLAY, RoomClient::PlayRecord({c.hand.back()}));
        }
        const WORD me = c.chair;
        what = "out of turn";
        expect = [me](const Reply& e) {
          return IsGame(e, SUB_S_BID) ? As<CMD_S_Bid>(e).wBidUser != me
                                      : As<CMD_S_Play>(e).wPlayUser != me || IsGame(e, SUB_S_PASS);
        };
        return false;
      }
      if (c.current != c.chair || expect) return false;
      if (c.status == GAME_STATUS_BID && !bidProbe) {
        bidProbe = true;
        c.Game(SUB_C_BID, std::string("\x03\x03", 2));  // wrong size
        c.Game(SUB_C_BID, std::string(1, '\x05'));      // no such bid
        c.Game(SUB_C_BID);                              // empty
        c.Game(SUB_C_PASS);                             // not a bid
        c.Game(SUB_C_BID, std::string(1, '\x03'));
        const WORD me = c.chair;
        what = "bid";
        expect = [me](const Reply& e) {
          return IsGame(e, SUB_S_BID) && As<CMD_S_Bid>(e).wBidUser == me &&
                 As<CMD_S_Bid>(e).cbBid == 3;
        };
        return false;
      }
      if (c.status == GAME_STATUS_PLAY && c.leading && !leadProbe) {
        leadProbe = true;
        const std::set<BYTE> held(c.hand.begin(), c.hand.end());
        BYTE foreign = 0;
        for (BYTE v : {0x01, 0x11, 0x21, 0x31, 0x02, 0x12, 0x22, 0x32, 0x4E, 0x4F})
          if (held.count(v) == 0) foreign = v;
        c.Game(SUB_C_PLAY, RoomClient::PlayRecord({foreign}));              // not held
        c.Game(SUB_C_PLAY, RoomClient::PlayRecord({c.hand.back()}) + "x");  // size
        c.Game(SUB_C_PLAY, std::string(1, '\0'));                           // no cards
        c.Game(SUB_C_PASS);                                                 // a leader passes
        CMD_Trustee other{static_cast<WORD>((c.chair + 1) % 3), 1, 0};      // another chair
        c.Game(SUB_TRUSTEE, Raw(other));
        const BYTE card = c.hand.back();
        c.Game(SUB_C_PLAY, RoomClient::PlayRecord({card}));
        const WORD me = c.chair;
        what = "lead";
        expect = [me, card](const Reply& e) {
          const auto p = As<CMD_S_Play>(e);
          return IsGame(e, SUB_S_PLAY) && p.wPlayUser == me && p.cbCardCount == 1 &&
                 p.cbCardData[0] == card;
        };
        return false;
      }
      c.Move();
      return false;
    };
    step(c.seen.back());  // the deal
    ASSERT_TRUE(c.ReadUntil(step, 60000)) << Trace(c) << what << (expect != nullptr);
    EXPECT_EQ(c.end.lScore[0] + c.end.lScore[1] + c.end.lScore[2], 0);
    // The score comes once the store holds the game.
    ASSERT_TRUE(c.ReadUntil([&](const Reply& r) {
      return r.main == MDM_GR_USER && r.sub == SUB_GR_USER_SCORE &&
             As<CMD_GR_UserScore>(r).dwUserID == user;
    }));
    EXPECT_EQ(db->countGames(), static_cast<std::size_t>(game + 1));
  }
  EXPECT_TRUE(bidProbe && leadProbe && turnProbe) << bidProbe << leadProbe << turnProbe;
}

TEST_F(RoomServerTest, APlayerWhoDropsOutOfARunningGameEndsItAndLeavesTheRoom) {
  // Without a time to come back (reconnect_seconds 0) the drop ends the game as a flee.
  const std::uint32_t a = NewAccount("VMa");
  const std::uint32_t b = NewAccount("VMb");
  StartRoom(0, 0);
  RoomClient watcher(port);
  ASSERT_TRUE(watcher.Logon(b));
  {
    RoomClient c(port);
    SitWithRobots(c, a);
  }
  ASSERT_TRUE(watcher.ReadUntil([&](const Reply& r) { return IsStatus(r, a, US_NULL); }));
  // The game ends settled at zero, and the table's robots leave with the last person.
  ASSERT_TRUE(watcher.ReadUntil([&](const Reply& r) {
    return r.main == MDM_GR_STATUS && r.sub == SUB_GR_TABLE_STATUS &&
           As<CMD_GR_TableStatus>(r).cbPlayStatus == 0;
  }));
  for (int i = 0; i < 100 && db->countGames() == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(db->countGames(), 1u);
  EXPECT_EQ(db->findAccountById(a)->flees, 1);
  EXPECT_EQ(db->findAccountById(a)->gold, 1000);
}

TEST_F(RoomServerTest, EveryoneLeftInTheRoomHearsEachNewsOnceAfterOthersLeave) {
  // Users leave in an order other than the one they came in (the first, then the last):
  // each later status reaches every user still in the room exactly once, and the
  // ones gone hear nothing.
  StartRoom();
  std::vector<std::uint32_t> ids;
  std::vector<std::unique_ptr<RoomClient>> users;
  for (const char* name : {"VMa", "VMb", "VMc", "VMd"}) {
    ids.push_back(NewAccount(name));
    users.push_back(std::make_unique<RoomClient>(port));
    ASSERT_TRUE(users.back()->Logon(ids.back()));
  }
  RoomClient& stays = *users[1];
  for (std::size_t gone : {0u, 3u}) {
    users[gone].reset();
    ASSERT_TRUE(stays.ReadUntil([&](const Reply& r) { return IsStatus(r, ids[gone], US_NULL); }));
  }
  RoomClient late(port);
  const std::uint32_t e = NewAccount("VMe");
  ASSERT_TRUE(late.Logon(e));
  ASSERT_TRUE(late.Sit());
  ASSERT_TRUE(late.Send(MDM_GR_USER, SUB_GR_USER_STANDUP_REQ));
  for (std::size_t left : {1u, 2u}) {
    int seated = 0;
    ASSERT_TRUE(users[left]->ReadUntil([&](const Reply& r) {
      seated += IsStatus(r, e, US_SIT) ? 1 : 0;
      return IsStatus(r, e, US_FREE);
    })) << "user "
        << left;
    EXPECT_EQ(seated, 1) << "user " << left;
  }
}

TEST_F(RoomServerTest, LeavingARunningGameAndStandingUpAtOnceFreesTheSeat) {
  // The client closing a running game: leave-game, then stand-up, back to back.
  const std::uint32_t user = NewAccount("VM1");
  StartRoom();
  RoomClient c(port);
  SitWithRobots(c, user);
  ASSERT_TRUE(c.Send(MDM_GR_USER, SUB_GR_USER_LEFT_GAME_REQ));
  ASSERT_TRUE(c.Send(MDM_GR_USER, SUB_GR_USER_STANDUP_REQ));
  ASSERT_TRUE(c.ReadUntil(MAIN_GAME, SUB_S_GAME_END));
  EXPECT_EQ(c.end.lScore[0] | c.end.lScore[1] | c.end.lScore[2], 0);
  ASSERT_TRUE(c.ReadUntil([&](const Reply& r) { return IsStatus(r, user, US_FREE); }));
  ASSERT_TRUE(c.ReadUntil([&](const Reply& r) {
    return r.main == MDM_GR_USER && r.sub == SUB_GR_USER_SCORE &&
           As<CMD_GR_UserScore>(r).dwUserID == user;
  }));
  EXPECT_EQ(db->countGames(), 1u);
  EXPECT_EQ(db->findAccountById(user)->flees, 1);
  // Seated again, the player can start the next game.
  ASSERT_TRUE(c.Sit());
  ASSERT_TRUE(c.Send(MAIN_FRAME, SUB_FRAME_READY));
  ASSERT_TRUE(c.ReadUntil(MAIN_GAME, SUB_S_DEAL));
}

TEST_F(RoomServerTest, ADroppedPlayerComesBackIntoTheRunningGameAndPlaysItToTheEnd) {
  const std::uint32_t a = NewAccount("VMa");
  const std::uint32_t b = NewAccount("VMb");
  StartRoom(0, 60, 10);
  auto ca = std::make_unique<RoomClient>(port);
  RoomClient cb(port);
  ASSERT_TRUE(ca->Logon(a));
  ASSERT_TRUE(ca->Sit(1, 0));
  ASSERT_TRUE(cb.Logon(b));
  ASSERT_TRUE(cb.Sit(1, 1));
  ASSERT_TRUE(cb.ReadUntil([&](const Reply& r) {
    return r.sub == SUB_GR_USER_COME && As<tagUserInfoHead>(r).dwUserID >= 0xF0000000u;
  }));
  for (RoomClient* c : {ca.get(), &cb}) ASSERT_TRUE(c->Send(MAIN_FRAME, SUB_FRAME_READY));
  ASSERT_TRUE(ca->ReadUntil(MAIN_GAME, SUB_S_DEAL));
  ASSERT_TRUE(cb.ReadUntil(MAIN_GAME, SUB_S_DEAL));
  // The bottom cards are not shown before the landlord takes them.
  EXPECT_EQ(cb.deal.cbBottomCard[0] | cb.deal.cbBottomCard[1] | cb.deal.cbBottomCard[2], 0);
  {
    // While the first connection lives, a second logon is refused.
    RoomClient second(port);
    ASSERT_TRUE(second.Logon(a));
    ASSERT_EQ(second.seen.back().sub, SUB_GR_LOGON_ERROR);
    EXPECT_EQ(As<CMD_GR_LogonError>(second.seen.back()).lErrorCode, room::kLogonAlreadyIn);
  }
  ca.reset();  // in the bidding

  // B plays on and sees chair 0 switched to automatic play, which then acts for it.
  bool trustee = false, played = false;
  ASSERT_TRUE(cb.ReadUntil(
      [&](const Reply& r) {
        if (r.main != MAIN_GAME) return false;
        if (IsGame(r, SUB_TRUSTEE) && As<CMD_Trustee>(r).wChairID == 0)
          trustee = As<CMD_Trustee>(r).cbAutoPlay == 1;
        played = trustee && ((IsGame(r, SUB_S_BID) && As<CMD_S_Bid>(r).wBidUser == 0) ||
                             (IsGame(r, SUB_S_PLAY) && As<CMD_S_Play>(r).wPlayUser == 0) ||
                             (IsGame(r, SUB_S_PASS) && As<CMD_S_Pass>(r).wPassUser == 0));
        cb.Move();
        return played || IsGame(r, SUB_S_GAME_END);
      },
      30000))
      << Trace(cb);
  ASSERT_TRUE(played) << Trace(cb);

  // Back: the replies of a seated player, then the running game's scene for chair 0.
  RoomClient back(port);
  ASSERT_TRUE(back.Logon(a));
  ASSERT_EQ(back.seen.back().sub, SUB_GR_LOGON_FINISH);
  ASSERT_EQ(back.seen.size(), 8u);  // success, information, finish, 4 users, tables, finish
  const auto own = As<tagUserInfoHead>(back.seen[3]);
  EXPECT_EQ(own.dwUserID, a);
  EXPECT_EQ(own.wTableID, 1);
  EXPECT_EQ(own.wChairID, 0);
  EXPECT_EQ(own.cbUserStatus, US_PLAY);
  // Table 1 plays (its entry's play flag).
  EXPECT_EQ(back.seen[6].payload.at(kTableInfoHead + sizeof(tagTableStatusEntry) + 1), 1);
  ASSERT_TRUE(back.Send(MAIN_FRAME, SUB_FRAME_OPTION, std::string(1, '\0')));
  ASSERT_TRUE(back.ReadUntil(MAIN_FRAME, SUB_FRAME_SCENE));
  const Reply scene = back.seen.back();
  struct Table {
    BYTE status;
    std::vector<BYTE> hand, bottom;
    BYTE autoPlay;
  };
  const Table table = OnLoop([&] {
    const CTableFrameSink* sink = service->TableSink(1);
    return Table{sink->GetGameStatus(),
                 {sink->GetHandCards(0), sink->GetHandCards(0) + sink->GetHandCount(0)},
                 {sink->GetBottomCards(), sink->GetBottomCards() + BACK_COUNT},
                 sink->GetAutoPlay(0)};
  });
  ASSERT_EQ(back.sceneStatus, table.status);
  EXPECT_EQ(back.hand, table.hand);
  EXPECT_EQ(table.autoPlay, 0);
  const std::vector<BYTE> none(MAX_COUNT, 0);
  if (table.status == GAME_STATUS_BID) {
    const auto s = As<CMD_S_SceneBid>(scene);
    EXPECT_EQ(scene.payload.size(), sizeof s);
    for (WORD c : {1, 2}) EXPECT_EQ(std::vector<BYTE>(s.cbCardData[c], s.cbCardData[c] + 20), none);
    EXPECT_EQ(s.cbBottomCard[0] | s.cbBottomCard[1] | s.cbBottomCard[2], 0);
    EXPECT_EQ(s.cbAutoPlay[0], 0);
    EXPECT_EQ(s.wRoomKind, 7);
  } else {
    ASSERT_EQ(table.status, GAME_STATUS_PLAY);
    const auto s = As<CMD_S_ScenePlay>(scene);
    EXPECT_EQ(scene.payload.size(), sizeof s);
    for (WORD c : {1, 2}) {
      EXPECT_EQ(std::vector<BYTE>(s.cbHandCards[c], s.cbHandCards[c] + 20), none);
      EXPECT_EQ(s.cbHandCount[c] + s.cbPlayedCount[c], c == s.wLandlord ? 20 : 17);
    }
    EXPECT_EQ(std::vector<BYTE>(s.cbBottomCard, s.cbBottomCard + BACK_COUNT), table.bottom);
    EXPECT_EQ(s.cbAutoPlay[0], 0);
    EXPECT_EQ(s.wRoomKind, 7);
  }

  // Both play on to the end; the store holds the game once, with each user on their chair.
  bool bDone = false;
  std::thread other([&] { bDone = cb.PlayToEnd(); });
  ASSERT_TRUE(back.PlayToEnd()) << Trace(back);
  other.join();
  ASSERT_TRUE(bDone);
  EXPECT_EQ(back.end.lScore[0] + back.end.lScore[1] + back.end.lScore[2], 0);
  EXPECT_EQ(back.end.wRoomKind, 7);
  WaitForGames(1);
  EXPECT_EQ(Query("SELECT user_id FROM game_seats WHERE chair = 0"), a);
  EXPECT_EQ(Query("SELECT user_id FROM game_seats WHERE chair = 1"), b);
  EXPECT_EQ(Query("SELECT COUNT(*) FROM game_seats WHERE chair = 2 AND user_id IS NULL"), 1);
  EXPECT_EQ(Query("SELECT SUM(fled) FROM game_seats"), 0);
  EXPECT_EQ(Query("SELECT SUM(score) FROM game_seats"), 0);
  EXPECT_EQ(db->checkIntegrity(), "ok");
  // And A sits on at the table, no longer played for.
  EXPECT_TRUE(back.ReadUntil([&](const Reply& r) { return IsStatus(r, a, US_SIT); }));
}

TEST_F(RoomServerTest, WithoutAReturnInTimeTheGameIsPlayedOutAndTheResultCounts) {
  StartRoom(0, 0.05);
  DropWithoutReturn(true);
}

TEST_F(RoomServerTest, WithoutAReturnByTheGameEndTheChairIsFreed) {
  StartRoom();
  DropWithoutReturn(false);
}

// Jokers and twos per chair, and the first bidder, over a few hundred deals and the re-deals
// after everybody passed: the room's tables favour no chair, where the offline table's deal
// (the fixture that shows the difference) gives chair 1 the stronger hand and the first bid.
TEST(RoomTable, TheRoomsTablesFavourNoChair) {
  constexpr int kGames = 400;
  for (const bool roomTable : {false, true}) {
    SCOPED_TRACE(roomTable ? "room table" : "offline table");
    CTableFrameSink sink;  // no clock and no seats: every step is handled at once
    if (roomTable) {
      room::ConfigureTable(sink, 7);
    } else {
      sink.SetSeedWithTime(false);
      sink.GetRandom().Seed(1);
    }
    std::array<double, 3> high{}, redealHigh{}, first{};
    auto HighCards = [&](WORD c) {
      int n = 0;
      for (BYTE i = 0; i < sink.GetHandCount(c); ++i) {
        const BYTE card = sink.GetHandCards(c)[i];
        n += (card & 0x0F) == 2 || card >= 0x4E;
      }
      return n;
    };
    for (int g = 0; g < kGames; ++g) {
      ASSERT_TRUE(sink.OnEventGameStart());
      for (WORD c = 0; c < 3; ++c) high[c] += HighCards(c) / double(kGames);
      first[sink.GetCurrentUser()] += 1.0 / kGames;
      for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(sink.OnUserLandScore(sink.GetCurrentUser(), BID_PASS));
      ASSERT_EQ(sink.GetRedealCount(), 1u);
      for (WORD c = 0; c < 3; ++c) redealHigh[c] += HighCards(c) / double(kGames);
      ASSERT_TRUE(sink.OnEventGameEnd(INVALID_CHAIR, nullptr, 1));
    }
    // 6 of the 54 cards: 17 / 9 a chair on average.
    if (!roomTable) {
      EXPECT_GT(high[1], 2.5);
      EXPECT_GT(first[1], 0.5);
      continue;
    }
    for (WORD c = 0; c < 3; ++c) {
      SCOPED_TRACE(c);
      EXPECT_NEAR(high[c], 17.0 / 9, 0.3);
      EXPECT_NEAR(redealHigh[c], 17.0 / 9, 0.3);
      EXPECT_NEAR(first[c], 1.0 / 3, 0.1);
    }
  }
}

// A seat of the table that follows the game message by message, as the client's model does.
class ModelSeat final : public ITableSeat {
 public:
  explicit ModelSeat(WORD chair) : m_wChair(chair) {}
  bool OnReceiveMessage(WORD sub, const void* data, WORD size) override {
    const std::string r =
        size == 0 ? std::string() : std::string(static_cast<const char*>(data), size);
    const Reply reply{MAIN_GAME, sub, r};
    bool ok = true;
    if (sub == SUB_S_DEAL) ok = model.ApplyDeal(As<CMD_S_Deal>(reply), m_wChair);
    if (sub == SUB_S_BID) ok = model.ApplyBid(As<CMD_S_Bid>(reply));
    if (sub == SUB_S_BANKER) ok = model.ApplyBanker(As<CMD_S_Banker>(reply));
    if (sub == SUB_S_PLAY) ok = model.ApplyPlay(As<CMD_S_Play>(reply));
    if (sub == SUB_S_PASS) ok = model.ApplyPass(As<CMD_S_Pass>(reply));
    if (sub == SUB_S_GAME_END) ok = model.ApplyGameEnd(As<CMD_S_GameEnd>(reply));
    if (sub == SUB_TRUSTEE) ok = model.ApplyTrustee(As<CMD_Trustee>(reply));
    EXPECT_TRUE(ok) << "chair " << m_wChair << " message " << sub;
    return true;
  }
  CGameClientModel model;

 private:
  WORD m_wChair;
};

// At every step of a whole game, each chair's scene read by the client's own model gives the
// game that chair's model followed message by message (the scene of a player who comes
// back), with no card of another hand and no bottom card before the landlord takes them.
TEST(RoomScene, EachChairsSceneIsTheGameItsModelFollowed) {
  CTableFrameSink sink;  // no clock: every step is handled at once
  room::ConfigureTable(sink, 7);
  ModelSeat seats[3] = {ModelSeat(0), ModelSeat(1), ModelSeat(2)};
  sink.SetGameClient(&seats[0]);
  sink.SetGameAndroid(&seats[1], &seats[2]);
  int steps = 0;
  auto Check = [&] {
    ++steps;
    for (WORD c = 0; c < 3; ++c) {
      SCOPED_TRACE("step " + std::to_string(steps) + " chair " + std::to_string(c));
      BYTE status = 0;
      const Reply scene{MAIN_FRAME, SUB_FRAME_SCENE, room::SceneRecord(sink, c, 7, status)};
      const CGameClientModel& followed = seats[c].model;
      CGameClientModel read;
      ASSERT_EQ(status, sink.GetGameStatus());
      if (status == GAME_STATUS_FREE) {
        ASSERT_EQ(scene.payload.size(), sizeof(CMD_S_SceneFree));
        ASSERT_TRUE(read.ApplyFreeScene(As<CMD_S_SceneFree>(scene)));
        EXPECT_EQ(read.GetRoomKind(), 7);
        EXPECT_EQ(read.GetBaseScore(), OFFLINE_BASE_SCORE);
        continue;
      }
      std::vector<BYTE> others;
      if (status == GAME_STATUS_BID) {
        ASSERT_EQ(scene.payload.size(), sizeof(CMD_S_SceneBid));
        const auto bid = As<CMD_S_SceneBid>(scene);
        ASSERT_TRUE(read.ApplyBidScene(bid, c));
        EXPECT_EQ(bid.cbTopBid, sink.GetTopBid());
        for (WORD o = 0; o < 3; ++o)
          if (o != c) others.insert(others.end(), bid.cbCardData[o], bid.cbCardData[o] + 20);
        others.insert(others.end(), bid.cbBottomCard, bid.cbBottomCard + BACK_COUNT);
      } else {
        ASSERT_EQ(scene.payload.size(), sizeof(CMD_S_ScenePlay));
        const auto play = As<CMD_S_ScenePlay>(scene);
        ASSERT_TRUE(read.ApplyPlayScene(play, c));
        for (WORD o = 0; o < 3; ++o)
          if (o != c) others.insert(others.end(), play.cbHandCards[o], play.cbHandCards[o] + 20);
        EXPECT_EQ(read.GetLandlord(), followed.GetLandlord());
        EXPECT_EQ(read.GetMultiple(), followed.GetMultiple());
        EXPECT_EQ(read.GetBaseScore(), followed.GetBaseScore());
        EXPECT_EQ(read.GetTopBid(), followed.GetTopBid());
        EXPECT_EQ(
            std::vector<BYTE>(read.GetBottomCards(), read.GetBottomCards() + BACK_COUNT),
            std::vector<BYTE>(followed.GetBottomCards(), followed.GetBottomCards() + BACK_COUNT));
        EXPECT_EQ(std::vector<BYTE>(read.GetStandingCards(),
                                    read.GetStandingCards() + read.GetStandingCount()),
                  std::vector<BYTE>(followed.GetStandingCards(),
                                    followed.GetStandingCards() + followed.GetStandingCount()));
      }
      EXPECT_EQ(others, std::vector<BYTE>(others.size(), 0));
      EXPECT_EQ(read.GetGameStatus(), followed.GetGameStatus());
      EXPECT_EQ(read.GetCurrentUser(), followed.GetCurrentUser());
      EXPECT_EQ(std::vector<BYTE>(read.GetHandCardData(),
                                  read.GetHandCardData() + read.GetHandCardCount()),
                std::vector<BYTE>(followed.GetHandCardData(),
                                  followed.GetHandCardData() + followed.GetHandCardCount()));
      for (WORD o = 0; o < 3; ++o) {
        EXPECT_EQ(read.GetHandCount(o), followed.GetHandCount(o));
        EXPECT_EQ(read.GetPlayedCount(o), followed.GetPlayedCount(o));
        EXPECT_EQ(read.IsTrustee(o), followed.IsTrustee(o));
      }
    }
  };
  Check();
  ASSERT_TRUE(sink.OnEventGameStart());
  Check();
  const CMD_Trustee trustee{2, 1, 0};
  ASSERT_TRUE(sink.OnGameMessage(2, SUB_TRUSTEE, &trustee, sizeof trustee));
  // A pass, a bid of 1 and a pass: the second bidder is the landlord.
  for (BYTE bid : {BID_PASS, BYTE{1}, BID_PASS}) {
    ASSERT_TRUE(sink.OnUserLandScore(sink.GetCurrentUser(), bid));
    Check();
  }
  ASSERT_EQ(sink.GetGameStatus(), GAME_STATUS_PLAY);
  // Played out by the first hint of each turn.
  CGameLogic logic;
  while (sink.GetGameStatus() == GAME_STATUS_PLAY && steps < 200) {
    const WORD c = sink.GetCurrentUser();
    BYTE hand[MAX_COUNT];
    std::memcpy(hand, sink.GetHandCards(c), MAX_COUNT);
    tagOutCardResult result{};
    logic.CheckReSet();
    if (logic.SearchOutCard(hand, sink.GetHandCount(c), sink.GetStandingCards(),
                            sink.GetStandingCount(), result)) {
      ASSERT_TRUE(sink.OnUserOutCard(c, result.cbResultCard, result.cbCardCount));
    } else {
      ASSERT_TRUE(sink.OnUserPassCard(c));
    }
    Check();
  }
  EXPECT_EQ(sink.GetGameStatus(), GAME_STATUS_FREE);
  EXPECT_EQ(seats[0].model.GetRoomKind(), 7);  // the game end carries the room's kind
}

TEST(RoomSettle, LossesStopAtThePurseAndTheWinnersShareWhatWasPaid) {
  struct Case {
    std::array<std::int64_t, 3> scores, purses, settled;
  };
  for (const Case& k : std::vector<Case>{
           {{-200, -200, 400}, {1000, 1000, 1000}, {-200, -200, 400}},  // within the purses
           {{-1200, 600, 600}, {500, 100, 100}, {-500, 250, 250}},      // a landlord's loss
           {{-600, -600, 1200}, {100, 1000, -1}, {-100, -600, 700}},    // one farmer short
           {{-900, 450, 450}, {-1, 0, 0}, {-900, 450, 450}},            // a robot pays all
           {{-301, 150, 151}, {301, 0, 0}, {-301, 150, 151}},           // odd shares
           {{-301, 151, 150}, {100, 0, 0}, {-100, 51, 49}},             // rounding kept
           {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}}) {                        // a dismissed game
    const auto settled = room::SettleScores(k.scores, k.purses);
    EXPECT_EQ(settled, k.settled);
    EXPECT_EQ(settled[0] + settled[1] + settled[2], 0);
  }
}

}  // namespace
