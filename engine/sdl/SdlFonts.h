// Internal to engine_sdl: system fonts. Any font name resolves through fontconfig to an
// installed font with Chinese glyphs; opened fonts are cached by (file, face, pixel size).
#pragma once

#include <SDL_ttf.h>

#include <map>
#include <string>
#include <tuple>

namespace engine::sdl {

struct FontFile {
  std::string path;   // empty when nothing could be resolved
  int faceIndex = 0;  // face inside a collection (.ttc)
  bool coversCjk = false;
};

// Resolves fontName (any family name, e.g. "TrebuchetMS") to an installed font file.
// The match asks for the family with lang zh-cn; when that font lacks U+6597 the match for
// "sans" with lang zh-cn is used instead. Results are remembered per name.
class FontResolver {
 public:
  const FontFile& resolve(const std::string& fontName);

 private:
  std::map<std::string, FontFile> byName_;
};

// Opened TTF fonts. Must be destroyed while SDL_ttf is still running.
class FontCache {
 public:
  FontCache() = default;
  ~FontCache();
  FontCache(const FontCache&) = delete;
  FontCache& operator=(const FontCache&) = delete;

  // The font for fontName at pixelSize (>= 1), or nullptr (logged once) when none opens.
  TTF_Font* get(const std::string& fontName, int pixelSize);
  FontResolver& resolver() { return resolver_; }

 private:
  FontResolver resolver_;
  std::map<std::tuple<std::string, int, int>, TTF_Font*> fonts_;  // (file, face, size)
};

}  // namespace engine::sdl
