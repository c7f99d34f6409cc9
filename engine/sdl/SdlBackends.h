// The SDL2 backend of the engine: creates the render device, the platform (window events and
// the real clock) and the sound backend that the engine core runs on.
//
// Text textures: RenderDevice::renderText rasterises at the device's pixel scale (pixels per
// design point of the letterboxed design area) so text stays crisp, and the returned texture's
// pixelWidth()/pixelHeight() are already its size in design points. A label is sized as
// (pixelWidth(), pixelHeight()) and drawn with src = (0, 0, pixelWidth(), pixelHeight()), like
// any picture; the core needs no scale factor. A label rendered before the window was resized
// keeps its size and is merely less sharp; rendering it again picks up the new scale.
#pragma once

#include <memory>
#include <string>

#include "engine/Backend.h"

namespace engine::sdl {

struct BackendOptions {
  bool headless = false;  // offscreen device, no window, no platform
  std::string windowTitle = "ddz";
  int width = 960;  // window or offscreen surface, in pixels
  int height = 640;
  bool silentSound = false;  // no audio at all (headless otherwise uses the dummy driver)
  // A window keeps each frame it shows for screenshots, at the cost of reading it back.
  bool keepWindowFrames = true;
};

struct Backends {
  std::unique_ptr<RenderDevice> device;  // null only when creation failed (logged)
  std::unique_ptr<Platform> platform;    // null when headless
  std::unique_ptr<SoundBackend> sound;   // always set; silent when audio is unavailable
};

// Creates the backends. SDL and its libraries are started by the first backend object and
// shut down when the last one is destroyed, in any order.
Backends createBackends(const BackendOptions& options);

}  // namespace engine::sdl
