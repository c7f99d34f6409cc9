/*
 * Builds a modal settings screen with three on/off pairs and a close button, and works it by touch
 * or by focus keys. The first entry reads the three flags from the settings store, lays out the
 * buttons and registers a focus group with this layer as its callback. A menu tap and a focus
 * enter both end in the same setters, which store the flag and then let UpdateButtons redraw every
 * pair from the flags. The flags must therefore change before the redraw. Closing is final: it
 * sets a flag that silences later events, releases the focus group and detaches the layer.
 */
#include "shell/OptionLayer.h"

#include "shell/WinSize.h"

namespace {

// The table built from this is indexed directly by tag, so its entry 0 is a blank that the build
// loop skips by starting at tag 1.
struct ButtonSpec {
  float x, y;  // fractions of the screen
  const char* normal;
  const char* pressed;
};
// By tag: close, effects on, effects off, music on, music off, expert robots, table robots.
constexpr ButtonSpec kButtons[8] = {
    {0, 0, "", ""},
    {0.662f, 0.685f, "BtN_Close.png", "BtS_Close.png"},
    {0.51f, 0.43f, "BtN_OptionOpen.png", "BtS_OptionOpen.png"},
    {0.61f, 0.43f, "BtN_OptionClose.png", "BtS_OptionClose.png"},
    {0.51f, 0.545f, "BtN_OptionOpen.png", "BtS_OptionOpen.png"},
    {0.61f, 0.545f, "BtN_OptionClose.png", "BtS_OptionClose.png"},
    {0.51f, 0.322f, "BtN_OptionOpen.png", "BtS_OptionOpen.png"},
    {0.61f, 0.322f, "BtN_OptionClose.png", "BtS_OptionClose.png"},
};
// The robot row's label, left of its pair (the background shows the other two rows' names).
constexpr float kRobotLabelX = 0.375f, kRobotLabelSize = 24;

// A thin gold frame around a switch button: pressed-in alone does not tell a player
// clearly which of the two states is the current one.
constexpr engine::Color4B kMarkColour{224, 176, 64, 255};
// The frame starts 3 outside the button and is 3 thick, so it adds 6 on each side.
constexpr float kMarkWidth = 3, kMarkGap = 3;

// Builds the frame from four bars around an empty middle, so the button's picture stays visible. A
// 100 by 40 button gives a 112 by 52 frame, whose top bar starts at y 49 and right bar at x 109.
engine::RefPtr<engine::Node> MakeMark(engine::Size button) {
  engine::RefPtr<engine::Node> mark = engine::Node::create();
  float w = button.width + 2 * (kMarkGap + kMarkWidth),
        h = button.height + 2 * (kMarkGap + kMarkWidth);
  mark->setContentSize({w, h});
  // The mark's position is its centre, which lets UpdateButtons copy a button's position
  // unchanged.
  mark->setAnchorPoint({0.5f, 0.5f});
  // Bottom, top, left and right bars. They overlap at the corners, which does not show because the
  // colour is opaque.
  const engine::Rect edges[4] = {{0, 0, w, kMarkWidth},
                                 {0, h - kMarkWidth, w, kMarkWidth},
                                 {0, 0, kMarkWidth, h},
                                 {w - kMarkWidth, 0, kMarkWidth, h}};
  for (const engine::Rect& e : edges) {
    engine::RefPtr<engine::LayerColor> bar =
        engine::LayerColor::create(kMarkColour, e.size.width, e.size.height);
    bar->setPosition(e.origin);
    mark->addChild(bar);
  }
  return mark;
}

}  // namespace

engine::RefPtr<COptionLayer> COptionLayer::create() { return new COptionLayer(); }

COptionLayer::COptionLayer() {
  setTouchPriority(kTouchPriority);
  setSwallowsTouches(true);
  setTouchEnabled(true);
  setKeypadEnabled(true);
}

// Gives nullptr for a tag outside 1..7, and for a valid tag until Build has filled the array.
engine::MenuItem* COptionLayer::GetButton(int tag) const {
  return tag >= kTagClose && tag <= kTagRobotRules ? m_pButtons[tag] : nullptr;
}

void COptionLayer::onEnter() {
  engine::Layer::onEnter();
  // The children stay attached when the layer leaves a scene, so a second build would add each of
  // them twice.
  if (m_bBuilt) return;
  m_bBuilt = true;
  Build();
}

void COptionLayer::Build() {
  // 1. The current settings.
  engine::UserDefault& store = engine::UserDefault::get();
  m_bMusic = store.getBoolForKey(kMusicKey);
  m_bEffect = store.getBoolForKey(kEffectKey);
  m_bExpertRobot = store.getBoolForKey(kRobotKey);

  // 2. Background and buttons, placed as fractions of the screen.
  engine::Director::get()->spriteFrameCache().addSpriteFramesWithFile(kSheet);
  engine::Size win = GetWinSize();
  engine::RefPtr<engine::Sprite> bg = engine::Sprite::createWithSpriteFrameName("Bg_Option.png");
  bg->setPosition(win.width / 2, win.height / 2);
  addChild(bg, 0);
  m_pBackground = bg;
  engine::RefPtr<engine::Menu> menu = engine::Menu::create();
  menu->setTouchPriority(kMenuPriority);
  // With the menu at the origin, button positions are also the layer's coordinates. The marks and
  // the focus icon rely on that and need no offset.
  menu->setPosition(0, 0);
  addChild(menu, 1);
  for (int tag = kTagClose; tag <= kTagRobotRules; ++tag) {
    const ButtonSpec& b = kButtons[tag];
    // A disabled switch shows its pressed picture: the state that is on looks pushed in.
    const char* disabled = tag == kTagClose ? "" : b.pressed;
    // The callback holds a plain this: the layer owns the item through the menu, and a counted
    // reference back would keep both alive for good.
    engine::RefPtr<engine::MenuItemImage> item = engine::MenuItemImage::create(
        b.normal, b.pressed, disabled,
        [this](engine::Object* sender) { menuButtonCallback(sender); });
    item->setPosition(win.width * b.x, win.height * b.y);
    menu->addChild(item, 0, tag);
    m_pButtons[tag] = item;
  }
  // Each mark is sized once, from the "on" button, and later moves between both buttons of the
  // pair, so the two pictures need the same size.
  engine::RefPtr<engine::Node> musicMark = MakeMark(m_pButtons[kTagMusicOn]->getContentSize());
  addChild(musicMark, 2);
  m_pMusicMark = musicMark;
  engine::RefPtr<engine::Node> effectMark = MakeMark(m_pButtons[kTagEffectOn]->getContentSize());
  addChild(effectMark, 2);
  m_pEffectMark = effectMark;
  engine::RefPtr<engine::Node> robotMark = MakeMark(m_pButtons[kTagRobotExpert]->getContentSize());
  addChild(robotMark, 2);
  m_pRobotMark = robotMark;
  engine::RefPtr<engine::Label> robotLabel =
      engine::Label::create(kRobotText, "TrebuchetMS", kRobotLabelSize);
  robotLabel->setPosition(win.width * kRobotLabelX, win.height * kButtons[kTagRobotExpert].y);
  addChild(robotLabel, 1);
  // Needs all the buttons and marks to exist, as it uses them without a null check.
  UpdateButtons();

  // 3. The focus icon and the focus group: close, the enabled button of each pair.
  engine::RefPtr<CFocusIcon> icon = CFocusIcon::create();
  addChild(icon, kIconZOrder);
  m_pFocusIcon = icon;
  CFocusMain* focus = CFocusMain::GetInstance();
  // Clears any group left under this id before the new one is added.
  focus->DelZ(kFocusGroup);
  CFocusLayer* layer = CFocusLayer::create(this);
  if (!focus->AddFocusLayer(layer, kFocusGroup, kFocusGroup)) {
    delete layer;  // id held by another group: touch only
    return;
  }
  // The last four arguments are the neighbours up, down, left and right, with -1 for none. The
  // items form one column, close 1, music 10, effects 20, robots 30, in the order of their heights
  // on the screen.
  layer->AddItem(m_pButtons[kTagClose], kItemClose, -1, kItemMusic, -1, -1);
  layer->AddItem(EnabledMusicButton(), kItemMusic, kItemClose, kItemEffect, -1, -1);
  layer->AddItem(EnabledEffectButton(), kItemEffect, kItemMusic, kItemRobot, -1, -1);
  layer->AddItem(EnabledRobotButton(), kItemRobot, kItemEffect, -1, -1, -1);
  m_pFocusIcon->SetIconPos(m_pButtons[kTagClose], 0, 0);
  layer->SetFocus(true);
  layer->SetSelect(kItemClose);
}

// Derives all three pairs from the flags. With music on, the "on" button is disabled, shows its
// pressed picture and carries the mark, while "off" stays enabled as the only one that can change
// anything.
void COptionLayer::UpdateButtons() {
  m_pButtons[kTagEffectOn]->setEnabled(!m_bEffect);
  m_pButtons[kTagEffectOff]->setEnabled(m_bEffect);
  m_pButtons[kTagMusicOn]->setEnabled(!m_bMusic);
  m_pButtons[kTagMusicOff]->setEnabled(m_bMusic);
  m_pButtons[kTagRobotExpert]->setEnabled(!m_bExpertRobot);
  m_pButtons[kTagRobotRules]->setEnabled(m_bExpertRobot);
  m_pMusicMark->setPosition(m_pButtons[m_bMusic ? kTagMusicOn : kTagMusicOff]->getPosition());
  m_pRobotMark->setPosition(
      m_pButtons[m_bExpertRobot ? kTagRobotExpert : kTagRobotRules]->getPosition());
  m_pEffectMark->setPosition(m_pButtons[m_bEffect ? kTagEffectOn : kTagEffectOff]->getPosition());
}

// The button that would change the state: "off" while the music plays by setting, "on" otherwise.
engine::MenuItem* COptionLayer::EnabledMusicButton() const {
  return m_pButtons[m_bMusic ? kTagMusicOff : kTagMusicOn];
}

engine::MenuItem* COptionLayer::EnabledEffectButton() const {
  return m_pButtons[m_bEffect ? kTagEffectOff : kTagEffectOn];
}

engine::MenuItem* COptionLayer::EnabledRobotButton() const {
  return m_pButtons[m_bExpertRobot ? kTagRobotRules : kTagRobotExpert];
}

void COptionLayer::SetMusic(bool on) {
  // 1. Stored at once.
  engine::UserDefault::get().setBoolForKey(kMusicKey, on);
  m_bMusic = on;
  // 2. The music follows.
  engine::Audio& audio = engine::Audio::get();
  if (on) {
    // Music that is already playing is left alone, so it does not start over.
    if (!audio.isBackgroundMusicPlaying()) audio.playBackgroundMusic(kMusicFile, true);
  } else {
    audio.stopBackgroundMusic();
  }
  // 3. The pair swaps, and the focus goes to the button that is enabled now.
  UpdateButtons();
  // The id may be absent or belong to another callback, so the selection moves only in this
  // layer's own group.
  if (CFocusLayer* layer = CFocusMain::GetInstance()->Search(kFocusGroup);
      layer && layer->GetCallBack() == static_cast<CFocusCallBack*>(this))
    layer->SetSelect(kItemMusic);
  // The focus item was added with the button enabled at build time, so the icon is placed by the
  // current flag instead.
  if (m_pFocusIcon) m_pFocusIcon->SetIconPos(EnabledMusicButton(), 0, 0);
}

// Only the stored flag and the display change; no sound is started or stopped here.
void COptionLayer::SetEffect(bool on) {
  engine::UserDefault::get().setBoolForKey(kEffectKey, on);
  m_bEffect = on;
  UpdateButtons();
  if (CFocusLayer* layer = CFocusMain::GetInstance()->Search(kFocusGroup);
      layer && layer->GetCallBack() == static_cast<CFocusCallBack*>(this))
    layer->SetSelect(kItemEffect);
  if (m_pFocusIcon) m_pFocusIcon->SetIconPos(EnabledEffectButton(), 0, 0);
}

void COptionLayer::SetExpertRobot(bool on) {
  // Stored at once; the robot seats of the next offline table read it.
  engine::UserDefault::get().setBoolForKey(kRobotKey, on);
  m_bExpertRobot = on;
  UpdateButtons();
  if (CFocusLayer* layer = CFocusMain::GetInstance()->Search(kFocusGroup);
      layer && layer->GetCallBack() == static_cast<CFocusCallBack*>(this))
    layer->SetSelect(kItemRobot);
  if (m_pFocusIcon) m_pFocusIcon->SetIconPos(EnabledRobotButton(), 0, 0);
}

// Each tag of a pair sets a fixed value, unlike the focus path, which toggles.
void COptionLayer::menuButtonCallback(engine::Object* sender) {
  auto* item = dynamic_cast<engine::Node*>(sender);
  if (!item || m_bClosed) return;
  switch (item->getTag()) {
    case kTagClose:
      Close();
      break;
    case kTagEffectOn:
      SetEffect(true);
      break;
    case kTagEffectOff:
      SetEffect(false);
      break;
    case kTagMusicOn:
      SetMusic(true);
      break;
    case kTagMusicOff:
      SetMusic(false);
      break;
    case kTagRobotExpert:
      SetExpertRobot(true);
      break;
    case kTagRobotRules:
      SetExpertRobot(false);
      break;
    default:
      break;
  }
}

void COptionLayer::OnFocusEvent(enFocusEvent event, engine::Node* node, int id) {
  if (m_bClosed || !m_pFocusIcon) return;
  switch (event) {
    case enFocusIn:
      // The switch items stand for whichever button of their pair is enabled.
      if (id == kItemMusic) node = EnabledMusicButton();
      if (id == kItemEffect) node = EnabledEffectButton();
      if (id == kItemRobot) node = EnabledRobotButton();
      m_pFocusIcon->SetIconPos(node, 0, 0);
      break;
    case enFocusOut:
      m_pFocusIcon->setVisible(false);
      break;
    case enFocusEnter:
      if (id == kItemClose) Close();
      // One focus item covers both buttons of a pair, so enter inverts the flag.
      if (id == kItemMusic) SetMusic(!m_bMusic);
      if (id == kItemEffect) SetEffect(!m_bEffect);
      if (id == kItemRobot) SetExpertRobot(!m_bExpertRobot);
      break;
    case enFocusBack:
      break;
  }
}

bool COptionLayer::onTouchBegan(engine::Touch* touch) {
  (void)touch;
  return true;
}

void COptionLayer::keyBackClicked() {
  // The back key does nothing unless the layer is running in a scene.
  if (isRunning()) Close();
}

void COptionLayer::ReleaseFocusGroup() {
  CFocusMain* focus = CFocusMain::GetInstance();
  CFocusLayer* layer = focus->Search(kFocusGroup);
  // Compares the callback so that a group registered under the same id by another owner survives.
  if (layer && layer->GetCallBack() == static_cast<CFocusCallBack*>(this)) focus->DelZ(kFocusGroup);
}

void COptionLayer::Close() {
  if (m_bClosed) return;
  m_bClosed = true;
  // Removal may drop the last outside reference; this one keeps the object alive until the
  // function returns.
  engine::RefPtr<COptionLayer> self(this);
  ReleaseFocusGroup();  // the screen below gets the focus back
  removeFromParent();
}

// Also runs as a result of Close; the group is already gone then, and the second release finds
// nothing of its own to delete.
void COptionLayer::onExit() {
  // Leaving without closing (the screen replaced) also drops the group.
  ReleaseFocusGroup();
  engine::Layer::onExit();
}
