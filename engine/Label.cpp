/*
 * Turns UTF-8 text into a picture or a set of placed glyphs and draws it as a node. The setters
 * store a value and call refresh, which rebuilds everything derived from the text: a system font
 * goes through wrapLines and is rendered as one texture, a bitmap font gets a rectangle and
 * position per glyph from layoutBitmap. Both paths also set the content size. draw just uses these
 * stored results, so a change to text, font, width or alignment shows after the next refresh.
 */
#include "engine/Label.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "engine/Director.h"
#include "engine/Log.h"

namespace engine {

// A bad sequence gives one U+FFFD and advances a single byte, so decoding picks up again at the
// very next byte: C3 41 becomes U+FFFD and 'A'.
std::vector<uint32_t> decodeUtf8(const std::string& s) {
  std::vector<uint32_t> out;
  size_t i = 0, n = s.size();
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // The leading bits of the first byte give the length; 0 marks a continuation byte or another
    // value that cannot start a character.
    int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    // A sequence cut off by the end of the text is bad too: a final E4 B8 gives two U+FFFD, one
    // per byte.
    if (len == 0 || i + len > n) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    // The mask keeps the payload bits of the lead byte: 5, 4 or 3 for lengths 2, 3 and 4. E4 BD A0
    // starts as 4, becomes 0x13D, then 0x4F60.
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

namespace {

// The inverse of decodeUtf8 for well-formed text. A byte that was replaced comes back as the three
// bytes of U+FFFD, so wrapped lines can differ from the label's text.
void appendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The Chinese words of the program's own texts that a line must not split. Longest first
// where one begins another, since the first match at a position wins.
constexpr std::array<std::u32string_view, 51> kWords = {
    U"新版本", U"网络", U"打开", U"重新", U"登陆",   U"延迟", U"良好", U"环境", U"体验",
    U"游戏",   U"世界", U"地主", U"确定", U"退出",   U"正在", U"逃跑", U"受到", U"惩罚",
    U"金币",   U"不足", U"无法", U"继续", U"当前",   U"版本", U"较低", U"运行", U"更新",
    U"最新",   U"需要", U"是否", U"现在", U"进行",   U"失败", U"稍后", U"再试", U"银行",
    U"没有",   U"领取", U"成功", U"密码", U"错误",   U"房间", U"不能", U"操作", U"不够",
    U"连接",   U"重试", U"请求", U"超时", U"服务器", U"离开"};

// ASCII marks count as well, so they end a Latin word: "3.14" is cut into "3." and "14", and a
// line may break between them.
bool isClosing(uint32_t c) {
  static constexpr std::u32string_view kClosing = U",.!?;:)]}%，。、！？；：）】」』”’》…";
  return kClosing.find(static_cast<char32_t>(c)) != std::u32string_view::npos;
}
bool isOpening(uint32_t c) {
  static constexpr std::u32string_view kOpening = U"([{（【「『“‘《";
  return kOpening.find(static_cast<char32_t>(c)) != std::u32string_view::npos;
}
// Everything below U+2E80 that is neither blank nor listed punctuation, so accented letters and
// hyphens belong to words too.
bool isLatinWordChar(uint32_t c) {
  return c < 0x2E80 && c != ' ' && c != '\t' && c != '\n' && !isClosing(c) && !isOpening(c);
}

// The text cut into the pieces a line may break between ('\n' and spaces are pieces of
// their own).
std::vector<std::u32string> pieces(const std::vector<uint32_t>& cps) {
  std::vector<std::u32string> out;
  size_t i = 0, n = cps.size();
  std::u32string opening;  // opening punctuation waiting for its word
  while (i < n) {
    uint32_t c = cps[i];
    if (c == '\n' || c == ' ' || c == '\t') {
      // Opening marks followed by a blank have no word to join and become a piece of their own.
      if (!opening.empty()) out.push_back(std::move(opening)), opening.clear();
      out.push_back(std::u32string(1, static_cast<char32_t>(c)));
      ++i;
      continue;
    }
    if (isOpening(c)) {
      opening += static_cast<char32_t>(c);
      ++i;
      continue;
    }
    // The waiting marks start the word and closing marks are added after it, so （网络）， is one
    // piece.
    std::u32string word = std::move(opening);
    opening.clear();
    if (isClosing(c)) {
      word += static_cast<char32_t>(c);  // a closing mark with nothing before it
      ++i;
    } else if (isLatinWordChar(c)) {
      while (i < n && isLatinWordChar(cps[i])) word += static_cast<char32_t>(cps[i++]);
    } else {
      size_t len = 1;
      for (std::u32string_view w : kWords) {
        // The length test keeps the comparison inside the text. With no match the character stands
        // alone.
        if (i + w.size() <= n && std::equal(w.begin(), w.end(), cps.begin() + i)) {
          len = w.size();
          break;
        }
      }
      for (size_t k = 0; k < len; ++k) word += static_cast<char32_t>(cps[i++]);
    }
    while (i < n && isClosing(cps[i])) word += static_cast<char32_t>(cps[i++]);
    out.push_back(std::move(word));
  }
  if (!opening.empty()) out.push_back(std::move(opening));
  return out;
}

std::string toUtf8(std::u32string_view s) {
  std::string out;
  for (char32_t c : s) appendUtf8(out, static_cast<uint32_t>(c));
  return out;
}

}  // namespace

// Fills lines greedily. At 10 per character and width 50, "ab cde fg" gives "ab", "cde" and "fg",
// since "ab cde" and "cde fg" would both need 60. The result has at least one line, which is empty
// for empty text.
std::vector<std::string> wrapLines(const std::string& text, float width,
                                   const std::function<float(const std::string&)>& measure) {
  std::vector<std::string> lines;
  std::u32string line;
  auto fits = [&](const std::u32string& s) { return width <= 0 || measure(toUtf8(s)) <= width; };
  auto finish = [&] {
    while (!line.empty() && (line.back() == U' ' || line.back() == U'\t')) line.pop_back();
    lines.push_back(toUtf8(line));
    line.clear();
  };
  for (const std::u32string& piece : pieces(decodeUtf8(text))) {
    if (piece == U"\n") {
      finish();
      continue;
    }
    bool space = piece == U" " || piece == U"\t";
    // The joined text is measured as a whole, because its width need not be the sum of its pieces.
    if (fits(line + piece)) {
      line += piece;
      continue;
    }
    if (space) {  // the line is full: the space becomes the break
      finish();
      continue;
    }
    // An empty line is not finished here, so a word too wide for any line leaves no blank line
    // before it.
    if (!line.empty()) finish();
    if (fits(piece)) {
      line = piece;
      continue;
    }
    // A word wider than a whole line: cut it at characters.
    for (char32_t c : piece) {
      // The first character is taken even if it alone is too wide, so each line makes progress.
      // The remainder stays in line for the next pieces to join.
      if (!line.empty() && !fits(line + c)) finish();
      line += c;
    }
  }
  finish();
  return lines;
}

RefPtr<Label> Label::create(const std::string& text, const std::string& fontName, float fontSize,
                            float wrapWidth, TextAlign align) {
  RefPtr<Label> l = new Label();
  l->text_ = text;
  l->fontName_ = fontName;
  // A size of zero or less becomes 1 here, while setFontSize ignores such a value and keeps the
  // old one.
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
  // Does the first layout, so text and alignment must be set before it.
  l->setBMFontFile(fntFile);
  return l;
}

Label::Label() { anchor_ = {0.5f, 0.5f}; }

void Label::setString(const std::string& text) {
  // Unchanged values return early because a refresh can render the text many times just to measure
  // it.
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

// Works in one direction: no setter here returns the label to a system font. font_ is a plain
// pointer and does not keep the font alive. Without a Director or a font the label becomes a
// placeholder, which describe reports.
void Label::setBMFontFile(const std::string& fntFile) {
  bitmap_ = true;
  fntFile_ = fntFile;
  Director* d = Director::get();
  font_ = d ? d->fontCache().font(fntFile) : nullptr;
  missingFont_ = font_ == nullptr;
  refresh();
}

void Label::refresh() {
  lines_.clear();
  // lines_ stays empty for a bitmap font.
  if (bitmap_) {
    layoutBitmap();
    return;
  }
  Director* d = Director::get();
  RenderDevice* dev = d ? d->renderDevice() : nullptr;
  texture_ = nullptr;
  // Empty text keeps the wrap width but has no height, and without a texture draw skips it.
  if (text_.empty()) {
    setContentSize({wrapWidth_ > 0 ? wrapWidth_ : 0, 0});
    return;
  }
  // 1. The lines: measured on the device, else estimated.
  std::function<float(const std::string&)> measure;
  if (dev) {
    measure = [&](const std::string& s) {
      // Each measurement renders the candidate unwrapped; a failed render counts as width 0 and
      // therefore fits.
      TexturePtr t = dev->renderText(s, fontName_, fontSize_, 0, TextAlign::Left);
      return t ? static_cast<float>(t->pixelWidth()) : 0.0f;
    };
  } else {
    measure = [&](const std::string& s) {
      float w = 0;
      // At size 20, "ab网" is estimated as 12 + 12 + 20 = 44.
      for (uint32_t cp : decodeUtf8(s)) w += (cp < 0x2E80 ? 0.6f : 1.0f) * fontSize_;
      return w;
    };
  }
  lines_ = wrapLines(text_, wrapWidth_, measure);
  std::string broken;
  for (size_t i = 0; i < lines_.size(); ++i) broken += (i ? "\n" : "") + lines_[i];
  // 2. The picture of the broken lines, or the estimated size.
  // The device wraps again in its own pixels, whose widths round: two points of slack keep
  // it from breaking a line that measured to fit (its picture is as wide as the widest line).
  if (dev) {
    texture_ =
        dev->renderText(broken, fontName_, fontSize_, wrapWidth_ > 0 ? wrapWidth_ + 2 : 0, align_);
  }
  if (texture_) {
    float w = static_cast<float>(texture_->pixelWidth());
    setContentSize({wrapWidth_ > 0 ? wrapWidth_ : w, static_cast<float>(texture_->pixelHeight())});
    return;
  }
  float maxW = 0;
  for (const std::string& l : lines_) maxW = std::max(maxW, measure(l));
  // Two lines at size 20 are 2 x 20 x 1.25 = 50 high.
  setContentSize({wrapWidth_ > 0 ? wrapWidth_ : std::ceil(maxW),
                  std::ceil(static_cast<float>(lines_.size()) * fontSize_ * 1.25f)});
}

// Lines break at '\n' alone here; the wrap width can widen the box but splits nothing.
void Label::layoutBitmap() {
  glyphs_.clear();
  std::vector<uint32_t> cps = decodeUtf8(text_);
  if (!font_) {
    // Placeholder: 20 x 32 per character.
    size_t n = std::max<size_t>(1, cps.size());
    // Empty text counts as one character, so the placeholder keeps a visible size.
    setContentSize({20.0f * n, 32});
    return;
  }
  // Step 1. Place glyphs line by line, tops at y = 0 going down.
  struct Line {
    // The line's glyphs are [first, last) in glyphs_; a line without glyphs has both equal.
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
      // Clearing prev keeps kerning from being applied across the gap, as it does at a line start.
      prev = 0;
      continue;
    }
    const BMGlyph& g = it->second;
    if (prev) {
      auto k = font_->kerning.find({prev, cp});
      if (k != font_->kerning.end()) x += k->second;
    }
    // yoffset runs down from the line's top while y grows upward. With line height 30, the second
    // line, yoffset 4 and glyph height 20, top is -34 and the lower edge -54; step 2 adds the box
    // height 60, giving 6.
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
  // The box is at least as wide as the widest line, so no shift below is negative. A line of 60 in
  // a box of 100 moves by 20 when centred and 40 when right-aligned.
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
    // The box may be wider than the picture: 120 in 200 starts at 40 when centred and at 80 when
    // right-aligned.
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
    // A glyph whose page is out of range or has no texture is not drawn, but its place in the
    // layout remains.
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
    // Quotes, backslashes and newlines are escaped so that the text stays on one line and its
    // closing quote can be found.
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
