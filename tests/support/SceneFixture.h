// The frame shared by the engine and screen tests: a private settings file, one Director at
// a time on the virtual clock (logic only, or on the backends a Screenshot gives it) with its
// running scene, the focus model cleared around each test, touches and keys, and a capture
// of the engine's log.
//
// SceneHarness holds the state and the helpers; SceneTest is the gtest fixture over it, whose
// SetUp opens the settings and starts a Director running an empty scene (`scene`). A folder's
// fixture derives from SceneTest, adds what is its own, and calls SceneTest::TearDown last,
// after dropping its node pointers. Fixtures that start their Directors later call Open()
// alone in SetUp.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "focus/Focus.h"

namespace ddztest {

// The engine's log lines while the capture lives. Captures nest: an inner one takes the lines
// until it goes, then the outer one again. Workers may log from their own threads.
class LogCapture {
 public:
  LogCapture() : m_pOuter(Current()) { Install(this); }
  ~LogCapture() { Install(m_pOuter); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // Lines containing `part`.
  size_t count(const std::string& part) const {
    std::lock_guard<std::mutex> lock(m_Mutex);
    auto contains = [&](const std::string& l) { return l.find(part) != std::string::npos; };
    return static_cast<size_t>(std::count_if(m_Lines.begin(), m_Lines.end(), contains));
  }
  // Lines equal to `line`.
  size_t exactly(const std::string& line) const {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return static_cast<size_t>(std::count(m_Lines.begin(), m_Lines.end(), line));
  }
  std::vector<std::string> lines() const {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Lines;
  }
  void clear() {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Lines.clear();
  }

 private:
  static LogCapture*& Current() {
    static LogCapture* current = nullptr;
    return current;
  }
  static void Install(LogCapture* capture) {
    Current() = capture;
    if (capture == nullptr) {
      engine::setLogSink({});
    } else {
      engine::setLogSink([capture](const std::string& l) {
        std::lock_guard<std::mutex> lock(capture->m_Mutex);
        capture->m_Lines.push_back(l);
      });
    }
  }

  LogCapture* m_pOuter;
  mutable std::mutex m_Mutex;
  std::vector<std::string> m_Lines;
};

class SceneHarness {
 public:
  SceneHarness() = default;
  ~SceneHarness() { Close(); }
  SceneHarness(const SceneHarness&) = delete;
  SceneHarness& operator=(const SceneHarness&) = delete;

  // ---- Settings and the focus model -------------------------------------------------------

  // Points the settings store at a fresh file of this suite and process (any file left by an
  // earlier run is removed first) and clears the focus model.
  void Open(const std::string& suite = CurrentSuite()) {
    settingsPath = (std::filesystem::temp_directory_path() /
                    ("ddz-" + suite + "-" + std::to_string(::getpid()) + "-settings.txt"))
                       .string();
    std::filesystem::remove(settingsPath);
    engine::UserDefault::setDefaultPath(settingsPath);
    CFocusMain::GetInstance()->DelAll();
  }
  // Clears the focus model, then the Director goes (its pool drained) and the settings file
  // is removed. Safe to call again.
  void Close() {
    CFocusMain::GetInstance()->DelAll();
    StopDirector();
    if (!settingsPath.empty()) {
      std::error_code ignored;
      std::filesystem::remove(settingsPath, ignored);
      settingsPath.clear();
    }
  }
  // The running test's suite name, fit for a file name.
  static std::string CurrentSuite() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info != nullptr ? info->test_suite_name() : "scene";
    for (char& c : name) {
      if (!std::isalnum(static_cast<unsigned char>(c))) c = '-';
    }
    return name;
  }

  // ---- Directors ------------------------------------------------------------------------

  // The backends the Directors started from now on run on; nullptr for either: logic only
  // (no drawing), the Director's own recording sound.
  void UseBackends(engine::RenderDevice* device, engine::SoundBackend* sound) {
    m_pDevice = device;
    m_pSound = sound;
  }
  // A new current Director with nothing running. One at a time: the old one goes and the
  // release pool drains before the new one is made.
  engine::Director& StartDirector() {
    StopDirector();
    director = std::make_unique<engine::Director>(m_pDevice, m_pSound);
    if (m_pDevice != nullptr) director->setDrawEveryFrame(false);  // drawn only for pictures
    return *director;
  }
  // A new Director running a fresh empty scene, kept in `scene`.
  engine::Scene* StartScene() {
    StartDirector();
    scene = engine::Scene::create();
    director->runWithScene(scene);
    return scene.get();
  }
  // A new Director running the scene `make` builds under it (its pictures load through the
  // current Director). Only the Director holds the scene, so a replaceScene frees it.
  engine::Scene* RunScene(const std::function<engine::RefPtr<engine::Scene>()>& make) {
    StartDirector();
    engine::RefPtr<engine::Scene> made = make();
    director->runWithScene(made);
    return made.get();
  }
  // The Director goes (its running scene exits) and the release pool drains. The fixture
  // drops its own node pointers first.
  void StopDirector() {
    scene = nullptr;
    director.reset();
    engine::ReleasePool::drain();
  }
  // The requests of the Director's own recording sound backend (no sound backend given).
  engine::RecordingSound& sound() {
    return dynamic_cast<engine::RecordingSound&>(director->audio().backend());
  }

  // ---- Time (virtual clock) ---------------------------------------------------------------

  void frames(int n) {
    for (int i = 0; i < n; ++i) director->advance(engine::Director::kFrameSeconds);
  }
  void AdvanceSeconds(double seconds) { director->advance(seconds); }
  // Runs frames until done() holds; false once `seconds` of real time went by without it
  // (the network answers in real time, whatever the virtual clock says).
  bool PumpUntil(const std::function<bool()>& done, double seconds = 5) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      director->advance(engine::Director::kFrameSeconds);
    }
    return true;
  }

  // ---- Input ------------------------------------------------------------------------------

  // A touch down and up at a design point, then framesAfterInput frames.
  void Tap(engine::Vec2 p) {
    director->injectTouchBegan(p);
    director->injectTouchEnded(p);
    frames(framesAfterInput);
  }
  void Tap(const engine::Node* n) { Tap(CentreOf(n)); }
  // A keypad key, then framesAfterInput frames.
  void Key(engine::KeyCode k) {
    director->injectKey(k);
    frames(framesAfterInput);
  }
  // The centre of a node's box in design space.
  static engine::Vec2 CentreOf(const engine::Node* n) {
    engine::Size s = n->getContentSize();
    return n->convertToWorldSpace({s.width / 2, s.height / 2});
  }
  // The node and all its parents are visible (no node counts as shown).
  static bool OnScreen(const engine::Node* n) { return n == nullptr || n->isVisibleOnScreen(); }

  std::string settingsPath;
  std::unique_ptr<engine::Director> director;
  engine::RefPtr<engine::Scene> scene;
  // Frames run after each Tap and Key: 0 checks the state the input left at once, 1 lets
  // the screens settle as a real frame would.
  int framesAfterInput = 0;

 private:
  engine::RenderDevice* m_pDevice = nullptr;
  engine::SoundBackend* m_pSound = nullptr;
};

class SceneTest : public ::testing::Test, public SceneHarness {
 protected:
  void SetUp() override {
    Open();
    StartScene();
  }
  void TearDown() override { Close(); }
};

}  // namespace ddztest
