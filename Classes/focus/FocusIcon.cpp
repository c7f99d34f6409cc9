// The focus icon: a pointing hand, normal or pressed, hidden after a touch until a key.
#include <algorithm>
#include <limits>
#include <vector>

#include "focus/Focus.h"

namespace {

bool g_bPointerMode = false;

// Every icon alive, so that a touch or a key reaches them all (main thread only).
std::vector<CFocusIcon*>& LiveIcons() {
  static std::vector<CFocusIcon*> icons;
  return icons;
}

}  // namespace

engine::RefPtr<CFocusIcon> CFocusIcon::create() {
  engine::RefPtr<CFocusIcon> icon = new CFocusIcon();
  // The hands hang from the icon's origin: their top-left corner is the tip.
  engine::RefPtr<engine::Sprite> normal = engine::Sprite::create("Img_Hand_Nor.png");
  normal->setAnchorPoint({0, 1});
  normal->setPosition(0, 0);
  icon->addChild(normal);
  icon->m_pNormal = normal.get();
  engine::RefPtr<engine::Sprite> pressed = engine::Sprite::create("Img_Hand_Sel.png");
  pressed->setAnchorPoint({0, 1});
  pressed->setPosition(0, 0);
  pressed->setVisible(false);
  icon->addChild(pressed);
  icon->m_pPressed = pressed.get();
  icon->ShowHands();
  return icon;
}

CFocusIcon::CFocusIcon() {
  setAnchorPoint({0, 0});
  setPosition(0, 0);
  setVisible(false);
  // First of all touch handlers, never swallowing: it only notes that a touch came.
  setTouchPriority(std::numeric_limits<int>::min());
  setSwallowsTouches(false);
  setTouchEnabled(true);
  setKeypadEnabled(true);
  LiveIcons().push_back(this);
}

CFocusIcon::~CFocusIcon() {
  std::vector<CFocusIcon*>& icons = LiveIcons();
  icons.erase(std::remove(icons.begin(), icons.end(), this), icons.end());
}

bool CFocusIcon::IsPointerMode() { return g_bPointerMode; }

void CFocusIcon::SetPointerMode(bool bPointer) {
  if (g_bPointerMode == bPointer) return;
  g_bPointerMode = bPointer;
  for (CFocusIcon* icon : LiveIcons()) icon->ShowHands();
}

bool CFocusIcon::onTouchBegan(engine::Touch*) {
  SetPointerMode(true);
  return false;
}

void CFocusIcon::keyBackClicked() { SetPointerMode(false); }
void CFocusIcon::keyMenuClicked() { SetPointerMode(false); }
void CFocusIcon::keyEnterClicked() { SetPointerMode(false); }
void CFocusIcon::keyArrowClicked(int) { SetPointerMode(false); }

void CFocusIcon::ShowHands() {
  if (m_pNormal == nullptr || m_pPressed == nullptr) return;
  m_pNormal->setVisible(!g_bPointerMode && !m_bPressed);
  m_pPressed->setVisible(!g_bPointerMode && m_bPressed);
}

void CFocusIcon::SetIconPos(engine::Node* node, float dx, float dy) {
  if (!node) return;
  engine::Rect box = node->boundingBox();
  setPosition(box.origin.x + box.size.width / 2 + dx, box.origin.y + box.size.height / 2 + dy);
  setVisible(true);
}

void CFocusIcon::PlayAnimation() {
  m_bPressed = true;
  ShowHands();
  // A second press restarts the timer.
  scheduleOnce(engine::scheduleSelector(&CFocusIcon::EndPress), kPressSeconds);
}

void CFocusIcon::EndPress(float) {
  m_bPressed = false;
  ShowHands();
}
