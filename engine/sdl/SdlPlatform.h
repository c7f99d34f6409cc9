// Internal to engine_sdl: the window's events and the real clock.
#pragma once

#include <SDL.h>

#include <map>
#include <memory>

#include "engine/Backend.h"
#include "engine/sdl/SdlRuntime.h"

namespace engine::sdl {

// Keyboard key to keypad code: Escape / Backspace = Back, Return / keypad Enter = Enter,
// F1 / Menu = Menu, the arrows. None for any other key.
KeyCode keyForKeyboard(SDL_Keycode key);
// Game-controller button to keypad code: the d-pad = arrows, A = Enter, B = Back,
// Start = Menu. None for any other button.
KeyCode keyForControllerButton(Uint8 button);

// Translates one SDL event. False when it means nothing to the program: keys and buttons
// without a keypad code, buttons other than the left mouse button, motion with no button held,
// auto-repeat of anything but the arrows.
bool translateEvent(const SDL_Event& event, InputEvent& out);

// The keys the window answers itself, before the program sees them: F11 toggles the window
// of the key event between windowed and fullscreen (at the desktop's resolution). True when
// the event was such a key (pressed or released); the program never sees it.
bool handleWindowKey(const SDL_Event& event);

class SdlPlatform final : public Platform {
 public:
  // Starts the event and game-controller subsystems. nullptr on failure (logged).
  static std::unique_ptr<SdlPlatform> create();
  ~SdlPlatform() override;

  bool pollEvent(InputEvent& out) override;
  double nowSeconds() const override;
  void sleepSeconds(double s) override;

  int openControllers() const { return static_cast<int>(controllers_.size()); }

 private:
  explicit SdlPlatform(SdlRuntimePtr runtime);
  void handleDevice(const SDL_Event& event);

  SdlRuntimePtr runtime_;
  Uint64 start_ = 0;
  double ticksPerSecond_ = 1;
  std::map<SDL_JoystickID, SDL_GameController*> controllers_;
};

}  // namespace engine::sdl
