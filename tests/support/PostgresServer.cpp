/*
 * Runs a private PostgreSQL server for the tests. Shared() finds the installed binaries and starts
 * one server; start() makes a temporary folder, fills it with initdb and calls launch() until a
 * server answers on a free port. Child processes go through Spawn() and are reaped by waitpid, and
 * m_pid is above 0 only while there is a server to stop. stop() undoes whatever start() got done,
 * so failure paths and the destructor share it. createDatabase() and url() need a started server.
 */
#include "tests/support/PostgresServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

namespace ddztest {

namespace {

namespace fs = std::filesystem;

// The superuser initdb creates; trust authentication needs no password.
constexpr const char* kUser = "ddztest";
// Applies to initdb and again to each launch attempt, not to the start as a whole.
constexpr auto kStartTimeout = std::chrono::seconds(60);
// Granted once after the polite signal and once more after SIGKILL.
constexpr auto kStopTimeout = std::chrono::seconds(30);

// Returns at most the last 2000 bytes, where the reason for a failure usually stands; a log that
// cannot be opened gives an empty string.
std::string ReadTail(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return text.size() > 2000 ? text.substr(text.size() - 2000) : text;
}

// Starts `argv` as uid/gid (when they differ from ours) with its output in `log`. When this
// process dies first the child gets `orphanSignal`, so no server outlives a killed test.
pid_t Spawn(const std::vector<std::string>& argv, uid_t uid, gid_t gid, const fs::path& log,
            const fs::path& home, int orphanSignal) {
  // The argument and environment arrays are built before the fork because allocating memory in the
  // child is not async-signal-safe. The pointers refer to strings in argv and to locals here,
  // which stay alive until exec.
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::string homeVar = "HOME=" + home.string();
  char lcAll[] = "LC_ALL=C";
  char path[] = "PATH=/usr/bin:/bin";
  char* env[] = {lcAll, path, homeVar.data(), nullptr};
  const pid_t parent = getpid();

  pid_t pid = fork();
  if (pid != 0) return pid;
  // The child: only async-signal-safe calls until exec.
  int in = open("/dev/null", O_RDONLY);
  // Appending keeps the output of earlier launch attempts, which share one server.log.
  int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (in < 0 || out < 0) _exit(126);
  dup2(in, 0);
  dup2(out, 1);
  dup2(out, 2);
  // The order matters: once setuid has given up root, the process may no longer change its groups.
  if (uid != geteuid()) {
    if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0) _exit(126);
  }
  // Set after the change of user, which clears it.
  prctl(PR_SET_PDEATHSIG, orphanSignal);
  // If the parent died between fork and prctl, no death signal will ever come; a changed parent id
  // reveals that.
  if (getppid() != parent) _exit(126);
  execve(args[0], args.data(), env);
  // Reached only when execve fails. The parent sees this as an ordinary exit with status 127, not
  // as an error from Spawn.
  _exit(127);
}

// Waits for `pid` up to `timeout`; true with its status when it ended.
bool WaitFor(pid_t pid, std::chrono::steady_clock::duration timeout, int& status) {
  // The child is polled before the clock is checked, so one that has already ended is reported
  // even with no time left. False means a timeout or a waitpid error, and then status says
  // nothing.
  const auto until = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return true;
    if (done < 0) return false;
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// A port nobody listens on now (the kernel's choice for port 0).
uint16_t FreePort() {
  // Binding to port 0 makes the kernel pick a port, getsockname reads it back, and closing the
  // socket frees it for the server. 0 means failure.
  int s = socket(AF_INET, SOCK_STREAM, 0);
  if (s < 0) return 0;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t size = sizeof address;
  uint16_t port = 0;
  if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) == 0)
    port = ntohs(address.sin_port);
  close(s);
  return port;
}

std::string Conninfo(uint16_t port, const std::string& database) {
  return "postgresql://" + std::string(kUser) + "@127.0.0.1:" + std::to_string(port) + "/" +
         database;
}

}  // namespace

fs::path PostgresServer::FindBinaries() {
  std::vector<fs::path> found;
  // With an error code, a missing folder yields an empty loop instead of an exception.
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/usr/lib/postgresql", ec)) {
    fs::path bin = entry.path() / "bin";
    if (fs::exists(bin / "initdb") && fs::exists(bin / "postgres")) found.push_back(bin);
  }
  if (found.empty()) return {};
  // Newest version first ("9.6" < "15": compare the numbers).
  std::sort(found.begin(), found.end(), [](const fs::path& a, const fs::path& b) {
    // The version is the folder above bin: /usr/lib/postgresql/15/bin compares as 15.
    return std::strtod(a.parent_path().filename().c_str(), nullptr) >
           std::strtod(b.parent_path().filename().c_str(), nullptr);
  });
  return found.front();
}

PostgresServer* PostgresServer::Shared(std::string& error) {
  static std::unique_ptr<PostgresServer> server;
  static std::string failure;
  // A failure is remembered too: later calls return the same reason at once instead of going
  // through the slow start again.
  if (!server && failure.empty()) {
    fs::path binaries = FindBinaries();
    auto started = std::make_unique<PostgresServer>();
    if (binaries.empty())
      failure = "no PostgreSQL server installed under /usr/lib/postgresql";
    else if (started->start(binaries, failure))
      server = std::move(started);
  }
  error = failure;
  return server.get();
}

bool PostgresServer::start(const fs::path& binaries, std::string& error) {
  // mkdtemp writes the chosen name over the X's, so it needs a modifiable string.
  std::string pattern = (fs::temp_directory_path() / "ddz-pg-XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    error = "cannot create a temporary folder";
    return false;
  }
  m_folder = pattern;
  m_uid = geteuid();
  m_gid = getegid();
  if (m_uid == 0) {
    // PostgreSQL refuses to run as root.
    const passwd* nobody = getpwnam("nobody");
    if (!nobody) {
      error = "running as root and there is no user \"nobody\" to run PostgreSQL as";
      stop();
      return false;
    }
    m_uid = nobody->pw_uid;
    m_gid = nobody->pw_gid;
    // mkdtemp gives access to the owner alone, so without this initdb, running as nobody, could
    // not create the data folder inside.
    if (chown(m_folder.c_str(), m_uid, m_gid) != 0) {
      error = "cannot give the temporary folder to the user \"nobody\"";
      stop();
      return false;
    }
  }

  const fs::path data = m_folder / "data";
  pid_t initdb = Spawn({(binaries / "initdb").string(), "-D", data.string(), "-U", kUser,
                        "--auth=trust", "--no-sync", "-E", "UTF8", "--no-locale"},
                       m_uid, m_gid, m_folder / "initdb.log", m_folder, SIGKILL);
  int status = 0;
  if (initdb < 0 || !WaitFor(initdb, kStartTimeout, status) || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    error = "initdb failed:\n" + ReadTail(m_folder / "initdb.log");
    stop();
    return false;
  }
  // Trust only on loopback and the server's own socket folder.
  {
    // Rewriting the existing file keeps its owner, so the server can still read it when it runs as
    // nobody. It must be done before launch, as the server reads the rules when it starts.
    std::ofstream hba(data / "pg_hba.conf", std::ios::trunc);
    hba << "local all all trust\nhost all all 127.0.0.1/32 trust\n";
  }

  // A free port can be taken by someone else before the server binds it: try a few.
  for (int attempt = 0; attempt < 5; ++attempt) {
    // A failed launch leaves m_pid at -1, so the next attempt starts afresh with a new port in the
    // same cluster. After five failures, error holds the last reason.
    if (launch(binaries, error)) return true;
  }
  stop();
  return false;
}

bool PostgresServer::launch(const fs::path& binaries, std::string& error) {
  m_port = FreePort();
  if (m_port == 0) {
    error = "no free port on 127.0.0.1";
    return false;
  }
  const fs::path log = m_folder / "server.log";
  // fsync off: a test server's data need not survive a power cut, and tests run faster.
  m_pid =
      Spawn({(binaries / "postgres").string(), "-D", (m_folder / "data").string(), "-p",
             std::to_string(m_port), "-k", m_folder.string(), "-c", "listen_addresses=127.0.0.1",
             "-c", "fsync=off", "-c", "shared_buffers=16MB", "-c", "max_connections=40"},
            m_uid, m_gid, log, m_folder, SIGQUIT);
  // Only a failed fork shows here; a program that cannot be executed is noticed in the loop below
  // as an early exit.
  if (m_pid < 0) {
    error = "cannot start postgres";
    return false;
  }
  const std::string probe = Conninfo(m_port, "postgres");
  const auto until = std::chrono::steady_clock::now() + kStartTimeout;
  while (std::chrono::steady_clock::now() < until) {
    int status = 0;
    // Checked before the ping, so a server that gave up, for instance because its port was taken,
    // is reported at once with its log. The call also reaps the process, so its id must be
    // forgotten: the system may reuse it, and stop() would signal a stranger.
    if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
      m_pid = -1;
      error = "postgres stopped while starting:\n" + ReadTail(log);
      return false;
    }
    if (PQping(probe.c_str()) == PQPING_OK) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  error = "postgres did not accept connections in time:\n" + ReadTail(log);
  kill(m_pid, SIGKILL);
  int status = 0;
  WaitFor(m_pid, kStopTimeout, status);
  m_pid = -1;
  return false;
}

void PostgresServer::stop() {
  // Safe to repeat: the process id and the folder are each cleared once dealt with, and a later
  // call skips them.
  if (m_pid > 0) {
    // SIGINT: the fast shutdown (sessions are ended, nothing waits for clients).
    kill(m_pid, SIGINT);
    int status = 0;
    if (!WaitFor(m_pid, kStopTimeout, status)) {
      kill(m_pid, SIGKILL);
      WaitFor(m_pid, kStopTimeout, status);
    }
    m_pid = -1;
  }
  if (!m_folder.empty()) {
    // The error code keeps a failed removal from throwing, which would end the program when stop()
    // runs in the destructor.
    std::error_code ec;
    fs::remove_all(m_folder, ec);
    m_folder.clear();
  }
}

std::string PostgresServer::url(const std::string& database) const {
  return Conninfo(m_port, database);
}

std::string PostgresServer::createDatabase(std::string& error) {
  // The names are ours (a counter), never a test's input.
  const std::string name = "test_" + std::to_string(++m_databases);
  // CREATE DATABASE has to be sent from a connection to an existing database, so this uses
  // "postgres", which initdb creates.
  PGconn* conn = PQconnectdb(url("postgres").c_str());
  if (PQstatus(conn) != CONNECTION_OK) {
    // The message belongs to the connection, so it is copied before PQfinish frees it. PQfinish is
    // due even when connecting failed.
    error = std::string("cannot connect to the test server: ") + PQerrorMessage(conn);
    PQfinish(conn);
    return {};
  }
  PGresult* result = PQexec(conn, ("CREATE DATABASE " + name).c_str());
  const bool created = PQresultStatus(result) == PGRES_COMMAND_OK;
  if (!created) error = std::string("CREATE DATABASE failed: ") + PQerrorMessage(conn);
  PQclear(result);
  PQfinish(conn);
  return created ? url(name) : std::string();
}

}  // namespace ddztest
