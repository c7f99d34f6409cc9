// The message box and the options dialog drawn by the real SDL2 renderer offscreen over a
// table-coloured screen, saved as PNG in the build folder to be looked at:
//   messagebox_type2.png, options_dialog.png
// The checks: every picture was found (no placeholder magenta anywhere), the label's text
// is drawn inside the box, and the focus hand is drawn where the model says.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "shell/MyMessageBox.h"
#include "shell/OptionLayer.h"
#include "engine/sdl/SdlBackends.h"
#include "engine/sdl/SdlRenderDevice.h"
#include "shell/TextEncoding.h"

namespace {

class DialogScreenshot : public ::testing::Test {
 protected:
  void SetUp() override {
    settingsPath = (std::filesystem::temp_directory_path() /
                    ("ddz-shot-" + std::to_string(::getpid()) + "-settings.txt")).string();
    std::filesystem::remove(settingsPath);
    engine::UserDefault::setDefaultPath(settingsPath);
    engine::sdl::BackendOptions o;
    o.headless = true;
    o.silentSound = true;
    backends = engine::sdl::createBackends(o);
    ASSERT_NE(backends.device, nullptr);
    device = dynamic_cast<engine::sdl::SdlRenderDevice*>(backends.device.get());
    ASSERT_NE(device, nullptr);
    director = std::make_unique<engine::Director>(backends.device.get(), backends.sound.get());
    director->setDrawEveryFrame(false);
    scene = engine::Scene::create();
    director->runWithScene(scene);
    // A screen below: the table's green cloth and a line of text.
    screen = engine::LayerColor::create({22, 92, 58, 255});
    scene->addChild(screen);
    engine::RefPtr<engine::Label> title = engine::Label::create("斗地主 · 房间列表", "TrebuchetMS", 32);
    title->setPosition(480, 580);
    screen->addChild(title);
    CFocusMain::GetInstance()->DelAll();
  }
  void TearDown() override {
    CFocusMain::GetInstance()->DelAll();
    screen = nullptr;
    scene = nullptr;
    director.reset();
    engine::ReleasePool::drain();
    std::filesystem::remove(settingsPath);
  }
  bool save(const std::string& name) {
    director->drawScene();
    return director->saveFrame(std::string(DDZ_SHOT_DIR) + "/" + name);
  }
  // Pixels of the last frame in a design rectangle (origin bottom left) matching a test.
  template <class F> int countPixels(engine::Rect r, F match) {
    int n = 0;
    for (int y = static_cast<int>(r.minY()); y < static_cast<int>(r.maxY()); ++y)
      for (int x = static_cast<int>(r.minX()); x < static_cast<int>(r.maxX()); ++x) {
        engine::Color4B c;
        if (device->framePixel(x, 639 - y, c) && match(c)) ++n;
      }
    return n;
  }
  // Pixels of a region that differ between a frame with the node and one without it.
  int handPixels(engine::Node* icon, engine::Rect r) {
    std::vector<engine::Color4B> with;
    countPixels(r, [&](engine::Color4B c) { with.push_back(c); return true; });
    icon->setVisible(false);
    director->drawScene();
    size_t i = 0;
    int changed = countPixels(r, [&](engine::Color4B c) {
      engine::Color4B w = with[i++];
      return w.r != c.r || w.g != c.g || w.b != c.b;
    });
    icon->setVisible(true);
    director->drawScene();
    return changed;
  }
  static bool magenta(engine::Color4B c) { return c.r > 230 && c.g < 30 && c.b > 230; }
  static bool light(engine::Color4B c) { return c.r > 200 && c.g > 200 && c.b > 180; }

  std::string settingsPath;
  engine::sdl::Backends backends;
  engine::sdl::SdlRenderDevice* device = nullptr;
  std::unique_ptr<engine::Director> director;
  engine::RefPtr<engine::Scene> scene;
  engine::RefPtr<engine::LayerColor> screen;
};

TEST_F(DialogScreenshot, TwoButtonMessageBox) {
  // A text as the program holds it (GB18030), converted for display.
  std::string text = "\xcd\xf8\xc2\xe7\xc1\xac\xbd\xd3\xca\xa7\xb0\xdc\xa3\xac\xca\xc7\xb7\xf1\xd6\xd8"
                     "\xd0\xc2\xc1\xac\xbd\xd3\xa3\xbf";  // 网络连接失败，是否重新连接？
  ASSERT_EQ(GBKToUTF8(text, "gb18030", "utf-8"), 0);
  engine::RefPtr<MyMessageBox> box = MyMessageBox::create();
  box->Parameter(MyMessageBox::kTypeOkCancel, text, nullptr, nullptr, nullptr);
  screen->addChild(box, 1000);
  director->advance(0.5);
  ASSERT_TRUE(save("messagebox_type2.png"));
  EXPECT_EQ(countPixels({0, 0, 960, 640}, magenta), 0);
  // The text: light pixels in the upper part of the box, none above the box.
  EXPECT_GT(countPixels({300, 330, 360, 70}, light), 200);
  EXPECT_EQ(countPixels({300, 425, 360, 80}, light), 0);
  // The hand hangs from the OK button's centre, (400, 280), down and to the right: the
  // region below-right of that point changes when the icon is hidden.
  EXPECT_EQ(box->GetFocusIcon()->getPosition(), engine::Vec2(400, 280));
  EXPECT_GT(handPixels(box->GetFocusIcon(), {400, 236, 44, 44}), 300);
}

TEST_F(DialogScreenshot, OptionsDialog) {
  engine::UserDefault::get().setBoolForKey("isMusic", true);
  engine::UserDefault::get().setBoolForKey("isEffect", false);
  engine::RefPtr<COptionLayer> dialog = COptionLayer::create();
  screen->addChild(dialog, 100);
  director->advance(0.2);
  CFocusMain::GetInstance()->keyArrowClicked(kFocusKeyDown);  // the hand on the music switch
  director->advance(0.1);
  ASSERT_TRUE(save("options_dialog.png"));
  EXPECT_EQ(countPixels({0, 0, 960, 640}, magenta), 0);
  engine::Vec2 tip = dialog->GetButton(COptionLayer::kTagMusicOff)->getPosition();
  EXPECT_EQ(dialog->GetFocusIcon()->getPosition(), tip);
  EXPECT_GT(handPixels(dialog->GetFocusIcon(), {tip.x, tip.y - 44, 44, 44}), 300);
  // The gold frames of the current states (music on, effects off) are drawn.
  auto gold = [](engine::Color4B c) { return c.r > 200 && c.g > 150 && c.g < 200 && c.b < 100; };
  engine::Vec2 musicOn = dialog->GetButton(COptionLayer::kTagMusicOn)->getPosition();
  EXPECT_GT(countPixels({musicOn.x - 50, musicOn.y - 28, 100, 56}, gold), 200);
}

}  // namespace
