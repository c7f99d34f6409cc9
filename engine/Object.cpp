/*
 * Deletes engine objects late: an object whose reference count is zero waits in one shared pool,
 * and drain() deletes those still at zero. Construction and the last release() both enter the pool
 * through add(), and the destructor leaves it through forget(). pooled_ is set while an object
 * waits, so release() doesn't enter it twice.
 */
#include "engine/Object.h"

#include <algorithm>
#include <vector>

#include "engine/Log.h"

namespace engine {
namespace {

struct Pool {
  std::vector<Object*> waiting;
  std::vector<Object*> batch;  // being drained
  bool dead = false;
  ~Pool();
};

Pool& pool() {
  static Pool p;
  return p;
}

}  // namespace

Object::Object() { ReleasePool::add(this); }

Object::~Object() {
  if (pooled_) ReleasePool::forget(this);
}

void Object::release() {
  if (refs_ == 0) {
    log("engine: release() of an object without references (ignored)");
    return;
  }
  if (--refs_ == 0 && !pooled_) ReleasePool::add(this);
}

void ReleasePool::add(Object* o) {
  Pool& p = pool();
  if (p.dead) return;  // process exit: nothing is deleted any more
  o->pooled_ = true;
  p.waiting.push_back(o);
}

void ReleasePool::forget(Object* o) {
  Pool& p = pool();
  // Blanks the slots instead of erasing them, because drain() may be walking batch by index when a
  // destructor gets here.
  std::replace(p.waiting.begin(), p.waiting.end(), o, static_cast<Object*>(nullptr));
  std::replace(p.batch.begin(), p.batch.end(), o, static_cast<Object*>(nullptr));
}

void ReleasePool::drain() {
  Pool& p = pool();
  if (!p.batch.empty()) return;  // a destructor called drain(): the outer loop finishes
  while (!p.waiting.empty()) {
    p.batch.swap(p.waiting);
    for (size_t i = 0; i < p.batch.size(); ++i) {
      Object* o = p.batch[i];
      if (!o) continue;
      p.batch[i] = nullptr;
      // Cleared first, so the destructor skips forget() and a survivor can be pooled again later.
      o->pooled_ = false;
      if (o->refs_ == 0) delete o;
    }
    p.batch.clear();
  }
}

size_t ReleasePool::pending() {
  Pool& p = pool();
  return static_cast<size_t>(
      std::count_if(p.waiting.begin(), p.waiting.end(), [](Object* o) { return o != nullptr; }));
}

Pool::~Pool() {
  ReleasePool::drain();
  dead = true;
}

}  // namespace engine
