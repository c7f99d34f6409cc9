/*
 * Runs the services' connect, send and close steps over the one shared socket facade. Both
 * connects keep one order: stop waiting, close an open connection, apply the queue limit, set the
 * handler, and only then connect, so the new handler is in place for that connection's events.
 */
#include "services/FacadeServiceLink.h"

#include <cstdio>

#include "net/facade/SocketVUZ.h"
#include "shell/DeploymentConfig.h"

CFacadeServiceLink::CFacadeServiceLink(std::string host, int port)
    : m_strHost(std::move(host)), m_nPort(port) {}

CFacadeServiceLink::~CFacadeServiceLink() { StopWaiting(); }

void CFacadeServiceLink::ConnectLogon(NetworkDelegate* handler) {
  StopWaiting();
  if (TCPSocketIsConnected()) TCPSocketClose();
  ApplySendQueueLimit();
  TCPSocketsetHandler(handler);
  const std::string host = m_strHost.empty() ? GetDeploymentConfig().szLogonHost1 : m_strHost;
  TCPSocketConnect(host.c_str(), m_nPort);
}

void CFacadeServiceLink::ConnectServer(NetworkDelegate* handler, uint32_t dwServerAddr, int nPort) {
  StopWaiting();
  if (TCPSocketIsConnected()) TCPSocketClose();
  ApplySendQueueLimit();
  TCPSocketsetHandler(handler);
  TCPSocketConnect(static_cast<unsigned long>(dwServerAddr), nPort);
}

bool CFacadeServiceLink::SendFrame(uint16_t wMainCmdID, uint16_t wSubCmdID, const void* pData,
                                   uint16_t wDataSize) {
  // The cast is needed because the facade takes a non-const pointer. The true returned tells
  // nothing about delivery.
  TCPSocketSendData(wMainCmdID, wSubCmdID, const_cast<void*>(pData), wDataSize);
  return true;
}

void CFacadeServiceLink::Close() {
  StopWaiting();
  TCPSocketClose();
}

bool CFacadeServiceLink::IsConnected() const { return TCPSocketIsConnected(); }

void CFacadeServiceLink::KillHandler(NetworkDelegate* handler) {
  // A screen that leaves late must not cut off the handler that has replaced it.
  if (g_SocketVUZ.GetHandler() != handler) return;
  TCPSocketkillHandler();
  StopWaiting();
}

NetworkDelegate* CFacadeServiceLink::CurrentHandler() const { return g_SocketVUZ.GetHandler(); }

void CFacadeServiceLink::DeliverStatus(unsigned short wReason, const char* pszInfo) {
  // A writable copy, cut to 63 bytes. The size passed on is 0, so a receiver has to rely on the
  // terminator.
  char text[64];
  std::snprintf(text, sizeof text, "%s", pszInfo);
  g_SocketVUZ.OnEventTCPSocketRead(0xFFFF, CSocketVUZ::kStatusMain, wReason, text, 0);
}
