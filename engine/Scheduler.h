// Timers: per-frame updates, interval callbacks (repeat count, first delay) and one-shots.
//
// Safe against callbacks that change the timer list: unscheduling only marks an entry
// (it never runs again, also later in the same pass), a pass skips entries created
// during itself, and the target is held by a reference while its callback runs. A pass
// walks the lists themselves: entries unscheduled during it leave them after it, and
// per-frame updates scheduled during it join their list after it.
#pragma once

#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Object.h"

namespace engine {

class Scheduler {
 public:
  // repeat = how many times a timer fires after its first run; kRepeatForever = no end.
  static constexpr unsigned kRepeatForever = UINT_MAX;

  Scheduler() = default;
  ~Scheduler();
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  // ---- Scheduling ----
  // Every frame, before the timers; lower priority first. One update per target.
  void scheduleUpdate(Object* target, int priority, std::function<void(float)> fn, bool paused);
  // Interval timer on a member function; interval 0 = every frame. The first run comes
  // after `delay` seconds when delay > 0, else after one interval. Scheduling an existing
  // (target, selector) again restarts it with the new values.
  void schedule(Object* target, SEL_SCHEDULE sel, float interval, unsigned repeat, float delay,
                bool paused);
  // The same keyed by a name instead of a member function.
  void schedule(Object* target, std::function<void(float)> fn, const std::string& key,
                float interval, unsigned repeat, float delay, bool paused);
  void scheduleOnce(Object* target, SEL_SCHEDULE sel, float delay, bool paused) {
    schedule(target, sel, 0, 0, delay, paused);
  }

  // ---- Unscheduling (safe from inside any callback) ----
  void unschedule(Object* target, SEL_SCHEDULE sel);
  void unschedule(Object* target, const std::string& key);
  void unscheduleUpdate(Object* target);
  void unscheduleAllForTarget(Object* target);
  void unscheduleAll();

  // ---- Queries and pausing ----
  bool isScheduled(Object* target, SEL_SCHEDULE sel) const;
  bool isScheduled(Object* target, const std::string& key) const;
  void pauseTarget(Object* target);
  void resumeTarget(Object* target);
  size_t count() const {  // live entries
    return updates_.size() + timers_.size() + addedUpdates_.size() - removedInPass_;
  }

  // Runs one frame of dt seconds.
  void update(float dt);

 private:
  struct Entry;
  using EntryPtr = std::shared_ptr<Entry>;
  EntryPtr find(Object* target, SEL_SCHEDULE sel, const std::string* key) const;
  void add(EntryPtr e);
  void remove(const EntryPtr& e);
  bool fire(Entry& e, float dt);
  void insertUpdate(EntryPtr e);
  // After a pass: the unscheduled entries leave, the updates scheduled during it join.
  void settle();

  std::vector<EntryPtr> updates_;       // sorted by priority, stable
  std::vector<EntryPtr> timers_;        // in order of scheduling
  std::vector<EntryPtr> addedUpdates_;  // scheduled during the running pass, in order
  size_t removedInPass_ = 0;            // marked entries still in the lists
  int running_ = 0;                     // passes running (a callback may run another)
  uint64_t pass_ = 0;
};

}  // namespace engine
