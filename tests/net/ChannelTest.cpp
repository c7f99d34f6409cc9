// The channel over real loopback sockets against the scripted peer.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "net/ClientSocket.h"
#include "net/peer/NetPeer.h"

namespace {

using netpeer::Bytes;
using netpeer::OutFrame;
using netpeer::ScriptedPeer;

struct Event {
  enum Kind { Link, Read } kind;
  std::uint16_t socketId;
  std::uint16_t main;
  std::uint16_t sub;
  Bytes data;
  int after;  // the byte right after the payload (-1 for status events)
};

// Records every event; an optional hook runs inside read events.
class Recorder : public NetworkDelegate {
 public:
  bool OnEventTCPSocketLink(unsigned short id, int error) override {
    events.push_back({Event::Link, id, 0, 0, std::to_string(error), -1});
    if (onLink) onLink();
    return true;
  }
  bool OnEventTCPSocketRead(unsigned short id, unsigned short main, unsigned short sub, void* data,
                            unsigned short size) override {
    const char* p = static_cast<const char*>(data);
    Bytes text = main == 0xFFFF ? Bytes(p) : Bytes(p, size);
    events.push_back({Event::Read, id, main, sub, text,
                      main == 0xFFFF ? -1 : static_cast<unsigned char>(p[size])});
    EXPECT_TRUE(main != 0xFFFF || size == 0);
    if (onRead) onRead(events.back());
    return true;
  }
  std::size_t Reads() const {
    std::size_t n = 0;
    for (const Event& e : events) n += e.kind == Event::Read;
    return n;
  }
  const Event* LastRead() const {
    for (auto it = events.rbegin(); it != events.rend(); ++it)
      if (it->kind == Event::Read) return &*it;
    return nullptr;
  }
  std::vector<Event> events;
  std::function<void()> onLink;
  std::function<void(const Event&)> onRead;
};

// Runs the pump the way the engine does (while it is scheduled) until done() or 5 s pass.
bool PumpUntil(ClientSocket& socket, const std::function<bool()>& done, int timeoutMs = 5000) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    if (socket.IsPumpScheduled()) {
      socket.SocketFrameHandler(0.016f);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  return true;
}

class NetChannel : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(peer.IsListening());
    socket->SetDelegate(&recorder);
  }
  void Connect() { socket->Connect("127.0.0.1", peer.Port()); }
  void ExpectStatus(const Event* e, int reason, const char* info) {
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->socketId, 0xFFFF);
    EXPECT_EQ(e->main, 0xFFFF);
    EXPECT_EQ(e->sub, reason);
    EXPECT_EQ(e->data, info);
  }
  void FinishPeer() { EXPECT_TRUE(peer.Finish()) << peer.Errors(); }

  ScriptedPeer peer;
  std::unique_ptr<ClientSocket> socket = ClientSocket::create();
  Recorder recorder;
};

TEST_F(NetChannel, LinkEventAtOnceAndFramesSentFromItArrive) {
  peer.Accept().Expect(1, 2, "hello").Expect(1, 2, "hello").Send(100, 5, "welcome");
  peer.Start();
  recorder.onLink = [&] {
    socket->Send(1, 2, "hello", 5);
    socket->Send(1, 2, "hello", 5);
  };
  Connect();
  ASSERT_EQ(recorder.events.size(), 1u);
  EXPECT_EQ(recorder.events[0].kind, Event::Link);
  EXPECT_EQ(recorder.events[0].socketId, 0xFFFF);
  EXPECT_TRUE(socket->IsConnected());
  EXPECT_TRUE(socket->IsPumpScheduled());

  ASSERT_TRUE(PumpUntil(*socket, [&] { return recorder.Reads() == 1; }));
  FinishPeer();
  const Event* e = recorder.LastRead();
  EXPECT_EQ(e->main, 100);
  EXPECT_EQ(e->sub, 5);
  EXPECT_EQ(e->data, "welcome");

  // The first frame is 4 bytes longer than its twin: it carries the key, payload at 12.
  auto frames = peer.Received();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_TRUE(frames[0].carriedKey);
  EXPECT_FALSE(frames[1].carriedKey);
  EXPECT_EQ(frames[0].wireSize, 8 + 5 + 4);
  EXPECT_EQ(frames[1].wireSize, 8 + 5);
}

// Every pad length, the smallest and the largest frame; the byte after the payload is 0.
TEST_F(NetChannel, DeliversFramesOfEverySizeWithAZeroAfterThePayload) {
  const std::vector<std::size_t> sizes = {0, 1, 2, 3, 4, 5, 8, 255, 4096, net::kMaxPayloadSize};
  peer.Accept().Expect(1, 1);
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    Bytes payload(sizes[i], '\0');
    for (std::size_t j = 0; j < payload.size(); ++j) payload[j] = static_cast<char>(0x80 | (j + i));
    peer.Send(static_cast<std::uint16_t>(100 + i), static_cast<std::uint16_t>(i), payload);
  }
  peer.Start();
  Connect();
  socket->Send(1, 1, nullptr, 0);
  ASSERT_TRUE(PumpUntil(*socket, [&] { return recorder.Reads() == sizes.size(); }));
  FinishPeer();
  std::size_t i = 0;
  for (const Event& e : recorder.events) {
    if (e.kind != Event::Read) continue;
    SCOPED_TRACE("payload of " + std::to_string(sizes[i]));
    EXPECT_EQ(e.main, 100 + i);
    EXPECT_EQ(e.sub, i);
    ASSERT_EQ(e.data.size(), sizes[i]);
    for (std::size_t j = 0; j < e.data.size(); ++j) {
      ASSERT_EQ(static_cast<unsigned char>(e.data[j]), (0x80 | (j + i)) & 0xFF) << j;
    }
    EXPECT_EQ(e.after, 0);
    ++i;
  }
}

TEST_F(NetChannel, TwoFramesInOneReadAreDeliveredOnTwoRunsInOrder) {
  peer.Accept().Expect(1, 1).SendTogether({{100, 1, "first!"}, {100, 2, "second"}}).WaitRelease();
  peer.Start();
  Connect();
  socket->Send(1, 1, "x", 1);
  ASSERT_TRUE(PumpUntil(*socket, [&] { return recorder.Reads() == 1; }));
  // The run that delivered the first frame already holds the whole second one.
  EXPECT_EQ(socket->GetRecvLength(), 8 + 6);
  EXPECT_EQ(recorder.LastRead()->sub, 1);
  socket->SocketFrameHandler(0);
  ASSERT_EQ(recorder.Reads(), 2u);
  EXPECT_EQ(recorder.LastRead()->sub, 2);
  EXPECT_EQ(recorder.LastRead()->data, "second");
  EXPECT_EQ(socket->GetRecvLength(), 0);
  peer.Release();
  FinishPeer();
}

TEST_F(NetChannel, SplitFrameIsDeliveredWhenItsLastByteArrives) {
  peer.Accept().Expect(1, 1).SendSplit(100, 7, "split payload", {3, 10}).WaitRelease();
  peer.Start();
  Connect();
  socket->Send(1, 1, "x", 1);
  for (int held : {3, 10}) {
    ASSERT_TRUE(PumpUntil(*socket, [&] { return socket->GetRecvLength() == held; })) << held;
    EXPECT_EQ(recorder.Reads(), 0u);
    peer.Release();
  }
  ASSERT_TRUE(PumpUntil(*socket, [&] { return recorder.Reads() == 1; }));
  EXPECT_EQ(recorder.LastRead()->data, "split payload");
  peer.Release();
  FinishPeer();
}

// The detect frame is answered with the same payload under the client's running send state
// and never delivered; other sub commands of main 0 and bad check sums vanish silently.
TEST_F(NetChannel, DetectFramesAreEchoedAndControlOrDamagedFramesDropped) {
  peer.Accept()
      .SendDetect("are you there")  // before the client spoke: the echo is its first frame
      .Expect(0, 1, "are you there")
      .Send(0, 2, "not for screens")
      .Call([](netpeer::PeerConnection& c, std::string& why) {
        Bytes bad = c.Codec().Encode(100, 8, "damaged");
        bad[1] = static_cast<char>(bad[1] + 1);
        if (c.SendRaw(bad)) return true;
        why = "write failed";
        return false;
      })
      .SendDetect("")
      .Expect(0, 1, "")
      .Send(100, 9, "after all that")
      .Expect(1, 3, "done");
  peer.Start();
  recorder.onRead = [&](const Event& e) {
    if (e.main == 100) socket->Send(1, 3, "done", 4);
  };
  Connect();
  ASSERT_TRUE(PumpUntil(*socket, [&] { return peer.IsDone(); }));
  FinishPeer();
  ASSERT_EQ(recorder.Reads(), 1u);
  EXPECT_EQ(recorder.LastRead()->main, 100);
  EXPECT_EQ(recorder.LastRead()->sub, 9);
  EXPECT_EQ(recorder.LastRead()->data, "after all that");
  auto frames = peer.Received();
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_TRUE(frames[0].carriedKey);
}

TEST_F(NetChannel, WithoutADelegateFramesAndStatusEventsAreDropped) {
  socket->SetDelegate(nullptr);
  peer.Accept().Send(100, 1, "unseen").SendDetect("ping").Expect(0, 1, "ping").Close();
  peer.Start();
  Connect();
  ASSERT_TRUE(PumpUntil(*socket, [&] { return !socket->IsConnected(); }));
  FinishPeer();
  EXPECT_FALSE(socket->IsPumpScheduled());
  EXPECT_TRUE(recorder.events.empty());
}

TEST_F(NetChannel, PeerCloseRaisesReasonFourThenCloses) {
  peer.Accept().Close();
  peer.Start();
  Connect();
  ASSERT_TRUE(PumpUntil(*socket, [&] { return recorder.Reads() == 1; }));
  FinishPeer();
  ExpectStatus(recorder.LastRead(), 4, "{['info']='Disconnect'}");
  EXPECT_FALSE(socket->IsConnected());
  EXPECT_FALSE(socket->IsPumpScheduled());
}

// Streams that are not frame streams are closed with the receive-error event; the next
// connection works as if nothing happened.
TEST_F(NetChannel, GarbageStreamsAreClosedWithReasonTwo) {
  struct Case {
    const char* name;
    Bytes bytes;
  };
  const std::vector<Case> cases = {
      {"wrong tag", Bytes("\x65\x00\x0c\x00\x01\x02\x03\x04\x05\x06\x07\x08", 12)},
      {"one wrong byte", Bytes("G", 1)},
      {"size below 8", Bytes("\x66\x00\x07\x00\x01\x02\x03", 7)},
      {"size zero", Bytes("\x66\x00\x00\x00", 4)},
      {"size above 8192", Bytes("\x66\x00\x01\x20", 4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedPeer bad;
    bad.Accept().SendRaw(c.bytes).ExpectClosed();
    bad.Start();
    Recorder rec;
    socket->SetDelegate(&rec);
    socket->Connect("127.0.0.1", bad.Port());
    ASSERT_TRUE(PumpUntil(*socket, [&] { return rec.Reads() == 1; }));
    ExpectStatus(rec.LastRead(), 2, "{['info']='Recv Error'}");
    EXPECT_FALSE(socket->IsConnected());
    EXPECT_TRUE(bad.Finish()) << bad.Errors();
  }
  socket->SetDelegate(&recorder);
  peer.Accept().Expect(1, 1, "again").Send(100, 1, "fine");
  peer.Start();
  Connect();
  socket->Send(1, 1, "again", 5);
  ASSERT_TRUE(PumpUntil(*socket, [&] { return recorder.Reads() == 1; }));
  EXPECT_EQ(recorder.LastRead()->data, "fine");
  FinishPeer();
}

TEST_F(NetChannel, ConnectFromInsideAReadEventStartsWithAnEmptyBuffer) {
  peer.Accept()
      .Expect(1, 1)
      .SendTogether({{100, 1, "reconnect now"}, {100, 2, "stale rest of the old stream"}})
      .Accept()
      .Expect(1, 9, "hello again")
      .Send(100, 3, "new stream");
  peer.Start();
  recorder.onRead = [&](const Event& e) {
    if (e.main == 100 && e.sub == 1) {
      Connect();
      socket->Send(1, 9, "hello again", 11);
    }
  };
  Connect();
  socket->Send(1, 1, "x", 1);
  ASSERT_TRUE(PumpUntil(*socket, [&] { return recorder.Reads() == 2; }));
  FinishPeer();
  std::vector<std::uint16_t> subs;
  for (const Event& e : recorder.events)
    if (e.kind == Event::Read) subs.push_back(e.sub);
  EXPECT_EQ(subs, (std::vector<std::uint16_t>{1, 3}));
  EXPECT_EQ(recorder.LastRead()->data, "new stream");
  auto frames = peer.Received();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_TRUE(frames[1].carriedKey) << "a new connection starts a new key";
  // A few more runs: the stale frame never shows up.
  for (int i = 0; i < 5; ++i) socket->SocketFrameHandler(0);
  EXPECT_EQ(recorder.Reads(), 2u);
}

// The channel closes the connection a status event is about, not one that the handler
// opened from inside the event.
TEST_F(NetChannel, ReconnectFromInsideAStatusEventKeepsTheNewConnection) {
  peer.Accept().Close().Accept().Expect(1, 1, "back").Send(100, 1, "welcome back");
  peer.Start();
  recorder.onRead = [&](const Event& e) {
    if (e.main == 0xFFFF) {
      Connect();
      socket->Send(1, 1, "back", 4);
    }
  };
  Connect();
  ASSERT_TRUE(PumpUntil(*socket, [&] { return recorder.Reads() == 2; }));
  FinishPeer();
  ExpectStatus(&recorder.events[1], 4, "{['info']='Disconnect'}");
  EXPECT_EQ(recorder.LastRead()->data, "welcome back");
  EXPECT_TRUE(socket->IsConnected());
}

TEST_F(NetChannel, ConnectWhileOpenReplacesTheConnection) {
  peer.Accept().Accept().Expect(1, 1, "second").Send(100, 1, "ok");
  peer.Start();
  Connect();
  Connect();  // no close in between: the first descriptor is not leaked nor kept open
  socket->Send(1, 1, "second", 6);
  ASSERT_TRUE(PumpUntil(*socket, [&] { return recorder.Reads() == 1; }));
  EXPECT_EQ(recorder.LastRead()->data, "ok");
  FinishPeer();
}

TEST_F(NetChannel, DisconnectOnAClosedChannelOnlyClearsTheQueue) {
  socket->Send(1, 1, "a", 1);
  socket->Send(1, 2, "b", 1);
  socket->Disconnect();
  socket->Disconnect();
  EXPECT_EQ(socket->GetQueuedFrames(), 0u);
  EXPECT_FALSE(socket->IsConnected());
  EXPECT_TRUE(recorder.events.empty());
  socket->SocketFrameHandler(0);  // a closed channel's pump does nothing
  EXPECT_TRUE(recorder.events.empty());
}

TEST_F(NetChannel, DisconnectStopsThePumpAndThePeerSeesTheClose) {
  peer.Accept().Expect(1, 1).ExpectClosed();
  peer.Start();
  Connect();
  socket->Send(1, 1, "bye", 3);
  ASSERT_TRUE(PumpUntil(*socket, [&] { return socket->GetQueuedFrames() == 0; }));
  socket->Disconnect();
  EXPECT_FALSE(socket->IsPumpScheduled());
  FinishPeer();
  EXPECT_TRUE(recorder.Reads() == 0);
}

TEST(NetConnect, RefusedConnectionEndsWithAStatusEvent) {
  // A port that was just free: the attempt starts (link event) and fails on a later run,
  // or fails at once with reason 1.
  std::uint16_t port;
  {
    netpeer::PeerListener l;
    ASSERT_TRUE(l.Open());
    port = l.Port();
  }
  auto socket = ClientSocket::create();
  Recorder rec;
  socket->SetDelegate(&rec);
  socket->Connect("127.0.0.1", port);
  ASSERT_TRUE(PumpUntil(*socket, [&] { return rec.Reads() == 1; }));
  const Event* e = rec.LastRead();
  EXPECT_EQ(e->main, 0xFFFF);
  EXPECT_TRUE(e->sub == 1 || e->sub == 2) << e->sub;
  EXPECT_FALSE(socket->IsConnected());
  EXPECT_FALSE(socket->IsPumpScheduled());
}

// A name that does not resolve gives the all-ones address, whose connect fails at once.
TEST(NetConnect, UnresolvableNameFailsAtOnceWithReasonOne) {
  auto socket = ClientSocket::create();
  Recorder rec;
  socket->SetDelegate(&rec);
  socket->Send(1, 1, "queued before", 13);
  socket->Connect("no-such-host.invalid", 9001);
  ASSERT_EQ(rec.events.size(), 1u) << "no link event";
  EXPECT_EQ(rec.events[0].main, 0xFFFF);
  EXPECT_EQ(rec.events[0].sub, 1);
  EXPECT_EQ(rec.events[0].data, "{['info']='Cannot connect to server'}");
  EXPECT_FALSE(socket->IsConnected());
  EXPECT_FALSE(socket->IsPumpScheduled());
  EXPECT_EQ(socket->GetQueuedFrames(), 0u);
}

TEST(NetConnect, NameResolveTakesDottedTextAndNames) {
  EXPECT_EQ(ClientSocket::NameResolve("127.0.0.1"), htonl(0x7F000001));
  EXPECT_EQ(ClientSocket::NameResolve("localhost"), htonl(0x7F000001));
  EXPECT_EQ(ClientSocket::NameResolve("no-such-host.invalid"), 0xFFFFFFFFul);
  EXPECT_EQ(ClientSocket::NameResolve(""), 0xFFFFFFFFul);
}

// The pump is scheduled on the host at connect and taken off when the channel closes,
// also when it closes itself from inside a run.
TEST(NetConnect, PumpRunsOnTheHostWhileOpen) {
  struct Host : SocketPumpHost {
    void SchedulePump(ClientSocket& s) override { log.push_back(&s == target ? "on" : "?"); }
    void UnschedulePump(ClientSocket& s) override { log.push_back(&s == target ? "off" : "?"); }
    ClientSocket* target = nullptr;
    std::vector<std::string> log;
  } host;
  ScriptedPeer peer;
  peer.Accept().Close();
  peer.Start();
  auto socket = ClientSocket::create(&host);
  host.target = socket.get();
  socket->Connect("127.0.0.1", peer.Port());
  EXPECT_EQ(host.log, (std::vector<std::string>{"on"}));
  ASSERT_TRUE(PumpUntil(*socket, [&] { return !socket->IsConnected(); }));
  EXPECT_EQ(host.log, (std::vector<std::string>{"on", "off"}));
  socket->Disconnect();
  EXPECT_EQ(host.log.size(), 2u);
  EXPECT_TRUE(peer.Finish()) << peer.Errors();
}

}  // namespace

// ---- The send queue -------------------------------------------------------------------------

// The queue holds the frames' wire bytes only, and refuses a frame past the limit; on a
// closed channel that raises no event (there is no connection to give up).
TEST(NetSendQueue, HoldsTheWireBytesAndRefusesFramesPastTheLimit) {
  auto socket = ClientSocket::create();
  Recorder rec;
  socket->SetDelegate(&rec);
  EXPECT_EQ(socket->GetSendQueueLimit(), net::kDefaultSendQueueLimit);
  ASSERT_TRUE(socket->Send(1, 1, "abc", 3));  // first frame: 8 + 3 + the 4-byte key
  ASSERT_TRUE(socket->Send(1, 1, "abc", 3));
  ASSERT_TRUE(socket->Send(1, 2, nullptr, 0));
  EXPECT_EQ(socket->GetQueuedFrames(), 3u);
  EXPECT_EQ(socket->GetQueuedBytes(), 15u + 11u + 8u);

  socket->SetSendQueueLimit(60);
  EXPECT_TRUE(socket->Send(1, 3, "0123456789", 10));  // 34 + 18 = 52
  EXPECT_FALSE(socket->Send(1, 3, "0123456789", 10));
  EXPECT_EQ(socket->GetQueuedFrames(), 4u);
  EXPECT_EQ(socket->GetQueuedBytes(), 52u);
  EXPECT_TRUE(rec.events.empty());
  socket->Disconnect();
  EXPECT_EQ(socket->GetQueuedBytes(), 0u);

  // The process-wide limit applies to channels that set none.
  auto other = ClientSocket::create();
  ClientSocket::SetDefaultSendQueueLimit(4096);
  EXPECT_EQ(other->GetSendQueueLimit(), 4096u);
  ClientSocket::SetDefaultSendQueueLimit(0);
  EXPECT_EQ(other->GetSendQueueLimit(), net::kDefaultSendQueueLimit);
}

// A server that floods detect frames and never reads: the client answers each one, the
// socket's buffers fill, and the queue stops at the limit with the send-error event and the
// close, instead of growing with every frame received.
TEST_F(NetChannel, AServerThatStopsReadingEndsAtTheSendQueueLimit) {
  constexpr std::size_t kLimit = 64 * 1024;
  socket->SetSendQueueLimit(kLimit);
  const Bytes payload(8000, 'd');
  peer.Accept().Expect(1, 1).Call([&](netpeer::PeerConnection& c, std::string&) {
    for (int i = 0; i < 4000; ++i)
      if (!c.SendFrame(0, 1, payload)) return true;  // the client gave up
    return true;
  });
  peer.Start();
  Connect();
  socket->Send(1, 1, "hi", 2);
  std::size_t most = 0;
  ASSERT_TRUE(PumpUntil(
      *socket,
      [&] {
        most = std::max(most, socket->GetQueuedBytes());
        return recorder.Reads() > 0;
      },
      30000))
      << "the queue grew to " << socket->GetQueuedBytes() << " bytes without an end";
  ExpectStatus(recorder.LastRead(), 3, "{['info']='Send Error'}");
  EXPECT_LE(most, kLimit);
  EXPECT_GT(most, kLimit - 8200) << "the limit was reached";
  EXPECT_FALSE(socket->IsConnected());
  EXPECT_EQ(socket->GetQueuedBytes(), 0u);
  FinishPeer();
}
