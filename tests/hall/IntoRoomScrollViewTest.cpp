// The room list on a logic-only Director's virtual clock: the cards made from the server
// list and their display order, the card classes and flags, the 20-point slide rule and
// the remote's card items with their icon offsets, the wheel and hand state requests and
// replies against the loopback peer (the badges, the refused block sizes), the bank box on
// this screen and the ways out. An offscreen picture of the list with its badges is saved in
// the test's folder: room_list.png
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "engine/Engine.h"
#include "focus/Focus.h"
#include "hall/GameHall.h"
#include "hall/IntoRoomScrollView.h"
#include "hall/RoomView.h"
#include "hall/ServerListManager.h"
#include "net/facade/SocketVUZ.h"
#include "net/peer/NetPeer.h"
#include "proto/CMD_Activity.h"
#include "proto/CMD_Bank.h"
#include "services/AlmsScore.h"
#include "services/Charge.h"
#include "services/LuckHand.h"
#include "services/LuckTurn.h"
#include "services/ServiceScenes.h"
#include "shell/GlobalUnits.h"
#include "shell/MyMessageBox.h"
#include "shell/OptionLayer.h"
#include "tests/hall/HallScreenFixture.h"
#include "tests/support/Screenshot.h"

namespace {

// SetUp hands this to the deployment config as the request timeout. The idle peer never answers,
// so the value has to be large enough that a pending request outlasts a test.
constexpr uint32_t kNoTimeout = 1000000;
// The four bytes differ, so a payload in the wrong byte order can't pass: Le32 turns this ID into
// 04 03 02 01.
constexpr uint32_t kUserID = 0x01020304;

// Builds a four-byte little-endian field: 800 is 0x320 and becomes 20 03 00 00. The cast to
// unsigned makes the shifts of a negative value bring in zeros, and the brace list keeps zero
// bytes that a C string would end at.
std::string Le32(int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  return std::string{char(u & 0xFF), char((u >> 8) & 0xFF), char((u >> 16) & 0xFF), char(u >> 24)};
}
// Copies the record's memory as it lies, padding included. T must be a plain record without
// pointers or owning members, and its layout must be the one that goes over the wire.
template <typename T>
std::string Bytes(const T& record) {
  return std::string(reinterpret_cast<const char*>(&record), sizeof(record));
}

// Makes one server-list entry. The empty braces zero the fields that aren't set here, and the
// score is derived from the ID, so room 503 has lRoomValue1 5030, the text looked for on its card.
tagGameServer Server(uint16_t id, uint8_t genre, uint32_t online, int32_t min = 0, int32_t max = 0,
                     uint8_t flag = 0) {
  tagGameServer s{};
  s.wKindID = 333;
  s.wServerID = id;
  s.wServerPort = 9100;
  s.dwOnLineCount = online;
  std::snprintf(s.szServerName, sizeof(s.szServerName), "room %u", static_cast<unsigned>(id));
  s.cbRoomGenre = genre;
  s.lRoomValue1 = 10 * id;
  s.lRoomValue2 = id;
  s.lMinEnterGold = min;
  s.cbRoomFlag = flag;
  s.lMaxEnterGold = max;
  return s;
}

// For checks where only genre and online count matter: the ID is 1 and both coin limits stay 0.
RoomViewInfo Room(uint8_t genre, uint32_t online) {
  return RoomViewInfo::FromServer(Server(1, genre, online));
}

// The rooms of the screen tests, in server-list order (the list is process-wide and keeps
// every room it ever got, so the suite fills it once).
const tagGameServer kListed[] = {
    Server(501, 7, 30),             // free room, load 0
    Server(502, 0, 5, 1000, 5000),  // genre 0, load 1
    Server(503, 0, 40, 100, 0),     // genre 0, load 0: recommended
    Server(504, 1, 300, 0, 100),    // genre 1, load 2: recommended (the only one)
    Server(505, 3, 20),             // genre 3: never shown
    Server(506, 2, 2),              // genre 2, load 1: recommended
    Server(507, 7, 260, 0, 0, 1),   // free room, load 2
};
// Display order: 503, 504, 506, then load 0: 501; load 1: 502; load 2: 507.
const uint16_t kDisplayed[] = {503, 504, 506, 501, 502, 507};

// Inserts type 1, then kind 333 that names this type, then the servers that name this kind. The
// static flag makes later calls return at once; a second fill would add to a list that outlives
// each test.
void FillServerList() {
  static bool filled = false;
  if (filled) return;
  filled = true;
  CServerListManager& list = GetServerListManager();
  list.InitServerListManager();
  tagGameType type{};
  type.wTypeID = 1;
  list.InsertTypeItem(&type, 1);
  tagGameKind kind{};
  kind.wTypeID = 1;
  kind.wKindID = 333;
  list.InsertKindItem(&kind, 1);
  list.InsertServerItem(kListed, static_cast<unsigned short>(std::size(kListed)));
}

// ---- The cards' records and their order ----------------------------------------------------

TEST(RoomViewInfoTest, ClassLoadLevelLimitAndFlagGenreOfAServerEntry) {
  // Genres 0, 1 and 2 give classes 1, 2 and 3. Genre 7 gives class 0, and so do 3 and 5, which
  // have no class of their own.
  struct Case {
    uint8_t genre;
    uint16_t roomClass;
  } classes[] = {{7, 0}, {0, 1}, {1, 2}, {2, 3}, {3, 0}, {5, 0}};
  for (const Case& c : classes) EXPECT_EQ(Room(c.genre, 0).wRoomClass, c.roomClass) << int(c.genre);
  // The pairs 9/10 and 249/250 sit on both sides of the limits. The levels don't rise with the
  // count: fewer than 10 online is level 1, 10 to 249 is level 0, and 250 or more is level 2.
  struct Load {
    uint32_t online;
    int32_t level;
  } loads[] = {{0, 1}, {9, 1}, {10, 0}, {249, 0}, {250, 2}, {100000, 2}};
  for (const Load& l : loads) EXPECT_EQ(Room(0, l.online).nLoadLevel, l.level) << l.online;
  // A maximum of zero or less is kept as -1, which stands for no upper limit; a positive one is
  // kept unchanged.
  struct Max {
    int32_t given, kept;
  } maxes[] = {{0, -1}, {-7, -1}, {1, 1}, {90000, 90000}};
  for (const Max& m : maxes)
    EXPECT_EQ(RoomViewInfo::FromServer(Server(1, 0, 0, 0, m.given)).lMaxEnterGold, m.kept);
  // With the room flag set, genre 2 gives a flag genre of 3; with the flag at 0 the same genre
  // gives 0.
  EXPECT_EQ(RoomViewInfo::FromServer(Server(1, 2, 0, 0, 0, 1)).nFlagGenre, 3);
  EXPECT_EQ(RoomViewInfo::FromServer(Server(1, 2, 0, 0, 0, 0)).nFlagGenre, 0);
  // A name that fills its field keeps a terminator.
  tagGameServer full = Server(1, 0, 0);
  // Leaves no zero byte in the source field. A length of 31 shows that the converted name was cut
  // and closed rather than copied without an end.
  std::memset(full.szServerName, 'x', sizeof(full.szServerName));
  EXPECT_EQ(std::strlen(RoomViewInfo::FromServer(full).szServerName), 31u);
}

// The order has two parts. First comes one recommended room for each of genres 0, 1 and 2, the one
// with the lowest load level, where the earlier entry wins a tie. The remaining rooms follow by
// load level 0, 1, 2, in list order within a level. Genre 7 is never recommended, and genre 3 is
// dropped from both parts.
TEST(RoomViewInfoTest, DisplayOrderPutsTheRecommendedRoomsFirst) {
  struct Case {
    const char* name;
    std::vector<std::pair<uint8_t, uint32_t>> rooms;  // genre, online
    // Positions in rooms, not server IDs. In the load-level case, 0 and 4 are the recommended
    // rooms of genres 0 and 1; then come 3 (level 0), 2 and 5 (level 1) and 1 (level 2).
    std::vector<int> order;
  } cases[] = {
      {"two genre-0 rooms, load 1 and 0", {{0, 5}, {0, 50}}, {1, 0}},
      {"a tie keeps list order", {{0, 50}, {0, 60}}, {0, 1}},
      {"genres 2, 1, 0 recommended as 0, 1, 2", {{2, 50}, {1, 50}, {0, 50}}, {2, 1, 0}},
      {"250 or more after fewer than 10 in the second part",
       {{7, 300}, {7, 3}, {7, 50}},
       {2, 1, 0}},
      {"genre 3 gets no place", {{3, 50}, {0, 50}, {3, 5}}, {1}},
      {"the rest by load level 0, 1, 2",
       {{0, 50}, {0, 300}, {0, 5}, {7, 40}, {1, 2}, {7, 1}},
       {0, 4, 3, 2, 5, 1}},
      {"no rooms", {}, {}},
  };
  for (const Case& c : cases) {
    std::vector<RoomViewInfo> rooms;
    // Pushed in table order, since the result refers to the rooms by their index and ties depend
    // on it.
    for (auto [genre, online] : c.rooms) rooms.push_back(Room(genre, online));
    EXPECT_EQ(RoomDisplayOrder(rooms), c.order) << c.name;
  }
}

// Both limits count as inside the range: 1000 and 5000 pass, 999 and 5001 don't. Inside the range
// the picture is the same for every genre; outside it the number in the name is the room class, so
// genre 2 gives flag_3 and genre 7 gives flag_0. A maximum of 0 lets two billion coins pass.
TEST(RoomViewInfoTest, FlagShowsWhetherTheCoinsLieInTheRoomsRange) {
  struct Case {
    uint8_t genre;
    int32_t min, max, gold;
    const char* flag;
  } cases[] = {
      {0, 1000, 5000, 1000, "Choosetable/flag.png"},
      {0, 1000, 5000, 5000, "Choosetable/flag.png"},
      {0, 1000, 5000, 999, "Choosetable/flag_1.png"},
      {0, 1000, 5000, 5001, "Choosetable/flag_1.png"},
      {1, 0, 100, 200, "Choosetable/flag_2.png"},
      {2, 0, 100, -1, "Choosetable/flag_3.png"},
      {7, 10, 20, 30, "Choosetable/flag_0.png"},
      {0, 100, 0, 2000000000, "Choosetable/flag.png"},
      {0, 100, 0, 99, "Choosetable/flag_1.png"},
  };
  for (const Case& c : cases) {
    const RoomViewInfo room = RoomViewInfo::FromServer(Server(1, c.genre, 0, c.min, c.max));
    EXPECT_STREQ(IntoRoomScrollView::FlagPicture(room, c.gold), c.flag)
        << int(c.genre) << " " << c.min << "-" << c.max << " with " << c.gold;
  }
}

// ---- The screen ----------------------------------------------------------------------------

using RoomOpened = std::tuple<uint16_t, uint16_t, uint16_t>;

// Each test starts from the same user, the same server list, a peer that accepts but stays silent,
// and a room factory that records its calls instead of building a room screen. Tests change the
// user or the peer before OpenList, because the screen reads the values and sends its state
// requests when it opens.
class HallRoomList : public halltest::HallScreenTest {
 protected:
  // The tag of the empty scene made by the factory, by which a test sees that this scene is the
  // running one.
  static constexpr int kRoomMark = 4545;

  void SetUp() override {
    tagDeploymentConfig config;
    config.dwRequestTimeout = kNoTimeout;
    SetUpScreen(config);
    FillServerList();
    // The user record is process-wide, so whatever an earlier test left in it is wiped before the
    // fields below are set.
    std::memset(&User(), 0, sizeof(User()));
    std::strcpy(User().szAccounts, "VM123456789012345");
    std::strcpy(User().szPassword, "VMRA2473");
    User().dwUserID = kUserID;
    User().dwGameID = 7654321;
    // Chosen against the listed limits: 2000 lies inside 1000-5000 of room 502, above the minimum
    // 100 of room 503 and beyond the maximum 100 of room 504.
    User().lGold = 2000;
    // The bank starts empty; tests that deal with the bank box set an amount before they open the
    // list.
    User().lBankGold = 0;
    User().lCoupon[0] = 7;
    User().cbMemberOrder = 1;
    std::memset(g_GlobalUnits.m_LuckHandInfo, 0, sizeof(g_GlobalUnits.m_LuckHandInfo));
    opened.clear();
    // A logon server that takes the state requests and never answers, unless a test
    // brings a peer of its own.
    idle.Accept().Stall(60000);
    idle.Start();
    UsePeer(idle);
    // The lambda captures this fixture, so TearDown has to clear the factory before the fixture
    // goes away.
    IntoRoomScrollView::SetRoomSceneFactory([this](uint16_t kind, uint16_t server, uint16_t cls) {
      opened.emplace_back(kind, server, cls);
      engine::RefPtr<engine::Scene> scene = engine::Scene::create();
      scene->setTag(kRoomMark);
      return scene;
    });
  }
  // The connection is closed before the peer is finished. The static factories are cleared because
  // they would carry over into the next test, and list gives up its reference before the screen is
  // torn down.
  void TearDown() override {
    CloseNetwork();
    idle.Finish(10);
    IntoRoomScrollView::SetRoomSceneFactory(nullptr);
    NetworkGameHallScene::SetRoomListFactory(nullptr);
    list = nullptr;
    TearDownScreen();
  }
  static tagGlobalUserData& User() { return g_GlobalUnits.m_GlobalUserData; }

  // The room list as the running scene. Without a peer its state requests go nowhere.
  void OpenList() {
    // Lets go of the former screen first, so a test that opens the list several times doesn't hold
    // on to the old one.
    list = nullptr;
    engine::Scene* scene = RunScreen([] { return IntoRoomScrollView::Create(333); });
    list =
        dynamic_cast<IntoRoomScrollView*>(scene->getChildByTag(IntoRoomScrollView::kTagRoomList));
    // A fatal failure only leaves this helper, not the test that called it, and list is null from
    // then on.
    ASSERT_NE(list, nullptr);
    frames(1);
  }
  // A peer that takes both state requests on one connection, checks them byte for byte and
  // answers them.
  static void ScriptState(netpeer::ScriptedPeer& peer, const std::string& turn,
                          const std::string& hand) {
    const std::string user = Le32(static_cast<int32_t>(kUserID));
    peer.Accept()
        .Expect(MDM_GP_LUCK_TURN, SUB_GP_LUCK_TURN_INFO, user)
        .Expect(MDM_GP_LUCK_HAND, SUB_GP_LUCK_HAND_INFO, user)
        .Send(MDM_GP_LUCK_TURN, SUB_GP_LUCK_TURN_INFO, turn)
        .Send(MDM_GP_LUCK_HAND, SUB_GP_LUCK_HAND_INFO, hand)
        .ExpectClosed();
  }
  // The count of paid draws is always 3, so the case without free draws also shows that paid ones
  // don't bring up the wheel's badge.
  static std::string TurnInfo(int32_t code, int32_t free) {
    tagLuckTurnInfo info{};
    info.lResultCode = code;
    info.nFreeCount = free;
    info.nPayCount = 3;
    return Bytes(info);
  }
  // States that aren't given stay 0. There must not be more of them than cbPrizeState has places,
  // as the loop doesn't check.
  static tagLuckHandInfo HandInfo(std::vector<uint8_t> states) {
    tagLuckHandInfo info{};
    for (size_t i = 0; i < states.size(); ++i) info.cbPrizeState[i] = states[i];
    // Values further back in the record, so that the comparison of the stored block covers more
    // than the states at its start.
    info.wDutyCount[0] = 12;
    info.PrizeList[4].nPrizeKind = 6;
    return info;
  }
  engine::Node* Child(int tag) const { return list->getChildByTag(tag); }
  // A missing child counts as not shown. Only the child's own visible flag is read, not those of
  // the nodes above it.
  bool Shown(int tag) const { return Child(tag) && Child(tag)->isVisible(); }
  // Gives -1 when nothing has the focus. Cards have the item IDs from 10 on, in display order; the
  // lower ones belong to the screen's buttons.
  int FocusedItem() const {
    tagFocusItme* item = CFocusMain::GetInstance()->GetFocusItem();
    return item ? item->nID : -1;
  }
  // Null while there is no message, which lets PumpUntil poll it until the bank's answer has come.
  MyMessageBox* Box() const {
    return dynamic_cast<MyMessageBox*>(list->getChildByTag(CBankBox::kMessageTag));
  }

  // The wheel dialog is up on the screen.
  bool WheelOpened() const {
    auto* turn = dynamic_cast<CLuckTurn*>(Child(IntoRoomScrollView::kTagLuckTurnDialog));
    // The wheel has to lie at 11, just above the 10 at which the options layer opens.
    return turn && turn->getZOrder() == 11;
  }

  netpeer::ScriptedPeer idle;
  // One entry for each call of the room factory: kind, server ID and room class.
  std::vector<RoomOpened> opened;
  // A counted reference rather than a plain pointer: tests still look at the list's children after
  // a room scene has replaced it.
  engine::RefPtr<IntoRoomScrollView> list;
};

TEST_F(HallRoomList, CardsFollowTheDisplayOrderWithTheirClassesAndFlags) {
  OpenList();
  // Room 505 of genre 3 is counted among the rooms but gets no card, hence 7 against 6.
  ASSERT_EQ(list->GetRoomCount(), 7);
  ASSERT_EQ(list->GetDisplayCount(), 6);
  engine::Node* container = list->GetScrollView()->getContainer();
  for (int n = 0; n < 6; ++n) {
    const RoomViewInfo* room = list->GetDisplayRoom(n);
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(room->wServerID, kDisplayed[n]) << n;
    // The tag follows the display position, not the place in the server list: tag 100 is room 503,
    // though it is the third entry.
    engine::Node* card = container->getChildByTag(100 + n);
    ASSERT_EQ(card, list->GetCard(n)) << n;
    EXPECT_TRUE(card->isVisible());
  }
  // One past the last card and a negative position both give null instead of a neighbour.
  EXPECT_EQ(list->GetDisplayRoom(6), nullptr);
  EXPECT_EQ(list->GetDisplayRoom(-1), nullptr);

  // What each card shows: the free picture for class 0, the score with its "分" otherwise,
  // and its flag at (90 %, 56 %) of the card. 2000 coins: 502 (1000-5000) and 503 (100-)
  // admit them, 504 (0-100) does not.
  struct Shows {
    // The display position. Position 3 is the free room 501, whose limits are both 0, so it has no
    // upper limit and admits 2000 coins.
    int n;
    const char* picture;
    const char* flag;
  } shows[] = {{0, "Choosetable/Img_Fen.png", "Choosetable/flag.png"},
               {1, "Choosetable/Img_Fen.png", "Choosetable/flag_2.png"},
               {3, "Choosetable/Img_Free.png", "Choosetable/flag.png"},
               {4, "Choosetable/Img_Fen.png", "Choosetable/flag.png"}};
  for (const Shows& s : shows) {
    engine::Sprite* card = list->GetCard(s.n);
    bool picture = false, flag = false;
    for (const auto& child : card->getChildren()) {
      auto* sprite = dynamic_cast<engine::Sprite*>(child.get());
      if (!sprite) continue;
      // The findings are gathered over all children, so the check doesn't depend on the order in
      // which the card was put together.
      picture |= sprite->pictureName() == s.picture;
      if (sprite->pictureName() == s.flag) {
        flag = true;
        EXPECT_EQ(sprite->getPosition(), engine::Vec2(0.9f * card->getContentSize().width,
                                                      0.56f * card->getContentSize().height));
      }
    }
    EXPECT_TRUE(picture) << s.n;
    EXPECT_TRUE(flag) << s.n;
  }
  // The score of room 503 in the room font.
  bool score = false;
  // The text, the bitmap font and the font file must belong to the same label; 5030 is ten times
  // the ID, as set by Server.
  for (const auto& child : list->GetCard(0)->getChildren())
    if (auto* label = dynamic_cast<engine::Label*>(child.get()))
      score |= label->isBitmapFont() && label->getString() == "5030" &&
               label->getBMFontFile() == "Choosetable/Img_Num.fnt";
  EXPECT_TRUE(score);
}

// The limit itself still counts as a tap: 20 points in either direction open the room, 21 don't.
// The cases move sideways only.
TEST_F(HallRoomList, TapOpensTheCardsRoomAndASlideOfMoreThanTwentyPointsDoesNot) {
  struct Case {
    int card;
    float dx;
    bool opens;
  } cases[] = {{0, 0, true}, {1, 20, true}, {3, -20, true}, {2, 21, false}, {0, -60, false}};
  for (const Case& c : cases) {
    opened.clear();
    // A fresh list for each case, because a successful tap has replaced the running scene.
    OpenList();
    const engine::Vec2 start = CentreOf(list->GetCard(c.card));
    director->injectTouchBegan(start);
    for (int i = 1; i <= 4; ++i) {
      // The slide comes in four equal steps. For 60 points each step is only 15, so the list has
      // to measure from where the touch began and not from one move to the next.
      director->injectTouchMoved(start + engine::Vec2(c.dx * i / 4, 0));
      frames(1);
    }
    director->injectTouchEnded(start + engine::Vec2(c.dx, 0));
    frames(1);
    ASSERT_EQ(opened.size(), c.opens ? 1u : 0u) << c.card << " by " << c.dx;
    if (!c.opens) {
      // A refused slide must leave no trace: no call of the factory and no waiting picture.
      EXPECT_EQ(Child(IntoRoomScrollView::kTagWaiting), nullptr);
      continue;
    }
    const RoomViewInfo* room = list->GetDisplayRoom(c.card);
    // For card 0 this is kind 333, server 503 and class 1, since genre 0 maps to class 1.
    EXPECT_EQ(opened[0], RoomOpened(333, room->wServerID, room->wRoomClass));
    // The picture is on the list that was left, which still exists through the fixture's
    // reference.
    EXPECT_NE(Child(IntoRoomScrollView::kTagWaiting), nullptr);
    EXPECT_EQ(director->getRunningScene()->getTag(), kRoomMark);
  }
}

// The program's own wiring: a card opens the room screen of its room.
TEST_F(HallRoomList, TheProgramsEntriesOpenTheRoomScreenOfTheCard) {
  // Puts the program's own factories in place of the recording one from SetUp, so this card leads
  // to a real CRoomView.
  IntoRoomScrollView::InstallEntries();
  OpenList();
  const RoomViewInfo* room = list->GetDisplayRoom(0);
  ASSERT_NE(room, nullptr);
  Tap(CentreOf(list->GetCard(0)));
  frames(2);
  auto* view =
      dynamic_cast<CRoomView*>(director->getRunningScene()->getChildByTag(CRoomView::kTagRoom));
  ASSERT_NE(view, nullptr) << "the card opened no room screen";
  EXPECT_EQ(view->GetServerID(), room->wServerID);
  // TearDown doesn't reset this factory, so the test does it.
  CRoomView::SetRoomListFactory(nullptr);
}

// With no factory there is no scene to change to. The list has to stay the running screen and
// remain usable by remote.
TEST_F(HallRoomList, WithoutARoomScreenIntoRoomOnlyShowsTheWaitingPicture) {
  IntoRoomScrollView::SetRoomSceneFactory(nullptr);
  OpenList();
  // Set up after OpenList, so messages from opening the screen don't enter the counts.
  ddztest::LogCapture log;
  list->IntoRoom(9);  // outside the display: nothing
  EXPECT_EQ(Child(IntoRoomScrollView::kTagWaiting), nullptr);
  // The argument is a display position: 1 is room 504, the ID that the log line names.
  list->IntoRoom(1);
  frames(1);
  EXPECT_NE(Child(IntoRoomScrollView::kTagWaiting), nullptr);
  EXPECT_EQ(director->getRunningScene()->getChildByTag(IntoRoomScrollView::kTagRoomList),
            list.get());
  EXPECT_EQ(log.count("no room screen for room 504"), 1u);
  // By the remote: the list keeps its focus items.
  Key(engine::KeyCode::Enter);
  // The focus starts on item 10, the first card, which is room 503.
  EXPECT_EQ(log.count("no room screen for room 503"), 1u);
  // The focus item is still there, unlike after a successful opening, which empties the focus
  // model.
  EXPECT_EQ(FocusedItem(), 10);
}

// The cards form two columns, with even positions on the left. For each step the test checks the
// focused item and also where the icon was put, since a card's icon follows its row and a button's
// icon sits on the button's centre.
TEST_F(HallRoomList, RemoteWalksTheCardsWithTheIconAtItsOffsetsAndEnterOpensOne) {
  User().lBankGold = 50;  // the bank box is a focus target
  OpenList();
  ASSERT_EQ(FocusedItem(), 10);
  using K = engine::KeyCode;
  // The walk goes down both columns, from card 15 to button 4 below them and back, then up to the
  // top buttons 1 to 3. From button 1, Down leads to the first card again.
  struct Step {
    K key;
    int focused;
  } steps[] = {{K::Right, 11}, {K::Down, 13}, {K::Left, 12}, {K::Down, 14}, {K::Right, 15},
               {K::Down, 4},   {K::Up, 15},   {K::Up, 13},   {K::Up, 11},   {K::Up, 2},
               {K::Right, 3},  {K::Left, 2},  {K::Left, 1},  {K::Down, 10}};
  for (const Step& s : steps) {
    Key(s.key);
    ASSERT_EQ(FocusedItem(), s.focused) << engine::keyName(s.key);
    engine::Node* node = CFocusMain::GetInstance()->GetFocusItem()->pNode;
    engine::Vec2 expected = CentreOf(node);
    if (s.focused >= 10) {
      // (60, 120) from the row's left edge in the left column, (500, 120) in the right one.
      const int n = s.focused - 10;
      // Finds the left card of the row: item 13 is position 3, and 3 - 1 gives card 2. Both icon
      // offsets start from this card's corner, even when the right card has the focus.
      const engine::Node* rowLeft = list->GetCard(n - n % 2);
      // Taken anew at every step, because the corner's place on the screen changes when the list
      // scrolls.
      const engine::Vec2 corner = rowLeft->convertToWorldSpace({0, 0});
      expected = corner + engine::Vec2(n % 2 == 0 ? 60 : 500, 120);
      EXPECT_TRUE(list->GetScrollView()->getViewSize().width >= CentreOf(node).x) << s.focused;
    }
    EXPECT_TRUE(list->GetFocusIcon()->isVisible());
    // Compared with a small tolerance, as both sides come from float transforms.
    EXPECT_NEAR(list->GetFocusIcon()->getPositionX(), expected.x, 0.01) << s.focused;
    EXPECT_NEAR(list->GetFocusIcon()->getPositionY(), expected.y, 0.01) << s.focused;
  }
  // Enter on a card clears the focus model and opens the room.
  Key(K::Right);
  Key(K::Down);
  // The walk ended on item 10, so Right gives 11 and Down gives 13: position 3, which is room 501.
  ASSERT_EQ(FocusedItem(), 13);
  Key(K::Enter);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(std::get<1>(opened[0]), kDisplayed[3]);
  EXPECT_TRUE(CFocusMain::GetInstance()->GetManagers().empty());
}

// The wheel's badge needs result code 0 and at least one free draw. The hand's badge counts the
// boxes in state 1, so 1, 1, 0, 2, 1 shows 3, and it is absent for zero. The two replies are
// independent: a failed wheel state doesn't stop the hand's badge.
TEST_F(HallRoomList, StateRequestsAndRepliesShowTheBadges) {
  struct Case {
    const char* name;
    std::string turn;
    std::string hand;
    bool turnHint;
    const char* handCount;  // nullptr: no badge
    // Whether the hand block reaches the global record. Only exactly 180 bytes are taken; one byte
    // less, one more or an empty block leaves the record as it was.
    bool stored;
  } cases[] = {
      {"free draws and three ready boxes", TurnInfo(0, 2), Bytes(HandInfo({1, 1, 0, 2, 1})), true,
       "3", true},
      {"no free draw, nothing ready", TurnInfo(0, 0), Bytes(HandInfo({0, 2, 2, 0, 0})), false,
       nullptr, true},
      {"a failed wheel state", TurnInfo(5, 2), Bytes(HandInfo({1})), false, "1", true},
      {"hand block of 179 bytes", TurnInfo(0, 1), Bytes(HandInfo({1, 1})).substr(0, 179), true,
       nullptr, false},
      {"hand block of 181 bytes", TurnInfo(0, 1), Bytes(HandInfo({1, 1})) + '\1', true, nullptr,
       false},
      {"empty hand block", TurnInfo(0, 1), "", true, nullptr, false},
  };
  for (const Case& c : cases) {
    // A filling that none of the replies contains, so an untouched record can be told from one
    // overwritten with zeros. It has to be laid before the list opens and the replies arrive.
    std::memset(g_GlobalUnits.m_LuckHandInfo, 0xEE, sizeof(g_GlobalUnits.m_LuckHandInfo));
    netpeer::ScriptedPeer peer;
    ScriptState(peer, c.turn, c.hand);
    peer.Start();
    UsePeer(peer);
    OpenList();
    EXPECT_FALSE(list->IsTurnReplySeen());
    // A hand block of the wrong size also counts as a seen reply; otherwise this wait would run
    // out in the last three cases.
    ASSERT_TRUE(PumpUntil([&] { return list->IsTurnReplySeen() && list->IsHandReplySeen(); }))
        << c.name << ": " << peer.Errors();
    // Finish checks the whole script, including that the client closed the connection.
    ASSERT_TRUE(peer.Finish()) << c.name << ": " << peer.Errors();
    EXPECT_EQ(Shown(IntoRoomScrollView::kTagTurnHint), c.turnHint) << c.name;
    EXPECT_EQ(Shown(IntoRoomScrollView::kTagHandHint), c.handCount != nullptr) << c.name;
    if (c.handCount) {
      auto* count =
          dynamic_cast<engine::Label*>(Child(IntoRoomScrollView::kTagHandHint)
                                           ->getChildByTag(IntoRoomScrollView::kTagHandCount));
      ASSERT_NE(count, nullptr);
      EXPECT_EQ(count->getString(), c.handCount) << c.name;
    }
    if (c.stored) {
      // Compares all 180 bytes, so the duty count and prize fields set by HandInfo must have
      // arrived too.
      EXPECT_EQ(std::memcmp(g_GlobalUnits.m_LuckHandInfo, c.hand.data(), 180), 0) << c.name;
    } else {
      for (uint8_t b : g_GlobalUnits.m_LuckHandInfo) ASSERT_EQ(b, 0xEE) << c.name;
    }
    // Checked before CloseNetwork, since the list itself has to hang up after the second reply.
    EXPECT_FALSE(TCPSocketIsConnected()) << c.name;
    CloseNetwork();
  }
}

// A tap on the wheel before its state is known must not be lost. It is noted, a loading layer
// covers the screen, and the dialog opens once the replies are in. WaitRelease holds the peer
// between requests and replies, so the tap surely comes first.
TEST_F(HallRoomList, WheelAskedForBeforeTheRepliesWaitsUnderTheLoadingLayer) {
  netpeer::ScriptedPeer peer;
  const std::string user = Le32(static_cast<int32_t>(kUserID));
  peer.Accept()
      .Expect(MDM_GP_LUCK_TURN, SUB_GP_LUCK_TURN_INFO, user)
      .Expect(MDM_GP_LUCK_HAND, SUB_GP_LUCK_HAND_INFO, user)
      .WaitRelease()
      .Send(MDM_GP_LUCK_TURN, SUB_GP_LUCK_TURN_INFO, TurnInfo(0, 1))
      .Send(MDM_GP_LUCK_HAND, SUB_GP_LUCK_HAND_INFO, Bytes(HandInfo({})))
      .ExpectClosed();
  peer.Start();
  UsePeer(peer);
  OpenList();
  Tap(CentreOf(list->GetButton(IntoRoomScrollView::kTagLuckTurn)));
  EXPECT_TRUE(list->IsTurnAskedFor());
  engine::Node* loading = Child(CLayerLoading::kTag);
  ASSERT_NE(dynamic_cast<CLayerLoading*>(loading), nullptr);
  // Far above the 10 and 11 of the screen's dialogs, so the loading layer lies over them.
  EXPECT_EQ(loading->getZOrder(), 1989);
  EXPECT_EQ(Child(IntoRoomScrollView::kTagLuckTurnDialog), nullptr);
  peer.Release();
  ASSERT_TRUE(PumpUntil([&] { return list->IsTurnReplySeen() && list->IsHandReplySeen(); }))
      << peer.Errors();
  EXPECT_EQ(Child(CLayerLoading::kTag), nullptr);
  // The dialog is expected within two frames of the replies, not at the very moment they are
  // handled.
  frames(2);
  EXPECT_TRUE(WheelOpened());
  ASSERT_TRUE(peer.Finish()) << peer.Errors();
}

TEST_F(HallRoomList, BankBoxOnThisScreenTakesTheBank) {
  // Set before OpenList, so the screen opens with something to take.
  User().lBankGold = 800;
  netpeer::ScriptedPeer peer;
  // The first connection's state requests are never answered. The second Accept is for the take,
  // which must come on a new connection.
  peer.Accept()
      .Expect(MDM_GP_LUCK_TURN, SUB_GP_LUCK_TURN_INFO)
      .Expect(MDM_GP_LUCK_HAND, SUB_GP_LUCK_HAND_INFO)
      .Accept()
      .Expect(MDM_GP_BANK, SUB_GP_BANK_TAKE,
              [](const netpeer::PeerFrame& f, std::string& why) {
                // The reason is set up front, so a false result has one to report. The amount is
                // the last four of the 104 payload bytes, here 20 03 00 00.
                why = "not the whole bank";
                return f.payload.size() == 104 && f.payload.substr(100) == Le32(800);
              })
      .Send(MDM_GP_BANK, SUB_GP_BANK_RESULT, Le32(0) + Le32(2800) + Le32(0))
      .ExpectClosed();
  peer.Start();
  UsePeer(peer);
  OpenList();
  // The take opens a connection of its own once the state requests are out.
  ASSERT_TRUE(PumpUntil([&] { return peer.Received().size() >= 2; })) << peer.Errors();
  EXPECT_TRUE(Shown(IntoRoomScrollView::kTagTip));
  Tap(CentreOf(list->GetButton(IntoRoomScrollView::kTagBank)));
  // The button is off as soon as it is tapped, so a second tap can't send another take while the
  // first is under way.
  EXPECT_FALSE(list->GetButton(IntoRoomScrollView::kTagBank)->isEnabled());
  EXPECT_FALSE(Shown(IntoRoomScrollView::kTagTip));
  ASSERT_TRUE(PumpUntil([&] { return Box() != nullptr; })) << peer.Errors();
  ASSERT_TRUE(peer.Finish()) << peer.Errors();
  EXPECT_EQ(Box()->GetText(), "领取成功");
  // The new amount comes from the reply: the 2000 coins from SetUp and the 800 from the bank. The
  // label must follow without a call from the test.
  EXPECT_EQ(User().lGold, 2800);
  EXPECT_EQ(list->GetGoldLabel()->getString(), "2800");
  EXPECT_EQ(Child(CLayerLoading::kTag), nullptr);
}

// The gem's number is the member order plus one: order 1 shows gem_2, order 4 shows gem_5. The
// coupon label shows a sum over the kinds, here 7 + 50 = 57.
TEST_F(HallRoomList, UpdateValueRefreshesTheGemAndTheCoupons) {
  OpenList();
  EXPECT_EQ(list->GetGem()->pictureName(), "Choosetable/gem_2.png");
  EXPECT_EQ(list->GetCouponLabel()->getString(), "7");
  User().cbMemberOrder = 4;
  User().lCoupon[2] = 50;
  list->UpdateValue();
  EXPECT_EQ(list->GetGem()->pictureName(), "Choosetable/gem_5.png");
  EXPECT_EQ(list->GetCouponLabel()->getString(), "57");
}

TEST_F(HallRoomList, BackWaysReturnToTheHallAndTheHallsEntryOpensTheList) {
  // Looks at the running scene anew on each call, because every way back replaces it.
  auto onHall = [&] {
    return dynamic_cast<NetworkGameHallScene*>(director->getRunningScene()->getChildByTag(
               NetworkGameHallScene::kTagHall)) != nullptr;
  };
  OpenList();
  Key(engine::KeyCode::Back);
  EXPECT_TRUE(onHall());
  OpenList();
  Tap(CentreOf(list->GetButton(IntoRoomScrollView::kTagBack)));
  EXPECT_TRUE(onHall());
  // The hall's enter button (item 2, selected at start) opens the room list of kind 333.
  Key(engine::KeyCode::Enter);
  frames(1);
  // This is a new list made by the hall's entry; the fixture's list still refers to the one that
  // was left.
  auto* shown = dynamic_cast<IntoRoomScrollView*>(
      director->getRunningScene()->getChildByTag(IntoRoomScrollView::kTagRoomList));
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->GetDisplayCount(), 6);
  // It asked for the activity states at once.
  EXPECT_EQ(g_SocketVUZ.GetHandler(), static_cast<NetworkDelegate*>(shown));
}

TEST_F(HallRoomList, TheAlmsDialogAndTheActivitiesLeadToTheRoomList) {
  IntoRoomScrollView::InstallEntries();
  auto runningList = [&] {
    return dynamic_cast<IntoRoomScrollView*>(
        director->getRunningScene()->getChildByTag(IntoRoomScrollView::kTagRoomList));
  };
  // The alms dialog's confirm by remote leaves the table for the room list.
  RunScreen([] { return engine::Scene::create(); });
  CAlmsScore::ShowForCase(director->getRunningScene(), 3);
  frames(1);
  // Sends the enter key straight to the focus model, without the director. The return value has to
  // be 1.
  EXPECT_EQ(CFocusMain::GetInstance()->keyEnterClicked(), 1);
  frames(2);
  ASSERT_NE(runningList(), nullptr);
  EXPECT_EQ(runningList()->GetDisplayCount(), 6);
  // The activities' way back, and recharge's way to the hall.
  EXPECT_TRUE(ReplaceWithGameHall());
  frames(1);
  EXPECT_NE(director->getRunningScene()->getChildByTag(NetworkGameHallScene::kTagHall), nullptr);
  // Starts from the hall opened just before, so finding a list afterwards means that the scene was
  // really replaced.
  EXPECT_TRUE(ReplaceWithRoomList());
  frames(1);
  EXPECT_NE(runningList(), nullptr);
  // TearDown doesn't reset these three factories. The last check uses the cleared state: without a
  // factory the call changes nothing and reports false.
  SetRoomListSceneFactory(nullptr);
  SetGameHallSceneFactory(nullptr);
  CAlmsScore::SetRoomListFactory(nullptr);
  EXPECT_FALSE(ReplaceWithRoomList());
}

TEST_F(HallRoomList, EntriesOpenTheLuckyHandRechargeAndOptions) {
  OpenList();
  Tap(CentreOf(list->GetButton(IntoRoomScrollView::kTagOptions)));
  // The layer is a child of the list under the same tag value that GetButton takes for its button;
  // the cast makes sure it is the layer that was found.
  auto* options = dynamic_cast<COptionLayer*>(Child(IntoRoomScrollView::kTagOptions));
  ASSERT_NE(options, nullptr);
  EXPECT_EQ(options->getZOrder(), 10);
  // The options take the back key; the list stays.
  Key(engine::KeyCode::Back);
  frames(1);
  // Had the key reached the list, the hall would be running now, as in the test of the back ways.
  EXPECT_EQ(director->getRunningScene()->getChildByTag(IntoRoomScrollView::kTagRoomList),
            list.get());

  OpenList();
  Tap(CentreOf(list->GetButton(IntoRoomScrollView::kTagLuckHand)));
  frames(1);
  EXPECT_NE(dynamic_cast<CLuckHandView*>(
                director->getRunningScene()->getChildByTag(CLuckHandView::kTagView)),
            nullptr);

  // By the remote: item 2 is the lucky hand.
  OpenList();
  // From the first card, Up leads to button 1 and Right to button 2.
  Key(engine::KeyCode::Up);
  Key(engine::KeyCode::Right);
  ASSERT_EQ(FocusedItem(), IntoRoomScrollView::kItemLuckHand);
  Key(engine::KeyCode::Enter);
  frames(1);
  EXPECT_NE(director->getRunningScene()->getChildByTag(CLuckHandView::kTagView), nullptr);

  OpenList();
  Tap(CentreOf(list->GetButton(IntoRoomScrollView::kTagRecharge)));
  frames(1);
  EXPECT_NE(dynamic_cast<CCharge*>(director->getRunningScene()->getChildByTag(CCharge::kTagCharge)),
            nullptr);
}

TEST_F(HallRoomList, ScreenshotOfTheListWithItsBadges) {
  ddztest::Screenshot shot(*this);
  ASSERT_NE(shot.Device(), nullptr);
  User().lBankGold = 300;
  User().lGold = 1500;
  OpenList();
  // The idle peer never answers, so the badges stay hidden by themselves; the test turns them on
  // and sets the count by hand.
  Child(IntoRoomScrollView::kTagTurnHint)->setVisible(true);
  Child(IntoRoomScrollView::kTagHandHint)->setVisible(true);
  dynamic_cast<engine::Label*>(
      Child(IntoRoomScrollView::kTagHandHint)->getChildByTag(IntoRoomScrollView::kTagHandCount))
      ->setString("2");
  director->advance(0.2);
  ASSERT_TRUE(shot.Save("room_list.png"));
  EXPECT_EQ(shot.MagentaPixels(), 0);
  // The second page of cards, reached by the remote.
  for (int i = 0; i < 4; ++i) Key(engine::KeyCode::Down);
  director->advance(0.2);
  ASSERT_TRUE(shot.Save("room_list_page2.png"));
  EXPECT_EQ(shot.MagentaPixels(), 0);
  // shot is local and goes at the end of this body, before TearDown runs, so the list has to be
  // released here first.
  list = nullptr;
}

}  // namespace
