// Actions on the virtual clock.
#include "tests/engine/Fixture.h"

using namespace engine;
using namespace enginetest;

// Runs actions on nodes in the fixture's scene, moves the director's clock by hand and checks the
// state the nodes have reached. Callbacks write into local variables, which show both the order of
// steps and how often they ran. advance covers a span of time, while stepFrame delivers one step
// of a chosen length, which matters where a test counts frames or forces one long frame.
TEST_F(EngineTest, SequenceRunsStepsInOrderOnVirtualTime) {
  RefPtr<Sprite> s = Sprite::create();
  scene->addChild(s);
  s->setPosition(0, 0);
  std::vector<std::string> trace;
  Probe* target = Probe::create();
  scene->addChild(target);
  target->onCall = [&] { trace.push_back("selector@" + std::to_string(s->getPositionX())); };
  // On the clock: move 0-1.0 s, "fn" at 1.0, delay to 1.5, spawn 1.5-2.5, then the selector and
  // Hide at 2.5. The spawn lasts as long as its longer branch, the 1 s fade.
  s->runAction(Sequence::create({
      MoveTo::create(1.0f, {100, 0}),
      CallFunc::create([&] { trace.push_back("fn"); }),
      DelayTime::create(0.5f),
      Spawn::create({MoveBy::create(0.5f, {0, 50}), FadeOut::create(1.0f)}),
      CallFunc::create(target, callfuncSelector(&Probe::call)),
      Hide::create(),
  }));
  director->advance(0.5);
  EXPECT_NEAR(s->getPositionX(), 50, 0.01);
  director->advance(0.5);
  EXPECT_NEAR(s->getPositionX(), 100, 0.01);
  EXPECT_EQ(trace, std::vector<std::string>{"fn"});
  director->advance(1.0);  // delay, then half of the spawn
  EXPECT_NEAR(s->getPositionY(), 50, 0.01) << "the shorter spawn branch is done";
  // At 2.0 s the fade is half done: 255 / 2 = 127.5, so the tolerance of 1 takes either rounding.
  EXPECT_NEAR(s->getOpacity(), 128, 1);
  EXPECT_TRUE(s->isVisible());
  director->advance(0.5);
  EXPECT_EQ(s->getOpacity(), 0);
  EXPECT_EQ(trace.size(), 2u);
  // std::to_string prints a float with six decimals, "100.000000", so just the beginning is
  // compared.
  EXPECT_EQ(trace[1].rfind("selector@100", 0), 0u);
  EXPECT_FALSE(s->isVisible());
  EXPECT_EQ(s->numberOfRunningActions(), 0u);
}

TEST_F(EngineTest, InstantStepsRunOnceEvenWithinOneLongFrame) {
  RefPtr<Node> n = Node::create();
  scene->addChild(n);
  int calls = 0;
  // Five rounds of 0.01 s need 0.05 s, far less than the single 1 s frame below. Time left over
  // from one step has to carry into the next for all five calls to happen in that frame.
  n->runAction(Repeat::create(
      Sequence::create({CallFunc::create([&] { ++calls; }), DelayTime::create(0.01f)}), 5));
  director->stepFrame(1.0f);
  EXPECT_EQ(calls, 5);
  EXPECT_EQ(n->numberOfRunningActions(), 0u);
}

TEST_F(EngineTest, PulseScaleAndRepeatForeverStoppedByRemoval) {
  RefPtr<Sprite> bg = Sprite::create();
  scene->addChild(bg);
  // Four legs of 0.1 s: the scale is 0.9 after the first and back at 1 after 0.4 s.
  bg->runAction(Sequence::create({ScaleTo::create(0.1f, 0.9f), ScaleTo::create(0.1f, 1),
                                  ScaleTo::create(0.1f, 0.9f), ScaleTo::create(0.1f, 1)}));
  director->advance(0.1);
  EXPECT_NEAR(bg->getScale(), 0.9, 1e-4);
  director->advance(0.3);
  EXPECT_NEAR(bg->getScale(), 1.0, 1e-4);

  int loops = 0;
  bg->runAction(RepeatForever::create(
      Sequence::create({DelayTime::create(0.25f), CallFunc::create([&] { ++loops; })})));
  director->advance(1.0);
  // 1.0 s / 0.25 s per round gives 4 calls.
  EXPECT_EQ(loops, 4);
  // bg is still held by its RefPtr, so the loop has to stop because the node left the scene, not
  // because it was destroyed.
  bg->removeFromParent();
  director->advance(1.0);
  EXPECT_EQ(loops, 4);
}

TEST_F(EngineTest, CallbackStoppingItsSequenceEndsIt) {
  RefPtr<Node> n = Node::create();
  scene->addChild(n);
  int after = 0;
  // The first callback stops the very sequence that is running it, so the sequence must notice
  // this before going on to its second step.
  n->runAction(Sequence::create(
      {CallFunc::create([&] { n->stopAllActions(); }), CallFunc::create([&] { ++after; })}));
  director->advance(0.1);
  EXPECT_EQ(after, 0);
}

TEST_F(EngineTest, FrameAnimationShowsFramesAndRestoresTheOriginal) {
  // Frames cut from one placeholder picture: four 10 x 10 cells of a 40 x 10 strip.
  LogCapture logs;
  // The sprite starts on the cell at x = 30, which the animation does not use, so a restored
  // original can be told from an animation frame.
  RefPtr<Sprite> s = Sprite::create("anim/strip.png", Rect(30, 0, 10, 10));
  scene->addChild(s);
  RefPtr<Animation> a = Animation::create();
  for (int i = 0; i < 3; ++i)
    a->addSpriteFrameWithFile("anim/strip.png", Rect(i * 10.0f, 0, 10, 10));
  a->setDelayPerUnit(0.1f);
  a->setLoops(2);
  a->setRestoreOriginalFrame(true);
  s->runAction(Animate::create(a));
  std::vector<float> shown;
  // 2 loops of 3 frames at 0.1 s take 0.6 s, which is 36 steps. shown[f] is read after f + 1
  // steps, so index 6 lies one step past the 0.1 s change and is not upset by rounding at the
  // border.
  for (int f = 0; f < 36; ++f) {
    director->stepFrame(static_cast<float>(Director::kFrameSeconds));
    shown.push_back(s->getTextureRect().origin.x);
  }
  EXPECT_EQ(shown[0], 0);
  EXPECT_EQ(shown[6], 10) << "second frame after 0.1 s";
  EXPECT_EQ(shown[12], 20);
  EXPECT_EQ(shown[18], 0) << "second loop";
  EXPECT_EQ(shown[35], 30) << "original frame restored after 0.6 s";
  EXPECT_EQ(logs.count("anim/strip.png"), 1u) << "the missing picture is reported once";
}

TEST_F(EngineTest, BlinkAndTintEndWhereTheyStarted) {
  RefPtr<Sprite> s = Sprite::create();
  scene->addChild(s);
  s->runAction(Blink::create(1.0f, 4));
  int hidden = 0;
  for (int f = 0; f < 60; ++f) {
    director->stepFrame(static_cast<float>(Director::kFrameSeconds));
    hidden += !s->isVisible();
  }
  // Four blinks hide the sprite for half of the 60 frames; the tolerance of 3 covers rounding at
  // the switches.
  EXPECT_NEAR(hidden, 30, 3);
  EXPECT_TRUE(s->isVisible());
  s->runAction(TintTo::create(0.5f, 255, 0, 0));
  director->advance(0.5);
  EXPECT_EQ(s->getColor(), (Color3B{255, 0, 0}));
}
