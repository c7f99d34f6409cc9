/*
 * Shows a modal dialog with one confirm button and a picture chosen by a case number, or a plain
 * message box when the case has no picture. The static entry picks between the two and adds the
 * result to the parent; the dialog builds its children when it enters the scene. It then registers
 * a focus group, which is released once, on closing or on exit. Confirming by focus also switches
 * to the scene made by the registered factory, while the menu callback only closes.
 */
#include "services/AlmsScore.h"

#include <cstdio>
#include <string>

#include "shell/MyMessageBox.h"
#include "shell/TextEncoding.h"
#include "shell/WinSize.h"
#include "texts/BuiltinTexts.h"

namespace {

// The function-local static is built on first use, so the factory can be set at any point of
// start-up.
std::function<engine::RefPtr<engine::Scene>()>& RoomListFactory() {
  static std::function<engine::RefPtr<engine::Scene>()> factory;
  return factory;
}

}  // namespace

engine::RefPtr<CAlmsScore> CAlmsScore::create() { return new CAlmsScore(); }

void CAlmsScore::setNum(int num) { m_nNum = num; }

// 0 means no picture, which sends ShowForCase to the message box.
int CAlmsScore::PictureOfCase(uint8_t cbCase) {
  switch (cbCase) {
    case 2:
      return 4;
    case 3:
      return 1;
    case 4:
      return 5;
    case 5:
      return 6;
    default:
      return 0;
  }
}

// The returned pointer is not owning: the parent's reference keeps the node alive. Null comes back
// only for a null parent.
engine::Node* CAlmsScore::ShowForCase(engine::Node* parent, uint8_t cbCase) {
  if (!parent) return nullptr;
  const int picture = PictureOfCase(cbCase);
  if (picture != 0) {
    engine::RefPtr<CAlmsScore> alms = create();
    // Must precede addChild, since onEnter builds the file name from this number: case 2 gives
    // picture 4 and Alms/4.png.
    alms->setNum(picture);
    parent->addChild(alms, kZOrder);
    return alms.get();
  }
  std::string text = txt::ALMS_NOT_ENOUGH_GOLD;
  // If the conversion fails the box still appears, with empty text rather than unconverted bytes.
  if (GBKToUTF8(text, "gb18030", "utf-8") != 0) text.clear();
  engine::RefPtr<MyMessageBox> box = MyMessageBox::create();
  box->Parameter(MyMessageBox::kTypeOk, text, nullptr, nullptr, nullptr);
  parent->addChild(box, kZOrder);
  return box.get();
}

void CAlmsScore::SetRoomListFactory(std::function<engine::RefPtr<engine::Scene>()> factory) {
  RoomListFactory() = std::move(factory);
}

void CAlmsScore::onEnter() {
  engine::Layer::onEnter();
  // A node can enter a scene more than once; the flag keeps the children from being added twice.
  if (m_bBuilt) return;
  m_bBuilt = true;
  setTouchPriority(kTouchPriority);
  setSwallowsTouches(true);
  setTouchEnabled(true);

  // 1. Background, announcement, confirm button, focus icon.
  const engine::Size win = GetWinSize();
  // Positions are fractions of the window: at 1280 by 720 the background centre lands at 640 and
  // about 435.
  const float w = win.width, h = win.height;
  engine::RefPtr<engine::Sprite> bg = engine::Sprite::create("Alms/bg.png");
  bg->setPosition(0.5f * w, 0.604f * h);
  addChild(bg, 0, kTagBackground);
  char name[32];
  std::snprintf(name, sizeof(name), "Alms/%d.png", m_nNum);
  engine::RefPtr<engine::Sprite> picture = engine::Sprite::create(name);
  picture->setPosition(0.647f * w, 0.457f * h);
  addChild(picture, 1, kTagPicture);
  // The item calls back through a lambda (a target would keep the dialog alive).
  engine::RefPtr<engine::Menu> menu = engine::Menu::create();
  menu->setTouchPriority(kMenuPriority);
  addChild(menu, 2, kTagMenu);
  engine::RefPtr<engine::MenuItemImage> confirm = engine::MenuItemImage::create(
      "Alms/zd+.png", "Alms/zd-.png", "",
      [this](engine::Object* sender) { menuConfirmCallback(sender); });
  confirm->setPosition(0.52f * w, 0.3f * h);
  menu->addChild(confirm, 0, kTagConfirm);
  m_pConfirm = confirm;
  engine::RefPtr<CFocusIcon> icon = CFocusIcon::create();
  addChild(icon, 3, kTagIcon);
  m_pIcon = icon;

  // 2. Focus: the item before the layer is registered, so registering focuses it.
  CFocusLayer* layer = CFocusLayer::create(this);
  layer->AddItem(confirm, kFocusItem);
  if (CFocusMain::GetInstance()->AddFocusLayer(layer, kFocusGroup, kFocusGroup) == 1) {
    m_bFocusUp = true;
  } else {
    delete layer;  // refused: a group 8759 is still up
  }
}

// Covers removal that did not go through Close(). The flag is cleared before DelZ, so whichever of
// the two runs first releases the group and the other skips it.
void CAlmsScore::onExit() {
  if (m_bFocusUp) {
    m_bFocusUp = false;
    CFocusMain::GetInstance()->DelZ(kFocusGroup);
  }
  engine::Layer::onExit();
}

bool CAlmsScore::onTouchBegan(engine::Touch*) { return true; }

void CAlmsScore::Close() {
  if (m_bFocusUp) {
    m_bFocusUp = false;
    CFocusMain::GetInstance()->DelZ(kFocusGroup);
  }
  removeFromParent();
}

void CAlmsScore::menuConfirmCallback(engine::Object*) { Close(); }

void CAlmsScore::OnFocusEvent(enFocusEvent event, engine::Node* node, int id) {
  if (id != kFocusItem) return;
  switch (event) {
    case enFocusIn:
      if (m_pIcon && node) m_pIcon->SetIconPos(node, 0, 0);
      break;
    case enFocusOut:
      if (m_pIcon) m_pIcon->setVisible(false);
      break;
    case enFocusEnter: {
      if (m_pIcon) m_pIcon->PlayAnimation();
      auto& factory = RoomListFactory();
      // The scene is made and held in a local before Close(), which may drop the last reference to
      // this dialog; nothing after that call touches a member. Without a factory, or if it returns
      // null, the dialog just closes.
      engine::RefPtr<engine::Scene> next = factory ? factory() : nullptr;
      Close();
      if (next) engine::Director::get()->replaceScene(next);
      break;
    }
    default:
      break;
  }
}
