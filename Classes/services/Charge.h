// The recharge screen: the player's name, coupons and coins, and the recharge offers priced
// in yuan at 10000 coins a yuan. An offer hands its offer text to the purchase bridge; the
// back button returns to the game hall. The screen talks to no server.
//
// Focus (remote control): the back button (item 1) and the offers (items 10-12 above, 13-14
// below).
#pragma once

#include <string>

#include "engine/Engine.h"
#include "focus/Focus.h"
#include "net/ClientSocket.h"

class CCharge : public engine::Layer, public NetworkDelegate, public CFocusCallBack {
 public:
  static constexpr int kTagCharge = 7600;  // the layer in its scene
  static constexpr int kTagMenu = 1;
  static constexpr int kTagBack = 2;  // in the menu; the offers carry their price as tag
  static constexpr int kTagName = 10;
  static constexpr int kTagCoupon = 11;
  static constexpr int kTagGold = 12;
  static constexpr int kTagIcon = 13;
  static constexpr int kFocusLayerID = 1;  // the screen's focus layer, in the group of z order 0
  static constexpr int kItemBack = 1;
  static constexpr int kItemFirstOffer = 10;
  static constexpr int kOffers[] = {10, 30, 50, 100, 300};
  static constexpr const char* kSheet = "Recharge/Recharge.plist";

  static engine::RefPtr<engine::Scene> scene();
  static engine::RefPtr<CCharge> create();

  // "充值" + price + "元，得" + price + "万金币" (GB18030).
  static std::string OfferText(int nPrice);

  void onEnter() override;
  void onExit() override;
  void keyBackClicked() override;
  void keyEnterClicked() override;
  void keyArrowClicked(int code) override;
  void OnFocusEvent(enFocusEvent event, engine::Node* node, int id) override;
  CFocusIcon* GetFocusIcon() const { return m_pIcon; }

  // The handlers only log: the screen sends nothing.
  bool OnEventTCPSocketRead(unsigned short wSocketID, unsigned short wMainCmdID,
                            unsigned short wSubCmdID, void* pData,
                            unsigned short wDataSize) override;
  bool OnEventTCPSocketLink(unsigned short wSocketID, int nErrorCode) override;
  bool OnEventTCPSocketShut(unsigned short wSocketID, unsigned char cbShutReason) override;

  engine::MenuItem* GetButton(int tag) const;
  engine::Label* GetLabel(int tag) const;
  // The offer text of the last offer pressed (GB18030), empty before.
  const std::string& GetLastOffer() const { return m_strLastOffer; }

 private:
  CCharge() = default;
  void Build();
  void menuOfferCallback(int nPrice);
  void Back();
  void BuildFocus();
  void DropFocus();

  bool m_bBuilt = false;
  std::string m_strLastOffer;
  bool m_bFocusUp = false;
  engine::Menu* m_pMenu = nullptr;
  CFocusIcon* m_pIcon = nullptr;
};
