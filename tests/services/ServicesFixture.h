// The services on the shared scene fixture (a logic-only Director on the virtual clock, a
// private settings file) with an empty screen, the global user cleared for the test, and the
// services' link pointed at a loopback peer. Touches run one frame after them.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "engine/Engine.h"
#include "net/peer/NetPeer.h"
#include "services/ServiceLink.h"
#include "shell/DeploymentConfig.h"
#include "shell/GlobalUnits.h"
#include "tests/support/SceneFixture.h"

namespace servicetest {

class ServicesTest : public ddztest::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    framesAfterInput = 1;
    screen = engine::Layer::create();
    scene->addChild(screen);
    savedUser = g_GlobalUnits.m_GlobalUserData;
    std::memset(&g_GlobalUnits.m_GlobalUserData, 0, sizeof(g_GlobalUnits.m_GlobalUserData));
    savedConfig = GetDeploymentConfig();
    tagDeploymentConfig config = savedConfig;
    config.dwRequestTimeout = kNoTimeout;
    SetDeploymentConfig(config);
    IServiceLink::CountWaitsInFrameTime(true);  // the suites step the virtual clock
  }
  void TearDown() override {
    screen = nullptr;
    link.reset();
    SetServiceLink(nullptr);
    SceneTest::TearDown();
    IServiceLink::CountWaitsInFrameTime(false);
    g_GlobalUnits.m_GlobalUserData = savedUser;
    SetDeploymentConfig(savedConfig);
  }
  // PumpUntil runs the virtual clock far ahead of the real time the loopback peer takes, so
  // the tests that are not about the request timeout set one it never reaches.
  static constexpr uint32_t kNoTimeout = 1000000;
  // Frames with real pauses between them until done() (at most 5 s): the clock stays near
  // the real time the peer takes, for the tests of the request timeout.
  bool AwaitServer(const std::function<bool()>& done) {
    for (int i = 0; i < 500 && !done(); ++i) {
      frames(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
  }
  // The services talk to `peer` from now on.
  void UsePeer(netpeer::ScriptedPeer& peer) {
    link = std::make_unique<CChannelServiceLink>("127.0.0.1", peer.Port());
    SetServiceLink(link.get());
  }
  // Runs frames until the peer's script ended (or 5 s of real time passed).
  void PumpUntilDone(netpeer::ScriptedPeer& peer) {
    PumpUntil([&] { return peer.IsDone(); });
  }

  engine::RefPtr<engine::Layer> screen;
  std::unique_ptr<CChannelServiceLink> link;
  tagGlobalUserData savedUser{};
  tagDeploymentConfig savedConfig;
};

// Little-endian bytes of values, for expected payloads.
inline std::string Le16(uint16_t v) { return std::string{char(v & 0xFF), char(v >> 8)}; }
inline std::string Le32(uint32_t v) {
  return std::string{char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char(v >> 24)};
}

}  // namespace servicetest
