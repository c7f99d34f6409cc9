// A small software canvas for the content generator: an RGBA picture with anti-aliased shapes
// (signed-distance fills), gradients and text from a system font with Chinese glyphs.
// Coordinates are pixels, origin top left, y down.
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace content {

struct RGBA {
  uint8_t r = 0, g = 0, b = 0, a = 255;
};

RGBA Hex(const std::string& rrggbb, RGBA def = {128, 128, 128, 255});  // "e08a1e"
RGBA Mix(RGBA x, RGBA y, float t);                                     // t = 0 gives x
RGBA Shade(RGBA c, float f);  // f < 1 darker, f > 1 lighter (towards white)
RGBA Grey(RGBA c);            // desaturated, slightly lighter
RGBA WithAlpha(RGBA c, uint8_t a);

struct Pt {
  float x = 0, y = 0;
};

// Signed distances (negative inside).
float SdCircle(Pt p, Pt c, float r);
float SdRoundBox(Pt p, Pt c, float hw, float hh, float r);
float SdSegment(Pt p, Pt a, Pt b, float halfThick);
float SdPolygon(Pt p, const std::vector<Pt>& poly);

// Text from the system font; fonts are opened once per pixel size.
class Fonts {
 public:
  bool open();  // resolves "sans:lang=zh-cn" through fontconfig; false with a log line
  ~Fonts();
  TTF_Font* get(int px, int outline = 0);
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  int index_ = 0;
  std::map<std::pair<int, int>, TTF_Font*> cache_;
};

class Canvas {
 public:
  Canvas(int w, int h);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  int width() const { return w_; }
  int height() const { return h_; }
  SDL_Surface* surface() { return s_; }
  SDL_Surface* release();  // hands the surface to the caller

  void clear(RGBA c);
  void blend(int x, int y, RGBA c, float coverage);
  // Fills where sdf(p) < 0 inside the box [x0, x1) x [y0, y1), anti-aliased over one pixel.
  void fill(float x0, float y0, float x1, float y1, const std::function<float(Pt)>& sdf,
            const std::function<RGBA(Pt)>& colour);
  void fill(float x0, float y0, float x1, float y1, const std::function<float(Pt)>& sdf, RGBA c);

  void rect(float x, float y, float w, float h, RGBA c);
  void roundRect(float x, float y, float w, float h, float r, RGBA c);
  void roundRectV(float x, float y, float w, float h, float r, RGBA top, RGBA bottom);
  void roundFrame(float x, float y, float w, float h, float r, float thick, RGBA c);
  void circle(float cx, float cy, float r, RGBA c);
  void circleV(float cx, float cy, float r, RGBA top, RGBA bottom);
  void ring(float cx, float cy, float r, float thick, RGBA c);
  void line(float x0, float y0, float x1, float y1, float thick, RGBA c);
  void polygon(const std::vector<Pt>& pts, RGBA c);
  void gradientV(RGBA top, RGBA bottom);

  // Text centred at (cx, cy) at px pixels, shrunk to fit maxWidth (0: no limit). An outline
  // of outlinePx in outlineColour is drawn under it when outlinePx > 0.
  void text(Fonts& f, const std::string& utf8, int px, float cx, float cy, RGBA c,
            float maxWidth = 0, int outlinePx = 0, RGBA outlineColour = {0, 0, 0, 200});
  // Text wrapped to maxWidth, lines centred, block centred at (cx, cy).
  void textWrapped(Fonts& f, const std::string& utf8, int px, float cx, float cy, RGBA c,
                   int maxWidth);
  // Copies a surface (any format) over the canvas at (x, y), multiplying by tint.
  void draw(SDL_Surface* src, int x, int y, RGBA tint = {255, 255, 255, 255});

 private:
  int w_, h_;
  SDL_Surface* s_;
};

// Size of a text at px pixels, and the largest px <= want that fits maxWidth.
int TextWidth(Fonts& f, const std::string& utf8, int px);
int FitPx(Fonts& f, const std::string& utf8, int want, float maxWidth);

// UTF-8 code points of a text.
std::vector<std::string> SplitChars(const std::string& utf8);

}  // namespace content
