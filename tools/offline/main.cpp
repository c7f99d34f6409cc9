// ddz-offline: one offline game against the two robot seats, in a window or headless.
//
//   ddz-offline [--config FILE] [--headless] [--script FILE | --script-text TEXT]
//               [--window WxH] [--max-seconds N]
//
// The game is played with the mouse or with the keyboard as a TV remote: arrows move the
// focus, Enter chooses, Escape or Backspace is back.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "client/GlobalUtil.h"
#include "engine/Engine.h"
#include "engine/sdl/SdlBackends.h"
#include "hall/ClientServices.h"
#include "shell/DeploymentConfig.h"

namespace {

void printUsage() {
  std::printf(
      "usage: ddz-offline [--config FILE] [options]\n"
      "  --config FILE   deployment settings (default: the user's ddz.conf)\n%s",
      engine::appOptionsHelp());
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  engine::AppOptions opts;
  std::string error;
  if (!engine::parseAppOptions(args, opts, error)) {
    std::fprintf(stderr, "ddz-offline: %s\n", error.c_str());
    printUsage();
    return 2;
  }
  const char* configPath = nullptr;
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--config" && i + 1 < args.size()) {
      configPath = args[++i].c_str();
    } else if (args[i] == "--help" || args[i] == "-h") {
      printUsage();
      return 0;
    } else {
      std::fprintf(stderr, "ddz-offline: unknown argument %s\n", args[i].c_str());
      printUsage();
      return 2;
    }
  }
  InitDeploymentConfig(configPath);
  CClientServices::Install();
  engine::FileUtils::setContentRoot(DDZ_DEFAULT_CONTENT_DIR);

  engine::sdl::BackendOptions backendOptions;
  backendOptions.headless = opts.headless;
  backendOptions.windowTitle = "斗地主";
  backendOptions.width = opts.windowWidth;
  backendOptions.height = opts.windowHeight;
  engine::sdl::Backends backends = engine::sdl::createBackends(backendOptions);
  if (!backends.device) {
    std::fprintf(stderr, "ddz-offline: no render device\n");
    return 2;
  }
  engine::Application app(backends.device.get(), backends.platform.get(), backends.sound.get(),
                          opts);
  return app.run([](engine::Director& director) {
    engine::RefPtr<engine::Scene> scene = engine::Scene::create();
    if (GlobalUtil::CreateMainScene(scene) == nullptr) return false;
    director.runWithScene(scene);
    return true;
  });
}
