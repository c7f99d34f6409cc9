// The game hall on a logic-only Director's virtual clock: its elements at their places
// with the user's data, the focus items and their links driven by keys, the enter button
// with its 20-point slide rule, the back ways to the logon screen, the "coming soon" box,
// and the bank box over the real socket facade against the loopback peer. Offscreen
// pictures of the hall and of a bank result box are saved in the test's folder:
//   hall_screen.png, hall_bank_box.png
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/Engine.h"
#include "focus/Focus.h"
#include "hall/Bank.h"
#include "hall/GameHall.h"
#include "hall/Logon.h"
#include "net/facade/SocketVUZ.h"
#include "net/peer/NetPeer.h"
#include "services/FacadeServiceLink.h"
#include "services/ServiceLink.h"
#include "shell/DeploymentConfig.h"
#include "shell/GlobalUnits.h"
#include "shell/MyMessageBox.h"
#include "shell/NetworkTips.h"
#include "tests/hall/HallScreenFixture.h"
#include "tests/support/Screenshot.h"

namespace {

// PumpUntil runs the virtual clock far ahead of the real time the loopback peer takes, so the
// tests that are not about the request timeout set one it never reaches.
constexpr uint32_t kNoTimeout = 1000000;

constexpr int kRoomListMark = 4343;  // tag of the stand-in room list scene
int g_nRoomListKind = -1;

engine::RefPtr<engine::Scene> MarkedScene(int tag) {
  engine::RefPtr<engine::Scene> scene = engine::Scene::create();
  scene->setTag(tag);
  return scene;
}

std::string Le32(int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  return std::string{char(u & 0xFF), char((u >> 8) & 0xFF), char((u >> 16) & 0xFF), char(u >> 24)};
}
std::string Field(const std::string& text, size_t width) {
  std::string f = text.substr(0, width);
  f.resize(width, '\0');
  return f;
}
std::string Result(int32_t bank, int32_t gold, int32_t code) {
  return Le32(bank) + Le32(gold) + Le32(code);
}

constexpr const char* kComingSoon = "游戏即将开放,敬请期待";
constexpr const char* kEmptyBank = "你的银行中没有金币。";

// The sprite showing `picture` anywhere below `root`, or nullptr.
engine::Sprite* FindSprite(const engine::Node* root, const std::string& picture) {
  for (const auto& child : root->getChildren()) {
    if (auto* s = dynamic_cast<engine::Sprite*>(child.get()); s && s->pictureName() == picture)
      return s;
    if (engine::Sprite* s = FindSprite(child.get(), picture)) return s;
  }
  return nullptr;
}

class HallGameHall : public halltest::HallScreenTest {
 protected:
  void SetUp() override {
    tagDeploymentConfig config;
    config.dwRequestTimeout = kNoTimeout;
    SetUpScreen(config);
    SetUser(1234567, 200, 5000);
    NetworkGameHallScene::SetRoomListFactory(nullptr);
    g_nRoomListKind = -1;
  }
  void TearDown() override {
    CloseNetwork();
    NetworkGameHallScene::SetRoomListFactory(nullptr);
    hall = nullptr;
    TearDownScreen();
  }

  static tagGlobalUserData& User() { return g_GlobalUnits.m_GlobalUserData; }
  static void SetUser(uint32_t gameId, int32_t gold, int32_t bank) {
    std::memset(&User(), 0, sizeof(User()));
    std::strcpy(User().szAccounts, "VM123456789012345");
    std::strcpy(User().szPassword, "VMRA2473");
    User().dwGameID = gameId;
    User().lGold = gold;
    User().lBankGold = bank;
    User().lCoupon[0] = 3;
    User().lCoupon[1] = 40;
    User().lCoupon[2] = 500;
    User().cbMemberOrder = 2;
  }

  // The hall as the running scene, on the fixture's backends.
  void OpenHall() {
    hall = nullptr;
    engine::Scene* scene = RunScreen(&NetworkGameHallScene::Create);
    hall =
        dynamic_cast<NetworkGameHallScene*>(scene->getChildByTag(NetworkGameHallScene::kTagHall));
    ASSERT_NE(hall, nullptr);
    frames(1);
  }
  MyMessageBox* Box() const {
    return dynamic_cast<MyMessageBox*>(hall->getChildByTag(NetworkGameHallScene::kBoxTag));
  }
  int FocusedItem() const {
    tagFocusItme* item = CFocusMain::GetInstance()->GetFocusItem();
    return item ? item->nID : -1;
  }
  int RunningSceneTag() const { return director->getRunningScene()->getTag(); }
  // The running scene is the logon screen.
  bool OnLogon() const {
    return dynamic_cast<CLogon*>(director->getRunningScene()->getChildByTag(CLogon::kTagLogon)) !=
           nullptr;
  }
  // The 104 bytes of the take of the fixture's user.
  static std::string ExpectedRequest(int32_t amount) {
    return Field("VM123456789012345", 32) + Field("3ce183c06ee60143556b8509991e3aa5", 33) +
           Field("74e51c7347ba655ed4697766186d9b4c", 33) + std::string(2, '\0') + Le32(amount);
  }

  engine::RefPtr<NetworkGameHallScene> hall;
};

// ---- Building ---------------------------------------------------------------------------------

TEST_F(HallGameHall, ElementsStandAtTheirPlacesWithTheUsersData) {
  OpenHall();
  struct Place {
    const char* picture;
    float x, y;
  } pictures[] = {
      {"Img_Wnd_BK.jpg", 480, 320},
      {"gamebighall/Gamehall.png", 0.5f * 960, 0.935f * 640},
      {"Choosetable/base.png", 0.5f * 960, 0.064f * 640},
      {"Choosetable/gem_3.png", 0.32f * 960, 0.045f * 640},  // member order 2
      {"gamebighall/Item_Box_Tips.png", 0.83f * 960, 0.20f * 640},
  };
  for (const Place& p : pictures) {
    engine::Sprite* s = FindSprite(hall, p.picture);
    ASSERT_NE(s, nullptr) << p.picture;
    EXPECT_FALSE(s->isPlaceholder()) << p.picture;
    EXPECT_EQ(s->getPosition(), engine::Vec2(p.x, p.y)) << p.picture;
  }
  EXPECT_EQ(hall->GetTip()->getTag(), 1213);
  EXPECT_EQ(hall->GetTip()->getZOrder(), 1000);
  EXPECT_TRUE(hall->GetTip()->isVisible());

  // One menu at the origin, z order 1, with back and the enabled bank box.
  engine::Node* menu = hall->getChildByTag(NetworkGameHallScene::kTagMenu);
  ASSERT_NE(dynamic_cast<engine::Menu*>(menu), nullptr);
  EXPECT_EQ(menu->getZOrder(), 1);
  EXPECT_EQ(menu->getPosition(), engine::Vec2(0, 0));
  EXPECT_EQ(hall->GetBackButton()->getParent(), menu);
  EXPECT_EQ(hall->GetBackButton()->getPosition(), engine::Vec2(0.10f * 960, 0.93f * 640));
  EXPECT_EQ(hall->GetBankButton()->getParent(), menu);
  EXPECT_EQ(hall->GetBankButton()->getPosition(), engine::Vec2(0.92f * 960, 0.08f * 640));
  EXPECT_TRUE(hall->GetBankButton()->isEnabled());
  auto* bank = dynamic_cast<engine::MenuItemSprite*>(hall->GetBankButton());
  ASSERT_NE(bank, nullptr);
  EXPECT_EQ(dynamic_cast<engine::Sprite*>(bank->getDisabledImage())->pictureName(),
            "gamebighall/Item_Box_3.png");

  // Labels: game id in the system font, coupons (sum of three) and coins in the bitmap font.
  engine::Label* id = hall->GetGameIdLabel();
  EXPECT_EQ(id->getString(), "01234567");
  EXPECT_EQ(id->getFontName(), "TrebuchetMS");
  EXPECT_EQ(id->getFontSize(), 23);
  EXPECT_EQ(id->getColor(), (engine::Color3B{2, 216, 222}));
  EXPECT_EQ(id->getAnchorPoint(), engine::Vec2(0, 0.5f));
  EXPECT_EQ(id->getPosition(), engine::Vec2(0.09f * 960, 0.049f * 640));
  struct Text {
    engine::Label* label;
    const char* text;
    float x, y;
  } texts[] = {{hall->GetCouponLabel(), "543", 0.66f * 960, 0.03f * 640},
               {hall->GetGoldLabel(), "200", 0.40f * 960, 0.03f * 640}};
  for (const Text& t : texts) {
    EXPECT_EQ(t.label->getString(), t.text);
    EXPECT_TRUE(t.label->isBitmapFont());
    EXPECT_EQ(t.label->getBMFontFile(), "vuzFont/JieSuanShu.fnt");
    EXPECT_EQ(t.label->getAnchorPoint(), engine::Vec2(0, 0.5f));
    EXPECT_EQ(t.label->getPosition(), engine::Vec2(t.x, t.y)) << t.text;
  }

  // The game list: a view of the visible size at the origin, a 212 x 265 container, the
  // card in the middle and the enter button (tag 100) at its place.
  engine::ScrollView* view = hall->GetScrollView();
  EXPECT_EQ(view->getViewSize(), engine::Size(960, 640));
  EXPECT_EQ(view->getPosition(), engine::Vec2(0, 0));
  EXPECT_EQ(view->getAnchorPoint(), engine::Vec2(0, 0));
  EXPECT_EQ(view->getDirection(), engine::ScrollView::Direction::Horizontal);
  EXPECT_EQ(view->getContainer()->getContentSize(), engine::Size(212, 265));
  engine::Sprite* card = FindSprite(view, "gamebighall/Game_1.png");
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->getPosition(), engine::Vec2(480, 320));
  engine::Node* enter = view->getContainer()->getChildByTag(100);
  ASSERT_EQ(enter, hall->GetEnterButton());
  EXPECT_EQ(hall->GetEnterButton()->pictureName(), "gamebighall/Enter_1.png");
  EXPECT_NEAR(enter->getPositionX(), 0.6114583f * 960, 1e-3);
  EXPECT_NEAR(enter->getPositionY(), 0.28125f * 640, 1e-3);
  EXPECT_EQ(hall->GetFocusIcon()->getZOrder(), 9999);
}

TEST_F(HallGameHall, GameIdIsCutToTenCharactersWithItsLeadingZero) {
  struct Case {
    uint32_t id;
    const char* shown;
  } cases[] = {{0, "00"},
               {5, "05"},
               {999999999, "0999999999"},
               {1234567890, "0123456789"},
               {4294967295u, "0429496729"}};
  OpenHall();
  for (const Case& c : cases) {
    User().dwGameID = c.id;
    engine::RefPtr<NetworkGameHallScene> built = NetworkGameHallScene::create();
    EXPECT_EQ(built->GetGameIdLabel()->getString(), c.shown) << c.id;
  }
  CFocusMain::GetInstance()->DelAll();
}

TEST_F(HallGameHall, EmptyBankDrawsTheBoxDisabledAndTheEnterKeyOnItDoesNothing) {
  SetUser(77, 200, 0);
  OpenHall();
  EXPECT_FALSE(hall->GetBankButton()->isEnabled());
  EXPECT_FALSE(hall->GetTip()->isVisible());
  // The enter button leads nowhere downwards.
  Key(engine::KeyCode::Down);
  EXPECT_EQ(FocusedItem(), NetworkGameHallScene::kItemEnter);
  // Item 5 made current by hand: enter takes nothing and says nothing.
  CFocusMain::GetInstance()
      ->Search(NetworkGameHallScene::kFocusLayerID)
      ->SetSelect(NetworkGameHallScene::kItemBank);
  Key(engine::KeyCode::Enter);
  EXPECT_EQ(Box(), nullptr);
  EXPECT_FALSE(TCPSocketIsConnected());
  // A touch that reaches the handler although the box is drawn disabled gets the message.
  hall->GetBankButton()->setEnabled(true);
  Tap(CentreOf(hall->GetBankButton()));
  ASSERT_NE(Box(), nullptr);
  EXPECT_EQ(Box()->GetText(), kEmptyBank);
  EXPECT_EQ(Box()->getZOrder(), 100);
  EXPECT_EQ(hall->getChildByTag(CLayerLoading::kTag), nullptr);
  EXPECT_FALSE(TCPSocketIsConnected());
}

// ---- Focus and keys ---------------------------------------------------------------------------

TEST_F(HallGameHall, ArrowKeysFollowTheLinksAndTheIconFollowsTheFocus) {
  using K = engine::KeyCode;
  struct Step {
    K key;
    int focused;
  };
  struct Case {
    const char* name;
    int32_t bank;
    std::vector<Step> steps;
  } cases[] = {
      {"full bank",
       5000,
       {{K::Up, 1},
        {K::Up, 1},
        {K::Left, 1},
        {K::Down, 2},
        {K::Left, 1},
        {K::Right, 2},
        {K::Right, 2},
        {K::Down, 5},
        {K::Down, 5},
        {K::Right, 5},
        {K::Up, 2},
        {K::Down, 5},
        {K::Left, 2}}},
      {"empty bank", 0, {{K::Down, 2}, {K::Up, 1}, {K::Right, 2}, {K::Down, 2}}},
  };
  for (const Case& c : cases) {
    SetUser(77, 200, c.bank);
    OpenHall();
    ASSERT_EQ(FocusedItem(), NetworkGameHallScene::kItemEnter) << c.name;  // selected at start
    CFocusLayerManager* group = CFocusMain::GetInstance()->GetCurManager();
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->GetZOrder(), 0);
    EXPECT_NE(group->Search(NetworkGameHallScene::kFocusLayerID), nullptr);
    for (const Step& s : c.steps) {
      Key(s.key);
      ASSERT_EQ(FocusedItem(), s.focused) << c.name << " after " << engine::keyName(s.key);
      engine::Node* node = CFocusMain::GetInstance()->GetFocusItem()->pNode;
      EXPECT_TRUE(hall->GetFocusIcon()->isVisible());
      EXPECT_EQ(hall->GetFocusIcon()->getPosition(), CentreOf(node)) << c.name;
    }
    EXPECT_TRUE(CFocusMain::GetInstance()->CheckInvariants());
  }
}

TEST_F(HallGameHall, EnterOnTheItemsOpensTheirScreens) {
  // Back (item 1): the logon screen, whose items alone take the keys now.
  OpenHall();
  Key(engine::KeyCode::Up);
  Key(engine::KeyCode::Enter);
  EXPECT_TRUE(hall->GetFocusIcon()->IsPressed());
  EXPECT_TRUE(OnLogon());
  for (const auto& group : CFocusMain::GetInstance()->GetManagers())
    for (const auto& layer : group->GetLayers())
      EXPECT_NE(layer->GetCallBack(), static_cast<CFocusCallBack*>(hall.get()));

  // Items 3 and 4 (none on this screen) show the coming-soon box; the hall keeps its
  // focus layer below the box's.
  OpenHall();
  hall->OnFocusEvent(enFocusEnter, hall->GetEnterButton(), 3);
  ASSERT_NE(Box(), nullptr);
  EXPECT_EQ(Box()->GetText(), kComingSoon);
  EXPECT_NE(CFocusMain::GetInstance()->Search(NetworkGameHallScene::kFocusLayerID), nullptr);
  director->advance(0.5);
  Key(engine::KeyCode::Enter);  // answers the box
  EXPECT_EQ(Box(), nullptr);
  EXPECT_EQ(FocusedItem(), NetworkGameHallScene::kItemEnter);

  // The enter button (item 2): the room list of kind 333, focus cleared.
  NetworkGameHallScene::SetRoomListFactory([](int kind) {
    g_nRoomListKind = kind;
    return MarkedScene(kRoomListMark);
  });
  Key(engine::KeyCode::Enter);
  EXPECT_EQ(g_nRoomListKind, 333);
  EXPECT_EQ(RunningSceneTag(), kRoomListMark);
  EXPECT_TRUE(CFocusMain::GetInstance()->GetManagers().empty());
}

TEST_F(HallGameHall, BackKeyAndBackButtonReturnToTheLogonScreen) {
  OpenHall();
  TCPSocketsetHandler(hall.get());  // as after a request
  Key(engine::KeyCode::Back);
  EXPECT_TRUE(OnLogon());
  // Left, the hall no longer receives the connection's events.
  EXPECT_NE(g_SocketVUZ.GetHandler(), static_cast<NetworkDelegate*>(hall.get()));

  OpenHall();
  Tap(CentreOf(hall->GetBackButton()));
  EXPECT_TRUE(OnLogon());

  // Also over an open box, the back key leaves the hall.
  OpenHall();
  hall->IntoRoom(1);
  ASSERT_NE(Box(), nullptr);
  Key(engine::KeyCode::Back);
  EXPECT_TRUE(OnLogon());
}

TEST_F(HallGameHall, LeavingAnyWayDropsTheFocusLayerAndTheConnection) {
  OpenHall();
  TCPSocketsetHandler(hall.get());  // as after a request
  director->replaceScene(MarkedScene(kRoomListMark));
  frames(1);
  EXPECT_EQ(CFocusMain::GetInstance()->SearchManager(0), nullptr);
  EXPECT_EQ(g_SocketVUZ.GetHandler(), nullptr);
  // A hall that never ran takes its layer along when it goes.
  NetworkGameHallScene::create();
  EXPECT_NE(CFocusMain::GetInstance()->SearchManager(0), nullptr);
  engine::ReleasePool::drain();
  EXPECT_EQ(CFocusMain::GetInstance()->SearchManager(0), nullptr);
}

TEST_F(HallGameHall, IntoRoomOfEachIndex) {
  NetworkGameHallScene::SetRoomListFactory([](int kind) {
    g_nRoomListKind = kind;
    return MarkedScene(kRoomListMark);
  });
  OpenHall();
  struct Case {
    int index;
    bool box;
  } cases[] = {{1, true}, {2, true}, {3, false}, {-1, false}, {0, false}};  // 0: the room list
  for (const Case& c : cases) {
    hall->IntoRoom(c.index);
    MyMessageBox* box = Box();
    EXPECT_EQ(box != nullptr, c.box) << c.index;
    if (!box) continue;
    EXPECT_EQ(box->GetText(), kComingSoon);
    EXPECT_EQ(box->getZOrder(), 100);
    EXPECT_EQ(box->GetType(), MyMessageBox::kTypeOk);
    box->removeFromParent();
  }
  frames(1);
  EXPECT_EQ(g_nRoomListKind, 333);
  EXPECT_EQ(RunningSceneTag(), kRoomListMark);
}

// ---- The enter button ------------------------------------------------------------------------

TEST_F(HallGameHall, EnterButtonTapSwapsItsPictureAndOpensTheGame) {
  NetworkGameHallScene::SetRoomListFactory([](int kind) {
    g_nRoomListKind = kind;
    return MarkedScene(kRoomListMark);
  });
  OpenHall();
  const engine::Vec2 p = CentreOf(hall->GetEnterButton());
  director->injectTouchBegan(p);
  EXPECT_EQ(hall->GetEnterButton()->pictureName(), "gamebighall/Enter_2.png");
  EXPECT_TRUE(hall->IsEnterPressed());
  director->injectTouchEnded(p);
  EXPECT_EQ(hall->GetEnterButton()->pictureName(), "gamebighall/Enter_1.png");
  frames(1);
  EXPECT_EQ(g_nRoomListKind, 333);
  EXPECT_EQ(RunningSceneTag(), kRoomListMark);
}

TEST_F(HallGameHall, SlideOfMoreThanTwentyPointsScrollsInsteadOfEntering) {
  struct Case {
    float dx;  // the finger's horizontal way
    bool opens;
  } cases[] = {{0, true},   {12, true},   {20, true}, {-20, true},
               {21, false}, {-35, false}, {50, false}};
  NetworkGameHallScene::SetRoomListFactory([](int kind) {
    g_nRoomListKind = kind;
    return MarkedScene(kRoomListMark);
  });
  for (const Case& c : cases) {
    OpenHall();
    const engine::Vec2 start = CentreOf(hall->GetEnterButton());
    director->injectTouchBegan(start);
    const int steps = 5;
    for (int i = 1; i <= steps; ++i) {
      director->injectTouchMoved(start + engine::Vec2(c.dx * i / steps, 0));
      frames(1);
    }
    // The content follows the finger once it moved past the view's threshold.
    if (std::abs(c.dx) >= 5) {
      EXPECT_NE(hall->GetScrollView()->getContentOffset().x, 0) << c.dx;
    }
    director->injectTouchEnded(start + engine::Vec2(c.dx, 0));
    EXPECT_EQ(hall->GetEnterButton()->pictureName(), "gamebighall/Enter_1.png") << c.dx;
    frames(1);
    EXPECT_EQ(RunningSceneTag() == kRoomListMark, c.opens) << c.dx;
    if (c.opens) continue;
    // Lifted, the one card springs back.
    director->advance(0.5);
    EXPECT_EQ(hall->GetScrollView()->getContentOffset(), engine::Vec2(0, 0)) << c.dx;
  }
}

TEST_F(HallGameHall, TouchThatBeginsOffTheButtonDoesNotEnter) {
  NetworkGameHallScene::SetRoomListFactory([](int) { return MarkedScene(kRoomListMark); });
  OpenHall();
  const engine::Vec2 on = CentreOf(hall->GetEnterButton());
  const engine::Vec2 off = on + engine::Vec2(0, 60);
  director->injectTouchBegan(off);
  EXPECT_FALSE(hall->IsEnterPressed());
  director->injectTouchMoved(on);
  director->injectTouchEnded(on);
  frames(1);
  EXPECT_EQ(Box(), nullptr);
  EXPECT_NE(RunningSceneTag(), kRoomListMark);
  // Begun on it and lifted off it: nothing either.
  director->injectTouchBegan(on);
  director->injectTouchMoved(off);
  director->injectTouchEnded(off);
  frames(1);
  EXPECT_EQ(Box(), nullptr);
  EXPECT_NE(RunningSceneTag(), kRoomListMark);
  EXPECT_EQ(hall->GetEnterButton()->pictureName(), "gamebighall/Enter_1.png");
}

// ---- The bank box over the loopback peer ----------------------------------------------------

TEST_F(HallGameHall, BankTouchSendsTheExactRequestAndTakesTheRepliedValues) {
  netpeer::ScriptedPeer peer;
  peer.Accept()
      .Expect(MDM_GP_BANK, SUB_GP_BANK_TAKE, ExpectedRequest(5000))
      .Send(MDM_GP_BANK, SUB_GP_BANK_RESULT, Result(0, 5200, 0))
      .ExpectClosed();
  peer.Start();
  UsePeer(peer);
  OpenHall();
  Tap(CentreOf(hall->GetBankButton()));
  // Waiting: the loading layer, the button disabled, the tip hidden.
  engine::Node* loading = hall->getChildByTag(CLayerLoading::kTag);
  ASSERT_NE(dynamic_cast<CLayerLoading*>(loading), nullptr);
  EXPECT_EQ(loading->getZOrder(), 1989);
  EXPECT_FALSE(hall->GetBankButton()->isEnabled());
  EXPECT_FALSE(hall->GetTip()->isVisible());
  ASSERT_TRUE(PumpUntil([&] { return Box() != nullptr; })) << peer.Errors();
  ASSERT_TRUE(peer.Finish()) << peer.Errors();
  EXPECT_EQ(Box()->GetText(), "领取成功");
  EXPECT_EQ(Box()->getZOrder(), 100);
  EXPECT_EQ(hall->getChildByTag(CLayerLoading::kTag), nullptr);
  EXPECT_EQ(User().lGold, 5200);
  EXPECT_EQ(User().lBankGold, 0);
  EXPECT_EQ(hall->GetGoldLabel()->getString(), "5200");
  EXPECT_FALSE(TCPSocketIsConnected());
  EXPECT_FALSE(hall->GetBankButton()->isEnabled());
}

TEST_F(HallGameHall, BankByRemoteShowsTheFailureWithoutLoadingLayerAndTakesOnlyOnce) {
  netpeer::ScriptedPeer peer;
  peer.Accept()
      .Expect(MDM_GP_BANK, SUB_GP_BANK_TAKE, ExpectedRequest(-40))
      .Send(MDM_GP_BANK, SUB_GP_BANK_RESULT, Result(1, 2, 1))
      .ExpectClosed();
  peer.Start();
  UsePeer(peer);
  SetUser(77, 200, -40);  // only zero is refused
  OpenHall();
  Key(engine::KeyCode::Down);
  ASSERT_EQ(FocusedItem(), NetworkGameHallScene::kItemBank);
  Key(engine::KeyCode::Enter);
  EXPECT_EQ(hall->getChildByTag(CLayerLoading::kTag), nullptr);
  EXPECT_FALSE(hall->GetBankButton()->isEnabled());
  ASSERT_TRUE(PumpUntil([&] { return Box() != nullptr; })) << peer.Errors();
  ASSERT_TRUE(peer.Finish()) << peer.Errors();
  EXPECT_EQ(Box()->GetText(), "银行密码错误");
  EXPECT_EQ(User().lGold, 200);
  EXPECT_EQ(User().lBankGold, -40);
  EXPECT_EQ(hall->GetGoldLabel()->getString(), "200");
  // The box answered, enter on the (disabled) bank box again sends nothing.
  director->advance(0.5);
  Key(engine::KeyCode::Enter);
  ASSERT_EQ(Box(), nullptr);
  ASSERT_EQ(FocusedItem(), NetworkGameHallScene::kItemBank);
  Key(engine::KeyCode::Enter);
  frames(3);
  EXPECT_FALSE(TCPSocketIsConnected());
  EXPECT_EQ(Box(), nullptr);
}

TEST_F(HallGameHall, BankReplyWithoutTextOrTooShortShowsNothing) {
  struct Case {
    const char* name;
    std::string reply;
    bool closes;
    int32_t gold, bank;
  } cases[] = {
      {"code 6", Result(9, 9, 6), true, 200, 5000},
      {"11 bytes", Result(0, 5200, 0).substr(0, 11), false, 200, 5000},
  };
  for (const Case& c : cases) {
    SetUser(77, 200, 5000);
    netpeer::ScriptedPeer peer;
    peer.Accept()
        .Expect(MDM_GP_BANK, SUB_GP_BANK_TAKE)
        .Send(MDM_GP_BANK, SUB_GP_BANK_RESULT, c.reply);
    if (c.closes) peer.ExpectClosed();
    peer.Start();
    UsePeer(peer);
    OpenHall();
    Tap(CentreOf(hall->GetBankButton()));
    ASSERT_NE(hall->getChildByTag(CLayerLoading::kTag), nullptr) << c.name;
    // The reply takes the loading layer down whatever it holds.
    ASSERT_TRUE(PumpUntil([&] { return hall->getChildByTag(CLayerLoading::kTag) == nullptr; }))
        << c.name;
    ASSERT_TRUE(peer.Finish()) << c.name << ": " << peer.Errors();
    frames(3);
    EXPECT_EQ(Box(), nullptr) << c.name;
    EXPECT_EQ(User().lGold, c.gold) << c.name;
    EXPECT_EQ(User().lBankGold, c.bank) << c.name;
    EXPECT_EQ(hall->GetGoldLabel()->getString(), "200") << c.name;
    EXPECT_EQ(TCPSocketIsConnected(), !c.closes) << c.name;
    TCPSocketClose();
  }
}

TEST_F(HallGameHall, BankRequestLostOnTheNetworkTakesTheLoadingLayerDown) {
  netpeer::ScriptedPeer peer;
  peer.Accept().Expect(MDM_GP_BANK, SUB_GP_BANK_TAKE).Close();
  peer.Start();
  UsePeer(peer);
  OpenHall();
  Tap(CentreOf(hall->GetBankButton()));
  ASSERT_NE(hall->getChildByTag(CLayerLoading::kTag), nullptr);
  ASSERT_TRUE(PumpUntil([&] { return hall->getChildByTag(CLayerLoading::kTag) == nullptr; }));
  ASSERT_TRUE(peer.Finish()) << peer.Errors();
  // The facade's network tip is up on the scene; the bank box stays disabled.
  EXPECT_NE(director->getRunningScene()->getChildByTag(CNetworkTips::kTipTag), nullptr);
  EXPECT_FALSE(hall->GetBankButton()->isEnabled());
  EXPECT_EQ(User().lBankGold, 5000);
}

// A bank reply that stops in the middle of its frame: the take gives up after the request
// timeout, with the loading layer down and the one-button box on the scene.
TEST_F(HallGameHall, BankReplyThatStopsMidFrameGivesUpAfterTheTimeout) {
  tagDeploymentConfig config = GetDeploymentConfig();
  config.dwRequestTimeout = 15;
  SetDeploymentConfig(config);
  netpeer::ScriptedPeer peer;
  peer.Accept()
      .Expect(MDM_GP_BANK, SUB_GP_BANK_TAKE)
      .Call([](netpeer::PeerConnection& c, std::string&) {
        const netpeer::Bytes frame =
            c.Codec().Encode(MDM_GP_BANK, SUB_GP_BANK_RESULT, Result(0, 5200, 0));
        return c.SendRaw(frame.substr(0, 10));
      })
      .ExpectClosed();
  peer.Start();
  UsePeer(peer);
  OpenHall();
  Tap(CentreOf(hall->GetBankButton()));
  for (int i = 0; i < 500 && g_SocketVUZ.GetSocket()->GetRecvLength() == 0; ++i) {
    frames(1);  // real pauses: the virtual clock stays near the peer's real time
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_GT(g_SocketVUZ.GetSocket()->GetRecvLength(), 0) << peer.Errors();
  AdvanceSeconds(13);  // a margin for the frames run while the peer worked
  EXPECT_NE(hall->getChildByTag(CLayerLoading::kTag), nullptr);
  AdvanceSeconds(2.1);
  frames(1);
  EXPECT_EQ(hall->getChildByTag(CLayerLoading::kTag), nullptr);
  EXPECT_FALSE(TCPSocketIsConnected());
  auto* box = dynamic_cast<MyMessageBox*>(
      director->getRunningScene()->getChildByTag(IServiceLink::kTagTimeoutBox));
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->GetText(), "服务器没有响应,请稍后再试。");
  EXPECT_TRUE(peer.Finish()) << peer.Errors();
  EXPECT_EQ(User().lBankGold, 5000);
  EXPECT_FALSE(hall->GetBankButton()->isEnabled());
}

// ---- Pictures ---------------------------------------------------------------------------------

TEST_F(HallGameHall, ScreenshotsOfTheHallAndABankBox) {
  ddztest::Screenshot shot(*this);
  ASSERT_NE(shot.Device(), nullptr);
  User().dwGameID = 1234567890;
  OpenHall();
  ASSERT_TRUE(shot.Save("hall_screen.png"));
  EXPECT_EQ(shot.MagentaPixels(), 0);

  // A successful take's box over the hall.
  User().lGold = 5200;
  User().lBankGold = 0;
  hall->GetGoldLabel()->setString("5200");
  hall->GetBankButton()->setEnabled(false);
  hall->GetTip()->setVisible(false);
  CBankBox::ShowResult(hall, 0);
  director->advance(0.6);  // past the box's pulse
  ASSERT_TRUE(shot.Save("hall_bank_box.png"));
  EXPECT_EQ(shot.MagentaPixels(), 0);
  hall = nullptr;
}

}  // namespace
