/*
 * Keeps the scene tree and carries three things down it: running state, transforms and opacity.
 * Adding a child to a running node calls its onEnter, and removing it calls onExit; these resume
 * or cancel the timers and actions that the Director's scheduler and action manager hold for the
 * node. Drawing starts at visit, which combines the parent's state with the node's own, draws the
 * children below it, itself, then the rest. Layers add registration with the touch and key
 * dispatchers for as long as they run. Without a Director, timer and action calls do nothing.
 */
#include "engine/Node.h"

#include <cxxabi.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <typeinfo>

#include "engine/Actions.h"
#include "engine/Director.h"
#include "engine/Log.h"

namespace engine {
namespace {

// One counter serves all nodes, so a later add or reorder gets a higher number; sortChildren uses
// it to break ties in z.
uint64_t nextArrival() {
  static uint64_t n = 0;
  return ++n;
}

Scheduler* scheduler() {
  Director* d = Director::get();
  return d ? &d->scheduler() : nullptr;
}

ActionManager* actions() {
  Director* d = Director::get();
  return d ? &d->actionManager() : nullptr;
}

void noDirector(const char* what) {
  // The flag is shared by all callers: only the first ignored call is logged, whatever its name.
  static bool logged = false;
  if (!logged) log("engine: %s without a Director (ignored)", what);
  logged = true;
}

}  // namespace

// ---- Node: tree -----------------------------------------------------------------------------

RefPtr<Node> Node::create() { return new Node(); }

Node::Node() = default;

Node::~Node() {
  // A child may outlive its parent through another reference, and parent_ is a plain pointer that
  // would then dangle.
  for (auto& c : children_) c->parent_ = nullptr;
}

// The shorter overloads pass on to the three-argument one, which does the linking.
void Node::addChild(Node* child) {
  if (child) addChild(child, child->z_, child->tag_);
}

void Node::addChild(Node* child, int z) {
  if (child) addChild(child, z, child->tag_);
}

void Node::addChild(Node* child, int z, int tag) {
  if (!child || child == this) {
    log("engine: addChild of %s", child ? "a node to itself" : "nullptr");
    return;
  }
  // A node is not moved between parents implicitly; it has to be removed from the old one first.
  if (child->parent_) {
    log("engine: addChild of a %s that already has a parent (ignored)", child->className().c_str());
    return;
  }
  child->parent_ = this;
  child->z_ = z;
  child->tag_ = tag;
  child->arrival_ = nextArrival();
  children_.emplace_back(child);
  reorder_ = true;
  sortChildren();
  // Runs last, so onEnter finds the child linked and in order. Under a parent that is not running,
  // the child waits for the parent's onEnter.
  if (running_) child->onEnter();
}

// Looks at direct children only, in draw order, so among equal tags the one drawn first is
// returned.
Node* Node::getChildByTag(int tag) const {
  for (const auto& c : children_)
    if (c->tag_ == tag) return c;
  return nullptr;
}

const std::vector<RefPtr<Node>>& Node::getChildren() const { return children_; }

void Node::removeChild(Node* child) {
  if (!child || child->parent_ != this) return;
  RefPtr<Node> hold = child;  // alive until the end of the frame at least
  auto it = std::find(children_.begin(), children_.end(), child);
  if (it != children_.end()) children_.erase(it);
  child->parent_ = nullptr;
  // The child is already detached here, so an onExit override sees a null getParent().
  if (child->running_) child->onExit();
}

void Node::removeChildByTag(int tag) {
  if (Node* c = getChildByTag(tag)) removeChild(c);
}

void Node::removeFromParent() {
  if (parent_) parent_->removeChild(this);
}

void Node::removeAllChildren() {
  std::vector<RefPtr<Node>> old;
  // Emptying children_ first lets onExit handlers add or remove children without disturbing the
  // loop; what they add stays.
  old.swap(children_);
  for (auto& c : old) {
    c->parent_ = nullptr;
    if (c->running_) c->onExit();
  }
}

void Node::reorderChild(Node* child, int z) {
  if (!child || child->parent_ != this) return;
  child->z_ = z;
  // A fresh number puts the child above its siblings of equal z, even when z itself does not
  // change.
  child->arrival_ = nextArrival();
  reorder_ = true;
  sortChildren();
}

void Node::setZOrder(int z) {
  if (parent_) {
    parent_->reorderChild(this, z);
  } else {
    // Without a parent the value is only stored; addChild(child) uses it later.
    z_ = z;
  }
}

void Node::sortChildren() {
  if (!reorder_) return;
  std::stable_sort(children_.begin(), children_.end(),
                   [](const RefPtr<Node>& a, const RefPtr<Node>& b) {
                     // Lower z first, then earlier arrival: (z 0, arrival 5) comes before (z 0,
                     // arrival 9), and both after any z of -1.
                     return a->z_ != b->z_ ? a->z_ < b->z_ : a->arrival_ < b->arrival_;
                   });
  reorder_ = false;
}

// ---- Node: geometry -------------------------------------------------------------------------

Affine Node::nodeToParentTransform() const {
  // translate(position) * rotate * scale * translate(-anchor)
  float rad = rotation_ * 3.14159265358979f / 180.0f;
  float c = std::cos(rad), s = std::sin(rad);
  Vec2 ap = getAnchorPointInPoints();
  Affine m;
  // The signs make positive angles clockwise with y up: at 90 degrees c is 0 and s is 1, so the
  // point (1, 0) turns to (0, -1).
  m.a = c * scaleX_;
  m.b = -s * scaleX_;
  m.c = s * scaleY_;
  m.d = c * scaleY_;
  // Subtracting the transformed anchor makes the anchor point land on position_. An unrotated,
  // unscaled 100 x 40 node with anchor (0.5, 0.5) at (200, 100) gets the offset (150, 80).
  m.tx = position_.x - (m.a * ap.x + m.c * ap.y);
  m.ty = position_.y - (m.b * ap.x + m.d * ap.y);
  return m;
}

Affine Node::nodeToWorldTransform() const {
  Affine m = nodeToParentTransform();
  // Each ancestor is multiplied on the left, so its transform applies after those below it.
  for (const Node* p = parent_; p; p = p->parent_) m = p->nodeToParentTransform() * m;
  return m;
}

Rect Node::boundingBox() const {
  Affine m = nodeToParentTransform();
  // All four corners are needed, since rotation or a negative scale can make any of them the
  // extreme one. A 100 x 40 node turned by 90 degrees gives a box 40 wide and 100 high.
  Vec2 pts[4] = {m.apply({0, 0}), m.apply({size_.width, 0}), m.apply({0, size_.height}),
                 m.apply({size_.width, size_.height})};
  float x0 = pts[0].x, x1 = pts[0].x, y0 = pts[0].y, y1 = pts[0].y;
  for (const Vec2& p : pts) {
    x0 = std::min(x0, p.x);
    x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y);
    y1 = std::max(y1, p.y);
  }
  return Rect(x0, y0, x1 - x0, y1 - y0);
}

Vec2 Node::convertToNodeSpace(Vec2 world) const {
  return nodeToWorldTransform().inverse().apply(world);
}

Vec2 Node::convertToWorldSpace(Vec2 local) const { return nodeToWorldTransform().apply(local); }

bool Node::isVisibleOnScreen() const {
  for (const Node* n = this; n; n = n->parent_)
    if (!n->visible_) return false;
  return true;
}

// ---- Node: life cycle -----------------------------------------------------------------------

void Node::onEnter() {
  // Set before the children are entered, so a child added by one of their handlers is entered by
  // addChild at once.
  running_ = true;
  if (Scheduler* s = scheduler()) s->resumeTarget(this);
  if (ActionManager* a = actions()) a->resumeTarget(this);
  // Walks a copy because onEnter may change children_. The test skips a child that was removed
  // meanwhile or has already been entered.
  for (const RefPtr<Node>& c : std::vector<RefPtr<Node>>(children_))
    if (c->parent_ == this && !c->running_) c->onEnter();
}

void Node::onExit() {
  // Children leave before their parent's own timers and actions go, again over a copy; those
  // already stopped by a sibling's handler are skipped.
  for (const RefPtr<Node>& c : std::vector<RefPtr<Node>>(children_))
    if (c->running_) c->onExit();
  running_ = false;
  // Timers are cancelled, not paused, so a node that enters again must schedule them anew.
  unscheduleAllSelectors();
  stopAllActions();
}

// ---- Node: timers ---------------------------------------------------------------------------

void Node::scheduleUpdate(int priority) {
  Scheduler* s = scheduler();
  if (!s) return noDirector("scheduleUpdate");
  // The last argument starts the timer paused if the node is not running; resumeTarget in onEnter
  // wakes it. The lambda calls the virtual update, so overrides are reached.
  s->scheduleUpdate(
      this, priority, [this](float dt) { update(dt); }, !running_);
}

void Node::unscheduleUpdate() {
  if (Scheduler* s = scheduler()) s->unscheduleUpdate(this);
}

void Node::schedule(SEL_SCHEDULE sel, float interval, unsigned repeat, float delay) {
  Scheduler* s = scheduler();
  if (!s) return noDirector("schedule");
  s->schedule(this, sel, interval, repeat, delay, !running_);
}

void Node::scheduleOnce(SEL_SCHEDULE sel, float delay) { schedule(sel, 0, 0, delay); }

void Node::unschedule(SEL_SCHEDULE sel) {
  if (Scheduler* s = scheduler()) s->unschedule(this, sel);
}

void Node::schedule(std::function<void(float)> fn, const std::string& key, float interval,
                    unsigned repeat, float delay) {
  Scheduler* s = scheduler();
  if (!s) return noDirector("schedule");
  s->schedule(this, std::move(fn), key, interval, repeat, delay, !running_);
}

void Node::scheduleOnce(std::function<void(float)> fn, const std::string& key, float delay) {
  schedule(std::move(fn), key, 0, 0, delay);
}

void Node::unschedule(const std::string& key) {
  if (Scheduler* s = scheduler()) s->unschedule(this, key);
}

bool Node::isScheduled(SEL_SCHEDULE sel) const {
  Scheduler* s = scheduler();
  return s && s->isScheduled(const_cast<Node*>(this), sel);
}

bool Node::isScheduled(const std::string& key) const {
  Scheduler* s = scheduler();
  return s && s->isScheduled(const_cast<Node*>(this), key);
}

void Node::unscheduleAllSelectors() {
  if (Scheduler* s = scheduler()) s->unscheduleAllForTarget(this);
}

// ---- Node: actions --------------------------------------------------------------------------

Action* Node::runAction(Action* action) {
  ActionManager* a = actions();
  if (!a) {
    noDirector("runAction");
    // The action is handed back without having been started.
    return action;
  }
  a->addAction(action, this, !running_);
  return action;
}

void Node::stopAllActions() {
  if (ActionManager* a = actions()) a->removeAllActionsFromTarget(this);
}

void Node::stopAction(Action* action) {
  // Passes only the action, not this node, unlike stopActionByTag.
  if (ActionManager* a = actions()) a->removeAction(action);
}

void Node::stopActionByTag(int tag) {
  if (ActionManager* a = actions()) a->removeActionByTag(tag, this);
}

Action* Node::getActionByTag(int tag) const {
  ActionManager* a = actions();
  return a ? a->getActionByTag(tag, const_cast<Node*>(this)) : nullptr;
}

size_t Node::numberOfRunningActions() const {
  ActionManager* a = actions();
  return a ? a->numberOfRunningActionsInTarget(const_cast<Node*>(this)) : 0;
}

// ---- Node: drawing --------------------------------------------------------------------------

void Node::visit(RenderDevice& dev, const DrawState& parent) {
  if (!visible_) return;
  sortChildren();
  DrawState mine;
  // The parent's transform is already in design space, so one product per level is enough.
  mine.transform = parent.transform * nodeToParentTransform();
  mine.opacity = parent.opacity;
  DrawState forChildren = mine;
  // draw gets the parent's opacity and applies the node's own through displayedOpacity; children
  // get the product. With 128 in both, that is 128 * 128 / 255 = 64. Passing the product to draw
  // would count the node's opacity twice.
  forChildren.opacity = displayedOpacity(parent.opacity);
  size_t i = 0;
  // Relies on the sorting above: negative z comes first, and i carries on after draw with the
  // children from z 0 up.
  for (; i < children_.size() && children_[i]->z_ < 0; ++i) children_[i]->visit(dev, forChildren);
  draw(dev, mine);
  for (; i < children_.size(); ++i) children_[i]->visit(dev, forChildren);
}

std::string Node::className() const {
  // typeid on the object, not on the class, yields the subclass's name.
  const char* mangled = typeid(*this).name();
  int status = 0;
  char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string name = (status == 0 && demangled) ? demangled : mangled;
  // The demangled text is allocated with malloc and has been copied into name; freeing null is
  // harmless.
  std::free(demangled);
  size_t colon = name.rfind("::");
  // Keeps what follows the last "::", so engine::Menu becomes Menu.
  return colon == std::string::npos ? name : name.substr(colon + 2);
}

// ---- Scene, Layer, LayerColor ---------------------------------------------------------------

namespace {
Size visibleSize() {
  Director* d = Director::get();
  // The fixed size lets scenes and layers be built without a Director.
  return d ? d->getVisibleSize() : Size(960, 640);
}
}  // namespace

RefPtr<Scene> Scene::create() { return new Scene(); }

Scene::Scene() { size_ = visibleSize(); }

RefPtr<Layer> Layer::create() { return new Layer(); }

Layer::Layer() { size_ = visibleSize(); }

void Layer::registerTouch() {
  Director* d = Director::get();
  if (!d) return;
  // May run while already registered: the priority and swallow setters call it again to pass on
  // new values.
  d->touchDispatcher().addTargetedDelegate(this, touchPriority_, swallows_);
  touchRegistered_ = true;
}

void Layer::setTouchEnabled(bool on) {
  if (on == touchEnabled_) return;
  touchEnabled_ = on;
  // Before the layer runs only the wish is stored, and onEnter acts on it. touchRegistered_ tells
  // separately whether the layer has been registered.
  if (!isRunning()) return;
  if (on) {
    registerTouch();
  } else if (touchRegistered_) {
    if (Director* d = Director::get()) d->touchDispatcher().removeDelegate(this);
    touchRegistered_ = false;
  }
}

void Layer::setTouchPriority(int p) {
  touchPriority_ = p;
  if (touchRegistered_) registerTouch();
}

void Layer::setSwallowsTouches(bool s) {
  swallows_ = s;
  if (touchRegistered_) registerTouch();
}

void Layer::setKeypadEnabled(bool on) {
  if (on == keypadEnabled_) return;
  keypadEnabled_ = on;
  Director* d = Director::get();
  if (!isRunning() || !d) return;
  if (on) {
    d->keypadDispatcher().addDelegate(this);
    keypadRegistered_ = true;
  } else if (keypadRegistered_) {
    d->keypadDispatcher().removeDelegate(this);
    keypadRegistered_ = false;
  }
}

void Layer::onEnter() {
  // The layer registers before its children do, so at equal priority a child (drawn
  // above it) is asked first.
  if (Director* d = Director::get()) {
    if (touchEnabled_) registerTouch();
    if (keypadEnabled_) {
      d->keypadDispatcher().addDelegate(this);
      keypadRegistered_ = true;
    }
  }
  Node::onEnter();
}

void Layer::onExit() {
  if (Director* d = Director::get()) {
    if (touchRegistered_) d->touchDispatcher().removeDelegate(this);
    if (keypadRegistered_) d->keypadDispatcher().removeDelegate(this);
  }
  // Only the registration flags are cleared; touchEnabled_ and keypadEnabled_ stay, so entering
  // again registers the layer as before.
  touchRegistered_ = keypadRegistered_ = false;
  Node::onExit();
}

RefPtr<LayerColor> LayerColor::create(Color4B c) {
  Size s = visibleSize();
  return create(c, s.width, s.height);
}

RefPtr<LayerColor> LayerColor::create(Color4B c, float width, float height) {
  RefPtr<LayerColor> l = new LayerColor();
  l->setColor({c.r, c.g, c.b});
  // The node colour has no alpha, so the colour's alpha becomes the node's opacity and fades the
  // children too.
  l->setOpacity(c.a);
  l->setContentSize({width, height});
  return l;
}

void LayerColor::draw(RenderDevice& dev, const DrawState& state) {
  // Combines the layer's opacity with its parent's; at 0 nothing is sent to the device.
  uint8_t a = displayedOpacity(state.opacity);
  if (a == 0) return;
  dev.drawRect(size_, state.transform, {color_.r, color_.g, color_.b, a});
}

}  // namespace engine
