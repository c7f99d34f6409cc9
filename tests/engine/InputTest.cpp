// Touch dispatch order, claiming and swallowing; menus; the keypad.
#include "tests/engine/Fixture.h"

using namespace engine;
using namespace enginetest;

namespace {
// Records "name:phase" into a shared trace; claims when told to.
class Recorder : public Layer {
 public:
  // Swallowing and claiming are set apart so a test can mix them: swallowing is a layer setting,
  // while claiming is only what onTouchBegan returns. The trace is held as a bare pointer and must
  // outlive the layer.
  static RefPtr<Recorder> create(std::vector<std::string>* trace, const std::string& name,
                                 int priority, bool swallows, bool claims) {
    RefPtr<Recorder> r = new Recorder();
    r->trace_ = trace;
    r->name_ = name;
    r->claims_ = claims;
    r->setTouchPriority(priority);
    r->setSwallowsTouches(swallows);
    r->setTouchEnabled(true);
    return r;
  }
  bool onTouchBegan(Touch*) override {
    trace_->push_back(name_ + ":began");
    return claims_;
  }
  void onTouchMoved(Touch*) override { trace_->push_back(name_ + ":moved"); }
  void onTouchEnded(Touch*) override { trace_->push_back(name_ + ":ended"); }
  std::function<void()> onBegan;

 private:
  std::vector<std::string>* trace_ = nullptr;
  std::string name_;
  bool claims_ = false;
};

using Trace = std::vector<std::string>;
}  // namespace

// Began runs from the lowest priority number up: -128, -50, -50, -10, 0. The two dialogs tie at
// -50, so dialogB, added after dialogA, goes first. Only watcher and screen return true from
// began, so only they see the move and the end.
TEST_F(EngineTest, TouchesGoByPriorityAndStopAtASwallowingClaimant) {
  Trace t;
  // Added in this order; dispatch order is by priority, then last registered first.
  scene->addChild(Recorder::create(&t, "screen", 0, true, true));
  scene->addChild(Recorder::create(&t, "watcher", -10, false, true));
  // Swallows but does not claim, so the touch must go on to the others: swallowing counts only
  // together with a claim.
  scene->addChild(Recorder::create(&t, "passer", -128, true, false));
  scene->addChild(Recorder::create(&t, "dialogA", -50, false, false));
  scene->addChild(Recorder::create(&t, "dialogB", -50, false, false));
  director->injectTouchBegan({10, 10});
  director->injectTouchMoved({12, 10});
  director->injectTouchEnded({12, 10});
  EXPECT_EQ(
      t, (Trace{"passer:began", "dialogB:began", "dialogA:began", "watcher:began", "screen:began",
                "watcher:moved", "screen:moved", "watcher:ended", "screen:ended"}));

  // The new layer ties with passer at -128 but was added later, so it is asked first. It claims
  // and swallows, and even passer no longer sees a began.
  t.clear();
  scene->addChild(Recorder::create(&t, "modal", -128, true, true));
  director->injectTouchBegan({10, 10});
  director->injectTouchEnded({10, 10});
  EXPECT_EQ(t, (Trace{"modal:began", "modal:ended"}))
      << "a swallowing modal hides everything below";
}

// Both layers claim the touch and neither swallows it, so both would normally be told of its end.
// The local RefPtr keeps b alive after its removal, so the missing "b:ended" comes from
// unregistering and not from the object being gone.
TEST_F(EngineTest, HandlerRemovedDuringATouchGetsNothingMore) {
  Trace t;
  RefPtr<Recorder> a = Recorder::create(&t, "a", 0, false, true);
  RefPtr<Recorder> b = Recorder::create(&t, "b", 1, false, true);
  scene->addChild(a);
  scene->addChild(b);
  director->injectTouchBegan({1, 1});
  b->removeFromParent();  // leaves the scene: unregistered
  director->injectTouchEnded({1, 1});
  EXPECT_EQ(t, (Trace{"a:began", "b:began", "a:ended"}));
  EXPECT_EQ(director->touchDispatcher().delegateCount(), 1u);
}

// The menu is a child of the box, yet only the numbers decide who is asked first: -130 comes
// before the box's -128. With a higher number than the box, the menu would never be reached,
// because the box claims and swallows every touch.
TEST_F(EngineTest, MenuAboveModalLayerServesItsButtonsFirst) {
  Trace t;
  RefPtr<Layer> box = Recorder::create(&t, "box", -128, true, true);
  int ok = 0, cancel = 0;
  // Counts only when the sender carries tag 1, so the check on ok also proves that the callback is
  // handed the item itself.
  RefPtr<MenuItemImage> okItem = MenuItemImage::create(
      "box/Sure_1.png", "box/Sure_2.png", "",
      [&](Object* sender) { ok += static_cast<Node*>(sender)->getTag() == 1; });
  RefPtr<MenuItemImage> cancelItem =
      MenuItemImage::create("box/Cancel_1.png", "", "", [&](Object*) { ++cancel; });
  okItem->setTag(1);
  okItem->setPosition(300, 200);  // 64 x 64 placeholders: (268..332, 168..232)
  cancelItem->setPosition(600, 200);
  cancelItem->setEnabled(false);
  RefPtr<Menu> menu = Menu::create({okItem, cancelItem});
  menu->setTouchPriority(-130);
  box->addChild(menu);
  scene->addChild(box);

  director->injectTouchBegan({300, 200});
  EXPECT_TRUE(okItem->isSelected());
  EXPECT_FALSE(okItem->getNormalImage()->isVisible());
  EXPECT_TRUE(okItem->getSelectedImage()->isVisible());
  director->injectTouchEnded({301, 201});
  EXPECT_EQ(ok, 1);
  EXPECT_TRUE(t.empty()) << "the menu swallowed the touch on its button";

  director->injectTouchBegan({600, 200});  // disabled item: falls through to the box
  director->injectTouchEnded({600, 200});
  EXPECT_EQ(cancel, 0);
  EXPECT_EQ(t, (Trace{"box:began", "box:ended"}));

  // x = 450 lies outside the button's 268..332. The move already clears the selection, and the end
  // there leaves ok at 1 from the first tap.
  director->injectTouchBegan({300, 200});  // slide off the button: no activation
  director->injectTouchMoved({450, 200});
  EXPECT_FALSE(okItem->isSelected());
  director->injectTouchEnded({450, 200});
  EXPECT_EQ(ok, 1);
}

// The callback runs while the menu is still handling the end of the touch, and takes the menu out
// of the scene with its parent. The line after the removal must still run, and the menu's
// registration must be gone at once, before another frame passes.
TEST_F(EngineTest, MenuCallbackMayRemoveTheMenusParent) {
  RefPtr<Layer> box = Layer::create();
  bool gone = false;
  RefPtr<MenuItem> item = MenuItem::create([&](Object*) {
    box->removeFromParent();
    gone = true;
  });
  // No picture gives this item a size, so its touch area is set by hand.
  item->setContentSize({100, 100});
  item->setPosition(50, 50);
  box->addChild(Menu::create({item}));
  scene->addChild(box);
  director->injectTouchBegan({50, 50});
  director->injectTouchEnded({50, 50});
  EXPECT_TRUE(gone);
  EXPECT_EQ(director->touchDispatcher().delegateCount(), 0u);
  director->advance(Director::kFrameSeconds);  // frees the box
}

// Only y is flipped, as 640 - y: the top left pixel (0, 0) becomes (0, 640), and pixel row 160
// becomes 480.
TEST(DirectorInput, WindowPixelsBecomeDesignPointsWithYUp) {
  Director d;  // no device: the window is taken as the design size
  EXPECT_EQ(d.pixelToDesign({0, 0}), (Vec2{0, 640}));
  EXPECT_EQ(d.pixelToDesign({960, 640}), (Vec2{960, 0}));
  EXPECT_EQ(d.pixelToDesign({480, 160}), (Vec2{480, 480}));
}

namespace {
// Each handler writes its own word, while the arrows share one handler and are told apart by the
// code it receives, as in "screen:4".
class KeyLayer : public Layer {
 public:
  std::vector<std::string>* trace = nullptr;
  std::string name;
  void keyBackClicked() override { trace->push_back(name + ":back"); }
  void keyMenuClicked() override { trace->push_back(name + ":menu"); }
  void keyEnterClicked() override { trace->push_back(name + ":enter"); }
  void keyArrowClicked(int code) override { trace->push_back(name + ":" + std::to_string(code)); }
};
}  // namespace

// The keypad is switched on for screen before it is added and for dialog afterwards; both ways
// must work. Each key reaches both layers, dialog first, and no layer stops it from going on.
TEST_F(EngineTest, KeypadCodesAndDeliveryToEnabledLayers) {
  struct Row {
    const char* name;
    KeyCode key;
    const char* delivered;
  };
  // The last column is the text expected after the layer's name; for the four arrows it is the
  // number passed to keyArrowClicked, 4 to 7.
  const Row rows[] = {{"back", KeyCode::Back, "back"},    {"menu", KeyCode::Menu, "menu"},
                      {"enter", KeyCode::Enter, "enter"}, {"left", KeyCode::Left, "4"},
                      {"up", KeyCode::Up, "5"},           {"right", KeyCode::Right, "6"},
                      {"down", KeyCode::Down, "7"}};
  Trace t;
  RefPtr<KeyLayer> screen = new KeyLayer(), dialog = new KeyLayer(), deaf = new KeyLayer();
  // The layer that never enables its keypad shares the trace too, so a key delivered to it by
  // mistake would show up as an extra entry.
  screen->trace = dialog->trace = deaf->trace = &t;
  screen->name = "screen";
  dialog->name = "dialog";
  screen->setKeypadEnabled(true);
  scene->addChild(screen);
  scene->addChild(deaf);
  scene->addChild(dialog);
  dialog->setKeypadEnabled(true);
  // Names are checked in both directions, then the key is sent as a whole KeyDown event; the last
  // check below uses injectKey instead.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(keyFromName(r.name), r.key);
    EXPECT_STREQ(keyName(r.key), r.name);
    t.clear();
    InputEvent ev;
    ev.type = InputEvent::Type::KeyDown;
    ev.key = r.key;
    director->handleEvent(ev);
    EXPECT_EQ(t,
              (Trace{std::string("dialog:") + r.delivered, std::string("screen:") + r.delivered}));
  }
  // An unknown name gives None rather than some valid key.
  EXPECT_EQ(keyFromName("escape"), KeyCode::None);
  t.clear();
  dialog->removeFromParent();
  director->injectKey(KeyCode::Left);
  EXPECT_EQ(t, (Trace{"screen:4"}));
}
