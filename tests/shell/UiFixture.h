// The shell's dialogs on the shared scene fixture (a logic-only Director on the virtual
// clock, a private settings file) with a screen below the dialogs under test. The screen
// registers its own focus layer (id 1, z order 1, items 1 and 2 side by side), forwards the
// arrow and enter keys to the focus model, records its focus events and counts the callbacks
// a dialog makes into it. The engine's log is captured for the whole test.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "focus/Focus.h"
#include "tests/support/SceneFixture.h"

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
  void onOk() {
    ++ok;
    if (onOkAlso) onOkAlso(this);
  }
  void onCancel() { ++cancel; }

  engine::RefPtr<engine::Node> item1, item2;
  std::vector<std::string> events;
  int ok = 0, cancel = 0, touches = 0;
  std::function<void(TestScreen*)> onOkAlso;
};

class UiTest : public ddztest::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    screen = TestScreen::create();
    scene->addChild(screen);
    screen->Register();
  }
  void TearDown() override {
    screen = nullptr;
    SceneTest::TearDown();
  }

  engine::RefPtr<TestScreen> screen;
  ddztest::LogCapture logs;
};

}  // namespace uitest
