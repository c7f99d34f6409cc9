// The hand control: a row (or several rows) of up to 20 cards drawn from a card sheet.
// When it responds to input the player selects cards by tapping, by dragging across them
// or with the remote control's arrows and enter; a selected card is popped (raised above
// the row) and every change of the selection is reported to the controller.
//
// Card sheet: one picture of 13 columns x 5 rows of equal cells, a cell being the card
// size. Card byte c is drawn from column (c mod 16) - 1 of row c / 16; the big joker from
// column 0 and the small joker from column 1 of row 4; column 2 of row 4 is the card back
// and column 3 of row 4 the selection shade.
#pragma once

#include <cstdint>
#include <string>

#include "engine/Engine.h"
#include "focus/Focus.h"
#include "rules/CardLogic.h"

// The receiver of the hand control's notifications: the game controller, which takes the
// table screen's other commands through IGameClientCommands.
class IHandControlSink {
 public:
  virtual ~IHandControlSink() = default;
  // The selection of the hand changed.
  virtual void OnLeftHitCard() = 0;
};

// One card of a hand control: a layer whose position is the card's bottom-left corner and
// whose content size is the card size, holding the face or back (z 0), the landlord badge
// (z 1, while the badge flag is set) and the selection shade (z 2, while selected), all
// anchored at their bottom-left corner at the item's origin.
class CCardCtlItem : public engine::Layer {
 public:
  static constexpr const char* kBadgePicture = "gamescene/Img_Card_Lib.png";

  // An item drawing from `sheet`; the card size is one cell of it.
  static engine::RefPtr<CCardCtlItem> create(const std::string& sheet);

  // Shows card `cbCard` face up or down, with or without the badge, at `at`, lowered and
  // without shade. A face-up byte that is no card shows the back: nothing outside the
  // sheet's cards is ever drawn.
  void SetCard(BYTE cbCard, bool bDisplay, bool bLord, engine::Vec2 at);
  // Raises (true) or lowers the card by `nShoot` points; no change when already so.
  void SetPop(bool bPop, int nShoot);
  void SetSelect(bool bSelect);

  BYTE GetCardData() const { return m_cbCardData; }
  bool IsPop() const { return m_bPop; }
  bool IsSelect() const { return m_bSelect; }
  bool IsLord() const { return m_bLord; }
  bool IsDisplay() const { return m_bDisplay; }
  engine::Size GetCardSize() const { return m_CardSize; }
  // The card's rectangle in the control's space (position and card size).
  engine::Rect GetCardRect() const;
  engine::Sprite* GetFace() const { return m_pFace; }
  engine::Sprite* GetBadge() const { return m_pBadge; }
  engine::Sprite* GetShade() const { return m_pShade; }

  // The sheet cell (column, row) that shows card `cbCard` face up or down.
  static void CardCell(BYTE cbCard, bool bDisplay, int& nColumn, int& nRow);

 private:
  CCardCtlItem() = default;

  std::string m_szSheet;
  engine::Size m_CardSize;
  BYTE m_cbCardData = 0;
  bool m_bPop = false;
  bool m_bSelect = false;
  bool m_bLord = false;
  bool m_bDisplay = true;
  engine::Sprite* m_pFace = nullptr;  // children (owned by the tree)
  engine::Sprite* m_pBadge = nullptr;
  engine::Sprite* m_pShade = nullptr;
};

// Horizontal alignment of the block of cards to the reference point.
enum enXAlignMode { enXLeft = 0, enXCenter = 1, enXRight = 2 };
// Vertical alignment: 0 the first row's bottom at the point, 1 the block centred on it,
// 2 the last row's bottom at the point.
enum enYAlignMode { enYTop = 0, enYCenter = 1, enYBottom = 2 };

class CCardControl : public engine::Layer, public CFocusCallBack {
 public:
  static constexpr int kMaxCards = MAX_COUNT;
  static constexpr int kItemTag = 100;  // items: z order and tag 100..119
  static constexpr int kIconZOrder = 999;
  static constexpr int kFocusLayerID = 10;    // the cards' remote-control layer
  static constexpr int kFocusGroupZ = 1;      // the table screen's focus group
  static constexpr float kIconOffsetX = -50;  // the focus hand, left of the card
  // Before ordinary layers (0), after menus (-128) and modal dialogs.
  static constexpr int kTouchPriority = -1;

  // A control drawing from the card sheet `szCardImage`, with its 20 items; init() done.
  static engine::RefPtr<CCardControl> CreateCardCtl(const std::string& szCardImage);
  ~CCardControl() override;

  // Defaults: no cards, centre (0, 0), centred both ways, responding, face up, no badge,
  // width 960, shoot 35, steps 40 to 30, row step 35, no touch, no controller, no focus.
  void init();

  // ---- Cards and layout ----
  // Copies up to 20 cards (more are not shown), redraws and rebuilds the focus items.
  void setCardData(const BYTE cbCardData[], int nCardCount);
  int getCardCount() const { return m_cbCardCount; }
  const BYTE* getCardData() const { return m_cbCardData; }
  void setDisplay(bool bDisplay);
  bool getDisplay() const { return m_bDisplay; }
  void setLord(bool bLord);
  bool getLord() const { return m_bLord; }
  void setRespone(bool bRespone) { m_bRespone = bRespone; }
  bool getRespone() const { return m_bRespone; }
  void setMaxWidth(int nMaxWidth);
  int getMaxWidth() const { return m_nMaxWidth; }
  void setCardSpace(int nShootHeight, int nMaxSpace, int nMinSpace, int nRowSpace);
  void getCardSpace(int& nShootHeight, int& nMaxSpace, int& nMinSpace, int& nRowSpace) const;
  // Redraw only when the mode or the point changes.
  void setAlignMode(enXAlignMode xMode, enYAlignMode yMode);
  enXAlignMode getXAlign() const { return m_XAlign; }
  enYAlignMode getYAlign() const { return m_YAlign; }
  void setCenterPos(engine::Vec2 pt);
  engine::Vec2 getCneterPos() const { return m_ptCenter; }

  // Lays the cards out (hides every item, then places the shown ones, all lowered and
  // without shade).
  void DrawCardControl();

  // ---- Selection ----
  // Writes the popped cards in display order into `cbBuffer` (zeroed first, at most
  // `nBufferSize`) and returns how many were written.
  int getPopCard(BYTE cbBuffer[], int nBufferSize) const;
  // Pops every shown card equal to one of the given bytes, then notifies.
  void setPopCard(const BYTE cbCardData[], int nCardCount);
  // Lowers every popped card, then notifies.
  void ShutDownPop();
  // Toggles card `nIndex` between popped and lowered (no notification).
  void TogglePop(int nIndex);

  // ---- Controller ----
  void SetDlg(IHandControlSink* pDlg) { m_pDlg = pDlg; }
  IHandControlSink* GetDlg() const { return m_pDlg; }
  // The selection changed: tells the controller when one is set.
  void OnLeftHitCard();

  // ---- Remote control ----
  // Switches the cards' focus layer (id 10) on or off and rebuilds it.
  void SetFocusLayer(bool bFocus);
  bool GetFocusWanted() const { return m_bFocus; }
  // The registered focus layer of this control, or nullptr.
  CFocusLayer* GetFocusLayer() const;
  // Rebuilds the focus layer: one item per card (item i for card i, left and right links
  // wrapping around), keeping the layer's up link, the middle card selected; or removes
  // the layer when focus is not wanted.
  void ResetFocusCard();
  void OnFocusEvent(enFocusEvent event, engine::Node* node, int id) override;

  // ---- Items and touches ----
  CCardCtlItem* GetItem(int nIndex) const;  // nullptr outside 0..19
  CFocusIcon* GetFocusIcon() const { return m_pFocusIcon; }
  engine::Size GetCardSize() const { return m_CardSize; }
  // The topmost shown card containing a point of the control's space, or -1.
  int HitCard(engine::Vec2 local) const;
  int GetStartIndex() const { return m_nStartIndex; }
  int GetEndIndex() const { return m_nEndIndex; }
  const std::string& GetCardImage() const { return m_szCardImage; }

  bool onTouchBegan(engine::Touch* touch) override;
  void onTouchMoved(engine::Touch* touch) override;
  void onTouchEnded(engine::Touch* touch) override;
  void onTouchCancelled(engine::Touch* touch) override;
  // Entering again brings back the focus layer that leaving took away.
  void onEnter() override;
  void onExit() override;

 private:
  CCardControl() = default;
  void ShadeRange(int nFrom, int nTo);  // shade exactly the cards between (inclusive)
  void RemoveFocusLayer();

  BYTE m_cbCardData[kMaxCards] = {};
  int m_cbCardCount = 0;
  CCardCtlItem* m_CardItem[kMaxCards] = {};  // children (owned by the tree)
  engine::Vec2 m_ptCenter;
  enXAlignMode m_XAlign = enXCenter;
  enYAlignMode m_YAlign = enYCenter;
  bool m_bRespone = true;
  bool m_bDisplay = true;
  bool m_bLord = false;
  int m_nMaxWidth = 960;
  int m_nShootHeight = 35;
  int m_nMaxSpace = 40;
  int m_nMinSpace = 30;
  int m_nRowSpace = 35;
  int m_nStartIndex = -1;
  int m_nEndIndex = -1;
  IHandControlSink* m_pDlg = nullptr;
  bool m_bFocus = false;
  int m_nFocusUpLink = -1;  // the focus layer's up link, kept while it is switched off
  CFocusIcon* m_pFocusIcon = nullptr;
  engine::Size m_CardSize;
  std::string m_szCardImage;
};
