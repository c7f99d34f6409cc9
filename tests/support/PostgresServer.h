// A real PostgreSQL server for tests: Debian's server binaries, a cluster in a temporary
// folder (trust authentication, listening on 127.0.0.1 only, on a free port), started on first
// use and stopped, with its folder removed, when the test program ends. Run as root (as CI
// does), the server runs as the unprivileged user "nobody", which PostgreSQL requires;
// otherwise as the user running the tests.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace ddztest {

class PostgresServer {
 public:
  // The folder of the installed server's programs (initdb, postgres), the newest version
  // first; empty when no PostgreSQL server is installed.
  static std::filesystem::path FindBinaries();

  // The server of this test program, started on the first call. Null with the reason in
  // `error` when it cannot start.
  static PostgresServer* Shared(std::string& error);

  PostgresServer() = default;
  ~PostgresServer() { stop(); }
  PostgresServer(const PostgresServer&) = delete;
  PostgresServer& operator=(const PostgresServer&) = delete;

  bool start(const std::filesystem::path& binaries, std::string& error);
  void stop();

  // A new, empty database; its libpq URI, or empty with the reason in `error`.
  std::string createDatabase(std::string& error);
  // The URI of a database of this server.
  std::string url(const std::string& database) const;
  uint16_t port() const { return m_port; }

 private:
  bool launch(const std::filesystem::path& binaries, std::string& error);

  std::filesystem::path m_folder;
  uid_t m_uid = 0;
  gid_t m_gid = 0;
  pid_t m_pid = -1;
  uint16_t m_port = 0;
  int m_databases = 0;
};

}  // namespace ddztest
