// ddz-netprobe against the loopback peer: frames out, frames and the close back, one line each.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "net/peer/NetPeer.h"

namespace {

// Runs the probe with the given arguments; returns its stdout and sets the exit status.
std::string RunProbe(const std::string& args, int& status) {
  // The string runs through a shell, so spaces in args split it into the probe's arguments; stderr
  // is dropped and cannot mix with the compared text.
  std::string command = std::string(DDZ_NETPROBE) + " " + args + " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  std::string out;
  if (pipe == nullptr) {
    status = -1;
    return out;
  }
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  // pclose gives a wait status, not the exit code. Only a normal exit is decoded; a probe ended by
  // a signal shows as -1, like a failed popen.
  int rc = pclose(pipe);
  status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return out;
}

TEST(NetProbe, SendsItsFramesAndPrintsEveryFrameAndTheClose) {
  netpeer::ScriptedPeer peer;
  peer.Accept()
      .Expect(2645, 2, std::string("\x01\x02\xff", 3))
      .Expect(1, 0, "")
      .Send(100, 1, "hi")
      .SendDetect("ping")
      .Expect(0, 1, "ping")
      .Send(2, 7, "")
      .Close();
  peer.Start();
  int status = 0;
  std::string out = RunProbe("127.0.0.1 " + std::to_string(peer.Port()) +
                                 " --send 2645 2 0102ff --send 1 0 - --seconds 10",
                             status);
  EXPECT_TRUE(peer.Finish()) << peer.Errors();
  // A frame line ends with the payload size and its bytes in hex: "hi" gives 2 6869, an empty
  // payload 0 and a dash. The detect exchange leaves no line.
  EXPECT_EQ(out, "100 1 2 6869\n2 7 0 -\n65535 4 0 {['info']='Disconnect'}\n");
  EXPECT_EQ(status, 0);
}

TEST(NetProbe, StopsAfterItsTimeAndReportsUsageErrors) {
  netpeer::ScriptedPeer peer;
  peer.Accept().Send(100, 2, "\x7f").Stall(1500);
  peer.Start();
  int status = 0;
  std::string out = RunProbe("localhost " + std::to_string(peer.Port()) + " --seconds 0.5", status);
  EXPECT_EQ(out, "100 2 1 7f\n");
  EXPECT_EQ(status, 0);
  peer.Finish();

  // In order: no arguments, no port, port 0, an odd count of hex digits, 70000 above the 16-bit
  // limit of 65535, a negative time, an unknown option.
  for (const char* bad : {"", "127.0.0.1", "127.0.0.1 0", "127.0.0.1 9001 --send 1 2 abc",
                          "127.0.0.1 9001 --send 1 70000 00", "127.0.0.1 9001 --seconds -1",
                          "127.0.0.1 9001 --what"}) {
    RunProbe(bad, status);
    EXPECT_EQ(status, 2) << '"' << bad << '"';
  }
}

TEST(NetProbe, FailsWhenNobodyListens) {
  std::uint16_t port;
  {
    // The inner block ends the listener's life before the probe runs; only its port number is
    // kept.
    netpeer::PeerListener l;
    ASSERT_TRUE(l.Open());
    port = l.Port();
  }
  int status = 0;
  std::string out = RunProbe("127.0.0.1 " + std::to_string(port) + " --seconds 5", status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(out.rfind("65535 ", 0), 0u) << out;
}

}  // namespace
