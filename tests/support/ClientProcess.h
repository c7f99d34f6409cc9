// Starts the ddz program for a test as a person's own copy of it would run: without a display,
// its settings and data in folders of its own (XDG_CONFIG_HOME, XDG_DATA_HOME), its log in a
// file. Several may run at once; the exit status is waited for, and a copy the test leaves
// running is killed (SIGKILL). Needs nothing beyond POSIX and the standard library.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace ddztest {

class ClientProcess {
 public:
  // Starts `program` with `args`; `home` holds its config and data folders and its log
  // ("ddz.err"). Running() is false when it could not be started.
  ClientProcess(const std::string& program, const std::vector<std::string>& args,
                const std::filesystem::path& home)
      : m_LogPath(home / "ddz.err") {
    std::filesystem::create_directories(home / "config");
    std::filesystem::create_directories(home / "data");
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      if (entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("WAYLAND_DISPLAY=", 0) == 0 ||
          entry.rfind("XDG_CONFIG_HOME=", 0) == 0 || entry.rfind("XDG_DATA_HOME=", 0) == 0)
        continue;
      env.push_back(entry);
    }
    // Each in two steps (GCC 12 at -O3 misreads "text" + string).
    std::string configHome = "XDG_CONFIG_HOME=", dataHome = "XDG_DATA_HOME=";
    configHome += (home / "config").string();
    dataHome += (home / "data").string();
    env.push_back(configHome);
    env.push_back(dataHome);
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> argvp, envp;
    for (auto& a : argv) argvp.push_back(a.data());
    argvp.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, m_LogPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    if (posix_spawn(&m_Pid, program.c_str(), &actions, nullptr, argvp.data(), envp.data()) != 0)
      m_Pid = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~ClientProcess() {
    if (Running()) {
      kill(m_Pid, SIGKILL);
      Wait(5000);
    }
  }
  ClientProcess(const ClientProcess&) = delete;
  ClientProcess& operator=(const ClientProcess&) = delete;

  bool Running() const { return m_Pid > 0 && !m_bExited; }
  pid_t Pid() const { return m_Pid; }
  void Signal(int signal) {
    if (Running()) kill(m_Pid, signal);
  }
  // The exit status (the signal's number + 128 when killed), or -1 on a timeout or when it
  // never started.
  int Wait(int timeoutMs) {
    if (m_Pid <= 0) return -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!m_bExited) {
      int status = 0;
      if (waitpid(m_Pid, &status, WNOHANG) == m_Pid) {
        m_bExited = true;
        m_nStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        break;
      }
      if (std::chrono::steady_clock::now() > deadline) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return m_nStatus;
  }
  // What it logged so far.
  std::string Log() const {
    std::ifstream in(m_LogPath, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

 private:
  std::filesystem::path m_LogPath;
  pid_t m_Pid = -1;
  bool m_bExited = false;
  int m_nStatus = -1;
};

}  // namespace ddztest
