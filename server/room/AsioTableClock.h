// The table clock of a room server: the tables' pumps and the robots' pauses on Asio timers
// of the server's event loop. Every callback runs on the loop's thread. A speed above 1 runs
// the tables' time faster than the wall clock (the robots' pauses shrink with it), for tests
// and load runs; the callbacks are still told the seconds they stand for.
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
  void Cancel(TimerID nTimerID) override;

  std::size_t GetTimerCount() const { return m_Timers.size(); }

 private:
  struct Entry {
    explicit Entry(asio::io_context& loop) : timer(loop) {}
    asio::steady_timer timer;
    Callback fn;
    float fInterval = 0;
    bool bOnce = false;
    bool bCancelled = false;
  };
  TimerID Add(float fSeconds, bool bOnce, Callback fn);
  void Arm(TimerID nTimerID, const std::shared_ptr<Entry>& entry);

  std::chrono::steady_clock::duration Real(float fSeconds) const;

  asio::io_context& m_Loop;
  double m_dSpeed;
  std::map<TimerID, std::shared_ptr<Entry>> m_Timers;
  TimerID m_nNextID = 1;
};

}  // namespace room
