/*
 * Resolves content names to files and turns those files into textures, sprite frames, animations
 * and bitmap fonts. A name is mapped to a path by FileUtils::fullPath, and pictures for sheets,
 * single frames and font pages go through TextureCache::addImage. Sheets and fonts are read as
 * text, parsed here and then registered under their file name, which later calls look up first. A
 * missing picture becomes a placeholder texture, while a bad sheet gives false and a bad font
 * nullptr, with a log line the first time. Frames created from a picture name alone reach the
 * texture cache through Director::get(), so they have a texture only while a Director exists.
 */
#include "engine/Content.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "engine/Director.h"
#include "engine/Log.h"

namespace engine {

// ---- Files ------------------------------------------------------------------------------

namespace {
// A function-local static is built on first use, so the root can be set or read even while other
// globals are still being initialized.
std::string& programRoot() {
  static std::string root;
  return root;
}
}  // namespace

void FileUtils::setContentRoot(const std::string& dir) { programRoot() = dir; }

// The environment variable is read on each call and wins over the root set by the program; an
// empty value counts as not set.
std::string FileUtils::contentRoot() {
  const char* env = std::getenv("DDZ_CONTENT_DIR");
  if (env && *env) return env;
  return programRoot();
}

// Absolute and empty names come back unchanged, and so does a relative name when no root is known,
// which leaves it relative to the working directory. With root "/data" the name "ui/a.png" becomes
// "/data/ui/a.png", and a root of "/data/" gives the same result.
std::string FileUtils::fullPath(const std::string& name) {
  if (name.empty() || name[0] == '/') return name;
  std::string root = contentRoot();
  if (root.empty()) return name;
  if (root.back() != '/') root += '/';
  return root + name;
}

bool FileUtils::exists(const std::string& name) {
  std::ifstream f(fullPath(name), std::ios::binary);
  return f.good();
}

// `out` is assigned only on success, so the caller's string is untouched when the file can't be
// opened. An empty file is a success with empty text.
bool FileUtils::readFile(const std::string& name, std::string& out) {
  std::ifstream f(fullPath(name), std::ios::binary);
  if (!f) return false;
  std::ostringstream ss;
  ss << f.rdbuf();
  if (f.bad()) return false;
  out = ss.str();
  return true;
}

// The slash is kept so that callers can append a file name directly: "ui/a.plist" gives "ui/", and
// "a.plist" gives an empty string.
std::string FileUtils::directoryOf(const std::string& name) {
  size_t slash = name.rfind('/');
  return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

// Finds the pixel size from the header alone, without decoding the picture. PNG is recognized by
// its 8-byte signature and JPEG by its first two bytes; other formats give false, as does a size
// that is not positive.
bool readImageSize(const std::string& path, int& width, int& height) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  unsigned char h[32] = {};
  f.read(reinterpret_cast<char*>(h), sizeof h);
  std::streamsize got = f.gcount();
  // Both formats store numbers with the high byte first: the bytes 00 00 03 C0 give 3 * 256 + 192
  // = 960.
  auto be32 = [](const unsigned char* p) {
    return (p[0] << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
  };
  static const unsigned char kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // A PNG starts with the 8-byte signature, then the 4-byte length and 4-byte type of its header
  // chunk, so the width lies at offset 16 and the height at 20. 24 bytes are enough to hold both.
  if (got >= 24 && std::memcmp(h, kPng, 8) == 0) {
    width = be32(h + 16);
    height = be32(h + 20);
    return width > 0 && height > 0;
  }
  if (got < 4 || h[0] != 0xFF || h[1] != 0xD8) return false;
  // JPEG: walk the segments up to a start-of-frame marker.
  f.clear();
  // Starts right after the two-byte start marker. The clear() before it is needed because a file
  // shorter than the 32-byte buffer has left the stream in a failed state, in which reads return
  // nothing.
  f.seekg(2);
  auto byte = [&f] { return f.get(); };
  // The bound ends the walk on a damaged file that keeps offering plausible segments.
  for (int guard = 0; guard < 4096; ++guard) {
    if (byte() != 0xFF) return false;
    int marker = byte();
    while (marker == 0xFF) marker = byte();
    // Segments may be preceded by extra 0xFF fill bytes, skipped above, so the end of the file can
    // turn up here instead of a marker.
    if (marker == EOF) return false;
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;  // no length
    int hi = byte();
    int lo = byte();
    // Testing the last byte is enough: once get() has met the end of the file, the following calls
    // return EOF too. The same holds for w2 below.
    if (lo == EOF) return false;
    int len = (hi << 8) | lo;
    if (len < 2) return false;
    // Frame headers use the markers C0 to CF except C4, C8 and CC, which lie in the same range but
    // carry no picture size.
    bool sof =
        marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (sof) {
      byte();  // sample precision
      int h1 = byte();
      int h2 = byte();
      int w1 = byte();
      int w2 = byte();
      if (w2 == EOF) return false;
      // The height is stored before the width. Bytes 02 80 give (2 << 8) | 128 = 640.
      height = (h1 << 8) | h2;
      width = (w1 << 8) | w2;
      return width > 0 && height > 0;
    }
    // The segment length includes its own two bytes, which are already read, so a length of 16
    // leaves 14 bytes to skip.
    f.seekg(len - 2, std::ios::cur);
  }
  return false;
}

// ---- Textures -----------------------------------------------------------------------------

namespace {
// A picture known by its size only (no render device).
class SizedTexture : public Texture {
 public:
  SizedTexture(int w, int h) : w_(w), h_(h) {}
  int pixelWidth() const override { return w_; }
  int pixelHeight() const override { return h_; }

 private:
  int w_, h_;
};
}  // namespace

namespace {
// The size and modification time of a file; false when it cannot be read.
bool fileStamp(const std::string& path, int64_t& stamp, uintmax_t& size) {
  std::error_code ec;
  size = std::filesystem::file_size(path, ec);
  if (ec) return false;
  const auto time = std::filesystem::last_write_time(path, ec);
  if (ec) return false;
  stamp = static_cast<int64_t>(time.time_since_epoch().count());
  return true;
}
}  // namespace

// Looks a picture up in two steps: by the name asked for, then by its normalized path in loaded_,
// so that "ui/a.png" and "ui/./a.png" share one texture. A hit by name returns without looking at
// the disk, so a changed file is noticed only after its name has left textures_.
TexturePtr TextureCache::addImage(const std::string& name) {
  auto it = textures_.find(name);
  if (it != textures_.end()) return it->second;
  std::string path = FileUtils::fullPath(name);
  const std::string file = std::filesystem::path(path).lexically_normal().string();
  int64_t stamp = 0;
  uintmax_t size = 0;
  const bool stamped = fileStamp(path, stamp, size);
  if (auto l = loaded_.find(file); stamped && l != loaded_.end()) {
    // loaded_ holds weak references and does not keep a picture alive. A texture dropped from
    // textures_ but still used elsewhere is found again here, provided the file has the same time
    // and size; otherwise it is loaded anew.
    TexturePtr alive = l->second.texture.lock();
    if (alive && l->second.stamp == stamp && l->second.size == size) {
      textures_[name] = alive;
      return alive;
    }
  }
  TexturePtr tex;
  if (device_) {
    tex = device_->loadTexture(path);
  } else {
    // Without a device only the size is needed, so that layout gives the same numbers as with a
    // drawn picture.
    int w = 0, h = 0;
    if (readImageSize(path, w, h)) tex = std::make_shared<SizedTexture>(w, h);
  }
  if (!tex) {
    log("content: missing picture \"%s\" (%s); drawing a placeholder", name.c_str(), path.c_str());
    // The placeholder is stored under the name below, so a missing picture is logged and tried
    // once until that name is removed. It is not entered in loaded_, which describes real files
    // only.
    tex = placeholder(64, 64);
  } else if (stamped) {
    // Forget pictures nobody holds any more, now and then.
    if (loaded_.size() > 2 * textures_.size() + 64) {
      // The sweep runs only when loaded_ has outgrown the named textures: with 10 names it starts
      // above 84 entries. That spares most loads the walk over the whole map.
      for (auto l = loaded_.begin(); l != loaded_.end();)
        l = l->second.texture.expired() ? loaded_.erase(l) : std::next(l);
    }
    loaded_[file] = Loaded{tex, stamp, size};
  }
  textures_[name] = tex;
  return tex;
}

TexturePtr TextureCache::textureForKey(const std::string& name) const {
  auto it = textures_.find(name);
  return it == textures_.end() ? nullptr : it->second;
}

bool TextureCache::isPlaceholder(const TexturePtr& t) const {
  return t && placeholderSet_.count(t.get()) != 0;
}

// Keeps one placeholder per size, with sides raised to at least 1. placeholders_ owns the
// textures, which keeps the raw pointers in placeholderSet_ valid for isPlaceholder. The result is
// nullptr when the device can't make one.
TexturePtr TextureCache::placeholder(int width, int height) {
  width = width < 1 ? 1 : width;
  height = height < 1 ? 1 : height;
  auto key = std::make_pair(width, height);
  auto it = placeholders_.find(key);
  if (it != placeholders_.end()) return it->second;
  TexturePtr t = device_ ? device_->placeholderTexture(width, height)
                         : std::make_shared<SizedTexture>(width, height);
  if (!t) return nullptr;
  placeholders_[key] = t;
  placeholderSet_.insert(t.get());
  return t;
}

// Drops every name the picture is cached under. Sprites or frames that hold the texture keep it,
// since only the cache's own references go.
void TextureCache::removeTexture(const TexturePtr& t) {
  for (auto it = textures_.begin(); it != textures_.end();)
    it = it->second == t ? textures_.erase(it) : std::next(it);
}

void TextureCache::removeTextureForKey(const std::string& name) { textures_.erase(name); }

void TextureCache::removeAllTextures() { textures_.clear(); }

void TextureCache::removeUnusedTextures() {
  // One picture may be cached under several names of its file.
  std::unordered_map<const Texture*, long> names;
  for (const auto& entry : textures_) ++names[entry.second.get()];
  for (auto it = textures_.begin(); it != textures_.end();) {
    bool sharedPlaceholder = isPlaceholder(it->second);  // also held by placeholders_
    // Takes away the references held by the cache itself, leaving one for the entry at hand. A
    // picture under two names with no other holder has use_count 2, so users is 2 - 1 = 1 and the
    // entry goes; the second entry then sees 1 - 1 = 0 and goes as well. With one outside holder
    // the first result is 2 and both stay.
    long users = it->second.use_count() - (sharedPlaceholder ? 1 : names[it->second.get()] - 1);
    it = users <= 1 ? textures_.erase(it) : std::next(it);
  }
}

// ---- Property lists -----------------------------------------------------------------------

namespace {

// One node of a property list. `type` tells which members count: text for strings and numbers,
// which stay unconverted, keys with values for a dictionary, array for an array.
struct PValue {
  enum class Type { Dict, Array, String, Integer, Real, True, False } type = Type::String;
  std::string text;
  std::vector<std::string> keys;  // a dictionary: keys[i] names values[i]
  std::vector<PValue> values;
  std::vector<PValue> array;
  // Returns the first match when a key is repeated, and nullptr when it is absent. On a value that
  // is not a dictionary keys is empty, so the answer is nullptr and callers may ask without
  // checking the type. The pointer lives as long as this value.
  const PValue* get(const std::string& key) const {
    for (size_t i = 0; i < keys.size(); ++i)
      if (keys[i] == key) return &values[i];
    return nullptr;
  }
};

// A recursive-descent parser for the tags that value() lists. pos_ moves only past text that was
// found, so it never exceeds the length of s_, which the compare calls rely on: they throw for a
// start beyond the end. The first error message is kept in err_, and fail() adds the line.
class PlistParser {
 public:
  explicit PlistParser(const std::string& s) : s_(s) {}
  bool parse(PValue& root, std::string& error) {
    // The opening tag is matched without its closing bracket because it may carry attributes;
    // skipTo passes over them.
    if (!skipProlog() || !expect("<plist") || !skipTo('>'))
      return fail(error, "no <plist> element");
    if (!value(root)) return fail(error, err_);
    skipSpace();
    if (!expect("</plist>")) return fail(error, "expected </plist>");
    return true;
  }

 private:
  // Derives the line number from pos_ by counting the newlines before it, so the parser must still
  // stand at the fault when this is called.
  bool fail(std::string& error, const std::string& what) {
    int line = 1;
    for (size_t i = 0; i < pos_ && i < s_.size(); ++i) line += s_[i] == '\n';
    error =
        "line " + std::to_string(line) + ": " + (what.empty() ? "malformed property list" : what);
    return false;
  }
  void skipSpace() {
    for (;;) {
      while (pos_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[pos_]))) ++pos_;
      if (s_.compare(pos_, 4, "<!--") == 0) {
        size_t e = s_.find("-->", pos_);
        // An unterminated comment swallows the rest of the text; the next expect() then fails and
        // reports the error.
        pos_ = e == std::string::npos ? s_.size() : e + 3;
        continue;
      }
      return;
    }
  }
  // Passes over the XML declaration and the document type, in any number and order, with spaces
  // and comments between them.
  bool skipProlog() {
    for (;;) {
      skipSpace();
      if (s_.compare(pos_, 2, "<?") == 0 || s_.compare(pos_, 2, "<!") == 0) {
        if (!skipTo('>')) return false;
        continue;
      }
      return true;
    }
  }
  bool skipTo(char c) {
    size_t e = s_.find(c, pos_);
    if (e == std::string::npos) return false;
    pos_ = e + 1;
    return true;
  }
  // Consumes the literal only on a full match and otherwise leaves pos_ alone, which lets value()
  // try one tag after another.
  bool expect(const char* lit) {
    size_t n = std::strlen(lit);
    if (s_.compare(pos_, n, lit) != 0) return false;
    pos_ += n;
    return true;
  }
  bool textUntil(const char* closing, std::string& out) {
    size_t e = s_.find(closing, pos_);
    if (e == std::string::npos) return false;
    out = unescape(s_.substr(pos_, e - pos_));
    pos_ = e + std::strlen(closing);
    return true;
  }
  // Works in one pass and does not look at its own output again, so "&amp;lt;" becomes "&lt;" and
  // not "<". An ampersand that starts none of the five entities is copied as it is.
  static std::string unescape(const std::string& in) {
    std::string out;
    for (size_t i = 0; i < in.size(); ++i) {
      if (in[i] != '&') {
        out += in[i];
        continue;
      }
      static const std::pair<const char*, char> kEnt[] = {
          {"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}, {"&apos;", '\''}};
      bool done = false;
      for (auto& e : kEnt) {
        size_t n = std::strlen(e.first);
        if (in.compare(i, n, e.first) == 0) {
          out += e.second;
          // The loop's ++i steps over the last character of the entity, hence the minus one.
          i += n - 1;
          done = true;
          break;
        }
      }
      if (!done) out += '&';
    }
    return out;
  }
  // Parses one value and, through itself, all that is nested in it. The position is left just
  // after the closing tag; on false, err_ says why.
  bool value(PValue& v) {
    skipSpace();
    if (expect("<dict/>")) {
      v.type = PValue::Type::Dict;
      return true;
    }
    if (expect("<array/>")) {
      v.type = PValue::Type::Array;
      return true;
    }
    if (expect("<string/>")) {
      v.type = PValue::Type::String;
      return true;
    }
    if (expect("<true/>")) {
      v.type = PValue::Type::True;
      return true;
    }
    if (expect("<false/>")) {
      v.type = PValue::Type::False;
      return true;
    }
    if (expect("<string>")) {
      v.type = PValue::Type::String;
      return textUntil("</string>", v.text) || err("unterminated <string>");
    }
    if (expect("<integer>")) {
      v.type = PValue::Type::Integer;
      return textUntil("</integer>", v.text) || err("unterminated <integer>");
    }
    if (expect("<real>")) {
      v.type = PValue::Type::Real;
      return textUntil("</real>", v.text) || err("unterminated <real>");
    }
    if (expect("<dict>")) {
      v.type = PValue::Type::Dict;
      for (;;) {
        skipSpace();
        if (expect("</dict>")) return true;
        std::string key;
        if (!expect("<key>") || !textUntil("</key>", key)) return err("expected <key> or </dict>");
        PValue child;
        // The nested call has already recorded its error, and a message set here would not replace
        // it.
        if (!value(child)) return false;
        v.keys.push_back(std::move(key));
        v.values.push_back(std::move(child));
      }
    }
    if (expect("<array>")) {
      v.type = PValue::Type::Array;
      for (;;) {
        skipSpace();
        if (expect("</array>")) return true;
        PValue child;
        if (!value(child)) return false;
        v.array.push_back(std::move(child));
      }
    }
    return err("expected a value");
  }
  bool err(const char* what) {
    if (err_.empty()) err_ = what;
    return false;
  }

  // A reference, not a copy: the text must outlive the parser.
  const std::string& s_;
  size_t pos_ = 0;
  std::string err_;
};

// Reads the numbers of "{{x,y},{w,h}}" or "{w,h}".
std::vector<float> numbersOf(const std::string& s) {
  // Braces, commas and spaces serve only as separators, so "{{2,4},{32,48}}" gives 2, 4, 32, 48.
  // Nesting is not checked; callers test the count of numbers instead.
  std::vector<float> out;
  const char* p = s.c_str();
  while (*p) {
    if (std::isdigit(static_cast<unsigned char>(*p)) || *p == '-' || *p == '.') {
      char* end = nullptr;
      float f = std::strtof(p, &end);
      // A lone '-' or '.' is no number, and strtof then leaves end at p. Stepping on by one keeps
      // the loop from standing still.
      if (end == p) {
        ++p;
        continue;
      }
      out.push_back(f);
      p = end;
    } else {
      ++p;
    }
  }
  return out;
}

}  // namespace

// ---- Sprite frames ------------------------------------------------------------------------

RefPtr<SpriteFrame> SpriteFrame::create(const std::string& textureName, const Rect& rect) {
  Director* d = Director::get();
  TexturePtr tex;
  bool placeholder = false;
  if (d) {
    tex = d->textureCache().addImage(textureName);
    placeholder = d->textureCache().isPlaceholder(tex);
  } else {
    log("content: no Director; picture \"%s\" not loaded", textureName.c_str());
  }
  Rect r = rect;
  // An empty rectangle stands for the whole picture. Without a texture the size is 64 by 64, the
  // same as the placeholder used for missing pictures.
  if (r.size.width <= 0 || r.size.height <= 0) {
    r = Rect(0, 0, tex ? tex->pixelWidth() : 64, tex ? tex->pixelHeight() : 64);
  }
  RefPtr<SpriteFrame> f = create(tex, textureName, r);
  f->placeholder_ = placeholder || !tex;
  return f;
}

RefPtr<SpriteFrame> SpriteFrame::create(TexturePtr texture, const std::string& textureName,
                                        const Rect& rect, Size originalSize, Vec2 offset) {
  RefPtr<SpriteFrame> f = new SpriteFrame();
  f->texture_ = std::move(texture);
  f->textureName_ = textureName;
  f->rect_ = rect;
  // Both sides must be positive for the original size to count; otherwise the frame is taken as
  // untrimmed, with the size of its rectangle.
  f->originalSize_ = (originalSize.width > 0 && originalSize.height > 0) ? originalSize : rect.size;
  f->offset_ = offset;
  Director* d = Director::get();
  f->placeholder_ = !f->texture_ || (d && d->textureCache().isPlaceholder(f->texture_));
  return f;
}

// A sheet already registered is not read again. A failed one is tried again on each call, but
// badSheets_ limits the log to one line per sheet.
bool SpriteFrameCache::addSpriteFramesWithFile(const std::string& plist) {
  if (sheets_.count(plist)) return true;
  std::string text, error;
  if (!FileUtils::readFile(plist, text)) {
    if (badSheets_.insert(plist).second)
      log("content: missing sprite sheet \"%s\" (%s)", plist.c_str(),
          FileUtils::fullPath(plist).c_str());
    return false;
  }
  if (!addSpriteFramesWithText(text, FileUtils::directoryOf(plist), plist, error)) {
    if (badSheets_.insert(plist).second)
      log("content: invalid sprite sheet \"%s\": %s", plist.c_str(), error.c_str());
    return false;
  }
  return true;
}

// Nothing is registered unless every frame has a valid rectangle. sheetName is expected to start
// with textureDir, since the fallback picture name is cut from it.
bool SpriteFrameCache::addSpriteFramesWithText(const std::string& text,
                                               const std::string& textureDir,
                                               const std::string& sheetName, std::string& error) {
  // Step 1. Parse the whole list before adding anything.
  PValue root;
  PlistParser parser(text);
  if (!parser.parse(root, error)) return false;
  const PValue* frames = root.get("frames");
  if (root.type != PValue::Type::Dict || !frames || frames->type != PValue::Type::Dict) {
    error = "no frames dictionary";
    return false;
  }
  std::string picture;
  if (const PValue* meta = root.get("metadata")) {
    if (const PValue* t = meta->get("textureFileName")) picture = t->text;
  }
  if (picture.empty()) {
    // With no picture named in the metadata, the sheet's own name is used: "ui/cards.plist" in
    // "ui/" leaves "cards.plist", which gives "cards.png".
    std::string base = sheetName.substr(textureDir.size());
    size_t dot = base.rfind('.');
    picture = (dot == std::string::npos ? base : base.substr(0, dot)) + ".png";
  }
  struct Parsed {
    std::string name;
    Rect rect;
    Size source;
    Vec2 offset;
  };
  std::vector<Parsed> parsed;
  for (size_t fi = 0; fi < frames->keys.size(); ++fi) {
    const std::string& name = frames->keys[fi];
    const PValue& f = frames->values[fi];
    const PValue* rect = f.get("frame");
    // The same facts go by different keys in different sheet layouts, so here and below a second
    // key is tried when the first is absent.
    if (!rect) rect = f.get("textureRect");
    std::vector<float> r = rect ? numbersOf(rect->text) : std::vector<float>{};
    if (r.size() != 4 || r[2] <= 0 || r[3] <= 0) {
      error = "frame \"" + name + "\" has no valid rectangle";
      return false;
    }
    // The source size starts as the rectangle's size and the offset as the default Vec2. A
    // malformed size or offset further down is ignored and leaves these values, while a bad
    // rectangle rejects the sheet.
    Parsed p{name, Rect(r[0], r[1], r[2], r[3]), Size(r[2], r[3]), {}};
    const PValue* src = f.get("sourceSize");
    if (!src) src = f.get("spriteSourceSize");
    if (src) {
      std::vector<float> s = numbersOf(src->text);
      if (s.size() == 2 && s[0] > 0 && s[1] > 0) p.source = Size(s[0], s[1]);
    }
    if (const PValue* off = f.get("offset")) {
      std::vector<float> o = numbersOf(off->text);
      if (o.size() == 2) p.offset = Vec2(o[0], o[1]);
    }
    const PValue* rot = f.get("rotated");
    if (!rot) rot = f.get("textureRotated");
    if (rot && rot->type == PValue::Type::True)
      log("content: sheet \"%s\": rotated frame \"%s\" is drawn unrotated", sheetName.c_str(),
          name.c_str());
    parsed.push_back(std::move(p));
  }
  // Step 2. Load the picture (a placeholder when missing) and register the frames.
  std::string textureName = textureDir + picture;
  TexturePtr tex = textures_.addImage(textureName);
  // This creates the entry even for a sheet without frames, and with it the sheet counts as
  // loaded.
  auto& names = sheets_[sheetName];
  for (const Parsed& p : parsed) {
    RefPtr<SpriteFrame> f = SpriteFrame::create(tex, textureName, p.rect, p.source, p.offset);
    f->setName(p.name);
    // Frame names are shared by all sheets, so a later frame with the same name takes the place of
    // the earlier one.
    frames_[p.name] = f;
    names.push_back(p.name);
  }
  return true;
}

void SpriteFrameCache::addSpriteFrame(SpriteFrame* frame, const std::string& name) {
  if (!frame) return;
  frame->setName(name);
  frames_[name] = frame;
}

// The cache keeps ownership of the frame; a caller that holds on to it past a removal needs its
// own RefPtr.
SpriteFrame* SpriteFrameCache::spriteFrameByName(const std::string& name) const {
  auto it = frames_.find(name);
  return it == frames_.end() ? nullptr : it->second.get();
}

// Tries a registered frame first, then a picture already cached under the name, then a file. A
// name that matches none gets a placeholder frame that is not stored, so a sheet or file added
// later is found by the next call.
RefPtr<SpriteFrame> SpriteFrameCache::frameOrPicture(const std::string& name) {
  if (SpriteFrame* f = spriteFrameByName(name)) return f;
  if (!textures_.textureForKey(name) && !FileUtils::exists(name)) {
    if (missingFrames_.insert(name).second)
      log("content: missing sprite frame or picture \"%s\"; drawing a placeholder", name.c_str());
    RefPtr<SpriteFrame> f =
        SpriteFrame::create(textures_.placeholder(64, 64), name, Rect(0, 0, 64, 64));
    return f;
  }
  return SpriteFrame::create(name);
}

void SpriteFrameCache::removeSpriteFramesFromFile(const std::string& plist) {
  auto it = sheets_.find(plist);
  if (it == sheets_.end()) return;
  for (const std::string& n : it->second) frames_.erase(n);
  sheets_.erase(it);
}

// The sheet stays listed as loaded, so adding its file again returns early and does not bring the
// frame back.
void SpriteFrameCache::removeSpriteFrameByName(const std::string& name) { frames_.erase(name); }

void SpriteFrameCache::removeSpriteFrames() {
  frames_.clear();
  // The sheet list must go together with the frames, or addSpriteFramesWithFile would take the
  // sheets for loaded and add nothing.
  sheets_.clear();
}

// ---- Animations ---------------------------------------------------------------------------

RefPtr<Animation> Animation::create() { return new Animation(); }

RefPtr<Animation> Animation::create(const std::vector<RefPtr<SpriteFrame>>& frames, float delay,
                                    unsigned loops) {
  RefPtr<Animation> a = new Animation();
  // Copies the list but shares the frames themselves.
  a->frames_ = frames;
  a->delay_ = delay;
  a->loops_ = loops;
  return a;
}

void Animation::addSpriteFrame(SpriteFrame* frame) {
  if (frame) frames_.push_back(frame);
}

void Animation::addSpriteFrameWithFileName(const std::string& picture) {
  frames_.push_back(SpriteFrame::create(picture));
}

void Animation::addSpriteFrameWithFile(const std::string& picture, const Rect& rect) {
  frames_.push_back(SpriteFrame::create(picture, rect));
}

void Animation::addSpriteFrameWithName(const std::string& frameName) {
  Director* d = Director::get();
  // Without a Director there is no frame cache to ask, so the animation stays as it was.
  if (!d) return;
  frames_.push_back(d->spriteFrameCache().frameOrPicture(frameName));
}

Animation* AnimationCache::animationByName(const std::string& name) const {
  auto it = map_.find(name);
  return it == map_.end() ? nullptr : it->second.get();
}

// ---- Bitmap fonts -------------------------------------------------------------------------

namespace {
// "char id=65 x=2 ... file=\"a b.png\"" -> tag and key/value pairs.
bool splitFntLine(const std::string& line, std::string& tag,
                  std::map<std::string, std::string>& kv) {
  // A blank line gives an empty tag and succeeds, and the caller passes over it. A repeated key
  // keeps its last value.
  size_t i = 0, n = line.size();
  auto skip = [&] {
    while (i < n && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
  };
  skip();
  size_t s = i;
  while (i < n && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
  tag = line.substr(s, i - s);
  for (;;) {
    skip();
    if (i >= n) return true;
    s = i;
    while (i < n && line[i] != '=' && line[i] != ' ') ++i;
    // A word after the tag without '=' makes the whole line malformed.
    if (i >= n || line[i] != '=') return false;
    std::string key = line.substr(s, i - s);
    ++i;
    std::string val;
    if (i < n && line[i] == '"') {
      // Quotes let a value contain spaces, as file names may. There are no escapes: the next quote
      // ends the value.
      size_t e = line.find('"', i + 1);
      if (e == std::string::npos) return false;
      val = line.substr(i + 1, e - i - 1);
      i = e + 1;
    } else {
      s = i;
      while (i < n && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
      val = line.substr(s, i - s);
    }
    kv[key] = val;
  }
}

// An absent optional key succeeds and leaves `out` at the caller's default. A key that is present
// must be a number to its last character, optional or not, so "12" passes while "12px" and an
// empty value fail.
bool toInt(const std::map<std::string, std::string>& kv, const char* key, int& out, bool required) {
  auto it = kv.find(key);
  if (it == kv.end()) return !required;
  char* end = nullptr;
  long v = std::strtol(it->second.c_str(), &end, 10);
  if (end == it->second.c_str() || *end) return false;
  out = static_cast<int>(v);
  return true;
}
}  // namespace

// Fills the font line by line, so after a failure it is partly filled and should be dropped, as
// FontCache::font does. Lines with other tags are ignored but must still be well formed.
bool BMFont::parse(const std::string& text, std::string& error) {
  std::istringstream in(text);
  std::string line, tag;
  int lineNo = 0;
  bool common = false;
  while (std::getline(in, line)) {
    ++lineNo;
    std::map<std::string, std::string> kv;
    auto bad = [&](const char* what) {
      error = "line " + std::to_string(lineNo) + ": " + what;
      return false;
    };
    if (!splitFntLine(line, tag, kv)) return bad("malformed key=value list");
    if (tag == "common") {
      if (!toInt(kv, "lineHeight", lineHeight, true) || !toInt(kv, "base", base, false))
        return bad("common needs lineHeight");
      common = true;
    } else if (tag == "page") {
      int id = 0;
      if (!toInt(kv, "id", id, true) || id < 0 || id > 255 || !kv.count("file"))
        return bad("page needs id and file");
      // Page lines may come in any order; the vector grows to the highest id, and a gap stays an
      // empty name, which the check at the end looks for.
      if (pages.size() <= static_cast<size_t>(id)) pages.resize(id + 1);
      pages[id] = kv["file"];
    } else if (tag == "char") {
      int id = 0;
      BMGlyph g;
      if (!toInt(kv, "id", id, true) || id < 0 || !toInt(kv, "x", g.x, true) ||
          !toInt(kv, "y", g.y, true) || !toInt(kv, "width", g.width, true) ||
          !toInt(kv, "height", g.height, true) || !toInt(kv, "xoffset", g.xoffset, false) ||
          !toInt(kv, "yoffset", g.yoffset, false) || !toInt(kv, "xadvance", g.xadvance, true) ||
          !toInt(kv, "page", g.page, false) || g.width < 0 || g.height < 0 || g.page < 0)
        return bad("char needs id, x, y, width, height and xadvance");
      glyphs[static_cast<uint32_t>(id)] = g;
    } else if (tag == "kerning") {
      int a = 0, b = 0, amount = 0;
      if (!toInt(kv, "first", a, true) || !toInt(kv, "second", b, true) ||
          !toInt(kv, "amount", amount, true))
        return bad("kerning needs first, second and amount");
      kerning[{static_cast<uint32_t>(a), static_cast<uint32_t>(b)}] = amount;
    }
  }
  if (!common) {
    error = "no common line";
    return false;
  }
  if (pages.empty()) {
    error = "no page line";
    return false;
  }
  // Glyph pages are checked only after the last line, because a char line may come before the page
  // it names.
  for (auto& [id, g] : glyphs) {
    if (static_cast<size_t>(g.page) >= pages.size() || pages[g.page].empty()) {
      error = "char " + std::to_string(id) + " names a missing page";
      return false;
    }
  }
  return true;
}

// A font that failed is stored as nullptr, so its file is read and logged only once. The font sits
// behind a unique_ptr, so the returned pointer stays valid as more fonts are added.
const BMFont* FontCache::font(const std::string& fntName) {
  auto it = fonts_.find(fntName);
  if (it != fonts_.end()) return it->second.get();
  std::string text, error;
  std::unique_ptr<BMFont> f(new BMFont());
  if (!FileUtils::readFile(fntName, text)) {
    log("content: missing bitmap font \"%s\" (%s); drawing a placeholder", fntName.c_str(),
        FileUtils::fullPath(fntName).c_str());
    f.reset();
  } else if (!f->parse(text, error)) {
    log("content: invalid bitmap font \"%s\": %s; drawing a placeholder", fntName.c_str(),
        error.c_str());
    f.reset();
  } else {
    // Page names are relative to the font file. The textures are added in page order, so a glyph's
    // page number indexes pageTextures as well as pages.
    std::string dir = FileUtils::directoryOf(fntName);
    for (const std::string& page : f->pages)
      f->pageTextures.push_back(textures_.addImage(dir + page));
  }
  // Taken before the move, which leaves f empty.
  const BMFont* out = f.get();
  fonts_[fntName] = std::move(f);
  return out;
}

}  // namespace engine
