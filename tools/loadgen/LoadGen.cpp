/*
 * Drives a number of simulated game clients against a server from one Asio loop and turns their
 * games, errors and answer times into a report. RunLoad creates the Run that the clients share and
 * one Client per device. Each Client owns a Link, which cuts the byte stream into decoded frames
 * and hands them to the logon handler first and to the room handler later. Those frames move the
 * client's stage and its view of the table, and the robot's next move follows from that view. All
 * of it runs in handlers on one thread, so nothing is locked.
 */
#include "tools/loadgen/LoadGen.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <asio.hpp>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <unordered_set>
#include <utility>

#include "common/WireRecord.h"
#include "net/ChannelCodec.h"
#include "net/ClientSocket.h"
#include "net/Digest.h"
#include "proto/CMD_Game.h"
#include "proto/CMD_Logon.h"
#include "proto/CMD_Room.h"
#include "proto/CMD_ServerList.h"
#include "proto/IPCMessages.h"
#include "rules/SeatView.h"
#include "tools/robot/RobotProtocol.h"

namespace loadgen {
namespace {

using Clock = std::chrono::steady_clock;

constexpr double kRetrySeconds = 1;        // a client that failed starts over after this
constexpr std::size_t kErrorSamples = 10;  // errors kept with their text for the report
constexpr std::int32_t kLogonNoAccount = 1;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

Clock::duration Seconds(double s) {
  return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
}

// What every client of a run shares: the loop, the settings and the counts.
struct Run {
  asio::io_context io;
  LoadOptions options;
  std::string digest;  // the guest password's digest text, as the client sends it
  asio::ip::tcp::endpoint logon;
  std::vector<double> gameMs, logonMs;
  std::uint64_t games = 0;
  std::map<std::string, std::uint64_t> errorKinds;
  std::vector<std::string> samples;
  std::unordered_set<std::uint32_t> users;  // the run's clients' user ids
  bool counting = true;                     // past the warm-up
  // Set by the end timer before the clients are stopped: errors and timers that come in after it
  // are ignored.
  bool over = false;

  void Error(int client, const std::string& kind, const std::string& detail) {
    if (over) return;
    // Until the run is over each error is counted under its kind, while only the first ten keep
    // their text. Anything that varies belongs in the detail, or the report would get one kind per
    // value.
    ++errorKinds[kind];
    if (samples.size() < kErrorSamples) {
      std::string line = "client ";
      line += std::to_string(client);
      line += ": ";
      line += kind;
      if (!detail.empty()) {
        line += " (";
        line += detail;
        line += ')';
      }
      samples.push_back(std::move(line));
    }
  }
};

// One framed, ciphered connection: the client's own cipher (a ClientSocket per connection,
// used for its codec alone) on an Asio socket of the run's loop.
class Link {
 public:
  using FrameFn =
      std::function<void(std::uint16_t, std::uint16_t, const std::uint8_t*, std::size_t)>;
  using FailFn = std::function<void(const std::string&)>;

  explicit Link(asio::io_context& io) : m_Socket(io) {}

  // Connects; `connected` runs once the stream is up, `onFail` if it never comes up.
  void Open(const asio::ip::tcp::endpoint& at, std::function<void()> connected) {
    // Close() comes first because it moves the generation on: handlers of the connection before
    // still hold the old number and drop out. The number for the new handlers must be read after
    // it, or they would be dropped as well.
    Close();
    const std::uint32_t gen = m_nGeneration;
    m_pCodec = ClientSocket::create();
    m_In.clear();
    m_Out.clear();
    m_bWriting = false;
    m_Socket.async_connect(
        at, [this, gen, connected = std::move(connected)](const asio::error_code& error) {
          if (gen != m_nGeneration) return;
          if (error) {
            Fail("connect: " + error.message());
            return;
          }
          asio::error_code ignored;
          // Without this option TCP may hold small segments back to join them, which would add to
          // the measured answer times. A failure is ignored since the link works without it.
          m_Socket.set_option(asio::ip::tcp::no_delay(true), ignored);
          // The link is marked up before the connected callback runs, as that callback sends the
          // first request and Send refuses while m_bUp is false.
          m_bUp = true;
          Read(gen);
          connected();
        });
  }

  // Encodes and queues one frame; false when the link is not up or the payload too large.
  bool Send(std::uint16_t main, std::uint16_t sub, const void* data, std::size_t size) {
    if (!m_bUp || size > static_cast<std::size_t>(net::kMaxPayloadSize)) return false;
    // The head is kFrameHeadSize bytes with the two command numbers at offsets 4 and 6; the
    // payload follows. EncryptBuffer works on the block in place and returns the length to send,
    // or 0 on failure.
    std::uint8_t block[net::kSendBlockSize];
    net::StoreLE16(block + 4, main);
    net::StoreLE16(block + 6, sub);
    if (size > 0) std::memcpy(block + net::kFrameHeadSize, data, size);
    const unsigned short n = m_pCodec->EncryptBuffer(
        block, static_cast<unsigned short>(size + net::kFrameHeadSize), sizeof block);
    if (n == 0) return false;
    m_Out.append(reinterpret_cast<const char*>(block), n);
    // One async_write at a time: overlapping ones could mix their bytes in the stream. Frames
    // encoded while a write runs collect in m_Out and leave together in the next one.
    if (!m_bWriting) Write(m_nGeneration);
    return true;
  }

  // Closes without a report; handlers of this connection that are still queued do nothing.
  void Close() {
    ++m_nGeneration;
    m_bUp = false;
    asio::error_code ignored;
    if (m_Socket.is_open()) m_Socket.close(ignored);
  }

  FrameFn onFrame;
  FailFn onFail;

 private:
  void Fail(const std::string& why) {
    // Closing first makes the connection's other handlers stale, so one connection reports one
    // failure at most.
    Close();
    if (onFail) onFail(why);
  }

  void Read(std::uint32_t gen) {
    m_Socket.async_read_some(
        asio::buffer(m_ReadBuffer), [this, gen](const asio::error_code& error, std::size_t n) {
          if (gen != m_nGeneration) return;
          if (error) {
            Fail(error == asio::error::eof ? std::string("closed by the server")
                                           : "read: " + error.message());
            return;
          }
          m_In.insert(m_In.end(), m_ReadBuffer.data(), m_ReadBuffer.data() + n);
          // TCP keeps no frame borders, so a read can end inside a frame or hold several. With 30
          // bytes holding frames of 12 and 10, this offset goes to 12 and then 22; the 8 bytes
          // left over stay in m_In for the next read.
          std::size_t at = 0;
          for (;;) {
            const net::FrameReadResult read = net::ReadFrame(m_In.data() + at, m_In.size() - at);
            if (read.outcome == net::FrameRead::kNeedMore) break;
            if (read.outcome == net::FrameRead::kProtocolError) {
              Fail(std::string("not a frame stream: ") + net::FrameErrorText(read.error));
              return;
            }
            // Decoded in a buffer of its own: the decoder needs room behind the frame.
            std::uint8_t frame[net::kRecvBufferSize];
            std::memcpy(frame, m_In.data() + at, static_cast<std::size_t>(read.size));
            at += static_cast<std::size_t>(read.size);
            if (m_pCodec->CrevasseBuffer(frame, static_cast<unsigned short>(read.size)) == 0) {
              Fail("a frame with a bad check sum");
              return;
            }
            const std::uint16_t main = net::LoadLE16(frame + 4);
            const std::uint16_t sub = net::LoadLE16(frame + 6);
            const std::uint8_t* payload = frame + net::kFrameHeadSize;
            const std::size_t size = static_cast<std::size_t>(read.size - net::kFrameHeadSize);
            // Main command 0 belongs to the link itself and never reaches the handler: sub command
            // 1 is sent back with its payload, others are dropped.
            if (main == 0) {
              if (sub == 1) Send(0, 1, payload, size);  // the server's detect, echoed
              continue;
            }
            const FrameFn handler = onFrame;  // the handler may replace onFrame
            handler(main, sub, payload, size);
            // After a reopen m_In is empty and belongs to another connection, so going on with the
            // old offset would read past its end.
            if (gen != m_nGeneration) return;  // the handler closed or replaced the link
          }
          m_In.erase(m_In.begin(), m_In.begin() + static_cast<std::ptrdiff_t>(at));
          Read(gen);
        });
  }

  void Write(std::uint32_t gen) {
    // Asio needs the buffer of a running write to stay put and unchanged. The swap sets it aside
    // in m_Writing, while Send goes on appending to m_Out.
    m_Writing.swap(m_Out);
    m_Out.clear();
    m_bWriting = true;
    asio::async_write(m_Socket, asio::buffer(m_Writing),
                      [this, gen](const asio::error_code& error, std::size_t) {
                        if (gen != m_nGeneration) return;
                        m_bWriting = false;
                        if (error) {
                          Fail("write: " + error.message());
                          return;
                        }
                        if (!m_Out.empty()) Write(gen);
                      });
  }

  asio::ip::tcp::socket m_Socket;
  std::unique_ptr<ClientSocket> m_pCodec;
  std::array<std::uint8_t, 16384> m_ReadBuffer{};
  std::vector<std::uint8_t> m_In;
  std::string m_Out, m_Writing;
  bool m_bWriting = false;
  bool m_bUp = false;
  std::uint32_t m_nGeneration = 0;  // counts connections and closes
};

template <typename T>
std::string Raw(const T& record) {
  return std::string(reinterpret_cast<const char*>(&record), sizeof record);
}

// The leading number of a text of digits (0 when it has none), as a device id part.
std::uint32_t LeadingNumber(const std::string& text) {
  std::uint64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    // Masking at each step keeps the number modulo 2^32 and the product within 64 bits:
    // "4294967297" gives 1.
    n = (n * 10 + static_cast<std::uint64_t>(c - '0')) & 0xFFFFFFFFu;
  }
  return static_cast<std::uint32_t>(n);
}

// One device: logon, room, seat, and its games.
class Client {
 public:
  Client(Run& run, int index)
      : m_Run(run), m_nIndex(index), m_Link(run.io), m_Timer(run.io), m_Pause(run.io) {
    // The id's digits are split in three, the last part taking what the division leaves. Id
    // 800000007 gives the parts 800, 0 and 7, and ten digits would be cut 3, 3 and 4. The same
    // base gives the same devices again in the next run.
    const std::string deviceId =
        std::to_string(run.options.accountBase + static_cast<std::uint64_t>(index));
    m_strAccount = "VM" + deviceId.substr(0, kMaxDeviceIdInAccount);
    const std::size_t third = deviceId.size() / 3;
    m_Device.dwDeviceType = 1;
    m_Device.dwDeviceID1 = LeadingNumber(deviceId.substr(0, third));
    m_Device.dwDeviceID2 = LeadingNumber(deviceId.substr(third, third));
    m_Device.dwDeviceID3 = LeadingNumber(deviceId.substr(2 * third));
    m_Link.onFail = [this](const std::string& why) { Restart("connection lost", why); };
  }

  void Start() {
    Reset();
    m_eStage = Stage::kLogonConnect;
    // The timer covers the connecting as well. The connect has no Answered() of its own: the
    // Expect in SendLogon replaces this one.
    Expect("connect to the logon server");
    m_Link.onFrame = [this](std::uint16_t main, std::uint16_t sub, const std::uint8_t* data,
                            std::size_t size) { OnLogonFrame(main, sub, data, size); };
    m_Link.Open(m_Run.logon, [this] { SendLogon(false); });
  }

  // Starts after `seconds`.
  void StartIn(double seconds) {
    // m_Pause also serves the wait before asking for a seat again and the request rate. Setting a
    // new expiry cancels the wait before it, whose handler then gets an error and starts nothing.
    m_Pause.expires_after(Seconds(seconds));
    m_Pause.async_wait([this](const asio::error_code& e) {
      if (!e && !m_Run.over) Start();
    });
  }

  void Stop() {
    m_Link.Close();
    m_Timer.cancel();
    m_Pause.cancel();
    // Cancelling cannot recall an expiry that is already queued; the new number makes it do
    // nothing.
    ++m_nWait;
  }

  bool Seated() const { return m_eStage == Stage::kSeated; }

 private:
  enum class Stage { kIdle, kLogonConnect, kLogon, kRoomConnect, kRoomLogon, kSitting, kSeated };
  // The game request whose answer from the table is outstanding; Act sends no other until it is
  // kNone again.
  enum class Pending { kNone, kBid, kPlay, kPass };

  // Closes the connection and clears the logon, seat and game state. The robot and m_tNextRequest
  // are kept, so the request rate also holds across a restart.
  void Reset() {
    m_Link.Close();
    m_eStage = Stage::kIdle;
    m_ePending = Pending::kNone;
    m_bActQueued = false;
    m_Pause.cancel();
    m_bRegistering = false;
    m_bAfterGame = false;
    m_bKeptSeat = false;
    m_dwUserID = 0;
    m_wChair = INVALID_CHAIR;
    m_Rooms.clear();
    m_View.Clear();
  }

  // An error: counted, the connection closed, and the device starts over a little later.
  void Restart(const std::string& kind, const std::string& detail = {}) {
    m_Run.Error(m_nIndex, kind, detail);
    // Reset cancels m_Pause, so it has to run before StartIn arms that timer for the retry.
    Reset();
    ++m_nWait;
    m_Timer.cancel();
    if (!m_Run.over) StartIn(kRetrySeconds);
  }

  // Arms the answer timer: no answer within the reply timeout is an error.
  void Expect(const char* what) {
    // Replaces any wait still open, so a client awaits one answer at a time. The text is kept as a
    // pointer until the expiry and has to be a string literal or live as long.
    const std::uint64_t wait = ++m_nWait;
    m_tSent = Clock::now();
    m_Timer.expires_after(Seconds(m_Run.options.replyTimeout));
    m_Timer.async_wait([this, wait, what](const asio::error_code& e) {
      // An error means the timer was cancelled or set anew; a different number means that the wait
      // ended when the expiry was already queued.
      if (e || wait != m_nWait || m_Run.over) return;
      Restart("no answer", what);
    });
  }
  // The awaited answer came: the time it took.
  double Answered() {
    ++m_nWait;
    m_Timer.cancel();
    return Ms(Clock::now() - m_tSent);
  }

  // ---- Logon server ----

  void SendLogon(bool registering) {
    m_eStage = Stage::kLogon;
    m_bRegistering = registering;
    tagLogonRequest request{};
    wire::SetFieldText(request.szAccounts, m_strAccount);
    wire::SetFieldText(request.szPassword, m_Run.digest);
    request.wDataSize = sizeof(tagDeviceInfo);
    request.wDataType = kDeviceInfoItemKind;
    request.DeviceInfo = m_Device;
    Expect(registering ? "registration" : "logon");
    // The result is not looked at: a request that could not be sent ends as "no answer" when the
    // timer runs out.
    m_Link.Send(MDM_GP_LOGON, registering ? SUB_GP_REGISTER_ACCOUNTS : SUB_GP_LOGON_ACCOUNTS,
                &request, sizeof request);
  }

  void OnLogonFrame(std::uint16_t main, std::uint16_t sub, const std::uint8_t* data,
                    std::size_t size) {
    // The reply comes in several frames. The success record gives the user id, list frames add
    // rooms, and only the finish frame checks that both arrived and moves on.
    if (main == MDM_GP_LOGON_REPLY && sub == SUB_GP_LOGON_SUCCESS) {
      tagLogonSuccess success;
      if (!wire::ReadAtLeast(data, size, success)) return Restart("bad logon reply");
      m_dwUserID = success.dwUserID;
    } else if (main == MDM_GP_LOGON_REPLY && sub == SUB_GP_LOGON_ERROR) {
      tagLogonError error;
      if (!wire::ReadAtLeast(data, size, error)) return Restart("bad logon reply");
      // A new device registers its account on a fresh connection, as the client does.
      if (error.lErrorCode == kLogonNoAccount && !m_bRegistering) {
        m_bRegistering = true;
        Expect("connect to the logon server");
        m_Link.Open(m_Run.logon, [this] { SendLogon(true); });
        return;
      }
      Restart("logon refused", std::to_string(error.lErrorCode));
    } else if (main == MDM_GP_SERVER_LIST && sub == SUB_GP_LIST_SERVER) {
      // The payload is an array of records; a part record at the end is ignored. Each one is
      // copied out because the payload need not be aligned for the type.
      for (std::size_t at = 0; at + sizeof(tagGameServer) <= size; at += sizeof(tagGameServer)) {
        tagGameServer server;
        std::memcpy(&server, data + at, sizeof server);
        // Rooms of another kind or without a port are passed over. The address is sent in network
        // byte order, while address_v4 takes a number in host order.
        if (server.wKindID == kServerListKindID && server.wServerPort != 0)
          m_Rooms.emplace_back(asio::ip::address_v4(ntohl(server.dwServerAddr)),
                               server.wServerPort);
      }
    } else if (main == MDM_GP_LOGON_REPLY && sub == SUB_GP_LOGON_FINISH) {
      if (m_eStage != Stage::kLogon) return;
      // The time runs from the logon or registration request to the last frame of its reply,
      // without the connecting.
      const double ms = Answered();
      if (m_Run.counting) m_Run.logonMs.push_back(ms);
      if (m_dwUserID == 0) return Restart("logon finished without the user");
      if (m_Rooms.empty()) return Restart("no room in the server list");
      m_Run.users.insert(m_dwUserID);
      EnterRoom();
    } else if (main == MDM_GP_TV_LOGON) {
      Restart("TV logon notice");
    }
  }

  // ---- Room ----

  void EnterRoom() {
    m_eStage = Stage::kRoomConnect;
    // Clients are spread over the rooms in turn: client 5 with three rooms takes room 2, counted
    // from 0. The list is not empty here, since OnLogonFrame restarts without a room.
    const asio::ip::tcp::endpoint room =
        m_Rooms[static_cast<std::size_t>(m_nIndex) % m_Rooms.size()];
    Expect("connect to the room");
    // Link::Read runs a copy of the handler, so the logon handler can be replaced here while it is
    // still on the stack.
    m_Link.onFrame = [this](std::uint16_t main, std::uint16_t sub, const std::uint8_t* data,
                            std::size_t size) { OnRoomFrame(main, sub, data, size); };
    m_Link.Open(room, [this] {
      m_eStage = Stage::kRoomLogon;
      CMD_GR_LogonByUserID logon{};
      logon.dwUserID = m_dwUserID;
      wire::SetFieldText(logon.szPassword, m_Run.digest);
      logon.DeviceDescribe.wDataSize = sizeof(tagDeviceInfo);
      logon.DeviceDescribe.wDataDescribe = kDeviceInfoItemKind;
      logon.DeviceInfo = m_Device;
      Expect("room logon");
      m_Link.Send(MDM_GR_LOGON, SUB_GR_LOGON_USERID, &logon, sizeof logon);
    });
  }

  void Sit() {
    m_eStage = Stage::kSitting;
    CMD_GR_UserSitReq request{};
    request.wTableID = INVALID_CHAIR;  // any table, any chair: the server seats the user
    request.wChairID = INVALID_CHAIR;
    Expect("sit down");
    m_Link.Send(MDM_GR_USER, SUB_GR_USER_SIT_REQ, &request, kUserSitReqHead);
  }

  void OnRoomFrame(std::uint16_t main, std::uint16_t sub, const std::uint8_t* data,
                   std::size_t size) {
    if (main == MDM_GR_LOGON_REPLY) {
      if (sub == SUB_GR_LOGON_ERROR) {
        CMD_GR_LogonError error{};
        wire::ReadAtLeast(data, size, error);
        return Restart("room logon refused", std::to_string(error.lErrorCode));
      }
      if (sub == SUB_GR_LOGON_FINISH && m_eStage == Stage::kRoomLogon) {
        const double ms = Answered();
        if (m_Run.counting) m_Run.logonMs.push_back(ms);
        if (m_bKeptSeat) {
          // Back at a chair the room kept from an earlier connection, in a game the room plays
          // for this seat: it plays that game out, and the seat joins the next one.
          m_bKeptSeat = false;
          m_eStage = Stage::kSeated;
          m_bAfterGame = true;
          return;
        }
        Sit();
      }
      return;
    }
    // During the room logon, a user record with the own id and the status US_PLAY tells of a kept
    // chair. It has to come before the finish frame, which decides between sitting down and
    // waiting for that game to end.
    if (main == MDM_GR_USER && sub == SUB_GR_USER_COME && m_eStage == Stage::kRoomLogon) {
      tagUserInfoHead user{};
      if (wire::ReadAtLeast(data, size, user) && user.dwUserID == m_dwUserID &&
          user.cbUserStatus == US_PLAY && user.wChairID < GAME_PLAYER) {
        m_bKeptSeat = true;
        m_wChair = user.wChairID;
      }
      return;
    }
    if (main == MDM_GR_USER && sub == SUB_GR_SIT_FAILED) {
      if (m_eStage != Stage::kSitting) return;
      Answered();
      // No seat now (every table full or playing): counted, and asked again a little later.
      m_Run.Error(m_nIndex, "sit refused", "");
      // The handler sits down only if this stage still holds, so a restart in the meantime cancels
      // the retry.
      m_eStage = Stage::kRoomLogon;
      m_Pause.expires_after(Seconds(kRetrySeconds));
      m_Pause.async_wait([this](const asio::error_code& e) {
        if (!e && !m_Run.over && m_eStage == Stage::kRoomLogon) Sit();
      });
      return;
    }
    if (main == MDM_GR_USER && sub == SUB_GR_USER_STATUS) {
      CMD_GR_UserStatus status;
      if (!wire::ReadExact(data, size, status) || status.dwUserID != m_dwUserID) return;
      OnOwnStatus(status.UserStatus);
      return;
    }
    if (main == MAIN_GAME) OnGame(sub, data, size);
  }

  void OnOwnStatus(const tagUserStatus& status) {
    // US_SIT has two meanings here. As the answer to Sit() it takes the chair and reports ready;
    // after a finished game it asks to go on, and clearing m_bAfterGame limits that to one request
    // per game.
    if (status.cbUserStatus == US_SIT) {
      m_wChair = status.wChairID;
      if (m_eStage == Stage::kSitting) {
        Answered();
        m_eStage = Stage::kSeated;
        const std::uint8_t noLookOn = 0;
        m_Link.Send(MAIN_FRAME, SUB_FRAME_OPTION, &noLookOn, 1);
        m_Link.Send(MAIN_FRAME, SUB_FRAME_READY, nullptr, 0);
      } else if (m_eStage == Stage::kSeated && m_bAfterGame) {
        m_bAfterGame = false;
        m_Link.Send(MAIN_GAME, SUB_C_CONTINUE, nullptr, 0);
      }
    } else if (status.cbUserStatus == US_FREE && m_eStage == Stage::kSeated) {
      Sit();  // stood up by the room: another seat
    } else if (status.cbUserStatus == US_NULL) {
      Restart("sent out of the room");
    }
  }

  // ---- Game ----

  void OnGame(std::uint16_t sub, const std::uint8_t* data, std::size_t size) {
    // Messages that come before the client is seated are dropped. The others update the view
    // first, and Act() then looks whether the seat is on turn. A message the view refuses restarts
    // the client, as the two no longer agree on the game.
    if (m_eStage != Stage::kSeated) return;
    switch (sub) {
      case SUB_S_DEAL: {
        CMD_S_Deal deal;
        if (!wire::ReadExact(data, size, deal) || m_wChair >= GAME_PLAYER)
          return Restart("bad deal");
        m_ePending = Pending::kNone;
        std::copy(std::begin(deal.dwUserID), std::end(deal.dwUserID), m_Players.begin());
        // Only the own chair's cards are passed on, so the robot decides from what a player at
        // this seat would know.
        if (!m_View.NewGame(m_wChair, deal.cbCardData[m_wChair], NORMAL_COUNT, deal.wCurrentUser))
          return Restart("the seat's view refused the deal");
        if (!m_pRobot) m_pRobot = robotproto::MakeViewRobot("quick", {}, 0);
        break;
      }
      case SUB_S_BID: {
        CMD_S_Bid bid;
        if (!wire::ReadExact(data, size, bid)) return Restart("bad bid message");
        // A bid by this seat is the answer to its own request, and the time is taken before the
        // view does its work. The pending mark has to be gone before Act() below, which otherwise
        // sends nothing.
        if (bid.wBidUser == m_wChair && m_ePending == Pending::kBid) Replied();
        const BYTE cbBid = bid.cbBid == BID_PASS ? CSeatView::kBidPass : bid.cbBid;
        if (!m_View.OnBid(bid.wBidUser, cbBid)) return Restart("the seat's view refused a bid");
        break;
      }
      case SUB_S_BANKER: {
        CMD_S_Banker banker;
        if (!wire::ReadExact(data, size, banker)) return Restart("bad landlord message");
        if (!m_View.OnLandlord(banker.wLandlord, banker.cbBottomCard))
          return Restart("the seat's view refused the landlord");
        break;
      }
      case SUB_S_PLAY: {
        // A play message can be shorter than the full record, so its size is checked before the
        // copy; the bytes not sent stay 0.
        if (!IsValidPlayMessageSize(data, size)) return Restart("bad play message");
        CMD_S_Play play{};
        std::memcpy(&play, data, size);
        if (play.wPlayUser == m_wChair && m_ePending == Pending::kPlay) Replied();
        if (!m_View.OnPlay(play.wPlayUser, play.cbCardData, play.cbCardCount))
          return Restart("the seat's view refused a play");
        break;
      }
      case SUB_S_PASS: {
        CMD_S_Pass pass;
        if (!wire::ReadExact(data, size, pass)) return Restart("bad pass message");
        if (pass.wPassUser == m_wChair && m_ePending == Pending::kPass) Replied();
        if (!m_View.OnPass(pass.wPassUser)) return Restart("the seat's view refused a pass");
        break;
      }
      case SUB_S_GAME_END: {
        if (m_ePending != Pending::kNone) {  // a game ended early: the request is void
          m_ePending = Pending::kNone;
          ++m_nWait;
          m_Timer.cancel();
        }
        // Each game counts once: at the lowest chair that one of the run's clients holds.
        for (WORD c = 0; c < GAME_PLAYER; ++c) {
          // With strangers at chair 0 and the run's clients at 1 and 2, both get the message: the
          // one at 1 counts the game, the one at 2 breaks off at chair 1 without counting.
          if (m_Run.users.count(m_Players[c]) == 0) continue;
          if (c == m_wChair && m_Run.counting && !m_Run.over) ++m_Run.games;
          break;
        }
        m_View.Clear();
        m_bAfterGame = true;
        // No Act() here: the next move waits for the US_SIT status, the request to continue and a
        // new deal.
        return;
      }
      default:
        return;
    }
    Act();
  }

  void Replied() {
    const double ms = Answered();
    if (m_Run.counting) m_Run.gameMs.push_back(ms);
    m_ePending = Pending::kNone;
  }

  // The seat's move when it is its turn and no request of it is unanswered, no sooner than
  // the request rate allows.
  void Act() {
    if (m_ePending != Pending::kNone || m_View.GetCurrent() != m_wChair || !m_pRobot) return;
    const Clock::time_point now = Clock::now();
    if (now < m_tNextRequest) {
      // Several messages may arrive during the wait; the flag leaves the timer as first set. When
      // it runs out Act() tests everything again, since the table may have moved on.
      if (m_bActQueued) return;
      m_bActQueued = true;
      m_Pause.expires_at(m_tNextRequest);
      m_Pause.async_wait([this](const asio::error_code& e) {
        m_bActQueued = false;
        if (!e && !m_Run.over && m_eStage == Stage::kSeated) Act();
      });
      return;
    }
    // The clock starts with the request, not its answer. At a rate of 15 the next one may go 67 ms
    // later; if the turn comes back after 20 ms, the client waits the other 47. A rate of 0 leaves
    // the time alone and so never waits.
    if (m_Run.options.rate > 0) m_tNextRequest = now + Seconds(1 / m_Run.options.rate);
    if (m_View.GetPhase() == CSeatView::kBidding) {
      BYTE cbBid = m_pRobot->Bid(m_View);
      // A bid that does not beat the standing one becomes a pass: with 2 on the table, 1 or 2
      // turns into 0, and so does a value above kTopBid.
      if (cbBid > CSeatView::kTopBid || (cbBid != 0 && cbBid <= m_View.GetTopBid())) cbBid = 0;
      const BYTE cbWire = cbBid == 0 ? BID_PASS : cbBid;
      m_ePending = Pending::kBid;
      Expect("bid");
      m_Link.Send(MAIN_GAME, SUB_C_BID, &cbWire, 1);
      return;
    }
    if (m_View.GetPhase() != CSeatView::kPlaying) return;
    tagOutCardResult result{};
    m_pRobot->Play(m_View, 0, result);
    const bool leading = m_View.GetStandingCount() == 0;
    const bool legal = result.cbCardCount == 0
                           ? !leading
                           : m_View.IsLegalOwnPlay(result.cbResultCard, result.cbCardCount);
    if (!legal) {
      // Our robot's fault, not the server's; counted, and the smallest single card (or a
      // pass) keeps the game going.
      m_Run.Error(m_nIndex, "robot chose an illegal play", "");
      result = {};
      if (leading) {
        result.cbCardCount = 1;
        result.cbResultCard[0] = m_View.GetHand()[m_View.GetHandCount() - 1];
      }
    }
    if (result.cbCardCount == 0) {
      m_ePending = Pending::kPass;
      Expect("pass");
      m_Link.Send(MAIN_GAME, SUB_C_PASS, nullptr, 0);
      return;
    }
    CMD_C_Play play{};
    play.cbCardCount = result.cbCardCount;
    std::memcpy(play.cbCardData, result.cbResultCard, result.cbCardCount);
    m_ePending = Pending::kPlay;
    Expect("play");
    // Only the cards played are sent: with five cards the message is CMD_C_PLAY_HEAD + 5 bytes
    // long.
    m_Link.Send(MAIN_GAME, SUB_C_PLAY, &play, CMD_C_PLAY_HEAD + play.cbCardCount);
  }

  Run& m_Run;
  int m_nIndex;
  Link m_Link;
  asio::steady_timer m_Timer;  // the answer awaited
  asio::steady_timer m_Pause;  // a start or a retry later
  std::uint64_t m_nWait = 0;   // counts armings: a stale expiry does nothing
  Clock::time_point m_tSent;
  Clock::time_point m_tNextRequest{};  // the earliest time of the next game request
  bool m_bActQueued = false;
  Stage m_eStage = Stage::kIdle;
  Pending m_ePending = Pending::kNone;
  bool m_bRegistering = false;
  bool m_bAfterGame = false;
  bool m_bKeptSeat = false;  // the room logon's own record: seated in a running game
  std::string m_strAccount;
  tagDeviceInfo m_Device{};
  std::uint32_t m_dwUserID = 0;
  std::vector<asio::ip::tcp::endpoint> m_Rooms;
  WORD m_wChair = INVALID_CHAIR;
  std::array<std::uint32_t, GAME_PLAYER> m_Players{};
  CSeatView m_View;
  std::unique_ptr<robotproto::IViewRobot> m_pRobot;
};

bool ParseNumber(const char* text, double min, double max, double& out) {
  if (text == nullptr || *text == 0) return false;
  // strtod sets errno on a range error but does not clear it, so it is cleared here. The whole
  // text has to be a number: "12x" stops at the x and is refused. "nan" needs the isfinite test,
  // as comparisons with it are false. The result is written only on success.
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(text, &end);
  if (errno != 0 || *end != 0 || !std::isfinite(v) || v < min || v > max) return false;
  out = v;
  return true;
}

std::string Fixed(double v, int digits) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", digits, v);
  return text;
}

// A JSON string of one of our own texts (quotes, backslashes and control bytes escaped).
std::string JsonText(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      // A control byte becomes a space, which keeps the string valid JSON at the cost of the byte
      // itself.
      out += ' ';
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

}  // namespace

const char* LoadUsage() {
  return "usage: ddz-loadgen --host H [--port P] --clients N --seconds T [--json]\n"
         "                   [--warmup S] [--rate R] [--accounts-from N] [--timeout S] [--ramp S]\n"
         "                   [--guest-password PW]\n"
         "Starts N protocol clients on one event loop against a ddz-server: each logs on to the\n"
         "logon server with a device account (registering it when it is new), reads the server\n"
         "list, enters a room, sits where the room seats it, and plays every game as fast as\n"
         "the server lets it, its quick play-out robot deciding from its own seat's view.\n"
         "After T seconds it closes every connection and reports the games finished, the\n"
         "errors and the times from a game request (bid, play, pass) to the table's answer\n"
         "that applies it, and of the logons.\n"
         "  --host H            the logon server (default 127.0.0.1)\n"
         "  --port P            its port (default 9001)\n"
         "  --clients N         clients at once (default 10)\n"
         "  --seconds T         length of the run (default 10)\n"
         "  --warmup S          S seconds before the T counted ones: their games and times\n"
         "                      are not counted, their errors are (default 0)\n"
         "  --json              one JSON object instead of lines\n"
         "  --rate R            game requests a second per client at most (default 15: the\n"
         "                      server closes a connection over its request rate, 20 by\n"
         "                      default; 0: no limit)\n"
         "  --accounts-from N   client i is the device VM(N+i) (default 800000000)\n"
         "  --timeout S         seconds any request waits for its answer (default 10)\n"
         "  --ramp S            the clients' starts spread over S seconds (default 0)\n"
         "  --guest-password PW the deployment's password of device accounts (default the\n"
         "                      client's)\n"
         "Exit status: 0 without errors, 1 with errors, 2 for a bad command line.\n";
}

bool ParseLoadOptions(int argc, const char* const* argv, LoadOptions& out, bool& help,
                      std::string& error) {
  help = false;
  // Options are stored as they are read: a repeated one takes the last value, and after an error
  // the options before it are already set. --help ends the reading at once.
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    double v = 0;
    // Checks the next argument and steps over it only when it is a number in range. At the end of
    // the line the value is null, which ParseNumber refuses.
    auto number = [&](double min, double max) {
      if (!ParseNumber(value, min, max, v)) {
        error = arg + " needs a number from " + Fixed(min, 0) + " to " + Fixed(max, 0);
        return false;
      }
      ++i;
      return true;
    };
    if (arg == "--help" || arg == "-h") {
      help = true;
      return true;
    } else if (arg == "--json") {
      out.json = true;
    } else if (arg == "--host") {
      if (value == nullptr || *value == 0) {
        error = "--host needs a host name or address";
        return false;
      }
      out.host = value;
      ++i;
    } else if (arg == "--guest-password") {
      if (value == nullptr) {
        error = "--guest-password needs a password";
        return false;
      }
      out.guestPassword = value;
      ++i;
    } else if (arg == "--port") {
      if (!number(1, 65535)) return false;
      out.port = static_cast<std::uint16_t>(v);
    } else if (arg == "--clients") {
      if (!number(1, 100000) || v != std::floor(v)) {
        error = "--clients needs a whole number from 1 to 100000";
        return false;
      }
      out.clients = static_cast<int>(v);
    } else if (arg == "--seconds") {
      if (!number(0.1, 86400)) return false;
      out.seconds = v;
    } else if (arg == "--timeout") {
      if (!number(0.1, 3600)) return false;
      out.replyTimeout = v;
    } else if (arg == "--rate") {
      if (!number(0, 1e6)) return false;
      out.rate = v;
    } else if (arg == "--warmup") {
      if (!number(0, 86400)) return false;
      out.warmup = v;
    } else if (arg == "--ramp") {
      if (!number(0, 3600)) return false;
      out.ramp = v;
    } else if (arg == "--accounts-from") {
      // The limit of 1e15 lies below 2^53, up to which a double holds every whole number exactly.
      if (!number(0, 1e15) || v != std::floor(v)) {
        error = "--accounts-from needs a whole number";
        return false;
      }
      out.accountBase = static_cast<std::uint64_t>(v);
    } else {
      error = "unknown argument \"" + arg + "\"";
      return false;
    }
  }
  return true;
}

double Percentile(std::vector<double> samples, double p) {
  if (samples.empty()) return 0;
  std::sort(samples.begin(), samples.end());
  // The nearest-rank method: the rank counts from 1. With 10 samples p50 gives rank 5, index 4,
  // and p99 gives 9.9, rounded up to rank 10, index 9. The samples come by value, so sorting
  // leaves the caller's order alone.
  const double rank = std::ceil(p * static_cast<double>(samples.size()));
  const std::size_t at = rank < 1 ? 0 : static_cast<std::size_t>(rank) - 1;
  return samples[std::min(at, samples.size() - 1)];
}

LoadReport RunLoad(const LoadOptions& options, const LoadHooks& hooks) {
  Run run;
  run.options = options;
  char digest[CMD5Encrypt::kDigestTextSize];
  CMD5Encrypt::EncryptData(options.guestPassword.c_str(), digest);
  run.digest = digest;

  LoadReport report;
  report.clients = options.clients;
  Clock::time_point start = Clock::now();
  asio::error_code error;
  asio::ip::tcp::resolver resolver(run.io);
  const auto found =
      resolver.resolve(asio::ip::tcp::v4(), options.host, std::to_string(options.port), error);
  if (error || found.empty()) {
    // Each client reports the failure, so the error count matches the number of clients that could
    // not start.
    for (int i = 0; i < options.clients; ++i) run.Error(i, "cannot resolve the host", options.host);
  } else {
    run.logon = *found.begin();
    std::vector<std::unique_ptr<Client>> clients;
    clients.reserve(static_cast<std::size_t>(options.clients));
    for (int i = 0; i < options.clients; ++i) {
      // Held by pointer because handlers keep each client's address, which must not change. The
      // clients are destroyed before the loop, and the loop drops the handlers left in it without
      // calling them.
      clients.push_back(std::make_unique<Client>(run, i));
      if (options.ramp > 0) {
        // Ten seconds for five clients gives starts at 0, 2, 4, 6 and 8 s.
        clients.back()->StartIn(options.ramp * i / options.clients);
      } else {
        clients.back()->Start();
      }
    }
    asio::steady_timer warm(run.io), end(run.io);
    if (options.warmup > 0) {
      // Setting this after the clients' Start() is early enough: no handler runs before io.run().
      run.counting = false;
      warm.expires_after(Seconds(options.warmup));
      warm.async_wait([&](const asio::error_code&) {
        run.counting = true;
        // The clock is moved to the end of the warm-up, so report.seconds covers the counted part
        // alone, as the games do.
        start = Clock::now();
        if (hooks.onCountStart) hooks.onCountStart();
      });
    } else if (hooks.onCountStart) {
      hooks.onCountStart();
    }
    end.expires_after(Seconds(options.warmup + options.seconds));
    end.async_wait([&](const asio::error_code&) {
      // The time is taken first, so that the hook and the closing of the clients do not add to it.
      // The over flag is set before Stop(), so that nothing reported from there on is counted.
      report.seconds = std::chrono::duration<double>(Clock::now() - start).count();
      if (hooks.onCountEnd) hooks.onCountEnd();
      for (const auto& c : clients) report.seated += c->Seated() ? 1 : 0;
      run.over = true;
      for (const auto& c : clients) c->Stop();
      run.io.stop();
    });
    run.io.run();
  }
  // Still 0 when the host could not be resolved and the loop never ran.
  if (report.seconds == 0)
    report.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  report.games = run.games;
  // Requests answered in the counted time; those left open are not in it.
  report.requests = run.gameMs.size();
  report.p50Ms = Percentile(run.gameMs, 0.50);
  report.p90Ms = Percentile(run.gameMs, 0.90);
  report.p99Ms = Percentile(run.gameMs, 0.99);
  report.maxMs = run.gameMs.empty() ? 0 : *std::max_element(run.gameMs.begin(), run.gameMs.end());
  report.logons = run.logonMs.size();
  report.logonP50Ms = Percentile(run.logonMs, 0.50);
  report.logonP99Ms = Percentile(run.logonMs, 0.99);
  report.logonMaxMs =
      run.logonMs.empty() ? 0 : *std::max_element(run.logonMs.begin(), run.logonMs.end());
  report.errorKinds = run.errorKinds;
  // Includes the errors of the warm-up, unlike the games and times.
  for (const auto& [kind, n] : run.errorKinds) report.errors += n;
  report.errorSamples = run.samples;
  return report;
}

std::string ReportJson(const LoadReport& r) {
  std::string out = "{";
  out += "\"clients\":" + std::to_string(r.clients);
  out += ",\"seconds\":" + Fixed(r.seconds, 3);
  out += ",\"games\":" + std::to_string(r.games);
  out += ",\"games_per_s\":" + Fixed(r.GamesPerSecond(), 3);
  out += ",\"errors\":" + std::to_string(r.errors);
  out += ",\"requests\":" + std::to_string(r.requests);
  out += ",\"p50_ms\":" + Fixed(r.p50Ms, 3);
  out += ",\"p90_ms\":" + Fixed(r.p90Ms, 3);
  out += ",\"p99_ms\":" + Fixed(r.p99Ms, 3);
  out += ",\"max_ms\":" + Fixed(r.maxMs, 3);
  out += ",\"logons\":" + std::to_string(r.logons);
  out += ",\"logon_p50_ms\":" + Fixed(r.logonP50Ms, 3);
  out += ",\"logon_p99_ms\":" + Fixed(r.logonP99Ms, 3);
  out += ",\"logon_max_ms\":" + Fixed(r.logonMaxMs, 3);
  out += ",\"seated\":" + std::to_string(r.seated);
  out += ",\"error_kinds\":{";
  bool first = true;
  for (const auto& [kind, n] : r.errorKinds) {
    if (!first) out += ',';
    first = false;
    out += JsonText(kind) + ":" + std::to_string(n);
  }
  out += "}}";
  return out;
}

std::string ReportText(const LoadReport& r) {
  std::string out;
  // Times are rounded to two digits here and to three in the JSON; neither form prints
  // r.errorSamples.
  out += "clients " + std::to_string(r.clients) + ", " + Fixed(r.seconds, 1) + " s, " +
         std::to_string(r.seated) + " seated at the end\n";
  out += "games " + std::to_string(r.games) + " (" + Fixed(r.GamesPerSecond(), 2) + " a second)\n";
  out += "game requests " + std::to_string(r.requests) + ": p50 " + Fixed(r.p50Ms, 2) +
         " ms, p90 " + Fixed(r.p90Ms, 2) + " ms, p99 " + Fixed(r.p99Ms, 2) + " ms, max " +
         Fixed(r.maxMs, 2) + " ms\n";
  out += "logons " + std::to_string(r.logons) + ": p50 " + Fixed(r.logonP50Ms, 2) + " ms, p99 " +
         Fixed(r.logonP99Ms, 2) + " ms, max " + Fixed(r.logonMaxMs, 2) + " ms\n";
  out += "errors " + std::to_string(r.errors) + "\n";
  for (const auto& [kind, n] : r.errorKinds) out += "  " + kind + ": " + std::to_string(n) + "\n";
  return out;
}

}  // namespace loadgen
