/*
 * Plays the server side of the frame protocol for a client under control of a script.
 * PeerConnection feeds received bytes to its ServerCodec, which cuts them into frames and decodes
 * them; replies take the reverse way through Encode and SendRaw. ScriptedPeer queues steps that
 * its own thread runs in order, so steps must be added before Start. The script thread shares
 * errors, received frames and the release count with its caller under m_Mutex, while m_bStop cuts
 * its sliced waits short. Finish joins the thread and tells whether the script passed.
 */
#include "net/peer/NetPeer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "net/NetLog.h"

namespace netpeer {
namespace {

// How long accepting, expecting a frame, waiting for a release and expecting a close may each take
// before the step fails.
constexpr int kStepTimeoutMs = 5000;
constexpr int kSliceMs = 20;  // waits are cut in slices so that a stop request is seen
// The client's first frame carries the 4-byte key on top of the largest frame.
constexpr int kMaxClientFrame = net::kKeyFrameLimits.maxSize;

std::string Describe(const PeerFrame& f) {
  return std::to_string(f.main) + "/" + std::to_string(f.sub) + " with " +
         std::to_string(f.payload.size()) + " payload bytes";
}

}  // namespace

// ---- ServerCodec ------------------------------------------------------------------------

void ServerCodec::Reset() {
  m_Stream.clear();
  m_FromClient = net::CipherState{};
  m_ToClient = net::CipherState{};
  // The next frame is again taken as the first one, the one that carries the key.
  m_bKeyLearned = false;
  m_dwStartKey = 0;
  m_bBroken = false;
}

// Only collects bytes. They may hold part of a frame or several frames; Next sorts that out.
void ServerCodec::Push(const void* data, std::size_t size) {
  m_Stream.append(static_cast<const char*>(data), size);
}

// Takes at most one frame off the stream per call, so callers repeat it until it returns NeedMore.
ServerCodec::Result ServerCodec::Next(PeerFrame& out) {
  if (m_bBroken) return Result::ProtocolError;
  const auto* head = reinterpret_cast<const std::uint8_t*>(m_Stream.data());

  // Step 1. The head: tag and a size within the limits of this frame's kind.
  const bool first = !m_bKeyLearned;
  // The limits depend on the position in the stream, because only the first frame is longer by the
  // key field.
  const net::FrameReadResult read =
      net::ReadFrame(head, m_Stream.size(), first ? net::kKeyFrameLimits : net::kFrameLimits);
  if (read.outcome == net::FrameRead::kProtocolError) {
    // Reported once, when the stream breaks; it stays broken.
    net::LogProtocolError("ServerCodec", read, head, m_Stream.size());
    m_bBroken = true;
    return Result::ProtocolError;
  }
  // Nothing has been removed yet, so a later call sees the same bytes with the new ones behind
  // them.
  if (read.outcome == net::FrameRead::kNeedMore) return Result::NeedMore;
  const int wireSize = read.size;

  // Step 2. Copy the frame out with room behind it for the pad.
  std::uint8_t frame[kMaxClientFrame + net::kFrameSlack];
  std::memcpy(frame, head, static_cast<std::size_t>(wireSize));
  // head points into m_Stream, so the copy above has to come before this erase.
  m_Stream.erase(0, static_cast<std::size_t>(wireSize));
  int size = wireSize;

  // Step 3. The first frame: take the starting key of both directions out of offset 8.
  if (first) {
    m_dwStartKey = net::LoadLE32(frame + 8);
    // Closes the gap left by the key: in a 20-byte frame, the 8 bytes from offset 12 move to
    // offset 8 and size becomes 16. The ranges may overlap, hence memmove. wireSize keeps the 20.
    std::memmove(frame + 8, frame + 12, static_cast<std::size_t>(size - 12));
    size -= net::kKeyFieldSize;
    // Both directions start from the same key but keep separate states from here on.
    m_FromClient.key = m_dwStartKey;
    m_ToClient.key = m_dwStartKey;
    m_bKeyLearned = true;
  }

  // Step 4. Decode with the running state of the client's direction.
  if (!net::DecodeFrame(m_FromClient, frame, size)) return Result::BadChecksum;
  // out is filled only for a frame that decoded. One with a bad check sum has already left the
  // stream, so the next call goes on with the bytes behind it.
  out.main = net::LoadLE16(frame + 4);
  out.sub = net::LoadLE16(frame + 6);
  out.payload.assign(reinterpret_cast<const char*>(frame + 8), static_cast<std::size_t>(size - 8));
  out.wireSize = wireSize;
  out.carriedKey = first;
  return Result::Frame;
}

// Returns an empty string for a payload over the limit; a real frame has at least its head, so
// empty always means failure. m_ToClient holds the client's key only after Next has read the first
// frame, so a reply encoded earlier would use the reset state.
Bytes ServerCodec::Encode(std::uint16_t main, std::uint16_t sub, const Bytes& payload) {
  if (payload.size() > static_cast<std::size_t>(net::kMaxPayloadSize)) return Bytes();
  std::uint8_t frame[net::kMaxFrameSize + net::kFrameSlack] = {};
  const int size = static_cast<int>(payload.size()) + net::kFrameHeadSize;
  net::StoreLE16(frame + 4, main);
  net::StoreLE16(frame + 6, sub);
  if (!payload.empty()) std::memcpy(frame + 8, payload.data(), payload.size());
  net::EncodeFrame(m_ToClient, frame, size);
  return Bytes(reinterpret_cast<const char*>(frame), static_cast<std::size_t>(size));
}

// ---- PeerConnection ---------------------------------------------------------------------

PeerConnection::PeerConnection(int fd) : m_nSocket(fd) { m_Codec.Reset(); }

PeerConnection::~PeerConnection() { Close(); }

// The -1 makes a second call harmless; without it the same descriptor number could be closed after
// the system had given it to something else.
void PeerConnection::Close() {
  if (m_nSocket != -1) {
    close(m_nSocket);
    m_nSocket = -1;
  }
}

// Returns true only when bytes went into the codec. False with closed unset means nothing has come
// yet; false with closed set means that no more will come.
bool PeerConnection::ReadSome(int timeoutMs, bool& closed) {
  closed = false;
  if (m_nSocket == -1) {
    closed = true;
    return false;
  }
  pollfd pfd{m_nSocket, POLLIN, 0};
  int ready = poll(&pfd, 1, timeoutMs);
  if (ready <= 0) return false;
  char buffer[16384];
  ssize_t n = recv(m_nSocket, buffer, sizeof buffer, 0);
  if (n < 0) {
    // An interrupted or empty read is no end of the connection, so the caller may simply try
    // again.
    if (errno == EINTR || errno == EAGAIN) return false;
    closed = true;  // reset by the client
    return false;
  }
  // Zero bytes from recv mean that the client has shut down its sending side.
  if (n == 0) {
    closed = true;
    return false;
  }
  m_Codec.Push(buffer, static_cast<std::size_t>(n));
  return true;
}

// Asks the codec before the socket, so a frame already held is returned even with a timeout of 0,
// and frames that came before a close are handed out before Closed is reported.
PeerConnection::ReadResult PeerConnection::ReadFrame(PeerFrame& out, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    switch (m_Codec.Next(out)) {
      case ServerCodec::Result::Frame:
        return ReadResult::Frame;
      case ServerCodec::Result::BadChecksum:
        return ReadResult::BadChecksum;
      case ServerCodec::Result::ProtocolError:
        Close();  // nothing later on this connection could be read
        return ReadResult::ProtocolError;
      case ServerCodec::Result::NeedMore:
        break;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // The start of an unfinished frame stays in the codec, so a later call continues it.
    if (left.count() <= 0) return ReadResult::Timeout;
    bool closed = false;
    ReadSome(static_cast<int>(std::min<long long>(left.count(), kSliceMs)), closed);
    if (closed) return ReadResult::Closed;
  }
}

bool PeerConnection::SendRaw(const Bytes& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    if (m_nSocket == -1) return false;
    // send may take only part of the bytes, so the loop goes on from sent. MSG_NOSIGNAL turns a
    // write to a closed connection into an error instead of a SIGPIPE that would end the process.
    ssize_t n = send(m_nSocket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        // The send buffer is full; wait up to one slice for room rather than spin.
        pollfd pfd{m_nSocket, POLLOUT, 0};
        poll(&pfd, 1, kSliceMs);
        continue;
      }
      return false;
    }
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

bool PeerConnection::SendFrame(std::uint16_t main, std::uint16_t sub, const Bytes& payload) {
  return SendFrames({OutFrame{main, sub, payload}});
}

// Joins all frames into one buffer before writing, so the client can find several in one read. If
// one payload is too large, none is sent.
bool PeerConnection::SendFrames(const std::vector<OutFrame>& frames) {
  Bytes all;
  for (const OutFrame& f : frames) {
    Bytes one = m_Codec.Encode(f.main, f.sub, f.payload);
    if (one.empty()) return false;
    all += one;
  }
  return SendRaw(all);
}

bool PeerConnection::WaitClosed(int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    bool closed = false;
    // Bytes that still arrive go into the codec and do not end the wait.
    ReadSome(kSliceMs, closed);
    if (closed) return true;
  }
  return false;
}

// ---- PeerListener -----------------------------------------------------------------------

PeerListener::~PeerListener() { Close(); }

bool PeerListener::Open(const char* address, std::uint16_t port) {
  // Opening again drops the previous socket first.
  Close();
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) {
    net::NetLog("PeerListener: cannot create a socket: %s", std::strerror(errno));
    return false;
  }
  int one = 1;
  // Lets the port be bound again while old connections on it still linger in TIME_WAIT.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  if (inet_pton(AF_INET, address, &addr.sin_addr) != 1 ||
      bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 8) != 0) {
    net::NetLog("PeerListener: cannot listen on %s:%u: %s", address, port, std::strerror(errno));
    close(fd);
    return false;
  }
  socklen_t len = sizeof addr;
  // With port 0 the system picks a free port; this reads back the one really bound, for m_wPort.
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  m_nSocket = fd;
  m_wPort = ntohs(addr.sin_port);
  return true;
}

// Null stands for a timeout as well as a failed accept; the caller owns the connection returned.
std::unique_ptr<PeerConnection> PeerListener::Accept(int timeoutMs) {
  if (m_nSocket == -1) return nullptr;
  pollfd pfd{m_nSocket, POLLIN, 0};
  if (poll(&pfd, 1, timeoutMs) <= 0) return nullptr;
  int fd = accept(m_nSocket, nullptr, nullptr);
  if (fd < 0) return nullptr;
  return std::make_unique<PeerConnection>(fd);
}

void PeerListener::Close() {
  if (m_nSocket != -1) {
    close(m_nSocket);
    m_nSocket = -1;
  }
  m_wPort = 0;
}

// ---- ScriptedPeer -----------------------------------------------------------------------

ScriptedPeer::ScriptedPeer() { m_Listener.Open(); }

ScriptedPeer::~ScriptedPeer() {
  m_bStop = true;
  m_Released.notify_all();
  // A std::thread destroyed while joinable ends the program, and the steps use this object, so the
  // thread must be over first.
  if (m_Thread.joinable()) m_Thread.join();
}

// Only stores the step; Run calls it later and puts the name in the error text if it fails.
ScriptedPeer& ScriptedPeer::Add(std::string name, Step step) {
  m_Steps.emplace_back(std::move(name), std::move(step));
  return *this;
}

bool ScriptedPeer::NeedConnection(std::string& why) {
  if (m_pConnection && m_pConnection->IsOpen()) return true;
  why = "no open connection";
  return false;
}

ScriptedPeer& ScriptedPeer::Accept() {
  return Add("accept", [this](std::string& why) {
    // 250 tries of 20 ms make up the 5 seconds, with a look at m_bStop between them.
    for (int waited = 0; waited < kStepTimeoutMs && !m_bStop; waited += kSliceMs) {
      auto connection = m_Listener.Accept(kSliceMs);
      if (connection) {
        // An earlier connection is destroyed, and so closed, when a new one takes its place.
        m_pConnection = std::move(connection);
        return true;
      }
    }
    why = "no client connected";
    return false;
  });
}

ScriptedPeer& ScriptedPeer::Expect(std::uint16_t main, std::uint16_t sub) {
  // An empty check accepts whatever payload comes.
  return Expect(main, sub, FrameCheck());
}

ScriptedPeer& ScriptedPeer::Expect(std::uint16_t main, std::uint16_t sub, const Bytes& payload) {
  // The payload is captured by value, because the step runs after this call has returned.
  return Expect(main, sub, [payload](const PeerFrame& f, std::string& why) {
    if (f.payload == payload) return true;
    why = "payload differs (" + std::to_string(f.payload.size()) + " bytes, expected " +
          std::to_string(payload.size()) + ")";
    return false;
  });
}

ScriptedPeer& ScriptedPeer::Expect(std::uint16_t main, std::uint16_t sub, FrameCheck check) {
  std::string name = "expect " + std::to_string(main) + "/" + std::to_string(sub);
  return Add(name, [this, main, sub, check](std::string& why) {
    if (!NeedConnection(why)) return false;
    PeerFrame frame;
    // Stays Timeout if a stop comes before the first read, so the step then fails with "no frame
    // arrived".
    PeerConnection::ReadResult result = PeerConnection::ReadResult::Timeout;
    for (int waited = 0; waited < kStepTimeoutMs && !m_bStop; waited += kSliceMs) {
      result = m_pConnection->ReadFrame(frame, kSliceMs);
      if (result != PeerConnection::ReadResult::Timeout) break;
    }
    switch (result) {
      case PeerConnection::ReadResult::Frame:
        break;
      case PeerConnection::ReadResult::Timeout:
        why = "no frame arrived";
        return false;
      case PeerConnection::ReadResult::Closed:
        why = "the client closed the connection";
        return false;
      case PeerConnection::ReadResult::BadChecksum:
        why = "a frame failed its check sum";
        return false;
      case PeerConnection::ReadResult::ProtocolError:
        why = "the client's stream is not a frame stream";
        return false;
    }
    {
      std::lock_guard<std::mutex> lock(m_Mutex);
      // Recorded before the commands are compared, so Received also shows the frame that made the
      // step fail.
      m_Received.push_back(frame);
    }
    if (frame.main != main || frame.sub != sub) {
      why = "got " + Describe(frame);
      return false;
    }
    if (check && !check(frame, why)) return false;
    return true;
  });
}

ScriptedPeer& ScriptedPeer::Send(std::uint16_t main, std::uint16_t sub, const Bytes& payload) {
  return SendTogether({OutFrame{main, sub, payload}});
}

ScriptedPeer& ScriptedPeer::SendTogether(const std::vector<OutFrame>& frames) {
  return Add("send " + std::to_string(frames.size()) + " frame(s)",
             [this, frames](std::string& why) {
               if (!NeedConnection(why)) return false;
               if (m_pConnection->SendFrames(frames)) return true;
               why = "write failed";
               return false;
             });
}

ScriptedPeer& ScriptedPeer::SendRaw(const Bytes& bytes) {
  return Add("send raw", [this, bytes](std::string& why) {
    if (!NeedConnection(why)) return false;
    if (m_pConnection->SendRaw(bytes)) return true;
    why = "write failed";
    return false;
  });
}

// Sends one frame in pieces, each piece after the first waiting for one Release. The cuts are
// offsets from the start of the encoded frame: {4, 8} on a 20-byte frame sends bytes 0-3, 4-7 and
// 8-19 and takes two releases.
ScriptedPeer& ScriptedPeer::SendSplit(std::uint16_t main, std::uint16_t sub, const Bytes& payload,
                                      const std::vector<std::size_t>& cuts) {
  return Add("send split", [this, main, sub, payload, cuts](std::string& why) {
    if (!NeedConnection(why)) return false;
    // Encoded once as a whole, so the cuts have no influence on the cipher.
    Bytes frame = m_pConnection->Codec().Encode(main, sub, payload);
    std::size_t from = 0;
    for (std::size_t i = 0; i <= cuts.size(); ++i) {
      // A cut past the end is moved back to the end; the pieces after it are then empty, but each
      // still waits for its release.
      std::size_t to = i < cuts.size() ? std::min(cuts[i], frame.size()) : frame.size();
      if (i > 0 && !WaitForRelease(why)) return false;
      if (to > from && !m_pConnection->SendRaw(frame.substr(from, to - from))) {
        why = "write failed";
        return false;
      }
      // Keeps the position from going back when the cuts are not in ascending order, so no byte is
      // sent twice.
      from = std::max(from, to);
    }
    return true;
  });
}

bool ScriptedPeer::WaitForRelease(std::string& why) {
  std::unique_lock<std::mutex> lock(m_Mutex);
  // The count is tested, not just the signal, so a Release made before the script gets here is not
  // lost.
  bool released = m_Released.wait_for(lock, std::chrono::milliseconds(kStepTimeoutMs),
                                      [this] { return m_nReleases > 0 || m_bStop; });
  // A stop also ends the wait, and without a pending release the step fails.
  if (!released || m_nReleases == 0) {
    why = "not released";
    return false;
  }
  --m_nReleases;
  return true;
}

ScriptedPeer& ScriptedPeer::WaitRelease() {
  return Add("wait release", [this](std::string& why) { return WaitForRelease(why); });
}

ScriptedPeer& ScriptedPeer::Stall(int ms) {
  return Add("stall", [this, ms](std::string&) {
    for (int waited = 0; waited < ms && !m_bStop; waited += kSliceMs) {
      // The last sleep is only the remainder: 50 ms becomes 20, 20 and 10.
      std::this_thread::sleep_for(std::chrono::milliseconds(std::min(kSliceMs, ms - waited)));
    }
    return true;
  });
}

ScriptedPeer& ScriptedPeer::Close() {
  return Add("close", [this](std::string&) {
    // Succeeds without a connection too.
    if (m_pConnection) m_pConnection->Close();
    return true;
  });
}

ScriptedPeer& ScriptedPeer::ExpectClosed() {
  return Add("expect closed", [this](std::string& why) {
    if (!NeedConnection(why)) return false;
    if (m_pConnection->WaitClosed(kStepTimeoutMs)) return true;
    why = "the client kept the connection open";
    return false;
  });
}

ScriptedPeer& ScriptedPeer::Call(std::function<bool(PeerConnection&, std::string& why)> step) {
  return Add("call", [this, step](std::string& why) {
    if (!NeedConnection(why)) return false;
    // Runs on the script thread, so whatever the function shares with the caller needs its own
    // locking.
    return step(*m_pConnection, why);
  });
}

void ScriptedPeer::Start() {
  // Cleared before the thread exists, so that it cannot overwrite the value Run sets at its end.
  m_bDone = false;
  m_Thread = std::thread([this] { Run(); });
}

void ScriptedPeer::Run() {
  for (std::size_t i = 0; i < m_Steps.size() && !m_bStop; ++i) {
    std::string why;
    if (!m_Steps[i].second(why)) {
      std::lock_guard<std::mutex> lock(m_Mutex);
      // The first failure ends the script, as later steps build on earlier ones. The line reads
      // like "step 2 (expect 1/5): no frame arrived", counted from 1.
      m_Errors += "step " + std::to_string(i + 1) + " (" + m_Steps[i].first + "): " + why + "\n";
      break;
    }
  }
  // Also reached after a failure, so Finish need not sit out its timeout.
  m_bDone = true;
}

void ScriptedPeer::Release() {
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    // Releases add up: two calls let two waits pass, whichever side comes first.
    ++m_nReleases;
  }
  m_Released.notify_all();
}

bool ScriptedPeer::Finish(int timeoutMs) {
  // Also the way a second Finish takes, since the first has joined the thread.
  if (!m_Thread.joinable()) return Errors().empty();  // never started
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!m_bDone && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (!m_bDone) {
    // Past the deadline the script is told to stop, and the lateness itself counts as an error.
    m_bStop = true;
    m_Released.notify_all();
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Errors += "the script did not finish in time\n";
  }
  // After the join no step can add another error, so the result is final.
  if (m_Thread.joinable()) m_Thread.join();
  std::lock_guard<std::mutex> lock(m_Mutex);
  return m_Errors.empty();
}

// Returns a copy made under the lock, so it can be called while the script is running.
std::string ScriptedPeer::Errors() const {
  std::lock_guard<std::mutex> lock(m_Mutex);
  return m_Errors;
}

std::vector<PeerFrame> ScriptedPeer::Received() const {
  std::lock_guard<std::mutex> lock(m_Mutex);
  return m_Received;
}

}  // namespace netpeer
