/*
 * Counts the cards of each rank that have been played and that remain, and shows one of the two
 * counts in a row of labels. Build creates the labels and the two mode buttons, InitCtrl sets the
 * counts for a fresh deal, and SetOutCard moves cards from remaining to played. Both counts are
 * kept up to date whatever the mode, so switching it merely redraws. ResetTTF does the drawing
 * after each such change.
 */
#include "client/CardRember.h"

#include <cstdio>

#include "rules/GameLogic.h"
#include "shell/WinSize.h"

namespace {

constexpr engine::Color3B kRed{128, 0, 0};
constexpr engine::Color3B kGrey{128, 128, 128};
constexpr engine::Color3B kTeal{11, 70, 86};
constexpr float kBigSize = 18;
constexpr float kSize = 16;

// Layout, as fractions of the visible size (the label step is in points).
constexpr float kBackgroundX = 0.5f, kBackgroundY = 0.85f;
constexpr float kLabelX = 0.328f, kLabelStep = 21.4f, kLabelY = 0.832f;
constexpr float kButtonX = 0.665f, kButtonY = 0.85f;

}  // namespace

engine::RefPtr<CCardRember> CCardRember::create() {
  engine::RefPtr<CCardRember> panel = new CCardRember();
  panel->Build();
  return panel;
}

// Slots run in playing order, not by face value: 3 to 13 become slots 0 to 10, the ace 11, the two
// 12, and the small and big joker 13 and 14. Suits are dropped, so the same rank in different
// suits shares a slot. An invalid byte gives -1, which SetOutCard skips.
int CCardRember::CardSlot(BYTE cbCard) {
  if (!CGameLogic::IsValidCard(cbCard)) return -1;
  if (cbCard == CARD_SMALL_JOKER) return 13;
  if (cbCard == CARD_BIG_JOKER) return 14;
  const int face = cbCard & MASK_VALUE;
  if (face == 1) return 11;
  if (face == 2) return 12;
  return face - 3;
}

void CCardRember::Build() {
  const engine::Size win = GetWinSize();
  engine::RefPtr<engine::Sprite> bg = engine::Sprite::create(kBackground);
  bg->setPosition(kBackgroundX * win.width, kBackgroundY * win.height);
  addChild(bg, 0, kTagBackground);

  for (int slot = 0; slot < kSlotCount; ++slot) {
    engine::RefPtr<engine::Label> label = engine::Label::create("0", kLabelFont, kSize);
    // The start scales with the window but the step does not: slot 14 is 14 * 21.4 = 299.6 points
    // right of slot 0 at any width.
    label->setPosition(kLabelX * win.width + kLabelStep * static_cast<float>(slot),
                       kLabelY * win.height);
    addChild(label, 1, kTagLabel + slot);
    m_pLabels[slot] = label;
  }

  // Both mode buttons at one place; only the one of the other mode shows. The button's
  // edge reaches the last counter: it lies below the labels so every count stays readable.
  engine::RefPtr<engine::Menu> menu = engine::Menu::create();
  menu->setPosition(0, 0);
  addChild(menu, 0, kTagMenu);
  // One callback serves both buttons and tells them apart by tag, so the tags given to addChild
  // below decide the mode.
  auto callback = [this](engine::Object* sender) { menuModeCallback(sender); };
  engine::RefPtr<engine::MenuItemImage> showRemain =
      engine::MenuItemImage::create(kShowRemainButton, kShowRemainButton, "", callback);
  engine::RefPtr<engine::MenuItemImage> showPlayed =
      engine::MenuItemImage::create(kShowPlayedButton, kShowPlayedButton, "", callback);
  for (engine::MenuItem* item : {static_cast<engine::MenuItem*>(showRemain.get()),
                                 static_cast<engine::MenuItem*>(showPlayed.get())})
    item->setPosition(kButtonX * win.width, kButtonY * win.height);
  menu->addChild(showRemain, 0, kTagShowRemain);
  menu->addChild(showPlayed, 0, kTagShowPlayed);
  m_pShowRemain = showRemain;
  m_pShowPlayed = showPlayed;

  // Whatever was stored before, the panel opens showing what is still out.
  SetShowRemain(true);
  InitCtrl();
}

void CCardRember::InitCtrl() {
  for (int slot = 0; slot < kSlotCount; ++slot) {
    m_cbPlayedCount[slot] = 0;
    m_cbRemainCount[slot] = FullCount(slot);
  }
  ResetTTF();
}

void CCardRember::SetOutCard(const BYTE cbCardData[], int nCardCount) {
  if (!cbCardData || nCardCount <= 0) return;
  for (int i = 0; i < nCardCount; ++i) {
    const int slot = CardSlot(cbCardData[i]);
    if (slot < 0) continue;
    // The counts stop at 0 and at the full count, so surplus reports cannot push them out of
    // range: with 1 card remaining, two more of that rank leave 0.
    if (m_cbRemainCount[slot] > 0) --m_cbRemainCount[slot];
    if (m_cbPlayedCount[slot] < FullCount(slot)) ++m_cbPlayedCount[slot];
  }
  ResetTTF();
}

void CCardRember::SetShowRemain(bool bShowRemain) {
  m_bShowRemain = bShowRemain ? 1 : 0;
  // The button that switches to the other mode is the one shown and enabled.
  m_pShowPlayed->setVisible(bShowRemain);
  m_pShowPlayed->setEnabled(bShowRemain);
  m_pShowRemain->setVisible(!bShowRemain);
  m_pShowRemain->setEnabled(!bShowRemain);
  engine::UserDefault::get().setBoolForKey(kTypeKey, bShowRemain);
  ResetTTF();
}

void CCardRember::menuModeCallback(engine::Object* sender) {
  auto* item = dynamic_cast<engine::Node*>(sender);
  if (!item) return;
  SetShowRemain(item->getTag() == kTagShowRemain);
}

// Colour and size are chosen afresh on each call, so a label that was red and large returns to
// teal and 16 once its count changes. Red marks a rank of which nothing has been played, in either
// mode: the full count when showing what remains, 0 when showing what was played.
void CCardRember::ResetTTF() {
  for (int slot = 0; slot < kSlotCount; ++slot) {
    engine::Label* label = m_pLabels[slot];
    if (!label) continue;
    const int count = m_bShowRemain ? m_cbRemainCount[slot] : m_cbPlayedCount[slot];
    char text[8];
    std::snprintf(text, sizeof(text), "%d", count);
    label->setString(text);
    engine::Color3B colour = kTeal;
    float size = kSize;
    if (m_bShowRemain) {
      if (count == FullCount(slot)) {
        colour = kRed;
        size = kBigSize;
      } else if (count == 0) {
        colour = kGrey;
      }
    } else {
      if (count == 0) {
        colour = kRed;
        size = kBigSize;
      } else if (count == 4) {
        colour = kGrey;
      }
    }
    label->setColor(colour);
    label->setFontSize(size);
  }
}

uint8_t CCardRember::GetPlayedCount(int nSlot) const {
  return nSlot >= 0 && nSlot < kSlotCount ? m_cbPlayedCount[nSlot] : 0;
}

uint8_t CCardRember::GetRemainCount(int nSlot) const {
  return nSlot >= 0 && nSlot < kSlotCount ? m_cbRemainCount[nSlot] : 0;
}

engine::Label* CCardRember::GetLabel(int nSlot) const {
  return nSlot >= 0 && nSlot < kSlotCount ? m_pLabels[nSlot] : nullptr;
}

engine::MenuItem* CCardRember::GetButton(int nTag) const {
  // The tag names the mode a button switches to, so the button returned for kTagShowRemain is the
  // one hidden while the remaining counts show.
  if (nTag == kTagShowRemain) return m_pShowRemain;
  if (nTag == kTagShowPlayed) return m_pShowPlayed;
  return nullptr;
}
