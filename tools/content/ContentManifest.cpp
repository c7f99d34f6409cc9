/*
 * Turns manifest text into a flat list of entries and answers lookups on that list. Loading reads
 * the whole file into a string and passes it to the parser, which cuts each line into tokens,
 * builds a prototype entry from them, then expands a series into one copy per number. Sets that
 * live for one parse catch repeated output paths and repeated frames, and let a frame name only a
 * sheet from an earlier line. The lookups scan the finished list and hand out pointers into it, so
 * the manifest must outlive them and its entries must stay unchanged meanwhile.
 */
#include "tools/content/ContentManifest.h"

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

namespace content {

namespace {

bool ParseKind(const std::string& s, Kind& k) {
  static const std::map<std::string, Kind> kKinds = {{"image", Kind::Image}, {"cards", Kind::Cards},
                                                     {"sheet", Kind::Sheet}, {"frame", Kind::Frame},
                                                     {"font", Kind::Font},   {"sound", Kind::Sound},
                                                     {"music", Kind::Music}};
  auto it = kKinds.find(s);
  if (it == kKinds.end()) return false;
  k = it->second;
  return true;
}

// A whole non-negative decimal number.
bool ParseNumber(const std::string& s, int& v) {
  // The limit of six digits keeps the value at or below 999999, so atoi cannot overflow. Signs and
  // blanks fail the digit test below.
  if (s.empty() || s.size() > 6) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  v = std::atoi(s.c_str());
  return true;
}

bool ParseSize(const std::string& s, int& w, int& h) {
  // Splits at the first 'x', so "64x32x2" fails because "32x2" is not a number. Zero is refused
  // too, which lets a width of 0 mean that no size was given. On failure w and h may already have
  // been written.
  size_t x = s.find('x');
  if (x == std::string::npos) return false;
  return ParseNumber(s.substr(0, x), w) && ParseNumber(s.substr(x + 1), h) && w > 0 && h > 0 &&
         w <= 4096 && h <= 4096;
}

// "A-B" (A <= B) or "A,B,C".
bool ParseRange(const std::string& s, std::vector<int>& out) {
  out.clear();
  // A dash anywhere selects the interval form, so "1-3,7" is refused: "3,7" is not a number.
  size_t dash = s.find('-');
  if (dash != std::string::npos) {
    int a = 0, b = 0;
    if (!ParseNumber(s.substr(0, dash), a) || !ParseNumber(s.substr(dash + 1), b) || a > b ||
        b - a > 1000)
      return false;
    for (int i = a; i <= b; ++i) out.push_back(i);
    return true;
  }
  std::stringstream ss(s);
  std::string part;
  // An empty item in the middle, as in "1,,2", fails in ParseNumber, but a trailing comma passes
  // because getline yields no last empty part. Empty text yields no numbers and so returns false.
  while (std::getline(ss, part, ',')) {
    int v = 0;
    if (!ParseNumber(part, v)) return false;
    out.push_back(v);
  }
  return !out.empty();
}

// Blank-separated fields; a part in double quotes may hold blanks (the quotes are removed),
// as in "Loading/Loading (%d).png" or text="a b".
bool Tokenize(const std::string& line, std::vector<std::string>& out) {
  out.clear();
  // '\r' counts as blank so that lines ending in CRLF leave no stray character in the last token.
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  size_t i = 0;
  while (i < line.size()) {
    if (blank(line[i])) {
      ++i;
      continue;
    }
    std::string t;
    while (i < line.size() && !blank(line[i])) {
      // A quote can open in the middle of a token: text="a b" becomes the single token text=a b. A
      // lone "" still gives an empty token.
      if (line[i] == '"') {
        size_t end = line.find('"', i + 1);
        if (end == std::string::npos) return false;
        t += line.substr(i + 1, end - i - 1);
        i = end + 1;
      } else {
        t += line[i++];
      }
    }
    out.push_back(t);
  }
  return true;
}

std::string Substitute(const std::string& s, int n) {
  std::string r;
  for (size_t i = 0; i < s.size(); ++i) {
    // Near the end of the string compare sees fewer than two characters and simply does not match.
    // The inserted digits are not scanned again.
    if (s.compare(i, 2, "%d") == 0) {
      r += std::to_string(n);
      ++i;
    } else {
      r += s[i];
    }
  }
  return r;
}

}  // namespace

std::vector<std::string> SplitList(const std::string& s, char separator) {
  std::vector<std::string> items;
  size_t start = 0;
  while (true) {
    size_t bar = s.find(separator, start);
    items.push_back(s.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) return items;
    start = bar + 1;
  }
}

std::string Entry::get(const std::string& key, const std::string& def) const {
  auto it = props.find(key);
  return it == props.end() ? def : it->second;
}

int Entry::getInt(const std::string& key, int def) const {
  auto it = props.find(key);
  if (it == props.end()) return def;
  // The default covers only an absent key; a value that does not start with a number gives 0.
  return std::atoi(it->second.c_str());
}

std::vector<const Entry*> Manifest::ofKind(Kind k) const {
  std::vector<const Entry*> r;
  for (const Entry& e : entries)
    if (e.kind == k) r.push_back(&e);
  return r;
}

std::vector<const Entry*> Manifest::framesOf(const std::string& sheet) const {
  std::vector<const Entry*> r;
  for (const Entry& e : entries)
    if (e.kind == Kind::Frame && e.sheet == sheet) r.push_back(&e);
  return r;
}

// Frames are skipped because their names are unique only within a sheet.
const Entry* Manifest::find(const std::string& name) const {
  for (const Entry& e : entries)
    if (e.kind != Kind::Frame && e.name == name) return &e;
  return nullptr;
}

const char* KindName(Kind k) {
  switch (k) {
    case Kind::Image:
      return "image";
    case Kind::Cards:
      return "cards";
    case Kind::Sheet:
      return "sheet";
    case Kind::Frame:
      return "frame";
    case Kind::Font:
      return "font";
    case Kind::Sound:
      return "sound";
    case Kind::Music:
      return "music";
  }
  return "?";
}

std::string SheetTexture(const Entry& sheet) {
  // An empty texture= counts as absent. Without one, "ui/a.plist" gives "ui/a.png".
  std::string t = sheet.get("texture");
  if (!t.empty()) return t;
  std::string n = sheet.name;
  size_t dot = n.rfind('.');
  return (dot == std::string::npos ? n : n.substr(0, dot)) + ".png";
}

std::string FontPage(const Entry& font) {
  std::string n = font.name;
  size_t dot = n.rfind('.');
  return (dot == std::string::npos ? n : n.substr(0, dot)) + ".png";
}

// Entries accepted before a malformed line stay in out when this returns false.
bool ParseManifest(const std::string& text, Manifest& out, std::string& error) {
  out.entries.clear();
  std::set<std::string> files;   // every output path, to refuse duplicates
  std::set<std::string> sheets;  // sheets declared so far
  std::set<std::string> frames;  // "sheet|frame"
  std::istringstream in(text);
  std::string raw;
  int lineNo = 0;
  auto fail = [&](const std::string& why) {
    error = "line " + std::to_string(lineNo) + ": " + why;
    return false;
  };
  while (std::getline(in, raw)) {
    ++lineNo;
    // The cut comes before tokenizing, so a '#' inside quotes also starts a comment.
    size_t hash = raw.find('#');
    if (hash != std::string::npos) raw.resize(hash);
    std::vector<std::string> tok;
    if (!Tokenize(raw, tok)) return fail("unterminated quote");
    if (tok.empty()) continue;

    // 1. Kind, sheet (frames) and name.
    Entry proto;
    proto.line = lineNo;
    if (!ParseKind(tok[0], proto.kind)) return fail("unknown kind '" + tok[0] + "'");
    size_t at = 1;
    if (proto.kind == Kind::Frame) {
      if (tok.size() < 3) return fail("a frame needs a sheet and a name");
      proto.sheet = tok[1];
      if (!sheets.count(proto.sheet))
        return fail("frame of an unknown sheet '" + proto.sheet + "'");
      at = 2;
    }
    // A token with '=' here means the name was left out, as in "image size=64x64".
    if (tok.size() <= at || tok[at].find('=') != std::string::npos) return fail("missing name");
    std::string name = tok[at++];

    // 2. key=value pairs.
    for (; at < tok.size(); ++at) {
      size_t eq = tok[at].find('=');
      if (eq == std::string::npos || eq == 0)
        return fail("expected key=value, got '" + tok[at] + "'");
      // Only the first '=' separates, so a value may contain more of them. A repeated key keeps
      // its last value.
      proto.props[tok[at].substr(0, eq)] = tok[at].substr(eq + 1);
    }

    // 3. Series.
    std::vector<int> numbers;
    bool series = name.find("%d") != std::string::npos;
    if (series) {
      if (!ParseRange(proto.get("range"), numbers))
        return fail("series '" + name + "' needs range=A-B");
    } else {
      if (proto.props.count("range")) return fail("range= on a name without %d");
      // The single -1 makes the loop below run once for a plain name and becomes its index.
      numbers.push_back(-1);
    }

    // A series' spoken text lists one item per number, '|' between them.
    std::vector<std::string> sayings;
    if (series && proto.props.count("say")) {
      sayings = SplitList(proto.get("say"));
      if (sayings.size() != numbers.size())
        return fail("say= lists " + std::to_string(sayings.size()) + " items for " +
                    std::to_string(numbers.size()) + " numbers");
    }

    for (size_t k = 0; k < numbers.size(); ++k) {
      const int n = numbers[k];
      // Each number starts from a fresh copy, so the "%d" patterns in proto survive for the next
      // one.
      Entry e = proto;
      e.index = n;
      e.name = series ? Substitute(name, n) : name;
      if (series)
        for (auto& kv : e.props) kv.second = Substitute(kv.second, n);
      // Replaces the full '|' list, copied from proto, with this number's own item.
      if (!sayings.empty()) e.props["say"] = sayings[k];
      if (e.props.count("size") && !ParseSize(e.get("size"), e.width, e.height))
        return fail("bad size '" + e.get("size") + "'");
      if ((e.kind == Kind::Image || e.kind == Kind::Frame || e.kind == Kind::Cards) && e.width == 0)
        return fail("'" + e.name + "' needs size=WxH");
      if (e.kind == Kind::Frame) {
        // The second member of insert's result is false when the key was already there.
        if (!frames.insert(e.sheet + "|" + e.name).second)
          return fail("frame '" + e.name + "' twice");
      } else {
        if (!files.insert(e.name).second) return fail("'" + e.name + "' twice");
        if (e.kind == Kind::Sheet) {
          sheets.insert(e.name);
          // The texture shares the set with entry names, so it can clash with an image as well as
          // with another sheet.
          if (!files.insert(SheetTexture(e)).second)
            return fail("texture of '" + e.name + "' twice");
        }
        if (e.kind == Kind::Font && !files.insert(FontPage(e)).second)
          return fail("page of '" + e.name + "' twice");
      }
      out.entries.push_back(std::move(e));
    }
  }
  return true;
}

bool LoadManifest(const std::string& path, Manifest& out, std::string& error) {
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    error = "cannot read " + path;
    return false;
  }
  std::stringstream ss;
  // For an empty file this sets the stream's fail bit, but str() still returns "", which parses to
  // zero entries and succeeds.
  ss << f.rdbuf();
  return ParseManifest(ss.str(), out, error);
}

}  // namespace content
