// Starts the ddz-server program for a test, with its standard output and error read on
// threads of their own: the ready line, the log, the exit status. Kills it (SIGKILL) if the
// test leaves it running.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace srvtest {

class ServerProcess {
 public:
  explicit ServerProcess(std::vector<std::string> args) {
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, err[0]);
    args.insert(args.begin(), DDZ_SERVER);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&m_Pid, DDZ_SERVER, &actions, nullptr, argv.data(), environ) != 0) m_Pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    close(err[1]);
    m_OutReader = std::thread([this, fd = out[0]] { Drain(fd, m_Out); });
    m_ErrReader = std::thread([this, fd = err[0]] { Drain(fd, m_Err); });
  }
  ~ServerProcess() {
    if (m_Pid > 0 && !m_bExited) {
      kill(m_Pid, SIGKILL);
      Wait(5000);
    }
    if (m_OutReader.joinable()) m_OutReader.join();
    if (m_ErrReader.joinable()) m_ErrReader.join();
  }
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  // The port of the "ready logon=ADDR:PORT" line, once it is printed (0 if it is not).
  std::uint16_t WaitReady(int timeoutMs = 10000) {
    std::unique_lock<std::mutex> lock(m_Mutex);
    m_Changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                       [this] { return m_Out.find('\n') != std::string::npos || m_nClosed == 2; });
    const auto at = m_Out.find("ready logon=");
    if (at == std::string::npos) return 0;
    const auto colon = m_Out.find(':', at);
    return static_cast<std::uint16_t>(std::stoi(m_Out.substr(colon + 1)));
  }
  // The ports of the ready line's "rooms=ADDR:PORT,..." once it is printed (empty if not).
  std::vector<std::uint16_t> WaitRoomPorts(int timeoutMs = 10000) {
    std::unique_lock<std::mutex> lock(m_Mutex);
    m_Changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                       [this] { return m_Out.find('\n') != std::string::npos || m_nClosed == 2; });
    std::vector<std::uint16_t> ports;
    auto at = m_Out.find("rooms=");
    if (at == std::string::npos) return ports;
    const auto end = m_Out.find('\n', at);
    for (at = m_Out.find(':', at); at < end; at = m_Out.find(':', at + 1))
      ports.push_back(static_cast<std::uint16_t>(std::stoi(m_Out.substr(at + 1))));
    return ports;
  }
  void Signal(int signal) { kill(m_Pid, signal); }
  // The exit status (the signal's number + 128 when killed), or -1 on a timeout.
  int Wait(int timeoutMs = 10000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!m_bExited) {
      int status = 0;
      const pid_t done = waitpid(m_Pid, &status, WNOHANG);
      if (done == m_Pid) {
        m_bExited = true;
        m_nStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        break;
      }
      if (std::chrono::steady_clock::now() > deadline) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // What it wrote before exiting is read to the pipes' end before anyone looks at it.
    std::unique_lock<std::mutex> lock(m_Mutex);
    m_Changed.wait_until(lock, deadline, [this] { return m_nClosed == 2; });
    return m_nStatus;
  }
  std::string Out() {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Out;
  }
  std::string Err() {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Err;
  }
  // Waits until the log holds `text`.
  bool WaitLog(const std::string& text, int timeoutMs = 5000) {
    std::unique_lock<std::mutex> lock(m_Mutex);
    return m_Changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [&] { return m_Err.find(text) != std::string::npos; });
  }

 private:
  void Drain(int fd, std::string& into) {
    char buffer[4096];
    for (;;) {
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n <= 0) break;
      std::lock_guard<std::mutex> lock(m_Mutex);
      into.append(buffer, static_cast<std::size_t>(n));
      m_Changed.notify_all();
    }
    close(fd);
    std::lock_guard<std::mutex> lock(m_Mutex);
    ++m_nClosed;
    m_Changed.notify_all();
  }

  pid_t m_Pid = -1;
  bool m_bExited = false;
  int m_nStatus = -1;
  std::thread m_OutReader, m_ErrReader;
  std::mutex m_Mutex;
  std::condition_variable m_Changed;
  std::string m_Out, m_Err;
  int m_nClosed = 0;  // pipes at their end
};

}  // namespace srvtest
