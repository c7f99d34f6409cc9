/*
 * Lays out a hand of cards, turns touches and remote-control keys into raised cards, and tells the
 * controller about them. A fixed pool of items is created once; DrawCardControl hides the pool and
 * places the first m_cbCardCount items, so item i shows byte i of m_cbCardData. Touches find a
 * card through HitCard, shade the dragged range and toggle it on release, while focus events
 * toggle the card whose index is the item id. Both ways end in TogglePop and then OnLeftHitCard.
 * The focus layer refers to the items without owning them, so it is taken down on exit and in the
 * destructor.
 */
#include "client/CardControl.h"

#include <algorithm>
#include <cstring>

#include "rules/GameLogic.h"

namespace {

constexpr int kSheetColumns = 13;
constexpr int kSheetRows = 5;
constexpr int kSpecialRow = 4;  // jokers, back and shade
constexpr int kBackColumn = 2;
constexpr int kShadeColumn = 3;

// The pixel rectangle (top-left origin) of a sheet cell.
engine::Rect CellRect(int column, int row, engine::Size cell) {
  return {column * cell.width, row * cell.height, cell.width, cell.height};
}

}  // namespace

// ---- CCardCtlItem ---------------------------------------------------------------------

engine::RefPtr<CCardCtlItem> CCardCtlItem::create(const std::string& sheet) {
  engine::RefPtr<CCardCtlItem> item = new CCardCtlItem();
  item->m_szSheet = sheet;
  // The cell size from the whole sheet.
  engine::RefPtr<engine::Sprite> probe = engine::Sprite::create(sheet);
  engine::Size whole = probe->getContentSize();
  // The division is done in whole pixels, so a sheet that does not divide evenly loses the
  // remainder: a width of 1305 gives 1305 / 13 = 100 per card, and the cell rectangles start at
  // multiples of 100.
  item->m_CardSize = {static_cast<float>(static_cast<int>(whole.width) / kSheetColumns),
                      static_cast<float>(static_cast<int>(whole.height) / kSheetRows)};
  item->setAnchorPoint({0, 0});
  item->setContentSize(item->m_CardSize);

  engine::RefPtr<engine::Sprite> face =
      engine::Sprite::create(sheet, CellRect(kBackColumn, kSpecialRow, item->m_CardSize));
  engine::RefPtr<engine::Sprite> badge = engine::Sprite::create(kBadgePicture);
  engine::RefPtr<engine::Sprite> shade =
      engine::Sprite::create(sheet, CellRect(kShadeColumn, kSpecialRow, item->m_CardSize));
  for (engine::Sprite* s : {face.get(), badge.get(), shade.get()}) {
    s->setAnchorPoint({0, 0});
    s->setPosition(0, 0);
  }
  badge->setVisible(false);
  shade->setVisible(false);
  item->addChild(face, 0);
  item->addChild(badge, 1);
  item->addChild(shade, 2);
  // Plain pointers are enough here, because addChild has given the tree a reference that outlasts
  // the local ones.
  item->m_pFace = face;
  item->m_pBadge = badge;
  item->m_pShade = shade;
  item->setVisible(false);
  return item;
}

// Starts from the card back and leaves it in place for a face-down or invalid byte. Otherwise the
// low four bits less one give the column and the high four bits the row: 0x23 is column 2, row 2.
// The jokers are tested first because their cells do not follow that rule.
void CCardCtlItem::CardCell(BYTE cbCard, bool bDisplay, int& nColumn, int& nRow) {
  nRow = kSpecialRow;
  nColumn = kBackColumn;
  if (!bDisplay || !CGameLogic::IsValidCard(cbCard)) return;
  if (cbCard == CARD_BIG_JOKER) {
    nColumn = 0;
  } else if (cbCard == CARD_SMALL_JOKER) {
    nColumn = 1;
  } else {
    nColumn = (cbCard & MASK_VALUE) - 1;
    nRow = (cbCard & MASK_COLOR) >> 4;
  }
}

void CCardCtlItem::SetCard(BYTE cbCard, bool bDisplay, bool bLord, engine::Vec2 at) {
  m_cbCardData = cbCard;
  m_bDisplay = bDisplay;
  m_bLord = bLord;
  // The flag is cleared without moving the card back, because the absolute position set at the end
  // already is the lowered one.
  m_bPop = false;
  m_bSelect = false;
  int column = 0, row = 0;
  CardCell(cbCard, bDisplay, column, row);
  m_pFace->setTexture(m_szSheet, CellRect(column, row, m_CardSize));
  m_pBadge->setVisible(bLord);
  m_pShade->setVisible(false);
  setPosition(at);
}

// The move is relative, so the early return matters: raising twice by 35 would lift the card by
// 70. Lowering must use the same nShoot as raising; setCardSpace keeps to this by redrawing the
// shown cards lowered whenever the height is set.
void CCardCtlItem::SetPop(bool bPop, int nShoot) {
  if (bPop == m_bPop) return;
  m_bPop = bPop;
  setPositionY(getPositionY() + static_cast<float>(bPop ? nShoot : -nShoot));
}

void CCardCtlItem::SetSelect(bool bSelect) {
  m_bSelect = bSelect;
  m_pShade->setVisible(bSelect);
}

engine::Rect CCardCtlItem::GetCardRect() const {
  return {getPositionX(), getPositionY(), m_CardSize.width, m_CardSize.height};
}

// ---- CCardControl ---------------------------------------------------------------------

engine::RefPtr<CCardControl> CCardControl::CreateCardCtl(const std::string& szCardImage) {
  engine::RefPtr<CCardControl> control = new CCardControl();
  control->m_szCardImage = szCardImage;
  for (int i = 0; i < kMaxCards; ++i) {
    engine::RefPtr<CCardCtlItem> item = CCardCtlItem::create(szCardImage);
    // The z order grows with the index, so a card overlaps the one to its left, and HitCard relies
    // on this. The focus icon at 999 stays above them.
    control->addChild(item, kItemTag + i, kItemTag + i);
    control->m_CardItem[i] = item;
  }
  control->m_CardSize = control->m_CardItem[0]->GetCardSize();
  engine::RefPtr<CFocusIcon> icon = CFocusIcon::create();
  control->addChild(icon, kIconZOrder);
  control->m_pFocusIcon = icon;
  control->setTouchPriority(kTouchPriority);
  control->setSwallowsTouches(true);
  control->setTouchEnabled(true);
  // Must come after the items, the card size and the icon are in place, since init hides the icon
  // and redraws through the items.
  control->init();
  return control;
}

CCardControl::~CCardControl() { RemoveFocusLayer(); }

void CCardControl::init() {
  std::memset(m_cbCardData, 0, sizeof(m_cbCardData));
  m_cbCardCount = 0;
  m_ptCenter = {0, 0};
  m_XAlign = enXCenter;
  m_YAlign = enYCenter;
  m_bRespone = true;
  m_bDisplay = true;
  m_bLord = false;
  m_nMaxWidth = 960;
  m_nShootHeight = 35;
  m_nMaxSpace = 40;
  m_nMinSpace = 30;
  m_nRowSpace = 35;
  m_nStartIndex = -1;
  m_nEndIndex = -1;
  m_pDlg = nullptr;
  m_bFocus = false;
  m_pFocusIcon->setVisible(false);
  DrawCardControl();
}

// ---- Cards and layout -----------------------------------------------------------------

void CCardControl::setCardData(const BYTE cbCardData[], int nCardCount) {
  // A null array counts as an empty hand and a negative count as 0, so the copy below stays within
  // the array.
  m_cbCardCount = cbCardData ? std::clamp(nCardCount, 0, static_cast<int>(kMaxCards)) : 0;
  std::memset(m_cbCardData, 0, sizeof(m_cbCardData));
  if (m_cbCardCount > 0) std::memcpy(m_cbCardData, cbCardData, m_cbCardCount);
  DrawCardControl();
  ResetFocusCard();
}

void CCardControl::setDisplay(bool bDisplay) {
  m_bDisplay = bDisplay;
  DrawCardControl();
}

void CCardControl::setLord(bool bLord) {
  m_bLord = bLord;
  DrawCardControl();
}

void CCardControl::setMaxWidth(int nMaxWidth) {
  m_nMaxWidth = nMaxWidth;
  DrawCardControl();
}

void CCardControl::setCardSpace(int nShootHeight, int nMaxSpace, int nMinSpace, int nRowSpace) {
  m_nShootHeight = nShootHeight;
  m_nMaxSpace = nMaxSpace;
  m_nMinSpace = nMinSpace;
  m_nRowSpace = nRowSpace;
  DrawCardControl();
}

void CCardControl::getCardSpace(int& nShootHeight, int& nMaxSpace, int& nMinSpace,
                                int& nRowSpace) const {
  nShootHeight = m_nShootHeight;
  nMaxSpace = m_nMaxSpace;
  nMinSpace = m_nMinSpace;
  nRowSpace = m_nRowSpace;
}

void CCardControl::setAlignMode(enXAlignMode xMode, enYAlignMode yMode) {
  // A redraw lowers the popped cards, so returning here keeps the selection when the mode is
  // unchanged.
  if (xMode == m_XAlign && yMode == m_YAlign) return;
  m_XAlign = xMode;
  m_YAlign = yMode;
  DrawCardControl();
}

void CCardControl::setCenterPos(engine::Vec2 pt) {
  if (pt == m_ptCenter) return;
  m_ptCenter = pt;
  DrawCardControl();
}

void CCardControl::DrawCardControl() {
  for (CCardCtlItem* item : m_CardItem) item->setVisible(false);
  // A redraw also abandons a drag in progress: with the start index at -1, later move and end
  // events return at once.
  m_nStartIndex = m_nEndIndex = -1;
  const int n = m_cbCardCount;
  if (n <= 0) return;
  const int cardWidth = static_cast<int>(m_CardSize.width);
  const int cardHeight = static_cast<int>(m_CardSize.height);

  // 1. The step between cards, kept within the smallest and largest step.
  int step = m_nMaxWidth / n;
  if (step > m_nMaxSpace) {
    step = m_nMaxSpace;
  } else if (step < m_nMinSpace) {
    step = m_nMinSpace;
  }
  // 2. Cards per row and rows (a zero step from odd settings would divide by zero).
  int perRow = step > 0 ? (m_nMaxWidth - cardWidth) / step + 1 : n;
  perRow = std::clamp(perRow, 1, n);
  const int rows = (n + perRow - 1) / perRow;
  // 3. The block.
  const int width = cardWidth + step * (perRow - 1);
  const int height = m_nRowSpace * (rows - 1) + cardHeight;
  // 4. The first card's corner from the reference point.
  engine::Vec2 start = m_ptCenter;
  if (m_XAlign == enXCenter) start.x -= static_cast<float>(width) / 2;
  if (m_XAlign == enXRight) start.x -= static_cast<float>(width);
  // The start is the bottom-left corner of the first, topmost row. With a card height of 130 and
  // two rows 35 apart the block is 165 high, so the first row's bottom lies 82.5 - 130 = -47.5
  // from the centre and the second's at -82.5, as far below the centre as the block's top is above
  // it.
  if (m_YAlign == enYCenter)
    start.y += static_cast<float>(height) / 2 - static_cast<float>(cardHeight);
  if (m_YAlign == enYBottom) start.y += static_cast<float>(height - cardHeight);
  // 5. Left to right, each row one row step below the one before.
  for (int i = 0; i < n; ++i) {
    const int row = i / perRow, column = i % perRow;
    engine::Vec2 at(start.x + static_cast<float>(step * column),
                    start.y - static_cast<float>(m_nRowSpace * row));
    m_CardItem[i]->SetCard(m_cbCardData[i], m_bDisplay, m_bLord, at);
    m_CardItem[i]->setVisible(true);
  }
}

// ---- Selection ------------------------------------------------------------------------

int CCardControl::getPopCard(BYTE cbBuffer[], int nBufferSize) const {
  if (!cbBuffer || nBufferSize <= 0) return 0;
  std::memset(cbBuffer, 0, static_cast<size_t>(nBufferSize));
  int count = 0;
  for (int i = 0; i < m_cbCardCount && count < nBufferSize; ++i)
    if (m_CardItem[i]->IsPop()) cbBuffer[count++] = m_cbCardData[i];
  return count;
}

void CCardControl::setPopCard(const BYTE cbCardData[], int nCardCount) {
  if (cbCardData) {
    for (int i = 0; i < m_cbCardCount; ++i) {
      // Cards already raised are left alone, so this adds to the selection and never lowers a
      // card. A byte repeated in the list has no further effect.
      if (m_CardItem[i]->IsPop()) continue;
      for (int j = 0; j < nCardCount; ++j) {
        if (cbCardData[j] == m_cbCardData[i]) {
          m_CardItem[i]->SetPop(true, m_nShootHeight);
          break;
        }
      }
    }
  }
  OnLeftHitCard();
}

void CCardControl::ShutDownPop() {
  for (int i = 0; i < m_cbCardCount; ++i) m_CardItem[i]->SetPop(false, m_nShootHeight);
  // The controller is told even when no card was raised.
  OnLeftHitCard();
}

void CCardControl::TogglePop(int nIndex) {
  if (nIndex < 0 || nIndex >= m_cbCardCount) return;
  CCardCtlItem* item = m_CardItem[nIndex];
  item->SetPop(!item->IsPop(), m_nShootHeight);
}

void CCardControl::OnLeftHitCard() {
  if (m_pDlg) m_pDlg->OnLeftHitCard();
}

// ---- Touches --------------------------------------------------------------------------

CCardCtlItem* CCardControl::GetItem(int nIndex) const {
  return nIndex >= 0 && nIndex < kMaxCards ? m_CardItem[nIndex] : nullptr;
}

// Searches from the last card down because later cards lie over earlier ones: in the overlap of
// cards 4 and 5 the answer is 5. The rectangle moves with a raised card, and items beyond the card
// count are not tested.
int CCardControl::HitCard(engine::Vec2 local) const {
  for (int i = m_cbCardCount - 1; i >= 0; --i)
    if (m_CardItem[i]->GetCardRect().containsPoint(local)) return i;
  return -1;
}

// The two ends may come in either order. A negative nFrom clears the shade from the shown cards,
// which is how the touch handlers end a drag.
void CCardControl::ShadeRange(int nFrom, int nTo) {
  const int lo = std::min(nFrom, nTo), hi = std::max(nFrom, nTo);
  for (int i = 0; i < m_cbCardCount; ++i)
    m_CardItem[i]->SetSelect(nFrom >= 0 && i >= lo && i <= hi);
}

bool CCardControl::onTouchBegan(engine::Touch* touch) {
  // Cards that cannot be seen cannot be touched.
  if (!m_bRespone || !isVisibleOnScreen()) return false;
  const int hit = HitCard(convertTouchToNodeSpace(touch));
  if (hit < 0) return false;
  m_nStartIndex = hit;
  // No end card is known yet; the release sets it, so a tap that never moves gets the same start
  // and end index.
  m_nEndIndex = -1;
  return true;
}

void CCardControl::onTouchMoved(engine::Touch* touch) {
  if (m_nStartIndex < 0) return;
  const int hit = HitCard(convertTouchToNodeSpace(touch));
  if (hit >= 0) m_nEndIndex = hit;
  if (m_nEndIndex >= 0) ShadeRange(m_nStartIndex, m_nEndIndex);
}

void CCardControl::onTouchEnded(engine::Touch* touch) {
  if (m_nStartIndex < 0) return;
  const int hit = HitCard(convertTouchToNodeSpace(touch));
  // A release off the cards keeps the last card reached: a drag from 3 to 7 let go above the row
  // still toggles 3 to 7. If no card was hit after the press, the end stays -1 and nothing is
  // toggled.
  if (hit >= 0) m_nEndIndex = hit;
  const int from = m_nStartIndex, to = m_nEndIndex;
  m_nStartIndex = m_nEndIndex = -1;
  ShadeRange(-1, -1);
  if (from < 0 || to < 0) return;
  // A tap toggles one card, a drag the whole range.
  for (int i = std::min(from, to); i <= std::max(from, to); ++i) TogglePop(i);
  OnLeftHitCard();
}

void CCardControl::onTouchCancelled(engine::Touch* touch) {
  (void)touch;
  m_nStartIndex = m_nEndIndex = -1;
  ShadeRange(-1, -1);
}

// ---- Remote control -------------------------------------------------------------------

void CCardControl::SetFocusLayer(bool bFocus) {
  m_bFocus = bFocus;
  ResetFocusCard();
}

// The layer id alone does not prove ownership, since another control may have registered under it.
// The callback must be this control as well.
CFocusLayer* CCardControl::GetFocusLayer() const {
  CFocusLayer* layer = CFocusMain::GetInstance()->Search(kFocusLayerID);
  return layer && layer->GetCallBack() == static_cast<const CFocusCallBack*>(this) ? layer
                                                                                   : nullptr;
}

void CCardControl::RemoveFocusLayer() {
  CFocusMain* root = CFocusMain::GetInstance();
  CFocusLayer* layer = GetFocusLayer();
  if (!layer) return;
  // Read before the layer is deleted, so that ResetFocusCard can give the same up link to the next
  // layer.
  m_nFocusUpLink = layer->GetUpLinkID();
  // The layer may sit in a group below a dialog's: remove it from its own group.
  for (const auto& group : root->GetManagers()) {
    if (group->Search(kFocusLayerID) != layer) continue;
    CFocusLayerManager* manager = group.get();
    manager->Del(kFocusLayerID);
    if (manager->Empty()) root->DelZ(manager->GetZOrder());
    // The loop must stop here, as DelZ may have removed the group being walked.
    break;
  }
  if (m_pFocusIcon) m_pFocusIcon->setVisible(false);
}

void CCardControl::ResetFocusCard() {
  if (!m_bFocus) {
    RemoveFocusLayer();
    return;
  }
  CFocusMain* root = CFocusMain::GetInstance();
  // 1. The layer: this control's own, emptied, or a new one keeping the last up link.
  CFocusLayer* layer = GetFocusLayer();
  if (layer) {
    layer->DelAll();
  } else {
    if (root->Search(kFocusLayerID)) return;  // held by another owner: touch only
    layer = CFocusLayer::create(this);
    if (!root->AddFocusLayer(layer, kFocusLayerID, kFocusGroupZ, m_nFocusUpLink, -1, -1, -1)) {
      // The layer was not accepted, so it still belongs to this method.
      delete layer;
      return;
    }
  }
  m_pFocusIcon->setVisible(false);
  // 2. One item per card, left and right wrapping around.
  const int n = m_cbCardCount;
  for (int i = 0; i < n; ++i)
    layer->AddItem(m_CardItem[i], i, -1, -1, i == 0 ? n - 1 : i - 1, i == n - 1 ? 0 : i + 1);
  // 3. The middle card.
  if (n > 0) layer->SetSelect(n < 2 ? 0 : n / 2);
}

void CCardControl::OnFocusEvent(enFocusEvent event, engine::Node* node, int id) {
  switch (event) {
    case enFocusIn:
      m_pFocusIcon->SetIconPos(node, kIconOffsetX, 0);
      break;
    case enFocusOut:
      m_pFocusIcon->setVisible(false);
      break;
    case enFocusEnter:
      if (id < 0 || id >= m_cbCardCount) break;
      m_pFocusIcon->PlayAnimation();
      TogglePop(id);
      m_pFocusIcon->SetIconPos(m_CardItem[id], kIconOffsetX, 0);  // follows the card
      OnLeftHitCard();
      break;
    case enFocusBack:
      break;
  }
}

void CCardControl::onEnter() {
  engine::Layer::onEnter();
  // Skipped when the layer still exists, which keeps its current selection.
  if (m_bFocus && !GetFocusLayer()) ResetFocusCard();
}

void CCardControl::onExit() {
  // The focus model never owns nodes: the items must leave it with the control.
  RemoveFocusLayer();
  engine::Layer::onExit();
}
