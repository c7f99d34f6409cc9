// The time the in-process table and its robot seats run on.
//
// Neither the table nor a robot knows where its time comes from. Each one is handed an
// ITableClock and asks it for a repeating callback (its message pump) and, for a robot, one
// one-shot callback at a time (the pause before a bid, a play or a pass). The offline game
// hands them a clock on the engine scheduler of an invisible layer (client/TableLayer.h), so
// they run with the frames of the scene; self-play, the tests and a server hand them a
// CVirtualTableClock, which needs no engine at all.
//
// Lifetime rule. A table object cancels its callbacks when it is destroyed or given another
// clock, so the clock must outlive every object that uses it; a clock never calls into an
// object that was destroyed.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <utility>
#include <vector>

class ITableClock {
 public:
  // Names one scheduled callback; never reused by the same clock. 0 is no timer.
  using TimerID = std::uint64_t;
  static constexpr TimerID kNoTimer = 0;
  // Called with the seconds its interval (or delay) stands for.
  using Callback = std::function<void(float)>;

  // Calls fn every fInterval seconds from now on, until cancelled (0: once a frame).
  virtual TimerID ScheduleRepeat(float fInterval, Callback fn) = 0;
  // Calls fn once, fDelay seconds from now, unless cancelled before.
  virtual TimerID ScheduleOnce(float fDelay, Callback fn) = 0;
  // True while a pump has nothing to do (its queue is empty).
  using IdleTest = std::function<bool()>;
  // ScheduleRepeat for a message pump whose callback does nothing while fnIdle() is true.
  // A clock may pass over the runs of idle pumps in frames where no other callback runs:
  // nothing could fill their queues there, so the game goes on exactly as if they had run.
  virtual TimerID SchedulePump(float fInterval, Callback fn, IdleTest fnIdle) {
    (void)fnIdle;
    return ScheduleRepeat(fInterval, std::move(fn));
  }
  // Something was queued for the pump nTimerID: a clock that lets idle pumps sleep runs it
  // again (the server's clock). Clocks that run every pump on its schedule ignore it.
  virtual void WakePump(TimerID nTimerID) { (void)nTimerID; }
  // The callback never runs again, also later in the frame that is running. Safe from
  // inside any callback, its own included; an id that finished or is unknown is ignored.
  virtual void Cancel(TimerID nTimerID) = 0;

 protected:
  ~ITableClock() = default;
};

// A clock of virtual time, advanced by its owner: Advance(seconds) runs every whole frame
// of 1/60 s that fits into the time so far, and each frame serves the due callbacks exactly
// as the engine's scheduler serves the same timers in its frames, so a game replays the same
// with either clock:
//   - callbacks are visited in the order they were scheduled; one scheduled during a frame
//     first runs in the next frame;
//   - each adds the frame's time to its elapsed time (float) and runs while that reaches
//     its due time (delay, then interval, 1e-5 s of slack), carrying the remainder over: a
//     repeating callback runs up to 16 times in one frame to catch up, one of interval 0
//     once a frame;
//   - a one-shot callback is finished before it runs.
// Advance passes over the frames in which only idle pumps would run without calling them
// (their timing moves on as if they had run); StepFrame always calls every due callback.
class CVirtualTableClock final : public ITableClock {
 public:
  static constexpr double kFrameSeconds = 1.0 / 60.0;

  CVirtualTableClock() = default;
  CVirtualTableClock(const CVirtualTableClock&) = delete;
  CVirtualTableClock& operator=(const CVirtualTableClock&) = delete;

  TimerID ScheduleRepeat(float fInterval, Callback fn) override;
  TimerID ScheduleOnce(float fDelay, Callback fn) override;
  TimerID SchedulePump(float fInterval, Callback fn, IdleTest fnIdle) override;
  void Cancel(TimerID nTimerID) override;

  // Runs every whole frame that fits into the time advanced so far (not from a callback).
  void Advance(double dSeconds);
  // Runs one frame of fSeconds.
  void StepFrame(float fSeconds);

  double GetElapsedSeconds() const { return m_dElapsed; }  // sum of the frame times
  std::uint64_t GetFrameCount() const { return m_nFrames; }
  // Callbacks still scheduled.
  std::size_t GetTimerCount() const { return m_nLive; }
  bool IsScheduled(TimerID nTimerID) const;

 private:
  struct tagTimer {
    TimerID nTimerID;
    Callback fn;
    IdleTest fnIdle;  // pumps only
    float fInterval, fDelay, fElapsed;
    unsigned nRuns;
    bool bOnce, bRemoved;
  };
  TimerID Add(float fInterval, float fDelay, bool bOnce, Callback fn, IdleTest fnIdle = {});
  // Whether every pump is idle.
  bool PumpsIdle() const;
  // Runs the pending whole frames in which only pumps are due, without calling them, up to
  // the first frame in which another callback is due.
  void PassFrames(float fSeconds);
  // The index of the id's live entry; the entry count when there is none.
  std::size_t IndexOf(TimerID nTimerID) const;
  void Remove(tagTimer& Timer);
  void Compact();

  // In the order of scheduling. A deque, so a callback that schedules another does not move
  // the one that runs; cancelled entries only leave between frames.
  std::deque<tagTimer> m_Timers;
  // PassFrames' view of the entries, kept for their capacity.
  struct tagPassing {
    float* pElapsed;
    float fDue;
  };
  std::vector<tagTimer*> m_PassPumps;
  std::vector<tagPassing> m_PassOthers;
  std::size_t m_nLive = 0;
  std::size_t m_nRemoved = 0;
  TimerID m_nNextID = 1;
  bool m_bInFrame = false;
  double m_dPending = 0;
  double m_dElapsed = 0;
  std::uint64_t m_nFrames = 0;
};
