// The engine's base object: an intrusive reference count, handles (RefPtr) and member
// selectors used by the scheduler, actions and menus.
//
// Lifetime rule. A new object starts with a count of zero and waits in the release pool;
// so does any object whose count drops to zero. The pool is drained at the end of every
// frame (Director) and deletes the objects whose count is still zero. So a raw pointer
// from create() stays valid for the rest of the frame, and a callback may remove (release)
// its own node, its parent or the whole scene without destroying the code that runs.
#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>

namespace engine {

class Object;
class Node;

// Selectors: a member function of the target, invoked as (target->*sel)(...).
using SEL_CallFunc = void (Object::*)();
using SEL_CallFuncN = void (Object::*)(Node* node);
using SEL_MenuHandler = void (Object::*)(Object* sender);
using SEL_SCHEDULE = void (Object::*)(float dt);

// Turn a member function of a class derived from Object into a selector.
template <class T>
constexpr SEL_CallFunc callfuncSelector(void (T::*f)()) {
  return static_cast<SEL_CallFunc>(f);
}
template <class T>
constexpr SEL_CallFuncN callfuncNSelector(void (T::*f)(Node*)) {
  return static_cast<SEL_CallFuncN>(f);
}
template <class T>
constexpr SEL_MenuHandler menuSelector(void (T::*f)(Object*)) {
  return static_cast<SEL_MenuHandler>(f);
}
template <class T>
constexpr SEL_SCHEDULE scheduleSelector(void (T::*f)(float)) {
  return static_cast<SEL_SCHEDULE>(f);
}

class Object {
 public:
  Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  virtual ~Object();

  void retain() { ++refs_; }
  // Drops one reference; at zero the object goes to the release pool (deleted at frame end).
  void release();
  unsigned refCount() const { return refs_; }

 private:
  friend class ReleasePool;
  unsigned refs_ = 0;
  bool pooled_ = false;
};

// Objects whose count reached zero, deleted by drain() (end of frame, Director shutdown,
// process exit; tests may call it directly).
class ReleasePool {
 public:
  static void drain();
  static size_t pending();  // objects waiting (some may have been retained again)

 private:
  friend class Object;
  static void add(Object* o);
  static void forget(Object* o);
};

// Owning handle: retains on copy, releases on destruction.
template <class T>
class RefPtr {
 public:
  RefPtr() = default;
  RefPtr(std::nullptr_t) {}
  RefPtr(T* p) : p_(p) {
    if (p_) p_->retain();
  }
  RefPtr(const RefPtr& o) : RefPtr(o.p_) {}
  RefPtr(RefPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  RefPtr(const RefPtr<U>& o) : RefPtr(o.get()) {}
  ~RefPtr() {
    if (p_) p_->release();
  }
  RefPtr& operator=(RefPtr o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  operator T*() const { return p_; }
  void reset(T* p = nullptr) { *this = RefPtr(p); }

 private:
  T* p_ = nullptr;
};

}  // namespace engine
