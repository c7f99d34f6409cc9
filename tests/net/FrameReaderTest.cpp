// The frame reader shared by the client and the server side: its three outcomes over a
// table of received streams (and the client's receive side agreeing with it), the one log
// line of a stream that is not a frame stream, and the server side closing such a
// connection.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "net/ClientSocket.h"
#include "net/NetLog.h"
#include "net/peer/NetPeer.h"

namespace {

using net::FrameError;
using net::FrameRead;
using netpeer::Bytes;

// One frame of `payload` as the server encodes it, with a direction that starts afresh
// (which is also where a new client's receive side starts).
Bytes Encoded(std::uint16_t main, std::uint16_t sub, const Bytes& payload) {
  net::CipherState fresh;
  std::vector<std::uint8_t> p(payload.size() + net::kFrameHeadSize + net::kFrameSlack, 0);
  net::StoreLE16(p.data() + 4, main);
  net::StoreLE16(p.data() + 6, sub);
  std::copy(payload.begin(), payload.end(), p.begin() + net::kFrameHeadSize);
  int size =
      net::EncodeFrame(fresh, p.data(), static_cast<int>(payload.size()) + net::kFrameHeadSize);
  return Bytes(reinterpret_cast<const char*>(p.data()), static_cast<std::size_t>(size));
}

const std::uint8_t* BytesOf(const Bytes& b) {
  return reinterpret_cast<const std::uint8_t*>(b.data());
}

// Counts the frames a client delivers.
class Deliveries : public NetworkDelegate {
 public:
  bool OnEventTCPSocketRead(unsigned short, unsigned short main, unsigned short, void*,
                            unsigned short) override {
    if (main != 0xFFFF) ++frames;
    return true;
  }
  int frames = 0;
};

// Every NetLog line while alive.
class NetLogCapture {
 public:
  NetLogCapture() {
    m_Previous = net::SetLogSink(&Keep);
    Lines().clear();
  }
  ~NetLogCapture() { net::SetLogSink(m_Previous); }
  static std::vector<std::string>& Lines() {
    static std::vector<std::string> lines;
    return lines;
  }

 private:
  static void Keep(const char* line) { Lines().push_back(line); }
  net::LogSink m_Previous;
};

TEST(NetFrameReader, ThreeOutcomesOverReceivedStreams) {
  const Bytes frame = Encoded(100, 7, "twelve bytes");  // 20 bytes
  const Bytes next = Encoded(100, 8, "next");
  Bytes damaged = frame;
  damaged[1] = static_cast<char>(damaged[1] ^ 0x01);
  Bytes badTag = frame;
  badTag[0] = '\x65';
  Bytes largest = Encoded(100, 9, Bytes(net::kMaxPayloadSize, 'p'));
  struct Case {
    const char* name;
    Bytes held;
    net::FrameLimits limits;
    FrameRead outcome;
    FrameError error;
    int size;
    bool checksumHolds;  // kFrame only: whether the frame then decodes
  };
  const net::FrameLimits plain = net::kFrameLimits;
  const net::FrameLimits keyed = net::kKeyFrameLimits;
  const std::vector<Case> cases = {
      {"empty", Bytes(), plain, FrameRead::kNeedMore, FrameError::kNone, 0, false},
      {"the tag alone", frame.substr(0, 1), plain, FrameRead::kNeedMore, FrameError::kNone, 0,
       false},
      {"partial head, size not yet held", frame.substr(0, 3), plain, FrameRead::kNeedMore,
       FrameError::kNone, 0, false},
      {"partial head, size held", frame.substr(0, 5), plain, FrameRead::kNeedMore,
       FrameError::kNone, 20, false},
      {"head without its body", frame.substr(0, 8), plain, FrameRead::kNeedMore, FrameError::kNone,
       20, false},
      {"body short of one byte", frame.substr(0, 19), plain, FrameRead::kNeedMore,
       FrameError::kNone, 20, false},
      {"whole frame", frame, plain, FrameRead::kFrame, FrameError::kNone, 20, true},
      {"whole frame and the next one's first bytes", frame + next.substr(0, 3), plain,
       FrameRead::kFrame, FrameError::kNone, 20, true},
      {"whole frame and a broken rest", frame + "GET", plain, FrameRead::kFrame, FrameError::kNone,
       20, true},
      {"head-only frame", Encoded(100, 1, ""), plain, FrameRead::kFrame, FrameError::kNone, 8,
       true},
      {"largest frame", largest, plain, FrameRead::kFrame, FrameError::kNone, net::kMaxFrameSize,
       true},
      {"bad check sum: taken, then refused by the decoder", damaged, plain, FrameRead::kFrame,
       FrameError::kNone, 20, false},
      {"bad tag, one byte", Bytes("G", 1), plain, FrameRead::kProtocolError, FrameError::kBadTag, 0,
       false},
      {"bad tag on a whole frame", badTag, plain, FrameRead::kProtocolError, FrameError::kBadTag, 0,
       false},
      {"size below the head", Bytes("\x66\x00\x07\x00", 4), plain, FrameRead::kProtocolError,
       FrameError::kSizeBelowHead, 7, false},
      {"size zero", Bytes("\x66\x00\x00\x00\x01\x02\x03\x04", 8), plain, FrameRead::kProtocolError,
       FrameError::kSizeBelowHead, 0, false},
      {"size above the limit", Bytes("\x66\x00\x01\x20", 4), plain, FrameRead::kProtocolError,
       FrameError::kSizeAboveLimit, 8193, false},
      {"largest size", Bytes("\x66\x00\x00\x20", 4), plain, FrameRead::kNeedMore, FrameError::kNone,
       8192, false},
      // The client's first frame also carries its 4-byte key.
      {"key frame: head without key", Bytes("\x66\x00\x08\x00", 4), keyed,
       FrameRead::kProtocolError, FrameError::kSizeBelowHead, 8, false},
      {"key frame: largest size", Bytes("\x66\x00\x04\x20", 4), keyed, FrameRead::kNeedMore,
       FrameError::kNone, 8196, false},
      {"key frame: size above the limit", Bytes("\x66\x00\x05\x20", 4), keyed,
       FrameRead::kProtocolError, FrameError::kSizeAboveLimit, 8197, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const net::FrameReadResult read = net::ReadFrame(BytesOf(c.held), c.held.size(), c.limits);
    EXPECT_EQ(read.outcome, c.outcome);
    EXPECT_EQ(read.error, c.error);
    EXPECT_EQ(read.size, c.size);
    if (c.outcome == FrameRead::kFrame) {
      std::vector<std::uint8_t> copy(c.held.begin(), c.held.begin() + read.size);
      copy.resize(copy.size() + net::kFrameSlack);
      net::CipherState fresh;
      EXPECT_EQ(net::DecodeFrame(fresh, copy.data(), read.size), c.checksumHolds);
    }
    if (c.limits.minSize != plain.minSize || c.held.empty()) continue;

    // The client's receive side follows the reader: a frame is taken (and delivered when
    // its check sum holds), a partial one waits, a broken stream is dropped.
    auto client = ClientSocket::create();
    Deliveries deliveries;
    client->SetDelegate(&deliveries);
    NetLogCapture quiet;
    ASSERT_EQ(client->PushStream(c.held.data(), static_cast<int>(c.held.size())),
              static_cast<int>(c.held.size()));
    const int held = static_cast<int>(c.held.size());
    switch (c.outcome) {
      case FrameRead::kFrame:
        EXPECT_TRUE(client->ProcessFrame());
        EXPECT_EQ(client->GetRecvLength(), held - c.size);
        EXPECT_EQ(deliveries.frames, c.checksumHolds ? 1 : 0);
        break;
      case FrameRead::kNeedMore:
        EXPECT_FALSE(client->ProcessFrame());
        EXPECT_EQ(client->GetRecvLength(), held);
        break;
      case FrameRead::kProtocolError:
        EXPECT_FALSE(client->ProcessFrame());
        EXPECT_EQ(client->GetRecvLength(), 0);
        break;
    }
    EXPECT_EQ(NetLogCapture::Lines().size(), c.outcome == FrameRead::kProtocolError ? 1u : 0u);
  }
}

// The hex sample the log line must show: the first bytes as lowercase pairs.
std::string HexOf(const Bytes& b, std::size_t n) {
  std::string out;
  static const char* digits = "0123456789abcdef";
  for (std::size_t i = 0; i < n && i < b.size(); ++i) {
    if (i > 0) out += ' ';
    out += digits[static_cast<std::uint8_t>(b[i]) >> 4];
    out += digits[static_cast<std::uint8_t>(b[i]) & 0x0F];
  }
  return out;
}

// A stream that is not a frame stream: one short line with the reason and a bounded hex
// sample, never the bytes themselves, then status event 2 and the close, as before.
TEST(NetFrameReader, AProtocolErrorLogsOneSanitisedLineThenCloses) {
  const Bytes secret = "PASSWORD=hunter2\r\n\x01\x7f\x80\xff";
  struct Case {
    const char* name;
    Bytes stream;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"bad tag", "GET /?" + secret + Bytes(3000, 'Q'), "bad tag"},
      {"size below the head", Bytes("\x66\x00\x07\x00", 4) + secret, "size below the head"},
      {"size above the limit", Bytes("\x66\x00\x01\x20", 4) + secret + Bytes(8000, '\xee'),
       "size above the limit"},
      {"three bytes", Bytes("\x01\xff\x80", 3), "bad tag"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    netpeer::ScriptedPeer peer;
    peer.Accept().SendRaw(c.stream).ExpectClosed();
    peer.Start();
    auto client = ClientSocket::create();
    struct Status : NetworkDelegate {
      bool OnEventTCPSocketRead(unsigned short, unsigned short main, unsigned short sub, void* data,
                                unsigned short) override {
        if (main == 0xFFFF)
          seen.push_back(std::to_string(sub) + " " + static_cast<const char*>(data));
        return true;
      }
      std::vector<std::string> seen;
    } status;
    client->SetDelegate(&status);
    NetLogCapture capture;
    client->Connect("127.0.0.1", peer.Port());
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (client->IsPumpScheduled() && std::chrono::steady_clock::now() < deadline) {
      client->SocketFrameHandler(0);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(peer.Finish()) << peer.Errors();
    EXPECT_EQ(status.seen, std::vector<std::string>{"2 {['info']='Recv Error'}"});
    EXPECT_FALSE(client->IsConnected());

    ASSERT_EQ(NetLogCapture::Lines().size(), 1u);
    const std::string& line = NetLogCapture::Lines()[0];
    EXPECT_NE(line.find("ClientSocket: protocol error"), std::string::npos) << line;
    EXPECT_NE(line.find(c.reason), std::string::npos) << line;
    // The sample: the first 16 of the bytes held (one read may hold less than was sent).
    const std::size_t at = line.find(" bytes held: ");
    ASSERT_NE(at, std::string::npos) << line;
    const std::size_t held = std::stoul(line.substr(line.rfind(' ', at - 1) + 1));
    ASSERT_GE(held, 1u);
    ASSERT_LE(held, c.stream.size());
    const std::size_t sampled = std::min(held, net::kSampleBytes);
    EXPECT_EQ(line.substr(at + 13, sampled * 3 - 1), HexOf(c.stream, sampled)) << line;
    if (held > net::kSampleBytes) {
      EXPECT_EQ(line.find(HexOf(c.stream, sampled + 1)), std::string::npos)
          << "no more than 16 bytes: " << line;
    }
    EXPECT_LE(line.size(), 160u) << "bounded whatever the stream holds";
    // Nothing of the stream in the clear: printable characters only, no part of the text.
    for (char ch : line)
      EXPECT_TRUE(ch >= 0x20 && ch < 0x7f) << "raw byte " << int(static_cast<unsigned char>(ch));
    EXPECT_EQ(line.find("PASSWORD"), std::string::npos) << line;
    EXPECT_EQ(line.find("hunter"), std::string::npos) << line;
    EXPECT_EQ(line.find("GET"), std::string::npos) << line;
    EXPECT_EQ(line.find("QQ"), std::string::npos) << line;
  }
}

// The server side reads with the same reader: a client whose stream is not a frame stream
// gets its connection closed, with one log line, and a later read finds it closed.
TEST(NetFrameReader, TheServerSideClosesABrokenConnection) {
  netpeer::PeerListener listener;
  ASSERT_TRUE(listener.Open());
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(listener.Port());
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
  std::unique_ptr<netpeer::PeerConnection> connection = listener.Accept(5000);
  ASSERT_NE(connection, nullptr);

  // A first frame must carry its key: a plain head-only frame is below its limits.
  const Bytes headOnly("\x66\x00\x08\x00\x01\x00\x02\x00", 8);
  ASSERT_EQ(send(fd, headOnly.data(), headOnly.size(), 0), static_cast<ssize_t>(headOnly.size()));
  NetLogCapture capture;
  netpeer::PeerFrame frame;
  EXPECT_EQ(connection->ReadFrame(frame, 5000), netpeer::PeerConnection::ReadResult::ProtocolError);
  EXPECT_FALSE(connection->IsOpen());
  EXPECT_EQ(connection->ReadFrame(frame, 100), netpeer::PeerConnection::ReadResult::ProtocolError);
  ASSERT_EQ(NetLogCapture::Lines().size(), 1u) << "reported once";
  EXPECT_NE(NetLogCapture::Lines()[0].find("size below the head"), std::string::npos);
  EXPECT_NE(NetLogCapture::Lines()[0].find(": 66 00 08 00 01 00 02 00"), std::string::npos);

  // The client sees the close.
  pollfd pfd{fd, POLLIN, 0};
  ASSERT_EQ(poll(&pfd, 1, 5000), 1);
  char byte = 0;
  EXPECT_EQ(recv(fd, &byte, 1, 0), 0);
  close(fd);
}

}  // namespace
