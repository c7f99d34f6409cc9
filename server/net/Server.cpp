/*
 * Runs TCP listeners and their client connections on one asio loop. An accepted connection reads
 * into its FrameIntake, TakeFrames cuts out the frames, and Dispatch passes each to the handler
 * registered for its command and listener. Replies are encoded into m_Queued and swapped into
 * m_Writing, so one write at a time is in flight. A handler that needs time calls Hold, and Resume
 * takes up the frames left waiting. Sweep checks the timeouts and, during a shutdown, whether the
 * loop can end. Connection state has no lock and belongs to the loop thread; other threads come in
 * through Post or Shutdown.
 */
#include "server/net/Server.h"

#include <algorithm>
#include <cstring>

#include "server/net/ServerLog.h"

namespace srvnet {
namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Bytes of write buffer a connection keeps reserved between writes.
constexpr std::size_t kKeptWriteCapacity = 16 * 1024;

// The sweep runs often enough for the shortest timeout to be kept within a quarter of it.
Clock::duration SweepPeriod(const Limits& limits) {
  // Starting at 1 second caps the period at 0.25 s, which the default limits give. A timeout of
  // 0.2 s gives 0.05 s, and the lower clamp keeps tiny timeouts from spinning the loop. Limits set
  // to 0 are switched off and do not count.
  double shortest = 1.0;
  for (double t : {limits.idleTimeout, limits.incompleteTimeout, limits.detectInterval}) {
    if (t > 0) shortest = std::min(shortest, t);
  }
  const double period = std::clamp(shortest / 4, 0.01, 0.25);
  return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(period));
}

const char* IntakeError(FrameIntake::Result result) {
  switch (result) {
    case FrameIntake::Result::kBadTag:
      return "not a frame (bad tag)";
    case FrameIntake::Result::kBadSize:
      return "frame size out of bounds";
    case FrameIntake::Result::kBadChecksum:
      return "frame check sum wrong";
    default:
      return "frame error";
  }
}

}  // namespace

// A list of exact sizes overrides the range; without one, both ends of the range are allowed.
bool RecordSize::Fits(std::size_t n) const {
  if (!exact.empty()) return std::find(exact.begin(), exact.end(), n) != exact.end();
  return n >= min && n <= max;
}

// ---- Connection ---------------------------------------------------------------------------

Connection::Connection(Server& server, asio::ip::tcp::socket socket, std::uint64_t id, int listener)
    : m_Server(server),
      m_Socket(std::move(socket)),
      m_nId(id),
      m_nListener(listener),
      m_Intake(server.GetLimits().maxFrameSize),
      m_NewsTimer(m_Socket.get_executor()) {
  // The peer may be gone already, in which case its address cannot be read. Such connections share
  // the name "?" and so count as one address for the limit per address.
  asio::error_code ec;
  const auto remote = m_Socket.remote_endpoint(ec);
  if (!ec) {
    m_strAddress = remote.address().to_string();
    m_strPeer = m_strAddress + ":" + std::to_string(remote.port());
  } else {
    m_strAddress = "?";
    m_strPeer = "?";
  }
  // Small replies leave at once instead of waiting for more data. A failure only costs latency, so
  // the error is ignored.
  m_Socket.set_option(asio::ip::tcp::no_delay(true), ec);
}

Connection::~Connection() = default;

// Kept apart from the constructor because Read calls shared_from_this, which needs a shared_ptr
// that already owns the connection. The bucket starts full, so a client may open with a whole
// burst.
void Connection::Start() {
  const auto now = Clock::now();
  m_tLastFrame = now;
  m_tTokens = now;
  m_fTokens = m_Server.GetLimits().requestBurst;
  Read();
}

void Connection::Read() {
  // One read at a time: a second would write to the same Tail(). A held connection stops reading,
  // which leaves further requests in the socket until Resume.
  if (!m_bOpen || m_bHeld || m_bReading || m_bCloseWhenWritten) return;
  if (m_Intake.Room() == 0) {  // cannot happen: the largest frame fits
    Close("receive buffer full");
    return;
  }
  m_bReading = true;
  m_Socket.async_read_some(asio::buffer(m_Intake.Tail(), m_Intake.Room()),
                           [self = shared_from_this()](const asio::error_code& error,
                                                       std::size_t n) { self->OnRead(error, n); });
}

void Connection::OnRead(const asio::error_code& error, std::size_t n) {
  m_bReading = false;
  // Closing the socket also completes a pending read; by then Close has done all the cleaning up.
  if (!m_bOpen) return;
  if (error) {
    Close(error == asio::error::eof ? "closed by the client" : error.message().c_str());
    return;
  }
  // The clock of an incomplete frame starts with its first byte and is not moved by later ones, so
  // sending byte by byte does not extend the time allowed.
  if (m_Intake.Held() == 0 && n > 0) m_tPartialSince = Clock::now();
  m_Intake.Commit(n);
  TakeFrames();
  Read();
}

void Connection::TakeFrames() {
  auto self = shared_from_this();  // a handler may close the connection
  // A server that is stopping finishes what it has begun and takes nothing new.
  while (m_bOpen && !m_bHeld && !m_Server.m_bShuttingDown) {
    Frame frame;
    const FrameIntake::Result result = m_Intake.Next(frame);
    if (result == FrameIntake::Result::kNeedMore) return;
    if (result != FrameIntake::Result::kFrame) {
      Log("close %s: %s, %zu bytes held: %s", m_strPeer.c_str(), IntakeError(result),
          m_Intake.Held(), m_Intake.Sample().c_str());
      Close("bad frame");
      return;
    }
    const auto now = Clock::now();
    m_tLastFrame = now;
    m_tPartialSince = now;  // the next frame starts no earlier than this
    // Detect echoes pass through here too and cost a token like any other frame.
    if (!TakeToken(now)) {
      Close("request rate over the limit");
      return;
    }
    // The payload points into the intake's buffer and is gone at the next Next(), so a handler
    // that answers later has to copy it first.
    m_Server.Dispatch(*this, frame);
  }
}

bool Connection::TakeToken(Clock::time_point now) {
  const Limits& limits = m_Server.GetLimits();
  // Tokens grow with the time passed, up to the burst. With the defaults, 40 frames at once empty
  // the bucket and a 41st right behind them closes the connection; after that, one token returns
  // every 50 ms.
  m_fTokens = std::min(limits.requestBurst,
                       m_fTokens + Seconds(now - m_tTokens) * limits.requestsPerSecond);
  m_tTokens = now;
  if (m_fTokens < 1) return false;
  m_fTokens -= 1;
  return true;
}

bool Connection::Queue(std::uint16_t main, std::uint16_t sub, const void* data, std::size_t size) {
  if (!m_bOpen) return false;
  const std::size_t before = m_Queued.size();
  if (!m_Intake.Encode(main, sub, data, size, m_Queued)) {
    Log("%s: reply %u/%u of %zu bytes is too large", m_strPeer.c_str(), main, sub, size);
    return false;
  }
  // Counts encoded bytes, both queued and in flight. At the default limit of 1,048,576, a
  // connection with 1,048,500 unwritten is closed by a frame of 100 bytes.
  m_nUnwritten += m_Queued.size() - before;
  if (m_nUnwritten > m_Server.GetLimits().maxBufferedBytes) {
    Close("replies unwritten over the limit");
    return false;
  }
  return true;
}

bool Connection::SendNews(std::uint16_t main, std::uint16_t sub, const void* data,
                          std::size_t size) {
  if (!Queue(main, sub, data, size)) return false;
  const double delay = m_Server.GetLimits().newsDelay;
  if (delay <= 0) {
    PostWrite();
    return true;
  }
  // Whatever is already under way (a posted flush, an armed timer or a write in flight) will take
  // this frame along, so no further timer is needed.
  if (m_bFlushPosted || m_bNewsTimerArmed || !m_Writing.empty()) return true;
  m_bNewsTimerArmed = true;
  m_NewsTimer.expires_after(
      std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(delay)));
  // Also runs when Close cancels the timer; Write then finds the connection closed and does
  // nothing. If a Send has flushed the news earlier, it finds the queue empty.
  m_NewsTimer.async_wait([self = shared_from_this()](const asio::error_code&) {
    self->m_bNewsTimerArmed = false;
    self->Write();
  });
  return true;
}

bool Connection::Send(std::uint16_t main, std::uint16_t sub, const void* data, std::size_t size) {
  if (!Queue(main, sub, data, size)) return false;
  PostWrite();
  return true;
}

void Connection::PostWrite() {
  // The write starts once the handler that is running has queued all it sends: the frames
  // one event sends to this client (a game step, the room's news) leave in one system call.
  if (!m_Writing.empty() || m_bFlushPosted) return;  // a write in flight takes them after it
  m_bFlushPosted = true;
  asio::post(m_Socket.get_executor(), [self = shared_from_this()] {
    self->m_bFlushPosted = false;
    self->Write();
  });
}

void Connection::Write() {
  if (!m_bOpen || !m_Writing.empty() || m_Queued.empty()) return;
  // asio does not copy the buffer, so m_Writing must stay unchanged until the write completes.
  // Frames sent meanwhile collect in m_Queued, and a non-empty m_Writing is the sign that a write
  // is in flight.
  m_Writing.swap(m_Queued);
  asio::async_write(m_Socket, asio::buffer(m_Writing),
                    [self = shared_from_this()](const asio::error_code& error, std::size_t n) {
                      if (!self->m_bOpen) return;
                      self->m_nUnwritten -= std::min(n, self->m_nUnwritten);
                      // A large answer (a big room's user list) does not stay reserved for
                      // the connection's life: an idle connection keeps a small buffer.
                      if (self->m_Writing.capacity() > kKeptWriteCapacity) {
                        std::string().swap(self->m_Writing);
                      } else {
                        self->m_Writing.clear();
                      }
                      if (error) {
                        self->Close(error.message().c_str());
                        return;
                      }
                      // m_Writing is empty again by now, which Write requires. A delayed close
                      // happens only when nothing more is queued.
                      if (!self->m_Queued.empty()) {
                        self->Write();
                      } else if (self->m_bCloseWhenWritten) {
                        self->Close("done");
                      }
                    });
}

void Connection::Close(const char* why) {
  if (!m_bOpen) return;
  // Remove drops the server's reference, which may be the last one, so this one keeps the object
  // alive to the end of the function. Clearing m_bOpen first makes a nested or repeated Close
  // return at once.
  auto self = shared_from_this();
  m_bOpen = false;
  Log("close %s: %s", m_strPeer.c_str(), why);
  asio::error_code ec;
  m_Socket.shutdown(asio::ip::tcp::socket::shutdown_both, ec);
  m_Socket.close(ec);
  m_NewsTimer.cancel();
  m_Server.Remove(*this);
}

void Connection::CloseWhenWritten() {
  if (!m_bOpen) return;
  if (m_nUnwritten == 0) {
    Close("done");
    return;
  }
  // From here Read starts no new read, and the completion of the last write closes the connection.
  m_bCloseWhenWritten = true;
}

// Takes effect after the current handler returns: TakeFrames stops its loop, no new read starts
// and Check skips the timeouts. Each Hold needs a Resume, or the connection stays silent.
void Connection::Hold() { m_bHeld = true; }

void Connection::Resume() {
  if (!m_bHeld) return;
  m_bHeld = false;
  if (!m_bOpen) return;
  // The wait was the server's: the client's clocks start again.
  const auto now = Clock::now();
  m_tLastFrame = now;
  m_tPartialSince = now;
  // Frames that arrived together with the last request may already lie in the buffer, and no read
  // would announce them, so they are taken before reading on.
  TakeFrames();
  Read();
}

void Connection::Check(Clock::time_point now) {
  if (!m_bOpen || m_bHeld) return;
  const Limits& limits = m_Server.GetLimits();
  // With the defaults, a client silent for over 20 s gets a detect frame. Its echo renews
  // m_tLastFrame; without any frame the connection closes after 60 s.
  if (limits.idleTimeout > 0 && Seconds(now - m_tLastFrame) > limits.idleTimeout) {
    Close("idle");
    return;
  }
  if (m_Intake.Held() > 0 && limits.incompleteTimeout > 0 &&
      Seconds(now - m_tPartialSince) > limits.incompleteTimeout) {
    Close("frame incomplete too long");
    return;
  }
  if (limits.detectInterval > 0 && !m_bDetectOut &&
      Seconds(now - m_tLastFrame) > limits.detectInterval) {
    ++m_dwDetect;
    // Stays set until the echo arrives, so at most one detect is outstanding and Dispatch can
    // compare the echo with this one number.
    m_bDetectOut = Send(0, 1, &m_dwDetect, sizeof m_dwDetect);
  }
}

// ---- Server -------------------------------------------------------------------------------

Server::Server(Limits limits) : m_Limits(limits), m_SweepTimer(m_Loop) {}

Server::~Server() {
  for (auto& [id, connection] : m_Open) {
    // Closes by hand because Close would call Remove, which erases from m_Open while this loop
    // walks it.
    connection->m_bOpen = false;
    asio::error_code ec;
    connection->m_Socket.close(ec);
  }
  m_Open.clear();
}

int Server::AddListener(const std::string& address, std::uint16_t port, std::string& error) {
  asio::error_code ec;
  const asio::ip::address ip = asio::ip::make_address(address, ec);
  if (ec) {
    error = "not an address: " + address;
    return -1;
  }
  auto listener = std::make_unique<Listener>(Listener{asio::ip::tcp::acceptor(m_Loop), ""});
  const asio::ip::tcp::endpoint endpoint(ip, port);
  listener->acceptor.open(endpoint.protocol(), ec);
  // Each step runs only if those before it succeeded, so `ec` still holds the first failure when
  // it is reported.
  if (!ec) listener->acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) listener->acceptor.bind(endpoint, ec);
  if (!ec) listener->acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    error = "cannot listen on " + address + ":" + std::to_string(port) + ": " + ec.message();
    return -1;
  }
  // Asks the socket for its endpoint because a requested port of 0 lets the system choose one.
  const auto local = listener->acceptor.local_endpoint(ec);
  listener->address = local.address().to_string() + ":" + std::to_string(local.port());
  m_Listeners.push_back(std::move(listener));
  const int index = static_cast<int>(m_Listeners.size()) - 1;
  Accept(index);
  return index;
}

std::uint16_t Server::ListenerPort(int listener) const {
  asio::error_code ec;
  return m_Listeners.at(static_cast<std::size_t>(listener))->acceptor.local_endpoint(ec).port();
}

std::string Server::ListenerAddress(int listener) const {
  return m_Listeners.at(static_cast<std::size_t>(listener))->address;
}

void Server::Handle(std::uint16_t main, std::uint16_t sub, RecordSize size, Handler handler,
                    int listener) {
  // The key holds main in the upper 16 bits and sub in the lower: 2645/1 becomes 173342721. A
  // command may have several routes, and Dispatch takes the first registered one that suits the
  // listener.
  m_Routes[(static_cast<std::uint32_t>(main) << 16) | sub].push_back(
      Route{std::move(size), std::move(handler), listener});
}

void Server::Accept(int index) {
  Listener& listener = *m_Listeners[static_cast<std::size_t>(index)];
  listener.acceptor.async_accept([this, index](const asio::error_code& error,
                                               asio::ip::tcp::socket socket) {
    if (m_bShuttingDown) return;
    if (error) {
      // The acceptor was closed, so accepting is not started again.
      if (error == asio::error::operation_aborted) return;
      Log("accept failed on %s: %s", m_Listeners[static_cast<std::size_t>(index)]->address.c_str(),
          error.message().c_str());
      // Out of descriptors and the like: try again a little later, not in a tight loop.
      auto timer = std::make_shared<asio::steady_timer>(m_Loop, std::chrono::milliseconds(100));
      // The handler holds the timer's shared_ptr; without it the timer would be destroyed on
      // return and its wait cancelled.
      timer->async_wait([this, index, timer](const asio::error_code&) { Accept(index); });
      return;
    }
    auto connection = std::make_shared<Connection>(*this, std::move(socket), m_nNextId++, index);
    ++m_nAccepted;
    const std::string& address = connection->Address();
    if (m_nConnections >= m_Limits.maxConnections) {
      Log("refuse %s: %zu connections open", connection->Peer().c_str(), m_nConnections.load());
      // A refused connection never enters m_Open, so its socket closes when the last reference
      // goes at the end of this handler.
      connection->m_bOpen = false;
    } else if (m_PerAddress[address] >= m_Limits.maxConnectionsPerAddress) {
      Log("refuse %s: %zu connections open from this address", connection->Peer().c_str(),
          m_PerAddress[address]);
      connection->m_bOpen = false;
    } else {
      // Counted before Start, because Remove takes these counts back whenever the connection
      // closes.
      ++m_PerAddress[address];
      ++m_nConnections;
      m_Open.emplace(connection->Id(), connection);
      Log("accept %s on %s", connection->Peer().c_str(),
          m_Listeners[static_cast<std::size_t>(index)]->address.c_str());
      connection->Start();
    }
    // Looking an address up with [] inserts a zero entry, also for refused clients. Erasing it
    // keeps the map down to addresses with open connections.
    if (m_PerAddress[address] == 0) m_PerAddress.erase(address);
    Accept(index);
  });
}

void Server::Dispatch(Connection& connection, const Frame& frame) {
  if (frame.main == 0) {
    // Main 0 sub 1 is the echo of the server's detect frame, with its payload unchanged.
    if (frame.sub == 1 && connection.m_bDetectOut && frame.size == sizeof connection.m_dwDetect &&
        std::memcmp(frame.payload, &connection.m_dwDetect, frame.size) == 0) {
      connection.m_bDetectOut = false;
      return;
    }
    Log("%s: unexpected command 0/%u", connection.Peer().c_str(), frame.sub);
    connection.Close("unexpected command");
    return;
  }
  auto it = m_Routes.find((static_cast<std::uint32_t>(frame.main) << 16) | frame.sub);
  if (it != m_Routes.end()) {
    for (const Route& route : it->second) {
      if (route.listener != -1 && route.listener != connection.Listener()) continue;
      // Handlers rely on this check and run only with a size that their route allows.
      if (!route.size.Fits(frame.size)) {
        Log("%s: record %u/%u of %zu bytes has the wrong size", connection.Peer().c_str(),
            frame.main, frame.sub, frame.size);
        connection.Close("bad record");
        return;
      }
      route.handler(connection, frame.payload, frame.size);
      return;
    }
  }
  // Also reached when the command has routes, but none for this connection's listener.
  Log("%s: unknown command %u/%u", connection.Peer().c_str(), frame.main, frame.sub);
  connection.Close("unknown command");
}

void Server::Remove(Connection& connection) {
  auto it = m_Open.find(connection.Id());
  if (it == m_Open.end()) return;
  auto per = m_PerAddress.find(connection.Address());
  if (per != m_PerAddress.end() && --per->second == 0) m_PerAddress.erase(per);
  --m_nConnections;
  m_Open.erase(it);
}

void Server::Sweep() {
  m_SweepTimer.expires_after(SweepPeriod(m_Limits));
  m_SweepTimer.async_wait([this](const asio::error_code& error) {
    if (error) return;
    const auto now = Clock::now();
    // Check may close a connection and so erase it from m_Open; the copy keeps both the iteration
    // and the objects valid.
    std::vector<ConnectionPtr> open;
    open.reserve(m_Open.size());
    for (auto& [id, connection] : m_Open) open.push_back(connection);
    for (auto& connection : open) connection->Check(now);
    if (m_bShuttingDown) CheckShutdown();
    if (!m_Loop.stopped()) Sweep();
  });
}

void Server::Run() {
  Sweep();
  m_Loop.run();
}

// Ends the loop without closing connections or writing what is queued; Shutdown is the orderly
// way.
void Server::Stop() { m_Loop.stop(); }

void Server::Shutdown(std::function<bool()> idle, double maxSeconds) {
  // Posted so that the state changes on the loop thread, whichever thread calls. A second call has
  // no effect and does not move the deadline.
  asio::post(m_Loop, [this, idle = std::move(idle), maxSeconds]() mutable {
    if (m_bShuttingDown) return;
    m_bShuttingDown = true;
    Log("stopping: %zu connections open", m_nConnections.load());
    for (auto& listener : m_Listeners) {
      asio::error_code ec;
      listener->acceptor.close(ec);
    }
    m_Idle = std::move(idle);
    m_tShutdownBy = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                       std::chrono::duration<double>(maxSeconds));
    // A server that is already quiet stops here without waiting for the next sweep.
    CheckShutdown();
  });
}

void Server::CheckShutdown() {
  // Quiet means that `idle` agrees, or was not given, and no connection has unwritten bytes. Once
  // the deadline passes, the server stops regardless and drops what is left.
  bool quiet = !m_Idle || m_Idle();
  for (auto& [id, connection] : m_Open) {
    if (connection->Unwritten() > 0) quiet = false;
  }
  if (!quiet && Clock::now() < m_tShutdownBy) return;
  std::vector<ConnectionPtr> open;
  for (auto& [id, connection] : m_Open) open.push_back(connection);
  for (auto& connection : open) connection->Close("server stopping");
  Log("stopped");
  m_Loop.stop();
}

void Server::Post(const std::weak_ptr<Connection>& connection,
                  std::function<void(Connection&)> fn) {
  // Lets a worker thread hand its result to the loop. The weak pointer does not keep the
  // connection alive, and `fn` is skipped if it has closed, so work that must happen in any case
  // does not belong in `fn`.
  asio::post(m_Loop, [connection, fn = std::move(fn)] {
    if (auto open = connection.lock()) {
      if (open->IsOpen()) fn(*open);
    }
  });
}

}  // namespace srvnet
