// The channel pumped by the engine's scheduler, frame by frame, against the loopback peer.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "engine/Director.h"
#include "net/NetLog.h"
#include "net/engine/EngineSocketPump.h"
#include "net/peer/NetPeer.h"
#include "tests/support/SceneFixture.h"

namespace {

class Frames : public NetworkDelegate {
 public:
  bool OnEventTCPSocketRead(unsigned short, unsigned short main, unsigned short sub, void* data,
                            unsigned short size) override {
    got.push_back(std::to_string(main) + "/" + std::to_string(sub) + " " +
                  std::string(static_cast<const char*>(data), main == 0xFFFF ? 0 : size));
    if (main == 100 && sub == 2 && socket != nullptr) socket->Send(1, 3, nullptr, 0);
    return true;
  }
  std::vector<std::string> got;
  ClientSocket* socket = nullptr;
};

TEST(NetEngine, PumpRunsEveryFrameWhileOpenAndStopsWhenClosed) {
  // A plain Director, no scene: the test counts the pump's own entry on its scheduler and
  // steps whole frames as the main loop does.
  engine::Director director;
  EngineSocketPump pump;
  auto socket = ClientSocket::create(&pump);
  Frames frames;
  socket->SetDelegate(&frames);
  frames.socket = socket.get();

  netpeer::ScriptedPeer peer;
  peer.Accept()
      .Expect(1, 2, "req")
      .SendTogether({{100, 1, "a"}, {100, 2, "b"}})
      .Expect(1, 3)
      .Close();
  peer.Start();
  const std::size_t before = director.scheduler().count();
  socket->Connect("127.0.0.1", peer.Port());
  socket->Send(1, 2, "req", 3);
  EXPECT_EQ(director.scheduler().count(), before + 1);

  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (socket->IsConnected() && std::chrono::steady_clock::now() < deadline) {
    director.stepFrame(static_cast<float>(engine::Director::kFrameSeconds));
  }
  EXPECT_TRUE(peer.Finish()) << peer.Errors();
  EXPECT_EQ(frames.got, (std::vector<std::string>{"100/1 a", "100/2 b", "65535/4 "}));
  EXPECT_EQ(director.scheduler().count(), before) << "a closed channel is off the schedule";
}

// Frames that arrive together are handed on in their order, several in one engine frame; a
// handler that closes the connection stops the ones behind it.
TEST(NetEngine, HeldFramesGoOutInOrderAndStopWithTheConnection) {
  struct Case {
    int closeAt;  // the handler closes on this frame's sub; -1 never
    size_t expected;
  } cases[] = {{-1, 40}, {3, 4}};
  for (const Case& c : cases) {
    engine::Director director;
    EngineSocketPump pump;
    auto socket = ClientSocket::create(&pump);
    struct Closing : NetworkDelegate {
      bool OnEventTCPSocketRead(unsigned short, unsigned short main, unsigned short sub, void*,
                                unsigned short) override {
        if (main != 100) return true;
        got.push_back(sub);
        if (sub == closeAt) socket->Disconnect();
        return true;
      }
      std::vector<int> got;
      int closeAt = -1;
      ClientSocket* socket = nullptr;
    } frames;
    frames.closeAt = c.closeAt;
    frames.socket = socket.get();
    socket->SetDelegate(&frames);
    std::vector<netpeer::OutFrame> out;
    for (int i = 0; i < 40; ++i) out.push_back({100, static_cast<std::uint16_t>(i), "x"});
    netpeer::ScriptedPeer peer;
    peer.Accept().Expect(1, 2).SendTogether(out).ExpectClosed();
    peer.Start();
    socket->Connect("127.0.0.1", peer.Port());
    socket->Send(1, 2, nullptr, 0);
    int engineFrames = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (frames.got.size() < c.expected && std::chrono::steady_clock::now() < deadline) {
      // Counted from the first frame handed on: before it the peer may not have written.
      if (!frames.got.empty()) ++engineFrames;
      director.stepFrame(static_cast<float>(engine::Director::kFrameSeconds));
    }
    for (int i = 0; i < 5; ++i)
      director.stepFrame(static_cast<float>(engine::Director::kFrameSeconds));
    socket->Disconnect();
    EXPECT_TRUE(peer.Finish()) << peer.Errors();
    ASSERT_EQ(frames.got.size(), c.expected) << c.closeAt;
    for (size_t i = 0; i < frames.got.size(); ++i) EXPECT_EQ(frames.got[i], static_cast<int>(i));
    if (c.closeAt < 0) {
      EXPECT_LT(engineFrames, 20) << "one frame a run: " << engineFrames;
    }
  }
}

TEST(NetEngine, NetLogGoesToTheEngineLog) {
  ddztest::LogCapture logs;
  RouteNetLogToEngine();
  net::NetLog("channel says %d", 42);
  net::SetLogSink(nullptr);
  const std::vector<std::string> lines = logs.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "channel says 42");
}

}  // namespace
