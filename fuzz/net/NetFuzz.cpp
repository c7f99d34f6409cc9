#include "fuzz/net/NetFuzz.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "net/ClientSocket.h"
#include "net/Digest.h"
#include "net/NetLog.h"
#include "net/peer/NetPeer.h"

namespace netfuzz {
namespace {

struct Delivered {
  std::uint16_t main, sub;
  std::string payload;
};

// Keeps what was delivered; touches the byte after each payload, which must be zero.
class Sink : public NetworkDelegate {
 public:
  bool OnEventTCPSocketRead(unsigned short id, unsigned short main, unsigned short sub, void* data,
                            unsigned short size) override {
    FUZZ_CHECK(id == 0xFFFF);
    const char* p = static_cast<const char*>(data);
    if (main != 0xFFFF) FUZZ_CHECK(p[size] == 0);
    frames.push_back({main, sub, std::string(p, size)});
    return true;
  }
  std::vector<Delivered> frames;
};

// Pushes `stream` in reads whose sizes cycle through `cuts`, taking frames as the pump does.
void Feed(ClientSocket& socket, const std::string& stream, const std::uint8_t* cuts,
          std::size_t cutCount) {
  std::size_t at = 0, turn = 0;
  int idle = 0;
  while (at < stream.size() || socket.GetRecvLength() > 0) {
    std::size_t want = cutCount ? (cuts[turn++ % cutCount] % 200) + 1 : 64;
    std::size_t n = std::min(want, stream.size() - at);
    int took = socket.PushStream(stream.data() + at, static_cast<int>(n));
    at += static_cast<std::size_t>(took);
    bool any = socket.ProcessFrame();
    idle = (took == 0 && !any) ? idle + 1 : 0;
    if (idle > 2) break;  // nothing more can be taken (incomplete tail)
  }
}

// Log lines of the receive side: never the received bytes in the clear, always short.
void CheckLogLine(const char* line) {
  std::size_t n = 0;
  for (; line[n] != 0; ++n) FUZZ_CHECK(line[n] >= 0x20 && line[n] < 0x7F);
  FUZZ_CHECK(n <= 160);
}

}  // namespace

int FuzzChannelStream(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  auto socket = ClientSocket::create();
  Sink sink;
  socket->SetDelegate(&sink);
  std::size_t cutCount = std::min<std::size_t>(data[0] % 8, size - 1);
  std::string stream(reinterpret_cast<const char*>(data + 1 + cutCount), size - 1 - cutCount);
  net::LogSink previous = net::SetLogSink(&CheckLogLine);  // also keeps a fuzzing run quiet
  Feed(*socket, stream, data + 1, cutCount);
  net::SetLogSink(previous);
  FUZZ_CHECK(socket->GetRecvLength() <= net::kMaxFrameSize);
  return 0;
}

int FuzzChannelFrames(const std::uint8_t* data, std::size_t size) {
  // Input: [cut count][cuts...] then records [main:2][sub:2][len:1][payload:len].
  if (size == 0) return 0;
  std::size_t cutCount = std::min<std::size_t>(data[0] % 8, size - 1);
  const std::uint8_t* cuts = data + 1;
  std::size_t at = 1 + cutCount;

  // The client speaks first, as every caller does: its first frame sets the starting key
  // of both directions, which the server side learns from it.
  auto socket = ClientSocket::create();
  netpeer::ServerCodec server;
  server.Reset();
  {
    std::uint8_t hello[16] = {};
    unsigned short n = socket->EncryptBuffer(hello, 8, sizeof hello);
    server.Push(hello, n);
    netpeer::PeerFrame f;
    FUZZ_CHECK(server.Next(f) == netpeer::ServerCodec::Result::Frame);
  }
  std::vector<netpeer::OutFrame> sent;
  std::string stream;
  constexpr std::size_t kMaxStream = 64 * 1024;
  while (at + 5 <= size && stream.size() < kMaxStream) {
    netpeer::OutFrame f;
    f.main = static_cast<std::uint16_t>(data[at] | (data[at + 1] << 8));
    f.sub = static_cast<std::uint16_t>(data[at + 2] | (data[at + 3] << 8));
    std::size_t len = data[at + 4];
    at += 5;
    if (len == 0xFF) len = net::kMaxPayloadSize;  // now and then the largest frame
    std::size_t have = std::min(len, size - at);
    f.payload.assign(reinterpret_cast<const char*>(data + at), have);
    f.payload.resize(len, 'z');
    at += have;
    stream += server.Encode(f.main, f.sub, f.payload);
    sent.push_back(f);
  }

  Sink sink;
  socket->SetDelegate(&sink);
  Feed(*socket, stream, cuts, cutCount);

  // Every frame outside main 0 arrives in order; each detect frame is answered once.
  std::size_t next = 0;
  std::vector<std::string> detects;
  for (const netpeer::OutFrame& f : sent) {
    if (f.main == 0) {
      if (f.sub == 1) detects.push_back(f.payload);
      continue;
    }
    FUZZ_CHECK(next < sink.frames.size());
    FUZZ_CHECK(sink.frames[next].main == f.main && sink.frames[next].sub == f.sub);
    FUZZ_CHECK(sink.frames[next].payload == f.payload);
    ++next;
  }
  FUZZ_CHECK(next == sink.frames.size());
  FUZZ_CHECK(socket->GetQueuedFrames() == detects.size());
  FUZZ_CHECK(socket->GetRecvLength() == 0);
  return 0;
}

int FuzzXorCrevasse(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  unsigned short max = static_cast<unsigned short>(data[0] * 2);
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);  // zero-terminated copy
  std::vector<char> out(max > 0 ? max : 1, 'x');
  unsigned short n = CXOREncrypt::CrevasseData(text.c_str(), max > 0 ? out.data() : nullptr, max);
  if (n == 0 || n >= max) return 0;
  std::string restored(out.data());
  FUZZ_CHECK(restored.size() <= n);
  if (restored.size() != n) return 0;  // an embedded zero byte: not a text
  char again[2048];
  unsigned short digits = CXOREncrypt::EncryptData(restored.c_str(), again, sizeof again);
  FUZZ_CHECK(digits == std::strlen(again));
  char back[300];
  FUZZ_CHECK(CXOREncrypt::CrevasseData(again, back, sizeof back) == n);
  FUZZ_CHECK(restored == back);
  return 0;
}

}  // namespace netfuzz
