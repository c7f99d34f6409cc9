// The server's table clock on a real event loop: a message pump sleeps while its queue is
// empty and runs again when something is queued for it; a real table on the clock plays a
// whole game of robot seats while sleeping between messages.
#include <gtest/gtest.h>

#include <asio.hpp>
#include <chrono>
#include <memory>

#include "server/room/AsioTableClock.h"
#include "table/AndroidUserItemSink.h"
#include "table/TableFrameSink.h"

namespace {

using namespace std::chrono_literals;

// Runs the loop until `done` holds or the time is over (the time only bounds a failure).
template <typename Pred>
bool RunUntil(asio::io_context& loop, Pred done, std::chrono::milliseconds limit = 5000ms) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done() && std::chrono::steady_clock::now() < end) {
    loop.restart();
    loop.run_for(2ms);
  }
  return done();
}

TEST(AsioTableClockTest, APumpSleepsOnAnEmptyQueueAndWakesForWhatIsQueued) {
  asio::io_context loop;
  room::AsioTableClock clock(loop);
  int queued = 0, runs = 0, idleRuns = 0;
  const auto pump = clock.SchedulePump(
      0.01f,
      [&](float) {
        ++runs;
        if (queued > 0) {
          --queued;  // one message a run
        } else {
          ++idleRuns;
        }
      },
      [&] { return queued == 0; });
  ASSERT_TRUE(RunUntil(loop, [&] { return clock.GetSleepingPumpCount() == 1; }));
  const int runsAsleep = runs;
  loop.restart();
  loop.run_for(50ms);  // five intervals: an asleep pump does not run
  EXPECT_EQ(runs, runsAsleep);

  queued = 3;
  clock.WakePump(pump);
  ASSERT_TRUE(RunUntil(loop, [&] { return queued == 0 && clock.GetSleepingPumpCount() == 1; }));
  EXPECT_EQ(runs, runsAsleep + 3);  // one run a message, and asleep again after the last
  EXPECT_LE(idleRuns, 1);           // at most the first run, before anything was queued

  // A wake of a pump that is awake, of a cancelled one, or of an unknown id changes nothing.
  clock.Cancel(pump);
  clock.WakePump(pump);
  clock.WakePump(12345);
  EXPECT_EQ(clock.GetTimerCount(), 0u);
}

TEST(AsioTableClockTest, OtherTimersRunOnTheirScheduleBesideASleepingPump) {
  asio::io_context loop;
  room::AsioTableClock clock(loop);
  clock.SchedulePump(
      0.01f, [](float) {}, [] { return true; });
  int repeats = 0, once = 0;
  clock.ScheduleRepeat(0.01f, [&](float) { ++repeats; });
  clock.ScheduleOnce(0.02f, [&](float) { ++once; });
  EXPECT_TRUE(RunUntil(loop, [&] { return repeats >= 5 && once == 1; }));
  EXPECT_EQ(once, 1);
  EXPECT_EQ(clock.GetSleepingPumpCount(), 1u);
}

// Three robot seats at a table on the clock: every message wakes its receiver's pump, so the
// game goes to its end, and the pumps sleep between the steps.
class CountingSeat final : public ITableSeat {
 public:
  explicit CountingSeat(CAndroidUserItemSink& robot) : m_Robot(robot) {}
  bool OnReceiveMessage(WORD wSubCmdID, const void* pData, WORD wDataSize) override {
    if (wSubCmdID == SUB_S_GAME_END) ++ends;
    return m_Robot.OnReceiveMessage(wSubCmdID, pData, wDataSize);
  }
  int ends = 0;

 private:
  CAndroidUserItemSink& m_Robot;
};

TEST(AsioTableClockTest, RobotSeatsPlayAWholeGameAtATableOnTheClock) {
  asio::io_context loop;
  room::AsioTableClock clock(loop, 50);  // fifty times faster: the robots' pauses shrink
  std::unique_ptr<CTableFrameSink> table = CTableFrameSink::create(&clock);
  std::unique_ptr<CAndroidUserItemSink> robots[3];
  std::unique_ptr<CountingSeat> seats[3];
  for (WORD c = 0; c < 3; ++c) {
    robots[c] = CAndroidUserItemSink::create(&clock);
    robots[c]->SetMeChairID(c);
    robots[c]->SetTableFrameSink(table.get());
    seats[c] = std::make_unique<CountingSeat>(*robots[c]);
  }
  table->SetGameClient(seats[0].get());
  table->SetGameAndroid(seats[1].get(), seats[2].get());
  table->OnEventGameStart();
  bool sawAllAsleep = false;
  EXPECT_TRUE(RunUntil(
      loop,
      [&] {
        sawAllAsleep = sawAllAsleep || clock.GetSleepingPumpCount() == 4;
        return seats[0]->ends == 1 && seats[1]->ends == 1 && seats[2]->ends == 1;
      },
      30000ms));
  EXPECT_TRUE(sawAllAsleep);
  const CMD_S_GameEnd& end = table->GetLastGameEnd();
  EXPECT_EQ(end.lScore[0] + end.lScore[1] + end.lScore[2], 0);
  EXPECT_TRUE(end.cbCardCount[0] == 0 || end.cbCardCount[1] == 0 || end.cbCardCount[2] == 0);
  table->SetGameClient(nullptr);
  table->SetGameAndroid(nullptr, nullptr);
}

}  // namespace
