/*
 * Turns font names into open SDL_ttf fonts in two cached steps. FontCache::get() first has
 * FontResolver find a file through fontconfig, then looks up or opens that file at the wanted
 * size. Failures are cached in both steps, so a name that found nothing is not searched for again.
 */
#include "engine/sdl/SdlFonts.h"

#include <fontconfig/fontconfig.h>

#include "engine/sdl/SdlRuntime.h"

namespace engine::sdl {

namespace {

constexpr FcChar32 kProbeGlyph = 0x6597;  // a common Chinese character

bool fontconfigReady() {
  // The static runs FcInit() once and keeps its result, even a failure.
  static const bool ready = FcInit() == FcTrue;
  return ready;
}

// Best installed match for family + lang zh-cn. The family is passed as a plain value, not
// parsed as a fontconfig pattern, so a name can't smuggle in other properties.
FontFile matchFamily(const std::string& family) {
  FontFile out;
  FcPattern* pattern = FcPatternCreate();
  if (pattern == nullptr) return out;
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcLangSet* langs = FcLangSetCreate();
  FcLangSetAdd(langs, reinterpret_cast<const FcChar8*>("zh-cn"));
  FcPatternAddLangSet(pattern, FC_LANG, langs);
  // The pattern holds its own copy of the language set, so this one can go.
  FcLangSetDestroy(langs);
  // Both substitutions must come before FcFontMatch(), which expects a completed pattern.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);

  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (match == nullptr) return out;

  FcChar8* file = nullptr;
  if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file != nullptr) {
    // The string belongs to the match, so it is copied before the match is destroyed.
    out.path = reinterpret_cast<const char*>(file);
    int index = 0;
    if (FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch) out.faceIndex = index;
    FcCharSet* chars = nullptr;
    if (FcPatternGetCharSet(match, FC_CHARSET, 0, &chars) == FcResultMatch && chars != nullptr) {
      out.coversCjk = FcCharSetHasChar(chars, kProbeGlyph) == FcTrue;
    }
  }
  FcPatternDestroy(match);
  return out;
}

}  // namespace

const FontFile& FontResolver::resolve(const std::string& fontName) {
  auto it = byName_.find(fontName);
  if (it != byName_.end()) return it->second;

  FontFile found;
  if (fontconfigReady()) {
    found = matchFamily(fontName.empty() ? std::string("sans") : fontName);
    if (!found.coversCjk) {
      FontFile fallback = matchFamily("sans");
      // A font without Chinese glyphs gives way to "sans" if that has them, or if nothing was
      // found at all. When neither has them, the requested font stays.
      if (fallback.coversCjk || found.path.empty()) found = fallback;
    }
    if (found.path.empty()) {
      logLine("no installed font found for \"%s\"", fontName.c_str());
    } else if (!found.coversCjk) {
      logLine("font \"%s\" -> %s has no Chinese glyphs (is fonts-wqy-zenhei installed?)",
              fontName.c_str(), found.path.c_str());
    }
  } else {
    logLine("fontconfig could not be initialised");
  }
  // Map entries don't move and are not erased here, so the returned reference outlives later
  // lookups.
  return byName_.emplace(fontName, std::move(found)).first->second;
}

FontCache::~FontCache() {
  for (auto& entry : fonts_) {
    // Fonts that failed to open are stored as null.
    if (entry.second != nullptr) TTF_CloseFont(entry.second);
  }
}

TTF_Font* FontCache::get(const std::string& fontName, int pixelSize) {
  const FontFile& file = resolver_.resolve(fontName);
  if (file.path.empty()) return nullptr;
  if (pixelSize < 1) pixelSize = 1;
  // The key uses the resolved file, not the name, so two names that lead to the same face share
  // one font per size.
  auto key = std::make_tuple(file.path, file.faceIndex, pixelSize);
  auto it = fonts_.find(key);
  if (it != fonts_.end()) return it->second;
  TTF_Font* font = TTF_OpenFontIndex(file.path.c_str(), pixelSize, file.faceIndex);
  if (font == nullptr) {
    logLine("cannot open font %s (face %d, %d px): %s", file.path.c_str(), file.faceIndex,
            pixelSize, TTF_GetError());
  }
  fonts_.emplace(key, font);  // a failure is remembered too, so it is logged once
  return font;
}

}  // namespace engine::sdl
