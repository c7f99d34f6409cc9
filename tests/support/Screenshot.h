// Offscreen pictures of a test's scenes on the real SDL2 renderer: the backends, made once
// for the fixture, on which every Director the harness starts from then on draws; frames
// saved as PNG in the test's shot folder; pixel queries on the last finished frame.
//
// The offscreen surface has the design size (960 x 640), so a design point is one pixel;
// rectangles are in design space (origin bottom left). The backends outlive the Directors
// drawing on them: the helper stops the harness's Director before it lets them go.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/sdl/SdlBackends.h"
#include "engine/sdl/SdlRenderDevice.h"
#include "tests/support/SceneFixture.h"
#include "tests/support/ShotFolder.h"

namespace ddztest {

class Screenshot {
 public:
  enum class Sound {
    kSilent,       // no audio at all
    kDummyDriver,  // SDL audio on its dummy driver
    kRecording,    // the Director's own recording backend, for tests that check the requests
  };

  explicit Screenshot(SceneHarness& scenes, Sound sound = Sound::kSilent) : m_Scenes(scenes) {
    engine::sdl::BackendOptions options;
    options.headless = true;
    options.silentSound = sound == Sound::kSilent;
    m_Backends = engine::sdl::createBackends(options);
    m_pDevice = dynamic_cast<engine::sdl::SdlRenderDevice*>(m_Backends.device.get());
    if (m_pDevice == nullptr) ADD_FAILURE() << "no offscreen renderer";
    m_Scenes.UseBackends(m_pDevice, sound == Sound::kRecording ? nullptr : m_Backends.sound.get());
  }
  ~Screenshot() {
    m_Scenes.StopDirector();
    m_Scenes.UseBackends(nullptr, nullptr);
  }
  Screenshot(const Screenshot&) = delete;
  Screenshot& operator=(const Screenshot&) = delete;

  // nullptr when the renderer could not be made (the failure is recorded).
  engine::sdl::SdlRenderDevice* Device() const { return m_pDevice; }
  engine::SoundBackend* SoundBackend() const { return m_Backends.sound.get(); }

  // Draws the current state (no time passes) and saves it as ShotPath(name).
  bool Save(const std::string& name) {
    if (!m_Scenes.director) return false;
    m_Scenes.director->drawScene();
    return m_Scenes.director->saveFrame(ShotPath(name));
  }

  // Pixels of the last frame in a design rectangle that `match` accepts.
  template <class Match>
  int CountPixels(engine::Rect r, Match match) const {
    if (m_pDevice == nullptr) return 0;
    const int rows = static_cast<int>(m_pDevice->pixelSize().height);
    int n = 0;
    for (int y = static_cast<int>(r.minY()); y < static_cast<int>(r.maxY()); ++y) {
      for (int x = static_cast<int>(r.minX()); x < static_cast<int>(r.maxX()); ++x) {
        engine::Color4B c;
        if (m_pDevice->framePixel(x, rows - 1 - y, c) && match(c)) ++n;
      }
    }
    return n;
  }
  // The renderer's stand-in for a picture it could not find.
  static bool IsMagenta(engine::Color4B c) { return c.r > 230 && c.g < 30 && c.b > 230; }
  // Placeholder pixels anywhere in the last frame: 0 when every picture was found.
  int MagentaPixels() const {
    if (m_pDevice == nullptr) return 0;
    const engine::Size size = m_pDevice->pixelSize();
    return CountPixels({0, 0, size.width, size.height}, IsMagenta);
  }
  // Pixels of a design rectangle that differ (in colour) between the scene drawn with the
  // node and without it; the frame with the node is drawn again last.
  int ChangedPixels(engine::Node* node, engine::Rect r) {
    if (!m_Scenes.director) return 0;
    m_Scenes.director->drawScene();
    std::vector<engine::Color4B> with;
    CountPixels(r, [&](engine::Color4B c) {
      with.push_back(c);
      return true;
    });
    const bool visible = node->isVisible();
    node->setVisible(false);
    m_Scenes.director->drawScene();
    size_t i = 0;
    const int changed = CountPixels(r, [&](engine::Color4B c) {
      const engine::Color4B w = with[i++];
      return w.r != c.r || w.g != c.g || w.b != c.b;
    });
    node->setVisible(visible);
    m_Scenes.director->drawScene();
    return changed;
  }

 private:
  SceneHarness& m_Scenes;
  engine::sdl::Backends m_Backends;
  engine::sdl::SdlRenderDevice* m_pDevice = nullptr;
};

}  // namespace ddztest
