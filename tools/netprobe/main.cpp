// ddz-netprobe HOST PORT [--send MAIN SUB HEXPAYLOAD]... [--seconds T]
//
// Connects with the client channel, queues the given frames at the link event, then prints
// every frame and status event it receives as one line on stdout:
//   frames:         MAIN SUB SIZE HEX      (HEX is "-" for an empty payload)
//   status events:  65535 REASON 0 INFO    (INFO is the channel's info text)
// until the peer closes or T seconds (default 10) pass. Diagnostics go to stderr.
// Exit status: 0 when the peer closed or the time ran out, 1 when the connection failed,
// 2 on a usage error.
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "net/ClientSocket.h"

namespace {

struct Frame {
  int main;
  int sub;
  std::string payload;
};

int Usage(const char* why) {
  std::fprintf(stderr, "ddz-netprobe: %s\n", why);
  std::fprintf(stderr,
               "usage: ddz-netprobe HOST PORT [--send MAIN SUB HEXPAYLOAD]... [--seconds T]\n");
  return 2;
}

bool ParseNumber(const char* text, long min, long max, long& out) {
  char* end = nullptr;
  long v = std::strtol(text, &end, 0);
  if (end == text || *end != 0 || v < min || v > max) return false;
  out = v;
  return true;
}

bool ParseHex(const std::string& text, std::string& out) {
  if (text == "-") return true;  // empty payload
  if (text.size() % 2 != 0) return false;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    char pair[3] = {text[i], text[i + 1], 0};
    char* end = nullptr;
    long v = std::strtol(pair, &end, 16);
    if (*end != 0 || !std::isxdigit(static_cast<unsigned char>(pair[0]))) return false;
    out.push_back(static_cast<char>(v));
  }
  return true;
}

class Printer : public NetworkDelegate {
 public:
  Printer(ClientSocket& socket, const std::vector<Frame>& frames)
      : m_Socket(socket), m_Frames(frames) {}

  bool OnEventTCPSocketLink(unsigned short, int) override {
    for (const Frame& f : m_Frames) {
      if (!m_Socket.Send(f.main, f.sub, f.payload.data(), static_cast<int>(f.payload.size())))
        failed = true;
    }
    return true;
  }

  bool OnEventTCPSocketRead(unsigned short, unsigned short main, unsigned short sub, void* data,
                            unsigned short size) override {
    const auto* p = static_cast<const unsigned char*>(data);
    if (main == 0xFFFF) {
      std::printf("%u %u %u %s\n", main, sub, size,
                  p != nullptr ? reinterpret_cast<const char*>(p) : "");
      if (sub != 4) failed = true;
    } else {
      std::printf("%u %u %u ", main, sub, size);
      if (size == 0) std::fputs("-", stdout);
      for (unsigned i = 0; i < size; ++i) std::printf("%02x", p[i]);
      std::fputc('\n', stdout);
    }
    std::fflush(stdout);
    return true;
  }

  bool failed = false;

 private:
  ClientSocket& m_Socket;
  const std::vector<Frame>& m_Frames;
};

}  // namespace

int main(int argc, char** argv) {
  // Step 1. The command line.
  if (argc < 3) return Usage("HOST and PORT are required");
  const char* host = argv[1];
  long port = 0;
  if (!ParseNumber(argv[2], 1, 65535, port)) return Usage("PORT must be 1-65535");
  std::vector<Frame> frames;
  double seconds = 10;
  for (int i = 3; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--send") {
      if (i + 3 >= argc) return Usage("--send needs MAIN SUB HEXPAYLOAD");
      long main = 0, sub = 0;
      Frame f;
      if (!ParseNumber(argv[i + 1], 0, 65535, main) || !ParseNumber(argv[i + 2], 0, 65535, sub))
        return Usage("MAIN and SUB must be 0-65535");
      if (!ParseHex(argv[i + 3], f.payload))
        return Usage("HEXPAYLOAD must be pairs of hex digits, or -");
      f.main = static_cast<int>(main);
      f.sub = static_cast<int>(sub);
      frames.push_back(f);
      i += 3;
    } else if (arg == "--seconds") {
      if (i + 1 >= argc) return Usage("--seconds needs a value");
      char* end = nullptr;
      seconds = std::strtod(argv[++i], &end);
      if (*end != 0 || !(seconds > 0)) return Usage("--seconds must be a positive number");
    } else {
      return Usage(("unknown argument " + arg).c_str());
    }
  }

  // Step 2. Resolve and connect; the frames are queued at the link event.
  unsigned long address = ClientSocket::NameResolve(host);
  if (address == 0xFFFFFFFFul) {
    std::fprintf(stderr, "ddz-netprobe: cannot resolve %s\n", host);
    return 1;
  }
  auto socket = ClientSocket::create();
  Printer printer(*socket, frames);
  socket->SetDelegate(&printer);
  socket->Connect(address, static_cast<int>(port));

  // Step 3. Pump like the engine does, about once a millisecond, until closed or timed out.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (socket->IsPumpScheduled() && std::chrono::steady_clock::now() < deadline) {
    socket->SocketFrameHandler(0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  socket->Disconnect();
  return printer.failed ? 1 : 0;
}
