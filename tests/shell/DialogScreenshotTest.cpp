// The message box and the options dialog drawn by the real SDL2 renderer offscreen over a
// table-coloured screen, saved as PNG in the build folder to be looked at:
//   messagebox_type2.png, options_dialog.png
// The checks: every picture was found (no placeholder magenta anywhere), the label's text
// is drawn inside the box, and the focus hand is drawn where the model says.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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

TEST_F(DialogScreenshot, TheBoxIsOpaqueOverADimmedScreen) {
  engine::RefPtr<MyMessageBox> box = MyMessageBox::create();
  box->Parameter(MyMessageBox::kTypeOk, "确定", nullptr, nullptr, nullptr);
  screen->addChild(box, 1000);
  director->advance(0.5);
  // The same frame over a dark and over a white screen.
  auto draw = [&](engine::Color3B below, std::vector<engine::Color4B>& inside,
                  engine::Color4B& outside) {
    screen->setColor(below);
    ASSERT_TRUE(shot.Save("messagebox_dim.png"));
    inside.clear();
    shot.CountPixels({300, 240, 360, 160}, [&](engine::Color4B c) {
      inside.push_back(c);
      return true;
    });
    shot.CountPixels({100, 100, 1, 1}, [&](engine::Color4B c) { return outside = c, true; });
  };
  std::vector<engine::Color4B> overDark, overWhite;
  engine::Color4B outDark, outWhite;
  draw({22, 92, 58}, overDark, outDark);
  draw({255, 255, 255}, overWhite, outWhite);
  // Outside the box the screen shows, darkened.
  EXPECT_LT(outDark.g, 70);
  EXPECT_GT(outDark.g, 10);
  EXPECT_LT(outWhite.r, 200);
  EXPECT_GT(outWhite.r, 40);
  // Inside the frame nothing of the screen shows through.
  ASSERT_EQ(overDark.size(), overWhite.size());
  int differ = 0;
  for (size_t i = 0; i < overDark.size(); ++i) {
    const engine::Color4B a = overDark[i], b = overWhite[i];
    if (a.r != b.r || a.g != b.g || a.b != b.b) ++differ;
  }
  EXPECT_EQ(differ, 0);
}

TEST_F(DialogScreenshot, BoxTextsBreakBetweenWords) {
  struct Case {
    const char* text;
    std::vector<std::string> words;  // each whole on one line
  };
  const Case cases[] = {
      {"当前游戏版本较低，无法运行游戏。请更新至最新版本后，再运行游戏",
       {"无法", "运行", "游戏", "版本", "最新", "更新"}},
      {"有新版本需要更新，是否现在进行更新", {"是否", "现在", "更新", "进行", "需要"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    engine::RefPtr<MyMessageBox> box = MyMessageBox::create();
    box->Parameter(MyMessageBox::kTypeOkCancel, c.text, nullptr, nullptr, nullptr);
    screen->addChild(box, 1000);
    director->advance(0.5);
    const std::vector<std::string>& lines = box->GetLabel()->getLines();
    ASSERT_GE(lines.size(), 2u);
    std::string joined;
    for (const std::string& l : lines) joined += l;
    EXPECT_EQ(joined, c.text);
    for (const std::string& word : c.words) {
      // Every occurrence of the word in the text lies inside one line.
      size_t whole = 0;
      for (const std::string& l : lines) {
        for (size_t at = l.find(word); at != std::string::npos; at = l.find(word, at + 1)) ++whole;
      }
      size_t inText = 0;
      for (size_t at = joined.find(word); at != std::string::npos; at = joined.find(word, at + 1))
        ++inText;
      EXPECT_EQ(whole, inText) << word;
    }
    // The device drew the lines as broken: as many lines tall, no wider than the wrap.
    engine::Label* label = box->GetLabel();
    EXPECT_EQ(label->getContentSize().width, 300);
    engine::RefPtr<engine::Label> one = engine::Label::create("游", "TrebuchetMS", 25);
    EXPECT_NEAR(label->getContentSize().height, lines.size() * one->getContentSize().height, 4);
    ASSERT_TRUE(
        shot.Save(std::string("messagebox_wrap") + (c.words[0] == "无法" ? "1" : "2") + ".png"));
    box->removeFromParent();
  }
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
