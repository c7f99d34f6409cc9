// Deferred removal and destruction: callbacks that remove their own node, its parent or
// replace the scene; leaving a scene cancels timers and actions.
#include "tests/engine/Fixture.h"

using namespace engine;
using namespace enginetest;

TEST_F(EngineTest, CallbackRemovingItsOwnNodeKeepsItAliveUntilTheFrameEnds) {
  bool destroyed = false;
  // A bare pointer on purpose: a RefPtr here would keep the probe alive and destroyed would never
  // become true. The scene is its owner once it is added.
  Probe* p = Probe::create(&destroyed);
  scene->addChild(p);
  bool aliveInside = false;
  // Runs inside Probe::tick, so the probe is removed while one of its own methods is still on the
  // stack. The results go into locals, which can be read after the probe is gone.
  p->onTick = [&] {
    p->removeFromParent();
    aliveInside = !destroyed && p->getParent() == nullptr && !p->isRunning();
    p->ticks += 100;  // touching the object after its removal is allowed
  };
  p->schedule(scheduleSelector(&Probe::tick), 0.1f);
  director->advance(0.1);
  EXPECT_TRUE(aliveInside);
  EXPECT_TRUE(destroyed) << "deleted at the end of the frame that removed it";
  EXPECT_EQ(scene->getChildrenCount(), 0u);
  EXPECT_EQ(director->scheduler().count(), 0u) << "its timer was cancelled on exit";
}

// Both timers have interval 0 and fall due in the same frame. The child's was scheduled first, so
// it removes the parent before the sibling's turn comes; the sibling's action must go as well.
TEST_F(EngineTest, CallbackRemovingItsParentStopsTheWholeSubtree) {
  bool parentGone = false, childGone = false;
  Probe* parent = Probe::create(&parentGone);
  Probe* child = Probe::create(&childGone);
  Probe* sibling = Probe::create();
  parent->addChild(child);
  parent->addChild(sibling);
  scene->addChild(parent);
  int childTicks = 0, siblingTicks = 0;  // the probes are gone when they are checked
  child->onTick = [&] {
    ++childTicks;
    parent->removeFromParent();
  };
  sibling->onTick = [&] { ++siblingTicks; };
  child->schedule(scheduleSelector(&Probe::tick), 0);
  sibling->schedule(scheduleSelector(&Probe::tick), 0);  // later in the same pass
  sibling->runAction(MoveBy::create(1, {10, 0}));
  director->advance(Director::kFrameSeconds);
  EXPECT_EQ(childTicks, 1);
  EXPECT_EQ(siblingTicks, 0) << "a timer cancelled earlier in the pass never runs";
  EXPECT_TRUE(parentGone);
  EXPECT_TRUE(childGone);
  EXPECT_EQ(director->actionManager().count(), 0u);
}

TEST_F(EngineTest, ReplaceSceneFromACallbackTakesEffectNextFrame) {
  RefPtr<Scene> second = Scene::create();
  bool oldGone = false;
  Probe* p = Probe::create(&oldGone);
  scene->addChild(p);
  // Only asks for the switch: the action that calls this belongs to a node of the old scene, which
  // must last until the call has returned.
  p->onCall = [&] { director->replaceScene(second); };
  p->runAction(Sequence::create(
      {DelayTime::create(0.05f), CallFunc::create(p, callfuncSelector(&Probe::call))}));
  // Bare, so that it can be compared later without keeping the old scene alive.
  Scene* first = scene;
  scene = nullptr;  // the Director alone holds it now
  director->advance(0.05);
  EXPECT_EQ(p->calls, 1);
  EXPECT_EQ(director->getRunningScene(), first) << "still the old scene during this frame";
  EXPECT_FALSE(oldGone);
  director->advance(Director::kFrameSeconds);
  EXPECT_EQ(director->getRunningScene(), second.get());
  EXPECT_TRUE(second->isRunning());
  EXPECT_TRUE(oldGone) << "the old scene and its nodes are freed after the switch";
}

TEST_F(EngineTest, RemovedNodeIsNotDrawnOrFoundAndChildrenKeepZOrder) {
  Probe* a = Probe::create();
  Probe* b = Probe::create();
  Probe* c = Probe::create();
  // Sorted by z, b (-1) comes first, then a and c, both 5, in the order added. Raising a to 10
  // moves it behind c, giving b, c, a.
  scene->addChild(a, 5, 1);
  scene->addChild(b, -1, 2);
  scene->addChild(c, 5, 3);
  ASSERT_EQ(scene->getChildren()[0].get(), b);
  ASSERT_EQ(scene->getChildren()[1].get(), a) << "equal z keeps insertion order";
  ASSERT_EQ(scene->getChildren()[2].get(), c);
  a->setZOrder(10);
  EXPECT_EQ(scene->getChildren()[2].get(), a);
  scene->removeChildByTag(3);
  EXPECT_EQ(scene->getChildByTag(3), nullptr);
  EXPECT_EQ(scene->getChildrenCount(), 2u);
}

TEST_F(EngineTest, LeavingCancelsTimersAndActionsAndReenteringStartsClean) {
  Probe* p = Probe::create();
  // Needed because the probe is outside the scene both at the start and at the end, and is still
  // read there.
  RefPtr<Probe> keep = p;
  p->schedule(scheduleSelector(&Probe::tick), 0.25f);
  p->runAction(MoveTo::create(1, {100, 0}));
  EXPECT_EQ(p->ticks, 0);
  director->advance(0.5);
  EXPECT_EQ(p->ticks, 0) << "paused while not in a running scene";
  scene->addChild(p);
  // Half a second gives two ticks of 0.25 s and half of the 100-point move. The time spent outside
  // the scene before this counts for nothing.
  director->advance(0.5);
  EXPECT_EQ(p->ticks, 2);
  EXPECT_NEAR(p->getPositionX(), 50, 0.01);
  p->removeFromParent();
  // A timer and action left alive would add four ticks and carry x on to 100 in this second.
  director->advance(1);
  EXPECT_EQ(p->ticks, 2);
  EXPECT_NEAR(p->getPositionX(), 50, 0.01);
  EXPECT_EQ(p->numberOfRunningActions(), 0u);
  EXPECT_FALSE(p->isScheduled(scheduleSelector(&Probe::tick)));
}

// No Director runs here, so the pool is drained by hand. The RefPtr returned by create ends with
// its statement, leaving loose without an owner but not yet deleted.
TEST(ReleasePool, UnownedObjectsLiveUntilDrainedAndRetainedOnesSurvive) {
  bool a = false, b = false;
  Node* loose = Probe::create(&a);
  RefPtr<Node> kept = Probe::create(&b).get();
  EXPECT_FALSE(a);
  ReleasePool::drain();
  EXPECT_TRUE(a);
  EXPECT_FALSE(b);
  (void)loose;
  kept = nullptr;
  EXPECT_FALSE(b) << "released objects wait for the drain";
  ReleasePool::drain();
  EXPECT_TRUE(b);
}
