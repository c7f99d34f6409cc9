/*
 * Feeds the engine with input and time from SDL. pollEvent() drains the SDL queue: controller
 * arrivals and removals go to handleDevice(), F11 goes to handleWindowKey(), and the rest goes to
 * translateEvent(), which turns keys, buttons and the left mouse button into engine events. The
 * platform holds a shared SDL runtime and the open controllers, which are keyed by instance id.
 * Time is counted from the platform's construction.
 */
#include "engine/sdl/SdlPlatform.h"

namespace engine::sdl {

// Several keys share one engine key, and None marks a key the engine does not use.
KeyCode keyForKeyboard(SDL_Keycode key) {
  switch (key) {
    case SDLK_ESCAPE:
    case SDLK_BACKSPACE:
    case SDLK_AC_BACK:
      return KeyCode::Back;
    case SDLK_RETURN:
    case SDLK_RETURN2:
    case SDLK_KP_ENTER:
      return KeyCode::Enter;
    case SDLK_F1:
    case SDLK_MENU:
    case SDLK_APPLICATION:
      return KeyCode::Menu;
    case SDLK_LEFT:
      return KeyCode::Left;
    case SDLK_UP:
      return KeyCode::Up;
    case SDLK_RIGHT:
      return KeyCode::Right;
    case SDLK_DOWN:
      return KeyCode::Down;
    default:
      return KeyCode::None;
  }
}

KeyCode keyForControllerButton(Uint8 button) {
  switch (button) {
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
      return KeyCode::Left;
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
      return KeyCode::Up;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
      return KeyCode::Right;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
      return KeyCode::Down;
    case SDL_CONTROLLER_BUTTON_A:
      return KeyCode::Enter;
    case SDL_CONTROLLER_BUTTON_B:
      return KeyCode::Back;
    case SDL_CONTROLLER_BUTTON_START:
      return KeyCode::Menu;
    default:
      return KeyCode::None;
  }
}

namespace {

bool isArrow(KeyCode k) {
  return k == KeyCode::Left || k == KeyCode::Up || k == KeyCode::Right || k == KeyCode::Down;
}

bool keyEvent(InputEvent::Type type, KeyCode key, InputEvent& out) {
  // An unmapped key produces no event and leaves out untouched.
  if (key == KeyCode::None) return false;
  out = InputEvent{};
  out.type = type;
  out.key = key;
  return true;
}

bool touchEvent(InputEvent::Type type, int x, int y, InputEvent& out) {
  // The reset clears fields left over from an earlier event, since callers can reuse the same
  // object.
  out = InputEvent{};
  out.type = type;
  out.pixel = Vec2(static_cast<float>(x), static_cast<float>(y));
  return true;
}

}  // namespace

bool translateEvent(const SDL_Event& event, InputEvent& out) {
  switch (event.type) {
    case SDL_QUIT:
      out = InputEvent{};
      out.type = InputEvent::Type::Quit;
      return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      if (event.button.button != SDL_BUTTON_LEFT) return false;
      return touchEvent(event.type == SDL_MOUSEBUTTONDOWN ? InputEvent::Type::TouchBegan
                                                          : InputEvent::Type::TouchEnded,
                        event.button.x, event.button.y, out);
    case SDL_MOUSEMOTION:
      // The mouse acts as a finger: movement counts as a touch while the left button is held.
      if ((event.motion.state & SDL_BUTTON_LMASK) == 0) return false;
      return touchEvent(InputEvent::Type::TouchMoved, event.motion.x, event.motion.y, out);
    case SDL_KEYDOWN: {
      KeyCode key = keyForKeyboard(event.key.keysym.sym);
      // Holding an arrow keeps moving; holding back or enter must not fire again.
      if (event.key.repeat != 0 && !isArrow(key)) return false;
      return keyEvent(InputEvent::Type::KeyDown, key, out);
    }
    case SDL_KEYUP:
      return keyEvent(InputEvent::Type::KeyUp, keyForKeyboard(event.key.keysym.sym), out);
    case SDL_CONTROLLERBUTTONDOWN:
      return keyEvent(InputEvent::Type::KeyDown, keyForControllerButton(event.cbutton.button), out);
    case SDL_CONTROLLERBUTTONUP:
      return keyEvent(InputEvent::Type::KeyUp, keyForControllerButton(event.cbutton.button), out);
    default:
      return false;
  }
}

// Returns true when the event is consumed. That covers the release and repeats of F11 too, so they
// don't travel on as input.
bool handleWindowKey(const SDL_Event& event) {
  if ((event.type != SDL_KEYDOWN && event.type != SDL_KEYUP) || event.key.keysym.sym != SDLK_F11)
    return false;
  if (event.type != SDL_KEYDOWN || event.key.repeat != 0) return true;  // one toggle a press
  SDL_Window* window = SDL_GetWindowFromID(event.key.windowID);
  if (window == nullptr) return true;
  const bool full = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0;
  if (SDL_SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP) != 0)
    logLine("cannot switch the window %s: %s", full ? "to a window" : "to fullscreen",
            SDL_GetError());
  return true;
}

SdlPlatform::SdlPlatform(SdlRuntimePtr runtime) : runtime_(std::move(runtime)) {
  start_ = SDL_GetPerformanceCounter();
  ticksPerSecond_ = static_cast<double>(SDL_GetPerformanceFrequency());
}

std::unique_ptr<SdlPlatform> SdlPlatform::create() {
  auto runtime = std::make_shared<SdlRuntime>(SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER);
  if (!runtime->ok()) {
    // Without controllers the keyboard and mouse still work.
    runtime = std::make_shared<SdlRuntime>(SDL_INIT_EVENTS);
    // Without the event subsystem there can be no input, so the caller gets null.
    if (!runtime->ok()) return nullptr;
  }
  return std::unique_ptr<SdlPlatform>(new SdlPlatform(std::move(runtime)));
}

SdlPlatform::~SdlPlatform() {
  // The destructor body runs before the members are destroyed, so runtime_ still keeps SDL up
  // while the controllers close.
  for (auto& entry : controllers_) SDL_GameControllerClose(entry.second);
}

// SDL sends button events for opened controllers, so a new one has to be opened here before its
// buttons work.
void SdlPlatform::handleDevice(const SDL_Event& event) {
  if (event.type == SDL_CONTROLLERDEVICEADDED) {
    // which is a device index here; the controller is then known by its instance id.
    SDL_GameController* pad = SDL_GameControllerOpen(event.cdevice.which);
    if (pad == nullptr) {
      logLine("cannot open game controller %d: %s", event.cdevice.which, SDL_GetError());
      return;
    }
    SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
    if (controllers_.count(id) != 0) {
      SDL_GameControllerClose(pad);  // already open: drop the extra reference
      return;
    }
    controllers_[id] = pad;
    logLine("game controller connected: %s", SDL_GameControllerName(pad));
  } else if (event.type == SDL_CONTROLLERDEVICEREMOVED) {
    // On removal, which is the instance id, the same value used as the map key.
    auto it = controllers_.find(event.cdevice.which);
    if (it != controllers_.end()) {
      SDL_GameControllerClose(it->second);
      controllers_.erase(it);
    }
  }
}

bool SdlPlatform::pollEvent(InputEvent& out) {
  SDL_Event event;
  // Events that yield nothing are skipped within the loop, so false means the queue is empty, not
  // that one event was ignored.
  while (SDL_PollEvent(&event) != 0) {
    if (event.type == SDL_CONTROLLERDEVICEADDED || event.type == SDL_CONTROLLERDEVICEREMOVED) {
      handleDevice(event);
      continue;
    }
    if (handleWindowKey(event)) continue;
    if (translateEvent(event, out)) return true;
  }
  return false;
}

double SdlPlatform::nowSeconds() const {
  // Subtracting the integer counters before converting keeps small differences exact. With
  // 10,000,000 ticks per second, a difference of 25,000,000 gives 2.5.
  return static_cast<double>(SDL_GetPerformanceCounter() - start_) / ticksPerSecond_;
}

void SdlPlatform::sleepSeconds(double s) {
  // Written as a negated test so that NaN returns here along with zero and negative values.
  if (!(s > 0)) return;
  if (s > 3600) s = 3600;  // keeps the millisecond count in range
  // Adding 0.5 rounds to the nearest millisecond: 0.0166 s gives 17, and 0.0004 s gives 0.
  SDL_Delay(static_cast<Uint32>(s * 1000.0 + 0.5));
}

}  // namespace engine::sdl
