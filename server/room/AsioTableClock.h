// The table clock of a room server: the tables' pumps and the robots' pauses on Asio timers
// of the server's event loop. Every callback runs on the loop's thread. A speed above 1 runs
// the tables' time faster than the wall clock (the robots' pauses shrink with it), for tests
// and load runs; the callbacks are still told the seconds they stand for.
//
// A message pump sleeps while its queue is empty: its timer is not armed again after a run
// that leaves the queue empty, and WakePump (the table or seat queued a message) runs it at
// once, then on its interval until the queue is empty again. A room of idle tables costs no
// wakeups, and a request does not wait for the next tick of its table's pump.
#pragma once

#include <asio.hpp>
#include <chrono>
#include <map>
#include <memory>

#include "table/TableClock.h"

namespace room {

class AsioTableClock final : public ITableClock {
 public:
  explicit AsioTableClock(asio::io_context& loop, double speed = 1)
      : m_Loop(loop), m_dSpeed(speed > 0 ? speed : 1) {}
  ~AsioTableClock();
  AsioTableClock(const AsioTableClock&) = delete;
  AsioTableClock& operator=(const AsioTableClock&) = delete;

  TimerID ScheduleRepeat(float fInterval, Callback fn) override;
  TimerID ScheduleOnce(float fDelay, Callback fn) override;
  TimerID SchedulePump(float fInterval, Callback fn, IdleTest fnIdle) override;
  void WakePump(TimerID nTimerID) override;
  void Cancel(TimerID nTimerID) override;

  std::size_t GetTimerCount() const { return m_Timers.size(); }
  // Pumps asleep on an empty queue.
  std::size_t GetSleepingPumpCount() const;

 private:
  struct Entry {
    explicit Entry(asio::io_context& loop) : timer(loop) {}
    asio::steady_timer timer;
    Callback fn;
    IdleTest fnIdle;  // pumps only
    float fInterval = 0;
    bool bOnce = false;
    bool bCancelled = false;
    bool bAsleep = false;  // a pump whose timer is not armed
  };
  TimerID Add(float fSeconds, bool bOnce, Callback fn, IdleTest fnIdle = {});
  void Arm(TimerID nTimerID, const std::shared_ptr<Entry>& entry);

  std::chrono::steady_clock::duration Real(float fSeconds) const;

  asio::io_context& m_Loop;
  double m_dSpeed;
  std::map<TimerID, std::shared_ptr<Entry>> m_Timers;
  TimerID m_nNextID = 1;
};

}  // namespace room
