// The offscreen render device: placement in design space (y up, stretch), flips, rotation,
// tint and alpha, source rectangles, PNG output, pictures that can't be loaded, and the
// letterbox of a target of another shape than the design's.
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "engine/Engine.h"
#include "engine/sdl/SdlBackends.h"
#include "engine/sdl/SdlRenderDevice.h"
#include "tests/engine_sdl/TestFiles.h"

namespace engine::sdl {
namespace {

using testing::describe;
using testing::near;
using testing::TempDir;
using testing::writePicture;

constexpr Color4B kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255},
    kWhite{255, 255, 255, 255}, kBlack{0, 0, 0, 255};

Affine scaleThenMove(float s, float tx, float ty) { return Affine{s, 0, 0, s, tx, ty}; }

Color4B pixelAt(const SdlRenderDevice& dev, int x, int y) {
  Color4B c{};
  EXPECT_TRUE(dev.framePixel(x, y, c)) << x << "," << y;
  return c;
}

// A 2 x 2 picture, as stored (top row first): red green / blue white.
class EngineSdlQuadrant : public ::testing::Test {
 protected:
  void SetUp() override {
    device = SdlRenderDevice::createOffscreen(960, 640);
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(writePicture(dir.file("quad.png"), {{kRed, kGreen}, {kBlue, kWhite}}));
    texture = device->loadTexture(dir.file("quad.png"));
    ASSERT_NE(texture, nullptr);
  }
  TempDir dir;
  std::unique_ptr<SdlRenderDevice> device;
  TexturePtr texture;
};

struct PlacementCase {
  const char* name;
  Affine toDesign;
  bool flipX, flipY;
  Rect src;
  // Expected colours at window pixels (origin top left).
  std::vector<std::pair<std::pair<int, int>, Color4B>> expect;
};

TEST_F(EngineSdlQuadrant, PlacesPictureInDesignSpaceWithYUpFlipsAndRotation) {
  const Rect all(0, 0, 2, 2);
  // The quad 2 x 2 scaled by 20 at design (100, 100) covers design x 100..140, y 100..140,
  // which is pixel columns 100..140 and rows 500..540 on a 640-pixel-high surface.
  const std::vector<PlacementCase> cases = {
      {"plain",
       scaleThenMove(20, 100, 100),
       false,
       false,
       all,
       {{{110, 510}, kRed},
        {{130, 510}, kGreen},
        {{110, 530}, kBlue},
        {{130, 530}, kWhite},
        {{95, 520}, kBlack},
        {{110, 495}, kBlack},
        {{110, 545}, kBlack}}},
      {"flipX",
       scaleThenMove(20, 100, 100),
       true,
       false,
       all,
       {{{110, 510}, kGreen}, {{130, 510}, kRed}, {{110, 530}, kWhite}, {{130, 530}, kBlue}}},
      {"flipY",
       scaleThenMove(20, 100, 100),
       false,
       true,
       all,
       {{{110, 510}, kBlue}, {{130, 510}, kWhite}, {{110, 530}, kRed}, {{130, 530}, kGreen}}},
      // 90 degrees counter-clockwise: node (x, y) -> design (300 - 20y, 100 + 20x).
      {"rotated",
       Affine{0, 20, -20, 0, 300, 100},
       false,
       false,
       all,
       {{{270, 530}, kRed}, {{290, 530}, kBlue}, {{270, 510}, kGreen}, {{290, 510}, kWhite}}},
      // Source rectangle: only the green texel, as a 20 x 20 quad at design (100, 100).
      {"src",
       scaleThenMove(20, 100, 100),
       false,
       false,
       Rect(1, 0, 1, 1),
       {{{110, 530}, kGreen}, {{125, 530}, kBlack}, {{110, 515}, kBlack}}},
      // A source hanging over the picture's bottom right corner draws the part inside (its
      // top left quarter) where it belongs and leaves the rest empty.
      {"src clipped",
       scaleThenMove(20, 100, 100),
       false,
       false,
       Rect(1, 1, 2, 2),
       {{{110, 510}, kWhite}, {{130, 510}, kBlack}, {{110, 530}, kBlack}}},
  };
  for (const PlacementCase& c : cases) {
    SCOPED_TRACE(c.name);
    device->beginFrame(kBlack);
    device->drawTexture(*texture, c.src, c.toDesign, kWhite, c.flipX, c.flipY);
    device->endFrame();
    for (const auto& [at, want] : c.expect) {
      Color4B got = pixelAt(*device, at.first, at.second);
      EXPECT_TRUE(near(got, want, 2)) << "at " << at.first << "," << at.second << " got "
                                      << describe(got) << " want " << describe(want);
    }
  }
}

TEST_F(EngineSdlQuadrant, TintMultipliesColourAndAlphaBlends) {
  device->beginFrame(Color4B{0, 0, 255, 255});
  // White texel tinted yellow; red texel tinted half transparent over the blue clear colour.
  device->drawTexture(*texture, Rect(1, 1, 1, 1), scaleThenMove(20, 100, 100),
                      Color4B{255, 255, 0, 255});
  device->drawTexture(*texture, Rect(0, 0, 1, 1), scaleThenMove(20, 200, 100),
                      Color4B{255, 255, 255, 128});
  device->endFrame();
  EXPECT_TRUE(near(pixelAt(*device, 110, 530), Color4B{255, 255, 0, 255}, 2));
  Color4B half = pixelAt(*device, 210, 530);
  EXPECT_TRUE(near(half, Color4B{128, 0, 127, 255}, 3)) << describe(half);

  // Upright quads are blitted and turned ones are triangles: a tint used by one must not
  // leak into the other when the same picture is drawn both ways.
  device->beginFrame(kBlack);
  device->drawTexture(*texture, Rect(1, 1, 1, 1), scaleThenMove(20, 100, 100),
                      Color4B{255, 0, 0, 255});
  device->drawTexture(*texture, Rect(1, 1, 1, 1), Affine{0, 20, -20, 0, 300, 100}, kWhite);
  device->drawTexture(*texture, Rect(1, 1, 1, 1), scaleThenMove(20, 400, 100), kWhite);
  device->endFrame();
  EXPECT_TRUE(near(pixelAt(*device, 110, 530), Color4B{255, 0, 0, 255}, 2));
  EXPECT_TRUE(near(pixelAt(*device, 290, 530), kWhite, 2)) << describe(pixelAt(*device, 290, 530));
  EXPECT_TRUE(near(pixelAt(*device, 410, 530), kWhite, 2)) << describe(pixelAt(*device, 410, 530));
}

TEST(EngineSdlDevice, RectIsStretchedOntoSmallerSurfaceAndBlended) {
  // Design 960 x 640 onto 480 x 320: every design point is half a pixel.
  auto device = SdlRenderDevice::createOffscreen(480, 320);
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->pixelSize(), Size(480, 320));
  device->beginFrame(Color4B{0, 0, 255, 255});
  // Design (200, 100) size 100 x 50 -> pixel columns 100..150, rows 245..270.
  device->drawRect(Size(100, 50), scaleThenMove(1, 200, 100), Color4B{255, 0, 0, 128});
  device->endFrame();
  Color4B inside = pixelAt(*device, 125, 257);
  EXPECT_TRUE(near(inside, Color4B{128, 0, 127, 255}, 3)) << describe(inside);
  for (auto [x, y] : {std::pair{97, 257}, {153, 257}, {125, 242}, {125, 273}}) {
    EXPECT_EQ(pixelAt(*device, x, y), (Color4B{0, 0, 255, 255})) << x << "," << y;
  }
  // A different design size changes the stretch: 480 x 320 design maps 1:1.
  device->setDesignSize(Size(480, 320));
  device->beginFrame(kBlack);
  device->drawRect(Size(10, 10), scaleThenMove(1, 0, 0), kWhite);
  device->endFrame();
  EXPECT_EQ(pixelAt(*device, 5, 315), kWhite);
  EXPECT_EQ(pixelAt(*device, 5, 305), kBlack);
}

TEST(EngineSdlDevice, ClipRectLimitsDrawsInDesignSpace) {
  auto device = SdlRenderDevice::createOffscreen(480, 320);  // half the design size
  ASSERT_NE(device, nullptr);
  const Rect everything(0, 0, 960, 640);
  struct Case {
    const char* name;
    bool clip;
    Rect rect;
    std::vector<std::pair<int, int>> lit, dark;
  };
  // Design (100, 100) size 200 x 100 -> pixel columns 50..150, rows 220..270.
  const std::vector<Case> cases = {
      {"clipped",
       true,
       Rect(100, 100, 200, 100),
       {{51, 221}, {149, 269}},
       {{48, 240}, {152, 240}, {100, 218}, {100, 272}}},
      {"empty clips all", true, Rect(100, 100, 0, 0), {}, {{100, 240}, {0, 0}}},
      {"unclipped", false, Rect(), {{0, 0}, {479, 319}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    device->beginFrame(kBlack);
    device->setClipRect(c.clip ? &c.rect : nullptr);
    device->drawRect(everything.size, Affine{}, kWhite);
    device->setClipRect(nullptr);
    device->endFrame();
    for (auto [x, y] : c.lit) EXPECT_EQ(pixelAt(*device, x, y), kWhite) << x << "," << y;
    for (auto [x, y] : c.dark) EXPECT_EQ(pixelAt(*device, x, y), kBlack) << x << "," << y;
  }
  // A clip left set at the end of a frame does not carry into the next one.
  device->beginFrame(kBlack);
  const Rect corner(0, 0, 10, 10);
  device->setClipRect(&corner);
  device->endFrame();
  device->beginFrame(kBlack);
  device->drawRect(everything.size, Affine{}, kWhite);
  device->endFrame();
  EXPECT_EQ(pixelAt(*device, 240, 160), kWhite);
}

TEST_F(EngineSdlQuadrant, SavedFrameReloadsWithTheSamePixels) {
  EXPECT_FALSE(device->saveFrame(dir.file("none.png"))) << "no frame finished yet";
  device->beginFrame(Color4B{10, 20, 30, 255});
  device->drawTexture(*texture, Rect(0, 0, 2, 2), scaleThenMove(20, 100, 100), kWhite);
  device->endFrame();
  // A frame begun after the save point does not change what is saved.
  device->beginFrame(kBlack);
  ASSERT_TRUE(device->saveFrame(dir.file("frame.png")));
  device->endFrame();

  SDL_Surface* loaded = IMG_Load(dir.file("frame.png").c_str());
  ASSERT_NE(loaded, nullptr);
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(loaded);
  ASSERT_NE(rgba, nullptr);
  EXPECT_EQ(rgba->w, 960);
  EXPECT_EQ(rgba->h, 640);
  auto at = [&](int x, int y) {
    const Uint8* p = static_cast<const Uint8*>(rgba->pixels) + y * rgba->pitch + x * 4;
    return Color4B{p[0], p[1], p[2], p[3]};
  };
  EXPECT_EQ(at(110, 510), kRed);
  EXPECT_EQ(at(130, 530), kWhite);
  EXPECT_EQ(at(5, 5), (Color4B{10, 20, 30, 255}));
  SDL_FreeSurface(rgba);

  EXPECT_FALSE(device->saveFrame(dir.file("no/such/folder/frame.png")));
}

TEST(EngineSdlDevice, UnreadablePicturesGiveNullAndPlaceholderHasAskedSize) {
  TempDir dir;
  auto device = SdlRenderDevice::createOffscreen(960, 640);
  ASSERT_NE(device, nullptr);
  {
    std::ofstream junk(dir.file("junk.png"));
    junk << "this is not a picture";
  }
  EXPECT_EQ(device->loadTexture(dir.file("missing.png")), nullptr);
  EXPECT_EQ(device->loadTexture(dir.file("junk.png")), nullptr);
  EXPECT_EQ(device->loadTexture(""), nullptr);

  ASSERT_TRUE(writePicture(dir.file("photo.jpg"), {{kRed, kRed}, {kRed, kRed}}, true));
  TexturePtr jpeg = device->loadTexture(dir.file("photo.jpg"));
  ASSERT_NE(jpeg, nullptr);
  EXPECT_EQ(jpeg->pixelWidth(), 2);

  TexturePtr ph = device->placeholderTexture(64, 48);
  ASSERT_NE(ph, nullptr);
  EXPECT_EQ(ph->pixelWidth(), 64);
  EXPECT_EQ(ph->pixelHeight(), 48);
  TexturePtr tiny = device->placeholderTexture(0, -3);
  ASSERT_NE(tiny, nullptr);
  EXPECT_EQ(tiny->pixelWidth(), 1);
  EXPECT_EQ(tiny->pixelHeight(), 1);

  // Drawn 1:1 at the origin it shows magenta checkers, dark checkers and the light cross.
  device->beginFrame(kBlack);
  device->drawTexture(*ph, Rect(0, 0, 64, 48), scaleThenMove(1, 0, 0), kWhite);
  device->endFrame();
  int magenta = 0, dark = 0, light = 0;
  for (int y = 640 - 48; y < 640; ++y) {
    for (int x = 0; x < 64; ++x) {
      Color4B c = pixelAt(*device, x, y);
      magenta += c == Color4B{255, 0, 255, 255};
      dark += c == Color4B{48, 0, 48, 255};
      light += c == kWhite;
    }
  }
  EXPECT_GT(magenta, 64 * 48 / 4);
  EXPECT_GT(dark, 64 * 48 / 4);
  EXPECT_GT(light, 64);
  EXPECT_EQ(pixelAt(*device, 32, 640 - 24), kWhite) << "the cross meets in the middle";
}

TEST(EngineSdlDevice, TexturesOfAnotherDeviceAreNotDrawnAndMayOutliveTheirDevice) {
  auto a = SdlRenderDevice::createOffscreen(64, 64);
  auto b = SdlRenderDevice::createOffscreen(64, 64);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  TexturePtr fromA = a->placeholderTexture(16, 16);
  ASSERT_NE(fromA, nullptr);
  b->setDesignSize(Size(64, 64));
  b->beginFrame(kBlack);
  b->drawTexture(*fromA, Rect(0, 0, 16, 16), scaleThenMove(1, 0, 0), kWhite);
  b->endFrame();
  EXPECT_EQ(pixelAt(*b, 4, 60), kBlack);
  a.reset();
  fromA.reset();  // released after its device: must not touch freed renderer memory
  b.reset();
  EXPECT_EQ(SdlRuntime::users(), 0);
}

TEST(EngineSdlBackends, HeadlessAndWindowBackendsDrawAndSave) {
  TempDir dir;
  {
    Backends headless = createBackends(BackendOptions{true, "t", 320, 200, true});
    ASSERT_NE(headless.device, nullptr);
    EXPECT_EQ(headless.platform, nullptr);
    ASSERT_NE(headless.sound, nullptr);
    EXPECT_EQ(headless.device->pixelSize(), Size(320, 200));

    // The window device runs on the dummy video driver here.
    Backends windowed = createBackends(BackendOptions{false, "t", 480, 320, true});
    ASSERT_NE(windowed.device, nullptr);
    ASSERT_NE(windowed.platform, nullptr);
    EXPECT_EQ(windowed.device->pixelSize(), Size(480, 320));
    windowed.device->beginFrame(Color4B{0, 128, 0, 255});
    windowed.device->drawRect(Size(480, 320), scaleThenMove(1, 0, 0), kRed);
    windowed.device->endFrame();
    ASSERT_TRUE(windowed.device->saveFrame(dir.file("window.png")));
    SDL_Surface* s = IMG_Load(dir.file("window.png").c_str());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->w, 480);
    SDL_FreeSurface(s);
    EXPECT_GT(SdlRuntime::users(), 0);
  }
  EXPECT_EQ(SdlRuntime::users(), 0) << "the last user shuts SDL down";
}

}  // namespace
}  // namespace engine::sdl

namespace engine::sdl {
namespace {

// A window of another shape than the design's 3:2 keeps the shape: the design area is the
// largest 3:2 rectangle, centred, with bars of the clear colour that nothing draws into.
TEST(EngineSdlDevice, OtherShapesAreLetterboxedAndTouchesMapIntoTheDesignArea) {
  struct Case {
    int w, h;
    Rect area;  // the design area in pixels, origin top left
  };
  const Case cases[] = {
      {1200, 640, Rect(120, 0, 960, 640)},  // wider: bars left and right
      {960, 800, Rect(0, 80, 960, 640)},    // taller: bars above and below
      {480, 480, Rect(0, 80, 480, 320)},    // square, half scale
      {1440, 960, Rect(0, 0, 1440, 960)},   // the same shape: no bars
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    auto device = SdlRenderDevice::createOffscreen(c.w, c.h);
    ASSERT_NE(device, nullptr);
    Director director(device.get());
    const float s = c.area.size.width / 960;
    EXPECT_FLOAT_EQ(director.getScaleX(), s);
    EXPECT_FLOAT_EQ(director.getScaleY(), s);

    // Drawn: the whole design area white (and a rect reaching far outside it, which the
    // bars cut off), the rest black.
    device->beginFrame(kBlack);
    device->drawRect(Size(960, 640), scaleThenMove(1, 0, 0), kWhite);
    device->drawRect(Size(400, 200), scaleThenMove(1, -300, -100), kRed);
    device->drawRect(Size(400, 200), scaleThenMove(1, 860, 540), kRed);
    device->endFrame();
    const int left = static_cast<int>(c.area.minX()), top = static_cast<int>(c.area.minY());
    const int right = static_cast<int>(c.area.maxX()), bottom = static_cast<int>(c.area.maxY());
    const int midX = (left + right) / 2, midY = (top + bottom) / 2;
    EXPECT_EQ(pixelAt(*device, midX, midY), kWhite);
    EXPECT_EQ(pixelAt(*device, left, midY), kWhite);
    EXPECT_EQ(pixelAt(*device, right - 1, midY), kWhite);
    EXPECT_EQ(pixelAt(*device, midX, top), kWhite);
    EXPECT_EQ(pixelAt(*device, midX, bottom - 1), kWhite);
    EXPECT_EQ(pixelAt(*device, left, bottom - 1), kRed);  // design (0, 0)
    EXPECT_EQ(pixelAt(*device, right - 1, top), kRed);    // design (960, 640)
    if (left > 0) {
      EXPECT_EQ(pixelAt(*device, left - 1, midY), kBlack);
      EXPECT_EQ(pixelAt(*device, left - 1, bottom - 1), kBlack);
      EXPECT_EQ(pixelAt(*device, right, top), kBlack);
      EXPECT_EQ(pixelAt(*device, c.w - 1, midY), kBlack);
    }
    if (top > 0) {
      EXPECT_EQ(pixelAt(*device, midX, top - 1), kBlack);
      EXPECT_EQ(pixelAt(*device, left, bottom), kBlack);
      EXPECT_EQ(pixelAt(*device, right - 1, top - 1), kBlack);
      EXPECT_EQ(pixelAt(*device, midX, c.h - 1), kBlack);
    }
    // A clip rectangle is placed in the design area too.
    Rect clip(0, 0, 480, 320);  // the lower-left quarter
    device->beginFrame(kBlack);
    device->setClipRect(&clip);
    device->drawRect(Size(960, 640), scaleThenMove(1, 0, 0), kWhite);
    device->endFrame();
    EXPECT_EQ(pixelAt(*device, left + 2, bottom - 2), kWhite);
    EXPECT_EQ(pixelAt(*device, midX + 2, bottom - 2), kBlack);
    EXPECT_EQ(pixelAt(*device, left + 2, midY - 2), kBlack);

    // Touches: window pixels -> design points through the same mapping.
    EXPECT_EQ(director.pixelToDesign({c.area.minX(), c.area.minY()}), Vec2(0, 640));
    EXPECT_EQ(director.pixelToDesign({c.area.maxX(), c.area.maxY()}), Vec2(960, 0));
    EXPECT_EQ(director.pixelToDesign(
                  {(c.area.minX() + c.area.maxX()) / 2, (c.area.minY() + c.area.maxY()) / 2}),
              Vec2(480, 320));
    Vec2 inBar = director.pixelToDesign({0, 0});
    EXPECT_EQ(inBar.x<0, left> 0);
    EXPECT_EQ(inBar.y > 640, top > 0);
    // A touch event reaches the layer at the design point under the finger.
    struct Finger : Layer {
      bool onTouchBegan(Touch* t) override {
        at = t->getLocation();
        return true;
      }
      Vec2 at{-1, -1};
    };
    RefPtr<Scene> scene = Scene::create();
    RefPtr<Finger> finger = new Finger();
    finger->setTouchEnabled(true);
    scene->addChild(finger);
    director.runWithScene(scene);
    director.advance(0.1);
    InputEvent ev;
    ev.type = InputEvent::Type::TouchBegan;
    ev.pixel = {c.area.minX() + 100 * s, c.area.minY() + 40 * s};
    director.handleEvent(ev);
    EXPECT_NEAR(finger->at.x, 100, 0.01);
    EXPECT_NEAR(finger->at.y, 600, 0.01);
  }
}

}  // namespace
}  // namespace engine::sdl
