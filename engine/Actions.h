// Actions: timed changes of a node, run by the Director's ActionManager on every frame.
//
// An interval action of duration d reaches its end value on the frame at which d seconds
// have passed since it started (each frame adds its dt, the first one included). Instant
// actions inside a Sequence run exactly once, in order, even within one long frame.
// Stopping an action (stopAllActions, the node leaving the scene) ends it at once; a
// Sequence whose call-back stops it runs nothing after that call-back.
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

#include "engine/Content.h"
#include "engine/Node.h"

namespace engine {

class Sprite;

// Base of the actions. The order is startWithTarget, then step once per frame until isDone, then
// stop. step takes seconds and update takes a fraction, which lets a composite place a child at
// any point without stepping it.
class Action : public Object {
 public:
  virtual void startWithTarget(Node* target);
  // Ends the run, either after the last update or in the middle. Overrides use it to put back
  // temporary state or to pass the stop to children.
  virtual void stop();
  virtual void step(float dt) = 0;
  virtual void update(float t) = 0;  // t in 0..1
  virtual bool isDone() const = 0;
  // The copies are rebuilt from the values given to create, so progress, target and tag do not
  // carry over.
  virtual RefPtr<Action> clone() const = 0;
  Node* getTarget() const { return target_; }
  void setTag(int t) { tag_ = t; }
  int getTag() const { return tag_; }
  // True once the top-level action was stopped or removed (checked by composites).
  bool isCancelled() const { return root_ ? root_->cancelled_ : cancelled_; }
  // Marks this object alone. Adopted children see it through root_.
  void cancel() { cancelled_ = true; }

 protected:
  // Passes down the topmost action, so that a whole tree reads one flag. A composite must
  // therefore be adopted before it adopts its own children, which they do in startWithTarget or
  // later.
  void adopt(Action* child) const { child->root_ = root_ ? root_ : const_cast<Action*>(this); }
  Node* target_ = nullptr;  // kept alive by the ActionManager while the action runs

 private:
  int tag_ = kNoTag;
  // Null for a top-level action, which then reads its own flag. Not an owning reference.
  Action* root_ = nullptr;
  bool cancelled_ = false;
};

// An action whose length is known beforehand, which Sequence, Spawn and Repeat need to plan their
// time.
class FiniteTimeAction : public Action {
 public:
  float getDuration() const { return duration_; }

 protected:
  float duration_ = 0;
};

// Keeps the default duration of 0, so a Sequence completes it within the frame that reaches it.
// Subclasses put their effect in update and ignore the fraction.
class ActionInstant : public FiniteTimeAction {
 public:
  void startWithTarget(Node* target) override;
  void step(float dt) override;
  bool isDone() const override { return done_; }

 private:
  bool done_ = false;
};

// Subclasses only have to map a fraction to a state; the timekeeping is done here.
class ActionInterval : public FiniteTimeAction {
 public:
  void startWithTarget(Node* target) override;
  void step(float dt) override;
  bool isDone() const override;
  // May exceed the duration after the last step. RepeatForever carries that excess over.
  float getElapsed() const { return static_cast<float>(elapsed_); }

 protected:
  // Negative values become 0, so code dividing by a duration has just zero to look out for.
  void setDuration(float d) { duration_ = d > 0 ? d : 0; }
  double elapsed_ = 0;  // double: long repeats (hours) must not drift
};

// ---- Intervals ----------------------------------------------------------------------------

class MoveTo : public ActionInterval {
 public:
  static RefPtr<MoveTo> create(float d, Vec2 to);
  void startWithTarget(Node* t) override;
  void update(float t) override;
  RefPtr<Action> clone() const override { return create(duration_, to_); }

 protected:
  // from_ and delta_ are valid once the action has started; before that only to_ is set, by
  // create.
  Vec2 from_, to_, delta_;
};

// Reuses MoveTo's update and replaces just the start, where the offset becomes delta_.
class MoveBy : public MoveTo {
 public:
  static RefPtr<MoveBy> create(float d, Vec2 delta);
  void startWithTarget(Node* t) override;
  RefPtr<Action> clone() const override { return create(duration_, by_); }

 private:
  // Kept apart from to_, which is rewritten on every start. A clone needs the offset, not the last
  // end point.
  Vec2 by_;
};

class ScaleTo : public ActionInterval {
 public:
  static RefPtr<ScaleTo> create(float d, float s) { return create(d, s, s); }
  static RefPtr<ScaleTo> create(float d, float sx, float sy);
  void startWithTarget(Node* t) override;
  void update(float t) override;
  RefPtr<Action> clone() const override { return create(duration_, endX_, endY_); }

 protected:
  float startX_ = 1, startY_ = 1, endX_ = 1, endY_ = 1;
};

// Relative to the scale at the start. The inherited end values are overwritten there, so clone
// passes the factors.
class ScaleBy : public ScaleTo {
 public:
  static RefPtr<ScaleBy> create(float d, float s) { return create(d, s, s); }
  static RefPtr<ScaleBy> create(float d, float sx, float sy);
  void startWithTarget(Node* t) override;
  RefPtr<Action> clone() const override { return create(duration_, byX_, byY_); }

 private:
  float byX_ = 1, byY_ = 1;
};

class RotateTo : public ActionInterval {
 public:
  static RefPtr<RotateTo> create(float d, float degrees);
  void startWithTarget(Node* t) override;
  void update(float t) override;
  RefPtr<Action> clone() const override { return create(duration_, end_); }

 protected:
  // Degrees. delta_ is signed and is worked out at the start, so update is a plain linear step.
  float start_ = 0, end_ = 0, delta_ = 0;
};

// Turns by a signed amount from the current rotation, with the inherited update.
class RotateBy : public RotateTo {
 public:
  static RefPtr<RotateBy> create(float d, float degrees);
  void startWithTarget(Node* t) override;
  RefPtr<Action> clone() const override { return create(duration_, by_); }

 private:
  float by_ = 0;
};

// Opacity from its current value to `to` (FadeIn: 255, FadeOut: 0).
class FadeTo : public ActionInterval {
 public:
  static RefPtr<FadeTo> create(float d, uint8_t to);
  void startWithTarget(Node* t) override;
  void update(float t) override;
  RefPtr<Action> clone() const override { return create(duration_, to_); }

 protected:
  // to_ comes from create; from_ is replaced by the node's opacity at the start.
  uint8_t from_ = 255, to_ = 255;
};
// A factory and not an action type: the result is a FadeTo. The fade begins at the node's current
// opacity, so a node at 255 shows no change.
struct FadeIn {
  static RefPtr<FadeTo> create(float d) { return FadeTo::create(d, 255); }
};
struct FadeOut {
  static RefPtr<FadeTo> create(float d) { return FadeTo::create(d, 0); }
};

// Colour from its current value to `to`.
class TintTo : public ActionInterval {
 public:
  static RefPtr<TintTo> create(float d, uint8_t r, uint8_t g, uint8_t b);
  void startWithTarget(Node* t) override;
  void update(float t) override;
  RefPtr<Action> clone() const override { return create(duration_, to_.r, to_.g, to_.b); }

 private:
  Color3B from_, to_;
};

// Toggles visibility `times` times over the duration; restores the visibility at the end.
class Blink : public ActionInterval {
 public:
  static RefPtr<Blink> create(float d, unsigned times);
  void startWithTarget(Node* t) override;
  void update(float t) override;
  void stop() override;
  RefPtr<Action> clone() const override { return create(duration_, times_); }

 private:
  unsigned times_ = 1;
  // Visibility at the start, put back at the end and by stop. A node that was hidden ends hidden.
  bool original_ = true;
};

// Changes nothing on the node. Its duration is what counts: it pushes back the later children of a
// Sequence.
class DelayTime : public ActionInterval {
 public:
  static RefPtr<DelayTime> create(float d);
  void update(float) override {}
  RefPtr<Action> clone() const override { return create(duration_); }
};

// Frame animation on a Sprite.
class Animate : public ActionInterval {
 public:
  static RefPtr<Animate> create(Animation* animation);
  void startWithTarget(Node* t) override;
  void update(float t) override;
  void stop() override;
  RefPtr<Action> clone() const override { return create(animation_); }
  Animation* getAnimation() const { return animation_; }

 private:
  RefPtr<Animation> animation_;
  // Frame on display at the start. It stays null for a target that is not a Sprite, and stop then
  // restores nothing.
  RefPtr<SpriteFrame> original_;
  // Index of the frame set last, or -1 when none has been set in this run.
  int shown_ = -1;
};

// ---- Composites ---------------------------------------------------------------------------

class Sequence : public ActionInterval {
 public:
  static RefPtr<Sequence> create(std::initializer_list<FiniteTimeAction*> actions);
  static RefPtr<Sequence> create(const std::vector<RefPtr<FiniteTimeAction>>& actions);
  void startWithTarget(Node* t) override;
  void update(float t) override;
  void stop() override;
  RefPtr<Action> clone() const override;

 private:
  std::vector<RefPtr<FiniteTimeAction>> actions_;
  // Start times in seconds, parallel to actions_.
  std::vector<float> starts_;
  // Equals actions_.size() once the last child has finished; update then does nothing.
  size_t current_ = 0;
  // Whether the current child has had its startWithTarget in this run. It guards against a second
  // start and against stopping a child that has not begun.
  bool started_ = false;
};

class Spawn : public ActionInterval {
 public:
  static RefPtr<Spawn> create(std::initializer_list<FiniteTimeAction*> actions);
  static RefPtr<Spawn> create(const std::vector<RefPtr<FiniteTimeAction>>& actions);
  void startWithTarget(Node* t) override;
  void update(float t) override;
  void stop() override;
  RefPtr<Action> clone() const override;

 private:
  std::vector<RefPtr<FiniteTimeAction>> actions_;
  // One flag per child, sized anew on every start. A set flag means the child gets neither update
  // nor stop again.
  std::vector<bool> finished_;
};

// Plays one action several times in a row by restarting it, so relative actions such as MoveBy add
// up.
class Repeat : public ActionInterval {
 public:
  static RefPtr<Repeat> create(FiniteTimeAction* action, unsigned times);
  void startWithTarget(Node* t) override;
  void update(float t) override;
  void stop() override;
  // Also true after stop, which sets the round count to its limit before the time has run out.
  bool isDone() const override;
  RefPtr<Action> clone() const override;

 private:
  RefPtr<FiniteTimeAction> inner_;
  unsigned times_ = 1, completed_ = 0;
};

// Derives from Action and not from FiniteTimeAction, as it has no duration. The compiler thus
// rejects it as a child of Sequence, Spawn or Repeat.
class RepeatForever : public Action {
 public:
  static RefPtr<RepeatForever> create(ActionInterval* action);
  void startWithTarget(Node* t) override;
  void step(float dt) override;
  // Empty because the work is in step, which needs seconds to carry time between rounds.
  void update(float) override {}
  void stop() override;
  // The manager therefore keeps it until it is removed explicitly.
  bool isDone() const override { return false; }
  RefPtr<Action> clone() const override;

 private:
  RefPtr<ActionInterval> inner_;
};

// Rate curves: EaseIn t^rate, EaseOut t^(1/rate), EaseInOut symmetric.
class EaseAction : public ActionInterval {
 public:
  enum class Kind { In, Out, InOut };
  static RefPtr<EaseAction> create(Kind kind, ActionInterval* action, float rate);
  void startWithTarget(Node* t) override;
  void update(float t) override;
  void stop() override;
  RefPtr<Action> clone() const override;

 private:
  Kind kind_ = Kind::In;
  // Driven through update, so its own elapsed time stays at 0; the outer action keeps the time.
  RefPtr<ActionInterval> inner_;
  float rate_ = 2;
};
// Shorthand that fixes the curve. Like the two below it returns an EaseAction.
struct EaseIn {
  static RefPtr<EaseAction> create(ActionInterval* a, float rate) {
    return EaseAction::create(EaseAction::Kind::In, a, rate);
  }
};
struct EaseOut {
  static RefPtr<EaseAction> create(ActionInterval* a, float rate) {
    return EaseAction::create(EaseAction::Kind::Out, a, rate);
  }
};
struct EaseInOut {
  static RefPtr<EaseAction> create(ActionInterval* a, float rate) {
    return EaseAction::create(EaseAction::Kind::InOut, a, rate);
  }
};

// ---- Instants -----------------------------------------------------------------------------

class Show : public ActionInstant {
 public:
  static RefPtr<Show> create() { return new Show(); }
  void update(float) override;
  RefPtr<Action> clone() const override { return create(); }
};

class Hide : public ActionInstant {
 public:
  static RefPtr<Hide> create() { return new Hide(); }
  void update(float) override;
  RefPtr<Action> clone() const override { return create(); }
};

// Depends on the state it finds, so running it twice restores the visibility.
class ToggleVisibility : public ActionInstant {
 public:
  static RefPtr<ToggleVisibility> create() { return new ToggleVisibility(); }
  void update(float) override;
  RefPtr<Action> clone() const override { return create(); }
};

class Place : public ActionInstant {
 public:
  static RefPtr<Place> create(Vec2 p);
  void update(float) override;
  RefPtr<Action> clone() const override { return create(pos_); }

 private:
  Vec2 pos_;
};

// Removes the target from its parent.
class RemoveSelf : public ActionInstant {
 public:
  static RefPtr<RemoveSelf> create() { return new RemoveSelf(); }
  void update(float) override;
  RefPtr<Action> clone() const override { return create(); }
};

// Calls back: a member function of a target (without arguments, or with the node), or a
// function. The target is kept alive by the action.
class CallFunc : public ActionInstant {
 public:
  static RefPtr<CallFunc> create(Object* target, SEL_CallFunc sel);
  static RefPtr<CallFunc> create(std::function<void()> fn);
  void update(float) override;
  RefPtr<Action> clone() const override;

 private:
  RefPtr<Object> object_;
  SEL_CallFunc sel_ = nullptr;
  // Either this or the pair above is filled, depending on which create was used.
  std::function<void()> fn_;
};

// Like CallFunc, but the call-back receives the node the action runs on.
class CallFuncN : public ActionInstant {
 public:
  static RefPtr<CallFuncN> create(Object* target, SEL_CallFuncN sel);
  static RefPtr<CallFuncN> create(std::function<void(Node*)> fn);
  void update(float) override;
  RefPtr<Action> clone() const override;

 private:
  RefPtr<Object> object_;
  SEL_CallFuncN sel_ = nullptr;
  std::function<void(Node*)> fn_;
};

// ---- Manager ------------------------------------------------------------------------------

class ActionManager {
 public:
  ActionManager() = default;
  // Stops what is still running, so that effects such as Blink put their node back.
  ~ActionManager() { removeAllActions(); }
  ActionManager(const ActionManager&) = delete;
  ActionManager& operator=(const ActionManager&) = delete;

  void addAction(Action* action, Node* target, bool paused);
  void removeAction(Action* action);
  void removeActionByTag(int tag, Node* target);
  void removeAllActionsFromTarget(Node* target);
  void removeAllActions();
  Action* getActionByTag(int tag, Node* target) const;
  size_t numberOfRunningActionsInTarget(Node* target) const;
  void pauseTarget(Node* target);
  void resumeTarget(Node* target);
  // Includes paused actions.
  size_t count() const { return slots_.size(); }

  void update(float dt);

 private:
  // Shared by pointer, so the copies of the list made while looping see a change of removed at
  // once.
  struct Slot {
    RefPtr<Action> action;
    // This reference is what keeps the action's plain target_ pointer valid during the run.
    RefPtr<Node> target;
    bool paused = false, removed = false;
    uint64_t pass = 0;
  };
  using SlotPtr = std::shared_ptr<Slot>;
  void remove(const SlotPtr& s);
  std::vector<SlotPtr> slots_;
  // Number of the current update pass; addAction stamps new slots with it.
  uint64_t pass_ = 0;
};

}  // namespace engine
