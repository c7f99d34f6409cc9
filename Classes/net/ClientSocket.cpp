#include "net/ClientSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "net/NetLog.h"

using net::NetLog;

namespace {

constexpr unsigned short kChannelSocketID = 0xFFFF;
constexpr int kReadyWaitMs = 50;

// Status reasons (sub command under main 0xFFFF) and their info texts.
constexpr int kReasonCreate = 0;
constexpr int kReasonConnect = 1;
constexpr int kReasonRecv = 2;
constexpr int kReasonSend = 3;
constexpr int kReasonClosed = 4;
constexpr const char* kInfoCreate = "{['info']='Cannot create socket'}";
constexpr const char* kInfoConnect = "{['info']='Cannot connect to server'}";
constexpr const char* kInfoRecv = "{['info']='Recv Error'}";
constexpr const char* kInfoSend = "{['info']='Send Error'}";
constexpr const char* kInfoClosed = "{['info']='Disconnect'}";

bool IsRetryable(int err) { return err == EINTR || err == EAGAIN || err == EWOULDBLOCK; }

std::size_t g_nDefaultSendQueueLimit = net::kDefaultSendQueueLimit;

}  // namespace

std::uint32_t GetTickCount() {
  timeval tv{};
  gettimeofday(&tv, nullptr);
  return static_cast<std::uint32_t>(tv.tv_sec) * 1000u +
         static_cast<std::uint32_t>(tv.tv_usec / 1000);
}

std::unique_ptr<ClientSocket> ClientSocket::create(SocketPumpHost* pumpHost) {
  return std::unique_ptr<ClientSocket>(new ClientSocket(pumpHost));
}

ClientSocket::ClientSocket(SocketPumpHost* pumpHost)
    : m_pRecvBuffer(new std::uint8_t[net::kRecvBufferSize]()),
      m_pSendBlock(std::make_unique<CMD_SendData>()),
      m_pPumpHost(pumpHost) {}

std::size_t ClientSocket::GetSendQueueLimit() const {
  return m_nSendQueueLimit != 0 ? m_nSendQueueLimit : g_nDefaultSendQueueLimit;
}

void ClientSocket::SetDefaultSendQueueLimit(std::size_t nBytes) {
  g_nDefaultSendQueueLimit = nBytes != 0 ? nBytes : net::kDefaultSendQueueLimit;
}

ClientSocket::~ClientSocket() { Disconnect(); }

// ---- Connection -------------------------------------------------------------------------

void ClientSocket::ResetChannelState() {
  m_nRecvLength = 0;
  m_dwSentFrames = 0;
  m_cbSendCursor = 0;
  m_cbRecvCursor = 0;
  m_dwSendKey = net::kConnectKey;
  m_dwRecvKey = net::kConnectKey;
}

void ClientSocket::Connect(unsigned long dwServerIP, int nPort) {
  // An open descriptor would be lost otherwise; callers are meant to close first.
  if (m_nSocket != -1) {
    NetLog("ClientSocket: connect while open, closing the previous connection");
    close(m_nSocket);
    m_nSocket = -1;
  }
  ++m_dwConnection;

  // Step 1. Reset the state of the stream and the cipher.
  ResetChannelState();

  // Step 2. Create the stream socket.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) {
    NetLog("ClientSocket: cannot create a socket: %s", std::strerror(errno));
    UnschedulePump();  // still scheduled when a previous connection was replaced
    RaiseStatus(kReasonCreate, kInfoCreate);
    return;
  }
  m_nSocket = fd;

  // Step 3. The address record.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(nPort));
  addr.sin_addr.s_addr = static_cast<in_addr_t>(dwServerIP);

  // Step 4. The pump runs every frame from now on.
  SchedulePump();

  // Step 5. Non-blocking, then start the connect.
  int flags = fcntl(fd, F_GETFL, 0);
  fcntl(fd, F_SETFL, (flags < 0 ? 0 : flags) | O_NONBLOCK);
  int rc = connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);

  // Step 6. A connect that fails at once.
  if (rc != 0 && errno != EINPROGRESS) {
    NetLog("ClientSocket: connect to port %d failed: %s", nPort, std::strerror(errno));
    FailConnection(kReasonConnect, kInfoConnect);
    return;
  }

  // Step 7. The attempt has started.
  if (m_pDelegate != nullptr) m_pDelegate->OnEventTCPSocketLink(kChannelSocketID, 0);
}

void ClientSocket::Connect(const char* pszServer, int nPort) {
  Connect(NameResolve(pszServer), nPort);
}

unsigned long ClientSocket::NameResolve(const char* pszServer) {
  if (pszServer == nullptr) return INADDR_NONE;
  in_addr direct{};
  if (inet_pton(AF_INET, pszServer, &direct) == 1) return direct.s_addr;

  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  unsigned long result = INADDR_NONE;
  if (getaddrinfo(pszServer, nullptr, &hints, &found) == 0 && found != nullptr) {
    result = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
  }
  if (found != nullptr) freeaddrinfo(found);
  return result;
}

void ClientSocket::Disconnect() {
  UnschedulePump();
  if (m_nSocket != -1) {
    close(m_nSocket);
    m_nSocket = -1;
  }
  m_SendBytes.clear();
  m_SendBytes.shrink_to_fit();
  m_nSendHead = 0;
  m_SendFrames.clear();
  m_nFrontSent = 0;
}

void ClientSocket::RaiseStatus(int nReason, const char* pszInfo) {
  // The delegate gets a writable copy of the literal info text.
  char text[64];
  std::snprintf(text, sizeof text, "%s", pszInfo);
  OnSocketEvent(-1, nReason, text, 0);
}

void ClientSocket::FailConnection(int nReason, const char* pszInfo) {
  std::uint32_t connection = m_dwConnection;
  RaiseStatus(nReason, pszInfo);
  // A handler that reconnected from inside the event keeps its new connection.
  if (connection == m_dwConnection) Disconnect();
}

void ClientSocket::SchedulePump() {
  if (m_bPumpScheduled) return;
  m_bPumpScheduled = true;
  if (m_pPumpHost != nullptr) m_pPumpHost->SchedulePump(*this);
}

void ClientSocket::UnschedulePump() {
  if (!m_bPumpScheduled) return;
  m_bPumpScheduled = false;
  if (m_pPumpHost != nullptr) m_pPumpHost->UnschedulePump(*this);
}

// ---- Events -----------------------------------------------------------------------------

void ClientSocket::OnSocketEvent(int nMain, int nSub, const char* pData, unsigned short wDataSize) {
  if (m_pDelegate == nullptr) return;
  m_pDelegate->OnEventTCPSocketRead(kChannelSocketID, static_cast<unsigned short>(nMain),
                                    static_cast<unsigned short>(nSub), const_cast<char*>(pData),
                                    wDataSize);
}

// ---- Sending ----------------------------------------------------------------------------

bool ClientSocket::Send(int wMainCmdID, int wSubCmdID, const char* pData, int wDataSize) {
  if (wDataSize < 0 || wDataSize > net::kMaxPayloadSize || (wDataSize > 0 && pData == nullptr)) {
    NetLog("ClientSocket: frame %d/%d with a payload of %d bytes refused (at most %d)", wMainCmdID,
           wSubCmdID, wDataSize, net::kMaxPayloadSize);
    return false;
  }
  // Step 1. A zeroed block.
  CMD_SendData* block = m_pSendBlock.get();
  std::memset(block, 0, sizeof(CMD_SendData));
  // Step 2. Command and payload.
  net::StoreLE16(block->cbFrame + 4, static_cast<std::uint16_t>(wMainCmdID));
  net::StoreLE16(block->cbFrame + 6, static_cast<std::uint16_t>(wSubCmdID));
  if (wDataSize > 0) std::memcpy(block->cbFrame + 8, pData, static_cast<std::size_t>(wDataSize));
  // Step 3. Encode.
  block->nRemain = EncryptBuffer(block->cbFrame, static_cast<unsigned short>(wDataSize + 8),
                                 static_cast<unsigned short>(sizeof block->cbFrame));
  if (block->nRemain <= 0) return false;
  // Step 4. Queue the frame's bytes, unless a peer that stops reading would make the queue
  // grow without end: then the connection is given up as a failed write. The frame was
  // encoded, so the cipher state has moved on; the connection it belongs to is closed.
  const std::size_t size = static_cast<std::size_t>(block->nRemain);
  if (GetQueuedBytes() + size > GetSendQueueLimit()) {
    NetLog("ClientSocket: %zu bytes queued, frame %d/%d of %zu bytes is past the limit of %zu",
           GetQueuedBytes(), wMainCmdID, wSubCmdID, size, GetSendQueueLimit());
    if (m_nSocket != -1) FailConnection(kReasonSend, kInfoSend);
    return false;
  }
  if (m_nSendHead > 0 && m_nSendHead >= m_SendBytes.size() / 2) {
    // Written bytes are dropped once they are at least half of what is held.
    m_SendBytes.erase(m_SendBytes.begin(),
                      m_SendBytes.begin() + static_cast<std::ptrdiff_t>(m_nSendHead));
    m_nSendHead = 0;
  }
  m_SendBytes.insert(m_SendBytes.end(), block->cbFrame, block->cbFrame + size);
  m_SendFrames.push_back(static_cast<std::uint16_t>(size));
  return true;
}

unsigned short ClientSocket::EncryptBuffer(unsigned char* pcbFrame, unsigned short wFrameSize,
                                           unsigned short wBufferSize) {
  const int size = wFrameSize;
  const int pad = net::PadOf(size);
  const bool first = m_dwSentFrames == 0;
  if (size < net::kMinFrameSize || size + (first ? net::kKeyFieldSize : pad) > wBufferSize) {
    NetLog("ClientSocket: frame of %d bytes does not fit an area of %d", size, wBufferSize);
    return 0;
  }

  // Step 4 (taken first: it does not depend on the frame). The first frame's key comes
  // from the clock and starts both directions.
  if (first) {
    std::uint32_t t1 = GetTickCount();
    std::uint32_t t2 = GetTickCount();
    m_dwSendKey = net::StartKey(static_cast<std::uint16_t>(t1 * t2));
    m_dwRecvKey = m_dwSendKey;
  }
  const std::uint32_t startKey = m_dwSendKey;
  // Steps 1, 2 and 5. Zero pad to whole words, substitute offsets 4.. summing the plain
  // bytes, XOR the words (each next key made from the scrambled word).
  std::uint32_t key = m_dwSendKey;
  std::uint8_t sum = net::EncodeBody(pcbFrame, size, m_cbSendCursor, key);
  // Step 3. The head.
  pcbFrame[1] = static_cast<std::uint8_t>(0 - sum);
  net::StoreLE16(pcbFrame + 2, static_cast<std::uint16_t>(size));
  pcbFrame[0] = net::kFrameTag;
  // Step 6. The first frame carries its starting key in the clear at offset 8.
  int wireSize = size;
  if (first) {
    std::memmove(pcbFrame + 8 + net::kKeyFieldSize, pcbFrame + 8,
                 static_cast<std::size_t>(size - 8));
    net::StoreLE32(pcbFrame + 8, startKey);
    wireSize += net::kKeyFieldSize;
    net::StoreLE16(pcbFrame + 2, static_cast<std::uint16_t>(wireSize));
  }
  // Step 7. Count the frame and keep the running key.
  ++m_dwSentFrames;
  m_dwSendKey = key;
  return static_cast<unsigned short>(wireSize);
}

unsigned short ClientSocket::CrevasseBuffer(unsigned char* pcbFrame, unsigned short wFrameSize) {
  if (wFrameSize < net::kMinFrameSize) return 0;
  // Steps 1-3. Restore the pad from the key, undo the word XOR and the substitution,
  // summing from the check sum.
  std::uint8_t sum = static_cast<std::uint8_t>(
      pcbFrame[1] + net::DecodeBody(pcbFrame, wFrameSize, m_cbRecvCursor, m_dwRecvKey));
  // Step 4.
  return sum == 0 ? wFrameSize : 0;
}

// ---- Pump -------------------------------------------------------------------------------

void ClientSocket::SocketFrameHandler(float dt) {
  (void)dt;
  if (m_nSocket == -1) return;
  m_bRunDone = false;

  // Step 1. Wait at most 50 ms for the socket to become readable or writable.
  pollfd pfd{};
  pfd.fd = m_nSocket;
  pfd.events = POLLIN | POLLOUT;
  int ready = poll(&pfd, 1, kReadyWaitMs);
  bool readable = ready > 0 && (pfd.revents & (POLLIN | POLLERR | POLLHUP)) != 0;

  // Step 2. One read.
  if (readable) {
    ReadOnce();
    if (m_bRunDone) return;
  }

  // Step 3. At most one frame.
  ProcessFrame();

  // Step 4. At most one write (not after the connection was closed in this run).
  if (m_nSocket != -1 && !m_SendFrames.empty()) WriteOnce();
}

void ClientSocket::ReadOnce() {
  if (m_nRecvLength < 0) m_nRecvLength = 0;
  int room = net::kMaxFrameSize - m_nRecvLength;
  if (room <= 0) return;  // a full buffer always holds a whole frame; take it first
  ssize_t n =
      recv(m_nSocket, m_pRecvBuffer.get() + m_nRecvLength, static_cast<std::size_t>(room), 0);
  if (n < 0) {
    if (IsRetryable(errno)) {
      m_bRunDone = true;
      return;
    }
    NetLog("ClientSocket: read failed: %s", std::strerror(errno));
    FailConnection(kReasonRecv, kInfoRecv);
  } else if (n == 0) {
    FailConnection(kReasonClosed, kInfoClosed);
  } else {
    m_nRecvLength += static_cast<int>(n);
  }
}

void ClientSocket::WriteOnce() {
  // The rest of the front frame, as one write.
  const std::size_t remain = m_SendFrames.front() - m_nFrontSent;
  ssize_t n = send(m_nSocket, m_SendBytes.data() + m_nSendHead, remain, MSG_NOSIGNAL);
  if (n < 0) {
    if (IsRetryable(errno)) return;
    NetLog("ClientSocket: write failed: %s", std::strerror(errno));
    FailConnection(kReasonSend, kInfoSend);
    return;
  }
  m_nSendHead += static_cast<std::size_t>(n);
  m_nFrontSent += static_cast<std::size_t>(n);
  if (m_nFrontSent >= m_SendFrames.front()) {
    m_SendFrames.pop_front();
    m_nFrontSent = 0;
  }
  if (m_SendFrames.empty()) {
    m_SendBytes.clear();
    m_nSendHead = 0;
  }
}

int ClientSocket::PushStream(const void* pData, int nLength) {
  if (m_nRecvLength < 0) m_nRecvLength = 0;
  int room = net::kMaxFrameSize - m_nRecvLength;
  int n = nLength < room ? nLength : room;
  if (n <= 0 || pData == nullptr) return 0;
  std::memcpy(m_pRecvBuffer.get() + m_nRecvLength, pData, static_cast<std::size_t>(n));
  m_nRecvLength += n;
  return n;
}

bool ClientSocket::ProcessFrame() {
  std::uint8_t* buffer = m_pRecvBuffer.get();
  const int held = m_nRecvLength;
  if (held <= 0) return false;

  const net::FrameReadResult read = net::ReadFrame(buffer, static_cast<std::size_t>(held));
  if (read.outcome == net::FrameRead::kProtocolError) {
    OnProtocolError(read);
    return false;
  }
  if (read.outcome == net::FrameRead::kNeedMore) return false;
  const int size = read.size;

  // Step 3.1. Leave a gap behind the frame for the decoding pad and the terminating zero.
  const int gap = 4 - size % 4;
  const int after = held - size;
  if (after > 0) std::memmove(buffer + size + gap, buffer + size, static_cast<std::size_t>(after));

  // Steps 3.2-3.4. Decode, then answer, drop or deliver.
  if (CrevasseBuffer(buffer, static_cast<unsigned short>(size)) != 0) {
    std::uint16_t main = net::LoadLE16(buffer + 4);
    std::uint16_t sub = net::LoadLE16(buffer + 6);
    if (main == 0) {
      if (sub == 1) Send(0, 1, reinterpret_cast<const char*>(buffer + 8), size - 8);
    } else {
      buffer[size] = 0;
      OnSocketEvent(main, sub, reinterpret_cast<const char*>(buffer + 8),
                    static_cast<unsigned short>(size - 8));
    }
  }

  // Step 3.5. Close the gap and drop the frame from the count.
  if (after > 0) std::memmove(buffer, buffer + size + gap, static_cast<std::size_t>(after));
  m_nRecvLength -= size;
  return true;
}

void ClientSocket::OnProtocolError(const net::FrameReadResult& read) {
  // A stream that does not start with a frame head can never be taken: drop it and close.
  net::LogProtocolError("ClientSocket", read, m_pRecvBuffer.get(),
                        static_cast<std::size_t>(m_nRecvLength));
  m_nRecvLength = 0;
  if (m_nSocket != -1) FailConnection(kReasonRecv, kInfoRecv);
}
