// One person's copy of ddz for the end-to-end tests with the real programs: its own settings,
// data and device id (so it logs on as its own device), and an automation script that takes
// it from the logon screen to a seat and plays whole games; with the texts its run leaves
// behind (scene dumps) and the server's log read back.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/server/app/LoopbackServer.h"
#include "tests/support/ClientProcess.h"

namespace srvtest {

inline std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The number that follows `prefix` in `text` (-1 when there is none).
inline long NumberAfter(const std::string& text, const std::string& prefix) {
  const auto at = text.find(prefix);
  if (at == std::string::npos) return -1;
  return std::strtol(text.c_str() + at + prefix.size(), nullptr, 10);
}

// The time of day, in seconds, of the first log line holding `text` (-1 when there is none).
inline double LoggedAt(const std::string& log, const std::string& text) {
  const auto at = log.find(text);
  if (at == std::string::npos) return -1;
  const auto begin = log.rfind('\n', at);
  const std::size_t line = begin == std::string::npos ? 0 : begin + 1;
  int h = 0, m = 0;
  double sec = 0;
  if (std::sscanf(log.c_str() + line, "%*d-%*d-%*d %d:%d:%lf", &h, &m, &sec) != 3) return -1;
  return h * 3600 + m * 60 + sec;
}

// The script: network play, the hall's entry, the first room card, and from then on, every
// 0.3 s, a tap on each place where the game goes on when it is this seat's turn: three points
// while bidding (the bidding ends at once), the start button (ready), the hint and the play
// button (a hint finding no play passes). The game client's automatic play is on as well.
// Script times count on the virtual clock, which keeps to real time while a connection is
// open. Once a second the scene is dumped; the tap that follows a dump at the same time leaves
// by the end panel's exit button, which is visible only after a game, so a dump holds the end
// panel before that tap takes the player away. Each Start() is a run of its own (a person who
// starts the program again), with dumps of its own.
class TablePlayer {
 public:
  static constexpr double kRoomAt = 8, kPlayFrom = 10.3, kQuitAt = 90;

  TablePlayer(std::string program, const std::filesystem::path& folder, const std::string& name,
              const std::string& address, const std::string& webUrl, std::string deviceId)
      : m_Program(std::move(program)), m_Home(folder / name), m_Device(std::move(deviceId)) {
    std::filesystem::create_directories(m_Home);
    m_Config = m_Home / "ddz.conf";
    std::ofstream(m_Config) << "logon_host_1 = " << address << "\n"
                            << "logon_host_2 = " << address << "\n"
                            << "web_server = " << webUrl << "\n"
                            << "device_id = " << m_Device << "\n";
  }

  const std::string& Device() const { return m_Device; }
  const std::filesystem::path& Home() const { return m_Home; }
  ddztest::ClientProcess& Process() { return *m_Process; }

  // Starts a run (the last one, if still running, is killed first).
  void Start() {
    m_Process.reset();
    ++m_nRun;
    std::ostringstream s;
    s << "at 2 tap 480 192\n"                  // network play
      << "at 5 tap 585 181\n"                  // the hall's entry
      << "at " << kRoomAt << " tap 258 455\n"  // the first room card
      << "at 10 tap 60 74\n";                  // automatic play
    for (int i = 0; kPlayFrom + 0.3 * i < kQuitAt; ++i) {
      const double t = kPlayFrom + 0.3 * i;
      s << "at " << t << " tap 585 282\n"         // three points
        << "at " << t + 0.1 << " tap 480 282\n"   // start, or the hint
        << "at " << t + 0.2 << " tap 672 282\n";  // play
    }
    for (int t = 11; t < kQuitAt; ++t) {
      s << "at " << t << " dump " << DumpPath(t).string() << "\n"
        << "at " << t << " tap 336 150\n";  // the end panel's exit
    }
    s << "at " << kQuitAt << " quit\n";
    m_Process = std::make_unique<ddztest::ClientProcess>(
        m_Program,
        std::vector<std::string>{"--config", m_Config.string(), "--headless", "--script-text",
                                 s.str()},
        m_Home);
  }

  // The first dump of the last run that shows the end panel, or an empty text.
  std::string EndPanelScene() const {
    for (int t = 11; t < kQuitAt; ++t) {
      const std::string scene = ReadAll(DumpPath(t));
      std::istringstream lines(scene);
      for (std::string line; std::getline(lines, line);) {
        if (line.find("CGameEndView ") != std::string::npos &&
            line.find(" visible=1 ") != std::string::npos)
          return scene;
      }
    }
    return std::string();
  }

 private:
  std::filesystem::path DumpPath(int t) const {
    return m_Home / Cat({"scene-", std::to_string(m_nRun), "-", std::to_string(t), ".txt"});
  }

  std::string m_Program;
  std::filesystem::path m_Home, m_Config;
  std::string m_Device;
  int m_nRun = 0;
  std::unique_ptr<ddztest::ClientProcess> m_Process;
};

}  // namespace srvtest
