// The message box and the options dialog drawn by the real SDL2 renderer offscreen over a
// table-coloured screen, saved as PNG in the build folder to be looked at:
//   messagebox_type2.png, options_dialog.png
// The checks: every picture was found (no placeholder magenta anywhere), the label's text
// is drawn inside the box, and the focus hand is drawn where the model says.
#include <gtest/gtest.h>

#include <string>

#include "focus/Focus.h"
#include "shell/MyMessageBox.h"
#include "shell/OptionLayer.h"
#include "shell/TextEncoding.h"
#include "tests/support/Screenshot.h"

namespace {

class DialogScreenshot : public ddztest::SceneTest {
 protected:
  void SetUp() override {
    ASSERT_NE(shot.Device(), nullptr);
    SceneTest::SetUp();
    // A screen below: the table's green cloth and a line of text.
    screen = engine::LayerColor::create({22, 92, 58, 255});
    scene->addChild(screen);
    engine::RefPtr<engine::Label> title =
        engine::Label::create("斗地主 · 房间列表", "TrebuchetMS", 32);
    title->setPosition(480, 580);
    screen->addChild(title);
  }
  void TearDown() override {
    screen = nullptr;
    SceneTest::TearDown();
  }
  static bool light(engine::Color4B c) { return c.r > 200 && c.g > 200 && c.b > 180; }

  ddztest::Screenshot shot{*this};
  engine::RefPtr<engine::LayerColor> screen;
};

TEST_F(DialogScreenshot, TwoButtonMessageBox) {
  // A text as the program holds it (GB18030), converted for display.
  std::string text =
      "\xcd\xf8\xc2\xe7\xc1\xac\xbd\xd3\xca\xa7\xb0\xdc\xa3\xac\xca\xc7\xb7\xf1\xd6\xd8"
      "\xd0\xc2\xc1\xac\xbd\xd3\xa3\xbf";  // 网络连接失败，是否重新连接？
  ASSERT_EQ(GBKToUTF8(text, "gb18030", "utf-8"), 0);
  engine::RefPtr<MyMessageBox> box = MyMessageBox::create();
  box->Parameter(MyMessageBox::kTypeOkCancel, text, nullptr, nullptr, nullptr);
  screen->addChild(box, 1000);
  director->advance(0.5);
  ASSERT_TRUE(shot.Save("messagebox_type2.png"));
  EXPECT_EQ(shot.MagentaPixels(), 0);
  // The text: light pixels in the upper part of the box, none above the box.
  EXPECT_GT(shot.CountPixels({300, 330, 360, 70}, light), 200);
  EXPECT_EQ(shot.CountPixels({300, 425, 360, 80}, light), 0);
  // The hand hangs from the OK button's centre, (400, 280), down and to the right: the
  // region below-right of that point changes when the icon is hidden.
  EXPECT_EQ(box->GetFocusIcon()->getPosition(), engine::Vec2(400, 280));
  EXPECT_GT(shot.ChangedPixels(box->GetFocusIcon(), {400, 236, 44, 44}), 300);
}

TEST_F(DialogScreenshot, OptionsDialog) {
  engine::UserDefault::get().setBoolForKey("isMusic", true);
  engine::UserDefault::get().setBoolForKey("isEffect", false);
  engine::RefPtr<COptionLayer> dialog = COptionLayer::create();
  screen->addChild(dialog, 100);
  director->advance(0.2);
  CFocusMain::GetInstance()->keyArrowClicked(kFocusKeyDown);  // the hand on the music switch
  director->advance(0.1);
  ASSERT_TRUE(shot.Save("options_dialog.png"));
  EXPECT_EQ(shot.MagentaPixels(), 0);
  engine::Vec2 tip = dialog->GetButton(COptionLayer::kTagMusicOff)->getPosition();
  EXPECT_EQ(dialog->GetFocusIcon()->getPosition(), tip);
  EXPECT_GT(shot.ChangedPixels(dialog->GetFocusIcon(), {tip.x, tip.y - 44, 44, 44}), 300);
  // The gold frames of the current states (music on, effects off) are drawn.
  auto gold = [](engine::Color4B c) { return c.r > 200 && c.g > 150 && c.g < 200 && c.b < 100; };
  engine::Vec2 musicOn = dialog->GetButton(COptionLayer::kTagMusicOn)->getPosition();
  EXPECT_GT(shot.CountPixels({musicOn.x - 50, musicOn.y - 28, 100, 56}, gold), 200);
}

}  // namespace
