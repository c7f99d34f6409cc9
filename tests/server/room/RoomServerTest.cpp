// The room server over real loopback connections with a real SQLite store: the room in the
// store's list, the room logon with its replies and errors, seating (asked for and chosen),
// robots filling the chairs left free and making way for people, whole games recorded once
// with scores that sum to zero, bad and out-of-turn game requests refused while the table
// goes on, and a player who drops out of a running game.
#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <set>
#include <thread>

#include "server/room/RoomService.h"
#include "server/store/Store.h"
#include "tests/server/net/ServerRunner.h"
#include "tests/server/room/RoomClient.h"
#include "tests/server/store/StoreFixture.h"

namespace {

using namespace roomtest;

bool IsStatus(const Reply& r, std::uint32_t user, std::uint8_t status) {
  return r.main == MDM_GR_USER && r.sub == SUB_GR_USER_STATUS &&
         As<CMD_GR_UserStatus>(r).dwUserID == user &&
         As<CMD_GR_UserStatus>(r).UserStatus.cbUserStatus == status;
}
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

class RoomServerTest : public testing::Test {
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
  // Starts a room of 4 tables whose robots come after 0.2 s.
  void StartRoom(std::int64_t minGold = 0) {
    room::RoomSettings settings;
    settings.storeUrl = url;
    settings.serverId = 7;
    settings.tables = 4;
    settings.robotDelay = 0.2;
    settings.tableSpeed = 25;  // the robots' pauses pass 25 times faster
    settings.minEnterScore = minGold;
    std::string error;
    const int listener = runner.Server().AddListener("127.0.0.1", 0, error);
    ASSERT_GE(listener, 0) << error;
    service = std::make_unique<room::RoomService>(runner.Server(), listener, settings);
    ASSERT_TRUE(service->Start(error)) << error;
    port = service->Port();
    runner.Start();
  }
  std::uint32_t NewAccount(const std::string& name, std::int64_t gold = 1000) {
    store::Account a;
    a.accounts = name;
    a.nickname = name;
    a.gold = gold;
    EXPECT_EQ(db->createAccount(a, store::HashPasswordDigest(kDigest)), store::Outcome::Ok);
    return a.userId;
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

  ddztest::TempFolder folder;
  std::string url;
  std::unique_ptr<store::IStore> db;
  srvtest::ServerRunner runner;
  std::unique_ptr<room::RoomService> service;
  std::uint16_t port = 0;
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
  const std::uint32_t a = NewAccount("VMa");
  const std::uint32_t b = NewAccount("VMb");
  StartRoom();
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
