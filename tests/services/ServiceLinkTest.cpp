// The services' link: the deployment settings it hands to the channel, and the wait for an
// answer that gives up after the request timeout on the engine's virtual clock, against a
// silent loopback server and one that stops in the middle of a frame, on both links.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "net/ClientSocket.h"
#include "net/facade/SocketVUZ.h"
#include "net/peer/NetPeer.h"
#include "services/FacadeServiceLink.h"
#include "services/ServiceLink.h"
#include "shell/DeploymentConfig.h"
#include "shell/MyMessageBox.h"
#include "tests/services/ServicesFixture.h"

namespace {

class ServicesLink : public servicetest::ServicesTest {
 protected:
  void SetUp() override {
    ServicesTest::SetUp();
    saved = GetDeploymentConfig();
  }
  void TearDown() override {
    ClientSocket::SetDefaultSendQueueLimit(0);
    ServicesTest::TearDown();
  }
  tagDeploymentConfig saved;
};

// The connect step hands the send queue limit of the settings to every channel.
TEST_F(ServicesLink, ConnectAppliesTheSendQueueLimitSetting) {
  netpeer::ScriptedPeer peer;
  peer.Accept();
  peer.Start();
  UsePeer(peer);
  tagDeploymentConfig config = saved;
  config.dwSendQueueLimit = 8192;
  SetDeploymentConfig(config);
  NetworkDelegate handler;
  GetServiceLink().ConnectLogon(&handler);
  EXPECT_EQ(ClientSocket::create()->GetSendQueueLimit(), 8192u);
  GetServiceLink().Close();
  EXPECT_TRUE(peer.Finish()) << peer.Errors();
}

// A screen waiting for an answer under its loading layer, recording the events it gets.
class WaitingScreen : public engine::Layer, public NetworkDelegate {
 public:
  static engine::RefPtr<WaitingScreen> create() {
    engine::RefPtr<WaitingScreen> s = new WaitingScreen();
    s->addChild(CLayerLoading::create(), CLayerLoading::kZOrder, CLayerLoading::kTag);
    return s;
  }
  bool OnEventTCPSocketRead(unsigned short, unsigned short main, unsigned short sub, void* data,
                            unsigned short) override {
    events.push_back({main, sub, main == 0xFFFF ? std::string(static_cast<char*>(data)) : ""});
    if (onRead) onRead(main);
    return true;
  }
  bool Loading() const { return getChildByTag(CLayerLoading::kTag) != nullptr; }
  struct Event {
    unsigned short main, sub;
    std::string info;
  };
  std::vector<Event> events;
  std::function<void(unsigned short)> onRead;
};

// The half of a frame the server writes before it stops.
bool SendHalfAFrame(netpeer::PeerConnection& c, std::string&) {
  const netpeer::Bytes frame = c.Codec().Encode(2646, 888, std::string(12, 'r'));
  return c.SendRaw(frame.substr(0, frame.size() / 2));
}

class ServicesWait : public ServicesLink, public ::testing::WithParamInterface<bool> {
 protected:
  // The link under test: the facade's (true) or a channel of its own.
  void Use(netpeer::ScriptedPeer& peer) {
    if (GetParam()) {
      facade = std::make_unique<CFacadeServiceLink>("127.0.0.1", peer.Port());
      SetServiceLink(facade.get());
    } else {
      UsePeer(peer);
    }
  }
  void TearDown() override {
    if (facade) GetServiceLink().KillHandler(waiting.get());
    GetServiceLink().Close();
    SetServiceLink(nullptr);
    facade.reset();
    waiting = nullptr;
    ServicesLink::TearDown();
  }
  // The waiting screen sends one request; runs until the server has it.
  void Request(netpeer::ScriptedPeer& peer) {
    waiting = WaitingScreen::create();
    scene->addChild(waiting);
    GetServiceLink().ConnectLogon(waiting.get());
    ASSERT_TRUE(GetServiceLink().Send(2646, 1, "take", 4));
    ASSERT_TRUE(AwaitServer([&] { return !peer.Received().empty(); })) << peer.Errors();
  }

  int HeldBytes() const {
    return GetParam() ? g_SocketVUZ.GetSocket()->GetRecvLength()
                      : link->GetSocket().GetRecvLength();
  }
  MyMessageBox* TimeoutBox() const {
    return dynamic_cast<MyMessageBox*>(scene->getChildByTag(IServiceLink::kTagTimeoutBox));
  }
  void ExpectGaveUp(netpeer::ScriptedPeer& peer) {
    EXPECT_FALSE(GetServiceLink().IsConnected());
    EXPECT_FALSE(GetServiceLink().IsWaiting());
    ASSERT_EQ(waiting->events.size(), 1u);
    EXPECT_EQ(waiting->events[0].main, 0xFFFF);
    EXPECT_EQ(waiting->events[0].sub, net::kStatusTimeout);
    EXPECT_EQ(waiting->events[0].info, net::kInfoTimeout);
    EXPECT_FALSE(waiting->Loading());
    MyMessageBox* box = TimeoutBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetType(), MyMessageBox::kTypeOk);
    EXPECT_EQ(box->GetText(), "服务器没有响应,请稍后再试。");
    EXPECT_TRUE(peer.Finish()) << peer.Errors();  // the server saw the close
  }

  std::unique_ptr<CFacadeServiceLink> facade;
  engine::RefPtr<WaitingScreen> waiting;
};

TEST_P(ServicesWait, ASilentServerGivesUpAfterTheTimeoutSetting) {
  tagDeploymentConfig config = saved;
  config.dwRequestTimeout = 7;
  SetDeploymentConfig(config);
  netpeer::ScriptedPeer peer;
  peer.Accept().Expect(2646, 1).ExpectClosed();
  peer.Start();
  Use(peer);
  Request(peer);
  AdvanceSeconds(5);  // a margin for the frames run while the peer worked
  EXPECT_TRUE(GetServiceLink().IsConnected());
  EXPECT_TRUE(waiting->Loading());
  EXPECT_EQ(TimeoutBox(), nullptr);
  AdvanceSeconds(2.1);
  frames(1);
  ExpectGaveUp(peer);
}

TEST_P(ServicesWait, OutsideTheTestsTheWaitIsRealTimeNotFrameTime) {
  // A headless run's frames pass faster than the network answers: a wait counts real time.
  IServiceLink::CountWaitsInFrameTime(false);
  tagDeploymentConfig config = saved;
  config.dwRequestTimeout = 1;
  SetDeploymentConfig(config);
  netpeer::ScriptedPeer peer;
  peer.Accept().Expect(2646, 1).ExpectClosed();
  peer.Start();
  Use(peer);
  Request(peer);
  const auto sent = std::chrono::steady_clock::now();
  AdvanceSeconds(60);  // a minute of frames, in far less than a second of real time
  if (std::chrono::steady_clock::now() - sent < std::chrono::milliseconds(900)) {
    EXPECT_TRUE(GetServiceLink().IsConnected());
    EXPECT_EQ(TimeoutBox(), nullptr);
  }
  while (std::chrono::steady_clock::now() - sent < std::chrono::milliseconds(1200)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    frames(1);
  }
  frames(1);
  ExpectGaveUp(peer);
  IServiceLink::CountWaitsInFrameTime(true);
}

TEST_P(ServicesWait, AFrameThatStaysIncompleteGivesUpAfterFifteenSeconds) {
  SetDeploymentConfig(tagDeploymentConfig());  // the default timeout
  netpeer::ScriptedPeer peer;
  peer.Accept().Expect(2646, 1).Call(SendHalfAFrame).ExpectClosed();
  peer.Start();
  Use(peer);
  Request(peer);
  // The half frame arrives and is held.
  ASSERT_TRUE(AwaitServer([&] { return HeldBytes() > 0; }));
  AdvanceSeconds(13);  // a margin for the frames run while the peer worked
  EXPECT_TRUE(GetServiceLink().IsConnected());
  EXPECT_TRUE(waiting->events.empty());
  AdvanceSeconds(2.1);
  frames(1);
  ExpectGaveUp(peer);
}

// An answer that closes the connection ends the wait, and a message sent with Post waits for
// nothing: neither shows the box, however long the connection stays.
TEST_P(ServicesWait, AnAnswerOrAPostLeavesNothingWaiting) {
  SetDeploymentConfig(tagDeploymentConfig());
  netpeer::ScriptedPeer peer;
  peer.Accept().Expect(2646, 1).Send(2646, 888, "done").Expect(2650, 1).ExpectClosed();
  peer.Start();
  Use(peer);
  Request(peer);
  waiting->onRead = [](unsigned short main) {
    if (main == 2646) GetServiceLink().Close();
  };
  ASSERT_TRUE(AwaitServer([&] { return !waiting->events.empty(); }));
  EXPECT_FALSE(GetServiceLink().IsWaiting());
  AdvanceSeconds(20);
  EXPECT_EQ(TimeoutBox(), nullptr);

  // A fresh connection for a message without answer (the peer takes it on the next accept).
  netpeer::ScriptedPeer second;
  second.Accept().Expect(2650, 1).Stall(200);
  second.Start();
  Use(second);
  GetServiceLink().ConnectLogon(waiting.get());
  ASSERT_TRUE(GetServiceLink().Post(2650, 1, "head", 4));
  EXPECT_FALSE(GetServiceLink().IsWaiting());
  ASSERT_TRUE(AwaitServer([&] { return !second.Received().empty(); }));
  AdvanceSeconds(20);
  EXPECT_EQ(TimeoutBox(), nullptr);
  EXPECT_EQ(waiting->events.size(), 1u);
  GetServiceLink().Close();
  second.Finish();
  peer.Finish(100);
}

// A screen that takes the facade's connection over for a connection of its own (a room does)
// ends the wait: the new connection is never closed by the old request's timeout.
TEST_F(ServicesLink, AnotherScreenTakingTheFacadeOverEndsTheWait) {
  SetDeploymentConfig(tagDeploymentConfig());
  netpeer::ScriptedPeer peer;
  peer.Accept().Expect(2646, 1).ExpectClosed().Accept().Stall(300);
  peer.Start();
  CFacadeServiceLink facade("127.0.0.1", peer.Port());
  SetServiceLink(&facade);
  NetworkDelegate hall, room;
  facade.ConnectLogon(&hall);
  ASSERT_TRUE(facade.Send(2646, 1, "take", 4));
  ASSERT_TRUE(AwaitServer([&] { return !peer.Received().empty(); })) << peer.Errors();
  TCPSocketClose();  // the room's own connect step
  TCPSocketsetHandler(&room);
  TCPSocketConnect("127.0.0.1", peer.Port());
  AdvanceSeconds(20);
  frames(1);
  EXPECT_FALSE(facade.IsWaiting());
  EXPECT_TRUE(TCPSocketIsConnected());
  EXPECT_EQ(scene->getChildByTag(IServiceLink::kTagTimeoutBox), nullptr);
  TCPSocketClose();
  TCPSocketkillHandler();
  SetServiceLink(nullptr);
  peer.Finish();
}

INSTANTIATE_TEST_SUITE_P(BothLinks, ServicesWait, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Facade" : "Channel"; });

}  // namespace
