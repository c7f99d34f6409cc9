// The server list: messages of main 2 as bodies of bytes (record sizes, the insert rules of
// each genre, nesting and duplicates, the online total) and the search and enumeration
// operations of the manager and of the items.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "hall/ServerListManager.h"
#include "shell/TextEncoding.h"

namespace {

std::string Bytes(const void* p, size_t n) { return std::string(static_cast<const char*>(p), n); }

std::string Type(uint16_t typeId, const char* name = "type") {
  tagGameType r{};
  r.wTypeID = typeId;
  wire::SetFieldText(r.szTypeName, name);
  return Bytes(&r, sizeof(r));
}
std::string Kind(uint16_t typeId, uint16_t kindId, uint32_t online = 0) {
  tagGameKind r{};
  r.wTypeID = typeId;
  r.wKindID = kindId;
  r.dwOnLineCount = online;
  wire::SetFieldText(r.szKindName, "kind");
  return Bytes(&r, sizeof(r));
}
std::string Station(uint16_t kindId, uint16_t stationId, uint16_t parentId = 0) {
  tagGameStation r{};
  r.wKindID = kindId;
  r.wStationID = stationId;
  r.wParentStationID = parentId;
  return Bytes(&r, sizeof(r));
}
std::string Server(uint16_t kindId, uint16_t serverId, uint16_t stationId = 0, uint32_t online = 0,
                   const char* name = "room") {
  tagGameServer r{};
  r.wKindID = kindId;
  r.wServerID = serverId;
  r.wStationID = stationId;
  r.wServerPort = 10000;
  r.dwOnLineCount = online;
  wire::SetFieldText(r.szServerName, name);
  r.lMinEnterGold = 100;
  return Bytes(&r, sizeof(r));
}

class HallServerList : public ::testing::Test {
 protected:
  void SetUp() override { list.InitServerListManager(); }

  bool Send(uint16_t sub, const std::string& body) {
    return list.OnServerListMessage(sub, body.data(), static_cast<uint16_t>(body.size()));
  }
  // Type 1 with kind 333 (and kind 200 of another game) under it.
  void SendTypesAndKinds(uint32_t online333 = 0, uint32_t online200 = 0) {
    ASSERT_TRUE(Send(SUB_GP_LIST_TYPE, Type(1)));
    ASSERT_TRUE(Send(SUB_GP_LIST_KIND, Kind(1, 333, online333) + Kind(1, 200, online200)));
  }
  std::vector<uint16_t> ServerIds() const {
    std::vector<uint16_t> ids;
    for (int i = 0; CListServer* s = list.EnumServerItem(i); ++i)
      ids.push_back(s->GetItemInfo().wServerID);
    return ids;
  }
  std::string RootText() const {
    std::string text(wire::FieldText(list.EnumInsideItem(0)->GetItemInfo().szDisplayName));
    EXPECT_EQ(GBKToUTF8(text, "gb18030", "utf-8"), 0);
    return text;
  }

  CServerListManager list;
};

TEST_F(HallServerList, BodiesMustBeWholeNumbersOfRecords) {
  SendTypesAndKinds();
  // 160 bytes are two rooms; 161 bytes are refused whole.
  EXPECT_FALSE(Send(SUB_GP_LIST_SERVER, Server(333, 1) + Server(333, 2) + std::string(1, '\0')));
  EXPECT_EQ(list.GetServerCount(), 0);
  EXPECT_TRUE(Send(SUB_GP_LIST_SERVER, Server(333, 1) + Server(333, 2)));
  EXPECT_EQ(ServerIds(), (std::vector<uint16_t>{1, 2}));

  // Every genre checks its own record size.
  struct Case {
    uint16_t sub;
    std::string body;
  } cases[] = {
      {SUB_GP_LIST_TYPE, Type(7).substr(0, 35)},
      {SUB_GP_LIST_KIND, Kind(1, 333) + "x"},
      {SUB_GP_LIST_STATION, Station(333, 5).substr(0, 39)},
      {SUB_GP_LIST_SERVER, Server(333, 3).substr(0, 79)},
  };
  for (const Case& c : cases) EXPECT_FALSE(Send(c.sub, c.body)) << "sub " << c.sub;
  EXPECT_EQ(list.GetTypeCount(), 1);
  EXPECT_EQ(list.GetKindCount(), 2);
  EXPECT_EQ(list.GetStationCount(), 0);
  EXPECT_EQ(list.GetServerCount(), 2);

  // An empty type body is refused (no records); other genres accept it; unknown subs no.
  EXPECT_FALSE(Send(SUB_GP_LIST_TYPE, ""));
  EXPECT_TRUE(Send(SUB_GP_LIST_SERVER, ""));
  EXPECT_FALSE(Send(105, ""));
}

TEST_F(HallServerList, KeepsOnlyThisGamesRoomsUpToServerId21999) {
  SendTypesAndKinds();
  EXPECT_TRUE(Send(SUB_GP_LIST_SERVER, Server(333, 21999) + Server(333, 22000) + Server(200, 5) +
                                           Server(333, 0) + Server(444, 6)));
  EXPECT_EQ(ServerIds(), (std::vector<uint16_t>{21999, 0}));
  EXPECT_NE(list.SearchServerItem(333, 21999), nullptr);
  EXPECT_EQ(list.SearchServerItem(333, 22000), nullptr);
  EXPECT_EQ(list.SearchServerItem(200, 5), nullptr);
}

TEST_F(HallServerList, TheFirstListOfARoomWinsAcrossLogons) {
  SendTypesAndKinds();
  ASSERT_TRUE(
      Send(SUB_GP_LIST_SERVER, Server(333, 10, 0, 5, "first") + Server(333, 10, 0, 9, "again")));
  // A second logon: a new root; types, kinds and rooms of the first stay.
  list.InitServerListManager();
  SendTypesAndKinds();
  ASSERT_TRUE(Send(SUB_GP_LIST_SERVER, Server(333, 10, 0, 77, "second") + Server(333, 11)));
  EXPECT_EQ(list.GetInsideCount(), 2);
  EXPECT_EQ(list.GetTypeCount(), 1);
  EXPECT_EQ(list.GetKindCount(), 2);
  EXPECT_EQ(ServerIds(), (std::vector<uint16_t>{10, 11}));
  const tagGameServer& room = list.SearchServerItem(333, 10)->GetItemInfo();
  EXPECT_EQ(room.dwOnLineCount, 5u);
  EXPECT_EQ(wire::FieldText(room.szServerName), "first");
  // Types hang under the first root; the second root has no children.
  EXPECT_EQ(list.EnumInsideItem(0)->GetChildCount(), 1);
  EXPECT_EQ(list.EnumInsideItem(1)->GetChildCount(), 0);
}

TEST_F(HallServerList, StationsNestAndRoomsHangUnderTheirStation) {
  SendTypesAndKinds();
  // Station 1 under the kind, 2 under 1, 3 under 2; 9 names an unknown parent; 1 again and
  // a station of an unknown kind are skipped.
  ASSERT_TRUE(Send(SUB_GP_LIST_STATION, Station(333, 1) + Station(333, 2, 1) + Station(333, 3, 2) +
                                            Station(333, 4, 9) + Station(333, 1) +
                                            Station(555, 6)));
  ASSERT_EQ(list.GetStationCount(), 3);
  CListKind* kind = list.SearchKindItem(333);
  CListStation* s1 = list.SearchStationItem(333, 1);
  CListStation* s2 = list.SearchStationItem(333, 2);
  CListStation* s3 = list.SearchStationItem(333, 3);
  EXPECT_EQ(s1->GetParentItem(), kind);
  EXPECT_EQ(s2->GetParentItem(), s1);
  EXPECT_EQ(s3->GetParentItem(), s2);
  EXPECT_EQ(s3->GetListKind(), kind);
  EXPECT_EQ(list.SearchStationItem(333, 4), nullptr);

  // Rooms: under the kind (station 0), under nested station 3, and one of an unknown
  // station (dropped).
  ASSERT_TRUE(
      Send(SUB_GP_LIST_SERVER, Server(333, 100) + Server(333, 101, 3) + Server(333, 102, 8)));
  EXPECT_EQ(ServerIds(), (std::vector<uint16_t>{100, 101}));
  EXPECT_EQ(list.SearchServerItem(333, 100)->GetParentItem(), kind);
  EXPECT_EQ(list.SearchServerItem(333, 101)->GetParentItem(), s3);
  EXPECT_EQ(list.SearchServerItem(333, 101)->GetListKind(), kind);

  // The items' own searches: shallow finds direct children only, deep walks the subtree.
  EXPECT_EQ(kind->SearchServerItem(333, 101, false), nullptr);
  EXPECT_EQ(kind->SearchServerItem(333, 101, true), list.SearchServerItem(333, 101));
  EXPECT_EQ(kind->SearchStationItem(333, 3, false), nullptr);
  EXPECT_EQ(kind->SearchStationItem(333, 3, true), s3);
  EXPECT_EQ(kind->SearchStationItem(200, 3, true), nullptr);
  EXPECT_EQ(kind->EnumChildItem(0), s1);
  EXPECT_EQ(kind->EnumChildItem(1), list.SearchServerItem(333, 100));
  EXPECT_EQ(kind->EnumChildItem(2), nullptr);
  EXPECT_EQ(kind->EnumChildItem(-1), nullptr);
}

TEST_F(HallServerList, KindsNeedTheirTypeSoTheOrderOfMessagesMatters) {
  // Kinds before their type are dropped, and rooms before their kind.
  ASSERT_TRUE(Send(SUB_GP_LIST_KIND, Kind(1, 333)));
  ASSERT_TRUE(Send(SUB_GP_LIST_SERVER, Server(333, 1)));
  EXPECT_EQ(list.GetKindCount(), 0);
  EXPECT_EQ(list.GetServerCount(), 0);
  // Types once each; a kind twice under its type once; a kind may appear under two types.
  ASSERT_TRUE(Send(SUB_GP_LIST_TYPE, Type(1) + Type(2) + Type(1)));
  ASSERT_TRUE(Send(SUB_GP_LIST_KIND, Kind(1, 333) + Kind(1, 333) + Kind(2, 333) + Kind(3, 300)));
  EXPECT_EQ(list.GetTypeCount(), 2);
  ASSERT_EQ(list.GetKindCount(), 2);
  EXPECT_EQ(list.EnumKindItem(0)->GetParentItem(), list.SearchTypeItem(1));
  EXPECT_EQ(list.EnumKindItem(1)->GetParentItem(), list.SearchTypeItem(2));
  EXPECT_EQ(list.SearchKindItem(333), list.EnumKindItem(0));
  EXPECT_EQ(list.EnumInsideItem(0)->SearchTypeItem(2), list.SearchTypeItem(2));
  EXPECT_EQ(list.SearchTypeItem(1)->SearchKindItem(333), list.EnumKindItem(0));
  EXPECT_EQ(list.EnumKindItem(2), nullptr);
  EXPECT_EQ(list.EnumKindItem(-1), nullptr);
}

TEST_F(HallServerList, TheListCompleteShowsTheKindsOnlineTotalOnTheRoot) {
  SendTypesAndKinds(120, 3);
  ASSERT_TRUE(Send(SUB_GP_LIST_SERVER, Server(333, 1, 0, 1000)));  // rooms do not count
  EXPECT_EQ(RootText(), "");
  EXPECT_TRUE(Send(SUB_GP_LIST_FINISH, ""));
  EXPECT_EQ(RootText(), "[ 123 人]");

  // The room count changes through its own update; the kinds' update does nothing.
  CListServer* room = list.SearchServerItem(333, 1);
  EXPECT_TRUE(list.UpdateGameServerOnLine(room, 44));
  EXPECT_EQ(room->GetItemInfo().dwOnLineCount, 44u);
  EXPECT_FALSE(list.UpdateGameServerOnLine(nullptr, 44));
  EXPECT_TRUE(list.UpdateGameKindOnLine(333, 9));
  EXPECT_EQ(list.SearchKindItem(333)->GetItemInfo().dwOnLineCount, 120u);

  // Without a root there is nowhere to show the total.
  CServerListManager empty;
  EXPECT_FALSE(empty.UpdateGameOnLineCount(5));
  EXPECT_TRUE(empty.InsertTypeItem(reinterpret_cast<const tagGameType*>(Type(1).data()), 1));
  EXPECT_EQ(empty.GetTypeCount(), 0);
}

TEST_F(HallServerList, ReceivedTextsAreTerminatedInsideTheirFields) {
  SendTypesAndKinds();
  std::string room = Server(333, 7);
  std::memset(room.data() + 24, 'A', 32);  // a name without its terminating zero
  ASSERT_TRUE(Send(SUB_GP_LIST_SERVER, room));
  EXPECT_EQ(std::strlen(list.SearchServerItem(333, 7)->GetItemInfo().szServerName), 31u);
}

}  // namespace
