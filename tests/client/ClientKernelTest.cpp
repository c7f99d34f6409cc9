// The client kernel driven as the room drives it: IPC records in, events on a recording
// controller and IPC messages to a recording room out.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <sstream>
#include <string>

#include "client/ClientKernel.h"
#include "engine/Log.h"
#include "tests/client/KernelMessages.h"
#include "texts/BuiltinTexts.h"

using namespace kerneltest;
using Kind = RecordingSink::Kind;

namespace {

// UserHead derives other fields from these ids, so a game id of id + 1000 is what the checks
// expect for a user built with it.
constexpr std::uint32_t kMe = 1001;
constexpr std::uint32_t kLeft = 1002;
constexpr std::uint32_t kRight = 1003;
constexpr WORD kTable = 5;

std::string Nick(const tagUserData* pUserData) {
  return pUserData ? std::string(wire::FieldText(pUserData->szNickName)) : "<none>";
}

// Each test gets its own kernel wired to a fresh sink and room. Tests feed records through Start,
// Configure or Come, then read the kernel's accessors and the two recorders. Start seats the whole
// table, while Configure sends the configuration alone, for tests that need to add users
// themselves.
class KernelFixture : public testing::Test {
 protected:
  // The room starts the game client: the player at chair 1, two others at chairs 0 and 2.
  void Start(WORD wKindID = 333, WORD wRoomKind = 0, BYTE cbMyStatus = US_SIT) {
    tagUserInfoHead me = UserHead(kMe, kTable, 1, cbMyStatus);
    tagUserInfoHead left = UserHead(kLeft, kTable, 0);
    tagUserInfoHead right = UserHead(kRight, kTable, 2);
    // A member order of 3 for all three users lets the anonymity tests tell a hidden value, 0,
    // from one that was carried over.
    me.cbMemberOrder = left.cbMemberOrder = right.cbMemberOrder = 3;
    // The ASSERT macros return from the enclosing function, which therefore has to be void. A
    // failure here ends Start only; the calling test still runs on. The player's record goes
    // first, so its enter event is also the first one recorded.
    ASSERT_TRUE(StartGameClient(
        kernel, ConfigRecord(kMe, kTable, 1, wKindID, wRoomKind),
        {NamedUserRecord(me, "me_acc", "MeNick"), NamedUserRecord(left, "left_acc", "LeftNick"),
         NamedUserRecord(right, "right_acc", "RightNick")}));
  }
  void Configure(WORD wKindID = 333, WORD wRoomKind = 0, WORD wChairCount = 3) {
    // Only the configuration record is fed, so the kernel knows its chair count but holds no user
    // and has sent nothing. User records are refused until this has happened.
    ASSERT_TRUE(Feed(kernel, IPC_MAIN_CONFIG, IPC_SUB_SERVER_INFO,
                     ConfigRecord(kMe, kTable, 1, wKindID, wRoomKind, wChairCount)));
  }
  // Returns the kernel's own verdict, so tests can expect a refusal as well as success.
  bool Come(const Bytes& record) { return Feed(kernel, IPC_MAIN_USER, IPC_SUB_USER_COME, record); }
  // Drops what was recorded so far, so that later counts start at zero. The kernel's state,
  // room.closeCount and sink.handleSocket are left as they are.
  void Forget() {
    sink.events.clear();
    room.sent.clear();
  }

  // Everything a handler may change, as text (the in-game mark apart).
  std::string Snapshot() const {
    // Meant to be compared with a second snapshot taken from the same kernel. Byte-sized values go
    // through int, since a stream would otherwise print them as characters.
    std::ostringstream out;
    out << "status " << int(kernel.GetGameStatus()) << " lookon " << kernel.IsLookonMode()
        << " allow " << kernel.IsAllowLookon() << " me " << kernel.GetMeChairID() << " table "
        << kernel.GetTableID() << " user " << kernel.GetUserID() << " chairs "
        << kernel.GetChairCount() << " kind " << kernel.GetKindID() << "/" << kernel.GetRoomKind()
        << " names " << kernel.GetKindName() << "/" << kernel.GetServerName() << "\n";
    // Covers chairs 0 to 2, which is the whole table for the default chair count of 3. An empty
    // chair prints as user 0.
    for (WORD i = 0; i < 3; ++i) {
      const tagUserData* p = kernel.GetUserInfo(i);
      out << "chair " << i << ": " << (p ? p->dwUserID : 0) << "\n";
    }
    // The look-on list is walked until the first null, so it has to be free of gaps for this loop
    // to see all of it.
    for (WORD i = 0; kernel.EnumLookonUser(i) != nullptr; ++i) {
      out << "lookon " << kernel.EnumLookonUser(i)->dwUserID << "\n";
    }
    const auto& pool = kernel.GetUserFactory();
    out << "pool " << pool.GetActiveCount() << "/" << pool.GetFreeCount() << "\n";
    // The raw bytes of each active record are dumped, so a change to a field that no test reads by
    // name still makes two snapshots differ.
    for (INT_PTR i = 0; i < pool.GetActiveCount(); ++i) {
      Bytes bytes = BytesOf(*pool.EnumActiveObject(i));
      for (BYTE b : bytes) out << int(b) << ',';
      out << "\n";
    }
    // The recorders' counts are part of the text, so an event or message that a refused record
    // should not have caused shows up as a change too.
    out << "events " << sink.events.size() << " sent " << room.sent.size() << " closed "
        << room.closeCount;
    return out.str();
  }

  // The kernel is given pointers to the sink and the room. Members are built in order of
  // declaration and destroyed in reverse, so these two must stay above the kernel to outlive it.
  RecordingSink sink;
  RecordingRoom room;
  CClientKernel kernel{&sink, &room};
};

using ClientKernelStart = KernelFixture;
using ClientKernelTexts = KernelFixture;
using ClientKernelAnonymity = KernelFixture;
using ClientKernelUsers = KernelFixture;
using ClientKernelStatus = KernelFixture;
using ClientKernelShortRecords = KernelFixture;
using ClientKernelSend = KernelFixture;
using ClientKernelSocket = KernelFixture;
using ClientKernelChat = KernelFixture;
using ClientKernelServerMessage = KernelFixture;
using ClientKernelPool = KernelFixture;
using ClientKernelRandom = KernelFixture;

// ---- Start ---------------------------------------------------------------------------------

TEST_F(ClientKernelStart, PlacesTheTableAndSendsTheOption) {
  // A kernel that has been fed nothing already counts as in the game. The mark is cleared by
  // messages that go unhandled, not set by the start.
  EXPECT_EQ(kernel.GetGameStatus(), GAME_STATUS_FREE);
  EXPECT_TRUE(kernel.IsInGame());
  EXPECT_FALSE(Come(UserRecord(UserHead(kLeft, kTable, 0))))
      << "no chairs before the configuration";
  Start();

  // Enter events come in the order of the user records, not of the chairs: the player at chair 1
  // first, then chairs 0 and 2.
  auto enters = sink.Of(Kind::Enter);
  ASSERT_EQ(enters.size(), 3u);
  EXPECT_EQ(enters[0].dwUserID, kMe);
  EXPECT_EQ(enters[0].wChairID, 1);
  EXPECT_FALSE(enters[0].bLookon);
  EXPECT_EQ(enters[1].wChairID, 0);
  EXPECT_EQ(enters[2].wChairID, 2);
  EXPECT_EQ(kernel.GetMeChairID(), 1);
  EXPECT_EQ(kernel.GetTableID(), kTable);
  EXPECT_FALSE(kernel.IsLookonMode());
  EXPECT_FALSE(kernel.IsAllGlobalLookon());
  // The own record is not a copy; it is the same object that sits at the own chair.
  EXPECT_EQ(kernel.GetMeUserInfo(), kernel.GetUserInfo(1));
  EXPECT_EQ(Nick(kernel.GetUserInfo(0)), "LeftNick");
  EXPECT_EQ(std::string(wire::FieldText(kernel.GetUserInfo(2)->szAccounts)), "right_acc");
  EXPECT_EQ(std::string(kernel.GetServerAttribute()->szKindName), "ddz");
  EXPECT_EQ(kernel.GetServerAttribute()->wChairCount, 3);

  // Control 1 answers with SUB_FRAME_OPTION: one byte, look-on not allowed.
  ASSERT_EQ(room.sent.size(), 1u);
  // There are two layers of codes here. The outer pair tells the room to pass the data on, and the
  // inner pair, read by ServerMain and ServerSub, is what the game server sees.
  EXPECT_EQ(room.sent[0].wMainCmdID, IPC_MAIN_SOCKET);
  EXPECT_EQ(room.sent[0].wSubCmdID, IPC_SUB_SOCKET_SEND);
  EXPECT_EQ(room.sent[0].ServerMain(), MAIN_FRAME);
  EXPECT_EQ(room.sent[0].ServerSub(), SUB_FRAME_OPTION);
  EXPECT_EQ(room.sent[0].Payload(), Bytes{0});
  EXPECT_FALSE(kernel.IsAllowUserLookon());
}

// Sub codes are covered as well as main codes: 9 is no main code, while user 6, control 2 and
// configuration 2 are unknown below known ones. The configuration record has its full length, so
// it is the sub code that gets it refused. A null head must be refused without being read.
TEST_F(ClientKernelStart, UnknownMainCodesAreRefused) {
  Start();
  Forget();
  std::string before = Snapshot();
  EXPECT_FALSE(Feed(kernel, 9, 1, Bytes(16, 0)));
  EXPECT_FALSE(Feed(kernel, IPC_MAIN_USER, 6, Bytes(16, 0)));
  EXPECT_FALSE(Feed(kernel, IPC_MAIN_CONTROL, 2, {}));
  EXPECT_FALSE(Feed(kernel, IPC_MAIN_CONFIG, 2, ConfigRecord(9, 9, 9)));
  EXPECT_FALSE(kernel.OnChannelMessage(nullptr, nullptr, 0));
  EXPECT_EQ(Snapshot(), before);
}

// ---- Described texts -----------------------------------------------------------------------

TEST_F(ClientKernelTexts, NicknameLengths) {
  // Users are added one at a time below, so the configuration alone is enough here.
  Configure();
  // An item of up to 32 bytes is taken and a longer one is dropped whole, not cut. TextBytes adds
  // a NUL unless told otherwise: 32 letters with it make 33 bytes and are skipped, while 32
  // letters without it are kept and the last one gives way to the terminator, leaving 31.
  struct Case {
    const char* name;
    Bytes text;
    std::string expected;
  } cases[] = {
      {"40-byte text is skipped", TextBytes(std::string(39, 'n')), ""},
      {"33-byte text is skipped", TextBytes(std::string(32, 'n')), ""},
      {"32 bytes keep 31 and the NUL", TextBytes(std::string(32, 'n'), false),
       std::string(31, 'n')},
      {"31 bytes and the NUL", TextBytes(std::string(31, 'n')), std::string(31, 'n')},
      {"short text without NUL", TextBytes("abcde", false), "abcde"},
      {"empty item", Bytes{}, ""},
  };
  std::uint32_t id = 5000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new id for each case makes SearchUserItem return this case's record and not one left by an
    // earlier case.
    ++id;
    ASSERT_TRUE(Come(UserRecord(UserHead(id, kTable, 0), {{DTP_USER_NICKNAME, c.text}})));
    const tagUserData* p = kernel.SearchUserItem(id);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Nick(p), c.expected);
    // The last byte must be NUL whatever the item held, so that reading the field as a C string
    // cannot run past it.
    EXPECT_EQ(p->szNickName[USER_TEXT_SIZE - 1], 0);
  }
}

TEST_F(ClientKernelTexts, ItemsGoToTheirFieldsAndNeverPastTheRecord) {
  Configure();
  // Every kind into its field; an unknown kind is skipped and reading goes on.
  ASSERT_TRUE(
      Come(UserRecord(UserHead(2001, kTable, 0), {{DTP_USER_ACCOUNTS, TextBytes("acc")},
                                                  {77, TextBytes("other")},
                                                  {DTP_USER_TEXT1, TextBytes("t1")},
                                                  {DTP_USER_TEXT2, TextBytes("t2")},
                                                  {DTP_USER_NICKNAME, TextBytes("nick")}})));
  // Nickname stands last in the record, behind the unknown kind 77, so its arrival proves that the
  // reader steps over an unknown item by that item's own size.
  const tagUserData* p = kernel.SearchUserItem(2001);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::string(wire::FieldText(p->szAccounts)), "acc");
  EXPECT_EQ(std::string(wire::FieldText(p->szUserText1)), "t1");
  EXPECT_EQ(std::string(wire::FieldText(p->szUserText2)), "t2");
  EXPECT_EQ(Nick(p), "nick");

  // Kind 0 ends the list.
  ASSERT_TRUE(
      Come(UserRecord(UserHead(2002, kTable, 0), {{DTP_USER_ACCOUNTS, TextBytes("acc")},
                                                  {DTP_NULL, TextBytes("x")},
                                                  {DTP_USER_NICKNAME, TextBytes("nick")}})));
  // The record itself is still accepted. Only the items behind the end mark are ignored, which
  // leaves the nickname empty.
  EXPECT_EQ(Nick(kernel.SearchUserItem(2002)), "");

  // An item whose size runs past the end of the record ends the list: cut the last item
  // short so that its head claims more bytes than the record holds.
  Bytes record = UserRecord(
      UserHead(2003, kTable, 0),
      {{DTP_USER_ACCOUNTS, TextBytes("acc")}, {DTP_USER_NICKNAME, TextBytes("nickname")}});
  // "nickname" and its NUL take 9 bytes. With 3 cut off, 6 remain while the item head still claims
  // 9.
  record.resize(record.size() - 3);
  ASSERT_TRUE(Come(record));
  // Items read before the broken one keep their effect, so the account is there although the
  // nickname is not.
  EXPECT_EQ(std::string(wire::FieldText(kernel.SearchUserItem(2003)->szAccounts)), "acc");
  EXPECT_EQ(Nick(kernel.SearchUserItem(2003)), "");

  // A head cut in half after the fixed part is no item at all.
  Bytes cut = UserRecord(UserHead(2004, kTable, 0));
  // Two bytes are too few for an item head. They must be ignored, and must not cause the whole
  // record to be refused.
  cut.push_back(4);
  cut.push_back(0);
  ASSERT_TRUE(Come(cut));
  EXPECT_EQ(Nick(kernel.SearchUserItem(2004)), "");
}

TEST_F(ClientKernelTexts, FixedFieldsAreCarried) {
  Configure();
  // Each of the values 11 to 24 below goes to one field only, so two of those fields swapped by
  // the copy would show up in the checks.
  tagUserInfoHead head = UserHead(3001, kTable, 2);
  head.wFaceID = 3;
  head.dwReserved1 = 11;
  head.dwReserved2 = 12;
  head.dwReserved3 = 13;
  head.dwReserved4 = 14;
  head.dwReserved5 = 15;
  head.dwReserved6 = 1;
  head.lScoreWord = 16;
  // Arrays are set at a high index, here the last of sixteen, so that a copy that stops early is
  // noticed.
  head.lHonorData[15] = 17;
  head.cbGender = 1;
  head.cbAdminLevel = 2;
  head.lScore = 18;
  head.lBankGold = 19;
  head.lGameCount[4] = 20;
  head.lCoupon[2] = 21;
  head.lCardScore = 22;
  head.cbReservedFlag = 23;
  head.cbReservedData[31] = 24;
  // The unused bytes get a pattern other than zero, so the head is not simply blank where nothing
  // is meant to be read.
  std::memset(head.cbUnused1, 0xEE, sizeof(head.cbUnused1));
  ASSERT_TRUE(Come(UserRecord(head)));
  const tagUserData* p = kernel.GetUserInfo(2);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->wFaceID, 3);
  // The test sets neither the game id nor the gold of 5000 checked below; both are what UserHead
  // fills in.
  EXPECT_EQ(p->dwGameID, 3001u + 1000u);
  EXPECT_EQ(p->dwReserved1, 11u);
  EXPECT_EQ(p->dwReserved2, 12u);
  EXPECT_EQ(p->dwReserved3, 13u);
  EXPECT_EQ(p->dwReserved4, 14u);
  EXPECT_EQ(p->dwReserved5, 15u);
  EXPECT_EQ(p->dwReserved6, 1u);
  EXPECT_EQ(p->lScoreWord, 16);
  EXPECT_EQ(p->lHonorData[15], 17);
  EXPECT_EQ(p->cbGender, 1);
  EXPECT_EQ(p->cbAdminLevel, 2);
  EXPECT_EQ(p->lScore, 18);
  EXPECT_EQ(p->lGold, 5000);
  EXPECT_EQ(p->lBankGold, 19);
  EXPECT_EQ(p->lGameCount[4], 20);
  EXPECT_EQ(p->lCoupon[2], 21);
  EXPECT_EQ(p->lCardScore, 22);
  EXPECT_EQ(p->cbReservedFlag, 23);
  EXPECT_EQ(p->cbReservedData[31], 24);
  EXPECT_EQ(p->wTableID, kTable);
  EXPECT_EQ(p->cbUserStatus, US_SIT);
  // The head was given no value for this array, so each word has to come out as zero in the new
  // record.
  for (std::int32_t word : p->lGameFrameData) EXPECT_EQ(word, 0);
}

// ---- Anonymity -----------------------------------------------------------------------------

TEST_F(ClientKernelAnonymity, Kind312InRoomKind20050HidesOthers) {
  // Start gives all users member order 3 and a name of their own, so every hidden value below is
  // the kernel's doing.
  Start(312, 20050);
  for (WORD chair : {0, 2}) {
    EXPECT_EQ(Nick(kernel.GetUserInfo(chair)), std::string(txt::KERNEL_ANONYMOUS_NAME));
    EXPECT_EQ(kernel.GetUserInfo(chair)->cbMemberOrder, 0);
  }
  // The account name of a hidden user stays readable. Only the nickname and the member order are
  // replaced.
  EXPECT_EQ(std::string(wire::FieldText(kernel.GetUserInfo(0)->szAccounts)), "left_acc");
  EXPECT_EQ(Nick(kernel.GetMeUserInfo()), "MeNick");
  EXPECT_EQ(kernel.GetMeUserInfo()->cbMemberOrder, 3);

  // The change for the other user is accepted, and still its order stays 0. Hiding therefore has
  // to be applied on later updates too, not just when the user comes in. The same message for the
  // player goes through and gives 6.
  ASSERT_TRUE(Feed(kernel, IPC_MAIN_USER, IPC_SUB_MEMBER_ORDER, MemberRecord(kLeft, 6)));
  ASSERT_TRUE(Feed(kernel, IPC_MAIN_USER, IPC_SUB_MEMBER_ORDER, MemberRecord(kMe, 6)));
  EXPECT_EQ(kernel.GetUserInfo(0)->cbMemberOrder, 0);
  EXPECT_EQ(kernel.GetMeUserInfo()->cbMemberOrder, 6);
}

TEST_F(ClientKernelAnonymity, KindsAndRoomKinds) {
  // The rows mark out the rule. Room kinds 20000 and 20100 still hide, 19999 and 20101 do not, so
  // both ends belong to the range. Within it, kinds 102, 312 and 333 hide the name and the member
  // order, kinds 315, 335 and 336 hide the name only, and kind 200 hides nothing.
  struct Case {
    WORD wKindID, wRoomKind;
    bool bNameHidden, bMemberHidden;
  } cases[] = {
      {312, 20050, true, true},   {102, 20000, true, true},   {333, 20100, true, true},
      {315, 20050, true, false},  {335, 20001, true, false},  {336, 20099, true, false},
      {312, 19999, false, false}, {312, 20101, false, false}, {200, 20050, false, false},
      {333, 22050, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.wKindID << " room kind " << c.wRoomKind);
    // Each row gets a kernel of its own, so no user or configuration carries over from the row
    // before.
    RecordingSink localSink;
    RecordingRoom localRoom;
    CClientKernel local(&localSink, &localRoom);
    ASSERT_TRUE(Feed(local, IPC_MAIN_CONFIG, IPC_SUB_SERVER_INFO,
                     ConfigRecord(kMe, kTable, 1, c.wKindID, c.wRoomKind)));
    tagUserInfoHead other = UserHead(kLeft, kTable, 0);
    // The user arrives with order 2 and is then changed to 4. Where nothing is hidden, the
    // expected 4 proves that the later message took effect; where it is hidden, both values must
    // end up as 0.
    other.cbMemberOrder = 2;
    ASSERT_TRUE(Feed(local, IPC_MAIN_USER, IPC_SUB_USER_COME, NamedUserRecord(other, "a", "Left")));
    ASSERT_TRUE(Feed(local, IPC_MAIN_USER, IPC_SUB_MEMBER_ORDER, MemberRecord(kLeft, 4)));
    EXPECT_EQ(Nick(local.GetUserInfo(0)),
              c.bNameHidden ? std::string(txt::KERNEL_ANONYMOUS_NAME) : "Left");
    EXPECT_EQ(local.GetUserInfo(0)->cbMemberOrder, c.bMemberHidden ? 0 : 4);
  }
}

// ---- Users ---------------------------------------------------------------------------------

TEST_F(ClientKernelUsers, SecondRecordReplacesWithoutLeave) {
  Start();
  Forget();
  // Kept to compare addresses after the replacement. The storage belongs to the kernel's pool and
  // is filled anew for the user who comes next.
  tagUserData* pFirst = kernel.GetUserInfo(2);
  tagUserInfoHead again = UserHead(kRight, kTable, 2);
  again.lGold = 9999;
  ASSERT_TRUE(Come(NamedUserRecord(again, "right_acc", "Renamed")));
  EXPECT_TRUE(sink.Of(Kind::Leave).empty());
  // The controller sees a second enter for a user it already knows, with no leave between them, so
  // it must treat an enter as a replacement and not as an additional user.
  ASSERT_EQ(sink.Of(Kind::Enter).size(), 1u);
  EXPECT_EQ(kernel.GetUserFactory().GetActiveCount(), 3);
  EXPECT_EQ(kernel.GetUserInfo(2)->lGold, 9999);
  EXPECT_EQ(Nick(kernel.GetUserInfo(2)), "Renamed");
  // Because storage is reused, an unchanged pointer does not prove unchanged contents: the address
  // is the same while gold and name are new.
  EXPECT_EQ(kernel.GetUserInfo(2), pFirst) << "the freed record is the one reused";

  // The same user coming back as a look-on user leaves its chair empty.
  ASSERT_TRUE(Come(UserRecord(UserHead(kRight, kTable, 2, US_LOOKON))));
  EXPECT_EQ(kernel.GetUserInfo(2), nullptr);
  EXPECT_EQ(kernel.GetLookonCount(), 1);
  EXPECT_EQ(kernel.EnumLookonUser(0)->dwUserID, kRight);
  // Still three: the user moved from the chair to the look-on list and must not be active twice.
  EXPECT_EQ(kernel.GetUserFactory().GetActiveCount(), 3);

  // And the player's own record re-sent at another chair moves the own chair.
  ASSERT_TRUE(Come(UserRecord(UserHead(kMe, kTable, 2))));
  // Chair 2 was emptied by the step above, so the player takes a free seat, and its old chair 1
  // must not keep pointing at the replaced record.
  EXPECT_EQ(kernel.GetUserInfo(1), nullptr);
  EXPECT_EQ(kernel.GetMeChairID(), 2);
  EXPECT_EQ(kernel.GetMeUserInfo(), kernel.GetUserInfo(2));
  EXPECT_TRUE(sink.Of(Kind::Leave).empty());
}

TEST_F(ClientKernelUsers, ConfigurationNamingAnotherPlayerMovesTheOwnRecord) {
  Start();
  ASSERT_NE(kernel.GetMeUserInfo(), nullptr);
  // Another user of the table becomes the player: its record is now the own one.
  ASSERT_TRUE(Feed(kernel, IPC_MAIN_CONFIG, IPC_SUB_SERVER_INFO, ConfigRecord(kRight, kTable, 2)));
  ASSERT_NE(kernel.GetMeUserInfo(), nullptr);
  // No user record was sent again. Naming a different user id in the configuration is enough to
  // change which existing record counts as the own one.
  EXPECT_EQ(kernel.GetMeUserInfo()->dwUserID, kRight);
  EXPECT_EQ(kernel.GetMeChairID(), 2);
  // A player the kernel holds no record of: no own record at all.
  ASSERT_TRUE(Feed(kernel, IPC_MAIN_CONFIG, IPC_SUB_SERVER_INFO, ConfigRecord(4242, kTable, 0)));
  EXPECT_EQ(kernel.GetMeUserInfo(), nullptr);
  // The configuration names chair 0, but the own chair is invalid as long as there is no own
  // record.
  EXPECT_EQ(kernel.GetMeChairID(), INVALID_CHAIR);
}

TEST_F(ClientKernelUsers, ChairBounds) {
  Configure();
  // INVALID_CHAIR also serves as the table number that means no table.
  EXPECT_FALSE(Come(UserRecord(UserHead(4001, INVALID_CHAIR, 0)))) << "no table";
  EXPECT_FALSE(Come(UserRecord(UserHead(4002, kTable, 3)))) << "chair not below the count";
  // A look-on user takes no chair, yet the chair in its record must pass the same bounds.
  EXPECT_FALSE(Come(UserRecord(UserHead(4003, kTable, INVALID_CHAIR, US_LOOKON))));
  EXPECT_TRUE(sink.events.empty());
  // A refusal must come before a record is taken from the pool; otherwise refused users would stay
  // active.
  EXPECT_EQ(kernel.GetUserFactory().GetActiveCount(), 0);
  EXPECT_TRUE(Come(UserRecord(UserHead(4004, kTable, 2))));
  EXPECT_EQ(kernel.GetUserInfo(2)->dwUserID, 4004u);
  // The bound is the configured count, not the capacity: 3 is the first chair beyond this table,
  // and 99 is refused here although a full-size kernel accepts it further down. The record passed
  // to SetUserInfo is a valid one, so the chair alone makes the call fail.
  for (WORD chair : {WORD(3), WORD(99), WORD(100), INVALID_CHAIR}) {
    EXPECT_EQ(kernel.GetUserInfo(chair), nullptr) << chair;
    EXPECT_FALSE(kernel.SetUserInfo(chair, kernel.GetUserInfo(2))) << chair;
  }

  // A chair count above what a kernel holds is cut to it.
  RecordingSink bigSink;
  // The fixture's room is shared, but the sink is separate, so the events of the large table do
  // not mix with those checked above.
  CClientKernel big(&bigSink, &room);
  ASSERT_TRUE(
      Feed(big, IPC_MAIN_CONFIG, IPC_SUB_SERVER_INFO, ConfigRecord(kMe, 1, 1, 333, 0, 150)));
  EXPECT_EQ(big.GetChairCount(), MAX_CHAIR);
  // The count of 150 is cut to 100, so chair 99 is the last one accepted and 100 the first
  // refused.
  EXPECT_TRUE(Feed(big, IPC_MAIN_USER, IPC_SUB_USER_COME, UserRecord(UserHead(1, 1, 99))));
  EXPECT_FALSE(Feed(big, IPC_MAIN_USER, IPC_SUB_USER_COME, UserRecord(UserHead(2, 1, 100))));
  EXPECT_EQ(big.GetUserInfo(99)->dwUserID, 1u);
  EXPECT_EQ(big.GetUserInfo(100), nullptr);
}

TEST_F(ClientKernelUsers, SetUserInfoPlacesAndFollowsThePlayer) {
  Start();
  tagUserData* pMe = kernel.GetMeUserInfo();
  // SetUserInfo is given a chair that already matches the record, so the record's field is written
  // first.
  pMe->wChairID = 0;  // the controller re-seats users from a deal this way
  ASSERT_TRUE(kernel.SetUserInfo(0, pMe));
  EXPECT_EQ(kernel.GetUserInfo(0), pMe);
  // Chair 0 held another user, who is replaced without a question. The own chair follows the
  // player's record and not the chair named in the configuration.
  EXPECT_EQ(kernel.GetMeChairID(), 0);
  // Null is a valid argument and empties the chair.
  ASSERT_TRUE(kernel.SetUserInfo(1, nullptr));
  EXPECT_EQ(kernel.GetUserInfo(1), nullptr);
  EXPECT_FALSE(kernel.SetCompanion(pMe, 1));
}

TEST_F(ClientKernelUsers, LookonUsers) {
  Start();
  Forget();
  // The watcher is given chair 1, the player's own, to show that a look-on user does not push out
  // the one seated there.
  ASSERT_TRUE(Come(NamedUserRecord(UserHead(7001, kTable, 1, US_LOOKON), "w", "Watcher")));
  ASSERT_EQ(sink.Of(Kind::Enter).size(), 1u);
  EXPECT_TRUE(sink.Of(Kind::Enter)[0].bLookon);
  EXPECT_EQ(sink.Of(Kind::Enter)[0].wChairID, 1);
  EXPECT_EQ(kernel.GetUserInfo(1)->dwUserID, kMe) << "a look-on user takes no chair";
  EXPECT_EQ(Nick(kernel.EnumLookonUser(0)), "Watcher");
  EXPECT_EQ(kernel.EnumLookonUser(1), nullptr);

  // The same status that removes a seated user removes a look-on user as well. The leave event
  // carries the look-on flag, so the controller can tell that no chair became empty.
  ASSERT_TRUE(Feed(kernel, IPC_MAIN_USER, IPC_SUB_USER_STATUS, StatusRecord(7001, US_NULL)));
  ASSERT_EQ(sink.Of(Kind::Leave).size(), 1u);
  EXPECT_EQ(sink.Of(Kind::Leave)[0].dwUserID, 7001u);
  EXPECT_TRUE(sink.Of(Kind::Leave)[0].bLookon);
  EXPECT_EQ(kernel.GetLookonCount(), 0);
  EXPECT_EQ(kernel.SearchUserItem(7001), nullptr);
}

TEST_F(ClientKernelUsers, PlayerLookingOn) {
  Start(333, 0, US_LOOKON);
  EXPECT_TRUE(kernel.IsLookonMode());
  EXPECT_EQ(kernel.GetMeUserInfo(), kernel.EnumLookonUser(0));
  // In look-on mode the own chair number is still 1 although chair 1 is empty. Reach the own
  // record through GetMeUserInfo, as GetUserInfo with the own chair gives null here.
  EXPECT_EQ(kernel.GetMeChairID(), 1);
  EXPECT_EQ(kernel.GetUserInfo(1), nullptr);
  EXPECT_TRUE(sink.Of(Kind::Enter)[0].bLookon);
  EXPECT_TRUE(kernel.GetExitFlags());
  Forget();
  // A player who is only looking on cannot grant look-on rights, and the refusal must happen
  // before anything is sent.
  EXPECT_FALSE(kernel.AllowUserLookon(kLeft, true));
  EXPECT_TRUE(room.sent.empty());

  // The look-on permission follows SUB_FRAME_LOOKON only in look-on mode.
  CMD_FrameLookon lookon{};
  lookon.dwUserID = kMe;
  lookon.cbAllowLookon = 1;
  ASSERT_TRUE(FeedServer(kernel, MAIN_FRAME, SUB_FRAME_LOOKON, BytesOf(lookon)));
  EXPECT_TRUE(kernel.IsAllowLookon());
  // Only 1 was seen to allow it: a value of 2 withdraws the permission just granted, so a plain
  // test for nonzero would be wrong.
  lookon.cbAllowLookon = 2;
  ASSERT_TRUE(FeedServer(kernel, MAIN_FRAME, SUB_FRAME_LOOKON, BytesOf(lookon)));
  EXPECT_FALSE(kernel.IsAllowLookon());
}

TEST_F(ClientKernelUsers, ScoreMessage) {
  Start();
  Forget();
  ASSERT_TRUE(Feed(kernel, IPC_MAIN_USER, IPC_SUB_USER_SCORE, ScoreRecord(kLeft, 4321)));
  const tagUserData* p = kernel.GetUserInfo(0);
  // The gold of 4321 is passed in above; the other figures come from ScoreRecord.
  EXPECT_EQ(p->lScoreWord, 7);
  EXPECT_EQ(p->lCardScore, 321);
  EXPECT_EQ(p->lScore, 11);
  EXPECT_EQ(p->lGold, 4321);
  EXPECT_EQ(p->lBankGold, 22);
  EXPECT_EQ(p->lGameCount[0], 100);
  EXPECT_EQ(p->lGameCount[4], 104);
  EXPECT_EQ(p->lCoupon[2], 202);
  ASSERT_EQ(sink.Of(Kind::Score).size(), 1u);
  EXPECT_EQ(sink.Of(Kind::Score)[0].dwUserID, kLeft);
  EXPECT_EQ(sink.Of(Kind::Score)[0].wChairID, 0);

  // Unknown users change nothing.
  std::string before = Snapshot();
  // The return values of these calls are left unchecked on purpose. What counts is that a message
  // about an unknown user alters no state and raises no event.
  Feed(kernel, IPC_MAIN_USER, IPC_SUB_USER_SCORE, ScoreRecord(9999, 1));
  Feed(kernel, IPC_MAIN_USER, IPC_SUB_USER_STATUS, StatusRecord(9999, US_PLAY));
  Feed(kernel, IPC_MAIN_USER, IPC_SUB_USER_STATUS, StatusRecord(9999, US_FREE));
  Feed(kernel, IPC_MAIN_USER, IPC_SUB_MEMBER_ORDER, MemberRecord(9999, 5));
  EXPECT_EQ(Snapshot(), before);
}

// ---- Status --------------------------------------------------------------------------------

TEST_F(ClientKernelStatus, AnotherUserLeavingTheTable) {
  // Both statuses have to act alike for another user. Each runs on a kernel of its own, because
  // the first would already have removed the user.
  for (BYTE status : {US_NULL, US_FREE}) {
    SCOPED_TRACE(int(status));
    RecordingSink localSink;
    CClientKernel local(&localSink, &room);
    tagUserInfoHead me = UserHead(kMe, kTable, 1), left = UserHead(kLeft, kTable, 0);
    ASSERT_TRUE(
        StartGameClient(local, ConfigRecord(kMe, kTable, 1), {UserRecord(me), UserRecord(left)}));
    // Taken before the user leaves, to check that the event hands over the very record that was
    // seated. Only the address is compared afterwards, since the record has gone back to the pool
    // by then.
    const tagUserData* pLeft = local.GetUserInfo(0);
    ASSERT_TRUE(Feed(local, IPC_MAIN_USER, IPC_SUB_USER_STATUS, StatusRecord(kLeft, status)));
    auto leaves = localSink.Of(Kind::Leave);
    ASSERT_EQ(leaves.size(), 1u);
    EXPECT_EQ(leaves[0].pUserData, pLeft);
    EXPECT_EQ(leaves[0].wChairID, 0);
    EXPECT_FALSE(leaves[0].bLookon);
    EXPECT_EQ(local.GetUserInfo(0), nullptr);
    EXPECT_EQ(local.SearchUserItem(kLeft), nullptr);
    // The record is not deleted but put on the free list, ready for the next user.
    EXPECT_EQ(local.GetUserFactory().GetFreeCount(), 1);
    EXPECT_EQ(local.GetMeChairID(), 1);
  }
}

TEST_F(ClientKernelStatus, PlayerLeavingTheTableResetsTheKernel) {
  Start();
  // A look-on user makes four records in all, so the free count at the end proves that the reset
  // empties both the chairs and the look-on list.
  ASSERT_TRUE(Come(UserRecord(UserHead(7001, kTable, 0, US_LOOKON))));
  Forget();
  ASSERT_TRUE(Feed(kernel, IPC_MAIN_USER, IPC_SUB_USER_STATUS, StatusRecord(kMe, US_FREE)));
  EXPECT_TRUE(sink.events.empty()) << "a reset raises no leave events";
  for (WORD chair = 0; chair < 3; ++chair) EXPECT_EQ(kernel.GetUserInfo(chair), nullptr);
  EXPECT_EQ(kernel.EnumLookonUser(0), nullptr);
  EXPECT_EQ(kernel.GetMeUserInfo(), nullptr);
  EXPECT_EQ(kernel.GetMeChairID(), INVALID_CHAIR);
  EXPECT_EQ(kernel.GetTableID(), INVALID_CHAIR);
  // Without an own record the kernel reports look-on mode, so this flag alone does not show that
  // the player is watching a table.
  EXPECT_TRUE(kernel.IsLookonMode());
  EXPECT_EQ(kernel.GetGameStatus(), 1);
  EXPECT_EQ(kernel.GetUserFactory().GetActiveCount(), 0);
  EXPECT_EQ(kernel.GetUserFactory().GetFreeCount(), 4);
  EXPECT_TRUE(kernel.GetExitFlags());
}

TEST_F(ClientKernelStatus, StatusChangesAndTheTablesGames) {
  Start();
  // The look-on user is there to show that starting and finishing a game changes seated users
  // only.
  ASSERT_TRUE(Come(UserRecord(UserHead(7001, kTable, 0, US_LOOKON))));
  Forget();
  ASSERT_TRUE(Feed(kernel, IPC_MAIN_USER, IPC_SUB_USER_STATUS, StatusRecord(kRight, 3)));
  EXPECT_EQ(kernel.GetUserInfo(2)->cbUserStatus, 3);
  // A change of status that keeps the user at the table updates the record and raises no event.
  EXPECT_TRUE(sink.events.empty());

  EXPECT_TRUE(kernel.GetExitFlags()) << "sitting";
  // Start and finish carry no data. They apply to the whole table, so the kernel sets the status
  // of the seated users itself. That status then decides whether the client may close: not while
  // playing, but again once everyone sits.
  ASSERT_TRUE(Feed(kernel, IPC_MAIN_USER, IPC_SUB_GAME_START, {}));
  for (WORD chair = 0; chair < 3; ++chair)
    EXPECT_EQ(kernel.GetUserInfo(chair)->cbUserStatus, US_PLAY);
  EXPECT_EQ(kernel.EnumLookonUser(0)->cbUserStatus, US_LOOKON);
  EXPECT_FALSE(kernel.GetExitFlags()) << "playing";
  ASSERT_TRUE(Feed(kernel, IPC_MAIN_USER, IPC_SUB_GAME_FINISH, {}));
  for (WORD chair = 0; chair < 3; ++chair)
    EXPECT_EQ(kernel.GetUserInfo(chair)->cbUserStatus, US_SIT);
  EXPECT_EQ(kernel.EnumLookonUser(0)->cbUserStatus, US_LOOKON);
  EXPECT_TRUE(kernel.GetExitFlags());
}

// ---- Short records -------------------------------------------------------------------------

TEST_F(ClientKernelShortRecords, ChangeNothing) {
  Start();
  Forget();
  // The bytes are taken by value, so the full record stays usable for further cases, as the chat
  // payload is below.
  auto cut = [](Bytes bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
  };
  Bytes chat = ChatPayload(kLeft, 0, "hello");
  // The number in a name is the size the record is cut to. Several contents would do visible harm
  // if they were read: the player's US_FREE status, for one, would reset the kernel.
  struct Case {
    const char* name;
    WORD wMain, wSub;
    Bytes record;
  } ipcCases[] = {
      {"config 83", IPC_MAIN_CONFIG, IPC_SUB_SERVER_INFO, cut(ConfigRecord(9, 9, 0, 1, 1, 9), 83)},
      {"user come 331", IPC_MAIN_USER, IPC_SUB_USER_COME,
       cut(UserRecord(UserHead(9, kTable, 0)), 331)},
      {"user come empty", IPC_MAIN_USER, IPC_SUB_USER_COME, {}},
      {"status 7", IPC_MAIN_USER, IPC_SUB_USER_STATUS, cut(StatusRecord(kLeft, US_NULL), 7)},
      {"player status 7", IPC_MAIN_USER, IPC_SUB_USER_STATUS, cut(StatusRecord(kMe, US_FREE), 7)},
      {"score 79", IPC_MAIN_USER, IPC_SUB_USER_SCORE, cut(ScoreRecord(kLeft, 1), 79)},
      {"member 7", IPC_MAIN_USER, IPC_SUB_MEMBER_ORDER, cut(MemberRecord(kLeft, 9), 7)},
  };
  for (const Case& c : ipcCases) {
    SCOPED_TRACE(c.name);
    std::string before = Snapshot();
    // Records from the room itself are refused with false, unlike the server messages further
    // down.
    EXPECT_FALSE(Feed(kernel, c.wMain, c.wSub, c.record));
    EXPECT_EQ(Snapshot(), before);
  }

  // Server messages: refused by the kernel, so only the in-game mark may change.
  CMD_FrameLookon lookon{};
  // Sizes must fit exactly where the layout is fixed: a status of 1 or 3 bytes is refused, and a
  // chat one byte too long is refused just like one that is a byte too short.
  Case serverCases[] = {
      {"socket record 3", 0, 0, {}},
      {"frame status 1", MAIN_FRAME, SUB_FRAME_STATUS, Bytes{101}},
      {"frame status 3", MAIN_FRAME, SUB_FRAME_STATUS, Bytes{101, 1, 0}},
      {"look-on 7", MAIN_FRAME, SUB_FRAME_LOOKON, cut(BytesOf(lookon), 7)},
      {"chat 19", MAIN_FRAME, SUB_FRAME_CHAT, cut(chat, 19)},
      {"chat one byte short", MAIN_FRAME, SUB_FRAME_CHAT, cut(chat, chat.size() - 1)},
      {"chat one byte long", MAIN_FRAME, SUB_FRAME_CHAT, Concat(chat, Bytes{0})},
      {"message 7", MAIN_FRAME, SUB_FRAME_MESSAGE, Bytes(7, 0)},
      {"message text short", MAIN_FRAME, SUB_FRAME_MESSAGE,
       cut(TextMessagePayload(0x3000, "0123456789abcdef"), 20)},
      {"message id 7", MAIN_FRAME, SUB_FRAME_MESSAGE_ID, Bytes(7, 0)},
      {"message format 23", MAIN_FRAME, SUB_FRAME_MESSAGE_FMT,
       cut(FormatMessagePayload(0x3000, 2), 23)},
      {"extension 556 of 3", MAIN_EXTRA, SUB_EXTRA_556, Bytes{1, 2, 3}},
      {"extension 559 of 63", MAIN_EXTRA, SUB_EXTRA_559, Bytes(63, 9)},
      {"extension 554 of 227", MAIN_EXTRA, SUB_EXTRA_554, Bytes(227, 0)},
  };
  for (const Case& c : serverCases) {
    SCOPED_TRACE(c.name);
    std::string before = Snapshot();
    // Main code 0 marks the row whose record is not wrapped at all. Its 3 bytes cannot hold the
    // two WORD codes that come before a payload, so it never reaches the controller.
    Bytes record = c.wMain == 0 ? Bytes{1, 0, 2} : SocketRecord(c.wMain, c.wSub, c.record);
    // The channel call succeeds even when the message inside is refused, so the refusal shows only
    // in the unchanged state.
    EXPECT_TRUE(Feed(kernel, IPC_MAIN_SOCKET, IPC_SUB_SOCKET_RECV, record));
    // The controller saw it first; apart from that nothing changed.
    if (c.wMain != 0) {
      ASSERT_FALSE(sink.events.empty());
      EXPECT_EQ(sink.events.back().kind, Kind::Socket);
      // Removing the controller's own event brings the event count back to where it was; otherwise
      // the two snapshots would always differ.
      sink.events.pop_back();
    }
    EXPECT_EQ(Snapshot(), before);
  }
}

// ---- Sending -------------------------------------------------------------------------------

TEST_F(ClientKernelSend, PayloadLimit) {
  Bytes payload(IPC_SOCKET_PAYLOAD_MAX, 0x5A);
  ASSERT_TRUE(kernel.SendSocketData(MAIN_GAME, SUB_C_PLAY, payload.data(), WORD(payload.size())));
  ASSERT_EQ(room.sent.size(), 1u);
  // The 4 extra bytes are the main and sub codes that go before the payload, two bytes each.
  EXPECT_EQ(room.sent[0].data.size(), IPC_SOCKET_PAYLOAD_MAX + 4);
  EXPECT_EQ(room.sent[0].ServerMain(), MAIN_GAME);
  EXPECT_EQ(room.sent[0].ServerSub(), SUB_C_PLAY);
  EXPECT_EQ(room.sent[0].Payload(), payload);

  payload.push_back(0x5A);  // 8177 bytes
  // A payload above the limit is refused whole. Nothing is cut or split, and the room's message
  // count stays the same.
  EXPECT_FALSE(kernel.SendSocketData(MAIN_GAME, SUB_C_PLAY, payload.data(), WORD(payload.size())));
  EXPECT_EQ(room.sent.size(), 1u);
  // A null pointer is accepted only together with a size of 0, as in the call for SUB_C_PASS
  // below.
  EXPECT_FALSE(kernel.SendSocketData(MAIN_GAME, SUB_C_PLAY, nullptr, 3));
  EXPECT_EQ(room.sent.size(), 1u);

  ASSERT_TRUE(kernel.SendSocketData(MAIN_GAME, SUB_C_PASS));
  EXPECT_EQ(room.sent.back().data.size(), 4u);
  EXPECT_EQ(room.sent.back().ServerSub(), SUB_C_PASS);

  // Built without a sink or a room, the kernel must refuse to send or receive instead of calling
  // through null pointers.
  CClientKernel alone;
  EXPECT_FALSE(alone.SendSocketData(MAIN_GAME, SUB_C_PASS));
  EXPECT_FALSE(alone.OnChannelMessage(nullptr, nullptr, 0));
}

TEST_F(ClientKernelSend, FrameRequests) {
  // The chat payload names the sender by the own user id, so there is nothing to send before the
  // player's record exists.
  EXPECT_FALSE(kernel.SendChatMessage(0xFFFF, "", BYTE(3))) << "needs an own record";
  Start();
  Forget();

  ASSERT_TRUE(kernel.SendUserReady());
  EXPECT_EQ(room.sent.back().ServerMain(), MAIN_FRAME);
  EXPECT_EQ(room.sent.back().ServerSub(), SUB_FRAME_READY);
  EXPECT_TRUE(room.sent.back().Payload().empty());

  // Granted here because the player is seated. The same call is refused in look-on mode.
  ASSERT_TRUE(kernel.AllowUserLookon(kLeft, true));
  CMD_FrameLookon lookon{};
  ASSERT_TRUE(wire::ReadExact(room.sent.back().Payload().data(), room.sent.back().Payload().size(),
                              lookon));
  EXPECT_EQ(room.sent.back().ServerSub(), SUB_FRAME_LOOKON);
  EXPECT_EQ(lookon.dwUserID, kLeft);
  EXPECT_EQ(lookon.cbAllowLookon, 1);

  // A phrase sent without a colour goes out under SUB_FRAME_CHAT_FACE, while the overload with a
  // colour uses SUB_FRAME_CHAT even when a phrase number is given. The payload layout is the same
  // for all three, with colour 0 where none is passed.
  struct Case {
    const char* name;
    bool bColour;
    std::uint32_t dwTo;
    std::string text;
    BYTE cbPhrase;
    WORD wSub;
    std::uint32_t dwColor;
  } cases[] = {
      {"phrase", false, 0xFFFF, "", 5, SUB_FRAME_CHAT_FACE, 0},
      {"free text", false, kLeft, "hi", 0, SUB_FRAME_CHAT, 0},
      {"colour with phrase", true, kLeft, "hi", 3, SUB_FRAME_CHAT, 0xFF00},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool sent = c.bColour ? kernel.SendChatMessage(c.dwTo, c.text.c_str(), c.dwColor, c.cbPhrase)
                          : kernel.SendChatMessage(c.dwTo, c.text.c_str(), c.cbPhrase);
    ASSERT_TRUE(sent);
    Bytes payload = room.sent.back().Payload();
    EXPECT_EQ(room.sent.back().ServerSub(), c.wSub);
    // The sender is not an argument of the call; the kernel fills in its own user id.
    EXPECT_EQ(payload, ChatPayload(kMe, c.dwTo, c.text, c.cbPhrase, c.dwColor));
  }

  // The longest text that fits, and one byte more.
  std::size_t count = room.sent.size();
  // CHAT_TEXT_MAX counts the NUL, so the longest text has one letter fewer. The size checked next
  // adds up the 4 bytes of codes, the fixed part of the chat and the full text area.
  EXPECT_TRUE(kernel.SendChatMessage(0, std::string(CHAT_TEXT_MAX - 1, 'x').c_str(), BYTE(0)));
  EXPECT_EQ(room.sent.back().data.size(), 4 + FRAME_CHAT_OVERHEAD + CHAT_TEXT_MAX);
  EXPECT_FALSE(kernel.SendChatMessage(0, std::string(CHAT_TEXT_MAX, 'x').c_str(), BYTE(0)));
  // One more than before: the longest text was sent and the longer one was not.
  EXPECT_EQ(room.sent.size(), count + 1);
}

// Neither call needs a configuration or an own record, so the test leaves out Start.
TEST_F(ClientKernelSend, ProcessDataAndClose) {
  Bytes record{1, 2, 3};
  ASSERT_TRUE(kernel.SendProcessData(IPC_MAIN_CONTROL, 3, record.data(), 3));
  ASSERT_TRUE(kernel.SendProcessData(IPC_MAIN_CONTROL, 1));
  ASSERT_EQ(room.sent.size(), 2u);
  EXPECT_EQ(room.sent[0].wMainCmdID, IPC_MAIN_CONTROL);
  EXPECT_EQ(room.sent[0].wSubCmdID, 3);
  EXPECT_EQ(room.sent[0].data, record);
  EXPECT_TRUE(room.sent[1].data.empty());
  kernel.SendGameClose();
  // Closing goes through the room's own close call and is not sent as a message.
  EXPECT_EQ(room.closeCount, 1);
}

// ---- Game server messages ------------------------------------------------------------------

TEST_F(ClientKernelSocket, TheControllerComesFirst) {
  Start();
  Forget();
  // From here on the sink reports each server message as handled, and the kernel must then leave
  // it alone.
  sink.handleSocket = true;
  ASSERT_TRUE(FeedServer(kernel, MAIN_FRAME, SUB_FRAME_STATUS, Bytes{GAME_STATUS_PLAY, 1}));
  EXPECT_EQ(kernel.GetGameStatus(), GAME_STATUS_FREE) << "the controller handled it";
  ASSERT_TRUE(FeedServer(kernel, MAIN_GAME, SUB_S_PASS, Bytes{1, 0, 2, 0, 0, 0}));
  // A message with no payload is still offered to the controller, with empty data.
  ASSERT_TRUE(FeedServer(kernel, MAIN_GAME, SUB_C_PASS));
  auto sockets = sink.Of(Kind::Socket);
  ASSERT_EQ(sockets.size(), 3u);
  EXPECT_EQ(sockets[1].wMainCmdID, MAIN_GAME);
  EXPECT_EQ(sockets[1].wSubCmdID, SUB_S_PASS);
  EXPECT_EQ(sockets[1].data, (Bytes{1, 0, 2, 0, 0, 0}));
  EXPECT_TRUE(sockets[2].data.empty());
  EXPECT_TRUE(kernel.IsInGame());

  // The room's own direction (1/1) and payloads above the limit are no game messages.
  Forget();
  // handleSocket is still set, so an event would have been claimed had the controller been asked.
  // The empty event list shows that these two are turned away before that, and being unhandled
  // they clear the in-game mark.
  EXPECT_TRUE(Feed(kernel, IPC_MAIN_SOCKET, IPC_SUB_SOCKET_SEND, SocketRecord(MAIN_GAME, 1)));
  EXPECT_TRUE(FeedServer(kernel, MAIN_GAME, 1, Bytes(IPC_SOCKET_PAYLOAD_MAX + 1, 0)));
  EXPECT_TRUE(sink.events.empty());
  EXPECT_FALSE(kernel.IsInGame());
}

TEST_F(ClientKernelSocket, StatusAndScene) {
  Start();
  Forget();
  // The first byte is the game status and the second the look-on permission.
  ASSERT_TRUE(FeedServer(kernel, MAIN_FRAME, SUB_FRAME_STATUS, Bytes{GAME_STATUS_PLAY, 1}));
  EXPECT_EQ(kernel.GetGameStatus(), GAME_STATUS_PLAY);
  EXPECT_TRUE(kernel.IsAllowLookon());
  ASSERT_TRUE(FeedServer(kernel, MAIN_FRAME, SUB_FRAME_SCENE, Bytes(sizeof(CMD_S_ScenePlay), 7)));
  auto scenes = sink.Of(Kind::Scene);
  ASSERT_EQ(scenes.size(), 1u);
  // The scene message does not carry the status. The kernel passes on the one it received last, so
  // the status message has to arrive before the scene for the controller to read the data in the
  // right layout.
  EXPECT_EQ(scenes[0].cbValue, GAME_STATUS_PLAY);
  EXPECT_FALSE(scenes[0].bLookon);
  EXPECT_EQ(scenes[0].data.size(), sizeof(CMD_S_ScenePlay));
  ASSERT_TRUE(FeedServer(kernel, MAIN_FRAME, SUB_FRAME_STATUS, Bytes{GAME_STATUS_FREE, 0}));
  EXPECT_FALSE(kernel.IsAllowLookon());
  // Outside look-on mode the look-on permission message changes nothing.
  CMD_FrameLookon lookon{};
  lookon.cbAllowLookon = 1;
  ASSERT_TRUE(FeedServer(kernel, MAIN_FRAME, SUB_FRAME_LOOKON, BytesOf(lookon)));
  EXPECT_FALSE(kernel.IsAllowLookon());
  EXPECT_TRUE(kernel.IsInGame());
}

TEST_F(ClientKernelSocket, ExtensionsAndTaskEvents) {
  Start();
  Forget();
  // Two words, low byte first. The first pair, 34 12, is 0x1234 and goes to wExtraWord2; the
  // second, 78 56, is 0x5678 and goes to wExtraWord1. The numbering of the fields runs against the
  // order in the message.
  ASSERT_TRUE(FeedServer(kernel, MAIN_EXTRA, SUB_EXTRA_556, Bytes{0x34, 0x12, 0x78, 0x56}));
  EXPECT_EQ(kernel.GetMeUserInfo()->wExtraWord2, 0x1234);
  EXPECT_EQ(kernel.GetMeUserInfo()->wExtraWord1, 0x5678);
  Bytes block(64);
  // Rising values give every byte its own content, so a shifted or shortened copy cannot pass the
  // comparison.
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = BYTE(i);
  ASSERT_TRUE(FeedServer(kernel, MAIN_EXTRA, SUB_EXTRA_559, block));
  EXPECT_EQ(std::memcmp(kernel.GetMeUserInfo()->lHonorData, block.data(), 64), 0);
  EXPECT_EQ(kernel.GetUserInfo(0)->lHonorData[0], 0) << "only the own record";
  // These are accepted without a visible effect. What is checked is that they count as handled,
  // which the in-game mark shows at the end.
  for (WORD sub : {500, 501, 503, 552, 553}) {
    ASSERT_TRUE(FeedServer(kernel, MAIN_EXTRA, sub, Bytes(5, 0)));
  }
  // This one is sent with its proper size, because the extensions with a fixed layout are
  // size-checked.
  ASSERT_TRUE(FeedServer(kernel, MAIN_EXTRA, SUB_EXTRA_555, Bytes(EXTRA_554_555_SIZE, 0)));
  for (WORD sub : {303, 400, 500}) ASSERT_TRUE(FeedServer(kernel, MAIN_FRAME, sub, Bytes(3, 0)));
  ASSERT_TRUE(FeedServer(kernel, MAIN_FRAME, SUB_FRAME_TASK, Bytes{9, 8, 7}));
  ASSERT_EQ(sink.Of(Kind::Task).size(), 1u);
  EXPECT_EQ(sink.Of(Kind::Task)[0].data, (Bytes{9, 8, 7}));
  EXPECT_TRUE(kernel.IsInGame()) << "every one of them was handled";
}

TEST_F(ClientKernelSocket, UnhandledMessagesClearTheInGameMark) {
  struct Case {
    const char* name;
    WORD wMain, wSub;
  } cases[] = {
      {"game message the controller refused", MAIN_GAME, SUB_S_PLAY},
      {"unknown frame message", MAIN_FRAME, 999},
      {"unknown extension", MAIN_EXTRA, 600},
      {"unknown main", 7, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The mark stays cleared once it is lost, so each row needs a new kernel. The sink's
    // handleSocket is left unset, so the controller claims nothing.
    RecordingSink localSink;
    CClientKernel local(&localSink, &room);
    ASSERT_TRUE(StartGameClient(local, ConfigRecord(kMe, kTable, 1),
                                {UserRecord(UserHead(kMe, kTable, 1))}));
    // The player is put into a running game first, so that leaving is forbidden. When the exit
    // flag turns true afterwards, the cleared mark must be the reason, as the user's status has
    // not changed.
    ASSERT_TRUE(Feed(local, IPC_MAIN_USER, IPC_SUB_GAME_START, {}));
    EXPECT_FALSE(local.GetExitFlags());
    EXPECT_TRUE(FeedServer(local, c.wMain, c.wSub, Bytes(3, 0)));
    EXPECT_FALSE(local.IsInGame());
    EXPECT_TRUE(local.GetExitFlags());
  }
}

// ---- Chat ----------------------------------------------------------------------------------

TEST_F(ClientKernelChat, DeliveredWithTheSendersChair) {
  Start();
  // The watcher's record names chair 2, but the chat event below must report chair 0 for it.
  ASSERT_TRUE(Come(UserRecord(UserHead(7001, kTable, 2, US_LOOKON))));
  Forget();
  ASSERT_TRUE(
      FeedServer(kernel, MAIN_FRAME, SUB_FRAME_CHAT, ChatPayload(kRight, 0, "hey", 3, 0xABC)));
  ASSERT_TRUE(FeedServer(kernel, MAIN_FRAME, SUB_FRAME_CHAT, ChatPayload(kLeft, kMe, "to me", 0)));
  ASSERT_TRUE(
      FeedServer(kernel, MAIN_FRAME, SUB_FRAME_CHAT, ChatPayload(7001, kRight, "watcher", 1)));
  ASSERT_TRUE(FeedServer(kernel, MAIN_FRAME, SUB_FRAME_CHAT, ChatPayload(8888, 0, "stranger", 1)));
  auto chats = sink.Of(Kind::Chat);
  ASSERT_EQ(chats.size(), 3u) << "a chat from an unknown sender is dropped";
  EXPECT_EQ(chats[0].dwUserID, kRight);
  EXPECT_EQ(chats[0].dwToUserID, 0u);
  EXPECT_EQ(chats[0].wChairID, 2);
  EXPECT_EQ(chats[0].cbValue, 3);
  EXPECT_EQ(chats[0].dwColor, 0xABCu);
  EXPECT_EQ(chats[0].text, "hey");
  EXPECT_EQ(chats[1].wChairID, 0);
  EXPECT_EQ(chats[1].dwToUserID, kMe);
  // Since 0 is a real chair too, a receiver cannot tell a watcher from the user at chair 0 by the
  // chair alone; it needs the sender's id.
  EXPECT_EQ(chats[2].wChairID, 0) << "a look-on sender sits at no chair";
  EXPECT_EQ(chats[2].dwToUserID, kRight);
}

TEST_F(ClientKernelChat, FriendNoticesToThePlayerAreDropped) {
  Start();
  Forget();
  for (const char* notice : {txt::KERNEL_CHAT_FRIEND_ADDED, txt::KERNEL_CHAT_FRIEND_REMOVED}) {
    // The notice stands behind a nickname, so the kernel has to find it inside the text and not
    // only when the whole text is equal to it.
    std::string text = std::string("LeftNick") + notice;
    ASSERT_TRUE(FeedServer(kernel, MAIN_FRAME, SUB_FRAME_CHAT, ChatPayload(kLeft, kMe, text)));
    ASSERT_TRUE(FeedServer(kernel, MAIN_FRAME, SUB_FRAME_CHAT, ChatPayload(kLeft, kRight, text)));
    ASSERT_TRUE(FeedServer(kernel, MAIN_FRAME, SUB_FRAME_CHAT, ChatPayload(kLeft, 0, text)));
  }
  auto chats = sink.Of(Kind::Chat);
  // Two notices to three receivers make six chats. The two addressed to the player are dropped,
  // which leaves four: the same text to another user or to everyone is still delivered.
  ASSERT_EQ(chats.size(), 4u);
  for (const auto& chat : chats) EXPECT_NE(chat.dwToUserID, kMe);
}

TEST_F(ClientKernelChat, TextIsTerminatedWithinItsLength) {
  Start();
  Forget();
  Bytes chat = ChatPayload(kLeft, 0, "abcdef");
  // The NUL and the pad bytes behind it replaced: the text must still end inside its length.
  const std::size_t nul = offsetof(CMD_FrameChat, szText) + 6;
  for (std::size_t i = nul; i < chat.size(); ++i) chat[i] = 'Z';
  ASSERT_TRUE(FeedServer(kernel, MAIN_FRAME, SUB_FRAME_CHAT, chat));
  ASSERT_EQ(sink.Of(Kind::Chat).size(), 1u);
  // The terminator lands on index 6 again and overwrites the first Z. If the kernel relied on the
  // sender's NUL, the text would run on into the Z bytes.
  EXPECT_EQ(sink.Of(Kind::Chat)[0].text, "abcdef");

  // An empty text is still a chat and raises its event.
  Bytes empty = ChatPayload(kLeft, 0, "");
  ASSERT_TRUE(FeedServer(kernel, MAIN_FRAME, SUB_FRAME_CHAT, empty));
  EXPECT_EQ(sink.Of(Kind::Chat).back().text, "");
}

// ---- Server messages -----------------------------------------------------------------------

TEST_F(ClientKernelServerMessage, TaskAndNoGoldFlags) {
  const std::string cheat = txt::KERNEL_TASK_CHEAT_MARKER;
  // 0x0040 marks a task text, which must contain taskFinish# and no skip marker. No gold needs
  // both bits of 0x3000, and the task flag is looked at first. The reason is the character at
  // index 4 of the text, '4' here, or the low byte of the format's number: 0x0103 gives 3. Twelve
  // letters are the shortest text that counts: 8 bytes of head, 13 of text and 4 of codes make 25.
  struct Case {
    const char* name;
    WORD wSub;
    Bytes payload;
    bool bMission;
    // An int, so that -1 cannot be mistaken for one of the byte-sized reasons.
    int nNoGold;  // the reason, -1 for none
  } cases[] = {
      {"task finished", SUB_FRAME_MESSAGE, TextMessagePayload(0x0040, "m1 taskFinish#2"), true, -1},
      {"task without the word", SUB_FRAME_MESSAGE, TextMessagePayload(0x0040, "m1 done"), false,
       -1},
      {"task with the skip marker", SUB_FRAME_MESSAGE,
       TextMessagePayload(0x0040, "taskFinish# hdjqdh#"), false, -1},
      {"the cheat marker", SUB_FRAME_MESSAGE, TextMessagePayload(0x0040, cheat), false, -1},
      {"task flag wins over no gold", SUB_FRAME_MESSAGE,
       TextMessagePayload(0x3040, "0123456789abcdef taskFinish#"), true, -1},
      {"no gold text", SUB_FRAME_MESSAGE, TextMessagePayload(0x3000, "0123456789abcdef"), false,
       '4'},
      {"no gold text too short", SUB_FRAME_MESSAGE, TextMessagePayload(0x3000, "01234567890"),
       false, -1},
      {"no gold, 25-byte command", SUB_FRAME_MESSAGE, TextMessagePayload(0x3000, "0123456789ab"),
       false, '4'},
      {"one no-gold bit only", SUB_FRAME_MESSAGE, TextMessagePayload(0x1000, "0123456789abcdef"),
       false, -1},
      {"no gold format", SUB_FRAME_MESSAGE_FMT, FormatMessagePayload(0x3000, 0x0103), false, 3},
      {"no gold by id is too short", SUB_FRAME_MESSAGE_ID, Bytes{0, 0, 0, 0, 0, 0x30, 4, 0}, false,
       -1},
      {"plain format", SUB_FRAME_MESSAGE_FMT, FormatMessagePayload(0x4000, 2), false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingSink localSink;
    CClientKernel local(&localSink, &room);
    ASSERT_TRUE(StartGameClient(local, ConfigRecord(kMe, kTable, 1),
                                {UserRecord(UserHead(kMe, kTable, 1))}));
    EXPECT_TRUE(FeedServer(local, MAIN_FRAME, c.wSub, c.payload));
    EXPECT_EQ(localSink.Of(Kind::MissionDone).size(), c.bMission ? 1u : 0u);
    auto noGold = localSink.Of(Kind::NoGold);
    ASSERT_EQ(noGold.size(), c.nNoGold >= 0 ? 1u : 0u);
    if (c.nNoGold >= 0) {
      EXPECT_EQ(noGold[0].cbValue, c.nNoGold);
    }
    // A task message or an ignored one leaves the mark set, including the rows that are too short
    // to count as no gold.
    EXPECT_EQ(local.IsInGame(), c.nNoGold < 0) << "a no-gold message clears the in-game mark";
  }
}

// ---- Pool ----------------------------------------------------------------------------------

TEST_F(ClientKernelPool, RecordsAreReused) {
  Start();
  tagUserData* pLeft = kernel.GetUserInfo(0);
  // Leaving is what frees a record; the next user to come must be given that one before any new
  // storage is made.
  ASSERT_TRUE(Feed(kernel, IPC_MAIN_USER, IPC_SUB_USER_STATUS, StatusRecord(kLeft, US_NULL)));
  EXPECT_EQ(kernel.GetUserFactory().GetFreeCount(), 1);

  tagUserInfoHead newcomer = UserHead(1004, kTable, 0);
  newcomer.lGold = 77;
  ASSERT_TRUE(Come(UserRecord(newcomer, {{DTP_USER_NICKNAME, TextBytes("New")}})));
  EXPECT_EQ(kernel.GetUserInfo(0), pLeft) << "the freed record comes back";
  // Storage counts every record ever made, in use or free. It stays at 3, so the newcomer caused
  // no allocation.
  EXPECT_EQ(kernel.GetUserFactory().GetStorageCount(), 3);
  EXPECT_EQ(Nick(pLeft), "New");
  // The newcomer sent no account name. An empty field shows that the record was cleared before it
  // was used again.
  EXPECT_EQ(std::string(wire::FieldText(pLeft->szAccounts)), "") << "nothing of the old user";
  EXPECT_EQ(pLeft->lGold, 77);

  kernel.ResetClientKernel();
  EXPECT_EQ(kernel.GetUserFactory().GetActiveCount(), 0);
  EXPECT_EQ(kernel.GetUserFactory().GetFreeCount(), 3);
  // A reset kernel can be started again like a new one, and it fills the table from the three free
  // records.
  Start();
  EXPECT_EQ(kernel.GetUserFactory().GetStorageCount(), 3);
  EXPECT_EQ(kernel.GetUserFactory().GetActiveCount(), 3);
  EXPECT_FALSE(kernel.IsLookonMode());
  EXPECT_EQ(kernel.GetMeChairID(), 1);
}

// ---- Random message streams ------------------------------------------------------------------

// Every record the kernel points at is one of its active records, each user id is active at
// most once, and the pool accounts for every record, whatever the room sends in whatever order.
TEST_F(ClientKernelRandom, RecordsStayConsistent) {
  // A fixed seed makes a failing step repeatable. The C++ standard fixes the output of mt19937,
  // and taking a plain remainder avoids the library distributions, whose results may differ
  // between platforms.
  constexpr unsigned kSeed = 20240611;
  SCOPED_TRACE(testing::Message() << "seed " << kSeed);
  std::mt19937 rng(kSeed);
  // Gives 0 to n - 1. n must be above 0, because the remainder by zero is undefined.
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  // Five users for three chairs, so that replacing, moving and displacing each other happens
  // often.
  const std::uint32_t ids[] = {kMe, kLeft, kRight, 1004, 1005};
  // No user records are sent first, so the own record comes and goes with the stream like the
  // others.
  ASSERT_TRUE(Feed(kernel, IPC_MAIN_CONFIG, IPC_SUB_SERVER_INFO, ConfigRecord(kMe, kTable, 1)));
  engine::setLogSink([](const std::string&) {});  // refused records log a line each

  for (int step = 0; step < 20000; ++step) {
    std::uint32_t id = ids[pick(5)];
    Bytes record;
    WORD wMain = IPC_MAIN_USER, wSub = IPC_SUB_USER_COME;
    // Users coming in take two of the eight values and so are twice as frequent as each other kind
    // of step.
    switch (pick(8)) {
      case 0:
      case 1: {
        BYTE status = static_cast<BYTE>(pick(6));
        // About one record in ten names no table, and chairs 3 and 4 lie beyond the count, so
        // refused records are mixed in with good ones.
        WORD table = pick(10) == 0 ? INVALID_CHAIR : kTable;
        record = NamedUserRecord(UserHead(id, table, static_cast<WORD>(pick(5)), status), "a", "n");
        break;
      }
      case 2:
        wSub = IPC_SUB_USER_STATUS;
        record = StatusRecord(id, static_cast<BYTE>(pick(6)));
        break;
      case 3:
        wSub = IPC_SUB_USER_SCORE;
        record = ScoreRecord(id, pick(1000));
        break;
      case 4:
        // The record stays empty, as these two messages carry no data.
        wSub = pick(2) ? IPC_SUB_GAME_START : IPC_SUB_GAME_FINISH;
        break;
      case 5:
        wSub = IPC_SUB_MEMBER_ORDER;
        record = MemberRecord(id, static_cast<BYTE>(pick(4)));
        break;
      case 6:
        wMain = IPC_MAIN_SOCKET;
        wSub = IPC_SUB_SOCKET_RECV;
        record = SocketRecord(MAIN_FRAME, SUB_FRAME_CHAT, ChatPayload(id, ids[pick(5)], "hi", 1));
        break;
      default: {
        // A deal re-seats a user the way the controller does.
        tagUserData* p = kernel.SearchUserItem(id);
        WORD chair = static_cast<WORD>(pick(4));
        if (p != nullptr && chair < 3) {
          p->wChairID = chair;
          kernel.SetUserInfo(chair, p);
        }
        // Goes on with the next step of the outer loop, since there is no record to feed. The
        // effect of the re-seating is examined after the next message that is fed.
        continue;
      }
    }
    // About a quarter of the records are cut to a random shorter length, which may be 0. The test
    // for an empty record comes first, because pick must not be called with 0.
    if (!record.empty() && pick(4) == 0)
      record.resize(static_cast<std::size_t>(pick(int(record.size()))));
    // The result is ignored, since many of these records are meant to be refused. The conditions
    // below must hold either way.
    Feed(kernel, wMain, wSub, record);

    const auto& pool = kernel.GetUserFactory();
    // Collected anew after each message, so the pointers held by the kernel are compared with the
    // pool as it is now.
    std::set<const tagUserData*> active;
    std::set<std::uint32_t> activeIds;
    for (INT_PTR i = 0; i < pool.GetActiveCount(); ++i) {
      active.insert(pool.EnumActiveObject(i));
      // insert reports false in second when the id was there already, which means one user with
      // two active records.
      ASSERT_TRUE(activeIds.insert(pool.EnumActiveObject(i)->dwUserID).second) << "step " << step;
    }
    // A record that was lost, or that is counted as both active and free, breaks this sum.
    ASSERT_EQ(pool.GetStorageCount(), pool.GetActiveCount() + pool.GetFreeCount())
        << "step " << step;
    for (WORD chair = 0; chair < 3; ++chair) {
      const tagUserData* p = kernel.GetUserInfo(chair);
      // Guards against a chair that still points at a freed record. It does not ask for the
      // record's own chair number to match, as re-seating may leave a user at its former chair
      // too.
      ASSERT_TRUE(p == nullptr || active.count(p)) << "step " << step << " chair " << chair;
    }
    for (WORD i = 0; kernel.EnumLookonUser(i) != nullptr; ++i) {
      ASSERT_TRUE(active.count(kernel.EnumLookonUser(i))) << "step " << step;
    }
    const tagUserData* pMe = kernel.GetMeUserInfo();
    // Membership is tested before the id is read, so a stale own pointer fails the check without
    // being dereferenced.
    ASSERT_TRUE(pMe == nullptr || (active.count(pMe) && pMe->dwUserID == kMe)) << "step " << step;
  }
  // The sink set before the loop applies beyond this fixture, so it is replaced with an empty one
  // once the stream is done.
  engine::setLogSink({});
}

}  // namespace
