// The room's social side over real loopback connections with a real SQLite store: looking on
// at a chair of a running game (that chair's view only, and a watcher never speaks for it),
// invitations, the table chat with the sender set by the server, the welcome message and
// tables locked with a password; bad requests of each refused without effect.
#include <gtest/gtest.h>

#include <memory>

#include "tests/server/room/RoomFixture.h"

namespace {

using namespace roomtest;

bool IsSitFailed(const Reply& r) { return r.main == MDM_GR_USER && r.sub == SUB_GR_SIT_FAILED; }
bool IsSystemIndex(const Reply& r, std::uint16_t index) {
  return r.main == MDM_GR_SYSTEM && r.sub == SUB_GR_MESSAGE_INDEX &&
         As<CMD_GR_MessageIndex>(r).wMessageIndex == index;
}
bool IsGame(const Reply& r) {
  return r.main == MAIN_GAME && (r.sub == SUB_S_BID || r.sub == SUB_S_PLAY || r.sub == SUB_S_PASS ||
                                 r.sub == SUB_S_BANKER || r.sub == SUB_S_GAME_END);
}

std::string SeatRecord(std::uint16_t table, std::uint16_t chair, const std::string& password) {
  CMD_GR_UserSitReq r{};
  r.wTableID = table;
  r.wChairID = chair;
  if (!password.empty()) {
    r.cbPassLen = static_cast<std::uint8_t>(password.size() + 1);
    std::memcpy(r.szTablePass, password.data(), password.size());
  }
  return Raw(r).substr(0, kUserSitReqHead + r.cbPassLen);
}

std::string ChatRecord(std::uint32_t from, std::uint32_t to, std::uint8_t phrase,
                       const std::string& text) {
  CMD_FrameChat chat{};
  chat.wTextLength = static_cast<WORD>(text.size() + 1);
  chat.dwFromUserID = from;
  chat.dwToUserID = to;
  chat.cbPhraseIndex = phrase;
  std::memcpy(chat.szText, text.data(), text.size());
  return Raw(chat).substr(0, FRAME_CHAT_OVERHEAD + text.size() + 1);
}

std::string InviteRecord(std::uint16_t table, std::uint32_t user) {
  CMD_GR_UserInvite r{};
  r.wTableID = table;
  r.dwUserID = user;
  return Raw(r);
}
std::string AnswerRecord(std::uint32_t inviter, std::uint32_t me) {
  CMD_GR_UserInviteRep r{};
  r.dwInviterID = inviter;
  r.dwUserID = me;
  r.cbAccept = 1;
  return Raw(r);
}

class RoomSocialTest : public RoomTestBase {
 protected:
  void StartRoom(const std::string& welcome = {}) {
    StartRoomWith(9, [&](room::RoomSettings& settings) { settings.welcome = welcome; });
  }
  std::uint32_t NewAccount(const std::string& name, std::uint32_t right = 0) {
    return RoomTestBase::NewAccount(name, 100000, right);
  }
  // Sits at the seat, waits for the robots of the other chairs and for the deal.
  void PlayWithRobots(RoomClient& c, std::uint16_t table, std::uint16_t chair) {
    ASSERT_TRUE(c.Sit(table, chair));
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
  // Nothing matching arrives within the time.
  static bool Quiet(RoomClient& c, const std::function<bool(const Reply&)>& match, int ms = 400) {
    return !c.ReadUntil(match, ms);
  }
};

TEST_F(RoomSocialTest, WatchersSeeTheirChairsViewNeverSpeakAndAreLetGoWhenThePlayerLeaves) {
  const std::uint32_t a = NewAccount("VMa");
  const std::uint32_t w0 = NewAccount("VMw0");
  const std::uint32_t w1 = NewAccount("VMw1");
  StartRoom();
  RoomClient ca(port), cw0(port), cw1(port);
  ASSERT_TRUE(ca.Logon(a));
  ASSERT_TRUE(cw0.Logon(w0));
  ASSERT_TRUE(cw1.Logon(w1));
  PlayWithRobots(ca, 0, 0);

  // One watches the person's chair, one a robot's; each is told the scene when it asks.
  const std::vector<std::pair<RoomClient*, std::uint16_t>> watchers = {{&cw0, 0}, {&cw1, 1}};
  for (const auto& [client, chair] : watchers) {
    RoomClient* c = client;
    ASSERT_TRUE(c->Send(MDM_GR_USER, SUB_GR_USER_LOOKON_REQ, SeatRecord(0, chair, "")));
    ASSERT_TRUE(c->ReadUntil([&](const Reply& r) { return IsStatus(r, c->me, US_LOOKON); }));
    const auto status = As<CMD_GR_UserStatus>(c->seen.back()).UserStatus;
    EXPECT_EQ(status.wTableID, 0);
    EXPECT_EQ(status.wChairID, chair);
    EXPECT_EQ(c->chair, chair);
    ASSERT_TRUE(c->Send(MAIN_FRAME, SUB_FRAME_OPTION, std::string(1, '\0')));
    ASSERT_TRUE(c->ReadUntil(MAIN_FRAME, SUB_FRAME_STATUS));
    ASSERT_TRUE(c->ReadUntil(MAIN_FRAME, SUB_FRAME_SCENE));
  }
  // A watcher's chat is refused with the room's text for it, and goes to nobody.
  ASSERT_TRUE(cw0.Send(MAIN_FRAME, SUB_FRAME_CHAT_FACE, ChatRecord(w0, 0, 2, "")));
  ASSERT_TRUE(cw0.ReadUntil([](const Reply& r) {
    return r.main == MAIN_FRAME && r.sub == SUB_FRAME_MESSAGE_ID &&
           As<CMD_FrameMessageID>(r).wMessageID == 219;
  }));
  // The first game: the watchers hear it to its end.
  ASSERT_TRUE(ca.PlayToEnd());
  for (const auto& w : watchers) ASSERT_TRUE(w.first->ReadUntil(MAIN_GAME, SUB_S_GAME_END));

  // The second game's deal: each watcher sees the row of its chair only.
  ASSERT_TRUE(ca.Send(MAIN_FRAME, SUB_FRAME_READY));
  ASSERT_TRUE(ca.ReadUntil(MAIN_GAME, SUB_S_DEAL));
  for (const auto& [client, chair] : watchers) {
    RoomClient* c = client;
    ASSERT_TRUE(c->ReadUntil(MAIN_GAME, SUB_S_DEAL));
    for (WORD r = 0; r < 3; ++r) EXPECT_EQ(c->deal.cbCardData[r][0] != 0, r == chair) << r;
  }
  EXPECT_EQ(std::memcmp(cw0.deal.cbCardData[0], ca.deal.cbCardData[0], MAX_COUNT), 0);

  // At the player's turn the watcher of its chair bids or plays for it, asks to leave the
  // game and says it is ready: the table hears none of it.
  if (ca.current != 0) {
    ASSERT_TRUE(cw0.ReadUntil([&](const Reply& r) { return IsGame(r) && cw0.current == 0; }));
    ASSERT_TRUE(ca.ReadUntil([&](const Reply& r) { return IsGame(r) && ca.current == 0; }));
  }
  cw0.Move();
  ASSERT_TRUE(cw0.Send(MDM_GR_USER, SUB_GR_USER_LEFT_GAME_REQ));
  ASSERT_TRUE(cw0.Send(MAIN_FRAME, SUB_FRAME_READY));
  EXPECT_TRUE(Quiet(ca, [](const Reply& r) {
    return IsGame(r) || (r.main == MDM_GR_STATUS && r.sub == SUB_GR_TABLE_STATUS);
  }));
  ASSERT_TRUE(ca.PlayToEnd());
  EXPECT_EQ(ca.end.lScore[0] + ca.end.lScore[1] + ca.end.lScore[2], 0);

  // The player leaves the table: both watchers are let go with the room's message.
  ASSERT_TRUE(ca.Send(MDM_GR_USER, SUB_GR_USER_STANDUP_REQ));
  for (const auto& [client, chair] : watchers) {
    RoomClient* c = client;
    ASSERT_TRUE(c->ReadUntil([&](const Reply& r) { return IsSystemIndex(r, 51); }));
    ASSERT_TRUE(c->ReadUntil([&](const Reply& r) { return IsStatus(r, c->me, US_FREE); }));
  }
}

TEST_F(RoomSocialTest, AWatcherStopsWithStandUpAndItsDropLeavesTheGameRunning) {
  const std::uint32_t a = NewAccount("VMa");
  const std::uint32_t w = NewAccount("VMw");
  StartRoom();
  RoomClient ca(port);
  ASSERT_TRUE(ca.Logon(a));
  PlayWithRobots(ca, 1, 2);
  {
    RoomClient cw(port);
    ASSERT_TRUE(cw.Logon(w));
    ASSERT_TRUE(cw.Send(MDM_GR_USER, SUB_GR_USER_LOOKON_REQ, SeatRecord(1, 2, "")));
    ASSERT_TRUE(cw.ReadUntil([&](const Reply& r) { return IsStatus(r, w, US_LOOKON); }));
    ASSERT_TRUE(cw.Send(MDM_GR_USER, SUB_GR_USER_STANDUP_REQ));
    ASSERT_TRUE(cw.ReadUntil([&](const Reply& r) { return IsStatus(r, w, US_FREE); }));
    ASSERT_TRUE(cw.Send(MDM_GR_USER, SUB_GR_USER_LOOKON_REQ, SeatRecord(1, 0, "")));
    ASSERT_TRUE(cw.ReadUntil([&](const Reply& r) { return IsStatus(r, w, US_LOOKON); }));
  }  // the watcher's connection closes
  ASSERT_TRUE(ca.ReadUntil([&](const Reply& r) { return IsStatus(r, w, US_NULL); }));
  ASSERT_TRUE(ca.PlayToEnd());
  EXPECT_EQ(ca.chair, 2);
  EXPECT_EQ(ca.end.lScore[0] + ca.end.lScore[1] + ca.end.lScore[2], 0);
}

TEST_F(RoomSocialTest, TheFirstPersonLocksATableWithAPasswordOthersMustGive) {
  const std::uint32_t a = NewAccount("VMa");
  const std::uint32_t b = NewAccount("VMb");
  const std::uint32_t c = NewAccount("VMc");
  StartRoom();
  RoomClient ca(port), cb(port), cc(port);
  ASSERT_TRUE(ca.Logon(a));
  ASSERT_TRUE(cb.Logon(b));
  ASSERT_TRUE(ca.Send(MDM_GR_USER, SUB_GR_USER_SIT_REQ, SeatRecord(0, 0, "secret")));
  ASSERT_TRUE(ca.ReadUntil([&](const Reply& r) { return IsStatus(r, a, US_SIT); }));
  // Everyone hears that the table is locked, and a newcomer's table information says so.
  ASSERT_TRUE(cb.ReadUntil([](const Reply& r) {
    return r.main == MDM_GR_STATUS && r.sub == SUB_GR_TABLE_STATUS &&
           As<CMD_GR_TableStatus>(r).wTableID == 0 && As<CMD_GR_TableStatus>(r).cbTableLock == 1;
  }));
  ASSERT_TRUE(cc.Logon(c));
  const auto info = std::find_if(cc.seen.begin(), cc.seen.end(), [](const Reply& r) {
    return r.main == MDM_GR_STATUS && r.sub == SUB_GR_TABLE_INFO;
  });
  ASSERT_NE(info, cc.seen.end());
  tagTableStatusEntry entries[2];
  std::memcpy(entries, info->payload.data() + kTableInfoHead, sizeof entries);
  EXPECT_EQ(entries[0].cbTableLock, 1);
  EXPECT_EQ(entries[1].cbTableLock, 0);

  // Alone at the table, A moves to another chair: the table stays locked.
  ASSERT_TRUE(ca.Sit(0, 2));
  // Wrong or missing passwords are refused; the server's choice passes the locked table by.
  for (const std::string& wrong :
       {std::string(), std::string("secreT"), std::string("secret!"), std::string("s")}) {
    SCOPED_TRACE(wrong);
    ASSERT_TRUE(cb.Send(MDM_GR_USER, SUB_GR_USER_SIT_REQ, SeatRecord(0, 1, wrong)));
    ASSERT_TRUE(cb.ReadUntil(IsSitFailed));
  }
  ASSERT_TRUE(cc.Sit());
  EXPECT_EQ(As<CMD_GR_UserStatus>(cc.seen.back()).UserStatus.wTableID, 1);
  // The password lets one in; moving to another chair of one's own table needs none.
  ASSERT_TRUE(cb.Send(MDM_GR_USER, SUB_GR_USER_SIT_REQ, SeatRecord(0, 1, "secret")));
  ASSERT_TRUE(cb.ReadUntil([&](const Reply& r) { return IsStatus(r, b, US_SIT); }));
  ASSERT_TRUE(cb.Sit(0, 0));
  EXPECT_EQ(cb.chair, 0);
  // The table is unlocked once the last person has left it.
  ASSERT_TRUE(ca.Send(MDM_GR_USER, SUB_GR_USER_STANDUP_REQ));
  ASSERT_TRUE(cb.Send(MDM_GR_USER, SUB_GR_USER_STANDUP_REQ));
  ASSERT_TRUE(cc.ReadUntil([](const Reply& r) {
    return r.main == MDM_GR_STATUS && r.sub == SUB_GR_TABLE_STATUS &&
           As<CMD_GR_TableStatus>(r).wTableID == 0 && As<CMD_GR_TableStatus>(r).cbTableLock == 0;
  }));
  ASSERT_TRUE(ca.Sit(0, 0));
}

TEST_F(RoomSocialTest, TableChatReachesTheTableOnlyWithTheSenderTheServerKnows) {
  const std::uint32_t a = NewAccount("VMa");
  const std::uint32_t b = NewAccount("VMb");
  const std::uint32_t c = NewAccount("VMc");
  StartRoom();
  RoomClient ca(port), cb(port), cc(port);
  ASSERT_TRUE(ca.Logon(a));
  ASSERT_TRUE(cb.Logon(b));
  ASSERT_TRUE(cc.Logon(c));
  ASSERT_TRUE(ca.Sit(2, 0));
  ASSERT_TRUE(cb.Sit(2, 1));
  ASSERT_TRUE(cc.Sit(3, 0));
  auto isChat = [](const Reply& r) { return r.main == MAIN_FRAME && r.sub == SUB_FRAME_CHAT; };

  // Bad records first: none reaches anyone.
  std::string noZero = ChatRecord(a, 0, 0, "hi");
  noZero[offsetof(CMD_FrameChat, szText) + 2] = 'x';  // where the text's zero belongs
  std::string longer = ChatRecord(a, 0, 0, "hi");
  longer[0] = 4;  // says 4 bytes of text, 3 came
  struct Case {
    const char* what;
    std::uint16_t sub;
    std::string record;
  };
  for (const Case& k : std::vector<Case>{
           {"text not terminated", SUB_FRAME_CHAT, noZero},
           {"length not matching", SUB_FRAME_CHAT, longer},
           {"shorter than its head", SUB_FRAME_CHAT, ChatRecord(a, 0, 0, "").substr(0, 19)},
           {"a phrase without its index", SUB_FRAME_CHAT_FACE, ChatRecord(a, 0, 0, "")},
           {"text beyond the limit", SUB_FRAME_CHAT,
            ChatRecord(a, 0, 0, std::string(CHAT_TEXT_MAX, 'x'))},
           {"to someone at another table", SUB_FRAME_CHAT, ChatRecord(a, c, 0, "psst")}}) {
    SCOPED_TRACE(k.what);
    ASSERT_TRUE(ca.Send(MAIN_FRAME, k.sub, k.record));
  }
  EXPECT_TRUE(Quiet(cb, isChat));

  // A phrase claiming to come from C reaches A and B as A's, and not C.
  ASSERT_TRUE(ca.Send(MAIN_FRAME, SUB_FRAME_CHAT_FACE, ChatRecord(c, 0, 7, "")));
  for (RoomClient* r : {&ca, &cb}) {
    ASSERT_TRUE(r->ReadUntil(isChat));
    const auto chat = As<CMD_FrameChat>(r->seen.back());
    EXPECT_EQ(chat.dwFromUserID, a);
    EXPECT_EQ(chat.cbPhraseIndex, 7);
    EXPECT_EQ(r->seen.back().payload.size(), FRAME_CHAT_OVERHEAD + 1);
  }
  EXPECT_TRUE(Quiet(cc, isChat));
  // B's text addressed to A: A and its sender only.
  ASSERT_TRUE(cb.Send(MAIN_FRAME, SUB_FRAME_CHAT, ChatRecord(b, a, 0, "你好")));
  for (RoomClient* r : {&ca, &cb}) {
    ASSERT_TRUE(r->ReadUntil(isChat));
    EXPECT_EQ(As<CMD_FrameChat>(r->seen.back()).dwFromUserID, b);
    EXPECT_EQ(std::string(As<CMD_FrameChat>(r->seen.back()).szText), "你好");
  }
}

TEST_F(RoomSocialTest, AnInvitationIsRelayedAndItsAnswerSeatsTheInvitedUser) {
  const std::uint32_t a = NewAccount("VMa");
  const std::uint32_t b = NewAccount("VMb");
  const std::uint32_t c = NewAccount("VMc");
  StartRoom("欢迎来到本房间");
  RoomClient ca(port), cb(port), cc(port);
  ASSERT_TRUE(ca.Logon(a));
  // The welcome comes after the logon, as a text the client keeps out of a box.
  ASSERT_TRUE(ca.ReadUntil(MDM_GR_SYSTEM, SUB_GR_MESSAGE));
  const Reply& welcome = ca.seen.back();
  const auto head = As<CMD_GR_Message>(welcome);
  EXPECT_EQ(head.Head.dwSendUserID, 0u);
  EXPECT_EQ(head.Head.wMessageType, SMT_INFO);
  ASSERT_EQ(welcome.payload.size(), sizeof head + head.wMessageLength);
  EXPECT_EQ(welcome.payload.substr(sizeof head), std::string("\xBB\xB6\xD3\xAD\xC0\xB4\xB5\xBD"
                                                             "\xB1\xBE\xB7\xBF\xBC\xE4") +
                                                     '\0');
  ASSERT_TRUE(cb.Logon(b));
  ASSERT_TRUE(cc.Logon(c));
  ASSERT_TRUE(ca.Send(MDM_GR_USER, SUB_GR_USER_SIT_REQ, SeatRecord(1, 0, "pw")));
  ASSERT_TRUE(ca.ReadUntil([&](const Reply& r) { return IsStatus(r, a, US_SIT); }));

  // Refused: an invitation from someone not at that table, one to the inviter's own self, and
  // answers in another's name or to no invitation.
  auto isInvite = [](const Reply& r) {
    return r.main == MDM_GR_USER && r.sub == SUB_GR_USER_INVITE;
  };
  ASSERT_TRUE(cc.Send(MDM_GR_USER, SUB_GR_USER_INVITE_REQ, InviteRecord(1, b)));
  ASSERT_TRUE(ca.Send(MDM_GR_USER, SUB_GR_USER_INVITE_REQ, InviteRecord(2, b)));
  EXPECT_TRUE(Quiet(cb, isInvite));
  ASSERT_TRUE(cc.Send(MDM_GR_USER, SUB_GR_USER_INVITE_REP, AnswerRecord(a, c)));

  // A invites B to the locked table; B's answer seats B there without the password.
  ASSERT_TRUE(ca.Send(MDM_GR_USER, SUB_GR_USER_INVITE_REQ, InviteRecord(1, b)));
  ASSERT_TRUE(cb.ReadUntil(isInvite));
  const auto invite = As<CMD_GR_UserInvite>(cb.seen.back());
  EXPECT_EQ(invite.wTableID, 1);
  EXPECT_EQ(invite.dwUserID, a);
  ASSERT_TRUE(cb.Send(MDM_GR_USER, SUB_GR_USER_INVITE_REP, AnswerRecord(c, b)));  // wrong inviter
  ASSERT_TRUE(cb.Send(MDM_GR_USER, SUB_GR_USER_INVITE_REP, AnswerRecord(a, b)));
  ASSERT_TRUE(cb.ReadUntil([&](const Reply& r) { return IsStatus(r, b, US_SIT); }));
  EXPECT_EQ(As<CMD_GR_UserStatus>(cb.seen.back()).UserStatus.wTableID, 1);
  EXPECT_EQ(cb.chair, 1);
  // C was never seated by its answer.
  EXPECT_TRUE(Quiet(
      ca, [&](const Reply& r) { return IsStatus(r, c, US_SIT); }, 200));

  // The inviter hears why an invitation went nowhere: a user not in the room, one at a table.
  ASSERT_TRUE(ca.Send(MDM_GR_USER, SUB_GR_USER_INVITE_REQ, InviteRecord(1, 424242)));
  ASSERT_TRUE(ca.ReadUntil([](const Reply& r) { return IsSystemIndex(r, 82); }));
  ASSERT_TRUE(ca.Send(MDM_GR_USER, SUB_GR_USER_INVITE_REQ, InviteRecord(1, b)));
  ASSERT_TRUE(ca.ReadUntil([](const Reply& r) { return IsSystemIndex(r, 84); }));
}

TEST_F(RoomSocialTest, BadRequestsAreRefusedWithoutEffect) {
  const std::uint32_t a = NewAccount("VMa");
  const std::uint32_t b = NewAccount("VMb");
  const std::uint32_t l = NewAccount("VMl");
  StartRoom();
  RoomClient ca(port), cb(port), cl(port);
  ASSERT_TRUE(ca.Logon(a));
  ASSERT_TRUE(cb.Logon(b));
  ASSERT_TRUE(cl.Logon(l));
  ASSERT_TRUE(cl.Send(MDM_GR_USER, SUB_GR_USER_SIT_REQ, SeatRecord(3, 0, "pw")));
  ASSERT_TRUE(cl.ReadUntil([&](const Reply& r) { return IsStatus(r, l, US_SIT); }));
  PlayWithRobots(ca, 0, 0);
  std::string lying = SeatRecord(0, 1, "");
  lying[4] = 3;  // a password of 3 bytes that did not come
  std::string unterminated = SeatRecord(0, 1, "ab");
  unterminated.back() = 'c';

  struct Case {
    const char* what;
    std::uint16_t sub;
    std::string record;
  };
  for (const Case& k : std::vector<Case>{
           {"look-on: password length not matching", SUB_GR_USER_LOOKON_REQ, lying},
           {"look-on: password not terminated", SUB_GR_USER_LOOKON_REQ, unterminated},
           {"look-on: table out of range", SUB_GR_USER_LOOKON_REQ, SeatRecord(4, 0, "")},
           {"look-on: chair out of range", SUB_GR_USER_LOOKON_REQ, SeatRecord(0, 3, "")},
           {"look-on: the server's choice", SUB_GR_USER_LOOKON_REQ,
            SeatRecord(INVALID_CHAIR, INVALID_CHAIR, "")},
           {"look-on: an empty chair", SUB_GR_USER_LOOKON_REQ, SeatRecord(1, 0, "")},
           {"look-on: a table not playing", SUB_GR_USER_LOOKON_REQ, SeatRecord(3, 0, "pw")},
           {"sit: a wrong table password", SUB_GR_USER_SIT_REQ, SeatRecord(3, 1, "pW")},
           {"sit: no table password", SUB_GR_USER_SIT_REQ, SeatRecord(3, 1, "")}}) {
    SCOPED_TRACE(k.what);
    ASSERT_TRUE(cb.Send(MDM_GR_USER, k.sub, k.record));
    ASSERT_TRUE(cb.ReadUntil(IsSitFailed));
  }
  // A seated user does not look on, and a user at no table neither chats nor invites.
  ASSERT_TRUE(cl.Send(MDM_GR_USER, SUB_GR_USER_LOOKON_REQ, SeatRecord(0, 0, "")));
  ASSERT_TRUE(cl.ReadUntil(IsSitFailed));
  ASSERT_TRUE(cb.Send(MAIN_FRAME, SUB_FRAME_CHAT, ChatRecord(b, 0, 0, "hi")));
  ASSERT_TRUE(cb.Send(MDM_GR_USER, SUB_GR_USER_INVITE_REQ, InviteRecord(0, l)));
  ASSERT_TRUE(ca.Send(MDM_GR_USER, SUB_GR_USER_INVITE_REQ, InviteRecord(0, b)));  // playing
  EXPECT_TRUE(Quiet(cl, [](const Reply& r) {
    return (r.main == MAIN_FRAME && r.sub == SUB_FRAME_CHAT) ||
           (r.main == MDM_GR_USER && r.sub == SUB_GR_USER_INVITE);
  }));
  EXPECT_TRUE(Quiet(
      cb, [](const Reply& r) { return r.main == MDM_GR_USER && r.sub == SUB_GR_USER_INVITE; },
      100));
  // Nobody moved: B is where it was, and the game goes on to its end.
  ASSERT_TRUE(ca.PlayToEnd());
  for (const Reply& r : ca.seen) {
    if (r.main == MDM_GR_USER && r.sub == SUB_GR_USER_STATUS) {
      EXPECT_NE(As<CMD_GR_UserStatus>(r).dwUserID, b);
    }
  }

  // Records of the wrong size close their connection, and the room goes on without them.
  int n = 0;
  for (const Case& k : std::vector<Case>{
           {"invitation of 11 bytes", SUB_GR_USER_INVITE_REQ, InviteRecord(0, a).substr(0, 11)},
           {"answer of 13 bytes", SUB_GR_USER_INVITE_REP, AnswerRecord(a, b) + '\0'},
           {"look-on of 4 bytes", SUB_GR_USER_LOOKON_REQ, SeatRecord(0, 0, "").substr(0, 4)}}) {
    SCOPED_TRACE(k.what);
    RoomClient bad(port);
    ASSERT_TRUE(bad.Logon(NewAccount("VMbad" + std::to_string(++n))));
    ASSERT_TRUE(bad.Send(MDM_GR_USER, k.sub, k.record));
    EXPECT_TRUE(bad.client.WaitClosed());
  }
  ASSERT_TRUE(ca.Send(MAIN_FRAME, SUB_FRAME_READY));
  ASSERT_TRUE(ca.ReadUntil(MAIN_GAME, SUB_S_DEAL));
}

TEST_F(RoomSocialTest, TheAccountsRightsAreSentAndKeepUsersFromPlayingOrChatting) {
  const std::uint32_t a = NewAccount("VMa");
  const std::uint32_t muted = NewAccount("VMmuted", room::kRightNoChat);
  const std::uint32_t barred = NewAccount("VMbarred", room::kRightNoPlay);
  StartRoom();
  RoomClient ca(port), cm(port), cb(port);
  ASSERT_TRUE(ca.Logon(a));
  ASSERT_TRUE(cm.Logon(muted));
  ASSERT_TRUE(cb.Logon(barred));
  // Every user's record carries its right word.
  ASSERT_TRUE(ca.ReadUntil([&](const Reply& r) {
    return r.sub == SUB_GR_USER_COME && As<tagUserInfoHead>(r).dwUserID == barred;
  }));
  EXPECT_EQ(As<tagUserInfoHead>(ca.seen.back()).dwReserved3, room::kRightNoPlay);
  EXPECT_EQ(As<tagUserInfoHead>(cm.seen[3]).dwReserved3, room::kRightNoChat);  // its own record

  // No seat for a user who may not play: asked for, chosen by the server, or by invitation.
  for (const std::string& record :
       {SeatRecord(0, 0, ""), SeatRecord(INVALID_CHAIR, INVALID_CHAIR, "")}) {
    ASSERT_TRUE(cb.Send(MDM_GR_USER, SUB_GR_USER_SIT_REQ, record));
    ASSERT_TRUE(cb.ReadUntil(IsSitFailed));
  }
  ASSERT_TRUE(ca.Sit(0, 0));
  ASSERT_TRUE(cm.Sit(0, 1));
  ASSERT_TRUE(ca.Send(MDM_GR_USER, SUB_GR_USER_INVITE_REQ, InviteRecord(0, barred)));
  ASSERT_TRUE(cb.ReadUntil(MDM_GR_USER, SUB_GR_USER_INVITE));
  ASSERT_TRUE(cb.Send(MDM_GR_USER, SUB_GR_USER_INVITE_REP, AnswerRecord(a, barred)));
  ASSERT_TRUE(cb.ReadUntil(IsSitFailed));
  EXPECT_TRUE(Quiet(
      ca, [&](const Reply& r) { return IsStatus(r, barred, US_SIT); }, 200));

  // The muted user's chat is refused with the room's text and reaches nobody.
  ASSERT_TRUE(cm.Send(MAIN_FRAME, SUB_FRAME_CHAT_FACE, ChatRecord(muted, 0, 4, "")));
  ASSERT_TRUE(cm.ReadUntil([](const Reply& r) {
    return r.main == MAIN_FRAME && r.sub == SUB_FRAME_MESSAGE_ID &&
           As<CMD_FrameMessageID>(r).wMessageID == 220;
  }));
  EXPECT_TRUE(
      Quiet(ca, [](const Reply& r) { return r.main == MAIN_FRAME && r.sub == SUB_FRAME_CHAT; }));
}

}  // namespace
