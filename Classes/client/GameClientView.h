// CGameClientView: the table screen of the card game, a child layer of the controller.
//
// It draws the table, the three seats (frames, figures, counts, marks, clocks, labels), the
// buttons, the seven card controls, the card recorder, the mission panel and the player
// cards, and turns taps and remote-control keys into the controller's commands
// (IGameClientCommands). It holds no game state beyond what it shows. Positions are
// fractions of the visible size (960 x 640).
//
// Remote control: the focus group of z order 1 holds the top bar (layer 1), one button
// layer at a time (5 start, 2 bidding, 3 playing, 4 game end), the own hand (10) and below
// it the tool bar (6). The menu key opens the options.
#pragma once

#include <cstdint>
#include <string>

#include "client/CardControl.h"
#include "client/Chat.h"
#include "client/GameClientCommands.h"
#include "client/GameEndView.h"
#include "engine/Engine.h"
#include "focus/Focus.h"
#include "rules/Rules.h"

class CGameClientDlg;
class CRoleAction;
class CCardRember;
struct tagUserData;

class CGameClientView : public engine::Layer, public CFocusCallBack, public IChatOwner {
 public:
  // ---- Node tags (children of the view) --------------------------------------------------
  static constexpr int kTagBackground = 1000;
  static constexpr int kTagTopBar = 1001;
  static constexpr int kTagBottomBar = 1002;
  static constexpr int kTagTopMenu = 1003;
  static constexpr int kTagStartMenu = 1004;
  static constexpr int kTagBidMenu = 1005;
  static constexpr int kTagPlayMenu = 1006;
  static constexpr int kTagEndMenu = 1007;
  static constexpr int kTagToolMenu = 1008;
  static constexpr int kTagSeatFrame = 1010;    // + view chair
  static constexpr int kTagCountBox = 1020;     // + view chair (0, 2)
  static constexpr int kTagCountLabel = 1030;   // + view chair (0, 2)
  static constexpr int kTagLordMark = 1040;     // + view chair (0, 2)
  static constexpr int kTagFarmerMark = 1050;   // + view chair (0, 2)
  static constexpr int kTagOneCardLeft = 4410;  // left; right is 4411
  static constexpr int kTagTwoCardLeft = 4420;  // left; right is 4421
  static constexpr int kTagClockBack = 1060;
  static constexpr int kTagClockLabel = 1061;
  static constexpr int kTagBackCardBox = 1070;
  static constexpr int kTagOperate = 1080;  // + view chair: bid / pass label
  static constexpr int kTagTrustee = 1090;  // + view chair: trustee mark
  static constexpr int kTagOwnNumber = 1100;
  static constexpr int kTagGold = 1101;
  static constexpr int kTagCoupon = 1102;
  static constexpr int kTagMultiple = 1103;
  static constexpr int kTagBaseScore = 1104;
  static constexpr int kTagWaiting = 1105;
  static constexpr int kTagRoomBadge = 1106;
  static constexpr int kTagMission = 1107;
  static constexpr int kTagMissionFinish = 1108;
  static constexpr int kTagRecorder = 1109;
  static constexpr int kTagGameEnd = 1110;
  static constexpr int kTagPlayerCard = 1111;
  static constexpr int kTagFigure = 1120;  // + view chair
  static constexpr int kTagFocusIcon = 1130;
  static constexpr int kTagHandControl = 1140;    // + view chair (1 own, 0 and 2 opponents)
  static constexpr int kTagPlayedControl = 1150;  // + view chair
  static constexpr int kTagBottomControl = 1160;
  static constexpr int kTagChat = 1170;
  static constexpr int kTagOptions = 1171;
  static constexpr int kTagChatPanel = 1172;
  static constexpr int kTagSeatRole = 1180;  // + view chair: 地主 / 农民 during a game
  static constexpr int kTagSeatName = 1190;  // + view chair: the seat's user
  static constexpr int kTagSeatGold = 1200;  // + view chair: the seat's coins
  static constexpr int kTagRefusal = 1173;

  // ---- Menu item tags ----------------------------------------------------------------
  // Top bar.
  static constexpr int kBtnLeave = 1;
  static constexpr int kBtnRecorder = 2;
  static constexpr int kBtnOptions = 3;
  static constexpr int kBtnChat = 4;
  // Buttons of the table (tags inside their menus).
  static constexpr int kBtnStart = 10;
  static constexpr int kBtnOneScore = 11;
  static constexpr int kBtnTwoScore = 12;
  static constexpr int kBtnThreeScore = 13;
  static constexpr int kBtnGiveUpScore = 14;
  static constexpr int kBtnPass = 20;
  static constexpr int kBtnHint = 21;
  static constexpr int kBtnOutCard = 22;
  static constexpr int kBtnContinue = 30;
  static constexpr int kBtnChangeTable = 31;
  static constexpr int kBtnExit = 32;
  // Tool bar: category hints carry their category (0..5) as tag.
  static constexpr int kBtnSort = 40;
  static constexpr int kBtnTheLast = 41;
  static constexpr int kBtnTrusteeOn = 42;
  static constexpr int kBtnTrusteeOff = 43;

  // ---- Focus layers and items ------------------------------------------------------------
  static constexpr int kFocusZ = 1;
  static constexpr int kLayerTop = 1;
  static constexpr int kLayerBid = 2;
  static constexpr int kLayerPlay = 3;
  static constexpr int kLayerEnd = 4;
  static constexpr int kLayerStart = 5;
  static constexpr int kLayerHand = 10;
  // The tool bar below the hand: automatic play, the six category hints, sort, the
  // previous play, left to right.
  static constexpr int kLayerTool = 6;
  static constexpr int kItemStart = 1;
  static constexpr int kItemOutCard = 2;
  static constexpr int kItemPass = 3;
  static constexpr int kItemHint = 4;
  static constexpr int kItemOneScore = 5;
  static constexpr int kItemTwoScore = 6;
  static constexpr int kItemThreeScore = 7;
  static constexpr int kItemGiveUpScore = 8;
  static constexpr int kItemContinue = 9;
  static constexpr int kItemExit = 11;
  static constexpr int kItemChat = 12;
  static constexpr int kItemRecorder = 13;
  static constexpr int kItemOptions = 14;
  static constexpr int kItemLeave = 15;
  static constexpr int kItemTrustee = 16;    // the automatic-play button shown (on or off)
  static constexpr int kItemHintFirst = 17;  // + category 0..5
  static constexpr int kItemSort = 23;
  static constexpr int kItemTheLast = 24;

  static constexpr int kGameEndZ = 10;
  static constexpr int kChatZ = 110;
  static constexpr int kPlayerCardZ = 111;
  static constexpr int kOptionsZ = 120;
  static constexpr int kIconZ = 999;
  static constexpr float kMissionFinishSeconds = 3.0f;
  // The row width of an opponent's played cards and hand: what the bottom cards leave.
  static constexpr int kSideCardsWidth = 250;
  // How long a refusal note that no later state takes away stays beside the hand.
  static constexpr float kRefusalSeconds = 2.0f;
  static constexpr const char* kRecorderVisibleKey = "CardRemberVisible";

  // Builds every element; the users and what differs by mode come from the controller's link.
  static engine::RefPtr<CGameClientView> create(CGameClientDlg* pGameClientDlg);
  ~CGameClientView() override;

  void onEnter() override;
  void onExit() override;

  // ---- What the controller drives -------------------------------------------------------
  void SetServerType(std::uint32_t dwServerType);
  // 0xFFFF hides every seat's label; 255 hides the seat's; else frame nLabel (0 one, 1 two,
  // 2 three points, 3 no bid, 4 pass).
  void SetUserOperate(WORD wViewChair, BYTE cbLabel);
  // 0xFFFF, or seconds outside 1..20 for a clock other than the bid clock, hides the clock.
  void SetUserTimer(WORD wViewChair, WORD wSeconds, WORD wTimerID);
  // 0xFFFF hides the count labels; view 0 and 2 show "%d" and the last-card warnings.
  void SetCardCount(WORD wViewChair, BYTE cbCount);
  // 0xFFFF clears every mark and badge.
  void SetUserStatus(WORD wViewChair, bool bLandlord);
  void SetUserTrustee(WORD wViewChair, bool bTrustee);
  void SetBomb(WORD wMultiple, std::int32_t lBaseScore, WORD wBid);
  void UpdateUserScore();
  // Each seat's name and coins from its user (hidden while the chair is empty).
  void UpdateSeatInfo();
  void SetCribber(const BYTE cbCards[], BYTE cbCount, bool bReset);
  void SetGameEndView(const tagGameEndInfo* pInfo, bool bRemove);
  void PlayRolesAction(int nAction, WORD wViewChair);
  void PlayMissionStart(const std::string& strText, long lReward, bool bRemoveOnly);
  void HideMission();
  void PlayMissionFinish(long lReward);
  void GetRestsPlayerIng();   // (re)starts the waiting animation
  void HideRestsPlayerIng();  // stops and hides it
  // The player card of the user at a view chair (above the table).
  void ShowOneInfo(WORD wViewChair);
  // How many of the honour thresholds (1 .. 1000000) a value reaches: 0 to 10.
  static int HonourRank(std::uint32_t dwValue);
  void HideOneInfo();
  // The figure of a seat: created from `nFigure`, replacing any there; the right seat is
  // mirrored. nullptr removes it.
  void SetRoleAction(WORD wViewChair, int nFigure);
  void RemoveRoleAction(WORD wViewChair);
  CRoleAction* GetRoleAction(WORD wViewChair) const;
  // All figures wait (bInGame: the in-game pose).
  void RunAllWait(bool bInGame);
  // A phrase bubble beside the seat (4 s, then it fades).
  void ShowChatBubble(WORD wViewChair, BYTE cbPhraseIndex);
  // Why the player's action was refused (a built-in text, GB), beside the hand. A timed note
  // goes after kRefusalSeconds; an untimed one stays until HideRefusal (the selection that
  // caused it changes).
  void ShowRefusal(const char* pszGbText, bool bTimed);
  void HideRefusal();
  engine::Label* GetRefusalLabel() const { return m_pRefusal; }

  // Button groups; each switches its focus layer with it.
  void ShowStartButton(bool bShow, bool bFocus);
  // The four bid buttons: one point only at top bid 0, two below 2, three below 3.
  void ShowBidButtons(bool bShow, BYTE cbTopBid = 0);
  void ShowPlayButtons(bool bShow, bool bOutEnabled = false, bool bPassEnabled = false);
  void EnableOutCard(bool bEnabled);
  void ShowGameEndButtons(bool bShow, bool bChangeTable);
  void HideChangeTable();
  void ShowExitButton(bool bShow);
  void ShowTrusteeButton(bool bAutoPlay);
  // Focus for the button layer kLayer* that is active now, or the hand.
  void SelectHandFocus();
  // The own hand's focus layer on (linked below the active button layer, else the top
  // bar) or off (the game end takes it away; the next game gives it back).
  void SetHandFocus(bool bOn);

  // ---- Elements ---------------------------------------------------------------------------
  CCardControl* GetHandControl(WORD wViewChair) const { return m_pHandCard[wViewChair % 3]; }
  CCardControl* GetPlayedControl(WORD wViewChair) const { return m_pPlayedCard[wViewChair % 3]; }
  CCardControl* GetBottomControl() const { return m_pBottomCard; }
  engine::MenuItem* GetButton(int nTag) const;
  engine::Sprite* GetBackCardBox() const { return m_pBackCardBox; }
  engine::Node* GetOperate(WORD wViewChair) const { return m_pOperate[wViewChair % 3]; }
  engine::Label* GetClockLabel() const { return m_pClockLabel; }
  engine::Sprite* GetClockBack() const { return m_pClockBack; }
  engine::Label* GetCountLabel(WORD wViewChair) const;
  engine::Label* GetSeatRole(WORD wViewChair) const { return m_pSeatRole[wViewChair % 3]; }
  engine::Label* GetSeatName(WORD wViewChair) const { return m_pSeatName[wViewChair % 3]; }
  engine::Label* GetSeatGold(WORD wViewChair) const { return m_pSeatGold[wViewChair % 3]; }
  engine::Node* GetSeatFrame(WORD wViewChair) const { return m_pSeatFrame[wViewChair % 3]; }
  engine::Label* GetMultipleLabel() const { return m_pMultiple; }
  engine::Label* GetBaseScoreLabel() const { return m_pBaseScore; }
  engine::Label* GetOwnNumberLabel() const { return m_pOwnNumber; }
  engine::Label* GetGoldLabel() const { return m_pGold; }
  engine::Label* GetCouponLabel() const { return m_pCoupon; }
  engine::Node* GetRecorder() const;
  CGameEndView* GetGameEndView() const;
  CFocusIcon* GetFocusIcon() const { return m_pFocusIcon; }
  int GetActiveButtonLayer() const { return m_nActiveLayer; }
  CGameClientDlg* GetDlg() const { return m_pDlg; }

  // ---- Input -------------------------------------------------------------------------------
  bool onTouchBegan(engine::Touch* touch) override;
  void onTouchEnded(engine::Touch* touch) override;
  void keyBackClicked() override;
  void keyEnterClicked() override;
  void keyArrowClicked(int nCode) override;
  void keyMenuClicked() override;
  void OnFocusEvent(enFocusEvent event, engine::Node* node, int id) override;

  // The command behind a button tag (a tap or enter on its focus item).
  void OnButton(int nTag);
  // A phrase chosen in the chat panel (sent by the controller online).
  void OnChat(BYTE cbPhraseIndex) override;

 private:
  explicit CGameClientView(CGameClientDlg* pGameClientDlg);
  void Build();
  void BuildSeats();
  void BuildButtons();
  void BuildCardControls();
  void BuildLabels();
  // Role, name and coins of each seat: under the opponents' frames, beside the own one.
  void BuildSeatInfo();
  void BuildRefusal();
  void LayOutSideCards(CCardControl* pControl, engine::Vec2 at, enXAlignMode xAlign);
  void menuCallback(engine::Object* sender);
  // Registers the top layer and the hand's layer (the table's focus group).
  void RegisterFocus();
  // Points the hand's up link at the active button layer, else the top bar, and its down
  // link at the tool bar; the tool bar's up link at the hand, else the active buttons.
  void LinkHandFocus();
  // Registers the tool bar's layer (below the hand).
  void RegisterToolFocus();
  // Switches button layer nLayer (kLayerStart .. kLayerEnd) on or off.
  void SwitchButtonLayer(int nLayer, bool bOn);
  void ToggleRecorder();
  void OpenOptions();
  void OpenChat();
  // Remembers an open dialog until the frame after it closed (for the back key).
  void WatchDialog(engine::Node* pDialog);
  void CreateStartFigures();
  engine::MenuItem* MakeButton(engine::Menu* pMenu, int nTag, const char* pszNormal,
                               const char* pszSelected, const char* pszDisabled, float fx,
                               float fy);
  engine::MenuItem* MakeTextButton(engine::Menu* pMenu, int nTag, const std::string& strText,
                                   float x, float y);

  CGameClientDlg* m_pDlg;            // the parent: what the table shows
  IGameClientCommands* m_pCommands;  // the parent: what the buttons and keys ask
  bool m_bBuilt = false;
  std::uint32_t m_dwServerType = 0;

  // Children (owned by the tree).
  engine::Menu* m_pTopMenu = nullptr;
  engine::Menu* m_pStartMenu = nullptr;
  engine::Menu* m_pBidMenu = nullptr;
  engine::Menu* m_pPlayMenu = nullptr;
  engine::Menu* m_pEndMenu = nullptr;
  engine::Menu* m_pToolMenu = nullptr;
  engine::MenuItem* m_pButtons[64] = {};
  CCardControl* m_pHandCard[3] = {};
  CCardControl* m_pPlayedCard[3] = {};
  CCardControl* m_pBottomCard = nullptr;
  engine::Sprite* m_pBackCardBox = nullptr;
  engine::Sprite* m_pOperate[3] = {};
  engine::Sprite* m_pTrustee[3] = {};
  engine::Sprite* m_pClockBack = nullptr;
  engine::Label* m_pClockLabel = nullptr;
  engine::Label* m_pCount[3] = {};
  engine::Sprite* m_pCountBox[3] = {};
  engine::Sprite* m_pLordMark[3] = {};
  engine::Sprite* m_pFarmerMark[3] = {};
  engine::Sprite* m_pOneCard[3] = {};
  engine::Sprite* m_pTwoCard[3] = {};
  engine::Label* m_pOwnNumber = nullptr;
  engine::Label* m_pRefusal = nullptr;
  bool m_bRefusalTimed = false;
  engine::Label* m_pGold = nullptr;
  engine::Label* m_pCoupon = nullptr;
  engine::Label* m_pMultiple = nullptr;
  engine::Label* m_pBaseScore = nullptr;
  engine::Sprite* m_pWaiting = nullptr;
  engine::Sprite* m_pBubble = nullptr;
  CFocusIcon* m_pFocusIcon = nullptr;
  engine::Node* m_pSeatFrame[3] = {};
  engine::Label* m_pSeatRole[3] = {};
  engine::Label* m_pSeatName[3] = {};
  engine::Label* m_pSeatGold[3] = {};
  CRoleAction* m_pRole[3] = {};
  int m_nActiveLayer = -1;                 // the button layer switched on, -1 none
  engine::RefPtr<engine::Node> m_pDialog;  // options or chat while open
};
