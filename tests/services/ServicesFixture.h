// The services on the shared scene fixture (a logic-only Director on the virtual clock, a
// private settings file) with an empty screen, the global user cleared for the test, and the
// services' link pointed at a loopback peer. Touches run one frame after them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "engine/Engine.h"
#include "net/peer/NetPeer.h"
#include "services/ServiceLink.h"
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
  }
  void TearDown() override {
    screen = nullptr;
    link.reset();
    SetServiceLink(nullptr);
    SceneTest::TearDown();
    g_GlobalUnits.m_GlobalUserData = savedUser;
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
};

// Little-endian bytes of values, for expected payloads.
inline std::string Le16(uint16_t v) { return std::string{char(v & 0xFF), char(v >> 8)}; }
inline std::string Le32(uint32_t v) {
  return std::string{char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char(v >> 24)};
}

}  // namespace servicetest
