// How the account services reach the logon server: the connect step of a screen (close
// any open connection, install the screen as the network handler, connect to the logon
// server on port 9001), sending, closing and detaching the handler.
//
// The default link is the program's socket facade (CFacadeServiceLink over TCPSocketConnect
// & co.) when the build has it, else a channel of its own on the engine's per-frame pump
// (CChannelServiceLink). Both connect to the first-line logon host of the deployment
// settings on port 9001.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "net/ClientSocket.h"

inline constexpr int kLogonServerPort = 9001;

class IServiceLink {
 public:
  virtual ~IServiceLink() = default;
  // Closes any open connection, makes `handler` the receiver of all events, connects to
  // the logon server.
  virtual void ConnectLogon(NetworkDelegate* handler) = 0;
  // Queues one message; false when it cannot be sent (too large, no data).
  virtual bool Send(uint16_t wMainCmdID, uint16_t wSubCmdID, const void* pData,
                    uint16_t wDataSize) = 0;
  virtual void Close() = 0;
  virtual bool IsConnected() const = 0;
  // Stops delivering events to `handler` if it is the current receiver.
  virtual void KillHandler(NetworkDelegate* handler) = 0;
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
  bool Send(uint16_t wMainCmdID, uint16_t wSubCmdID, const void* pData,
            uint16_t wDataSize) override;
  void Close() override;
  bool IsConnected() const override;
  void KillHandler(NetworkDelegate* handler) override;
  NetworkDelegate* GetHandler() const { return m_pHandler; }

  bool OnEventTCPSocketLink(unsigned short wSocketID, int nErrorCode) override;
  bool OnEventTCPSocketShut(unsigned short wSocketID, unsigned char cbShutReason) override;
  bool OnEventTCPSocketRead(unsigned short wSocketID, unsigned short wMainCmdID,
                            unsigned short wSubCmdID, void* pData,
                            unsigned short wDataSize) override;

 private:
  std::string m_strHost;
  int m_nPort;
  std::unique_ptr<SocketPumpHost> m_pPump;
  std::unique_ptr<ClientSocket> m_pSocket;
  NetworkDelegate* m_pHandler = nullptr;
};
