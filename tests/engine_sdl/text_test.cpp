// System-font text: any font name reaches a font with Chinese glyphs, wrapping and new lines,
// the pixel scale, and one composition saved as PNG to look at.
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include "engine/sdl/SdlRenderDevice.h"
#include "tests/engine_sdl/TestFiles.h"
#include "tests/support/ShotFolder.h"

namespace engine::sdl {
namespace {

constexpr Color4B kWhite{255, 255, 255, 255};
// Three characters, which the width bounds below rely on; the first, U+6597, is also the glyph
// looked up in each resolved font.
const std::string kTitle = "斗地主";

TEST(EngineSdlText, AnyFontNameRendersChineseWithACjkFont) {
  auto device = SdlRenderDevice::createOffscreen(960, 640);
  ASSERT_NE(device, nullptr);
  for (const char* name : {"TrebuchetMS", "Arial", "NoSuchFontAnywhere", ""}) {
    SCOPED_TRACE(name);
    // The resolver is asked first, so a failure here points to the font choice, while a failure
    // further down points to opening the font or drawing with it.
    const FontFile& file = device->fonts().resolver().resolve(name);
    ASSERT_FALSE(file.path.empty());
    EXPECT_TRUE(file.coversCjk) << file.path;
    TTF_Font* font = device->fonts().get(name, 24);
    ASSERT_NE(font, nullptr);
    EXPECT_NE(TTF_GlyphIsProvided32(font, 0x6597), 0) << file.path;

    // A wrap width of 0 means no wrapping, so the title stays on one row.
    TexturePtr text = device->renderText(kTitle, name, 24, 0, TextAlign::Left);
    ASSERT_NE(text, nullptr);
    // Three square glyphs of a 24-point font: roughly 72 x 24 or a little more.
    EXPECT_GE(text->pixelWidth(), 60);
    EXPECT_LE(text->pixelWidth(), 90);
    EXPECT_GE(text->pixelHeight(), 20);
    EXPECT_LE(text->pixelHeight(), 40);
  }
  // Empty text and sizes of zero or below give a null texture, not an empty one, so callers have
  // to check before they dereference the result.
  EXPECT_EQ(device->renderText("", "Arial", 24, 0, TextAlign::Left), nullptr);
  EXPECT_EQ(device->renderText(kTitle, "Arial", 0, 0, TextAlign::Left), nullptr);
  EXPECT_EQ(device->renderText(kTitle, "Arial", -3, 0, TextAlign::Left), nullptr);
}

TEST(EngineSdlText, WrapWidthAndNewLinesMakeTallerTextures) {
  auto device = SdlRenderDevice::createOffscreen(960, 640);
  ASSERT_NE(device, nullptr);
  const std::string line = "斗地主 Fight the Landlord 斗地主 Fight the Landlord";
  // The unwrapped row is the yardstick: wrapped heights are compared with it, not with fixed
  // numbers that would depend on the installed font.
  TexturePtr one = device->renderText(line, "Arial", 20, 0, TextAlign::Left);
  ASSERT_NE(one, nullptr);
  for (TextAlign align : {TextAlign::Left, TextAlign::Center, TextAlign::Right}) {
    // At 20 points the text is far wider than 150, so it needs at least three rows. The alignment
    // must not change either bound.
    TexturePtr wrapped = device->renderText(line, "Arial", 20, 150, align);
    ASSERT_NE(wrapped, nullptr);
    EXPECT_GE(wrapped->pixelHeight(), 3 * one->pixelHeight());
    EXPECT_LE(wrapped->pixelWidth(), 150);
  }
  TexturePtr twoLines = device->renderText("斗地主\n斗地主", "Arial", 20, 0, TextAlign::Left);
  ASSERT_NE(twoLines, nullptr);
  TexturePtr single = device->renderText("斗地主", "Arial", 20, 0, TextAlign::Left);
  ASSERT_NE(single, nullptr);
  // Two pixels of slack allow for row spacing: a single row 24 high accepts 46 or more for two.
  EXPECT_GE(twoLines->pixelHeight(), 2 * single->pixelHeight() - 2);
  // The widest row sets the width, and both rows hold the same text, so the widths match exactly.
  EXPECT_EQ(twoLines->pixelWidth(), single->pixelWidth());
}

TEST(EngineSdlText, TextIsRasterisedAtThePixelScaleAndSizedInDesignPoints) {
  auto design = SdlRenderDevice::createOffscreen(960, 640);
  // Twice the design size on both axes, 1920 / 960 and 1280 / 640, hence the text scale of 2.
  auto doubled = SdlRenderDevice::createOffscreen(1920, 1280);
  ASSERT_NE(design, nullptr);
  ASSERT_NE(doubled, nullptr);
  EXPECT_FLOAT_EQ(design->textScale(), 1.0f);
  EXPECT_FLOAT_EQ(doubled->textScale(), 2.0f);
  TexturePtr a = design->renderText(kTitle, "Arial", 30, 0, TextAlign::Left);
  TexturePtr b = doubled->renderText(kTitle, "Arial", 30, 0, TextAlign::Left);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // pixelWidth and pixelHeight are in design points here, so both devices must agree; the slack of
  // 2 covers rounding and glyph shaping at different raster sizes.
  EXPECT_NEAR(b->pixelWidth(), a->pixelWidth(), 2);
  EXPECT_NEAR(b->pixelHeight(), a->pixelHeight(), 2);
  const auto& hi = static_cast<const SdlTexture&>(*b);
  // texelWidth is the real raster width: a title 90 points wide holds about 180 texels on the
  // doubled device.
  EXPECT_NEAR(hi.texelWidth(), 2 * b->pixelWidth(), 2);

  // Drawn at design (0, 0) on the doubled surface it covers twice its size in pixels.
  doubled->beginFrame(Color4B{0, 0, 0, 255});
  doubled->drawTexture(
      *b, Rect(0, 0, static_cast<float>(b->pixelWidth()), static_cast<float>(b->pixelHeight())),
      Affine{}, kWhite);
  doubled->endFrame();
  int lit = 0, maxX = 0;
  // Design y grows upwards while pixel rows count from the top, so text at the design origin lies
  // in the last rows. With a height of 36 the scan starts at 1280 - 72 - 4 = 1204. The spare
  // columns on the right let an oversized drawing show up in maxX.
  for (int y = 1280 - 2 * b->pixelHeight() - 4; y < 1280; ++y) {
    for (int x = 0; x < 2 * b->pixelWidth() + 8; ++x) {
      Color4B c{};
      ASSERT_TRUE(doubled->framePixel(x, y, c));
      // White text on black makes one channel enough, and the threshold drops faint antialiased
      // edges.
      if (c.r > 128) {
        ++lit;
        maxX = std::max(maxX, x);
      }
    }
  }
  EXPECT_GT(lit, 200);
  // For a width of 90, text drawn unscaled would end near 90; the rightmost lit pixel has to lie
  // above 135 and at most at 182.
  EXPECT_GT(maxX, b->pixelWidth() + b->pixelWidth() / 2) << "drawn at twice the size";
  EXPECT_LE(maxX, 2 * b->pixelWidth() + 2);
}

// A small table scene with Chinese text, saved for a person to look at:
// build folder/tests/engine_sdl/engine_sdl_composition.png.
TEST(EngineSdlText, CompositionWithChineseTextIsSaved) {
  auto device = SdlRenderDevice::createOffscreen(960, 640);
  ASSERT_NE(device, nullptr);
  device->beginFrame(Color4B{20, 90, 50, 255});
  // A panel, a placeholder picture, a title and a wrapped, centred paragraph.
  device->drawRect(Size(600, 360), Affine{1, 0, 0, 1, 180, 140}, Color4B{0, 0, 0, 140});
  TexturePtr ph = device->placeholderTexture(96, 96);
  ASSERT_NE(ph, nullptr);
  // The last two Affine values move the lower left corner, so the picture spans (210, 370) to
  // (306, 466), inside the panel.
  device->drawTexture(*ph, Rect(0, 0, 96, 96), Affine{1, 0, 0, 1, 210, 370}, kWhite);
  TexturePtr title = device->renderText(kTitle, "TrebuchetMS", 64, 0, TextAlign::Left);
  ASSERT_NE(title, nullptr);
  const float tw = static_cast<float>(title->pixelWidth());
  const float th = static_cast<float>(title->pixelHeight());
  device->drawTexture(*title, Rect(0, 0, tw, th), Affine{1, 0, 0, 1, 330, 390},
                      Color4B{255, 220, 60, 255});
  // The explicit new line and the wrap width of 520 both break rows; 520 keeps the paragraph
  // within the 600-wide panel.
  TexturePtr body = device->renderText(
      "欢迎来到斗地主！\n叫地主、抢地主，出牌赢金币。Welcome to Fight the Landlord.", "Arial", 26,
      520, TextAlign::Center);
  ASSERT_NE(body, nullptr);
  const float bw = static_cast<float>(body->pixelWidth());
  const float bh = static_cast<float>(body->pixelHeight());
  // Subtracting half the real width centres the block on the 960-wide design: a width of 500
  // starts at x = 230.
  device->drawTexture(*body, Rect(0, 0, bw, bh), Affine{1, 0, 0, 1, 480 - bw / 2, 200}, kWhite);
  // The title once more, mirrored and turned, to show any transform works on text.
  device->drawTexture(*title, Rect(0, 0, tw, th), Affine{0.5f, 0.3f, -0.3f, 0.5f, 760, 40},
                      Color4B{255, 255, 255, 200}, true, false);
  device->endFrame();
  // Saved after endFrame, once the drawing is complete. Only the success of the save is asserted,
  // not the picture's content.
  EXPECT_TRUE(device->saveFrame(ddztest::ShotPath("engine_sdl_composition.png")));
}

}  // namespace
}  // namespace engine::sdl
