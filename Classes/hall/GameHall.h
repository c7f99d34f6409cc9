// The game hall: the screen after a successful logon. It shows the player's game id,
// coins, coupons and member gem, the one game entry (a scroll view with the game's card and
// its enter button) that leads to the room list, a back button to the logon screen, and
// the bank box (CBankBox) that moves the whole bank into the purse.
//
// Focus (remote control): one layer with the back button (item 1), the enter button
// (item 2, selected at start) and the bank box (item 5). Every request opens a fresh
// connection to the logon server through the services' link; the bank reply closes it.
#pragma once

#include <cstdint>
#include <functional>

#include "engine/Engine.h"
#include "focus/Focus.h"
#include "hall/Bank.h"
#include "net/facade/SocketVUZ.h"

class NetworkGameHallScene : public CNetworkLayer, public CFocusCallBack {
 public:
  // ---- Places and identities ----
  static constexpr int kFocusLayerID = 1;  // the screen's focus layer, in the group of z order 0
  static constexpr int kFocusZOrder = 0;
  static constexpr int kItemBack = 1;  // focus items
  static constexpr int kItemEnter = 2;
  static constexpr int kItemBank = 5;
  static constexpr int kTagMenu = 1;  // children of the hall (menu z order 1)
  static constexpr int kTagBack = 1;  // items of the menu
  static constexpr int kTagBank = 5;
  static constexpr int kTagTip = CBankBox::kTagTip;  // 1213
  static constexpr int kTagEnter = 100;              // the enter button, in the scroll view
  static constexpr int kTagGameCard = 101;           // the game's card, in the scroll view
  static constexpr int kTagGameId = 20;              // labels and the gem
  static constexpr int kTagCoupon = 21;
  static constexpr int kTagGold = 22;
  static constexpr int kTagGem = 23;
  static constexpr int kTagScrollView = 30;
  static constexpr int kTagFocusIcon = 40;
  static constexpr int kIconZOrder = 9999;
  static constexpr int kBoxZOrder = 100;  // message boxes on the hall
  static constexpr int kBoxTag = 10;
  static constexpr int kGameKind = 333;          // the room list of this game
  static constexpr float kEnterSlideLimit = 20;  // points a tap may slide horizontally
  static constexpr size_t kGameIdChars = 10;
  static constexpr float kContainerWidth = 212, kContainerHeight = 265;

  // A new scene holding a new hall layer (tag kTagHall).
  static constexpr int kTagHall = 6300;
  static engine::RefPtr<engine::Scene> Create();
  static engine::RefPtr<NetworkGameHallScene> create();
  ~NetworkGameHallScene() override;

  // What the game entry opens for a game kind; unset, the room list (IntoRoomScrollView).
  static void SetRoomListFactory(std::function<engine::RefPtr<engine::Scene>(int nKindID)> factory);

  // ---- Requests ----
  // The connect step to the logon server (close any connection, this screen becomes the
  // handler, connect on port 9001).
  void ConnectServer();
  // ConnectServer(), then the message; true.
  bool SendData(unsigned short wMainCmdID, unsigned short wSubCmdID, void* pData,
                unsigned short wDataSize);

  // 0 opens the room list of kind 333; 1 or 2 show "游戏即将开放,敬请期待" (z order 100,
  // tag 10); any other value does nothing.
  void IntoRoom(int nIndex);

  // ---- Network events ----
  // Main 2646 takes the loading layer down and goes to OnSocketEvent_BankTV; a channel
  // status (main 0xFFFF: the connection failed or was lost) takes the loading layer down;
  // every other main is ignored. Always true.
  bool OnEventTCPSocketRead(unsigned short wSocketID, unsigned short wMainCmdID,
                            unsigned short wSubCmdID, void* pData,
                            unsigned short wDataSize) override;
  // Sub 888: the bank reply. False, changing nothing, for other subs and short replies.
  bool OnSocketEvent_BankTV(unsigned short wSubCmdID, void* pData, unsigned short wDataSize);
  bool OnEventTCPSocketLink(unsigned short wSocketID, int nErrorCode) override;
  bool OnEventTCPSocketShut(unsigned short wSocketID, unsigned char cbShutReason) override;

  // ---- Screen ----
  void onEnter() override;
  void onExit() override;  // detaches from the connection, drops its focus layer if still up
  bool onTouchBegan(engine::Touch* touch) override;
  void onTouchMoved(engine::Touch* touch) override;
  void onTouchEnded(engine::Touch* touch) override;
  void onTouchCancelled(engine::Touch* touch) override;
  void keyBackClicked() override;
  void keyEnterClicked() override;
  void keyArrowClicked(int code) override;
  void OnFocusEvent(enFocusEvent event, engine::Node* node, int id) override;

  // ---- What the hall shows ----
  engine::MenuItem* GetBackButton() const { return m_pBack; }
  engine::MenuItem* GetBankButton() const { return m_pBank; }
  engine::Sprite* GetTip() const { return m_pTip; }
  engine::Label* GetGameIdLabel() const { return m_pGameId; }
  engine::Label* GetCouponLabel() const { return m_pCoupon; }
  engine::Label* GetGoldLabel() const { return m_pGold; }
  engine::Sprite* GetGem() const { return m_pGem; }
  engine::ScrollView* GetScrollView() const { return m_pScrollView; }
  engine::Sprite* GetEnterButton() const { return m_pEnter; }
  CFocusIcon* GetFocusIcon() const { return m_pFocusIcon; }
  bool IsEnterPressed() const { return m_bEnterTouched; }

 private:
  NetworkGameHallScene();
  void Build();
  void BuildGameList();
  void BuildFocus();
  void DropFocusLayer();
  void menuBackCallback(engine::Object* sender);
  void menuBankCallback(engine::Object* sender);
  // A take of the bank: from a touch (messages and loading layer) or from the remote.
  void TakeBank(bool bFromTouch);
  // The back button, the back key and focus item 1: the logon screen (CLogon::scene()).
  void ReturnToLogon();
  void OpenRoomList();
  void ShowComingSoon();
  bool IsOnEnterButton(engine::Vec2 world) const;

  // Children, owned by the tree.
  engine::MenuItem* m_pBack = nullptr;
  engine::MenuItem* m_pBank = nullptr;
  engine::Sprite* m_pTip = nullptr;
  engine::Label* m_pGameId = nullptr;
  engine::Label* m_pCoupon = nullptr;
  engine::Label* m_pGold = nullptr;
  engine::Sprite* m_pGem = nullptr;
  engine::ScrollView* m_pScrollView = nullptr;
  engine::Sprite* m_pEnter = nullptr;
  CFocusIcon* m_pFocusIcon = nullptr;
  bool m_bEnterTouched = false;
  engine::Vec2 m_EnterTouchStart;
};
