// The services' link over the program's socket facade (g_SocketVUZ): the connect step of
// every screen that talks to the logon server, with the facade's network tips.
#pragma once

#include <string>

#include "services/ServiceLink.h"

class CFacadeServiceLink : public IServiceLink {
 public:
  // host empty: the first-line logon host of the deployment settings (read at connect).
  explicit CFacadeServiceLink(std::string host = {}, int port = kLogonServerPort);

  ~CFacadeServiceLink() override;
  void ConnectLogon(NetworkDelegate* handler) override;
  void ConnectServer(NetworkDelegate* handler, uint32_t dwServerAddr, int nPort) override;
  void Close() override;
  bool IsConnected() const override;
  void KillHandler(NetworkDelegate* handler) override;

 protected:
  bool SendFrame(uint16_t wMainCmdID, uint16_t wSubCmdID, const void* pData,
                 uint16_t wDataSize) override;
  NetworkDelegate* CurrentHandler() const override;
  // Through the facade, as a channel status event (its status observers hear it too).
  void DeliverStatus(unsigned short wReason, const char* pszInfo) override;

 private:
  std::string m_strHost;
  int m_nPort;
};
