/*
 * Turns touches into item call-backs and keeps each item's picture in step with its state. A touch
 * goes from Menu's touch handlers through itemAt to an item, which is held in active_ while
 * pressed; release takes it from there and calls activate. Items store either a target with a
 * member function or a plain function. The picture items keep up to three child nodes and show one
 * of them according to the enabled and selected flags, so a change to either flag has to be
 * followed by updateImages.
 */
#include "engine/Menu.h"

#include "engine/Director.h"

namespace engine {

// ---- MenuItem ---------------------------------------------------------------------------

RefPtr<MenuItem> MenuItem::create(Object* target, SEL_MenuHandler sel) {
  RefPtr<MenuItem> m = new MenuItem();
  m->setTarget(target, sel);
  return m;
}

RefPtr<MenuItem> MenuItem::create(Callback fn) {
  RefPtr<MenuItem> m = new MenuItem();
  m->setCallback(std::move(fn));
  return m;
}

MenuItem::MenuItem() { anchor_ = {0.5f, 0.5f}; }

void MenuItem::setTarget(Object* target, SEL_MenuHandler sel) {
  target_ = target;
  sel_ = sel;
}

void MenuItem::setCallback(Callback fn) { fn_ = std::move(fn); }

void MenuItem::activate() {
  // Checked again here because the item may have been disabled between press and release.
  if (!enabled_) return;
  // The handler may remove this item or set another target; these references keep both objects
  // alive until it returns.
  RefPtr<MenuItem> self = this;
  RefPtr<Object> target = target_;
  // A target with a selector wins: a function given to setCallback runs only while one of the two
  // is null.
  if (target && sel_) {
    (target.get()->*sel_)(this);
  } else if (fn_) {
    // Calls a copy, since the handler may call setCallback and so replace fn_ while it is running.
    Callback fn = fn_;
    fn(this);
  }
}

void MenuItem::selected() { selected_ = true; }
void MenuItem::unselected() { selected_ = false; }
void MenuItem::setEnabled(bool on) { enabled_ = on; }

std::string MenuItem::describe() const {
  std::string s = enabled_ ? "enabled=1" : "enabled=0";
  if (selected_) s += " selected=1";
  return s;
}

// ---- MenuItemSprite ---------------------------------------------------------------------

RefPtr<MenuItemSprite> MenuItemSprite::create(Node* normal, Node* selected, Node* disabled,
                                              Object* target, SEL_MenuHandler sel) {
  RefPtr<MenuItemSprite> m = new MenuItemSprite();
  m->setNormalImage(normal);
  m->setSelectedImage(selected);
  m->setDisabledImage(disabled);
  m->setTarget(target, sel);
  return m;
}

RefPtr<MenuItemSprite> MenuItemSprite::create(Node* normal, Node* selected, Node* disabled,
                                              Callback fn) {
  // The null target and selector make activate fall through to fn.
  RefPtr<MenuItemSprite> m = create(normal, selected, disabled, nullptr, nullptr);
  m->setCallback(std::move(fn));
  return m;
}

void MenuItemSprite::replace(RefPtr<Node>& slot, Node* n) {
  // Setting the same node again must not detach it, because removal runs its onExit and cancels
  // its timers and actions.
  if (slot == n) return;
  if (slot) removeChild(slot);
  slot = n;
  if (n) {
    // Puts the picture's bottom left corner on the item's own. The node must have no parent yet,
    // or addChild ignores it.
    n->setAnchorPoint({0, 0});
    n->setPosition(0, 0);
    addChild(n);
  }
  updateImages();
}

void MenuItemSprite::setNormalImage(Node* n) {
  replace(normal_, n);
  // The item's size, and with it the area that itemAt tests, comes from the normal picture alone.
  // Null leaves the old size.
  if (n) setContentSize(n->getContentSize());
}
void MenuItemSprite::setSelectedImage(Node* n) { replace(selectedImg_, n); }
void MenuItemSprite::setDisabledImage(Node* n) { replace(disabled_, n); }

void MenuItemSprite::updateImages() {
  // The normal picture is the fallback: a disabled item without a disabled picture shows it, even
  // if still selected, as the selected picture needs enabled_ too.
  Node* show = normal_;
  if (!enabled_ && disabled_)
    show = disabled_;
  else if (enabled_ && selected_ && selectedImg_)
    show = selectedImg_;
  for (Node* n : {normal_.get(), selectedImg_.get(), disabled_.get()})
    if (n) n->setVisible(n == show);
}

void MenuItemSprite::selected() {
  MenuItem::selected();
  updateImages();
}

void MenuItemSprite::unselected() {
  MenuItem::unselected();
  updateImages();
}

void MenuItemSprite::setEnabled(bool on) {
  MenuItem::setEnabled(on);
  updateImages();
}

// ---- MenuItemImage ----------------------------------------------------------------------

namespace {
RefPtr<Node> pictureNode(const std::string& name) {
  // A null node leaves its slot empty, which updateImages allows for.
  if (name.empty()) return nullptr;
  return Sprite::createWithSpriteFrameName(name);
}
}  // namespace

RefPtr<MenuItemImage> MenuItemImage::create(const std::string& normal, const std::string& selected,
                                            const std::string& disabled, Object* target,
                                            SEL_MenuHandler sel) {
  RefPtr<MenuItemImage> m = new MenuItemImage();
  m->setNormalImage(pictureNode(normal));
  m->setSelectedImage(pictureNode(selected));
  m->setDisabledImage(pictureNode(disabled));
  m->setTarget(target, sel);
  return m;
}

RefPtr<MenuItemImage> MenuItemImage::create(const std::string& normal, const std::string& selected,
                                            const std::string& disabled, Callback fn) {
  RefPtr<MenuItemImage> m = create(normal, selected, disabled, nullptr, nullptr);
  m->setCallback(std::move(fn));
  return m;
}

// ---- Menu -------------------------------------------------------------------------------

RefPtr<Menu> Menu::create() { return new Menu(); }

RefPtr<Menu> Menu::create(std::initializer_list<MenuItem*> items) {
  RefPtr<Menu> m = new Menu();
  for (MenuItem* i : items)
    if (i) m->addChild(i);
  return m;
}

Menu::Menu() {
  // These calls only store values, as the layer is not running yet; Layer::onEnter does the
  // registering.
  setTouchPriority(kDefaultPriority);
  setSwallowsTouches(true);
  setTouchEnabled(true);
}

void Menu::alignItemsHorizontallyWithPadding(float padding) {
  // Starts at -padding because the loop adds one padding too many. Two items 100 wide with padding
  // 20 give 220, so x starts at -110 and the centres land at -60 and 60.
  float width = -padding;
  for (auto& c : getChildren()) width += c->getContentSize().width * c->getScaleX() + padding;
  float x = -width / 2;
  for (auto& c : getChildren()) {
    float w = c->getContentSize().width * c->getScaleX();
    c->setPosition(x + w / 2, 0);
    x += w + padding;
  }
}

void Menu::alignItemsVerticallyWithPadding(float padding) {
  float height = -padding;
  for (auto& c : getChildren()) height += c->getContentSize().height * c->getScaleY() + padding;
  // Works down from the top edge, as y points up: two items 40 high with padding 10 give 90, with
  // centres at 25 and -25.
  float y = height / 2;
  for (auto& c : getChildren()) {
    float h = c->getContentSize().height * c->getScaleY();
    c->setPosition(0, y - h / 2);
    y -= h + padding;
  }
}

MenuItem* Menu::itemAt(Vec2 world) const {
  Vec2 local = convertToNodeSpace(world);
  const auto& kids = getChildren();
  // Children are sorted back to front, so the reverse walk meets the topmost item first.
  for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
    auto* item = dynamic_cast<MenuItem*>(it->get());
    if (item && item->isVisible() && item->isEnabled() && item->rect().containsPoint(local))
      return item;
  }
  return nullptr;
}

bool Menu::onTouchBegan(Touch* t) {
  // While an item is held a second touch is refused. The ancestors' visibility is checked here
  // because itemAt looks only at the item's own flag.
  if (!enabled_ || active_ || !isVisibleOnScreen()) return false;
  MenuItem* item = itemAt(t->getLocation());
  if (!item) return false;
  active_ = item;
  item->selected();
  return true;
}

void Menu::onTouchMoved(Touch* t) {
  MenuItem* item = itemAt(t->getLocation());
  // Also covers moving about outside all items, where both are null.
  if (item == active_) return;
  if (active_) active_->unselected();
  active_ = item;
  if (item) item->selected();
}

void Menu::onTouchEnded(Touch* t) {
  (void)t;
  // Takes the item out of active_ before its handler runs, so a handler that removes the menu
  // finds nothing left to unselect in onExit. The item used is the one last found by began or
  // moved, not a new hit test.
  RefPtr<MenuItem> item = active_;
  active_ = nullptr;
  if (!item) return;
  item->unselected();
  item->activate();
}

void Menu::onTouchCancelled(Touch* t) {
  (void)t;
  if (active_) active_->unselected();
  active_ = nullptr;
}

void Menu::onExit() {
  // If the menu leaves mid-press, the item must not stay highlighted, and a leftover active_ would
  // refuse touches after the menu enters again.
  if (active_) active_->unselected();
  active_ = nullptr;
  Layer::onExit();
}

}  // namespace engine
