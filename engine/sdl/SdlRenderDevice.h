// Internal to engine_sdl: the RenderDevice over SDL_Renderer, for a window or an offscreen
// surface. Both share one drawing path (SDL_RenderGeometry), so a frame drawn offscreen looks
// like the same frame in the window. The design area keeps its shape on a target of another
// shape (letterbox, see engine::letterbox): bars of the clear colour that nothing draws into.
#pragma once

#include <SDL.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/Backend.h"
#include "engine/Director.h"
#include "engine/sdl/SdlFonts.h"
#include "engine/sdl/SdlRuntime.h"

namespace engine::sdl {

// What a device and its textures share: the renderer and its target. Textures keep it alive,
// so a texture released after its device is still destroyed safely.
struct RendererCore {
  SdlRuntimePtr runtime;
  SDL_Window* window = nullptr;   // window device only
  SDL_Surface* target = nullptr;  // offscreen device only
  SDL_Renderer* renderer = nullptr;
  ~RendererCore();
};

// A texture of one device. pixelWidth()/pixelHeight() are its size in drawing units: for a
// picture they are its pixels; for text rendered at a pixel scale s they are the texel size
// divided by s (the texture holds s times as many texels, so text stays crisp in a window
// larger than the design size while it is laid out in design points).
class SdlTexture final : public Texture {
 public:
  SdlTexture(std::shared_ptr<RendererCore> core, SDL_Texture* texture, int texelWidth,
             int texelHeight, int width, int height);
  ~SdlTexture() override;
  SdlTexture(const SdlTexture&) = delete;
  SdlTexture& operator=(const SdlTexture&) = delete;

  int pixelWidth() const override { return width_; }
  int pixelHeight() const override { return height_; }
  int texelWidth() const { return texelWidth_; }
  int texelHeight() const { return texelHeight_; }
  SDL_Texture* sdlTexture() const { return texture_; }
  const RendererCore* owner() const { return core_.get(); }

 private:
  std::shared_ptr<RendererCore> core_;
  SDL_Texture* texture_;
  int texelWidth_, texelHeight_, width_, height_;
};

class SdlRenderDevice final : public RenderDevice {
 public:
  // An offscreen device over an RGBA surface; needs no video driver. nullptr on failure.
  static std::unique_ptr<SdlRenderDevice> createOffscreen(int width, int height);
  // A resizable window with an accelerated renderer (software when none is available).
  // nullptr on failure (logged).
  static std::unique_ptr<SdlRenderDevice> createWindow(const std::string& title, int width,
                                                       int height);
  ~SdlRenderDevice() override;

  void setDesignSize(Size design) override;
  Size pixelSize() const override;

  TexturePtr loadTexture(const std::string& path) override;
  TexturePtr placeholderTexture(int width, int height) override;
  TexturePtr renderText(const std::string& utf8, const std::string& fontName, float fontSize,
                        float wrapWidth, TextAlign align) override;

  void beginFrame(Color4B clear) override;
  void drawTexture(const Texture& tex, const Rect& src, const Affine& toDesign, Color4B tint,
                   bool flipX = false, bool flipY = false) override;
  void drawRect(Size size, const Affine& toDesign, Color4B fill) override;
  void endFrame() override;
  // Clips in whole pixels: the design rectangle's pixel area, rounded outwards.
  void setClipRect(const Rect* designRect) override;
  bool saveFrame(const std::string& pngPath) override;
  uint64_t frameSerial() const override { return frameSerial_; }
  // Offscreen only: the surface's pixels are copied aside, and back.
  bool keepDrawnSoFar() override;
  bool beginFrameFromKept() override;

  // Whether a window keeps each finished frame for saveFrame and framePixel (default on):
  // its pixels are read back before they are shown, as they are gone afterwards. An
  // offscreen device keeps its pixels anyway and reads them only when asked.
  void setKeepWindowFrames(bool on) { keepWindowFrames_ = on; }

  // Texels per design point at which text is rendered now: the letterbox's scale.
  float textScale() const;
  // Colour of one pixel of the last finished frame (origin top left). False outside it or
  // before the first frame.
  bool framePixel(int x, int y, Color4B& out) const;
  FontCache& fonts() { return fonts_; }
  SDL_Window* window() const { return core_->window; }

 private:
  explicit SdlRenderDevice(std::shared_ptr<RendererCore> core);
  // Window events that lose what the window shows count as a new frame.
  static int watchWindow(void* device, SDL_Event* event);
  TexturePtr wrapSurface(SDL_Surface* surface, int width, int height);
  void readBack() const;
  // Copies the finished, unread offscreen frame aside before it is drawn over.
  void keepUnread();
  // beginFrame's work but the clear.
  void startFrame();
  bool drawUpright(const SDL_Vertex (&q)[4], Color4B colour, SDL_Texture* texture,
                   const float (&u)[4], const float (&v)[4]);
  void emitQuad(const Affine& toDesign, const float (&nodeX)[4], const float (&nodeY)[4],
                Color4B colour, SDL_Texture* texture, const float (&u)[4], const float (&v)[4]);

  std::shared_ptr<RendererCore> core_;  // first: destroyed last
  FontCache fonts_;
  Size design_{960, 640};
  Viewport view_;  // the design area in the current frame's pixels (letterboxed)
  int framePixelsW_ = 0, framePixelsH_ = 0;
  // The last finished frame, SDL_PIXELFORMAT_RGBA32, read back on demand.
  mutable std::vector<Uint32> frame_;
  mutable int frameW_ = 0, frameH_ = 0;
  mutable bool pendingReadBack_ = false;
  // An unread offscreen frame copied aside as it is (ARGB8888) when the next one began.
  std::vector<Uint32> kept_;
  int keptW_ = 0, keptH_ = 0;
  mutable bool keptPending_ = false;
  // The offscreen surface part way through a frame (keepDrawnSoFar), as it is.
  std::vector<Uint32> drawnSoFar_;
  int drawnSoFarW_ = 0, drawnSoFarH_ = 0;
  bool keepWindowFrames_ = true;
  bool loggedForeignTexture_ = false;
  uint64_t frameSerial_ = 1;
};

}  // namespace engine::sdl
