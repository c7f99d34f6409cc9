#include "client/Chat.h"

#include <cstdio>
#include <string>

#include "shell/WinSize.h"

namespace {

constexpr const char* kBackground = "Chat/dhb.png";
constexpr const char* kPhrasePicture = "Chat/Chat_1_%d.png";
constexpr const char* kBubblePicture = "Chat/Bubble_Chat_%d.png";
constexpr const char* kVoice = "PhraseDub/dub_0_%d.mp3";
constexpr const char* kBackNormal = "LuckTurn/get_back_n.png";
constexpr const char* kBackPressed = "LuckTurn/get_back_s.png";

// Layout, as fractions of the visible size.
constexpr float kColumnX[2] = {0.28f, 0.72f};
constexpr float kFirstRowY = 0.735f;
constexpr float kBackX = 0.89f, kBackY = 0.865f;
constexpr int kRows = 6;
constexpr const char* kCloseKey = "chat-close";

// Bubble places by view chair.
constexpr float kBubbleX[3] = {0.35f, 0.35f, 0.66f};
constexpr float kBubbleY[3] = {0.74f, 0.41f, 0.74f};

// Phrases run left to right, then down: phrase n in column (n - 1) mod 2, row (n - 1) / 2.
int ColumnOf(int phrase) { return (phrase - 1) % 2; }
int RowOf(int phrase) { return (phrase - 1) / 2; }
int ItemOf(int phrase) { return Chat::kItemFirstPhrase + phrase - 1; }

// The hand points at an item from just right of it, so it never covers the phrase's text.
void PointAt(CFocusIcon* icon, engine::Node* node) {
  if (!icon || !node) return;
  const engine::Size size = node->boundingBox().size;
  icon->SetIconPos(node, size.width / 2 + 2, 10);
}

std::string Name(const char* format, int index) {
  char text[64];
  std::snprintf(text, sizeof(text), format, index);
  return text;
}

}  // namespace

// ---- Chat -------------------------------------------------------------------------------

engine::RefPtr<Chat> Chat::create(IChatOwner* pOwner) { return new Chat(pOwner); }

Chat::Chat(IChatOwner* pOwner) : m_pOwner(pOwner) {
  setTouchPriority(kTouchPriority);
  setSwallowsTouches(true);
  setTouchEnabled(true);
  setKeypadEnabled(true);
}

void Chat::onEnter() {
  engine::Layer::onEnter();
  if (m_bBuilt) return;
  m_bBuilt = true;
  Build();
}

void Chat::Build() {
  const engine::Size win = GetWinSize();
  const float w = win.width, h = win.height;

  // 1. Background, the twelve phrases and the back button.
  engine::RefPtr<engine::Sprite> bg = engine::Sprite::create(kBackground);
  bg->setPosition(0.5f * w, 0.5f * h);
  addChild(bg, 0, kTagBackground);
  for (int n = 1; n <= kPhraseCount; ++n) {
    engine::RefPtr<engine::Sprite> phrase = engine::Sprite::create(Name(kPhrasePicture, n));
    const float height = phrase->getContentSize().height;
    phrase->setPosition(kColumnX[ColumnOf(n)] * w,
                        kFirstRowY * h - static_cast<float>(RowOf(n)) * kRowStep * height);
    addChild(phrase, 1, n);
    m_pPhrases[n] = phrase;
  }
  engine::RefPtr<engine::Menu> menu = engine::Menu::create();
  menu->setTouchPriority(kMenuPriority);
  menu->setPosition(0, 0);
  addChild(menu, 2, kTagMenu);
  engine::RefPtr<engine::MenuItemImage> back = engine::MenuItemImage::create(
      kBackNormal, kBackPressed, "", [this](engine::Object*) { Close(); });
  back->setPosition(kBackX * w, kBackY * h);
  menu->addChild(back, 0, kTagBack);
  m_pBack = back;

  // 2. The focus icon and the focus layer: the back button above the two columns.
  engine::RefPtr<CFocusIcon> icon = CFocusIcon::create();
  addChild(icon, kIconZOrder);
  m_pFocusIcon = icon;
  CFocusMain* focus = CFocusMain::GetInstance();
  focus->DelZ(kFocusGroup);
  CFocusLayer* layer = CFocusLayer::create(this);
  if (!focus->AddFocusLayer(layer, kFocusGroup, kFocusGroup)) {
    delete layer;  // id held by another group: touch only
    return;
  }
  layer->AddItem(m_pBack, kItemBack, -1, ItemOf(2), -1, -1);
  for (int n = 1; n <= kPhraseCount; ++n) {
    const int column = ColumnOf(n), row = RowOf(n);
    const int up = row == 0 ? kItemBack : ItemOf(n - 2);
    const int down = row == kRows - 1 ? -1 : ItemOf(n + 2);
    const int left = column == 1 ? ItemOf(n - 1) : -1;
    const int right = column == 0 ? ItemOf(n + 1) : -1;
    layer->AddItem(m_pPhrases[n], ItemOf(n), up, down, left, right);
  }
  PointAt(m_pFocusIcon, m_pBack);
  layer->SetFocus(true);
  layer->SetSelect(kItemBack);
}

engine::Sprite* Chat::GetPhrase(int nPhrase) const {
  return nPhrase >= 1 && nPhrase <= kPhraseCount ? m_pPhrases[nPhrase] : nullptr;
}

int Chat::PhraseAt(engine::Vec2 local) const {
  for (int n = 1; n <= kPhraseCount; ++n)
    if (m_pPhrases[n] && m_pPhrases[n]->boundingBox().containsPoint(local)) return n;
  return 0;
}

void Chat::ScalePhrases(int nPressed) {
  for (int n = 1; n <= kPhraseCount; ++n)
    if (m_pPhrases[n]) m_pPhrases[n]->setScale(n == nPressed ? kPressedScale : 1.0f);
}

void Chat::ChoosePhrase(int nPhrase) {
  if (m_bClosed || nPhrase < 1 || nPhrase > kPhraseCount) return;
  if (m_pOwner) m_pOwner->OnChat(static_cast<BYTE>(nPhrase));
  Close();
}

void Chat::Close() {
  if (m_bClosed) return;
  m_bClosed = true;
  CFocusMain* focus = CFocusMain::GetInstance();
  if (CFocusLayer* layer = focus->Search(kFocusGroup);
      layer && layer->GetCallBack() == static_cast<CFocusCallBack*>(this))
    focus->DelZ(kFocusGroup);
  removeFromParent();
}

void Chat::onExit() {
  // Taken away by its owner: the focus layer must not outlive the nodes it points at.
  CFocusMain* focus = CFocusMain::GetInstance();
  if (CFocusLayer* layer = focus->Search(kFocusGroup);
      layer && layer->GetCallBack() == static_cast<CFocusCallBack*>(this))
    focus->DelZ(kFocusGroup);
  engine::Layer::onExit();
}

bool Chat::onTouchBegan(engine::Touch* touch) {
  if (m_bClosed) return false;
  ScalePhrases(PhraseAt(convertTouchToNodeSpace(touch)));
  return true;
}

void Chat::onTouchMoved(engine::Touch* touch) {
  if (m_bClosed) return;
  ScalePhrases(PhraseAt(convertTouchToNodeSpace(touch)));
}

void Chat::onTouchEnded(engine::Touch* touch) {
  if (m_bClosed) return;
  ScalePhrases(0);
  ChoosePhrase(PhraseAt(convertTouchToNodeSpace(touch)));
}

void Chat::onTouchCancelled(engine::Touch* touch) {
  (void)touch;
  ScalePhrases(0);
}

void Chat::keyBackClicked() {
  // Every key listener hears the back key, the panel first: the table below must still see
  // the panel's focus group when its turn comes, or it would take the key as "leave".
  if (m_bClosed || isScheduled(kCloseKey)) return;
  scheduleOnce([this](float) { Close(); }, kCloseKey, 0);
}

void Chat::OnFocusEvent(enFocusEvent event, engine::Node* node, int id) {
  if (m_bClosed || !m_pFocusIcon) return;
  switch (event) {
    case enFocusIn:
      PointAt(m_pFocusIcon, node);
      break;
    case enFocusOut:
      m_pFocusIcon->setVisible(false);
      break;
    case enFocusEnter:
      m_pFocusIcon->PlayAnimation();
      if (id == kItemBack) {
        Close();
      } else {
        ChoosePhrase(id - kItemFirstPhrase + 1);
      }
      break;
    case enFocusBack:
      Close();
      break;
  }
}

// ---- CChatBubble ------------------------------------------------------------------------

engine::RefPtr<CChatBubble> CChatBubble::create() {
  engine::RefPtr<CChatBubble> bubble = new CChatBubble();
  bubble->setVisible(false);
  return bubble;
}

engine::Vec2 CChatBubble::SeatPosition(uint16_t wViewChair) {
  const engine::Size win = GetWinSize();
  const int chair = wViewChair < 3 ? wViewChair : 1;
  return {kBubbleX[chair] * win.width, kBubbleY[chair] * win.height};
}

bool CChatBubble::ShowChat(uint16_t wViewChair, int nPhrase) {
  // The index comes from another client: only the phrases that exist are shown.
  if (wViewChair >= 3 || nPhrase < 0 || nPhrase > kLastPhrase) return false;
  m_nPhrase = nPhrase;
  // 1. This bubble replaces the one shown, with the full time again.
  stopAllActions();
  setTexture(Name(kBubblePicture, nPhrase));
  setPosition(SeatPosition(wViewChair));
  setOpacity(255);
  setVisible(true);
  runAction(engine::Sequence::create({engine::DelayTime::create(kStaySeconds).get(),
                                      engine::FadeOut::create(kFadeSeconds).get(),
                                      engine::Hide::create().get()}));
  // 2. The voice.
  if (engine::UserDefault::get().getBoolForKey(kEffectKey))
    engine::Audio::get().playEffect(Name(kVoice, nPhrase));
  return true;
}
