// The program's one network connection and its routing: g_SocketVUZ owns the channel,
// forwards every channel event to the one screen installed as handler, turns the channel's
// status events (main 0xFFFF, reasons 0 to 4) into a two-button network tip on the running
// scene, and turns either button of the tip into a shut event for the handler current at
// that moment.
//
// Screens are CNetworkLayer: an engine layer that carries NetworkDelegate. The rule is
// that a screen calls TCPSocketkillHandler() when it is left; as a safety net a
// CNetworkLayer that is destroyed while still installed takes itself out, so the facade
// never calls a freed screen.
#pragma once

#include <memory>
#include <string>

#include "net/ClientSocket.h"
#include "engine/Engine.h"

// ---- Screens ------------------------------------------------------------------------------

// The layer type of every screen that talks to a server.
class CNetworkLayer : public engine::Layer, public NetworkDelegate {
 public:
  ~CNetworkLayer() override;  // no longer the handler once destroyed
};

// ---- The facade ---------------------------------------------------------------------------

class CSocketVUZ : public engine::Object, public NetworkDelegate {
 public:
  static constexpr int kTipZOrder = 99999;  // the tip's place on the running scene
  static constexpr int kTipTag = 7001;
  static constexpr unsigned short kStatusMain = 0xFFFF;  // main command of status events
  static constexpr unsigned short kLastTipReason = 4;    // reasons 0..4 show a tip

  // The channel, with this object as its delegate, pumped by the engine's scheduler.
  // Holds a reference to itself: the one instance is a static object, never pooled away.
  CSocketVUZ();
  ~CSocketVUZ() override;

  // ---- Channel events (the channel calls these) ----
  bool OnEventTCPSocketLink(unsigned short wSocketID, int nErrorCode) override;
  bool OnEventTCPSocketShut(unsigned short wSocketID, unsigned char cbShutReason) override;
  // Status reasons 0..4 show their tip first; then every event goes to the handler.
  bool OnEventTCPSocketRead(unsigned short wSocketID, unsigned short wMainCmdID, unsigned short wSubCmdID,
                            void* pData, unsigned short wDataSize) override;

  // ---- Tips ----
  // Shows a two-button tip with strText (GB18030, converted here) on the running scene at
  // z order 99999, tag 7001, and sets MyMessageBox's global state to 2.
  void ShowTip(std::string strText);
  void OnMsgOK();   // tip buttons: one OnEventTCPSocketShut(0, 0) to the current handler
  void OnMsgNO();
  void HideTip() {}  // the box removes itself
  // The tip text (GB18030) of a status reason; nullptr for reasons without a tip.
  static const char* TipTextOf(unsigned short wReason);

  // ---- Connection (behind the free functions) ----
  int Connect(const char* pszServer, int nPort);
  int Connect(unsigned long dwServerIP, int nPort);
  int Disconnect();
  bool IsConnected() const;
  void Send(unsigned short wMainCmdID, unsigned short wSubCmdID, void* pData, unsigned short wDataSize);

  // ---- Handler ----
  NetworkDelegate* SetHandler(NetworkDelegate* pHandler);
  void KillHandler() { m_pHandler = nullptr; }
  // Clears the handler only if it is pHandler (a handler going away).
  void ForgetHandler(const NetworkDelegate* pHandler);
  NetworkDelegate* GetHandler() const { return m_pHandler; }

  ClientSocket* GetSocket() const { return m_pSocket.get(); }

 private:
  void DeliverShut();

  std::unique_ptr<ClientSocket> m_pSocket;  // owned, never replaced
  NetworkDelegate* m_pHandler = nullptr;    // the current screen, not owned
};

// The one instance, for the whole process.
extern CSocketVUZ g_SocketVUZ;

// ---- Free functions (all on g_SocketVUZ) --------------------------------------------------

int TCPSocketConnect(const char* pszServer, int nPort);       // 1
int TCPSocketConnect(unsigned long dwServerIP, int nPort);    // 1; address in network order
void TCPSocketSendData(unsigned short wMainCmdID, unsigned short wSubCmdID, void* pData,
                       unsigned short wDataSize);             // queued; the pump writes
int TCPSocketClose();                                          // 1; raises no event
bool TCPSocketIsConnected();  // from the start of an attempt until closed
NetworkDelegate* TCPSocketsetHandler(NetworkDelegate* pHandler);  // returns pHandler
void TCPSocketkillHandler();  // later events reach no screen (tips are still shown)
