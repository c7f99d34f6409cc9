// Internal to engine_sdl: library start-up shared by every backend object, and the log.
// SDL, SDL_ttf, SDL_image and SDL_mixer are started by the first user and shut down when the
// last user goes away; each user also holds the SDL subsystems it needs.
#pragma once

#include <SDL.h>

#include <memory>

namespace engine::sdl {

// printf-style diagnostic line on stderr.
void logLine(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// One user of the SDL libraries. Holding it keeps SDL and its satellite libraries started,
// plus the given subsystems (SDL_INIT_VIDEO, SDL_INIT_AUDIO, ...). ok() is false when the
// subsystems could not be started (the libraries themselves are still started).
class SdlRuntime {
 public:
  explicit SdlRuntime(Uint32 subsystems);
  ~SdlRuntime();
  SdlRuntime(const SdlRuntime&) = delete;
  SdlRuntime& operator=(const SdlRuntime&) = delete;

  bool ok() const { return ok_; }

  // Number of live SdlRuntime objects (for tests: 0 means everything was shut down).
  static int users();

 private:
  Uint32 subsystems_ = 0;
  bool ok_ = false;
};

using SdlRuntimePtr = std::shared_ptr<SdlRuntime>;

}  // namespace engine::sdl
