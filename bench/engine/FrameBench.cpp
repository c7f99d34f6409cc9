// Frame time of the engine on the offscreen SDL2 renderer: update (timers, actions) and
// draw of a table-like scene with 200 card sprites and 50 system-font labels, offscreen and
// in a window (SDL_VIDEODRIVER picks its driver; dummy when unset: the software renderer).
//   build-x/bench/engine/engine_frame_bench --benchmark_repetitions=10
// (the median aggregate is the figure; budget: a game-table frame under 4 ms)
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "engine/Engine.h"
#include "engine/sdl/SdlBackends.h"
#include "tests/engine/ScenePictures.h"

using namespace engine;

namespace {

// A device that accepts every draw and does nothing: the core's own share of a frame.
class NullDevice : public RenderDevice {
  struct Tex : Texture {
    int w, h;
    Tex(int pw, int ph) : w(pw), h(ph) {}
    int pixelWidth() const override { return w; }
    int pixelHeight() const override { return h; }
  };

 public:
  void setDesignSize(Size) override {}
  Size pixelSize() const override { return {960, 640}; }
  TexturePtr loadTexture(const std::string& path) override {
    int w = 0, h = 0;
    return readImageSize(path, w, h) ? std::make_shared<Tex>(w, h) : nullptr;
  }
  TexturePtr placeholderTexture(int w, int h) override { return std::make_shared<Tex>(w, h); }
  TexturePtr renderText(const std::string& s, const std::string&, float size, float,
                        TextAlign) override {
    return std::make_shared<Tex>(static_cast<int>(s.size() * size / 2), static_cast<int>(size));
  }
  void beginFrame(Color4B) override { draws = 0; }
  void drawTexture(const Texture&, const Rect&, const Affine&, Color4B, bool, bool) override {
    ++draws;
  }
  void drawRect(Size, const Affine&, Color4B) override { ++draws; }
  void endFrame() override {}
  bool saveFrame(const std::string&) override { return false; }
  int draws = 0;
};

struct Table {
  std::string dir;
  sdl::Backends backends;
  std::unique_ptr<Director> director;
  std::vector<RefPtr<Label>> changing;

  NullDevice null;

  // device: 0 = null, 1 = SDL offscreen, 2 = SDL window.
  Table(int changingLabels, int device) {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    dir = (std::filesystem::temp_directory_path() / ("ddz-bench-" + std::to_string(::getpid())))
              .string();
    std::filesystem::create_directories(dir);
    // A 13 x 5 card sheet of 71 x 96 cells and a full-size background.
    enginetest::writePng(dir + "/cards.png", 13 * 71, 5 * 96, [](int x, int y) {
      bool edge = x % 71 < 2 || y % 96 < 2;
      return edge ? Color4B{20, 20, 20, 255}
                  : Color4B{static_cast<uint8_t>(200 + x % 50), 240, 235, 255};
    });
    enginetest::writePng(dir + "/bg.png", 960, 640, [](int x, int y) {
      return Color4B{20, static_cast<uint8_t>(70 + (x + y) % 40), 50, 255};
    });
    sdl::BackendOptions o;
    o.headless = device != 2;
    o.keepWindowFrames = false;
    backends = sdl::createBackends(o);
    director =
        std::make_unique<Director>(device ? backends.device.get() : &null, backends.sound.get());
    RefPtr<Scene> scene = Scene::create();
    RefPtr<Layer> layer = Layer::create();
    scene->addChild(layer);
    RefPtr<Sprite> bg = Sprite::create(dir + "/bg.png");
    bg->setPosition(480, 320);
    layer->addChild(bg, -1);
    for (int i = 0; i < 200; ++i) {
      int col = i % 13, row = (i / 13) % 5;
      RefPtr<Sprite> card =
          Sprite::create(dir + "/cards.png", Rect(col * 71.0f, row * 96.0f, 71, 96));
      card->setAnchorPoint({0, 0});
      card->setPosition(20 + (i % 20) * 45.0f, 40 + (i / 20) * 55.0f);
      card->setFlipX(i % 7 == 0);
      if (i % 10 == 0)
        card->runAction(RepeatForever::create(
            Sequence::create({MoveBy::create(0.5f, {0, 6}), MoveBy::create(0.5f, {0, -6})})));
      layer->addChild(card, i);
    }
    for (int i = 0; i < 50; ++i) {
      RefPtr<Label> l =
          Label::create(i % 2 ? "地主 " + std::to_string(i * 1000) : "金币: " + std::to_string(i),
                        "TrebuchetMS", 18 + i % 10);
      l->setPosition(60 + (i % 10) * 90.0f, 600 - (i / 10) * 24.0f);
      l->setColor({2, 216, 222});
      layer->addChild(l, 300);
      if (i < changingLabels) changing.push_back(l);
    }
    director->runWithScene(scene);
    director->stepFrame(0);
  }
  ~Table() {
    changing.clear();
    director.reset();
    std::filesystem::remove_all(dir);
  }
};

// Arg 0: labels whose text changes every frame; arg 1: 0 = null device, 1 = SDL offscreen,
// 2 = SDL window.
void BM_TableFrame(benchmark::State& state) {
  Table t(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  int n = 0;
  for (auto _ : state) {
    for (auto& l : t.changing) l->setString(std::to_string(++n % 30));
    t.director->stepFrame(static_cast<float>(Director::kFrameSeconds));
  }
  static const char* const kDevices[] = {"null device (core only), ", "sdl offscreen, ",
                                         "sdl window, "};
  state.SetLabel(std::string(kDevices[state.range(1)]) + std::to_string(state.range(0)) +
                 " labels change every frame");
}
BENCHMARK(BM_TableFrame)
    ->Args({0, 1})
    ->Args({3, 1})
    ->Args({0, 0})
    ->Args({0, 2})
    ->Unit(benchmark::kMillisecond);

}  // namespace
