/*
 * Drives the application, by hand-timed scripts as well as by real input. Text is parsed into
 * commands sorted by time, and ScriptRunner::poll feeds those that are due to the Director.
 * Application::run ties this together: it loads the script, starts the first scene and then polls
 * before it steps each frame. Headless runs advance by a fixed step, while windowed runs measure
 * time through the platform. The command-line parser fills the options that run reads.
 */
#include "engine/Automation.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "engine/Content.h"
#include "engine/Log.h"

namespace engine {
namespace {

// Accepts a number only if it uses up the whole string, so "12x" fails, and so do infinities, NaN
// and overflowing input such as "1e999". out may be written even when the result is false.
bool toNumber(const std::string& s, double& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  out = std::strtod(s.c_str(), &end);
  return *end == '\0' && std::isfinite(out);
}

// Values closer to zero than 0.0005 print as 0, which keeps rounding noise and "-0" out of dumps
// that are to be compared.
std::string fmt(float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", std::fabs(v) < 5e-4f ? 0.0f : v);
  return buf;
}

// Writes one line for the node, indented by two spaces per level, then its children in order.
void dumpNode(const Node* n, int depth, const Affine& parent, std::string& out) {
  // Combines the transforms on the way down, so m maps the node's own coordinates to those outside
  // the root.
  Affine m = parent * n->nodeToParentTransform();
  Size s = n->getContentSize();
  // Opposite corners of the content. A mirrored node can swap them, hence the min and fabs below:
  // (10,5) and (-10,25) give the box (-10,5,20,20).
  Vec2 a = m.apply({0, 0}), b = m.apply({s.width, s.height});
  Vec2 pos = n->getPosition();
  out.append(depth * 2, ' ');
  out += n->className() + " tag=" + std::to_string(n->getTag()) +
         " z=" + std::to_string(n->getZOrder()) + " pos=(" + fmt(pos.x) + "," + fmt(pos.y) +
         ") size=(" + fmt(s.width) + "," + fmt(s.height) +
         ") visible=" + (n->isVisible() ? "1" : "0") + " box=(" + fmt(std::min(a.x, b.x)) + "," +
         fmt(std::min(a.y, b.y)) + "," + fmt(std::fabs(b.x - a.x)) + "," +
         fmt(std::fabs(b.y - a.y)) + ")";
  std::string extra = n->describe();
  if (!extra.empty()) out += " " + extra;
  out += "\n";
  for (const auto& c : n->getChildren()) dumpNode(c, depth + 1, m, out);
}

// A headless run's frames while real time is held: the virtual clock, counted from when the
// hold began, waits for real time to catch up (never more than a frame at a time).
struct RealTimePace {
  // False while no hold is in force; the next held frame then takes a new starting point.
  bool active = false;
  double virtualStart = 0;
  std::chrono::steady_clock::time_point realStart;
};

void PaceToRealTime(double elapsed, RealTimePace& pace) {
  if (!Director::isRealTimeHeld()) {
    pace.active = false;
    return;
  }
  const auto now = std::chrono::steady_clock::now();
  // The first held frame just records both clocks. Without this the time before the hold would
  // count as a lead.
  if (!pace.active) {
    pace = RealTimePace{true, elapsed, now};
    return;
  }
  const double real = std::chrono::duration<double>(now - pace.realStart).count();
  // If 0.50 virtual and 0.49 real seconds have passed, the lead is 0.01 s and the thread sleeps
  // that long, limited to one frame. When real time is in front the value is negative and there is
  // no sleep.
  const double ahead = std::min(elapsed - pace.virtualStart - real, Director::kFrameSeconds);
  if (ahead > 0) std::this_thread::sleep_for(std::chrono::duration<double>(ahead));
}
}  // namespace

// ---- Scripts --------------------------------------------------------------------------------

bool Script::hasQuit() const {
  return std::any_of(commands.begin(), commands.end(),
                     [](const ScriptCommand& c) { return c.kind == ScriptCommand::Kind::Quit; });
}

// Reads commands separated by line ends or ';'. They are collected in a local list, so out stays
// unchanged when an error ends the parse. The text "at 1 tap 10 20; at 2 quit" yields three
// commands: down, up and quit.
bool Script::parse(const std::string& text, Script& out, std::string& error) {
  std::vector<ScriptCommand> cmds;
  std::istringstream in(text);
  std::string physical;
  int lineNo = 0;
  while (std::getline(in, physical)) {
    ++lineNo;
    size_t hash = physical.find('#');
    // A comment runs to the end of the line, past any ';' in it.
    if (hash != std::string::npos) physical.resize(hash);
    std::stringstream parts(physical);
    std::string piece;
    while (std::getline(parts, piece, ';')) {
      std::istringstream ws(piece);
      std::vector<std::string> w;
      for (std::string t; ws >> t;) w.push_back(t);
      if (w.empty()) continue;
      // Returns false so that a caller can record the message and leave in one statement.
      auto bad = [&](const std::string& what) {
        error = "script line " + std::to_string(lineNo) + ": " + what + " (in \"" + piece + "\")";
        return false;
      };
      ScriptCommand c;
      c.line = lineNo;
      if (w[0] != "at" || w.size() < 3) return bad("expected \"at SECONDS COMMAND ...\"");
      if (!toNumber(w[1], c.at) || c.at < 0) return bad("bad time \"" + w[1] + "\"");
      const std::string& verb = w[2];
      // Reads X and Y from word i on. The exact word count also rejects anything left over after
      // Y.
      auto point = [&](size_t i) {
        double x = 0, y = 0;
        if (w.size() != i + 2 || !toNumber(w[i], x) || !toNumber(w[i + 1], y)) return false;
        c.point = Vec2(static_cast<float>(x), static_cast<float>(y));
        return true;
      };
      if (verb == "key") {
        if (w.size() != 4) return bad("key needs one of back, menu, enter, left, up, right, down");
        c.kind = ScriptCommand::Kind::Key;
        c.key = keyFromName(w[3]);
        if (c.key == KeyCode::None) return bad("unknown key \"" + w[3] + "\"");
        cmds.push_back(c);
      } else if (verb == "touch") {
        if (w.size() < 4) return bad("touch needs down, move or up and X Y");
        if (w[3] == "down")
          c.kind = ScriptCommand::Kind::TouchDown;
        else if (w[3] == "move")
          c.kind = ScriptCommand::Kind::TouchMove;
        else if (w[3] == "up")
          c.kind = ScriptCommand::Kind::TouchUp;
        else
          return bad("touch needs down, move or up, not \"" + w[3] + "\"");
        if (!point(4)) return bad("touch needs two numbers X Y");
        cmds.push_back(c);
      } else if (verb == "tap") {
        if (!point(3)) return bad("tap needs two numbers X Y");
        c.kind = ScriptCommand::Kind::TouchDown;
        cmds.push_back(c);
        c.kind = ScriptCommand::Kind::TouchUp;
        // The release comes one frame after the press, so the two are not due at the same moment.
        c.at += Director::kFrameSeconds;
        cmds.push_back(c);
      } else if (verb == "screenshot" || verb == "dump") {
        if (w.size() != 4) return bad(verb + " needs one path (without spaces)");
        c.kind = verb == "dump" ? ScriptCommand::Kind::Dump : ScriptCommand::Kind::Screenshot;
        c.path = w[3];
        cmds.push_back(c);
      } else if (verb == "quit") {
        if (w.size() != 3) return bad("quit takes no arguments");
        c.kind = ScriptCommand::Kind::Quit;
        cmds.push_back(c);
      } else {
        return bad("unknown command \"" + verb + "\"");
      }
    }
  }
  // Commands may be written in any order of time. The sort is stable, so those with equal times
  // run in the order they were written.
  std::stable_sort(cmds.begin(), cmds.end(),
                   [](const ScriptCommand& a, const ScriptCommand& b) { return a.at < b.at; });
  out.commands = std::move(cmds);
  return true;
}

bool Script::load(const std::string& path, Script& out, std::string& error) {
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    error = "script " + path + ": cannot read";
    return false;
  }
  std::ostringstream ss;
  ss << f.rdbuf();
  if (!parse(ss.str(), out, error)) {
    // parse knows the line but not the source, so the path is put in front here.
    error = path + ": " + error;
    return false;
  }
  return true;
}

// Runs the commands that are due, possibly several in one call, and returns true once quit is
// reached. Commands after quit are not run.
bool ScriptRunner::poll(Director& d) {
  // The small margin keeps a command from slipping a frame when the summed time falls just short
  // of its mark.
  const double now = d.getElapsedSeconds() + 1e-6;
  while (!quit_ && next_ < script_.commands.size() && script_.commands[next_].at <= now) {
    const ScriptCommand& c = script_.commands[next_++];
    switch (c.kind) {
      case ScriptCommand::Kind::Key:
        d.injectKey(c.key);
        break;
      case ScriptCommand::Kind::TouchDown:
        d.injectTouchBegan(c.point);
        break;
      case ScriptCommand::Kind::TouchMove:
        d.injectTouchMoved(c.point);
        break;
      case ScriptCommand::Kind::TouchUp:
        d.injectTouchEnded(c.point);
        break;
      case ScriptCommand::Kind::Screenshot:
        // Headless runs have drawing on every frame switched off, so the picture is drawn now,
        // before it is saved.
        d.drawScene();
        if (!d.saveFrame(c.path)) {
          log("script line %d: screenshot %s failed", c.line, c.path.c_str());
          ++failures_;
        }
        break;
      case ScriptCommand::Kind::Dump: {
        // Without a running scene the dump is empty, but it still counts as done.
        std::string text = d.getRunningScene() ? dumpTree(d.getRunningScene()) : std::string();
        if (c.path == "-") {
          std::fwrite(text.data(), 1, text.size(), stdout);
          // Flushed at once so that a program reading the output gets the dump while the run goes
          // on.
          std::fflush(stdout);
          break;
        }
        std::ofstream f(c.path, std::ios::binary | std::ios::trunc);
        f << text;
        // Checked after writing, which also catches a file that could not be opened.
        if (!f) {
          log("script line %d: dump %s failed", c.line, c.path.c_str());
          ++failures_;
        }
        break;
      }
      case ScriptCommand::Kind::Quit:
        quit_ = true;
        break;
    }
  }
  return quit_;
}

std::string dumpTree(const Node* root) {
  std::string out;
  if (root) dumpNode(root, 0, Affine{}, out);
  return out;
}

// ---- Command line ---------------------------------------------------------------------------

const char* appOptionsHelp() {
  return "  --headless            run offscreen on the virtual clock\n"
         "  --script FILE         run the automation commands of FILE\n"
         "  --script-text TEXT    run the automation commands of TEXT (';' separates them)\n"
         "  --window WxH          window size in pixels (default 960x640)\n"
         "  --max-seconds N       stop after N seconds (0 = no limit)\n";
}

// Takes the known options out of args and leaves the program name and everything unknown in their
// order for the caller. On an error args is untouched, but opts may already hold earlier options.
bool parseAppOptions(std::vector<std::string>& args, AppOptions& opts, std::string& error) {
  std::vector<std::string> rest;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string a = args[i];
    if (i == 0 || a.rfind("--", 0) != 0) {
      rest.push_back(a);
      continue;
    }
    std::string name = a, value;
    bool inlineValue = false;
    size_t eq = a.find('=');
    // Both "--window=800x600" and "--window 800x600" are accepted.
    if (eq != std::string::npos) {
      name = a.substr(0, eq);
      value = a.substr(eq + 1);
      inlineValue = true;
    }
    // Uses the text after '=' if there was one. Otherwise it takes the next argument and moves i
    // forward, so the loop does not see that argument again.
    auto takeValue = [&]() {
      if (inlineValue) return true;
      if (i + 1 >= args.size()) {
        error = name + " needs a value";
        return false;
      }
      value = args[++i];
      return true;
    };
    if (name == "--headless") {
      if (inlineValue) {
        error = "--headless takes no value";
        return false;
      }
      opts.headless = true;
    } else if (name == "--script") {
      if (!takeValue()) return false;
      opts.scriptFile = value;
    } else if (name == "--script-text") {
      if (!takeValue()) return false;
      opts.scriptText = value;
    } else if (name == "--window") {
      if (!takeValue()) return false;
      int w = 0, h = 0;
      char x = 0, tail = 0;
      // The fourth conversion detects trailing text: "800x600" fills three fields and passes,
      // "800x600px" fills four and is refused.
      if (std::sscanf(value.c_str(), "%d%c%d%c", &w, &x, &h, &tail) != 3 ||
          (x != 'x' && x != 'X') || w < 1 || h < 1 || w > 16384 || h > 16384) {
        error = "--window needs WIDTHxHEIGHT, got \"" + value + "\"";
        return false;
      }
      opts.windowWidth = w;
      opts.windowHeight = h;
    } else if (name == "--max-seconds") {
      if (!takeValue()) return false;
      double s = 0;
      if (!toNumber(value, s) || s < 0) {
        error = "--max-seconds needs a number >= 0, got \"" + value + "\"";
        return false;
      }
      opts.maxSeconds = s;
    } else {
      rest.push_back(a);
    }
  }
  if (!opts.scriptFile.empty() && !opts.scriptText.empty()) {
    error = "use --script or --script-text, not both";
    return false;
  }
  args = std::move(rest);
  return true;
}

// ---- Application ----------------------------------------------------------------------------

Application::Application(RenderDevice* device, Platform* platform, SoundBackend* sound,
                         AppOptions opts)
    : platform_(platform), opts_(std::move(opts)), director_(new Director(device, sound)) {}

Application::~Application() = default;

// Returns 2 if the script or the first scene fails to load, 1 if a screenshot or dump failed
// during the run, and 0 otherwise.
int Application::run(const std::function<bool(Director&)>& start) {
  // Step 1. The script.
  Script script;
  std::string error;
  if (!opts_.scriptFile.empty() && !Script::load(opts_.scriptFile, script, error)) {
    log("%s", error.c_str());
    return 2;
  }
  if (!opts_.scriptText.empty() && !Script::parse(opts_.scriptText, script, error)) {
    log("--script-text: %s", error.c_str());
    return 2;
  }
  ScriptRunner runner(std::move(script));
  Director& d = *director_;
  // Without a platform there are no events and no clock to read, so the run is headless whatever
  // the options say.
  bool headless = opts_.headless || !platform_;
  if (headless) d.setDrawEveryFrame(false);
  // Step 2. The first scene.
  if (start && !start(d)) return 2;
  // Step 3. Frames until something ends the run.
  const float frame = static_cast<float>(Director::kFrameSeconds);
  // Read after start has returned, so the time spent building the first scene does not enter the
  // first frame.
  double last = platform_ ? platform_->nowSeconds() : 0;
  RealTimePace paced;
  while (!d.isEnding()) {
    // Polling before the step lets a command at time 0 act before the first frame advances.
    if (runner.poll(d)) break;
    if (opts_.maxSeconds > 0 && d.getElapsedSeconds() + 1e-9 >= opts_.maxSeconds) break;
    if (headless) {
      PaceToRealTime(d.getElapsedSeconds(), paced);
      // The step is the same however long the frame took to compute, so script times refer to the
      // virtual clock.
      d.stepFrame(frame);
      continue;
    }
    InputEvent ev;
    while (platform_->pollEvent(ev)) d.handleEvent(ev);
    // An event may have ended the run; no further frame is stepped then.
    if (d.isEnding()) break;
    double now = platform_->nowSeconds();
    // A stall of 2 s counts as 0.1 s, and a clock that jumps back counts as 0.
    double dt = std::clamp(now - last, 0.0, 0.1);  // a stall is not replayed
    last = now;
    d.stepFrame(static_cast<float>(dt));
    // The rest of the frame is slept away. A frame that took longer than its share goes straight
    // on to the next.
    double spent = platform_->nowSeconds() - now;
    if (spent < Director::kFrameSeconds) platform_->sleepSeconds(Director::kFrameSeconds - spent);
  }
  return runner.failures() ? 1 : 0;
}

}  // namespace engine
