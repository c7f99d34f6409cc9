// A scroll view: a window of viewSize onto a container that the finger drags.
//
// Children added to the view go into its container; the content offset is the
// container's position. It claims touches that begin inside the view (priority 0 unless
// set, not swallowing, so a screen below still sees the touch) and moves the container
// in the allowed direction, kept within the bounds (the container's lower left between
// viewSize - containerSize and 0). Drawing is clipped to the view when the device can clip.
#pragma once

#include <functional>

#include "engine/Node.h"

namespace engine {

class ScrollView : public Layer {
 public:
  enum class Direction { Horizontal, Vertical, Both };
  static RefPtr<ScrollView> create(Size viewSize, Node* container = nullptr);
  ScrollView();

  void addChild(Node* child) override;
  void addChild(Node* child, int z) override;
  void addChild(Node* child, int z, int tag) override;
  Node* getContainer() const { return container_; }
  void setContainer(Node* container);

  void setViewSize(Size s);
  Size getViewSize() const { return viewSize_; }
  void setDirection(Direction d) { dir_ = d; }
  Direction getDirection() const { return dir_; }
  void setBounded(bool b) { bounded_ = b; }  // keep the offset within the bounds (default on)

  void setContentOffset(Vec2 offset, bool animated = false);  // animated: 0.15 s
  void setContentOffsetInDuration(Vec2 offset, float seconds);
  Vec2 getContentOffset() const;
  Vec2 minContainerOffset() const;
  Vec2 maxContainerOffset() const;

  bool isDragging() const { return dragging_; }
  bool isTouchMoved() const { return moved_; }  // the current / last touch moved the content
  // Hooks: every offset change by a drag or setContentOffset, and the end of a drag (the
  // hall's snapping rules build on it).
  void setScrollHandler(std::function<void(ScrollView*)> fn) { onScroll_ = std::move(fn); }
  void setDragEndHandler(std::function<void(ScrollView*, Touch*)> fn) {
    onDragEnd_ = std::move(fn);
  }

  bool onTouchBegan(Touch* t) override;
  void onTouchMoved(Touch* t) override;
  void onTouchEnded(Touch* t) override;
  void onTouchCancelled(Touch* t) override;
  void onExit() override;
  void visit(RenderDevice& dev, const DrawState& parent) override;

 private:
  Vec2 clamp(Vec2 o) const;
  RefPtr<Node> container_;
  Size viewSize_;
  Direction dir_ = Direction::Horizontal;
  bool bounded_ = true, dragging_ = false, moved_ = false;
  std::function<void(ScrollView*)> onScroll_;
  std::function<void(ScrollView*, Touch*)> onDragEnd_;
};

}  // namespace engine
