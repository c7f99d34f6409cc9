#include "engine/Director.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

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

// Takes the draws of a frame and keeps only a digest of them (FNV-1a over their values).
// Textures are named by their serial; everything else a device is asked goes to the real one.
class DigestDevice final : public RenderDevice {
 public:
  DigestDevice(RenderDevice& real, std::vector<uint64_t>* marks) : real_(real), marks_(marks) {
    if (marks_) marks_->clear();
  }
  uint64_t digest() const { return hash_; }

  void setDesignSize(Size design) override { real_.setDesignSize(design); }
  Size pixelSize() const override { return real_.pixelSize(); }
  TexturePtr loadTexture(const std::string& path) override { return real_.loadTexture(path); }
  TexturePtr placeholderTexture(int width, int height) override {
    return real_.placeholderTexture(width, height);
  }
  TexturePtr renderText(const std::string& utf8, const std::string& fontName, float fontSize,
                        float wrapWidth, TextAlign align) override {
    return real_.renderText(utf8, fontName, fontSize, wrapWidth, align);
  }
  void beginFrame(Color4B clear) override {
    mix('B');
    mix(clear);
  }
  void drawTexture(const Texture& tex, const Rect& src, const Affine& toDesign, Color4B tint,
                   bool flipX, bool flipY) override {
    mix('T');
    mix(tex.serial());
    mix(src);
    mix(toDesign);
    mix(tint);
    mix(static_cast<uint8_t>((flipX ? 1 : 0) | (flipY ? 2 : 0)));
    if (marks_) marks_->push_back(hash_);
  }
  void drawRect(Size size, const Affine& toDesign, Color4B fill) override {
    mix('R');
    mix(size);
    mix(toDesign);
    mix(fill);
    if (marks_) marks_->push_back(hash_);
  }
  void setClipRect(const Rect* designRect) override {
    mix('C');
    if (designRect) mix(*designRect);
  }
  void endFrame() override { mix('E'); }
  bool saveFrame(const std::string&) override { return false; }

  template <typename T>
  void mix(const T& value) {
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    for (unsigned char b : bytes) hash_ = (hash_ ^ b) * 1099511628211ull;
  }

 private:
  RenderDevice& real_;
  std::vector<uint64_t>* marks_;
  uint64_t hash_ = 1469598103934665603ull;
};

// Forwards a frame's draws to the device, leaving out the first `from` (already in the
// pixels the frame began from) and having the device keep its pixels after the first
// `keepAt` (0: none).
class ReusingDevice final : public RenderDevice {
 public:
  ReusingDevice(RenderDevice& real, size_t from, size_t keepAt)
      : real_(real), from_(from), keepAt_(keepAt) {}
  bool kept() const { return kept_; }

  void setDesignSize(Size design) override { real_.setDesignSize(design); }
  Size pixelSize() const override { return real_.pixelSize(); }
  TexturePtr loadTexture(const std::string& path) override { return real_.loadTexture(path); }
  TexturePtr placeholderTexture(int width, int height) override {
    return real_.placeholderTexture(width, height);
  }
  TexturePtr renderText(const std::string& utf8, const std::string& fontName, float fontSize,
                        float wrapWidth, TextAlign align) override {
    return real_.renderText(utf8, fontName, fontSize, wrapWidth, align);
  }
  void beginFrame(Color4B clear) override { real_.beginFrame(clear); }
  void drawTexture(const Texture& tex, const Rect& src, const Affine& toDesign, Color4B tint,
                   bool flipX, bool flipY) override {
    if (n_ >= from_) real_.drawTexture(tex, src, toDesign, tint, flipX, flipY);
    drawn();
  }
  void drawRect(Size size, const Affine& toDesign, Color4B fill) override {
    if (n_ >= from_) real_.drawRect(size, toDesign, fill);
    drawn();
  }
  // Clipping is state: it is passed on also where the draws are left out.
  void setClipRect(const Rect* designRect) override { real_.setClipRect(designRect); }
  void endFrame() override { real_.endFrame(); }
  bool saveFrame(const std::string& path) override { return real_.saveFrame(path); }

 private:
  void drawn() {
    if (++n_ == keepAt_) kept_ = real_.keepDrawnSoFar();
  }
  RenderDevice& real_;
  size_t from_, keepAt_, n_ = 0;
  bool kept_ = false;
};

Director* Director::get() { return current(); }

namespace {
std::atomic<int> g_realTimeHolds{0};
}  // namespace

void Director::holdRealTime(bool hold) {
  if (hold) {
    ++g_realTimeHolds;
  } else if (g_realTimeHolds.fetch_sub(1) <= 0) {
    ++g_realTimeHolds;  // a release without its hold changes nothing
  }
}

bool Director::isRealTimeHeld() { return g_realTimeHolds.load() > 0; }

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

Viewport letterbox(Size design, Size pixels) {
  Viewport v;
  if (!(design.width > 0 && design.height > 0 && pixels.width > 0 && pixels.height > 0)) {
    v.width = design.width;
    v.height = design.height;
    return v;
  }
  v.scale = std::min(pixels.width / design.width, pixels.height / design.height);
  v.width = design.width * v.scale;
  v.height = design.height * v.scale;
  // Whole pixels for the bars, so that the edges of the design area are sharp.
  v.x = std::floor((pixels.width - v.width) / 2);
  v.y = std::floor((pixels.height - v.height) / 2);
  return v;
}

Viewport Director::getViewport() const {
  return letterbox(design_, device_ ? device_->pixelSize() : design_);
}

float Director::getScaleX() const { return getViewport().scale; }

float Director::getScaleY() const { return getViewport().scale; }

Vec2 Director::pixelToDesign(Vec2 pixel) const {
  Viewport v = getViewport();
  return {(pixel.x - v.x) / v.scale, design_.height - (pixel.y - v.y) / v.scale};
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
  // Step 3. Drawing, unless the device still shows these very draws.
  if (device_ && drawEveryFrame_) {
    const uint64_t serial = device_->frameSerial();
    const uint64_t digest = serial != 0 ? drawDigest(&marks_) : 0;
    if (serial == 0 || serial != shownSerial_ || digest != shownDigest_) {
      if (serial != 0 && reuseShared_) {
        drawReusing(marks_);
        lastMarks_.swap(marks_);
      } else {
        drawScene();
      }
      ++drawn_;
      shownSerial_ = serial != 0 ? device_->frameSerial() : 0;
      shownDigest_ = digest;
    }
  }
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

void Director::drawReusing(const std::vector<uint64_t>& marks) {
  // Step 1. Begin from the kept pixels when this frame begins with the draws they hold.
  size_t from = 0;
  if (keptAt_ > 0 && keptAt_ <= marks.size() && marks[keptAt_ - 1] == keptMark_ &&
      device_->beginFrameFromKept()) {
    from = keptAt_;
  } else {
    keptAt_ = 0;
    device_->beginFrame(clear_);
  }
  // Step 2. The draws this frame shares with the last one are likely to stay: keep the
  // pixels after them when that reaches further than what is kept now.
  size_t shared = 0;
  while (shared < marks.size() && shared < lastMarks_.size() && marks[shared] == lastMarks_[shared])
    ++shared;
  const size_t keepAt = shared > from ? shared : 0;
  ReusingDevice dev(*device_, from, keepAt);
  if (running_) running_->visit(dev, DrawState{});
  device_->endFrame();
  reusedDraws_ += from;
  if (dev.kept()) {
    keptAt_ = keepAt;
    keptMark_ = marks[keepAt - 1];
  }
}

uint64_t Director::drawDigest(std::vector<uint64_t>* marks) {
  DigestDevice digest(*device_, marks);
  const Size pixels = device_->pixelSize();
  digest.mix(pixels);
  digest.mix(design_);
  digest.beginFrame(clear_);
  if (running_) running_->visit(digest, DrawState{});
  digest.endFrame();
  return digest.digest();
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
