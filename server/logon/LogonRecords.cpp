/*
 * Translates between the logon protocol's fixed records and the server's own values, and holds the
 * rules of the lucky wheel and the lucky hand. The Parse functions turn a payload into a request
 * or nullopt; UserData, ServerList and LogonReply build the answer to a logon. Wheel and hand
 * states are kept as byte strings: a caller decodes one, passes it through WheelForDay or
 * HandForDay to start a new day where needed, then shows it with WheelInfo or HandInfo and encodes
 * it again. Nothing here reads a clock, a store or a random source; days, accounts and random
 * numbers come in as arguments.
 */
#include "server/logon/LogonRecords.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "common/WireRecord.h"
#include "net/ChannelCodec.h"
#include "net/Digest.h"
#include "server/net/TextCodec.h"

namespace logon {
namespace {

// Ties the list together: the type record and the kind record in ServerList carry the same id.
constexpr std::uint16_t kTypeID = 1;
// Both names are UTF-8 in the source and pass through ToWire before they are sent.
constexpr const char* kTypeName = "棋牌游戏";
constexpr const char* kKindName = "斗地主";

// Copies a text into a fixed field, cut so that the zero always fits.
template <std::size_t N>
void PutText(char (&field)[N], const std::string& text) {
  // Clears the whole field, so that the bytes behind a short text go out as zeros.
  std::memset(field, 0, N);
  // N counts bytes on the wire, so the text has to be converted with ToWire before it gets here;
  // its length in UTF-8 may differ.
  std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

// Returns a copy of its own, because the records the parsers read from are locals that end with
// the call.
template <std::size_t N>
std::string TextOf(const char (&field)[N]) {
  return std::string(wire::FieldText(field));
}

}  // namespace

// The two kinds of logon are told apart by payload size alone, so the two records must never have
// the same size. Any other size is refused. The texts stay in the wire's encoding; FromWire isn't
// applied here.
std::optional<LogonRequest> ParseLogon(const std::uint8_t* data, std::size_t size) {
  LogonRequest request;
  if (size == sizeof(tagLogonRequest)) {
    tagLogonRequest record;
    // The result needs no test, since the branch has just compared the size.
    wire::ReadExact(data, size, record);
    request.accounts = TextOf(record.szAccounts);
    request.digest = TextOf(record.szPassword);
    request.withDevice = true;
  } else if (size == sizeof(tagTVLogonAccount)) {
    tagTVLogonAccount record;
    wire::ReadExact(data, size, record);
    request.accounts = TextOf(record.szAccounts);
    request.digest = TextOf(record.szPassword);
  } else {
    return std::nullopt;
  }
  return request;
}

// Only the size is checked. The amount is handed on as sent, so its range is the caller's to
// check.
std::optional<BankRequest> ParseBank(const std::uint8_t* data, std::size_t size) {
  tagBankRequest record;
  if (!wire::ReadExact(data, size, record)) return std::nullopt;
  return BankRequest{TextOf(record.szAccounts), TextOf(record.szPassword),
                     TextOf(record.szBankPassword), record.lAmount};
}

std::optional<std::uint32_t> ParseUserRequest(const std::uint8_t* data, std::size_t size) {
  tagLuckUserRequest record;
  if (!wire::ReadExact(data, size, record)) return std::nullopt;
  return record.dwUserID;
}

std::optional<tagLuckHandTake> ParseHandTake(const std::uint8_t* data, std::size_t size) {
  tagLuckHandTake record;
  if (!wire::ReadExact(data, size, record)) return std::nullopt;
  // Boxes are numbered from 1, and HandBoxState reads its arrays at box - 1.
  if (record.nBoxIndex < 1 || record.nBoxIndex > kLuckHandBoxCount) return std::nullopt;
  return record;
}

std::optional<CMD_GP_IdCardQuery> ParseCardQuery(const std::uint8_t* data, std::size_t size) {
  CMD_GP_IdCardQuery record;
  if (!wire::ReadExact(data, size, record)) return std::nullopt;
  return record;
}

std::optional<CMD_GP_ChangeHead> ParseChangeHead(const std::uint8_t* data, std::size_t size) {
  CMD_GP_ChangeHead record;
  if (!wire::ReadExact(data, size, record)) return std::nullopt;
  if (record.dwHeadIndex < 1 || record.dwHeadIndex > 5) return std::nullopt;
  return record;
}

// The payload is the fixed head, then the text in the wire's encoding, then a zero. The text has
// no fixed field, so it isn't cut; an empty one still sends the zero.
OutFrame LogonError(std::int32_t code, const std::string& utf8Text) {
  tagLogonError head{code};
  OutFrame frame = RecordFrame(MDM_GP_LOGON_REPLY, SUB_GP_LOGON_ERROR, head);
  frame.payload += ToWire(utf8Text);
  frame.payload.push_back('\0');
  return frame;
}

// The record starts zeroed, so fields not set here go out as 0. Sums are 64-bit in the account and
// are clamped, not wrapped, to the record's 32 bits.
tagLogonSuccess UserData(const store::Account& account) {
  tagLogonSuccess record{};
  record.wFaceID = account.faceId;
  record.cbUserFlag = 0;
  record.cbMemberOrder = account.memberOrder;
  record.dwUserID = account.userId;
  record.dwGameID = account.gameId;
  PutText(record.szNickName, ToWire(account.nickname));
  record.lCoupon[0] = Clamp32(account.coupons);
  record.lGold = Clamp32(account.gold);
  record.lBankGold = Clamp32(account.bankGold);
  // The field is unsigned: -5 is sent as 0, and anything above 0xFFFFFFFF as 0xFFFFFFFF.
  record.dwExperience =
      static_cast<std::uint32_t>(std::clamp<std::int64_t>(account.experience, 0, 0xFFFFFFFFll));
  // The same face number fills two fields of the record; they have to change together.
  record.dwHeadIndex = account.faceId;
  return record;
}

// The frames go out as type, kind, station, servers, finish. The rooms are gone through first
// because the kind record, sent ahead of them, holds their total of users. Without a usable room
// the list is still complete, just with no server frame.
std::vector<OutFrame> ServerList(const std::vector<store::Room>& rooms) {
  std::vector<tagGameServer> servers;
  // Summed in 64 bits so that the cap below sees the true total instead of one that has wrapped.
  std::uint64_t online = 0;
  for (const store::Room& room : rooms) {
    // Rooms skipped here or for their address aren't counted in the total either.
    if (room.kindId != kServerListKindID) continue;
    in_addr addr{};
    if (inet_pton(AF_INET, room.address.c_str(), &addr) != 1) continue;
    tagGameServer record{};
    record.wKindID = room.kindId;
    record.wServerID = room.serverId;
    record.wStationID = 0;
    record.wServerPort = room.port;
    record.dwServerAddr = addr.s_addr;  // network byte order already
    record.dwServerAddrEx = addr.s_addr;
    record.dwOnLineCount = room.onlineCount;
    PutText(record.szServerName, ToWire(room.name));
    record.cbRoomGenre = static_cast<std::uint8_t>(room.genre);
    record.lMinEnterGold = Clamp32(room.minEnterScore);
    record.lMaxEnterGold = Clamp32(room.maxEnterScore);
    servers.push_back(record);
    online += room.onlineCount;
  }

  std::vector<OutFrame> frames;
  tagGameType type{};
  type.wTypeID = kTypeID;
  PutText(type.szTypeName, ToWire(kTypeName));
  frames.push_back(RecordFrame(MDM_GP_SERVER_LIST, SUB_GP_LIST_TYPE, type));
  tagGameKind kind{};
  kind.wTypeID = kTypeID;
  kind.wKindID = kServerListKindID;
  kind.dwOnLineCount = static_cast<std::uint32_t>(std::min<std::uint64_t>(online, 0xFFFFFFFFu));
  PutText(kind.szKindName, ToWire(kKindName));
  frames.push_back(RecordFrame(MDM_GP_SERVER_LIST, SUB_GP_LIST_KIND, kind));
  frames.push_back(OutFrame{MDM_GP_SERVER_LIST, SUB_GP_LIST_STATION, {}});
  // As many rooms to a message as one frame holds.
  constexpr std::size_t kPerFrame = net::kMaxPayloadSize / sizeof(tagGameServer);
  // Cuts the rooms into runs of kPerFrame. If a frame held 2, then 5 rooms would go out from at =
  // 0, 2 and 4 with n = 2, 2 and 1.
  for (std::size_t at = 0; at < servers.size(); at += kPerFrame) {
    const std::size_t n = std::min(kPerFrame, servers.size() - at);
    // Vector elements lie next to each other, so n records are copied as one block of bytes.
    frames.push_back(OutFrame{
        MDM_GP_SERVER_LIST, SUB_GP_LIST_SERVER,
        std::string(reinterpret_cast<const char*>(&servers[at]), n * sizeof(tagGameServer))});
  }
  frames.push_back(OutFrame{MDM_GP_SERVER_LIST, SUB_GP_LIST_FINISH, {}});
  return frames;
}

// The user's record leads and the finish frame closes, with the whole server list between them.
std::vector<OutFrame> LogonReply(const store::Account& account,
                                 const std::vector<store::Room>& rooms) {
  std::vector<OutFrame> frames;
  frames.push_back(RecordFrame(MDM_GP_LOGON_REPLY, SUB_GP_LOGON_SUCCESS, UserData(account)));
  for (OutFrame& frame : ServerList(rooms)) frames.push_back(std::move(frame));
  frames.push_back(OutFrame{MDM_GP_LOGON_REPLY, SUB_GP_LOGON_FINISH, {}});
  return frames;
}

// Packs the fields one by one as 8, 4 and 4 bytes in the machine's byte order, so padding in the
// struct never matters. DecodeWheel must mirror each change of this layout.
std::string EncodeWheel(const WheelState& state) {
  std::string bytes(16, '\0');
  std::memcpy(bytes.data(), &state.day, 8);
  std::memcpy(bytes.data() + 8, &state.freeLeft, 4);
  std::memcpy(bytes.data() + 12, &state.paidLeft, 4);
  return bytes;
}

// Another size or a negative count gives nullopt, which WheelForDay treats like a user with no
// state: a full set of draws.
std::optional<WheelState> DecodeWheel(const std::string& bytes) {
  if (bytes.size() != 16) return std::nullopt;
  WheelState state;
  std::memcpy(&state.day, bytes.data(), 8);
  std::memcpy(&state.freeLeft, bytes.data() + 8, 4);
  std::memcpy(&state.paidLeft, bytes.data() + 12, 4);
  if (state.freeLeft < 0 || state.paidLeft < 0) return std::nullopt;
  return state;
}

// A state of the same day comes back unchanged, so a new number of draws in the settings reaches
// that user on the next day. Draws left from another day are dropped, not added.
WheelState WheelForDay(const std::optional<WheelState>& stored, std::int64_t day, int freeDraws,
                       int paidDraws) {
  if (stored && stored->day == day) return *stored;
  return WheelState{day, freeDraws, paidDraws};
}

// The first value of each row runs from 1 to 29 in order, so the prize that WheelDeal deals as n
// is at kPrizes[n - 1]. Rows mustn't be reordered without their numbers.
const tagLuckTurnPrizeItem (&WheelPrizes())[kLuckTurnPrizeCount] {
  // Mostly small sums, a few large ones; coins go to the bank, coupons to the purse's first
  // counter.
  static const tagLuckTurnPrizeItem kPrizes[kLuckTurnPrizeCount] = {
      {1, 2, 100},   {2, 2, 200},    {3, 2, 300},    {4, 2, 500},    {5, 2, 800},   {6, 2, 1000},
      {7, 2, 1200},  {8, 2, 1500},   {9, 2, 2000},   {10, 2, 2500},  {11, 2, 3000}, {12, 2, 5000},
      {13, 2, 8000}, {14, 2, 10000}, {15, 2, 20000}, {16, 2, 50000}, {17, 3, 5},    {18, 3, 10},
      {19, 3, 15},   {20, 3, 20},    {21, 3, 25},    {22, 3, 30},    {23, 3, 40},   {24, 3, 50},
      {25, 3, 60},   {26, 3, 80},    {27, 3, 100},   {28, 3, 200},   {29, 3, 500}};
  return kPrizes;
}

tagLuckTurnInfo WheelInfo(const WheelState& state) {
  tagLuckTurnInfo info{};
  info.lResultCode = 0;
  info.nFreeCount = state.freeLeft;
  info.nPayCount = state.paidLeft;
  info.nPlayCount = 0;  // games are counted once the rooms play them
  // The size comes from the target, so the record's array and the table must both hold
  // kLuckTurnPrizeCount items.
  std::memcpy(info.PrizeItem, WheelPrizes(), sizeof info.PrizeItem);
  return info;
}

// The outcome depends on the given numbers alone: one for each slot and a last one for the winning
// slot.
tagLuckTurnResult WheelDeal(std::uint32_t (&random)[kLuckTurnSlotCount + 1]) {
  tagLuckTurnResult result{};
  // A partial shuffle of the 29 prize numbers: the first eight go behind the cards.
  std::int32_t numbers[kLuckTurnPrizeCount];
  for (int i = 0; i < kLuckTurnPrizeCount; ++i) numbers[i] = i + 1;
  for (int i = 0; i < kLuckTurnSlotCount; ++i) {
    // Picks among the places from i on. With random[0] = 30, 30 % 29 = 1 swaps places 0 and 1, and
    // slot 0 gets prize 2.
    const int j =
        i + static_cast<int>(random[i] % static_cast<std::uint32_t>(kLuckTurnPrizeCount - i));
    std::swap(numbers[i], numbers[j]);
    // Later rounds start at i + 1 and never touch this place again, so no prize is dealt twice.
    result.nSlotPrize[i] = numbers[i];
  }
  // Counts slots from 0: 21 % 8 = 5 wins the sixth card.
  result.nWinSlot = static_cast<std::int32_t>(random[kLuckTurnSlotCount] % kLuckTurnSlotCount);
  return result;
}

// Writes the fields in a fixed order without padding; DecodeHand reads them back in the same
// order, so the two must change together.
std::string EncodeHand(const HandState& state) {
  std::string bytes;
  auto put = [&](const void* p, std::size_t n) { bytes.append(static_cast<const char*>(p), n); };
  put(&state.day, 8);
  put(&state.playedBefore, 8);
  put(&state.wonBefore, 8);
  put(state.taken, sizeof state.taken);
  put(&state.lostGold, 8);
  return bytes;
}

std::optional<HandState> DecodeHand(const std::string& bytes) {
  HandState state;
  // Four fields of 8 bytes and the taken marks. With the exact size checked first, the reads below
  // can't run past the end.
  if (bytes.size() != 4 * 8 + sizeof state.taken) return std::nullopt;
  const char* p = bytes.data();
  auto get = [&](void* out, std::size_t n) {
    std::memcpy(out, p, n);
    p += n;
  };
  get(&state.day, 8);
  get(&state.playedBefore, 8);
  get(&state.wonBefore, 8);
  get(state.taken, sizeof state.taken);
  get(&state.lostGold, 8);
  // Counts and sums are never negative; a state that says so cannot be the one written.
  if (state.lostGold < 0 || state.playedBefore < 0 || state.wonBefore < 0) return std::nullopt;
  return state;
}

// The prize grows with the box: box 1 holds 500, box 3 holds 1500.
std::int64_t HandBoxGold(int box) { return 500 * box; }

// A running total over the account's life; the games of a day are this minus the state's
// playedBefore.
std::int64_t GamesOf(const store::Account& account) {
  return account.wins + account.losses + account.draws + account.flees;
}

// Taken is tested before the count, or a box would open again after its prize was fetched. A
// number outside the boxes reads as locked and never reaches the arrays.
std::uint8_t HandBoxState(const HandState& state, int box, std::int64_t played) {
  if (box < 1 || box > kLuckHandBoxCount) return kLuckBoxLocked;
  if (state.taken[box - 1]) return kLuckBoxTaken;
  return played >= kLuckHandGames[box - 1] ? kLuckBoxReady : kLuckBoxLocked;
}

// On a new day the account's present totals become the zero point for games and wins. With 1000
// already in lostGold, boxes 1 and 3 ready and box 2 taken, the new state offers 1000 + 500 + 1500
// = 3000.
HandState HandForDay(const std::optional<HandState>& stored, std::int64_t day,
                     const store::Account& account) {
  if (stored && stored->day == day) return *stored;
  HandState fresh;
  fresh.day = day;
  fresh.playedBefore = GamesOf(account);
  fresh.wonBefore = account.wins;
  if (stored) {
    // What the old day opened and nobody took is offered again.
    fresh.lostGold = stored->lostGold;
    // Counts from the old state's zero point, so games played up to this call belong to the old
    // day.
    const std::int64_t played = GamesOf(account) - stored->playedBefore;
    for (int box = 1; box <= kLuckHandBoxCount; ++box) {
      if (HandBoxState(*stored, box, played) == kLuckBoxReady) fresh.lostGold += HandBoxGold(box);
    }
  }
  return fresh;
}

tagLuckHandInfo HandInfo(const HandState& state, const store::Account& account) {
  tagLuckHandInfo info{};
  info.lLostGold = Clamp32(state.lostGold);
  // Held at 0 in case the account's totals are below the ones noted in the state; a negative count
  // would turn into a large one in the unsigned duty fields.
  const std::int64_t played = std::max<std::int64_t>(GamesOf(account) - state.playedBefore, 0);
  const std::int64_t won = std::max<std::int64_t>(account.wins - state.wonBefore, 0);
  for (int box = 1; box <= kLuckHandBoxCount; ++box) {
    // Uses the same test as HandForDay, so a box shown as ready is one that would be carried over.
    info.cbPrizeState[box - 1] = HandBoxState(state, box, played);
    tagLuckHandBoxPrize& prize = info.PrizeList[box - 1];
    prize.nPrizeKind = 6;  // coins
    prize.lValue[0] = Clamp32(HandBoxGold(box));
  }
  // The progress stops at the target, and the cap comes before the cast to 16 bits.
  info.wDutyCount[0] =
      static_cast<std::uint16_t>(std::min<std::int64_t>(played, kLuckHandDutyTarget));
  info.wDutyCount[1] = static_cast<std::uint16_t>(std::min<std::int64_t>(won, kLuckHandDutyTarget));
  info.wDutyShow[0] = info.wDutyCount[0];
  info.wDutyShow[1] = info.wDutyCount[1];
  return info;
}

// Texts are UTF-8 inside the server and GB on the wire; every text written into a record or frame
// here passes through ToWire.
std::string ToWire(const std::string& utf8) { return srvnet::Utf8ToGb(utf8); }
std::string FromWire(const std::string& gb) { return srvnet::GbToUtf8(gb); }

// Hashes the bytes as they come, with no conversion, so a password outside ASCII gives different
// digests in UTF-8 and in GB.
std::string DigestOf(const std::string& password) {
  char digest[CMD5Encrypt::kDigestTextSize] = {};
  CMD5Encrypt::EncryptData(password.c_str(), digest);
  return digest;
}

// Goes through the longer text to its end whatever it finds, so the number of rounds doesn't tell
// where the first difference is.
bool SameSecret(const std::string& a, const std::string& b) {
  const std::size_t n = std::max(a.size(), b.size());
  // Missing bytes are compared as 0, so without this "ab" would equal "ab" followed by a zero
  // byte.
  unsigned diff = a.size() == b.size() ? 0u : 1u;
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
    const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
    diff |= static_cast<unsigned>(x ^ y);
  }
  return diff == 0;
}

// Stops at the limits instead of wrapping: 3000000000 becomes 2147483647, where a plain cast would
// give a negative sum.
std::int32_t Clamp32(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

}  // namespace logon
