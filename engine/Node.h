// Scene graph: Node, Scene, Layer, LayerColor.
//
// Coordinates are design points, origin bottom left, y up. A node's transform to its
// parent: translate(position) * rotate(rotation, degrees clockwise) * scale(scaleX, scaleY)
// * translate(-anchorPoint * contentSize). Children are kept ordered by z, then by the
// order they were added; those with z < 0 are drawn before their parent.
//
// Ownership: a parent owns its children. Removing a node detaches it at once (it is not
// found, drawn or visited again) and runs onExit, which cancels its timers and actions;
// the object itself lives on until the end of the frame (see Object.h).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/Backend.h"
#include "engine/Input.h"
#include "engine/Object.h"
#include "engine/Scheduler.h"
#include "engine/Types.h"

namespace engine {

class Action;

constexpr int kNoTag = -1;

// What a parent hands to its children while drawing.
struct DrawState {
  Affine transform;       // node space -> design space
  uint8_t opacity = 255;  // the parent's displayed opacity (opacity cascades)
};

class Node : public Object {
 public:
  static RefPtr<Node> create();
  Node();
  ~Node() override;

  // ---- Tree ----
  virtual void addChild(Node* child);  // keeps the child's own z order and tag
  virtual void addChild(Node* child, int z);
  virtual void addChild(Node* child, int z, int tag);
  Node* getChildByTag(int tag) const;  // first child with the tag, or nullptr
  const std::vector<RefPtr<Node>>& getChildren() const;
  size_t getChildrenCount() const { return children_.size(); }
  Node* getParent() const { return parent_; }
  void removeChild(Node* child);
  void removeChildByTag(int tag);
  void removeFromParent();
  void removeAllChildren();
  void reorderChild(Node* child, int z);

  // ---- Geometry ----
  void setPosition(Vec2 p) { position_ = p; }
  void setPosition(float x, float y) { position_ = {x, y}; }
  Vec2 getPosition() const { return position_; }
  float getPositionX() const { return position_.x; }
  float getPositionY() const { return position_.y; }
  void setPositionX(float x) { position_.x = x; }
  void setPositionY(float y) { position_.y = y; }
  void setAnchorPoint(Vec2 a) { anchor_ = a; }
  Vec2 getAnchorPoint() const { return anchor_; }
  Vec2 getAnchorPointInPoints() const {
    return {anchor_.x * size_.width, anchor_.y * size_.height};
  }
  virtual void setContentSize(Size s) { size_ = s; }
  Size getContentSize() const { return size_; }
  void setScale(float s) { scaleX_ = scaleY_ = s; }
  void setScaleX(float s) { scaleX_ = s; }
  void setScaleY(float s) { scaleY_ = s; }
  float getScale() const { return scaleX_; }
  float getScaleX() const { return scaleX_; }
  float getScaleY() const { return scaleY_; }
  void setRotation(float degrees) { rotation_ = degrees; }
  float getRotation() const { return rotation_; }

  Affine nodeToParentTransform() const;
  Affine nodeToWorldTransform() const;  // up to the root of this node's tree
  Rect boundingBox() const;             // content rectangle in the parent's space
  Vec2 convertToNodeSpace(Vec2 world) const;
  Vec2 convertToWorldSpace(Vec2 local) const;
  Vec2 convertTouchToNodeSpace(const Touch* t) const {
    return convertToNodeSpace(t->getLocation());
  }

  // ---- Appearance ----
  void setVisible(bool v) { visible_ = v; }
  bool isVisible() const { return visible_; }
  bool isVisibleOnScreen() const;  // this node and all its ancestors are visible
  virtual void setOpacity(uint8_t o) { opacity_ = o; }
  uint8_t getOpacity() const { return opacity_; }
  virtual void setColor(Color3B c) { color_ = c; }
  Color3B getColor() const { return color_; }
  void setFlipX(bool f) { flipX_ = f; }  // mirrors the node's own picture
  bool isFlipX() const { return flipX_; }

  // ---- Identity ----
  void setZOrder(int z);
  int getZOrder() const { return z_; }
  void setTag(int t) { tag_ = t; }
  int getTag() const { return tag_; }
  void setUserData(void* p) { userData_ = p; }
  void* getUserData() const { return userData_; }
  void setUserObject(Object* o) { userObject_ = o; }
  Object* getUserObject() const { return userObject_; }

  // ---- Life cycle ----
  // Called when the node joins / leaves a running scene; overrides must call the base.
  // onExit cancels the node's timers and actions.
  virtual void onEnter();
  virtual void onExit();
  bool isRunning() const { return running_; }

  // ---- Timers (through the Director's scheduler; paused until the node runs) ----
  virtual void update(float dt) { (void)dt; }
  void scheduleUpdate(int priority = 0);
  void unscheduleUpdate();
  void schedule(SEL_SCHEDULE sel, float interval = 0, unsigned repeat = Scheduler::kRepeatForever,
                float delay = 0);
  void scheduleOnce(SEL_SCHEDULE sel, float delay);
  void unschedule(SEL_SCHEDULE sel);
  void schedule(std::function<void(float)> fn, const std::string& key, float interval = 0,
                unsigned repeat = Scheduler::kRepeatForever, float delay = 0);
  void scheduleOnce(std::function<void(float)> fn, const std::string& key, float delay);
  void unschedule(const std::string& key);
  bool isScheduled(SEL_SCHEDULE sel) const;
  bool isScheduled(const std::string& key) const;
  void unscheduleAllSelectors();

  // ---- Actions ----
  Action* runAction(Action* action);
  void stopAllActions();
  void stopAction(Action* action);
  void stopActionByTag(int tag);
  Action* getActionByTag(int tag) const;
  size_t numberOfRunningActions() const;

  // ---- Drawing ----
  virtual void visit(RenderDevice& dev, const DrawState& parent);
  virtual void draw(RenderDevice& dev, const DrawState& state) {
    (void)dev;
    (void)state;
  }
  uint8_t displayedOpacity(uint8_t parentOpacity) const {
    return static_cast<uint8_t>(opacity_ * parentOpacity / 255);
  }

  // ---- Description (automation dumps) ----
  std::string className() const;                       // the dynamic class name, without namespaces
  virtual std::string describe() const { return {}; }  // extra "key=value" fields

 protected:
  void sortChildren();

  Vec2 position_;
  Vec2 anchor_;
  Size size_;
  float scaleX_ = 1, scaleY_ = 1, rotation_ = 0;
  bool visible_ = true, flipX_ = false;
  uint8_t opacity_ = 255;
  Color3B color_;

 private:
  Node* parent_ = nullptr;
  std::vector<RefPtr<Node>> children_;
  int z_ = 0, tag_ = kNoTag;
  uint64_t arrival_ = 0;
  bool running_ = false, reorder_ = false;
  void* userData_ = nullptr;
  RefPtr<Object> userObject_;
};

class Scene : public Node {
 public:
  static RefPtr<Scene> create();
  Scene();  // anchor (0, 0), the Director's visible size
};

// A full-screen node that can take touches and keys. Touches are registered while the
// layer runs: priority 0 and not swallowing unless set otherwise.
class Layer : public Node, public TouchDelegate, public KeypadDelegate {
 public:
  static RefPtr<Layer> create();
  Layer();  // anchor (0, 0), the Director's visible size

  void setTouchEnabled(bool on);
  bool isTouchEnabled() const { return touchEnabled_; }
  void setTouchPriority(int p);
  int getTouchPriority() const { return touchPriority_; }
  void setSwallowsTouches(bool s);
  bool isSwallowsTouches() const { return swallows_; }
  void setKeypadEnabled(bool on);
  bool isKeypadEnabled() const { return keypadEnabled_; }

  void onEnter() override;
  void onExit() override;

 private:
  void registerTouch();
  bool touchEnabled_ = false, swallows_ = false, keypadEnabled_ = false;
  bool touchRegistered_ = false, keypadRegistered_ = false;
  int touchPriority_ = 0;
};

// A layer filled with one colour.
class LayerColor : public Layer {
 public:
  static RefPtr<LayerColor> create(Color4B c);
  static RefPtr<LayerColor> create(Color4B c, float width, float height);
  void draw(RenderDevice& dev, const DrawState& state) override;
};

}  // namespace engine
