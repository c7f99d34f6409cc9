// The focus icon: a pointing hand, normal or pressed.
#include "focus/Focus.h"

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
  return icon;
}

CFocusIcon::CFocusIcon() {
  setAnchorPoint({0, 0});
  setPosition(0, 0);
  setVisible(false);
}

void CFocusIcon::SetIconPos(engine::Node* node, float dx, float dy) {
  if (!node) return;
  engine::Rect box = node->boundingBox();
  setPosition(box.origin.x + box.size.width / 2 + dx, box.origin.y + box.size.height / 2 + dy);
  setVisible(true);
}

void CFocusIcon::PlayAnimation() {
  m_pNormal->setVisible(false);
  m_pPressed->setVisible(true);
  // A second press restarts the timer.
  scheduleOnce(engine::scheduleSelector(&CFocusIcon::EndPress), kPressSeconds);
}

bool CFocusIcon::IsPressed() const { return m_pPressed->isVisible(); }

void CFocusIcon::EndPress(float) {
  m_pNormal->setVisible(true);
  m_pPressed->setVisible(false);
}
