#include "net/facade/SocketVUZ.h"

#include "texts/BuiltinTexts.h"
#include "net/engine/EngineSocketPump.h"
#include "shell/MyMessageBox.h"
#include "shell/TextEncoding.h"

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
  m_pSocket->SetDelegate(nullptr);
  m_pSocket.reset();
}

const char* CSocketVUZ::TipTextOf(unsigned short wReason) {
  switch (wReason) {
    case 0:  // the socket cannot be created
    case 1:  // the connect failed at once
    case 4:  // the peer closed
      return txt::NET_TIP_NO_NETWORK;
    case 2:  // read error
    case 3:  // write error
      return txt::NET_TIP_NETWORK_DELAY;
    default: return nullptr;
  }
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
                                      unsigned short wSubCmdID, void* pData, unsigned short wDataSize) {
  // 1. A status event of the channel: the player sees the tip first.
  if (wMainCmdID == kStatusMain && wSubCmdID <= kLastTipReason) ShowTip(TipTextOf(wSubCmdID));
  // 2. Whatever the command, the current screen gets the event unchanged.
  if (m_pHandler != nullptr) m_pHandler->OnEventTCPSocketRead(wSocketID, wMainCmdID, wSubCmdID, pData, wDataSize);
  return true;
}

void CSocketVUZ::ShowTip(std::string strText) {
  // 1. The box, two buttons, with the text as it is shown.
  if (GBKToUTF8(strText, "gb18030", "utf-8") != 0) {
    engine::log("CSocketVUZ: the tip text cannot be converted, shown without it");
    strText.clear();
  }
  engine::Director* director = engine::Director::get();
  engine::Scene* scene = director != nullptr ? director->getRunningScene() : nullptr;
  if (scene == nullptr) {
    engine::log("CSocketVUZ: no running scene, network tip not shown");
    return;
  }
  engine::RefPtr<MyMessageBox> box = MyMessageBox::create();
  box->Parameter(MyMessageBox::kTypeOkCancel, std::move(strText), this,
                 engine::callfuncSelector(&CSocketVUZ::OnMsgOK), engine::callfuncSelector(&CSocketVUZ::OnMsgNO));
  // 2. On the running scene itself, so that it outlives the screen's own clean-up.
  scene->addChild(box, kTipZOrder, kTipTag);
  // 3. Screens that route the remote's keys themselves answer the tip from now on.
  MyMessageBox::GlobleShow(2);
}

void CSocketVUZ::DeliverShut() {
  if (m_pHandler != nullptr) m_pHandler->OnEventTCPSocketShut(0, 0);
}

void CSocketVUZ::OnMsgOK() { DeliverShut(); }

void CSocketVUZ::OnMsgNO() { DeliverShut(); }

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

void CSocketVUZ::Send(unsigned short wMainCmdID, unsigned short wSubCmdID, void* pData, unsigned short wDataSize) {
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

int TCPSocketConnect(const char* pszServer, int nPort) { return g_SocketVUZ.Connect(pszServer, nPort); }

int TCPSocketConnect(unsigned long dwServerIP, int nPort) { return g_SocketVUZ.Connect(dwServerIP, nPort); }

void TCPSocketSendData(unsigned short wMainCmdID, unsigned short wSubCmdID, void* pData, unsigned short wDataSize) {
  g_SocketVUZ.Send(wMainCmdID, wSubCmdID, pData, wDataSize);
}

int TCPSocketClose() { return g_SocketVUZ.Disconnect(); }

bool TCPSocketIsConnected() { return g_SocketVUZ.IsConnected(); }

NetworkDelegate* TCPSocketsetHandler(NetworkDelegate* pHandler) { return g_SocketVUZ.SetHandler(pHandler); }

void TCPSocketkillHandler() { g_SocketVUZ.KillHandler(); }
