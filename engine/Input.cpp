/*
 * Delivers touches and keys to registered delegates. A new touch is offered down the handler list
 * in order; a handler that accepts it records the id in its own claimed set, and later events with
 * that id go just to handlers holding it. touches_ keeps live touches until they end or are
 * cancelled, so moves and ends for unknown ids are dropped. Both dispatchers walk a copy of their
 * list, and the removed flag in the shared entries makes a running walk skip what was unregistered
 * meanwhile.
 */
#include "engine/Input.h"

#include <algorithm>
#include <set>

namespace engine {

// One registration. hold is null when the delegate is not an Object; such a delegate must be
// removed before it is destroyed, since d is a plain pointer.
struct TouchDispatcher::Handler {
  TouchDelegate* d = nullptr;
  RefPtr<Object> hold;
  int priority = 0;
  bool swallows = false;
  bool removed = false;
  uint64_t seq = 0;
  std::set<int> claimed;
};

void TouchDispatcher::addTargetedDelegate(TouchDelegate* d, int priority, bool swallows) {
  if (!d) return;
  // Registering again drops the old handler with its claims, so a touch in progress no longer
  // reaches this delegate.
  removeDelegate(d);
  auto h = std::make_shared<Handler>();
  h->d = d;
  h->hold = dynamic_cast<Object*>(d);
  h->priority = priority;
  h->swallows = swallows;
  h->seq = ++seq_;
  // Inserting before the first equal or higher number puts the newest first among equals: adding 0
  // to -1, 0, 5 gives -1, new 0, old 0, 5.
  auto at = std::find_if(handlers_.begin(), handlers_.end(),
                         [&](const HandlerPtr& x) { return x->priority >= priority; });
  handlers_.insert(at, std::move(h));
}

void TouchDispatcher::removeDelegate(TouchDelegate* d) {
  for (auto it = handlers_.begin(); it != handlers_.end(); ++it) {
    if ((*it)->d == d) {
      HandlerPtr h = *it;  // released after the erase, outside the vector
      h->removed = true;
      handlers_.erase(it);
      return;
    }
  }
}

void TouchDispatcher::removeAllDelegates() {
  std::vector<HandlerPtr> old;
  old.swap(handlers_);
  for (auto& h : old) h->removed = true;
}

bool TouchDispatcher::hasDelegate(TouchDelegate* d) const {
  return std::any_of(handlers_.begin(), handlers_.end(),
                     [&](const HandlerPtr& h) { return h->d == d; });
}

void TouchDispatcher::touchBegan(int id, Vec2 p) {
  if (touches_.count(id)) touchCancelled(id);  // a lost "up": end the old touch first
  Touch& t = touches_[id];
  t.id_ = id;
  t.location_ = t.previous_ = t.start_ = p;
  // Handlers see a copy, because a callback may end or cancel this touch and so erase the map
  // entry t refers to.
  Touch copy = t;
  for (const HandlerPtr& h : std::vector<HandlerPtr>(handlers_)) {
    if (h->removed) continue;
    RefPtr<Object> hold = h->hold;
    if (h->d->onTouchBegan(&copy)) {
      // A handler removed during its own call gains no claim, yet its swallowing still stops the
      // pass.
      if (!h->removed) h->claimed.insert(id);
      if (h->swallows) break;
    }
  }
}

void TouchDispatcher::touchMoved(int id, Vec2 p) {
  auto it = touches_.find(id);
  if (it == touches_.end()) return;
  it->second.previous_ = it->second.location_;
  it->second.location_ = p;
  toClaimants(id, Phase::Moved);
}

void TouchDispatcher::touchEnded(int id, Vec2 p) {
  auto it = touches_.find(id);
  if (it == touches_.end()) return;
  it->second.previous_ = it->second.location_;
  it->second.location_ = p;
  toClaimants(id, Phase::Ended);
}

void TouchDispatcher::touchCancelled(int id) {
  if (!touches_.count(id)) return;
  toClaimants(id, Phase::Cancelled);
}

void TouchDispatcher::toClaimants(int id, Phase phase) {
  Touch copy = touches_[id];
  // The touch, and the claim below, are dropped before the callback, so a began with the same id
  // sent from inside it starts a fresh touch and keeps its new claim.
  if (phase != Phase::Moved) touches_.erase(id);
  for (const HandlerPtr& h : std::vector<HandlerPtr>(handlers_)) {
    if (h->removed || !h->claimed.count(id)) continue;
    if (phase != Phase::Moved) h->claimed.erase(id);
    RefPtr<Object> hold = h->hold;
    switch (phase) {
      case Phase::Moved:
        h->d->onTouchMoved(&copy);
        break;
      case Phase::Ended:
        h->d->onTouchEnded(&copy);
        break;
      case Phase::Cancelled:
        h->d->onTouchCancelled(&copy);
        break;
    }
  }
}

void KeypadDispatcher::addDelegate(KeypadDelegate* d) {
  if (!d) return;
  removeDelegate(d);
  auto e = std::make_shared<Entry>();
  e->d = d;
  e->hold = dynamic_cast<Object*>(d);
  delegates_.insert(delegates_.begin(), std::move(e));
}

void KeypadDispatcher::removeDelegate(KeypadDelegate* d) {
  for (auto it = delegates_.begin(); it != delegates_.end(); ++it) {
    if ((*it)->d == d) {
      auto e = *it;
      e->removed = true;
      delegates_.erase(it);
      return;
    }
  }
}

void KeypadDispatcher::removeAllDelegates() {
  std::vector<std::shared_ptr<Entry>> old;
  old.swap(delegates_);
  for (auto& e : old) e->removed = true;
}

bool KeypadDispatcher::dispatch(KeyCode key) {
  if (key == KeyCode::None || delegates_.empty()) return false;
  for (const auto& e : std::vector<std::shared_ptr<Entry>>(delegates_)) {
    if (e->removed) continue;
    RefPtr<Object> hold = e->hold;
    switch (key) {
      case KeyCode::Back:
        e->d->keyBackClicked();
        break;
      case KeyCode::Menu:
        e->d->keyMenuClicked();
        break;
      case KeyCode::Enter:
        e->d->keyEnterClicked();
        break;
      case KeyCode::Left:
      case KeyCode::Up:
      case KeyCode::Right:
      case KeyCode::Down:
        e->d->keyArrowClicked(static_cast<int>(key));
        break;
      case KeyCode::None:
        break;
    }
  }
  // True means that a delegate was registered, not that one used the key.
  return true;
}

namespace {
struct KeyNameRow {
  KeyCode key;
  const char* name;
};
// None has no row: it is what both searches fall back to. Names match exactly, case included.
constexpr KeyNameRow kKeyNames[] = {
    {KeyCode::Back, "back"}, {KeyCode::Menu, "menu"}, {KeyCode::Enter, "enter"},
    {KeyCode::Left, "left"}, {KeyCode::Up, "up"},     {KeyCode::Right, "right"},
    {KeyCode::Down, "down"},
};
}  // namespace

const char* keyName(KeyCode key) {
  for (const auto& r : kKeyNames)
    if (r.key == key) return r.name;
  return "none";
}

KeyCode keyFromName(const std::string& name) {
  for (const auto& r : kKeyNames)
    if (name == r.name) return r.key;
  return KeyCode::None;
}

}  // namespace engine
