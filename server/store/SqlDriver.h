// The seam between the store's logic and a database: one connection that runs parameterised
// statements and transactions. The statements are written once, with numbered parameters
// (?1, ?2, ...) in the SQL both databases understand; each driver prepares a statement once
// and keeps it for the life of the connection.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace store {

// A bound parameter: null, a 64-bit integer, a text or raw bytes (names arrive from the wire as
// GB18030 bytes and are kept exactly as given).
struct SqlParam {
  enum class Kind { Null, Int, Text, Bytes };
  Kind kind = Kind::Int;
  int64_t number = 0;
  std::string bytes;

  static SqlParam Null() { return {Kind::Null, 0, {}}; }
  static SqlParam Int(int64_t value) { return {Kind::Int, value, {}}; }
  static SqlParam Text(std::string_view value) { return {Kind::Text, 0, std::string(value)}; }
  static SqlParam Bytes(std::string_view value) { return {Kind::Bytes, 0, std::string(value)}; }
};

// A result cell: null, or its value as bytes (integers in decimal).
struct SqlCell {
  bool null = true;
  std::string bytes;

  int64_t asInt() const;
};
using SqlRow = std::vector<SqlCell>;

enum class Dialect { Sqlite, Postgres };

class ISqlDriver {
 public:
  virtual ~ISqlDriver() = default;
  virtual Dialect dialect() const = 0;
  // Runs SQL without parameters, possibly several statements (the schema). False on an error.
  virtual bool script(const std::string& sql) = 0;
  // Runs one statement with its parameters and collects its rows (every row is read, so a
  // statement with RETURNING has done all its work when this returns). False on an error.
  virtual bool query(const char* sql, const std::vector<SqlParam>& params,
                     std::vector<SqlRow>* rows) = 0;
  // A transaction that takes the write lock at its start (SQLite BEGIN IMMEDIATE).
  virtual bool begin() = 0;
  virtual bool commit() = 0;
  virtual void rollback() = 0;
  // The database's own soundness check: "ok" or the problem.
  virtual std::string integrity() = 0;
  // The last error, for the caller's message.
  virtual const std::string& lastError() const = 0;
};

}  // namespace store
