#include "shell/MyMessageBox.h"

#include <cstdio>

#include "shell/AppLog.h"
#include "shell/WinSize.h"

namespace {

// Button layout as fractions of the background: (x, y) by tag.
constexpr float kButtonX[4] = {0, 0.3f, 0.7f, 0.5f};
constexpr float kButtonY = 0.3f;
constexpr float kLabelX = 0.5f, kLabelY = 0.7f;
constexpr float kFontSize = 25, kWrapWidth = 300;
constexpr const char* kFontName = "TrebuchetMS";
constexpr float kPulseScale = 0.9f, kPulseStep = 0.1f;
// The frame picture's fill is slightly translucent; an opaque backing of its dark colour,
// inset so that the rounded corners and the shadow hide it, makes the box opaque.
constexpr engine::Color4B kBackingColour{42, 28, 16, 255};
constexpr float kBackingLeft = 6, kBackingRight = 10, kBackingBottom = 12, kBackingTop = 6;

}  // namespace

// ---- MyMessageBox -------------------------------------------------------------------------

engine::RefPtr<MyMessageBox> MyMessageBox::create() { return new MyMessageBox(); }

MyMessageBox::MyMessageBox() {
  setTouchPriority(kTouchPriority);
  setSwallowsTouches(true);
  setTouchEnabled(true);
}

void MyMessageBox::Parameter(int type, std::string text, engine::Object* target,
                             engine::SEL_CallFunc okCallback, engine::SEL_CallFunc cancelCallback) {
  m_nType = type;
  m_strText = std::move(text);
  m_pTarget = target;
  m_pfnOk = okCallback;
  m_pfnCancel = cancelCallback;
}

engine::MenuItem* MyMessageBox::GetButton(int tag) const {
  return tag >= kTagOk && tag <= kTagOkCentre ? m_pButtons[tag] : nullptr;
}

void MyMessageBox::onEnter() {
  engine::Layer::onEnter();  // registers the swallowing touch handler
  if (m_bBuilt) return;
  m_bBuilt = true;
  Build();
}

void MyMessageBox::Build() {
  // 1. The sheet of the buttons.
  engine::Director* director = engine::Director::get();
  director->spriteFrameCache().addSpriteFramesWithFile(kSheet);

  // 2. The whole screen behind dimmed, then the background, centred, on its backing.
  engine::Size win = GetWinSize();
  engine::RefPtr<engine::LayerColor> dim =
      engine::LayerColor::create(kDimColour, win.width, win.height);
  addChild(dim, kDimZOrder);
  m_pDim = dim;
  engine::RefPtr<engine::Sprite> bg = engine::Sprite::createWithSpriteFrameName("BoxBG.png");
  bg->setPosition(win.width / 2, win.height / 2);
  addChild(bg, 0);
  m_pBackground = bg;
  engine::Size bs = bg->getContentSize();
  engine::RefPtr<engine::LayerColor> backing =
      engine::LayerColor::create(kBackingColour, bs.width - kBackingLeft - kBackingRight,
                                 bs.height - kBackingBottom - kBackingTop);
  backing->setPosition(kBackingLeft, kBackingBottom);
  bg->addChild(backing, -1);

  // 3. The three buttons, hidden, in a menu laid over the background (so the buttons'
  //    boxes are in the background's coordinates). Served before the box's own handler.
  engine::RefPtr<engine::Menu> menu = engine::Menu::create();
  menu->setTouchPriority(kMenuPriority);
  menu->setPosition(0, 0);
  bg->addChild(menu, 1);
  m_pMenu = menu;
  const char* pictures[4][2] = {{"", ""},
                                {"SureBtn_1.png", "SureBtn_2.png"},
                                {"CancelBtn_1.png", "CancelBtn_2.png"},
                                {"SureBtn_1.png", "SureBtn_2.png"}};
  for (int tag = kTagOk; tag <= kTagOkCentre; ++tag) {
    // The item calls back without holding the box: the box owns the item.
    engine::RefPtr<engine::MenuItemImage> item = engine::MenuItemImage::create(
        pictures[tag][0], pictures[tag][1], "",
        [this](engine::Object* sender) { menuButtonCallback(sender); });
    item->setPosition(bs.width * kButtonX[tag], bs.height * kButtonY);
    item->setVisible(false);
    menu->addChild(item, 0, tag);
    m_pButtons[tag] = item;
  }

  // 4. The text.
  engine::RefPtr<engine::Label> label =
      engine::Label::create(m_strText, kFontName, kFontSize, kWrapWidth, engine::TextAlign::Center);
  label->setPosition(bs.width * kLabelX, bs.height * kLabelY);
  bg->addChild(label, 2);
  m_pLabel = label;

  // 5. The focus icon above everything else, hidden until an item gains the focus.
  engine::RefPtr<CFocusIcon> icon = CFocusIcon::create();
  addChild(icon, kIconZOrder);
  m_pFocusIcon = icon;

  // 6. Buttons and focus for the types that have them, then the pulse.
  if (m_nType == kTypeOk || m_nType == kTypeOkCancel) SelectMenu();
  bg->runAction(engine::Sequence::create(
      {engine::ScaleTo::create(kPulseStep, kPulseScale), engine::ScaleTo::create(kPulseStep, 1),
       engine::ScaleTo::create(kPulseStep, kPulseScale), engine::ScaleTo::create(kPulseStep, 1)}));
}

void MyMessageBox::SelectMenu() {
  if (!m_pMenu || m_bAnswered) return;
  CFocusMain* focus = CFocusMain::GetInstance();
  // 1. This box's group replaces any other 9999 (an earlier box stays drawn, unreachable).
  focus->DelZ(kFocusGroup);
  CFocusLayer* layer = CFocusLayer::create(this);
  if (!focus->AddFocusLayer(layer, kFocusGroup, kFocusGroup)) {
    AppLog("MyMessageBox: focus layer %d is held by another group", kFocusGroup);
    delete layer;
    layer = nullptr;
  }
  // 2. The buttons of the type, with their items.
  int selected = kTagOkCentre;
  if (m_nType == kTypeOk) {
    m_pButtons[kTagOkCentre]->setVisible(true);
    if (layer) layer->AddItem(m_pButtons[kTagOkCentre], kTagOkCentre);
  } else {
    m_pButtons[kTagOk]->setVisible(true);
    m_pButtons[kTagCancel]->setVisible(true);
    if (layer) {
      layer->AddItem(m_pButtons[kTagOk], kTagOk, -1, -1, -1, kTagCancel);
      layer->AddItem(m_pButtons[kTagCancel], kTagCancel, -1, -1, kTagOk, -1);
    }
    selected = m_nDefaultTag;
  }
  // 3. The layer shows the focus on the chosen button.
  if (layer) {
    layer->SetFocus(true);
    layer->SetSelect(selected);
  }
}

void MyMessageBox::OnFocusEvent(enFocusEvent event, engine::Node* node, int id) {
  if (m_bAnswered || !m_pFocusIcon) return;
  switch (event) {
    case enFocusIn: {
      // The buttons' boxes are in the background's space; the icon is in the box's.
      engine::Vec2 origin = m_pBackground->getPosition() - m_pBackground->getAnchorPointInPoints();
      m_pFocusIcon->SetIconPos(node, origin.x, origin.y);
      break;
    }
    case enFocusOut:
      m_pFocusIcon->setVisible(false);
      break;
    case enFocusEnter:
      m_pFocusIcon->PlayAnimation();
      ReleaseFocusGroup();
      Answer(id != kTagCancel);
      break;
    case enFocusBack:
      break;
  }
}

bool MyMessageBox::onTouchBegan(engine::Touch* touch) {
  (void)touch;
  AppLog("Began");
  return true;
}

void MyMessageBox::menuButtonCallback(engine::Object* sender) {
  auto* item = dynamic_cast<engine::Node*>(sender);
  if (!item) return;
  Answer(item->getTag() != kTagCancel);
}

void MyMessageBox::ReleaseFocusGroup() {
  CFocusMain* focus = CFocusMain::GetInstance();
  CFocusLayer* layer = focus->Search(kFocusGroup);
  // Only this box's own group: a later box's group stays reachable.
  if (layer && layer->GetCallBack() == static_cast<CFocusCallBack*>(this)) focus->DelZ(kFocusGroup);
}

void MyMessageBox::Answer(bool ok) {
  if (m_bAnswered) return;
  m_bAnswered = true;
  engine::RefPtr<MyMessageBox> self(this);  // alive to the end of the frame whatever runs
  // 1. The focus group, if it is still ours.
  ReleaseFocusGroup();
  // 2. The callback; it may remove our parent or replace the scene.
  engine::RefPtr<engine::Object> target = m_pTarget;
  engine::SEL_CallFunc callback = ok ? m_pfnOk : m_pfnCancel;
  if (target && callback) (target.get()->*callback)();
  // 3. The box goes.
  removeAllChildren();
  m_pDim = nullptr;
  m_pBackground = nullptr;
  m_pMenu = nullptr;
  m_pLabel = nullptr;
  m_pFocusIcon = nullptr;
  for (auto& b : m_pButtons) b = nullptr;
  removeFromParent();
}

void MyMessageBox::onExit() {
  // A box whose screen goes away unanswered takes its focus group along, so that no
  // key reaches it after it is freed.
  ReleaseFocusGroup();
  engine::Layer::onExit();
  m_pTarget = nullptr;  // the target is usually the parent: no cycle survives the box
  if (engine::Director* director = engine::Director::get()) {
    director->textureCache().removeAllTextures();
    director->spriteFrameCache().removeSpriteFramesFromFile(kSheet);
  }
}

// ---- CLayerLoading ------------------------------------------------------------------------

engine::RefPtr<CLayerLoading> CLayerLoading::create() { return new CLayerLoading(); }

void CLayerLoading::onEnter() {
  engine::Layer::onEnter();
  static constexpr const char* kPicture = "Loading/Loading_Background.png";
  engine::Size win = GetWinSize();
  if (!m_pSpinner) {
    engine::RefPtr<engine::Sprite> bg = engine::Sprite::create(kPicture);
    bg->setPosition(win.width / 2, win.height / 2);
    addChild(bg, 1);
    m_pBackground = bg;
    engine::RefPtr<engine::Sprite> spinner = engine::Sprite::create(kPicture);
    spinner->setPosition(win.width / 2, win.height / 2);
    addChild(spinner, 10);
    m_pSpinner = spinner;
  }
  engine::RefPtr<engine::Animation> animation = engine::Animation::create();
  for (int i = 1; i <= kFrames; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "Loading/Loading (%d).png", i);
    animation->addSpriteFrameWithFile(name, engine::Rect(0, 0, kFrameSize, kFrameSize));
  }
  animation->setDelayPerUnit(kFrameSeconds);
  animation->setLoops(kLoops);
  animation->setRestoreOriginalFrame(true);
  m_pSpinner->runAction(engine::Animate::create(animation));
}
