// The focus model: items, layers, groups and the root, with the events each change sends.
// Every test checks the model's invariants after each step.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "focus/Focus.h"

namespace {

// Writes "name:in 3", "name:out 3", "name:enter 3", "name:back 3" into a shared log.
class Recorder : public CFocusCallBack {
 public:
  Recorder(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}
  void OnFocusEvent(enFocusEvent event, engine::Node* node, int id) override {
    static const char* kNames[] = {"?", "in", "out", "enter", "back"};
    log_.push_back(name_ + ":" + kNames[event] + " " + std::to_string(id));
    lastNode = node;
    if (onEvent) onEvent(event, id);
  }
  engine::Node* lastNode = nullptr;
  std::function<void(enFocusEvent, int)> onEvent;

 private:
  std::string name_;
  std::vector<std::string>& log_;
};

using Log = std::vector<std::string>;

class FocusModel : public ::testing::Test {
 protected:
  void SetUp() override {
    root()->DelAll();
    root()->SetEnable(true);
  }
  void TearDown() override {
    root()->DelAll();
    nodes.clear();
    engine::ReleasePool::drain();
  }
  static CFocusMain* root() { return CFocusMain::GetInstance(); }
  // Drains and returns the log.
  Log take() { return std::exchange(log, {}); }
  engine::Node* node() {
    nodes.push_back(engine::Node::create());
    return nodes.back();
  }
  // A 2 x 2 grid of items 1 2 / 3 4 linked by the arrows, registered as `id` in group z.
  CFocusLayer* gridLayer(Recorder& r, int id, int z) {
    CFocusLayer* l = CFocusLayer::create(&r);
    l->AddItem(node(), 1, -1, 3, -1, 2);
    l->AddItem(node(), 2, -1, 4, 1, -1);
    l->AddItem(node(), 3, 1, -1, -1, 4);
    l->AddItem(node(), 4, 2, -1, 3, -1);
    EXPECT_EQ(root()->AddFocusLayer(l, id, z), 1);
    return l;
  }
  Log log;
  Recorder screen{"S", log}, dialog{"D", log}, other{"O", log};
  std::vector<engine::RefPtr<engine::Node>> nodes;
};

#define EXPECT_MODEL_OK() EXPECT_TRUE(root()->CheckInvariants())

// ---- Layer ------------------------------------------------------------------------------

TEST_F(FocusModel, LayerAddItemKeepsIdsDistinctAndTheFirstItemCurrent) {
  CFocusLayer* l = CFocusLayer::create(&screen);
  engine::Node* a = node();
  EXPECT_TRUE(l->AddItem(a, 5, 1, 2, 3, 4));
  EXPECT_FALSE(l->AddItem(node(), 5));  // duplicate id: refused
  EXPECT_TRUE(l->AddItem(node(), 6));
  ASSERT_EQ(l->GetItems().size(), 2u);
  EXPECT_EQ(l->GetCurItem()->nID, 5);
  // Argument order up, down, left, right; the layer's callback is copied.
  const tagFocusItme* it = l->SearchItem(a);
  ASSERT_NE(it, nullptr);
  EXPECT_EQ(it->nUpLinkID, 1);
  EXPECT_EQ(it->nDownLinkID, 2);
  EXPECT_EQ(it->nLeftLinkID, 3);
  EXPECT_EQ(it->nRightLinkID, 4);
  EXPECT_EQ(it->pCallBack, &screen);
  EXPECT_EQ(l->GetItemUpLinkID(5), 1);
  EXPECT_EQ(l->GetItemRightLinkID(a), 4);
  EXPECT_EQ(l->GetItemDownLinkID(99), -1);  // absent item
  EXPECT_EQ(l->GetID(), -1);
  EXPECT_EQ(l->GetZOrder(), -1);
  EXPECT_TRUE(take().empty());  // adding is silent
  delete l;
}

TEST_F(FocusModel, LayerFocusAndSelectEvents) {
  CFocusLayer* l = CFocusLayer::create(&screen);
  l->AddItem(node(), 1);
  l->AddItem(node(), 2);
  // Without the focus a selection is silent; gaining the focus tells the selected item.
  EXPECT_EQ(l->SetSelect(2), 1);
  EXPECT_TRUE(take().empty());
  l->SetFocus(true);
  EXPECT_EQ(take(), (Log{"S:in 2"}));
  l->SetFocus(true);  // no change, no event
  EXPECT_TRUE(take().empty());
  // With the focus: out to the old, in to the new, also for the same item.
  EXPECT_EQ(l->SetSelect(1), 1);
  EXPECT_EQ(take(), (Log{"S:out 2", "S:in 1"}));
  EXPECT_EQ(l->SetSelect(1), 1);
  EXPECT_EQ(take(), (Log{"S:out 1", "S:in 1"}));
  EXPECT_EQ(l->SetSelect(7), 0);  // absent: nothing
  EXPECT_TRUE(take().empty());
  EXPECT_EQ(l->GetCurItem()->nID, 1);
  l->SetFocus(false);
  EXPECT_EQ(take(), (Log{"S:out 1"}));
  delete l;
}

TEST_F(FocusModel, LayerArrowKeysFollowItemLinks) {
  struct Case {
    const char* what;
    int start, key, result, current;
    Log events;
  };
  const Case cases[] = {
      {"right", 1, kFocusKeyRight, 1, 2, {"S:out 1", "S:in 2"}},
      {"down", 1, kFocusKeyDown, 1, 3, {"S:out 1", "S:in 3"}},
      {"left", 4, kFocusKeyLeft, 1, 3, {"S:out 4", "S:in 3"}},
      {"up", 4, kFocusKeyUp, 1, 2, {"S:out 4", "S:in 2"}},
      {"link -1", 1, kFocusKeyLeft, 0, 1, {}},
      {"link -1 up", 2, kFocusKeyUp, 0, 2, {}},
      {"link to an absent id", 3, kFocusKeyDown, 0, 3, {}},
      {"not an arrow", 1, 8, 0, 1, {}},
      {"code 3", 1, 3, 0, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CFocusLayer* l = CFocusLayer::create(&screen);
    l->AddItem(node(), 1, -1, 3, -1, 2);
    l->AddItem(node(), 2, -1, 4, 1, -1);
    l->AddItem(node(), 3, 1, 99, -1, 4);  // down leads to an id the layer lacks
    l->AddItem(node(), 4, 2, -1, 3, -1);
    l->SetSelect(c.start);
    l->SetFocus(true);
    take();
    EXPECT_EQ(l->keyArrowClicked(c.key), c.result);
    EXPECT_EQ(l->GetCurItem()->nID, c.current);
    EXPECT_EQ(take(), c.events);
    delete l;
  }
}

TEST_F(FocusModel, LayerKeysWithoutFocusDisabledOrEmpty) {
  CFocusLayer* l = CFocusLayer::create(&screen);
  EXPECT_EQ(l->keyArrowClicked(kFocusKeyRight), 0);  // no current item
  EXPECT_EQ(l->keyEnterClicked(), 0);
  l->AddItem(node(), 1, -1, -1, -1, 2);
  l->AddItem(node(), 2);
  // The move does not depend on the focus flag.
  EXPECT_EQ(l->keyArrowClicked(kFocusKeyRight), 1);
  EXPECT_EQ(take(), (Log{"S:out 1", "S:in 2"}));
  EXPECT_EQ(l->keyEnterClicked(), 1);
  EXPECT_EQ(l->keyBackClicked(), 1);
  EXPECT_EQ(take(), (Log{"S:enter 2", "S:back 2"}));
  l->SetEnable(false);
  l->SetSelect(1);
  EXPECT_EQ(l->keyArrowClicked(kFocusKeyRight), 0);
  EXPECT_EQ(l->keyEnterClicked(), 0);
  EXPECT_TRUE(take().empty());
  delete l;
}

TEST_F(FocusModel, LayerDelItemHandsTheFocusToTheFirstRemainingItem) {
  CFocusLayer* l = CFocusLayer::create(&screen);
  engine::Node* n2 = node();
  l->AddItem(node(), 1);
  l->AddItem(n2, 2);
  l->AddItem(node(), 3);
  l->SetFocus(true);
  l->SetSelect(3);
  take();
  EXPECT_EQ(l->DelItem(n2), 1);  // not current: silent
  EXPECT_TRUE(take().empty());
  EXPECT_EQ(l->DelItem(3), 1);  // current with the focus
  EXPECT_EQ(take(), (Log{"S:out 3", "S:in 1"}));
  EXPECT_EQ(l->GetCurItem()->nID, 1);
  EXPECT_EQ(l->DelItem(3), 0);
  EXPECT_EQ(l->DelItem(1), 1);
  EXPECT_EQ(take(), (Log{"S:out 1"}));
  EXPECT_EQ(l->GetCurItem(), nullptr);
  l->AddItem(node(), 8);
  l->DelAll();
  EXPECT_EQ(l->GetCurItem(), nullptr);
  EXPECT_TRUE(l->GetItems().empty());
  EXPECT_TRUE(take().empty());
  delete l;
}

// ---- Groups and the root ----------------------------------------------------------------

TEST_F(FocusModel, AddingALayerWithAnIdAnyGroupHoldsChangesNothing) {
  gridLayer(screen, 1, 1);
  gridLayer(dialog, 8888, 8888);
  take();
  for (int z : {1, 8888, 500}) {
    SCOPED_TRACE(z);
    CFocusLayer* dup = CFocusLayer::create(&other);
    dup->AddItem(node(), 1);
    EXPECT_EQ(root()->AddFocusLayer(dup, 1, z), 0);
    EXPECT_EQ(dup->GetID(), -1);  // not adopted: still the caller's
    delete dup;
  }
  EXPECT_EQ(root()->GetManagers().size(), 2u);
  EXPECT_EQ(root()->GetCurManager()->GetZOrder(), 8888);
  EXPECT_EQ(root()->AddFocusLayer(nullptr, 77, 77), 0);
  EXPECT_TRUE(take().empty());
  EXPECT_MODEL_OK();
}

TEST_F(FocusModel, LowerGroupsLeaveTheFocusHigherGroupsTakeIt) {
  CFocusLayer* s = gridLayer(screen, 1, 1);
  EXPECT_EQ(take(), (Log{"S:in 1"}));  // the first group gains the focus
  EXPECT_MODEL_OK();
  // Lower: the focus stays, the new layer does not show it.
  CFocusLayer* low = gridLayer(other, 2, 0);
  EXPECT_TRUE(take().empty());
  EXPECT_FALSE(low->GetFocus());
  EXPECT_EQ(root()->GetCurManager()->GetZOrder(), 1);
  // Equal: joins the current group; the current layer stays.
  gridLayer(other, 3, 1);
  EXPECT_TRUE(take().empty());
  EXPECT_EQ(root()->GetCurManager()->GetCurLayer(), s);
  // Higher: the old item loses the focus, the dialog's gains it.
  CFocusLayer* d = gridLayer(dialog, 9999, 9999);
  EXPECT_EQ(take(), (Log{"S:out 1", "D:in 1"}));
  EXPECT_TRUE(d->GetFocus());
  EXPECT_FALSE(s->GetFocus());
  // Groups stay sorted highest first.
  std::vector<int> zs;
  for (const auto& g : root()->GetManagers()) zs.push_back(g->GetZOrder());
  EXPECT_EQ(zs, (std::vector<int>{9999, 1, 0}));
  // Keys go to the dialog only.
  EXPECT_EQ(root()->keyArrowClicked(kFocusKeyRight), 1);
  EXPECT_EQ(take(), (Log{"D:out 1", "D:in 2"}));
  EXPECT_MODEL_OK();
}

TEST_F(FocusModel, DialogRegisteredAsTheDesignDescribes) {
  gridLayer(screen, 1, 1);
  take();
  // DelZ of a leftover, an empty layer added (focus, no event), items, SetFocus, SetSelect.
  root()->DelZ(8888);
  CFocusLayer* d = CFocusLayer::create(&dialog);
  EXPECT_EQ(root()->AddFocusLayer(d, 8888, 8888), 1);
  EXPECT_EQ(take(), (Log{"S:out 1"}));
  d->AddItem(node(), 1, -1, 10, -1, -1);
  d->AddItem(node(), 10, 1, 20, -1, -1);
  d->AddItem(node(), 20, 10, -1, -1, -1);
  d->SetFocus(true);
  d->SetSelect(1);
  EXPECT_EQ(take(), (Log{"D:out 1", "D:in 1"}));
  root()->keyArrowClicked(kFocusKeyDown);
  root()->keyArrowClicked(kFocusKeyDown);
  root()->keyArrowClicked(kFocusKeyDown);  // 20 has no down link, nor has the layer
  EXPECT_EQ(take(), (Log{"D:out 1", "D:in 10", "D:out 10", "D:in 20"}));
  root()->DelZ(8888);
  EXPECT_EQ(take(), (Log{"S:in 1"}));  // the screen's current item gets the focus back
  EXPECT_MODEL_OK();
}

TEST_F(FocusModel, ArrowFallsBackToTheLayerLink) {
  struct Case {
    const char* what;
    int startItem, key;
    int layerLink;  // right link of layer 1 (to layer 2, -1, or an absent layer)
    int currentLayer;
    Log events;
  };
  const Case cases[] = {
      {"item link moves inside the layer", 1, kFocusKeyRight, 2, 1, {"S:out 1", "S:in 2"}},
      {"item link -1 follows the layer link", 2, kFocusKeyRight, 2, 2, {"S:out 2", "O:in 1"}},
      {"both -1: nothing moves", 2, kFocusKeyRight, -1, 1, {}},
      {"layer link to an absent layer", 2, kFocusKeyRight, 42, 1, {}},
      {"no layer link for that key", 1, kFocusKeyUp, 2, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    root()->DelAll();
    CFocusLayer* a = CFocusLayer::create(&screen);
    a->AddItem(node(), 1, -1, -1, -1, 2);
    a->AddItem(node(), 2, -1, -1, 1, -1);
    CFocusLayer* b = CFocusLayer::create(&other);
    b->AddItem(node(), 1);
    ASSERT_EQ(root()->AddFocusLayer(a, 1, 1, -1, -1, -1, c.layerLink), 1);
    ASSERT_EQ(root()->AddFocusLayer(b, 2, 1, -1, -1, 1, -1), 1);
    a->SetSelect(c.startItem);
    take();
    EXPECT_EQ(root()->keyArrowClicked(c.key), 1);
    EXPECT_EQ(root()->GetCurManager()->GetCurLayer()->GetID(), c.currentLayer);
    EXPECT_EQ(take(), c.events);
    EXPECT_MODEL_OK();
  }
  // And back along layer 2's left link.
  root()->keyArrowClicked(kFocusKeyRight);  // 1 -> 2 inside layer 1 (after the last case)
  take();
  root()->keyArrowClicked(kFocusKeyRight);
  EXPECT_EQ(take(), (Log{"S:out 2", "O:in 1"}));
  root()->keyArrowClicked(kFocusKeyLeft);
  EXPECT_EQ(take(), (Log{"O:out 1", "S:in 2"}));
}

TEST_F(FocusModel, DelWorksOnTheFirstGroupOnly) {
  EXPECT_EQ(root()->Del(1), 0);  // no groups
  gridLayer(screen, 1, 1);
  gridLayer(other, 2, 1);
  gridLayer(dialog, 9999, 9999);
  take();
  // A layer that lives only in a lower group: nothing happens.
  EXPECT_EQ(root()->Del(1), 1);
  EXPECT_NE(root()->Search(1), nullptr);
  EXPECT_TRUE(take().empty());
  EXPECT_MODEL_OK();
  // The first group emptied: destroyed, the next becomes current without any event.
  EXPECT_EQ(root()->Del(9999), 1);
  EXPECT_EQ(root()->Search(9999), nullptr);
  EXPECT_EQ(root()->GetManagers().size(), 1u);
  EXPECT_EQ(root()->GetCurManager()->GetZOrder(), 1);
  EXPECT_EQ(take(), (Log{"D:out 1"}));  // the dialog's layer lost the focus as it went
  EXPECT_MODEL_OK();
  // Keys reach the new current group.
  root()->keyArrowClicked(kFocusKeyDown);
  EXPECT_EQ(take(), (Log{"S:out 1", "S:in 3"}));
}

TEST_F(FocusModel, DelOfTheCurrentLayerOfAFocusedGroupHandsOver) {
  gridLayer(screen, 1, 1);
  gridLayer(other, 2, 1);
  take();
  EXPECT_EQ(root()->Del(1), 1);
  EXPECT_EQ(take(), (Log{"S:out 1", "O:in 1"}));
  EXPECT_EQ(root()->GetCurManager()->GetCurLayer()->GetID(), 2);
  EXPECT_MODEL_OK();
}

TEST_F(FocusModel, DelZOfTheTopGroupReturnsTheFocus) {
  gridLayer(screen, 1, 1);
  root()->keyArrowClicked(kFocusKeyDown);  // the screen's current item is 3
  gridLayer(dialog, 9999, 9999);
  gridLayer(other, 8888, 8888);  // lower than the dialog
  take();
  EXPECT_EQ(root()->DelZ(8888), 1);  // not current: silent
  EXPECT_TRUE(take().empty());
  EXPECT_EQ(root()->DelZ(9999), 1);
  EXPECT_EQ(take(), (Log{"S:in 3"}));
  EXPECT_EQ(root()->GetCurManager()->GetZOrder(), 1);
  EXPECT_EQ(root()->DelZ(4242), 1);  // absent: nothing
  EXPECT_TRUE(take().empty());
  EXPECT_EQ(root()->DelZ(1), 1);
  EXPECT_EQ(root()->GetCurManager(), nullptr);
  EXPECT_EQ(root()->keyEnterClicked(), 0);  // no current group
  EXPECT_MODEL_OK();
}

TEST_F(FocusModel, SetSelectOnALayerWithoutTheFocusIsSilent) {
  CFocusLayer* a = gridLayer(screen, 1, 1);
  CFocusLayer* b = gridLayer(other, 2, 1);
  gridLayer(dialog, 9999, 9999);
  take();
  // The screen's group is under the dialog: its selection changes silently.
  root()->SetSelect(2);
  b->SetSelect(4);
  a->SetSelect(2);
  EXPECT_TRUE(take().empty());
  EXPECT_EQ(root()->SearchManager(1)->GetCurLayer(), b);
  // Selecting the current layer again shows nothing under the dialog either.
  root()->SetSelect(2);
  EXPECT_TRUE(take().empty());
  EXPECT_FALSE(b->GetFocus());
  // The next focus gain tells the selected item.
  root()->DelZ(9999);
  EXPECT_EQ(take(), (Log{"O:in 4"}));
  // In a focused group, SetSelect moves the focus between layers.
  root()->SetSelect(1);
  EXPECT_EQ(take(), (Log{"O:out 4", "S:in 2"}));
  EXPECT_EQ(root()->SearchManager(1)->SetSelect(77), 0);
  EXPECT_MODEL_OK();
}

TEST_F(FocusModel, RootKeysAndEnable) {
  gridLayer(screen, 1, 1);
  take();
  struct Case {
    engine::KeyCode key;
    int result;
    Log events;
  };
  const Case cases[] = {
      {engine::KeyCode::Right, 1, {"S:out 1", "S:in 2"}},
      {engine::KeyCode::Down, 1, {"S:out 2", "S:in 4"}},
      {engine::KeyCode::Left, 1, {"S:out 4", "S:in 3"}},
      {engine::KeyCode::Up, 1, {"S:out 3", "S:in 1"}},
      {engine::KeyCode::Enter, 1, {"S:enter 1"}},
      {engine::KeyCode::Back, 1, {"S:back 1"}},
      {engine::KeyCode::Menu, 0, {}},
      {engine::KeyCode::None, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(engine::keyName(c.key));
    EXPECT_EQ(root()->keyClicked(c.key), c.result);
    EXPECT_EQ(take(), c.events);
  }
  root()->SetEnable(false);
  EXPECT_FALSE(root()->GetEnable());
  EXPECT_EQ(root()->keyArrowClicked(kFocusKeyRight), 0);
  EXPECT_EQ(root()->keyEnterClicked(), 0);
  EXPECT_EQ(root()->keyBackClicked(), 0);
  root()->SetEnable(true);
  // The root still answers 1 while the current group is disabled; nothing moves.
  root()->GetCurManager()->SetEnable(false);
  EXPECT_EQ(root()->keyArrowClicked(kFocusKeyRight), 1);
  EXPECT_TRUE(take().empty());
}

TEST(FocusKeys, HostCodesBecomeKeypadKeys) {
  const std::pair<int, engine::KeyCode> cases[] = {
      {4, engine::KeyCode::Back},  {82, engine::KeyCode::Menu}, {23, engine::KeyCode::Enter},
      {21, engine::KeyCode::Left}, {19, engine::KeyCode::Up},   {22, engine::KeyCode::Right},
      {20, engine::KeyCode::Down}, {66, engine::KeyCode::None}, {0, engine::KeyCode::None},
      {-1, engine::KeyCode::None}, {5, engine::KeyCode::None},
  };
  for (auto [code, key] : cases) EXPECT_EQ(FocusKeyFromHostCode(code), key) << code;
  // Arrow codes of the keypad are the model's.
  EXPECT_EQ(static_cast<int>(engine::KeyCode::Left), kFocusKeyLeft);
  EXPECT_EQ(static_cast<int>(engine::KeyCode::Up), kFocusKeyUp);
  EXPECT_EQ(static_cast<int>(engine::KeyCode::Right), kFocusKeyRight);
  EXPECT_EQ(static_cast<int>(engine::KeyCode::Down), kFocusKeyDown);
}

// ---- Callbacks that change the model ----------------------------------------------------

TEST_F(FocusModel, EnterCallbackMayRemoveItsOwnGroupOrEverything) {
  gridLayer(screen, 1, 1);
  gridLayer(dialog, 9999, 9999);
  take();
  dialog.onEvent = [](enFocusEvent e, int) {
    if (e == enFocusEnter) root()->DelZ(9999);
  };
  EXPECT_EQ(root()->keyEnterClicked(), 1);
  EXPECT_EQ(take(), (Log{"D:enter 1", "S:in 1"}));
  EXPECT_MODEL_OK();
  // A screen that replaces itself on enter clears the whole model from inside the call.
  screen.onEvent = [](enFocusEvent e, int) {
    if (e == enFocusEnter) root()->DelAll();
  };
  EXPECT_EQ(root()->keyEnterClicked(), 1);
  EXPECT_TRUE(root()->GetManagers().empty());
  EXPECT_MODEL_OK();
}

TEST_F(FocusModel, OutCallbackMayRemoveTheItemBeingEntered) {
  CFocusLayer* l = gridLayer(screen, 1, 1);
  take();
  screen.onEvent = [l](enFocusEvent e, int id) {
    if (e == enFocusOut && id == 1) l->DelItem(2);
  };
  // Right from 1 leads to 2, which the out callback removes: nothing more is sent.
  EXPECT_EQ(root()->keyArrowClicked(kFocusKeyRight), 1);
  EXPECT_EQ(take(), (Log{"S:out 1"}));
  EXPECT_EQ(l->SearchItem(2), nullptr);
  EXPECT_MODEL_OK();
  // A higher group whose arrival makes the lower one remove the new group.
  screen.onEvent = [](enFocusEvent e, int) {
    if (e == enFocusOut) root()->DelZ(500);
  };
  CFocusLayer* d = CFocusLayer::create(&dialog);
  d->AddItem(node(), 1);
  EXPECT_EQ(root()->AddFocusLayer(d, 500, 500), 1);
  EXPECT_EQ(root()->SearchManager(500), nullptr);
  EXPECT_MODEL_OK();
}

}  // namespace
