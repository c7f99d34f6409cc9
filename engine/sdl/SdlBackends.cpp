#include "SdlBackends.h"

#include "SdlPlatform.h"
#include "SdlRenderDevice.h"
#include "SdlSound.h"

namespace engine::sdl {

Backends createBackends(const BackendOptions& options) {
  Backends out;
  if (options.headless) {
    out.device = SdlRenderDevice::createOffscreen(options.width, options.height);
  } else {
    out.device = SdlRenderDevice::createWindow(options.windowTitle, options.width, options.height);
    out.platform = SdlPlatform::create();
  }
  out.sound = std::make_unique<SdlSound>(options.silentSound, options.headless);
  return out;
}

}  // namespace engine::sdl
