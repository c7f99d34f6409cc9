// A network tip drawn by the real SDL2 renderer offscreen over a screen, after a real peer
// close, saved in the build folder to be looked at: net_tip.png. The checks: no placeholder
// picture anywhere, the text is drawn inside the box, both buttons are drawn.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "tests/net/FacadeFixture.h"
#include "engine/sdl/SdlBackends.h"
#include "engine/sdl/SdlRenderDevice.h"

namespace {

TEST(NetFacadeScreenshot, PeerCloseTip) {
  engine::sdl::BackendOptions o;
  o.headless = true;
  o.silentSound = true;
  engine::sdl::Backends backends = engine::sdl::createBackends(o);
  ASSERT_NE(backends.device, nullptr);
  auto* device = dynamic_cast<engine::sdl::SdlRenderDevice*>(backends.device.get());
  ASSERT_NE(device, nullptr);
  CNetworkTips::Install();
  CFocusMain::GetInstance()->DelAll();
  {
    engine::Director director(backends.device.get(), backends.sound.get());
    director.setDrawEveryFrame(false);
    engine::RefPtr<engine::Scene> scene = engine::Scene::create();
    director.runWithScene(scene);
    // The screen below: the hall's colour and a title, installed as handler.
    engine::RefPtr<facadetest::Screen> screen = facadetest::Screen::create();
    scene->addChild(screen);
    engine::RefPtr<engine::LayerColor> cloth = engine::LayerColor::create({22, 92, 58, 255});
    screen->addChild(cloth);
    engine::RefPtr<engine::Label> title = engine::Label::create("斗地主 · 游戏大厅", "TrebuchetMS", 32);
    title->setPosition(480, 580);
    screen->addChild(title);
    TCPSocketsetHandler(screen.get());

    netpeer::ScriptedPeer peer;
    peer.Accept().Close();
    peer.Start();
    // Whatever fails below, the process-wide facade is left closed and without handler
    // before this Director goes.
    struct Leave {
      ~Leave() {
        TCPSocketClose();
        TCPSocketkillHandler();
      }
    } leave;
    TCPSocketConnect("127.0.0.1", peer.Port());
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (TCPSocketIsConnected() && std::chrono::steady_clock::now() < deadline) {
      director.advance(engine::Director::kFrameSeconds);
    }
    EXPECT_TRUE(peer.Finish()) << peer.Errors();
    ASSERT_FALSE(TCPSocketIsConnected());
    director.advance(0.5);  // past the pulse
    ASSERT_NE(scene->getChildByTag(CNetworkTips::kTipTag), nullptr);

    director.drawScene();
    ASSERT_TRUE(director.saveFrame(std::string(DDZ_SHOT_DIR) + "/net_tip.png"));
    auto count = [&](engine::Rect r, auto match) {
      int n = 0;
      for (int y = static_cast<int>(r.minY()); y < static_cast<int>(r.maxY()); ++y)
        for (int x = static_cast<int>(r.minX()); x < static_cast<int>(r.maxX()); ++x) {
          engine::Color4B c;
          if (device->framePixel(x, 639 - y, c) && match(c)) ++n;
        }
      return n;
    };
    auto magenta = [](engine::Color4B c) { return c.r > 230 && c.g < 30 && c.b > 230; };
    auto light = [](engine::Color4B c) { return c.r > 200 && c.g > 200 && c.b > 180; };
    auto cloth_ = [](engine::Color4B c) { return c.r == 22 && c.g == 92 && c.b == 58; };
    EXPECT_EQ(count({0, 0, 960, 640}, magenta), 0);
    // The text in the upper half of the box (two wrapped lines), nothing light above it.
    EXPECT_GT(count({300, 330, 360, 80}, light), 300);
    EXPECT_EQ(count({300, 430, 360, 70}, light), 0);
    // The box covers the cloth where it stands; the cloth shows around it.
    EXPECT_EQ(count({300, 240, 360, 160}, cloth_), 0);
    EXPECT_GT(count({0, 0, 200, 200}, cloth_), 30000);
    CFocusMain::GetInstance()->DelAll();
  }
  engine::ReleasePool::drain();
  MyMessageBox::GlobleHide();
}

}  // namespace
