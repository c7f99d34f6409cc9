// Menus: items with a call-back and pictures for the normal, selected (pressed) and
// disabled states, grouped in a Menu that takes touches at its own priority.
//
// A touch that begins on an enabled, visible item selects it; moving off the item
// deselects it, moving onto another selects that one; ending on an item activates it
// (its call-back runs with the item as sender). The menu claims and swallows every touch
// that begins on one of its items. Default priority -128.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>

#include "engine/Node.h"
#include "engine/Sprite.h"

namespace engine {

class MenuItem : public Node {
 public:
  using Callback = std::function<void(Object* sender)>;
  static RefPtr<MenuItem> create(Object* target, SEL_MenuHandler sel);
  static RefPtr<MenuItem> create(Callback fn);
  MenuItem();

  void setTarget(Object* target, SEL_MenuHandler sel);
  void setCallback(Callback fn);
  virtual void activate();  // runs the call-back when enabled
  virtual void selected();
  virtual void unselected();
  virtual void setEnabled(bool on);
  bool isEnabled() const { return enabled_; }
  bool isSelected() const { return selected_; }
  Rect rect() const { return boundingBox(); }  // in the menu's space
  std::string describe() const override;

 protected:
  bool enabled_ = true, selected_ = false;

 private:
  RefPtr<Object> target_;
  SEL_MenuHandler sel_ = nullptr;
  Callback fn_;
};

// An item drawn with nodes (usually sprites); the selected / disabled ones may be missing,
// then the normal one is shown in that state.
class MenuItemSprite : public MenuItem {
 public:
  static RefPtr<MenuItemSprite> create(Node* normal, Node* selected, Node* disabled, Object* target,
                                       SEL_MenuHandler sel);
  static RefPtr<MenuItemSprite> create(Node* normal, Node* selected, Node* disabled, Callback fn);
  void setNormalImage(Node* n);
  void setSelectedImage(Node* n);
  void setDisabledImage(Node* n);
  Node* getNormalImage() const { return normal_; }
  Node* getSelectedImage() const { return selectedImg_; }
  Node* getDisabledImage() const { return disabled_; }
  void selected() override;
  void unselected() override;
  void setEnabled(bool on) override;

 protected:
  void replace(RefPtr<Node>& slot, Node* n);
  void updateImages();
  RefPtr<Node> normal_, selectedImg_, disabled_;
};

// An item from picture names: each name is a frame of a loaded sheet or a picture file
// ("" = none).
class MenuItemImage : public MenuItemSprite {
 public:
  static RefPtr<MenuItemImage> create(const std::string& normal, const std::string& selected,
                                      const std::string& disabled, Object* target,
                                      SEL_MenuHandler sel);
  static RefPtr<MenuItemImage> create(const std::string& normal, const std::string& selected,
                                      Object* target, SEL_MenuHandler sel) {
    return create(normal, selected, "", target, sel);
  }
  static RefPtr<MenuItemImage> create(const std::string& normal, const std::string& selected,
                                      const std::string& disabled, Callback fn);
};

class Menu : public Layer {
 public:
  static constexpr int kDefaultPriority = -128;
  static RefPtr<Menu> create();
  static RefPtr<Menu> create(std::initializer_list<MenuItem*> items);
  Menu();  // at (0, 0), anchor (0, 0), the visible size; touch on, priority -128

  void setEnabled(bool on) { enabled_ = on; }
  bool isEnabled() const { return enabled_; }
  void alignItemsHorizontallyWithPadding(float padding);
  void alignItemsVerticallyWithPadding(float padding);
  MenuItem* itemAt(Vec2 world) const;  // the topmost enabled, visible item under a point

  bool onTouchBegan(Touch* t) override;
  void onTouchMoved(Touch* t) override;
  void onTouchEnded(Touch* t) override;
  void onTouchCancelled(Touch* t) override;
  void onExit() override;

 private:
  bool enabled_ = true;
  RefPtr<MenuItem> active_;
};

}  // namespace engine
