// The SQLite connection of the store: one file in WAL mode, foreign keys on, a busy timeout
// so that several processes on one machine take turns, and every statement prepared once.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>

#include "server/store/SqlDriver.h"

struct sqlite3;
struct sqlite3_stmt;

namespace store {

class SqliteDriver final : public ISqlDriver {
 public:
  // Opens (or creates) the file; its folder must exist. Null with a message on failure.
  static std::unique_ptr<SqliteDriver> Open(const std::string& path, std::string& error);
  ~SqliteDriver() override;

  Dialect dialect() const override { return Dialect::Sqlite; }
  bool script(const std::string& sql) override;
  bool query(const char* sql, const std::vector<SqlParam>& params,
             std::vector<SqlRow>* rows) override;
  bool begin() override;
  bool commit() override;
  void rollback() override;
  std::string integrity() override;
  const std::string& lastError() const override { return m_error; }

 private:
  explicit SqliteDriver(sqlite3* db) : m_db(db) {}
  sqlite3_stmt* prepared(const char* sql);
  bool fail(const char* what);

  sqlite3* m_db;
  std::unordered_map<std::string, sqlite3_stmt*> m_statements;
  std::string m_error;
};

}  // namespace store
