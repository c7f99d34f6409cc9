// A tiny HTTP/1.1 server on 127.0.0.1 (a free port) for tests: every GET is answered with
// 200 and the current body, one request per connection; the request paths are recorded.
// Hold() makes it a server that hangs: a request is read and recorded, and its answer waits
// until Release() (or the server's end, which closes the connection unanswered).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace webtest {

// One thread serves one connection at a time. The mutex guards the body and the recorded paths,
// which the test and that thread share; the two flags are atomic and need no lock.
class LoopbackWebServer {
 public:
  explicit LoopbackWebServer(std::string body = "") : m_strBody(std::move(body)) {
    m_nListen = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(m_nListen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free one, which getsockname() reads back below.
    addr.sin_port = 0;
    if (::bind(m_nListen, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
        ::listen(m_nListen, 8) != 0) {
      ::close(m_nListen);
      // After a failure no thread runs and Port() stays 0; the destructor copes with both.
      m_nListen = -1;
      return;
    }
    socklen_t len = sizeof(addr);
    ::getsockname(m_nListen, reinterpret_cast<sockaddr*>(&addr), &len);
    m_wPort = ntohs(addr.sin_port);
    // Started last, when the socket is listening and the port is known.
    m_Thread = std::thread([this] { Serve(); });
  }
  ~LoopbackWebServer() {
    // Flag, join, then close: the thread must have ended before its listening socket goes. An idle
    // thread sees the flag within about 20 ms.
    m_bStop = true;
    if (m_Thread.joinable()) m_Thread.join();
    if (m_nListen != -1) ::close(m_nListen);
  }
  LoopbackWebServer(const LoopbackWebServer&) = delete;
  LoopbackWebServer& operator=(const LoopbackWebServer&) = delete;

  uint16_t Port() const { return m_wPort; }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(m_wPort); }
  // Applies to requests read from now on; one already held has its copy of the body.
  void SetBody(std::string body) {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_strBody = std::move(body);
  }
  void Hold() { m_bHeld = true; }
  void Release() { m_bHeld = false; }
  std::vector<std::string> Paths() const {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Paths;
  }

 private:
  void Serve() {
    while (!m_bStop) {
      pollfd p{m_nListen, POLLIN, 0};
      // The short wait keeps the loop coming back to the stop flag.
      if (::poll(&p, 1, 20) <= 0) continue;
      int fd = ::accept(m_nListen, nullptr, nullptr);
      if (fd < 0) continue;
      // The request head, up to its blank line.
      std::string request;
      char buf[1024];
      // Reading also ends at 16384 bytes, after 2 s of silence or when the client closes; whatever
      // arrived is still answered.
      while (request.find("\r\n\r\n") == std::string::npos && request.size() < 16384) {
        pollfd q{fd, POLLIN, 0};
        if (::poll(&q, 1, 2000) <= 0) break;
        ssize_t n = ::read(fd, buf, sizeof(buf));
        if (n <= 0) break;
        request.append(buf, static_cast<size_t>(n));
      }
      std::string body;
      {
        // Recorded before the wait below, so a test can see the path of a request that is still
        // held.
        std::lock_guard<std::mutex> lock(m_Mutex);
        const size_t start = request.find(' ');
        // The path lies between the first two spaces: in "GET /a HTTP/1.1" they are at 3 and 6,
        // which gives "/a". Without both, nothing is recorded.
        const size_t end = start == std::string::npos ? start : request.find(' ', start + 1);
        if (end != std::string::npos) m_Paths.push_back(request.substr(start + 1, end - start - 1));
        body = m_strBody;
      }
      while (m_bHeld && !m_bStop) ::usleep(2000);
      if (m_bStop) {
        ::close(fd);
        break;
      }
      std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                          std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
      size_t sent = 0;
      // write() may take only part of the reply, so the rest is sent from where it stopped.
      while (sent < reply.size()) {
        ssize_t n = ::write(fd, reply.data() + sent, reply.size() - sent);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
      }
      ::close(fd);
    }
  }

  int m_nListen = -1;
  uint16_t m_wPort = 0;
  std::string m_strBody;
  std::vector<std::string> m_Paths;
  mutable std::mutex m_Mutex;
  std::atomic<bool> m_bStop{false};
  std::atomic<bool> m_bHeld{false};
  std::thread m_Thread;
};

}  // namespace webtest
