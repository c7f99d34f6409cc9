// The PostgreSQL connection of the store: one libpq connection per store object, statements
// prepared once on it (and again after the connection was re-established), names and
// records sent and read as bytea.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>

#include "server/store/SqlDriver.h"

struct pg_conn;

namespace store {

class PostgresDriver final : public ISqlDriver {
 public:
  // Connects with a libpq connection URI. Null with a message on failure (the message never
  // repeats the URI, which may hold a password).
  static std::unique_ptr<PostgresDriver> Open(const std::string& url, std::string& error);
  ~PostgresDriver() override;

  Dialect dialect() const override { return Dialect::Postgres; }
  bool script(const std::string& sql) override;
  bool query(const char* sql, const std::vector<SqlParam>& params,
             std::vector<SqlRow>* rows) override;
  bool begin() override;
  bool commit() override;
  void rollback() override;
  std::string integrity() override;
  const std::string& lastError() const override { return m_error; }

 private:
  explicit PostgresDriver(pg_conn* conn) : m_conn(conn) {}
  bool connected();
  // True when the last statement failed because the connection broke while no transaction
  // was open: the connection is then re-established and the statement may be sent again.
  bool reconnectAfterLoss();
  bool queryOnce(const char* sql, const std::vector<SqlParam>& params, std::vector<SqlRow>* rows);
  bool command(const char* sql, const char* expectedTag);

  pg_conn* m_conn;
  std::unordered_map<std::string, std::string> m_prepared;  // SQL -> statement name
  bool m_inTransaction = false;
  std::string m_error;
};

}  // namespace store
