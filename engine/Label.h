// Text labels: system fonts (any name resolves to an installed font with Chinese glyphs,
// drawn by the render device) and bitmap fonts in the BMFont text format.
//
// Text is UTF-8. The default anchor is the centre. With a wrap width > 0 the label is that
// wide and its lines are aligned inside it; '\n' always starts a new line. Without a render
// device a system-font label estimates its size (0.6 x size per Latin character, 1 x size
// per other character, 1.25 x size per line).
//
// Line breaking (wrapLines): a line breaks between words, never inside one. A word is a run
// of Latin letters and digits, a Chinese word of the table of words the program's texts use,
// or else a single Chinese character; closing punctuation stays with the word before it and
// opening punctuation with the word after it. Only a word wider than the whole line is cut,
// at a character.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/Backend.h"
#include "engine/Content.h"
#include "engine/Node.h"

namespace engine {

class Label : public Node {
 public:
  static RefPtr<Label> create(const std::string& text, const std::string& fontName, float fontSize,
                              float wrapWidth = 0, TextAlign align = TextAlign::Center);
  static RefPtr<Label> createWithBMFont(const std::string& text, const std::string& fntFile,
                                        TextAlign align = TextAlign::Left);
  Label();

  void setString(const std::string& text);
  const std::string& getString() const { return text_; }
  void setFontName(const std::string& name);
  const std::string& getFontName() const { return fontName_; }
  void setFontSize(float size);
  float getFontSize() const { return fontSize_; }
  void setWrapWidth(float width);
  float getWrapWidth() const { return wrapWidth_; }
  void setHorizontalAlignment(TextAlign a);
  TextAlign getHorizontalAlignment() const { return align_; }
  // The lines the text was broken into (system fonts; one line without a wrap width).
  const std::vector<std::string>& getLines() const { return lines_; }
  void setBMFontFile(const std::string& fntFile);  // switches to a bitmap font
  bool isBitmapFont() const { return bitmap_; }
  const std::string& getBMFontFile() const { return fntFile_; }

  void draw(RenderDevice& dev, const DrawState& state) override;
  std::string describe() const override;

 private:
  struct Glyph {
    Rect src;  // in the page picture
    Vec2 at;   // lower-left corner in node space
    int page;
  };
  void refresh();
  void layoutBitmap();
  std::string text_, fontName_ = "Arial", fntFile_;
  float fontSize_ = 20, wrapWidth_ = 0;
  TextAlign align_ = TextAlign::Center;
  bool bitmap_ = false, missingFont_ = false;
  TexturePtr texture_;  // system font: the rendered text
  const BMFont* font_ = nullptr;
  std::vector<Glyph> glyphs_;
  std::vector<std::string> lines_;
};

// Breaks UTF-8 text into lines no wider than width by the rule above; measure gives the width
// of a piece of text on one line. '\n' always breaks; spaces at a break are dropped. A width
// <= 0 breaks only at '\n'.
std::vector<std::string> wrapLines(const std::string& text, float width,
                                   const std::function<float(const std::string&)>& measure);

// UTF-8 to code points; invalid bytes become U+FFFD.
std::vector<uint32_t> decodeUtf8(const std::string& s);

}  // namespace engine
