#include "net/facade/SocketVUZ.h"

#include <algorithm>

#include "net/engine/EngineSocketPump.h"

namespace {

// Set while g_SocketVUZ exists: screens destroyed at process exit (after it) must not
// reach into it.
constinit bool s_bFacadeAlive = false;

}  // namespace

// The pump first: the channel of g_SocketVUZ refers to it until the end.
static EngineSocketPump s_Pump;
CSocketVUZ g_SocketVUZ;

// ---- CNetworkLayer -------------------------------------------------------------------------

CNetworkLayer::~CNetworkLayer() {
  if (s_bFacadeAlive) g_SocketVUZ.ForgetHandler(this);
}

// ---- CSocketVUZ ----------------------------------------------------------------------------

CSocketVUZ::CSocketVUZ() : m_pSocket(ClientSocket::create(&s_Pump)) {
  retain();  // a static object: the release pool must never delete it
  m_pSocket->SetDelegate(this);
  s_bFacadeAlive = true;
}

CSocketVUZ::~CSocketVUZ() {
  s_bFacadeAlive = false;
  m_pHandler = nullptr;
  m_StatusObservers.clear();
  m_pSocket->SetDelegate(nullptr);
  m_pSocket.reset();
}

bool CSocketVUZ::OnEventTCPSocketLink(unsigned short wSocketID, int nErrorCode) {
  if (m_pHandler != nullptr) m_pHandler->OnEventTCPSocketLink(wSocketID, nErrorCode);
  return true;
}

bool CSocketVUZ::OnEventTCPSocketShut(unsigned short wSocketID, unsigned char cbShutReason) {
  if (m_pHandler != nullptr) m_pHandler->OnEventTCPSocketShut(wSocketID, cbShutReason);
  return true;
}

bool CSocketVUZ::OnEventTCPSocketRead(unsigned short wSocketID, unsigned short wMainCmdID,
                                      unsigned short wSubCmdID, void* pData,
                                      unsigned short wDataSize) {
  // 1. A status event of the channel: the observers first (the player sees the tip before
  //    the screen hears of the failure). A copy, so an observer may unsubscribe meanwhile.
  if (wMainCmdID == kStatusMain && !m_StatusObservers.empty()) {
    const std::vector<ISocketStatusObserver*> observers = m_StatusObservers;
    for (ISocketStatusObserver* observer : observers) {
      observer->OnSocketStatus(wSubCmdID, static_cast<const char*>(pData));
    }
  }
  // 2. Whatever the command, the current screen gets the event unchanged.
  if (m_pHandler != nullptr)
    m_pHandler->OnEventTCPSocketRead(wSocketID, wMainCmdID, wSubCmdID, pData, wDataSize);
  return true;
}

void CSocketVUZ::AddStatusObserver(ISocketStatusObserver* pObserver) {
  if (pObserver == nullptr) return;
  if (std::find(m_StatusObservers.begin(), m_StatusObservers.end(), pObserver) !=
      m_StatusObservers.end())
    return;
  m_StatusObservers.push_back(pObserver);
}

void CSocketVUZ::RemoveStatusObserver(ISocketStatusObserver* pObserver) {
  std::erase(m_StatusObservers, pObserver);
}

void CSocketVUZ::DeliverShut() {
  if (m_pHandler != nullptr) m_pHandler->OnEventTCPSocketShut(0, 0);
}

int CSocketVUZ::Connect(const char* pszServer, int nPort) {
  if (!m_pSocket) return 0;
  m_pSocket->Connect(pszServer, nPort);
  return 1;
}

int CSocketVUZ::Connect(unsigned long dwServerIP, int nPort) {
  if (!m_pSocket) return 0;
  m_pSocket->Connect(dwServerIP, nPort);
  return 1;
}

int CSocketVUZ::Disconnect() {
  if (m_pSocket) m_pSocket->Disconnect();
  return 1;
}

bool CSocketVUZ::IsConnected() const { return m_pSocket && m_pSocket->IsConnected(); }

void CSocketVUZ::Send(unsigned short wMainCmdID, unsigned short wSubCmdID, void* pData,
                      unsigned short wDataSize) {
  if (m_pSocket) m_pSocket->Send(wMainCmdID, wSubCmdID, static_cast<const char*>(pData), wDataSize);
}

NetworkDelegate* CSocketVUZ::SetHandler(NetworkDelegate* pHandler) {
  m_pHandler = pHandler;
  return pHandler;
}

void CSocketVUZ::ForgetHandler(const NetworkDelegate* pHandler) {
  if (m_pHandler == pHandler) m_pHandler = nullptr;
}

// ---- Free functions ------------------------------------------------------------------------

int TCPSocketConnect(const char* pszServer, int nPort) {
  return g_SocketVUZ.Connect(pszServer, nPort);
}

int TCPSocketConnect(unsigned long dwServerIP, int nPort) {
  return g_SocketVUZ.Connect(dwServerIP, nPort);
}

void TCPSocketSendData(unsigned short wMainCmdID, unsigned short wSubCmdID, void* pData,
                       unsigned short wDataSize) {
  g_SocketVUZ.Send(wMainCmdID, wSubCmdID, pData, wDataSize);
}

int TCPSocketClose() { return g_SocketVUZ.Disconnect(); }

bool TCPSocketIsConnected() { return g_SocketVUZ.IsConnected(); }

NetworkDelegate* TCPSocketsetHandler(NetworkDelegate* pHandler) {
  return g_SocketVUZ.SetHandler(pHandler);
}

void TCPSocketkillHandler() { g_SocketVUZ.KillHandler(); }
