// Input: the keyboard, controller and mouse mapping, events through a real SDL queue, and
// the fullscreen key the window answers itself.
#include <gtest/gtest.h>

#include "engine/sdl/SdlPlatform.h"
#include "engine/sdl/SdlRenderDevice.h"
#include "tests/engine_sdl/TestFiles.h"

namespace engine::sdl {
namespace {

using Type = InputEvent::Type;

// Builds SDL events by hand and checks what the program receives from them. The table test passes
// them straight to translateEvent; the others push them through SDL's own queue and read them back
// with pollEvent, which also shows order, skipping and the F11 handling. The helpers zero the
// whole event first, so fields they do not set are 0. The included test header selects SDL's dummy
// drivers during static initialisation, before any test starts SDL, so no display is needed.
SDL_Event keyDown(SDL_Keycode sym, Uint8 repeat = 0) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.state = SDL_PRESSED;
  e.key.repeat = repeat;
  e.key.keysym.sym = sym;
  return e;
}

// Starts from keyDown to get the same key with repeat 0, then changes both type and state, which
// SDL keeps in step on real events.
SDL_Event keyUp(SDL_Keycode sym) {
  SDL_Event e = keyDown(sym);
  e.type = SDL_KEYUP;
  e.key.state = SDL_RELEASED;
  return e;
}

// Serves presses and releases alike. The state field stays 0 even for a press, so the expected
// results hold only if the mapping goes by the event type.
SDL_Event padButton(Uint32 type, Uint8 button) {
  SDL_Event e{};
  e.type = type;
  e.cbutton.button = button;
  return e;
}

SDL_Event mouseButton(Uint32 type, Uint8 button, int x, int y) {
  SDL_Event e{};
  e.type = type;
  e.button.button = button;
  e.button.x = x;
  e.button.y = y;
  return e;
}

// The state is a mask of the buttons held during the motion: SDL_BUTTON_LMASK makes it a drag, 0 a
// mere hover.
SDL_Event mouseMotion(Uint32 state, int x, int y) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.state = state;
  e.motion.x = x;
  e.motion.y = y;
  return e;
}

// One row of the mapping table. When mapped is false the type, key and pixel are not compared, so
// those rows just fill them with None and an empty point.
struct Case {
  const char* name;
  SDL_Event event;
  bool mapped;
  Type type;
  KeyCode key;
  Vec2 pixel;
};

TEST(EngineSdlInput, EventsMapToKeypadCodesAndTouches) {
  // Several inputs share one code: Escape, Backspace and pad B all give Back. Auto-repeat passes
  // for an arrow but is dropped for Escape and Return, so holding those does not act again. Only
  // the left mouse button makes touches, and the position stays in window pixels: a press at (12,
  // 34) is reported as (12, 34), with no conversion to design points here.
  const std::vector<Case> cases = {
      {"escape", keyDown(SDLK_ESCAPE), true, Type::KeyDown, KeyCode::Back, {}},
      {"backspace", keyDown(SDLK_BACKSPACE), true, Type::KeyDown, KeyCode::Back, {}},
      {"return", keyDown(SDLK_RETURN), true, Type::KeyDown, KeyCode::Enter, {}},
      {"keypad enter", keyDown(SDLK_KP_ENTER), true, Type::KeyDown, KeyCode::Enter, {}},
      {"F1", keyDown(SDLK_F1), true, Type::KeyDown, KeyCode::Menu, {}},
      {"menu", keyDown(SDLK_MENU), true, Type::KeyDown, KeyCode::Menu, {}},
      {"left", keyDown(SDLK_LEFT), true, Type::KeyDown, KeyCode::Left, {}},
      {"up", keyDown(SDLK_UP), true, Type::KeyDown, KeyCode::Up, {}},
      {"right", keyDown(SDLK_RIGHT), true, Type::KeyDown, KeyCode::Right, {}},
      {"down", keyDown(SDLK_DOWN), true, Type::KeyDown, KeyCode::Down, {}},
      {"down released", keyUp(SDLK_DOWN), true, Type::KeyUp, KeyCode::Down, {}},
      {"held arrow repeats", keyDown(SDLK_RIGHT, 1), true, Type::KeyDown, KeyCode::Right, {}},
      {"held back does not", keyDown(SDLK_ESCAPE, 1), false, Type::None, KeyCode::None, {}},
      {"held enter does not", keyDown(SDLK_RETURN, 1), false, Type::None, KeyCode::None, {}},
      {"other key", keyDown(SDLK_a), false, Type::None, KeyCode::None, {}},
      {"pad left",
       padButton(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_DPAD_LEFT),
       true,
       Type::KeyDown,
       KeyCode::Left,
       {}},
      {"pad up",
       padButton(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_DPAD_UP),
       true,
       Type::KeyDown,
       KeyCode::Up,
       {}},
      {"pad right",
       padButton(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_DPAD_RIGHT),
       true,
       Type::KeyDown,
       KeyCode::Right,
       {}},
      {"pad down",
       padButton(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_DPAD_DOWN),
       true,
       Type::KeyDown,
       KeyCode::Down,
       {}},
      {"pad A",
       padButton(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_A),
       true,
       Type::KeyDown,
       KeyCode::Enter,
       {}},
      {"pad B",
       padButton(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_B),
       true,
       Type::KeyDown,
       KeyCode::Back,
       {}},
      {"pad start",
       padButton(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_START),
       true,
       Type::KeyDown,
       KeyCode::Menu,
       {}},
      {"pad B released",
       padButton(SDL_CONTROLLERBUTTONUP, SDL_CONTROLLER_BUTTON_B),
       true,
       Type::KeyUp,
       KeyCode::Back,
       {}},
      {"pad X",
       padButton(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_X),
       false,
       Type::None,
       KeyCode::None,
       {}},
      {"press",
       mouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 12, 34),
       true,
       Type::TouchBegan,
       KeyCode::None,
       {12, 34}},
      {"drag",
       mouseMotion(SDL_BUTTON_LMASK, 15, 40),
       true,
       Type::TouchMoved,
       KeyCode::None,
       {15, 40}},
      {"release",
       mouseButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 16, 41),
       true,
       Type::TouchEnded,
       KeyCode::None,
       {16, 41}},
      {"hover", mouseMotion(0, 15, 40), false, Type::None, KeyCode::None, {}},
      {"right button",
       mouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 1, 1),
       false,
       Type::None,
       KeyCode::None,
       {}},
  };
  // Quit needs nothing but its type, so it has no helper. The table is const, hence the copy that
  // it is added to.
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  std::vector<Case> all = cases;
  all.push_back({"quit", quit, true, Type::Quit, KeyCode::None, {}});
  for (const Case& c : all) {
    SCOPED_TRACE(c.name);
    InputEvent out;
    // A wrong return value ends the test here, because the fields of out would then mean nothing.
    ASSERT_EQ(translateEvent(c.event, out), c.mapped);
    if (!c.mapped) continue;
    EXPECT_EQ(out.type, c.type);
    // Key and pixel are compared for every mapped row, so a touch must leave the key at None and a
    // key event must leave the pixel at its default.
    EXPECT_EQ(out.key, c.key);
    EXPECT_EQ(out.pixel, c.pixel);
  }
}

TEST(EngineSdlInput, PlatformDeliversQueuedEventsInOrderAndSkipsTheRest) {
  auto platform = SdlPlatform::create();
  ASSERT_NE(platform, nullptr);
  InputEvent out;
  // An event left over from start-up would otherwise be taken for the first pushed one below.
  while (platform->pollEvent(out)) {
  }  // drop whatever start-up queued

  SDL_Event bogusPad{};
  bogusPad.type = SDL_CONTROLLERDEVICEADDED;
  bogusPad.cdevice.which = 99;  // no such device: logged, nothing opened
  // Six events go in and three come out. The letter key, the pad and the hover lie between the
  // wanted ones, so a single pollEvent call has to step over them; a false result means the queue
  // is empty, not that the next event was ignored.
  std::vector<SDL_Event> pushed = {keyDown(SDLK_a),
                                   bogusPad,
                                   keyDown(SDLK_ESCAPE),
                                   mouseMotion(0, 1, 1),
                                   mouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 7, 9),
                                   keyUp(SDLK_ESCAPE)};
  // SDL_PushEvent copies the event and returns 1 when it was queued, 0 when a filter dropped it
  // and a negative value on error.
  for (SDL_Event& e : pushed) ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();

  ASSERT_TRUE(platform->pollEvent(out));
  EXPECT_EQ(out.type, Type::KeyDown);
  EXPECT_EQ(out.key, KeyCode::Back);
  ASSERT_TRUE(platform->pollEvent(out));
  EXPECT_EQ(out.type, Type::TouchBegan);
  EXPECT_EQ(out.pixel, (Vec2{7, 9}));
  ASSERT_TRUE(platform->pollEvent(out));
  EXPECT_EQ(out.type, Type::KeyUp);
  EXPECT_FALSE(platform->pollEvent(out));
  // The announced pad could not be opened, so it must not be counted either.
  EXPECT_EQ(platform->openControllers(), 0);

  const double t0 = platform->nowSeconds();
  platform->sleepSeconds(0.02);
  const double t1 = platform->nowSeconds();
  // The bound is a little under the 0.02 s asked for, to allow for timer granularity. There is no
  // upper bound, since a busy machine may sleep longer.
  EXPECT_GE(t1 - t0, 0.015);
  EXPECT_GE(t0, 0.0);
}

}  // namespace
}  // namespace engine::sdl

namespace engine::sdl {
namespace {

TEST(EngineSdlInput, F11TogglesTheWindowsFullscreenAndIsNotAKeyOfTheProgram) {
  auto device = SdlRenderDevice::createWindow("t", 480, 320);
  ASSERT_NE(device, nullptr);
  auto platform = SdlPlatform::create();
  ASSERT_NE(platform, nullptr);
  InputEvent out;
  while (platform->pollEvent(out)) {
  }  // drop whatever start-up queued
  SDL_Window* window = device->window();
  ASSERT_NE(window, nullptr);
  // SDL's desktop fullscreen flag contains this bit as well, so the test holds for either
  // fullscreen mode.
  auto fullscreen = [&] { return (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0; };
  ASSERT_FALSE(fullscreen());
  // Queues a press and its release. A failed ASSERT in here leaves only the lambda, not the whole
  // test.
  auto press = [&](SDL_Keycode sym, Uint8 repeat = 0) {
    SDL_Event down = keyDown(sym, repeat), up = keyUp(sym);
    // The helpers leave windowID at 0, which is no window's id. F11 acts on a window, so the
    // events name the one made above, as real key events do.
    down.key.windowID = up.key.windowID = SDL_GetWindowID(window);
    ASSERT_EQ(SDL_PushEvent(&down), 1) << SDL_GetError();
    ASSERT_EQ(SDL_PushEvent(&up), 1) << SDL_GetError();
  };
  press(SDLK_F11);
  // One call is enough for both events: pollEvent skips what it does not deliver, so false means
  // that press and release are both gone.
  EXPECT_FALSE(platform->pollEvent(out));  // neither the press nor the release reaches it
  EXPECT_TRUE(fullscreen());
  // Fullscreen is already on, so acting on the repeat would turn it off again and fail the check
  // below.
  press(SDLK_F11, 1);  // a held key toggles once only
  EXPECT_FALSE(platform->pollEvent(out));
  EXPECT_TRUE(fullscreen());
  press(SDLK_F11);
  EXPECT_FALSE(platform->pollEvent(out));
  EXPECT_FALSE(fullscreen());
  // Other keys still reach the program, and leave the window as it is.
  press(SDLK_RETURN);
  // Reads only the press; the release of Return is still queued when the test ends.
  ASSERT_TRUE(platform->pollEvent(out));
  EXPECT_EQ(out.key, KeyCode::Enter);
  EXPECT_FALSE(fullscreen());
}

}  // namespace
}  // namespace engine::sdl
