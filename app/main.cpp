// ddz: the Fight the Landlord client. Shows the logo, checks the version on the web server,
// then the logon screen: offline play against two robot seats, or network play through the
// logon server to the game hall.
//
//   ddz [--config FILE] [--fullscreen] [--headless] [--script FILE | --script-text TEXT]
//       [--window WxH] [--max-seconds N]
//
// Mouse or keyboard as a TV remote: arrows move the focus, Enter chooses, Escape or
// Backspace is back. The content folder is DDZ_CONTENT_DIR when set, else the configuration's
// content_dir, else content/ beside this program, else the build's content folder.
#include <SDL.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "engine/Engine.h"
#include "engine/sdl/SdlBackends.h"
#include "engine/sdl/SdlRenderDevice.h"
#include "hall/AppDelegate.h"
#include "net/ClientSocket.h"
#include "net/engine/EngineSocketPump.h"
#include "shell/DeploymentConfig.h"

namespace {

constexpr const char* kProgram = "ddz";
// A file every content folder holds: the first picture the program shows.
constexpr const char* kContentProbe = "logo_window.png";

void PrintUsage(FILE* out) {
  std::fprintf(out,
               "usage: %s [options]\n"
               "  --help                this text\n"
               "  --config FILE         deployment settings (default: %s)\n"
               "  --fullscreen          fill the screen (windowed runs only)\n"
               "%s"
               "With no display, run it with --headless (and drive it with --script).\n",
               kProgram, DefaultDeploymentConfigPath().c_str(), engine::appOptionsHelp());
}

bool HasContent(const std::filesystem::path& dir) {
  std::error_code ec;
  return !dir.empty() && std::filesystem::is_regular_file(dir / kContentProbe, ec);
}

// The folder beside the running program, or empty.
std::filesystem::path ProgramFolder() {
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : self.parent_path();
}

// The content folder in order of preference; empty when none holds the content.
std::string FindContentFolder() {
  if (const char* env = std::getenv("DDZ_CONTENT_DIR"); env && *env) {
    return HasContent(env) ? std::string(env) : std::string();
  }
  if (const std::string& named = GetDeploymentConfig().szContentDir; !named.empty()) {
    return HasContent(named) ? named : std::string();
  }
  const std::filesystem::path beside = ProgramFolder() / "content";
  if (HasContent(beside)) return beside.string();
  if (HasContent(DDZ_DEFAULT_CONTENT_DIR)) return DDZ_DEFAULT_CONTENT_DIR;
  return {};
}

// Whether a window can be opened at all: a display server, or a video driver named.
bool DisplayAvailable() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
}

void ReportNoDisplay(const char* detail) {
  std::fprintf(stderr,
               "%s: cannot open a window: %s.\n"
               "Run it offscreen instead: %s --headless (with --script FILE or --script-text TEXT\n"
               "to press keys, tap and take screenshots; see --help).\n",
               kProgram, detail, kProgram);
}

}  // namespace

int main(int argc, char** argv) {
  // 1. Options: the engine's shared ones, then the program's own.
  std::vector<std::string> args(argv, argv + argc);
  engine::AppOptions opts;
  std::string error;
  if (!engine::parseAppOptions(args, opts, error)) {
    std::fprintf(stderr, "%s: %s\n", kProgram, error.c_str());
    PrintUsage(stderr);
    return 2;
  }
  std::string configPath;
  bool fullscreen = false;
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--help" || args[i] == "-h") {
      PrintUsage(stdout);
      return 0;
    } else if (args[i] == "--config") {
      if (i + 1 >= args.size()) {
        std::fprintf(stderr, "%s: --config needs a file\n", kProgram);
        return 2;
      }
      configPath = args[++i];
    } else if (args[i] == "--fullscreen") {
      fullscreen = true;
    } else {
      std::fprintf(stderr, "%s: unknown argument %s\n", kProgram, args[i].c_str());
      PrintUsage(stderr);
      return 2;
    }
  }

  // 2. Deployment settings: a named file must exist and be a file; rejected lines are logged
  //    and the rest applies.
  if (!configPath.empty()) {
    std::error_code ec;
    const std::filesystem::file_status st = std::filesystem::status(configPath, ec);
    const char* wrong = nullptr;
    if (!std::filesystem::exists(st))
      wrong = "not found";
    else if (std::filesystem::is_directory(st))
      wrong = "is a directory";
    else if (!std::filesystem::is_regular_file(st))
      wrong = "is not a regular file";
    if (wrong != nullptr) {
      std::fprintf(stderr, "%s: configuration file %s %s\n", kProgram, configPath.c_str(), wrong);
      return 2;
    }
  }
  if (!InitDeploymentConfig(configPath.empty() ? nullptr : configPath.c_str())) {
    std::fprintf(stderr,
                 "%s: some settings of the configuration were rejected (see above); "
                 "they keep their defaults\n",
                 kProgram);
  }

  // 3. The network layer logs through the engine's log and bounds what each connection
  // queues from the start (room connections included).
  RouteNetLogToEngine();
  ClientSocket::SetDefaultSendQueueLimit(GetDeploymentConfig().dwSendQueueLimit);

  // 4. Content.
  const std::string content = FindContentFolder();
  if (content.empty()) {
    std::fprintf(stderr,
                 "%s: no content folder found (DDZ_CONTENT_DIR, content_dir, content/ beside the "
                 "program, or %s)\n",
                 kProgram, DDZ_DEFAULT_CONTENT_DIR);
    return 2;
  }
  engine::FileUtils::setContentRoot(content);

  // 5. The backends: a window, or offscreen when headless.
  if (!opts.headless && !DisplayAvailable()) {
    ReportNoDisplay("no display (neither DISPLAY nor WAYLAND_DISPLAY is set)");
    return 2;
  }
  engine::sdl::BackendOptions backendOptions;
  backendOptions.headless = opts.headless;
  backendOptions.windowTitle = "斗地主";
  backendOptions.width = opts.windowWidth;
  backendOptions.height = opts.windowHeight;
  // Only a script takes screenshots of the window.
  backendOptions.keepWindowFrames = !opts.scriptFile.empty() || !opts.scriptText.empty();
  engine::sdl::Backends backends = engine::sdl::createBackends(backendOptions);
  if (!backends.device) {
    if (!opts.headless) {
      ReportNoDisplay(SDL_GetError());
    } else {
      std::fprintf(stderr, "%s: no offscreen render device: %s\n", kProgram, SDL_GetError());
    }
    return 2;
  }
  if (fullscreen && !opts.headless) {
    if (auto* device = dynamic_cast<engine::sdl::SdlRenderDevice*>(backends.device.get());
        device && device->window()) {
      if (SDL_SetWindowFullscreen(device->window(), SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
        engine::log("fullscreen refused: %s", SDL_GetError());
      }
    }
  }

  // 6. The application delegate starts the logo screen; the main loop runs until the
  //    program ends (the exit box, a script's quit, closing the window).
  engine::Application app(backends.device.get(), backends.platform.get(), backends.sound.get(),
                          opts);
  AppDelegate delegate(app.director());
  return app.run(
      [&delegate](engine::Director&) { return delegate.applicationDidFinishLaunching(); });
}
