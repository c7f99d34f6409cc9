// The connection layer on real loopback sockets: frames both ways with the client's own
// channel code, the table of bad frames and bad records (each closing its own connection
// while a second client keeps working), every limit, the detect frame, work handed off the
// loop, and a shutdown that finishes what is in flight.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "server/net/Server.h"
#include "tests/server/net/ServerRunner.h"
#include "tests/server/net/TestClient.h"

namespace {

using srvtest::Reply;
using srvtest::TestClient;
using Clock = std::chrono::steady_clock;

constexpr std::uint16_t kMain = 5;
constexpr std::uint16_t kEcho = 1, kEchoReply = 2, kFixed = 3, kFixedReply = 4, kFlood = 5,
                        kHeld = 6, kHeldReply = 7, kNews = 8;

// A server with a few test commands: an echo of any size, a record of exactly 12 bytes, a
// burst of replies, and a request answered from another thread.
class ServerNetTest : public ::testing::Test {
 protected:
  void StartServer(srvnet::Limits limits = srvnet::Limits()) {
    runner = std::make_unique<srvtest::ServerRunner>(limits);
    srvnet::Server& server = runner->Server();
    server.Handle(kMain, kEcho, srvnet::RecordSize::Between(0, net::kMaxPayloadSize),
                  [](srvnet::Connection& c, const std::uint8_t* data, std::size_t size) {
                    c.Send(kMain, kEchoReply, data, size);
                  });
    server.Handle(kMain, kFixed, srvnet::RecordSize::Exactly(12),
                  [](srvnet::Connection& c, const std::uint8_t*, std::size_t) {
                    c.Send(kMain, kFixedReply, "ok", 2);
                  });
    server.Handle(kMain, kFlood, srvnet::RecordSize::Exactly(1),
                  [](srvnet::Connection& c, const std::uint8_t* data, std::size_t) {
                    const std::string block(1000, 'x');
                    for (int i = 0; i < data[0]; ++i) c.Send(kMain, kEchoReply, block.data(), 1000);
                  });
    server.Handle(kMain, kHeld, srvnet::RecordSize::Exactly(0),
                  [this](srvnet::Connection& c, const std::uint8_t*, std::size_t) {
                    c.Hold();
                    ++inFlight;
                    std::weak_ptr<srvnet::Connection> weak = c.shared_from_this();
                    std::thread([this, weak] {
                      std::this_thread::sleep_for(std::chrono::milliseconds(150));
                      runner->Server().Post(weak, [this](srvnet::Connection& c) {
                        c.Send(kMain, kHeldReply, "done", 4);
                        c.Resume();
                        --inFlight;
                      });
                    }).detach();
                  });
    // Two frames of news ("a", "b"), and with a 1 a reply ("c") behind them.
    server.Handle(kMain, kNews, srvnet::RecordSize::Exactly(1),
                  [](srvnet::Connection& c, const std::uint8_t* data, std::size_t) {
                    c.SendNews(kMain, kEchoReply, "a", 1);
                    c.SendNews(kMain, kEchoReply, "b", 1);
                    if (data[0] == 1) c.Send(kMain, kEchoReply, "c", 1);
                  });
    port = runner->Listen();
    runner->Start();
  }
  void TearDown() override {
    if (runner) runner->Stop();
    // Detached workers post to the loop only while a test runs; give them time to end.
    while (inFlight > 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }

  // The client works: an echo comes back unchanged.
  static void ExpectEcho(TestClient& client, const std::string& payload = "ping") {
    Reply reply;
    ASSERT_TRUE(client.Call(kMain, kEcho, payload, reply));
    EXPECT_EQ(reply.main, kMain);
    EXPECT_EQ(reply.sub, kEchoReply);
    EXPECT_EQ(reply.payload, payload);
  }

  std::unique_ptr<srvtest::ServerRunner> runner;
  std::uint16_t port = 0;
  std::atomic<int> inFlight{0};
};

TEST_F(ServerNetTest, FramesOfEverySizeGoBothWaysInOrder) {
  StartServer();
  TestClient client(port);
  ASSERT_TRUE(client.Connected());
  // The first frame carries the key; sizes around the word boundary and the largest payload.
  for (std::size_t size : {0, 1, 2, 3, 4, 5, 100, 8183, 8184}) {
    SCOPED_TRACE(size);
    std::string payload(size, '\0');
    for (std::size_t i = 0; i < size; ++i) payload[i] = static_cast<char>(i * 7 + 3);
    ExpectEcho(client, payload);
  }
  // Several frames in one write are each answered, in order.
  std::string burst;
  for (char c : std::string("abc")) burst += client.Encode(kMain, kEcho, std::string(5, c));
  ASSERT_TRUE(client.SendRaw(burst));
  for (char c : std::string("abc")) {
    Reply reply;
    ASSERT_EQ(client.ReadFrame(reply), TestClient::Read::kFrame);
    EXPECT_EQ(reply.payload, std::string(5, c));
  }
}

// Each bad stream closes its own connection; a client connected before keeps working.
TEST_F(ServerNetTest, BadFramesAndRecordsCloseOnlyTheirConnection) {
  srvnet::Limits limits;
  limits.incompleteTimeout = 1.5;
  StartServer(limits);

  auto frameWithSize = [](std::uint16_t size) {
    std::string head = {'\x66', '\0', static_cast<char>(size & 0xFF), static_cast<char>(size >> 8)};
    return head + std::string(8, '\0');
  };
  struct Case {
    const char* name;
    std::function<void(TestClient&)> act;
  };
  const std::vector<Case> cases = {
      {"size 7", [&](TestClient& c) { c.SendRaw(frameWithSize(7)); }},
      {"size 0", [&](TestClient& c) { c.SendRaw(frameWithSize(0)); }},
      {"size above the limit", [&](TestClient& c) { c.SendRaw(frameWithSize(8193)); }},
      {"largest size", [&](TestClient& c) { c.SendRaw(frameWithSize(65535)); }},
      {"not a frame", [&](TestClient& c) { c.SendRaw("GET / HTTP/1.0\r\n\r\n"); }},
      {"wrong check sum",
       [&](TestClient& c) {
         std::string bytes = c.Encode(kMain, kEcho, "hello");
         bytes[1] = static_cast<char>(bytes[1] ^ 0x01);
         c.SendRaw(bytes);
       }},
      {"scrambled body",
       [&](TestClient& c) {
         std::string bytes = c.Encode(kMain, kEcho, "hello");
         bytes[9] = static_cast<char>(bytes[9] ^ 0x40);
         c.SendRaw(bytes);
       }},
      {"record one byte short",
       [&](TestClient& c) { c.Send(kMain, kFixed, std::string(11, 'a')); }},
      {"record one byte long", [&](TestClient& c) { c.Send(kMain, kFixed, std::string(13, 'a')); }},
      {"unknown command", [&](TestClient& c) { c.Send(9, 9, "x"); }},
      {"unknown sub command", [&](TestClient& c) { c.Send(kMain, 99, ""); }},
      {"main 0 command", [&](TestClient& c) { c.Send(0, 2, ""); }},
      {"detect echo never asked for", [&](TestClient& c) { c.Send(0, 1, "abcd"); }},
      {"frame cut in the middle, then silence",
       [&](TestClient& c) {
         const std::string bytes = c.Encode(kMain, kEcho, std::string(40, 'z'));
         c.SendRaw(bytes.substr(0, 20));
       }},
      {"one byte a second",
       [&](TestClient& c) {
         const std::string bytes = c.Encode(kMain, kEcho, std::string(40, 'z'));
         for (char b : bytes) {
           if (!c.SendRaw(std::string(1, b))) break;  // the server has closed
           std::this_thread::sleep_for(std::chrono::seconds(1));
         }
       }},
  };

  TestClient good(port);
  ExpectEcho(good);
  for (const Case& bad : cases) {
    SCOPED_TRACE(bad.name);
    TestClient client(port);
    ASSERT_TRUE(client.Connected());
    // Every case but the size 7 ones also holds when the key is already known.
    ExpectEcho(client);
    std::thread actor([&] { bad.act(client); });
    EXPECT_TRUE(client.WaitClosed(4000));
    actor.join();
    ExpectEcho(good);
  }
  // The first frame of a connection is checked the same way.
  {
    TestClient client(port);
    client.SendRaw(frameWithSize(11));  // a first frame is at least 12 bytes with its key
    EXPECT_TRUE(client.WaitClosed(2000));
  }
  {
    TestClient client(port);
    client.Send(kMain, kFixed, std::string(13, 'a'));
    EXPECT_TRUE(client.WaitClosed(2000));
  }
  ExpectEcho(good);
}

TEST_F(ServerNetTest, LargestFrameIsASetting) {
  srvnet::Limits limits;
  limits.maxFrameSize = 256;
  StartServer(limits);
  TestClient client(port);
  ExpectEcho(client, std::string(256 - 8, 'a'));  // exactly the limit (the first frame +4)
  ExpectEcho(client, std::string(256 - 8, 'b'));
  client.Send(kMain, kEcho, std::string(256 - 7, 'c'));
  EXPECT_TRUE(client.WaitClosed());
}

TEST_F(ServerNetTest, RepliesPastTheUnwrittenLimitCloseTheConnection) {
  srvnet::Limits limits;
  limits.maxBufferedBytes = 4096;
  StartServer(limits);
  TestClient within(port);
  Reply reply;
  ASSERT_TRUE(within.Send(kMain, kFlood, std::string(1, '\x04')));  // 4 x 1008 bytes
  for (int i = 0; i < 4; ++i) ASSERT_EQ(within.ReadFrame(reply), TestClient::Read::kFrame);
  ExpectEcho(within);

  TestClient over(port);
  ASSERT_TRUE(over.Send(kMain, kFlood, std::string(1, '\x05')));  // 5040 bytes
  EXPECT_TRUE(over.WaitClosed());
  ExpectEcho(within);
}

TEST_F(ServerNetTest, IdleConnectionsCloseUnlessTheyAnswerDetects) {
  srvnet::Limits limits;
  limits.idleTimeout = 0.6;
  StartServer(limits);
  {
    TestClient silent(port);
    ExpectEcho(silent);
    const auto start = Clock::now();
    EXPECT_TRUE(silent.WaitClosed(3000));
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(500));
  }
  {
    TestClient neverSpoke(port);
    EXPECT_TRUE(neverSpoke.WaitClosed(3000));
  }
  runner->Stop();

  limits.detectInterval = 0.2;
  StartServer(limits);
  TestClient answering(port);
  ExpectEcho(answering);
  TestClient deaf(port);
  ExpectEcho(deaf);
  // The answering client echoes every detect frame while it waits; the deaf one reads none.
  Reply reply;
  EXPECT_EQ(answering.ReadFrame(reply, 1500), TestClient::Read::kTimeout);
  EXPECT_GE(answering.Detects(), 2);
  ExpectEcho(answering);
  // A client that has not spoken yet gets a detect first; its echo is its first frame and
  // carries the key, after which both directions run on.
  TestClient fresh(port);
  EXPECT_EQ(fresh.ReadFrame(reply, 1000), TestClient::Read::kTimeout);
  EXPECT_GE(fresh.Detects(), 1);
  ExpectEcho(fresh);
  // The deaf client's socket holds the detects it never echoed, then the close.
  Reply ignored;
  TestClient::Read read;
  do {
    read = deaf.ReadFrame(ignored, 100, /*answerDetect=*/false);
  } while (read == TestClient::Read::kFrame);
  EXPECT_EQ(read, TestClient::Read::kClosed);
}

TEST_F(ServerNetTest, ConnectionsAreLimitedInAllAndPerAddress) {
  srvnet::Limits limits;
  limits.maxConnections = 3;
  limits.maxConnectionsPerAddress = 2;
  StartServer(limits);
  auto a = std::make_unique<TestClient>(port);
  auto b = std::make_unique<TestClient>(port);
  ExpectEcho(*a);
  ExpectEcho(*b);
  // A third from the same address is refused; one from another loopback address is not.
  TestClient third(port);
  EXPECT_TRUE(third.WaitClosed());
  TestClient other(port, "127.0.0.2");
  ExpectEcho(other);
  // Three in all: a fourth from a third address is refused too.
  TestClient fourth(port, "127.0.0.3");
  EXPECT_TRUE(fourth.WaitClosed());
  // A closed connection frees its place.
  a.reset();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  TestClient again(port);
  ExpectEcho(again);
  ExpectEcho(*b);
}

TEST_F(ServerNetTest, RequestRateIsLimitedPerConnection) {
  srvnet::Limits limits;
  limits.requestsPerSecond = 5;
  limits.requestBurst = 5;
  StartServer(limits);
  TestClient steady(port);
  // Under the rate: a request every 250 ms, past the burst.
  for (int i = 0; i < 8; ++i) {
    ExpectEcho(steady);
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  TestClient flood(port);
  std::string burst;
  for (int i = 0; i < 6; ++i) burst += flood.Encode(kMain, kEcho, "x");
  ASSERT_TRUE(flood.SendRaw(burst));
  EXPECT_TRUE(flood.WaitClosed());
  ExpectEcho(steady);
}

TEST_F(ServerNetTest, WorkHandedOffTheLoopAnswersInOrderAndShutdownWaitsForIt) {
  StartServer();
  TestClient client(port);
  TestClient other(port);
  // The held request's reply comes before the echo sent right behind it.
  const std::string held = client.Encode(kMain, kHeld, "");  // encoded in the order sent
  const std::string echo = client.Encode(kMain, kEcho, "x");
  ASSERT_TRUE(client.SendRaw(held + echo));
  ExpectEcho(other);  // the loop serves others meanwhile
  Reply reply;
  ASSERT_EQ(client.ReadFrame(reply), TestClient::Read::kFrame);
  EXPECT_EQ(reply.sub, kHeldReply);
  ASSERT_EQ(client.ReadFrame(reply), TestClient::Read::kFrame);
  EXPECT_EQ(reply.sub, kEchoReply);

  // A shutdown while a request is in flight: its reply is written, then everything closes.
  ASSERT_TRUE(client.Send(kMain, kHeld, ""));
  while (inFlight == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  runner->Server().Shutdown([this] { return inFlight == 0; }, 5);
  ASSERT_EQ(client.ReadFrame(reply), TestClient::Read::kFrame);
  EXPECT_EQ(reply.sub, kHeldReply);
  EXPECT_TRUE(client.WaitClosed());
  runner->Join();
  TestClient late(port);
  EXPECT_FALSE(late.Connected());
}

}  // namespace

namespace {

// News waits for the connection's next frame or the end of the news delay, and keeps its
// place in the order of everything sent.
TEST_F(ServerNetTest, NewsLeavesWithTheNextReplyOrAfterItsDelayInOrder) {
  struct Case {
    double delay;
    char withReply;
    std::string expect;
  };
  // A delay far beyond the read's time: the news can only have come with the reply.
  for (const Case& c : {Case{30, 1, "abc"}, Case{0.05, 0, "ab"}, Case{0, 0, "ab"}}) {
    SCOPED_TRACE(c.delay);
    srvnet::Limits limits;
    limits.newsDelay = c.delay;
    StartServer(limits);
    TestClient client(port);
    ASSERT_TRUE(client.Send(kMain, kNews, std::string(1, c.withReply)));
    std::string got;
    for (std::size_t i = 0; i < c.expect.size(); ++i) {
      Reply reply;
      ASSERT_EQ(client.ReadFrame(reply), TestClient::Read::kFrame);
      got += reply.payload;
    }
    EXPECT_EQ(got, c.expect);
    ExpectEcho(client);  // and the connection goes on
    runner->Stop();
  }
}

}  // namespace
