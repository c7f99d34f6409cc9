// The table and three robot seats on the virtual clock, with no engine in the program: the
// pumps' rhythm, the robots' pauses, one message per pump run, and cancelled timers. Every
// object gets its own observing clock; all of them forward to one CVirtualTableClock, which
// keeps the order of the callbacks of all objects.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "table/Table.h"

namespace {

constexpr double kFrame = CVirtualTableClock::kFrameSeconds;

// The shared clock and one sequence number for every event, so that events of one frame
// stay ordered.
struct Timeline {
  CVirtualTableClock clock;
  std::uint64_t seq = 0;
  int depth = 0;  // inside a callback
  // The frame that runs (inside a callback), else the number of frames run so far.
  std::uint64_t Frame() const { return clock.GetFrameCount() + (depth > 0 ? 1 : 0); }
};

struct CallbackRun {
  std::uint64_t seq, frame;
  bool changed;  // the observed state differs after the run
};

// One callback an object scheduled, with what became of it.
struct Scheduled {
  ITableClock::TimerID id = ITableClock::kNoTimer;
  bool once = false;
  float seconds = 0;
  std::uint64_t seq = 0, frame = 0;
  std::vector<CallbackRun> runs;
  bool cancelled = false;
  std::uint64_t cancelSeq = 0;
};

// An ITableClock that forwards to the shared clock and notes every call and run. The
// optional state function is read before and after each run.
class ObservedClock final : public ITableClock {
 public:
  explicit ObservedClock(Timeline& line) : m_line(line) {}

  TimerID ScheduleRepeat(float fInterval, Callback fn) override {
    return Add(false, fInterval, std::move(fn));
  }
  TimerID ScheduleOnce(float fDelay, Callback fn) override {
    return Add(true, fDelay, std::move(fn));
  }
  void Cancel(TimerID id) override {
    auto it = m_byId.find(id);
    // Only a callback still waiting counts as cancelled (a finished one-shot is cancelled
    // again from inside its own run).
    if (it != m_byId.end() && m_line.clock.IsScheduled(id)) {
      it->second->cancelled = true;
      it->second->cancelSeq = ++m_line.seq;
    }
    m_line.clock.Cancel(id);
  }

  std::deque<Scheduled> timers;  // in the order of scheduling
  std::function<std::uint64_t()> state;

 private:
  TimerID Add(bool once, float seconds, Callback fn) {
    Scheduled& s = timers.emplace_back();
    s.once = once;
    s.seconds = seconds;
    s.seq = ++m_line.seq;
    s.frame = m_line.Frame();
    Callback run = [this, &s, fn = std::move(fn)](float dt) {
      const std::uint64_t before = state ? state() : 0;
      const std::uint64_t seq = ++m_line.seq;
      m_line.depth++;
      fn(dt);
      m_line.depth--;
      s.runs.push_back({seq, m_line.clock.GetFrameCount() + 1, state && state() != before});
    };
    s.id = once ? m_line.clock.ScheduleOnce(seconds, std::move(run))
                : m_line.clock.ScheduleRepeat(seconds, std::move(run));
    m_byId[s.id] = &s;
    return s.id;
  }

  Timeline& m_line;
  std::map<TimerID, Scheduled*> m_byId;
};

// One table message as it reached a robot.
struct Delivery {
  WORD chair, sub, current;  // current: the deal's first bidder
  std::uint64_t seq, frame;
  INT_PTR queued;  // the robot's queue count with this message in it
};

// Forwards the table's messages to a robot and notes when they arrived.
class TimedSeat final : public ITableSeat {
 public:
  void Bind(WORD chair, CAndroidUserItemSink* robot, Timeline* line, std::vector<Delivery>* log) {
    m_chair = chair;
    m_robot = robot;
    m_line = line;
    m_log = log;
  }
  bool OnReceiveMessage(WORD sub, const void* data, WORD size) override {
    const bool ok = m_robot->OnReceiveMessage(sub, data, size);
    WORD current = INVALID_CHAIR;
    if (sub == SUB_S_DEAL && size == sizeof(CMD_S_Deal))
      current = static_cast<const CMD_S_Deal*>(data)->wCurrentUser;
    m_log->push_back(
        {m_chair, sub, current, ++m_line->seq, m_line->Frame(), m_robot->GetQueueCount()});
    return ok;
  }

 private:
  WORD m_chair = 0;
  CAndroidUserItemSink* m_robot = nullptr;
  Timeline* m_line = nullptr;
  std::vector<Delivery>* m_log = nullptr;
};

class ClockedGame : public ::testing::Test {
 protected:
  void SetUp() override {
    table = CTableFrameSink::create(&tableClock);
    table->SetSeedWithTime(false);
    table->SetOpenDealToChair0(true);  // a robot sits at chair 0
    for (WORD i = 0; i < GAME_PLAYER; i++) {
      robotClock[i] = std::make_unique<ObservedClock>(line);
      robot[i] = CAndroidUserItemSink::create(robotClock[i].get());
      robot[i]->SetMeChairID(i);
      robot[i]->SetTableFrameSink(table.get());
      seat[i].Bind(i, robot[i].get(), &line, &deliveries);
    }
    table->SetGameClient(&seat[0]);
    table->SetGameAndroid(&seat[1], &seat[2]);
    // What a request changes at the table.
    tableClock.state = [this] {
      const std::uint64_t values[] = {
          table->GetGameStatus(),    table->GetCurrentUser(),  table->GetTopBid(),
          table->GetStandingCount(), table->GetGameEndCount(), table->GetRedealCount(),
          table->GetHandCount(0),    table->GetHandCount(1),   table->GetHandCount(2)};
      std::uint64_t h = 0;
      for (std::uint64_t v : values) h = h * 1000003u + v;
      return h;
    };
  }
  void TearDown() override {
    table->SetGameClient(nullptr);
    table->SetGameAndroid(nullptr, nullptr);
    for (auto& r : robot) r.reset();
    table.reset();
  }

  // Frames until the game that is running ended and every queue is empty; false at the limit.
  bool RunToGameEnd(unsigned endsBefore, double limit = 600) {
    for (double t = 0; t < limit; t += kFrame) {
      line.clock.Advance(kFrame);
      bool idle = table->GetQueueCount() == 0;
      for (auto& r : robot) idle = idle && r->GetQueueCount() == 0;
      if (table->GetGameEndCount() > endsBefore && idle) return true;
    }
    return false;
  }

  // The pump of an object: the first callback it scheduled.
  static const Scheduled& Pump(const ObservedClock& c) { return c.timers.front(); }

  // The run of `pump` that handles a message queued at `seq` as number `queued` in line.
  static const CallbackRun* HandlingRun(const Scheduled& pump, std::uint64_t seq, INT_PTR queued) {
    INT_PTR n = 0;
    for (const CallbackRun& r : pump.runs)
      if (r.seq > seq && ++n == queued) return &r;
    return nullptr;
  }

  // Checks the whole timeline of what ran so far.
  void CheckTimeline() {
    const std::uint64_t frames = line.clock.GetFrameCount();
    // 1. Each pump runs at its interval: after f frames it has run as often as its interval
    //    fits into f frames (the odd run of slack either way).
    struct PumpCase {
      const char* what;
      const Scheduled* pump;
      double interval;
    };
    std::vector<PumpCase> pumps = {{"table", &Pump(tableClock), CTableFrameSink::kPumpSeconds}};
    for (auto& c : robotClock)
      pumps.push_back({"robot", &Pump(*c), CAndroidUserItemSink::kPumpSeconds});
    for (const PumpCase& p : pumps) {
      SCOPED_TRACE(p.what);
      ASSERT_FALSE(p.pump->once);
      EXPECT_FLOAT_EQ(p.pump->seconds, static_cast<float>(p.interval));
      size_t n = 0;
      for (std::uint64_t f = 1; f <= frames; f++) {
        while (n < p.pump->runs.size() && p.pump->runs[n].frame <= f) n++;
        const double due = static_cast<double>(f) * kFrame / p.interval;
        ASSERT_LE(std::fabs(static_cast<double>(n) - due), 1.0) << "frame " << f;
      }
    }

    // 2. A deal naming a robot reaches it on its pump run (the next one when its queue was
    //    empty); that run starts the bid timer of 6..8 s, which fires that much later unless
    //    it was cancelled.
    unsigned dealsNamingARobot = 0;
    for (const Delivery& d : deliveries) {
      if (d.sub != SUB_S_DEAL || d.current != d.chair) continue;
      dealsNamingARobot++;
      const CallbackRun* handled = HandlingRun(Pump(*robotClock[d.chair]), d.seq, d.queued);
      if (handled == nullptr) continue;  // not read yet
      SCOPED_TRACE(testing::Message() << "deal to chair " << d.chair << " at frame " << d.frame);
      EXPECT_LE((handled->frame - d.frame) * kFrame,
                d.queued * CAndroidUserItemSink::kPumpSeconds + kFrame);
      const Scheduled* bid = nullptr;
      for (const Scheduled& s : robotClock[d.chair]->timers)
        if (s.once && s.seq > handled->seq) {
          bid = &s;
          break;
        }
      ASSERT_NE(bid, nullptr);
      EXPECT_EQ(bid->frame, handled->frame);
      EXPECT_TRUE(bid->seconds == 6 || bid->seconds == 7 || bid->seconds == 8) << bid->seconds;
      if (bid->cancelled) continue;
      ASSERT_EQ(bid->runs.size(), 1u);
      const double waited = (bid->runs[0].frame - bid->frame) * kFrame;
      EXPECT_GE(waited, bid->seconds - 1e-3);
      EXPECT_LE(waited, bid->seconds + kFrame);
    }
    EXPECT_GT(dealsNamingARobot, 0u);

    // 3. Every robot timer that ran sent its request; the table applied it on its next pump
    //    run, in the next frame. A one-shot runs at most once, and never after a cancel.
    const Scheduled& tablePump = Pump(tableClock);
    unsigned requests = 0;
    for (auto& c : robotClock) {
      for (const Scheduled& s : c->timers) {
        if (!s.once) continue;
        EXPECT_LE(s.runs.size(), 1u);
        if (s.cancelled) {
          for (const CallbackRun& r : s.runs)
            EXPECT_LT(r.seq, s.cancelSeq) << "a cancelled timer ran";
        }
        if (s.runs.empty()) continue;
        const CallbackRun* applied = HandlingRun(tablePump, s.runs[0].seq, 1);
        if (applied == nullptr) continue;
        requests++;
        EXPECT_EQ(applied->frame, s.runs[0].frame + 1);
        EXPECT_TRUE(applied->changed) << "timer of " << s.seconds << " s at frame " << s.frame;
      }
    }
    EXPECT_GT(requests, 10u);
    EXPECT_EQ(table->GetRefusedCount(), 0u);
  }

  Timeline line;  // outlives every object below
  ObservedClock tableClock{line};
  std::unique_ptr<ObservedClock> robotClock[GAME_PLAYER];
  std::unique_ptr<CTableFrameSink> table;
  std::unique_ptr<CAndroidUserItemSink> robot[GAME_PLAYER];
  TimedSeat seat[GAME_PLAYER];
  std::vector<Delivery> deliveries;
};

}  // namespace

TEST_F(ClockedGame, WholeSeededGamesRunOnThePumpsAndTimersOfTheVirtualClock) {
  for (long seed : {1L, 5L, 77L}) {
    SCOPED_TRACE(seed);
    table->GetRandom().Seed(seed);
    const unsigned ends = table->GetGameEndCount();
    ASSERT_TRUE(table->OnReceiveMessage(0, SUB_C_START, nullptr, 0));
    ASSERT_TRUE(RunToGameEnd(ends));
    EXPECT_TRUE(IsValidChair(table->GetLandlord()));
    for (auto& r : robot) EXPECT_EQ(r->GetRunningTimer(), CAndroidUserItemSink::IDI_NONE);
    // Only the four pumps are left on the clock.
    EXPECT_EQ(line.clock.GetTimerCount(), 4u);
    CheckTimeline();
  }
}

TEST_F(ClockedGame, ANewDealCancelsTheRunningBidTimerWhichThenNeverFires) {
  table->GetRandom().Seed(3);
  ASSERT_TRUE(table->OnReceiveMessage(0, SUB_C_START, nullptr, 0));
  // Until the first bidder read the deal and its bid timer runs.
  WORD bidder = INVALID_CHAIR;
  for (int f = 0; f < 60 && bidder == INVALID_CHAIR; f++) {
    line.clock.Advance(kFrame);
    for (WORD i = 0; i < GAME_PLAYER; i++)
      if (robot[i]->GetRunningTimer() == CAndroidUserItemSink::IDI_BID) bidder = i;
  }
  ASSERT_NE(bidder, INVALID_CHAIR);
  const Scheduled& pending = robotClock[bidder]->timers.back();
  ASSERT_TRUE(pending.once);
  ASSERT_TRUE(pending.runs.empty());

  // Chair 0 starts again before the bid: the new deal stops the timer when the robot reads it.
  ASSERT_TRUE(table->OnReceiveMessage(0, SUB_C_START, nullptr, 0));
  ASSERT_TRUE(RunToGameEnd(0));
  EXPECT_TRUE(pending.cancelled);
  EXPECT_TRUE(pending.runs.empty());
  EXPECT_EQ(line.clock.GetTimerCount(), 4u);
  CheckTimeline();
}

TEST(VirtualTableClock, CallbacksMayScheduleAndCancelWhileTheClockRuns) {
  CVirtualTableClock clock;
  std::vector<std::pair<char, std::uint64_t>> ran;  // callback, frame
  auto note = [&](char c) { ran.push_back({c, clock.GetFrameCount() + 1}); };
  ITableClock::TimerID later = ITableClock::kNoTimer, self = ITableClock::kNoTimer;
  // a: every frame; in frame 1 it schedules b (due at once), in frame 3 it cancels c.
  clock.ScheduleRepeat(0, [&](float) {
    note('a');
    if (clock.GetFrameCount() == 0) clock.ScheduleOnce(0, [&](float) { note('b'); });
    if (clock.GetFrameCount() == 2) clock.Cancel(later);
  });
  // c: every frame, behind a; d: one-shot after two frames that cancels itself as it runs.
  later = clock.ScheduleRepeat(static_cast<float>(kFrame), [&](float) { note('c'); });
  self = clock.ScheduleOnce(static_cast<float>(2 * kFrame), [&](float) {
    note('d');
    clock.Cancel(self);
  });
  clock.Advance(4 * kFrame + 1e-6);
  const std::vector<std::pair<char, std::uint64_t>> expected = {
      {'a', 1}, {'c', 1},  // b was scheduled during frame 1: not in it
      {'a', 2}, {'c', 2}, {'d', 2}, {'b', 2}, {'a', 3},  // a cancelled c before c's turn in frame 3
      {'a', 4},
  };
  EXPECT_EQ(ran, expected);
  EXPECT_EQ(clock.GetFrameCount(), 4u);
  EXPECT_EQ(clock.GetTimerCount(), 1u);  // a
  EXPECT_FALSE(clock.IsScheduled(later));
  EXPECT_FALSE(clock.IsScheduled(self));
}

// ---- Idle pumps ---------------------------------------------------------------------------

// Forwards to a clock, hiding which repeating callbacks are pumps: every frame is stepped.
class SteppingClock final : public ITableClock {
 public:
  explicit SteppingClock(CVirtualTableClock& clock) : m_clock(clock) {}
  TimerID ScheduleRepeat(float fInterval, Callback fn) override {
    return m_clock.ScheduleRepeat(fInterval, std::move(fn));
  }
  TimerID ScheduleOnce(float fDelay, Callback fn) override {
    return m_clock.ScheduleOnce(fDelay, std::move(fn));
  }
  void Cancel(TimerID id) override { m_clock.Cancel(id); }

 private:
  CVirtualTableClock& m_clock;
};

// Two pumps passing numbers to each other with pauses between, as the table and a robot do.
// Everything observable goes to the log: which callback ran in which frame with which
// argument (its bits), and the clock's own figures at the end.
struct PumpScene {
  CVirtualTableClock clock;
  SteppingClock stepping{clock};
  std::deque<int> queue[2];
  std::vector<std::uint64_t> log;
  int pumpCalls = 0;

  void Note(std::uint64_t who, float dt) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &dt, sizeof bits);
    log.push_back((clock.GetFrameCount() + 1) << 40 | who << 32 | bits);
  }
  void Start(bool hidePumps) {
    ITableClock& c = hidePumps ? static_cast<ITableClock&>(stepping) : clock;
    const float interval[2] = {0.01f, 0.1f};
    for (int p = 0; p < 2; p++) {
      auto run = [this, p](float dt) {
        pumpCalls++;
        if (queue[p].empty()) return;
        const int n = queue[p].front();
        queue[p].pop_front();
        Note(static_cast<std::uint64_t>(p), dt);
        if (n <= 0) return;
        // A pause as a robot thinks, then the next number to the other pump.
        const float pause = 0.35f + 0.13f * static_cast<float>(n % 5);
        clock.ScheduleOnce(pause, [this, p, n](float d) {
          Note(2, d);
          queue[1 - p].push_back(n - 1);
        });
      };
      c.SchedulePump(interval[p], run, [this, p] { return queue[p].empty(); });
    }
    queue[0].push_back(9);
  }
  void Finish() {
    log.push_back(clock.GetFrameCount());
    double elapsed = clock.GetElapsedSeconds();
    std::uint64_t bits = 0;
    std::memcpy(&bits, &elapsed, sizeof bits);
    log.push_back(bits);
  }
};

TEST(VirtualTableClock, PassingOverIdlePumpsChangesNothingButTheirCalls) {
  // Every frame stepped, the pumps called even when idle: the reference.
  PumpScene reference;
  reference.Start(true);
  for (int f = 0; f < 600; f++) reference.clock.StepFrame(static_cast<float>(kFrame));
  reference.Finish();
  ASSERT_GT(reference.log.size(), 20u);

  // Advanced in steps of several sizes, with the pumps known as pumps.
  for (double step : {kFrame, 0.25, 3.7, 10.0}) {
    SCOPED_TRACE(step);
    PumpScene scene;
    scene.Start(false);
    for (int n = 0; n < 1000 && scene.clock.GetFrameCount() < 600; n++) {
      const double left = static_cast<double>(600 - scene.clock.GetFrameCount()) * kFrame;
      scene.clock.Advance(std::min(step, left - kFrame / 2));
    }
    scene.Finish();
    EXPECT_EQ(scene.log, reference.log);
    EXPECT_LT(scene.pumpCalls, reference.pumpCalls / 4) << "idle frames were stepped";
  }

  // Hidden pumps through Advance: stepped like the reference.
  PumpScene hidden;
  hidden.Start(true);
  hidden.clock.Advance(600 * kFrame + kFrame / 2);
  hidden.Finish();
  EXPECT_EQ(hidden.log, reference.log);
  EXPECT_EQ(hidden.pumpCalls, reference.pumpCalls);
}

// Robot decisions with the frame each was taken in.
class FrameDecisions final : public IRobotDecisionObserver {
 public:
  explicit FrameDecisions(const CVirtualTableClock& clock) : m_clock(clock) {}
  void OnRobotDecision(const tagRobotDecision& d) override {
    std::vector<std::uint64_t> entry = {m_clock.GetFrameCount(), d.wChairID, d.cbKind, d.cbBid,
                                        d.cbCardCount};
    entry.insert(entry.end(), d.cbCardData, d.cbCardData + d.cbCardCount);
    log.push_back(entry);
  }
  std::vector<std::vector<std::uint64_t>> log;

 private:
  const CVirtualTableClock& m_clock;
};

TEST(VirtualTableClock, GamesPlayTheSameWhenIdleFramesArePassedOver) {
  // The same three games, once on the clock itself, once through a clock that steps them all.
  auto play = [](bool stepEveryFrame) {
    CVirtualTableClock clock;
    SteppingClock stepping(clock);
    ITableClock* c = stepEveryFrame ? static_cast<ITableClock*>(&stepping) : &clock;
    FrameDecisions decisions(clock);
    CRandom48 random;
    std::vector<std::uint64_t> ends;
    {
      std::unique_ptr<CTableFrameSink> table = CTableFrameSink::create(c);
      table->SetRandom(random);
      table->SetSeedWithTime(false);
      table->SetOpenDealToChair0(true);
      std::unique_ptr<CAndroidUserItemSink> robot[GAME_PLAYER];
      for (WORD i = 0; i < GAME_PLAYER; i++) {
        robot[i] = CAndroidUserItemSink::create(c);
        robot[i]->SetMeChairID(i);
        robot[i]->SetTableFrameSink(table.get());
        robot[i]->SetRandom(random);
        robot[i]->SetDecisionObserver(&decisions);
      }
      table->SetGameClient(robot[0].get());
      table->SetGameAndroid(robot[1].get(), robot[2].get());
      for (long game = 0; game < 3; game++) {
        random.Seed(1000 + game);
        const unsigned before = table->GetGameEndCount();
        table->OnReceiveMessage(0, SUB_C_START, nullptr, 0);
        for (int n = 0; n < 4000 && table->GetGameEndCount() == before; n++) clock.Advance(0.25);
        ends.push_back(clock.GetFrameCount());
        const CMD_S_GameEnd& end = table->GetLastGameEnd();
        for (WORD i = 0; i < GAME_PLAYER; i++)
          ends.push_back(static_cast<std::uint64_t>(end.lScore[i]));
      }
    }
    return std::make_pair(decisions.log, ends);
  };
  const auto passed = play(false), stepped = play(true);
  ASSERT_GT(stepped.first.size(), 30u);
  EXPECT_EQ(passed.first, stepped.first);
  EXPECT_EQ(passed.second, stepped.second);
}
