// The platform's store: accounts, rooms, finished games and the activities' state, behind one
// interface with two implementations of one schema (SQLite, the default, one file; PostgreSQL,
// shared by several logon and room server processes). Every change is one transaction; SQL
// only with bound parameters. Calls are blocking and may come from any one thread at a time
// per store object (each server thread opens its own).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace store {

struct Account {
  uint32_t userId = 0;   // the store's key, given at creation
  uint32_t gameId = 0;   // the number shown to players
  std::string accounts;  // the logon name (the device account), unique
  std::string nickname;
  uint16_t faceId = 0;
  uint8_t gender = 0;
  uint8_t memberOrder = 0;
  uint32_t userRight = 0;  // the room's right bits (0: every right)
  int64_t gold = 0;
  int64_t bankGold = 0;
  int64_t coupons = 0;  // lottery tickets of the activities
  int64_t experience = 0;
  int64_t wins = 0, losses = 0, draws = 0, flees = 0;
  int64_t registeredAt = 0;  // seconds since the epoch
};

struct Room {
  uint16_t serverId = 0;
  uint16_t kindId = 0;
  uint16_t sortId = 0;
  uint16_t genre = 0;
  std::string name;
  std::string address;  // dotted IPv4 as the clients reach it
  uint16_t port = 0;
  int64_t minEnterScore = 0, maxEnterScore = 0;
  uint32_t onlineCount = 0;
  int64_t heartbeatAt = 0;  // seconds since the epoch
};

// One finished game, written with its effect on the seats' accounts in one transaction.
struct GameSeat {
  uint32_t userId = 0;  // 0: a robot seat (no account changes)
  int64_t score = 0;
  bool fled = false;
};
struct GameRecord {
  uint16_t serverId = 0;
  uint16_t tableId = 0;
  int64_t startedAt = 0, endedAt = 0;
  uint16_t landlordChair = 0;
  uint8_t bid = 0;
  uint32_t multiplier = 0;
  std::vector<GameSeat> seats;  // by chair
  std::vector<uint8_t> deal;    // the cards as dealt: 17 per chair, then the 3 bottom cards
  std::vector<uint8_t> plays;   // every play in order, as the table's replay bytes
};

enum class Outcome { Ok, NotFound, Conflict, Insufficient, Failed };

// What a change of an activity's state decides from the account and the state it finds: Ok
// writes `state` (when given) and adds the deltas to the account; any other outcome changes
// nothing and is what changeActivity returns.
struct ActivityChange {
  Outcome outcome = Outcome::Ok;
  std::optional<std::vector<uint8_t>> state;
  int64_t goldDelta = 0, bankDelta = 0, couponDelta = 0;
};
using ActivityChangeFn = std::function<ActivityChange(
    const Account& account, const std::optional<std::vector<uint8_t>>& state)>;

class IStore {
 public:
  virtual ~IStore() = default;

  // Accounts. createAccount fills userId, gameId and registeredAt; Conflict when the logon
  // name is taken. The password is never stored as given: see passwordHash below.
  virtual Outcome createAccount(Account& account, const std::string& passwordHash) = 0;
  virtual std::optional<Account> findAccount(const std::string& accounts) = 0;
  virtual std::optional<Account> findAccountById(uint32_t userId) = 0;
  virtual std::optional<std::string> passwordHash(uint32_t userId) = 0;
  virtual Outcome setFace(uint32_t userId, uint16_t faceId) = 0;
  // Adds the deltas in one transaction; Insufficient (nothing changed) when gold, bank gold
  // or coupons would go below zero. `after` holds the account as committed.
  virtual Outcome adjustBalances(uint32_t userId, int64_t goldDelta, int64_t bankDelta,
                                 int64_t couponDelta, Account& after) = 0;

  // Rooms: a room server registers itself and beats; the logon server lists the rooms whose
  // heartbeat is not older than maxAgeSeconds.
  virtual Outcome upsertRoom(const Room& room) = 0;
  virtual Outcome heartbeat(uint16_t serverId, uint32_t onlineCount, int64_t now) = 0;
  virtual std::vector<Room> listRooms(int64_t now, int64_t maxAgeSeconds) = 0;
  virtual Outcome removeRoom(uint16_t serverId) = 0;

  // Finished games: the record, and for every seat with an account its gold (score), wins,
  // losses, draws and flees, in one transaction. Fills nothing back.
  virtual Outcome recordGame(const GameRecord& game) = 0;
  virtual size_t countGames() = 0;

  // The activities' state per account (the lucky wheel, the lucky hand), as opaque bytes.
  virtual std::optional<std::vector<uint8_t>> activityState(uint32_t userId,
                                                            const std::string& activity) = 0;
  virtual Outcome putActivityState(uint32_t userId, const std::string& activity,
                                   const std::vector<uint8_t>& state) = 0;
  // Reads the account and its state, lets `change` decide and writes what it decided, all
  // in one transaction that holds the account's row from the read on: two servers changing
  // one account's activity at once take turns, so a free draw or a box is never spent twice.
  // Insufficient (nothing changed) when a balance would go below zero; `after` holds the
  // account as committed.
  virtual Outcome changeActivity(uint32_t userId, const std::string& activity,
                                 const ActivityChangeFn& change, Account& after) = 0;

  // "ok" when the store is sound (SQLite: PRAGMA integrity_check), else the problem.
  virtual std::string checkIntegrity() = 0;

  // The database's message for the last call that came back Failed or empty-handed because
  // of an error, for the server's log (it names no parameter's value).
  virtual std::string lastError() const { return {}; }
};

// Opens a store by URL: "sqlite:PATH" (the folder is created; WAL mode, foreign keys on) or
// "postgresql://..." (a libpq connection URI). The schema is created when missing. Null with
// a message on failure.
std::unique_ptr<IStore> OpenStore(const std::string& url, std::string& error);

// The default URL: sqlite:$XDG_DATA_HOME/ddz-server/ddz.db ($HOME/.local/share when unset).
std::string DefaultStoreUrl();

// The kept form of a client's password digest: a salted slow hash (libsodium crypto_pwhash,
// interactive limits), and its check. Empty on failure.
std::string HashPasswordDigest(const std::string& digest);
bool VerifyPasswordDigest(const std::string& hash, const std::string& digest);

}  // namespace store
