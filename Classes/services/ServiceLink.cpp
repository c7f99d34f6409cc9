/*
 * Carries short requests to a server and gives up on those that stay unanswered. A screen connects
 * with itself as handler and then sends; Send starts a per-frame check that ends with Close, a new
 * connection, a lost handler or the timeout. CChannelServiceLink does this over a socket of its
 * own and passes the socket's events on to the current handler. The handler is a plain pointer, so
 * a screen must call KillHandler before it goes away.
 */
#include "services/ServiceLink.h"

#include <cstdio>

#include "net/engine/EngineSocketPump.h"
#include "shell/DeploymentConfig.h"
#include "shell/MyMessageBox.h"
#include "shell/TextEncoding.h"
#include "texts/BuiltinTexts.h"
#if DDZ_HAVE_SOCKET_FACADE
#include "services/FacadeServiceLink.h"
#endif

namespace {

// Shared by all links: true counts the wait in frame time, false in real time.
bool g_bWaitsInFrameTime = false;

// Null means the built-in link; see SetServiceLink.
IServiceLink* g_pServiceLink = nullptr;

constexpr const char* kWaitKey = "ServiceLink.wait";

}  // namespace

IServiceLink& GetServiceLink() {
#if DDZ_HAVE_SOCKET_FACADE
  // Built on the first call and kept until the program ends, even while a replacement set by
  // SetServiceLink is in use.
  static CFacadeServiceLink s_DefaultLink;
#else
  static CChannelServiceLink s_DefaultLink;
#endif
  return g_pServiceLink ? *g_pServiceLink : s_DefaultLink;
}

// The link is not owned here: it must outlive its use, and null brings the built-in one back.
void SetServiceLink(IServiceLink* link) { g_pServiceLink = link; }

void ApplySendQueueLimit() {
  ClientSocket::SetDefaultSendQueueLimit(GetDeploymentConfig().dwSendQueueLimit);
}

// ---- The wait for an answer ------------------------------------------------------------------

IServiceLink::IServiceLink() : m_Anchor(new engine::Object()) {}

// The scheduled function captures this, so it must be taken off the schedule before the object is
// gone.
IServiceLink::~IServiceLink() { StopWaiting(); }

bool IServiceLink::Send(uint16_t wMainCmdID, uint16_t wSubCmdID, const void* pData,
                        uint16_t wDataSize) {
  // A frame that could not be sent starts no wait, and the caller learns of it from the false.
  if (!SendFrame(wMainCmdID, wSubCmdID, pData, wDataSize)) return false;
  StartWaiting();
  return true;
}

void IServiceLink::StartWaiting() {
  // The time counts from the latest request on the connection.
  m_tSent = std::chrono::steady_clock::now();
  m_fWaitedFrames = 0;
  m_fTimeout = static_cast<float>(GetDeploymentConfig().dwRequestTimeout);
  // Remembered so that OnWaitTick notices when the connection has passed to another screen.
  m_pWaitHandler = CurrentHandler();
  // A second request while waiting only restarts the time set above; the schedule entry is already
  // there.
  if (m_bWaiting) return;
  engine::Director* director = engine::Director::get();
  if (director == nullptr) return;  // no clock: nothing runs that could wait
  m_bWaiting = true;
  m_pWaitDirector = director;
  // The interval 0 makes the check run every frame. The anchor object serves as the key under
  // which StopWaiting finds the entry again.
  director->scheduler().schedule(
      m_Anchor.get(), [this](float dt) { OnWaitTick(dt); }, kWaitKey, 0.0f,
      engine::Scheduler::kRepeatForever, 0.0f, false);
}

void IServiceLink::StopWaiting() {
  if (!m_bWaiting) return;
  m_bWaiting = false;
  // A Director that went away took its schedule entries with it.
  if (m_pWaitDirector != nullptr && engine::Director::get() == m_pWaitDirector)
    m_pWaitDirector->scheduler().unschedule(m_Anchor.get(), kWaitKey);
  m_pWaitDirector = nullptr;
}

void IServiceLink::CountWaitsInFrameTime(bool bFrameTime) { g_bWaitsInFrameTime = bFrameTime; }

void IServiceLink::OnWaitTick(float dt) {
  if (!IsConnected() || CurrentHandler() != m_pWaitHandler) {
    // The channel closed the connection itself (its status event and tip came first), or
    // another screen took the connection over (a room connects through the same facade).
    StopWaiting();
    return;
  }
  // Both times are kept. Frame time adds up the dt of the ticks, while real time also runs on
  // through a stretch without frames.
  m_fWaitedFrames += dt;
  const std::chrono::duration<float> real = std::chrono::steady_clock::now() - m_tSent;
  if ((g_bWaitsInFrameTime ? m_fWaitedFrames : real.count()) >= m_fTimeout) OnTimeout();
}

void IServiceLink::OnTimeout() {
  engine::log("ServiceLink: no answer in %.0f s, the request gives up", m_fTimeout);
  // The wait ends before anything is delivered, so a handler that sends a new request from its
  // status event starts a fresh wait.
  StopWaiting();
  NetworkDelegate* handler = CurrentHandler();
  Close();
  // The screen takes its waiting layer down on the status event; a loading layer of its
  // own goes in any case.
  DeliverStatus(net::kStatusTimeout, net::kInfoTimeout);
  if (auto* screen = dynamic_cast<engine::Node*>(handler);
      screen != nullptr && handler == CurrentHandler()) {
    screen->removeChildByTag(CLayerLoading::kTag);
  }
  engine::Director* director = engine::Director::get();
  engine::Scene* scene = director ? director->getRunningScene() : nullptr;
  // The tag keeps a second timeout from stacking another box on one that is still open.
  if (scene == nullptr || scene->getChildByTag(kTagTimeoutBox) != nullptr) return;
  engine::RefPtr<MyMessageBox> box = MyMessageBox::create();
  box->Parameter(MyMessageBox::kTypeOk, GbToDisplay(txt::REQUEST_TIMEOUT), nullptr, nullptr,
                 nullptr);
  scene->addChild(box, kTimeoutBoxZOrder, kTagTimeoutBox);
}

// ---- A channel of its own ---------------------------------------------------------------------

CChannelServiceLink::CChannelServiceLink(std::string host, int port)
    : m_strHost(std::move(host)), m_nPort(port), m_pPump(std::make_unique<EngineSocketPump>()) {
  m_pSocket = ClientSocket::create(m_pPump.get());
  m_pSocket->SetDelegate(this);
}

CChannelServiceLink::~CChannelServiceLink() {
  StopWaiting();
  // Cleared first, so that an event raised by the disconnect finds no handler to call.
  m_pHandler = nullptr;
  m_pSocket->Disconnect();
}

void CChannelServiceLink::ConnectLogon(NetworkDelegate* handler) {
  StopWaiting();
  // The old connection goes before the new handler is set, so that its last events cannot reach
  // the new screen.
  if (m_pSocket->IsConnected()) m_pSocket->Disconnect();
  ApplySendQueueLimit();
  m_pHandler = handler;
  // A host given to the constructor wins; otherwise the configured logon host is read anew for
  // each connection.
  const std::string host = m_strHost.empty() ? GetDeploymentConfig().szLogonHost1 : m_strHost;
  m_pSocket->Connect(host.c_str(), m_nPort);
}

void CChannelServiceLink::ConnectServer(NetworkDelegate* handler, uint32_t dwServerAddr,
                                        int nPort) {
  StopWaiting();
  if (m_pSocket->IsConnected()) m_pSocket->Disconnect();
  ApplySendQueueLimit();
  m_pHandler = handler;
  m_pSocket->Connect(dwServerAddr, nPort);
}

bool CChannelServiceLink::SendFrame(uint16_t wMainCmdID, uint16_t wSubCmdID, const void* pData,
                                    uint16_t wDataSize) {
  return m_pSocket->Send(wMainCmdID, wSubCmdID, static_cast<const char*>(pData), wDataSize);
}

// The handler stays set: OnTimeout closes first and still delivers its status afterwards.
void CChannelServiceLink::Close() {
  StopWaiting();
  m_pSocket->Disconnect();
}

bool CChannelServiceLink::IsConnected() const { return m_pSocket->IsConnected(); }

void CChannelServiceLink::KillHandler(NetworkDelegate* handler) {
  // A screen that leaves late must not cut off the one that has since taken the link over.
  if (m_pHandler != handler) return;
  m_pHandler = nullptr;
  StopWaiting();
}

void CChannelServiceLink::DeliverStatus(unsigned short wReason, const char* pszInfo) {
  // The read event takes a non-const pointer, so the text is copied, cut to 63 characters if need
  // be. The size passed is 0, so a reader has to go by the terminator.
  char text[64];
  std::snprintf(text, sizeof text, "%s", pszInfo);
  OnEventTCPSocketRead(0xFFFF, 0xFFFF, wReason, text, 0);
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
  // After KillHandler there is no handler, and what still arrives is dropped here.
  if (m_pHandler)
    m_pHandler->OnEventTCPSocketRead(wSocketID, wMainCmdID, wSubCmdID, pData, wDataSize);
  return true;
}
