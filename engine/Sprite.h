// Sprite: a picture, a rectangle of a picture or a sprite frame; ProgressBar: a sprite
// that shows only a part of its picture.
//
// The content size is the frame's size in picture pixels (1 pixel = 1 design point before
// scaling); the default anchor is the centre. A missing picture or frame draws a magenta
// placeholder of the requested size (64 x 64 when unknown) and logs one line.
#pragma once

#include <string>

#include "engine/Content.h"
#include "engine/Node.h"

namespace engine {

class Sprite : public Node {
 public:
  static RefPtr<Sprite> create();  // no picture: draws nothing
  static RefPtr<Sprite> create(const std::string& picture);
  static RefPtr<Sprite> create(const std::string& picture, const Rect& rect);
  static RefPtr<Sprite> createWithSpriteFrame(SpriteFrame* frame);
  // A frame of a loaded sheet; falls back to a picture file of that name.
  static RefPtr<Sprite> createWithSpriteFrameName(const std::string& name);
  Sprite();

  void setTexture(const std::string& picture);                    // the whole picture
  void setTexture(const std::string& picture, const Rect& rect);  // a region of it
  void setTextureRect(const Rect& rect);  // a region of the current picture (pixels, top left)
  Rect getTextureRect() const { return frame_ ? frame_->getRect() : Rect(); }
  void setDisplayFrame(SpriteFrame* frame);
  void setDisplayFrameWithName(const std::string& name);  // as createWithSpriteFrameName
  // The frame shown now (nullptr for an empty sprite).
  RefPtr<SpriteFrame> displayFrame() const { return frame_; }
  bool isFrameDisplayed(const SpriteFrame* f) const {
    return f && frame_ && frame_->sameRegion(*f);
  }
  // What is shown: the frame's sheet name, else the picture's content name.
  std::string pictureName() const;
  bool isPlaceholder() const { return frame_ && frame_->isPlaceholder(); }
  void setFlipY(bool f) { flipY_ = f; }
  bool isFlipY() const { return flipY_; }

  void draw(RenderDevice& dev, const DrawState& state) override;
  std::string describe() const override;

 protected:
  // Draws `part` (pixels, a region of the frame's rect) at node-space offset `at`.
  void drawPart(RenderDevice& dev, const DrawState& state, const Rect& part, Vec2 at);
  RefPtr<SpriteFrame> frame_;
  bool flipY_ = false;
};

// Shows a growing part of its picture: left to right, or bottom to top.
class ProgressBar : public Sprite {
 public:
  enum class Direction { LeftToRight, BottomToTop };
  static RefPtr<ProgressBar> create(const std::string& picture, Direction dir);
  static RefPtr<ProgressBar> createWithSpriteFrameName(const std::string& name, Direction dir);
  void setPercentage(float p);  // clamped to 0..100
  float getPercentage() const { return percent_; }
  void setDirection(Direction d) { dir_ = d; }
  Direction getDirection() const { return dir_; }
  void draw(RenderDevice& dev, const DrawState& state) override;
  std::string describe() const override;

 private:
  float percent_ = 100;
  Direction dir_ = Direction::LeftToRight;
};

}  // namespace engine
