// The program's connection to its servers: a non-blocking TCP stream of ciphered frames,
// pumped once per engine frame on the main thread, reporting to one NetworkDelegate.
//
// Events (every one with socket id 0xFFFF):
//   OnEventTCPSocketLink(0xFFFF, 0)           the connection attempt has started (from Connect)
//   OnEventTCPSocketRead(0xFFFF, main, sub..)  a frame arrived
//   OnEventTCPSocketRead(0xFFFF, 0xFFFF, reason, info text, 0)   a status event:
//     0 socket cannot be created, 1 connect failed at once, 2 read failed (or the stream is
//     not a frame stream), 3 write failed (also: more bytes queued than the send queue
//     limit allows), 4 peer closed. The event comes before the channel closes itself.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "net/ChannelCodec.h"

// ---- Events -----------------------------------------------------------------------------

// What the channel reports to. Every screen layer carries it; the defaults do nothing.
class NetworkDelegate {
 public:
  // The connection attempt has been started.
  virtual bool OnEventTCPSocketLink(unsigned short wSocketID, int nErrorCode) {
    (void)wSocketID;
    (void)nErrorCode;
    return true;
  }
  // The connection is to be regarded as closed (raised by the socket facade, not the channel).
  virtual bool OnEventTCPSocketShut(unsigned short wSocketID, unsigned char cbShutReason) {
    (void)wSocketID;
    (void)cbShutReason;
    return true;
  }
  // A frame arrived (pData holds wDataSize bytes followed by a zero byte), or a status
  // event under main 0xFFFF.
  virtual bool OnEventTCPSocketRead(unsigned short wSocketID, unsigned short wMainCmdID,
                                    unsigned short wSubCmdID, void* pData,
                                    unsigned short wDataSize) {
    (void)wSocketID;
    (void)wMainCmdID;
    (void)wSubCmdID;
    (void)pData;
    (void)wDataSize;
    return true;
  }
  virtual ~NetworkDelegate() = default;
};

class ClientSocket;

// Runs channel pumps on a per-frame schedule. The engine adapter implements it; without
// one, whoever owns the channel calls SocketFrameHandler itself while IsPumpScheduled().
class SocketPumpHost {
 public:
  virtual ~SocketPumpHost() = default;
  // From now on call socket.SocketFrameHandler(dt) once per frame.
  virtual void SchedulePump(ClientSocket& socket) = 0;
  // Stop calling it. Must be safe from inside the socket's own SocketFrameHandler.
  virtual void UnschedulePump(ClientSocket& socket) = 0;
};

// Milliseconds from the time of day: seconds * 1000 + microseconds / 1000, wrapping at 2^32.
std::uint32_t GetTickCount();

// ---- The channel ------------------------------------------------------------------------

// The area one outgoing frame is built and encoded in (room for the pad and the key).
struct CMD_SendData {
  std::int32_t nRemain;                       // bytes of the encoded frame
  std::int32_t nSent;                         // bytes already handed to the socket
  std::uint8_t cbFrame[net::kSendBlockSize];  // the encoded frame (room for pad and key)
};

namespace net {
// Bytes of encoded frames a connection may hold unwritten: a server that stops reading
// cannot make the client grow past this (32 frames of the largest size).
inline constexpr std::size_t kDefaultSendQueueLimit = 256 * 1024;
// Status reason of a request that got no answer in time (raised by the services' link,
// never by the channel itself) and its info text.
inline constexpr int kStatusTimeout = 5;
inline constexpr const char* kInfoTimeout = "{['info']='Timeout'}";
}  // namespace net

class ClientSocket {
 public:
  // A closed channel with an empty queue and no delegate. pumpHost (not owned) runs the
  // pump; nullptr leaves the pump to the caller.
  static std::unique_ptr<ClientSocket> create(SocketPumpHost* pumpHost = nullptr);
  ~ClientSocket();
  ClientSocket(const ClientSocket&) = delete;
  ClientSocket& operator=(const ClientSocket&) = delete;

  // ---- Connection ----
  // Opens a connection to an IPv4 address in network byte order. Resets the receive buffer
  // and the cipher state (not the queue), schedules the pump and raises the link event at
  // once, or a status event (reason 0 or 1) when the attempt cannot start.
  void Connect(unsigned long dwServerIP, int nPort);
  // Resolves the name with NameResolve, then connects.
  void Connect(const char* pszServer, int nPort);
  // Dotted-decimal text or host name to an IPv4 address in network byte order; the
  // all-ones address when neither works.
  static unsigned long NameResolve(const char* pszServer);
  // Stops the pump, closes the socket and frees every queued frame. Raises no event.
  void Disconnect();
  bool IsConnected() const { return m_nSocket != -1; }  // open or still connecting

  // ---- Sending ----
  // Builds, encodes and queues one frame; the pump writes it. Never touches the socket.
  // False (and a log line, nothing queued) when the frame would exceed 8192 bytes or the
  // payload is missing. A frame that would take the bytes queued past the send queue limit
  // is not queued either: false, and an open connection fails with status event 3.
  bool Send(int wMainCmdID, int wSubCmdID, const char* pData, int wDataSize);

  // The bytes of encoded frames this channel may hold unwritten; 0 (the start) follows the
  // process-wide limit.
  void SetSendQueueLimit(std::size_t nBytes) { m_nSendQueueLimit = nBytes; }
  std::size_t GetSendQueueLimit() const;
  // The limit of every channel that sets none (kDefaultSendQueueLimit; 0 restores it).
  static void SetDefaultSendQueueLimit(std::size_t nBytes);

  // ---- Pump ----
  // One run: wait at most 50 ms for the socket, read once, take at most one frame, write
  // at most once. dt is ignored.
  void SocketFrameHandler(float dt);
  bool IsPumpScheduled() const { return m_bPumpScheduled; }

  // The receive side on its own, as the pump drives it (also the fuzzing entry):
  // PushStream appends stream bytes behind those held, at most the free room, and returns
  // how many it took; ProcessFrame takes at most one frame (pump step 3) and returns true
  // when it took one.
  int PushStream(const void* pData, int nLength);
  bool ProcessFrame();

  void SetDelegate(NetworkDelegate* pDelegate) { m_pDelegate = pDelegate; }
  NetworkDelegate* GetDelegate() const { return m_pDelegate; }

  // ---- Cipher ----
  // Encodes the frame of wFrameSize bytes at pcbFrame in place (the command at offset 4,
  // the payload at 8) and returns its size on the wire: 4 more for the first frame since
  // the connect, which carries the starting key at offset 8. The area must hold
  // wBufferSize >= wFrameSize + 7 bytes; returns 0 (nothing changed) otherwise.
  unsigned short EncryptBuffer(unsigned char* pcbFrame, unsigned short wFrameSize,
                               unsigned short wBufferSize);
  // Decodes a received frame in place (needs up to 3 bytes of room behind it); returns
  // wFrameSize when the check sum holds, else 0. The state advances over the frame either way.
  unsigned short CrevasseBuffer(unsigned char* pcbFrame, unsigned short wFrameSize);
  static unsigned short SeedRandMap(unsigned short wSeed) { return net::SeedRandMap(wSeed); }
  unsigned char MapSendByte(unsigned char cbData) { return net::MapSend(cbData, m_cbSendCursor); }
  unsigned char MapRecvByte(unsigned char cbData) { return net::MapRecv(cbData, m_cbRecvCursor); }

  // ---- Inspection (tests, the probe) ----
  int GetRecvLength() const { return m_nRecvLength; }
  std::size_t GetQueuedFrames() const { return m_SendFrames.size(); }
  std::size_t GetQueuedBytes() const { return m_SendBytes.size() - m_nSendHead; }
  std::uint32_t GetSentFrames() const { return m_dwSentFrames; }
  std::uint32_t GetSendKey() const { return m_dwSendKey; }
  std::uint32_t GetRecvKey() const { return m_dwRecvKey; }
  std::uint8_t GetSendCursor() const { return m_cbSendCursor; }
  std::uint8_t GetRecvCursor() const { return m_cbRecvCursor; }

 private:
  explicit ClientSocket(SocketPumpHost* pumpHost);

  // Reports a channel event to the delegate (main and sub cut to 16 bits).
  void OnSocketEvent(int nMain, int nSub, const char* pData, unsigned short wDataSize);
  // Raises status event `reason` with its info text.
  void RaiseStatus(int nReason, const char* pszInfo);
  // Raises status event `reason`, then closes the connection it concerns (unless the
  // handler already replaced or closed it from inside the event).
  void FailConnection(int nReason, const char* pszInfo);
  // The one way out of a stream that is not a frame stream: a log line, the held bytes
  // dropped, then status event 2 and the close when a connection is open.
  void OnProtocolError(const net::FrameReadResult& read);
  void ResetChannelState();
  void ReadOnce();   // pump step 2 (returns early on EINTR/EAGAIN via m_bRunDone)
  void WriteOnce();  // pump step 4
  void SchedulePump();
  void UnschedulePump();

  int m_nSocket = -1;
  int m_nRecvLength = 0;
  std::unique_ptr<std::uint8_t[]> m_pRecvBuffer;  // kRecvBufferSize: 8192 of stream + slack
  // The send queue: the encoded frames back to back from m_nSendHead on (only their wire
  // bytes, so a queue of small frames stays small), and each queued frame's size, oldest
  // first; the front frame's first m_nFrontSent bytes are written.
  std::vector<std::uint8_t> m_SendBytes;
  std::size_t m_nSendHead = 0;
  std::deque<std::uint16_t> m_SendFrames;
  std::size_t m_nFrontSent = 0;
  std::size_t m_nSendQueueLimit = 0;
  std::unique_ptr<CMD_SendData> m_pSendBlock;  // where Send builds a frame
  std::uint8_t m_cbSendCursor = 0;
  std::uint8_t m_cbRecvCursor = 0;
  std::uint32_t m_dwSendKey = net::kConnectKey;
  std::uint32_t m_dwRecvKey = net::kConnectKey;
  std::uint32_t m_dwSentFrames = 0;
  NetworkDelegate* m_pDelegate = nullptr;

  SocketPumpHost* m_pPumpHost = nullptr;
  bool m_bPumpScheduled = false;
  bool m_bRunDone = false;           // set by ReadOnce when the run must end at once
  std::uint32_t m_dwConnection = 0;  // counts Connect calls: tells a replaced connection apart
};
