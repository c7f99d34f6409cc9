// The manifest reader: series expansion, quoting, and refusal of malformed lines.
#include <gtest/gtest.h>

#include "tools/content/ContentManifest.h"

using content::Kind;
using content::Manifest;
using content::ParseManifest;

// Feeds small manifest texts to ParseManifest and checks either the entries it fills in or the
// error text it returns. The accepted text is one manifest whose lines expand into twelve entries
// in written order, so the checks address them by position. The refused texts come from a table,
// where each row is parsed into a fresh Manifest.
TEST(ContentManifest, ExpandsSeriesAndSubstitutesValues) {
  Manifest m;
  std::string err;
  ASSERT_TRUE(ParseManifest(
      "# comment\n"
      "image \"Loading/Loading (%d).png\" range=1-3 size=38x38 art=spinner of=3\n"
      "sound sound/M_S_%d.mp3 range=1,2,3,255 tone=voice say=\"yi1|er4|san1|bu2 jiao4\"\n"
      "image IdCard/explain_1_%d.png range=2-2 size=10x20 art=bubble text=\"medal %d\"\n"
      "sheet box/box.plist\n"
      "frame box/box.plist SureBtn_%d.png range=1-2 size=130x48 art=button\n"
      "font vuzFont/X.fnt glyphs=0123\n",
      m, err))
      << err;
  // The counts follow the lines: 3 loading images at 0-2, 4 sounds at 3-6, 1 bubble at 7, the
  // sheet at 8, 2 frames at 9-10 and the font at 11. The comment line adds nothing.
  ASSERT_EQ(m.entries.size(), 3u + 4u + 1u + 1u + 2u + 1u);
  EXPECT_EQ(m.entries[0].name, "Loading/Loading (1).png");
  EXPECT_EQ(m.entries[2].name, "Loading/Loading (3).png");
  // index is the number from range=, not the position in entries: position 2 holds number 3.
  EXPECT_EQ(m.entries[2].index, 3);
  EXPECT_EQ(m.entries[2].width, 38);
  EXPECT_EQ(m.entries[6].name, "sound/M_S_255.mp3");
  // The items of say= pair with the range numbers in order, so number 2 gets the second item and
  // 255 the fourth.
  EXPECT_EQ(m.entries[4].get("say"), "er4");
  EXPECT_EQ(m.entries[6].get("say"), "bu2 jiao4");
  EXPECT_EQ(m.entries[7].get("text"), "medal 2");
  EXPECT_EQ(m.framesOf("box/box.plist").size(), 2u);
  // Without texture= on the sheet line, the picture is the sheet's own path with .png in place of
  // .plist.
  EXPECT_EQ(content::SheetTexture(*m.find("box/box.plist")), "box/box.png");
  EXPECT_EQ(content::FontPage(*m.find("vuzFont/X.fnt")), "vuzFont/X.png");
  EXPECT_EQ(m.ofKind(Kind::Sound).size(), 4u);
}

TEST(ContentManifest, RefusesMalformedLinesWithTheirNumber) {
  // error is the beginning of the expected message, line number included.
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"picture a.png size=1x1", "line 1: unknown kind"},
      {"image a.png art=blank", "line 1: 'a.png' needs size"},
      {"\nimage a.png size=0x4", "line 2: bad size"},
      {"image a.png size=4", "line 1: bad size"},
      {"image a_%d.png size=4x4", "line 1: series"},
      {"image a_%d.png range=5-1 size=4x4", "line 1: series"},
      {"image a.png range=1-2 size=4x4", "line 1: range= on a name"},
      {"frame s.plist a.png size=4x4", "line 1: frame of an unknown sheet"},
      {"image a.png size=4x4\nimage a.png size=4x4", "line 2: 'a.png' twice"},
      {"sheet s.plist texture=t.png\nimage t.png size=4x4", "line 2: 't.png' twice"},
      {"font f.fnt\nimage f.png size=4x4", "line 2: 'f.png' twice"},
      {"image \"a b.png size=4x4", "line 1: unterminated quote"},
      {"image size=4x4", "line 1: missing name"},
      {"image a.png size=4x4 stray", "line 1: expected key=value"},
      {"sound v_%d.mp3 range=1-3 say=a|b", "line 1: say= lists 2 items for 3 numbers"},
  };
  for (const Case& c : cases) {
    Manifest m;
    std::string err;
    EXPECT_FALSE(ParseManifest(c.text, m, err)) << c.text;
    // rfind with position 0 matches at the start alone, so a message may go on after the expected
    // part.
    EXPECT_EQ(err.rfind(c.error, 0), 0u) << "input: " << c.text << "\nerror: " << err;
  }
}
