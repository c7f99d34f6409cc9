/*
 * Checks the blocking web fetch and its threaded counterpart, mostly against small servers on
 * loopback. Each server owns a thread that stores the request head and then sends canned bytes or
 * stays silent, while the test thread runs the client and reads the stored request under a lock. A
 * failed fetch gives an empty text and not a null pointer, so the cases can compare strings. The
 * texts belong to the current frame, so ReleaseHostFrameTexts comes after their last use.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/HostPlatform.h"
#include "shell/AppLog.h"

namespace {

// A one-connection-at-a-time HTTP server on loopback, run by a thread of the test. It reads a
// request head and answers with `answer` (raw bytes), or holds the connection silently while
// `answer` is empty.
class TinyHttpServer {
 public:
  explicit TinyHttpServer(std::string answer) : answer_(std::move(answer)) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed address leaves the port at 0, which lets the system pick a free one; getsockname
    // below reads it back for Url. Servers can thus run side by side without agreeing on ports.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int one = 1;
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    EXPECT_EQ(listen(fd_, 4), 0);
    socklen_t len = sizeof addr;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // Started last, when the socket is listening and the port is known. A client that connects
    // before the thread reaches accept simply waits in the listen queue.
    thread_ = std::thread([this] { Serve(); });
  }
  ~TinyHttpServer() {
    // The order matters: the flag lets the thread leave its loops, join waits for that, and only
    // then is the socket it polls closed.
    stop_ = true;
    thread_.join();
    close(fd_);
  }
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  std::string LastRequest() const {
    // The server thread assigns request_, so the copy is made under the same lock.
    std::lock_guard<std::mutex> lock(mutex_);
    return request_;
  }

 private:
  // Waits up to 50 ms for `fd` to be readable; false on stop.
  bool WaitReadable(int fd) {
    // Polls in slices of 50 ms until data or a hang-up arrives, looking at stop_ between slices.
    // The slice bounds how long the destructor waits, not how long a client may take.
    while (!stop_) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 50) > 0) return true;
    }
    return false;
  }
  void Serve() {
    while (WaitReadable(fd_)) {
      const int c = accept(fd_, nullptr, nullptr);
      if (c < 0) continue;
      std::string req;
      char buf[1024];
      // A request head may arrive in several pieces; it is complete at the first blank line.
      while (req.find("\r\n\r\n") == std::string::npos && WaitReadable(c)) {
        const ssize_t n = read(c, buf, sizeof buf);
        if (n <= 0) break;
        req.append(buf, static_cast<size_t>(n));
      }
      {
        // Stored before the answer is sent, so a client that has its answer finds its own request
        // in LastRequest.
        std::lock_guard<std::mutex> lock(mutex_);
        request_ = req;
      }
      if (answer_.empty()) {
        while (WaitReadable(c)) {  // silent until the client gives up
          if (read(c, buf, sizeof buf) <= 0) break;
        }
      } else {
        size_t off = 0;
        // write may accept only part of a large answer, such as the one over the size limit, so
        // the rest is sent from the offset.
        while (off < answer_.size()) {
          const ssize_t n = write(c, answer_.data() + off, answer_.size() - off);
          if (n <= 0) break;
          off += static_cast<size_t>(n);
        }
      }
      close(c);
    }
  }

  std::string answer_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::string request_;
  std::thread thread_;
};

std::string Http(const std::string& status, const std::string& body) {
  // The length is taken from the body, so "3-5" is announced as 3 bytes and an answer is always
  // complete by its own header.
  return "HTTP/1.1 " + status +
         "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

// A loopback port on which nothing listens.
int RefusedPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Bound but never put into listening, then closed: the system has named a port that was free a
  // moment ago, so a connection to it is refused.
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  return ntohs(addr.sin_port);
}

// Small bounds, so that the cases with a silent server end quickly.
const tagWebTimeouts kShort{500, 800};

TEST(PlatformWebUrl, AnswersAndFailures) {
  struct Case {
    const char* what;
    std::string answer;  // empty: the server never answers
    std::string expected;
  };
  // The error answers carry bodies, one even shaped like a version, to show that the status
  // decides and the body is dropped. The oversized body is one byte over the limit and gives
  // nothing, not a shortened text.
  const Case cases[] = {
      {"version answer", Http("200 OK", "3-5"), "3-5"},
      {"empty body", Http("200 OK", ""), ""},
      {"error status", Http("404 Not Found", "no such page"), ""},
      {"server error", Http("500 Internal Server Error", "4-4"), ""},
      {"not HTTP at all", "garbage\r\n\r\n", ""},
      {"answer over the size limit", Http("200 OK", std::string(kMaxWebAnswerBytes + 1, 'x')), ""},
      {"never answers within the timeout", "", ""},
  };
  for (const Case& c : cases) {
    // A fresh server for each case; its destructor stops the thread at the end of the pass.
    TinyHttpServer server(c.answer);
    const std::string url = server.Url("/VUZPay/vuzUpdate.aspx?id=1");
    const char* text = TCPSocketGetUrl(url.c_str(), kShort);
    ASSERT_NE(text, nullptr) << c.what;
    EXPECT_EQ(std::string(text), c.expected) << c.what;
    ReleaseHostFrameTexts();
  }
}

TEST(PlatformWebUrl, ASilentServerIsGivenUpAfterTheTotalTimeout) {
  TinyHttpServer server("");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_STREQ(TCPSocketGetUrl(server.Url("/").c_str(), tagWebTimeouts{200, 300}), "");
  // Well below the default bound of 10 s: the caller's bound was applied.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  // The request did arrive, so the time was spent waiting for an answer and not on a failed
  // connection.
  EXPECT_NE(server.LastRequest().find("GET / HTTP/1.1"), std::string::npos);
  ReleaseHostFrameTexts();
}

TEST(PlatformWebUrl, SendsAPlainGetOfTheLink) {
  TinyHttpServer server(Http("200 OK", "1-2"));
  const std::string url = server.Url("/VUZPay/vuzUpdate.aspx?id=1");
  EXPECT_STREQ(TCPSocketGetUrl(url.c_str(), kShort), "1-2");
  // rfind limited to position 0 is a prefix test: path and query must follow GET unchanged, while
  // the headers after the first line are left open.
  EXPECT_EQ(server.LastRequest().rfind("GET /VUZPay/vuzUpdate.aspx?id=1 HTTP/1.1\r\n", 0), 0u)
      << server.LastRequest();
  ReleaseHostFrameTexts();
}

TEST(PlatformWebUrl, UnreachableOrUnsupportedLinksGiveAnEmptyText) {
  const std::string refused = "http://127.0.0.1:" + std::to_string(RefusedPort()) + "/x";
  // The array keeps a pointer into refused, which therefore has to outlive the loop. The file link
  // names a local path, so an empty text shows it is not read, and names under .invalid are
  // reserved never to resolve.
  const char* links[] = {refused.c_str(), "", "not a link", "file:///etc/hostname",
                         "http://no-such-host.invalid/"};
  for (const char* link : links) {
    const char* text = TCPSocketGetUrl(link, kShort);
    ASSERT_NE(text, nullptr) << link;
    EXPECT_STREQ(text, "") << link;
  }
  EXPECT_STREQ(TCPSocketGetUrl(nullptr, kShort), "");
  ReleaseHostFrameTexts();
}

TEST(PlatformWebUrl, TextsStayValidUntilTheEndOfTheFrame) {
  TinyHttpServer first(Http("200 OK", "first"));
  TinyHttpServer second(Http("200 OK", "second"));
  const char* a = TCPSocketGetUrl(first.Url("/").c_str(), kShort);
  const char* b = TCPSocketGetUrl(second.Url("/").c_str(), kShort);
  // Were the texts kept in one buffer or a short ring, these 50 calls would overwrite the first
  // two.
  for (int i = 0; i < 50; ++i) TCPSocketGetUrl("", kShort);  // more texts in the same frame
  EXPECT_STREQ(a, "first");
  EXPECT_STREQ(b, "second");
  ReleaseHostFrameTexts();
}

// The same fetch on its own thread: the caller goes on at once and reads, once it is in,
// the answer that TCPSocketGetUrl would have given; a failure is logged when it is read,
// on the caller's thread.
TEST(PlatformWebUrl, AFetchOnItsOwnThreadGivesTheSameAnswers) {
  struct Case {
    const char* what;
    std::string answer;  // empty: the server never answers
    std::string expected;
    bool logged;
  };
  const Case cases[] = {
      {"version answer", Http("200 OK", "3-5"), "3-5", false},
      {"error status", Http("404 Not Found", "4-4"), "", true},
      {"silent server", "", "", true},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines;
    // The sink refers to lines, a local of this pass, so it is removed below before the pass ends.
    SetAppLogSink([&lines](const std::string& line) { lines.push_back(line); });
    TinyHttpServer server(c.answer);
    std::shared_ptr<CWebFetch> fetch =
        CWebFetch::Start(server.Url("/VUZPay/vuzUpdate.aspx?id=1"), kShort);
    // Only the silent server can be checked for an unfinished fetch; the others may answer before
    // this line runs. An unfinished fetch gives a null pointer, which sets it apart from a failed
    // one with its empty text.
    if (c.answer.empty()) {
      EXPECT_FALSE(fetch->IsDone()) << c.what;
      EXPECT_EQ(fetch->Answer(), nullptr) << c.what;
    }
    // The 5 s deadline keeps a fetch that never finishes from hanging the test.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!fetch->IsDone() && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(fetch->IsDone()) << c.what;
    EXPECT_TRUE(lines.empty()) << c.what << ": nothing logged from the worker";
    const char* text = fetch->Answer();
    ASSERT_NE(text, nullptr) << c.what;
    EXPECT_EQ(std::string(text), c.expected) << c.what;
    // The line count was still zero before Answer, so the single line of a failure comes from that
    // call.
    EXPECT_EQ(lines.size(), c.logged ? 1u : 0u) << c.what;
    SetAppLogSink({});
    ReleaseHostFrameTexts();
  }
}

}  // namespace
