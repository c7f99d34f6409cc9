/*
 * Checks the server's frame intake and its logon record code against properties that must hold for
 * every input, aborting on the first that fails. Intake either feeds raw bytes or encodes frames
 * with the client's own code, and in both cases Feed pushes the stream in pieces and hands each
 * decoded frame to a callback. Logon uses its first byte to choose a group of parsers,
 * stored-state codecs or reply builders and gives it the remaining bytes. Both read the input
 * through Reader.
 */
#include "fuzz/server/ServerFuzz.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "net/ClientSocket.h"
#include "server/logon/LogonRecords.h"
#include "server/net/FrameIntake.h"

namespace serverfuzz {
namespace {

// Reads the input front to back; past its end every value is zero.
struct Reader {
  const std::uint8_t* p;
  std::size_t left;
  std::uint8_t Byte() {
    if (left == 0) return 0;
    --left;
    return *p++;
  }
  std::uint16_t Word() { return static_cast<std::uint16_t>(Byte() | (Byte() << 8)); }
  std::string Bytes(std::size_t n) {
    // Clamping to what is left makes a long request return fewer bytes, possibly none, so callers
    // must use the size of the result.
    n = std::min(n, left);
    std::string out(reinterpret_cast<const char*>(p), n);
    p += n;
    left -= n;
    return out;
  }
};

// Pushes `stream` into the intake in reads whose sizes come from `cuts`, taking every frame
// after each read.
template <typename OnFrame>
void Feed(srvnet::FrameIntake& intake, const std::string& stream, Reader& cuts, OnFrame onFrame) {
  std::size_t at = 0;
  bool broken = false;
  while (at < stream.size()) {
    // A byte of 2 gives a read of 35 bytes and 255 gives 4336, cut to what remains. Once cuts runs
    // out, reads are one byte long, which splits frames at every position.
    const std::size_t chunk = std::min<std::size_t>(1 + cuts.Byte() * 17, stream.size() - at);
    // Taken before Push, because the push itself changes the room left.
    const std::size_t room = intake.Room();
    const std::size_t took = intake.Push(stream.data() + at, chunk);
    FUZZ_CHECK(took <= chunk && took <= room);
    // An intake that takes nothing ends the feed, since repeating the same push could loop
    // forever.
    if (took == 0) break;
    at += took;
    for (;;) {
      srvnet::Frame frame;
      const srvnet::FrameIntake::Result result = intake.Next(frame);
      if (result == srvnet::FrameIntake::Result::kNeedMore) {
        // Running out of data is the normal end of a read: the outer loop goes on with the next
        // piece.
        FUZZ_CHECK(!broken);
        break;
      }
      if (result != srvnet::FrameIntake::Result::kFrame) {
        broken = true;
        FUZZ_CHECK(intake.Broken());
        break;
      }
      FUZZ_CHECK(!broken);
      // frame.size covers the payload alone, so the head is added before comparing with the limit.
      FUZZ_CHECK(frame.size + net::kFrameHeadSize <=
                 static_cast<std::size_t>(intake.MaxFrameSize()));
      onFrame(frame);
    }
    if (broken) break;
  }
}

int Intake(const std::uint8_t* data, std::size_t size) {
  Reader in{data, size};
  const std::uint8_t setup = in.Byte();
  // The low bit picks the mode and the other seven the limit: 7 gives 8 + 3 * 64 = 200 and encoded
  // frames, while 1 gives the smallest limit, 8.
  const int maxFrame = std::clamp(8 + (setup >> 1) * 64, 8, net::kMaxFrameSize);
  srvnet::FrameIntake intake(maxFrame);
  if ((setup & 1) == 0) {
    // Arbitrary bytes: whatever comes out is within the limits (checked in Feed).
    const std::string stream = in.Bytes(in.left / 2);
    // Half of the input is the stream; the other half, still in the reader, sets the read sizes.
    Feed(intake, stream, in, [](const srvnet::Frame&) {});
    return 0;
  }
  // Frames as the client encodes them: each must come out unchanged, in order.
  auto client = ClientSocket::create();
  struct Sent {
    std::uint16_t main, sub;
    std::string payload;
  };
  // What was encoded, in order, for comparison with what the intake returns.
  std::vector<Sent> sent;
  std::string stream;
  const int frames = 1 + in.Byte() % 8;
  for (int i = 0; i < frames; ++i) {
    Sent s{in.Word(), in.Word(), {}};
    const std::size_t limit = static_cast<std::size_t>(maxFrame - net::kFrameHeadSize);
    // Capped so that head and payload fit maxFrame; a larger frame would exceed the limit this
    // intake was given.
    s.payload = in.Bytes(std::min<std::size_t>(in.Word() % 600, limit));
    // Eight bytes of head, the payload, and 16 spare bytes that EncryptBuffer is told it may use.
    // main and sub go at offsets 4 and 6; the first four bytes are left zero here.
    std::string block(s.payload.size() + 8 + 16, '\0');
    auto* p = reinterpret_cast<unsigned char*>(block.data());
    std::memcpy(p + 4, &s.main, 2);
    std::memcpy(p + 6, &s.sub, 2);
    std::memcpy(p + 8, s.payload.data(), s.payload.size());
    const unsigned short wire =
        client->EncryptBuffer(p, static_cast<unsigned short>(s.payload.size() + 8),
                              static_cast<unsigned short>(block.size()));
    FUZZ_CHECK(wire > 0);
    // Appends the length EncryptBuffer returned, not the block's size, so unused spare bytes stay
    // out of the stream.
    stream.append(block.data(), wire);
    sent.push_back(std::move(s));
  }
  std::size_t got = 0;
  Feed(intake, stream, in, [&](const srvnet::Frame& frame) {
    // Guards the indexing below should the intake return more frames than were sent.
    FUZZ_CHECK(got < sent.size());
    FUZZ_CHECK(frame.first == (got == 0));
    FUZZ_CHECK(frame.main == sent[got].main && frame.sub == sent[got].sub);
    FUZZ_CHECK(std::string(reinterpret_cast<const char*>(frame.payload), frame.size) ==
               sent[got].payload);
    ++got;
  });
  // Catches lost frames, including those left unread when Feed stops early.
  FUZZ_CHECK(got == sent.size());
  FUZZ_CHECK(!intake.Broken() && intake.Held() == 0);
  return 0;
}

void CheckFrames(const std::vector<logon::OutFrame>& frames) {
  for (const logon::OutFrame& frame : frames) {
    FUZZ_CHECK(frame.payload.size() <= static_cast<std::size_t>(net::kMaxPayloadSize));
    if (frame.main == MDM_GP_SERVER_LIST && frame.sub == SUB_GP_LIST_SERVER) {
      // The payload is a run of whole records with no count, so a remainder would mean a cut one.
      FUZZ_CHECK(frame.payload.size() % sizeof(tagGameServer) == 0);
      for (std::size_t at = 0; at < frame.payload.size(); at += sizeof(tagGameServer)) {
        tagGameServer server;
        // Copied out because the payload bytes need not be aligned for the record.
        std::memcpy(&server, frame.payload.data() + at, sizeof server);
        FUZZ_CHECK(std::memchr(server.szServerName, 0, sizeof server.szServerName) != nullptr);
        // The rooms given to LogonReply may be of other kinds, so this also checks that those were
        // left out.
        FUZZ_CHECK(server.wKindID == kServerListKindID);
      }
    }
  }
}

int Logon(const std::uint8_t* data, std::size_t size) {
  Reader in{data, size};
  const std::uint8_t which = in.Byte();
  const std::string record = in.Bytes(in.left);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(record.data());
  switch (which % 6) {
    case 0: {
      const auto request = logon::ParseLogon(bytes, record.size());
      // Acceptance depends on the size alone: two sizes are valid, and withDevice must tell which
      // one arrived.
      FUZZ_CHECK(request.has_value() == (record.size() == sizeof(tagLogonRequest) ||
                                         record.size() == sizeof(tagTVLogonAccount)));
      if (request) {
        FUZZ_CHECK(request->accounts.size() <= 32 && request->digest.size() <= 33);
        FUZZ_CHECK(request->accounts.find('\0') == std::string::npos);
        FUZZ_CHECK(request->digest.find('\0') == std::string::npos);
        FUZZ_CHECK(request->withDevice == (record.size() == sizeof(tagLogonRequest)));
      }
      break;
    }
    case 1: {
      const auto request = logon::ParseBank(bytes, record.size());
      FUZZ_CHECK(request.has_value() == (record.size() == sizeof(tagBankRequest)));
      if (request) {
        FUZZ_CHECK(request->accounts.size() <= 32 && request->digest.size() <= 33 &&
                   request->bankDigest.size() <= 33);
      }
      break;
    }
    case 2: {
      FUZZ_CHECK(logon::ParseCardQuery(bytes, record.size()).has_value() ==
                 (record.size() == sizeof(CMD_GP_IdCardQuery)));
      FUZZ_CHECK(logon::ParseUserRequest(bytes, record.size()).has_value() ==
                 (record.size() == sizeof(tagLuckUserRequest)));
      // Checked in one direction only, because a record of the right size may still be refused for
      // its box number.
      if (const auto take = logon::ParseHandTake(bytes, record.size())) {
        FUZZ_CHECK(record.size() == sizeof(tagLuckHandTake));
        FUZZ_CHECK(take->nBoxIndex >= 1 && take->nBoxIndex <= kLuckHandBoxCount);
      }
      break;
    }
    case 3: {
      const auto change = logon::ParseChangeHead(bytes, record.size());
      if (change) {
        FUZZ_CHECK(record.size() == sizeof(CMD_GP_ChangeHead));
        FUZZ_CHECK(change->dwHeadIndex >= 1 && change->dwHeadIndex <= 5);
      }
      break;
    }
    case 4: {
      // The wheel: a stored state of any bytes, and the deal from any random values.
      if (const auto state = logon::DecodeWheel(record)) {
        FUZZ_CHECK(state->freeLeft >= 0 && state->paidLeft >= 0);
        // Encoding must return the very same bytes, so a stored state that decodes has a single
        // form.
        FUZZ_CHECK(logon::EncodeWheel(*state) == record);
      }
      if (const auto hand = logon::DecodeHand(record)) {
        FUZZ_CHECK(hand->lostGold >= 0 && hand->playedBefore >= 0 && hand->wonBefore >= 0);
        FUZZ_CHECK(logon::EncodeHand(*hand) == record);
        store::Account account;
        account.wins = hand->wonBefore;
        const tagLuckHandInfo info = logon::HandInfo(*hand, account);
        for (std::uint8_t boxState : info.cbPrizeState) FUZZ_CHECK(boxState <= kLuckBoxTaken);
      }
      // Starts again at the front of the same record. A short one supplies zeros, and the deal
      // must be valid for those too.
      Reader r{bytes, record.size()};
      std::uint32_t random[kLuckTurnSlotCount + 1];
      // A shift of at most 16 keeps all of the 16-bit value within 32 bits while still reaching
      // the high ones.
      for (std::uint32_t& v : random) v = static_cast<std::uint32_t>(r.Word()) << (r.Byte() % 17);
      const tagLuckTurnResult deal = logon::WheelDeal(random);
      FUZZ_CHECK(deal.nWinSlot >= 0 && deal.nWinSlot < kLuckTurnSlotCount);
      for (int i = 0; i < kLuckTurnSlotCount; ++i) {
        FUZZ_CHECK(deal.nSlotPrize[i] >= 1 && deal.nSlotPrize[i] <= kLuckTurnPrizeCount);
        // Compares each slot with those before it, which covers every pair once.
        for (int j = 0; j < i; ++j) FUZZ_CHECK(deal.nSlotPrize[i] != deal.nSlotPrize[j]);
      }
      break;
    }
    default: {
      // Replies from an account and rooms made of the input.
      Reader r{bytes, record.size()};
      store::Account account;
      account.userId = r.Word();
      // Up to 79 bytes, zeros included, to test how the reply fits the name into its field.
      account.nickname = r.Bytes(r.Byte() % 80);
      // At most 65535 shifted by 47, which stays below 2^63 and so cannot turn negative.
      account.gold = static_cast<std::int64_t>(r.Word()) << (r.Byte() % 48);
      account.bankGold = -static_cast<std::int64_t>(r.Word()) << (r.Byte() % 48);
      std::vector<store::Room> rooms(r.Byte() % 200);
      for (store::Room& room : rooms) {
        room.serverId = r.Word();
        room.kindId = (r.Byte() & 1) ? kServerListKindID : r.Word();
        room.name = r.Bytes(r.Byte() % 48);
        room.address =
            (r.Byte() & 1) ? "10.0.0." + std::to_string(r.Byte()) : r.Bytes(r.Byte() % 20);
        room.onlineCount = static_cast<std::uint32_t>(r.Word()) << 16;
      }
      const std::vector<logon::OutFrame> frames = logon::LogonReply(account, rooms);
      CheckFrames(frames);
      FUZZ_CHECK(frames.front().sub == SUB_GP_LOGON_SUCCESS);
      FUZZ_CHECK(frames.back().sub == SUB_GP_LOGON_FINISH);
      tagLogonSuccess user;
      // Copies a full record, so the first frame's payload must be at least that long.
      std::memcpy(&user, frames.front().payload.data(), sizeof user);
      FUZZ_CHECK(std::memchr(user.szNickName, 0, sizeof user.szNickName) != nullptr);
      const logon::OutFrame error =
          logon::LogonError(static_cast<std::int32_t>(r.Word()), r.Bytes(r.Byte()));
      // Five bytes are a 32-bit code and the zero that ends an empty text.
      FUZZ_CHECK(error.payload.size() >= 5 && error.payload.back() == '\0');
      break;
    }
  }
  return 0;
}

}  // namespace

// The result is 0 on every path; a broken property shows only as an abort.
int FuzzServerIntake(const std::uint8_t* data, std::size_t size) { return Intake(data, size); }
int FuzzLogonHandlers(const std::uint8_t* data, std::size_t size) { return Logon(data, size); }

}  // namespace serverfuzz
