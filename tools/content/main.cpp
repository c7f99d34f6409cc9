// ddz-content MANIFEST OUTDIR [--speech ESPEAK-NG SOX]: writes every entry of the content
// manifest into OUTDIR. Pictures are PNG (RGBA) or JPEG by extension, sprite sheets an XML
// property list beside their texture, bitmap fonts the BMFont text format beside their page,
// sounds WAV data: voices spoken by the speech tools when given, otherwise tones.
// The output depends only on the manifest and this program, so runs are repeatable.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "tools/content/Art.h"
#include "tools/content/Canvas.h"
#include "tools/content/ContentManifest.h"
#include "tools/content/Sound.h"

namespace fs = std::filesystem;
using namespace content;

namespace {

// The size test comes first because the subtraction would wrap around for a text shorter than its
// tail. The match is case-sensitive: "a.jpg" ends with ".jpg", "a.JPG" does not.
bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Uses the error_code form, which does not throw for a file-system error: encode() calls this on
// worker threads, where an uncaught exception would end the program. A folder that exists already
// counts as success.
bool MakeParent(const fs::path& p) {
  std::error_code ec;
  fs::create_directories(p.parent_path(), ec);
  return !ec;
}

bool WriteText(const fs::path& p, const std::string& text) {
  if (!MakeParent(p)) return false;
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f << text;
  return static_cast<bool>(f);
}

std::string XmlEscape(const std::string& s) {
  std::string r;
  for (char c : s) {
    if (c == '&')
      r += "&amp;";
    else if (c == '<')
      r += "&lt;";
    else if (c == '>')
      r += "&gt;";
    else if (c == '"')
      r += "&quot;";
    else
      r += c;
  }
  return r;
}

// Picture encoding runs on worker threads: drawing is cheap, PNG compression is not.
class Writer {
 public:
  Writer() {
    // hardware_concurrency() may return 0 when the count is unknown; the clamp then gives one
    // worker, and at most eight on a large machine. The threads start in the constructor's body,
    // when the queue, mutex and condition variables that run() uses exist already.
    unsigned n = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    for (unsigned i = 0; i < n; ++i) threads_.emplace_back([this] { run(); });
  }
  // Generate leaves early on some errors, and destroying a std::thread that was not joined ends
  // the program, so the destructor joins too. After an explicit finish() the thread list is empty
  // and a second call has nothing to wait for.
  ~Writer() { finish(); }

  // Takes ownership of the surface.
  void save(SDL_Surface* s, fs::path path) {
    std::unique_lock<std::mutex> lock(mu_);
    // Drawing is held up while 64 pictures wait, which bounds the memory of uncompressed surfaces:
    // at 4 bytes a pixel, 64 pictures of 1024 by 1024 take 256 MiB.
    room_.wait(lock, [this] { return jobs_.size() < 64; });
    jobs_.push_back({s, std::move(path)});
    ready_.notify_one();
  }
  // Waits for every queued picture; false when any failed.
  bool finish() {
    {
      // Set under the mutex so that a worker which has just tested the condition, and is about to
      // sleep, cannot miss the wake-up.
      std::lock_guard<std::mutex> lock(mu_);
      done_ = true;
    }
    ready_.notify_all();
    for (auto& t : threads_) t.join();
    threads_.clear();
    return failures_ == 0;
  }

 private:
  struct Job {
    SDL_Surface* surface;
    fs::path path;
  };
  void run() {
    while (true) {
      Job job;
      {
        std::unique_lock<std::mutex> lock(mu_);
        ready_.wait(lock, [this] { return done_ || !jobs_.empty(); });
        // A worker leaves only when the queue is empty, even with done_ set, so finish() drains
        // whatever was queued before it.
        if (jobs_.empty()) return;
        job = jobs_.front();
        jobs_.pop_front();
        room_.notify_one();
      }
      // Encoding runs outside the lock, so the workers compress in parallel. The popped job now
      // belongs to this worker, which frees the surface whether or not the file was written.
      if (!encode(job)) ++failures_;
      SDL_FreeSurface(job.surface);
    }
  }
  static bool encode(const Job& job) {
    if (!MakeParent(job.path)) return false;
    const std::string p = job.path.string();
    int rc = 0;
    if (EndsWith(p, ".jpg")) {
      // JPEG has no alpha channel, so the pixels are converted to plain RGB first; a failed
      // conversion counts as a failed write.
      SDL_Surface* rgb = SDL_ConvertSurfaceFormat(job.surface, SDL_PIXELFORMAT_RGB24, 0);
      rc = rgb ? IMG_SaveJPG(rgb, p.c_str(), 90) : -1;
      if (rgb) SDL_FreeSurface(rgb);
    } else {
      rc = IMG_SavePNG(job.surface, p.c_str());
    }
    if (rc != 0)
      std::fprintf(stderr, "ddz-content: cannot write %s: %s\n", p.c_str(), IMG_GetError());
    return rc == 0;
  }

  std::vector<std::thread> threads_;
  std::deque<Job> jobs_;
  std::mutex mu_;
  std::condition_variable ready_, room_;
  bool done_ = false;
  std::atomic<int> failures_{0};
};

struct Placed {
  const Entry* frame;
  int x, y;
};

// Shelf packing in manifest order: frames fill rows left to right, 2 pixels apart.
void Pack(const std::vector<const Entry*>& frames, std::vector<Placed>& out, int& texW, int& texH) {
  int widest = 0;
  for (const Entry* f : frames) widest = std::max(widest, f->width);
  // The width is the length of one single row, capped at 1024 but never below the widest frame.
  // Two frames of 600 by 50 make a total of 1204, so the texture is 1024 wide; the second frame
  // would end at 1202 and moves to y = 52, and the height becomes 102.
  texW = std::max(widest + 2, std::min(1024, [&] {
                    int total = 0;
                    for (const Entry* f : frames) total += f->width + 2;
                    return total;
                  }()));
  int x = 0, y = 0, rowH = 0;
  for (const Entry* f : frames) {
    // Every frame fits an empty row, as texW is at least the widest frame, so one wrap is enough
    // and the first frame never wraps.
    if (x + f->width > texW) {
      x = 0;
      y += rowH + 2;
      rowH = 0;
    }
    out.push_back({f, x, y});
    x += f->width + 2;
    rowH = std::max(rowH, f->height);
  }
  texH = y + rowH;
}

bool WriteSheet(const Manifest& m, const Entry& sheet, const fs::path& outDir, Fonts& fonts,
                Writer& writer, std::string& error) {
  std::vector<const Entry*> frames = m.framesOf(sheet.name);
  if (frames.empty()) {
    error = "line " + std::to_string(sheet.line) + ": sheet " + sheet.name + " has no frames";
    return false;
  }
  std::vector<Placed> placed;
  int tw = 0, th = 0;
  Pack(frames, placed, tw, th);
  Canvas tex(tw, th);
  std::ostringstream xml;
  xml << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<plist version=\"1.0\"><dict>\n<key>frames</key><dict>\n";
  for (const Placed& p : placed) {
    // Each frame is drawn on a canvas of its own size and then copied, so its art cannot run over
    // a neighbour. The rectangle in the XML comes from the same Placed record as the copy, which
    // keeps the two in step.
    Canvas one(p.frame->width, p.frame->height);
    if (!DrawArt(*p.frame, one, fonts, error)) return false;
    tex.draw(one.surface(), p.x, p.y);
    xml << "<key>" << XmlEscape(p.frame->name) << "</key><dict>"
        << "<key>frame</key><string>{{" << p.x << "," << p.y << "},{" << p.frame->width << ","
        << p.frame->height << "}}</string>"
        << "<key>offset</key><string>{0,0}</string><key>rotated</key><false/>"
        << "<key>sourceSize</key><string>{" << p.frame->width << "," << p.frame->height
        << "}</string></dict>\n";
  }
  // The texture's path relative to the sheet's folder.
  fs::path texPath = SheetTexture(sheet);
  fs::path rel = texPath.lexically_relative(fs::path(sheet.name).parent_path());
  xml << "</dict>\n<key>metadata</key><dict><key>format</key><integer>2</integer>"
      << "<key>textureFileName</key><string>" << XmlEscape(rel.generic_string()) << "</string>"
      << "<key>size</key><string>{" << tw << "," << th << "}</string></dict>\n</dict></plist>\n";
  if (!WriteText(outDir / sheet.name, xml.str())) {
    error = "cannot write " + sheet.name;
    return false;
  }
  // Only queued here: a failed picture shows up later, in Writer::finish().
  writer.save(tex.release(), outDir / texPath);
  return true;
}

bool WriteFont(const Entry& e, const fs::path& outDir, Fonts& fonts, Writer& writer,
               std::string& error) {
  const std::string glyphs = e.get("glyphs", "0123456789");
  // show=A:天 draws the glyph of a character as another text: the prize fonts write "%dA"
  // and "%ldD" for a number of days.
  std::map<std::string, std::string> shown;
  for (const std::string& pair : SplitList(e.get("show"), ',')) {
    size_t colon = pair.find(':');
    if (colon != std::string::npos) shown[pair.substr(0, colon)] = pair.substr(colon + 1);
  }
  const int px = e.getInt("px", 24);
  const int outline = std::max(1, px / 12);
  RGBA colour = Hex(e.get("color"), RGBA{255, 255, 255, 255});
  RGBA outlineColour = Hex(e.get("outline"), RGBA{40, 20, 10, 255});
  TTF_Font* body = fonts.get(px);
  TTF_Font* edge = fonts.get(px, outline);
  if (!body || !edge) {
    error = "no font for " + e.name;
    return false;
  }
  // 1. Render every glyph: outline first, then the body with a lighter top half.
  struct Glyph {
    // The code point the descriptor lists, taken from the manifest's character even when "show"
    // draws another text for it. The two surfaces belong to this list until step 3 frees them.
    uint32_t id;
    SDL_Surface* edge;
    SDL_Surface* body;
    int x;
  };
  std::vector<Glyph> list;
  int x = 0, cellH = 0;
  SDL_Color white{255, 255, 255, 255};
  for (const std::string& ch : SplitChars(glyphs)) {
    uint32_t id = static_cast<unsigned char>(ch[0]);
    if (ch.size() > 1) {  // decode the UTF-8 sequence
      // The shift leaves the payload bits of the lead byte, and each following byte adds six. For
      // 天 (E5 A4 A9) the mask is 0x0F: 5, then 0x164, then 0x5929.
      id &= 0xFF >> (ch.size() + 1);
      for (size_t i = 1; i < ch.size(); ++i)
        id = (id << 6) | (static_cast<unsigned char>(ch[i]) & 0x3F);
    }
    const std::string& drawn = shown.count(ch) ? shown[ch] : ch;
    SDL_Surface* es = TTF_RenderUTF8_Blended(edge, drawn.c_str(), white);
    SDL_Surface* bs = TTF_RenderUTF8_Blended(body, drawn.c_str(), white);
    if (!es || !bs) {
      error = "cannot render glyph of " + e.name;
      return false;
    }
    list.push_back({id, es, bs, x});
    x += es->w + 2;
    cellH = std::max(cellH, es->h);
  }
  // 2. One page, glyphs in a row.
  Canvas page(std::max(1, x), std::max(1, cellH));
  for (const Glyph& g : list) {
    // The outline goes down first and the body on top of it, shifted by the outline's thickness to
    // sit in the middle. The body is tinted on a separate canvas so that the relief leaves the
    // outline's colour alone.
    page.draw(g.edge, g.x, 0, outlineColour);
    Canvas tinted(g.body->w, g.body->h);
    tinted.draw(g.body, 0, 0, colour);
    // Lighten the upper half for a little relief.
    for (int yy = 0; yy < g.body->h / 2; ++yy)
      for (int xx = 0; xx < g.body->w; ++xx) {
        // Rows are found through the pitch, as SDL may pad them. Each colour byte moves 35% of the
        // way to 255, so 200 becomes 219 and 255 stays; the fourth byte, alpha, is left alone.
        uint8_t* p =
            static_cast<uint8_t*>(tinted.surface()->pixels) + yy * tinted.surface()->pitch + xx * 4;
        for (int k = 0; k < 3; ++k) p[k] = static_cast<uint8_t>(p[k] + (255 - p[k]) * 0.35f);
      }
    page.draw(tinted.surface(), g.x + outline, outline);
  }
  // 3. The descriptor.
  std::ostringstream fnt;
  fnt << "info face=\"" << fs::path(fonts.path()).stem().string() << "\" size=" << px
      << " bold=0 italic=0 charset=\"\" unicode=1 stretchH=100 smooth=1 aa=1 padding=0,0,0,0 "
         "spacing=2,0\n"
      << "common lineHeight=" << cellH << " base=" << (TTF_FontAscent(body) + outline)
      << " scaleW=" << page.width() << " scaleH=" << page.height() << " pages=1 packed=0\n"
      << "page id=0 file=\"" << fs::path(FontPage(e)).filename().string() << "\"\n"
      << "chars count=" << list.size() << "\n";
  for (const Glyph& g : list) {
    int minx = 0, maxx = 0, miny = 0, maxy = 0, advance = 0;
    TTF_GlyphMetrics32(body, g.id, &minx, &maxx, &miny, &maxy, &advance);
    fnt << "char id=" << g.id << " x=" << g.x << " y=0 width=" << g.edge->w
        << " height=" << g.edge->h
        << " xoffset=0 yoffset=0 xadvance=" << std::max(advance + outline, 1)
        << " page=0 chnl=15\n";
    SDL_FreeSurface(g.edge);
    SDL_FreeSurface(g.body);
  }
  if (!WriteText(outDir / e.name, fnt.str())) {
    error = "cannot write " + e.name;
    return false;
  }
  writer.save(page.release(), outDir / FontPage(e));
  return true;
}

bool Generate(const Manifest& m, const fs::path& outDir, const SpeechTools& speech, int& spoken,
              std::string& error) {
  Fonts fonts;
  if (!fonts.open()) {
    error = "no system font with Chinese glyphs";
    return false;
  }
  // Local to this function: on an early return its destructor still writes the pictures queued so
  // far.
  Writer writer;
  bool ok = true;
  for (const Entry& e : m.entries) {
    // A failed sound ends the loop here instead of returning, and finish() still runs; if pictures
    // failed as well, their message replaces the sound's.
    if (!ok) break;
    switch (e.kind) {
      case Kind::Image: {
        Canvas c(e.width, e.height);
        if (!DrawArt(e, c, fonts, error)) return false;
        writer.save(c.release(), outDir / e.name);
        break;
      }
      case Kind::Cards: {
        Canvas c(13 * e.width, 5 * e.height);
        DrawCardSheet(c, fonts, e.width, e.height);
        writer.save(c.release(), outDir / e.name);
        break;
      }
      case Kind::Sheet:
        if (!WriteSheet(m, e, outDir, fonts, writer, error)) return false;
        break;
      case Kind::Frame:
        break;  // drawn with their sheet
      case Kind::Font:
        if (!WriteFont(e, outDir, fonts, writer, error)) return false;
        break;
      case Kind::Sound:
      case Kind::Music: {
        fs::path p = outDir / e.name;
        if (!MakeParent(p)) {
          error = "cannot write " + e.name;
          ok = false;
        } else if (speech.available() && e.props.count("say")) {
          if (!SpeakWav(speech, e.get("say"), p.string(), error)) ok = false;
          ++spoken;
        } else {
          auto samples = e.kind == Kind::Music ? SynthTune(e.get("tune", "hall"))
                                               : SynthEffect(e.get("tone", "click"), e.name);
          if (!WriteWav(p.string(), samples)) {
            error = "cannot write " + e.name;
            ok = false;
          }
        }
        break;
      }
    }
  }
  if (!writer.finish()) {
    error = "some pictures could not be written";
    return false;
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  SpeechTools speech;
  // Six arguments with the program's name: manifest, folder, the switch and the two tools. Status
  // 2 stands for a bad command line, 1 for a failed run.
  if (argc == 6 && std::string(argv[3]) == "--speech") {
    speech.espeak = argv[4];
    speech.sox = argv[5];
  } else if (argc != 3) {
    std::fprintf(stderr, "usage: ddz-content MANIFEST OUTDIR [--speech ESPEAK-NG SOX]\n");
    return 2;
  }
  auto start = std::chrono::steady_clock::now();
  Manifest m;
  std::string error;
  if (!LoadManifest(argv[1], m, error)) {
    std::fprintf(stderr, "ddz-content: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  // SDL_ttf has to be up before Generate opens its fonts; they are local to Generate and so are
  // gone again before TTF_Quit.
  if (TTF_Init() != 0) {
    std::fprintf(stderr, "ddz-content: TTF_Init: %s\n", TTF_GetError());
    return 1;
  }
  IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
  int spoken = 0;
  bool ok = Generate(m, argv[2], speech, spoken, error);
  IMG_Quit();
  TTF_Quit();
  if (!ok) {
    std::fprintf(stderr, "ddz-content: %s\n", error.c_str());
    return 1;
  }
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("ddz-content: %zu entries written to %s in %.2f s (%s)\n", m.entries.size(), argv[2],
              secs,
              speech.available() ? (std::to_string(spoken) + " voices spoken").c_str()
                                 : "voices are tones: no speech synthesizer");
  return 0;
}
