// The generated content folder against the manifest and against what the screens load:
// every file exists and decodes at its size, sheets and fonts are consistent with their
// pictures, the card sheets follow the 13 x 5 layout, and generation is repeatable.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "tools/content/ContentManifest.h"

namespace fs = std::filesystem;
using content::Entry;
using content::Kind;
using content::Manifest;

namespace {

// Binary mode keeps the bytes as stored, since callers check file signatures and compare whole
// files. A file that does not open gives an empty string, not an error.
std::string ReadAll(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Owns one decoded picture, converted to RGBA32 so that px finds red, green, blue and alpha in
// that byte order whatever the file held. s stays null when loading or conversion fails, so check
// it before using px or the size. Copying is deleted because two owners would free the same
// surface twice.
struct Surface {
  SDL_Surface* s = nullptr;
  explicit Surface(const fs::path& p) {
    SDL_Surface* raw = IMG_Load(p.string().c_str());
    if (raw) {
      s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
      SDL_FreeSurface(raw);
    }
  }
  ~Surface() {
    if (s) SDL_FreeSurface(s);
  }
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;
  // Rows lie pitch bytes apart, which may be more than w * 4, so the row offset has to come from
  // pitch. The coordinates are not checked.
  const uint8_t* px(int x, int y) const {
    return static_cast<const uint8_t*>(s->pixels) + y * s->pitch + x * 4;
  }
};

// A cell in a texture or font page, in pixels: x and y are its top left corner.
struct Rect {
  int x, y, w, h;
};

// The generator's speech arguments as the build passes them.
std::string SpeechArgs() {
  // An empty result leaves the option out; otherwise the leading space lets the caller append the
  // text straight to its command.
  if (!DDZ_CONTENT_SPOKEN) return "";
  return std::string(" --speech \"") + DDZ_CONTENT_ESPEAK_NG + "\" \"" + DDZ_CONTENT_SOX + "\"";
}

// 16-bit mono samples of a WAV file; empty when it does not load.
std::vector<int16_t> LoadSamples(const fs::path& p) {
  // SDL_LoadWAV goes by the data and not by the name, so WAV data under an .mp3 name loads here.
  SDL_AudioSpec wav;
  Uint8* buf = nullptr;
  Uint32 len = 0;
  if (!SDL_LoadWAV(p.string().c_str(), &wav, &buf, &len)) return {};
  // len counts bytes and a sample takes two. The samples are copied because SDL's buffer has to go
  // back through SDL_FreeWAV.
  std::vector<int16_t> out(len / 2);
  std::memcpy(out.data(), buf, out.size() * 2);
  SDL_FreeWAV(buf);
  return out;
}
// Holds for mono data at 22050 samples a second: 33075 samples give 1.5 s.
double Seconds(const std::vector<int16_t>& s) { return s.size() / 22050.0; }

// Frames of a property-list sheet by name, and its texture file name.
bool ParsePlist(const std::string& xml, std::map<std::string, Rect>& frames, std::string& texture) {
  // Matches entries with no white space between the tags: {{10,20},{30,40}} becomes x 10, y 20, w
  // 30, h 40. An entry written in another way is passed over and later shows as a missing frame.
  std::regex frame(
      R"(<key>([^<]+)</key><dict><key>frame</key><string>\{\{(\d+),(\d+)\},\{(\d+),(\d+)\}\}</string>)");
  for (auto it = std::sregex_iterator(xml.begin(), xml.end(), frame); it != std::sregex_iterator();
       ++it)
    frames[(*it)[1]] =
        Rect{std::stoi((*it)[2]), std::stoi((*it)[3]), std::stoi((*it)[4]), std::stoi((*it)[5])};
  std::smatch m;
  // The frames are already filled when this fails, so the outputs count only after a true result.
  if (!std::regex_search(xml, m,
                         std::regex(R"(<key>textureFileName</key><string>([^<]+)</string>)")))
    return false;
  texture = m[1];
  // rfind from position 0 can match only at the very start, which makes it a prefix test: nothing
  // may come before the XML declaration.
  return xml.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0) == 0 && !frames.empty();
}

// The parts of a text-form bitmap font that the tests use; chars maps a character code to its cell
// on the page.
struct Font {
  int scaleW = 0, scaleH = 0, lineHeight = 0;
  std::string page;
  std::map<int, Rect> chars;
};

// Returns false when the common line, the page line or the character count is absent, or when the
// count does not fit the characters read. f may be partly filled by then.
bool ParseFnt(const std::string& text, Font& f) {
  std::smatch m;
  if (!std::regex_search(
          text, m,
          std::regex(R"(common lineHeight=(\d+) base=\d+ scaleW=(\d+) scaleH=(\d+) pages=1)")))
    return false;
  f.lineHeight = std::stoi(m[1]), f.scaleW = std::stoi(m[2]), f.scaleH = std::stoi(m[3]);
  // The delimiter re is needed because the pattern itself contains a parenthesis followed by a
  // quote, which would end a plain raw string.
  if (!std::regex_search(text, m, std::regex(R"re(page id=0 file="([^"]+)")re"))) return false;
  f.page = m[1];
  std::regex ch(
      R"(char id=(\d+) x=(\d+) y=(\d+) width=(\d+) height=(\d+) xoffset=-?\d+ yoffset=-?\d+ xadvance=(\d+) page=0 chnl=15)");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), ch); it != std::sregex_iterator();
       ++it)
    f.chars[std::stoi((*it)[1])] =
        Rect{std::stoi((*it)[2]), std::stoi((*it)[3]), std::stoi((*it)[4]), std::stoi((*it)[5])};
  if (!std::regex_search(text, m, std::regex(R"(chars count=(\d+))"))) return false;
  // Catches character lines that the pattern passed over and repeated ids, which fall on one map
  // key: 11 declared with 10 read gives false.
  return std::stoul(m[1].str()) == f.chars.size();
}

// Loads the manifest once and shares it, with the content folder's path, among all tests of the
// suite. The tests only read both, so their order does not matter. The folder comes from the
// environment, the manifest's path from a compile-time macro.
class ContentPack : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const char* dir = std::getenv("DDZ_CONTENT_DIR");
    ASSERT_NE(dir, nullptr) << "DDZ_CONTENT_DIR is not set";
    root_ = new fs::path(dir);
    manifest_ = new Manifest;
    std::string err;
    ASSERT_TRUE(content::LoadManifest(DDZ_CONTENT_MANIFEST_PATH, *manifest_, err)) << err;
  }
  static void TearDownTestSuite() {
    // Deleting null does nothing, so this also works when the setup stopped before creating the
    // manifest.
    delete root_;
    delete manifest_;
    root_ = nullptr;
    manifest_ = nullptr;
  }
  static fs::path* root_;
  static Manifest* manifest_;
};
fs::path* ContentPack::root_ = nullptr;
Manifest* ContentPack::manifest_ = nullptr;

// IMG_Load can recognise a picture by its content, so decoding alone could accept PNG data under a
// .jpg name; hence the separate check of the first bytes.
TEST_F(ContentPack, PicturesDecodeAtTheirSize) {
  for (const Entry* e : manifest_->ofKind(Kind::Image)) {
    fs::path p = *root_ / e->name;
    Surface s(p);
    ASSERT_NE(s.s, nullptr) << e->name << ": " << IMG_GetError();
    EXPECT_EQ(s.s->w, e->width) << e->name;
    EXPECT_EQ(s.s->h, e->height) << e->name;
    // JPEG names hold JPEG data, PNG names PNG data.
    std::string head = ReadAll(p).substr(0, 4);
    // The length test comes first because size() - 4 is unsigned and would wrap around for a
    // shorter name. A name without the .jpg ending must hold PNG data.
    if (e->name.size() > 4 && e->name.substr(e->name.size() - 4) == ".jpg")
      EXPECT_EQ(head.substr(0, 2), "\xFF\xD8") << e->name;
    else
      EXPECT_EQ(head, "\x89PNG") << e->name;
  }
}

// Goes from the manifest's sheet to its property list and on to the texture, then compares each
// frame the manifest gives with the cell the list gives.
TEST_F(ContentPack, SheetsListTheirFramesInsideTheTexture) {
  for (const Entry* sheet : manifest_->ofKind(Kind::Sheet)) {
    std::map<std::string, Rect> frames;
    std::string texture;
    ASSERT_TRUE(ParsePlist(ReadAll(*root_ / sheet->name), frames, texture)) << sheet->name;
    // The texture is named relative to the property list, so it is looked up in the list's own
    // folder.
    fs::path texPath = (*root_ / sheet->name).parent_path() / texture;
    EXPECT_EQ(fs::path(content::SheetTexture(*sheet)).filename(), texPath.filename());
    Surface tex(texPath);
    ASSERT_NE(tex.s, nullptr) << texPath;
    for (const Entry* f : manifest_->framesOf(sheet->name)) {
      auto it = frames.find(f->name);
      ASSERT_NE(it, frames.end()) << sheet->name << " lacks " << f->name;
      const Rect& r = it->second;
      EXPECT_EQ(r.w, f->width) << f->name;
      EXPECT_EQ(r.h, f->height) << f->name;
      // The right and bottom edges are exclusive: a cell at x 90 with width 10 just fits a texture
      // 100 wide.
      EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.x + r.w <= tex.s->w && r.y + r.h <= tex.s->h)
          << f->name;
    }
    // The manifest's frames were all found above, so with distinct names an equal count leaves no
    // extra frame in the sheet.
    EXPECT_EQ(frames.size(), manifest_->framesOf(sheet->name).size()) << sheet->name;
  }
}

// The characters each font must carry, from the formats that print with it.
TEST_F(ContentPack, FontsCarryEveryGlyphTheirFormatsPrint) {
  const std::map<std::string, std::string> needs = {
      {"vuzFont/JiPaiQi.fnt", "0123456789"},
      {"vuzFont/NaoZhongShu.fnt", "0123456789"},
      {"vuzFont/JieSuanShu.fnt", "0123456789-"},
      {"vuzFont/YingShu.fnt", "0123456789+"},
      {"vuzFont/ShuShu.fnt", "0123456789-"},
      {"vuzFont/huangzi.fnt", "0123456789A"},
      {"vuzFont/baizi.fnt", "0123456789A"},
      {"LuckHand/Img_Num_Pre_1.fnt", "0123456789D"},
      {"LuckHand/Img_Number_Big.fnt", "0123456789"},
      {"gamescene/Img_Mission_Num.fnt", "0123456789"},
      {"Choosetable/Img_Num.fnt", "0123456789"},
  };
  // A font added to the manifest without a row in needs fails here instead of going unchecked.
  EXPECT_EQ(manifest_->ofKind(Kind::Font).size(), needs.size());
  for (const auto& [name, glyphs] : needs) {
    Font f;
    fs::path p = *root_ / name;
    ASSERT_TRUE(ParseFnt(ReadAll(p), f)) << name;
    // The page named inside the font must be the same path, folder included, that FontPage derives
    // from the manifest entry.
    EXPECT_EQ(p.parent_path() / f.page, *root_ / content::FontPage(*manifest_->find(name))) << name;
    Surface page(p.parent_path() / f.page);
    ASSERT_NE(page.s, nullptr) << name;
    EXPECT_EQ(page.s->w, f.scaleW) << name;
    EXPECT_EQ(page.s->h, f.scaleH) << name;
    for (char c : glyphs) {
      // Character ids are not negative, while a plain char above 127 can be; the cast keeps such a
      // lookup right.
      auto it = f.chars.find(static_cast<unsigned char>(c));
      ASSERT_NE(it, f.chars.end()) << name << " lacks '" << c << "'";
      const Rect& r = it->second;
      EXPECT_TRUE(r.w > 0 && r.x + r.w <= f.scaleW && r.y + r.h <= f.scaleH)
          << name << " '" << c << "'";
      // The glyph cell is not empty.
      int ink = 0;
      // Ink is a pixel whose alpha, byte 3, is above 128. At least 11 are needed, so a few specks
      // do not pass for a glyph.
      for (int y = r.y; y < r.y + r.h; ++y)
        for (int x = r.x; x < r.x + r.w; ++x) ink += page.px(x, y)[3] > 128;
      EXPECT_GT(ink, 10) << name << " '" << c << "' is blank";
    }
  }
}

TEST_F(ContentPack, SoundsAreShortWavData) {
  auto sounds = manifest_->ofKind(Kind::Sound);
  auto music = manifest_->ofKind(Kind::Music);
  // Music joins the sounds so that both go through the same checks; the kind changes only the
  // longest time allowed.
  sounds.insert(sounds.end(), music.begin(), music.end());
  for (const Entry* e : sounds) {
    SDL_AudioSpec wav;
    Uint8* buf = nullptr;
    Uint32 len = 0;
    ASSERT_NE(SDL_LoadWAV((*root_ / e->name).string().c_str(), &wav, &buf, &len), nullptr)
        << e->name << ": " << SDL_GetError();
    EXPECT_EQ(wav.freq, 22050) << e->name;
    EXPECT_EQ(wav.format, AUDIO_S16LSB) << e->name;
    // Bytes to seconds: 44100 bytes of 16-bit mono at 22050 Hz are 44100 / 2 / 1 / 22050 = 1 s.
    // Dividing by 2.0 first keeps the fraction.
    double seconds = len / 2.0 / wav.channels / wav.freq;
    EXPECT_GT(seconds, 0.05) << e->name;
    // Tunes loop; the chat phrases are whole sentences.
    const double longest = e->kind == Kind::Music ? 20.0 : e->get("tone") == "phrase" ? 4.0 : 2.5;
    EXPECT_LT(seconds, longest) << e->name;
    SDL_FreeWAV(buf);
  }
}

// Every voice and chat phrase carries the words it speaks.
TEST_F(ContentPack, EveryVoiceHasItsWords) {
  for (const Entry* e : manifest_->ofKind(Kind::Sound)) {
    const std::string tone = e->get("tone");
    // Only these two tones must carry say=; a sound with another tone passes without it.
    if (tone != "voice" && tone != "phrase") continue;
    EXPECT_FALSE(e->get("say").empty()) << e->name << " has no say=";
  }
}

// Spoken voices last as long as their words: a sentence is longer than a word, and the
// longest phrase outlasts any tone the generator would make in its place (at most 1.1 s).
TEST_F(ContentPack, VoicesAreSpokenWords) {
  if (!DDZ_CONTENT_SPOKEN) GTEST_SKIP() << "built without espeak-ng and sox: the voices are tones";
  struct Pair {
    const char* longer;
    const char* shorter;
  } pairs[] = {
      {"sound/M_BAOJING_1.mp3", "sound/M_ZD.mp3"},         // 我只剩一张牌了 / 炸弹
      {"sound/M_3D.mp3", "sound/M_5.mp3"},                 // 三带一对 / 五
      {"PhraseDub/dub_0_7.mp3", "PhraseDub/dub_0_9.mp3"},  // a sentence / 炸得好
  };
  for (const Pair& p : pairs) {
    auto longer = LoadSamples(*root_ / p.longer), shorter = LoadSamples(*root_ / p.shorter);
    // An empty vector means the file did not load. Without this stop an empty shorter one would
    // count as 0 s and let the comparison pass.
    ASSERT_FALSE(longer.empty() || shorter.empty()) << p.longer << " / " << p.shorter;
    // The margin of 1.4 asks for a clear difference: against a word of 0.5 s the longer one must
    // last over 0.7 s.
    EXPECT_GT(Seconds(longer), Seconds(shorter) * 1.4) << p.longer << " / " << p.shorter;
  }
  // The bound lies well above the 1.1 s of the longest substitute tone, so a tone in this phrase's
  // place cannot pass.
  EXPECT_GT(Seconds(LoadSamples(*root_ / "PhraseDub/dub_0_7.mp3")), 1.5);
  // Trimmed and levelled: quiet at both ends, the peak at -3 dB (23197 of 32767).
  for (const Entry* e : manifest_->ofKind(Kind::Sound)) {
    // Chosen by the presence of say= and not by tone, so whatever has words to speak is measured.
    if (!e->props.count("say")) continue;
    auto s = LoadSamples(*root_ / e->name);
    // 2205 samples are 0.1 s. The check also keeps the loop over the ends in range, as it reads
    // 110 samples from each side.
    ASSERT_GT(s.size(), 2205u) << e->name;
    int peak = 0, edge = 0;
    for (int16_t v : s) peak = std::max(peak, std::abs(int(v)));
    // 110 samples are about 5 ms; edge takes the loudest sample of both ends together.
    for (size_t i = 0; i < 110; ++i)
      edge = std::max({edge, std::abs(int(s[i])), std::abs(int(s[s.size() - 1 - i]))});
    // -3 dB is a factor of about 0.708, and 32767 times that is 23197. The tolerance accepts peaks
    // from 22797 to 23597.
    EXPECT_NEAR(peak, 23197, 400) << e->name;
    EXPECT_LT(edge, 2000) << e->name;
  }
}

// The generator speaks a one-voice manifest, and fails visibly, leaving no file, when the
// synthesizer cannot run or the words would be read as an option.
TEST_F(ContentPack, SpeechFailuresStopTheGenerator) {
  if (!DDZ_CONTENT_SPOKEN) GTEST_SKIP() << "built without espeak-ng and sox";
  // The process id keeps runs at the same time out of each other's folder; remove_all clears what
  // an earlier process with the same id may have left.
  fs::path tmp = fs::temp_directory_path() / ("ddz-speech-test-" + std::to_string(::getpid()));
  fs::remove_all(tmp);
  fs::create_directories(tmp);
  // ok tells whether the generator must exit with 0. The second case names a program that is not
  // there, the third has words that begin with a dash.
  struct Case {
    const char* words;
    const char* espeak;
    bool ok;
  } cases[] = {
      {"ni3 hao3", DDZ_CONTENT_ESPEAK_NG, true},
      {"ni3 hao3", "/nonexistent/espeak-ng", false},
      {"-h", DDZ_CONTENT_ESPEAK_NG, false},
  };
  for (const Case& c : cases) {
    // The successful case leaves a v.mp3 behind. Without this removal the failing cases after it
    // would find that file and seem to have written one.
    fs::remove_all(tmp / "out");
    {
      // The inner block ends the stream's life, so the manifest is flushed and closed before the
      // generator reads it.
      std::ofstream m(tmp / "manifest.txt");
      m << "sound v.mp3 tone=voice say=\"" << c.words << "\"\n";
    }
    // Paths are quoted for the shell. Leak detection is switched off so that, in a build with the
    // address sanitizer, a leak report cannot turn a good run into a failing exit status.
    std::string cmd = std::string("ASAN_OPTIONS=detect_leaks=0 \"") + DDZ_CONTENT_GENERATOR +
                      "\" \"" + (tmp / "manifest.txt").string() + "\" \"" + (tmp / "out").string() +
                      "\" --speech \"" + c.espeak + "\" \"" + DDZ_CONTENT_SOX +
                      "\" >/dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()) == 0, c.ok) << c.words << " by " << c.espeak;
    if (c.ok) {
      EXPECT_GT(Seconds(LoadSamples(tmp / "out" / "v.mp3")), 0.3);
    } else {
      EXPECT_FALSE(fs::exists(tmp / "out" / "v.mp3")) << c.words << " by " << c.espeak;
    }
    // Holds for success and failure alike: the intermediate speech file must be gone in each case.
    EXPECT_FALSE(fs::exists(tmp / "out" / "v.mp3.speech.wav")) << "the raw speech stays behind";
  }
  fs::remove_all(tmp);
}

// Names, counts and frame sizes that the screens fix, independent of the manifest's wording.
TEST_F(ContentPack, HoldsTheSeriesTheScreensLoad) {
  // pattern is a printf format with exactly one %d, filled with first to last, both included. A
  // row with w = 0 is checked for existence alone and never decoded, which is why sounds can stand
  // in the same table as pictures.
  struct Series {
    const char* pattern;
    int first, last, w, h;  // w = 0: any size
  } series[] = {
      {"gamescene/animation/KingBom_%d.png", 1, 3, 288, 433},
      {"gamescene/animation/Plane_%d.png", 1, 3, 298, 196},
      {"gamescene/animation/OneObey_%d.png", 1, 17, 290, 175},
      {"gamescene/animation/TwoObey_%d.png", 1, 18, 290, 195},
      {"gamescene/animation/bomb_%d.png", 1, 13, 347, 744},
      {"gamescene/animation/Licensing_%d.png", 1, 47, 724, 380},
      {"gamescene/animation/Img_Spring_%d.png", 1, 33, 315, 297},
      {"gamescene/animation/Img_UnSpring_%d.png", 1, 42, 315, 297},
      {"Loading/Loading (%d).png", 1, 12, 38, 38},
      {"LuckHand/Flay/Fly_%d.png", 1, 16, 424, 190},
      {"gamescene/dd_%d.png", 1, 4, 0, 0},
      {"Chat/Chat_1_%d.png", 1, 12, 0, 0},
      {"Chat/Bubble_Chat_%d.png", 1, 12, 0, 0},
      {"PhraseDub/dub_0_%d.mp3", 1, 12, 0, 0},
      {"sound/M_%d.mp3", 1, 15, 0, 0},
      {"sound/M_D%d.mp3", 1, 13, 0, 0},
      {"sound/M_BUYAO_%d.mp3", 1, 4, 0, 0},
      {"sound/M_DANI_%d.mp3", 1, 3, 0, 0},
      {"sound/M_BAOJING_%d.mp3", 1, 2, 0, 0},
      {"Role/%d_0.png", 0, 4, 0, 0},
      {"Role/%d_7.png", 0, 4, 0, 0},
      {"IdCard/person_%d.png", 1, 5, 0, 0},
      {"LuckTurn/award_%d.png", 1, 7, 0, 0},
      {"Choosetable/gem_%d.png", 1, 5, 0, 0},
  };
  for (const Series& s : series)
    for (int i = s.first; i <= s.last; ++i) {
      char name[128];
      // The size argument bounds the write: a name over 127 characters would be cut and then not
      // be found, instead of overrunning the buffer.
      std::snprintf(name, sizeof name, s.pattern, i);
      ASSERT_TRUE(fs::exists(*root_ / name)) << name;
      if (s.w == 0) continue;
      Surface pic(*root_ / name);
      ASSERT_NE(pic.s, nullptr) << name;
      EXPECT_EQ(pic.s->w, s.w) << name;
      EXPECT_EQ(pic.s->h, s.h) << name;
    }
  // Frames named inside sheets.
  const std::pair<const char*, const char*> frames[] = {
      {"box/box.plist", "SureBtn_1.png"},
      {"box/box.plist", "CancelBtn_2.png"},
      {"option/option.plist", "BtN_OptionOpen.png"},
      {"option/option.plist", "BtS_Close.png"},
      {"selectscene/selectscene_Btn.plist", "Ersona_1_1.png"},
      {"selectscene/selectscene_Btn.plist", "Network_2_2.png"},
      {"LuckTurn/CardAnimation.plist", "Card_9.png"},
      {"LuckTurn/Light.plist", "Light_19.png"},
      {"Recharge/Recharge.plist", "Btn_300_S.png"},
  };
  // Only the frame's presence is checked here; its size and place in the texture belong to
  // SheetsListTheirFramesInsideTheTexture.
  for (const auto& [sheet, frame] : frames) {
    std::map<std::string, Rect> rects;
    std::string texture;
    ASSERT_TRUE(ParsePlist(ReadAll(*root_ / sheet), rects, texture)) << sheet;
    EXPECT_TRUE(rects.count(frame)) << sheet << " lacks " << frame;
  }
  for (const char* name :
       {"sound/GameBGM.mp3", "sound/Backgroundmusic.mp3", "sound/M_S_255.mp3", "sound/M_.mp3",
        "Img_Wnd_BK.jpg", "Img_Wnd_Logon.jpg", "gamescene/Img_Card_Lib.png"})
    EXPECT_TRUE(fs::exists(*root_ / name)) << name;
}

// The card sheets: 13 x 5 equal cells; reds and blacks where the card bytes say, the
// jokers distinct, an opaque back and a translucent selection shade.
TEST_F(ContentPack, CardSheetsFollowTheCellLayout) {
  for (const Entry* e : manifest_->ofKind(Kind::Cards)) {
    Surface s(*root_ / e->name);
    ASSERT_NE(s.s, nullptr) << e->name;
    // For card sheets the manifest's width and height are those of one cell, not of the picture.
    ASSERT_EQ(s.s->w, 13 * e->width) << e->name;
    ASSERT_EQ(s.s->h, 5 * e->height) << e->name;
    // Share of strongly red pixels, and mean alpha, inside one cell.
    auto cell = [&](int col, int row, double& red, double& alpha) {
      // n counts the pixels of the cell in the inner loop's step, so red comes out as a share from
      // 0 to 1 and alpha as a mean from 0 to 255.
      long n = 0, reds = 0, a = 0;
      for (int y = row * e->height; y < (row + 1) * e->height; ++y)
        for (int x = col * e->width; x < (col + 1) * e->width; ++x, ++n) {
          const uint8_t* p = s.px(x, y);
          // The condition adds 1 for a nearly opaque pixel with high red and low green and blue.
          // The bounds on green and blue keep white card ground from counting as red.
          reds += p[3] > 200 && p[0] > 150 && p[1] < 90 && p[2] < 90;
          a += p[3];
        }
      red = double(reds) / n;
      alpha = double(a) / n;
    };
    auto byteCell = [&](int card, double& red, double& alpha) {
      // The low four bits are the rank, counted from 1, and the bits above them the row: 0x2A is
      // column 9 of row 2, 0x1D column 12 of row 1.
      cell((card & 0x0F) - 1, card >> 4, red, alpha);
    };
    double red = 0, alpha = 0;
    for (int card : {0x01, 0x0D, 0x21, 0x2A}) {  // diamonds and hearts
      byteCell(card, red, alpha);
      EXPECT_GT(red, 0.03) << e->name << " card 0x" << std::hex << card;
    }
    for (int card : {0x11, 0x1D, 0x31, 0x3A}) {  // clubs and spades
      byteCell(card, red, alpha);
      EXPECT_LT(red, 0.002) << e->name << " card 0x" << std::hex << card;
      EXPECT_GT(alpha, 200) << e->name;
    }
    // Row 4 holds no suit, so its cells are addressed by column and row instead of by a card byte.
    cell(0, 4, red, alpha);
    EXPECT_GT(red, 0.03) << e->name << ": the big joker is red";
    cell(1, 4, red, alpha);
    EXPECT_LT(red, 0.002) << e->name << ": the small joker is black";
    cell(2, 4, red, alpha);
    EXPECT_GT(alpha, 230) << e->name << ": the back is opaque";
    cell(3, 4, red, alpha);
    EXPECT_GT(alpha, 40) << e->name << ": the shade tints";
    EXPECT_LT(alpha, 200) << e->name << ": the shade is translucent";
    // Unused cells of row 4 stay empty.
    cell(12, 4, red, alpha);
    // Alpha has no negative values, so a mean of exactly 0 means that each pixel of the cell is
    // fully transparent.
    EXPECT_EQ(alpha, 0) << e->name;
  }
}

// Normal, pressed and disabled forms of a button look different: pressed darker, disabled grey.
TEST_F(ContentPack, ButtonStatesLookDifferent) {
  // Gives a picture's mean brightness and its mean colour spread, the largest channel minus the
  // smallest, which is 0 for pure grey. Pixels with alpha under 250 are left out, so soft edges
  // and the clear surroundings do not distort the means.
  auto stats = [&](const char* name, double& lum, double& sat) {
    Surface s(*root_ / name);
    ASSERT_NE(s.s, nullptr) << name;
    double l = 0, sa = 0;
    long n = 0;
    for (int y = 0; y < s.s->h; ++y)
      for (int x = 0; x < s.s->w; ++x) {
        const uint8_t* p = s.px(x, y);
        if (p[3] < 250) continue;
        int mx = std::max({p[0], p[1], p[2]}), mn = std::min({p[0], p[1], p[2]});
        // The weights add up to 1, so the brightness stays within 0 to 255.
        l += 0.3 * p[0] + 0.59 * p[1] + 0.11 * p[2];
        sa += mx - mn;
        ++n;
      }
    // Guards the divisions below: a picture without a nearly opaque pixel would leave n at 0.
    ASSERT_GT(n, 0) << name;
    lum = l / n;
    sat = sa / n;
  };
  double ln, sn, lp, sp, ld, sd;
  stats("gamescene/Img_bt_OutCard_Nor.png", ln, sn);
  stats("gamescene/Img_bt_OutCard_Sel.png", lp, sp);
  stats("gamescene/Img_bt_OutCard_Dis.png", ld, sd);
  // With a normal brightness of 120 the pressed form must stay below 105.
  EXPECT_LT(lp, ln - 15) << "pressed is darker";
  // Grey is judged by spread, not brightness: if the normal form has 60, the disabled one must
  // stay below 20.
  EXPECT_LT(sd, sn / 3) << "disabled is grey";
}

// Two runs of the generator write the same bytes.
TEST_F(ContentPack, GenerationIsRepeatable) {
  // This run writes to a folder of its own, and the shared content folder serves as the other run.
  // That folder must therefore come from the same manifest and the same speech arguments, or the
  // files will differ for reasons other than chance.
  fs::path tmp = fs::temp_directory_path() / ("ddz-content-test-" + std::to_string(::getpid()));
  fs::remove_all(tmp);
  std::string cmd = std::string("ASAN_OPTIONS=detect_leaks=0 \"") + DDZ_CONTENT_GENERATOR +
                    "\" \"" + DDZ_CONTENT_MANIFEST_PATH + "\" \"" + tmp.string() + "\"" +
                    SpeechArgs() + " >/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  size_t files = 0;
  for (const auto& it : fs::recursive_directory_iterator(tmp)) {
    if (!it.is_regular_file()) continue;
    ++files;
    fs::path rel = fs::relative(it.path(), tmp);
    ASSERT_TRUE(fs::exists(*root_ / rel)) << rel;
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing two whole binary files, as
    // EXPECT_EQ would try to do.
    EXPECT_TRUE(ReadAll(it.path()) == ReadAll(*root_ / rel)) << rel << " differs between runs";
  }
  // A run that wrote nothing would pass the loop with nothing compared; the lower bound on the
  // count rules that out.
  EXPECT_GT(files, 600u);
  fs::remove_all(tmp);
}

}  // namespace
