// Pictures and sheets for the offscreen scene tests, written with SDL_image.
#pragma once

#include <SDL.h>
#include <SDL_image.h>

#include <fstream>
#include <string>

#include "engine/Types.h"

namespace enginetest {

// A w x h PNG filled by fn(x, y) (top row first).
template <class Fn>
bool writePng(const std::string& path, int w, int h, Fn fn) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
  if (!s) return false;
  for (int y = 0; y < h; ++y) {
    auto* row = static_cast<Uint8*>(s->pixels) + y * s->pitch;
    for (int x = 0; x < w; ++x) {
      engine::Color4B c = fn(x, y);
      row[x * 4] = c.r;
      row[x * 4 + 1] = c.g;
      row[x * 4 + 2] = c.b;
      row[x * 4 + 3] = c.a;
    }
  }
  bool ok = IMG_SavePNG(s, path.c_str()) == 0;
  SDL_FreeSurface(s);
  return ok;
}

// A button sheet: normal (blue) and pressed (yellow) 160 x 60 frames side by side, with
// a white border so their edges show.
inline bool writeButtonSheet(const std::string& dir) {
  bool ok = writePng(dir + "/buttons.png", 320, 60, [](int x, int y) {
    bool border = x % 160 < 4 || x % 160 >= 156 || y < 4 || y >= 56;
    if (border) return engine::Color4B{255, 255, 255, 255};
    return x < 160 ? engine::Color4B{40, 90, 200, 255} : engine::Color4B{240, 200, 40, 255};
  });
  std::ofstream(dir + "/buttons.plist")
      << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist "
         "version=\"1.0\"><dict><key>frames</key><dict>\n"
         "<key>Btn_1.png</key><dict><key>frame</key><string>{{0,0},{160,60}}</string><key>offset</"
         "key>"
         "<string>{0,0}</string><key>rotated</key><false/><key>sourceSize</key><string>{160,60}</"
         "string></dict>\n"
         "<key>Btn_2.png</key><dict><key>frame</key><string>{{160,0},{160,60}}</"
         "string><key>offset</key>"
         "<string>{0,0}</string><key>rotated</key><false/><key>sourceSize</key><string>{160,60}</"
         "string></dict>\n"
         "</dict><key>metadata</key><dict><key>format</key><integer>2</integer>"
         "<key>textureFileName</key><string>buttons.png</string></dict></dict></plist>\n";
  return ok;
}

}  // namespace enginetest
