#include "engine/Scheduler.h"

#include <algorithm>

namespace engine {
namespace {
constexpr float kEpsilon = 1e-5f;
constexpr int kMaxCatchUp = 16;  // runs of one timer in a single frame
}  // namespace

struct Scheduler::Entry {
  RefPtr<Object> target;
  bool isUpdate = false;
  SEL_SCHEDULE sel = nullptr;
  std::string key;
  std::function<void(float)> fn;
  int priority = 0;
  float interval = 0, delay = 0, elapsed = 0;
  unsigned repeat = 0, runs = 0;
  bool paused = false, removed = false;
  uint64_t pass = 0;
};

Scheduler::~Scheduler() { unscheduleAll(); }

Scheduler::EntryPtr Scheduler::find(Object* target, SEL_SCHEDULE sel,
                                    const std::string* key) const {
  for (const EntryPtr& e : timers_) {
    if (e->removed || e->target.get() != target) continue;
    if (key ? (!e->sel && e->key == *key) : (e->sel && e->sel == sel)) return e;
  }
  return nullptr;
}

void Scheduler::insertUpdate(EntryPtr e) {
  auto at = std::upper_bound(updates_.begin(), updates_.end(), e->priority,
                             [](int p, const EntryPtr& x) { return p < x->priority; });
  updates_.insert(at, std::move(e));
}

void Scheduler::add(EntryPtr e) {
  e->pass = pass_;
  if (!e->isUpdate) {
    timers_.push_back(std::move(e));  // a running pass stops before the entries it did not see
  } else if (running_ > 0) {
    addedUpdates_.push_back(std::move(e));  // an insert would move the entries the pass walks
  } else {
    insertUpdate(std::move(e));
  }
}

void Scheduler::remove(const EntryPtr& e) {
  if (e->removed) return;
  e->removed = true;
  if (running_ > 0) {
    ++removedInPass_;  // leaves its list after the pass
    return;
  }
  auto& list = e->isUpdate ? updates_ : timers_;
  list.erase(std::remove(list.begin(), list.end(), e), list.end());
}

void Scheduler::settle() {
  // Released entries are kept until the lists are whole again: dropping the last reference
  // to a target may run a destructor that unschedules.
  std::vector<EntryPtr> gone;
  if (removedInPass_ > 0) {
    for (auto* list : {&updates_, &timers_}) {
      size_t kept = 0;
      for (EntryPtr& e : *list) {
        if (e->removed) {
          gone.push_back(std::move(e));
        } else {
          (*list)[kept++] = std::move(e);
        }
      }
      list->resize(kept);
    }
    removedInPass_ = 0;
  }
  std::vector<EntryPtr> added;
  added.swap(addedUpdates_);
  for (EntryPtr& e : added) {
    if (e->removed) {
      gone.push_back(std::move(e));
    } else {
      insertUpdate(std::move(e));
    }
  }
}

void Scheduler::scheduleUpdate(Object* target, int priority, std::function<void(float)> fn,
                               bool paused) {
  if (!target || !fn) return;
  unscheduleUpdate(target);
  auto e = std::make_shared<Entry>();
  e->target = target;
  e->isUpdate = true;
  e->fn = std::move(fn);
  e->priority = priority;
  e->paused = paused;
  add(std::move(e));
}

void Scheduler::schedule(Object* target, SEL_SCHEDULE sel, float interval, unsigned repeat,
                         float delay, bool paused) {
  if (!target || !sel) return;
  if (EntryPtr old = find(target, sel, nullptr)) remove(old);
  auto e = std::make_shared<Entry>();
  e->target = target;
  e->sel = sel;
  e->interval = std::max(0.0f, interval);
  e->repeat = repeat;
  e->delay = std::max(0.0f, delay);
  e->paused = paused;
  add(std::move(e));
}

void Scheduler::schedule(Object* target, std::function<void(float)> fn, const std::string& key,
                         float interval, unsigned repeat, float delay, bool paused) {
  if (!target || !fn) return;
  if (EntryPtr old = find(target, nullptr, &key)) remove(old);
  auto e = std::make_shared<Entry>();
  e->target = target;
  e->key = key;
  e->fn = std::move(fn);
  e->interval = std::max(0.0f, interval);
  e->repeat = repeat;
  e->delay = std::max(0.0f, delay);
  e->paused = paused;
  add(std::move(e));
}

void Scheduler::unschedule(Object* target, SEL_SCHEDULE sel) {
  if (EntryPtr e = find(target, sel, nullptr)) remove(e);
}

void Scheduler::unschedule(Object* target, const std::string& key) {
  if (EntryPtr e = find(target, nullptr, &key)) remove(e);
}

void Scheduler::unscheduleUpdate(Object* target) {
  for (const EntryPtr& e : std::vector<EntryPtr>(updates_))
    if (e->target.get() == target) remove(e);
  for (const EntryPtr& e : addedUpdates_)
    if (e->target.get() == target) remove(e);
}

void Scheduler::unscheduleAllForTarget(Object* target) {
  unscheduleUpdate(target);
  for (const EntryPtr& e : std::vector<EntryPtr>(timers_))
    if (e->target.get() == target) remove(e);
}

void Scheduler::unscheduleAll() {
  if (running_ > 0) {
    // The running pass still walks the lists: mark everything, it leaves after the pass.
    for (auto* list : {&updates_, &timers_, &addedUpdates_})
      for (const EntryPtr& e : *list) remove(e);
    return;
  }
  // Move the lists out first: releasing a target may run a destructor that unschedules.
  std::vector<EntryPtr> u, t;
  u.swap(updates_);
  t.swap(timers_);
  for (auto& e : u) e->removed = true;
  for (auto& e : t) e->removed = true;
}

bool Scheduler::isScheduled(Object* target, SEL_SCHEDULE sel) const {
  return find(target, sel, nullptr) != nullptr;
}

bool Scheduler::isScheduled(Object* target, const std::string& key) const {
  return find(target, nullptr, &key) != nullptr;
}

void Scheduler::pauseTarget(Object* target) {
  for (auto* list : {&updates_, &timers_, &addedUpdates_})
    for (auto& e : *list)
      if (e->target.get() == target) e->paused = true;
}

void Scheduler::resumeTarget(Object* target) {
  for (auto* list : {&updates_, &timers_, &addedUpdates_})
    for (auto& e : *list)
      if (e->target.get() == target) e->paused = false;
}

// Calls the entry once; false when it was unscheduled meanwhile.
bool Scheduler::fire(Entry& e, float dt) {
  RefPtr<Object> hold = e.target;  // a callback may drop the last other reference
  if (e.sel) {
    (hold.get()->*e.sel)(dt);
  } else {
    auto fn = e.fn;  // the entry may be replaced while fn runs
    fn(dt);
  }
  return !e.removed;
}

void Scheduler::update(float dt) {
  ++pass_;
  const uint64_t pass = pass_;
  ++running_;
  // Step 1. Per-frame updates. The list keeps its entries while the pass walks it.
  for (size_t i = 0; i < updates_.size(); ++i) {
    Entry& e = *updates_[i];
    if (e.removed || e.paused || e.pass == pass) continue;
    fire(e, dt);
  }
  // Step 2. Timers; one may run several times to catch up with a long frame. Timers
  // scheduled during the pass are appended behind the ones it visits and are skipped.
  for (size_t i = 0; i < timers_.size(); ++i) {
    Entry& e = *timers_[i];  // stays alive: the list keeps it until the pass is over
    if (e.removed || e.paused || e.pass == pass) continue;
    e.elapsed += dt;
    for (int n = 0; n < kMaxCatchUp && !e.removed; ++n) {
      float due = (e.runs == 0 && e.delay > 0) ? e.delay : e.interval;
      if (e.elapsed + kEpsilon < due) break;
      float arg = due > 0 ? due : e.elapsed;
      e.elapsed = due > 0 ? e.elapsed - due : 0;
      ++e.runs;
      bool last = e.repeat != kRepeatForever && e.runs > e.repeat;
      if (last && !e.removed) {
        e.removed = true;  // inside the pass: it leaves the list afterwards
        ++removedInPass_;
      }
      if (!fire(e, arg) || last) break;
      if (e.interval <= 0) break;  // every-frame timers run once a frame
    }
  }
  if (--running_ == 0) settle();
}

}  // namespace engine
