// The network tips: when the socket facade reports a failed connection (status reasons 0
// to 4), the player sees a two-button box on the running scene, over every screen, and
// either button turns into one shut event for the screen that is current at that moment.
//
// The facade only routes; the tips subscribe to its status events once, at program start
// (Install()), and are shown before the screen hears of the failure.
#pragma once

#include <string>

#include "engine/Engine.h"
#include "net/facade/SocketVUZ.h"

class CNetworkTips : public engine::Object, public ISocketStatusObserver {
 public:
  static constexpr int kTipZOrder = 99999;  // the tip's place on the running scene
  static constexpr int kTipTag = 7001;
  static constexpr unsigned short kLastTipReason = 4;  // reasons 0..4 show a tip

  // Subscribes the one instance to g_SocketVUZ; later calls find it subscribed already.
  // The instance lives until the process ends.
  static CNetworkTips& Install();

  // A status reason with a tip text shows the tip.
  void OnSocketStatus(unsigned short wReason, const char* pszInfo) override;

  // Shows a two-button tip with strText (GB18030, converted here) on the running scene at
  // z order 99999, tag 7001, and sets MyMessageBox's global state to 2.
  void ShowTip(std::string strText);
  void OnMsgOK();  // tip buttons: one OnEventTCPSocketShut(0, 0) to the current handler
  void OnMsgNO();
  void HideTip() {}  // the box removes itself
  // The tip text (GB18030) of a status reason; nullptr for reasons without a tip.
  static const char* TipTextOf(unsigned short wReason);

 private:
  CNetworkTips();
  ~CNetworkTips() override;
};
