/*
 * Draws a frame of a picture, whole or in part, tinted by the node's colour and opacity. The ways
 * to choose a picture all end in setDisplayFrame(), which changes the frame and the content size
 * together. Both draw() methods work out a part of the frame and an offset, then hand them to
 * drawPart(), which applies the transform and tint and substitutes a placeholder for a missing
 * picture. ProgressBar reuses all of this and just shrinks the part by its percentage.
 */
#include "engine/Sprite.h"

#include <algorithm>
#include <cstdio>

#include "engine/Director.h"
#include "engine/Log.h"

namespace engine {

namespace {
// The caller passes the opacity already combined with that of the draw state, so it becomes the
// alpha unchanged.
Color4B tintOf(const Node& n, uint8_t opacity) {
  Color3B c = n.getColor();
  return {c.r, c.g, c.b, opacity};
}
}  // namespace

RefPtr<Sprite> Sprite::create() { return new Sprite(); }

RefPtr<Sprite> Sprite::create(const std::string& picture) {
  RefPtr<Sprite> s = new Sprite();
  s->setTexture(picture);
  return s;
}

RefPtr<Sprite> Sprite::create(const std::string& picture, const Rect& rect) {
  RefPtr<Sprite> s = new Sprite();
  s->setTexture(picture, rect);
  return s;
}

RefPtr<Sprite> Sprite::createWithSpriteFrame(SpriteFrame* frame) {
  RefPtr<Sprite> s = new Sprite();
  s->setDisplayFrame(frame);
  return s;
}

// Without a Director the result is still a sprite, but an empty one that draws nothing.
RefPtr<Sprite> Sprite::createWithSpriteFrameName(const std::string& name) {
  RefPtr<Sprite> s = new Sprite();
  s->setDisplayFrameWithName(name);
  return s;
}

Sprite::Sprite() { anchor_ = {0.5f, 0.5f}; }

void Sprite::setTexture(const std::string& picture) {
  setDisplayFrame(SpriteFrame::create(picture));
}

void Sprite::setTexture(const std::string& picture, const Rect& rect) {
  setDisplayFrame(SpriteFrame::create(picture, rect));
}

void Sprite::setTextureRect(const Rect& rect) {
  if (!frame_) return;
  // The rectangle is measured from the whole texture, not from the region shown now. A new frame
  // is made, so other holders of the old one are unaffected.
  setDisplayFrame(SpriteFrame::create(frame_->getTexture(), frame_->getTextureName(), rect));
}

void Sprite::setDisplayFrame(SpriteFrame* frame) {
  frame_ = frame;
  // A null frame empties the sprite and sets its content size to zero.
  setContentSize(frame ? frame->getOriginalSize() : Size());
}

void Sprite::setDisplayFrameWithName(const std::string& name) {
  Director* d = Director::get();
  if (!d) {
    log("sprite: no Director; frame \"%s\" not loaded", name.c_str());
    // The sprite keeps the frame it had before the call.
    return;
  }
  setDisplayFrame(d->spriteFrameCache().frameOrPicture(name));
}

std::string Sprite::pictureName() const {
  if (!frame_) return {};
  return frame_->getName().empty() ? frame_->getTextureName() : frame_->getName();
}

void Sprite::drawPart(RenderDevice& dev, const DrawState& state, const Rect& part, Vec2 at) {
  if (!frame_ || part.size.width <= 0 || part.size.height <= 0) return;
  // The offset is applied before the node's transform, so it scales and turns with the node: at x
  // = 10 under a scale of 2 the picture moves by 20.
  Affine m = state.transform * Affine{1, 0, 0, 1, at.x, at.y};
  Color4B tint = tintOf(*this, displayedOpacity(state.opacity));
  // Leaving here also avoids asking for a placeholder that would be invisible.
  if (tint.a == 0) return;
  if (frame_->isPlaceholder() || !frame_->getTexture()) {
    // A missing picture: checkers of the size the picture would have had.
    Director* d = Director::get();
    if (!d) return;
    TexturePtr ph = d->textureCache().placeholder(static_cast<int>(part.size.width),
                                                  static_cast<int>(part.size.height));
    if (ph)
      dev.drawTexture(*ph, Rect(0, 0, part.size.width, part.size.height), m, tint, flipX_, flipY_);
    return;
  }
  dev.drawTexture(*frame_->getTexture(), part, m, tint, flipX_, flipY_);
}

void Sprite::draw(RenderDevice& dev, const DrawState& state) {
  if (!frame_) return;
  const Rect& r = frame_->getRect();
  Size orig = frame_->getOriginalSize();
  // A frame's rect may be smaller than its original size; it is centred there and then shifted by
  // the offset. With an original width of 100, a rect width of 60 and an offset of 5, x is (100 -
  // 60) / 2 + 5 = 25.
  Vec2 at{(orig.width - r.size.width) / 2 + frame_->getOffset().x,
          (orig.height - r.size.height) / 2 + frame_->getOffset().y};
  drawPart(dev, state, r, at);
}

std::string Sprite::describe() const {
  std::string s = "picture=\"" + pictureName() + "\"";
  if (isPlaceholder()) s += " placeholder=1";
  if (flipX_) s += " flipX=1";
  return s;
}

RefPtr<ProgressBar> ProgressBar::create(const std::string& picture, Direction dir) {
  RefPtr<ProgressBar> p = new ProgressBar();
  p->setTexture(picture);
  p->dir_ = dir;
  return p;
}

RefPtr<ProgressBar> ProgressBar::createWithSpriteFrameName(const std::string& name, Direction dir) {
  RefPtr<ProgressBar> p = new ProgressBar();
  p->setDisplayFrameWithName(name);
  p->dir_ = dir;
  return p;
}

void ProgressBar::setPercentage(float p) { percent_ = std::clamp(p, 0.0f, 100.0f); }

void ProgressBar::draw(RenderDevice& dev, const DrawState& state) {
  if (!frame_ || percent_ <= 0) return;
  Rect r = frame_->getRect();
  float f = percent_ / 100.0f;
  if (dir_ == Direction::LeftToRight) {
    r.size.width *= f;
  } else {
    // The bottom part of the picture (its rows grow downwards in picture pixels).
    float h = r.size.height * f;
    // At 25 percent, a rect with y = 10 and height 200 becomes y = 160 and height 50.
    r.origin.y += r.size.height - h;
    r.size.height = h;
  }
  // A fixed offset keeps the starting edge in place while the part grows.
  drawPart(dev, state, r, {0, 0});
}

std::string ProgressBar::describe() const {
  char buf[32];
  std::snprintf(buf, sizeof buf, " percent=%g", percent_);
  return Sprite::describe() + buf;
}

}  // namespace engine
