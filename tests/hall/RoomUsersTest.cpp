// The room's users and table map on their own: the online count rule, item reuse, the user
// come record with its texts and anonymity, and the table map's records and bounds.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "hall/TableFrame.h"
#include "hall/UserManager.h"
#include "tests/hall/RoomRecords.h"
#include "texts/BuiltinTexts.h"

namespace {

using roomtest::Bytes;

// A zeroed user without a seat. The game id is one above the user id, so a search by the wrong id
// finds another user or none.
tagUserData User(uint32_t id) {
  tagUserData u;
  std::memset(&u, 0, sizeof(u));
  u.dwUserID = id;
  u.dwGameID = id + 1;
  u.wTableID = u.wChairID = 0xFFFF;
  return u;
}

TEST(RoomUsers, OnlineCountFollowsTheRoomsRule) {
  struct Case {
    int users;
    unsigned long shown;
  } cases[] = {{0, 0}, {100, 100}, {101, 102}, {299, 498}, {300, 300}, {301, 301}};
  for (const Case& c : cases) {
    CClientUserManager manager;
    for (int i = 0; i < c.users; ++i) {
      tagUserData u = User(static_cast<uint32_t>(i + 1));
      ASSERT_NE(manager.ActiveUserItem(u), nullptr);
    }
    EXPECT_EQ(manager.GetOnLineCount(), c.shown) << c.users;
  }
}

// Reuse is checked by pointer: the item of a user who left is handed to the next one who comes. A
// kept IUserItem pointer therefore doesn't identify a user for good.
TEST(RoomUsers, ItemsOfUsersWhoLeftAreReusedHoldingOnlyTheNewData) {
  CClientUserManager manager;
  tagUserData a = User(1), b = User(2), c = User(3);
  // The name and the gold are there to be found again if reuse left old data in the item.
  std::strcpy(a.szNickName, "first");
  a.lGold = 500;
  IUserItem* pA = manager.ActiveUserItem(a);
  IUserItem* pB = manager.ActiveUserItem(b);
  manager.ActiveUserItem(c);
  ASSERT_TRUE(manager.DeleteUserItem(pA));
  // The item stays readable after its deletion because the manager keeps it as a spare.
  EXPECT_FALSE(pA->IsActive());
  EXPECT_EQ(pA->GetUserData()->wTableID, 0xFFFF);
  // The others keep their order of arrival.
  EXPECT_EQ(manager.EnumUserItem(0), pB);
  EXPECT_EQ(manager.EnumUserItem(1)->GetUserID(), 3u);
  EXPECT_EQ(manager.EnumUserItem(2), nullptr);
  // An item that is not active changes nothing.
  EXPECT_FALSE(manager.DeleteUserItem(pA));
  // The refused second deletion must not put the item among the spares twice, or two later users
  // would share it.
  EXPECT_EQ(manager.GetUserCount(), 2);
  EXPECT_EQ(manager.GetSpareCount(), 1);

  tagUserData d = User(4);
  IUserItem* pD = manager.ActiveUserItem(d);
  EXPECT_EQ(pD, pA);
  EXPECT_TRUE(pD->IsActive());
  EXPECT_STREQ(pD->GetUserNickName(), "");
  EXPECT_EQ(pD->GetUserData()->lGold, 0);
  EXPECT_EQ(manager.SearchUserByUserID(4), pD);
  // Game id 5 belongs to user 4, as User() adds one.
  EXPECT_EQ(manager.SearchUserByGameID(5), pD);
  EXPECT_EQ(manager.SearchUserByUserID(1), nullptr);
}

TEST(RoomUsers, ScoreAndPlayCountTakeOnlyTheirFields) {
  CClientUserManager manager;
  tagUserData u = User(1);
  u.lGold = 77;
  IUserItem* pItem = manager.ActiveUserItem(u);
  tagUserScore score{};
  score.lScore = 9;
  score.lGold = 12345;  // not taken by the item
  // The counts are 1 to 5, but the play count expected below is 1 + 2 + 3 + 4 = 10: the fifth
  // count stays out of the sum.
  for (int i = 0; i < 5; ++i) score.lGameCount[i] = i + 1;
  EXPECT_FALSE(manager.UpdateUserItemScore(pItem, nullptr));
  ASSERT_TRUE(manager.UpdateUserItemScore(pItem, &score));
  EXPECT_EQ(pItem->GetUserData()->lScore, 9);
  EXPECT_EQ(pItem->GetUserData()->lGold, 77);
  EXPECT_EQ(pItem->GetUserPlayCount(), 1 + 2 + 3 + 4);
}

class RoomUserCome : public ::testing::Test {
 protected:
  bool Read(const Bytes& record, uint32_t own, bool& anonymous) {
    return ReadUserCome(record.data(), record.size(), own, anonymous, data);
  }
  // Shared by all reads of a test, so a field that a read fails to reset would still show the
  // previous record's value.
  tagUserData data{};
};

TEST_F(RoomUserCome, ShortRecordsAndOverlongTextsChangeNothing) {
  roomtest::UserFields fields;
  fields.dwUserID = 5;
  bool anonymous = false;
  Bytes record = roomtest::UserCome(fields);
  // One byte less than the 332 fixed bytes is refused.
  EXPECT_FALSE(Read(record.substr(0, 331), 0, anonymous));

  // The name keeps at most 31 characters. A text of 32 bytes is cut to 31, while one of 33 is
  // dropped whole. Since the 32-byte case runs just before, the empty result for 33 also shows
  // that each read clears the old name.
  struct Case {
    size_t length;
    std::string kept;
  } cases[] = {{31, std::string(31, 'n')}, {32, std::string(31, 'n')}, {33, ""}, {40, ""}};
  for (const Case& c : cases) {
    // A text of exactly `length` bytes, zero not included.
    Bytes text(c.length, 'n');
    // The text is attached by hand because the nick field would add a zero and so change the
    // length under test.
    Bytes body = roomtest::UserCome(fields) + roomtest::Described(text, DTP_USER_NICKNAME);
    ASSERT_TRUE(Read(body, 0, anonymous)) << c.length;
    EXPECT_EQ(std::string(data.szNickName), c.kept) << c.length;
  }
  // A text whose size runs past the record ends the list.
  Bytes cut = roomtest::UserCome(fields) + roomtest::Described("abc", DTP_USER_ACCOUNTS);
  // The head still announces 3 bytes but only 2 are left. The record itself is accepted, just
  // without the account.
  cut.resize(cut.size() - 1);
  ASSERT_TRUE(Read(cut, 0, anonymous));
  EXPECT_STREQ(data.szAccounts, "");
}

TEST_F(RoomUserCome, AnonymousRoomsHideOtherUsers) {
  roomtest::UserFields other;
  other.dwUserID = 7;
  other.wTableID = 3;
  other.wChairID = 2;
  other.cbStatus = US_SIT;
  other.lGold = 4000;
  other.wFaceID = 3;
  other.nick = "rival";
  other.account = "acc";
  bool anonymous = true;
  // The reader is user 1 and the record is user 7's, so names, game id and gold are hidden. Seat,
  // status and face come through.
  ASSERT_TRUE(Read(roomtest::UserCome(other), 1, anonymous));
  EXPECT_STREQ(data.szAccounts, txt::KERNEL_ANONYMOUS_NAME);
  EXPECT_STREQ(data.szNickName, txt::KERNEL_ANONYMOUS_NAME);
  EXPECT_EQ(data.dwGameID, 0u);
  EXPECT_EQ(data.lGold, 0);
  EXPECT_EQ(data.wTableID, 3);
  EXPECT_EQ(data.wChairID, 2);
  EXPECT_EQ(data.cbUserStatus, US_SIT);
  EXPECT_EQ(data.wFaceID, 3);
  EXPECT_TRUE(anonymous);

  // The player's own record is shown in full; an admin level of 2 lifts the anonymity.
  roomtest::UserFields me = other;
  me.dwUserID = 1;
  me.cbAdminLevel = 2;
  // The flag is passed by reference and this read clears it, which is why the same record of user
  // 7 is shown in full afterwards. The order of these reads matters.
  ASSERT_TRUE(Read(roomtest::UserCome(me), 1, anonymous));
  EXPECT_STREQ(data.szNickName, "rival");
  EXPECT_FALSE(anonymous);
  ASSERT_TRUE(Read(roomtest::UserCome(other), 1, anonymous));
  EXPECT_STREQ(data.szNickName, "rival");
  EXPECT_EQ(data.lGold, 4000);
}

// ---- The table map ------------------------------------------------------------------------

class RoomTableFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    kind.wKindID = 333;
    uint16_t first = 4321;
    // The kind value is read from the first two bytes of the kind record, so they are written
    // directly, before the frame takes the record.
    std::memcpy(&kind, &first, sizeof(first));
    frame.InitTableFrame(2, 3, false, &kind, 7, false);
  }
  tagGameKind kind{};
  CTableFrame frame;
};

TEST_F(RoomTableFrame, TableInformationMustBeWholeEntries) {
  unsigned char round = 0;
  Bytes info = roomtest::TableInfo({true, false}, 254);
  ASSERT_EQ(info.size(), 36u);
  // One byte too many makes the entries uneven, and the whole record is refused: table 0 stays
  // idle although its entry says it plays. The 3 bytes tried next are shorter than the 4-byte
  // head.
  EXPECT_FALSE(frame.OnTableInfo((info + '\0').data(), 37, round));
  EXPECT_FALSE(frame.QueryPlayFlag(0));
  EXPECT_FALSE(frame.OnTableInfo(info.data(), 3, round));
  ASSERT_TRUE(frame.OnTableInfo(info.data(), info.size(), round));
  EXPECT_TRUE(frame.QueryPlayFlag(0));
  EXPECT_FALSE(frame.QueryPlayFlag(1));
  EXPECT_EQ(frame.GetTableArrayPtr(1)->GetBaseScore(0), 11);
  // The round comes from the first entry, where the record put 254.
  EXPECT_EQ(round, 254);
  EXPECT_EQ(frame.GetTableArrayPtr(0)->GetKindValue(), 4321);
  // More entries than tables: the ones past the room change nothing.
  Bytes more = roomtest::TableInfo({false, false, true});
  EXPECT_TRUE(frame.OnTableInfo(more.data(), more.size(), round));
  EXPECT_EQ(frame.GetTableArrayPtr(2), nullptr);
}

TEST_F(RoomTableFrame, SeatsAreBoundedAndFreeChairsCounted) {
  CClientUserManager manager;
  tagUserData u = User(1);
  IUserItem* pItem = manager.ActiveUserItem(u);
  ASSERT_TRUE(frame.SetUserInfo(0, 1, pItem));
  unsigned short free = 0;
  // With chair 1 taken, chairs 0 and 2 are free; the chair reported is the highest free one.
  EXPECT_EQ(frame.GetNullChairCount(0, free), 2);
  EXPECT_EQ(free, 2);
  // The first chair and the first table past the end, a far chair, and 0xFFFF, the mark for no
  // seat, on either side.
  struct Case {
    unsigned short table, chair;
  } refused[] = {{0, 3}, {0, 100}, {2, 0}, {0xFFFF, 0}, {0, 0xFFFF}};
  for (const Case& c : refused) {
    EXPECT_FALSE(frame.SetUserInfo(c.table, c.chair, pItem)) << c.table << "/" << c.chair;
    EXPECT_EQ(frame.GetUserInfo(c.table, c.chair), nullptr);
  }
  EXPECT_FALSE(frame.GetTableArrayPtr(0)->SetUserInfo(100, pItem));
  // A table that doesn't exist counts no free chair, and the output is overwritten with 0xFFFF
  // instead of keeping the earlier 2. A full table answers the same way below.
  EXPECT_EQ(frame.GetNullChairCount(5, free), 0);
  EXPECT_EQ(free, 0xFFFF);
  // One item may fill several chairs: the frame doesn't take it off its old chair, so whoever
  // moves a user has to clear that chair.
  frame.SetUserInfo(0, 0, pItem);
  frame.SetUserInfo(0, 2, pItem);
  EXPECT_EQ(frame.GetNullChairCount(0, free), 0);
  EXPECT_EQ(free, 0xFFFF);
}

}  // namespace
