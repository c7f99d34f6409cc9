// Input: the touch dispatcher (targeted handlers, priorities, swallowing) and the keypad.
//
// Touches are in design points, origin bottom left. The mouse is the finger (id 0).
// Order: lower priority number first; at equal priority the handler registered last goes
// first (it is usually the one drawn on top: a layer registers before its children). A handler
// claims a touch by returning true from onTouchBegan and then alone (with other claimants) gets its
// moved / ended / cancelled calls; a claiming handler that swallows stops the began pass.
// Registering or removing handlers from inside a call is safe: a removed handler gets
// nothing more, a new one takes part from the next touch on.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "engine/Backend.h"
#include "engine/Object.h"
#include "engine/Types.h"

namespace engine {

class Touch {
 public:
  int getId() const { return id_; }
  Vec2 getLocation() const { return location_; }  // design points
  Vec2 getPreviousLocation() const { return previous_; }
  Vec2 getStartLocation() const { return start_; }
  Vec2 getDelta() const { return location_ - previous_; }

 private:
  friend class TouchDispatcher;
  int id_ = 0;
  Vec2 location_, previous_, start_;
};

class TouchDelegate {
 public:
  virtual ~TouchDelegate() = default;
  virtual bool onTouchBegan(Touch* touch) {
    (void)touch;
    return false;
  }
  virtual void onTouchMoved(Touch* touch) { (void)touch; }
  virtual void onTouchEnded(Touch* touch) { (void)touch; }
  virtual void onTouchCancelled(Touch* touch) { (void)touch; }
};

class TouchDispatcher {
 public:
  TouchDispatcher() = default;
  TouchDispatcher(const TouchDispatcher&) = delete;
  TouchDispatcher& operator=(const TouchDispatcher&) = delete;

  // Registers (or re-registers with new settings) a handler. If the delegate is also an
  // Object it is kept alive while registered.
  void addTargetedDelegate(TouchDelegate* d, int priority, bool swallows);
  void removeDelegate(TouchDelegate* d);
  void removeAllDelegates();
  bool hasDelegate(TouchDelegate* d) const;
  size_t delegateCount() const { return handlers_.size(); }

  // Feeds one touch event (design points).
  void touchBegan(int id, Vec2 p);
  void touchMoved(int id, Vec2 p);
  void touchEnded(int id, Vec2 p);
  void touchCancelled(int id);

 private:
  struct Handler;
  using HandlerPtr = std::shared_ptr<Handler>;
  enum class Phase { Moved, Ended, Cancelled };
  void toClaimants(int id, Phase phase);
  std::vector<HandlerPtr> handlers_;  // dispatch order
  std::map<int, Touch> touches_;
  uint64_t seq_ = 0;
};

// Receiver of the remote-control keys. Arrow codes: 4 left, 5 up, 6 right, 7 down.
class KeypadDelegate {
 public:
  virtual ~KeypadDelegate() = default;
  virtual void keyBackClicked() {}
  virtual void keyMenuClicked() {}
  virtual void keyEnterClicked() {}
  virtual void keyArrowClicked(int code) { (void)code; }
};

// Every registered delegate receives every key, the one registered last first.
class KeypadDispatcher {
 public:
  void addDelegate(KeypadDelegate* d);
  void removeDelegate(KeypadDelegate* d);
  void removeAllDelegates();
  size_t delegateCount() const { return delegates_.size(); }
  // False for KeyCode::None or when no delegate is registered.
  bool dispatch(KeyCode key);

 private:
  struct Entry {
    KeypadDelegate* d;
    RefPtr<Object> hold;
    bool removed = false;
  };
  std::vector<std::shared_ptr<Entry>> delegates_;  // last registered first
};

// Name of a key as the automation scripts write it ("back", "left", ...), and back.
const char* keyName(KeyCode key);
KeyCode keyFromName(const std::string& name);  // KeyCode::None when unknown

}  // namespace engine
