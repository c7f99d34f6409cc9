// A logic-only Director on the virtual clock with a screen below the dialogs under test.
// The screen registers its own focus layer (id 1, z order 1, items 1 and 2 side by side),
// forwards the arrow and enter keys to the focus model, records its focus events and
// counts the callbacks a dialog makes into it.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "focus/Focus.h"

namespace uitest {

class TestScreen : public engine::Layer, public CFocusCallBack {
 public:
  static engine::RefPtr<TestScreen> create() {
    engine::RefPtr<TestScreen> s = new TestScreen();
    return s;
  }
  TestScreen() {
    setKeypadEnabled(true);
    setTouchEnabled(true);  // priority 0: anything a dialog lets through lands here
    item1 = engine::Node::create();
    item1->setContentSize({100, 40});
    item1->setPosition(100, 100);
    addChild(item1);
    item2 = engine::Node::create();
    item2->setContentSize({100, 40});
    item2->setPosition(300, 100);
    addChild(item2);
  }
  void Register() {
    CFocusMain::GetInstance()->DelAll();
    CFocusLayer* layer = CFocusLayer::create(this);
    CFocusMain::GetInstance()->AddFocusLayer(layer, 1, 1);
    layer->AddItem(item1, 1, -1, -1, -1, 2);
    layer->AddItem(item2, 2, -1, -1, 1, -1);
    layer->SetFocus(true);
    layer->SetSelect(1);
    events.clear();
  }
  void OnFocusEvent(enFocusEvent event, engine::Node*, int id) override {
    static const char* kNames[] = {"?", "in", "out", "enter", "back"};
    events.push_back(std::string(kNames[event]) + " " + std::to_string(id));
  }
  void keyArrowClicked(int code) override { CFocusMain::GetInstance()->keyArrowClicked(code); }
  void keyEnterClicked() override { CFocusMain::GetInstance()->keyEnterClicked(); }
  bool onTouchBegan(engine::Touch*) override {
    ++touches;
    return true;
  }

  // Dialog callbacks.
  void onOk() { ++ok; if (onOkAlso) onOkAlso(this); }
  void onCancel() { ++cancel; }

  engine::RefPtr<engine::Node> item1, item2;
  std::vector<std::string> events;
  int ok = 0, cancel = 0, touches = 0;
  std::function<void(TestScreen*)> onOkAlso;
};

class UiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settingsPath = (std::filesystem::temp_directory_path() /
                    ("ddz-ui-" + std::to_string(::getpid()) + "-settings.txt")).string();
    std::filesystem::remove(settingsPath);
    engine::UserDefault::setDefaultPath(settingsPath);
    director = std::make_unique<engine::Director>();
    scene = engine::Scene::create();
    director->runWithScene(scene);
    screen = TestScreen::create();
    scene->addChild(screen);
    screen->Register();
    engine::setLogSink([this](const std::string& l) { logLines.push_back(l); });
  }
  void TearDown() override {
    engine::setLogSink({});
    CFocusMain::GetInstance()->DelAll();
    screen = nullptr;
    scene = nullptr;
    director.reset();
    engine::ReleasePool::drain();
    std::filesystem::remove(settingsPath);
  }
  engine::RecordingSound& sound() {
    return dynamic_cast<engine::RecordingSound&>(director->audio().backend());
  }
  void tap(engine::Vec2 p) {
    director->injectTouchBegan(p);
    director->injectTouchEnded(p);
  }
  void key(engine::KeyCode k) { director->injectKey(k); }
  // Centre of a node's box in design space.
  static engine::Vec2 centreOnScreen(const engine::Node* n) {
    engine::Size s = n->getContentSize();
    return n->convertToWorldSpace({s.width / 2, s.height / 2});
  }
  size_t logCount(const std::string& text) const {
    size_t n = 0;
    for (const auto& l : logLines) n += l == text;
    return n;
  }

  std::string settingsPath;
  std::unique_ptr<engine::Director> director;
  engine::RefPtr<engine::Scene> scene;
  engine::RefPtr<TestScreen> screen;
  std::vector<std::string> logLines;
};

}  // namespace uitest
