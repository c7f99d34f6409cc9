// The engine on the real SDL2 renderer, offscreen: a small scene with a sprite, a menu and
// a Chinese label, driven by an automation script and saved as PNG. The picture is kept
// in the build folder (engine_scene.png) to be looked at.
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include "engine/Engine.h"
#include "tests/engine/ScenePictures.h"
#include "tests/support/Screenshot.h"

using namespace engine;

namespace {

// The Application of each test makes its own Director on the fixture's backends.
class SceneRender : public ddztest::SceneTest {
 protected:
  void SetUp() override {
    Open();
    ASSERT_NE(shot.Device(), nullptr);
    dir = (std::filesystem::temp_directory_path() / ("ddz-scene-" + std::to_string(::getpid())))
              .string();
    std::filesystem::create_directories(dir);
    ASSERT_TRUE(enginetest::writeButtonSheet(dir));
    ASSERT_TRUE(enginetest::writePng(dir + "/card.png", 80, 110, [](int x, int y) {
      bool edge = x < 3 || x >= 77 || y < 3 || y >= 107;
      return edge ? Color4B{30, 30, 30, 255} : Color4B{220, 30, 40, 255};
    }));
    ASSERT_TRUE(enginetest::writePng(dir + "/bg.png", 4, 4, [](int, int) {
      return Color4B{20, 90, 60, 255};
    }));
  }
  void TearDown() override {
    SceneTest::TearDown();
    std::filesystem::remove_all(dir);
  }

  // Background, a card sprite at (200, 320), a menu button at (480, 200) and the title.
  RefPtr<Scene> buildScene(int* pressed) {
    RefPtr<Scene> s = Scene::create();
    RefPtr<Layer> layer = Layer::create();
    s->addChild(layer);
    RefPtr<Sprite> bg = Sprite::create(dir + "/bg.png");
    bg->setScaleX(960 / 4.0f);
    bg->setScaleY(640 / 4.0f);
    bg->setPosition(480, 320);
    layer->addChild(bg, -1);
    RefPtr<Sprite> card = Sprite::create(dir + "/card.png");
    card->setPosition(200, 320);
    layer->addChild(card, 1, 100);
    Director::get()->spriteFrameCache().addSpriteFramesWithFile(dir + "/buttons.plist");
    RefPtr<MenuItemImage> button =
        MenuItemImage::create("Btn_1.png", "Btn_2.png", "", [pressed](Object*) { ++*pressed; });
    button->setPosition(480, 200);
    RefPtr<Menu> menu = Menu::create({button});
    layer->addChild(menu, 2);
    RefPtr<Label> title = Label::create("斗地主", "TrebuchetMS", 72);
    title->setPosition(480, 480);
    title->setColor({255, 240, 200});
    layer->addChild(title, 3, 7);
    RefPtr<Label> note = Label::create("TrebuchetMS 72 · 按钮按下", "TrebuchetMS", 24);
    note->setPosition(480, 120);
    layer->addChild(note, 3);
    return s;
  }

  std::string dir;
  ddztest::Screenshot shot{*this, ddztest::Screenshot::Sound::kDummyDriver};
};

Color4B pixel(SDL_Surface* s, int x, int y) {
  Uint32 v = 0;
  const Uint8* p =
      static_cast<const Uint8*>(s->pixels) + y * s->pitch + x * s->format->BytesPerPixel;
  std::memcpy(&v, p, s->format->BytesPerPixel);
  Color4B c;
  SDL_GetRGBA(v, s->format, &c.r, &c.g, &c.b, &c.a);
  return c;
}

}  // namespace

TEST_F(SceneRender, ScriptedScreenshotShowsSpriteMenuAndChineseLabel) {
  const std::string png = ddztest::ShotPath("engine_scene.png");
  std::filesystem::remove(png);
  AppOptions opts;
  opts.headless = true;
  opts.scriptText = "at 0.5 touch down 480 200; at 0.6 screenshot " + png +
                    "; at 0.7 touch up 480 200; at 1 quit";
  Application app(shot.Device(), nullptr, shot.SoundBackend(), opts);
  int pressed = 0;
  Label* title = nullptr;
  ASSERT_EQ(app.run([&](Director& d) {
    RefPtr<Scene> s = buildScene(&pressed);
    d.runWithScene(s);
    title = static_cast<Label*>(s->getChildren()[0]->getChildByTag(7));
    return true;
  }),
            0);
  EXPECT_EQ(pressed, 1);
  // Three CJK glyphs at size 72 are about three ems wide; a font without them would not be.
  EXPECT_GT(title->getContentSize().width, 150);
  EXPECT_GT(title->getContentSize().height, 60);

  SDL_Surface* img = IMG_Load(png.c_str());
  ASSERT_NE(img, nullptr) << IMG_GetError();
  EXPECT_EQ(img->w, 960);
  EXPECT_EQ(img->h, 640);
  auto at = [&](int dx, int dy) { return pixel(img, dx, 640 - dy); };  // design point -> pixel row
  Color4B card = at(200, 320), button = at(480, 200), bg = at(50, 600);
  EXPECT_EQ(card.r, 220);
  EXPECT_EQ(card.g, 30);
  EXPECT_EQ(button.r, 240) << "the pressed frame is shown while the finger is down";
  EXPECT_EQ(button.b, 40);
  EXPECT_EQ(bg.g, 90);
  // The title draws light pixels inside its box and nowhere else near it.
  int light = 0;
  for (int y = 450; y < 510; ++y)
    for (int x = 380; x < 580; ++x) light += at(x, y).r > 200 && at(x, y).g > 200;
  EXPECT_GT(light, 400);
  SDL_FreeSurface(img);
}

TEST_F(SceneRender, FramesAreDrawnOnlyWhenWhatTheyShowChanges) {
  Director d(shot.Device(), shot.SoundBackend());
  int pressed = 0;
  RefPtr<Scene> s = buildScene(&pressed);
  d.runWithScene(s);
  Node* card = s->getChildren()[0]->getChildByTag(100);
  auto* title = static_cast<Label*>(s->getChildren()[0]->getChildByTag(7));
  const float kFrame = static_cast<float>(Director::kFrameSeconds);
  auto at = [&](int x, int y) {  // design point
    Color4B c{};
    EXPECT_TRUE(shot.Device()->framePixel(x, 640 - y, c));
    return c;
  };
  const Color4B red{220, 30, 40, 255}, green{20, 90, 60, 255};
  auto drawnAfter = [&](int frames) {
    const uint64_t before = d.getDrawnFrameCount();
    for (int i = 0; i < frames; ++i) d.stepFrame(kFrame);
    return d.getDrawnFrameCount() - before;
  };

  EXPECT_EQ(drawnAfter(10), 1u) << "a still scene is drawn once";
  EXPECT_EQ(at(200, 320), red);

  // Each change is drawn in the next frame, and only then.
  struct Change {
    const char* what;
    std::function<void()> make;
    int x, y;
    Color4B expected;
  };
  const Change changes[] = {
      {"moved", [&] { card->setPosition(600, 320); }, 600, 320, red},
      {"hidden", [&] { card->setVisible(false); }, 600, 320, green},
      {"shown", [&] { card->setVisible(true); }, 600, 320, red},
      {"new text", [&] { title->setString("地"); }, 600, 320, red},
      {"drawn over by somebody else",
       [&] {
         shot.Device()->beginFrame(Color4B{0, 0, 0, 255});
         shot.Device()->endFrame();
       },
       50, 600, green},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    c.make();
    EXPECT_EQ(drawnAfter(5), 1u);
    EXPECT_EQ(at(c.x, c.y), c.expected);
  }

  // A running action draws every frame until it ends.
  card->runAction(MoveBy::create(0.5f, Vec2(-400, 0)));
  EXPECT_EQ(drawnAfter(20), 20u);
  d.advance(1.0);
  EXPECT_EQ(drawnAfter(10), 0u);
  EXPECT_EQ(at(200, 320), red);
  EXPECT_EQ(at(600, 320), green);
}

TEST_F(SceneRender, FramesBegunFromKeptPixelsMatchFramesDrawnWhole) {
  // The same frames twice: once from the pixels kept after the draws they share with the
  // frame before, once drawn whole; a digest of every pixel of every frame is compared.
  auto run = [&](bool reuse, uint64_t& reused) {
    Director d(shot.Device(), shot.SoundBackend());
    d.setReuseSharedDraws(reuse);
    int pressed = 0;
    RefPtr<Scene> s = buildScene(&pressed);
    d.runWithScene(s);
    Node* layer = s->getChildren()[0];
    RefPtr<Sprite> top = Sprite::create(dir + "/card.png");  // moves over everything
    top->setPosition(100, 100);
    top->setOpacity(160);
    layer->addChild(top, 10);
    top->runAction(MoveBy::create(0.4f, Vec2(500, 300)));
    auto* title = static_cast<Label*>(layer->getChildByTag(7));
    std::vector<uint64_t> frames;
    for (int f = 0; f < 40; ++f) {
      if (f == 12) title->setString("地主");  // a draw in the middle changes
      if (f == 20) layer->getChildByTag(100)->setPosition(300, 300);  // and one lower down
      d.stepFrame(static_cast<float>(Director::kFrameSeconds));
      uint64_t h = 1469598103934665603ull;
      for (int y = 0; y < 640; y += 1)
        for (int x = 0; x < 960; x += 1) {
          Color4B c{};
          shot.Device()->framePixel(x, y, c);
          h = (h ^ (uint64_t{c.r} << 24 | uint64_t{c.g} << 16 | uint64_t{c.b} << 8 | c.a)) *
              1099511628211ull;
        }
      frames.push_back(h);
    }
    reused = d.getReusedDrawCount();
    return frames;
  };
  uint64_t reused = 0, none = 0;
  const std::vector<uint64_t> fromKept = run(true, reused);
  const std::vector<uint64_t> whole = run(false, none);
  EXPECT_EQ(fromKept, whole);
  EXPECT_GT(reused, 20u) << "the frames reused kept pixels";
  EXPECT_EQ(none, 0u);
}
