#include "engine/sdl/SdlRenderDevice.h"

#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace engine::sdl {

namespace {

constexpr int kMaxPlaceholderSide = 4096;
constexpr int kMinTexelSide = 4;
constexpr float kMaxFontPixels = 1024;
constexpr float kMaxWrapPixels = 16384;

SDL_Color toSdl(Color4B c) { return SDL_Color{c.r, c.g, c.b, c.a}; }

int wrappedAlign(TextAlign align) {
  switch (align) {
    case TextAlign::Center:
      return TTF_WRAPPED_ALIGN_CENTER;
    case TextAlign::Right:
      return TTF_WRAPPED_ALIGN_RIGHT;
    case TextAlign::Left:
      break;
  }
  return TTF_WRAPPED_ALIGN_LEFT;
}

// Fills an RGBA32 surface with the missing-picture pattern: magenta and dark checkers with a
// light cross corner to corner and a light border.
void paintPlaceholder(SDL_Surface* s) {
  const int w = s->w, h = s->h;
  const int cell = std::max(4, std::min(w, h) / 8);
  const int thick = std::max(1, std::min(w, h) / 32);
  const SDL_PixelFormat* f = s->format;
  const Uint32 magenta = SDL_MapRGBA(f, 255, 0, 255, 255);
  const Uint32 dark = SDL_MapRGBA(f, 48, 0, 48, 255);
  const Uint32 light = SDL_MapRGBA(f, 255, 255, 255, 255);
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch);
    for (int x = 0; x < w; ++x) {
      bool border = x < thick || y < thick || x >= w - thick || y >= h - thick;
      // Distance of (x, y) from each diagonal, in pixels along x.
      float dx1 = std::fabs(static_cast<float>(x) - static_cast<float>(y) * w / h);
      float dx2 = std::fabs(static_cast<float>(w - 1 - x) - static_cast<float>(y) * w / h);
      bool cross = dx1 < thick || dx2 < thick;
      bool checker = ((x / cell) + (y / cell)) % 2 == 0;
      row[x] = (border || cross) ? light : (checker ? magenta : dark);
    }
  }
}

// A copy of s (any format) enlarged by a whole factor so both sides reach kMinTexelSide,
// each texel repeated; RGBA32. nullptr on failure.
SDL_Surface* enlargeTiny(SDL_Surface* s) {
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
  if (rgba == nullptr) return nullptr;
  const int k = (kMinTexelSide + std::min(rgba->w, rgba->h) - 1) / std::min(rgba->w, rgba->h);
  SDL_Surface* out =
      SDL_CreateRGBSurfaceWithFormat(0, rgba->w * k, rgba->h * k, 32, SDL_PIXELFORMAT_RGBA32);
  if (out != nullptr) {
    for (int y = 0; y < out->h; ++y) {
      const auto* from = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(rgba->pixels) +
                                                         (y / k) * rgba->pitch);
      auto* to = reinterpret_cast<Uint32*>(static_cast<Uint8*>(out->pixels) + y * out->pitch);
      for (int x = 0; x < out->w; ++x) to[x] = from[x / k];
    }
  }
  SDL_FreeSurface(rgba);
  return out;
}

}  // namespace

// ---- RendererCore / SdlTexture -----------------------------------------------------------

RendererCore::~RendererCore() {
  if (renderer != nullptr) SDL_DestroyRenderer(renderer);
  if (target != nullptr) SDL_FreeSurface(target);
  if (window != nullptr) SDL_DestroyWindow(window);
}

SdlTexture::SdlTexture(std::shared_ptr<RendererCore> core, SDL_Texture* texture, int texelWidth,
                       int texelHeight, int width, int height)
    : core_(std::move(core)),
      texture_(texture),
      texelWidth_(texelWidth),
      texelHeight_(texelHeight),
      width_(width),
      height_(height) {}

SdlTexture::~SdlTexture() {
  if (texture_ != nullptr) SDL_DestroyTexture(texture_);
}

// ---- Creation ----------------------------------------------------------------------------

SdlRenderDevice::SdlRenderDevice(std::shared_ptr<RendererCore> core) : core_(std::move(core)) {
  SDL_SetRenderDrawBlendMode(core_->renderer, SDL_BLENDMODE_BLEND);
  if (core_->window != nullptr) SDL_AddEventWatch(&SdlRenderDevice::watchWindow, this);
}

SdlRenderDevice::~SdlRenderDevice() {
  if (core_->window != nullptr) SDL_DelEventWatch(&SdlRenderDevice::watchWindow, this);
}

int SdlRenderDevice::watchWindow(void* device, SDL_Event* event) {
  auto* self = static_cast<SdlRenderDevice*>(device);
  if (event->type != SDL_WINDOWEVENT ||
      event->window.windowID != SDL_GetWindowID(self->core_->window))
    return 0;
  switch (event->window.event) {
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_RESIZED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_RESTORED:
      ++self->frameSerial_;
      break;
    default:
      break;
  }
  return 0;
}

std::unique_ptr<SdlRenderDevice> SdlRenderDevice::createOffscreen(int width, int height) {
  if (width <= 0 || height <= 0) {
    logLine("offscreen device: bad size %d x %d", width, height);
    return nullptr;
  }
  auto core = std::make_shared<RendererCore>();
  core->runtime = std::make_shared<SdlRuntime>(0);
  core->target = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
  if (core->target == nullptr) {
    logLine("offscreen device: cannot create %d x %d surface: %s", width, height, SDL_GetError());
    return nullptr;
  }
  core->renderer = SDL_CreateSoftwareRenderer(core->target);
  if (core->renderer == nullptr) {
    logLine("offscreen device: cannot create software renderer: %s", SDL_GetError());
    return nullptr;
  }
  return std::unique_ptr<SdlRenderDevice>(new SdlRenderDevice(std::move(core)));
}

std::unique_ptr<SdlRenderDevice> SdlRenderDevice::createWindow(const std::string& title, int width,
                                                               int height) {
  if (width <= 0 || height <= 0) {
    logLine("window device: bad size %d x %d", width, height);
    return nullptr;
  }
  auto core = std::make_shared<RendererCore>();
  core->runtime = std::make_shared<SdlRuntime>(SDL_INIT_VIDEO);
  if (!core->runtime->ok()) return nullptr;  // logged by SdlRuntime
  core->window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  width, height, SDL_WINDOW_RESIZABLE);
  if (core->window == nullptr) {
    logLine("cannot create window: %s", SDL_GetError());
    return nullptr;
  }
  core->renderer = SDL_CreateRenderer(core->window, -1, SDL_RENDERER_ACCELERATED);
  if (core->renderer == nullptr) {
    core->renderer = SDL_CreateRenderer(core->window, -1, SDL_RENDERER_SOFTWARE);
  }
  if (core->renderer == nullptr) {
    logLine("cannot create a renderer for the window: %s", SDL_GetError());
    return nullptr;
  }
  return std::unique_ptr<SdlRenderDevice>(new SdlRenderDevice(std::move(core)));
}

// ---- Geometry ----------------------------------------------------------------------------

void SdlRenderDevice::setDesignSize(Size design) {
  if (design.width > 0 && design.height > 0) {
    design_ = design;
  } else {
    logLine("ignoring design size %g x %g", static_cast<double>(design.width),
            static_cast<double>(design.height));
  }
}

Size SdlRenderDevice::pixelSize() const {
  int w = 0, h = 0;
  if (SDL_GetRendererOutputSize(core_->renderer, &w, &h) != 0) return {};
  return {static_cast<float>(w), static_cast<float>(h)};
}

float SdlRenderDevice::textScale() const {
  Size px = pixelSize();
  float s = letterbox(design_, px).scale;
  return s > 0 ? s : 1.0f;
}

// ---- Textures ----------------------------------------------------------------------------

TexturePtr SdlRenderDevice::wrapSurface(SDL_Surface* surface, int width, int height) {
  // 1. SDL 2.26's software triangle rasteriser samples textures with a side under 3 texels
  // wrongly; such pictures are enlarged by whole texels (the drawn size stays the same).
  if (surface->w < kMinTexelSide || surface->h < kMinTexelSide) {
    SDL_Surface* bigger = enlargeTiny(surface);
    SDL_FreeSurface(surface);
    if (bigger == nullptr) {
      logLine("cannot enlarge a %d x %d picture: %s", width, height, SDL_GetError());
      return nullptr;
    }
    surface = bigger;
  }
  // 2. Upload. The window smooths stretched pictures; offscreen frames sample exactly.
  SDL_Texture* texture = SDL_CreateTextureFromSurface(core_->renderer, surface);
  const int tw = surface->w, th = surface->h;
  SDL_FreeSurface(surface);
  if (texture == nullptr) {
    logLine("cannot create a texture: %s", SDL_GetError());
    return nullptr;
  }
  SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
  SDL_SetTextureScaleMode(texture,
                          core_->window != nullptr ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
  return std::make_shared<SdlTexture>(core_, texture, tw, th, width, height);
}

TexturePtr SdlRenderDevice::loadTexture(const std::string& path) {
  if (path.empty()) return nullptr;
  SDL_Surface* loaded = IMG_Load(path.c_str());
  if (loaded == nullptr) return nullptr;  // the caller logs
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(loaded);
  if (rgba == nullptr) return nullptr;
  return wrapSurface(rgba, rgba->w, rgba->h);
}

TexturePtr SdlRenderDevice::placeholderTexture(int width, int height) {
  width = std::clamp(width, 1, kMaxPlaceholderSide);
  height = std::clamp(height, 1, kMaxPlaceholderSide);
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
  if (s == nullptr) {
    logLine("cannot create a %d x %d placeholder: %s", width, height, SDL_GetError());
    return nullptr;
  }
  paintPlaceholder(s);
  return wrapSurface(s, width, height);
}

TexturePtr SdlRenderDevice::renderText(const std::string& utf8, const std::string& fontName,
                                       float fontSize, float wrapWidth, TextAlign align) {
  if (utf8.empty()) return nullptr;
  if (!(fontSize > 0)) {
    logLine("text \"%s\": font size %g is not positive", utf8.c_str(),
            static_cast<double>(fontSize));
    return nullptr;
  }
  // 1. Render at the device's pixel scale so the text is crisp when stretched.
  const float scale = textScale();
  const int pixelSize =
      static_cast<int>(std::lround(std::clamp(fontSize * scale, 1.0f, kMaxFontPixels)));
  TTF_Font* font = fonts_.get(fontName, pixelSize);
  if (font == nullptr) return nullptr;  // logged by the cache
  // 2. Wrap to the wrap width (in texels), or only at '\n' when there is none.
  const Uint32 wrapPixels =
      wrapWidth > 0
          ? static_cast<Uint32>(std::lround(std::clamp(wrapWidth * scale, 1.0f, kMaxWrapPixels)))
          : 0u;
  TTF_SetFontWrappedAlign(font, wrappedAlign(align));
  SDL_Surface* surface =
      TTF_RenderUTF8_Blended_Wrapped(font, utf8.c_str(), SDL_Color{255, 255, 255, 255}, wrapPixels);
  if (surface == nullptr) {
    logLine("cannot render text \"%s\": %s", utf8.c_str(), TTF_GetError());
    return nullptr;
  }
  // 3. Report the size in design points; the texels stay at the pixel scale.
  const int width = std::max(1, static_cast<int>(std::lround(surface->w / scale)));
  const int height = std::max(1, static_cast<int>(std::lround(surface->h / scale)));
  return wrapSurface(surface, width, height);
}

// ---- Drawing -----------------------------------------------------------------------------

void SdlRenderDevice::startFrame() {
  // The offscreen surface is about to be drawn over: keep the finished frame first, as it
  // is (a plain copy); it is converted only if somebody asks for it.
  keepUnread();
  ++frameSerial_;
  Size px = pixelSize();
  framePixelsW_ = static_cast<int>(px.width);
  framePixelsH_ = static_cast<int>(px.height);
  view_ = letterbox(design_, px);
  SDL_RenderSetClipRect(core_->renderer, nullptr);
}

void SdlRenderDevice::beginFrame(Color4B clear) {
  startFrame();
  SDL_SetRenderDrawColor(core_->renderer, clear.r, clear.g, clear.b, clear.a);
  SDL_RenderClear(core_->renderer);
  setClipRect(nullptr);  // the bars stay the clear colour
}

namespace {
// Copies the rows of an ARGB8888 surface into a packed buffer, or back.
void copyRows(SDL_Surface* s, std::vector<Uint32>& packed, bool intoSurface) {
  auto* rows = static_cast<Uint8*>(s->pixels);
  const size_t w = static_cast<size_t>(s->w);
  for (int y = 0; y < s->h; ++y) {
    Uint32* line = &packed[static_cast<size_t>(y) * w];
    if (intoSurface) {
      std::memcpy(rows + y * s->pitch, line, w * 4);
    } else {
      std::memcpy(line, rows + y * s->pitch, w * 4);
    }
  }
}
}  // namespace

bool SdlRenderDevice::keepDrawnSoFar() {
  SDL_Surface* target = core_->target;
  if (target == nullptr || target->format->format != SDL_PIXELFORMAT_ARGB8888) return false;
  SDL_RenderFlush(core_->renderer);  // queued draws reach the surface
  drawnSoFar_.resize(static_cast<size_t>(target->w) * static_cast<size_t>(target->h));
  copyRows(target, drawnSoFar_, false);
  drawnSoFarW_ = target->w;
  drawnSoFarH_ = target->h;
  return true;
}

bool SdlRenderDevice::beginFrameFromKept() {
  SDL_Surface* target = core_->target;
  if (target == nullptr || drawnSoFar_.empty() || drawnSoFarW_ != target->w ||
      drawnSoFarH_ != target->h)
    return false;
  startFrame();
  SDL_RenderFlush(core_->renderer);
  copyRows(target, drawnSoFar_, true);
  setClipRect(nullptr);
  return true;
}

void SdlRenderDevice::setClipRect(const Rect* designRect) {
  // Nothing is drawn outside the design area, whatever the shape of the target.
  const Rect whole(0, 0, design_.width, design_.height);
  const Rect& r = designRect != nullptr ? *designRect : whole;
  // Design y grows upwards, pixel rows downwards: the top edge is maxY.
  const float s = view_.scale;
  const float left = std::floor(view_.x + std::max(r.minX(), 0.0f) * s);
  const float right = std::ceil(view_.x + std::min(r.maxX(), design_.width) * s);
  const float top = std::floor(view_.y + (design_.height - std::min(r.maxY(), design_.height)) * s);
  const float bottom = std::ceil(view_.y + (design_.height - std::max(r.minY(), 0.0f)) * s);
  SDL_Rect clip{static_cast<int>(left), static_cast<int>(top),
                std::max(0, static_cast<int>(right - left)),
                std::max(0, static_cast<int>(bottom - top))};
  if (clip.w == 0 || clip.h == 0) {
    // SDL treats an empty clip rectangle as "no clipping"; clip to an off-target pixel instead.
    clip = SDL_Rect{-1, -1, 1, 1};
  }
  SDL_RenderSetClipRect(core_->renderer, &clip);
}

bool SdlRenderDevice::drawUpright(const SDL_Vertex (&q)[4], Color4B colour, SDL_Texture* texture,
                                  const float (&u)[4], const float (&v)[4]) {
  // Corners: 0 top left, 1 top right, 2 bottom right, 3 bottom left of the picture.
  constexpr float kEps = 1e-3f;
  auto same = [](float a, float b) { return std::fabs(a - b) < kEps; };
  const SDL_FPoint p0 = q[0].position, p1 = q[1].position, p2 = q[2].position, p3 = q[3].position;
  if (!same(p0.y, p1.y) || !same(p1.x, p2.x) || !same(p2.y, p3.y) || !same(p3.x, p0.x))
    return false;
  const float w = std::fabs(p1.x - p0.x), h = std::fabs(p3.y - p0.y);
  if (w < kEps || h < kEps) return true;  // nothing to draw
  const SDL_FRect dst{std::min(p0.x, p1.x), std::min(p0.y, p3.y), w, h};
  if (texture == nullptr) {
    SDL_SetRenderDrawBlendMode(core_->renderer, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(core_->renderer, colour.r, colour.g, colour.b, colour.a);
    if (SDL_RenderFillRectF(core_->renderer, &dst) != 0) logLine("fill failed: %s", SDL_GetError());
    return true;
  }
  int texW = 0, texH = 0;
  if (SDL_QueryTexture(texture, nullptr, nullptr, &texW, &texH) != 0) return false;
  const float sx = u[0] * static_cast<float>(texW), sy = v[0] * static_cast<float>(texH);
  const float sw = (u[1] - u[0]) * static_cast<float>(texW);
  const float sh = (v[3] - v[0]) * static_cast<float>(texH);
  // Source rectangles are whole texels; a quad that samples part of a texel keeps triangles.
  const SDL_Rect src{static_cast<int>(std::lround(sx)), static_cast<int>(std::lround(sy)),
                     static_cast<int>(std::lround(sw)), static_cast<int>(std::lround(sh))};
  if (!same(static_cast<float>(src.x), sx) || !same(static_cast<float>(src.y), sy) ||
      !same(static_cast<float>(src.w), sw) || !same(static_cast<float>(src.h), sh) || src.w <= 0 ||
      src.h <= 0)
    return false;
  int flip = SDL_FLIP_NONE;
  if (p1.x < p0.x) flip |= SDL_FLIP_HORIZONTAL;
  if (p3.y < p0.y) flip |= SDL_FLIP_VERTICAL;
  SDL_SetTextureColorMod(texture, colour.r, colour.g, colour.b);
  SDL_SetTextureAlphaMod(texture, colour.a);
  if (SDL_RenderCopyExF(core_->renderer, texture, &src, &dst, 0.0, nullptr,
                        static_cast<SDL_RendererFlip>(flip)) != 0)
    logLine("draw failed: %s", SDL_GetError());
  return true;
}

void SdlRenderDevice::emitQuad(const Affine& toDesign, const float (&nodeX)[4],
                               const float (&nodeY)[4], Color4B colour, SDL_Texture* texture,
                               const float (&u)[4], const float (&v)[4]) {
  SDL_Vertex vertices[4];
  for (int i = 0; i < 4; ++i) {
    Vec2 d = toDesign.apply({nodeX[i], nodeY[i]});
    vertices[i].position =
        SDL_FPoint{view_.x + d.x * view_.scale, view_.y + (design_.height - d.y) * view_.scale};
    vertices[i].color = toSdl(colour);
    vertices[i].tex_coord = SDL_FPoint{u[i], v[i]};
  }
  // Most quads are upright (no rotation): the renderer blits those directly, which the
  // software renderer does many times faster than triangles.
  if (drawUpright(vertices, colour, texture, u, v)) return;
  if (texture != nullptr) {  // the tint travels in the vertex colours here
    SDL_SetTextureColorMod(texture, 255, 255, 255);
    SDL_SetTextureAlphaMod(texture, 255);
  }
  static const int kIndices[6] = {0, 1, 2, 0, 2, 3};
  if (SDL_RenderGeometry(core_->renderer, texture, vertices, 4, kIndices, 6) != 0) {
    logLine("draw failed: %s", SDL_GetError());
  }
}

void SdlRenderDevice::drawTexture(const Texture& tex, const Rect& src, const Affine& toDesign,
                                  Color4B tint, bool flipX, bool flipY) {
  // 1. Only this device's textures can be drawn.
  const auto* t = dynamic_cast<const SdlTexture*>(&tex);
  if (t == nullptr || t->owner() != core_.get()) {
    if (!loggedForeignTexture_) logLine("drawTexture: texture belongs to another device");
    loggedForeignTexture_ = true;
    return;
  }
  const float w = src.size.width, h = src.size.height;
  if (w <= 0 || h <= 0) return;
  // 2. Clip src to the picture; the quad keeps its place, the part outside stays empty.
  const float unitsW = static_cast<float>(t->pixelWidth());
  const float unitsH = static_cast<float>(t->pixelHeight());
  const float x0 = std::max(src.minX(), 0.0f), x1 = std::min(src.maxX(), unitsW);
  const float y0 = std::max(src.minY(), 0.0f), y1 = std::min(src.maxY(), unitsH);
  if (x1 <= x0 || y1 <= y0) return;
  // 3. Node-space edges of the quad. A picture row y
  // (down from the top of src) sits at node y = h - (y - src.y).
  float left = x0 - src.minX(), right = x1 - src.minX();
  float top = h - (y0 - src.minY()), bottom = h - (y1 - src.minY());
  if (flipX) {
    left = w - left;
    right = w - right;
  }
  if (flipY) {
    top = h - top;
    bottom = h - bottom;
  }
  // Corners in picture order: top left, top right, bottom right, bottom left.
  const float nodeX[4] = {left, right, right, left};
  const float nodeY[4] = {top, top, bottom, bottom};
  // 4. Texture coordinates, normalised; drawing units map onto the texels.
  const float u0 = x0 / unitsW, u1 = x1 / unitsW, v0 = y0 / unitsH, v1 = y1 / unitsH;
  const float u[4] = {u0, u1, u1, u0};
  const float v[4] = {v0, v0, v1, v1};
  emitQuad(toDesign, nodeX, nodeY, tint, t->sdlTexture(), u, v);
}

void SdlRenderDevice::drawRect(Size size, const Affine& toDesign, Color4B fill) {
  if (size.width <= 0 || size.height <= 0) return;
  const float nodeX[4] = {0, size.width, size.width, 0};
  const float nodeY[4] = {0, 0, size.height, size.height};
  const float zero[4] = {0, 0, 0, 0};
  emitQuad(toDesign, nodeX, nodeY, fill, nullptr, zero, zero);
}

void SdlRenderDevice::endFrame() {
  // Keep the finished frame. A window is read back before present, while it is still whole
  // (when it keeps its frames); an offscreen surface keeps its pixels until the next frame
  // begins, so it is read only when somebody asks for them.
  pendingReadBack_ = true;
  keptPending_ = false;  // superseded by this frame
  if (core_->window != nullptr) {
    if (keepWindowFrames_) {
      readBack();
    } else {
      pendingReadBack_ = false;
    }
    SDL_RenderPresent(core_->renderer);
  }
}

void SdlRenderDevice::keepUnread() {
  SDL_Surface* target = core_->target;
  if (!pendingReadBack_ || target == nullptr || target->format->format != SDL_PIXELFORMAT_ARGB8888)
    return readBack();
  pendingReadBack_ = false;
  SDL_RenderFlush(core_->renderer);  // queued draws reach the surface
  const int w = std::min(framePixelsW_, target->w), h = std::min(framePixelsH_, target->h);
  if (w <= 0 || h <= 0) return;
  kept_.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
  const auto* from = static_cast<const Uint8*>(target->pixels);
  for (int y = 0; y < h; ++y)
    std::memcpy(&kept_[static_cast<size_t>(y) * static_cast<size_t>(w)], from + y * target->pitch,
                static_cast<size_t>(w) * 4);
  keptW_ = w;
  keptH_ = h;
  keptPending_ = true;
}

void SdlRenderDevice::readBack() const {
  if (keptPending_ && !pendingReadBack_) {
    // The frame kept when the next one began.
    keptPending_ = false;
    frame_.resize(kept_.size());
    if (SDL_ConvertPixels(keptW_, keptH_, SDL_PIXELFORMAT_ARGB8888, kept_.data(), keptW_ * 4,
                          SDL_PIXELFORMAT_RGBA32, frame_.data(), keptW_ * 4) == 0) {
      frameW_ = keptW_;
      frameH_ = keptH_;
    } else {
      logLine("cannot convert the kept frame: %s", SDL_GetError());
      frame_.clear();
      frameW_ = frameH_ = 0;
    }
    return;
  }
  if (!pendingReadBack_) return;
  pendingReadBack_ = false;
  const int w = framePixelsW_, h = framePixelsH_;
  if (w <= 0 || h <= 0) return;
  frame_.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
  SDL_Rect all{0, 0, w, h};
  if (SDL_RenderReadPixels(core_->renderer, &all, SDL_PIXELFORMAT_RGBA32, frame_.data(), w * 4) ==
      0) {
    frameW_ = w;
    frameH_ = h;
  } else {
    logLine("cannot read back the frame: %s", SDL_GetError());
    frame_.clear();
    frameW_ = frameH_ = 0;
  }
}

bool SdlRenderDevice::framePixel(int x, int y, Color4B& out) const {
  readBack();
  if (x < 0 || y < 0 || x >= frameW_ || y >= frameH_) return false;
  Uint32 p = frame_[static_cast<size_t>(y) * static_cast<size_t>(frameW_) + static_cast<size_t>(x)];
  Uint8 bytes[4];
  std::memcpy(bytes, &p, 4);  // RGBA32 is byte order R, G, B, A
  out = Color4B{bytes[0], bytes[1], bytes[2], bytes[3]};
  return true;
}

bool SdlRenderDevice::saveFrame(const std::string& pngPath) {
  readBack();
  if (frame_.empty()) {
    logLine("saveFrame %s: no finished frame yet", pngPath.c_str());
    return false;
  }
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(frame_.data(), frameW_, frameH_, 32,
                                                      frameW_ * 4, SDL_PIXELFORMAT_RGBA32);
  if (s == nullptr) {
    logLine("saveFrame %s: %s", pngPath.c_str(), SDL_GetError());
    return false;
  }
  const bool ok = IMG_SavePNG(s, pngPath.c_str()) == 0;
  if (!ok) logLine("saveFrame %s: %s", pngPath.c_str(), IMG_GetError());
  SDL_FreeSurface(s);
  return ok;
}

}  // namespace engine::sdl
