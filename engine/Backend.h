// The fixed interface between the engine core and its platform backend (engine/sdl).
// The core draws, loads pictures, rasterizes system-font text, reads input and plays sound
// only through these interfaces, so the same scene code runs in a window or offscreen.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/Types.h"

namespace engine {

// ---- Textures ---------------------------------------------------------------------------

// A picture on the render device. Pixel size; drawing maps texture pixels 1:1 to design
// points before the node transform.
class Texture {
 public:
  Texture();
  virtual ~Texture() = default;
  virtual int pixelWidth() const = 0;
  virtual int pixelHeight() const = 0;
  // Names this texture among all made by the process, also when its memory is reused.
  uint64_t serial() const { return serial_; }

 private:
  uint64_t serial_;
};
using TexturePtr = std::shared_ptr<Texture>;

enum class TextAlign { Left, Center, Right };

// ---- Render device ----------------------------------------------------------------------

// Draws one frame in design space. The device maps design space (origin bottom left,
// y up, designSize) onto the largest centred rectangle of its pixels with the design's
// shape (letterbox: one scale for both axes, bars outside).
class RenderDevice {
 public:
  virtual ~RenderDevice() = default;

  virtual void setDesignSize(Size design) = 0;
  virtual Size pixelSize() const = 0;  // window or offscreen surface, in pixels

  // Pictures. Return nullptr (and log nothing: the caller logs) when the file can't be read.
  virtual TexturePtr loadTexture(const std::string& path) = 0;
  // A checkered magenta picture of the given size, drawn in place of a missing picture.
  virtual TexturePtr placeholderTexture(int width, int height) = 0;
  // System-font text in white (colour is applied as a tint when drawn). fontName is resolved
  // to an installed font that has Chinese glyphs; wrapWidth <= 0 means one line per '\n'.
  // Returns nullptr for empty text.
  virtual TexturePtr renderText(const std::string& utf8, const std::string& fontName,
                                float fontSize, float wrapWidth, TextAlign align) = 0;

  virtual void beginFrame(Color4B clear) = 0;
  // Draws the src rectangle of tex (pixels, origin top left of the picture as stored) as a
  // quad whose corners are (0,0)-(src.w,src.h) in node space, placed by toDesign.
  // flipX/flipY mirror the picture inside the quad. tint multiplies colour and alpha.
  virtual void drawTexture(const Texture& tex, const Rect& src, const Affine& toDesign,
                           Color4B tint, bool flipX = false, bool flipY = false) = 0;
  // A filled quad (0,0)-(size) in node space.
  virtual void drawRect(Size size, const Affine& toDesign, Color4B fill) = 0;
  virtual void endFrame() = 0;  // presents in a window; keeps the pixels offscreen

  // Limits the following draws to a rectangle in design space (scroll views); nullptr
  // removes the limit. Optional: a device without clipping draws everything.
  virtual void setClipRect(const Rect* designRect) { (void)designRect; }

  // Saves the last finished frame as PNG. False (and a log line) on failure.
  virtual bool saveFrame(const std::string& pngPath) = 0;

  // Counts the frames begun on the device, and anything else that loses what it shows (a
  // window uncovered or resized). While it stays the same, the target still shows the last
  // frame drawn, so the same draws need not be made again. 0: not counted (always draw).
  virtual uint64_t frameSerial() const { return 0; }

  // Optional, for frames that begin with the same draws as an earlier one: keeps aside the
  // target's pixels as drawn so far in this frame (false when the device cannot), and begins
  // a frame from the pixels kept instead of the clear colour (false when it cannot).
  virtual bool keepDrawnSoFar() { return false; }
  virtual bool beginFrameFromKept() { return false; }
};

// ---- Input ------------------------------------------------------------------------------

// Keypad codes as the program uses them: back, menu, enter and the four arrows.
enum class KeyCode : int {
  None = 0,
  Back = 1,
  Menu = 2,
  Enter = 3,
  Left = 4,
  Up = 5,
  Right = 6,
  Down = 7,
};

struct InputEvent {
  enum class Type { None, TouchBegan, TouchMoved, TouchEnded, KeyDown, KeyUp, Quit };
  Type type = Type::None;
  Vec2 pixel;  // touch position in window pixels, origin top left
  KeyCode key = KeyCode::None;
};

// The window side of the backend: events and the real clock. The offscreen backend has
// no events of its own (automation injects them into the core).
class Platform {
 public:
  virtual ~Platform() = default;
  virtual bool pollEvent(InputEvent& out) = 0;  // false when no event is waiting
  virtual double nowSeconds() const = 0;        // monotonic real time
  virtual void sleepSeconds(double s) = 0;
};

// ---- Sound ------------------------------------------------------------------------------

class SoundBackend {
 public:
  virtual ~SoundBackend() = default;
  virtual void playMusic(const std::string& path, bool loop) = 0;
  virtual void stopMusic() = 0;
  virtual void pauseMusic() = 0;
  virtual void resumeMusic() = 0;
  virtual bool isMusicPlaying() const = 0;
  virtual unsigned playEffect(const std::string& path, bool loop) = 0;  // 0 when not played
  virtual void stopEffect(unsigned id) = 0;
  virtual void stopAllEffects() = 0;
  virtual void preloadEffect(const std::string& path) = 0;
  virtual void unloadEffect(const std::string& path) = 0;
  virtual void setMusicVolume(float v) = 0;    // 0..1
  virtual void setEffectsVolume(float v) = 0;  // 0..1
};

}  // namespace engine
