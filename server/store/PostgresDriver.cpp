#include "server/store/PostgresDriver.h"

#include <libpq-fe.h>

#include <cstring>

#include "server/store/Schema.h"

namespace store {

namespace {

// Type oids of the parameters (pg_type.h): bigint, text, bytea; 0 lets the server infer.
constexpr Oid kInt8Oid = 20;
constexpr Oid kTextOid = 25;
constexpr Oid kByteaOid = 17;

std::string Trimmed(const char* message) {
  std::string text = message ? message : "";
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// The statement's primary message only: the detail lines may quote a row's values.
std::string ResultError(PGresult* result, PGconn* conn) {
  const char* primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
  return Trimmed(primary ? primary : PQerrorMessage(conn));
}

// The statements are written with ?N parameters; PostgreSQL spells them $N.
std::string DollarParams(const char* sql) {
  std::string text = sql;
  for (char& c : text)
    if (c == '?') c = '$';
  return text;
}

struct ResultGuard {
  PGresult* result;
  ~ResultGuard() { PQclear(result); }
};

}  // namespace

std::unique_ptr<PostgresDriver> PostgresDriver::Open(const std::string& url, std::string& error) {
  PGconn* conn = PQconnectdb(url.c_str());
  if (!conn || PQstatus(conn) != CONNECTION_OK) {
    error = "cannot connect to the PostgreSQL store: " +
            (conn ? Trimmed(PQerrorMessage(conn)) : std::string("out of memory"));
    PQfinish(conn);
    return nullptr;
  }
  // The schema's "already exists, skipping" notices are expected; nothing is printed.
  PQsetNoticeProcessor(
      conn, [](void*, const char*) {}, nullptr);
  return std::unique_ptr<PostgresDriver>(new PostgresDriver(conn));
}

PostgresDriver::~PostgresDriver() { PQfinish(m_conn); }

bool PostgresDriver::connected() {
  if (PQstatus(m_conn) == CONNECTION_OK) return true;
  // A transaction dies with its connection: the caller's change fails as a whole.
  if (m_inTransaction) {
    m_error = "the connection to the PostgreSQL store was lost";
    return false;
  }
  PQreset(m_conn);
  m_prepared.clear();
  if (PQstatus(m_conn) == CONNECTION_OK) return true;
  m_error = "cannot reconnect to the PostgreSQL store: " + Trimmed(PQerrorMessage(m_conn));
  return false;
}

bool PostgresDriver::reconnectAfterLoss() {
  if (m_inTransaction || PQstatus(m_conn) != CONNECTION_BAD) return false;
  PQreset(m_conn);
  m_prepared.clear();
  return PQstatus(m_conn) == CONNECTION_OK;
}

bool PostgresDriver::script(const std::string& sql) {
  if (!connected()) return false;
  ResultGuard guard{PQexec(m_conn, sql.c_str())};
  ExecStatusType status = PQresultStatus(guard.result);
  if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return true;
  m_error = ResultError(guard.result, m_conn);
  return false;
}

bool PostgresDriver::query(const char* sql, const std::vector<SqlParam>& params,
                           std::vector<SqlRow>* rows) {
  if (queryOnce(sql, params, rows)) return true;
  // The server ended the session (a restart, an administrator, a network cut). Outside a
  // transaction the store only reads, so the statement is sent once more on a new connection.
  return reconnectAfterLoss() && queryOnce(sql, params, rows);
}

bool PostgresDriver::queryOnce(const char* sql, const std::vector<SqlParam>& params,
                               std::vector<SqlRow>* rows) {
  if (rows) rows->clear();
  if (!connected()) return false;

  const int count = static_cast<int>(params.size());
  std::vector<const char*> values(count);
  std::vector<int> lengths(count), formats(count);
  std::vector<std::string> numbers(count);
  for (int i = 0; i < count; ++i) {
    const SqlParam& param = params[i];
    switch (param.kind) {
      case SqlParam::Kind::Null:
        values[i] = nullptr;
        break;
      case SqlParam::Kind::Int:
        numbers[i] = std::to_string(param.number);
        values[i] = numbers[i].c_str();
        break;
      case SqlParam::Kind::Text:
        values[i] = param.bytes.c_str();
        break;
      case SqlParam::Kind::Bytes:
        values[i] = param.bytes.data();
        lengths[i] = static_cast<int>(param.bytes.size());
        formats[i] = 1;  // binary: the bytes as they are
        break;
    }
  }

  auto found = m_prepared.find(sql);
  if (found == m_prepared.end()) {
    std::vector<Oid> types(count);
    for (int i = 0; i < count; ++i) {
      switch (params[i].kind) {
        case SqlParam::Kind::Null:
          types[i] = 0;
          break;
        case SqlParam::Kind::Int:
          types[i] = kInt8Oid;
          break;
        case SqlParam::Kind::Text:
          types[i] = kTextOid;
          break;
        case SqlParam::Kind::Bytes:
          types[i] = kByteaOid;
          break;
      }
    }
    std::string name = std::to_string(m_prepared.size() + 1);
    name.insert(name.begin(), 's');  // GCC 12 at -O3 misreads "s" + std::string as overlapping
    ResultGuard prepared{
        PQprepare(m_conn, name.c_str(), DollarParams(sql).c_str(), count, types.data())};
    if (PQresultStatus(prepared.result) != PGRES_COMMAND_OK) {
      m_error = ResultError(prepared.result, m_conn);
      return false;
    }
    found = m_prepared.emplace(sql, std::move(name)).first;
  }

  ResultGuard guard{PQexecPrepared(m_conn, found->second.c_str(), count, values.data(),
                                   lengths.data(), formats.data(), 0)};
  ExecStatusType status = PQresultStatus(guard.result);
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
    m_error = ResultError(guard.result, m_conn);
    return false;
  }
  if (!rows) return true;
  const int tuples = PQntuples(guard.result), fields = PQnfields(guard.result);
  rows->resize(tuples);
  for (int r = 0; r < tuples; ++r) {
    SqlRow& row = (*rows)[r];
    row.resize(fields);
    for (int f = 0; f < fields; ++f) {
      if (PQgetisnull(guard.result, r, f)) continue;
      SqlCell& cell = row[f];
      cell.null = false;
      const char* text = PQgetvalue(guard.result, r, f);
      if (PQftype(guard.result, f) == kByteaOid) {
        size_t size = 0;
        unsigned char* bytes = PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &size);
        if (!bytes) {
          m_error = "out of memory reading a result";
          return false;
        }
        cell.bytes.assign(reinterpret_cast<const char*>(bytes), size);
        PQfreemem(bytes);
      } else {
        cell.bytes.assign(text, PQgetlength(guard.result, r, f));
      }
    }
  }
  return true;
}

bool PostgresDriver::command(const char* sql, const char* expectedTag) {
  if (!connected()) return false;
  ResultGuard guard{PQexec(m_conn, sql)};
  if (PQresultStatus(guard.result) != PGRES_COMMAND_OK) {
    m_error = ResultError(guard.result, m_conn);
    return false;
  }
  // COMMIT of a transaction that failed on the way answers ROLLBACK, with no error.
  if (std::strcmp(PQcmdStatus(guard.result), expectedTag) != 0) {
    m_error = std::string("the transaction ended with ") + PQcmdStatus(guard.result);
    return false;
  }
  return true;
}

bool PostgresDriver::begin() {
  // Nothing has run yet: a connection found broken here is replaced and the change goes on.
  if (!command("BEGIN", "BEGIN") && !(reconnectAfterLoss() && command("BEGIN", "BEGIN")))
    return false;
  m_inTransaction = true;
  return true;
}

bool PostgresDriver::commit() {
  bool done = command("COMMIT", "COMMIT");
  if (!done) rollback();
  m_inTransaction = false;
  return done;
}

void PostgresDriver::rollback() {
  if (m_inTransaction && PQstatus(m_conn) == CONNECTION_OK &&
      PQtransactionStatus(m_conn) != PQTRANS_IDLE) {
    ResultGuard guard{PQexec(m_conn, "ROLLBACK")};
  }
  m_inTransaction = false;
}

std::string PostgresDriver::integrity() {
  // PostgreSQL keeps its own files sound (its write-ahead log replays after a crash); what
  // the store can check is that it reaches the database and finds its own schema there.
  std::vector<SqlRow> rows;
  if (!query("SELECT version FROM schema_version", {}, &rows)) return m_error;
  if (rows.size() != 1)
    return "the schema version table holds " + std::to_string(rows.size()) + " rows";
  if (rows[0][0].asInt() != kSchemaVersion) return "the schema version is " + rows[0][0].bytes;
  return "ok";
}

}  // namespace store
