// Timers on the virtual clock: one-shots, intervals with delay and repeat count, and
// unscheduling (itself or another) from inside a callback.
#include "tests/engine/Fixture.h"

using namespace engine;
using namespace enginetest;

namespace {
struct Counter : Object {
  std::vector<double> at;  // Director time of each run
  void tick(float) { at.push_back(Director::get()->getElapsedSeconds()); }
};
}  // namespace

TEST_F(EngineTest, OneShotAndIntervalTimersFireAtTheirTimes) {
  RefPtr<Counter> once = new Counter(), every = new Counter(), limited = new Counter();
  Scheduler& s = director->scheduler();
  s.scheduleOnce(once, scheduleSelector(&Counter::tick), 0.25f, false);
  s.schedule(every, scheduleSelector(&Counter::tick), 0.5f, Scheduler::kRepeatForever, 0, false);
  s.schedule(limited, scheduleSelector(&Counter::tick), 0.1f, 2, 1.0f, false);  // 3 runs after 1 s
  director->advance(2.0);
  // Each run happens within the frame that crosses its time (elapsed is counted before the pass
  // ends).
  ASSERT_EQ(once->at.size(), 1u);
  EXPECT_NEAR(once->at[0], 0.25 - Director::kFrameSeconds, 1e-3);
  EXPECT_EQ(every->at.size(), 4u);
  ASSERT_EQ(limited->at.size(), 3u);
  EXPECT_NEAR(limited->at[1] - limited->at[0], 0.1, Director::kFrameSeconds);
  EXPECT_FALSE(s.isScheduled(once, scheduleSelector(&Counter::tick)));
  EXPECT_FALSE(s.isScheduled(limited, scheduleSelector(&Counter::tick)));
  EXPECT_TRUE(s.isScheduled(every, scheduleSelector(&Counter::tick)));
}

TEST_F(EngineTest, LongFrameCatchesUpShortIntervals) {
  RefPtr<Counter> c = new Counter();
  director->scheduler().schedule(c, scheduleSelector(&Counter::tick), 0.01f,
                                 Scheduler::kRepeatForever, 0, false);
  director->advance(1.0);
  EXPECT_NEAR(static_cast<double>(c->at.size()), 100.0, 1.0)
      << "a 0.01 s pump runs 100 times a second";
}

TEST_F(EngineTest, UnschedulingInsideCallbacksIsSafe) {
  Scheduler& s = director->scheduler();
  Probe* a = Probe::create();
  Probe* b = Probe::create();
  Probe* c = Probe::create();
  for (Probe* p : {a, b, c}) scene->addChild(p);
  // a cancels itself and b (scheduled after it, so b never runs); a also schedules c,
  // which must wait for the next pass.
  a->onTick = [&] {
    a->unschedule(scheduleSelector(&Probe::tick));
    b->unschedule(scheduleSelector(&Probe::tick));
    c->schedule(scheduleSelector(&Probe::tick), 0);
  };
  a->schedule(scheduleSelector(&Probe::tick), 0);
  b->schedule(scheduleSelector(&Probe::tick), 0);
  director->advance(Director::kFrameSeconds);
  EXPECT_EQ(a->ticks, 1);
  EXPECT_EQ(b->ticks, 0);
  EXPECT_EQ(c->ticks, 0) << "created during the pass: skipped by it";
  director->advance(Director::kFrameSeconds * 2);
  EXPECT_EQ(a->ticks, 1);
  EXPECT_EQ(c->ticks, 2);
  EXPECT_EQ(s.count(), 1u);
}

TEST_F(EngineTest, KeyedTimerRescheduledFromItsOwnCallbackRestarts) {
  Probe* p = Probe::create();
  scene->addChild(p);
  int runs = 0;
  std::function<void(float)> fn = [&](float) {
    if (++runs < 3) p->scheduleOnce(fn, "again", 0.1f);  // the one-shot is already gone
  };
  p->scheduleOnce(fn, "again", 0.1f);
  director->advance(1.0);
  EXPECT_EQ(runs, 3);
  EXPECT_FALSE(p->isScheduled("again"));
}

TEST_F(EngineTest, UpdateRunsEveryFrameWithTheFrameTime) {
  struct Ticker : Node {
    float total = 0;
    int frames = 0;
    void update(float dt) override {
      total += dt;
      ++frames;
    }
  };
  RefPtr<Ticker> t = new Ticker();
  scene->addChild(t);
  t->scheduleUpdate();
  director->advance(0.5);
  EXPECT_EQ(t->frames, 30);
  EXPECT_NEAR(t->total, 0.5, 1e-4);
  t->unscheduleUpdate();
  director->advance(0.5);
  EXPECT_EQ(t->frames, 30);
}

TEST_F(EngineTest, UpdatesScheduledDuringAPassJoinInPriorityOrderAfterIt) {
  Scheduler& s = director->scheduler();
  RefPtr<Object> a = new Object(), b = new Object(), c = new Object(), d = new Object();
  std::string order;
  auto note = [&](char ch) { return [&order, ch](float) { order += ch; }; };
  s.scheduleUpdate(a, 0, note('a'), false);
  s.scheduleUpdate(
      b, 5,
      [&](float) {
        order += 'b';
        if (order.size() > 2) return;
        // During the first pass: c before a (lower priority), d twice (the second replaces
        // the first), a unscheduled and scheduled again behind d's priority.
        s.scheduleUpdate(c, -1, note('c'), false);
        s.scheduleUpdate(d, 3, note('x'), false);
        s.scheduleUpdate(d, 3, note('d'), false);
        s.unscheduleUpdate(a);
        s.scheduleUpdate(a, 4, note('a'), false);
        EXPECT_EQ(s.count(), 4u);
      },
      false);
  director->advance(Director::kFrameSeconds);
  EXPECT_EQ(order, "ab") << "nothing scheduled during the pass runs in it";
  order.clear();
  director->advance(Director::kFrameSeconds);
  EXPECT_EQ(order, "cdab");
  EXPECT_EQ(s.count(), 4u);
}

TEST_F(EngineTest, UnscheduleAllFromACallbackStopsThePassSafely) {
  Scheduler& s = director->scheduler();
  int later = 0;
  {
    // The scheduler holds the only references: they are dropped once the pass is over.
    RefPtr<Object> a = new Object(), b = new Object();
    s.scheduleUpdate(
        a, 0, [&](float) { s.unscheduleAll(); }, false);
    s.schedule(
        b, [&](float) { ++later; }, "b", 0, Scheduler::kRepeatForever, 0, false);
  }
  director->advance(Director::kFrameSeconds * 3);
  EXPECT_EQ(later, 0);
  EXPECT_EQ(s.count(), 0u);
}
