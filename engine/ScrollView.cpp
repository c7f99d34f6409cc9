/*
 * Moves a container node behind a window, by finger or by call, and clips the drawing to that
 * window. The offset has no field of its own: it is the container's position, and drags and offset
 * calls pass it through clamp() before setting it. A touch runs from onTouchBegan(), which claims
 * it, through onTouchMoved() to onTouchEnded(); dragging_ marks that span and moved_ tells a drag
 * from a tap.
 */
#include "engine/ScrollView.h"

#include <algorithm>
#include <cmath>

#include "engine/Actions.h"
#include "engine/Director.h"

namespace engine {
namespace {
constexpr int kOffsetActionTag = 0x5C011;
// A finger that moves less than this (design points) is still a tap.
constexpr float kMoveThreshold = 4;
}  // namespace

RefPtr<ScrollView> ScrollView::create(Size viewSize, Node* container) {
  RefPtr<ScrollView> s = new ScrollView();
  if (container) s->setContainer(container);
  s->setViewSize(viewSize);
  return s;
}

ScrollView::ScrollView() {
  setTouchEnabled(true);
  // From here on container_ is not null, since setContainer() ignores null; the other methods rely
  // on that.
  setContainer(Node::create());
}

void ScrollView::setContainer(Node* container) {
  if (!container || container == container_) return;
  if (container_) Node::removeChild(container_);
  container_ = container;
  container_->setAnchorPoint({0, 0});
  container_->setPosition(0, 0);
  Node::addChild(container_, 0,
                 kNoTag);  // Node's own: the overrides below forward to the container
}

void ScrollView::addChild(Node* child) { container_->addChild(child); }
void ScrollView::addChild(Node* child, int z) { container_->addChild(child, z); }
void ScrollView::addChild(Node* child, int z, int tag) { container_->addChild(child, z, tag); }

void ScrollView::setViewSize(Size s) {
  viewSize_ = s;
  Node::setContentSize(s);
}

// A view 100 wide over a container 300 wide gives -200, or -500 at scale 2. A container smaller
// than the view gives 0, which pins it in place.
Vec2 ScrollView::minContainerOffset() const {
  Size c = container_->getContentSize();
  return {std::min(0.0f, viewSize_.width - c.width * container_->getScaleX()),
          std::min(0.0f, viewSize_.height - c.height * container_->getScaleY())};
}

Vec2 ScrollView::maxContainerOffset() const { return {0, 0}; }

// std::clamp needs lo <= hi. That holds because minContainerOffset() caps its result at 0, the
// fixed maximum.
Vec2 ScrollView::clamp(Vec2 o) const {
  if (!bounded_) return o;
  Vec2 lo = minContainerOffset(), hi = maxContainerOffset();
  return {std::clamp(o.x, lo.x, hi.x), std::clamp(o.y, lo.y, hi.y)};
}

Vec2 ScrollView::getContentOffset() const { return container_->getPosition(); }

void ScrollView::setContentOffset(Vec2 offset, bool animated) {
  if (animated) {
    setContentOffsetInDuration(offset, 0.15f);
    return;
  }
  // A move still running would go on to overwrite the position set here.
  container_->stopActionByTag(kOffsetActionTag);
  container_->setPosition(clamp(offset));
  if (onScroll_) onScroll_(this);
}

void ScrollView::setContentOffsetInDuration(Vec2 offset, float seconds) {
  container_->stopActionByTag(kOffsetActionTag);
  // The handler hears of an animated move once, after MoveTo, not at each step. The captured
  // reference keeps the view alive until then.
  RefPtr<ScrollView> self = this;
  RefPtr<Action> move =
      Sequence::create({MoveTo::create(seconds, clamp(offset)), CallFunc::create([self] {
                          if (self->onScroll_) self->onScroll_(self);
                        })});
  move->setTag(kOffsetActionTag);
  container_->runAction(move);
}

bool ScrollView::onTouchBegan(Touch* t) {
  if (dragging_ || !isVisibleOnScreen()) return false;
  Vec2 p = convertToNodeSpace(t->getLocation());
  if (!Rect(0, 0, viewSize_.width, viewSize_.height).containsPoint(p)) return false;
  container_->stopActionByTag(kOffsetActionTag);
  dragging_ = true;
  moved_ = false;
  return true;
}

void ScrollView::onTouchMoved(Touch* t) {
  if (!dragging_) return;
  Vec2 d = t->getDelta();
  if (!moved_) {
    Vec2 total = t->getLocation() - t->getStartLocation();
    if (std::fabs(total.x) < kMoveThreshold && std::fabs(total.y) < kMoveThreshold) return;
    moved_ = true;
    // Nothing was applied below the threshold, so the first move makes up for it: 3 points and
    // then 2 more shift the content by 5, not 2.
    d = total;  // the finger's whole way so far
  }
  if (dir_ == Direction::Horizontal) d.y = 0;
  if (dir_ == Direction::Vertical) d.x = 0;
  // The touch is in world space; the container moves in the view's space.
  Vec2 local = convertToNodeSpace(Vec2(0, 0) + d) - convertToNodeSpace(Vec2(0, 0));
  container_->setPosition(clamp(container_->getPosition() + local));
  if (onScroll_) onScroll_(this);
}

void ScrollView::onTouchEnded(Touch* t) {
  if (!dragging_) return;
  dragging_ = false;
  RefPtr<ScrollView> self = this;
  if (onDragEnd_) onDragEnd_(this, t);
}

void ScrollView::onTouchCancelled(Touch* t) { onTouchEnded(t); }

void ScrollView::onExit() {
  // The drag is dropped without calling onDragEnd_. A flag left set would make onTouchBegan()
  // refuse later touches.
  dragging_ = false;
  Layer::onExit();
}

void ScrollView::visit(RenderDevice& dev, const DrawState& parent) {
  if (!isVisible()) return;
  // The view's rectangle in design space (axis-aligned bounds).
  Affine m = parent.transform * nodeToParentTransform();
  Vec2 a = m.apply({0, 0}), b = m.apply({viewSize_.width, viewSize_.height});
  // A negative scale can swap the corners, so the minimum and the absolute difference keep the
  // size positive.
  Rect clip(std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y));
  dev.setClipRect(&clip);
  Layer::visit(dev, parent);
  dev.setClipRect(nullptr);
}

}  // namespace engine
