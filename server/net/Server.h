// One event loop on standalone Asio that accepts connections on any number of listeners,
// runs the channel of each connection, keeps every connection within the limits, and hands
// each frame to the handler registered for its main and sub command after checking the
// record's size. Anything wrong with one connection (a frame that cannot be read, an
// unknown command, a record of the wrong size, a limit passed) closes that connection alone.
//
// Everything of a connection runs on the loop's thread. Work that blocks (the store, the
// password hash) runs elsewhere: its handler holds the connection's intake, hands the work
// on, and posts the reply back with Server::Post; the connection then takes its next frame.
#pragma once

#include <asio.hpp>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "server/net/FrameIntake.h"
#include "server/net/Limits.h"

namespace srvnet {

class Server;

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(Server& server, asio::ip::tcp::socket socket, std::uint64_t id, int listener);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  std::uint64_t Id() const { return m_nId; }
  const std::string& Peer() const { return m_strPeer; }  // "ADDR:PORT"
  const std::string& Address() const { return m_strAddress; }
  int Listener() const { return m_nListener; }  // the index AddListener returned
  bool IsOpen() const { return m_bOpen; }

  // Encodes and queues one frame to the client. A reply that takes the bytes unwritten past
  // the limit closes the connection instead. False when the connection is closed.
  bool Send(std::uint16_t main, std::uint16_t sub, const void* data, std::size_t size);
  template <typename T>
  bool SendRecord(std::uint16_t main, std::uint16_t sub, const T& record) {
    return Send(main, sub, &record, sizeof record);
  }
  // Send for news that may wait up to the news delay: it leaves with the next frame sent
  // with Send, or when the delay is over, in the order every frame was queued.
  bool SendNews(std::uint16_t main, std::uint16_t sub, const void* data, std::size_t size);
  // Closes at once (queued replies are dropped); `why` goes to the log line.
  void Close(const char* why);
  // Closes once every queued reply is written.
  void CloseWhenWritten();

  // Stops taking frames until Resume (a handler whose answer comes from elsewhere). The
  // connection's timers do not run meanwhile.
  void Hold();
  void Resume();

  std::size_t Unwritten() const { return m_nUnwritten; }

 private:
  friend class Server;
  void Start();
  void Read();
  void OnRead(const asio::error_code& error, std::size_t n);
  void TakeFrames();
  bool TakeFrame(const Frame& frame);
  // Queues one encoded frame; false (and the connection closed when over the limit) if it
  // is not queued.
  bool Queue(std::uint16_t main, std::uint16_t sub, const void* data, std::size_t size);
  // Writes what is queued once the running handler is done.
  void PostWrite();
  void Write();
  // The sweep: the idle, incomplete-frame and detect deadlines.
  void Check(std::chrono::steady_clock::time_point now);
  bool TakeToken(std::chrono::steady_clock::time_point now);

  Server& m_Server;
  asio::ip::tcp::socket m_Socket;
  std::uint64_t m_nId;
  int m_nListener;
  std::string m_strPeer;
  std::string m_strAddress;
  FrameIntake m_Intake;
  bool m_bOpen = true;
  bool m_bReading = false;
  bool m_bHeld = false;
  bool m_bCloseWhenWritten = false;
  // Replies: the bytes being written, and those queued behind them.
  std::string m_Writing;
  std::string m_Queued;
  bool m_bFlushPosted = false;  // a Write is posted for the frames queued
  std::size_t m_nUnwritten = 0;
  std::chrono::steady_clock::time_point m_tLastFrame;
  std::chrono::steady_clock::time_point m_tPartialSince;
  bool m_bPartial = false;
  double m_fTokens = 0;
  std::chrono::steady_clock::time_point m_tTokens;
  bool m_bDetectOut = false;  // a detect frame waits for its echo
  std::uint32_t m_dwDetect = 0;
  asio::steady_timer m_NewsTimer;  // the news delay's end
  bool m_bNewsTimerArmed = false;
};

using ConnectionPtr = std::shared_ptr<Connection>;

// A handler of one command: the connection and the record, already size-checked.
using Handler =
    std::function<void(Connection& connection, const std::uint8_t* data, std::size_t size)>;

// The sizes a record may have: exact sizes, or a range.
struct RecordSize {
  std::size_t min = 0;
  std::size_t max = 0;
  std::vector<std::size_t> exact;  // when not empty, one of these and nothing else
  static RecordSize Exactly(std::size_t n) { return RecordSize{n, n, {}}; }
  static RecordSize OneOf(std::vector<std::size_t> sizes) {
    return RecordSize{0, 0, std::move(sizes)};
  }
  static RecordSize Between(std::size_t lo, std::size_t hi) { return RecordSize{lo, hi, {}}; }
  bool Fits(std::size_t n) const;
};

class Server {
 public:
  explicit Server(Limits limits = Limits());
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  asio::io_context& Loop() { return m_Loop; }
  const Limits& GetLimits() const { return m_Limits; }

  // Listens on address:port (port 0 picks a free one); returns the listener's index, or -1
  // with `error` set. Call before Run.
  int AddListener(const std::string& address, std::uint16_t port, std::string& error);
  std::uint16_t ListenerPort(int listener) const;
  std::string ListenerAddress(int listener) const;  // "ADDR:PORT"

  // The handler of main/sub on one listener (-1: every listener). Frames of a command
  // without a handler close their connection.
  void Handle(std::uint16_t main, std::uint16_t sub, RecordSize size, Handler handler,
              int listener = -1);

  // Runs the loop on the calling thread until Stop (or the end of a shutdown).
  void Run();
  // Stops the loop now, from any thread.
  void Stop();
  // From any thread: stops accepting, then waits (on the loop) until `idle` says no work is
  // in flight and every reply is written, or `maxSeconds` passed; then closes everything and
  // stops the loop.
  void Shutdown(std::function<bool()> idle, double maxSeconds);

  // Runs `fn` on the loop with the connection if it is still open (from any thread).
  void Post(const std::weak_ptr<Connection>& connection, std::function<void(Connection&)> fn);

  std::size_t Connections() const { return m_nConnections.load(); }
  std::uint64_t Accepted() const { return m_nAccepted; }

 private:
  friend class Connection;
  struct Listener {
    asio::ip::tcp::acceptor acceptor;
    std::string address;
  };
  struct Route {
    RecordSize size;
    Handler handler;
    int listener;
  };
  void Accept(int index);
  void Sweep();
  void Dispatch(Connection& connection, const Frame& frame);
  void Remove(Connection& connection);
  void CheckShutdown();

  Limits m_Limits;
  asio::io_context m_Loop;
  asio::steady_timer m_SweepTimer;
  std::vector<std::unique_ptr<Listener>> m_Listeners;
  std::map<std::uint32_t, std::vector<Route>> m_Routes;  // main << 16 | sub
  std::map<std::uint64_t, ConnectionPtr> m_Open;
  std::map<std::string, std::size_t> m_PerAddress;
  std::atomic<std::size_t> m_nConnections{0};  // read by other threads (tests, benchmarks)
  std::uint64_t m_nAccepted = 0;
  std::uint64_t m_nNextId = 1;
  bool m_bShuttingDown = false;
  std::function<bool()> m_Idle;
  std::chrono::steady_clock::time_point m_tShutdownBy;
};

}  // namespace srvnet
