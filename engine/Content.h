// Content: file lookup under the content folder, the texture cache, sprite frames and
// their sheets, frame animations and bitmap fonts.
//
// Names are relative to the content folder: $DDZ_CONTENT_DIR when set, else the folder
// the program gives to FileUtils::setContentRoot. A missing picture, sheet or font logs
// one line (once per name) and draws a magenta placeholder; nothing crashes.
//
// Sheet format (written by the content-pack generator): an XML property list
//   <plist version="1.0"><dict><key>frames</key><dict>
//     <key>NAME.png</key><dict><key>frame</key><string>{{x,y},{w,h}}</string>
//       <key>offset</key><string>{0,0}</string><key>rotated</key><false/>
//       <key>sourceSize</key><string>{w,h}</string></dict> ...
//   </dict><key>metadata</key><dict><key>format</key><integer>2</integer>
//     <key>textureFileName</key><string>PICTURE.png</string></dict></dict></plist>
// The picture is relative to the sheet's folder; frame rectangles are picture pixels with
// the origin at the picture's top left.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/Backend.h"
#include "engine/Object.h"
#include "engine/Types.h"

namespace engine {

// ---- Files ------------------------------------------------------------------------------

class FileUtils {
 public:
  static void setContentRoot(const std::string& dir);  // used when DDZ_CONTENT_DIR is unset
  static std::string contentRoot();
  // The path of a content name: absolute names unchanged, others under the content root.
  static std::string fullPath(const std::string& name);
  static bool exists(const std::string& name);
  static bool readFile(const std::string& name, std::string& out);  // false when unreadable
  static std::string directoryOf(const std::string& name);  // "a/b/c.plist" -> "a/b/" ("" if none)
};

// Pixel size from a PNG or JPEG header, without decoding. False when unreadable.
bool readImageSize(const std::string& path, int& width, int& height);

// ---- Textures -----------------------------------------------------------------------------

class TextureCache {
 public:
  explicit TextureCache(RenderDevice* device) : device_(device) {}
  // The picture of a content name, loaded once. A missing picture gives a 64 x 64
  // placeholder (isPlaceholder) and one log line. Without a device the returned texture
  // only knows its size. Never nullptr. A picture the cache let go of but somebody still
  // holds is handed out again rather than decoded a second time (unless its file changed),
  // and so is one file reached by two names.
  TexturePtr addImage(const std::string& name);
  TexturePtr textureForKey(const std::string& name) const;  // only if cached
  bool isPlaceholder(const TexturePtr& t) const;
  TexturePtr placeholder(int width, int height);  // magenta checkers, cached by size
  void removeTexture(const TexturePtr& t);
  void removeTextureForKey(const std::string& name);
  void removeAllTextures();     // forgets missing names too, so they are retried
  void removeUnusedTextures();  // those that no sprite, frame or font holds
  size_t count() const { return textures_.size(); }

 private:
  // A picture as loaded from its file: the file's size and time then.
  struct Loaded {
    std::weak_ptr<Texture> texture;
    int64_t stamp = 0;
    uintmax_t size = 0;
  };

  RenderDevice* device_;
  std::unordered_map<std::string, TexturePtr> textures_;
  std::unordered_map<std::string, Loaded> loaded_;  // by the file's full path
  std::map<std::pair<int, int>, TexturePtr> placeholders_;
  std::set<const Texture*> placeholderSet_;
};

// ---- Sprite frames ------------------------------------------------------------------------

class SpriteFrame : public Object {
 public:
  // A region of a picture (rect in picture pixels, origin top left). An empty rect means
  // the whole picture.
  static RefPtr<SpriteFrame> create(const std::string& textureName, const Rect& rect = {});
  static RefPtr<SpriteFrame> create(TexturePtr texture, const std::string& textureName,
                                    const Rect& rect, Size originalSize = {}, Vec2 offset = {});
  const TexturePtr& getTexture() const { return texture_; }
  const std::string& getTextureName() const { return textureName_; }
  const Rect& getRect() const { return rect_; }
  Size getOriginalSize() const { return originalSize_; }
  Vec2 getOffset() const { return offset_; }
  bool isPlaceholder() const { return placeholder_; }
  const std::string& getName() const { return name_; }  // its sheet key, when from a sheet
  void setName(const std::string& n) { name_ = n; }
  bool sameRegion(const SpriteFrame& o) const { return texture_ == o.texture_ && rect_ == o.rect_; }

 private:
  TexturePtr texture_;
  std::string textureName_, name_;
  Rect rect_;
  Size originalSize_;
  Vec2 offset_;
  bool placeholder_ = false;
};

class SpriteFrameCache {
 public:
  explicit SpriteFrameCache(TextureCache& textures) : textures_(textures) {}
  // Loads a sheet once. False, with one log line, when the sheet is missing or invalid.
  bool addSpriteFramesWithFile(const std::string& plist);
  // Parses sheet text; textureDir is prepended to the sheet's picture name.
  bool addSpriteFramesWithText(const std::string& text, const std::string& textureDir,
                               const std::string& sheetName, std::string& error);
  void addSpriteFrame(SpriteFrame* frame, const std::string& name);
  SpriteFrame* spriteFrameByName(const std::string& name) const;  // nullptr if absent
  // A frame of a loaded sheet, else the picture file of that name, else a 64 x 64
  // placeholder frame and one log line (once per name). Never nullptr.
  RefPtr<SpriteFrame> frameOrPicture(const std::string& name);
  void removeSpriteFramesFromFile(const std::string& plist);
  void removeSpriteFrameByName(const std::string& name);
  void removeSpriteFrames();
  bool isSheetLoaded(const std::string& plist) const { return sheets_.count(plist) != 0; }
  size_t count() const { return frames_.size(); }

 private:
  std::unordered_map<std::string, RefPtr<SpriteFrame>> frames_;
  std::map<std::string, std::vector<std::string>> sheets_;  // sheet -> its frame names
  std::set<std::string> badSheets_, missingFrames_;         // logged once
  TextureCache& textures_;
};

// ---- Frame animations ---------------------------------------------------------------------

class Animation : public Object {
 public:
  static RefPtr<Animation> create();
  static RefPtr<Animation> create(const std::vector<RefPtr<SpriteFrame>>& frames,
                                  float delayPerUnit, unsigned loops = 1);
  void addSpriteFrame(SpriteFrame* frame);
  void addSpriteFrameWithFileName(const std::string& picture);  // the whole picture
  void addSpriteFrameWithFile(const std::string& picture, const Rect& rect);
  // From the sprite-frame cache (placeholder frame + log when absent).
  void addSpriteFrameWithName(const std::string& frameName);
  const std::vector<RefPtr<SpriteFrame>>& getFrames() const { return frames_; }
  void setDelayPerUnit(float s) { delay_ = s; }
  float getDelayPerUnit() const { return delay_; }
  void setLoops(unsigned n) { loops_ = n; }
  unsigned getLoops() const { return loops_; }
  // When set, the sprite shows the picture it had before the animation once it ends.
  void setRestoreOriginalFrame(bool r) { restore_ = r; }
  bool getRestoreOriginalFrame() const { return restore_; }
  float getDuration() const { return delay_ * frames_.size() * loops_; }

 private:
  std::vector<RefPtr<SpriteFrame>> frames_;
  float delay_ = 0.1f;
  unsigned loops_ = 1;
  bool restore_ = false;
};

class AnimationCache {
 public:
  void addAnimation(Animation* a, const std::string& name) { map_[name] = a; }
  Animation* animationByName(const std::string& name) const;
  void removeAnimationByName(const std::string& name) { map_.erase(name); }
  void removeAll() { map_.clear(); }

 private:
  std::unordered_map<std::string, RefPtr<Animation>> map_;
};

// ---- Bitmap fonts (BMFont text format) --------------------------------------------------

struct BMGlyph {
  int x = 0, y = 0, width = 0, height = 0;  // in the page picture, origin top left
  int xoffset = 0, yoffset = 0, xadvance = 0, page = 0;
};

class BMFont {
 public:
  // Parses the text of a .fnt file; false with a reason naming the line.
  bool parse(const std::string& text, std::string& error);
  int lineHeight = 0, base = 0;
  std::vector<std::string> pages;  // file names, relative to the .fnt folder
  std::unordered_map<uint32_t, BMGlyph> glyphs;
  std::map<std::pair<uint32_t, uint32_t>, int> kerning;
  std::vector<TexturePtr> pageTextures;  // filled by FontCache
};

class FontCache {
 public:
  explicit FontCache(TextureCache& textures) : textures_(textures) {}
  // The parsed font with its pages loaded, or nullptr (one log line per name) when the
  // file is missing or invalid.
  const BMFont* font(const std::string& fntName);
  void removeAll() { fonts_.clear(); }

 private:
  TextureCache& textures_;
  std::unordered_map<std::string, std::unique_ptr<BMFont>> fonts_;  // nullptr = bad
};

}  // namespace engine
