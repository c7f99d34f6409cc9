// The socket facade on the shared scene fixture (a logic-only Director on the virtual clock,
// a private settings file, the engine's log captured) against the loopback peer, with the
// shell's network tips installed as in the program. A recording screen (CNetworkLayer) is
// installed as handler; each test leaves the process-wide facade closed, without handler and
// without tips on the scene.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Engine.h"
#include "focus/Focus.h"
#include "net/facade/SocketVUZ.h"
#include "net/peer/NetPeer.h"
#include "shell/MyMessageBox.h"
#include "shell/NetworkTips.h"
#include "tests/support/SceneFixture.h"

namespace facadetest {

constexpr const char* kTipNoNetwork = "您的2G/3G网络或WIFI没有打开,请打开后重新登陆。";
constexpr const char* kTipNetworkDelay = "网络有延迟,请在良好的网络环境下体验游戏!";

// A screen that records every network event as one line and, if asked, forwards the
// remote's arrow and enter keys to the focus model.
class Screen : public CNetworkLayer {
 public:
  static engine::RefPtr<Screen> create(bool keys = false, int* destroyed = nullptr) {
    return new Screen(keys, destroyed);
  }
  ~Screen() override {
    if (m_pDestroyed) ++*m_pDestroyed;
  }
  bool OnEventTCPSocketLink(unsigned short id, int error) override {
    events.push_back("link " + std::to_string(id) + " " + std::to_string(error));
    return true;
  }
  bool OnEventTCPSocketShut(unsigned short id, unsigned char reason) override {
    events.push_back("shut " + std::to_string(id) + " " + std::to_string(reason));
    return true;
  }
  bool OnEventTCPSocketRead(unsigned short id, unsigned short main, unsigned short sub, void* data,
                            unsigned short size) override {
    (void)id;
    const char* bytes = static_cast<const char*>(data);
    if (main == CSocketVUZ::kStatusMain) {
      events.push_back("status " + std::to_string(sub) + " " + (bytes ? bytes : ""));
    } else {
      events.push_back("read " + std::to_string(main) + "/" + std::to_string(sub) + " " +
                       std::string(bytes, size));
    }
    return true;
  }
  void keyArrowClicked(int code) override { CFocusMain::GetInstance()->keyArrowClicked(code); }
  void keyEnterClicked() override { CFocusMain::GetInstance()->keyEnterClicked(); }
  size_t count(const std::string& line) const {
    size_t n = 0;
    for (const auto& e : events) n += e == line;
    return n;
  }

  std::vector<std::string> events;

 private:
  Screen(bool keys, int* destroyed) : m_pDestroyed(destroyed) { setKeypadEnabled(keys); }
  int* m_pDestroyed;
};

class FacadeTest : public ddztest::SceneTest {
 public:  // the case tables call the helpers
  void SetUp() override {
    CNetworkTips::Install();
    MyMessageBox::GlobleHide();
    SceneTest::SetUp();
    screen = Screen::create(true);
    scene->addChild(screen);
    ASSERT_EQ(TCPSocketsetHandler(screen.get()), screen.get());
  }
  void TearDown() override {
    TCPSocketClose();
    TCPSocketkillHandler();
    MyMessageBox::GlobleHide();
    screen = nullptr;
    SceneTest::TearDown();
  }

  // The network tips on the running scene, oldest first (each checked for its z order).
  std::vector<MyMessageBox*> tips() const {
    std::vector<MyMessageBox*> out;
    for (const auto& child : director->getRunningScene()->getChildren()) {
      if (child->getTag() != CNetworkTips::kTipTag) continue;
      EXPECT_EQ(child->getZOrder(), CNetworkTips::kTipZOrder);
      if (auto* box = dynamic_cast<MyMessageBox*>(child.get())) out.push_back(box);
    }
    return out;
  }
  // A real status event: the peer accepts and closes at once (reason 4).
  void raiseTipByPeerClose() {
    netpeer::ScriptedPeer peer;
    peer.Accept().Close();
    peer.Start();
    TCPSocketConnect("127.0.0.1", peer.Port());
    ASSERT_TRUE(PumpUntil([] { return !TCPSocketIsConnected(); }));
    ASSERT_TRUE(peer.Finish()) << peer.Errors();
    AdvanceSeconds(0.5);  // past the box's pulse
  }
  void tapButton(MyMessageBox* box, int tag) { Tap(box->GetButton(tag)); }

  engine::RefPtr<Screen> screen;
  ddztest::LogCapture logs;
};

}  // namespace facadetest
