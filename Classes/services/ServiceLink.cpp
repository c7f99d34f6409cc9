#include "services/ServiceLink.h"

#include "net/engine/EngineSocketPump.h"
#include "shell/DeploymentConfig.h"
#if DDZ_HAVE_SOCKET_FACADE
#include "services/FacadeServiceLink.h"
#endif

namespace {

IServiceLink* g_pServiceLink = nullptr;

}  // namespace

IServiceLink& GetServiceLink() {
#if DDZ_HAVE_SOCKET_FACADE
  static CFacadeServiceLink s_DefaultLink;
#else
  static CChannelServiceLink s_DefaultLink;
#endif
  return g_pServiceLink ? *g_pServiceLink : s_DefaultLink;
}

void SetServiceLink(IServiceLink* link) { g_pServiceLink = link; }

void ApplySendQueueLimit() {
  ClientSocket::SetDefaultSendQueueLimit(GetDeploymentConfig().dwSendQueueLimit);
}

CChannelServiceLink::CChannelServiceLink(std::string host, int port)
    : m_strHost(std::move(host)), m_nPort(port), m_pPump(std::make_unique<EngineSocketPump>()) {
  m_pSocket = ClientSocket::create(m_pPump.get());
  m_pSocket->SetDelegate(this);
}

CChannelServiceLink::~CChannelServiceLink() {
  m_pHandler = nullptr;
  m_pSocket->Disconnect();
}

void CChannelServiceLink::ConnectLogon(NetworkDelegate* handler) {
  if (m_pSocket->IsConnected()) m_pSocket->Disconnect();
  ApplySendQueueLimit();
  m_pHandler = handler;
  const std::string host = m_strHost.empty() ? GetDeploymentConfig().szLogonHost1 : m_strHost;
  m_pSocket->Connect(host.c_str(), m_nPort);
}

bool CChannelServiceLink::Send(uint16_t wMainCmdID, uint16_t wSubCmdID, const void* pData,
                               uint16_t wDataSize) {
  return m_pSocket->Send(wMainCmdID, wSubCmdID, static_cast<const char*>(pData), wDataSize);
}

void CChannelServiceLink::Close() { m_pSocket->Disconnect(); }

bool CChannelServiceLink::IsConnected() const { return m_pSocket->IsConnected(); }

void CChannelServiceLink::KillHandler(NetworkDelegate* handler) {
  if (m_pHandler == handler) m_pHandler = nullptr;
}

bool CChannelServiceLink::OnEventTCPSocketLink(unsigned short wSocketID, int nErrorCode) {
  if (m_pHandler) m_pHandler->OnEventTCPSocketLink(wSocketID, nErrorCode);
  return true;
}

bool CChannelServiceLink::OnEventTCPSocketShut(unsigned short wSocketID,
                                               unsigned char cbShutReason) {
  if (m_pHandler) m_pHandler->OnEventTCPSocketShut(wSocketID, cbShutReason);
  return true;
}

bool CChannelServiceLink::OnEventTCPSocketRead(unsigned short wSocketID, unsigned short wMainCmdID,
                                               unsigned short wSubCmdID, void* pData,
                                               unsigned short wDataSize) {
  if (m_pHandler)
    m_pHandler->OnEventTCPSocketRead(wSocketID, wMainCmdID, wSubCmdID, pData, wDataSize);
  return true;
}
