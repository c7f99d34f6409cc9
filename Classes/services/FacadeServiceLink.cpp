#include "services/FacadeServiceLink.h"

#include "net/facade/SocketVUZ.h"
#include "shell/DeploymentConfig.h"

CFacadeServiceLink::CFacadeServiceLink(std::string host, int port)
    : m_strHost(std::move(host)), m_nPort(port) {}

void CFacadeServiceLink::ConnectLogon(NetworkDelegate* handler) {
  if (TCPSocketIsConnected()) TCPSocketClose();
  ApplySendQueueLimit();
  TCPSocketsetHandler(handler);
  const std::string host = m_strHost.empty() ? GetDeploymentConfig().szLogonHost1 : m_strHost;
  TCPSocketConnect(host.c_str(), m_nPort);
}

bool CFacadeServiceLink::Send(uint16_t wMainCmdID, uint16_t wSubCmdID, const void* pData,
                              uint16_t wDataSize) {
  TCPSocketSendData(wMainCmdID, wSubCmdID, const_cast<void*>(pData), wDataSize);
  return true;
}

void CFacadeServiceLink::Close() { TCPSocketClose(); }

bool CFacadeServiceLink::IsConnected() const { return TCPSocketIsConnected(); }

void CFacadeServiceLink::KillHandler(NetworkDelegate* handler) {
  if (g_SocketVUZ.GetHandler() == handler) TCPSocketkillHandler();
}
