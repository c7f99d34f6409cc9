// The logo screen on a logic-only Director's virtual clock: the picture, the version check
// one second after entering against a real HTTP server on loopback (its answer arriving on
// the fetch's own thread while the frames go on), the two update boxes and their answers,
// and strSplit.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/Engine.h"
#include "focus/Focus.h"
#include "hall/Logo.h"
#include "hall/Logon.h"
#include "shell/DeploymentConfig.h"
#include "shell/MyMessageBox.h"
#include "tests/hall/HallScreenFixture.h"
#include "tests/hall/LoopbackWebServer.h"

namespace {

// The answer is two numbers with a dash between. In these tests a first number of 4 or 5 brings
// this box whatever the second one is, so 4-0 and 5-5 both force the update.
constexpr const char* kForced = "当前游戏版本较低，无法运行游戏。请更新至最新版本后，再运行游戏";
// Appears when the first number doesn't force an update but the second is above 3, as in 3-4 and
// 2-9.
constexpr const char* kOptional = "有新版本需要更新，是否现在进行更新";

// Two clocks run here: the director's virtual one, which starts the check, and real time, in which
// the web server answers. AdvanceUntil moves both along until the outcome shows.
class HallLogo : public halltest::HallScreenTest {
 protected:
  void SetUp() override { SetUpScreen(GetDeploymentConfig()); }
  void TearDown() override { TearDownScreen(); }
  // Call it before OpenLogo. It replaces the whole configuration, so the other settings return to
  // their defaults.
  void UseWebServer(const std::string& url) {
    tagDeploymentConfig config;
    config.szWebServer = url;
    SetDeploymentConfig(config);
  }
  void OpenLogo() { RunScreen(&CLogo::scene); }
  // Runs frames until `done` holds, for up to 5 s of real time: the version page's answer
  // comes in on the fetch's own thread.
  bool AdvanceUntil(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done() && std::chrono::steady_clock::now() < end) {
      // A virtual frame takes about one real millisecond here, so the virtual clock can run well
      // ahead of the real one while waiting.
      director->advance(1.0 / 60);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Asked once more, so an outcome that came with the last frame before the deadline still
    // counts.
    return done();
  }
  // The check ends in one of two ways, a box or the logon screen; waiting for either lets a wrong
  // outcome fail at once instead of after five seconds.
  bool Answered() const { return Box() != nullptr || OnLogon(); }
  bool OnLogon() const {
    return director->getRunningScene()->getChildByTag(CLogon::kTagLogon) != nullptr;
  }
  bool OnLogo() const {
    return director->getRunningScene()->getChildByTag(CLogo::kTagLogo) != nullptr;
  }
  MyMessageBox* Box() const {
    engine::Node* node = director->getRunningScene()->getChildByTag(CLogo::kBoxTag);
    if (node) {
      // Checked at every look-up; a wrong order marks the test as failed but still returns the
      // box.
      EXPECT_EQ(node->getZOrder(), CLogo::kBoxZOrder);
    }
    return dynamic_cast<MyMessageBox*>(node);
  }
};

// Each character of the separators splits by itself, and with no separators the text stays whole.
// Null and empty text give no pieces.
TEST_F(HallLogo, StrSplitKeepsTheNonEmptyPieces) {
  struct Case {
    const char* text;
    const char* separators;
    std::vector<std::string> pieces;
  } cases[] = {
      {"3-3", "-", {"3", "3"}},
      {"--4-5", "-", {"4", "5"}},
      {"-4--5-", "-", {"4", "5"}},
      {"3", "-", {"3"}},
      {"", "-", {}},
      {nullptr, "-", {}},
      {"---", "-", {}},
      {"a-b,c", "-,", {"a", "b", "c"}},
      {"a b", "", {"a b"}},
  };
  for (const Case& c : cases) {
    // An entry is there beforehand, which shows that the pieces are appended and the vector isn't
    // cleared.
    std::vector<std::string> out = {"kept"};
    CLogo::strSplit(c.text, c.separators, out);
    std::vector<std::string> expected = {"kept"};
    expected.insert(expected.end(), c.pieces.begin(), c.pieces.end());
    // A null pointer can't be written to the stream, hence the substitute text.
    EXPECT_EQ(out, expected) << (c.text ? c.text : "(null)");
  }
}

TEST_F(HallLogo, TheCheckRunsOnceAfterOneSecondAndReadsTheAnswer) {
  struct Case {
    const char* answer;
    const char* box;  // nullptr: straight to the logon screen
  } cases[] = {
      {"3-3", nullptr},   {"4-0", kForced}, {"3-4", kOptional}, {"3", nullptr},
      {"--4-5", kForced}, {"", nullptr},    {"x-y", nullptr},   {"2-9", kOptional},
  };
  for (const Case& c : cases) {
    webtest::LoopbackWebServer web(c.answer);
    UseWebServer(web.Url());
    OpenLogo();
    auto* picture = dynamic_cast<engine::Sprite*>(director->getRunningScene()
                                                      ->getChildByTag(CLogo::kTagLogo)
                                                      ->getChildByTag(CLogo::kTagPicture));
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->pictureName(), "logo_window.png");
    // Makes sure the picture itself was loaded, as the name alone would match for a placeholder
    // too.
    EXPECT_FALSE(picture->isPlaceholder());
    EXPECT_EQ(picture->getPosition(), engine::Vec2(480, 320));

    // The two steps enclose the one-second mark: no request at 0.95 s, and at 1.05 s the check is
    // due.
    director->advance(0.95);
    EXPECT_TRUE(web.Paths().empty()) << c.answer;
    director->advance(0.1);
    ASSERT_TRUE(AdvanceUntil([&] { return Answered(); })) << c.answer;
    // Compares the whole list of requests, so both a second request and a different path would
    // fail.
    ASSERT_EQ(web.Paths(), std::vector<std::string>{"/VUZPay/vuzUpdate.aspx?id=1"}) << c.answer;
    if (c.box) {
      ASSERT_NE(Box(), nullptr) << c.answer;
      EXPECT_EQ(Box()->GetType(), MyMessageBox::kTypeOkCancel);
      EXPECT_EQ(Box()->GetText(), c.box) << c.answer;
      EXPECT_TRUE(OnLogo()) << c.answer;
    } else {
      EXPECT_EQ(Box(), nullptr) << c.answer;
      EXPECT_TRUE(OnLogon()) << c.answer;
    }
    // Three more virtual seconds, enough for a repeated check to show up as a second request.
    director->advance(3);
    EXPECT_EQ(web.Paths().size(), 1u) << c.answer;
    // The director stops first, so no further frames can start new work before the wait for the
    // workers.
    StopDirector();
    WaitForProbes();  // the logon screen's workers read the settings the next case changes
  }
}

// The connection fails instead of giving an answer, and the logo goes on to the logon screen just
// as it does for an empty answer.
TEST_F(HallLogo, AnUnreachableWebServerCountsAsNoUpdate) {
  UseWebServer("http://127.0.0.1:1");
  OpenLogo();
  director->advance(1.1);
  EXPECT_TRUE(AdvanceUntil([&] { return OnLogon(); }));
}

// Counts the keys it is given.
class KeyProbe : public engine::Layer {
 public:
  static engine::RefPtr<KeyProbe> create() { return new KeyProbe(); }
  void onEnter() override {
    engine::Layer::onEnter();
    // The layer gets no keys until it asks for them.
    setKeypadEnabled(true);
  }
  void keyBackClicked() override { ++keys; }
  int keys = 0;
};

TEST_F(HallLogo, AHangingWebServerLeavesTheLogoRunningUntilItsAnswer) {
  webtest::LoopbackWebServer web("4-0");
  // Set before the logo opens, so the answer can't slip out before the test is ready for it.
  web.Hold();
  UseWebServer(web.Url());
  OpenLogo();
  engine::RefPtr<KeyProbe> probe = KeyProbe::create();
  director->getRunningScene()->addChild(probe, 1);
  director->advance(1.1);
  // Waits until the request has reached the server; from here on the fetch is known to be under
  // way.
  ASSERT_TRUE(AdvanceUntil([&] { return !web.Paths().empty(); }));
  // The server holds its answer: frames go on, the logo stays drawn and takes keys.
  const uint64_t frame = director->getFrameCount();
  director->advance(1);
  // One virtual second at 60 frames a second; a fetch that blocked the frame loop would stop the
  // count.
  EXPECT_GE(director->getFrameCount(), frame + 60);
  Key(engine::KeyCode::Back);
  // The key arrives while the answer is still outstanding, so input isn't held up either.
  EXPECT_EQ(probe->keys, 1);
  EXPECT_TRUE(OnLogo());
  EXPECT_NE(director->getRunningScene()
                ->getChildByTag(CLogo::kTagLogo)
                ->getChildByTag(CLogo::kTagPicture),
            nullptr);
  EXPECT_EQ(Box(), nullptr);
  // The answer, when it comes, leads where it always did.
  web.Release();
  ASSERT_TRUE(AdvanceUntil([&] { return Answered(); }));
  ASSERT_NE(Box(), nullptr);
  EXPECT_EQ(Box()->GetText(), kForced);
  EXPECT_EQ(web.Paths().size(), 1u);
}

// Without the forced update there is no way on: cancelling ends the director, and the logon screen
// isn't opened.
TEST_F(HallLogo, CancelOfTheForcedBoxEndsTheProgram) {
  webtest::LoopbackWebServer web("4-0");
  UseWebServer(web.Url());
  OpenLogo();
  director->advance(1.1);
  ASSERT_TRUE(AdvanceUntil([&] { return Box() != nullptr; }));
  Tap(Box()->GetButton(MyMessageBox::kTagCancel));
  EXPECT_TRUE(director->isEnding());
  EXPECT_TRUE(OnLogo());
}

// Refusing the optional update has the same result as an answer without one, and the program goes
// on.
TEST_F(HallLogo, CancelOfTheOptionalBoxOpensTheLogonScreen) {
  webtest::LoopbackWebServer web("3-4");
  UseWebServer(web.Url());
  OpenLogo();
  director->advance(1.1);
  ASSERT_TRUE(AdvanceUntil([&] { return Box() != nullptr; }));
  Tap(Box()->GetButton(MyMessageBox::kTagCancel));
  director->advance(0.1);
  EXPECT_TRUE(OnLogon());
  EXPECT_FALSE(director->isEnding());
}

TEST_F(HallLogo, OkAsksTheHostToUpdateAndTheLogoStays) {
  // The host's opener is a script of ours on PATH that records the page it was given.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("ddz-logo-opener-" + std::to_string(::getpid()));
  // The process ID in the name keeps test runs at the same time from sharing a folder.
  std::filesystem::create_directories(dir);
  const std::filesystem::path opened = dir / "opened.txt";
  {
    // The inner block closes the stream, so the script is fully written before anything runs it.
    std::ofstream script(dir / "xdg-open");
    script << "#!/bin/sh\nprintf '%s' \"$1\" > '" << opened.string() << "'\n";
  }
  ::chmod((dir / "xdg-open").c_str(), 0755);
  // Copied into a string, because the pointer from getenv may no longer hold after setenv. The new
  // folder goes in front, so its opener is found before the host's own.
  const std::string savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", (dir.string() + ":" + savedPath).c_str(), 1);

  webtest::LoopbackWebServer web("5-5");
  UseWebServer(web.Url());
  OpenLogo();
  director->advance(1.1);
  ASSERT_TRUE(AdvanceUntil([&] { return Box() != nullptr; }));
  EXPECT_EQ(Box()->GetText(), kForced);
  Tap(Box()->GetButton(MyMessageBox::kTagOk));
  director->advance(0.5);
  EXPECT_TRUE(OnLogo());
  EXPECT_FALSE(director->isEnding());
  std::string page;
  // The opener is a process of its own, so its file may not exist yet. It is opened afresh up to
  // 200 times, 10 ms apart, about two seconds in all.
  for (int i = 0; i < 200 && page.empty(); ++i) {
    std::ifstream in(opened);
    std::getline(in, page);
    if (page.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(page, web.Url() + "/");
  ::setenv("PATH", savedPath.c_str(), 1);
  std::filesystem::remove_all(dir);
}

}  // namespace
