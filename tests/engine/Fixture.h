// A logic-only Director with a running scene, and a log capture.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/Engine.h"

namespace enginetest {

struct LogCapture {
  std::vector<std::string> lines;
  LogCapture() {
    engine::setLogSink([this](const std::string& l) { lines.push_back(l); });
  }
  ~LogCapture() { engine::setLogSink({}); }
  size_t count(const std::string& part) const {
    size_t n = 0;
    for (auto& l : lines) n += l.find(part) != std::string::npos;
    return n;
  }
};

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    director = std::make_unique<engine::Director>();
    scene = engine::Scene::create();
    director->runWithScene(scene);
  }
  void TearDown() override {
    scene = nullptr;
    director.reset();
    engine::ReleasePool::drain();
  }
  std::unique_ptr<engine::Director> director;
  engine::RefPtr<engine::Scene> scene;
};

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
  void tick(float) { ++ticks; if (onTick) onTick(); }
  void call() { ++calls; if (onCall) onCall(); }
  void draw(engine::RenderDevice&, const engine::DrawState&) override { ++draws; }
  int ticks = 0, calls = 0, draws = 0;
  std::function<void()> onTick, onCall;

 private:
  bool* destroyed_ = nullptr;
};

}  // namespace enginetest
