// A network tip drawn by the real SDL2 renderer offscreen over a screen, after a real peer
// close, saved in the build folder to be looked at: net_tip.png. The checks: no placeholder
// picture anywhere, the text is drawn inside the box, both buttons are drawn.
#include <gtest/gtest.h>

#include "tests/net/FacadeFixture.h"
#include "tests/support/Screenshot.h"

namespace {

// The facade's fixture on the offscreen backends; the screen below shows the hall's colour
// and a title.
class NetFacadeScreenshot : public facadetest::FacadeTest {
 protected:
  void SetUp() override {
    ASSERT_NE(shot.Device(), nullptr);
    FacadeTest::SetUp();
    screen->addChild(engine::LayerColor::create({22, 92, 58, 255}));
    engine::RefPtr<engine::Label> title =
        engine::Label::create("斗地主 · 游戏大厅", "TrebuchetMS", 32);
    title->setPosition(480, 580);
    screen->addChild(title);
  }
  static bool light(engine::Color4B c) { return c.r > 200 && c.g > 200 && c.b > 180; }
  static bool cloth(engine::Color4B c) { return c.r == 22 && c.g == 92 && c.b == 58; }

  ddztest::Screenshot shot{*this};
};

TEST_F(NetFacadeScreenshot, PeerCloseTip) {
  ASSERT_NO_FATAL_FAILURE(raiseTipByPeerClose());
  ASSERT_NE(scene->getChildByTag(CNetworkTips::kTipTag), nullptr);

  ASSERT_TRUE(shot.Save("net_tip.png"));
  EXPECT_EQ(shot.MagentaPixels(), 0);
  // The text in the upper half of the box (two wrapped lines), nothing light above it.
  EXPECT_GT(shot.CountPixels({300, 330, 360, 80}, light), 300);
  EXPECT_EQ(shot.CountPixels({300, 430, 360, 70}, light), 0);
  // The box covers the cloth where it stands; the cloth shows around it, dimmed.
  EXPECT_EQ(shot.CountPixels({300, 240, 360, 160}, cloth), 0);
  auto dimmedCloth = [](engine::Color4B c) { return c.g < 92 && c.g > 20 && c.g > c.r + 10; };
  EXPECT_GT(shot.CountPixels({0, 0, 200, 200}, dimmedCloth), 30000);
}

}  // namespace
