// The socket facade over real loopback sockets, with the shell's network tips installed:
// routing to the current screen and to the status observers, the network tips per status
// reason, the tip's buttons as shut events, and handler lifetime.
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdlib>

#include "tests/net/FacadeFixture.h"

namespace {

using facadetest::FacadeTest;
using facadetest::kTipNetworkDelay;
using facadetest::kTipNoNetwork;
using facadetest::Screen;

// One suite per behaviour, all on the same fixture.
class NetFacadeHandlerLifetime : public FacadeTest {};
class NetFacadeRouting : public FacadeTest {};
class NetFacadeTipButtons : public FacadeTest {};
class NetFacadeTips : public FacadeTest {};

// The descriptor of this process's connected socket whose far end is 127.0.0.1:port, or -1.
int ClientSocketTo(std::uint16_t port) {
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return -1;
  int found = -1;
  while (dirent* entry = readdir(dir)) {
    int fd = std::atoi(entry->d_name);
    if (fd <= 2 || fd == dirfd(dir)) continue;
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) == 0 &&
        peer.sin_family == AF_INET && ntohs(peer.sin_port) == port &&
        peer.sin_addr.s_addr == htonl(INADDR_LOOPBACK)) {
      found = fd;
      break;
    }
  }
  closedir(dir);
  return found;
}

// ---- Routing ----------------------------------------------------------------------------------

TEST_F(NetFacadeRouting, ConnectSendReplyAndClose) {
  netpeer::ScriptedPeer peer;
  peer.Accept().Expect(2645, 3, "hello").Send(1, 100, "welcome").ExpectClosed();
  peer.Start();

  EXPECT_FALSE(TCPSocketIsConnected());
  EXPECT_EQ(TCPSocketConnect("127.0.0.1", peer.Port()), 1);
  EXPECT_TRUE(TCPSocketIsConnected()) << "an attempt still in progress counts as connected";
  EXPECT_EQ(screen->events, std::vector<std::string>{"link 65535 0"});

  char hello[] = "hello";
  TCPSocketSendData(2645, 3, hello, 5);
  ASSERT_TRUE(PumpUntil([&] { return screen->events.size() >= 2; })) << peer.Errors();
  EXPECT_EQ(screen->events[1], "read 1/100 welcome");

  EXPECT_EQ(TCPSocketClose(), 1);
  EXPECT_FALSE(TCPSocketIsConnected());
  EXPECT_TRUE(peer.Finish()) << peer.Errors();
  frames(5);
  EXPECT_EQ(screen->events.size(), 2u) << "closing raises no event";
  EXPECT_TRUE(tips().empty());
}

TEST_F(NetFacadeRouting, NothingReachesTheScreenAfterKillHandler) {
  netpeer::ScriptedPeer peer;
  peer.Accept().Expect(1, 1).Send(100, 1, "a").WaitRelease().Send(100, 2, "b").Stall(100).Close();
  peer.Start();
  EXPECT_EQ(TCPSocketConnect(static_cast<unsigned long>(htonl(INADDR_LOOPBACK)), peer.Port()), 1);
  TCPSocketSendData(1, 1, nullptr, 0);
  ASSERT_TRUE(PumpUntil([&] { return screen->count("read 100/1 a") == 1; })) << peer.Errors();

  TCPSocketkillHandler();
  EXPECT_EQ(g_SocketVUZ.GetHandler(), nullptr);
  peer.Release();
  ASSERT_TRUE(PumpUntil([] { return !TCPSocketIsConnected(); }));
  EXPECT_TRUE(peer.Finish()) << peer.Errors();
  EXPECT_EQ(screen->events, (std::vector<std::string>{"link 65535 0", "read 100/1 a"}));

  // The peer's close still shows its tip; answering it reaches no screen.
  auto shown = tips();
  ASSERT_EQ(shown.size(), 1u);
  AdvanceSeconds(0.5);
  tapButton(shown[0], MyMessageBox::kTagOk);
  frames(2);
  EXPECT_TRUE(tips().empty());
  EXPECT_EQ(screen->events.size(), 2u);
}

// Records each status event it hears, with what the screen had heard by then.
class StatusRecorder : public ISocketStatusObserver {
 public:
  explicit StatusRecorder(const Screen& screen) : m_Screen(screen) {}
  void OnSocketStatus(unsigned short reason, const char* info) override {
    heard.push_back(std::to_string(reason) + " " + (info ? info : "") + " after " +
                    std::to_string(m_Screen.events.size()) + " screen events");
  }
  std::vector<std::string> heard;

 private:
  const Screen& m_Screen;
};

TEST_F(NetFacadeRouting, StatusObserversHearEachStatusEventBeforeTheScreen) {
  StatusRecorder recorder(*screen);
  g_SocketVUZ.AddStatusObserver(&recorder);
  g_SocketVUZ.AddStatusObserver(&recorder);  // once is enough

  // A real status event: the connect fails at once.
  TCPSocketConnect(static_cast<unsigned long>(INADDR_NONE), 9001);
  EXPECT_EQ(recorder.heard, std::vector<std::string>{
                                "1 {['info']='Cannot connect to server'} after 0 screen events"});
  EXPECT_EQ(screen->events,
            std::vector<std::string>{"status 1 {['info']='Cannot connect to server'}"});

  // Frames are not status events; status events of any reason are.
  char text[] = "x";
  g_SocketVUZ.OnEventTCPSocketRead(0xFFFF, 100, 2, text, 1);
  g_SocketVUZ.OnEventTCPSocketRead(0xFFFF, 0xFFFF, 9, text, 0);
  EXPECT_EQ(recorder.heard.size(), 2u);
  EXPECT_EQ(recorder.heard.back(), "9 x after 2 screen events");

  g_SocketVUZ.RemoveStatusObserver(&recorder);
  g_SocketVUZ.OnEventTCPSocketRead(0xFFFF, 0xFFFF, 4, text, 0);
  EXPECT_EQ(recorder.heard.size(), 2u);
  EXPECT_EQ(screen->events.size(), 4u);
  frames(2);
  for (MyMessageBox* box : tips()) box->removeFromParent();
  CFocusMain::GetInstance()->DelAll();
  frames(1);
}

// ---- Tips -------------------------------------------------------------------------------------

TEST_F(NetFacadeTips, TheFacadeShowsNothingWithoutTheShellsTips) {
  char info[] = "{['info']='Disconnect'}";
  CNetworkTips& shellTips = CNetworkTips::Install();
  g_SocketVUZ.RemoveStatusObserver(&shellTips);
  g_SocketVUZ.OnEventTCPSocketRead(0xFFFF, 0xFFFF, 4, info, 0);
  frames(2);
  EXPECT_EQ(screen->events, std::vector<std::string>{"status 4 {['info']='Disconnect'}"});
  EXPECT_TRUE(tips().empty());
  EXPECT_EQ(MyMessageBox::m_snGlobleShow, 0);

  // Installed again (twice): one tip per status event, answered through the facade.
  CNetworkTips::Install();
  EXPECT_EQ(&CNetworkTips::Install(), &shellTips);
  g_SocketVUZ.OnEventTCPSocketRead(0xFFFF, 0xFFFF, 4, info, 0);
  AdvanceSeconds(0.5);
  auto shown = tips();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0]->GetText(), kTipNoNetwork);
  tapButton(shown[0], MyMessageBox::kTagOk);
  frames(2);
  EXPECT_EQ(screen->events.back(), "shut 0 0");
  EXPECT_TRUE(tips().empty());
}

TEST_F(NetFacadeTips, TextPerReason) {
  struct Case {
    int reason;
    const char* how;
    const char* info;
    const char* tip;
    std::function<void(netpeer::ScriptedPeer&)> script;  // nullptr: no peer needed
    std::function<void(FacadeTest*, std::uint16_t port)> provoke;
  };
  const Case cases[] = {
      {0, "the socket cannot be created", "{['info']='Cannot create socket'}", kTipNoNetwork,
       nullptr,
       [](FacadeTest*, std::uint16_t) {
         // Delivered as the channel delivers it (the descriptor table is not exhausted here).
         char info[] = "{['info']='Cannot create socket'}";
         g_SocketVUZ.OnEventTCPSocketRead(0xFFFF, 0xFFFF, 0, info, 0);
       }},
      {1, "the connect fails at once", "{['info']='Cannot connect to server'}", kTipNoNetwork,
       nullptr,
       [](FacadeTest*, std::uint16_t) {
         TCPSocketConnect(static_cast<unsigned long>(INADDR_NONE), 9001);
       }},
      {2, "the peer sends garbage", "{['info']='Recv Error'}", kTipNetworkDelay,
       [](netpeer::ScriptedPeer& p) { p.Accept().SendRaw("GET / HTTP/1.0\r\n\r\n").Stall(300); },
       [](FacadeTest* t, std::uint16_t port) {
         TCPSocketConnect("127.0.0.1", port);
         EXPECT_TRUE(t->PumpUntil([] { return !TCPSocketIsConnected(); }));
       }},
      {3, "writing fails", "{['info']='Send Error'}", kTipNetworkDelay,
       [](netpeer::ScriptedPeer& p) { p.Accept().Stall(1000); },
       [](FacadeTest* t, std::uint16_t port) {
         TCPSocketConnect("127.0.0.1", port);
         int fd = -1;
         ASSERT_TRUE(t->PumpUntil([&] { return (fd = ClientSocketTo(port)) != -1; }));
         ASSERT_EQ(shutdown(fd, SHUT_WR), 0);  // every later write fails with EPIPE
         TCPSocketSendData(1, 1, nullptr, 0);
         EXPECT_TRUE(t->PumpUntil([] { return !TCPSocketIsConnected(); }));
       }},
      {4, "the peer closes", "{['info']='Disconnect'}", kTipNoNetwork,
       [](netpeer::ScriptedPeer& p) { p.Accept().Close(); },
       [](FacadeTest* t, std::uint16_t port) {
         TCPSocketConnect("127.0.0.1", port);
         EXPECT_TRUE(t->PumpUntil([] { return !TCPSocketIsConnected(); }));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("reason ") + std::to_string(c.reason) + ": " + c.how);
    screen->events.clear();
    MyMessageBox::GlobleHide();
    netpeer::ScriptedPeer peer;
    if (c.script) {
      c.script(peer);
      peer.Start();
    }
    c.provoke(this, peer.Port());
    if (c.script) {
      EXPECT_TRUE(peer.Finish()) << peer.Errors();
    }

    // The screen got the status event after the tip went up.
    ASSERT_FALSE(screen->events.empty());
    EXPECT_EQ(screen->events.back(), "status " + std::to_string(c.reason) + " " + c.info);
    auto shown = tips();
    ASSERT_EQ(shown.size(), 1u);
    MyMessageBox* box = shown[0];
    EXPECT_EQ(box->getParent(), director->getRunningScene()) << "on the scene, not on the screen";
    EXPECT_EQ(box->GetType(), MyMessageBox::kTypeOkCancel);
    EXPECT_EQ(box->GetText(), c.tip);
    ASSERT_NE(box->GetLabel(), nullptr);
    EXPECT_EQ(box->GetLabel()->getString(), c.tip);
    EXPECT_EQ(MyMessageBox::m_snGlobleShow, 2);
    box->removeFromParent();
    CFocusMain::GetInstance()->DelAll();
    frames(1);
  }
}

TEST_F(NetFacadeTips, OnlyStatusReasonsZeroToFourShowATip) {
  // A server frame whose sub command looks like a reason is an ordinary message.
  netpeer::ScriptedPeer peer;
  peer.Accept().Send(100, 2, "x").Stall(200);
  peer.Start();
  TCPSocketConnect("127.0.0.1", peer.Port());
  ASSERT_TRUE(PumpUntil([&] { return screen->count("read 100/2 x") == 1; }));
  TCPSocketClose();
  EXPECT_TRUE(peer.Finish()) << peer.Errors();
  // Status events above reason 4 reach the screen without a tip.
  for (unsigned short sub : {5, 6, 0xFFFF}) {
    char info[] = "{['info']='?'}";
    g_SocketVUZ.OnEventTCPSocketRead(0xFFFF, 0xFFFF, sub, info, 0);
    EXPECT_EQ(screen->events.back(), "status " + std::to_string(sub) + " {['info']='?'}");
  }
  frames(2);
  EXPECT_TRUE(tips().empty());
  EXPECT_EQ(MyMessageBox::m_snGlobleShow, 0);
}

// The tips with no scene to stand on: the harness starts its Director only in the test.
class NetFacadeTipsWithoutScene : public ddztest::SceneTest {
 protected:
  void SetUp() override {
    Open();
    CNetworkTips::Install();
    MyMessageBox::GlobleHide();
  }
  void TearDown() override {
    TCPSocketkillHandler();
    MyMessageBox::GlobleHide();
    SceneTest::TearDown();
  }
};

TEST_F(NetFacadeTipsWithoutScene, WithoutARunningSceneTheEventStillArrives) {
  engine::RefPtr<Screen> screen = Screen::create();
  TCPSocketsetHandler(screen.get());
  char info[] = "{['info']='Disconnect'}";
  StartDirector();  // no scene yet
  g_SocketVUZ.OnEventTCPSocketRead(0xFFFF, 0xFFFF, 4, info, 0);
  StopDirector();
  g_SocketVUZ.OnEventTCPSocketRead(0xFFFF, 0xFFFF, 4, info, 0);  // no Director at all
  TCPSocketkillHandler();
  EXPECT_EQ(screen->events, (std::vector<std::string>(2, "status 4 {['info']='Disconnect'}")));
  EXPECT_EQ(MyMessageBox::m_snGlobleShow, 0) << "no tip was shown";
}

// ---- Tip buttons ------------------------------------------------------------------------------

TEST_F(NetFacadeTipButtons, EachButtonDeliversOneShut) {
  struct Case {
    const char* how;
    std::function<void(FacadeTest*, MyMessageBox*)> answer;
  };
  const Case cases[] = {
      {"OK by touch",
       [](FacadeTest* t, MyMessageBox* b) { t->tapButton(b, MyMessageBox::kTagOk); }},
      {"cancel by touch",
       [](FacadeTest* t, MyMessageBox* b) { t->tapButton(b, MyMessageBox::kTagCancel); }},
      {"OK by enter", [](FacadeTest* t, MyMessageBox*) { t->Key(engine::KeyCode::Enter); }},
      {"cancel by right, enter",
       [](FacadeTest* t, MyMessageBox*) {
         t->Key(engine::KeyCode::Right);
         t->Key(engine::KeyCode::Enter);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    raiseTipByPeerClose();
    screen->events.clear();
    auto shown = tips();
    ASSERT_EQ(shown.size(), 1u);
    engine::Vec2 ok = CentreOf(shown[0]->GetButton(MyMessageBox::kTagOk));
    engine::Vec2 cancel = CentreOf(shown[0]->GetButton(MyMessageBox::kTagCancel));
    c.answer(this, shown[0]);
    EXPECT_EQ(screen->events, std::vector<std::string>{"shut 0 0"});
    frames(3);
    EXPECT_TRUE(tips().empty()) << "the box removed itself";
    // Pressing again where the box was finds nothing to answer.
    Tap(ok);
    Tap(cancel);
    Key(engine::KeyCode::Enter);
    frames(1);
    EXPECT_EQ(screen->count("shut 0 0"), 1u);
    EXPECT_EQ(MyMessageBox::m_snGlobleShow, 2) << "the tip flag is never taken back";
  }
}

TEST_F(NetFacadeTipButtons, TheHandlerCurrentAtTheAnswerGetsTheShut) {
  raiseTipByPeerClose();
  auto shown = tips();
  ASSERT_EQ(shown.size(), 1u);
  engine::RefPtr<Screen> next = Screen::create();
  TCPSocketsetHandler(next.get());
  screen->events.clear();
  tapButton(shown[0], MyMessageBox::kTagOk);
  EXPECT_EQ(next->events, std::vector<std::string>{"shut 0 0"});
  EXPECT_TRUE(screen->events.empty());

  // With no handler at the moment of the answer, the shut goes nowhere.
  raiseTipByPeerClose();
  next->events.clear();
  screen->events.clear();
  TCPSocketkillHandler();
  shown = tips();
  ASSERT_EQ(shown.size(), 1u);
  tapButton(shown[0], MyMessageBox::kTagCancel);
  frames(2);
  EXPECT_TRUE(tips().empty());
  EXPECT_TRUE(next->events.empty());
  EXPECT_TRUE(screen->events.empty());
}

TEST_F(NetFacadeTipButtons, ATipWhileAnotherTipIsUp) {
  // Two failed attempts in a row: two boxes, each answered once.
  TCPSocketConnect(static_cast<unsigned long>(INADDR_NONE), 9001);
  TCPSocketConnect(static_cast<unsigned long>(INADDR_NONE), 9001);
  AdvanceSeconds(0.5);
  auto shown = tips();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(screen->count("status 1 {['info']='Cannot connect to server'}"), 2u);
  CFocusLayer* group = CFocusMain::GetInstance()->Search(MyMessageBox::kFocusGroup);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->GetCallBack(), static_cast<CFocusCallBack*>(shown[1]))
      << "the newer tip has the remote";

  Key(engine::KeyCode::Enter);
  frames(2);
  EXPECT_EQ(screen->count("shut 0 0"), 1u);
  ASSERT_EQ(tips().size(), 1u);
  EXPECT_EQ(tips()[0], shown[0]) << "the older tip stays up";
  Key(engine::KeyCode::Enter);  // the older tip is not reachable by the remote
  EXPECT_EQ(screen->count("shut 0 0"), 1u);
  tapButton(shown[0], MyMessageBox::kTagCancel);
  frames(2);
  EXPECT_EQ(screen->count("shut 0 0"), 2u);
  EXPECT_TRUE(tips().empty());
}

// ---- Handler lifetime -------------------------------------------------------------------------

TEST_F(NetFacadeHandlerLifetime, ADestroyedScreenIsNeverCalled) {
  int destroyed = 0;
  engine::RefPtr<Screen> gone = Screen::create(false, &destroyed);
  scene->addChild(gone);
  TCPSocketsetHandler(gone.get());

  netpeer::ScriptedPeer peer;
  peer.Accept().Send(100, 1, "a").WaitRelease().Send(100, 2, "b").Stall(100).Close();
  peer.Start();
  TCPSocketConnect("127.0.0.1", peer.Port());
  ASSERT_TRUE(PumpUntil([&] { return gone->count("read 100/1 a") == 1; }));

  // The screen goes without taking itself out as handler.
  gone->removeFromParent();
  gone = nullptr;
  frames(1);
  ASSERT_EQ(destroyed, 1);
  EXPECT_EQ(g_SocketVUZ.GetHandler(), nullptr);

  // The rest of the stream, the close, its tip and the answer reach no freed screen.
  peer.Release();
  ASSERT_TRUE(PumpUntil([] { return !TCPSocketIsConnected(); }));
  EXPECT_TRUE(peer.Finish()) << peer.Errors();
  auto shown = tips();
  ASSERT_EQ(shown.size(), 1u);
  AdvanceSeconds(0.5);
  tapButton(shown[0], MyMessageBox::kTagOk);
  frames(2);
  EXPECT_TRUE(tips().empty());
  EXPECT_TRUE(screen->events.empty());

  // A screen destroyed while another is installed leaves that one in place.
  TCPSocketsetHandler(screen.get());
  engine::RefPtr<Screen> other = Screen::create(false, &destroyed);
  other = nullptr;
  engine::ReleasePool::drain();
  EXPECT_EQ(destroyed, 2);
  EXPECT_EQ(g_SocketVUZ.GetHandler(), screen.get());
}

}  // namespace
