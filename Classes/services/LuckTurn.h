// The lucky wheel: the daily draw of the room list. Eight face-down cards; the player turns
// one and wins the prize behind it, then the other cards turn to show what they held. Draws
// are free while free draws remain, then cost 50 coupons each while paid draws remain.
//
// The dialog asks the logon server for the player's draws and prize table (main 2648,
// sub 1) when it enters and sends a draw (sub 2) for the card chosen, each over a fresh
// short connection; prizes go into the global user record at once.
//
// Focus (remote control): group 8989 with the back button (item 1), the again button (100)
// and the cards (items 10-17, two rows of four).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/Engine.h"
#include "focus/Focus.h"
#include "net/ClientSocket.h"
#include "proto/CMD_Activity.h"

class CLuckTurn : public engine::Layer, public NetworkDelegate, public CFocusCallBack {
 public:
  static constexpr int kFocusGroup = 8989;  // focus layer id and z order
  static constexpr int kItemBack = 1;
  static constexpr int kItemAgain = 100;
  static constexpr int kItemFirstCard = 10;  // card i (0-7): item i + 10
  static constexpr int kTagFirstCard = 1;    // card i: tag i + 1
  static constexpr int kTagFreeSign = 808;
  static constexpr int kTagTips = 818;
  static constexpr int kTagFirstPrize = 10;  // prize pictures of the cards 0-7
  static constexpr int kTagFirstLabel = 20;  // their labels
  static constexpr int kTagOwnPrize = 30;
  static constexpr int kTagOwnLabel = 31;
  static constexpr int kTagDraws = 40;
  static constexpr int kTagCoupon = 41;
  static constexpr int kTagGames = 42;
  static constexpr int kTagTimeWarning = 43;
  static constexpr int kTagCouponWarning = 44;
  static constexpr int kTagLight = 45;
  static constexpr int kTagIcon = 46;
  static constexpr int kTagMenu = 50;
  static constexpr int kTagBack = 99;  // in the menu
  static constexpr int kTagAgain = 100;
  static constexpr int kTouchPriority = -128;
  static constexpr int kMenuPriority = -130;
  static constexpr int kBoxZOrder = 2;
  static constexpr int kDrawCost = 50;  // coupons of a paid draw
  static constexpr float kFrameSeconds = 0.08f;
  static constexpr int kFlipFrames = 9, kLightFrames = 19, kLightLoops = 2;
  static constexpr const char* kCardSheet = "LuckTurn/CardAnimation.plist";
  static constexpr const char* kLightSheet = "LuckTurn/Light.plist";

  static engine::RefPtr<CLuckTurn> create();
  // The owner's function called after a prize and when the dialog closes by its back button.
  void LuckParameter(engine::Object* owner, std::function<void()> callback);

  // Games still to play for the next free draw: the table 30, 25, 20, 15, 10 by member
  // order (an order above 4 counts as 4) less the games played, at least 0.
  static int GamesToNextFree(uint8_t cbMemberOrder, int32_t nPlayCount);
  // What a won prize does to the global user record; false (nothing) for an unknown kind.
  static bool ApplyPrize(const tagLuckTurnPrizeItem& prize);
  // The text under a prize picture: "%dA" or "%d" by kind; empty for an unknown kind.
  static std::string PrizeText(const tagLuckTurnPrizeItem& prize);

  void onEnter() override;
  void onExit() override;
  bool onTouchBegan(engine::Touch* touch) override;
  void onTouchEnded(engine::Touch* touch) override;
  void keyBackClicked() override;
  void OnFocusEvent(enFocusEvent event, engine::Node* node, int id) override;

  bool OnEventTCPSocketRead(unsigned short wSocketID, unsigned short wMainCmdID,
                            unsigned short wSubCmdID, void* pData,
                            unsigned short wDataSize) override;
  bool OnEventTCPSocketLink(unsigned short wSocketID, int nErrorCode) override;
  bool OnEventTCPSocketShut(unsigned short wSocketID, unsigned char cbShutReason) override;
  // The activity info: exactly 364 bytes, else false and the dialog stays not ready.
  bool OnSubActInfo(const void* pData, unsigned short wDataSize);
  // The draw reply: at least 40 bytes with a won slot 0-7 holding a prize number 1-29, else
  // false and nothing changes (the cards stay as they were).
  bool OnSubPrize(const void* pData, unsigned short wDataSize);

  // A draw attempt on card c (1-8): by touch at `at`, or by the remote.
  void DrawAttempt(int c, bool bByTouch, engine::Vec2 at = {});
  void TryAgain();

  // ---- State ----
  bool IsReady() const { return m_bReady; }
  bool IsShownAll() const { return m_bShownAll; }
  int GetFreeLeft() const { return m_nFreeLeft; }
  int GetPaidLeft() const { return m_nPaidLeft; }
  int GetClickedCard() const { return m_nClicked; }
  const tagLuckTurnInfo& GetInfo() const { return m_Info; }
  engine::Sprite* GetCard(int i) const;  // i 0-7
  engine::MenuItem* GetBackButton() const { return m_pBack; }
  engine::MenuItem* GetAgainButton() const { return m_pAgain; }
  engine::Label* GetLabel(int tag) const;
  engine::Sprite* GetSprite(int tag) const;
  CFocusIcon* GetFocusIcon() const { return m_pIcon; }

 private:
  CLuckTurn() = default;
  void Build();
  void BuildFocus();
  void SendRequest(uint16_t wSubCmdID);
  void RemoveLoading();
  void RefreshDraws();
  void RefreshCoupons();
  void PlayWarning(int tag, float x);
  void FlipCard(int i, std::function<void()> done);
  void ShowPrize(int slot, engine::Sprite* picture, engine::Label* label, engine::Vec2 at);
  void TurnTheOthers();
  void Close(bool bByButton);
  void ReleaseFocus();

  engine::Object* m_pOwner = nullptr;
  std::function<void()> m_Callback;
  tagLuckTurnInfo m_Info{};
  tagLuckTurnResult m_Result{};
  int m_nClicked = 0;
  int m_nFreeLeft = 0, m_nPaidLeft = 0;
  bool m_bReady = false;
  bool m_bShownAll = false;
  bool m_bBuilt = false;
  bool m_bFocusUp = false;
  int m_nTurning = 0;                   // cards still turning after the light
  engine::MenuItem* m_pBack = nullptr;  // children (owned by the tree)
  engine::MenuItem* m_pAgain = nullptr;
  CFocusIcon* m_pIcon = nullptr;
};
