// How the account services reach the logon server: the connect step of a screen (close
// any open connection, install the screen as the network handler, connect to the logon
// server on port 9001), sending, closing and detaching the handler.
//
// No request waits for ever: from a Send until the connection is closed, replaced or its
// screen detached, the link counts the request_timeout setting on the engine's clock. When
// it runs out (a silent server, or one that stops in the middle of a frame) the link closes
// the connection, gives the screen the status event 0xFFFF / kStatusTimeout (on which every
// screen takes its waiting layer down; the link removes a loading layer of the screen too)
// and says so in a one-button box on the running scene.
//
// The default link is the program's socket facade (CFacadeServiceLink over TCPSocketConnect
// & co.) when the build has it, else a channel of its own on the engine's per-frame pump
// (CChannelServiceLink). Both connect to the first-line logon host of the deployment
// settings on port 9001.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/Engine.h"
#include "net/ClientSocket.h"

inline constexpr int kLogonServerPort = 9001;

class IServiceLink {
 public:
  static constexpr int kTagTimeoutBox = 7002;  // on the running scene
  static constexpr int kTimeoutBoxZOrder = 99999;

  IServiceLink();
  virtual ~IServiceLink();
  // Closes any open connection, makes `handler` the receiver of all events, connects to
  // the logon server. Ends the wait of an earlier request.
  virtual void ConnectLogon(NetworkDelegate* handler) = 0;
  // The same connect step to another server (a room): address in network byte order.
  virtual void ConnectServer(NetworkDelegate* handler, uint32_t dwServerAddr, int nPort) = 0;
  // Queues one request and waits for its answer (above); false when it cannot be sent
  // (too large, no data).
  bool Send(uint16_t wMainCmdID, uint16_t wSubCmdID, const void* pData, uint16_t wDataSize);
  // Queues one message to which no answer is awaited.
  bool Post(uint16_t wMainCmdID, uint16_t wSubCmdID, const void* pData, uint16_t wDataSize) {
    return SendFrame(wMainCmdID, wSubCmdID, pData, wDataSize);
  }
  // Closes the connection; ends the wait.
  virtual void Close() = 0;
  virtual bool IsConnected() const = 0;
  // Stops delivering events to `handler` if it is the current receiver (and ends the wait:
  // nobody is left to answer).
  virtual void KillHandler(NetworkDelegate* handler) = 0;

  bool IsWaiting() const { return m_bWaiting; }
  // The answer came on a connection that stays open (a room's): the wait ends.
  void Answered() { StopWaiting(); }

 protected:
  virtual bool SendFrame(uint16_t wMainCmdID, uint16_t wSubCmdID, const void* pData,
                         uint16_t wDataSize) = 0;
  virtual NetworkDelegate* CurrentHandler() const = 0;
  // Gives the current handler a status event (main 0xFFFF) as the channel would.
  virtual void DeliverStatus(unsigned short wReason, const char* pszInfo) = 0;
  void StopWaiting();

 public:
  // Waits count real time (a headless run's frames pass faster than the network answers);
  // tests that step the virtual clock count the frames' time instead.
  static void CountWaitsInFrameTime(bool bFrameTime);

 private:
  void StartWaiting();
  void OnWaitTick(float dt);
  void OnTimeout();

  engine::RefPtr<engine::Object> m_Anchor;      // the wait's schedule entry target
  engine::Director* m_pWaitDirector = nullptr;  // whose scheduler runs the wait
  NetworkDelegate* m_pWaitHandler = nullptr;    // the screen that sent the request
  bool m_bWaiting = false;
  std::chrono::steady_clock::time_point m_tSent{};
  float m_fWaitedFrames = 0;  // the frames' time since the request
  float m_fTimeout = 0;
};

// The link the services use now (the default one unless SetServiceLink chose another).
IServiceLink& GetServiceLink();
// Makes `link` (not owned; must outlive its use) the services' link; nullptr restores the
// default.
void SetServiceLink(IServiceLink* link);

// Hands the send queue limit of the deployment settings to every channel (the logon
// connection is the first of every network session, so the room connections that follow
// have it too).
void ApplySendQueueLimit();

// A channel of its own, pumped by the engine's scheduler, forwarding every event to the
// current handler.
class CChannelServiceLink : public IServiceLink, public NetworkDelegate {
 public:
  // host empty: the first-line logon host of the deployment settings (read at connect).
  explicit CChannelServiceLink(std::string host = {}, int port = kLogonServerPort);
  ~CChannelServiceLink() override;

  void ConnectLogon(NetworkDelegate* handler) override;
  void ConnectServer(NetworkDelegate* handler, uint32_t dwServerAddr, int nPort) override;
  void Close() override;
  bool IsConnected() const override;
  void KillHandler(NetworkDelegate* handler) override;
  NetworkDelegate* GetHandler() const { return m_pHandler; }
  ClientSocket& GetSocket() const { return *m_pSocket; }

  bool OnEventTCPSocketLink(unsigned short wSocketID, int nErrorCode) override;
  bool OnEventTCPSocketShut(unsigned short wSocketID, unsigned char cbShutReason) override;
  bool OnEventTCPSocketRead(unsigned short wSocketID, unsigned short wMainCmdID,
                            unsigned short wSubCmdID, void* pData,
                            unsigned short wDataSize) override;

 protected:
  bool SendFrame(uint16_t wMainCmdID, uint16_t wSubCmdID, const void* pData,
                 uint16_t wDataSize) override;
  NetworkDelegate* CurrentHandler() const override { return m_pHandler; }
  void DeliverStatus(unsigned short wReason, const char* pszInfo) override;

 private:
  std::string m_strHost;
  int m_nPort;
  std::unique_ptr<SocketPumpHost> m_pPump;
  std::unique_ptr<ClientSocket> m_pSocket;
  NetworkDelegate* m_pHandler = nullptr;
};
