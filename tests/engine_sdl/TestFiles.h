// Small helpers for the engine_sdl tests: a private temporary folder and picture files.
#pragma once

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/Types.h"

namespace engine::sdl::testing {

// The tests run on SDL's dummy video and audio drivers whatever the desktop offers, so they
// behave the same with or without a display or a sound server.
inline const bool kDummyDrivers = [] {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  return true;
}();

// A fresh folder under the system temp dir, removed at the end of the test.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "engine_sdl_XXXXXX").string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    const char* made = mkdtemp(buf.data());
    EXPECT_NE(made, nullptr);
    path_ = made != nullptr ? made : "";
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// Writes a picture given as rows (top row first) of RGBA colours; PNG, or JPEG when jpeg.
inline bool writePicture(const std::string& path, const std::vector<std::vector<Color4B>>& rows,
                         bool jpeg = false) {
  const int h = static_cast<int>(rows.size());
  const int w = static_cast<int>(rows.at(0).size());
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
  if (s == nullptr) return false;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      Color4B c = rows[static_cast<size_t>(y)][static_cast<size_t>(x)];
      auto* px = static_cast<Uint8*>(s->pixels) + y * s->pitch + x * 4;
      px[0] = c.r;
      px[1] = c.g;
      px[2] = c.b;
      px[3] = c.a;
    }
  }
  bool ok = (jpeg ? IMG_SaveJPG(s, path.c_str(), 95) : IMG_SavePNG(s, path.c_str())) == 0;
  SDL_FreeSurface(s);
  return ok;
}

inline std::string describe(Color4B c) {
  char text[32];
  std::snprintf(text, sizeof text, "(%d,%d,%d,%d)", c.r, c.g, c.b, c.a);
  return text;
}

// True when every channel is within tol of the expected value.
inline bool near(Color4B got, Color4B want, int tol) {
  return std::abs(got.r - want.r) <= tol && std::abs(got.g - want.g) <= tol &&
         std::abs(got.b - want.b) <= tol && std::abs(got.a - want.a) <= tol;
}

}  // namespace engine::sdl::testing
