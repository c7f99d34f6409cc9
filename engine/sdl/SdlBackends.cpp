/*
 * Builds the device, platform and sound objects from one set of options.
 */
#include "engine/sdl/SdlBackends.h"

#include "engine/sdl/SdlPlatform.h"
#include "engine/sdl/SdlRenderDevice.h"
#include "engine/sdl/SdlSound.h"

namespace engine::sdl {

Backends createBackends(const BackendOptions& options) {
  Backends out;
  if (options.headless) {
    out.device = SdlRenderDevice::createOffscreen(options.width, options.height);
  } else {
    auto window = SdlRenderDevice::createWindow(options.windowTitle, options.width, options.height);
    // A failed window leaves a null device for the caller to check; the platform and sound are
    // still created.
    if (window) window->setKeepWindowFrames(options.keepWindowFrames);
    out.device = std::move(window);
    out.platform = SdlPlatform::create();
  }
  out.sound = std::make_unique<SdlSound>(options.silentSound, options.headless);
  return out;
}

}  // namespace engine::sdl
