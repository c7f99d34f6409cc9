// The application delegate on a logic-only Director, and the real `ddz` program started as
// a process: its options, the message without a display, and headless runs from the logo
// through the version check (an HTTP server on loopback) to the logon screen, into an
// offline game, and to the game hall against a logon server on loopback port 9001. The
// runs' screenshots are saved in the test's folder:
//   app_logo.png, app_logon.png, app_offline.png, app_hall.png
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "client/GlobalUtil.h"
#include "engine/Engine.h"
#include "focus/Focus.h"
#include "hall/AppDelegate.h"
#include "hall/Logo.h"
#include "hall/Logon.h"
#include "hall/ServerListManager.h"
#include "net/peer/NetPeer.h"
#include "tests/hall/HallScreenFixture.h"
#include "tests/hall/LoopbackWebServer.h"
#include "tests/support/ShotFolder.h"

// Except for the delegate test, which works in process on the fixture's Director, the tests go
// through Run, which starts the built program with a filtered environment, polls it against a
// real-time limit and returns its exit code and output. A script tells the program what to do at
// which virtual second, and its dumps are read back once Run has returned. Because Run blocks
// until the program has ended, servers and configuration files must be ready before the call.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// ---- Running the program ---------------------------------------------------------------------

struct RunResult {
  int status = -1;  // exit code; -1 when it did not exit in time
  std::string out, err;
};

// A file that is missing reads as an empty string instead of raising an error, so a check that
// something is not found also succeeds when a dump was never written.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The program built beside the tests: <build>/app/ddz.
fs::path ProgramPath() {
  // Resolving the link gives the running test's own path, and three steps up must reach the build
  // folder: /b/tests/hall/x becomes /b, then /b/app/ddz. A test binary at another depth would look
  // in the wrong place.
  return fs::read_symlink("/proc/self/exe").parent_path().parent_path().parent_path() / "app/ddz";
}

// The delegate runs on the hall's screen fixture (its own settings file, no Director until
// a test starts one); the program runs as a process with a configuration folder of its own.
class HallApp : public halltest::HallScreenTest {
 protected:
  void SetUp() override {
    SetUpScreen(GetDeploymentConfig());
    dir = fs::temp_directory_path() / ("ddz-app-" + std::to_string(::getpid()));
    // Process ids are reused, so a folder left by a killed run may still be there.
    fs::remove_all(dir);
    fs::create_directories(dir / "config");
    ASSERT_TRUE(fs::exists(ProgramPath())) << ProgramPath();
  }
  void TearDown() override {
    // Set through a static call and so not tied to the fixture's lifetime; clearing it keeps one
    // test's factory away from the next.
    GlobalUtil::SetLeaveSceneFactory(nullptr);
    TearDownScreen();
    fs::remove_all(dir);
  }

  // Runs the program with `args` and the environment of the tests minus the display
  // variables, plus `extraEnv`; waits at most `seconds`.
  RunResult Run(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv = {},
                double seconds = 90) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      std::string entry = *e;
      // rfind with position 0 is a starts-with test. WAYLAND_DISPLAY= contains DISPLAY= at
      // position 8, so it does not match the first prefix and needs its own.
      if (entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("WAYLAND_DISPLAY=", 0) == 0 ||
          entry.rfind("SDL_VIDEODRIVER=", 0) == 0 || entry.rfind("XDG_CONFIG_HOME=", 0) == 0 ||
          (dropContentEnv && entry.rfind("DDZ_CONTENT_DIR=", 0) == 0))
        continue;
      env.push_back(entry);
    }
    env.push_back("XDG_CONFIG_HOME=" + (dir / "config").string());
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::vector<std::string> argv = {ProgramPath().string()};
    argv.insert(argv.end(), args.begin(), args.end());
    // These hold bare pointers into the strings of argv and env, so neither vector may change from
    // here on. The closing null marks the end of each list.
    std::vector<char*> argvp, envp;
    for (auto& a : argv) argvp.push_back(a.data());
    argvp.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    // Files rather than pipes: the loop below does not read while it waits, and a full pipe would
    // block the program until the time limit.
    const std::string outPath = (dir / "stdout.txt").string(),
                      errPath = (dir / "stderr.txt").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Opened in the child as descriptors 1 and 2. O_TRUNC matters because a test may call Run
    // several times, and text of an earlier run must not satisfy a later check.
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    pid_t pid = 0;
    RunResult result;
    // posix_spawn returns the error number itself, hence strerror(rc) and not errno.
    const int rc = posix_spawn(&pid, argvp[0], &actions, nullptr, argvp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
      ADD_FAILURE() << "cannot start " << argvp[0] << ": " << std::strerror(rc);
      return result;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int status = 0;
    // With WNOHANG the call returns 0 while the program still runs and collects its status on a
    // later pass.
    while (waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        // SIGKILL cannot be caught, so the blocking waitpid that follows returns and leaves no
        // zombie.
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        ADD_FAILURE() << "ddz did not end in " << seconds << " s";
        status = -1;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // A program ended by a signal has no exit code, so the result stays at -1 as after a timeout,
    // and a comparison with 0 or 2 fails.
    if (status != -1 && WIFEXITED(status)) result.status = WEXITSTATUS(status);
    result.out = ReadAll(outPath);
    result.err = ReadAll(errPath);
    return result;
  }
  // A configuration file for a run against the loopback servers.
  std::string WriteConfig(const std::string& webServer) {
    const fs::path path = dir / "ddz.conf";
    std::ofstream out(path);
    // Both logon hosts name loopback, so either choice reaches the test's listener. The device_id
    // comes back in the hall test as the digits of the logon account.
    out << "# written by the test\n"
        << "logon_host_1 = 127.0.0.1\n"
        << "logon_host_2 = 127.0.0.1\n"
        << "web_server = " << webServer << "\n"
        << "device_id = 123456789012345\n";
    return path.string();
  }
  static std::string Shot(const std::string& name) { return ddztest::ShotPath(name); }

  fs::path dir;
  bool dropContentEnv = false;  // run without DDZ_CONTENT_DIR in the environment
};

// ---- The delegate -----------------------------------------------------------------------------

TEST_F(HallApp, LaunchRunsTheLogoAndOfflineGamesLeadBackToTheLogon) {
  AppDelegate delegate(StartDirector());
  EXPECT_TRUE(delegate.applicationDidFinishLaunching());
  EXPECT_EQ(director->getDesignSize().width, 960);
  EXPECT_EQ(director->getDesignSize().height, 640);
  EXPECT_NE(director->getRunningScene()->getChildByTag(CLogo::kTagLogo), nullptr);

  // Background pauses the music, foreground resumes it.
  engine::Audio::get().playBackgroundMusic("sound/Backgroundmusic.mp3", true);
  delegate.applicationDidEnterBackground();
  EXPECT_TRUE(delegate.IsInBackground());
  EXPECT_EQ(sound().requests().back().kind, engine::RecordingSound::Request::Kind::PauseMusic);
  delegate.applicationWillEnterForeground();
  EXPECT_FALSE(delegate.IsInBackground());
  EXPECT_EQ(sound().requests().back().kind, engine::RecordingSound::Request::Kind::ResumeMusic);

  // Leaving an offline game opens the logon screen.
  GlobalUtil::LeaveOfflineGame();
  // The lookup is made one frame after the leave call, when a scene change queued by it has taken
  // effect.
  director->advance(engine::Director::kFrameSeconds);
  EXPECT_NE(director->getRunningScene()->getChildByTag(CLogon::kTagLogon), nullptr);
}

// ---- The program ------------------------------------------------------------------------------

TEST_F(HallApp, OptionsHelpAndErrors) {
  RunResult help = Run({"--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* option :
       {"--config", "--headless", "--script", "--script-text", "--fullscreen", "--window"}) {
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  }
  RunResult unknown = Run({"--bogus"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_NE(unknown.err.find("unknown argument --bogus"), std::string::npos) << unknown.err;
  // --headless is given because Run removes the display variables; without it the missing display
  // could end the run and hide the case meant here.
  RunResult missing = Run({"--config", (dir / "absent.conf").string(), "--headless"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("not found"), std::string::npos) << missing.err;
  // The path exists but is a folder, which must get its own message and not be reported as
  // missing.
  RunResult folder = Run({"--config", dir.string(), "--headless"});
  EXPECT_EQ(folder.status, 2);
  EXPECT_NE(folder.err.find(dir.string() + " is a directory"), std::string::npos) << folder.err;
  EXPECT_EQ(folder.err.find("not found"), std::string::npos) << folder.err;
}

TEST_F(HallApp, ContentFolderNamedInTheConfiguration) {
  const char* content = std::getenv("DDZ_CONTENT_DIR");
  ASSERT_NE(content, nullptr);
  // Must be set before the first Run; otherwise the inherited variable could supply the content
  // folder and the configuration entry would go untested.
  dropContentEnv = true;
  const fs::path good = dir / "good.conf", bad = dir / "bad.conf";
  std::ofstream(good) << "content_dir = " << content << "\n";
  std::ofstream(bad) << "content_dir = " << (dir / "no-content").string() << "\n";
  RunResult named = Run({"--config", good.string(), "--headless", "--script-text", "at 0.5 quit"});
  EXPECT_EQ(named.status, 0) << named.err;
  RunResult empty = Run({"--config", bad.string(), "--headless", "--script-text", "at 0.5 quit"});
  EXPECT_EQ(empty.status, 2);
  EXPECT_NE(empty.err.find("no content folder"), std::string::npos) << empty.err;
}

TEST_F(HallApp, WithoutADisplayItPointsAtHeadless) {
  // Run strips the display variables, so the outcome is the same on a desktop machine.
  RunResult run = Run({});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("no display"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("--headless"), std::string::npos) << run.err;
}

TEST_F(HallApp, HeadlessFromTheLogoThroughTheVersionCheckToOfflinePlay) {
  webtest::LoopbackWebServer web("3-3");
  const std::string config = WriteConfig(web.Url());
  const std::string logonDump = (dir / "logon.txt").string(),
                    offlineDump = (dir / "offline.txt").string();
  std::ostringstream script;
  // The times follow the screens: the logo at 0.5, the logon screen by 1.5, the tap once that is
  // up, two seconds for the game to appear, and quit after the last dump.
  script << "at 0.5 screenshot " << Shot("app_logo.png") << "\n"
         << "at 1.5 screenshot " << Shot("app_logon.png") << "\n"
         << "at 1.5 dump " << logonDump << "\n"
         << "at 2 tap 480 96\n"  // offline play
         << "at 4 screenshot " << Shot("app_offline.png") << "\n"
         << "at 4 dump " << offlineDump << "\n"
         << "at 4.5 quit\n";
  const fs::path scriptPath = dir / "offline.script";
  std::ofstream(scriptPath) << script.str();
  RunResult run = Run({"--config", config, "--headless", "--script", scriptPath.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(web.Paths(), std::vector<std::string>{"/VUZPay/vuzUpdate.aspx?id=1"});
  EXPECT_NE(run.err.find("url result:3-3"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("### no update"), std::string::npos) << run.err;
  const std::string logon = ReadAll(logonDump), offline = ReadAll(offlineDump);
  EXPECT_NE(logon.find("CLogon tag=6100"), std::string::npos) << logon;
  EXPECT_NE(logon.find("text=\"v1.5.3\""), std::string::npos) << logon;
  // An absent dump would pass this check because it reads as empty; the tag looked for next proves
  // that it was written.
  EXPECT_EQ(offline.find("CLogon"), std::string::npos) << offline;
  EXPECT_NE(offline.find("tag=7004"), std::string::npos) << offline;  // the game controller
  for (const char* shot : {"app_logo.png", "app_logon.png", "app_offline.png"}) {
    // file_size throws if the picture is missing, and the lower bound rejects an empty or nearly
    // empty file.
    EXPECT_GT(fs::file_size(Shot(shot)), 1000u) << shot;
  }
}

TEST_F(HallApp, AHangingWebServerLeavesTheLogoRunning) {
  webtest::LoopbackWebServer web("3-3");
  web.Hold();  // the version page never answers while the program runs
  const std::string config = WriteConfig(web.Url());
  const std::string logoDump = (dir / "logo.txt").string();
  std::ostringstream script;
  // The run with an answering server has reached the logon screen by 1.5, so a logo at 2.5 shows
  // that the missing answer holds it back. Quit has to work with the request still open.
  script << "at 2.5 screenshot " << Shot("app_logo_waiting.png") << "\n"
         << "at 2.5 dump " << logoDump << "\n"
         << "at 3 quit\n";
  RunResult run = Run({"--config", config, "--headless", "--script-text", script.str()});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(web.Paths(), std::vector<std::string>{"/VUZPay/vuzUpdate.aspx?id=1"});
  EXPECT_EQ(run.err.find("url result"), std::string::npos) << "no answer yet\n" << run.err;
  const std::string logo = ReadAll(logoDump);
  EXPECT_NE(logo.find("CLogo tag=8100"), std::string::npos) << logo;
  EXPECT_NE(logo.find("picture=\"logo_window.png\""), std::string::npos) << logo;
  EXPECT_GT(fs::file_size(Shot("app_logo_waiting.png")), 1000u);
}

TEST_F(HallApp, HeadlessNetworkPlayLogsOnAndReachesTheHall) {
  // The logon server on its protocol port 9001 of loopback.
  netpeer::PeerListener listener;
  // Opened first so that the program finds a listener. The fatal check must also come before the
  // thread exists, since returning with a joinable thread ends the process.
  ASSERT_TRUE(listener.Open("127.0.0.1", 9001)) << "loopback port 9001 is taken";
  netpeer::PeerFrame logonFrame;
  std::string serverError;
  // The thread fills logonFrame and serverError by reference and leaves judging them to the main
  // thread. Its waits have limits, so join returns even if the program never connects.
  std::thread server([&] {
    std::unique_ptr<netpeer::PeerConnection> connection = listener.Accept(60000);
    if (!connection) {
      serverError = "no connection";
      return;
    }
    if (connection->ReadFrame(logonFrame, 30000) != netpeer::PeerConnection::ReadResult::Frame) {
      serverError = "no logon request";
      return;
    }
    tagLogonSuccess success{};
    success.dwUserID = 5;
    success.dwGameID = 7654321;
    success.lGold = 2500;
    success.cbMemberOrder = 1;
    tagGameType type{};
    type.wTypeID = 1;
    tagGameKind kind{};
    kind.wTypeID = 1;
    kind.wKindID = 333;
    // Sends the record's memory as it stands, so the client must use the same struct layout and
    // byte order.
    auto bytes = [](const auto& r) {
      return std::string(reinterpret_cast<const char*>(&r), sizeof(r));
    };
    // The type goes out before the kind, whose wTypeID of 1 refers to it. The last two frames
    // carry no data.
    connection->SendFrames({{1, 100, bytes(success)},
                            {2, 100, bytes(type)},
                            {2, 101, bytes(kind)},
                            {2, 104, ""},
                            {1, 102, ""}});
    if (!connection->WaitClosed(30000)) serverError = "the client kept the connection";
  });

  webtest::LoopbackWebServer web("3-3");
  const std::string config = WriteConfig(web.Url());
  const std::string hallDump = (dir / "hall.txt").string();
  std::ostringstream script;
  // The virtual clock does not wait for the network: the hall is looked at long after the
  // tap (several thousand frames, seconds of real time) so the loopback replies have arrived.
  script << "at 2 tap 480 192\n"  // network play
         << "at 600 screenshot " << Shot("app_hall.png") << "\n"
         << "at 600 dump " << hallDump << "\n"
         << "at 600.5 quit\n";
  RunResult run = Run({"--config", config, "--headless", "--script-text", script.str()});
  // Joined before the fatal checks, which would return and destroy a joinable thread; after it,
  // logonFrame and serverError can be read without a race.
  server.join();
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(serverError, "");
  EXPECT_EQ(logonFrame.main, 2645);
  EXPECT_EQ(logonFrame.sub, 1);
  // Fatal because substr(65, 4) below throws on a payload shorter than 65 bytes.
  ASSERT_EQ(logonFrame.payload.size(), 85u);
  // VM and the 15 digits of device_id make 17 characters, and the zero is the 18th. The explicit
  // length is needed because a plain literal would stop at the zero.
  EXPECT_EQ(logonFrame.payload.substr(0, 18), std::string("VM123456789012345\0", 18));
  EXPECT_EQ(logonFrame.payload.substr(65, 4), std::string("\x10\x00\xe8\x03", 4));
  const std::string hall = ReadAll(hallDump);
  EXPECT_NE(hall.find("NetworkGameHallScene tag=6300"), std::string::npos) << hall << run.err;
  // The game id 7654321 sent by the server thread, padded to eight digits.
  EXPECT_NE(hall.find("text=\"07654321\""), std::string::npos) << hall;
  EXPECT_GT(fs::file_size(Shot("app_hall.png")), 1000u);
}

}  // namespace
