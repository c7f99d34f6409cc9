// The Director: runs one scene, drives frames from a clock and owns the per-device
// services (scheduler, actions, input dispatchers, caches, sound facade).
//
// One Director is current at a time (Director::get()); tests create and destroy their own.
// Design size 960 x 640, scaled to the device keeping its shape (letterbox): the design area
// is the largest rectangle of the design's aspect that fits the device's pixels, centred, and
// the rest shows the clear colour. The visible size in design points is the design size.
//
// A frame (stepFrame): 1. a pending replaceScene takes effect; 2. timers; 3. actions;
// 4. drawing when there is a render device; 5. objects released during the frame are
// deleted. Two clocks: the real one (Application's window loop calls stepFrame with the
// measured time) and a virtual one for tests (advance(seconds) runs fixed 1/60 s frames).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/Backend.h"
#include "engine/Node.h"

namespace engine {

// Where the design area lies in a device's pixels (origin top left) and pixels per design
// point; a degenerate size gives scale 1 at the origin.
struct Viewport {
  float x = 0, y = 0, width = 0, height = 0, scale = 1;
};
Viewport letterbox(Size design, Size pixels);

class ActionManager;
class Audio;
class TextureCache;
class SpriteFrameCache;
class AnimationCache;
class FontCache;

class Director {
 public:
  static constexpr double kFrameSeconds = 1.0 / 60.0;

  // device may be nullptr (logic only: nothing is drawn, picture sizes are read from the
  // files). sound may be nullptr (an internal RecordingSound takes the requests).
  explicit Director(RenderDevice* device = nullptr, SoundBackend* sound = nullptr);
  ~Director();
  Director(const Director&) = delete;
  Director& operator=(const Director&) = delete;

  static Director* get();  // the current Director, or nullptr

  // ---- Screen ----
  void setDesignResolutionSize(float width, float height);  // letterboxed
  Size getDesignSize() const { return design_; }
  Size getWinSize() const { return design_; }  // visible size in design points
  Size getVisibleSize() const { return design_; }
  Vec2 getVisibleOrigin() const { return {0, 0}; }
  // Device pixels per design point, the same on both axes (1 without a device).
  float getScaleX() const;
  float getScaleY() const;
  // The design area in the device's pixels (the design size at the origin without a device).
  Viewport getViewport() const;
  // Window pixels (origin top left) -> design points; a pixel in the bars lies outside
  // (0, 0)-(design size).
  Vec2 pixelToDesign(Vec2 pixel) const;

  // ---- Scenes ----
  // With no running scene the scene enters at once; otherwise as replaceScene.
  void runWithScene(Scene* scene);
  // The new scene replaces the running one at the start of the next frame.
  void replaceScene(Scene* scene);
  Scene* getRunningScene() const { return running_; }
  void end();  // asks the main loop to stop; the running scene exits with the Director
  bool isEnding() const { return ending_; }

  // ---- Frames and clocks ----
  void stepFrame(float dt);
  // Virtual clock: runs every whole 1/60 s frame that fits into the time so far.
  void advance(double seconds);
  double getElapsedSeconds() const { return elapsed_; }  // sum of frame times
  // While anything holds real time (a network connection waiting on a real server), a
  // headless run's virtual clock runs no faster than real time, so answers arrive when a
  // script expects them. Holds nest; each hold is released once.
  static void holdRealTime(bool hold);
  static bool isRealTimeHeld();
  uint64_t getFrameCount() const { return frames_; }
  // Draws the current state without advancing time (screenshots).
  void drawScene();
  bool saveFrame(const std::string& pngPath);  // false + log line without a device

  // ---- Input (events from the Platform, or injected by automation) ----
  void handleEvent(const InputEvent& ev);
  void injectTouchBegan(Vec2 design);
  void injectTouchMoved(Vec2 design);
  void injectTouchEnded(Vec2 design);
  void injectKey(KeyCode key);

  // ---- Services ----
  RenderDevice* renderDevice() const { return device_; }
  Scheduler& scheduler() { return *scheduler_; }
  ActionManager& actionManager() { return *actions_; }
  TouchDispatcher& touchDispatcher() { return *touch_; }
  KeypadDispatcher& keypadDispatcher() { return *keypad_; }
  TextureCache& textureCache() { return *textures_; }
  SpriteFrameCache& spriteFrameCache() { return *frames_cache_; }
  AnimationCache& animationCache() { return *animations_; }
  FontCache& fontCache() { return *fonts_; }
  Audio& audio() { return *audio_; }
  void setClearColor(Color4B c) { clear_ = c; }
  // Whether stepFrame draws (default on). Headless runs turn it off and draw only for
  // screenshots. A frame whose draws are the same as those of the frame the device still
  // shows is not drawn again (see RenderDevice::frameSerial).
  void setDrawEveryFrame(bool on) { drawEveryFrame_ = on; }
  uint64_t getDrawnFrameCount() const { return drawn_; }  // frames stepFrame drew
  // Whether stepFrame begins a frame from the kept pixels of the draws it shares with the
  // frame before (devices that keep pixels; default on). Off, every frame is drawn whole.
  void setReuseSharedDraws(bool on) { reuseShared_ = on; }
  uint64_t getReusedDrawCount() const { return reusedDraws_; }  // draws taken from kept pixels

 private:
  void applyPendingScene();
  // A digest of the draws the running scene makes now, the target's size included; marks
  // gets the digest so far after each draw.
  uint64_t drawDigest(std::vector<uint64_t>* marks);
  // Draws the frame whose draws have these marks, from kept pixels where it can.
  void drawReusing(const std::vector<uint64_t>& marks);

  RenderDevice* device_;
  std::unique_ptr<SoundBackend> ownSound_;
  std::unique_ptr<Scheduler> scheduler_;
  std::unique_ptr<ActionManager> actions_;
  std::unique_ptr<TouchDispatcher> touch_;
  std::unique_ptr<KeypadDispatcher> keypad_;
  std::unique_ptr<TextureCache> textures_;
  std::unique_ptr<SpriteFrameCache> frames_cache_;
  std::unique_ptr<AnimationCache> animations_;
  std::unique_ptr<FontCache> fonts_;
  std::unique_ptr<Audio> audio_;
  Size design_{960, 640};
  RefPtr<Scene> running_, next_;
  bool ending_ = false, drawEveryFrame_ = true;
  double elapsed_ = 0, virtualPending_ = 0;
  uint64_t frames_ = 0, drawn_ = 0;
  // What the device shows: the digest of its draws and its frame serial then (0: unknown).
  uint64_t shownDigest_ = 0, shownSerial_ = 0;
  // The marks of the last frame drawn and of this one; the device's kept pixels are those
  // after the first keptAt_ draws of a frame whose mark there was keptMark_.
  std::vector<uint64_t> lastMarks_, marks_;
  size_t keptAt_ = 0;
  uint64_t keptMark_ = 0, reusedDraws_ = 0;
  bool reuseShared_ = true;
  Color4B clear_{0, 0, 0, 255};
  Director* previous_ = nullptr;
};

}  // namespace engine
