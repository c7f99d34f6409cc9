// What the logon services read from and write to the wire, without sockets or a store: the
// requests taken apart after their size check (fixed text fields read up to their size), and
// the replies built from the store's records. Texts are kept as UTF-8 by the store and travel
// as GB18030.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "proto/CMD_Activity.h"
#include "proto/CMD_Bank.h"
#include "proto/CMD_IdCard.h"
#include "proto/CMD_Logon.h"
#include "proto/CMD_ServerList.h"
#include "server/store/Store.h"

namespace logon {

// One frame to the client.
struct OutFrame {
  std::uint16_t main = 0;
  std::uint16_t sub = 0;
  std::string payload;
};

template <typename T>
OutFrame RecordFrame(std::uint16_t main, std::uint16_t sub, const T& record) {
  return OutFrame{main, sub, std::string(reinterpret_cast<const char*>(&record), sizeof record)};
}

// ---- Requests ------------------------------------------------------------------------------

// A logon or registration: the 85-byte record with the device item, or the 65-byte one
// of a TV logon notice.
struct LogonRequest {
  std::string accounts;
  std::string digest;  // the password field's text (the client's digest text)
  bool withDevice = false;
};
std::optional<LogonRequest> ParseLogon(const std::uint8_t* data, std::size_t size);

struct BankRequest {
  std::string accounts;
  std::string digest;
  std::string bankDigest;
  std::int32_t amount = 0;
};
std::optional<BankRequest> ParseBank(const std::uint8_t* data, std::size_t size);

// The activities' requests: a user id (wheel subs 1 and 2, hand subs 1 and 3), and the take
// of one lucky-hand box (1 to 5 only).
std::optional<std::uint32_t> ParseUserRequest(const std::uint8_t* data, std::size_t size);
std::optional<tagLuckHandTake> ParseHandTake(const std::uint8_t* data, std::size_t size);

std::optional<CMD_GP_IdCardQuery> ParseCardQuery(const std::uint8_t* data, std::size_t size);
// Only head pictures 1 to 5 exist.
std::optional<CMD_GP_ChangeHead> ParseChangeHead(const std::uint8_t* data, std::size_t size);

// ---- Replies -------------------------------------------------------------------------------

// Logon and registration error codes (the client logs the code; the text is for people).
enum LogonErrorCode : std::int32_t {
  kErrorNoAccount = 1,
  kErrorPassword = 2,
  kErrorAccountTaken = 3,
  kErrorBadRequest = 4,
  kErrorBusy = 5,
  kErrorGuestPassword = 6,
};
// 1/101: the code, then the text (UTF-8 given, GB18030 sent) with its zero.
OutFrame LogonError(std::int32_t code, const std::string& utf8Text);
// 1/100 from an account.
tagLogonSuccess UserData(const store::Account& account);
// 2/100 to 2/104: the type, the kind with the rooms' online total, the stations (none: the
// rooms hang under the kind), the rooms of this game (as many messages as they need), the
// end of the list. Rooms whose address is not a dotted IPv4 address are left out.
std::vector<OutFrame> ServerList(const std::vector<store::Room>& rooms);
// The whole answer to a logon: user data, server list, finish.
std::vector<OutFrame> LogonReply(const store::Account& account,
                                 const std::vector<store::Room>& rooms);

// ---- Lucky wheel ---------------------------------------------------------------------------

// A user's wheel for one day, kept by the store as the activity "wheel".
struct WheelState {
  std::int64_t day = -1;  // days since the epoch (UTC) the counts belong to
  std::int32_t freeLeft = 0;
  std::int32_t paidLeft = 0;
};
std::string EncodeWheel(const WheelState& state);
// A state that cannot be read (another size) is none: the day's counts start afresh.
std::optional<WheelState> DecodeWheel(const std::string& bytes);
// The state for `day`: the stored one when it is of that day, else the day's fresh counts.
WheelState WheelForDay(const std::optional<WheelState>& stored, std::int64_t day, int freeDraws,
                       int paidDraws);

// The wheel's 29 prizes (kinds 2, coins into the bank, and 3, coupons).
const tagLuckTurnPrizeItem (&WheelPrizes())[kLuckTurnPrizeCount];
tagLuckTurnInfo WheelInfo(const WheelState& state);
// Eight different prize numbers (1-29) behind the cards and the slot won, from `random`
// (any 32-bit values).
tagLuckTurnResult WheelDeal(std::uint32_t (&random)[kLuckTurnSlotCount + 1]);

// ---- Lucky hand --------------------------------------------------------------------------------

// Games played today open the boxes: box k (1-5) once kLuckHandGames[k - 1] are played.
inline constexpr int kLuckHandGames[kLuckHandBoxCount] = {2, 4, 6, 9, 12};
inline constexpr int kLuckHandDutyTarget = 12;  // duties 1 (games played) and 2 (games won)

// A user's lucky hand for one day, kept by the store as the activity "hand".
struct HandState {
  std::int64_t day = -1;
  std::int64_t playedBefore = 0;  // the account's games when the day began
  std::int64_t wonBefore = 0;
  std::uint8_t taken[kLuckHandBoxCount] = {};
  std::int64_t lostGold = 0;  // the coins of boxes opened but not taken on an earlier day
};
std::string EncodeHand(const HandState& state);
std::optional<HandState> DecodeHand(const std::string& bytes);
// The coins (prize kind 6, into the bank) of box k (1-5).
std::int64_t HandBoxGold(int box);
// The state for `day` of an account with these games: the stored one when it is of that
// day; else a new day whose boxes that were ready and not taken become lost prizes.
HandState HandForDay(const std::optional<HandState>& stored, std::int64_t day,
                     const store::Account& account);
std::int64_t GamesOf(const store::Account& account);
// Box k's state (0 locked, 1 ready, 2 taken) with `played` games today.
std::uint8_t HandBoxState(const HandState& state, int box, std::int64_t played);
tagLuckHandInfo HandInfo(const HandState& state, const store::Account& account);

// ---- Helpers -------------------------------------------------------------------------------

// UTF-8 to GB18030, and back; the text unchanged when it does not convert.
std::string ToWire(const std::string& utf8);
std::string FromWire(const std::string& gb);
// The digest text of a password as the client makes it (32 lowercase hex digits).
std::string DigestOf(const std::string& password);
// Compares without an early exit, so the time does not tell how much matched.
bool SameSecret(const std::string& a, const std::string& b);
// A 64-bit amount to a 32-bit field, clamped.
std::int32_t Clamp32(std::int64_t v);

}  // namespace logon
