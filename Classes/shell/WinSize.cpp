/*
 * Derives the screen scale from the engine's visible size: 1920 x 960 gives factors 2 and 1.5, the
 * fallback size 1 and 1.
 */
#include "shell/WinSize.h"

#include "engine/Director.h"

engine::Size GetWinSize() {
  const engine::Director* director = engine::Director::get();
  return director != nullptr ? director->getVisibleSize()
                             : engine::Size(kDesignWidth, kDesignHeight);
}

engine::Size GetWinScale() {
  const engine::Size visible = GetWinSize();
  return engine::Size(visible.width / kDesignWidth, visible.height / kDesignHeight);
}
