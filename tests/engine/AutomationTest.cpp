// Automation scripts: parsing, a run against a scene, node-tree dumps and the Application
// runner with the shared command-line options.
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "tests/engine/Fixture.h"

using namespace engine;
using namespace enginetest;

// Covers automation from script text to a finished run. Script::parse turns text into commands
// sorted by time, ScriptRunner is polled between frames and carries out those that are due, and
// Application does the same from its options and returns an exit code. The input reaches layers
// through their ordinary touch and key callbacks, so small layers that record or count calls serve
// as the probes. Times are read from the director's virtual clock, except in the last test, which
// measures real time.
TEST(ScriptParse, AcceptsEveryCommandInTimeOrder) {
  Script s;
  std::string error;
  ASSERT_TRUE(Script::parse(
      "# a comment\n"
      "at 2 quit\n"
      "at 0.5 key back; at 0.5 key right   # two on one line\n"
      "\n"
      "at 1 touch down 480 320\nat 1.1 touch move 500.5 320\nat 1.2 touch up 500 320\n"
      "at 1.5 tap 10 20\n"
      "at 1.8 screenshot out/a.png\nat 1.9 dump -\n",
      s, error))
      << error;
  using K = ScriptCommand::Kind;
  // Nine written commands become ten, because tap is stored as a touch down and a touch up. quit
  // is written first but sorts last, and the two keys at 0.5 keep their written order.
  std::vector<K> kinds;
  for (auto& c : s.commands) kinds.push_back(c.kind);
  EXPECT_EQ(kinds, (std::vector<K>{K::Key, K::Key, K::TouchDown, K::TouchMove, K::TouchUp,
                                   K::TouchDown, K::TouchUp, K::Screenshot, K::Dump, K::Quit}));
  EXPECT_EQ(s.commands[0].key, KeyCode::Back);
  EXPECT_EQ(s.commands[1].key, KeyCode::Right);
  EXPECT_EQ(s.commands[3].point, (Vec2{500.5f, 320}));
  // The two halves of a tap lie one frame apart.
  EXPECT_NEAR(s.commands[6].at - s.commands[5].at, Director::kFrameSeconds, 1e-9);
  EXPECT_EQ(s.commands[7].path, "out/a.png");
  EXPECT_EQ(s.commands[9].line, 2);
  EXPECT_TRUE(s.hasQuit());
}

TEST(ScriptParse, ErrorsNameTheLine) {
  struct Row {
    const char* text;
    // part may stand anywhere in the message, unlike a full comparison.
    const char* part;
  };
  const Row rows[] = {
      {"at 1 quit\nwait 3\n", "line 2: expected \"at"},
      {"at x key back", "bad time"},
      {"at -1 quit", "bad time"},
      {"\n\nat 1 key escape", "line 3: unknown key \"escape\""},
      {"at 1 touch press 1 2", "down, move or up"},
      {"at 1 touch down 1", "two numbers"},
      {"at 1 tap 1 y", "two numbers"},
      {"at 1 screenshot", "one path"},
      {"at 1 quit now", "no arguments"},
      {"at 1 jump", "unknown command \"jump\""},
  };
  for (const Row& r : rows) {
    Script s;
    std::string error;
    EXPECT_FALSE(Script::parse(r.text, s, error)) << r.text;
    EXPECT_NE(error.find(r.part), std::string::npos) << r.text << " -> " << error;
    // The first row has a valid command before its bad line, so this also shows that a failed
    // parse hands back no partial script.
    EXPECT_TRUE(s.commands.empty());
  }
}

namespace {
// Writes each input it receives into trace together with the frame it arrived in, so that one
// comparison checks content, order and timing.
class Screen : public Layer {
 public:
  std::vector<std::string> trace;
  Screen() {
    setTouchEnabled(true);
    setKeypadEnabled(true);
  }
  std::string at() const {
    // Time is given in frames of 1/60 s, so 0.5 s reads "@30". Rounding absorbs the small error
    // that adding up frame lengths leaves.
    return "@" + std::to_string(std::lround(Director::get()->getElapsedSeconds() * 60));
  }
  bool onTouchBegan(Touch* t) override {
    trace.push_back("down " + std::to_string(int(t->getLocation().x)) + at());
    // True accepts the touch; the run below expects the move and the up that follow it.
    return true;
  }
  void onTouchMoved(Touch* t) override {
    trace.push_back("move " + std::to_string(int(t->getLocation().x)) + at());
  }
  void onTouchEnded(Touch* t) override {
    trace.push_back("up " + std::to_string(int(t->getLocation().x)) + at());
  }
  void keyArrowClicked(int code) override {
    trace.push_back("arrow " + std::to_string(code) + at());
  }
};
}  // namespace

TEST_F(EngineTest, ScriptRunDeliversInputAtItsTimesAndDumpsTheTree) {
  RefPtr<Screen> screen = new Screen();
  scene->addChild(screen, 1, 7);
  RefPtr<Label> title = Label::create("斗地主", "TrebuchetMS", 25);
  title->setPosition(480, 600);
  screen->addChild(title, 2, 11);
  RefPtr<Sprite> hidden = Sprite::create();
  // An invisible node, to show that the dump lists it too, with visible=0.
  hidden->setVisible(false);
  screen->addChild(hidden);
  Script s;
  std::string error;
  // The process id keeps test processes running at the same time from sharing a dump file.
  std::string dumpPath =
      (std::filesystem::temp_directory_path() / ("ddz-dump-" + std::to_string(::getpid())))
          .string();
  ASSERT_TRUE(
      Script::parse("at 0.5 key down\nat 1 touch down 100 10\nat 1.5 touch move 200 10\n"
                    "at 2 touch up 300 10\nat 2 dump " +
                        dumpPath + "\nat 3 quit\nat 4 key up\n",
                    s, error));
  // poll comes before each advance, so a command runs once the clock has reached its time and
  // before the next frame. It returns true at quit, which ends the loop at 3 s with the key at 4 s
  // still pending.
  ScriptRunner runner(std::move(s));
  while (!runner.poll(*director)) director->advance(Director::kFrameSeconds);
  EXPECT_NEAR(director->getElapsedSeconds(), 3.0, 1e-6);
  EXPECT_EQ(screen->trace,
            (std::vector<std::string>{"arrow 7@30", "down 100@60", "move 200@90", "up 300@120"}));
  EXPECT_FALSE(runner.done()) << "nothing after quit runs";
  std::ifstream in(dumpPath);
  std::string dump((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(dumpPath);
  // The dump starts with the scene; each level below is indented by two more spaces, so Screen has
  // two and its children four.
  EXPECT_EQ(dump.rfind("Scene tag=-1 z=0 pos=(0,0) size=(960,640) visible=1", 0), 0u) << dump;
  EXPECT_NE(dump.find("\n  Screen tag=7 z=1 "), std::string::npos) << dump;
  EXPECT_NE(dump.find("    Label tag=11 z=2 pos=(480,600)"), std::string::npos) << dump;
  EXPECT_NE(dump.find("text=\"斗地主\" font=\"TrebuchetMS\""), std::string::npos) << dump;
  EXPECT_NE(dump.find("    Sprite tag=-1 z=0 pos=(0,0) size=(0,0) visible=0"), std::string::npos)
      << dump;
}

TEST(AppOptions, SharedOptionsAreTakenOutAndTheRestKept) {
  // Values are given both as "--name value" and as "--name=value". parseAppOptions changes this
  // vector in place.
  std::vector<std::string> args{"ddz",       "--headless",        "--script-text",
                                "at 1 quit", "--window=1280x720", "--config",
                                "x.conf",    "--max-seconds",     "5"};
  AppOptions o;
  std::string error;
  ASSERT_TRUE(parseAppOptions(args, o, error)) << error;
  EXPECT_TRUE(o.headless);
  EXPECT_EQ(o.scriptText, "at 1 quit");
  EXPECT_EQ(o.windowWidth, 1280);
  EXPECT_EQ(o.windowHeight, 720);
  EXPECT_EQ(o.maxSeconds, 5);
  // --config is not a shared option, so it stays along with its value for the program's own
  // parsing.
  EXPECT_EQ(args, (std::vector<std::string>{"ddz", "--config", "x.conf"}));

  // In order: no value, a size without a height, a zero width, a negative time, a value on a plain
  // switch, and two script sources at once.
  const std::vector<std::vector<std::string>> bad{
      {"p", "--script"},        {"p", "--window", "12"},
      {"p", "--window", "0x5"}, {"p", "--max-seconds", "-1"},
      {"p", "--headless=1"},    {"p", "--script", "a", "--script-text", "b"}};
  // b is a copy because parseAppOptions edits the vector it is given and the table is const.
  for (auto b : bad) {
    AppOptions x;
    EXPECT_FALSE(parseAppOptions(b, x, error)) << b[1];
    EXPECT_FALSE(error.empty());
  }
}

TEST(Application, HeadlessRunFollowsTheScriptUntilQuit) {
  AppOptions o;
  o.headless = true;
  o.scriptText = "at 0.25 key enter; at 0.5 quit";
  Application app(nullptr, nullptr, nullptr, o);
  int enters = 0;
  struct Keys : Layer {
    // Points at the test's local counter and has no initial value, so it must be set before a key
    // can arrive.
    int* n;
    void keyEnterClicked() override { ++*n; }
  };
  // The callback builds the first scene and returns true to let the run go on.
  int rc = app.run([&](Director& d) {
    RefPtr<Scene> s = Scene::create();
    RefPtr<Keys> k = new Keys();
    k->n = &enters;
    k->setKeypadEnabled(true);
    s->addChild(k);
    d.runWithScene(s);
    return true;
  });
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(enters, 1);
  EXPECT_NEAR(app.director().getElapsedSeconds(), 0.5, 1e-6);
}

TEST(Application, BadScriptOrScreenshotWithoutDeviceFails) {
  AppOptions o;
  o.headless = true;
  o.scriptText = "at 0.1 dance";
  LogCapture logs;
  // Exit codes differ by cause: 2 for a script that does not parse, 1 for a screenshot that cannot
  // be taken, 0 for a run that ends normally.
  EXPECT_EQ(Application(nullptr, nullptr, nullptr, o).run([](Director&) { return true; }), 2);
  EXPECT_EQ(logs.count("script line 1: unknown command"), 1u);
  o.scriptText = "at 0.1 screenshot /tmp/none.png; at 0.2 quit";
  EXPECT_EQ(Application(nullptr, nullptr, nullptr, o).run([](Director&) { return true; }), 1);
  o.scriptText = "";
  o.maxSeconds = 0.5;
  Application bounded(nullptr, nullptr, nullptr, o);
  EXPECT_EQ(bounded.run([](Director&) { return true; }), 0);
  // Here maxSeconds ends the run, at the same virtual time a quit at 0.5 would.
  EXPECT_NEAR(bounded.director().getElapsedSeconds(), 0.5, 1e-6);
}

// While real time is held (a connection to a real server is open), a headless run's virtual
// clock does not run ahead of real time; released, nothing is held any more.
TEST(Application, HeadlessRunKeepsToRealTimeWhileHeld) {
  AppOptions o;
  o.headless = true;
  o.scriptText = "at 0.4 quit";
  // Held before the run starts, so that the whole 0.4 s of virtual time is paced.
  Director::holdRealTime(true);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Application(nullptr, nullptr, nullptr, o).run([](Director&) { return true; }), 0);
  const double real =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  Director::holdRealTime(false);
  // The bound sits 0.05 s below the scripted 0.4 s to allow for timer slack. There is no upper
  // bound, so a slow machine does not fail the test.
  EXPECT_GE(real, 0.35) << "the virtual clock ran ahead of real time";
  EXPECT_FALSE(Director::isRealTimeHeld());
  Director::holdRealTime(false);  // a release without a hold changes nothing
  EXPECT_FALSE(Director::isRealTimeHeld());
  // Had the extra release been counted below zero, this hold would only bring the count back to
  // zero and not take effect.
  Director::holdRealTime(true);
  EXPECT_TRUE(Director::isRealTimeHeld());
  // The hold is static state, so it has to be released here or it would slow down later headless
  // runs in the same process.
  Director::holdRealTime(false);
}
