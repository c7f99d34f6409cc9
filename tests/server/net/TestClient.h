// A blocking client of the server's channel for tests: a plain loopback socket whose frames
// are encoded and decoded by the client's own channel code (ClientSocket's EncryptBuffer and
// CrevasseBuffer, so the first frame carries the key as the program's does), with raw writes
// for streams that are not frames. Every wait has a time limit.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "net/ClientSocket.h"

namespace srvtest {

struct Reply {
  std::uint16_t main = 0;
  std::uint16_t sub = 0;
  std::string payload;
};

class TestClient {
 public:
  enum class Read { kFrame, kTimeout, kClosed, kBadFrame };

  // Connects to 127.0.0.1:port, from `source` when given (another loopback address).
  explicit TestClient(std::uint16_t port, const char* source = nullptr)
      : m_pCodec(ClientSocket::create()) {
    m_nSocket = socket(AF_INET, SOCK_STREAM, 0);
    if (source != nullptr) {
      sockaddr_in local{};
      local.sin_family = AF_INET;
      inet_pton(AF_INET, source, &local.sin_addr);
      bind(m_nSocket, reinterpret_cast<const sockaddr*>(&local), sizeof local);
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    inet_pton(AF_INET, "127.0.0.1", &addr.sin_addr);
    if (connect(m_nSocket, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
      close(m_nSocket);
      m_nSocket = -1;
    }
    int one = 1;
    if (m_nSocket != -1) setsockopt(m_nSocket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  ~TestClient() {
    if (m_nSocket != -1) close(m_nSocket);
  }
  TestClient(const TestClient&) = delete;
  TestClient& operator=(const TestClient&) = delete;

  bool Connected() const { return m_nSocket != -1; }

  // The wire bytes of one frame (the first one carries the key); the state advances.
  std::string Encode(std::uint16_t main, std::uint16_t sub, const std::string& payload) {
    std::string block(payload.size() + 8 + 16, '\0');
    auto* p = reinterpret_cast<unsigned char*>(block.data());
    std::memcpy(p + 4, &main, 2);
    std::memcpy(p + 6, &sub, 2);
    std::memcpy(p + 8, payload.data(), payload.size());
    const unsigned short wire =
        m_pCodec->EncryptBuffer(p, static_cast<unsigned short>(payload.size() + 8),
                                static_cast<unsigned short>(block.size()));
    block.resize(wire);
    return block;
  }
  bool Send(std::uint16_t main, std::uint16_t sub, const std::string& payload) {
    return SendRaw(Encode(main, sub, payload));
  }
  bool SendRaw(const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
      ssize_t n = send(m_nSocket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += static_cast<std::size_t>(n);
    }
    return true;
  }

  // The next frame from the server. Detect frames (0/1) are echoed and skipped when
  // `answerDetect` is set, as the program's channel does.
  Read ReadFrame(Reply& out, int timeoutMs = 5000, bool answerDetect = true) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      if (m_Held.size() >= 4) {
        const std::size_t size =
            static_cast<unsigned char>(m_Held[2]) | (static_cast<unsigned char>(m_Held[3]) << 8);
        if (static_cast<unsigned char>(m_Held[0]) != 0x66 || size < 8) return Read::kBadFrame;
        if (m_Held.size() >= size) {
          std::string frame = m_Held.substr(0, size) + std::string(8, '\0');
          m_Held.erase(0, size);
          auto* p = reinterpret_cast<unsigned char*>(frame.data());
          if (m_pCodec->CrevasseBuffer(p, static_cast<unsigned short>(size)) == 0) {
            return Read::kBadFrame;
          }
          Reply reply;
          std::memcpy(&reply.main, p + 4, 2);
          std::memcpy(&reply.sub, p + 6, 2);
          reply.payload.assign(frame.data() + 8, size - 8);
          if (answerDetect && reply.main == 0 && reply.sub == 1) {
            ++m_nDetects;
            Send(0, 1, reply.payload);
            continue;
          }
          out = reply;
          return Read::kFrame;
        }
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return Read::kTimeout;
      pollfd pfd{m_nSocket, POLLIN, 0};
      if (poll(&pfd, 1, static_cast<int>(left.count())) <= 0) continue;
      char buffer[16384];
      ssize_t n = recv(m_nSocket, buffer, sizeof buffer, 0);
      if (n <= 0) return Read::kClosed;
      m_Held.append(buffer, static_cast<std::size_t>(n));
    }
  }

  // A request and its one reply.
  bool Call(std::uint16_t main, std::uint16_t sub, const std::string& payload, Reply& reply,
            int timeoutMs = 5000) {
    return Send(main, sub, payload) && ReadFrame(reply, timeoutMs) == Read::kFrame;
  }

  // True when the server closes the connection within the time (frames still arriving are
  // dropped).
  bool WaitClosed(int timeoutMs = 5000) {
    Reply ignored;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
      const int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                            deadline - std::chrono::steady_clock::now())
                                            .count());
      const Read read = ReadFrame(ignored, std::max(left, 1));
      if (read == Read::kClosed) return true;
      if (read == Read::kTimeout) return false;
    }
    return false;
  }

  int Detects() const { return m_nDetects; }

 private:
  int m_nSocket = -1;
  std::unique_ptr<ClientSocket> m_pCodec;
  std::string m_Held;
  int m_nDetects = 0;
};

}  // namespace srvtest
