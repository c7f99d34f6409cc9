// The hall folder's screen tests on the shared scene fixture (a private settings file, one
// Director at a time on the virtual clock, touches and keys that run one frame after them):
// the global user and deployment settings saved and restored, the logon screen's
// network-line workers waited for, and the socket facade pointed at a scripted loopback peer.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "engine/Engine.h"
#include "hall/Logon.h"
#include "net/facade/SocketVUZ.h"
#include "net/peer/NetPeer.h"
#include "services/FacadeServiceLink.h"
#include "services/ServiceLink.h"
#include "shell/DeploymentConfig.h"
#include "shell/GlobalUnits.h"
#include "shell/MyMessageBox.h"
#include "shell/NetworkTips.h"
#include "tests/support/SceneFixture.h"

namespace halltest {

class HallScreenTest : public ddztest::SceneTest {
 protected:
  // Call first in SetUp; no Director runs yet.
  void SetUpScreen(const tagDeploymentConfig& config) {
    Open();
    framesAfterInput = 1;
    savedUser = g_GlobalUnits.m_GlobalUserData;
    savedConfig = GetDeploymentConfig();
    WaitForProbes();
    SetDeploymentConfig(config);
    CNetworkTips::Install();                    // as the program does at start
    IServiceLink::CountWaitsInFrameTime(true);  // the suites step the virtual clock
    MyMessageBox::GlobleHide();
  }
  // Call last in TearDown, after the suite has let go of its screen.
  void TearDownScreen() {
    MyMessageBox::GlobleHide();
    Close();
    WaitForProbes();  // the logon screen's network-line workers read the deployment settings
    IServiceLink::CountWaitsInFrameTime(false);
    g_GlobalUnits.m_GlobalUserData = savedUser;
    SetDeploymentConfig(savedConfig);
  }
  // Closes the facade's connection and forgets the peer.
  void CloseNetwork() {
    TCPSocketClose();
    TCPSocketkillHandler();
    SetServiceLink(nullptr);
    link.reset();
  }
  static void WaitForProbes() {
    while (CLogon::RunningNetworkProbes() > 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  // RunScene once the last screen's workers are done: the old Director goes first, then the
  // screen is made under the new one. The suite drops its screen pointer first.
  engine::Scene* RunScreen(const std::function<engine::RefPtr<engine::Scene>()>& make) {
    StopDirector();
    WaitForProbes();
    return RunScene(make);
  }

  // The screen talks to `peer` through the real socket facade.
  void UsePeer(netpeer::ScriptedPeer& peer) {
    link = std::make_unique<CFacadeServiceLink>("127.0.0.1", peer.Port());
    SetServiceLink(link.get());
  }

  tagGlobalUserData savedUser{};
  tagDeploymentConfig savedConfig;
  std::unique_ptr<CFacadeServiceLink> link;
};

}  // namespace halltest
