/*
 * Carries out the store's operations as SQL over a driver, with the same statements for SQLite and
 * PostgreSQL except where the dialects part. Open brings the schema up to date before it hands out
 * a store. Changes run as a callable inside transaction, which commits only when the callable
 * answers Ok, so a refused change leaves nothing behind; plain reads go to the driver without one.
 * Many statements return the row they touched, and an empty result then tells a missing or refused
 * row from an error. Rows become structs by column position, through the shared column lists.
 */
#include "server/store/SqlStore.h"

#include <algorithm>
#include <charconv>
#include <ctime>
#include <string_view>

#include "server/store/Schema.h"

namespace store {

// Parses the leading decimal digits, with an optional minus: "-15" gives -15. A null cell has
// empty bytes and reads as 0, as does text that does not start with a number or one too large for
// 64 bits; a caller that must tell null from 0 has to look at the null flag.
int64_t SqlCell::asInt() const {
  int64_t value = 0;
  std::from_chars(bytes.data(), bytes.data() + bytes.size(), value);
  return value;
}

namespace {

using P = SqlParam;

// The account's columns in the order ReadAccount reads them.
#define ACCOUNT_COLUMNS                                                                    \
  "user_id, game_id, accounts, nickname, face_id, gender, member_order, gold, bank_gold, " \
  "coupons, experience, wins, losses, draws, flees, registered_at, user_right"

// Reads by position and without a bounds check, so the row must come from a statement that selects
// or returns exactly ACCOUNT_COLUMNS (cells 0 to 16). A column added to the list belongs at its
// end, or every index after it shifts.
Account ReadAccount(const SqlRow& row) {
  Account a;
  a.userId = static_cast<uint32_t>(row[0].asInt());
  a.gameId = static_cast<uint32_t>(row[1].asInt());
  a.accounts = row[2].bytes;
  a.nickname = row[3].bytes;
  a.faceId = static_cast<uint16_t>(row[4].asInt());
  a.gender = static_cast<uint8_t>(row[5].asInt());
  a.memberOrder = static_cast<uint8_t>(row[6].asInt());
  a.gold = row[7].asInt();
  a.bankGold = row[8].asInt();
  a.coupons = row[9].asInt();
  a.experience = row[10].asInt();
  a.wins = row[11].asInt();
  a.losses = row[12].asInt();
  a.draws = row[13].asInt();
  a.flees = row[14].asInt();
  a.registeredAt = row[15].asInt();
  a.userRight = static_cast<uint32_t>(row[16].asInt());
  return a;
}

// The order serves both ReadRoom's indexes and the values ?1 to ?11 in upsertRoom. A new column
// needs a change in each of them, and in the DO UPDATE list, or a re-registered room keeps its old
// value.
#define ROOM_COLUMNS                                                           \
  "server_id, kind_id, sort_id, genre, name, address, port, min_enter_score, " \
  "max_enter_score, online_count, heartbeat_at"

Room ReadRoom(const SqlRow& row) {
  Room r;
  r.serverId = static_cast<uint16_t>(row[0].asInt());
  r.kindId = static_cast<uint16_t>(row[1].asInt());
  r.sortId = static_cast<uint16_t>(row[2].asInt());
  r.genre = static_cast<uint16_t>(row[3].asInt());
  r.name = row[4].bytes;
  r.address = row[5].bytes;
  r.port = static_cast<uint16_t>(row[6].asInt());
  r.minEnterScore = row[7].asInt();
  r.maxEnterScore = row[8].asInt();
  r.onlineCount = static_cast<uint32_t>(row[9].asInt());
  r.heartbeatAt = row[10].asInt();
  return r;
}

// Only a view: the vector must outlive it. P::Bytes copies the bytes into the parameter, so a view
// made within the call's argument list is enough.
std::string_view AsBytes(const std::vector<uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

// The store owns the driver from the first line on, so when the schema cannot be set up, the
// driver is destroyed together with the store and the caller gets null and the message.
std::unique_ptr<SqlStore> SqlStore::Open(std::unique_ptr<ISqlDriver> driver, std::string& error) {
  std::unique_ptr<SqlStore> store(new SqlStore(std::move(driver)));
  if (!store->createSchema(error)) return nullptr;
  return store;
}

// Creates or upgrades the schema in a single transaction: lock, run the script, read the version,
// then insert it, refuse the store or migrate. Each failure copies lastError into the message
// before it rolls back, so the text names the failure itself and not the outcome of the rollback.
bool SqlStore::createSchema(std::string& error) {
  if (!m_driver->begin()) {
    error = "cannot open a transaction on the store: " + m_driver->lastError();
    return false;
  }
  // Two servers starting at once against one PostgreSQL database take turns here.
  if (m_driver->dialect() == Dialect::Postgres &&
      !m_driver->query("SELECT pg_advisory_xact_lock(?1)", {P::Int(0x64647a)}, nullptr)) {
    error = "cannot lock the store's schema: " + m_driver->lastError();
    m_driver->rollback();
    return false;
  }
  std::vector<SqlRow> rows;
  // The script runs at every start, also on a store that exists, so its statements must leave
  // existing tables and rows alone. The version can only be read after it, since on a new database
  // the script is what creates schema_version.
  if (!m_driver->script(SchemaSql(m_driver->dialect())) ||
      !m_driver->query("SELECT version FROM schema_version", {}, &rows)) {
    error = "cannot create the store's schema: " + m_driver->lastError();
    m_driver->rollback();
    return false;
  }
  // No version row means the script has just made the table: the store is new and already has the
  // current layout, so it is stamped with kSchemaVersion and needs no migration.
  if (rows.empty()) {
    if (!m_driver->query("INSERT INTO schema_version (version) VALUES (?1)",
                         {P::Int(kSchemaVersion)}, nullptr)) {
      error = "cannot create the store's schema: " + m_driver->lastError();
      m_driver->rollback();
      return false;
    }
  } else if (rows[0][0].asInt() > kSchemaVersion) {
    // A newer server migrated this store: this one would misread it.
    error = "the store's schema version " + rows[0][0].bytes + " is newer than this server's " +
            std::to_string(kSchemaVersion);
    // Takes back whatever the script added before the version was known, so the newer store is
    // left as it was found.
    m_driver->rollback();
    return false;
  }
  // An older store's migration steps, one version at a time.
  const int64_t version = rows.empty() ? kSchemaVersion : rows[0][0].asInt();
  // For a new store rows is still empty, because the INSERT was given no vector to fill, and
  // version is 2: the step is skipped. A store at version 1 runs it once and is at 2 afterwards.
  if (version < 2 && !migrateToRights()) {
    error = "cannot migrate the store's schema: " + m_driver->lastError();
    m_driver->rollback();
    return false;
  }
  // No rollback follows a failed commit here or in transaction: PostgresDriver::commit rolls back
  // itself before it returns false.
  if (!m_driver->commit()) {
    error = "cannot create the store's schema: " + m_driver->lastError();
    return false;
  }
  return true;
}

// Version 2: the accounts' room rights (none taken from the accounts there are). The column
// is added only where it is missing, so a store that has it already opens all the same.
bool SqlStore::migrateToRights() {
  if (m_driver->dialect() == Dialect::Postgres) {
    if (!m_driver->script(
            "ALTER TABLE accounts ADD COLUMN IF NOT EXISTS user_right BIGINT NOT NULL DEFAULT 0"))
      return false;
  } else {
    // SQLite's ALTER TABLE has no IF NOT EXISTS for a column, so the table's columns are asked
    // first; a count of 0 means the column is missing.
    std::vector<SqlRow> rows;
    if (!m_driver->query(
            "SELECT COUNT(*) FROM pragma_table_info('accounts') WHERE name = 'user_right'", {},
            &rows) ||
        rows.empty())
      return false;
    if (rows[0][0].asInt() == 0 &&
        !m_driver->script("ALTER TABLE accounts ADD COLUMN user_right BIGINT NOT NULL DEFAULT 0"))
      return false;
  }
  // Writes the literal 2, not kSchemaVersion: this step leads to version 2 whatever the newest
  // version is, so a later step can start from there. It commits together with the new column, so
  // the version never claims a column that is not there.
  return m_driver->query("UPDATE schema_version SET version = ?1", {P::Int(2)}, nullptr);
}

// Runs work between begin and commit and rolls back on any outcome but Ok, which is passed on
// unchanged; a begin or commit that fails gives Failed. Work must not call a method that uses
// transaction itself, as that would begin a second transaction on the same connection.
template <typename Work>
Outcome SqlStore::transaction(Work&& work) {
  if (!m_driver->begin()) return Outcome::Failed;
  Outcome outcome = work();
  if (outcome != Outcome::Ok) {
    m_driver->rollback();
    return outcome;
  }
  return m_driver->commit() ? Outcome::Ok : Outcome::Failed;
}

// Explains why a guarded statement matched no row: NotFound if the account does not exist,
// otherwise the reason the caller passes in. With 50 gold and a change of -80 the guard fails, the
// account is found, and adjustBalances answers Insufficient. A failed lookup is Failed, never
// taken for a missing account.
Outcome SqlStore::missingOr(uint32_t userId, Outcome otherwise) {
  std::vector<SqlRow> rows;
  if (!m_driver->query("SELECT 1 FROM accounts WHERE user_id = ?1", {P::Int(userId)}, &rows))
    return Outcome::Failed;
  return rows.empty() ? Outcome::NotFound : otherwise;
}

// Ignores the userId, gameId and registeredAt passed in and fills them only after the commit, so
// the caller's account is unchanged on any other outcome.
Outcome SqlStore::createAccount(Account& account, const std::string& passwordHash) {
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  int64_t userId = 0;
  Outcome outcome = transaction([&] {
    std::vector<SqlRow> rows;
    if (!m_driver->query(
            "INSERT INTO accounts (accounts, nickname, face_id, gender, member_order, gold, "
            "bank_gold, coupons, experience, wins, losses, draws, flees, registered_at, "
            "password_hash, user_right) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, "
            "?12, ?13, ?14, ?15, ?16) ON CONFLICT (accounts) DO NOTHING RETURNING user_id",
            {P::Bytes(account.accounts), P::Bytes(account.nickname), P::Int(account.faceId),
             P::Int(account.gender), P::Int(account.memberOrder), P::Int(account.gold),
             P::Int(account.bankGold), P::Int(account.coupons), P::Int(account.experience),
             P::Int(account.wins), P::Int(account.losses), P::Int(account.draws),
             P::Int(account.flees), P::Int(now), P::Text(passwordHash), P::Int(account.userRight)},
            &rows))
      return Outcome::Failed;
    // A taken accounts name makes DO NOTHING skip the insert, and RETURNING then yields no row.
    // That is a Conflict and not an SQL error; letting the database decide leaves no gap between a
    // check and the insert for a second registration.
    if (rows.empty()) return Outcome::Conflict;
    userId = rows[0][0].asInt();
    // The game id is derived from the user id, which the database hands out only with the insert,
    // so it takes a second statement. Both are in one transaction: no other connection sees the
    // account without its game id.
    if (!m_driver->query("UPDATE accounts SET game_id = ?1 WHERE user_id = ?2",
                         {P::Int(userId + kGameIdBase), P::Int(userId)}, nullptr))
      return Outcome::Failed;
    return Outcome::Ok;
  });
  if (outcome == Outcome::Ok) {
    account.userId = static_cast<uint32_t>(userId);
    account.gameId = static_cast<uint32_t>(userId + kGameIdBase);
    account.registeredAt = now;
  }
  return outcome;
}

// Null stands for a failed query as well as for an unknown name. The name is bound as raw bytes,
// just as createAccount stored it, so both sides compare in the same form.
std::optional<Account> SqlStore::findAccount(const std::string& accounts) {
  std::vector<SqlRow> rows;
  if (!m_driver->query("SELECT " ACCOUNT_COLUMNS " FROM accounts WHERE accounts = ?1",
                       {P::Bytes(accounts)}, &rows) ||
      rows.empty())
    return std::nullopt;
  return ReadAccount(rows[0]);
}

std::optional<Account> SqlStore::findAccountById(uint32_t userId) {
  std::vector<SqlRow> rows;
  if (!m_driver->query("SELECT " ACCOUNT_COLUMNS " FROM accounts WHERE user_id = ?1",
                       {P::Int(userId)}, &rows) ||
      rows.empty())
    return std::nullopt;
  return ReadAccount(rows[0]);
}

// Null means no such account or a failed query. The hash is returned as stored; checking a
// password against it is the caller's work.
std::optional<std::string> SqlStore::passwordHash(uint32_t userId) {
  std::vector<SqlRow> rows;
  if (!m_driver->query("SELECT password_hash FROM accounts WHERE user_id = ?1", {P::Int(userId)},
                       &rows) ||
      rows.empty())
    return std::nullopt;
  return rows[0][0].bytes;
}

Outcome SqlStore::setFace(uint32_t userId, uint16_t faceId) {
  return transaction([&] {
    std::vector<SqlRow> rows;
    // The driver interface reports no count of changed rows, so RETURNING serves as one. Setting
    // the face an account already has still returns its row and is Ok.
    if (!m_driver->query("UPDATE accounts SET face_id = ?1 WHERE user_id = ?2 RETURNING user_id",
                         {P::Int(faceId), P::Int(userId)}, &rows))
      return Outcome::Failed;
    return rows.empty() ? Outcome::NotFound : Outcome::Ok;
  });
}

Outcome SqlStore::adjustBalances(uint32_t userId, int64_t goldDelta, int64_t bankDelta,
                                 int64_t couponDelta, Account& after) {
  // One guarded UPDATE: the row is locked while it is read and written, so two servers
  // adjusting one account at once never lose either change.
  return transaction([&] {
    // The three guards stand or fall together: one balance that would go below zero leaves all
    // three as they were. With gold 100 and bank 50, changes of -30 and +30 give 70 and 80, while
    // -130 and +130 change nothing.
    std::vector<SqlRow> rows;
    if (!m_driver->query(
            "UPDATE accounts SET gold = gold + ?1, bank_gold = bank_gold + ?2, "
            "coupons = coupons + ?3 WHERE user_id = ?4 AND gold + ?1 >= 0 AND "
            "bank_gold + ?2 >= 0 AND coupons + ?3 >= 0 RETURNING " ACCOUNT_COLUMNS,
            {P::Int(goldDelta), P::Int(bankDelta), P::Int(couponDelta), P::Int(userId)}, &rows))
      return Outcome::Failed;
    if (rows.empty()) return missingOr(userId, Outcome::Insufficient);
    // RETURNING gives the values after the update, which saves a second read. Rely on them only
    // when the outcome is Ok, since the commit is still to come.
    after = ReadAccount(rows[0]);
    return Outcome::Ok;
  });
}

// Registers a room or replaces its registration: server_id is the key, so a server that starts
// again overwrites its old row instead of failing on it. The excluded values are those of the row
// that could not be inserted.
Outcome SqlStore::upsertRoom(const Room& room) {
  return transaction([&] {
    if (!m_driver->query(
            "INSERT INTO rooms (" ROOM_COLUMNS
            ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11) "
            "ON CONFLICT (server_id) DO UPDATE SET kind_id = excluded.kind_id, "
            "sort_id = excluded.sort_id, genre = excluded.genre, name = excluded.name, "
            "address = excluded.address, port = excluded.port, "
            "min_enter_score = excluded.min_enter_score, "
            "max_enter_score = excluded.max_enter_score, online_count = excluded.online_count, "
            "heartbeat_at = excluded.heartbeat_at",
            {P::Int(room.serverId), P::Int(room.kindId), P::Int(room.sortId), P::Int(room.genre),
             P::Bytes(room.name), P::Text(room.address), P::Int(room.port),
             P::Int(room.minEnterScore), P::Int(room.maxEnterScore), P::Int(room.onlineCount),
             P::Int(room.heartbeatAt)},
            nullptr))
      return Outcome::Failed;
    return Outcome::Ok;
  });
}

// Touches an existing row only. NotFound tells the caller that the room has no registration and
// that upsertRoom is needed to bring it back. The time must come from the same clock as the one
// listRooms is given.
Outcome SqlStore::heartbeat(uint16_t serverId, uint32_t onlineCount, int64_t now) {
  return transaction([&] {
    std::vector<SqlRow> rows;
    if (!m_driver->query(
            "UPDATE rooms SET online_count = ?1, heartbeat_at = ?2 WHERE server_id = ?3 "
            "RETURNING server_id",
            {P::Int(onlineCount), P::Int(now), P::Int(serverId)}, &rows))
      return Outcome::Failed;
    return rows.empty() ? Outcome::NotFound : Outcome::Ok;
  });
}

// Leaves out rooms whose last heartbeat is too old, without deleting them. With now 1000 and a
// maximum age of 30, a heartbeat at 970 is still listed and one at 969 is not. A failed query
// gives an empty list, just as no live rooms do.
std::vector<Room> SqlStore::listRooms(int64_t now, int64_t maxAgeSeconds) {
  std::vector<SqlRow> rows;
  std::vector<Room> rooms;
  if (!m_driver->query("SELECT " ROOM_COLUMNS
                       " FROM rooms WHERE heartbeat_at >= ?1 ORDER BY sort_id, server_id",
                       {P::Int(now - maxAgeSeconds)}, &rows))
    return rooms;
  for (const SqlRow& row : rows) rooms.push_back(ReadRoom(row));
  return rooms;
}

Outcome SqlStore::removeRoom(uint16_t serverId) {
  return transaction([&] {
    std::vector<SqlRow> rows;
    if (!m_driver->query("DELETE FROM rooms WHERE server_id = ?1 RETURNING server_id",
                         {P::Int(serverId)}, &rows))
      return Outcome::Failed;
    return rows.empty() ? Outcome::NotFound : Outcome::Ok;
  });
}

// Stores a finished game, settles the players' gold and counters, and writes one row per seat, all
// in one transaction. The game row goes first because the seat rows need its id; if a player is
// refused later, the rollback removes it again.
Outcome SqlStore::recordGame(const GameRecord& game) {
  return transaction([&] {
    std::vector<SqlRow> rows;
    if (!m_driver->query(
            "INSERT INTO games (server_id, table_id, started_at, ended_at, landlord_chair, bid, "
            "multiplier, deal, plays) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9) RETURNING id",
            {P::Int(game.serverId), P::Int(game.tableId), P::Int(game.startedAt),
             P::Int(game.endedAt), P::Int(game.landlordChair), P::Int(game.bid),
             P::Int(game.multiplier), P::Bytes(AsBytes(game.deal)), P::Bytes(AsBytes(game.plays))},
            &rows) ||
        rows.empty())
      return Outcome::Failed;
    const int64_t gameKey = rows[0][0].asInt();
    // The accounts first, in the order of their ids (two tables settling games of the same
    // players at once then never wait for each other in a circle): an unknown user or a loss
    // beyond the purse refuses the whole game.
    std::vector<const GameSeat*> players;
    // A seat with user id 0 has no account to settle. Sorting pointers leaves game.seats in chair
    // order, which the seat rows below depend on.
    for (const GameSeat& seat : game.seats)
      if (seat.userId != 0) players.push_back(&seat);
    std::sort(players.begin(), players.end(),
              [](const GameSeat* a, const GameSeat* b) { return a->userId < b->userId; });
    // The sign of the score picks one of wins, losses and draws; fled counts in addition. A score
    // of -20 with fled set takes 20 gold and adds one loss and one flee.
    for (const GameSeat* seat : players) {
      if (!m_driver->query(
              "UPDATE accounts SET gold = gold + ?1, wins = wins + ?2, losses = losses + ?3, "
              "draws = draws + ?4, flees = flees + ?5 WHERE user_id = ?6 AND gold + ?1 >= 0 "
              "RETURNING user_id",
              {P::Int(seat->score), P::Int(seat->score > 0), P::Int(seat->score < 0),
               P::Int(seat->score == 0), P::Int(seat->fled), P::Int(seat->userId)},
              &rows))
        return Outcome::Failed;
      if (rows.empty()) return missingOr(seat->userId, Outcome::Insufficient);
    }
    // Every seat gets a row, with its index as the chair. A seat without a user is stored with a
    // null user_id, so its score is kept without pointing at an account.
    for (size_t chair = 0; chair < game.seats.size(); ++chair) {
      const GameSeat& seat = game.seats[chair];
      if (!m_driver->query("INSERT INTO game_seats (game, chair, user_id, score, fled) "
                           "VALUES (?1, ?2, ?3, ?4, ?5)",
                           {P::Int(gameKey), P::Int(static_cast<int64_t>(chair)),
                            seat.userId ? P::Int(seat.userId) : P::Null(), P::Int(seat.score),
                            P::Int(seat.fled)},
                           nullptr))
        return Outcome::Failed;
    }
    return Outcome::Ok;
  });
}

// A failed query also answers 0, so 0 does not prove that the table is empty.
size_t SqlStore::countGames() {
  std::vector<SqlRow> rows;
  if (!m_driver->query("SELECT count(*) FROM games", {}, &rows) || rows.empty()) return 0;
  return static_cast<size_t>(rows[0][0].asInt());
}

// A stored state of no bytes comes back as an empty vector, unlike null, which means that nothing
// is stored or that the query failed.
std::optional<std::vector<uint8_t>> SqlStore::activityState(uint32_t userId,
                                                            const std::string& activity) {
  std::vector<SqlRow> rows;
  if (!m_driver->query("SELECT state FROM activity_state WHERE user_id = ?1 AND activity = ?2",
                       {P::Int(userId), P::Text(activity)}, &rows) ||
      rows.empty())
    return std::nullopt;
  const std::string& bytes = rows[0][0].bytes;
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Replaces the state whatever it was, so the last writer wins. A state that depends on the
// previous one belongs in changeActivity, which reads and writes under one lock.
Outcome SqlStore::putActivityState(uint32_t userId, const std::string& activity,
                                   const std::vector<uint8_t>& state) {
  return transaction([&] {
    // With Ok as the other outcome, missingOr is a plain existence check: an unknown user is
    // answered NotFound before anything is written.
    Outcome account = missingOr(userId, Outcome::Ok);
    if (account != Outcome::Ok) return account;
    if (!m_driver->query(
            "INSERT INTO activity_state (user_id, activity, state) VALUES (?1, ?2, ?3) "
            "ON CONFLICT (user_id, activity) DO UPDATE SET state = excluded.state",
            {P::Int(userId), P::Text(activity), P::Bytes(AsBytes(state))}, nullptr))
      return Outcome::Failed;
    return Outcome::Ok;
  });
}

// Reads the account and its activity state, lets change decide, and applies the new state and
// balances together. The account's row is the one locked because it exists even before the
// activity has a state. The callback runs with the lock held, so it should be quick and must not
// call this store's changing methods.
Outcome SqlStore::changeActivity(uint32_t userId, const std::string& activity,
                                 const ActivityChangeFn& change, Account& after) {
  // SQLite's BEGIN IMMEDIATE already holds the whole file's write lock; PostgreSQL locks the
  // account's row, and every later read of this transaction sees what the last holder wrote.
  const char* lockAccount = m_driver->dialect() == Dialect::Postgres
                                ? "SELECT " ACCOUNT_COLUMNS
                                  " FROM accounts WHERE user_id = ?1 FOR UPDATE"
                                : "SELECT " ACCOUNT_COLUMNS " FROM accounts WHERE user_id = ?1";
  return transaction([&] {
    std::vector<SqlRow> rows;
    if (!m_driver->query(lockAccount, {P::Int(userId)}, &rows)) return Outcome::Failed;
    if (rows.empty()) return Outcome::NotFound;
    // Copied out of the row now, because the next query reuses rows.
    const Account account = ReadAccount(rows[0]);
    if (!m_driver->query("SELECT state FROM activity_state WHERE user_id = ?1 AND activity = ?2",
                         {P::Int(userId), P::Text(activity)}, &rows))
      return Outcome::Failed;
    std::optional<std::vector<uint8_t>> state;
    if (!rows.empty()) state.emplace(rows[0][0].bytes.begin(), rows[0][0].bytes.end());
    // The callback sees a null state when the user has none for this activity yet. Any outcome but
    // Ok ends the transaction with nothing written and goes back to the caller as it is.
    const ActivityChange decided = change(account, state);
    if (decided.outcome != Outcome::Ok) return decided.outcome;
    // An unset state means keep what is stored, not clear it; an empty vector would be written.
    if (decided.state &&
        !m_driver->query(
            "INSERT INTO activity_state (user_id, activity, state) VALUES (?1, ?2, ?3) "
            "ON CONFLICT (user_id, activity) DO UPDATE SET state = excluded.state",
            {P::Int(userId), P::Text(activity), P::Bytes(AsBytes(*decided.state))}, nullptr))
      return Outcome::Failed;
    if (decided.goldDelta == 0 && decided.bankDelta == 0 && decided.couponDelta == 0) {
      after = account;  // held since the read: nobody changed it in between
      return Outcome::Ok;
    }
    if (!m_driver->query("UPDATE accounts SET gold = gold + ?1, bank_gold = bank_gold + ?2, "
                         "coupons = coupons + ?3 WHERE user_id = ?4 AND gold + ?1 >= 0 AND "
                         "bank_gold + ?2 >= 0 AND coupons + ?3 >= 0 RETURNING " ACCOUNT_COLUMNS,
                         {P::Int(decided.goldDelta), P::Int(decided.bankDelta),
                          P::Int(decided.couponDelta), P::Int(userId)},
                         &rows))
      return Outcome::Failed;
    // The account was found and locked above, so only a balance guard can have failed and
    // missingOr is not needed. The rollback also takes back the state written just before, so a
    // charge that cannot be paid does not advance the activity.
    if (rows.empty()) return Outcome::Insufficient;
    after = ReadAccount(rows[0]);
    return Outcome::Ok;
  });
}

std::string SqlStore::checkIntegrity() { return m_driver->integrity(); }

}  // namespace store
