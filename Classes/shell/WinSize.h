// The visible size of the running program and its ratio to the 960 x 640 design size.
// Screens multiply design coordinates and scales by GetWinScale().
#pragma once

#include "engine/Types.h"  // engine::Size

inline constexpr float kDesignWidth = 960.0f;
inline constexpr float kDesignHeight = 640.0f;

// The engine's visible size (960 x 640 while no Director runs).
engine::Size GetWinSize();
// (visible width / 960, visible height / 640).
engine::Size GetWinScale();
