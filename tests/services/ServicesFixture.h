// A logic-only Director on the virtual clock with an empty screen, the services' link
// pointed at a loopback peer, and helpers to tap nodes and wait for the peer.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/Engine.h"
#include "focus/Focus.h"
#include "shell/GlobalUnits.h"
#include "net/peer/NetPeer.h"
#include "services/ServiceLink.h"

namespace servicetest {

class ServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settingsPath = (std::filesystem::temp_directory_path() /
                    ("ddz-services-" + std::to_string(::getpid()) + "-settings.txt")).string();
    std::filesystem::remove(settingsPath);
    engine::UserDefault::setDefaultPath(settingsPath);
    director = std::make_unique<engine::Director>();
    scene = engine::Scene::create();
    director->runWithScene(scene);
    screen = engine::Layer::create();
    scene->addChild(screen);
    CFocusMain::GetInstance()->DelAll();
    savedUser = g_GlobalUnits.m_GlobalUserData;
    std::memset(&g_GlobalUnits.m_GlobalUserData, 0, sizeof(g_GlobalUnits.m_GlobalUserData));
  }
  void TearDown() override {
    CFocusMain::GetInstance()->DelAll();
    screen = nullptr;
    scene = nullptr;
    link.reset();
    SetServiceLink(nullptr);
    director.reset();
    engine::ReleasePool::drain();
    g_GlobalUnits.m_GlobalUserData = savedUser;
    std::filesystem::remove(settingsPath);
  }
  // The services talk to `peer` from now on.
  void UsePeer(netpeer::ScriptedPeer& peer) {
    link = std::make_unique<CChannelServiceLink>("127.0.0.1", peer.Port());
    SetServiceLink(link.get());
  }
  // Runs frames until the peer's script ended (or 5 s of real time passed).
  void PumpUntilDone(netpeer::ScriptedPeer& peer) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!peer.IsDone() && std::chrono::steady_clock::now() < deadline) director->advance(1.0 / 60);
  }
  template <class F> void PumpUntil(F done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done() && std::chrono::steady_clock::now() < deadline) director->advance(1.0 / 60);
  }
  static engine::Vec2 CentreOnScreen(const engine::Node* n) {
    engine::Size s = n->getContentSize();
    return n->convertToWorldSpace({s.width / 2, s.height / 2});
  }
  void Tap(engine::Vec2 p) {
    director->injectTouchBegan(p);
    director->injectTouchEnded(p);
    director->advance(1.0 / 60);
  }
  void Tap(const engine::Node* n) { Tap(CentreOnScreen(n)); }
  static bool OnScreen(const engine::Node* n) {
    for (; n; n = n->getParent())
      if (!n->isVisible()) return false;
    return true;
  }

  std::string settingsPath;
  std::unique_ptr<engine::Director> director;
  engine::RefPtr<engine::Scene> scene;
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
