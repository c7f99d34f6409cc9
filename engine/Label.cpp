#include "engine/Label.h"

#include <algorithm>
#include <cmath>

#include "engine/Director.h"
#include "engine/Log.h"

namespace engine {

std::vector<uint32_t> decodeUtf8(const std::string& s) {
  std::vector<uint32_t> out;
  size_t i = 0, n = s.size();
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > n) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    uint32_t cp = len == 1 ? c : c & (0x7F >> len);
    bool ok = true;
    for (int k = 1; k < len; ++k) {
      unsigned char cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (cc & 0x3F);
    }
    if (!ok) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    out.push_back(cp);
    i += len;
  }
  return out;
}

RefPtr<Label> Label::create(const std::string& text, const std::string& fontName, float fontSize,
                            float wrapWidth, TextAlign align) {
  RefPtr<Label> l = new Label();
  l->text_ = text;
  l->fontName_ = fontName;
  l->fontSize_ = fontSize > 0 ? fontSize : 1;
  l->wrapWidth_ = wrapWidth;
  l->align_ = align;
  l->refresh();
  return l;
}

RefPtr<Label> Label::createWithBMFont(const std::string& text, const std::string& fntFile,
                                      TextAlign align) {
  RefPtr<Label> l = new Label();
  l->text_ = text;
  l->align_ = align;
  l->setBMFontFile(fntFile);
  return l;
}

Label::Label() { anchor_ = {0.5f, 0.5f}; }

void Label::setString(const std::string& text) {
  if (text == text_) return;
  text_ = text;
  refresh();
}

void Label::setFontName(const std::string& name) {
  if (name == fontName_) return;
  fontName_ = name;
  refresh();
}

void Label::setFontSize(float size) {
  if (size == fontSize_ || size <= 0) return;
  fontSize_ = size;
  refresh();
}

void Label::setWrapWidth(float width) {
  if (width == wrapWidth_) return;
  wrapWidth_ = width;
  refresh();
}

void Label::setHorizontalAlignment(TextAlign a) {
  if (a == align_) return;
  align_ = a;
  refresh();
}

void Label::setBMFontFile(const std::string& fntFile) {
  bitmap_ = true;
  fntFile_ = fntFile;
  Director* d = Director::get();
  font_ = d ? d->fontCache().font(fntFile) : nullptr;
  missingFont_ = font_ == nullptr;
  refresh();
}

void Label::refresh() {
  if (bitmap_) {
    layoutBitmap();
    return;
  }
  Director* d = Director::get();
  RenderDevice* dev = d ? d->renderDevice() : nullptr;
  texture_ = nullptr;
  if (dev && !text_.empty()) {
    texture_ = dev->renderText(text_, fontName_, fontSize_, wrapWidth_, align_);
  }
  if (texture_) {
    float w = static_cast<float>(texture_->pixelWidth());
    setContentSize({std::max(w, wrapWidth_), static_cast<float>(texture_->pixelHeight())});
    return;
  }
  if (text_.empty()) {
    setContentSize({wrapWidth_ > 0 ? wrapWidth_ : 0, 0});
    return;
  }
  // No device: estimate, wrapping at the wrap width.
  float lineW = 0, maxW = 0;
  int lines = 1;
  for (uint32_t cp : decodeUtf8(text_)) {
    if (cp == '\n') {
      maxW = std::max(maxW, lineW);
      lineW = 0;
      ++lines;
      continue;
    }
    float w = (cp < 0x2E80 ? 0.6f : 1.0f) * fontSize_;
    if (wrapWidth_ > 0 && lineW + w > wrapWidth_ && lineW > 0) {
      maxW = std::max(maxW, lineW);
      lineW = 0;
      ++lines;
    }
    lineW += w;
  }
  maxW = std::max(maxW, lineW);
  setContentSize(
      {wrapWidth_ > 0 ? wrapWidth_ : std::ceil(maxW), std::ceil(lines * fontSize_ * 1.25f)});
}

void Label::layoutBitmap() {
  glyphs_.clear();
  std::vector<uint32_t> cps = decodeUtf8(text_);
  if (!font_) {
    // Placeholder: 20 x 32 per character.
    size_t n = std::max<size_t>(1, cps.size());
    setContentSize({20.0f * n, 32});
    return;
  }
  // Step 1. Place glyphs line by line, tops at y = 0 going down.
  struct Line {
    size_t first, last;
    float width;
  };
  std::vector<Line> lines{{0, 0, 0}};
  float x = 0;
  uint32_t prev = 0;
  int lineNo = 0;
  for (uint32_t cp : cps) {
    if (cp == '\n') {
      lines.back().width = x;
      lines.push_back({glyphs_.size(), glyphs_.size(), 0});
      x = 0;
      prev = 0;
      ++lineNo;
      continue;
    }
    auto it = font_->glyphs.find(cp);
    if (it == font_->glyphs.end()) {
      x += font_->lineHeight / 2.0f;  // unknown character: a gap
      prev = 0;
      continue;
    }
    const BMGlyph& g = it->second;
    if (prev) {
      auto k = font_->kerning.find({prev, cp});
      if (k != font_->kerning.end()) x += k->second;
    }
    float top = -static_cast<float>(lineNo * font_->lineHeight) - g.yoffset;
    glyphs_.push_back(
        {Rect(g.x, g.y, g.width, g.height), Vec2(x + g.xoffset, top - g.height), g.page});
    lines.back().last = glyphs_.size();
    x += g.xadvance;
    prev = cp;
  }
  lines.back().width = x;
  float maxW = 0;
  for (auto& l : lines) maxW = std::max(maxW, l.width);
  float boxW = wrapWidth_ > 0 ? std::max(wrapWidth_, maxW) : maxW;
  float boxH = static_cast<float>(lines.size() * font_->lineHeight);
  // Step 2. Align each line and move the block so that its lower-left corner is (0, 0).
  for (auto& l : lines) {
    float shift = align_ == TextAlign::Left     ? 0
                  : align_ == TextAlign::Center ? (boxW - l.width) / 2
                                                : boxW - l.width;
    for (size_t i = l.first; i < l.last; ++i) {
      glyphs_[i].at.x += shift;
      glyphs_[i].at.y += boxH;
    }
  }
  setContentSize({boxW, boxH});
}

void Label::draw(RenderDevice& dev, const DrawState& state) {
  uint8_t alpha = displayedOpacity(state.opacity);
  if (alpha == 0) return;
  Color4B tint{color_.r, color_.g, color_.b, alpha};
  if (!bitmap_) {
    if (!texture_) return;
    float w = static_cast<float>(texture_->pixelWidth());
    float x = align_ == TextAlign::Left     ? 0
              : align_ == TextAlign::Center ? (size_.width - w) / 2
                                            : size_.width - w;
    Affine m = state.transform * Affine{1, 0, 0, 1, x, 0};
    dev.drawTexture(*texture_, Rect(0, 0, w, static_cast<float>(texture_->pixelHeight())), m, tint,
                    flipX_);
    return;
  }
  if (!font_) {
    Director* d = Director::get();
    TexturePtr ph = d ? d->textureCache().placeholder(static_cast<int>(size_.width),
                                                      static_cast<int>(size_.height))
                      : nullptr;
    if (ph) dev.drawTexture(*ph, Rect(0, 0, size_.width, size_.height), state.transform, tint);
    return;
  }
  for (const Glyph& g : glyphs_) {
    if (g.page < 0 || static_cast<size_t>(g.page) >= font_->pageTextures.size()) continue;
    const TexturePtr& page = font_->pageTextures[g.page];
    if (!page) continue;
    Affine m = state.transform * Affine{1, 0, 0, 1, g.at.x, g.at.y};
    dev.drawTexture(*page, g.src, m, tint);
  }
}

std::string Label::describe() const {
  std::string s = "text=\"";
  for (char c : text_) {
    if (c == '"' || c == '\\') {
      s += '\\';
      s += c;
    } else if (c == '\n')
      s += "\\n";
    else
      s += c;
  }
  s += "\" font=\"" + (bitmap_ ? fntFile_ : fontName_) + "\"";
  if (missingFont_) s += " placeholder=1";
  return s;
}

}  // namespace engine
