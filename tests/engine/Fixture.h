// The engine tests' frame: the shared scene fixture (a logic-only Director running an empty
// scene, on a private settings file) and a probe node.
#pragma once

#include <functional>

#include "tests/support/SceneFixture.h"

namespace enginetest {

using ddztest::LogCapture;

class EngineTest : public ddztest::SceneTest {};

// A node that reports its own destruction and counts its calls.
class Probe : public engine::Layer {
 public:
  static engine::RefPtr<Probe> create(bool* destroyed = nullptr) {
    engine::RefPtr<Probe> p = new Probe();
    p->destroyed_ = destroyed;
    return p;
  }
  ~Probe() override {
    if (destroyed_) *destroyed_ = true;
  }
  void tick(float) {
    ++ticks;
    if (onTick) onTick();
  }
  void call() {
    ++calls;
    if (onCall) onCall();
  }
  void draw(engine::RenderDevice&, const engine::DrawState&) override { ++draws; }
  int ticks = 0, calls = 0, draws = 0;
  std::function<void()> onTick, onCall;

 private:
  bool* destroyed_ = nullptr;
};

}  // namespace enginetest
