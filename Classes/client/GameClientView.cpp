/*
 * Draws one player's card table and turns taps, focus keys and buttons into commands. Build makes
 * the lasting nodes once, and later calls mostly change their text, picture and visibility; the
 * plain pointers to them are borrowed, because the scene tree holds the nodes. Seats are numbered
 * by view chair: 0 is the left opponent, 1 the player and 2 the right opponent. A tap on a button
 * or Enter on a focused one ends in menuCallback, which passes the choice to m_pCommands. The Show
 * calls set a button row's visibility and enabled state before SwitchButtonLayer, which reads that
 * state to build the row's focus layer.
 */
#include "client/GameClientView.h"

#include <cstdio>
#include <cstring>

#include "client/CardRember.h"
#include "client/Chat.h"
#include "client/ClientServices.h"
#include "client/GameClientDlg.h"
#include "client/RoleAction.h"
#include "shell/GlobalUnits.h"
#include "shell/OptionLayer.h"
#include "shell/TextEncoding.h"
#include "shell/WinSize.h"
#include "texts/BuiltinTexts.h"

namespace {

constexpr const char* kBigCards = "gamescene/Img_Card_Big.png";
constexpr const char* kSmallCards = "gamescene/Img_Card_Small.png";
constexpr const char* kLittleCards = "gamescene/Img_Card_Litle.png";
constexpr const char* kOperateStrip = "gamescene/Img_Operate.png";
constexpr const char* kClockFont = "vuzFont/NaoZhongShu.fnt";
constexpr const char* kCountFont = "vuzFont/JiPaiQi.fnt";
constexpr const char* kScoreFont = "vuzFont/JieSuanShu.fnt";
constexpr const char* kTextFont = "TrebuchetMS";
// SetUserOperate cuts the strip into this many equal slices, so the labels that show something are
// 0 to 4 and a larger one hides the sprite. Adding a picture to the strip means raising this
// number too.
constexpr int kOperateFrames = 5;
constexpr int kOwnShootHeight = 14;
// Each key names one timer of this node. They must stay different, since cancelling by key would
// otherwise stop another timer as well.
constexpr const char* kMissionFinishKey = "view.missionfinish";
constexpr const char* kDialogWatchKey = "view.dialog";
constexpr const char* kRefusalKey = "view.refusal";

// The longest 64-bit long needs 21 bytes (a sign, 19 digits and the final zero), so 32 bytes hold
// any value uncut.
std::string Number(long lValue) {
  char text[32];
  std::snprintf(text, sizeof(text), "%ld", lValue);
  return text;
}

// Places are fractions of the window, with y growing upwards: in a 960 by 640 window At(0.5, 0.44)
// is the point (480, 281.6). Offsets in plain points, as in BuildSeatInfo and the tool bar, do not
// scale with it.
engine::Vec2 At(float fx, float fy) {
  const engine::Size win = GetWinSize();
  return {fx * win.width, fy * win.height};
}

}  // namespace

// ---- Creation ----------------------------------------------------------------------------------

CGameClientView::CGameClientView(CGameClientDlg* pGameClientDlg)
    : m_pDlg(pGameClientDlg), m_pCommands(pGameClientDlg) {}

CGameClientView::~CGameClientView() = default;

// Build runs after the constructor and on an object that pView already holds, so adding children
// and call-backs that refer to the screen happens on a complete, owned object.
engine::RefPtr<CGameClientView> CGameClientView::create(CGameClientDlg* pGameClientDlg) {
  engine::RefPtr<CGameClientView> pView = new CGameClientView(pGameClientDlg);
  pView->Build();
  return pView;
}

// The order of the steps matters. BuildSeatInfo measures the frames made by BuildSeats, and
// BuildLabels ends by filling in the seat names, which UpdateSeatInfo skips while their labels do
// not exist. A second call does nothing, so no node is added twice.
void CGameClientView::Build() {
  if (m_bBuilt) return;
  m_bBuilt = true;
  setKeypadEnabled(true);
  setTouchEnabled(true);
  auto Picture = [this](const char* pszName, engine::Vec2 at, int z, int tag) {
    engine::RefPtr<engine::Sprite> p = engine::Sprite::create(pszName);
    p->setPosition(at);
    addChild(p, z, tag);
    return p.get();
  };
  // The negative z orders keep the background under the two bars, and the bars under the seat
  // frames, which are added at z 0.
  Picture("Img_Wnd_BK.jpg", At(0.5f, 0.5f), -10, kTagBackground);
  Picture("gamescene/Img_Top.png", At(0.5f, 0.94f), -5, kTagTopBar);
  Picture("gamescene/Img_Bottom.png", At(0.5f, 0.035f), -5, kTagBottomBar);
  BuildSeats();
  BuildSeatInfo();
  BuildLabels();
  BuildCardControls();
  BuildButtons();
  BuildRefusal();

  // The card recorder, shown as the settings say (visible the first time).
  engine::RefPtr<CCardRember> pRecorder = CCardRember::create();
  engine::UserDefault& store = engine::UserDefault::get();
  // ToggleRecorder writes the key, so from the first toggle on the stored value decides. The
  // hasKey test is what makes a missing key count as visible.
  pRecorder->setVisible(!store.hasKey(kRecorderVisibleKey) ||
                        store.getBoolForKey(kRecorderVisibleKey));
  addChild(pRecorder, 5, kTagRecorder);

  engine::RefPtr<CChatBubble> pBubble = CChatBubble::create();
  m_pBubble = pBubble.get();
  addChild(pBubble, 60, kTagChat);

  engine::RefPtr<CFocusIcon> pIcon = CFocusIcon::create();
  m_pFocusIcon = pIcon.get();
  addChild(pIcon, kIconZ, kTagFocusIcon);
}

// Arrays and tags are both indexed by view chair (a tag is its base plus v), so tag bases used for
// three seats must lie at least three apart.
void CGameClientView::BuildSeats() {
  // Seat frames: the player bottom left, the opponents left and right at the top.
  const engine::Vec2 frames[3] = {At(0.1f, 0.78f), At(0.1f, 0.45f), At(0.9f, 0.78f)};
  for (WORD v = 0; v < 3; v++) {
    engine::RefPtr<engine::Sprite> p = engine::Sprite::create("gamescene/FaceFrame.png");
    p->setPosition(frames[v]);
    addChild(p, 0, kTagSeatFrame + v);
    m_pSeatFrame[v] = p.get();
  }
  // The middle entry is only a filler: the loop below visits view chairs 0 and 2. The player
  // therefore has no count box, count label, role mark or card warning, and code using those
  // arrays has to skip index 1.
  const float fCountX[3] = {0.025f, 0, 0.975f};
  for (WORD v : {WORD{0}, WORD{2}}) {
    engine::RefPtr<engine::Sprite> pBox = engine::Sprite::create("gamescene/countBG.png");
    pBox->setPosition(At(fCountX[v], 0.83f));
    addChild(pBox, 2, kTagCountBox + v);
    m_pCountBox[v] = pBox.get();
    engine::RefPtr<engine::Label> pCount =
        engine::Label::createWithBMFont("", kCountFont, engine::TextAlign::Center);
    pCount->setPosition(At(fCountX[v], 0.805f));
    pCount->setVisible(false);
    addChild(pCount, 3, kTagCountLabel + v);
    m_pCount[v] = pCount.get();
    engine::RefPtr<engine::Sprite> pLord = engine::Sprite::create("gamescene/Img_US_Lord.png");
    pLord->setPosition(At(fCountX[v], 0.755f));
    pLord->setVisible(false);
    addChild(pLord, 3, kTagLordMark + v);
    m_pLordMark[v] = pLord.get();
    engine::RefPtr<engine::Sprite> pFarmer = engine::Sprite::create("gamescene/Img_US_Farem.png");
    pFarmer->setPosition(At(fCountX[v], 0.755f));
    pFarmer->setVisible(false);
    addChild(pFarmer, 3, kTagFarmerMark + v);
    m_pFarmerMark[v] = pFarmer.get();
    const float fWarnX = v == 0 ? 0.135f : 0.87f;
    // The warning tags are packed without a gap for the player: view chair 0 becomes side 0 and
    // view chair 2 becomes side 1. The pointer arrays still use the view chair itself.
    const int nSide = v == 0 ? 0 : 1;
    engine::RefPtr<engine::Sprite> pOne = engine::Sprite::create("gamescene/onecard.png");
    pOne->setPosition(At(fWarnX, 0.73f));
    pOne->setVisible(false);
    addChild(pOne, 9, kTagOneCardLeft + nSide);
    m_pOneCard[v] = pOne.get();
    engine::RefPtr<engine::Sprite> pTwo = engine::Sprite::create("gamescene/twocard.png");
    pTwo->setPosition(At(fWarnX, 0.73f));
    pTwo->setVisible(false);
    addChild(pTwo, 9, kTagTwoCardLeft + nSide);
    m_pTwoCard[v] = pTwo.get();
  }
  // Bid and pass labels: one frame of the strip per seat; the player's right beside its own
  // frame, level with its top (clear of the left seat above and of the raised cards).
  const engine::Vec2 operate[3] = {At(0.25f, 0.66f), At(0.221f, 0.523f), At(0.75f, 0.66f)};
  // Trustee marks: the opponents' at the outer edge under their landlord marks, clear of
  // the role, name and coins under their frames.
  const engine::Vec2 trustee[3] = {At(0.025f, 0.678f), At(0.1f, 0.28f), At(0.975f, 0.678f)};
  for (WORD v = 0; v < 3; v++) {
    engine::RefPtr<engine::Sprite> p = engine::Sprite::create(kOperateStrip);
    p->setPosition(operate[v]);
    p->setVisible(false);
    addChild(p, 9, kTagOperate + v);
    m_pOperate[v] = p.get();
    engine::RefPtr<engine::Sprite> t = engine::Sprite::create("gamescene/Img_Trustee.png");
    t->setPosition(trustee[v]);
    t->setVisible(false);
    addChild(t, 9, kTagTrustee + v);
    m_pTrustee[v] = t.get();
  }
  engine::RefPtr<engine::Sprite> pClock = engine::Sprite::create("gamescene/Img_Clock_BK.png");
  pClock->setVisible(false);
  addChild(pClock, 40, kTagClockBack);
  m_pClockBack = pClock.get();
  engine::RefPtr<engine::Label> pClockLabel =
      engine::Label::createWithBMFont("", kClockFont, engine::TextAlign::Center);
  pClockLabel->setVisible(false);
  addChild(pClockLabel, 41, kTagClockLabel);
  m_pClockLabel = pClockLabel.get();
  engine::RefPtr<engine::Sprite> pBox = engine::Sprite::create("gamescene/BackCardBG.png");
  pBox->setPosition(At(0.5f, 0.74f));
  pBox->setVisible(false);
  addChild(pBox, 1, kTagBackCardBox);
  m_pBackCardBox = pBox.get();
  engine::RefPtr<engine::Sprite> pWaiting = engine::Sprite::create("gamescene/dd_1.png");
  pWaiting->setPosition(At(0.5f, 0.56f));
  pWaiting->setVisible(false);
  addChild(pWaiting, 20, kTagWaiting);
  m_pWaiting = pWaiting.get();
  // The player's own figure from the head number (0 counts as 1).
  std::uint32_t dwHead = g_GlobalUnits.m_GlobalUserData.dwHeadIndex;
  if (dwHead == 0) dwHead = 1;
  // Head numbers start at 1 and figure numbers at 0, so head 3 shows figure 2, while heads 0 and 1
  // both show figure 0.
  SetRoleAction(1, static_cast<int>(dwHead) - 1);
}

// The texts are placed from the measured boxes of the seat frames, so they follow a frame that is
// moved or gets another picture. All start hidden: UpdateSeatInfo shows names and coins,
// SetUserStatus shows the roles.
void CGameClientView::BuildSeatInfo() {
  const engine::Color3B kRoleColour{255, 214, 90};
  const engine::Color3B kTextColour{255, 255, 255};
  constexpr float kLine = 22;  // the height of a line of the 16-point font
  for (WORD v = 0; v < 3; v++) {
    const engine::Rect frame = m_pSeatFrame[v]->boundingBox();
    auto Line = [&](float x, float y, float fAnchorX, int tag, engine::Color3B colour) {
      engine::RefPtr<engine::Label> p = engine::Label::create("", kTextFont, 16);
      p->setAnchorPoint({fAnchorX, 0.5f});
      p->setPosition(x, y);
      p->setColor(colour);
      p->setVisible(false);
      addChild(p, 10, tag + v);
      return p.get();
    };
    if (v != 1) {
      // The opponents: role, name and coins centred under their frames.
      const float x = (frame.minX() + frame.maxX()) / 2;
      // The first line's centre lies half a line plus one point below the frame. With a line of 22
      // points the role is 12 points under the frame, the name 34 and the coins 56.
      const float y = frame.minY() - kLine / 2 - 1;
      m_pSeatRole[v] = Line(x, y, 0.5f, kTagSeatRole, kRoleColour);
      m_pSeatName[v] = Line(x, y - kLine, 0.5f, kTagSeatName, kTextColour);
      m_pSeatGold[v] = Line(x, y - 2 * kLine, 0.5f, kTagSeatGold, kRoleColour);
      continue;
    }
    // The player: level with the top of its frame, past its bid label (which sits right
    // beside the frame): role and name on one line, the coins under them; clear of the
    // bid buttons and of the raised cards below.
    const float x = frame.maxX() + 114;
    const float y = frame.maxY() - kLine / 2 - 1;
    m_pSeatRole[v] = Line(x, y, 0.0f, kTagSeatRole, kRoleColour);
    // The name starts a fixed 40 points after the role's left edge, so a role text wider than that
    // would run into it.
    m_pSeatName[v] = Line(x + 40, y, 0.0f, kTagSeatName, kTextColour);
    m_pSeatGold[v] = Line(x, y - kLine, 0.0f, kTagSeatGold, kRoleColour);
  }
}

// For each view chair this looks for the table chair that SwitchViewChairID maps to it and shows
// that chair's user. An empty seat, or a screen without a controller, leaves pUser null and hides
// both texts; the role label is not touched.
void CGameClientView::UpdateSeatInfo() {
  for (WORD v = 0; v < 3; v++) {
    if (m_pSeatName[v] == nullptr) continue;
    const tagUserData* pUser = nullptr;
    if (m_pDlg != nullptr) {
      for (WORD i = 0; i < 3 && pUser == nullptr; i++) {
        if (m_pDlg->SwitchViewChairID(i) == v) pUser = m_pDlg->GetUserData(i);
      }
    }
    m_pSeatName[v]->setVisible(pUser != nullptr);
    m_pSeatGold[v]->setVisible(pUser != nullptr);
    if (pUser == nullptr) continue;
    // The name may fill its whole field without a final zero. The buffer is one byte longer and
    // starts as zeros, so the copied text is ended in every case.
    char szName[sizeof(pUser->szNickName) + 1] = {};
    std::memcpy(szName, pUser->szNickName, sizeof(pUser->szNickName));
    m_pSeatName[v]->setString(GbToDisplay(szName));
    // The player's coins come from the link, as in UpdateUserScore, so the seat line and the
    // bottom bar agree. m_pDlg needs no test here, because pUser can only be set when it is not
    // null.
    const long lGold = v == 1 ? (m_pDlg->GetLink().GetOwnGold()) : pUser->lGold;
    m_pSeatGold[v]->setString(GbToDisplay(txt::VIEW_GOLD) + " " + Number(lGold));
  }
}

void CGameClientView::BuildLabels() {
  // Own number, top left.
  std::string strNumber =
      m_pDlg != nullptr ? m_pDlg->GetLink().GetOwnNumber() : txt::VIEW_OWN_NUMBER_OFFLINE;
  // The text is converted in place and a result other than 0 means failure. An empty label is then
  // shown instead of bytes in the wrong encoding.
  if (GBKToUTF8(strNumber, "gb18030", "utf-8") != 0) strNumber.clear();
  engine::RefPtr<engine::Label> pNumber = engine::Label::create(strNumber, kTextFont, 24);
  pNumber->setColor({2, 216, 222});
  pNumber->setAnchorPoint({0, 0.5f});
  pNumber->setPosition(At(0.015f, 0.90f));
  addChild(pNumber, 6, kTagOwnNumber);
  m_pOwnNumber = pNumber.get();

  // Bottom bar: coins and coupons, multiplier and base score.
  auto Caption = [this](const char* pszGb, float fx) {
    engine::RefPtr<engine::Label> p = engine::Label::create(GbToDisplay(pszGb), kTextFont, 18);
    // A caption is anchored at its right edge and its value at the left edge a little further
    // right. A number that gains digits grows to the right and the caption stays where it is.
    p->setAnchorPoint({1, 0.5f});
    p->setPosition(At(fx, 0.035f));
    p->setColor({255, 233, 160});
    addChild(p, 6);
  };
  // Makes a number label that starts at "0" and returns a pointer borrowed from the scene tree.
  // With bBitmap it uses the score font, otherwise the ordinary text font in size 20.
  auto Value = [this](bool bBitmap, float fx, int tag) {
    engine::RefPtr<engine::Label> p =
        bBitmap ? engine::Label::createWithBMFont("0", kScoreFont, engine::TextAlign::Left)
                : engine::Label::create("0", kTextFont, 20);
    p->setAnchorPoint({0, 0.5f});
    p->setPosition(At(fx, 0.035f));
    addChild(p, 6, tag);
    return p.get();
  };
  Caption(txt::VIEW_GOLD, 0.3f);
  m_pGold = Value(true, 0.31f, kTagGold);
  Caption(txt::VIEW_COUPON, 0.5f);
  m_pCoupon = Value(true, 0.51f, kTagCoupon);
  std::string strMultiple = GbToDisplay(txt::VIEW_MULTIPLE);
  std::string strBase = GbToDisplay(txt::VIEW_BASE_SCORE);
  // Captions without their number formats.
  auto Strip = [](std::string s) {
    // The same texts can carry a printf format, and only the part before the first '%' is wanted:
    // "Base: %d" would give "Base: ". A text without '%' is kept whole.
    const size_t n = s.find('%');
    return n == std::string::npos ? s : s.substr(0, n);
  };
  auto Plain = [this](const std::string& text, float fx) {
    engine::RefPtr<engine::Label> p = engine::Label::create(text, kTextFont, 18);
    p->setAnchorPoint({1, 0.5f});
    p->setPosition(At(fx, 0.035f));
    p->setColor({255, 233, 160});
    addChild(p, 6);
  };
  Plain(Strip(strMultiple), 0.74f);
  m_pMultiple = Value(false, 0.745f, kTagMultiple);
  Plain(Strip(strBase), 0.89f);
  m_pBaseScore = Value(false, 0.895f, kTagBaseScore);
  // This comes last because it writes to the coin and coupon labels made above. Through
  // UpdateSeatInfo it also fills in the names of users already seated.
  UpdateUserScore();
}

void CGameClientView::BuildCardControls() {
  const engine::Size win = GetWinSize();
  auto Make = [this](const char* pszSheet, int tag, int z) {
    engine::RefPtr<CCardControl> p = CCardControl::CreateCardCtl(pszSheet);
    // Touches are off for every control made here. The player's hand turns them on again below, so
    // taps on bottom cards, played cards and opponents' hands select nothing.
    p->setRespone(false);
    addChild(p, z, tag);
    return p.get();
  };
  // Bottom cards.
  m_pBottomCard = Make(kLittleCards, kTagBottomControl, 2);
  m_pBottomCard->setCardSpace(35, 60, 60, 50);
  m_pBottomCard->setMaxWidth(static_cast<int>(win.width));
  m_pBottomCard->setAlignMode(enXCenter, enYTop);
  m_pBottomCard->setCenterPos(At(0.5f, 0.794f));
  m_pBottomCard->setVisible(false);
  // Played-card areas and the opponents' hands.
  const engine::Vec2 places[3] = {At(0.155f, 0.8f), At(0.5f, 0.53f), At(0.845f, 0.8f)};
  const enXAlignMode aligns[3] = {enXLeft, enXCenter, enXRight};
  for (WORD v = 0; v < 3; v++) {
    CCardControl* pPlayed = Make(kSmallCards, kTagPlayedControl + v, 7);
    m_pPlayedCard[v] = pPlayed;
    if (v == 1) {
      // One row for any play: it stays above the button row.
      pPlayed->setCardSpace(35, 34, 30, 35);
      pPlayed->setMaxWidth(700);
      pPlayed->setAlignMode(enXCenter, enYCenter);
      pPlayed->setCenterPos(places[v]);
      continue;
    }
    LayOutSideCards(pPlayed, places[v], aligns[v]);
    // An opponent's hand takes the same place as its played cards, one z level lower, so where
    // both are shown the played cards cover the hand.
    CCardControl* pHand = Make(kSmallCards, kTagHandControl + v, 6);
    LayOutSideCards(pHand, places[v], aligns[v]);
    pHand->setDisplay(false);
    pHand->setVisible(false);
    m_pHandCard[v] = pHand;
  }
  // The player's hand: the only control that takes touches and the remote's focus.
  CCardControl* pOwn = Make(kBigCards, kTagHandControl + 1, 8);
  pOwn->setMaxWidth(static_cast<int>(win.width));
  // A raised card's top edge stays below the button row (0.44h): half the card (45) plus the
  // raise (14) plus half a button (17) fit in the 76.8 points between the two centres.
  pOwn->setCardSpace(kOwnShootHeight, 40, 30, 35);
  pOwn->setCenterPos(At(0.5f, 0.32f));
  pOwn->setRespone(true);
  pOwn->SetDlg(m_pCommands);
  m_pHandCard[1] = pOwn;
}

// The played cards and the hand of an opponent both get their layout here, so the two areas line
// up and a change of spacing or width reaches both.
void CGameClientView::LayOutSideCards(CCardControl* pControl, engine::Vec2 at,
                                      enXAlignMode xAlign) {
  // An opponent's play or hand: a row ends where the bottom cards begin (they sit 81 points
  // either side of the centre, and the rows start 331 points from it) and holds ten cards
  // at one step that still shows a card's corner index. The first row's bottom is at the
  // seat's point and further rows go down by less than a card, so every row shows its
  // ranks, and a row of ten stays above the end panel (0.48h +- 180) and its scores and
  // below the top bar's buttons.
  pControl->setCardSpace(35, 22, 22, 24);
  pControl->setMaxWidth(kSideCardsWidth);
  pControl->setAlignMode(xAlign, enYTop);
  pControl->setCenterPos(at);
}

// Makes a picture button that reports to menuCallback and files it in m_pButtons under its tag.
// The tag is thus both the command and the array index, and two picture buttons must not share
// one. The returned pointer is borrowed from the menu.
engine::MenuItem* CGameClientView::MakeButton(engine::Menu* pMenu, int nTag, const char* pszNormal,
                                              const char* pszSelected, const char* pszDisabled,
                                              float fx, float fy) {
  // A call-back rather than a target: the items must not keep their own screen alive.
  engine::RefPtr<engine::MenuItemImage> p =
      engine::MenuItemImage::create(pszNormal, pszSelected, pszDisabled ? pszDisabled : "",
                                    [this](engine::Object* sender) { menuCallback(sender); });
  p->setPosition(At(fx, fy));
  pMenu->addChild(p, 0, nTag);
  // m_pButtons has slots for tags 0 to 63. A button with another tag still works in its menu, but
  // GetButton cannot find it.
  if (nTag >= 0 && nTag < 64) m_pButtons[nTag] = p.get();
  return p.get();
}

// Unlike MakeButton this does not store the button. The category hints carry tags 0 to 5 but live
// in slots 50 to 55, so the caller has to choose the slot.
engine::MenuItem* CGameClientView::MakeTextButton(engine::Menu* pMenu, int nTag,
                                                  const std::string& strText, float x, float y) {
  // Every call makes a new plate with its own label, because a node can have only one parent and
  // the normal, selected and disabled faces exist side by side. The label sits at (38, 16), the
  // middle of the 76 by 32 plate.
  auto Face = [&strText](engine::Color4B colour) {
    engine::RefPtr<engine::LayerColor> p = engine::LayerColor::create(colour, 76, 32);
    engine::RefPtr<engine::Label> label = engine::Label::create(strText, kTextFont, 18);
    label->setPosition(38, 16);
    p->addChild(label);
    return p;
  };
  engine::RefPtr<engine::LayerColor> pNormal = Face({46, 116, 192, 230});
  engine::RefPtr<engine::LayerColor> pSelected = Face({24, 70, 130, 230});
  engine::RefPtr<engine::LayerColor> pDisabled = Face({110, 110, 110, 200});
  engine::RefPtr<engine::MenuItemSprite> p = engine::MenuItemSprite::create(
      pNormal, pSelected, pDisabled, [this](engine::Object* sender) { menuCallback(sender); });
  p->setAnchorPoint({0.5f, 0.5f});
  p->setPosition(x, y);
  pMenu->addChild(p, 0, nTag);
  return p.get();
}

void CGameClientView::BuildButtons() {
  auto NewMenu = [this](int tag) {
    engine::RefPtr<engine::Menu> p = engine::Menu::create();
    addChild(p, 50, tag);
    return p.get();
  };
  // Top bar.
  m_pTopMenu = NewMenu(kTagTopMenu);
  MakeButton(m_pTopMenu, kBtnChat, "gamescene/Chat_Btn_1.png", "gamescene/Chat_Btn_2.png", nullptr,
             0.33f, 0.945f);
  MakeButton(m_pTopMenu, kBtnRecorder, "Choosetable/Calculator_1_1.png",
             "Choosetable/Calculator_1_2.png", nullptr, 0.4f, 0.945f);
  MakeButton(m_pTopMenu, kBtnOptions, "Img_Bt_Setting_Nor.png", "Img_Bt_Setting_Sel.png", nullptr,
             0.61f, 0.945f);
  MakeButton(m_pTopMenu, kBtnLeave, "Choosetable/IntoRoom_back_1_1.png",
             "Choosetable/IntoRoom_back_1_2.png", nullptr, 0.67f, 0.945f);
  // Start.
  m_pStartMenu = NewMenu(kTagStartMenu);
  MakeButton(m_pStartMenu, kBtnStart, "gamescene/Img_bt_Start_Nor.png",
             "gamescene/Img_bt_Start_sel.png", nullptr, 0.5f, 0.44f);
  // Bidding.
  m_pBidMenu = NewMenu(kTagBidMenu);
  // The three score buttons use their normal picture as the disabled one too, so a bid that is too
  // low keeps its look while ShowBidButtons disables it. Give up has no disabled picture, because
  // it is enabled whenever the row is shown.
  MakeButton(m_pBidMenu, kBtnOneScore, "gamescene/Img_bt_OneScore_Nor.png",
             "gamescene/Img_bt_OneScore_Sel.png", "gamescene/Img_bt_OneScore_Nor.png", 0.25f,
             0.44f);
  MakeButton(m_pBidMenu, kBtnTwoScore, "gamescene/Img_bt_TwoScore_Nor.png",
             "gamescene/Img_bt_TwoScore_Sel.png", "gamescene/Img_bt_TwoScore_Nor.png", 0.43f,
             0.44f);
  MakeButton(m_pBidMenu, kBtnThreeScore, "gamescene/Img_bt_ThreeScore_Nor.png",
             "gamescene/Img_bt_ThreeScore_Sel.png", "gamescene/Img_bt_ThreeScore_Nor.png", 0.61f,
             0.44f);
  MakeButton(m_pBidMenu, kBtnGiveUpScore, "gamescene/Img_bt_GiveUpScore_Nor.png",
             "gamescene/Img_bt_GiveUpScore_Sel.png", nullptr, 0.79f, 0.44f);
  // Playing.
  m_pPlayMenu = NewMenu(kTagPlayMenu);
  MakeButton(m_pPlayMenu, kBtnPass, "gamescene/Img_bt_GiveUp_Nor.png",
             "gamescene/Img_bt_GiveUp_Sel.png", "gamescene/Img_bt_GiveUp_Dis.png", 0.3f, 0.44f);
  MakeButton(m_pPlayMenu, kBtnHint, "gamescene/Img_bt_Tishi_Nor.png",
             "gamescene/Img_bt_Tishi_Sel.png", "gamescene/Img_bt_Tishi_Dis.png", 0.5f, 0.44f);
  MakeButton(m_pPlayMenu, kBtnOutCard, "gamescene/Img_bt_OutCard_Nor.png",
             "gamescene/Img_bt_OutCard_Sel.png", "gamescene/Img_bt_OutCard_Dis.png", 0.7f, 0.44f);
  // Game end.
  m_pEndMenu = NewMenu(kTagEndMenu);
  MakeButton(m_pEndMenu, kBtnContinue, "gamescene/Img_bt_Continue_Nor.png",
             "gamescene/Img_bt_Continue_Sel.png", nullptr, 0.65f, 0.25f);
  // This button stands exactly where Continue stands. ShowGameEndButtons shows one of the two, so
  // they do not overlap on the screen.
  MakeButton(m_pEndMenu, kBtnChangeTable, "gamescene/Img_bt_ChangeTable_Nor.png",
             "gamescene/Img_bt_ChangeTable_Sel.png", nullptr, 0.65f, 0.25f);
  MakeButton(m_pEndMenu, kBtnExit, "gamescene/Img_bt_Exit_Nor.png", "gamescene/Img_bt_Exit_Sel.png",
             nullptr, 0.35f, 0.25f);
  // Tool bar above the bottom bar: category hints (tags 0..5), sort, previous play, trustee.
  m_pToolMenu = NewMenu(kTagToolMenu);
  const char* const kHints[6] = {txt::VIEW_HINT_TRIPLE, txt::VIEW_HINT_PLANE,
                                 txt::VIEW_HINT_LINE,   txt::VIEW_HINT_DOUBLE_LINE,
                                 txt::VIEW_HINT_BOMB,   txt::VIEW_HINT_ROCKET};
  const float y = 0.115f * GetWinSize().height;
  for (int i = 0; i < 6; i++) {
    // The tag is the category number sent with the command, while the slot is 50 plus that number.
    // The buttons are 82 points apart, so the six stand at x 250, 332, 414, 496, 578 and 660, and
    // the sort button follows at 780.
    m_pButtons[50 + i] =
        MakeTextButton(m_pToolMenu, i, GbToDisplay(kHints[i]), 250.0f + 82.0f * i, y);
  }
  m_pButtons[kBtnSort] = MakeTextButton(m_pToolMenu, kBtnSort, GbToDisplay(txt::VIEW_SORT), 780, y);
  m_pButtons[kBtnTheLast] =
      MakeTextButton(m_pToolMenu, kBtnTheLast, GbToDisplay(txt::VIEW_THE_LAST), 862, y);
  // The two automatic-play buttons share one place on the bar. One starts hidden, and
  // ShowTrusteeButton then swaps them so that exactly one is seen.
  m_pButtons[kBtnTrusteeOn] =
      MakeTextButton(m_pToolMenu, kBtnTrusteeOn, GbToDisplay(txt::VIEW_TRUSTEE_ON), 60, y);
  m_pButtons[kBtnTrusteeOff] =
      MakeTextButton(m_pToolMenu, kBtnTrusteeOff, GbToDisplay(txt::VIEW_TRUSTEE_OFF), 60, y);
  m_pButtons[kBtnTrusteeOff]->setVisible(false);

  // The buttons that depend on the state of the game start hidden, until a Show call asks for
  // them. The top bar and the tool bar stay in view.
  for (int tag : {kBtnStart, kBtnOneScore, kBtnTwoScore, kBtnThreeScore, kBtnGiveUpScore, kBtnPass,
                  kBtnHint, kBtnOutCard, kBtnContinue, kBtnChangeTable, kBtnExit}) {
    m_pButtons[tag]->setVisible(false);
  }
}

// Slots 50 to 55 hold the six category hints, whose own tags are 0 to 5; the other buttons are
// found by their tag. A number outside 0 to 63 gives null.
engine::MenuItem* CGameClientView::GetButton(int nTag) const {
  return nTag >= 0 && nTag < 64 ? m_pButtons[nTag] : nullptr;
}

engine::Label* CGameClientView::GetCountLabel(WORD wViewChair) const {
  return wViewChair < 3 ? m_pCount[wViewChair] : nullptr;
}

engine::Node* CGameClientView::GetRecorder() const { return getChildByTag(kTagRecorder); }

CGameEndView* CGameClientView::GetGameEndView() const {
  // The end panel is looked up by tag on each call and not kept in a member, since SetGameEndView
  // removes and replaces it and a kept pointer could outlive the panel. Null means that no panel
  // is open.
  return dynamic_cast<CGameEndView*>(getChildByTag(kTagGameEnd));
}

// ---- Life cycle and focus --------------------------------------------------------------------

void CGameClientView::onEnter() {
  // The table screen owns the focus model while it runs: clear it, let the hand register
  // its cards, then the top bar and the active button layer.
  CFocusMain::GetInstance()->DelAll();
  // The base call has to stand between the two focus steps: after DelAll, or the layer the hand
  // registers would be wiped, and before RegisterFocus, which links the other layers to the hand.
  engine::Layer::onEnter();
  RegisterFocus();
}

void CGameClientView::onExit() {
  // These focus layers hold this screen as their call-back, so they are taken out before it leaves
  // the stage. Only the table's own ids are deleted and groups of other screens stay as they are.
  CFocusLayerManager* pGroup = CFocusMain::GetInstance()->SearchManager(kFocusZ);
  if (pGroup != nullptr) {
    for (int id : {kLayerTop, kLayerBid, kLayerPlay, kLayerEnd, kLayerStart, kLayerTool})
      pGroup->Del(id);
  }
  engine::Layer::onExit();
}

// Puts the top bar and the tool bar into the focus model, links them with the hand, and registers
// the button row that was asked for while the screen was not running. Without such a row the hand
// gets the focus.
void CGameClientView::RegisterFocus() {
  CFocusMain* pRoot = CFocusMain::GetInstance();
  m_pHandCard[1]->SetFocusLayer(true);
  CFocusLayer* pTop = CFocusLayer::create(this);
  // The four numbers after the z order are the neighbours above, below, left and right, with -1
  // for none. A result of 0 means the layer was not taken over, so it still belongs to the caller
  // and must be deleted here.
  if (pRoot->AddFocusLayer(pTop, kLayerTop, kFocusZ, -1, kLayerHand, -1, -1) == 0) {
    delete pTop;
    return;
  }
  const bool bChat = m_pDlg != nullptr && m_pDlg->GetLink().HasChat();
  std::vector<std::pair<int, engine::Node*>> items;
  // Chat joins the row only when the link offers it. The left and right neighbours are worked out
  // from the finished list, so without chat the recorder is the first item and has -1 on its left.
  if (bChat) items.push_back({kItemChat, m_pButtons[kBtnChat]});
  items.push_back({kItemRecorder, m_pButtons[kBtnRecorder]});
  items.push_back({kItemOptions, m_pButtons[kBtnOptions]});
  items.push_back({kItemLeave, m_pButtons[kBtnLeave]});
  for (size_t i = 0; i < items.size(); i++) {
    const int left = i > 0 ? items[i - 1].first : -1;
    const int right = i + 1 < items.size() ? items[i + 1].first : -1;
    pTop->AddItem(items[i].second, items[i].first, -1, -1, left, right);
  }
  RegisterToolFocus();
  LinkHandFocus();
  if (m_nActiveLayer != -1) {
    // While the screen was not running, SwitchButtonLayer only noted the row in m_nActiveLayer.
    // Clearing the field first lets the call below run as a fresh switch that registers the row,
    // links it and selects it.
    const int nLayer = m_nActiveLayer;
    m_nActiveLayer = -1;
    SwitchButtonLayer(nLayer, true);
  } else {
    pRoot->SetSelect(kLayerHand);
  }
}

// Keeps at most one button row active and places it in the focus order between the top bar and the
// hand. Off removes the row and gives the focus to the hand. On removes a different active row
// first, then builds the new one from the buttons' present state. While the screen is not running
// only m_nActiveLayer changes.
void CGameClientView::SwitchButtonLayer(int nLayer, bool bOn) {
  CFocusMain* pRoot = CFocusMain::GetInstance();
  CFocusLayerManager* pGroup = pRoot->SearchManager(kFocusZ);
  CFocusLayer* pTop = pGroup ? pGroup->Search(kLayerTop) : nullptr;
  CFocusLayer* pHand = m_pHandCard[1]->GetFocusLayer();
  if (!bOn) {
    // Hiding a row that is not the active one does nothing. A late call to hide the bid buttons
    // therefore cannot take away the play row that has replaced them.
    if (m_nActiveLayer != nLayer) return;
    m_nActiveLayer = -1;
    if (!isRunning() || pGroup == nullptr) return;
    pGroup->Del(nLayer);
    if (pTop) pTop->SetDownLinkID(nLayer == kLayerStart || nLayer == kLayerEnd ? -1 : kLayerHand);
    if (pHand) pHand->SetUpLinkID(kLayerTop);
    if (m_pFocusIcon) m_pFocusIcon->setVisible(false);
    pGroup->SetSelect(kLayerHand);
    return;
  }
  if (m_nActiveLayer != -1 && m_nActiveLayer != nLayer) SwitchButtonLayer(m_nActiveLayer, false);
  // Showing the same row again drops its old layer and builds it anew, because the set of enabled
  // buttons may have changed since, for example after a higher bid.
  if (m_nActiveLayer == nLayer && pGroup && pGroup->Search(nLayer)) pGroup->Del(nLayer);
  m_nActiveLayer = nLayer;
  if (!isRunning()) return;  // registered when the screen is entered
  // The items of the layer, left to right, with their button tags.
  std::vector<std::pair<int, int>> items;  // item id, button tag
  switch (nLayer) {
    case kLayerStart:
      items = {{kItemStart, kBtnStart}};
      break;
    case kLayerBid:
      for (auto item : {std::pair<int, int>{kItemOneScore, kBtnOneScore},
                        {kItemTwoScore, kBtnTwoScore},
                        {kItemThreeScore, kBtnThreeScore},
                        {kItemGiveUpScore, kBtnGiveUpScore}}) {
        // Disabled bids are left out, so the arrows pass over them. With a top bid of 1 the row is
        // two, three and give up, and two becomes the leftmost item.
        if (m_pButtons[item.second]->isEnabled()) items.push_back(item);
      }
      break;
    case kLayerPlay:
      items = {{kItemPass, kBtnPass}, {kItemHint, kBtnHint}, {kItemOutCard, kBtnOutCard}};
      break;
    case kLayerEnd:
      items = {{kItemExit, kBtnExit}, {kItemContinue, kBtnContinue}};
      break;
    default:
      return;
  }
  CFocusLayer* pLayer = CFocusLayer::create(this);
  // The start row gets no neighbour below it, while the other rows lead down to the hand.
  const int nDown = nLayer == kLayerStart ? -1 : kLayerHand;
  if (pRoot->AddFocusLayer(pLayer, nLayer, kFocusZ, kLayerTop, nDown, -1, -1) == 0) {
    delete pLayer;
    return;
  }
  for (size_t i = 0; i < items.size(); i++) {
    const int left = i > 0 ? items[i - 1].first : -1;
    const int right = i + 1 < items.size() ? items[i + 1].first : -1;
    pLayer->AddItem(m_pButtons[items[i].second], items[i].first, -1, -1, left, right);
  }
  if (pTop) pTop->SetDownLinkID(nLayer);
  if (pHand) pHand->SetUpLinkID(nLayer);
  // The group was looked up before the layer was added and may not have existed then, so it is
  // searched for again. Otherwise the final SetSelect would be left out.
  if (pGroup == nullptr) pGroup = pRoot->SearchManager(kFocusZ);
  // The first item to take the focus: the play button when it may be pressed, else the
  // hint; continue at the game end; the first of the others.
  int nFirst = items.empty() ? -1 : items.front().first;
  if (nLayer == kLayerPlay)
    nFirst = m_pButtons[kBtnOutCard]->isEnabled() ? kItemOutCard : kItemHint;
  if (nLayer == kLayerEnd) nFirst = kItemContinue;
  if (nFirst != -1) pLayer->SetSelect(nFirst);
  // Two selections are needed: the item inside the row, made just above, and the row inside the
  // table's group, made here. The second is what moves the focus away from the hand or the top
  // bar.
  if (pGroup) pGroup->SetSelect(nLayer);
}

// Turning the hand's layer on or off changes which layers exist, so the links around it are set
// again at once. If the screen is not running, RegisterFocus does the linking on entry.
void CGameClientView::SetHandFocus(bool bOn) {
  m_pHandCard[1]->SetFocusLayer(bOn);
  if (isRunning()) LinkHandFocus();
}

// The vertical order is top bar, button row if there is one, hand, tool bar. When the hand has no
// focus layer, the tool bar links straight to whatever would be above the hand, so the arrows can
// still leave it.
void CGameClientView::LinkHandFocus() {
  CFocusMain* pRoot = CFocusMain::GetInstance();
  CFocusLayer* pHand = m_pHandCard[1]->GetFocusLayer();
  // Having an active row is not enough: it may be noted but not registered, and a link to a layer
  // that does not exist would lead nowhere. The top bar is used in that case.
  const bool bButtons = m_nActiveLayer != -1 && pRoot->Search(m_nActiveLayer) != nullptr;
  const int nAbove = bButtons ? m_nActiveLayer : kLayerTop;
  if (pHand != nullptr) {
    pHand->SetUpLinkID(nAbove);
    pHand->SetDownLinkID(kLayerTool);
  }
  if (CFocusLayer* pTool = pRoot->Search(kLayerTool)) {
    pTool->SetUpLinkID(pHand != nullptr ? kLayerHand : nAbove);
  }
}

void CGameClientView::RegisterToolFocus() {
  CFocusLayer* pTool = CFocusLayer::create(this);
  // The upward link to the hand given here is provisional. RegisterFocus calls LinkHandFocus
  // straight afterwards, which replaces it when the hand has no layer of its own.
  if (CFocusMain::GetInstance()->AddFocusLayer(pTool, kLayerTool, kFocusZ, kLayerHand, -1, -1,
                                               -1) == 0) {
    delete pTool;
    return;
  }
  // Left to right as they stand on the bar; automatic play is the button shown now.
  const int nTrustee = m_pButtons[kBtnTrusteeOff]->isVisible() ? kBtnTrusteeOff : kBtnTrusteeOn;
  std::vector<std::pair<int, engine::Node*>> items = {{kItemTrustee, m_pButtons[nTrustee]}};
  for (int i = 0; i < 6; i++) items.push_back({kItemHintFirst + i, m_pButtons[50 + i]});
  items.push_back({kItemSort, m_pButtons[kBtnSort]});
  items.push_back({kItemTheLast, m_pButtons[kBtnTheLast]});
  for (size_t i = 0; i < items.size(); i++) {
    const int left = i > 0 ? items[i - 1].first : -1;
    const int right = i + 1 < items.size() ? items[i + 1].first : -1;
    pTool->AddItem(items[i].second, items[i].first, -1, -1, left, right);
  }
}

void CGameClientView::SelectHandFocus() {
  CFocusLayerManager* pGroup = CFocusMain::GetInstance()->SearchManager(kFocusZ);
  // The active button row comes before the hand, so in the player's turn the focus returns to the
  // buttons.
  if (pGroup) pGroup->SetSelect(m_nActiveLayer != -1 ? m_nActiveLayer : kLayerHand);
}

void CGameClientView::OnFocusEvent(enFocusEvent event, engine::Node* node, int) {
  switch (event) {
    case enFocusIn:
      if (m_pFocusIcon && node) {
        m_pFocusIcon->SetIconPos(node, 10, -10);
        m_pFocusIcon->setVisible(true);
      }
      break;
    case enFocusOut:
      if (m_pFocusIcon) m_pFocusIcon->setVisible(false);
      break;
    case enFocusEnter: {
      if (m_pFocusIcon) m_pFocusIcon->PlayAnimation();
      auto* pItem = dynamic_cast<engine::MenuItem*>(node);
      // A focus item keeps its button even while that button is hidden or disabled, as pass and
      // play can be in the play row. Enter therefore needs the test that a menu makes for a tap.
      if (pItem == nullptr || !pItem->isVisible() || !pItem->isEnabled()) break;
      menuCallback(pItem);  // as a tap: the tool bar's hints carry their category as tag
      break;
    }
    default:
      break;
  }
}

// ---- Input -----------------------------------------------------------------------------------

void CGameClientView::menuCallback(engine::Object* sender) {
  auto* pItem = dynamic_cast<engine::MenuItem*>(sender);
  if (pItem == nullptr) return;
  // Tags 0 to 5 mean a card category only inside the tool menu, so the parent is checked as well
  // as the tag. Every other item goes to OnButton by its tag alone.
  if (pItem->getParent() == m_pToolMenu && pItem->getTag() >= 0 && pItem->getTag() <= 5) {
    if (m_pCommands) m_pCommands->OnSearchCard(pItem->getTag());
    return;
  }
  OnButton(pItem->getTag());
}

// Carries out a button by its tag, whether it came from a tap or from the focus. An open player
// card is closed first. Without m_pCommands nothing happens, not even for options or the recorder,
// which the view handles itself.
void CGameClientView::OnButton(int nTag) {
  if (m_pCommands == nullptr) return;
  HideOneInfo();
  switch (nTag) {
    case kBtnLeave:
      m_pCommands->OnCloseGame(true);
      break;
    case kBtnRecorder:
      ToggleRecorder();
      break;
    case kBtnOptions:
      OpenOptions();
      break;
    case kBtnChat:
      OpenChat();
      break;
    case kBtnStart:
      m_pCommands->OnStart();
      CreateStartFigures();
      break;
    case kBtnOneScore:
    case kBtnTwoScore:
    case kBtnThreeScore:
      // The score is worked out from the tag, so the three score tags must be consecutive:
      // kBtnTwoScore is one above kBtnOneScore and gives 2.
      m_pCommands->OnLandScore(static_cast<BYTE>(nTag - kBtnOneScore + 1));
      break;
    case kBtnGiveUpScore:
      m_pCommands->OnLandScore(BID_PASS);
      break;
    case kBtnOutCard:
      m_pCommands->OnOutCard();
      break;
    case kBtnPass:
      m_pCommands->OnPassCard();
      break;
    case kBtnHint:
      m_pCommands->OnAutoOutCard();
      break;
    case kBtnContinue:
      m_pCommands->OnContinue();
      break;
    case kBtnChangeTable:
      m_pCommands->OnChangeTable();
      break;
    case kBtnExit:
      // The tag can arrive without a tap on the button itself, so a hidden Exit is refused here
      // and cannot close the game.
      if (m_pButtons[kBtnExit]->isVisible()) m_pCommands->OnCloseGame(false);
      break;
    case kBtnSort:
      m_pCommands->OnSortCard();
      break;
    case kBtnTheLast:
      m_pCommands->OnTheLast();
      break;
    case kBtnTrusteeOn:
      m_pCommands->OnTrustee(true);
      break;
    case kBtnTrusteeOff:
      m_pCommands->OnTrustee(false);
      break;
    default:
      break;
  }
}

bool CGameClientView::onTouchBegan(engine::Touch* touch) {
  // A tap on the table closes an open player card; a tap on a seat frame opens its card.
  if (getChildByTag(kTagPlayerCard) != nullptr) {
    HideOneInfo();
    return true;
  }
  const engine::Vec2 p = convertTouchToNodeSpace(touch);
  for (WORD v = 0; v < 3; v++) {
    if (m_pSeatFrame[v] != nullptr && m_pSeatFrame[v]->boundingBox().containsPoint(p)) return true;
  }
  return false;
}

void CGameClientView::onTouchEnded(engine::Touch* touch) {
  // The place is tested again on release, so a finger that slid off the frame opens nothing. If
  // the touch began by closing a card and ends on a frame, that seat's card opens, which lets one
  // tap change from one player to another.
  const engine::Vec2 p = convertTouchToNodeSpace(touch);
  for (WORD v = 0; v < 3; v++) {
    if (m_pSeatFrame[v] != nullptr && m_pSeatFrame[v]->boundingBox().containsPoint(p)) {
      ShowOneInfo(v);
      return;
    }
  }
}

void CGameClientView::keyBackClicked() {
  CFocusMain* pRoot = CFocusMain::GetInstance();
  CFocusLayerManager* pCurrent = pRoot->GetCurManager();
  // A dialog above the table takes the back key itself (also one that closed on this very
  // key before the table heard it).
  if (m_pDialog != nullptr) {
    m_pDialog = nullptr;
    return;
  }
  // When the focus belongs to a group at another z order, something above the table is open. It
  // gets the key, and the table does not go on to ask about leaving.
  if (pCurrent != nullptr && pCurrent->GetZOrder() != kFocusZ) {
    pRoot->keyBackClicked();
    return;
  }
  pRoot->keyBackClicked();
  if (m_pCommands) m_pCommands->OnCloseGame(true);
}

void CGameClientView::keyEnterClicked() { CFocusMain::GetInstance()->keyEnterClicked(); }

void CGameClientView::keyArrowClicked(int nCode) {
  CFocusMain::GetInstance()->keyArrowClicked(nCode);
}

void CGameClientView::keyMenuClicked() {
  // Only while the table holds the focus: a dialog above it keeps the key.
  CFocusLayerManager* pCurrent = CFocusMain::GetInstance()->GetCurManager();
  if (m_pDialog != nullptr || (pCurrent != nullptr && pCurrent->GetZOrder() != kFocusZ)) return;
  HideOneInfo();
  OpenOptions();
}

void CGameClientView::ToggleRecorder() {
  engine::Node* pRecorder = GetRecorder();
  if (pRecorder == nullptr) return;
  pRecorder->setVisible(!pRecorder->isVisible());
  engine::UserDefault::get().setBoolForKey(kRecorderVisibleKey, pRecorder->isVisible());
}

void CGameClientView::OpenOptions() {
  if (getChildByTag(kTagOptions) != nullptr) return;
  engine::RefPtr<COptionLayer> pOptions = COptionLayer::create();
  addChild(pOptions, kOptionsZ, kTagOptions);
  WatchDialog(pOptions);
}

void CGameClientView::OpenChat() {
  engine::Node* pOld = getChildByTag(kTagChatPanel);
  // A chat panel that has closed can still be a child for a while, so finding the tag is not
  // enough to refuse a new one; only a panel that is not closed blocks it.
  if (pOld != nullptr && !static_cast<Chat*>(pOld)->IsClosed()) return;
  engine::RefPtr<Chat> pChat = Chat::create(this);
  addChild(pChat, Chat::kZOrder, kTagChatPanel);
  WatchDialog(pChat);
}

void CGameClientView::WatchDialog(engine::Node* pDialog) {
  // Remembers the dialog so that the back and menu keys leave the table alone while it is open.
  // The timer below has interval 0 and so looks every frame; once the dialog no longer runs it
  // clears the pointer and stops itself.
  m_pDialog = pDialog;
  // Forgotten the frame after it closed, so a later back key asks to leave again.
  schedule(
      [this](float) {
        if (m_pDialog != nullptr && m_pDialog->isRunning()) return;
        m_pDialog = nullptr;
        unschedule(kDialogWatchKey);
      },
      kDialogWatchKey, 0);
}

void CGameClientView::OnChat(BYTE cbPhraseIndex) {
  if (m_pCommands) m_pCommands->OnChat(cbPhraseIndex);
}

void CGameClientView::ShowChatBubble(WORD wViewChair, BYTE cbPhraseIndex) {
  if (m_pBubble) static_cast<CChatBubble*>(m_pBubble)->ShowChat(wViewChair, cbPhraseIndex);
}

// ---- Buttons ------------------------------------------------------------------------------------

// ---- Refusal notes ---------------------------------------------------------------------------

void CGameClientView::BuildRefusal() {
  // Between the button row's top edge and the own clock, where the own played cards would
  // be: at the player's turn that area is empty.
  engine::RefPtr<engine::Label> p = engine::Label::create("", kTextFont, 22);
  p->setColor({255, 233, 160});
  p->setPosition(At(0.5f, 0.5f));
  p->setVisible(false);
  addChild(p, 60, kTagRefusal);
  m_pRefusal = p.get();
}

void CGameClientView::ShowRefusal(const char* pszGbText, bool bTimed) {
  // The hide timer of an earlier note is cancelled first, or it would remove the new note too
  // soon. A note without a time stays until HideRefusal is called, directly or by ShowPlayButtons
  // when the play row goes.
  unschedule(kRefusalKey);
  m_pRefusal->setString(GbToDisplay(pszGbText));
  m_pRefusal->setVisible(true);
  m_bRefusalTimed = bTimed;
  if (bTimed) scheduleOnce([this](float) { HideRefusal(); }, kRefusalKey, kRefusalSeconds);
}

void CGameClientView::HideRefusal() {
  // A note can be taken away before its time is up. Its timer has to go with it, or it would fire
  // later and hide whatever note is shown by then.
  unschedule(kRefusalKey);
  m_bRefusalTimed = false;
  m_pRefusal->setVisible(false);
  m_pRefusal->setString("");
}

void CGameClientView::ShowStartButton(bool bShow, bool bFocus) {
  m_pButtons[kBtnStart]->setVisible(bShow);
  m_pButtons[kBtnStart]->setEnabled(bShow);
  // Showing the button without bFocus leaves the focus where it is, so the button can be tapped
  // but has no focus layer. Hiding it removes the start row if that is the active one.
  if (bShow && bFocus) {
    SwitchButtonLayer(kLayerStart, true);
  } else if (!bShow) {
    SwitchButtonLayer(kLayerStart, false);
  }
}

void CGameClientView::ShowBidButtons(bool bShow, BYTE cbTopBid) {
  const int tags[4] = {kBtnOneScore, kBtnTwoScore, kBtnThreeScore, kBtnGiveUpScore};
  // Only bids above the top bid are open, and giving up is possible at any time. A top bid of 0
  // enables all four, 1 leaves two, three and give up, and 2 leaves three and give up.
  const bool enabled[4] = {cbTopBid == 0, cbTopBid < 2, cbTopBid < 3, true};
  for (int i = 0; i < 4; i++) {
    m_pButtons[tags[i]]->setVisible(bShow);
    m_pButtons[tags[i]]->setEnabled(bShow && enabled[i]);
  }
  // This follows the loop because the bid row takes in only buttons that are enabled at this
  // moment.
  SwitchButtonLayer(kLayerBid, bShow);
}

void CGameClientView::ShowPlayButtons(bool bShow, bool bOutEnabled, bool bPassEnabled) {
  m_pButtons[kBtnOutCard]->setVisible(bShow);
  m_pButtons[kBtnOutCard]->setEnabled(bShow && bOutEnabled);
  m_pButtons[kBtnPass]->setVisible(bShow);
  m_pButtons[kBtnPass]->setEnabled(bShow && bPassEnabled);
  m_pButtons[kBtnHint]->setVisible(bShow);
  m_pButtons[kBtnHint]->setEnabled(bShow);
  // The enabled states must be set before this call, because the row puts the focus on the play
  // button if it is enabled and on the hint if it is not.
  SwitchButtonLayer(kLayerPlay, bShow);
  // A note on the selection goes with the buttons it explains.
  if (!bShow && !m_bRefusalTimed) HideRefusal();
}

void CGameClientView::EnableOutCard(bool bEnabled) {
  // Tying the state to visibility keeps a change of selection outside the player's turn from
  // enabling a hidden button. The focus stays where it is, unlike in ShowPlayButtons.
  m_pButtons[kBtnOutCard]->setEnabled(bEnabled && m_pButtons[kBtnOutCard]->isVisible());
}

void CGameClientView::ShowGameEndButtons(bool bShow, bool bChangeTable) {
  // Continue and change table exclude each other: bChangeTable picks which one appears, and Exit
  // comes with either. With bShow false all three go.
  m_pButtons[kBtnContinue]->setVisible(bShow && !bChangeTable);
  m_pButtons[kBtnContinue]->setEnabled(bShow && !bChangeTable);
  m_pButtons[kBtnChangeTable]->setVisible(bShow && bChangeTable);
  m_pButtons[kBtnChangeTable]->setEnabled(bShow && bChangeTable);
  m_pButtons[kBtnExit]->setVisible(bShow);
  m_pButtons[kBtnExit]->setEnabled(bShow);
  SwitchButtonLayer(kLayerEnd, bShow);
}

void CGameClientView::HideChangeTable() {
  m_pButtons[kBtnChangeTable]->setVisible(false);
  m_pButtons[kBtnChangeTable]->setEnabled(false);
}

void CGameClientView::ShowExitButton(bool bShow) {
  m_pButtons[kBtnExit]->setVisible(bShow);
  m_pButtons[kBtnExit]->setEnabled(bShow);
}

void CGameClientView::ShowTrusteeButton(bool bAutoPlay) {
  m_pButtons[kBtnTrusteeOn]->setVisible(!bAutoPlay);
  m_pButtons[kBtnTrusteeOff]->setVisible(bAutoPlay);
  // The tool bar's item stands for the button shown; the icon follows when it is focused.
  CFocusLayer* pTool = CFocusMain::GetInstance()->Search(kLayerTool);
  tagFocusItme* pItem = pTool != nullptr ? pTool->SearchItem(kItemTrustee) : nullptr;
  // The focus model is shared by the whole program, so an item with this id may be missing or may
  // belong to another screen; in both cases it is left alone.
  if (pItem == nullptr || pItem->pCallBack != this) return;
  // Only the node behind the item is exchanged. The item's place in the row, its neighbours and
  // its selection stay, which registering the tool bar again would lose.
  pItem->pNode = m_pButtons[bAutoPlay ? kBtnTrusteeOff : kBtnTrusteeOn];
  if (CFocusMain::GetInstance()->GetFocusItem() == pItem)
    OnFocusEvent(enFocusIn, pItem->pNode, kItemTrustee);
}

// ---- Seats
// ----------------------------------------------------------------------------------------

void CGameClientView::SetUserOperate(WORD wViewChair, BYTE cbLabel) {
  // INVALID_CHAIR stands for all seats here and clears every label. The calls for card counts,
  // roles and trustee marks use it in the same way.
  if (wViewChair == INVALID_CHAIR) {
    for (engine::Sprite* p : m_pOperate) p->setVisible(false);
    return;
  }
  if (wViewChair >= 3) return;
  engine::Sprite* p = m_pOperate[wViewChair];
  if (cbLabel >= kOperateFrames) {
    p->setVisible(false);
    return;
  }
  // One frame of the strip: frames are equal slices, left to right.
  int nWidth = 0, nHeight = 0;
  // If the picture's size cannot be read, a strip of 500 by 44 is assumed, which makes each frame
  // 100 wide. Label 2 is then cut from x 200 to 300.
  if (!engine::readImageSize(engine::FileUtils::fullPath(kOperateStrip), nWidth, nHeight)) {
    nWidth = 500;
    nHeight = 44;
  }
  const float fFrame = static_cast<float>(nWidth) / kOperateFrames;
  p->setTexture(kOperateStrip,
                engine::Rect(fFrame * cbLabel, 0, fFrame, static_cast<float>(nHeight)));
  p->setTag(kTagOperate + wViewChair);
  // The label shown is kept on the sprite, raised by one so that label 0 can be told apart from a
  // null pointer. Whoever reads it back has to subtract the one.
  p->setUserData(reinterpret_cast<void*>(static_cast<intptr_t>(cbLabel + 1)));
  p->setVisible(true);
}

void CGameClientView::SetUserTimer(WORD wViewChair, WORD wSeconds, WORD wTimerID) {
  const bool bBid = wTimerID == CGameClientModel::IDI_LAND_SCORE;
  // Clocks other than the bid clock are shown for 1 to 20 seconds only, so they vanish when they
  // reach 0. The bid clock may start at 30 and is exempt, and it still shows its 0. A view chair
  // above 2 hides the clock.
  if (wViewChair >= 3 || (!bBid && (wSeconds < 1 || wSeconds > 20))) {
    m_pClockBack->setVisible(false);
    m_pClockLabel->setVisible(false);
    return;
  }
  engine::Vec2 label, back;
  if (wViewChair == 0) {
    label = At(0.22f, 0.76f);
    back = At(0.22f, 0.78f);
  } else if (wViewChair == 2) {
    label = At(0.78f, 0.76f);
    back = At(0.78f, 0.78f);
  } else if (wTimerID == CGameClientModel::IDI_START_GAME) {
    label = At(0.5f, 0.23f);
    back = At(0.5f, 0.25f);
  } else {
    label = At(0.5f, 0.56f);
    back = At(0.5f, 0.58f);
  }
  m_pClockBack->setPosition(back);
  m_pClockLabel->setPosition(label);
  m_pClockLabel->setString(Number(wSeconds));
  m_pClockBack->setVisible(true);
  m_pClockLabel->setVisible(true);
}

void CGameClientView::SetCardCount(WORD wViewChair, BYTE cbCount) {
  if (wViewChair == INVALID_CHAIR) {
    for (WORD v : {WORD{0}, WORD{2}}) {
      m_pCount[v]->setVisible(false);
      m_pOneCard[v]->setVisible(false);
      m_pTwoCard[v]->setVisible(false);
    }
    return;
  }
  // The player's own count is not shown, and index 1 of these arrays has no nodes to write to.
  if (wViewChair != 0 && wViewChair != 2) return;
  m_pCount[wViewChair]->setString(Number(cbCount));
  m_pCount[wViewChair]->setVisible(true);
  // The two warnings exclude each other and follow every change: going from 2 cards to 1 swaps
  // them, and any other count, 0 included, hides both.
  m_pOneCard[wViewChair]->setVisible(cbCount == 1);
  m_pTwoCard[wViewChair]->setVisible(cbCount == 2);
}

void CGameClientView::SetUserStatus(WORD wViewChair, bool bLandlord) {
  // Forgets all roles: the marks, the words and the landlord setting of the played cards. Without
  // this the last game's landlord would still be marked in the next one.
  if (wViewChair == INVALID_CHAIR) {
    for (WORD v : {WORD{0}, WORD{2}}) {
      m_pLordMark[v]->setVisible(false);
      m_pFarmerMark[v]->setVisible(false);
    }
    for (CCardControl* p : m_pPlayedCard) p->setLord(false);
    for (engine::Label* p : m_pSeatRole) p->setVisible(false);
    return;
  }
  if (wViewChair >= 3) return;
  // Every seat, the player's too, names its role in words.
  m_pSeatRole[wViewChair]->setString(
      GbToDisplay(bLandlord ? txt::VIEW_ROLE_LANDLORD : txt::VIEW_ROLE_FARMER));
  m_pSeatRole[wViewChair]->setVisible(true);
  // The player has a role text but no mark sprites, so index 1 of the two mark arrays must not be
  // touched.
  if (wViewChair != 1) {
    m_pLordMark[wViewChair]->setVisible(bLandlord);
    m_pFarmerMark[wViewChair]->setVisible(!bLandlord);
  }
  m_pPlayedCard[wViewChair]->setLord(bLandlord);
}

void CGameClientView::SetUserTrustee(WORD wViewChair, bool bTrustee) {
  if (wViewChair == INVALID_CHAIR) {
    // For all seats at once the value is applied as given, so true shows every mark. The other
    // calls that take INVALID_CHAIR only hide.
    for (engine::Sprite* p : m_pTrustee) p->setVisible(bTrustee);
    return;
  }
  if (wViewChair < 3) m_pTrustee[wViewChair]->setVisible(bTrustee);
}

void CGameClientView::SetBomb(WORD wMultiple, std::int32_t lBaseScore, WORD wBid) {
  // The number shown is the multiple times the bid: a bid of 3 with a multiple of 4 shows 12. A
  // bid of 0 gives 0, and so does any value of 6 or more, which is not taken as a score.
  m_pMultiple->setString(Number(wBid < 6 ? static_cast<long>(wMultiple) * wBid : 0));
  // The base score is shown as 0 for server type 0. SetServerType does not redraw it, so the type
  // has to be set before this call to have an effect.
  m_pBaseScore->setString(Number(m_dwServerType != 0 ? lBaseScore : 0));
}

void CGameClientView::UpdateUserScore() {
  const long lGold =
      m_pDlg != nullptr ? m_pDlg->GetLink().GetOwnGold() : g_GlobalUnits.m_GlobalUserData.lGold;
  if (m_pGold) m_pGold->setString(Number(lGold));
  if (m_pCoupon) m_pCoupon->setString(Number(g_GlobalUnits.GetUseerCoupon()));
  UpdateSeatInfo();
}

void CGameClientView::SetServerType(std::uint32_t dwServerType) {
  m_dwServerType = dwServerType;
  removeChildByTag(kTagRoomBadge);
  // The type is stored before this test, so SetBomb still uses a type above 3. Such a type only
  // has no badge, and the badge of the type before it is already gone.
  if (dwServerType > 3) return;
  char szName[64];
  std::snprintf(szName, sizeof(szName), "gamescene/server_%u.png", dwServerType);
  engine::RefPtr<engine::Sprite> p = engine::Sprite::create(szName);
  p->setPosition(At(0.1f, 0.965f));
  addChild(p, 6, kTagRoomBadge);
}

void CGameClientView::SetCribber(const BYTE cbCards[], BYTE cbCount, bool bReset) {
  auto* pRecorder = dynamic_cast<CCardRember*>(GetRecorder());
  if (pRecorder == nullptr) return;
  // A reset ignores the cards passed with it, so starting the count afresh and recording a play
  // take two calls.
  if (bReset) {
    pRecorder->InitCtrl();
    return;
  }
  if (cbCards != nullptr && cbCount > 0) pRecorder->SetOutCard(cbCards, cbCount);
}

void CGameClientView::SetGameEndView(const tagGameEndInfo* pInfo, bool bRemove) {
  // The old panel goes first in every case, so at most one exists. A null pInfo means the same as
  // bRemove.
  removeChildByTag(kTagGameEnd);
  if (bRemove || pInfo == nullptr) return;
  addChild(CGameEndView::CreateGameEndView(*pInfo), kGameEndZ, kTagGameEnd);
}

void CGameClientView::SetRoleAction(WORD wViewChair, int nFigure) {
  if (wViewChair >= 3) return;
  // The earlier figure must go before m_pRole is overwritten, or it would stay on the table with
  // nothing left pointing to it.
  RemoveRoleAction(wViewChair);
  const engine::Vec2 places[3] = {At(0.1f, 0.799f), At(0.1f, 0.45f), At(0.9f, 0.799f)};
  engine::RefPtr<CRoleAction> p = CRoleAction::create(nFigure);
  p->setScale(0.8f);
  p->setPosition(places[wViewChair]);
  if (wViewChair == 2) p->setFlip(true);
  addChild(p, 4, kTagFigure + wViewChair);
  m_pRole[wViewChair] = p.get();
  p->RunActWait();
}

void CGameClientView::RemoveRoleAction(WORD wViewChair) {
  if (wViewChair >= 3 || m_pRole[wViewChair] == nullptr) return;
  m_pRole[wViewChair]->removeFromParent();
  // Removing the figure may free it, so the pointer is cleared at once. RunAllWait,
  // PlayRolesAction and ShowOneInfo all take null to mean that the seat has no figure.
  m_pRole[wViewChair] = nullptr;
}

CRoleAction* CGameClientView::GetRoleAction(WORD wViewChair) const {
  return wViewChair < 3 ? m_pRole[wViewChair] : nullptr;
}

void CGameClientView::RunAllWait(bool bInGame) {
  for (CRoleAction* p : m_pRole) {
    if (p == nullptr) continue;
    if (bInGame) {
      p->RunActGameWait();
    } else {
      p->RunActWait();
    }
  }
}

void CGameClientView::PlayRolesAction(int nAction, WORD wViewChair) {
  if (wViewChair >= 3 || m_pRole[wViewChair] == nullptr) return;
  // Actions 1 to 5 go to the figure unchanged and action 7 becomes its action 6. Action 6 itself
  // and all other numbers do nothing.
  if (nAction >= 1 && nAction <= 5) m_pRole[wViewChair]->RunAct(nAction);
  if (nAction == 7) m_pRole[wViewChair]->RunAct(6);
}

void CGameClientView::CreateStartFigures() {
  // With local users (offline) the opponents' figures come from the records 0 and 2; online
  // they are made when the users enter.
  if (m_pDlg != nullptr && m_pDlg->GetLink().HasLocalUsers()) {
    const tagUserData* pLeft = m_pDlg->GetUserData(0);
    const tagUserData* pRight = m_pDlg->GetUserData(2);
    if (pLeft) SetRoleAction(0, pLeft->wFaceID - 1);
    if (pRight) SetRoleAction(2, pRight->wFaceID - 1);
  }
  RunAllWait(false);
}

// ---- Mission and waiting ---------------------------------------------------------------------

void CGameClientView::PlayMissionStart(const std::string& strText, long lReward, bool bRemoveOnly) {
  removeChildByTag(kTagMission);
  if (bRemoveOnly) return;
  engine::RefPtr<engine::Sprite> pPanel = engine::Sprite::create("gamescene/Img_Mission_BK.png");
  pPanel->setPosition(At(0.71f, 0.41f));
  const engine::Size size = pPanel->getContentSize();
  std::string strShown = strText;
  // If the text cannot be converted the panel still appears with its reward, only without the
  // description.
  if (GBKToUTF8(strShown, "gb18030", "utf-8") != 0) strShown.clear();
  engine::RefPtr<engine::Label> pText =
      engine::Label::create(strShown, kTextFont, 20, size.width - 20);
  pText->setPosition(size.width / 2, size.height * 0.7f);
  pPanel->addChild(pText, 1, 1);
  char szReward[64];
  // The text serves as a printf format and gets one long, so a translation of it must keep exactly
  // one matching %ld.
  std::snprintf(szReward, sizeof(szReward), txt::VIEW_MISSION_REWARD, lReward);
  engine::RefPtr<engine::Label> pReward =
      engine::Label::create(GbToDisplay(szReward), kTextFont, 20);
  pReward->setPosition(size.width / 2, size.height * 0.3f);
  pPanel->addChild(pReward, 1, 2);
  engine::RefPtr<engine::Sprite> pLottery = engine::Sprite::create("gamescene/Img_Lottery.png");
  pLottery->setPosition(size.width * 0.85f, size.height * 0.3f);
  pPanel->addChild(pLottery, 1, 3);
  addChild(pPanel, 8, kTagMission);
}

void CGameClientView::HideMission() { removeChildByTag(kTagMission); }

void CGameClientView::PlayMissionFinish(long lReward) {
  removeChildByTag(kTagMissionFinish);
  engine::RefPtr<engine::Node> pNode = engine::Node::create();
  engine::RefPtr<engine::Sprite> pPicture = engine::Sprite::create("gamescene/Img_Mission_End.png");
  pPicture->setPosition(At(0.5f, 0.54f));
  pNode->addChild(pPicture);
  engine::RefPtr<engine::Label> pReward = engine::Label::createWithBMFont(
      Number(lReward), "gamescene/Img_Mission_Num.fnt", engine::TextAlign::Center);
  pReward->setPosition(At(0.5f, 0.45f));
  pNode->addChild(pReward);
  // Picture and number hang on one parent node, so a single tag removes both when the time is up.
  addChild(pNode, 70, kTagMissionFinish);
  scheduleOnce([this](float) { removeChildByTag(kTagMissionFinish); }, kMissionFinishKey,
               kMissionFinishSeconds);
}

void CGameClientView::GetRestsPlayerIng() {
  // An animation that is already running is stopped first, or repeated calls would stack several
  // endless ones on the same sprite. The four pictures at 0.1 seconds each make a loop of 0.4
  // seconds.
  m_pWaiting->stopAllActions();
  engine::RefPtr<engine::Animation> pAnimation = engine::Animation::create();
  for (int i = 1; i <= 4; i++) {
    char szName[64];
    std::snprintf(szName, sizeof(szName), "gamescene/dd_%d.png", i);
    pAnimation->addSpriteFrameWithFileName(szName);
  }
  pAnimation->setDelayPerUnit(0.1f);
  m_pWaiting->runAction(engine::RepeatForever::create(engine::Animate::create(pAnimation)));
  m_pWaiting->setVisible(true);
}

void CGameClientView::HideRestsPlayerIng() {
  // Hiding alone would leave the endless animation running on a sprite nobody sees.
  m_pWaiting->stopAllActions();
  m_pWaiting->setVisible(false);
}

int CGameClientView::HonourRank(std::uint32_t dwValue) {
  static const std::uint32_t kThresholds[] = {1,     2000,   5000,   10000,  20000,
                                              50000, 100000, 200000, 500000, 1000000};
  int nRank = 0;
  // The rank is the number of thresholds reached, since each true comparison adds 1. A value of 0
  // gives rank 0, 1 gives 1, 7500 reaches 1, 2000 and 5000 and gives 3, and 1000000 or more gives
  // 10.
  for (std::uint32_t dwThreshold : kThresholds) nRank += dwValue >= dwThreshold;
  return nRank;
}

// Collects the details of the user at a view chair and has the installed services show them as a
// card. The player's entry is filled from the global user data, an opponent's from its user record
// and flags. An empty seat closes an open card and shows no new one.
void CGameClientView::ShowOneInfo(WORD wViewChair) {
  if (wViewChair >= 3 || m_pDlg == nullptr) return;
  HideOneInfo();
  const WORD wMe = m_pDlg->GetMeChairID();
  WORD wChair = INVALID_CHAIR;
  for (WORD i = 0; i < 3; i++) {
    if (m_pDlg->SwitchViewChairID(i) == wViewChair) wChair = i;
  }
  const tagUserData* pUser = m_pDlg->GetUserData(wChair);
  if (pUser == nullptr) return;
  Person_CIdCard_Info Info{};
  const bool bOwn = wViewChair == 1 && wChair == wMe;
  if (bOwn) {
    std::uint32_t dwHead = g_GlobalUnits.m_GlobalUserData.dwHeadIndex;
    Info.wHeadIndex = static_cast<uint16_t>(dwHead == 0 ? 0 : dwHead - 1);
    for (int i = 0; i < 3; i++) Info.lHonor[i] = g_GlobalUnits.m_GlobalUserData.lHonorData[i];
    // The fourth honour of the player is shown as a rank from 0 to 10, while the first three are
    // passed on as they are. For an opponent all four entries are just 0 or 1.
    Info.lHonor[3] =
        HonourRank(static_cast<std::uint32_t>(g_GlobalUnits.m_GlobalUserData.lHonorData[3]));
    Info.cbIsSelf = 1;
  } else {
    const bool bLocal = m_pDlg->GetLink().HasLocalUsers();
    // With local users the card takes the number of the figure standing at the seat, so card and
    // table show the same person. Online, or with no figure there, it comes from the face number,
    // which starts at 1.
    const int nFigure = !bLocal || m_pRole[wViewChair] == nullptr ? pUser->wFaceID - 1
                                                                  : m_pRole[wViewChair]->getActID();
    // A face number of 0 would give figure -1, and the cast would turn that into 65535; it is
    // raised to 0 first.
    Info.wHeadIndex = static_cast<uint16_t>(nFigure < 0 ? 0 : nFigure);
    for (int i = 0; i < 4; i++) Info.lHonor[i] = m_pDlg->GetOpponentFlag(wViewChair, i) ? 1 : 0;
  }
  // The length copied is that of the card's field, so the user's field must be at least as long.
  // The last byte is then set to zero, which ends the text even when the name fills the field.
  std::memcpy(Info.szNickName, pUser->szNickName, sizeof(Info.szNickName));
  Info.szNickName[sizeof(Info.szNickName) - 1] = 0;
  Info.cbUserFlag = pUser->cbGender;
  Info.lScore = pUser->lCardScore;
  Info.lGold = pUser->lGold;
  Info.lWinCount = pUser->lGameCount[0];
  Info.lLoseCount = pUser->lGameCount[1];
  IClientServices* pServices = IClientServices::Installed();
  if (pServices == nullptr) {
    engine::log("table: no services installed for the player card");
    return;
  }
  pServices->ShowPlayerCard(this, Info, kPlayerCardZ, kTagPlayerCard);
}

void CGameClientView::HideOneInfo() { removeChildByTag(kTagPlayerCard); }
