#include "engine/sdl/SdlRuntime.h"

#include <SDL_image.h>
#include <SDL_mixer.h>
#include <SDL_ttf.h>

#include <cstdarg>
#include <cstdio>

#if DDZ_HAVE_ENGINE_LOG
#include "engine/Log.h"
#endif

namespace engine::sdl {

void logLine(const char* fmt, ...) {
  char line[1024];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(line, sizeof line, fmt, args);
  va_end(args);
#if DDZ_HAVE_ENGINE_LOG
  engine::log("%s", line);
#else
  std::fprintf(stderr, "%s\n", line);
#endif
}

namespace {
int g_users = 0;
}

SdlRuntime::SdlRuntime(Uint32 subsystems) {
  // 1. The first user starts SDL itself and the satellite libraries.
  if (g_users++ == 0) {
    if (SDL_Init(0) != 0) logLine("SDL_Init failed: %s", SDL_GetError());
    if (TTF_Init() != 0) logLine("TTF_Init failed: %s", TTF_GetError());
    int imgWanted = IMG_INIT_PNG | IMG_INIT_JPG;
    if ((IMG_Init(imgWanted) & imgWanted) != imgWanted) {
      logLine("IMG_Init: PNG/JPEG support incomplete: %s", IMG_GetError());
    }
    // WAV needs no decoder library; the others are optional extras.
    Mix_Init(MIX_INIT_OGG | MIX_INIT_MP3);
  }
  // 2. Each user holds its own subsystems (SDL counts them).
  if (subsystems == 0) {
    ok_ = true;
  } else if (SDL_InitSubSystem(subsystems) == 0) {
    subsystems_ = subsystems;
    ok_ = true;
  } else {
    logLine("SDL_InitSubSystem(0x%x) failed: %s", static_cast<unsigned>(subsystems),
            SDL_GetError());
  }
}

SdlRuntime::~SdlRuntime() {
  if (subsystems_ != 0) SDL_QuitSubSystem(subsystems_);
  if (--g_users == 0) {
    Mix_Quit();
    IMG_Quit();
    TTF_Quit();
    SDL_Quit();
  }
}

int SdlRuntime::users() { return g_users; }

}  // namespace engine::sdl
