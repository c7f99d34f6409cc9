/*
 * Runs SQL for the store over one SQLite connection. Open settles the connection's settings before
 * it hands out the driver. After that every query goes through prepared, which keeps one compiled
 * statement per SQL text, then binds, steps and resets it. Transactions are plain queries as well,
 * and a failing call leaves its text in m_error, which the next failure overwrites.
 */
#include "server/store/SqliteDriver.h"

#include <sqlite3.h>

#include <string>

namespace store {

namespace {

// How long a writer waits for another process's transaction before it gives up.
constexpr int kBusyTimeoutMs = 5000;

}  // namespace

std::unique_ptr<SqliteDriver> SqliteDriver::Open(const std::string& path, std::string& error) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  // A failed open can still yield a handle that holds the message and must be closed; without one
  // the text comes from the code alone, and closing null does nothing.
  if (rc != SQLITE_OK) {
    error = "cannot open the SQLite store " + path + ": " +
            (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    sqlite3_close_v2(db);
    return nullptr;
  }
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  std::unique_ptr<SqliteDriver> driver(new SqliteDriver(db));

  // WAL: readers never block the writer and a crash leaves the file sound; FULL: a commit
  // that returned is on disk, so an acknowledged change survives even a power cut.
  std::vector<SqlRow> rows;
  if (!driver->query("PRAGMA journal_mode=WAL", {}, &rows) || rows.empty() ||
      rows[0][0].bytes != "wal") {
    error = "the SQLite store " + path + " cannot use WAL mode: " + driver->m_error;
    return nullptr;
  }
  // SQLite keeps both settings per connection, not in the file, so each open has to make them
  // again.
  if (!driver->script("PRAGMA foreign_keys=ON; PRAGMA synchronous=FULL;")) {
    error = "cannot set up the SQLite store " + path + ": " + driver->m_error;
    return nullptr;
  }
  return driver;
}

SqliteDriver::~SqliteDriver() {
  // Statements go before the connection: sqlite3_close_v2 would otherwise keep it alive until the
  // last one is finalized.
  for (auto& [sql, statement] : m_statements) sqlite3_finalize(statement);
  sqlite3_close_v2(m_db);
}

bool SqliteDriver::fail(const char* what) {
  m_error = std::string(what) + ": " + sqlite3_errmsg(m_db);
  return false;
}

bool SqliteDriver::script(const std::string& sql) {
  char* message = nullptr;
  if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK) return true;
  // The message belongs to SQLite, so it is copied before being freed; freeing null is harmless.
  m_error = message ? message : sqlite3_errmsg(m_db);
  sqlite3_free(message);
  return false;
}

// The map owns the returned statement, so callers must not finalize it. Equal SQL texts share one
// statement, which is why query resets it on every way out.
sqlite3_stmt* SqliteDriver::prepared(const char* sql) {
  auto found = m_statements.find(sql);
  if (found != m_statements.end()) return found->second;
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) !=
      SQLITE_OK) {
    fail("prepare");
    return nullptr;
  }
  m_statements.emplace(sql, statement);
  return statement;
}

// Fills rows only as stepping goes on: after a failure midway, rows may hold the part already
// read, so its content counts only when the result is true.
bool SqliteDriver::query(const char* sql, const std::vector<SqlParam>& params,
                         std::vector<SqlRow>* rows) {
  if (rows) rows->clear();
  sqlite3_stmt* statement = prepared(sql);
  if (!statement) return false;
  // Resetting ends the statement's hold on its locks and clears the old parameters for the next
  // use. It runs after the return value is built, so fail has already copied the error text.
  struct Reset {
    sqlite3_stmt* statement;
    ~Reset() {
      sqlite3_reset(statement);
      sqlite3_clear_bindings(statement);
    }
  } reset{statement};

  for (size_t i = 0; i < params.size(); ++i) {
    const SqlParam& param = params[i];
    // SQLite counts parameters from 1: params[0] binds to index 1.
    int index = static_cast<int>(i) + 1;
    int rc = SQLITE_OK;
    switch (param.kind) {
      case SqlParam::Kind::Null:
        rc = sqlite3_bind_null(statement, index);
        break;
      case SqlParam::Kind::Int:
        rc = sqlite3_bind_int64(statement, index, param.number);
        break;
      case SqlParam::Kind::Text:
        rc = sqlite3_bind_text64(statement, index, param.bytes.data(), param.bytes.size(),
                                 SQLITE_TRANSIENT, SQLITE_UTF8);
        break;
      case SqlParam::Kind::Bytes:
        // data() is never null, so an empty value binds as an empty blob, not as NULL.
        rc = sqlite3_bind_blob64(statement, index, param.bytes.data(), param.bytes.size(),
                                 SQLITE_TRANSIENT);
        break;
    }
    if (rc != SQLITE_OK) return fail("bind");
  }

  for (;;) {
    int rc = sqlite3_step(statement);
    if (rc == SQLITE_DONE) return true;
    if (rc != SQLITE_ROW) return fail("step");
    // Even with no rows wanted, stepping continues until SQLITE_DONE, so the statement runs to its
    // end.
    if (!rows) continue;
    SqlRow& row = rows->emplace_back();
    int columns = sqlite3_column_count(statement);
    row.resize(columns);
    for (int c = 0; c < columns; ++c) {
      SqlCell& cell = row[c];
      switch (sqlite3_column_type(statement, c)) {
        case SQLITE_NULL:
          break;
        case SQLITE_INTEGER:
          cell.null = false;
          // Integers travel as decimal text: a stored 42 becomes the bytes "42".
          cell.bytes = std::to_string(sqlite3_column_int64(statement, c));
          break;
        default: {
          cell.null = false;
          // The blob call comes before the size, the order SQLite advises. A zero-length blob
          // gives a null pointer, and the cell then stays empty but not null.
          const void* data = sqlite3_column_blob(statement, c);
          int size = sqlite3_column_bytes(statement, c);
          if (data) cell.bytes.assign(static_cast<const char*>(data), size);
          break;
        }
      }
    }
  }
}

// IMMEDIATE takes the write lock at the start, so waiting for another writer happens here under
// the busy timeout, not at a later step from read to write, where SQLite may refuse at once.
bool SqliteDriver::begin() { return query("BEGIN IMMEDIATE", {}, nullptr); }

bool SqliteDriver::commit() {
  if (query("COMMIT", {}, nullptr)) return true;
  // A rollback that fails would overwrite m_error, so the commit's own message is kept aside and
  // put back.
  std::string error = m_error;
  rollback();
  m_error = error;
  return false;
}

void SqliteDriver::rollback() {
  // Some errors make SQLite roll back by itself. Autocommit is then on again, and a further
  // ROLLBACK would only raise an error.
  if (!sqlite3_get_autocommit(m_db)) query("ROLLBACK", {}, nullptr);
}

std::string SqliteDriver::integrity() {
  std::vector<SqlRow> rows;
  if (!query("PRAGMA integrity_check", {}, &rows)) return m_error;
  std::string report;
  for (const SqlRow& row : rows) {
    if (!report.empty()) report += '\n';
    if (!row.empty()) report += row[0].bytes;
  }
  // A sound file gives the single row "ok"; otherwise there is one row per problem, joined above
  // by line breaks.
  if (report != "ok") return report;
  // integrity_check does not look at foreign keys: a seat or a state whose account is gone.
  if (!query("PRAGMA foreign_key_check", {}, &rows)) return m_error;
  // Each row is one violation, and its first column names the table holding the dangling
  // reference.
  if (!rows.empty()) return "foreign key violation in " + rows[0][0].bytes;
  return report;
}

}  // namespace store
