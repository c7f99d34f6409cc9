// The program's one network connection and its routing: g_SocketVUZ owns the channel and
// forwards every channel event to the one screen installed as handler. The channel's status
// events (main 0xFFFF) go first to the status observers, then to the handler; the shell's
// network tips are such an observer, and answer through DeliverShut(). The facade itself
// shows nothing.
//
// Screens are CNetworkLayer: an engine layer that carries NetworkDelegate. The rule is
// that a screen calls TCPSocketkillHandler() when it is left; as a safety net a
// CNetworkLayer that is destroyed while still installed takes itself out, so the facade
// never calls a freed screen.
#pragma once

#include <memory>
#include <vector>

#include "engine/Engine.h"
#include "net/ClientSocket.h"

// ---- Screens ------------------------------------------------------------------------------

// The layer type of every screen that talks to a server.
class CNetworkLayer : public engine::Layer, public NetworkDelegate {
 public:
  ~CNetworkLayer() override;  // no longer the handler once destroyed
};

// ---- Status observers ----------------------------------------------------------------------

// Told of every channel status event (reason = the sub command under main 0xFFFF, info = the
// channel's info text) before the event goes to the handler.
class ISocketStatusObserver {
 public:
  virtual ~ISocketStatusObserver() = default;
  virtual void OnSocketStatus(unsigned short wReason, const char* pszInfo) = 0;
};

// ---- The facade ---------------------------------------------------------------------------

class CSocketVUZ : public engine::Object, public NetworkDelegate {
 public:
  static constexpr unsigned short kStatusMain = 0xFFFF;  // main command of status events

  // The channel, with this object as its delegate, pumped by the engine's scheduler.
  // Holds a reference to itself: the one instance is a static object, never pooled away.
  CSocketVUZ();
  ~CSocketVUZ() override;

  // ---- Channel events (the channel calls these) ----
  bool OnEventTCPSocketLink(unsigned short wSocketID, int nErrorCode) override;
  bool OnEventTCPSocketShut(unsigned short wSocketID, unsigned char cbShutReason) override;
  // A status event goes to the status observers first; then every event goes to the handler.
  bool OnEventTCPSocketRead(unsigned short wSocketID, unsigned short wMainCmdID,
                            unsigned short wSubCmdID, void* pData,
                            unsigned short wDataSize) override;

  // ---- Status observers (not owned; each added once) ----
  void AddStatusObserver(ISocketStatusObserver* pObserver);
  void RemoveStatusObserver(ISocketStatusObserver* pObserver);
  // One OnEventTCPSocketShut(0, 0) to the handler current now, if any: how the player's
  // answer to a network tip reaches the screen.
  void DeliverShut();

  // ---- Connection (behind the free functions) ----
  int Connect(const char* pszServer, int nPort);
  int Connect(unsigned long dwServerIP, int nPort);
  int Disconnect();
  bool IsConnected() const;
  void Send(unsigned short wMainCmdID, unsigned short wSubCmdID, void* pData,
            unsigned short wDataSize);

  // ---- Handler ----
  NetworkDelegate* SetHandler(NetworkDelegate* pHandler);
  void KillHandler() { m_pHandler = nullptr; }
  // Clears the handler only if it is pHandler (a handler going away).
  void ForgetHandler(const NetworkDelegate* pHandler);
  NetworkDelegate* GetHandler() const { return m_pHandler; }

  ClientSocket* GetSocket() const { return m_pSocket.get(); }

 private:
  std::unique_ptr<ClientSocket> m_pSocket;                // owned, never replaced
  NetworkDelegate* m_pHandler = nullptr;                  // the current screen, not owned
  std::vector<ISocketStatusObserver*> m_StatusObservers;  // in the order added
};

// The one instance, for the whole process.
extern CSocketVUZ g_SocketVUZ;

// ---- Free functions (all on g_SocketVUZ) --------------------------------------------------

int TCPSocketConnect(const char* pszServer, int nPort);     // 1
int TCPSocketConnect(unsigned long dwServerIP, int nPort);  // 1; address in network order
void TCPSocketSendData(unsigned short wMainCmdID, unsigned short wSubCmdID, void* pData,
                       unsigned short wDataSize);  // queued; the pump writes
int TCPSocketClose();                              // 1; raises no event
bool TCPSocketIsConnected();                       // from the start of an attempt until closed
NetworkDelegate* TCPSocketsetHandler(NetworkDelegate* pHandler);  // returns pHandler
void TCPSocketkillHandler();  // later events reach no screen (status observers still hear them)
