/*
 * Draws the pictures of a card game from code alone, one image per art entry, plus the sheet of
 * playing cards. DrawArt takes the entry's art name to DrawStyle, a chain of comparisons that
 * either paints a short style in place or hands over to a helper such as Button, Panel or Burst.
 * The helpers read colours, texts and sizes from the entry's properties, with defaults for many of
 * them, and place shapes mainly as fractions of the canvas size. Frames of an animation are
 * separate entries, told apart by index (from 1) and of. Nothing is remembered between calls, so a
 * frame depends only on its entry, the canvas and the fonts. Later shapes cover earlier ones, so
 * the order of drawing calls is part of each picture.
 */
#include "tools/content/Art.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace content {

namespace {

// Angles here are in radians with y pointing down, so a growing angle turns clockwise on the
// canvas and -kPi / 2 points straight up.
constexpr float kPi = 3.14159265f;

const RGBA kWhite{255, 255, 255, 255};
const RGBA kInk{30, 24, 20, 255};
// Translucent on purpose: an alpha of 110 out of 255 lets the background show through the drop
// shadows.
const RGBA kShadow{0, 0, 0, 110};
const RGBA kGold{224, 176, 64, 255};
const RGBA kRed{200, 30, 30, 255};
const RGBA kBlack{25, 25, 30, 255};
const RGBA kSkin{255, 214, 176, 255};

// Deterministic per-pixel noise in [0, 1).
float Noise(int x, int y, uint32_t seed) {
  // The unsigned casts make the multiplications wrap around, which is well defined, where signed
  // int overflow would not be. The same x, y and seed give the same value again, so a picture that
  // uses noise comes out alike on each run.
  uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u +
               seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  // Keeps 16 bits and divides by 65536, so the largest result is 65535 / 65536 and 1 is never
  // reached.
  return ((h ^ (h >> 16)) & 0xFFFF) / 65536.0f;
}

// Frame progress of an animation entry: 0 for the first frame, 1 for the last.
float Progress(const Entry& e) {
  int of = e.getInt("of", 1);
  // Single pictures and entries without a frame index count as the start; the test also keeps the
  // division below from dividing by zero.
  if (of <= 1 || e.index < 1) return 0;
  // With of = 5, index 1 gives 0, index 3 gives 0.5 and index 5 gives 1. An index above of would
  // give more than 1.
  return (e.index - 1) / float(of - 1);
}

// ---- Shared pieces ------------------------------------------------------------------------

// A suit symbol centred at (cx, cy), s pixels tall. suit: 0 diamond, 1 club, 2 heart, 3 spade.
void Suit(Canvas& c, int suit, float cx, float cy, float s, RGBA col) {
  // Maps unit coordinates, where the symbol spans about -0.5 to 0.5 with y down, to canvas pixels.
  // With cx = 100 and s = 40, P(-0.5, 0) lies at x = 80.
  auto P = [&](float x, float y) { return Pt{cx + x * s, cy + y * s}; };
  // Half the side of the area to fill: 0.6 of the height leaves a margin round shapes that reach
  // 0.5, so their edges are not cut off.
  float box = s * 0.6f;
  // Each case builds a distance function that is negative inside the symbol. The lambdas copy
  // their points, because the locals of a case are gone by the time fill runs after the switch.
  std::function<float(Pt)> sdf;
  switch (suit) {
    case 0: {
      std::vector<Pt> v{P(0, -0.5f), P(0.38f, 0), P(0, 0.5f), P(-0.38f, 0)};
      sdf = [v](Pt p) { return SdPolygon(p, v); };
      break;
    }
    // Heart: two circles for the lobes and a triangle pointing down. Taking the smallest of the
    // distances joins the shapes into one outline.
    case 2: {
      std::vector<Pt> tri{P(-0.485f, -0.14f), P(0.485f, -0.14f), P(0, 0.46f)};
      Pt a = P(-0.235f, -0.2f), b = P(0.235f, -0.2f);
      float r = 0.255f * s;
      sdf = [=](Pt p) {
        return std::min({SdCircle(p, a, r), SdCircle(p, b, r), SdPolygon(p, tri)});
      };
      break;
    }
    // Spade: the heart's construction upside down, with a narrow triangle added as the stem.
    case 3: {
      std::vector<Pt> tri{P(-0.46f, 0.1f), P(0.46f, 0.1f), P(0, -0.48f)};
      std::vector<Pt> stem{P(0, 0.05f), P(0.17f, 0.5f), P(-0.17f, 0.5f)};
      Pt a = P(-0.225f, 0.14f), b = P(0.225f, 0.14f);
      float r = 0.24f * s;
      sdf = [=](Pt p) {
        return std::min(
            {SdCircle(p, a, r), SdCircle(p, b, r), SdPolygon(p, tri), SdPolygon(p, stem)});
      };
      break;
    }
    // Club, and also the result for a number outside 0 to 3. The small fourth circle closes the
    // gap between the three leaves.
    default: {
      Pt t = P(0, -0.24f), l = P(-0.24f, 0.08f), rr = P(0.24f, 0.08f), m = P(0, 0.02f);
      float r = 0.22f * s;
      std::vector<Pt> stem{P(0, 0.0f), P(0.17f, 0.5f), P(-0.17f, 0.5f)};
      sdf = [=](Pt p) {
        return std::min({SdCircle(p, t, r), SdCircle(p, l, r), SdCircle(p, rr, r),
                         SdCircle(p, m, r * 0.6f), SdPolygon(p, stem)});
      };
      break;
    }
  }
  c.fill(cx - box, cy - box, cx + box, cy + box, sdf, col);
}

// Builds a polygon of points * 2 corners that alternate between the radius r and 0.45 r. With 5
// points the corners are 36 degrees apart. At rot = 0 the first tip points straight up; rot is in
// radians and turns the star clockwise.
void Star(Canvas& c, float cx, float cy, float r, RGBA col, float rot = 0, int points = 5) {
  std::vector<Pt> v;
  for (int i = 0; i < points * 2; ++i) {
    float a = rot - kPi / 2 + i * kPi / points;
    float rr = (i % 2 == 0) ? r : r * 0.45f;
    v.push_back({cx + std::cos(a) * rr, cy + std::sin(a) * rr});
  }
  c.polygon(v, col);
}

// A small card back (used by animations and the wheel's cards).
void CardBack(Canvas& c, Fonts& f, float x, float y, float w, float h,
              RGBA base = {40, 80, 170, 255}, const std::string& mark = "") {
  // Corner radius and margin scale with the width but never drop below 2 pixels, so small cards in
  // the animations still show a rim.
  float r = std::max(2.0f, w * 0.08f);
  c.roundRect(x, y, w, h, r, kWhite);
  c.roundFrame(x, y, w, h, r, 1, RGBA{120, 120, 130, 255});
  float m = std::max(2.0f, w * 0.07f);
  c.roundRectV(x + m, y + m, w - 2 * m, h - 2 * m, r * 0.6f, Shade(base, 1.15f), Shade(base, 0.8f));
  // Lattice of diagonal lines, clipped to the inner box.
  float ix = x + m, iy = y + m, iw = w - 2 * m, ih = h - 2 * m;
  // Spacing of the lattice, measured along x + y and x - y: a seventh of the card's width, but at
  // least 4 pixels so that the lines don't merge on small cards.
  float step = std::max(4.0f, w / 7);
  RGBA lineCol = WithAlpha(Shade(base, 1.6f), 150);
  Pt ctr{ix + iw / 2, iy + ih / 2};
  c.fill(
      ix, iy, ix + iw, iy + ih,
      [=](Pt p) {
        // Distance to the inner box shrunk by one pixel; it is used below to cut the lattice off
        // at the box's edge.
        float inside = SdRoundBox(p, ctr, iw / 2 - 1, ih / 2 - 1, r * 0.5f);
        // u and v locate the pixel between two neighbouring lines of each diagonal direction, as a
        // value from -step / 2 to step / 2. The lines themselves lie at those two ends.
        float u = std::fmod(std::fabs(p.x - ix + p.y - iy), step) - step / 2;
        // Adding 1000 whole steps does not move the pattern, since fmod removes them again.
        float v = std::fmod(std::fabs(p.x - ix - (p.y - iy) + 1000 * step), step) - step / 2;
        // Distance to the nearest line of either direction, less 0.6 for the line's thickness.
        // With step = 6 and x + y = 12.5, u is -2.5, the distance 0.5 and the result -0.1, so the
        // pixel is on a line; at 13 it is 0.4 and the pixel is off that line.
        float d =
            std::min(std::fabs(std::fabs(u) - step / 2), std::fabs(std::fabs(v) - step / 2)) - 0.6f;
        // The larger of two distances is the overlap of the shapes, so only parts of lines inside
        // the box are painted.
        return std::max(inside, d);
      },
      lineCol);
  c.roundFrame(ix + 2, iy + 2, iw - 4, ih - 4, r * 0.4f, 1, WithAlpha(kWhite, 160));
  if (!mark.empty())
    c.text(f, mark, int(w * 0.45f), x + w / 2, y + h / 2, kWhite, w * 0.8f, 2, RGBA{0, 0, 0, 160});
}

// A card face with rank and suit (animations only; the real sheets use DrawCardSheet).
void MiniFace(Canvas& c, Fonts& f, float x, float y, float w, float h, int suit,
              const std::string& rank) {
  float r = std::max(2.0f, w * 0.08f);
  c.roundRect(x, y, w, h, r, kWhite);
  c.roundFrame(x, y, w, h, r, 1, RGBA{120, 120, 130, 255});
  // Even suit numbers are the red ones, diamond and heart, following the numbering of Suit.
  RGBA col = (suit == 0 || suit == 2) ? kRed : kBlack;
  c.text(f, rank, int(h * 0.26f), x + w * 0.24f, y + h * 0.17f, col, w * 0.42f);
  Suit(c, suit, x + w * 0.58f, y + h * 0.6f, h * 0.42f, col);
}

// Draws shadow, body, border, gloss and label, in that order, so that the gloss does not lighten
// the text. The state property selects the look: "pressed" and "disabled" have their own colours,
// and other values get the normal ones.
void Button(Canvas& c, Fonts& f, const Entry& e) {
  const float w = c.width(), h = c.height();
  const std::string state = e.get("state", "normal");
  const bool round = e.get("shape") == "round";
  RGBA base = Hex(e.get("color"), RGBA{224, 138, 30, 255});
  const std::string label = e.get("text");
  float dx = 0, dy = 0;
  float bw = w - 3, bh = h - 4;  // room for the drop shadow
  RGBA top = Shade(base, 1.3f), bottom = Shade(base, 0.85f), border = Shade(base, 0.55f);
  RGBA ink = kWhite;
  if (state == "pressed") {
    // The pressed body moves into the room kept for the shadow. It then ends at w - 2 and h - 1,
    // so it still fits the canvas; a larger shift needs a larger margin in bw and bh.
    dx = 1, dy = 3;
    top = Shade(base, 0.78f), bottom = Shade(base, 0.6f), border = Shade(base, 0.4f);
    ink = RGBA{235, 235, 235, 255};
  } else if (state == "disabled") {
    top = Grey(Shade(base, 1.2f)), bottom = Grey(base), border = Grey(Shade(base, 0.6f));
    ink = RGBA{200, 200, 200, 255};
  }
  // A round button takes half the shorter side as its radius, which gives a circle when bw equals
  // bh. Otherwise the corners grow with the height up to 14 pixels.
  float rr = round ? std::min(bw, bh) / 2 : std::min(bh * 0.3f, 14.0f);
  if (state != "pressed") c.roundRect(2, 4, bw, bh, rr, kShadow);
  c.roundRectV(dx, dy, bw, bh, rr, top, bottom);
  c.roundFrame(dx, dy, bw, bh, rr, 2, border);
  if (state != "pressed")  // glossy top half
    c.roundRect(dx + 3, dy + 3, bw - 6, bh * 0.42f, rr * 0.8f, RGBA{255, 255, 255, 45});
  // The px property sets the text size; without it the size is half the body's height. The label
  // also gets a width limit of bw - 8 below.
  int px = e.getInt("px", int(bh * 0.5f));
  RGBA outline = state == "disabled" ? RGBA{90, 90, 90, 200} : WithAlpha(Shade(base, 0.35f), 220);
  c.text(f, label, px, dx + bw / 2, dy + bh / 2, ink, bw - 8, 2, outline);
}

// Draws a framed box with an optional title plate and optional lines of text. The body ends 4
// pixels before the right edge and 6 before the bottom, which leaves the shadow visible there;
// texts are therefore centred on (w - 4) / 2 and not on w / 2.
void Panel(Canvas& c, Fonts& f, const Entry& e) {
  const float w = c.width(), h = c.height();
  RGBA fillc = Hex(e.get("color"), RGBA{42, 28, 16, 255});
  RGBA border = Hex(e.get("color2"), kGold);
  float r = std::min(18.0f, std::min(w, h) * 0.12f);
  c.roundRect(3, 5, w - 6, h - 6, r, RGBA{0, 0, 0, 90});
  c.roundRectV(0, 0, w - 4, h - 6, r, WithAlpha(Shade(fillc, 1.25f), 240),
               WithAlpha(Shade(fillc, 0.8f), 240));
  c.roundFrame(0, 0, w - 4, h - 6, r, 3, border);
  c.roundFrame(6, 6, w - 16, h - 18, r * 0.7f, 1, WithAlpha(border, 110));
  const std::string title = e.get("text");
  float y = 0;
  if (!title.empty()) {
    // The title plate is as wide as the text plus 60 pixels, but at most 60 % of the panel. For a
    // longer title it is the width limit passed to text that has to hold the words inside.
    float tw = std::min(w * 0.6f, float(TextWidth(f, title, 26) + 60));
    c.roundRectV((w - 4 - tw) / 2, 10, tw, 38, 12, Shade(border, 1.1f), Shade(border, 0.75f));
    c.text(f, title, 26, (w - 4) / 2, 29, kWhite, tw - 16, 2, WithAlpha(Shade(border, 0.3f), 220));
    // Space taken by the title plate. The first text line is centred 20 pixels below it, at y =
    // 80.
    y = 60;
  }
  if (e.props.count("lines")) {
    std::vector<std::string> lines = SplitList(e.get("lines"));
    float lh = 34;
    // Without a title the block of lines is centred on the body's height. With h = 206 and three
    // lines, the middle is 100 and the lines lie at 66, 100 and 134.
    float y0 = title.empty() ? (h - 6) / 2 - lh * (lines.size() - 1) / 2 : y + 20;
    for (size_t i = 0; i < lines.size(); ++i)
      c.text(f, lines[i], 20, (w - 4) / 2, y0 + lh * i, RGBA{240, 230, 200, 255}, w - 30);
  }
}

// Draws one outlined text, or a main text with a smaller one below it when sub is given. A nonzero
// plate property puts a dark pill with a gold frame behind them.
void Label(Canvas& c, Fonts& f, const Entry& e) {
  const float w = c.width(), h = c.height();
  RGBA col = Hex(e.get("color"), kWhite);
  const std::string sub = e.get("sub");
  if (e.getInt("plate", 0)) {
    c.roundRect(2, 4, w - 4, h - 6, (h - 6) / 2, RGBA{0, 0, 0, 90});
    c.roundRectV(0, 0, w - 4, h - 6, (h - 6) / 2, RGBA{90, 30, 20, 230}, RGBA{40, 12, 8, 230});
    c.roundFrame(0, 0, w - 4, h - 6, (h - 6) / 2, 2, kGold);
  }
  // With a second line the main text shrinks and moves up to make room. For h = 100 the sizes are
  // 42 and 26 pixels, centred at 36 and 74; alone, the main text has 62 pixels.
  int px = e.getInt("px", int(h * (sub.empty() ? 0.62f : 0.42f)));
  float cy = sub.empty() ? (h - 4) / 2 : h * 0.36f;
  // The outline grows with the text, by one pixel for each 12 of its size, and is at least 2 wide.
  c.text(f, e.get("text"), px, (w - 4) / 2, cy, col, w - 24, std::max(2, px / 12),
         RGBA{40, 15, 5, 230});
  if (!sub.empty())
    c.text(f, sub, int(px * 0.62f), (w - 4) / 2, h * 0.74f, kWhite, w - 24, 1, RGBA{0, 0, 0, 200});
}

void Badge(Canvas& c, Fonts& f, const Entry& e) {
  const float w = c.width(), h = c.height();
  // The 2 pixels left free take up the downward offset of the shadow, whose lower edge then just
  // reaches the bottom of a square canvas.
  float r = std::min(w, h) / 2 - 2;
  RGBA col = Hex(e.get("color"), kRed);
  c.circle(w / 2 + 1, h / 2 + 2, r, kShadow);
  c.circleV(w / 2, h / 2, r, Shade(col, 1.3f), Shade(col, 0.8f));
  // The ring property is a colour that replaces the white rim; its mere presence is tested, so an
  // entry without it keeps the white.
  c.ring(w / 2, h / 2, r - 1, 2, e.props.count("ring") ? Hex(e.get("ring")) : kWhite);
  c.text(f, e.get("text"), int(r * 0.8f), w / 2, h / 2, kWhite, r * 1.6f, 1,
         WithAlpha(Shade(col, 0.35f), 220));
}

// Indexed by the entry's index from 0 in Tag, whose bound of 4 has to change together with the
// number of names here.
const char* kServerNames[] = {"单机场", "初级场", "中级场", "高级场"};

void Tag(Canvas& c, Fonts& f, const Entry& e) {
  const float w = c.width(), h = c.height();
  RGBA col = Hex(e.get("color"), kRed);
  std::string text = e.get("text");
  // Entries with a nonzero server property take their word from the table, index 0 giving the
  // first name. An index outside 0 to 3 falls back to the text property.
  if (e.getInt("server", 0) && e.index >= 0 && e.index < 4) text = kServerNames[e.index];
  c.roundRectV(0, 0, w, h, h / 2, Shade(col, 1.25f), Shade(col, 0.8f));
  c.roundFrame(0, 0, w, h, h / 2, 1.5f, RGBA{255, 255, 255, 200});
  // The width limit keeps the word out of the half-round ends, each of which has a radius of h /
  // 2.
  c.text(f, text, e.getInt("px", int(h * 0.62f)), w / 2, h / 2, kWhite, w - h * 0.5f, 1,
         WithAlpha(Shade(col, 0.3f), 200));
}

void Coin(Canvas& c, float cx, float cy, float r) {
  c.circleV(cx, cy, r, RGBA{255, 226, 110, 255}, RGBA{210, 150, 20, 255});
  // The line width has a floor of 1.5 pixels, which applies to coins with a radius below 15, so
  // that the rim stays visible on small ones.
  c.ring(cx, cy, r * 0.78f, std::max(1.5f, r * 0.1f), RGBA{180, 120, 10, 255});
  c.fill(
      cx - r, cy - r, cx + r, cy + r,
      [=](Pt p) {
        // A square hole, as an old copper coin.
        return -SdRoundBox(p, {cx, cy}, r * 0.22f, r * 0.22f, 1);
      },
      RGBA{0, 0, 0, 0});
  c.roundFrame(cx - r * 0.24f, cy - r * 0.24f, r * 0.48f, r * 0.48f, 1, std::max(1.5f, r * 0.12f),
               RGBA{160, 100, 10, 255});
}

void Coupon(Canvas& c, Fonts& f, float x, float y, float w, float h) {
  c.roundRectV(x, y, w, h, h * 0.15f, RGBA{255, 140, 60, 255}, RGBA{220, 70, 30, 255});
  c.circle(x, y + h / 2, h * 0.16f, RGBA{0, 0, 0, 0});
  // The tear line at 30 % of the width; the character is centred in the wider part to its right.
  c.line(x + w * 0.3f, y + 3, x + w * 0.3f, y + h - 3, 1, RGBA{255, 230, 200, 200});
  c.text(f, "券", int(h * 0.62f), x + w * 0.64f, y + h / 2, kWhite, w * 0.6f);
}

// Two styles index this table differently: "gem" uses the gem number less 1, and "prize" the prize
// number less 2. Reordering the colours changes both.
const RGBA kGemColours[] = {{150, 155, 165, 255},
                            {230, 50, 60, 255},
                            {250, 200, 40, 255},
                            {50, 130, 240, 255},
                            {160, 70, 220, 255}};

// Paints three layers from the back to the front: the whole outline, the upper band over it and a
// narrow central facet, each with its own shade of col. A short white line adds the glint. The
// stone is s wide and reaches from 0.42 s above cy to 0.48 s below it.
void Gem(Canvas& c, float cx, float cy, float s, RGBA col) {
  std::vector<Pt> outer{{cx - s * 0.5f, cy - s * 0.15f},
                        {cx - s * 0.25f, cy - s * 0.42f},
                        {cx + s * 0.25f, cy - s * 0.42f},
                        {cx + s * 0.5f, cy - s * 0.15f},
                        {cx, cy + s * 0.48f}};
  c.polygon(outer, Shade(col, 0.8f));
  std::vector<Pt> top{{cx - s * 0.5f, cy - s * 0.15f},
                      {cx - s * 0.25f, cy - s * 0.42f},
                      {cx + s * 0.25f, cy - s * 0.42f},
                      {cx + s * 0.5f, cy - s * 0.15f}};
  c.polygon(top, Shade(col, 1.35f));
  std::vector<Pt> mid{
      {cx - s * 0.2f, cy - s * 0.15f}, {cx + s * 0.2f, cy - s * 0.15f}, {cx, cy + s * 0.45f}};
  c.polygon(mid, Shade(col, 1.1f));
  c.line(cx - s * 0.3f, cy - s * 0.32f, cx - s * 0.15f, cy - s * 0.32f, 1.5f,
         RGBA{255, 255, 255, 200});
}

// Draws a chest with metal straps and a lock, and a label plate below it when there is a text.
// Being pressed moves the drawing down by 3 pixels and applies a 0.8 shade to both colours; being
// disabled turns both grey.
void Chest(Canvas& c, Fonts& f, const Entry& e) {
  const float w = c.width(), h = c.height();
  const std::string state = e.get("state", "normal");
  RGBA col = Hex(e.get("color"), RGBA{224, 160, 32, 255});
  RGBA wood{150, 80, 30, 255};
  float dy = state == "pressed" ? 3 : 0;
  if (state == "disabled") col = Grey(col), wood = Grey(wood);
  if (state == "pressed") col = Shade(col, 0.8f), wood = Shade(wood, 0.8f);
  const std::string label = e.get("text");
  // A label makes the chest smaller and moves it up. With h = 100 it reaches from 12 to 57 and the
  // plate starts at 64; without a label it reaches from 20 to 82.
  float bodyH = label.empty() ? h * 0.62f : h * 0.45f;
  float top = label.empty() ? h * 0.2f : h * 0.12f;
  float x = w * 0.12f, bw = w * 0.76f;
  c.roundRectV(x, top + dy, bw, bodyH * 0.45f, 6, Shade(wood, 1.2f), wood);                   // lid
  // Starts at 0.42 of the body's height while the lid ends at 0.45, so the two overlap and no gap
  // opens between them.
  c.roundRectV(x, top + bodyH * 0.42f + dy, bw, bodyH * 0.58f, 4, wood, Shade(wood, 0.75f));  // box
  c.rect(x + bw * 0.1f, top + dy, bw * 0.1f, bodyH, col);
  c.rect(x + bw * 0.8f, top + dy, bw * 0.1f, bodyH, col);
  c.rect(x, top + bodyH * 0.4f + dy, bw, bodyH * 0.08f, col);
  c.roundRect(x + bw * 0.42f, top + bodyH * 0.32f + dy, bw * 0.16f, bodyH * 0.28f, 2,
              Shade(col, 1.2f));
  // The sparkle marks a chest in its normal state, and only the large form without a label.
  if (state == "normal" && label.empty())
    Star(c, x + bw * 0.88f, top + dy, w * 0.1f, RGBA{255, 250, 200, 255});
  if (!label.empty()) {
    RGBA tagc = state == "disabled" ? RGBA{120, 120, 120, 255} : Shade(col, 0.9f);
    c.roundRectV(w * 0.08f, h * 0.64f + dy, w * 0.84f, h * 0.3f, h * 0.12f, Shade(tagc, 1.2f),
                 Shade(tagc, 0.8f));
    c.text(f, label, int(h * 0.2f), w / 2, h * 0.79f + dy, kWhite, w * 0.8f, 1,
           RGBA{60, 30, 0, 220});
  }
}

void Bubble(Canvas& c, Fonts& f, const std::string& text, int px) {
  const float w = c.width(), h = c.height();
  // The lowest 12 pixels are kept for the tail.
  float bh = h - 12;
  c.roundRect(2, 3, w - 4, bh, 12, RGBA{0, 0, 0, 60});
  c.roundRect(0, 0, w - 4, bh, 12, RGBA{255, 252, 235, 250});
  c.roundFrame(0, 0, w - 4, bh, 12, 2, RGBA{180, 150, 90, 255});
  // The tail starts 2 pixels above the body's lower edge and is painted after the frame, so it
  // covers the frame there and the bubble opens into it. The two lines that follow outline its
  // sides.
  c.polygon({{w * 0.18f, bh - 2}, {w * 0.32f, bh - 2}, {w * 0.14f, h - 1}},
            RGBA{255, 252, 235, 250});
  c.line(w * 0.18f, bh - 1, w * 0.14f, h - 1, 2, RGBA{180, 150, 90, 255});
  c.line(w * 0.32f, bh - 1, w * 0.14f, h - 1, 2, RGBA{180, 150, 90, 255});
  c.textWrapped(f, text, px, (w - 4) / 2, bh / 2, kInk, int(w - 22));
}

// The chat phrases, by phrase index (0: a chat from a client that sends free text).
const char* kPhrases[] = {
    "……",
    "大家好，很高兴见到各位！",
    "快点吧，我等得花儿都谢了！",
    "你的牌打得也太好了！",
    "不要走，决战到天亮！",
    "和你合作真是太愉快了！",
    "我们交个朋友吧！",
    "不好意思，我要离开一会儿。",
    "又断线了，网络怎么这么差！",
    "炸得好！",
    "别吵了，专心玩游戏吧！",
    "下次再玩吧，我要走了！",
    "再见了，我会想念大家的！",
};

// The nine daily duties of the lucky hand.
const char* kDuties[] = {"完成12局游戏", "赢得12局游戏", "当地主12次",
                         "打出炸弹10次", "打出火箭10次", "打出春天10次",
                         "打出飞机10次", "打出顺子12次", "打出连对12次"};

// ---- Figures ------------------------------------------------------------------------------

const RGBA kFigureColours[] = {{100, 120, 140, 255},
                               {200, 74, 58, 255},
                               {58, 154, 90, 255},
                               {138, 90, 192, 255},
                               {224, 138, 42, 255}};

// One figure frame in the box (x0, 0, fw, fh). pose and t (0..1 within the action) pick the
// arm angles and body offset.
void Figure(Canvas& c, Fonts& f, float x0, float fw, float fh, int fig, const std::string& pose,
            float t) {
  // A figure number outside the table is clamped to its first or last colour.
  RGBA body = kFigureColours[std::clamp(fig, 0, 4)];
  RGBA dark = Shade(body, 0.6f);
  float cx = x0 + fw / 2;
  float bob = 0, lean = 0;
  // An angle of 0 points right and negative ones point up, so -60 is a hand raised to the right
  // and 115 one hanging slightly to the left. A pose that matches none of the tests below keeps
  // these starting values.
  float armL = 200, armR = 160;  // degrees, 90 = straight down (y down), measured from +x
  bool smile = true, frown = false, card = false, fan = false, question = false, tear = false;
  // One full swing while t runs from 0 to 1. It has the same value at both ends, so a repeated
  // action that uses it has no jump in the arms.
  float wave = std::sin(t * 2 * kPi);
  if (pose == "wait") {
    armL = 115;
    armR = 65;
  }
  if (pose == "wave") {
    armL = 115;
    armR = -60 + 35 * wave;
  }
  if (pose == "play") {
    armL = 115;
    armR = -10 + 50 * t;
    card = true;
    lean = 4 * t;
  }
  if (pose == "win") {
    armL = 220 + 15 * wave;
    armR = -40 - 15 * wave;
    // Two hops per action, as the sine's sign is dropped. Negative is up: the body is between 4
    // and 14 pixels above its normal place.
    bob = -10 * std::fabs(std::sin(t * kPi * 2)) - 4;
  }
  if (pose == "lose") {
    armL = 100;
    armR = 80;
    bob = 6 + 3 * t;
    smile = false;
    frown = true;
    // The tear appears only once the action is under way. A single picture of step 1 has t = 0.15
    // and shows none; step 2 has about 0.48 and does.
    tear = t > 0.3f;
  }
  if (pose == "pass") {
    armL = 120;
    armR = 60;
    lean = 6 * wave;
    smile = false;
  }
  if (pose == "game") {
    armL = 40;
    armR = 140;
    fan = true;
    bob = 2 * wave;
  }
  if (pose == "think") {
    armL = 115;
    armR = -120;
    question = t > 0.2f;
    lean = -3;
    smile = false;
  }
  // Reference height for body, arms and head, so bob moves them together. The feet follow by only
  // 0.3 of it and the shadow not at all, which makes the figure stretch and hop instead of
  // floating.
  float by = fh * 0.48f + bob;
  float headR = fw * 0.17f;
  Pt head{cx + lean, by - fh * 0.2f};
  // Shadow, legs, body.
  c.fill(
      x0, fh * 0.9f, x0 + fw, fh,
      [=](Pt p) {
        // Scales the offsets so that the ellipse becomes a unit circle. Subtracting 1 makes the
        // inside negative, and the factor 6 turns the small unitless value into something nearer
        // to pixels for the edge.
        float dx = (p.x - cx) / (fw * 0.3f), dy = (p.y - fh * 0.94f) / (fh * 0.03f);
        return (std::sqrt(dx * dx + dy * dy) - 1) * 6;
      },
      RGBA{0, 0, 0, 70});
  c.line(cx - fw * 0.09f, by + fh * 0.2f, cx - fw * 0.11f, fh * 0.9f + bob * 0.3f, fw * 0.09f,
         dark);
  c.line(cx + fw * 0.09f, by + fh * 0.2f, cx + fw * 0.11f, fh * 0.9f + bob * 0.3f, fw * 0.09f,
         dark);
  c.roundRectV(cx - fw * 0.2f + lean * 0.5f, by - fh * 0.08f, fw * 0.4f, fh * 0.34f, fw * 0.1f,
               Shade(body, 1.2f), body);
  // Arms from the shoulders.
  auto arm = [&](float sx, float deg) {
    // Returns the position of the hand, since the "play" pose puts a card there. At 90 degrees the
    // hand ends 0.2 fh straight below the shoulder.
    float a = deg * kPi / 180;
    float len = fh * 0.2f;
    Pt hand{sx + std::cos(a) * len, by - fh * 0.02f + std::sin(a) * len};
    c.line(sx, by - fh * 0.02f, hand.x, hand.y, fw * 0.08f, Shade(body, 0.85f));
    c.circle(hand.x, hand.y, fw * 0.05f, kSkin);
    return hand;
  };
  arm(cx - fw * 0.17f + lean * 0.5f, armL);
  Pt rh = arm(cx + fw * 0.17f + lean * 0.5f, armR);
  if (card) {
    // Painted after the arm, so the card covers the hand that holds it.
    c.roundRect(rh.x - 6, rh.y - 16, 14, 19, 2, kWhite);
    c.roundFrame(rh.x - 6, rh.y - 16, 14, 19, 2, 1, RGBA{150, 150, 150, 255});
    Suit(c, 2, rh.x + 1, rh.y - 6, 8, kRed);
  }
  if (fan)
    for (int i = 0; i < 3; ++i) {
      // Each card is 13 wide but moved on by only 8, so the later ones overlap the earlier ones
      // like a held hand of cards.
      float fx = cx - 12 + i * 8, fy = by + fh * 0.02f;
      c.roundRect(fx, fy, 13, 18, 2, kWhite);
      c.roundFrame(fx, fy, 13, 18, 2, 1, RGBA{150, 150, 150, 255});
    }
  // Head: face, hair in the figure's colour, eyes and mouth.
  c.circle(head.x, head.y, headR, kSkin);
  c.fill(
      head.x - headR, head.y - headR - 2, head.x + headR, head.y,
      [=](Pt p) {
        return std::max(SdCircle(p, {head.x, head.y - 1}, headR + 1),
                        p.y - (head.y - headR * 0.35f));
      },
      dark);
  float eyeY = head.y - headR * 0.05f;
  c.circle(head.x - headR * 0.38f, eyeY, headR * 0.12f, kInk);
  c.circle(head.x + headR * 0.38f, eyeY, headR * 0.12f, kInk);
  if (smile)
    c.fill(
        head.x - headR * 0.4f, head.y, head.x + headR * 0.4f, head.y + headR * 0.6f,
        [=](Pt p) {
          // The absolute value turns the circle into a ring about 2.4 pixels thick, and the second
          // term keeps the part below its line: the lower arc, a smile.
          return std::max(
              std::fabs(SdCircle(p, {head.x, head.y + headR * 0.1f}, headR * 0.38f)) - 1.2f,
              head.y + headR * 0.15f - p.y);
        },
        kInk);
  else if (frown)
    c.fill(
        head.x - headR * 0.4f, head.y + headR * 0.2f, head.x + headR * 0.4f, head.y + headR * 0.7f,
        [=](Pt p) {
          // Here the second term keeps the part above its line, so the upper arc of a lower circle
          // remains and the mouth turns down. With neither flag set a straight mouth is drawn.
          return std::max(
              std::fabs(SdCircle(p, {head.x, head.y + headR * 0.75f}, headR * 0.3f)) - 1.2f,
              p.y - (head.y + headR * 0.62f));
        },
        kInk);
  else
    c.line(head.x - headR * 0.25f, head.y + headR * 0.45f, head.x + headR * 0.25f,
           head.y + headR * 0.45f, 2, kInk);
  if (tear)
    c.circle(head.x + headR * 0.45f, eyeY + headR * 0.35f + 6 * t, 2.5f, RGBA{80, 160, 255, 255});
  if (question)
    c.text(f, "?", int(fh * 0.2f), x0 + fw * 0.85f, fh * 0.12f, RGBA{255, 230, 80, 255}, 0, 2);
  if (pose == "pass")
    c.text(f, "不要", int(fh * 0.1f), x0 + fw * 0.8f, fh * 0.1f, kWhite, fw * 0.4f, 1);
}

// ---- Animations ---------------------------------------------------------------------------

void Spinner(Canvas& c, const Entry& e) {
  // Twelve dots stand on a circle with the first at the top. The frame's index chooses the
  // brightest dot, which moves one place clockwise per frame and trails a fading tail.
  const float w = c.width(), h = c.height();
  float cx = w / 2, cy = h / 2;
  c.circle(cx, cy, w / 2 - 0.5f, RGBA{0, 0, 0, 150});
  int of = e.getInt("of", 12);
  // Index 1 lights the top dot. An entry without a frame index gets -1, which leaves the twelve
  // dots dim.
  int head = e.index >= 1 ? e.index - 1 : -1;
  for (int i = 0; i < 12; ++i) {
    float a = -kPi / 2 + i * 2 * kPi / 12;
    float x = cx + std::cos(a) * w * 0.32f, y = cy + std::sin(a) * h * 0.32f;
    // How many places dot i lies behind the bright one; adding 12 keeps the remainder from going
    // negative. With head = 0, dot 11 is 1 behind.
    int behind = head < 0 ? 99 : (head - i + 12) % 12;
    // Falls from 1 at the bright dot by a sixth per place: 5 places behind it is 1/6, and from 6
    // places on it is 0.
    float level = behind < 6 ? 1.0f - behind / 6.0f : 0.0f;
    RGBA col = Mix(RGBA{120, 120, 120, 160}, RGBA{255, 210, 80, 255}, level);
    c.circle(x, y, w * (0.055f + 0.03f * level), col);
  }
  (void)of;
}

void Rocket(Canvas& c, Fonts& f, const Entry& e) {
  const float w = c.width(), h = c.height();
  // An entry without a frame index is drawn as frame 1.
  int k = std::max(e.index, 1);
  float cx = w / 2;
  // Flame first (below the body), flickering with the frame.
  float flame = h * (0.22f + 0.06f * (k % 3));
  // The flame starts at 0.7 h while the body painted later reaches down to 0.72 h, so the body
  // hides the flame's upper edge.
  float base = h * 0.7f;
  for (int i = 0; i < 3; ++i) {
    // Three layers from the outside in, each narrower and brighter; the tip of each swings from
    // side to side as k changes between odd and even.
    float fw = w * (0.2f - 0.05f * i);
    RGBA col = i == 0   ? RGBA{255, 120, 20, 230}
               : i == 1 ? RGBA{255, 200, 40, 240}
                        : RGBA{255, 255, 200, 255};
    float len = flame * (1 - 0.25f * i) * (1 + 0.1f * ((k + i) % 2));
    c.polygon({{cx - fw / 2, base},
               {cx + fw / 2, base},
               {cx + fw * 0.1f * ((k % 2) ? 1 : -1), base + len}},
              col);
  }
  // Body, nose, fins, window.
  c.roundRectV(cx - w * 0.17f, h * 0.22f, w * 0.34f, h * 0.5f, 16, RGBA{240, 70, 60, 255},
               RGBA{170, 30, 30, 255});
  c.polygon({{cx - w * 0.17f, h * 0.24f}, {cx + w * 0.17f, h * 0.24f}, {cx, h * 0.04f}},
            RGBA{255, 210, 60, 255});
  c.polygon({{cx - w * 0.17f, h * 0.55f}, {cx - w * 0.36f, h * 0.74f}, {cx - w * 0.17f, h * 0.7f}},
            RGBA{255, 210, 60, 255});
  c.polygon({{cx + w * 0.17f, h * 0.55f}, {cx + w * 0.36f, h * 0.74f}, {cx + w * 0.17f, h * 0.7f}},
            RGBA{255, 210, 60, 255});
  c.circle(cx, h * 0.32f, w * 0.09f, RGBA{160, 220, 255, 255});
  c.ring(cx, h * 0.32f, w * 0.09f, 4, RGBA{255, 230, 120, 255});
  std::string label = "王炸";
  // The word is split into characters to stand upright on the body, one above the other.
  c.text(f, SplitChars(label)[0], int(w * 0.2f), cx, h * 0.47f, kWhite, 0, 2, RGBA{90, 0, 0, 220});
  c.text(f, SplitChars(label)[1], int(w * 0.2f), cx, h * 0.6f, kWhite, 0, 2, RGBA{90, 0, 0, 220});
  for (int i = 0; i < 6; ++i)  // sparks that move each frame
    Star(c, cx + std::sin(i * 2.1f + k) * w * 0.4f, base + flame * 0.3f + i * 14 + k * 5, 5,
         RGBA{255, 240, 150, 220});
}

void Plane(Canvas& c, Fonts& f, const Entry& e) {
  const float w = c.width(), h = c.height();
  int k = std::max(e.index, 1);
  float cy = h * 0.5f;
  // Faces left: nose at the left, tail at the right; speed lines behind it.
  for (int i = 0; i < 4; ++i) {
    // The lines shift by 0, 8 or 16 pixels, each out of step with the next, which gives a flicker
    // over three frames.
    float y = cy - 30 + i * 20, x = w * 0.8f + ((k + i) % 3) * 8;
    c.line(x, y, x + w * 0.15f, y, 3, RGBA{255, 255, 255, 140});
  }
  c.roundRectV(w * 0.12f, cy - h * 0.12f, w * 0.7f, h * 0.24f, h * 0.12f, RGBA{250, 250, 255, 255},
               RGBA{170, 190, 215, 255});
  c.polygon({{w * 0.65f, cy - h * 0.1f},
             {w * 0.78f, cy - h * 0.42f},
             {w * 0.86f, cy - h * 0.42f},
             {w * 0.82f, cy - h * 0.05f}},
            RGBA{220, 60, 50, 255});  // tail fin
  c.polygon(
      {{w * 0.35f, cy}, {w * 0.55f, cy}, {w * 0.62f, cy + h * 0.42f}, {w * 0.5f, cy + h * 0.42f}},
      RGBA{210, 50, 45, 255});  // wing
  c.polygon({{w * 0.38f, cy - h * 0.04f},
             {w * 0.52f, cy - h * 0.04f},
             {w * 0.56f, cy - h * 0.3f},
             {w * 0.47f, cy - h * 0.3f}},
            RGBA{170, 35, 35, 255});  // far wing
  for (int i = 0; i < 4; ++i)
    c.circle(w * 0.25f + i * w * 0.08f, cy - h * 0.03f, h * 0.035f, RGBA{70, 140, 220, 255});
  // Propeller: blades at a different angle in each frame.
  float px = w * 0.1f;
  // The propeller is seen from the side, so its turning shows only as a changing length: half of
  // it is 0.3 h times the sine. Frame 1 gives about 0.23 h.
  float a = k * 0.9f;
  c.line(px, cy + std::sin(a) * h * 0.3f, px, cy - std::sin(a) * h * 0.3f, 6,
         RGBA{60, 60, 60, 230});
  c.circle(px, cy, 7, RGBA{255, 200, 40, 255});
  c.text(f, "飞机", int(h * 0.14f), w * 0.5f, cy + h * 0.02f, RGBA{200, 40, 40, 255}, 0, 1, kWhite);
}

void Sweep(Canvas& c, Fonts& f, const Entry& e) {
  const float w = c.width(), h = c.height();
  float t = Progress(e);
  // Cards slide in one after another, then the word grows in and a shine crosses it.
  int n = 5;
  float cw = w * 0.14f, ch = cw * 1.35f;
  // The word itself decides the picture: the text for consecutive pairs gets a second card behind
  // each one, other texts a single row.
  bool pairs = e.get("text") == "连对";
  const char* ranks[] = {"3", "4", "5", "6", "7"};
  for (int i = 0; i < n; ++i) {
    // Card i starts when t passes i * 0.18 / 2.2 and needs 1 / 2.2 of the run to arrive. The first
    // starts at once; the fifth moves from t = 0.33 to 0.78.
    float appear = std::clamp(t * 2.2f - i * 0.18f, 0.0f, 1.0f);
    if (appear <= 0) continue;
    // A card enters 0.4 w to the right of its place and slides left as appear goes to 1.
    float x = w * 0.1f + i * cw * 1.05f + (1 - appear) * w * 0.4f;
    float y = h * 0.08f;
    // The pair's second card is painted first, a little up and left, so that it peeps out from
    // behind.
    if (pairs) MiniFace(c, f, x - 6, y - 4, cw, ch, 3, ranks[i]);
    // Heart and club alternate, so the colours of the row change from card to card.
    MiniFace(c, f, x, y, cw, ch, i % 2 ? 2 : 1, ranks[i]);
  }
  // The word grows from half to full size while t goes from 0.3 to 0.6.
  float grow = std::clamp((t - 0.3f) / 0.3f, 0.0f, 1.0f);
  if (grow > 0) {
    int px = std::max(8, int(h * 0.36f * (0.5f + 0.5f * grow)));
    c.text(f, e.get("text"), px, w / 2, h * 0.7f, RGBA{255, 220, 60, 255}, w * 0.9f, 3,
           RGBA{150, 40, 0, 230});
  }
  if (t > 0.6f) {
    // Takes the shine from 0.1 w left of the picture to 0.1 w right of it between t = 0.6 and 1,
    // so it enters and leaves completely; at t = 0.8 it is in the middle.
    float sx = w * (t - 0.6f) / 0.4f * 1.2f - w * 0.1f;
    c.polygon({{sx, h * 0.5f}, {sx + 18, h * 0.5f}, {sx - 2, h * 0.92f}, {sx - 20, h * 0.92f}},
              RGBA{255, 255, 255, 120});
  }
}

// Frames 1 to 4 show the falling bomb and return early; the later ones show the explosion on the
// same ground line, so the fall must end where the burst begins.
void Burst(Canvas& c, Fonts& f, const Entry& e) {
  const float w = c.width(), h = c.height();
  int k = std::max(e.index, 1);
  int of = e.getInt("of", 13);
  float groundY = h * 0.72f;
  if (k <= 4) {
    // The bomb falls from the top towards the burst point.
    float y = h * 0.1f + (groundY - h * 0.1f) * (k - 1) / 3.0f;
    c.circleV(w / 2, y, w * 0.16f, RGBA{80, 80, 90, 255}, RGBA{20, 20, 25, 255});
    c.roundRect(w / 2 - 10, y - w * 0.2f, 20, 16, 3, RGBA{120, 120, 130, 255});
    c.line(w / 2, y - w * 0.2f, w / 2 + 16, y - w * 0.28f, 3, RGBA{160, 120, 60, 255});
    Star(c, w / 2 + 18, y - w * 0.3f, 10 + 3 * (k % 2), RGBA{255, 200, 40, 255}, k * 0.5f);
    c.text(f, "炸弹", int(w * 0.09f), w / 2, y, kWhite, 0, 1);
    return;
  }
  // Then it bursts: a growing star of flame, rings of smoke and flying debris, fading out.
  float t = (k - 4) / float(of - 4);
  float r = w * (0.15f + 0.4f * t);
  // Fully opaque until t = 0.3, then fading to about 30 % at the end. The clamp keeps the value
  // within 0 to 255 before the cast.
  uint8_t fade = static_cast<uint8_t>(255 * std::clamp(1.3f - t, 0.0f, 1.0f));
  c.circle(w / 2, groundY, r * 1.1f, RGBA{120, 100, 80, static_cast<uint8_t>(fade / 3)});
  // Two stars with different numbers of points turn in opposite directions, which keeps the
  // flame's outline changing between frames.
  Star(c, w / 2, groundY, r, RGBA{255, 110, 20, fade}, t * 1.5f, 9);
  Star(c, w / 2, groundY, r * 0.7f, RGBA{255, 200, 40, fade}, -t * 1.2f, 7);
  c.circle(w / 2, groundY, r * 0.35f, RGBA{255, 255, 210, fade});
  // A column of smoke rising above the burst.
  for (int i = 0; i < 5; ++i) {
    float y = groundY - r * 0.5f - i * h * 0.1f * (0.5f + t);
    c.circle(w / 2 + std::sin(i * 1.7f) * 20, y, w * (0.1f + 0.03f * i) * (0.6f + t),
             RGBA{150, 140, 130, static_cast<uint8_t>(fade * 0.35f)});
  }
  for (int i = 0; i < 8; ++i) {
    float a = i * kPi / 4 + 0.3f;
    // The debris flies outwards faster than the flame grows: from about 0.9 r at the start to 1.5
    // r at the end. Its height is squeezed to 0.6, so the ring looks flat.
    float d = r * (0.9f + 0.6f * t);
    c.circle(w / 2 + std::cos(a) * d, groundY + std::sin(a) * d * 0.6f, 5,
             RGBA{255, 180, 60, fade});
  }
  // The word goes before the last frames, while the smoke is still fading.
  if (t < 0.8f)
    c.text(f, "炸弹", int(w * 0.16f), w / 2, groundY, RGBA{255, 255, 255, fade}, 0, 3,
           RGBA{150, 20, 0, fade});
}

void Deal(Canvas& c, Fonts& f, const Entry& e) {
  const float w = c.width(), h = c.height();
  int k = std::max(e.index, 1);
  int of = e.getInt("of", 47);
  float cw = 42, ch = 56;
  Pt deck{w / 2 - cw / 2, h * 0.3f - ch / 2};
  Pt targets[3] = {{w * 0.05f, h * 0.2f}, {w / 2 - cw / 2, h - ch - 4}, {w * 0.95f - cw, h * 0.2f}};
  // Cards dealt so far pile up at the three seats; the card in flight moves from the deck.
  int dealt = (k * 51) / of;
  for (int s = 0; s < 3; ++s) {
    // The remainder goes to the first seats, as in dealing round the table: 10 cards make piles of
    // 4, 3 and 3. At most 6 backs are painted per pile.
    int pile = dealt / 3 + (s < dealt % 3 ? 1 : 0);
    for (int i = 0; i < std::min(pile, 6); ++i)
      CardBack(c, f, targets[s].x + i * 2, targets[s].y - i * 2, cw, ch);
  }
  int left = 51 - dealt;
  // The deck shrinks by one back for each 8 cards that leave it, starting from no more than 6; the
  // + 1 keeps at least one back in place.
  for (int i = 0; i < std::min(6, left / 8 + 1); ++i)
    CardBack(c, f, deck.x + i, deck.y - i * 2, cw, ch);
  if (k < of) {
    // The seat that receives the next card, by the same order as the piles: after 10 cards it is
    // seat 1. The last frame shows no card in flight.
    int seat = dealt % 3;
    float t = 0.5f;
    float x = deck.x + (targets[seat].x - deck.x) * t, y = deck.y + (targets[seat].y - deck.y) * t;
    CardBack(c, f, x, y, cw, ch);
  }
  c.text(f, "发牌中", 28, w / 2, h * 0.62f, kWhite, 0, 2, RGBA{0, 0, 0, 180});
}

void Spring(Canvas& c, Fonts& f, const Entry& e) {
  const float w = c.width(), h = c.height();
  float t = Progress(e);
  RGBA col = Hex(e.get("color"), RGBA{255, 122, 58, 255});
  // Opaque until t = 0.85, then fading to nothing at t = 1, so the last frame of a run is fully
  // transparent.
  uint8_t fade = static_cast<uint8_t>(255 * std::clamp((1 - t) / 0.15f, 0.0f, 1.0f));
  // The opening takes the first 30 % of the run; petals, glow and word share it and so spread
  // together.
  float grow = std::clamp(t / 0.3f, 0.0f, 1.0f);
  // Petals circling the word, turning with the frames.
  for (int i = 0; i < 10; ++i) {
    // Ten petals stand 36 degrees apart and turn by 4 radians over the whole run.
    float a = i * 2 * kPi / 10 + t * 4;
    float d = w * 0.38f * (0.4f + 0.6f * grow);
    Pt p{w / 2 + std::cos(a) * d, h / 2 + std::sin(a) * d * 0.85f};
    c.circle(p.x, p.y, 9, WithAlpha(Shade(col, 1.5f), fade));
    c.circle(p.x, p.y, 4, RGBA{255, 240, 120, fade});
  }
  c.circle(w / 2, h / 2, w * 0.3f * grow + 1,
           RGBA{255, 255, 255, static_cast<uint8_t>(fade * 0.25f)});
  int px = std::max(8, int(w * 0.28f * (0.4f + 0.6f * grow)));
  c.text(f, e.get("text"), px, w / 2, h / 2, WithAlpha(col, fade), w * 0.9f, 4,
         RGBA{255, 255, 255, fade});
}

void Flip(Canvas& c, Fonts& f, const Entry& e) {
  const float w = c.width(), h = c.height();
  int k = std::max(e.index, 1);
  int of = e.getInt("of", 9);
  // The frame that shows the card from its edge. An odd of puts it exactly half way: with 9 frames
  // it is frame 5.
  int mid = (of + 1) / 2;
  // Frames 1..mid-1 narrow the back, mid is edge-on, the rest widen the face.
  float scale = std::fabs(std::cos((k - 1) / float(of - 1) * kPi));
  float cw = std::max(3.0f, w * scale);
  float x = (w - cw) / 2;
  if (k < mid) {
    // The mark is left out once the card is narrower than 60 %: with 9 frames it shows in frames 1
    // to 3 but not in 4.
    CardBack(c, f, x, 0, cw, h, RGBA{140, 40, 160, 255}, cw > w * 0.6f ? "?" : "");
  } else if (k == mid) {
    c.rect(w / 2 - 2, 0, 4, h, RGBA{230, 200, 120, 255});
  } else {
    c.roundRectV(x, 0, cw, h, 8, RGBA{255, 246, 214, 255}, RGBA{240, 210, 140, 255});
    c.roundFrame(x, 0, cw, h, 8, 3, kGold);
    if (cw > w * 0.6f) c.roundFrame(x + 6, 6, cw - 12, h - 12, 5, 1, WithAlpha(kGold, 160));
  }
}

void Light(Canvas& c, const Entry& e) {
  const float w = c.width(), h = c.height();
  float t = Progress(e);
  // Two pulses per run, between 0.2 and 1. It is never 0, so the light dims but does not vanish.
  float pulse = 0.6f + 0.4f * std::sin(t * 2 * kPi * 2);
  for (int i = 0; i < 12; ++i) {
    // The rays lie 30 degrees apart and turn by 180 degrees over the run. That is a whole number
    // of gaps and the pulse ends where it began, so the last frame looks like the first and the
    // light can loop.
    float a = i * kPi / 6 + t * kPi;
    float r0 = w * 0.2f, r1 = w * 0.5f;
    c.polygon({{w / 2 + std::cos(a - 0.08f) * r0, h / 2 + std::sin(a - 0.08f) * r0},
               {w / 2 + std::cos(a) * r1, h / 2 + std::sin(a) * r1 * (h / w)},
               {w / 2 + std::cos(a + 0.08f) * r0, h / 2 + std::sin(a + 0.08f) * r0}},
              RGBA{255, 230, 120, static_cast<uint8_t>(150 * pulse)});
  }
  c.roundFrame(w * 0.12f, h * 0.1f, w * 0.76f, h * 0.8f, 10, 6,
               RGBA{255, 240, 150, static_cast<uint8_t>(220 * pulse)});
}

// The pointing hand; its fingertip is at (tx, ty), pointing up-left.
void Hand(Canvas& c, float tx, float ty, float s, RGBA skin, RGBA outline) {
  // Draws the whole hand once. It is called twice, first 4 pixels thicker in the outline colour
  // and then in skin colour on top, so the parts merge and the outline appears only round the
  // outside.
  auto draw = [&](float grow, RGBA col) {
    c.line(tx + 3, ty + 3, tx + s * 0.45f, ty + s * 0.45f, s * 0.2f + grow, col);  // index finger
    c.circle(tx + s * 0.62f, ty + s * 0.62f, s * 0.26f + grow / 2, col);           // palm
    c.line(tx + s * 0.42f, ty + s * 0.72f, tx + s * 0.3f, ty + s * 0.55f, s * 0.14f + grow,
           col);  // thumb
    c.line(tx + s * 0.7f, ty + s * 0.75f, tx + s * 0.9f, ty + s * 0.95f, s * 0.22f + grow,
           col);  // wrist
  };
  draw(4, outline);
  draw(0, skin);
  c.line(tx + s * 0.56f, ty + s * 0.44f, tx + s * 0.78f, ty + s * 0.5f, 1.5f, Shade(skin, 0.7f));
  c.line(tx + s * 0.58f, ty + s * 0.56f, tx + s * 0.8f, ty + s * 0.62f, 1.5f, Shade(skin, 0.7f));
}

void Fly(Canvas& c, Fonts& f, const Entry& e) {
  const float w = c.width(), h = c.height();
  float t = Progress(e);
  // A hand flies along an arc towards the box at the left and taps it; sparkles trail behind.
  float a = t * 2 * kPi;
  float x = w * 0.55f + std::cos(a) * w * 0.18f, y = h * 0.45f + std::sin(a) * h * 0.25f;
  for (int i = 1; i <= 4; ++i) {
    // Earlier points of the hand's path, each 0.35 radians further back, with stars that get
    // smaller (6 to 3) and fainter (185 to 50).
    float b = a - i * 0.35f;
    Star(c, w * 0.55f + std::cos(b) * w * 0.18f + 20, h * 0.45f + std::sin(b) * h * 0.25f + 20,
         7 - i, RGBA{255, 240, 140, static_cast<uint8_t>(230 - i * 45)}, b);
  }
  Hand(c, x, y, 48, kSkin, RGBA{120, 70, 30, 255});
  // The words brighten twice per turn. The alpha lies between 160 and 255, so the cast to 8 bits
  // cannot wrap.
  c.text(f, "点击领取", 24, w * 0.2f, h * 0.5f,
         RGBA{255, 230, 80, static_cast<uint8_t>(160 + 95 * std::fabs(std::sin(a)))}, 0, 2,
         RGBA{90, 30, 0, 220});
}

// ---- Style table --------------------------------------------------------------------------

bool DrawStyle(const std::string& art, const Entry& e, Canvas& c, Fonts& f) {
  const float w = c.width(), h = c.height();
  RGBA col = Hex(e.get("color"), RGBA{128, 128, 128, 255});
  if (art == "blank") return true;
  if (art == "button") return Button(c, f, e), true;
  if (art == "panel") return Panel(c, f, e), true;
  if (art == "label") return Label(c, f, e), true;
  if (art == "badge") return Badge(c, f, e), true;
  if (art == "tag") return Tag(c, f, e), true;
  if (art == "chest") return Chest(c, f, e), true;
  if (art == "spinner") return Spinner(c, e), true;
  if (art == "rocket") return Rocket(c, f, e), true;
  if (art == "plane") return Plane(c, f, e), true;
  if (art == "sweep") return Sweep(c, f, e), true;
  if (art == "burst") return Burst(c, f, e), true;
  if (art == "deal") return Deal(c, f, e), true;
  if (art == "spring") return Spring(c, f, e), true;
  if (art == "flip") return Flip(c, f, e), true;
  if (art == "light") return Light(c, e), true;
  if (art == "fly") return Fly(c, f, e), true;
  if (art == "felt") {
    // Green baize with a soft vignette and a faint table rim.
    for (int y = 0; y < c.height(); ++y)
      for (int x = 0; x < c.width(); ++x) {
        // Offsets from a point slightly above the middle, scaled to about 1 at the edges. The sum
        // of their squares darkens the cloth outwards: the centre has v = 1, the upper left corner
        // about 0.19.
        float dx = (x - w / 2) / (w / 2), dy = (y - h * 0.45f) / (h / 2);
        float v = std::clamp(1.0f - 0.45f * (dx * dx + dy * dy), 0.0f, 1.0f);
        float n = Noise(x, y, 7) * 0.06f;
        // The noise ranges from 0 to 0.06; taking off 0.03 centres it, so the grain does not make
        // the cloth lighter as a whole.
        RGBA base = Mix(RGBA{16, 62, 38, 255}, RGBA{46, 128, 78, 255}, v + n - 0.03f);
        c.blend(x, y, base, 1);
      }
    c.fill(
        0, 0, w, h,
        [=](Pt p) {
          float dx = (p.x - w / 2) / (w * 0.46f), dy = (p.y - h * 0.47f) / (h * 0.4f);
          // Distance from the rim's ellipse in rough pixels, less 1.5, which leaves a thin line of
          // about 3 pixels.
          return std::fabs(std::sqrt(dx * dx + dy * dy) - 1) * (w * 0.4f) - 1.5f;
        },
        RGBA{200, 230, 200, 40});
    return true;
  }
  if (art == "bg") {
    c.gradientV(col, Hex(e.get("color2"), Shade(col, 0.5f)));
    for (int i = 0; i < 24; ++i)  // faint suits scattered over the background
      Suit(c, i % 4, Noise(i, 1, 3) * w, Noise(i, 2, 3) * h, 30 + Noise(i, 3, 3) * 40,
           RGBA{255, 255, 255, 18});
    // Height of the title as a fraction of the canvas. The property has to be a number, because
    // std::stof throws on other text.
    float ty = std::stof(e.get("ty", "0.35")) * h;
    c.text(f, e.get("text"), int(h * 0.2f), w / 2, ty, RGBA{255, 214, 80, 255}, w * 0.8f, 6,
           RGBA{90, 20, 0, 230});
    c.text(f, e.get("sub"), int(h * 0.05f), w / 2, ty + h * 0.15f, RGBA{255, 240, 220, 255},
           w * 0.8f, 2);
    return true;
  }
  if (art == "dim") return c.clear(RGBA{0, 0, 0, 150}), true;
  if (art == "bar") {
    c.gradientV(WithAlpha(Shade(col, 1.5f), 225), WithAlpha(col, 235));
    c.rect(0, 0, w, 2, WithAlpha(kGold, 200));
    c.rect(0, h - 2, w, 2, WithAlpha(kGold, 200));
    c.text(f, e.get("text"), int(h * 0.5f), w / 2, h / 2, RGBA{255, 224, 138, 255}, w * 0.5f, 2,
           RGBA{60, 20, 0, 220});
    return true;
  }
  if (art == "frame") {
    float th = e.getInt("thick", 4);
    bool pressed = e.get("state") == "pressed";
    // The inside stays open unless fill is set, and the pressed state changes only this filling; a
    // frame without it looks the same in both states.
    if (e.getInt("fill", 0))
      c.roundRect(0, 0, w, h, 14, pressed ? RGBA{60, 60, 80, 170} : RGBA{0, 0, 0, 110});
    c.roundFrame(0, 0, w, h, 14, th, col);
    // A faint hairline one pixel inside the thick frame: with thick = 4 it starts at 5 and is w -
    // 10 wide.
    c.roundFrame(th + 1, th + 1, w - 2 * th - 2, h - 2 * th - 2, 10, 1, WithAlpha(col, 120));
    return true;
  }
  if (art == "countbox") {
    c.roundRectV(0, 0, w, h, 6, RGBA{30, 60, 130, 230}, RGBA{20, 35, 80, 230});
    c.roundFrame(0, 0, w, h, 6, 2, kGold);
    c.roundFrame(5, 5, w - 10, h * 0.45f, 3, 1, RGBA{255, 255, 255, 120});
    return true;
  }
  if (art == "clock") {
    float cx = w / 2, cy = h * 0.56f, r = std::min(w, h) * 0.42f;
    // Bells and feet are painted before the body, which covers their inner ends. The dial is left
    // blank, without hands or digits.
    c.circle(cx - r * 0.72f, cy - r * 0.82f, r * 0.32f, RGBA{200, 50, 40, 255});
    c.circle(cx + r * 0.72f, cy - r * 0.82f, r * 0.32f, RGBA{200, 50, 40, 255});
    c.line(cx - r * 0.5f, cy + r * 0.8f, cx - r * 0.75f, cy + r * 1.05f, 3, RGBA{120, 30, 20, 255});
    c.line(cx + r * 0.5f, cy + r * 0.8f, cx + r * 0.75f, cy + r * 1.05f, 3, RGBA{120, 30, 20, 255});
    c.circleV(cx, cy, r, RGBA{240, 80, 60, 255}, RGBA{170, 30, 25, 255});
    c.circle(cx, cy, r * 0.8f, RGBA{255, 252, 240, 255});
    return true;
  }
  if (art == "tray") {
    c.roundRectV(0, 0, w, h, 12, RGBA{40, 20, 10, 170}, RGBA{20, 10, 5, 200});
    c.roundFrame(0, 0, w, h, 12, 2, WithAlpha(kGold, 200));
    c.text(f, e.get("text"), int(h * 0.32f), w * 0.5f, h * 0.78f, RGBA{255, 224, 138, 255},
           w * 0.3f);
    return true;
  }
  if (art == "dots") {
    int n = std::max(e.index, 1);
    int tw = TextWidth(f, e.get("text"), int(h * 0.55f));
    // Reserves a fixed 40 pixels for the dots, whatever their number, so the words stay in place
    // while the dots are added from frame to frame. Dots lie 10 pixels apart, which makes room for
    // about four.
    float x0 = (w - tw - 40) / 2;
    c.roundRect(0, 0, w, h, h / 2, RGBA{0, 0, 0, 120});
    c.text(f, e.get("text"), int(h * 0.55f), x0 + tw / 2.0f, h / 2, kWhite);
    for (int i = 0; i < n; ++i)
      c.circle(x0 + tw + 8 + i * 10, h * 0.62f, 3, RGBA{255, 214, 80, 255});
    return true;
  }
  if (art == "coupon") return Coupon(c, f, 1, h * 0.15f, w - 2, h * 0.7f), true;
  if (art == "coin") return Coin(c, w / 2, h / 2, std::min(w, h) / 2 - 1), true;
  if (art == "gem")
    return Gem(c, w / 2, h / 2, std::min(w, h) * 0.95f,
               kGemColours[std::clamp(e.getInt("gem", 1), 1, 5) - 1]),
           true;
  if (art == "dot") {
    c.circle(w / 2, h / 2, w / 2 - 1, kWhite);
    c.circle(w / 2, h / 2, w / 2 - 3, col);
    return true;
  }
  if (art == "strip") {
    std::vector<std::string> labels = SplitList(e.get("labels"));
    // Divides the width into equal cells, and an empty list counts as one to avoid a division by
    // zero. With w = 200 and four labels the centres are 25, 75, 125 and 175.
    float cw = w / std::max<size_t>(labels.size(), 1);
    for (size_t i = 0; i < labels.size(); ++i)
      c.text(f, labels[i], int(h * 0.72f), cw * i + cw / 2, h / 2, RGBA{255, 230, 90, 255}, cw - 6,
             3, RGBA{90, 30, 0, 230});
    return true;
  }
  if (art == "recorder") {
    c.roundRectV(0, 0, w, h, 10, RGBA{250, 244, 225, 235}, RGBA{225, 210, 175, 235});
    c.roundFrame(0, 0, w, h, 10, 2, RGBA{150, 110, 50, 255});
    const char* ranks[] = {"3", "4", "5", "6", "7", "8",  "9", "10",
                           "J", "Q", "K", "A", "2", "小", "大"};
    for (int s = 0; s < 15; ++s) {
      // Columns have a fixed pitch of 21.4 pixels, from x = 35 to about 335, and do not scale with
      // the canvas.
      float x = 35 + 21.4f * s;  // over each counter label
      // The last two columns are the jokers, written in red.
      c.text(f, ranks[s], 15, x, 13, s >= 13 ? kRed : kInk);
      c.line(x + 10.7f, 6, x + 10.7f, h - 6, 1, RGBA{150, 110, 50, 90});
    }
    c.line(20, 25, 345, 25, 1, RGBA{150, 110, 50, 160});
    return true;
  }
  if (art == "recordericon") {
    c.roundRect(w * 0.18f, h * 0.08f, w * 0.64f, h * 0.84f, 4, kWhite);
    c.roundFrame(w * 0.18f, h * 0.08f, w * 0.64f, h * 0.84f, 4, 2, RGBA{60, 110, 200, 255});
    for (int i = 0; i < 3; ++i)
      c.line(w * 0.3f, h * (0.3f + 0.2f * i), w * 0.7f, h * (0.3f + 0.2f * i), 2,
             RGBA{60, 110, 200, 255});
    return true;
  }
  if (art == "prize") {
    int kind = e.getInt("prize", 1);
    c.circle(w / 2, h / 2, w / 2 - 1, RGBA{255, 240, 180, 90});
    float s = w * 0.7f;
    if (kind == 1) {
      c.roundRect(w / 2 - s * 0.32f, h / 2 - s * 0.42f, s * 0.64f, s * 0.84f, 5, kWhite);
      c.roundFrame(w / 2 - s * 0.32f, h / 2 - s * 0.42f, s * 0.64f, s * 0.84f, 5, 2,
                   RGBA{60, 110, 200, 255});
      c.text(f, "记牌", int(s * 0.26f), w / 2, h / 2, RGBA{60, 110, 200, 255});
    } else if (kind == 2) {
      Coin(c, w / 2, h / 2, s / 2);
    } else if (kind == 3) {
      Coupon(c, f, w / 2 - s / 2, h / 2 - s * 0.3f, s, s * 0.6f);
    } else {
      // Prize 4 gives colour index 2, 5 gives 3, and 6 or more give 4. A number below 1 also lands
      // here and gets index 1.
      Gem(c, w / 2, h / 2, s, kGemColours[std::clamp(kind - 2, 1, 4)]);
    }
    return true;
  }
  if (art == "endpanel") {
    // The panel has to come first, as its body would cover the captions and the line.
    Panel(c, f, e);
    const char* caps[] = {"火箭", "炸弹", "春天"};
    float xs[] = {259, 338, 410};  // above the rocket, bomb and spring counts
    for (int i = 0; i < 3; ++i) c.text(f, caps[i], 18, xs[i], 138, RGBA{255, 224, 138, 255});
    c.line(40, 190, w - 44, 190, 1, WithAlpha(kGold, 120));
    return true;
  }
  if (art == "stamp") {
    c.roundFrame(2, 2, w - 4, h - 4, 8, 3, col);
    c.text(f, e.get("text"), int(h * 0.55f), w / 2, h / 2, col, w - 12);
    return true;
  }
  if (art == "phrase") {
    // The upper limit 12 is the last index of kPhrases; "bubble" below uses the same limit, so a
    // longer list means changing both.
    int i = std::clamp(e.getInt("phrase", 1), 0, 12);
    c.roundRectV(0, 0, w, h, 10, RGBA{255, 250, 235, 245}, RGBA{235, 220, 190, 245});
    c.roundFrame(0, 0, w, h, 10, 2, RGBA{160, 120, 60, 255});
    c.text(f, kPhrases[i], int(h * 0.42f), w / 2, h / 2, kInk, w - 16);
    return true;
  }
  if (art == "bubble") {
    std::string text = e.get("text");
    // A phrase number takes precedence over the text property.
    if (e.props.count("phrase")) text = kPhrases[std::clamp(e.getInt("phrase", 0), 0, 12)];
    return Bubble(c, f, text, e.getInt("px", 17)), true;
  }
  if (art == "gamecard") {
    c.roundRect(3, 5, w - 6, h - 6, 16, RGBA{0, 0, 0, 90});
    c.roundRectV(0, 0, w - 4, h - 6, 16, RGBA{200, 60, 40, 255}, RGBA{110, 20, 15, 255});
    c.roundFrame(0, 0, w - 4, h - 6, 16, 3, kGold);
    // The three cards are painted from left to right, each over the edge of the one before, with
    // the middle one slightly higher.
    MiniFace(c, f, w * 0.2f, h * 0.12f, 50, 68, 2, "A");
    MiniFace(c, f, w * 0.37f, h * 0.09f, 50, 68, 3, "K");
    MiniFace(c, f, w * 0.54f, h * 0.12f, 50, 68, 0, "Q");
    c.text(f, e.get("text"), 44, (w - 4) / 2, h * 0.58f, RGBA{255, 224, 100, 255}, w - 20, 3,
           RGBA{80, 10, 0, 230});
    c.text(f, "三人经典玩法", 18, (w - 4) / 2, h * 0.72f, kWhite, w - 20);
    return true;
  }
  // The same colour and mark as the first frame of Flip, so a still card can change to the
  // animation without a visible jump.
  if (art == "cardback") return CardBack(c, f, 0, 0, w, h, RGBA{140, 40, 160, 255}, "?"), true;
  if (art == "duty") {
    // Duties are numbered from 1 to 9, the table from 0; other numbers are clamped to the first or
    // last duty.
    int d = std::clamp(e.getInt("duty", 1), 1, 9);
    bool done = e.get("state") == "done";
    RGBA tone = done ? RGBA{17, 160, 60, 255} : RGBA{60, 80, 110, 255};
    c.roundRectV(0, 0, w, h, h / 2, WithAlpha(Shade(tone, 1.2f), 220), WithAlpha(tone, 220));
    c.text(f, kDuties[d - 1], int(h * 0.55f), w * 0.42f, h / 2, kWhite, w * 0.7f);
    if (done) c.text(f, "已完成", int(h * 0.45f), w * 0.86f, h / 2, RGBA{255, 240, 120, 255});
    return true;
  }
  if (art == "tube") {
    c.roundRect(w * 0.2f, 0, w * 0.6f, h * 0.92f, w * 0.3f, RGBA{240, 240, 250, 200});
    c.roundFrame(w * 0.2f, 0, w * 0.6f, h * 0.92f, w * 0.3f, 3, RGBA{120, 130, 150, 255});
    for (int i = 1; i <= 5; ++i)
      c.line(w * 0.2f, h * 0.92f * (1 - i / 5.5f), w * 0.4f, h * 0.92f * (1 - i / 5.5f), 2,
             RGBA{120, 130, 150, 255});
    return true;
  }
  if (art == "ball") {
    c.circleV(w / 2, h / 2, w / 2 - 2, Shade(col, 1.3f), Shade(col, 0.8f));
    c.circle(w * 0.38f, h * 0.36f, w * 0.1f, RGBA{255, 255, 255, 150});
    return true;
  }
  if (art == "fillbar") {
    c.roundRectV(0, 0, w, h, w / 2, Shade(col, 1.3f), col);
    c.rect(w * 0.25f, 4, w * 0.12f, h - 8, RGBA{255, 255, 255, 90});
    return true;
  }
  if (art == "face") {
    int face = std::clamp(e.getInt("face", 1), 1, 5);
    // Face 5 wraps to index 0, so the five faces use the five figure colours once each.
    RGBA bg = kFigureColours[face % 5];
    c.roundRectV(0, 0, w, h, 12, Shade(bg, 1.4f), Shade(bg, 0.9f));
    // Draws a waiting figure 1.6 times as tall as the picture, so the head is near the middle and
    // the legs fall below the lower edge. The frame follows last, over the body.
    Figure(c, f, 0, w, h * 1.6f, face % 5, "wait", 0);
    c.roundFrame(0, 0, w, h, 12, 2, kWhite);
    return true;
  }
  if (art == "medal") {
    // A medal counts as earned unless its state is "disabled", which turns ribbons, disc and star
    // grey.
    bool earned = e.get("state") != "disabled";
    const RGBA medals[] = {
        {230, 180, 40, 255}, {200, 200, 210, 255}, {205, 127, 50, 255}, {90, 160, 240, 255}};
    RGBA m = earned ? medals[std::clamp(e.getInt("medal", 1), 1, 4) - 1] : RGBA{120, 120, 120, 255};
    c.polygon({{w * 0.3f, 0}, {w * 0.45f, 0}, {w * 0.55f, h * 0.45f}, {w * 0.4f, h * 0.45f}},
              earned ? kRed : Grey(kRed));
    c.polygon({{w * 0.55f, 0}, {w * 0.7f, 0}, {w * 0.6f, h * 0.45f}, {w * 0.45f, h * 0.45f}},
              earned ? RGBA{40, 90, 200, 255} : Grey(RGBA{40, 90, 200, 255}));
    c.circleV(w / 2, h * 0.62f, w * 0.33f, Shade(m, 1.3f), Shade(m, 0.75f));
    Star(c, w / 2, h * 0.63f, w * 0.2f,
         earned ? RGBA{255, 255, 230, 255} : RGBA{170, 170, 170, 255});
    // The number shown is the property as given, while the colour above uses it clamped to 1 to 4.
    c.text(f, std::to_string(e.getInt("medal", 1)), int(h * 0.2f), w / 2, h * 0.64f,
           Shade(m, 0.5f));
    return true;
  }
  if (art == "offer") {
    int price = e.getInt("price", 10);
    bool pressed = e.get("state") == "pressed";
    // Pressing moves the drawing down by 3 pixels and drops the shadow, as in Button.
    float dy = pressed ? 3 : 0;
    RGBA top = pressed ? RGBA{170, 90, 20, 255} : RGBA{255, 190, 70, 255};
    RGBA bottom = pressed ? RGBA{120, 55, 10, 255} : RGBA{215, 120, 20, 255};
    if (!pressed) c.roundRect(2, 4, w - 3, h - 4, 14, kShadow);
    c.roundRectV(pressed ? 1 : 0, dy, w - 3, h - 4, 14, top, bottom);
    c.roundFrame(pressed ? 1 : 0, dy, w - 3, h - 4, 14, 2, RGBA{120, 60, 0, 255});
    Coin(c, 44, h / 2 + dy, 26);
    c.text(f, std::to_string(price) + "元", 34, w * 0.6f, h * 0.34f + dy, kWhite, w * 0.6f, 2,
           RGBA{110, 50, 0, 220});
    // One number fills both lines: a price of 10 reads as 10 yuan for 10 times ten thousand coins.
    c.text(f, "得" + std::to_string(price) + "万金币", 20, w * 0.6f, h * 0.7f + dy,
           RGBA{255, 248, 220, 255}, w * 0.6f, 1, RGBA{110, 50, 0, 200});
    return true;
  }
  if (art == "options") {
    // Works on a copy, because the entry is const: the copy's title and colours are replaced and
    // the rest is passed on to Panel unchanged.
    Entry panel = e;
    panel.props["text"] = "设置";
    panel.props["color"] = "1c2a3a";
    panel.props["color2"] = "e0b040";
    Panel(c, f, panel);
    c.text(f, "音乐", 26, 110, 121, kWhite);  // rows of the music and effect switches
    c.text(f, "音效", 26, 110, 195, kWhite);
    return true;
  }
  if (art == "hand") {
    bool pressed = e.get("state") == "pressed";
    // The pressed hand is a little smaller and darker; its fingertip stays at the same point, so
    // the spot it points at does not move.
    float s = pressed ? w * 0.85f : w * 0.95f;
    Hand(c, 1, 1, s, pressed ? Shade(kSkin, 0.85f) : kSkin,
         pressed ? RGBA{200, 60, 20, 255} : RGBA{110, 60, 25, 255});
    return true;
  }
  if (art == "figure") {
    int frames = std::max(1, e.getInt("frames", 1));
    // The picture is a strip of equally wide frames, drawn side by side in one canvas.
    float fw = w / frames;
    int step = std::max(1, e.getInt("step", 1));
    for (int i = 0; i < frames; ++i) {
      // In a strip, t stops short of 1, which would repeat the first frame: four frames get 0,
      // 0.25, 0.5 and 0.75. A single picture takes its moment from step instead: 1, 2 and 3 give
      // about 0.15, 0.48 and 0.82.
      float t = frames > 1 ? i / float(frames) : (step - 1) / 3.0f + 0.15f;
      Figure(c, f, fw * i, fw, h, e.getInt("fig", 1), e.get("pose", "wait"), t);
    }
    return true;
  }
  return false;
}

}  // namespace

// Entry point for one picture. On an unknown art name it returns false and sets error to a message
// with the entry's line and name; on success error is left as it was.
bool DrawArt(const Entry& e, Canvas& c, Fonts& f, std::string& error) {
  std::string art = e.get("art");
  if (!DrawStyle(art, e, c, f)) {
    error = "line " + std::to_string(e.line) + ": unknown art '" + art + "' for " + e.name;
    return false;
  }
  return true;
}

// Paints the deck as a grid of cells of cw by ch pixels: 13 columns for ace to king, a row per
// suit in the numbering of Suit, and a fifth row for the extra pieces. The canvas therefore needs
// at least 13 * cw by 5 * ch pixels. Code that cuts cards out of the sheet depends on this order.
void DrawCardSheet(Canvas& c, Fonts& f, int cw, int ch) {
  const char* ranks[] = {"A", "2", "3", "4", "5", "6", "7", "8", "9", "10", "J", "Q", "K"};
  const float r = std::max(3.0f, cw * 0.08f);
  auto face = [&](float x, float y) {
    // The half pixel on each side keeps the card's border inside its own cell, away from the
    // neighbours.
    c.roundRect(x + 0.5f, y + 0.5f, cw - 1, ch - 1, r, kWhite);
    c.roundFrame(x + 0.5f, y + 0.5f, cw - 1, ch - 1, r, 1, RGBA{110, 110, 120, 255});
  };
  // The corner index must stay inside the strip that a neighbour leaves visible (30 % of
  // the width for the tightest spacing).
  const float cornerW = cw * 0.34f;
  const int rankPx = std::max(10, int(ch * 0.25f));
  for (int colour = 0; colour < 4; ++colour) {
    RGBA ink = (colour == 0 || colour == 2) ? kRed : kBlack;
    for (int v = 1; v <= 13; ++v) {
      // The value chooses the column and the suit the row: the heart queen, v = 12 and colour = 2,
      // starts at 11 * cw, 2 * ch.
      float x = (v - 1) * cw, y = colour * ch;
      face(x, y);
      const std::string rank = ranks[v - 1];
      float cx = x + cornerW / 2 + 1;
      // "10" is the only rank of two characters and gets 2 more pixels of width.
      c.text(f, rank, rankPx, cx, y + ch * 0.15f, ink, cornerW + (rank == "10" ? 2 : 0));
      Suit(c, colour, cx, y + ch * 0.34f, ch * 0.15f, ink);
      if (v >= 11) {
        // Court cards: a framed panel with the letter and the suit.
        float px = x + cw * 0.36f, py = y + ch * 0.2f, pw = cw * 0.56f, ph = ch * 0.6f;
        c.roundRectV(px, py, pw, ph, 3, Shade(ink, 1.85f), Shade(ink, 1.6f));
        c.roundFrame(px, py, pw, ph, 3, 1.5f, ink);
        c.text(f, rank, int(ph * 0.5f), px + pw / 2, py + ph * 0.38f, ink, pw);
        Suit(c, colour, px + pw / 2, py + ph * 0.78f, ph * 0.28f, ink);
      } else {
        // Number cards show one large suit instead of as many as their value.
        Suit(c, colour, x + cw * 0.62f, y + ch * 0.55f, ch * 0.4f, ink);
      }
      Suit(c, colour, x + cw - cornerW / 2 - 1, y + ch * 0.88f, ch * 0.13f, ink);
    }
  }
  // Row 4: big joker (red), small joker (black), back, selection shade.
  const float y4 = 4.0f * ch;
  for (int j = 0; j < 2; ++j) {
    RGBA ink = j == 0 ? kRed : kBlack;
    float x = j * cw;
    face(x, y4);
    const char* word = j == 0 ? "大王" : "小王";
    // The two characters of the joker's name stand one above the other in the corner, within the
    // strip that stays visible in a fanned hand.
    std::vector<std::string> chars = SplitChars(word);
    int px = std::max(10, int(ch * 0.2f));
    c.text(f, chars[0], px, x + cornerW / 2 + 1, y4 + ch * 0.14f, ink, cornerW + 2);
    c.text(f, chars[1], px, x + cornerW / 2 + 1, y4 + ch * 0.34f, ink, cornerW + 2);
    Star(c, x + cw * 0.64f, y4 + ch * 0.56f, cw * 0.3f, ink);
    // A smaller star on the first one, gold for the big joker and white for the small one.
    Star(c, x + cw * 0.64f, y4 + ch * 0.56f, cw * 0.14f, j == 0 ? RGBA{255, 220, 60, 255} : kWhite);
    c.text(f, "JOKER", std::max(8, int(ch * 0.11f)), x + cw * 0.64f, y4 + ch * 0.87f, ink,
           cw * 0.6f);
  }
  CardBack(c, f, 2.0f * cw + 0.5f, y4 + 0.5f, cw - 1, ch - 1);
  // Has the size and corners of a card face but an alpha of only 115, so a face stays readable
  // beneath it.
  c.roundRect(3.0f * cw + 0.5f, y4 + 0.5f, cw - 1, ch - 1, r, RGBA{20, 50, 140, 115});
}

}  // namespace content
