/*
 * Rasterises shapes and text in software onto a 32-bit RGBA surface. Shape methods hand `fill` a
 * signed distance function, negative inside, and a colour; `fill` turns distance into edge
 * coverage and `blend` composites each pixel. Text follows another path: `Fonts` finds one
 * Chinese-capable font through fontconfig and caches it per size and outline, SDL_ttf renders
 * white glyphs, and `draw` tints and blends them. `Fonts::open` has to succeed before text is
 * drawn, and drawing has to finish before `release` hands the surface over.
 */
#include "tools/content/Canvas.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace content {

// ---- Colours -----------------------------------------------------------------------------

RGBA Hex(const std::string& s, RGBA def) {
  if (s.size() != 6 && s.size() != 8) return def;
  for (char ch : s)
    if (!std::isxdigit(static_cast<unsigned char>(ch))) return def;
  // Six digits get an opaque alpha appended, so FF8000 becomes FF8000FF and both lengths unpack
  // the same way.
  unsigned long v = std::strtoul(s.c_str(), nullptr, 16);
  if (s.size() == 6) v = (v << 8) | 0xFF;
  return RGBA{static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
              static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
}

// Adding 0.5 after the clamp rounds to nearest; the largest value, 255.5, still truncates to 255.
static uint8_t Clamp8(float v) { return static_cast<uint8_t>(std::clamp(v, 0.0f, 255.0f) + 0.5f); }

// `t` is not limited here: 0 gives x, 1 gives y, and values outside that range extrapolate until
// `Clamp8` stops them.
RGBA Mix(RGBA x, RGBA y, float t) {
  return RGBA{Clamp8(x.r + (y.r - x.r) * t), Clamp8(x.g + (y.g - x.g) * t),
              Clamp8(x.b + (y.b - x.b) * t), Clamp8(x.a + (y.a - x.a) * t)};
}

RGBA Shade(RGBA c, float f) {
  if (f <= 1) return RGBA{Clamp8(c.r * f), Clamp8(c.g * f), Clamp8(c.b * f), c.a};
  return Mix(c, RGBA{255, 255, 255, c.a}, std::min(f - 1, 1.0f));
}

RGBA Grey(RGBA c) {
  float l = 0.3f * c.r + 0.59f * c.g + 0.11f * c.b;
  // Halving and lifting the luminance squeezes it into about 70 to 198, so the result has low
  // contrast and never reaches black or white.
  uint8_t g = Clamp8(l * 0.5f + 70);
  return RGBA{g, g, g, c.a};
}

RGBA WithAlpha(RGBA c, uint8_t a) { return RGBA{c.r, c.g, c.b, a}; }

// ---- Distances ---------------------------------------------------------------------------

float SdCircle(Pt p, Pt c, float r) { return std::hypot(p.x - c.x, p.y - c.y) - r; }

// The radius is capped at the smaller half extent, so an oversized one gives a pill or circle.
// Outside the inner box the hypot term measures to the corner; inside it the min term does. With
// hw 10, hh 5, r 2, the centre gives max(-8, -3) - 2 = -5, the distance to the nearest long edge.
float SdRoundBox(Pt p, Pt c, float hw, float hh, float r) {
  r = std::min({r, hw, hh});
  float qx = std::fabs(p.x - c.x) - (hw - r);
  float qy = std::fabs(p.y - c.y) - (hh - r);
  float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
  return std::hypot(ox, oy) + std::min(std::max(qx, qy), 0.0f) - r;
}

float SdSegment(Pt p, Pt a, Pt b, float halfThick) {
  float px = p.x - a.x, py = p.y - a.y, bx = b.x - a.x, by = b.y - a.y;
  float len2 = bx * bx + by * by;
  // Clamping the projection to the segment gives round ends. A zero-length segment uses h = 0 and
  // becomes a dot around `a`.
  float h = len2 > 0 ? std::clamp((px * bx + py * by) / len2, 0.0f, 1.0f) : 0.0f;
  return std::hypot(px - bx * h, py - by * h) - halfThick;
}

float SdPolygon(Pt p, const std::vector<Pt>& v) {
  size_t n = v.size();
  // Fewer than three points enclose nothing; the huge distance makes `fill` skip every pixel.
  if (n < 3) return 1e9f;
  float d = (p.x - v[0].x) * (p.x - v[0].x) + (p.y - v[0].y) * (p.y - v[0].y);
  float s = 1;
  for (size_t i = 0, j = n - 1; i < n; j = i, ++i) {
    float ex = v[j].x - v[i].x, ey = v[j].y - v[i].y;
    float wx = p.x - v[i].x, wy = p.y - v[i].y;
    float h = std::clamp((wx * ex + wy * ey) / (ex * ex + ey * ey), 0.0f, 1.0f);
    float bx = wx - ex * h, by = wy - ey * h;
    // Distances stay squared through the loop, so a single square root at the end is enough.
    d = std::min(d, bx * bx + by * by);
    bool c1 = p.y >= v[i].y, c2 = p.y<v[j].y, c3 = ex * wy> ey * wx;
    // Each edge crossed by a horizontal ray from p flips the sign, so an odd count means inside
    // and the winding direction does not matter. The half-open test (>= at one end, < at the
    // other) keeps a vertex shared by two edges from being counted twice.
    if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) s = -s;
  }
  return s * std::sqrt(d);
}

// ---- Fonts -------------------------------------------------------------------------------

bool Fonts::open() {
  if (!FcInit()) {
    std::fprintf(stderr, "ddz-content: fontconfig failed to initialise\n");
    return false;
  }
  FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>("sans:lang=zh-cn"));
  FcConfigSubstitute(nullptr, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult res = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pat, &res);
  FcPatternDestroy(pat);
  if (!match) {
    std::fprintf(stderr, "ddz-content: no font matches sans:lang=zh-cn\n");
    return false;
  }
  FcChar8* file = nullptr;
  int idx = 0;
  // The string belongs to `match`, so it is copied into `path_` before the pattern is destroyed.
  if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch)
    path_ = reinterpret_cast<char*>(file);
  // A font collection holds several faces in one file; the index picks the matched one.
  if (FcPatternGetInteger(match, FC_INDEX, 0, &idx) == FcResultMatch) index_ = idx;
  FcPatternDestroy(match);
  if (path_.empty()) {
    std::fprintf(stderr, "ddz-content: the matched font has no file\n");
    return false;
  }
  TTF_Font* probe = get(20);
  if (!probe) return false;
  // fontconfig returns its closest match even when no installed font covers the language, so a
  // real glyph is looked up.
  if (!TTF_GlyphIsProvided32(probe, 0x6597)) {  // 斗
    std::fprintf(stderr, "ddz-content: %s has no Chinese glyphs\n", path_.c_str());
    return false;
  }
  return true;
}

Fonts::~Fonts() {
  for (auto& kv : cache_) TTF_CloseFont(kv.second);
}

// Returns a font the cache owns; callers must not close it. The size is clamped before the key is
// built, so requests for 3 and 6 share one entry. The outline is part of the key because SDL_ttf
// stores it as state on the font. A failed open is not cached and is tried again on the next call.
TTF_Font* Fonts::get(int px, int outline) {
  px = std::clamp(px, 6, 400);
  auto key = std::make_pair(px, outline);
  auto it = cache_.find(key);
  if (it != cache_.end()) return it->second;
  TTF_Font* f = TTF_OpenFontIndex(path_.c_str(), px, index_);
  if (!f) {
    std::fprintf(stderr, "ddz-content: cannot open %s: %s\n", path_.c_str(), TTF_GetError());
    return nullptr;
  }
  TTF_SetFontHinting(f, TTF_HINTING_LIGHT);
  if (outline > 0) TTF_SetFontOutline(f, outline);
  cache_[key] = f;
  return f;
}

int TextWidth(Fonts& f, const std::string& utf8, int px) {
  TTF_Font* font = f.get(px);
  int w = 0, h = 0;
  if (!font || utf8.empty() || TTF_SizeUTF8(font, utf8.c_str(), &w, &h) != 0) return 0;
  return w;
}

// Steps down one pixel at a time until the text fits, and stops at 8 even if it is still too wide.
// A `maxWidth` of zero or less means no limit. Each size tried stays in the font cache.
int FitPx(Fonts& f, const std::string& utf8, int want, float maxWidth) {
  int px = want;
  while (maxWidth > 0 && px > 8 && TextWidth(f, utf8, px) > maxWidth) --px;
  return px;
}

std::vector<std::string> SplitChars(const std::string& s) {
  std::vector<std::string> out;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte gives the length of the UTF-8 sequence: 斗 starts with E6, so it takes 3 bytes.
    // A sequence cut off at the end of the string yields a shorter piece, since `substr` stops
    // there.
    size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    out.push_back(s.substr(i, n));
    i += n;
  }
  return out;
}

// ---- Canvas ------------------------------------------------------------------------------

Canvas::Canvas(int w, int h) : w_(w), h_(h) {
  // RGBA32 means bytes in the order R, G, B, A on any endianness, which the direct `p[0]` to
  // `p[3]` accesses rely on.
  s_ = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
  if (s_) SDL_FillRect(s_, nullptr, 0);
}

Canvas::~Canvas() {
  if (s_) SDL_FreeSurface(s_);
}

// Ownership passes to the caller, who must free the surface. The canvas has no pixels afterwards,
// so nothing may be drawn on it.
SDL_Surface* Canvas::release() {
  SDL_Surface* s = s_;
  s_ = nullptr;
  return s;
}

// Overwrites colour and alpha instead of blending, so it can also make the canvas transparent
// again.
void Canvas::clear(RGBA c) {
  for (int y = 0; y < h_; ++y)
    for (int x = 0; x < w_; ++x) {
      uint8_t* p = static_cast<uint8_t*>(s_->pixels) + y * s_->pitch + x * 4;
      p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
    }
}

// Source-over compositing with straight (not premultiplied) alpha; pixels off the canvas are
// ignored, so callers need not clip.
void Canvas::blend(int x, int y, RGBA c, float cov) {
  if (x < 0 || y < 0 || x >= w_ || y >= h_ || cov <= 0) return;
  uint8_t* p = static_cast<uint8_t*>(s_->pixels) + y * s_->pitch + x * 4;
  float sa = c.a / 255.0f * std::min(cov, 1.0f);
  float da = p[3] / 255.0f;
  float oa = sa + da * (1 - sa);
  if (oa <= 0) return;
  // Dividing by the resulting alpha keeps the colour unpremultiplied: half-transparent red over an
  // empty pixel stays full red with alpha 128, not dark red.
  auto ch = [&](uint8_t s, uint8_t d) { return Clamp8((s * sa + d * da * (1 - sa)) / oa); };
  p[0] = ch(c.r, p[0]);
  p[1] = ch(c.g, p[1]);
  p[2] = ch(c.b, p[2]);
  p[3] = Clamp8(oa * 255);
}

void Canvas::fill(float x0, float y0, float x1, float y1, const std::function<float(Pt)>& sdf,
                  const std::function<RGBA(Pt)>& colour) {
  // The box is widened by a pixel for the soft edge and then cut to the canvas. The shape must lie
  // within the box passed in, or it is cropped.
  int ix0 = std::max(0, static_cast<int>(std::floor(x0)) - 1);
  int iy0 = std::max(0, static_cast<int>(std::floor(y0)) - 1);
  int ix1 = std::min(w_, static_cast<int>(std::ceil(x1)) + 1);
  int iy1 = std::min(h_, static_cast<int>(std::ceil(y1)) + 1);
  for (int y = iy0; y < iy1; ++y)
    for (int x = ix0; x < ix1; ++x) {
      Pt p{x + 0.5f, y + 0.5f};
      float d = sdf(p);
      if (d >= 0.5f) continue;
      // Distance is sampled at the pixel centre: -0.5 or less is full coverage, 0 on the edge is
      // half, and 0.5 or more was skipped above.
      blend(x, y, colour(p), std::clamp(0.5f - d, 0.0f, 1.0f));
    }
}

void Canvas::fill(float x0, float y0, float x1, float y1, const std::function<float(Pt)>& sdf,
                  RGBA c) {
  fill(x0, y0, x1, y1, sdf, [c](Pt) { return c; });
}

void Canvas::rect(float x, float y, float w, float h, RGBA c) { roundRect(x, y, w, h, 0, c); }

void Canvas::roundRect(float x, float y, float w, float h, float r, RGBA c) {
  Pt ctr{x + w / 2, y + h / 2};
  fill(
      x, y, x + w, y + h, [=](Pt p) { return SdRoundBox(p, ctr, w / 2, h / 2, r); }, c);
}

void Canvas::roundRectV(float x, float y, float w, float h, float r, RGBA top, RGBA bottom) {
  Pt ctr{x + w / 2, y + h / 2};
  fill(
      x, y, x + w, y + h, [=](Pt p) { return SdRoundBox(p, ctr, w / 2, h / 2, r); },
      [=](Pt p) {
        return Mix(top, bottom, std::clamp((p.y - y) / std::max(h, 1.0f), 0.0f, 1.0f));
      });
}

void Canvas::roundFrame(float x, float y, float w, float h, float r, float thick, RGBA c) {
  Pt ctr{x + w / 2, y + h / 2};
  fill(
      x, y, x + w, y + h,
      [=](Pt p) {
        // The band is centred on a box inset by half the thickness, so the frame stays within x,
        // y, w, h. For w 100 and thick 4 it spans 46 to 50 from the centre.
        return std::fabs(SdRoundBox(p, ctr, w / 2 - thick / 2, h / 2 - thick / 2, r)) - thick / 2;
      },
      c);
}

void Canvas::circle(float cx, float cy, float r, RGBA c) {
  fill(
      cx - r, cy - r, cx + r, cy + r,
      [=](Pt p) {
        return SdCircle(p, {cx, cy}, r);
      },
      c);
}

void Canvas::circleV(float cx, float cy, float r, RGBA top, RGBA bottom) {
  fill(
      cx - r, cy - r, cx + r, cy + r,
      [=](Pt p) {
        return SdCircle(p, {cx, cy}, r);
      },
      [=](Pt p) { return Mix(top, bottom, std::clamp((p.y - cy + r) / (2 * r), 0.0f, 1.0f)); });
}

// Here `r` is the middle of the band, so the ring reaches thick / 2 beyond it, unlike
// `roundFrame`, which stays inside its box.
void Canvas::ring(float cx, float cy, float r, float thick, RGBA c) {
  fill(
      cx - r - thick, cy - r - thick, cx + r + thick, cy + r + thick,
      [=](Pt p) {
        return std::fabs(SdCircle(p, {cx, cy}, r)) - thick / 2;
      },
      c);
}

void Canvas::line(float x0, float y0, float x1, float y1, float thick, RGBA c) {
  float t = thick / 2 + 1;
  fill(
      std::min(x0, x1) - t, std::min(y0, y1) - t, std::max(x0, x1) + t, std::max(y0, y1) + t,
      [=](Pt p) {
        return SdSegment(p, {x0, y0}, {x1, y1}, thick / 2);
      },
      c);
}

void Canvas::polygon(const std::vector<Pt>& pts, RGBA c) {
  if (pts.size() < 3) return;
  float x0 = pts[0].x, x1 = pts[0].x, y0 = pts[0].y, y1 = pts[0].y;
  for (Pt p : pts)
    x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
  fill(
      x0, y0, x1, y1, [&pts](Pt p) { return SdPolygon(p, pts); }, c);
}

void Canvas::gradientV(RGBA top, RGBA bottom) {
  for (int y = 0; y < h_; ++y) {
    // Dividing by h - 1 makes the last row exactly `bottom`; a canvas one pixel high takes `top`.
    RGBA c = Mix(top, bottom, h_ > 1 ? y / float(h_ - 1) : 0);
    for (int x = 0; x < w_; ++x) blend(x, y, c, 1);
  }
}

// Multiplies each source channel by the tint, so white glyphs take the tint's colour and an opaque
// white tint leaves an image unchanged. `src` stays the caller's to free.
void Canvas::draw(SDL_Surface* src, int x, int y, RGBA tint) {
  if (!src) return;
  SDL_Surface* conv = SDL_ConvertSurfaceFormat(src, SDL_PIXELFORMAT_RGBA32, 0);
  if (!conv) return;
  for (int j = 0; j < conv->h; ++j)
    for (int i = 0; i < conv->w; ++i) {
      const uint8_t* p = static_cast<const uint8_t*>(conv->pixels) + j * conv->pitch + i * 4;
      if (p[3] == 0) continue;
      RGBA c{static_cast<uint8_t>(p[0] * tint.r / 255), static_cast<uint8_t>(p[1] * tint.g / 255),
             static_cast<uint8_t>(p[2] * tint.b / 255), static_cast<uint8_t>(p[3] * tint.a / 255)};
      blend(x + i, y + j, c, 1);
    }
  SDL_FreeSurface(conv);
}

void Canvas::text(Fonts& f, const std::string& utf8, int px, float cx, float cy, RGBA c,
                  float maxWidth, int outlinePx, RGBA outlineColour) {
  if (utf8.empty()) return;
  // The outline adds its width on both sides, so that room is taken off before fitting.
  px = FitPx(f, utf8, px, maxWidth > 0 ? maxWidth - 2 * outlinePx : 0);
  TTF_Font* font = f.get(px);
  if (!font) return;
  SDL_Color white{255, 255, 255, 255};
  SDL_Surface* body = TTF_RenderUTF8_Blended(font, utf8.c_str(), white);
  if (!body) return;
  int bx = static_cast<int>(std::lround(cx - body->w / 2.0f));
  int by = static_cast<int>(std::lround(cy - body->h / 2.0f));
  if (outlinePx > 0) {
    TTF_Font* of = f.get(px, outlinePx);
    SDL_Surface* out = of ? TTF_RenderUTF8_Blended(of, utf8.c_str(), white) : nullptr;
    if (out) {
      // The outlined surface is larger by `outlinePx` on each side, hence the shift. It goes down
      // first so that the body covers its middle; if it cannot be rendered, the body is still
      // drawn.
      draw(out, bx - outlinePx, by - outlinePx, outlineColour);
      SDL_FreeSurface(out);
    }
  }
  draw(body, bx, by, c);
  SDL_FreeSurface(body);
}

void Canvas::textWrapped(Fonts& f, const std::string& utf8, int px, float cx, float cy, RGBA c,
                         int maxWidth) {
  // 1. Break into lines at character boundaries (Chinese has no spaces to break at).
  std::vector<std::string> lines(1);
  for (const std::string& ch : SplitChars(utf8)) {
    if (ch == "\n") {
      lines.emplace_back();
      continue;
    }
    // The check for an empty line lets a character wider than `maxWidth` stand on its own line
    // instead of leaving a blank one before it.
    if (!lines.back().empty() && TextWidth(f, lines.back() + ch, px) > maxWidth)
      lines.emplace_back();
    lines.back() += ch;
  }
  // 2. A last line of one character (often a lone punctuation mark) takes one more along.
  if (lines.size() > 1 && SplitChars(lines.back()).size() == 1) {
    std::vector<std::string> prev = SplitChars(lines[lines.size() - 2]);
    // The line above must keep at least two characters, or the lone one would just move up: 5 + 1
    // becomes 4 + 2, while 2 + 1 stays.
    if (prev.size() > 2) {
      lines.back() = prev.back() + lines.back();
      prev.pop_back();
      std::string joined;
      for (const std::string& ch : prev) joined += ch;
      lines[lines.size() - 2] = joined;
    }
  }
  // 3. Draw them centred as a block.
  TTF_Font* font = f.get(px);
  float lh = font ? TTF_FontLineSkip(font) : px * 1.2f;
  // `top` is the centre of the first line, as `text` centres vertically: three lines of 30 around
  // 100 give 100 - 45 + 15 = 70, then 100 and 130. Empty lines draw nothing but keep their height.
  float top = cy - lh * lines.size() / 2 + lh / 2;
  for (size_t i = 0; i < lines.size(); ++i) text(f, lines[i], px, cx, top + lh * i, c);
}

}  // namespace content
