// Content loading on real files: sheets in the generator's format, bitmap fonts, picture
// sizes from headers, and missing files drawn as placeholders with one log line.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/engine/Fixture.h"

using namespace engine;
using namespace enginetest;

namespace {

// A PNG header (signature + IHDR) is all the logic-only texture cache reads.
std::string pngHeader(int w, int h) {
  // The length is passed explicitly because the literal contains zero bytes, at which the plain
  // constructor would stop.
  std::string s("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
  // Width, then height, each as four bytes with the highest first: 240 becomes 00 00 00 F0.
  for (int v : {w, h})
    for (int shift = 24; shift >= 0; shift -= 8) s += static_cast<char>((v >> shift) & 0xFF);
  s += std::string("\x08\x06\0\0\0", 5);
  return s;
}

// Gives each test a temporary directory of its own on top of the engine fixture, so content is
// loaded from real files.
class ContentTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // Process id and test name together keep parallel processes and successive tests out of each
    // other's files.
    dir = std::filesystem::temp_directory_path() /
          ("ddz-content-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Creates the root and box in one call; write does not create directories itself.
    std::filesystem::create_directories(dir / "box");
  }
  void TearDown() override {
    // The engine fixture is torn down first, while the files it loaded still exist.
    EngineTest::TearDown();
    std::filesystem::remove_all(dir);
  }
  // Returns the full path for use as a content name. The stream is a temporary, so the file is
  // closed before the return, and writing an existing name replaces its content.
  std::string write(const std::string& name, const std::string& text) {
    std::string p = (dir / name).string();
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }
  std::filesystem::path dir;
};

// Two frames of 120 x 50 side by side, which is why the tests pair it with a picture of 240 x 50.
const char* kSheet =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
    "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\"><dict><key>frames</key><dict>\n"
    "<key>SureBtn_1.png</key><dict><key>frame</key><string>{{0,0},{120,50}}</string>"
    "<key>offset</key><string>{0,0}</string><key>rotated</key><false/>"
    "<key>sourceSize</key><string>{120,50}</string></dict>\n"
    "<key>SureBtn_2.png</key><dict><key>frame</key><string>{{120,0},{120,50}}</string>"
    "<key>offset</key><string>{0,0}</string><key>rotated</key><false/>"
    "<key>sourceSize</key><string>{120,50}</string></dict>\n"
    "</dict><key>metadata</key><dict><key>format</key><integer>2</integer>"
    "<key>textureFileName</key><string>box.png</string></dict></dict></plist>\n";

}  // namespace

TEST_F(ContentTest, SheetFramesAreLoadedWithTheirRectanglesAndDropped) {
  write("box/box.png", pngHeader(240, 50));
  std::string plist = write("box/box.plist", kSheet);
  SpriteFrameCache& cache = director->spriteFrameCache();
  LogCapture logs;
  ASSERT_TRUE(cache.addSpriteFramesWithFile(plist));
  SpriteFrame* f = cache.spriteFrameByName("SureBtn_2.png");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->getRect(), Rect(120, 0, 120, 50));
  // The sheet names its picture as plain box.png; the result shows it is looked up in the sheet's
  // own directory.
  EXPECT_EQ(f->getTextureName(), (dir / "box" / "box.png").string());
  EXPECT_FALSE(f->isPlaceholder());
  EXPECT_EQ(f->getTexture()->pixelWidth(), 240);
  RefPtr<Sprite> s = Sprite::createWithSpriteFrameName("SureBtn_2.png");
  EXPECT_EQ(s->getContentSize(), Size(120, 50));
  EXPECT_EQ(s->pictureName(), "SureBtn_2.png");
  // f is a bare pointer obtained from the cache and is not used after this, whereas s holds on to
  // what it shows.
  cache.removeSpriteFramesFromFile(plist);
  EXPECT_EQ(cache.spriteFrameByName("SureBtn_1.png"), nullptr);
  EXPECT_EQ(s->getContentSize(), Size(120, 50)) << "a sprite keeps its frame";
  EXPECT_TRUE(logs.lines().empty());
}

TEST_F(ContentTest, BadSheetsAreRefusedWithTheLineNamed) {
  struct Row {
    std::string text;
    std::string error;
  };
  // In order: a sheet without a frames table, a frame of zero width, a text cut off inside its
  // third line, and a text that is no plist at all. The second error names the frame, the third
  // the line.
  const Row rows[] = {
      {"<plist version=\"1.0\"><dict><key>metadata</key><dict/></dict></plist>", "no frames"},
      {"<plist><dict><key>frames</key><dict>\n<key>a.png</key><dict><key>frame</key>"
       "<string>{{0,0},{0,5}}</string></dict></dict></dict></plist>",
       "a.png"},
      {"<plist><dict><key>frames</key><dict>\n\n<key>a.png</key><dict><key>frame</"
       "key><string>{{0,0}",
       "line 3"},
      {"hello", "no <plist>"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    std::string error;
    EXPECT_FALSE(
        director->spriteFrameCache().addSpriteFramesWithText(r.text, "", "x.plist", error));
    EXPECT_NE(error.find(r.error), std::string::npos) << error;
  }
  // None of the refused sheets may leave frames behind in the cache.
  EXPECT_EQ(director->spriteFrameCache().count(), 0u);
}

TEST_F(ContentTest, MissingFilesDrawPlaceholdersAndLogOnce) {
  LogCapture logs;
  EXPECT_FALSE(director->spriteFrameCache().addSpriteFramesWithFile("nowhere/box.plist"));
  // Asked for twice on purpose, as is bg.png below, so that the log counts of 1 mean something.
  EXPECT_FALSE(director->spriteFrameCache().addSpriteFramesWithFile("nowhere/box.plist"));
  RefPtr<Sprite> a = Sprite::create("nowhere/bg.png");
  RefPtr<Sprite> b = Sprite::create("nowhere/bg.png");
  RefPtr<Sprite> cell = Sprite::create("nowhere/cards.png", Rect(0, 0, 71, 96));
  RefPtr<Sprite> frame = Sprite::createWithSpriteFrameName("NoSuchFrame.png");
  RefPtr<Label> font = Label::createWithBMFont("123", "nowhere/digits.fnt");
  EXPECT_EQ(logs.count("nowhere/box.plist"), 1u);
  EXPECT_EQ(logs.count("nowhere/bg.png"), 1u);
  EXPECT_EQ(logs.count("NoSuchFrame.png"), 1u);
  EXPECT_EQ(logs.count("nowhere/digits.fnt"), 1u);
  EXPECT_TRUE(a->isPlaceholder());
  // With no size to go by, a placeholder is 64 x 64; the cell below was asked for with a rectangle
  // and takes its size.
  EXPECT_EQ(a->getContentSize(), Size(64, 64));
  EXPECT_EQ(cell->getContentSize(), Size(71, 96)) << "a placeholder of the requested size";
  EXPECT_EQ(frame->getContentSize(), Size(64, 64));
  EXPECT_NE(frame->describe().find("placeholder=1"), std::string::npos);
  EXPECT_EQ(font->getContentSize(), Size(60, 32));
}

TEST_F(ContentTest, ImageSizesComeFromPngAndJpegHeaders) {
  std::string png = write("a.png", pngHeader(212, 265));
  // Height comes before width here: 0x0280 = 640, then 0x03C0 = 960. A segment of 4 bytes precedes
  // them, so the reader has to step over it. The explicit length of 17 keeps the zero bytes.
  std::string jpeg("\xFF\xD8\xFF\xE0\x00\x04\x00\x00\xFF\xC0\x00\x11\x08\x02\x80\x03\xC0", 17);
  std::string jpg = write("b.jpg", jpeg);
  // At 32 bytes this is longer than the 29 of pngHeader, so shortness alone is no reason to refuse
  // it.
  std::string junk = write("c.png", "not a picture at all, really not");
  int w = 0, h = 0;
  ASSERT_TRUE(readImageSize(png, w, h));
  EXPECT_EQ(w, 212);
  EXPECT_EQ(h, 265);
  ASSERT_TRUE(readImageSize(jpg, w, h));
  EXPECT_EQ(w, 960);
  EXPECT_EQ(h, 640);
  EXPECT_FALSE(readImageSize(junk, w, h));
  RefPtr<Sprite> s = Sprite::create(png);
  EXPECT_EQ(s->getContentSize(), Size(212, 265));
}

TEST_F(ContentTest, BitmapFontLabelsLayOutGlyphsWithKerning) {
  write("digits.png", pngHeader(64, 32));
  // Ids 49 and 50 are the characters 1 and 2. The advances, 16 and 20, differ from the glyph
  // widths, 14 and 18, so a layout that used the wrong field would show.
  std::string fnt = write(
      "digits.fnt",
      "info face=\"digits\" size=32\n"
      "common lineHeight=32 base=26 scaleW=64 scaleH=32 pages=1\n"
      "page id=0 file=\"digits.png\"\n"
      "chars count=2\n"
      "char id=49 x=0 y=0 width=14 height=30 xoffset=1 yoffset=2 xadvance=16 page=0 chnl=15\n"
      "char id=50 x=16 y=0 width=18 height=30 xoffset=0 yoffset=2 xadvance=20 page=0 chnl=15\n"
      "kernings count=1\n"
      "kerning first=49 second=50 amount=-2\n");
  LogCapture logs;
  RefPtr<Label> l = Label::createWithBMFont("12", fnt);
  // Advance of 1, kerning of the pair 1-2, advance of 2: 34 wide and one line high.
  EXPECT_EQ(l->getContentSize(), Size(16 - 2 + 20, 32));
  l->setString("1\n22");
  // The wider line counts: "22" is 20 + 20 = 40 with no kerning for that pair, against 16 for "1".
  // Two lines of 32 give 64.
  EXPECT_EQ(l->getContentSize(), Size(40, 64));
  EXPECT_TRUE(logs.lines().empty());

  BMFont f;
  std::string error;
  // The char line lacks most of its fields and is the third line, which the error must name.
  EXPECT_FALSE(f.parse("common lineHeight=32\npage id=0 file=\"a.png\"\nchar id=49 x=0\n", error));
  EXPECT_NE(error.find("line 3"), std::string::npos) << error;
  EXPECT_FALSE(BMFont().parse("page id=0 file=\"a.png\"\n", error));
  EXPECT_NE(error.find("common"), std::string::npos) << error;
}

TEST_F(ContentTest, TextureCacheReleasesOnlyUnusedPictures) {
  write("a.png", pngHeader(8, 8));
  write("b.png", pngHeader(8, 8));
  TextureCache& tc = director->textureCache();
  RefPtr<Sprite> kept = Sprite::create((dir / "a.png").string());
  // The returned texture is dropped at once, so nothing but the cache holds b.png.
  tc.addImage((dir / "b.png").string());
  EXPECT_EQ(tc.count(), 2u);
  tc.removeUnusedTextures();
  EXPECT_EQ(tc.count(), 1u);
  EXPECT_NE(tc.textureForKey((dir / "a.png").string()), nullptr);
  // Unlike removeUnusedTextures, this also empties the cache of pictures in use; the sprite keeps
  // its own and its size.
  tc.removeAllTextures();
  EXPECT_EQ(tc.count(), 0u);
  EXPECT_EQ(kept->getContentSize(), Size(8, 8));
}

TEST_F(ContentTest, PicturesStillHeldAreNotDecodedAgainUnlessTheirFileChanged) {
  const std::string a = write("a.png", pngHeader(8, 8));
  TextureCache& tc = director->textureCache();
  RefPtr<Sprite> kept = Sprite::create(a);
  TexturePtr first = tc.addImage(a);
  tc.removeAllTextures();  // as a screen does when it leaves
  // Compares the pointers themselves: the same texture object comes back, not an equal copy.
  EXPECT_EQ(tc.addImage(a), first) << "still held: handed out again";
  EXPECT_EQ(tc.count(), 1u);
  // Differs from a as a string but leads to the same file, so the cache ends up with two names for
  // one picture.
  const std::string other = (dir / "." / "a.png").string();
  EXPECT_EQ(tc.addImage(other), first) << "the same file by another name";
  tc.removeUnusedTextures();
  EXPECT_EQ(tc.count(), 2u) << "the sprite still shows it";
  kept = nullptr;
  first = nullptr;
  // Sprites from create may still be held by the release pool, so it must be drained before the
  // picture counts as unused.
  ReleasePool::drain();
  tc.removeUnusedTextures();
  EXPECT_EQ(tc.count(), 0u) << "both names let go once nobody shows it";
  kept = Sprite::create(a);
  first = tc.addImage(a);

  tc.removeAllTextures();
  // pngHeader gives 29 bytes whatever the size, so the extra byte makes the file's length differ
  // as well, not just its content. It is built with a count because a "\0" literal would add
  // nothing.
  write("a.png", pngHeader(16, 4) + std::string(1, '\0'));
  TexturePtr changed = tc.addImage(a);
  // first is still held, so the new texture cannot have reused its address and the comparison is
  // meaningful.
  EXPECT_NE(changed, first);
  EXPECT_EQ(changed->pixelWidth(), 16);
  EXPECT_EQ(kept->getContentSize(), Size(8, 8)) << "what is shown keeps its picture";

  // A missing picture is still retried after the cache is cleared.
  std::filesystem::remove(a);
  tc.removeAllTextures();
  EXPECT_TRUE(tc.isPlaceholder(tc.addImage(a)));
}

TEST_F(EngineTest, SoundRequestsAreRecordedWithContentPaths) {
  FileUtils::setContentRoot("/content");
  auto* rec = dynamic_cast<RecordingSound*>(&director->audio().backend());
  // The rest reads the requests through rec, so the test stops here if the fixture's backend is of
  // another type.
  ASSERT_NE(rec, nullptr);
  Audio& audio = Audio::get();
  EXPECT_FALSE(audio.isBackgroundMusicPlaying());
  audio.playBackgroundMusic("sound/GameBGM.mp3", true);
  EXPECT_TRUE(audio.isBackgroundMusicPlaying());
  audio.playEffect("sound/outcard.mp3");
  audio.pauseBackgroundMusic();
  EXPECT_FALSE(audio.isBackgroundMusicPlaying());
  // Resuming is not a new playback: the list of music played still has one entry at the end.
  audio.resumeBackgroundMusic();
  audio.stopBackgroundMusic();
  EXPECT_FALSE(audio.isBackgroundMusicPlaying());
  std::string root = FileUtils::contentRoot();
  // The root may come back with or without a closing slash, so the expected paths are built to
  // suit both.
  if (root.back() != '/') root += '/';
  EXPECT_EQ(rec->musicPlayed(), std::vector<std::string>{root + "sound/GameBGM.mp3"});
  EXPECT_EQ(rec->effectsPlayed(), std::vector<std::string>{root + "sound/outcard.mp3"});
  // The music was requested first, so it is request 0, and loop carries the true passed with it.
  EXPECT_TRUE(rec->requests()[0].loop);
  // The content root is static and would otherwise carry over into later tests.
  FileUtils::setContentRoot("");
}
