// The logon screen on a logic-only Director's virtual clock: its elements, focus and keys,
// the first-start settings, offline play, and network play over the real socket facade
// against the loopback peer (the device account's 85 bytes, the user data, the server
// list, the finish that opens the hall, registration and its bound, the TV logon notice,
// a second press). An offscreen picture of the screen is saved in the test's folder:
//   logon_screen.png
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "client/GlobalUtil.h"
#include "engine/Engine.h"
#include "focus/Focus.h"
#include "hall/GameHall.h"
#include "hall/Logon.h"
#include "hall/ServerListManager.h"
#include "net/Digest.h"
#include "net/facade/SocketVUZ.h"
#include "net/peer/NetPeer.h"
#include "platform/HostPlatform.h"
#include "services/FacadeServiceLink.h"
#include "services/ServiceLink.h"
#include "shell/DeploymentConfig.h"
#include "shell/GlobalUnits.h"
#include "shell/MyMessageBox.h"
#include "tests/hall/HallScreenFixture.h"
#include "tests/support/Screenshot.h"

namespace {

// PumpUntil runs the virtual clock far ahead of the real time the loopback peer takes, so the
// tests that are not about the request timeout set one it never reaches.
constexpr uint32_t kNoTimeout = 1000000;

// The fixture hands this id to the deployment config. Its 15 digits give the account
// VM123456789012345 and the numbers 12345, 67890 and 12345 that DeviceLogon() expects.
constexpr const char* kDeviceId = "123456789012345";
constexpr const char* kGuestDigest = "3ce183c06ee60143556b8509991e3aa5";  // of "VMRA2473"

// Low byte first: Le16(3) is 03 00. The braces build the string from single chars, so zero bytes
// count towards its length.
std::string Le16(uint16_t v) { return std::string{char(v & 0xFF), char(v >> 8)}; }
std::string Le32(uint32_t v) {
  return std::string{char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char(v >> 24)};
}
// Cuts or zero-fills to exactly width bytes: "TV888" at 32 is 5 characters and 27 zeros. A text of
// width characters or more leaves no terminating zero.
std::string Field(const std::string& text, size_t width) {
  std::string f = text.substr(0, width);
  f.resize(width, '\0');
  return f;
}
// The length is given explicitly, so zero bytes inside the object are kept. The result is a copy
// and outlives the object.
std::string Bytes(const void* p, size_t n) { return std::string(static_cast<const char*>(p), n); }

// The 85-byte request as the server reads it.
std::string LogonBytes(const std::string& account, const std::string& digest, uint32_t n1,
                       uint32_t n2, uint32_t n3) {
  // The sizes add up to 32 + 33 + 4 + 4 + 3 * 4 = 85. The literal needs its explicit length 4,
  // because it holds a zero byte and would otherwise end after the first character.
  return Field(account, 32) + Field(digest, 33) + std::string("\x10\x00\xe8\x03", 4) + Le32(1) +
         Le32(n1) + Le32(n2) + Le32(n3);
}
// Builds a user record of 84 bytes: 4 for the face, flag and order, 12 for three numbers, 32 for
// the name and 9 * 4 for the rest. The client takes exactly this size, so the refusal tests send
// 83 and 85. The fixed values differ from field to field, so that a shifted read shows up in the
// device logon test.
std::string SuccessBytes(uint32_t gameId, int32_t gold) {
  return Le16(3) + '\x01' + '\x02' + Le32(777) + Le32(gameId) + Le32(0xDEADBEEF) +
         Field("nick", 32) + Le32(0) + Le32(0) + Le32(4) + Le32(5) + Le32(6) +
         Le32(static_cast<uint32_t>(gold)) + Le32(900) + Le32(1500) + Le32(2);
}
// Four bytes of code, then a zero-terminated text. The tests treat anything shorter than the code,
// such as 3 bytes, as unreadable.
std::string ErrorBytes(int32_t code) {
  return Le32(static_cast<uint32_t>(code)) + "refused" + '\0';
}
// 4 + 32 + 33 = 69 bytes, the one size accepted; 68 and 70 are refused. A reg of 0 leads to a
// logon and the non-zero 5 to a registration.
std::string TVNotifyBytes(uint32_t reg, const std::string& account, const std::string& password) {
  return Le32(reg) + Field(account, 32) + Field(password, 33);
}
// A short server list: type 1, kind 333 with 42 online, room `serverId`.
std::vector<netpeer::OutFrame> ServerList(uint16_t serverId) {
  // The records refer to each other by id, the kind to type 1 and the server to kind 333, so they
  // are sent from the outside in: type, kind, server, then an empty closing frame. The braces zero
  // the fields that are not set here.
  tagGameType type{};
  type.wTypeID = 1;
  tagGameKind kind{};
  kind.wTypeID = 1;
  kind.wKindID = 333;
  kind.dwOnLineCount = 42;
  tagGameServer server{};
  server.wKindID = 333;
  server.wServerID = serverId;
  server.wServerPort = 9100;
  return {{2, 100, Bytes(&type, sizeof(type))},
          {2, 101, Bytes(&kind, sizeof(kind))},
          {2, 103, Bytes(&server, sizeof(server))},
          {2, 104, ""}};
}

// Each test scripts a peer, opens the screen, presses a button and pumps the client until both
// sides are done. The order matters: UsePeer() and Start() come before the press that connects.
// Tests that loop over cases drop `logon` and stop the Director at the end of each round, so that
// the next one starts with a new screen.
class HallLogon : public halltest::HallScreenTest {
 protected:
  void SetUp() override {
    tagDeploymentConfig config;
    config.szDeviceId = kDeviceId;
    config.dwRequestTimeout = kNoTimeout;
    SetUpScreen(config);
    // The user data is global and outlives a test. Clearing it keeps one test's gold or nickname
    // from satisfying the checks of the next.
    std::memset(&g_GlobalUnits.m_GlobalUserData, 0, sizeof(tagGlobalUserData));
    GlobalUtil::SetLeaveSceneFactory(nullptr);
  }
  void TearDown() override {
    // The connection goes first, while the screen that may be its handler still exists. The screen
    // reference is dropped before the fixture takes the Director down.
    CloseNetwork();
    // The hook of the exit test captures a local counter by reference, so it must not outlive that
    // test.
    SetHostExitHook({});
    logon = nullptr;
    TearDownScreen();
  }

  // The logon screen as the running scene, on the fixture's backends.
  void OpenLogon() {
    // Drops the reference to an earlier screen before a new one is run, since tests call this more
    // than once.
    logon = nullptr;
    engine::Scene* scene = RunScreen(&CLogon::scene);
    logon = dynamic_cast<CLogon*>(scene->getChildByTag(CLogon::kTagLogon));
    ASSERT_NE(logon, nullptr);
    frames(1);
  }
  // Asks the running scene and not `logon`, because the hall arrives by replacing the logon's
  // scene.
  bool InHall() const {
    return director->getRunningScene()->getChildByTag(NetworkGameHallScene::kTagHall) != nullptr;
  }
  bool Loading() const { return logon->getChildByTag(CLayerLoading::kTag) != nullptr; }
  // Runs a peer script to its end while the client is pumped.
  void RunPeer(netpeer::ScriptedPeer& peer, const std::function<bool()>& done) {
    // Both conditions are needed: the peer may have sent its last frame before the client has
    // acted on it, and the client may be done before the peer has seen the connection close.
    // Finish() then reports whether the script was met.
    EXPECT_TRUE(PumpUntil([&] { return peer.IsDone() && done(); })) << peer.Errors();
    EXPECT_TRUE(peer.Finish()) << peer.Errors();
  }
  // Frames with real pauses between them until done() (at most 5 s): the virtual clock
  // stays near the real time the peer takes, for the tests of the request timeout.
  bool Await(const std::function<bool()>& done) {
    for (int i = 0; i < 500 && !done(); ++i) {
      frames(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Asks once more, so that a condition met by the very last frame still counts.
    return done();
  }
  // Reads the setting back through the client's own decoder. When that yields nothing, a marker
  // text is returned, so a password stored in the clear fails the comparison with a readable
  // message.
  static std::string StoredPassword() {
    std::string stored = engine::UserDefault::get().getStringForKey("password");
    char plain[64] = {};
    if (CXOREncrypt::CrevasseData(stored.c_str(), plain, sizeof(plain)) == 0)
      return "<not obfuscated>";
    return plain;
  }
  // The payload expected for kDeviceId. Logon and registration carry the same 85 bytes and differ
  // only in the sub command, 1 or 3.
  static std::string DeviceLogon() {
    return LogonBytes("VM123456789012345", kGuestDigest, 12345, 67890, 12345);
  }

  // A counted reference: the screen can still be asked for its state after its scene has been
  // replaced. For the same reason it has to be set to null before the Director is stopped.
  engine::RefPtr<CLogon> logon;
};

// ---- Device account -------------------------------------------------------------------------

TEST_F(HallLogon, DeviceIdsGiveTheAccountAndThreeNumbers) {
  // The id is cut into three parts of length / 3, and the last part takes the remainder.
  // "12a4567x9" gives "12a", "456" and "7x9", each read up to its first non-digit: 12, 456 and 7.
  // With 30 characters the account is "VM" plus 29, which is 31 and leaves room for a zero in the
  // 32-byte field.
  struct Case {
    std::string id, account;
    uint32_t n1, n2, n3;
  } cases[] = {
      {"123456789012345", "VM123456789012345", 12345, 67890, 12345},     // 15: three of 5
      {"1234567890123456", "VM1234567890123456", 12345, 67890, 123456},  // 16: 5, 5 and 6
      {"", "VM", 0, 0, 0},
      {"12a4567x9", "VM12a4567x9", 12, 456, 7},  // leading digits only
      // 30 characters: the account keeps the first 29, the numbers come from all 30.
      {"123456789012345678901234567890", "VM12345678901234567890123456789", 1234567890, 1234567890,
       1234567890},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CLogon::DeviceAccount(c.id), c.account) << c.id;
    tagLogonRequest request =
        CLogon::BuildLogonRequest(CLogon::DeviceAccount(c.id), "VMRA2473", c.id);
    // Comparing the whole structure as bytes checks field order, padding and total size at once,
    // since the structure is what goes on the wire.
    EXPECT_EQ(Bytes(&request, sizeof(request)),
              LogonBytes(c.account, kGuestDigest, c.n1, c.n2, c.n3))
        << c.id;
  }
}

// ---- Entering ---------------------------------------------------------------------------------

TEST_F(HallLogon, EnteringBuildsTheScreenAndTheFirstStartSettings) {
  // The server list manager is shared by the tests, so the check below is for one more entry than
  // before and not for a fixed count.
  const int rootsBefore = GetServerListManager().GetInsideCount();
  OpenLogon();

  // First start: the defaults are written.
  engine::UserDefault& settings = engine::UserDefault::get();
  EXPECT_TRUE(settings.getBoolForKey("isExisted"));
  EXPECT_TRUE(settings.hasKey("account"));
  EXPECT_TRUE(settings.getBoolForKey("isMusic"));
  EXPECT_TRUE(settings.getBoolForKey("isEffect"));
  // A missing key also reads as false, so hasKey() is what proves that the default was really
  // written.
  EXPECT_TRUE(settings.hasKey("CardRemberVisible"));
  EXPECT_FALSE(settings.getBoolForKey("CardRemberVisible"));
  EXPECT_FALSE(settings.getBoolForKey("CardRemberType"));
  // Fatal on purpose, as the next line reads element 0.
  ASSERT_EQ(sound().musicPlayed().size(), 1u);
  EXPECT_NE(sound().musicPlayed()[0].find("sound/Backgroundmusic.mp3"), std::string::npos);
  EXPECT_EQ(GetServerListManager().GetInsideCount(), rootsBefore + 1);

  // Background, version label, the two buttons at their places.
  auto* background = dynamic_cast<engine::Sprite*>(logon->getChildByTag(CLogon::kTagBackground));
  // The cast gives null both for a missing child and for one of another type; stopping here keeps
  // the lines below from using it.
  ASSERT_NE(background, nullptr);
  EXPECT_EQ(background->pictureName(), "Img_Wnd_Logon.jpg");
  EXPECT_FALSE(background->isPlaceholder());
  EXPECT_EQ(background->getPosition(), engine::Vec2(480, 320));
  auto* version = dynamic_cast<engine::Label*>(logon->getChildByTag(CLogon::kTagVersion));
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(version->getString(), "v1.5.3");
  EXPECT_EQ(version->getFontName(), "Arial");
  // On the 960 by 640 screen this is 912, 16.
  EXPECT_EQ(version->getPosition(), engine::Vec2(0.95f * 960, 0.025f * 640));
  auto* menu = dynamic_cast<engine::Menu*>(logon->getChildByTag(CLogon::kTagMenu));
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->getTouchPriority(), -130);
  EXPECT_EQ(logon->GetOfflineButton()->getTag(), 0);
  // 0.15 * 640 is 96 and the network button's 0.30 * 640 is 192: same x, one above the other.
  EXPECT_EQ(logon->GetOfflineButton()->getPosition(), engine::Vec2(480, 0.15f * 640));
  EXPECT_EQ(logon->GetNetworkButton()->getTag(), 1);
  EXPECT_EQ(logon->GetNetworkButton()->getPosition(), engine::Vec2(480, 0.30f * 640));

  // The focus: network (2) current, down to offline (1), up again; the icon follows.
  EXPECT_EQ(logon->GetFocusIcon()->getZOrder(), 9999);
  // Returns -1 when nothing has the focus, which matches neither button's id.
  auto focused = [] {
    tagFocusItme* item = CFocusMain::GetInstance()->GetFocusItem();
    return item ? item->nID : -1;
  };
  EXPECT_EQ(focused(), CLogon::kItemNetwork);
  EXPECT_TRUE(logon->GetFocusIcon()->isVisible());
  EXPECT_EQ(logon->GetFocusIcon()->getPosition(), CentreOf(logon->GetNetworkButton()));
  Key(engine::KeyCode::Down);
  EXPECT_EQ(focused(), CLogon::kItemOffline);
  EXPECT_EQ(logon->GetFocusIcon()->getPosition(), CentreOf(logon->GetOfflineButton()));
  // A second Down at the last item stays there; the focus does not wrap round to network play.
  Key(engine::KeyCode::Down);
  EXPECT_EQ(focused(), CLogon::kItemOffline);
  Key(engine::KeyCode::Up);
  EXPECT_EQ(focused(), CLogon::kItemNetwork);

  // A later start keeps the player's settings.
  settings.setBoolForKey("isMusic", false);
  settings.setStringForKey("account", "VM1");
  logon = nullptr;
  OpenLogon();  // a new Director: its own recording sound starts empty
  EXPECT_TRUE(sound().musicPlayed().empty());
  EXPECT_EQ(settings.getStringForKey("account"), "VM1");
}

TEST_F(HallLogon, OfflinePlayByTouchOrByEnterReplacesTheScene) {
  for (bool byKey : {false, true}) {
    OpenLogon();
    if (byKey) {
      // The focus starts on network play, so one Down is needed before Enter means offline play.
      Key(engine::KeyCode::Down);
      Key(engine::KeyCode::Enter);
      // Checked before the frames below, because by then the scene has been replaced.
      EXPECT_TRUE(logon->GetFocusIcon()->IsPressed());
    } else {
      Tap(logon->GetOfflineButton());
    }
    frames(2);
    engine::Scene* running = director->getRunningScene();
    EXPECT_NE(running->getChildByTag(GlobalUtil::kTagController), nullptr) << byKey;
    EXPECT_EQ(running->getChildByTag(CLogon::kTagLogon), nullptr) << byKey;
    logon = nullptr;
    StopDirector();
  }
}

TEST_F(HallLogon, TheBackKeyAsksOnceAndConfirmEndsTheProgram) {
  int exits = 0;
  SetHostExitHook([&] { ++exits; });
  OpenLogon();
  Key(engine::KeyCode::Back);
  Key(engine::KeyCode::Back);
  int boxes = 0;
  // Counts the children, since getChildByTag() returns a single match and would hide a second box.
  for (const auto& child : logon->getChildren()) boxes += child->getTag() == CLogon::kTagExitBox;
  EXPECT_EQ(boxes, 1);
  auto* box = dynamic_cast<MyMessageBox*>(logon->getChildByTag(CLogon::kTagExitBox));
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->getZOrder(), 1000);
  EXPECT_EQ(box->GetType(), MyMessageBox::kTypeOkCancel);
  EXPECT_EQ(box->GetText(), "您确定要退出游戏吗?");
  director->advance(0.6);
  Tap(box->GetButton(MyMessageBox::kTagOk));
  // The hook stands in for the real end of the process, so the test survives the press and can
  // count it.
  EXPECT_EQ(exits, 1);
}

// ---- Network play ---------------------------------------------------------------------------

TEST_F(HallLogon, DeviceAccountLogsOnReceivesTheListAndOpensTheHall) {
  netpeer::ScriptedPeer peer;
  UsePeer(peer);
  // The order is that of a real logon: user data, server list, finish. They are sent in one go, so
  // the client has to take several frames out of the stream before it acts on the finish and
  // closes.
  std::vector<netpeer::OutFrame> replies = {{1, 100, SuccessBytes(1234567, 5000)}};
  for (auto& f : ServerList(4321)) replies.push_back(f);
  replies.push_back({1, 102, ""});
  peer.Accept().Expect(2645, 1, DeviceLogon()).SendTogether(replies).ExpectClosed();
  peer.Start();
  OpenLogon();
  Tap(logon->GetNetworkButton());
  EXPECT_TRUE(Loading());
  RunPeer(peer, [&] { return InHall(); });
  ASSERT_EQ(peer.Received().size(), 1u);
  EXPECT_EQ(peer.Received()[0].payload.size(), 85u);
  // Offset 65 is the end of the account (32) and the digest (33). The check is made on the raw
  // payload, apart from the helper that built the expected request.
  EXPECT_EQ(peer.Received()[0].payload.substr(65, 4), std::string("\x10\x00\xe8\x03", 4));

  const tagGlobalUserData& user = g_GlobalUnits.m_GlobalUserData;
  EXPECT_EQ(user.wFaceID, 3);
  EXPECT_EQ(user.cbUserFlag, 1);
  EXPECT_EQ(user.cbMemberOrder, 2);
  EXPECT_EQ(user.dwUserID, 777u);
  EXPECT_EQ(user.dwGameID, 1234567u);
  EXPECT_STREQ(user.szNickName, "nick");
  // The record carries 4, 5 and 6 in a row; checking the first and the last pins the position of
  // the whole array.
  EXPECT_EQ(user.lCoupon[0], 4);
  EXPECT_EQ(user.lCoupon[2], 6);
  EXPECT_EQ(user.lGold, 5000);
  EXPECT_EQ(user.lBankGold, 900);
  EXPECT_EQ(user.dwExperience, 1500u);
  EXPECT_EQ(user.dwHeadIndex, 2u);
  // Neither the account nor the password is in the server's record. Both come from the client's
  // own logon, and the password is kept here in plain form although the request carried only its
  // digest.
  EXPECT_STREQ(user.szAccounts, "VM123456789012345");
  EXPECT_STREQ(user.szPassword, "VMRA2473");

  CServerListManager& list = GetServerListManager();
  ASSERT_NE(list.SearchServerItem(333, 4321), nullptr);
  EXPECT_EQ(list.SearchServerItem(333, 4321)->GetItemInfo().wServerPort, 9100);

  EXPECT_EQ(engine::UserDefault::get().getStringForKey("account"), "VM123456789012345");
  // Two halves of one rule: the stored text is not the password itself, yet it decodes back to it.
  EXPECT_NE(engine::UserDefault::get().getStringForKey("password"), "VMRA2473");
  EXPECT_EQ(StoredPassword(), "VMRA2473");
  EXPECT_FALSE(TCPSocketIsConnected());
}

TEST_F(HallLogon, TheFinishOpensTheHallAlsoWithoutUserData) {
  // SetUp() has zeroed the user data, so these values can only survive if the finish leaves it
  // alone.
  g_GlobalUnits.m_GlobalUserData.lGold = 31;
  std::strcpy(g_GlobalUnits.m_GlobalUserData.szNickName, "earlier");
  netpeer::ScriptedPeer peer;
  UsePeer(peer);
  peer.Accept().Expect(2645, 1).Send(1, 102, "").ExpectClosed();
  peer.Start();
  OpenLogon();
  // Network play has the focus on entering, so Enter alone starts it.
  Key(engine::KeyCode::Enter);
  RunPeer(peer, [&] { return InHall(); });
  EXPECT_EQ(g_GlobalUnits.m_GlobalUserData.lGold, 31);
  EXPECT_STREQ(g_GlobalUnits.m_GlobalUserData.szNickName, "earlier");
  // The account is saved on the finish, even when no user record came before it.
  EXPECT_EQ(engine::UserDefault::get().getStringForKey("account"), "VM123456789012345");
}

TEST_F(HallLogon, AFailedLogonRegistersTheDeviceAccount) {
  netpeer::ScriptedPeer peer;
  UsePeer(peer);
  std::string registration = DeviceLogon();
  // An error reply ends the connection, and the registration goes out on a new one; hence the two
  // Accept() steps in the script.
  peer.Accept().Expect(2645, 1, DeviceLogon()).Send(1, 101, ErrorBytes(-3)).ExpectClosed();
  peer.Accept()
      .Expect(2645, 3, registration)
      .Send(1, 100, SuccessBytes(99, 10))
      .Send(1, 102, "")
      .ExpectClosed();
  peer.Start();
  OpenLogon();
  Tap(logon->GetNetworkButton());
  RunPeer(peer, [&] { return InHall(); });
  // 99 comes from the reply to the registration, which is handled just like the reply to a logon.
  EXPECT_EQ(g_GlobalUnits.m_GlobalUserData.dwGameID, 99u);
}

TEST_F(HallLogon, RegistrationIsTriedThreeTimesThenTheLogonFailedBoxStays) {
  netpeer::ScriptedPeer peer;
  UsePeer(peer);
  peer.Accept().Expect(2645, 1).Send(1, 101, ErrorBytes(1));
  // Each round first sees the previous connection close, then takes a new one and refuses it too.
  // The close of the last connection is left for the line after the loop.
  for (int i = 0; i < CLogon::kMaxRegisterAttempts; ++i) {
    peer.ExpectClosed().Accept().Expect(2645, 3, DeviceLogon()).Send(1, 101, ErrorBytes(1));
  }
  peer.ExpectClosed();
  peer.Start();
  OpenLogon();
  Tap(logon->GetNetworkButton());
  RunPeer(peer, [&] { return logon->getChildByTag(CLogon::kTagFailedBox) != nullptr; });
  // Thirty more frames give a further attempt time to appear; the count of 4 requests below, one
  // logon and three registrations, shows there was none.
  frames(30);
  EXPECT_EQ(logon->GetRegisterAttempts(), 3);
  auto* box = dynamic_cast<MyMessageBox*>(logon->getChildByTag(CLogon::kTagFailedBox));
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->GetType(), MyMessageBox::kTypeOk);
  EXPECT_EQ(box->GetText(), "登陆失败,请稍后再试。");
  EXPECT_EQ(box->getZOrder(), CLogon::kBoxZOrder);
  // The refusals leave the player on the same logon screen, not on a new one.
  EXPECT_EQ(director->getRunningScene()->getChildByTag(CLogon::kTagLogon), logon.get());
  EXPECT_FALSE(Loading());
  EXPECT_FALSE(TCPSocketIsConnected());
  EXPECT_EQ(peer.Received().size(), 4u);

  // The box's OK leaves the screen as it was; network play may be chosen again.
  director->advance(0.6);
  Tap(box->GetButton(MyMessageBox::kTagOkCentre));
  frames(2);
  EXPECT_EQ(logon->getChildByTag(CLogon::kTagFailedBox), nullptr);
  // A second script for the second press. It stops at the first registration request, so the
  // attempt count can be read while it is 1.
  netpeer::ScriptedPeer again;
  UsePeer(again);
  again.Accept()
      .Expect(2645, 1)
      .Send(1, 101, ErrorBytes(1))
      .ExpectClosed()
      .Accept()
      .Expect(2645, 3);
  again.Start();
  Tap(logon->GetNetworkButton());
  RunPeer(again, [] { return true; });
  // The count stood at 3 before, so 1 shows that a new press starts it afresh.
  EXPECT_EQ(logon->GetRegisterAttempts(), 1);
}

TEST_F(HallLogon, TheTVNoticeLogsOnOrRegistersTheAccountItHandsOver) {
  // `sent` is the expected payload of the second request, 32 + 33 = 65 bytes without the numbers
  // of the device logon. When registering, the password field is all zeros, although the notice
  // did carry a password.
  struct Case {
    uint32_t reg;
    uint16_t sub;
    std::string sent;
  } cases[] = {
      {0, 1, Field("TV888", 32) + Field("secret-digest", 33)},
      {5, 3, Field("TV888", 32) + std::string(33, '\0')},
  };
  for (const Case& c : cases) {
    netpeer::ScriptedPeer peer;
    UsePeer(peer);
    // The notice arrives as the answer to the device logon. The client closes that connection and
    // sends the handed-over account on a second one.
    peer.Accept()
        .Expect(2645, 1)
        .Send(2647, 1, TVNotifyBytes(c.reg, "TV888", "secret-digest"))
        .ExpectClosed();
    peer.Accept().Expect(2645, c.sub, c.sent);
    peer.Start();
    OpenLogon();
    Tap(logon->GetNetworkButton());
    RunPeer(peer, [] { return true; });
    EXPECT_EQ(peer.Received().size(), 2u) << c.reg;
    EXPECT_EQ(engine::UserDefault::get().getStringForKey("account"), "TV888") << c.reg;
    EXPECT_EQ(StoredPassword(), "secret-digest") << c.reg;
    EXPECT_EQ(logon->GetAccounts(), "VM123456789012345") << c.reg;  // the logon under way is kept
    // The script ends with the second request still unanswered, so the test closes that connection
    // itself before the screen goes.
    TCPSocketClose();
    logon = nullptr;
    StopDirector();
  }
}

TEST_F(HallLogon, PressingNetworkPlayTwiceClosesTheFirstConnection) {
  netpeer::ScriptedPeer peer;
  UsePeer(peer);
  peer.Accept()
      .Expect(2645, 1, DeviceLogon())
      .ExpectClosed()
      .Accept()
      .Expect(2645, 1, DeviceLogon());
  peer.Start();
  OpenLogon();
  Tap(logon->GetNetworkButton());
  // The first request must have arrived before the second press; otherwise the script's first
  // connection could close without the logon it expects.
  ASSERT_TRUE(PumpUntil([&] { return peer.Received().size() == 1; })) << peer.Errors();
  Tap(logon->GetNetworkButton());
  RunPeer(peer, [] { return true; });
  // A second press must not stack a second loading layer on the first, which Loading() alone could
  // not tell.
  int loadings = 0;
  for (const auto& child : logon->getChildren()) loadings += child->getTag() == CLayerLoading::kTag;
  EXPECT_EQ(loadings, 1);
}

// A reply that cannot be read fails the logon: the connection closes at once (the finish
// behind it is never taken), the failed box shows, and neither the account nor the user's
// data is kept.
TEST_F(HallLogon, ARefusedReplyFailsTheLogonAndStoresNothing) {
  // The full record has 84 bytes, so the cases are one short, one long and empty. The error reply
  // lacks one byte of its code, and the TV notice is one off its 69 on either side.
  const std::string success = SuccessBytes(5, 6);
  struct Case {
    const char* what;
    netpeer::OutFrame reply;
  } cases[] = {
      {"user record of 83 bytes", {1, 100, success.substr(0, 83)}},
      {"user record of 85 bytes", {1, 100, success + "x"}},
      {"user record of 0 bytes", {1, 100, ""}},
      {"logon error of 3 bytes", {1, 101, Le32(1).substr(0, 3)}},
      {"TV notice of 68 bytes", {2647, 1, TVNotifyBytes(0, "TV1", "pw").substr(0, 68)}},
      {"TV notice of 70 bytes", {2647, 1, TVNotifyBytes(0, "TV1", "pw") + "x"}},
  };
  for (const Case& c : cases) {
    engine::UserDefault::get().setStringForKey("account", "");
    // 8 is neither the cleared value nor the 6 in the refused record, so any write to the gold is
    // noticed.
    g_GlobalUnits.m_GlobalUserData.lGold = 8;
    netpeer::ScriptedPeer peer;
    UsePeer(peer);
    // The finish travels with the bad reply. A client that merely skipped the reply would go on to
    // open the hall.
    peer.Accept().Expect(2645, 1).SendTogether({c.reply, {1, 102, ""}}).ExpectClosed();
    peer.Start();
    OpenLogon();
    Tap(logon->GetNetworkButton());
    RunPeer(peer, [&] { return logon->getChildByTag(CLogon::kTagFailedBox) != nullptr; });
    // Leaves time for a late hall or registration to show before the checks below rule them out.
    frames(10);
    auto* box = dynamic_cast<MyMessageBox*>(logon->getChildByTag(CLogon::kTagFailedBox));
    ASSERT_NE(box, nullptr) << c.what;
    EXPECT_EQ(box->GetType(), MyMessageBox::kTypeOk) << c.what;
    EXPECT_EQ(box->GetText(), "登陆失败,请稍后再试。") << c.what;
    EXPECT_FALSE(InHall()) << c.what;
    EXPECT_FALSE(Loading()) << c.what;
    EXPECT_FALSE(TCPSocketIsConnected()) << c.what;
    EXPECT_EQ(peer.Received().size(), 1u) << c.what << ": no registration, no other request";
    EXPECT_EQ(engine::UserDefault::get().getStringForKey("account"), "") << c.what;
    EXPECT_EQ(g_GlobalUnits.m_GlobalUserData.lGold, 8) << c.what;
    logon = nullptr;
    StopDirector();
  }
}

// A logon or registration that gets no answer (a silent server, or one that stops in the
// middle of a frame) gives up after the request timeout: the connection closes, the loading
// layer goes, a one-button box says so, nothing is stored and no registration follows.
TEST_F(HallLogon, ALogonWithoutAnswerGivesUpAfterTheTimeout) {
  // Starts from the current config, so the device id set in SetUp() stays and only the timeout
  // changes.
  tagDeploymentConfig config = GetDeploymentConfig();
  config.dwRequestTimeout = 15;
  SetDeploymentConfig(config);
  // The payload alone has 84 bytes, so the first 40 bytes of the frame can never complete it. The
  // client has received something but has no event to act on.
  auto halfFrame = [](netpeer::PeerConnection& c, std::string&) {
    const netpeer::Bytes frame = c.Codec().Encode(1, 100, SuccessBytes(5, 6));
    return c.SendRaw(frame.substr(0, 40));
  };
  // The first round meets complete silence after the logon. The second refuses the logon and then
  // stalls in the middle of the reply to the registration.
  for (bool registration : {false, true}) {
    engine::UserDefault::get().setStringForKey("account", "");
    netpeer::ScriptedPeer peer;
    UsePeer(peer);
    peer.Accept().Expect(2645, 1);
    if (registration) peer.Send(1, 101, ErrorBytes(1)).ExpectClosed().Accept().Expect(2645, 3);
    if (registration) peer.Call(halfFrame);
    peer.ExpectClosed();
    peer.Start();
    OpenLogon();
    Tap(logon->GetNetworkButton());
    const size_t requests = registration ? 2 : 1;
    // Waits with real pauses until the last request has arrived, so that little virtual time is
    // used up before the measured part.
    ASSERT_TRUE(Await([&] { return peer.Received().size() == requests; })) << peer.Errors();
    AdvanceSeconds(13);                   // a margin for the frames run while the peer worked
    EXPECT_EQ(Loading(), !registration);  // the logon error's event took it down already
    EXPECT_TRUE(TCPSocketIsConnected()) << registration;
    // 13 + 2.1 = 15.1 seconds, just past the limit of 15. The connection was still up at 13, so
    // the close falls between the two.
    AdvanceSeconds(2.1);
    frames(1);
    EXPECT_FALSE(Loading()) << registration;
    EXPECT_FALSE(TCPSocketIsConnected()) << registration;
    // This box hangs on the running scene, unlike the failed box, which is a child of the logon
    // screen.
    auto* box = dynamic_cast<MyMessageBox*>(
        director->getRunningScene()->getChildByTag(IServiceLink::kTagTimeoutBox));
    ASSERT_NE(box, nullptr) << registration;
    EXPECT_EQ(box->GetType(), MyMessageBox::kTypeOk);
    EXPECT_EQ(box->GetText(), "服务器没有响应,请稍后再试。");
    // The script ends with ExpectClosed(), so this confirms from the server's side that the client
    // hung up.
    EXPECT_TRUE(peer.Finish()) << peer.Errors();
    EXPECT_EQ(peer.Received().size(), requests) << registration;
    EXPECT_FALSE(InHall());
    EXPECT_EQ(engine::UserDefault::get().getStringForKey("account"), "") << registration;
    logon = nullptr;
    StopDirector();
  }
}

TEST_F(HallLogon, RepliesOfTheWrongSizeChangeNothing) {
  OpenLogon();
  g_GlobalUnits.m_GlobalUserData.lGold = 8;
  std::string success = SuccessBytes(5, 6);
  // The handlers are called directly, without a peer. The buffer holds all 84 bytes; only the
  // length passed in makes the record too short.
  EXPECT_FALSE(logon->OnSocketMainLogon(100, success.data(), 83));
  std::string longer = success + "x";
  EXPECT_FALSE(logon->OnSocketMainLogon(100, longer.data(), static_cast<uint16_t>(longer.size())));
  EXPECT_EQ(g_GlobalUnits.m_GlobalUserData.lGold, 8);
  EXPECT_FALSE(logon->OnSocketMainLogon(101, success.data(), 3));
  // An unreadable error is not a refused logon, so it starts no registration.
  EXPECT_EQ(logon->GetRegisterAttempts(), 0);
  // A sub command the screen does not handle is turned down before its data matters, here a null
  // pointer of length 0.
  EXPECT_FALSE(logon->OnSocketMainLogon(103, nullptr, 0));
  std::string notify = TVNotifyBytes(0, "TV1", "pw");
  EXPECT_FALSE(logon->OnSocketTVLogon(1, notify.data(), 68));
  // The size is right this time and only the sub command is wrong.
  EXPECT_FALSE(logon->OnSocketTVLogon(2, notify.data(), 69));
  EXPECT_FALSE(engine::UserDefault::get().getStringForKey("account") == "TV1");
  EXPECT_FALSE(TCPSocketIsConnected());
  // Screens answer "handled" to every event; a channel status takes the loading layer down.
  logon->addChild(CLayerLoading::create(), CLayerLoading::kZOrder, CLayerLoading::kTag);
  char status[] = "lost";
  EXPECT_TRUE(logon->OnEventTCPSocketRead(0, 0xFFFF, 4, status, sizeof(status)));
  frames(1);
  EXPECT_FALSE(Loading());
}

TEST_F(HallLogon, LeavingDetachesFromTheConnectionAndTheFocusModel) {
  OpenLogon();
  // Attached by hand, as no connection was opened. The test still holds `logon`, so the screen is
  // not destroyed, and the null handler below shows that leaving the scene is enough to detach it.
  TCPSocketsetHandler(logon.get());
  director->replaceScene(engine::Scene::create());
  frames(2);
  EXPECT_EQ(g_SocketVUZ.GetHandler(), nullptr);
  EXPECT_EQ(CFocusMain::GetInstance()->GetFocusItem(), nullptr);
  EXPECT_EQ(CFocusMain::GetInstance()->Search(CLogon::kFocusLayerID), nullptr);
}

// ---- Picture ----------------------------------------------------------------------------------

TEST_F(HallLogon, ScreenshotOfTheLogonScreen) {
  // Created before the screen is opened, so that the screen is drawn on its device.
  ddztest::Screenshot shot(*this);
  ASSERT_NE(shot.Device(), nullptr);
  OpenLogon();
  ASSERT_TRUE(shot.Save("logon_screen.png"));
  // `shot` ends with this test body, before TearDown(), so the screen is released first.
  logon = nullptr;
}

}  // namespace
