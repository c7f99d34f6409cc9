// The room list: the rooms of one game kind as cards in a horizontal scroll area, the
// recommended room of each room class first, and around them the player's coins, coupons,
// game id and member gem, the bank box (CBankBox, as in the hall), the entries to the lucky
// hand, the lucky wheel, recharge and the options layer.
//
// On entry the screen asks the logon server, on one fresh connection, for the player's
// lucky-wheel state (main 2648, sub 1) and lucky-hand block (main 2649, sub 1): the wheel's
// free-draw badge (tag 1919) and the hand's ready-box badge (tag 1914, count tag 1915) come
// from the replies, and the wheel opens only once both replies are in.
//
// Focus (remote control): back (item 1), lucky hand (2), lucky wheel (3), bank (4) and the
// first six cards (items 10-15, in rows of two). Choosing a card opens its room through the
// room-scene factory the program sets.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "common/CArrayTemplate.h"
#include "engine/Engine.h"
#include "focus/Focus.h"
#include "hall/Bank.h"
#include "net/facade/SocketVUZ.h"
#include "proto/CMD_ServerList.h"

// One room card, made from a server entry of the server list.
struct RoomViewInfo {
  uint16_t wKindID;
  uint16_t wServerID;
  uint16_t wRoomClass;  // genre 7 -> 0 (free), 0 -> 1, 1 -> 2, 2 -> 3, any other -> 0
  int32_t nRoomGenre;   // the genre byte of the entry
  int32_t nLoadLevel;   // online 0-9 -> 1, 10-249 -> 0, 250 or more -> 2
  int32_t lRoomValue1;  // shown as the room's score
  int32_t lRoomValue2;  // shown with the card's format text
  int32_t lMinEnterGold;
  int32_t lMaxEnterGold;  // -1: no upper limit (the entry gave 0 or less)
  int32_t nFlagGenre;     // genre + 1 when the entry's flag byte is set, else 0
  char szServerName[32];

  static RoomViewInfo FromServer(const tagGameServer& server);
  // Whether `lGold` lies inside [lMinEnterGold, lMaxEnterGold] (no upper bound for -1).
  bool AdmitsGold(int32_t lGold) const;
};

// The display order of `rooms` (in server-list order) as indexes into it: the recommended
// room of genre 0, 1 and 2 (the lowest load level of its genre, the first on a tie), then
// every other room of load level 0, 1 and 2 in list order, except genre 3.
std::vector<int> RoomDisplayOrder(const std::vector<RoomViewInfo>& rooms);

class IntoRoomScrollView : public CNetworkLayer, public CFocusCallBack {
 public:
  using RoomSceneFactory = std::function<engine::RefPtr<engine::Scene>(
      uint16_t wKindID, uint16_t wServerID, uint16_t wRoomClass)>;

  // ---- Places and identities ----
  static constexpr int kTagRoomList = 6400;  // the layer in its scene
  static constexpr int kFocusLayerID = 1;
  static constexpr int kFocusZOrder = 0;
  static constexpr int kItemBack = 1;  // focus items
  static constexpr int kItemLuckHand = 2;
  static constexpr int kItemLuckTurn = 3;
  static constexpr int kItemBank = 4;
  static constexpr int kItemFirstCard = 10;  // display cards 0-5: items 10-15
  static constexpr int kFocusCards = 6;
  static constexpr int kTagMenu = 1;  // children of the screen
  static constexpr int kTagScrollView = 30;
  static constexpr int kTagFocusIcon = 40;
  static constexpr int kTagGameId = 20;
  static constexpr int kTagCoupon = 21;
  static constexpr int kTagGold = 22;
  static constexpr int kTagGem = 23;
  static constexpr int kTagWaiting = 888;    // the waiting picture while a room opens
  static constexpr int kTagHandHint = 1914;  // the ready-box badge and its count
  static constexpr int kTagHandCount = 1915;
  static constexpr int kTagTurnHint = 1919;  // the free-draw badge
  static constexpr int kTagTip = CBankBox::kTagTip;
  static constexpr int kTagBack = 1;  // items of the menu
  static constexpr int kTagLuckHand = 2;
  static constexpr int kTagLuckTurn = 3;
  static constexpr int kTagBank = 4;
  static constexpr int kTagOptions = 5;
  static constexpr int kTagRecharge = 6;
  static constexpr int kTagFirstCard = 100;  // display card n: tag 100 + n in the scroll area
  static constexpr int kIconZOrder = 9999;
  static constexpr int kOptionsZOrder = 10;
  static constexpr int kLuckTurnZOrder = 11;
  static constexpr int kTagLuckTurnDialog = 1100;  // the wheel dialog on the screen
  static constexpr float kSlideLimit = 20;         // points a tap may slide horizontally
  static constexpr float kCardWidth = 400, kCardHeight = 180;
  static constexpr float kColumnStep = 440, kRowStep = 210;
  static constexpr int kCardsPerPage = 4;  // two rows of two
  static constexpr float kIconLeftX = 60, kIconRightX = 500, kIconY = 120;

  // A new scene holding a new room list of that kind.
  static engine::RefPtr<engine::Scene> Create(int nKindID);
  static engine::RefPtr<IntoRoomScrollView> create(int nKindID);
  ~IntoRoomScrollView() override;

  // What a chosen room opens; unset, IntoRoom only shows the waiting picture and logs.
  static void SetRoomSceneFactory(RoomSceneFactory factory);
  // Points the alms dialog and the account services at the room list (and the recharge
  // screen's back button at the game hall). The program calls it at start.
  static void InstallEntries();

  // ---- Cards ----
  // Builds the cards of that kind from the server list and their display order.
  void showRoomItem(unsigned short wKindID);
  int GetRoomCount() const { return static_cast<int>(m_RoomArray.GetCount()); }
  int GetDisplayCount() const { return static_cast<int>(m_DisplayArray.GetCount()); }
  // Display card n (nullptr outside the display).
  const RoomViewInfo* GetDisplayRoom(int n) const;
  engine::Sprite* GetCard(int n) const;
  // The picture of a card's flag for the player's coins.
  static const char* FlagPicture(const RoomViewInfo& room, int32_t lGold);

  // Shows the waiting picture (tag 888) and opens display card nIndex through the room-scene
  // factory. An index outside the display does nothing.
  void IntoRoom(int nIndex);

  // ---- Requests ----
  void ConnectServer();
  bool SendData(unsigned short wMainCmdID, unsigned short wSubCmdID, void* pData,
                unsigned short wDataSize);

  // ---- Network events ----
  // Main 2648 and 2649: the wheel and hand state; 2646: the bank reply; a channel status
  // takes the loading layer down. Always true.
  bool OnEventTCPSocketRead(unsigned short wSocketID, unsigned short wMainCmdID,
                            unsigned short wSubCmdID, void* pData,
                            unsigned short wDataSize) override;
  bool OnSocketEvent_LuckTurn(unsigned short wSubCmdID, const void* pData,
                              unsigned short wDataSize);
  // Sub 1: a 180-byte block is stored and its ready boxes counted; an empty body is ignored
  // and any other size refused (false, nothing changed).
  bool OnSocketEvent_LuckHand(unsigned short wSubCmdID, const void* pData,
                              unsigned short wDataSize);
  bool OnSocketEvent_BankTV(unsigned short wSubCmdID, const void* pData, unsigned short wDataSize);
  bool OnEventTCPSocketLink(unsigned short wSocketID, int nErrorCode) override;
  bool OnEventTCPSocketShut(unsigned short wSocketID, unsigned char cbShutReason) override;

  // The member gem and the coupon label from the global user record (the wheel calls it
  // after a prize).
  void UpdateValue();
  // Back to the game hall (the back button and the back key too).
  void onOK();

  // ---- Entries ----
  void OpenLuckTurn();  // the wheel at z order 11 once both replies are in, else waits
  void OpenLuckHand();
  void OpenOptions();
  void OpenRecharge();

  // ---- Screen ----
  void onEnter() override;
  void onExit() override;
  bool onTouchBegan(engine::Touch* touch) override;
  void onTouchMoved(engine::Touch* touch) override;
  void onTouchEnded(engine::Touch* touch) override;
  void onTouchCancelled(engine::Touch* touch) override;
  void keyBackClicked() override;
  void keyEnterClicked() override;
  void keyArrowClicked(int code) override;
  void OnFocusEvent(enFocusEvent event, engine::Node* node, int id) override;

  // ---- State ----
  bool IsTurnReplySeen() const { return m_bTurnReply; }
  bool IsHandReplySeen() const { return m_bHandReply; }
  bool IsTurnAskedFor() const { return m_bTurnAsked; }
  engine::MenuItem* GetButton(int tag) const;
  engine::Sprite* GetTip() const { return m_pTip; }
  engine::Label* GetGameIdLabel() const { return m_pGameId; }
  engine::Label* GetCouponLabel() const { return m_pCoupon; }
  engine::Label* GetGoldLabel() const { return m_pGold; }
  engine::Sprite* GetGem() const { return m_pGem; }
  engine::ScrollView* GetScrollView() const { return m_pScrollView; }
  CFocusIcon* GetFocusIcon() const { return m_pFocusIcon; }

 private:
  explicit IntoRoomScrollView(int nKindID);
  void Build();
  void BuildCard(int n, const RoomViewInfo& room);
  void BuildFocus();
  void DropFocusLayer();
  void SendStateRequests();
  void TakeBank(bool bFromTouch);
  void CheckBothReplies();
  void ShowLuckTurn();
  int CardAt(engine::Vec2 world) const;
  void ShowCard(int n);  // scrolls the card into the view
  void KeepDialog(engine::Node* dialog);

  int m_nKindID;
  std::vector<std::unique_ptr<RoomViewInfo>> m_Rooms;  // owns the cards' records
  CArrayTemplate<RoomViewInfo*> m_RoomArray;           // server-list order
  CArrayTemplate<RoomViewInfo*> m_DisplayArray;        // display order
  bool m_bTurnReply = false;
  bool m_bHandReply = false;
  bool m_bTurnAsked = false;
  bool m_bAsked = false;
  int m_nTouchedCard = -1;
  engine::Vec2 m_TouchStart;
  engine::RefPtr<engine::Node> m_pDialog;  // the wheel or the options while up

  // Children, owned by the tree.
  engine::Menu* m_pMenu = nullptr;
  engine::MenuItem* m_pBank = nullptr;
  engine::Sprite* m_pTip = nullptr;
  engine::Label* m_pGameId = nullptr;
  engine::Label* m_pCoupon = nullptr;
  engine::Label* m_pGold = nullptr;
  engine::Sprite* m_pGem = nullptr;
  engine::ScrollView* m_pScrollView = nullptr;
  CFocusIcon* m_pFocusIcon = nullptr;
};
