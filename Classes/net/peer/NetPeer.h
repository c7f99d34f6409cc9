// The server side of the channel, on IPv4 loopback or any address: a listener, one
// connection's codec (learns the starting key from the client's first frame, decodes the
// client's frames with the running state, encodes frames that the client's CrevasseBuffer
// accepts), and ScriptedPeer, a test-facing peer that runs a script of steps on a thread
// of its own while the test pumps the client on the main thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/ChannelCodec.h"

namespace netpeer {

using Bytes = std::string;  // raw bytes

// One frame as the peer saw it from the client.
struct PeerFrame {
  std::uint16_t main = 0;
  std::uint16_t sub = 0;
  Bytes payload;
  int wireSize = 0;         // bytes on the wire, key field included
  bool carriedKey = false;  // the client's first frame
};

// One frame the peer is to send.
struct OutFrame {
  std::uint16_t main = 0;
  std::uint16_t sub = 0;
  Bytes payload;
};

// ---- Codec of one connection ----------------------------------------------------------

class ServerCodec {
 public:
  enum class Result {
    NeedMore,      // no whole frame held yet
    Frame,         // one frame taken into `out`
    BadChecksum,   // one frame taken and dropped: its check sum failed
    ProtocolError  // the stream is not a frame stream (tag or size): logged once, it stays broken
  };

  // A new connection: nothing held, both directions at the connect key, no key learned.
  void Reset();
  // Appends stream bytes from the client.
  void Push(const void* data, std::size_t size);
  // Takes at most one frame from the held bytes.
  Result Next(PeerFrame& out);
  // Encodes one frame to the client (no key field); advances the state toward the client.
  // Returns an empty string when the payload is over 8184 bytes.
  Bytes Encode(std::uint16_t main, std::uint16_t sub, const Bytes& payload);

  bool KeyLearned() const { return m_bKeyLearned; }
  std::uint32_t StartKey() const { return m_dwStartKey; }
  std::size_t Held() const { return m_Stream.size(); }

 private:
  Bytes m_Stream;
  net::CipherState m_FromClient;
  net::CipherState m_ToClient;
  bool m_bKeyLearned = false;
  std::uint32_t m_dwStartKey = 0;
  bool m_bBroken = false;
};

// ---- Sockets ----------------------------------------------------------------------------

// One accepted connection (blocking calls with time limits).
class PeerConnection {
 public:
  explicit PeerConnection(int fd);
  ~PeerConnection();
  PeerConnection(const PeerConnection&) = delete;
  PeerConnection& operator=(const PeerConnection&) = delete;

  enum class ReadResult { Frame, Timeout, Closed, BadChecksum, ProtocolError };
  // Waits up to timeoutMs for the next frame from the client. A stream that is not a frame
  // stream closes the connection (ProtocolError).
  ReadResult ReadFrame(PeerFrame& out, int timeoutMs);
  // Encodes and writes one frame; writes raw bytes. False when the socket fails.
  bool SendFrame(std::uint16_t main, std::uint16_t sub, const Bytes& payload);
  bool SendFrames(const std::vector<OutFrame>& frames);  // all in one write
  bool SendRaw(const Bytes& bytes);
  // Waits until the client closes its end (bytes still arriving are decoded and dropped).
  bool WaitClosed(int timeoutMs);
  void Close();
  bool IsOpen() const { return m_nSocket != -1; }
  ServerCodec& Codec() { return m_Codec; }

 private:
  bool ReadSome(int timeoutMs, bool& closed);  // false on timeout or error

  int m_nSocket;
  ServerCodec m_Codec;
};

// A listening socket.
class PeerListener {
 public:
  PeerListener() = default;
  ~PeerListener();
  PeerListener(const PeerListener&) = delete;
  PeerListener& operator=(const PeerListener&) = delete;

  // Listens on address:port (port 0 picks a free one). False, with a log line, on failure.
  bool Open(const char* address = "127.0.0.1", std::uint16_t port = 0);
  std::uint16_t Port() const { return m_wPort; }
  // Waits up to timeoutMs for one connection; nullptr on timeout.
  std::unique_ptr<PeerConnection> Accept(int timeoutMs);
  void Close();

 private:
  int m_nSocket = -1;
  std::uint16_t m_wPort = 0;
};

// ---- Scripted peer for tests ---------------------------------------------------------------

// Listens on 127.0.0.1 when constructed. Build a script with the step calls, Start() it,
// drive the client, then Finish() and check Errors(). Every waiting step gives up after
// the step time limit (5 s) and records an error; the script stops at the first error.
class ScriptedPeer {
 public:
  using FrameCheck = std::function<bool(const PeerFrame& frame, std::string& why)>;

  ScriptedPeer();
  ~ScriptedPeer();

  std::uint16_t Port() const { return m_Listener.Port(); }
  bool IsListening() const { return m_Listener.Port() != 0; }

  // ---- Steps ----
  ScriptedPeer& Accept();                                       // next connection
  ScriptedPeer& Expect(std::uint16_t main, std::uint16_t sub);  // any payload
  ScriptedPeer& Expect(std::uint16_t main, std::uint16_t sub, const Bytes& payload);
  ScriptedPeer& Expect(std::uint16_t main, std::uint16_t sub, FrameCheck check);
  ScriptedPeer& Send(std::uint16_t main, std::uint16_t sub, const Bytes& payload);
  ScriptedPeer& SendDetect(const Bytes& payload) { return Send(0, 1, payload); }
  ScriptedPeer& SendTogether(const std::vector<OutFrame>& frames);  // one write
  ScriptedPeer& SendRaw(const Bytes& bytes);
  // Writes one frame in pieces cut at the given offsets, waiting for Release() before
  // each piece after the first.
  ScriptedPeer& SendSplit(std::uint16_t main, std::uint16_t sub, const Bytes& payload,
                          const std::vector<std::size_t>& cuts);
  ScriptedPeer& WaitRelease();   // waits for one Release() from the test
  ScriptedPeer& Stall(int ms);   // does nothing for a while, connection open
  ScriptedPeer& Close();         // closes the current connection
  ScriptedPeer& ExpectClosed();  // waits for the client to close its end
  ScriptedPeer& Call(std::function<bool(PeerConnection&, std::string& why)> step);

  // ---- Running ----
  void Start();
  void Release();  // lets one WaitRelease (or split piece) go on
  bool IsDone() const { return m_bDone; }
  // Waits for the script to end (at most timeoutMs, then stops it); true when it ran
  // through without an error.
  bool Finish(int timeoutMs = 10000);
  std::string Errors() const;
  std::vector<PeerFrame> Received() const;  // every frame the script took, in order

 private:
  using Step = std::function<bool(std::string& why)>;
  ScriptedPeer& Add(std::string name, Step step);
  void Run();
  bool WaitForRelease(std::string& why);
  bool NeedConnection(std::string& why);

  PeerListener m_Listener;
  std::unique_ptr<PeerConnection> m_pConnection;
  std::vector<std::pair<std::string, Step>> m_Steps;
  std::thread m_Thread;
  std::atomic<bool> m_bDone{false};
  std::atomic<bool> m_bStop{false};
  mutable std::mutex m_Mutex;
  std::condition_variable m_Released;
  int m_nReleases = 0;
  std::string m_Errors;
  std::vector<PeerFrame> m_Received;
};

}  // namespace netpeer
