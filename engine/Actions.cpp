/*
 * Turns elapsed time into changes of a node. ActionManager::update hands the frame's dt to the
 * step of a running action; an interval adds it up, converts it to a fraction of its duration and
 * passes that to update, which writes to the node. Composites drive their children through update
 * with a fraction worked out for the child. startWithTarget must come first, because it captures
 * the values that update interpolates from. A removal sets a cancel flag on the top-level action,
 * which Sequence, Spawn and the repeats check after running a child.
 */
#include "engine/Actions.h"

#include <algorithm>
#include <cmath>

#include "engine/Log.h"
#include "engine/Sprite.h"

namespace engine {
namespace {
// Slack for rounding in summed frame times, so an end is not missed by one frame. With a duration
// of 1, an elapsed time of 0.999995 already counts as finished.
constexpr float kEpsilon = 1e-5f;
float lerp(float a, float b, float t) { return a + (b - a) * t; }
}  // namespace

void Action::startWithTarget(Node* target) { target_ = target; }
void Action::stop() {}

void ActionInstant::startWithTarget(Node* target) {
  Action::startWithTarget(target);
  done_ = false;
}

// The frame time is ignored: the first step does the whole job. done_ is set before update, so a
// nested step from a call-back cannot run it twice. Composites call update directly and so bypass
// done_.
void ActionInstant::step(float) {
  if (done_) return;
  done_ = true;
  update(1);
}

void ActionInterval::startWithTarget(Node* target) {
  Action::startWithTarget(target);
  elapsed_ = 0;
}

// With a duration of 2, an elapsed time of 0.5 gives update(0.25). The end test comes first, so
// the last call gets exactly 1 and a zero duration is not used as a divisor.
void ActionInterval::step(float dt) {
  elapsed_ += dt;
  update(elapsed_ + kEpsilon >= duration_ ? 1.0f : static_cast<float>(elapsed_ / duration_));
}

// The same test as in step, so the frame that delivers update(1) is also the one that reports
// done.
bool ActionInterval::isDone() const { return elapsed_ + kEpsilon >= duration_; }

// ---- Intervals ----------------------------------------------------------------------------

RefPtr<MoveTo> MoveTo::create(float d, Vec2 to) {
  RefPtr<MoveTo> a = new MoveTo();
  a->setDuration(d);
  a->to_ = to;
  return a;
}
void MoveTo::startWithTarget(Node* t) {
  ActionInterval::startWithTarget(t);
  // Read at the start, not in create, so a move inside a Sequence begins where the earlier actions
  // left the node.
  from_ = t->getPosition();
  delta_ = to_ - from_;
}
// Writes an absolute position, which overrides other position changes made during the move. From x
// = 10 to x = 30, t = 0.25 gives 15.
void MoveTo::update(float t) {
  if (target_) target_->setPosition(from_ + delta_ * t);
}

RefPtr<MoveBy> MoveBy::create(float d, Vec2 delta) {
  RefPtr<MoveBy> a = new MoveBy();
  a->setDuration(d);
  a->by_ = delta;
  return a;
}
void MoveBy::startWithTarget(Node* t) {
  // Goes past MoveTo's version, which would derive delta_ from an absolute to_. As from_ is read
  // again on each start, repeating a move by 10 three times ends 30 further on.
  ActionInterval::startWithTarget(t);
  from_ = t->getPosition();
  delta_ = by_;
  to_ = from_ + by_;
}

RefPtr<ScaleTo> ScaleTo::create(float d, float sx, float sy) {
  RefPtr<ScaleTo> a = new ScaleTo();
  a->setDuration(d);
  a->endX_ = sx;
  a->endY_ = sy;
  return a;
}
void ScaleTo::startWithTarget(Node* t) {
  ActionInterval::startWithTarget(t);
  startX_ = t->getScaleX();
  startY_ = t->getScaleY();
}
void ScaleTo::update(float t) {
  if (!target_) return;
  target_->setScaleX(lerp(startX_, endX_, t));
  target_->setScaleY(lerp(startY_, endY_, t));
}

RefPtr<ScaleBy> ScaleBy::create(float d, float sx, float sy) {
  RefPtr<ScaleBy> a = new ScaleBy();
  a->setDuration(d);
  a->byX_ = sx;
  a->byY_ = sy;
  return a;
}
// The base class captures the start scale first, since the end is a multiple of it: start 2 with
// factor 1.5 ends at 3.
void ScaleBy::startWithTarget(Node* t) {
  ScaleTo::startWithTarget(t);
  endX_ = startX_ * byX_;
  endY_ = startY_ * byY_;
}

RefPtr<RotateTo> RotateTo::create(float d, float degrees) {
  RefPtr<RotateTo> a = new RotateTo();
  a->setDuration(d);
  a->end_ = degrees;
  return a;
}
void RotateTo::startWithTarget(Node* t) {
  ActionInterval::startWithTarget(t);
  // fmod drops full turns but keeps the sign. From 350 to 10 the raw difference is -340, which
  // becomes +20, so the node turns through 370 and does not spin back. A difference of exactly 180
  // keeps its sign.
  start_ = std::fmod(t->getRotation(), 360.0f);
  delta_ = std::fmod(end_ - start_, 360.0f);  // the short way round
  if (delta_ > 180) delta_ -= 360;
  if (delta_ < -180) delta_ += 360;
}
void RotateTo::update(float t) {
  if (target_) target_->setRotation(start_ + delta_ * t);
}

RefPtr<RotateBy> RotateBy::create(float d, float degrees) {
  RefPtr<RotateBy> a = new RotateBy();
  a->setDuration(d);
  a->by_ = degrees;
  return a;
}
void RotateBy::startWithTarget(Node* t) {
  ActionInterval::startWithTarget(t);
  start_ = t->getRotation();
  // Taken as given, without the reduction of RotateTo, so 720 makes two full turns.
  delta_ = by_;
}

RefPtr<FadeTo> FadeTo::create(float d, uint8_t to) {
  RefPtr<FadeTo> a = new FadeTo();
  a->setDuration(d);
  a->to_ = to;
  return a;
}
void FadeTo::startWithTarget(Node* t) {
  ActionInterval::startWithTarget(t);
  from_ = t->getOpacity();
}
void FadeTo::update(float t) {
  // Rounds to the nearest value, where a plain cast would cut off: halfway from 255 to 0 is 127.5,
  // stored as 128.
  if (target_) target_->setOpacity(static_cast<uint8_t>(std::lround(lerp(from_, to_, t))));
}

RefPtr<TintTo> TintTo::create(float d, uint8_t r, uint8_t g, uint8_t b) {
  RefPtr<TintTo> a = new TintTo();
  a->setDuration(d);
  a->to_ = {r, g, b};
  return a;
}
void TintTo::startWithTarget(Node* t) {
  ActionInterval::startWithTarget(t);
  from_ = t->getColor();
}
void TintTo::update(float t) {
  if (!target_) return;
  auto mix = [t](uint8_t a, uint8_t b) { return static_cast<uint8_t>(std::lround(lerp(a, b, t))); };
  target_->setColor({mix(from_.r, to_.r), mix(from_.g, to_.g), mix(from_.b, to_.b)});
}

RefPtr<Blink> Blink::create(float d, unsigned times) {
  RefPtr<Blink> a = new Blink();
  a->setDuration(d);
  // At least one blink, because update divides by times_.
  a->times_ = times ? times : 1;
  return a;
}
void Blink::startWithTarget(Node* t) {
  ActionInterval::startWithTarget(t);
  original_ = t->isVisible();
}
// Each slice is hidden in its first half and visible in its second. With two blinks a slice is
// 0.5, so t = 0.1 hides the node, 0.3 shows it and 0.6 hides it again.
void Blink::update(float t) {
  if (!target_) return;
  // The remainder would be near 0 here and leave the node hidden, so the end is handled apart.
  if (t >= 1) {
    target_->setVisible(original_);
    return;
  }
  float slice = 1.0f / times_;
  float m = std::fmod(t, slice);
  target_->setVisible(m > slice / 2);
}
// Covers a blink that is ended during a hidden half.
void Blink::stop() {
  if (target_) target_->setVisible(original_);
}

RefPtr<DelayTime> DelayTime::create(float d) {
  RefPtr<DelayTime> a = new DelayTime();
  a->setDuration(d);
  return a;
}

RefPtr<Animate> Animate::create(Animation* animation) {
  RefPtr<Animate> a = new Animate();
  a->animation_ = animation;
  a->setDuration(animation ? animation->getDuration() : 0);
  return a;
}
void Animate::startWithTarget(Node* t) {
  ActionInterval::startWithTarget(t);
  // No frame has index -1, so the first update sets one whatever its index is. On a target that is
  // not a Sprite the action still runs for its duration, but update changes nothing.
  shown_ = -1;
  original_ = nullptr;
  auto* sprite = dynamic_cast<Sprite*>(t);
  if (!sprite) {
    log("actions: Animate needs a Sprite target (got %s)", t ? t->className().c_str() : "none");
    return;
  }
  original_ = sprite->displayFrame();
}
void Animate::update(float t) {
  auto* sprite = dynamic_cast<Sprite*>(target_);
  if (!sprite || !animation_ || animation_->getFrames().empty()) return;
  const auto& frames = animation_->getFrames();
  int n = static_cast<int>(frames.size());
  int idx;
  // The modulo would wrap to frame 0 at the very end, so the last frame is chosen directly. Before
  // that, 4 frames in 2 loops at t = 0.6 give 4.8, cut to 4, which is frame 0 of the second loop.
  if (t >= 1) {
    idx = n - 1;
  } else {
    unsigned loops = std::max(1u, animation_->getLoops());
    idx = static_cast<int>(t * loops * n + kEpsilon) % n;
  }
  // Skips the call while the same frame stays on display.
  if (idx != shown_) {
    sprite->setDisplayFrame(frames[idx]);
    shown_ = idx;
  }
}
void Animate::stop() {
  auto* sprite = dynamic_cast<Sprite*>(target_);
  if (sprite && animation_ && animation_->getRestoreOriginalFrame() && original_)
    sprite->setDisplayFrame(original_);
  shown_ = -1;
}

// ---- Composites ---------------------------------------------------------------------------

RefPtr<Sequence> Sequence::create(std::initializer_list<FiniteTimeAction*> actions) {
  std::vector<RefPtr<FiniteTimeAction>> v;
  for (auto* a : actions)
    if (a) v.emplace_back(a);
  return create(v);
}

// Lays the children end to end. Durations 1, 0 and 2 give starts 0, 1, 1 and a total of 3. Null
// entries are left out of both lists, so an index means the same child in each.
RefPtr<Sequence> Sequence::create(const std::vector<RefPtr<FiniteTimeAction>>& actions) {
  RefPtr<Sequence> s = new Sequence();
  float at = 0;
  for (const auto& a : actions) {
    if (!a) continue;
    s->actions_.push_back(a);
    s->starts_.push_back(at);
    at += a->getDuration();
  }
  s->setDuration(at);
  return s;
}

// Copies the children too, because an action keeps its running state in itself and two sequences
// must not share one.
RefPtr<Action> Sequence::clone() const {
  std::vector<RefPtr<FiniteTimeAction>> v;
  for (const auto& a : actions_) {
    RefPtr<Action> c = a->clone();
    v.emplace_back(static_cast<FiniteTimeAction*>(c.get()));
  }
  return create(v);
}

// No child is started yet. That happens in update when its turn comes, so it captures the state
// its predecessors left behind.
void Sequence::startWithTarget(Node* t) {
  ActionInterval::startWithTarget(t);
  current_ = 0;
  started_ = false;
}

// Runs through the children that are due, several in one call if the frame is long. With a 1 s
// move, a call-back and a 1 s delay, a jump to 1.5 s finishes the move, runs the call-back and
// sets the delay to 0.5.
void Sequence::update(float t) {
  float time = t * duration_;
  while (current_ < actions_.size()) {
    if (isCancelled()) return;
    FiniteTimeAction* a = actions_[current_];
    if (!started_) {
      // Before the start, because a composite child passes its root on to its own children while
      // starting.
      adopt(a);
      a->startWithTarget(target_);
      started_ = true;
    }
    float start = starts_[current_], d = a->getDuration();
    if (t >= 1 || time + kEpsilon >= start + d) {
      a->update(1);
      // If the child caused the removal, ActionManager::remove has already run stop on the whole
      // tree. Going on would stop the child twice and start the next one.
      if (isCancelled()) return;
      a->stop();
      ++current_;
      started_ = false;
      continue;
    }
    a->update(d > 0 ? (time - start) / d : 1);
    return;
  }
}

// Only a child that is under way needs stopping; finished ones were stopped in update.
void Sequence::stop() {
  if (started_ && current_ < actions_.size()) actions_[current_]->stop();
  started_ = false;
}

RefPtr<Spawn> Spawn::create(std::initializer_list<FiniteTimeAction*> actions) {
  std::vector<RefPtr<FiniteTimeAction>> v;
  for (auto* a : actions)
    if (a) v.emplace_back(a);
  return create(v);
}

// The longest child sets the duration: 1 and 3 seconds give 3.
RefPtr<Spawn> Spawn::create(const std::vector<RefPtr<FiniteTimeAction>>& actions) {
  RefPtr<Spawn> s = new Spawn();
  float d = 0;
  for (const auto& a : actions) {
    if (!a) continue;
    s->actions_.push_back(a);
    d = std::max(d, a->getDuration());
  }
  s->setDuration(d);
  return s;
}

RefPtr<Action> Spawn::clone() const {
  std::vector<RefPtr<FiniteTimeAction>> v;
  for (const auto& a : actions_) {
    RefPtr<Action> c = a->clone();
    v.emplace_back(static_cast<FiniteTimeAction*>(c.get()));
  }
  return create(v);
}

// Starts the children together, in contrast to Sequence, so they capture the same initial state.
void Spawn::startWithTarget(Node* t) {
  ActionInterval::startWithTarget(t);
  finished_.assign(actions_.size(), false);
  for (auto& a : actions_) {
    adopt(a);
    a->startWithTarget(t);
  }
}

void Spawn::update(float t) {
  float time = t * duration_;
  for (size_t i = 0; i < actions_.size(); ++i) {
    if (finished_[i]) continue;
    if (isCancelled()) return;
    float d = actions_[i]->getDuration();
    // With children of 1 and 3 seconds, t = 0.5 is 1.5 s: the first is capped at 1 and ends, the
    // second gets 0.5. A child of zero length completes on the first update.
    float local = (t >= 1 || d <= 0) ? 1.0f : std::min(1.0f, time / d);
    actions_[i]->update(local);
    if (isCancelled()) return;
    if (local >= 1) {
      finished_[i] = true;
      actions_[i]->stop();
    }
  }
}

void Spawn::stop() {
  for (size_t i = 0; i < actions_.size(); ++i)
    if (i < finished_.size() && !finished_[i]) {
      // Marked before the call, so a nested stop passes over this child. The size test covers a
      // stop before any start, when finished_ is empty.
      finished_[i] = true;
      actions_[i]->stop();
    }
}

RefPtr<Repeat> Repeat::create(FiniteTimeAction* action, unsigned times) {
  RefPtr<Repeat> r = new Repeat();
  r->inner_ = action;
  r->times_ = times ? times : 1;
  r->setDuration(action ? action->getDuration() * r->times_ : 0);
  return r;
}

RefPtr<Action> Repeat::clone() const {
  RefPtr<Action> c = inner_->clone();
  return create(static_cast<FiniteTimeAction*>(c.get()), times_);
}

void Repeat::startWithTarget(Node* t) {
  ActionInterval::startWithTarget(t);
  completed_ = 0;
  if (!inner_) return;
  adopt(inner_);
  inner_->startWithTarget(t);
}

// total counts rounds. Three rounds at t = 0.5 give 1.5: round one is completed and stopped, the
// inner action restarts and gets 0.5. The loop lets a long frame finish several rounds.
void Repeat::update(float t) {
  if (!inner_) return;
  float total = t >= 1 ? static_cast<float>(times_) : t * times_;
  while (completed_ < times_ && total + kEpsilon >= completed_ + 1.0f) {
    inner_->update(1);
    if (isCancelled()) return;
    inner_->stop();
    ++completed_;
    if (completed_ < times_) inner_->startWithTarget(target_);
  }
  if (completed_ < times_) inner_->update(total - completed_);
}

// After the last round the inner action has been stopped already. Setting completed_ to times_
// makes a second stop harmless and isDone true.
void Repeat::stop() {
  if (inner_ && completed_ < times_) inner_->stop();
  completed_ = times_;
}

bool Repeat::isDone() const { return completed_ >= times_ || ActionInterval::isDone(); }

RefPtr<RepeatForever> RepeatForever::create(ActionInterval* action) {
  RefPtr<RepeatForever> r = new RepeatForever();
  r->inner_ = action;
  return r;
}

RefPtr<Action> RepeatForever::clone() const {
  RefPtr<Action> c = inner_->clone();
  return create(static_cast<ActionInterval*>(c.get()));
}

void RepeatForever::startWithTarget(Node* t) {
  Action::startWithTarget(t);
  if (!inner_) return;
  adopt(inner_);
  inner_->startWithTarget(t);
}

// Carries the overshoot into the next round so the period does not drift. With a 1 s action, 0.9 s
// elapsed and dt = 0.3, the new round begins with 0.2 s. The guard limits one call to 64 restarts.
void RepeatForever::step(float dt) {
  if (!inner_) return;
  inner_->step(dt);
  for (int guard = 0; guard < 64 && inner_->isDone(); ++guard) {
    if (isCancelled()) return;
    float over = inner_->getElapsed() - inner_->getDuration();
    inner_->stop();
    inner_->startWithTarget(target_);
    // A zero-length action is done again as soon as it starts, so it gets one round per step.
    if (inner_->getDuration() <= 0 || over <= kEpsilon) break;
    inner_->step(over);
  }
}

void RepeatForever::stop() {
  if (inner_) inner_->stop();
}

RefPtr<EaseAction> EaseAction::create(Kind kind, ActionInterval* action, float rate) {
  RefPtr<EaseAction> e = new EaseAction();
  e->kind_ = kind;
  e->inner_ = action;
  // A rate of 1 is linear. It replaces zero and negative rates, for which 1 / rate_ has no useful
  // value.
  e->rate_ = rate > 0 ? rate : 1;
  e->setDuration(action ? action->getDuration() : 0);
  return e;
}

RefPtr<Action> EaseAction::clone() const {
  RefPtr<Action> c = inner_->clone();
  return create(kind_, static_cast<ActionInterval*>(c.get()), rate_);
}

void EaseAction::startWithTarget(Node* t) {
  ActionInterval::startWithTarget(t);
  if (!inner_) return;
  adopt(inner_);
  inner_->startWithTarget(t);
}

// Bends the fraction and passes it on. At rate 2, In turns 0.5 into 0.25 and Out turns it into
// about 0.71; InOut turns 0.25 into 0.125 and 0.75 into 0.875.
void EaseAction::update(float t) {
  if (!inner_) return;
  float e = t;
  switch (kind_) {
    case Kind::In:
      e = std::pow(t, rate_);
      break;
    case Kind::Out:
      e = std::pow(t, 1.0f / rate_);
      break;
    case Kind::InOut: {
      float x = t * 2;
      e = x < 1 ? 0.5f * std::pow(x, rate_) : 1.0f - 0.5f * std::pow(2 - x, rate_);
      break;
    }
  }
  inner_->update(t >= 1 ? 1.0f : e);
}

void EaseAction::stop() {
  if (inner_) inner_->stop();
}

// ---- Instants -----------------------------------------------------------------------------

void Show::update(float) {
  if (target_) target_->setVisible(true);
}
void Hide::update(float) {
  if (target_) target_->setVisible(false);
}
void ToggleVisibility::update(float) {
  if (target_) target_->setVisible(!target_->isVisible());
}

RefPtr<Place> Place::create(Vec2 p) {
  RefPtr<Place> a = new Place();
  a->pos_ = p;
  return a;
}
void Place::update(float) {
  if (target_) target_->setPosition(pos_);
}

void RemoveSelf::update(float) {
  // The node outlives this call, since ActionManager::update holds a reference to it during the
  // step.
  if (target_) target_->removeFromParent();
}

RefPtr<CallFunc> CallFunc::create(Object* target, SEL_CallFunc sel) {
  RefPtr<CallFunc> c = new CallFunc();
  c->object_ = target;
  c->sel_ = sel;
  return c;
}
RefPtr<CallFunc> CallFunc::create(std::function<void()> fn) {
  RefPtr<CallFunc> c = new CallFunc();
  c->fn_ = std::move(fn);
  return c;
}
RefPtr<Action> CallFunc::clone() const {
  RefPtr<CallFunc> c = new CallFunc();
  c->object_ = object_;
  c->sel_ = sel_;
  c->fn_ = fn_;
  return c;
}
// The object and the function are held in locals, so they last until the call returns even if the
// call-back drops the action. A member function takes precedence over fn_.
void CallFunc::update(float) {
  RefPtr<Object> hold = object_;
  if (hold && sel_) {
    (hold.get()->*sel_)();
  } else if (fn_) {
    auto fn = fn_;
    fn();
  }
}

RefPtr<CallFuncN> CallFuncN::create(Object* target, SEL_CallFuncN sel) {
  RefPtr<CallFuncN> c = new CallFuncN();
  c->object_ = target;
  c->sel_ = sel;
  return c;
}
RefPtr<CallFuncN> CallFuncN::create(std::function<void(Node*)> fn) {
  RefPtr<CallFuncN> c = new CallFuncN();
  c->fn_ = std::move(fn);
  return c;
}
RefPtr<Action> CallFuncN::clone() const {
  RefPtr<CallFuncN> c = new CallFuncN();
  c->object_ = object_;
  c->sel_ = sel_;
  c->fn_ = fn_;
  return c;
}
void CallFuncN::update(float) {
  RefPtr<Object> hold = object_;
  RefPtr<Node> node = target_;
  if (hold && sel_) {
    (hold.get()->*sel_)(node);
  } else if (fn_) {
    auto fn = fn_;
    fn(node);
  }
}

// ---- Manager ------------------------------------------------------------------------------

void ActionManager::addAction(Action* action, Node* target, bool paused) {
  if (!action || !target) return;
  for (const SlotPtr& s : slots_) {
    if (s->action.get() == action) {
      log("actions: an action may run on one node at a time (ignored)");
      return;
    }
  }
  auto s = std::make_shared<Slot>();
  s->action = action;
  s->target = target;
  s->paused = paused;
  // An action added by a call-back during pass 5 carries 5 and gets its first step in pass 6.
  s->pass = pass_;
  slots_.push_back(s);
  action->startWithTarget(target);
}

// The order matters. The removed flag ends nested calls, cancel tells running composites to quit,
// and the slot leaves the list before stop runs. s must not refer to an element of slots_, which
// the erase would shift or destroy; callers pass one from a copy.
void ActionManager::remove(const SlotPtr& s) {
  if (s->removed) return;
  s->removed = true;
  s->action->cancel();
  slots_.erase(std::remove(slots_.begin(), slots_.end(), s), slots_.end());
  s->action->stop();
}

void ActionManager::removeAction(Action* action) {
  // Loops over a copy, because remove erases from slots_.
  for (const SlotPtr& s : std::vector<SlotPtr>(slots_))
    if (s->action.get() == action) remove(s);
}

void ActionManager::removeActionByTag(int tag, Node* target) {
  for (const SlotPtr& s : std::vector<SlotPtr>(slots_)) {
    if (s->target.get() == target && s->action->getTag() == tag) {
      remove(s);
      return;
    }
  }
}

void ActionManager::removeAllActionsFromTarget(Node* target) {
  for (const SlotPtr& s : std::vector<SlotPtr>(slots_))
    if (s->target.get() == target) remove(s);
}

void ActionManager::removeAllActions() {
  for (const SlotPtr& s : std::vector<SlotPtr>(slots_)) remove(s);
}

// Returns the earliest added match, or null. The caller gets a plain pointer without a reference
// of its own.
Action* ActionManager::getActionByTag(int tag, Node* target) const {
  for (const SlotPtr& s : slots_)
    if (s->target.get() == target && s->action->getTag() == tag) return s->action;
  return nullptr;
}

size_t ActionManager::numberOfRunningActionsInTarget(Node* target) const {
  return static_cast<size_t>(std::count_if(
      slots_.begin(), slots_.end(), [&](const SlotPtr& s) { return s->target.get() == target; }));
}

// Affects the slots present now; an action added later follows its own paused argument.
void ActionManager::pauseTarget(Node* target) {
  for (auto& s : slots_)
    if (s->target.get() == target) s->paused = true;
}

void ActionManager::resumeTarget(Node* target) {
  for (auto& s : slots_)
    if (s->target.get() == target) s->paused = false;
}

// Steps a copy of the list, as call-backs may add or remove actions meanwhile. An action removed
// earlier in the same pass is still in the copy and is skipped by its flag.
void ActionManager::update(float dt) {
  ++pass_;
  for (const SlotPtr& s : std::vector<SlotPtr>(slots_)) {
    if (s->removed || s->paused || s->pass == pass_) continue;
    RefPtr<Action> hold = s->action;
    RefPtr<Node> target = s->target;
    hold->step(dt);
    // The step itself may have removed the slot, so the flag is read again before the normal end,
    // which also goes through remove.
    if (!s->removed && hold->isDone()) remove(s);
  }
}

}  // namespace engine
