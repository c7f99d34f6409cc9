/*
 * Plays each input as a session of one to three clients against a live room server on loopback,
 * and aborts when a check fails. FuzzRoomHandlers runs the server on a second thread, logs the
 * clients on, then lets Step turn input bytes into requests through one shared Reader. Answered
 * next waits for a reply on each open connection, and the invariant check is posted to the
 * server's loop. Setup is shared by all inputs of a process, while the server, service and clients
 * are made anew for each.
 */
#include "fuzz/server/RoomFuzz.h"

#include <sodium.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "proto/CMD_Game.h"
#include "proto/CMD_Room.h"
#include "server/room/RoomService.h"
#include "server/store/Store.h"
#include "tests/server/net/TestClient.h"

namespace serverfuzz {
namespace {

// Also the number of accounts Setup makes. PickUser's fixed cases 3 and 4 rely on it being 3: with
// 4, its 0xF0000000 case could no longer be reached.
constexpr int kMaxClients = 3;
constexpr int kMaxSteps = 96;
// Setup hashes this text and the logon sends it unhashed, so both must use the same constant or no
// client gets past its logon.
const std::string kDigest = "0123456789abcdef0123456789abcdef";

struct Reader {
  const std::uint8_t* p;
  std::size_t left;
  std::uint8_t Byte() {
    // An exhausted input reads as zero, so each later choice falls on its first option instead of
    // reading past the buffer.
    if (left == 0) return 0;
    --left;
    return *p++;
  }
  std::string Bytes(std::size_t n) {
    n = std::min(n, left);
    std::string out(reinterpret_cast<const char*>(p), n);
    p += n;
    left -= n;
    return out;
  }
};

template <typename T>
std::string Raw(const T& record) {
  // Copies the whole object, padding included; callers zero the record first so that fields they
  // leave unset go out as zero.
  return std::string(reinterpret_cast<const char*>(&record), sizeof record);
}

// Made once: the store in a temporary folder with the accounts the clients log on with. Their
// password hashes take the cheapest parameters, so that a logon costs little.
struct Setup {
  std::filesystem::path folder;
  std::string url;
  std::array<std::uint32_t, kMaxClients> users{};
  Setup() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ddz-fuzz-room-XXXXXX");
    // mkdtemp writes the folder's name over the X's, so the pattern must be a writable string and
    // is read back afterwards.
    FUZZ_CHECK(mkdtemp(pattern.data()) != nullptr);
    folder = pattern;
    url = "sqlite:" + (folder / "ddz.db").string();
    std::string error;
    std::unique_ptr<store::IStore> db = store::OpenStore(url, error);
    FUZZ_CHECK(db != nullptr);
    FUZZ_CHECK(sodium_init() >= 0);
    char hash[crypto_pwhash_STRBYTES];
    FUZZ_CHECK(crypto_pwhash_str(hash, kDigest.data(), kDigest.size(), crypto_pwhash_OPSLIMIT_MIN,
                                 crypto_pwhash_MEMLIMIT_MIN) == 0);
    for (int i = 0; i < kMaxClients; ++i) {
      store::Account a;
      a.accounts = "fuzz" + std::to_string(i);
      a.nickname = a.accounts;
      a.gold = 1000000;
      FUZZ_CHECK(db->createAccount(a, hash) == store::Outcome::Ok);
      // Read after createAccount, since nothing here sets the id.
      users[static_cast<std::size_t>(i)] = a.userId;
    }
  }
  ~Setup() {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of a destructor.
    std::filesystem::remove_all(folder, ignored);
  }
};

struct Client {
  std::unique_ptr<srvtest::TestClient> socket;
  std::uint32_t userId = 0;
  // Cleared once a send fails or the connection is found closed; the client then gets no more
  // steps.
  bool open = false;
};

std::string SeatRecord(Reader& in) {
  static const std::uint16_t kTables[] = {0, 1, 2, INVALID_CHAIR};
  static const std::uint16_t kChairs[] = {0, 1, 2, 3, INVALID_CHAIR};
  static const char* const kPasswords[] = {"", "a", "bb"};
  CMD_GR_UserSitReq r{};
  r.wTableID = kTables[in.Byte() % 4];
  r.wChairID = kChairs[in.Byte() % 5];
  const std::string password = kPasswords[in.Byte() % 3];
  if (!password.empty()) {
    // The length counts the terminating zero, which the zeroed record already holds: "bb" gives 3,
    // and no password leaves 0.
    r.cbPassLen = static_cast<std::uint8_t>(password.size() + 1);
    std::memcpy(r.szTablePass, password.data(), password.size());
  }
  // Sends only the head and the used password bytes, so "a" makes a record of kUserSitReqHead + 2
  // bytes.
  return Raw(r).substr(0, kUserSitReqHead + r.cbPassLen);
}

std::uint32_t PickUser(Reader& in, const Setup& setup) {
  const std::uint8_t b = in.Byte() % 5;
  // All three accounts can be named even when fewer clients are logged on, so a request may
  // concern an absent user.
  if (b < kMaxClients) return setup.users[b];
  return b == 3 ? 0xF0000000u : 999999u;
}

// One request of the input on the client's connection.
void Step(Reader& in, Client& client, const Setup& setup) {
  // Kinds 0 to 14 have their own case and 15 falls to the default. Cases that leave main alone
  // send a MDM_GR_USER request.
  const std::uint8_t kind = in.Byte() % 16;
  std::uint16_t main = MDM_GR_USER, sub = 0;
  std::string payload;
  switch (kind) {
    case 0:
      sub = SUB_GR_USER_SIT_REQ;
      payload = SeatRecord(in);
      break;
    case 1:
      sub = SUB_GR_USER_LOOKON_REQ;
      payload = SeatRecord(in);
      break;
    case 2:
      sub = SUB_GR_USER_STANDUP_REQ;
      break;
    case 3:
      sub = SUB_GR_USER_LEFT_GAME_REQ;
      break;
    case 4:
      main = MAIN_FRAME;
      sub = SUB_FRAME_READY;
      break;
    case 5:
      main = MAIN_FRAME;
      sub = SUB_FRAME_OPTION;
      payload = std::string(1, '\0');
      break;
    case 6: {
      CMD_GR_UserInvite r{};
      r.wTableID = static_cast<std::uint16_t>(in.Byte() % 3);
      r.dwUserID = PickUser(in, setup);
      sub = SUB_GR_USER_INVITE_REQ;
      payload = Raw(r);
      break;
    }
    case 7: {
      CMD_GR_UserInviteRep r{};
      r.dwInviterID = PickUser(in, setup);
      r.dwUserID = PickUser(in, setup);
      r.cbAccept = in.Byte() % 3;
      sub = SUB_GR_USER_INVITE_REP;
      payload = Raw(r);
      break;
    }
    case 8: {
      // A chat whose length and zero are right most of the time.
      CMD_FrameChat chat{};
      const std::string text = in.Bytes(in.Byte() % 12);
      // Counts the terminator: a text of 3 bytes gives length 4 and a payload of
      // FRAME_CHAT_OVERHEAD + 4 bytes.
      chat.wTextLength = static_cast<WORD>(text.size() + 1);
      chat.dwFromUserID = PickUser(in, setup);
      chat.dwToUserID = (in.Byte() & 1) ? 0 : PickUser(in, setup);
      chat.cbPhraseIndex = in.Byte() % 13;
      std::memcpy(chat.szText, text.data(), text.size());
      main = MAIN_FRAME;
      sub = chat.cbPhraseIndex != 0 ? SUB_FRAME_CHAT_FACE : SUB_FRAME_CHAT;
      payload = Raw(chat).substr(0, FRAME_CHAT_OVERHEAD + text.size() + 1);
      // One byte value in eight cuts the record or pads it with up to three zeros, so its length
      // disagrees with wTextLength. With the input used up both bytes are 0 and the payload
      // becomes empty.
      if (in.Byte() % 8 == 0) payload.resize(in.Byte() % (payload.size() + 4));
      break;
    }
    case 9:
      main = MAIN_GAME;
      sub = SUB_C_BID;
      payload = std::string(1, static_cast<char>(in.Byte() % 4 == 0 ? BID_PASS : in.Byte() % 5));
      break;
    case 10: {
      CMD_Trustee t{};
      t.wChairID = static_cast<WORD>(in.Byte() % 4);
      t.cbAutoPlay = in.Byte() % 3 != 0 ? 1 : 0;
      main = MAIN_GAME;
      sub = SUB_TRUSTEE;
      payload = Raw(t);
      break;
    }
    case 11:
      main = MAIN_GAME;
      sub = in.Byte() % 2 ? SUB_C_PASS : SUB_C_PLAY;
      payload = sub == SUB_C_PASS ? std::string() : in.Bytes(1 + in.Byte() % 8);
      break;
    case 12: {
      // Any record, of any size: a bad one closes the connection.
      static const std::uint16_t kMains[] = {MDM_GR_USER, MAIN_GAME, MAIN_FRAME, MDM_GR_LOGON};
      main = kMains[in.Byte() % 4];
      sub = in.Byte();
      payload = in.Bytes(in.Byte() % 64);
      break;
    }
    case 13:
      // A pause: robots, the tables' clocks and the sweep act.
      std::this_thread::sleep_for(std::chrono::milliseconds(in.Byte() % 30));
      return;
    case 14:
      sub = SUB_GR_USER_RULE;
      payload = in.Bytes(sizeof(CMD_GR_UserRule));
      // Pads a short read, so this record has its full size even at the end of the input.
      payload.resize(sizeof(CMD_GR_UserRule), '\0');
      break;
    default:
      main = MAIN_GAME;
      sub = in.Byte() % 16;
      payload = in.Bytes(in.Byte() % 24);
      break;
  }
  if (!client.socket->Send(main, sub, payload)) client.open = false;
}

// Waits for the room's answer to a request it always answers, after everything sent before.
bool Answered(Client& client) {
  CMD_GR_UserSitReq r{};
  r.wTableID = INVALID_CHAIR;
  r.wChairID = 0;
  if (!client.socket->Send(MDM_GR_USER, SUB_GR_USER_LOOKON_REQ, Raw(r).substr(0, kUserSitReqHead)))
    return false;
  srvtest::Reply reply;
  for (;;) {
    const auto read = client.socket->ReadFrame(reply, 5000);
    // A close is a valid outcome, as malformed records may cause one. A read that gives neither a
    // frame nor a close aborts the run; frames of other kinds are dropped.
    if (read == srvtest::TestClient::Read::kClosed) return false;
    FUZZ_CHECK(read == srvtest::TestClient::Read::kFrame);
    if (reply.main == MDM_GR_USER && reply.sub == SUB_GR_SIT_FAILED) return true;
  }
}

}  // namespace

int FuzzRoomHandlers(const std::uint8_t* data, std::size_t size) {
  // Built on the first call and kept until the process exits, so the store is not reset between
  // inputs.
  static Setup setup;
  Reader in{data, size};
  const std::uint8_t head = in.Byte();
  // The first byte sets the whole session. For 0x14 (20), 20 % 3 gives three clients, (20 >> 2) %
  // 4 picks the delay 0.01, and bit 0x10 turns the welcome text on.
  const int clients = 1 + head % kMaxClients;
  static const double kRobotDelays[] = {0.001, 0.01, 0.05, 1000};

  srvnet::Limits limits;
  // Set far above what 96 steps can send, so that the rate limit does not hide the handlers from
  // the input.
  limits.requestsPerSecond = 1e6;
  limits.requestBurst = 1e6;
  srvnet::Server server(limits);
  std::string error;
  // Port 0 lets the system choose a free port, which the clients later get from service.Port().
  const int listener = server.AddListener("127.0.0.1", 0, error);
  FUZZ_CHECK(listener >= 0);
  room::RoomSettings settings;
  settings.storeUrl = setup.url;
  settings.tables = 2;
  settings.robotDelay = kRobotDelays[(head >> 2) % 4];
  settings.tableSpeed = 1000;
  settings.heartbeatSeconds = 3600;
  settings.welcome = (head & 0x10) ? "welcome" : "";
  room::RoomService service(server, listener, settings);
  FUZZ_CHECK(service.Start(error));
  std::thread loop([&server] { server.Run(); });

  std::vector<Client> seats(static_cast<std::size_t>(clients));
  for (int i = 0; i < clients; ++i) {
    Client& c = seats[static_cast<std::size_t>(i)];
    c.userId = setup.users[static_cast<std::size_t>(i)];
    CMD_GR_LogonByUserID logon{};
    logon.dwUserID = c.userId;
    std::memcpy(logon.szPassword, kDigest.data(), kDigest.size());
    logon.DeviceDescribe = {16, 1000};
    // A loopback connect can fail now and then while the machine is busy with many (other
    // programs' tests share it): a few tries, then the room is taken to be unreachable.
    bool sent = false;
    for (int attempt = 0; attempt < 5 && !sent; ++attempt) {
      if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      // Each try replaces the socket, so a failed connection is never reused.
      c.socket = std::make_unique<srvtest::TestClient>(service.Port());
      sent = c.socket->Connected() && c.socket->Send(MDM_GR_LOGON, SUB_GR_LOGON_USERID, Raw(logon));
    }
    FUZZ_CHECK(sent);
    srvtest::Reply reply;
    // Frames before the logon's end are dropped. Each client finishes here before the next
    // connects, so all are logged on when the steps begin.
    do {
      FUZZ_CHECK(c.socket->ReadFrame(reply, 5000) == srvtest::TestClient::Read::kFrame);
    } while (reply.main != MDM_GR_LOGON_REPLY || reply.sub != SUB_GR_LOGON_FINISH);
    c.open = true;
  }

  // The step limit also bounds the pauses: 96 of at most 29 ms come to under 3 seconds. A closed
  // client's turn still uses one byte and one step.
  for (int step = 0; step < kMaxSteps && in.left > 0; ++step) {
    Client& c = seats[in.Byte() % static_cast<std::size_t>(clients)];
    if (c.open) Step(in, c, setup);
  }
  // Every client still connected is answered after all it sent, and then the room holds.
  for (Client& c : seats) {
    if (c.open) c.open = Answered(c);
  }
  std::promise<std::string> checked;
  // Posted from the loop, the check comes after whatever the last request's handler queued
  // (the answer may be out before its handler has ended).
  asio::post(server.Loop(), [&] {
    asio::post(server.Loop(), [&] { checked.set_value(service.CheckInvariants()); });
  });
  // Blocks until the loop has run the check, which keeps the locals captured by reference alive
  // for it.
  const std::string broken = checked.get_future().get();
  if (!broken.empty()) std::fprintf(stderr, "room invariant: %s\n", broken.c_str());
  FUZZ_CHECK(broken.empty());

  // The order matters: the clients go first, then Stop ends Run and join waits for the loop
  // thread, so service.Stop runs when no handler can still be active there.
  seats.clear();
  server.Stop();
  loop.join();
  service.Stop();
  return 0;
}

}  // namespace serverfuzz
