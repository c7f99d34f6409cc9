// Automation: timed scripts of input, screenshots and node-tree dumps, and the
// Application runner that gives every program the shared options
//   --headless            offscreen, on the virtual clock (frames of 1/60 s, no pacing)
//   --script FILE         run the commands of FILE
//   --script-text TEXT    run the commands of TEXT
//   --window WxH          window size in pixels (default 960x640)
//   --max-seconds N       stop after N seconds of clock time (0 = no limit)
//
// Script syntax: one command per line (or separated by ';'); '#' starts a comment.
//   at SECONDS key back|menu|enter|left|up|right|down
//   at SECONDS touch down|move|up X Y      design points, origin bottom left
//   at SECONDS tap X Y                     down at SECONDS, up one frame (1/60 s) later
//   at SECONDS screenshot PATH.png         draws the current state and saves it
//   at SECONDS dump PATH                   the node tree as text ("-" = stdout)
//   at SECONDS quit
// SECONDS count from the start of the run; commands run in time order (equal times in
// script order) at the first frame boundary at or after their time.
//
// Dump format: one line per node, indented two spaces per depth:
//   Class tag=T z=Z pos=(x,y) size=(w,h) visible=0|1 box=(x,y,w,h) [extra fields]
// box is the node's rectangle in design space; extra fields: text="..." font="..." for
// labels, picture="..." for sprites, enabled=0|1 for menu items.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Backend.h"
#include "engine/Director.h"

namespace engine {

struct ScriptCommand {
  enum class Kind { Key, TouchDown, TouchMove, TouchUp, Screenshot, Dump, Quit };
  double at = 0;
  Kind kind = Kind::Quit;
  KeyCode key = KeyCode::None;
  Vec2 point;
  std::string path;
  int line = 0;  // in the script text
};

struct Script {
  std::vector<ScriptCommand> commands;  // sorted by time, stable
  bool hasQuit() const;
  // Parses script text. On failure `error` reads "script line N: ..." and nothing is kept.
  static bool parse(const std::string& text, Script& out, std::string& error);
  static bool load(const std::string& path, Script& out, std::string& error);
};

// Runs the commands of a script against a Director as its clock passes their times.
class ScriptRunner {
 public:
  explicit ScriptRunner(Script script) : script_(std::move(script)) {}
  // Runs every command due at the Director's elapsed time. True once quit ran.
  bool poll(Director& d);
  bool done() const { return next_ >= script_.commands.size(); }
  bool quit() const { return quit_; }
  int failures() const { return failures_; }  // screenshots or dumps that could not be written

 private:
  Script script_;
  size_t next_ = 0;
  bool quit_ = false;
  int failures_ = 0;
};

// The node tree below root in the dump format.
std::string dumpTree(const Node* root);

// ---- Application ---------------------------------------------------------------------------

struct AppOptions {
  bool headless = false;
  std::string scriptFile, scriptText;
  int windowWidth = 960, windowHeight = 640;
  double maxSeconds = 0;
};

// Takes the shared options out of args (args[0], the program name, is kept) and leaves
// the rest for the program. False with a message for a bad or incomplete option.
bool parseAppOptions(std::vector<std::string>& args, AppOptions& opts, std::string& error);
const char* appOptionsHelp();

class Application {
 public:
  // Any backend may be nullptr: no device = logic only, no platform = headless,
  // no sound = recorded requests.
  Application(RenderDevice* device, Platform* platform, SoundBackend* sound, AppOptions opts);
  ~Application();
  Director& director() { return *director_; }

  // Loads the script, calls start (which shows the first scene; false aborts), then runs
  // frames until quit, Director::end(), a Quit event or --max-seconds. Returns 0; 1 when a
  // screenshot or dump failed; 2 for a bad script or a failed start.
  int run(const std::function<bool(Director&)>& start);

 private:
  Platform* platform_;
  AppOptions opts_;
  std::unique_ptr<Director> director_;
};

}  // namespace engine
