// The shared frame of the hall folder's screen tests: a private settings file, the global
// user and deployment settings saved and restored, one Director at a time on the virtual
// clock, the socket facade pointed at a scripted loopback peer, and touches and keys.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "shell/DeploymentConfig.h"
#include "engine/Engine.h"
#include "services/FacadeServiceLink.h"
#include "focus/Focus.h"
#include "shell/GlobalUnits.h"
#include "hall/Logon.h"
#include "shell/MyMessageBox.h"
#include "net/peer/NetPeer.h"
#include "services/ServiceLink.h"
#include "net/facade/SocketVUZ.h"
#include "shell/NetworkTips.h"

namespace halltest {

class HallScreenTest : public ::testing::Test {
 protected:
  // Call first in SetUp: `name` keeps the settings file apart from other suites'.
  void SetUpScreen(const char* name, const tagDeploymentConfig& config) {
    settingsPath = (std::filesystem::temp_directory_path() /
                    (std::string("ddz-") + name + "-" + std::to_string(::getpid()) + "-settings.txt"))
                       .string();
    std::filesystem::remove(settingsPath);
    engine::UserDefault::setDefaultPath(settingsPath);
    savedUser = g_GlobalUnits.m_GlobalUserData;
    savedConfig = GetDeploymentConfig();
    WaitForProbes();
    SetDeploymentConfig(config);
    CNetworkTips::Install();  // as the program does at start
    CFocusMain::GetInstance()->DelAll();
    MyMessageBox::GlobleHide();
  }
  // Call last in TearDown, after the suite has let go of its screen.
  void TearDownScreen() {
    CFocusMain::GetInstance()->DelAll();
    MyMessageBox::GlobleHide();
    director.reset();
    engine::ReleasePool::drain();
    WaitForProbes();  // the logon screen's network-line workers read the settings
    g_GlobalUnits.m_GlobalUserData = savedUser;
    SetDeploymentConfig(savedConfig);
    std::filesystem::remove(settingsPath);
  }
  // Closes the facade's connection and forgets the peer.
  void CloseNetwork() {
    TCPSocketClose();
    TCPSocketkillHandler();
    SetServiceLink(nullptr);
    link.reset();
  }
  static void WaitForProbes() {
    while (CLogon::RunningNetworkProbes() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  // One Director at a time: the old one goes before the new one becomes current, and the
  // screen is made under the new one (its pictures load through the current Director).
  // The suite drops its screen pointer first.
  engine::RefPtr<engine::Scene> RunScene(const std::function<engine::RefPtr<engine::Scene>()>& make,
                                         engine::RenderDevice* device, engine::SoundBackend* sound) {
    director.reset();
    engine::ReleasePool::drain();
    WaitForProbes();
    director = std::make_unique<engine::Director>(device, sound);
    if (device) director->setDrawEveryFrame(false);
    engine::RefPtr<engine::Scene> scene = make();
    director->runWithScene(scene);
    return scene;
  }

  // The screen talks to `peer` through the real socket facade.
  void UsePeer(netpeer::ScriptedPeer& peer) {
    link = std::make_unique<CFacadeServiceLink>("127.0.0.1", peer.Port());
    SetServiceLink(link.get());
  }
  bool PumpUntil(const std::function<bool()>& done, double seconds = 5) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      director->advance(engine::Director::kFrameSeconds);
    }
    return true;
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) director->advance(engine::Director::kFrameSeconds);
  }
  static engine::Vec2 CentreOf(const engine::Node* n) {
    engine::Size s = n->getContentSize();
    return n->convertToWorldSpace({s.width / 2, s.height / 2});
  }
  void Tap(engine::Vec2 p) {
    director->injectTouchBegan(p);
    director->injectTouchEnded(p);
    frames(1);
  }
  void Tap(const engine::Node* n) { Tap(CentreOf(n)); }
  void Key(engine::KeyCode k) {
    director->injectKey(k);
    frames(1);
  }

  std::string settingsPath;
  tagGlobalUserData savedUser{};
  tagDeploymentConfig savedConfig;
  std::unique_ptr<engine::Director> director;
  std::unique_ptr<CFacadeServiceLink> link;
};

}  // namespace halltest
