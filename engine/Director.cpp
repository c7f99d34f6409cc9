#include "engine/Director.h"

#include "engine/Actions.h"
#include "engine/Content.h"
#include "engine/Log.h"
#include "engine/Sound.h"

namespace engine {
namespace {
Director*& current() {
  static Director* d = nullptr;
  return d;
}
}  // namespace

Director* Director::get() { return current(); }

Director::Director(RenderDevice* device, SoundBackend* sound)
    : device_(device),
      scheduler_(new Scheduler()),
      actions_(new ActionManager()),
      touch_(new TouchDispatcher()),
      keypad_(new KeypadDispatcher()),
      textures_(new TextureCache(device)),
      animations_(new AnimationCache()) {
  frames_cache_.reset(new SpriteFrameCache(*textures_));
  fonts_.reset(new FontCache(*textures_));
  if (!sound) {
    ownSound_.reset(new RecordingSound());
    sound = ownSound_.get();
  }
  audio_.reset(new Audio(*sound));
  if (device_) device_->setDesignSize(design_);
  previous_ = current();
  current() = this;
}

Director::~Director() {
  // Step 1. The scenes leave (their nodes cancel their timers and actions).
  next_ = nullptr;
  if (running_) {
    RefPtr<Scene> s = running_;
    running_ = nullptr;
    if (s->isRunning()) s->onExit();
  }
  // Step 2. Drop what the services still hold, then delete released objects while this
  // Director is still current (destructors may ask for it).
  touch_->removeAllDelegates();
  keypad_->removeAllDelegates();
  actions_->removeAllActions();
  scheduler_->unscheduleAll();
  animations_->removeAll();
  frames_cache_->removeSpriteFrames();
  fonts_->removeAll();
  ReleasePool::drain();
  textures_->removeAllTextures();
  if (current() == this) current() = previous_;
}

void Director::setDesignResolutionSize(float width, float height) {
  if (width <= 0 || height <= 0) return;
  design_ = {width, height};
  if (device_) device_->setDesignSize(design_);
}

float Director::getScaleX() const {
  return device_ ? device_->pixelSize().width / design_.width : 1.0f;
}

float Director::getScaleY() const {
  return device_ ? device_->pixelSize().height / design_.height : 1.0f;
}

Vec2 Director::pixelToDesign(Vec2 pixel) const {
  Size px = device_ ? device_->pixelSize() : design_;
  if (px.width <= 0 || px.height <= 0) px = design_;
  return {pixel.x * design_.width / px.width,
          design_.height - pixel.y * design_.height / px.height};
}

void Director::runWithScene(Scene* scene) {
  if (!scene) return;
  if (running_) {
    replaceScene(scene);
    return;
  }
  running_ = scene;
  scene->onEnter();
}

void Director::replaceScene(Scene* scene) {
  if (!scene) return;
  next_ = scene;
}

void Director::end() { ending_ = true; }

void Director::applyPendingScene() {
  if (!next_) return;
  RefPtr<Scene> next = next_;
  next_ = nullptr;
  RefPtr<Scene> old = running_;
  if (old == next) return;
  if (old && old->isRunning()) old->onExit();
  running_ = next;
  if (!next->isRunning()) next->onEnter();
}

void Director::stepFrame(float dt) {
  if (dt < 0) dt = 0;
  // Step 1. Scene replacement asked for during the previous frame.
  applyPendingScene();
  // Step 2. Timers and actions.
  scheduler_->update(dt);
  actions_->update(dt);
  elapsed_ += dt;
  ++frames_;
  // Step 3. Drawing.
  if (device_ && drawEveryFrame_) drawScene();
  // Step 4. Objects released during the frame.
  ReleasePool::drain();
}

void Director::advance(double seconds) {
  if (seconds <= 0) return;
  virtualPending_ += seconds;
  while (virtualPending_ + 1e-9 >= kFrameSeconds) {
    virtualPending_ -= kFrameSeconds;
    stepFrame(static_cast<float>(kFrameSeconds));
    if (ending_) break;
  }
  if (virtualPending_ < 0) virtualPending_ = 0;
}

void Director::drawScene() {
  if (!device_) return;
  device_->beginFrame(clear_);
  if (running_) running_->visit(*device_, DrawState{});
  device_->endFrame();
}

bool Director::saveFrame(const std::string& pngPath) {
  if (!device_) {
    log("director: no render device; screenshot \"%s\" not saved", pngPath.c_str());
    return false;
  }
  return device_->saveFrame(pngPath);
}

void Director::handleEvent(const InputEvent& ev) {
  switch (ev.type) {
    case InputEvent::Type::TouchBegan:
      injectTouchBegan(pixelToDesign(ev.pixel));
      break;
    case InputEvent::Type::TouchMoved:
      injectTouchMoved(pixelToDesign(ev.pixel));
      break;
    case InputEvent::Type::TouchEnded:
      injectTouchEnded(pixelToDesign(ev.pixel));
      break;
    case InputEvent::Type::KeyDown:
      injectKey(ev.key);
      break;
    case InputEvent::Type::Quit:
      end();
      break;
    case InputEvent::Type::KeyUp:
    case InputEvent::Type::None:
      break;
  }
}

void Director::injectTouchBegan(Vec2 p) { touch_->touchBegan(0, p); }
void Director::injectTouchMoved(Vec2 p) { touch_->touchMoved(0, p); }
void Director::injectTouchEnded(Vec2 p) { touch_->touchEnded(0, p); }
void Director::injectKey(KeyCode key) { keypad_->dispatch(key); }

}  // namespace engine
