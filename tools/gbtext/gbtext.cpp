// ddz-gbtext: turns the UTF-8 table of built-in texts into a C++ header of GB18030 byte
// strings.
//
//   ddz-gbtext TABLE OUTPUT
//
// TABLE holds one "NAME<TAB>text" per line ('#' comments and blank lines are skipped; the
// text may use \n, \t and \\). OUTPUT becomes
//   namespace txt { inline constexpr char NAME[] = "\xB6\xB7..."; }
// Any bad line (a malformed name, a duplicate, an unknown escape, a text that iconv cannot
// convert) prints "TABLE:LINE: reason" and exits with status 1 without touching OUTPUT.
#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Entry {
  std::string name;
  std::string gb;  // GB18030 bytes
};

bool IsIdentifier(const std::string& s) {
  if (s.empty()) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    bool alpha = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    bool digit = c >= '0' && c <= '9';
    if (!(alpha || (digit && i > 0))) return false;
  }
  return true;
}

// Resolves the table's escapes. False on an unknown or trailing backslash.
bool Unescape(const std::string& in, std::string& out) {
  out.clear();
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '\\') {
      out += in[i];
      continue;
    }
    if (++i == in.size()) return false;
    switch (in[i]) {
      case 'n':
        out += '\n';
        break;
      case 't':
        out += '\t';
        break;
      case '\\':
        out += '\\';
        break;
      default:
        return false;
    }
  }
  return true;
}

// UTF-8 to GB18030 with iconv; false when any byte sequence cannot be converted.
bool ToGb18030(iconv_t cd, const std::string& utf8, std::string& gb) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);  // reset the converter's state
  std::vector<char> out(utf8.size() * 4 + 8);
  char* inPtr = const_cast<char*>(utf8.data());
  size_t inLeft = utf8.size();
  char* outPtr = out.data();
  size_t outLeft = out.size();
  if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1)) return false;
  if (iconv(cd, nullptr, nullptr, &outPtr, &outLeft) == static_cast<size_t>(-1)) return false;
  gb.assign(out.data(), outPtr);
  return gb.find('\0') == std::string::npos;
}

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A C++ string literal for arbitrary bytes: printable ASCII stays readable, everything else
// becomes \xNN; a hex digit right after an escape starts a new literal piece.
std::string Literal(const std::string& bytes) {
  std::string s = "\"";
  bool afterHex = false;
  for (char ch : bytes) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\' && c != '?') {
      if (afterHex && IsHexDigit(ch)) s += "\" \"";
      s += ch;
      afterHex = false;
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      s += buf;
      afterHex = true;
    }
  }
  s += '"';
  return s;
}

int Fail(const char* table, int line, const char* reason) {
  std::fprintf(stderr, "%s:%d: %s\n", table, line, reason);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: ddz-gbtext TABLE OUTPUT\n");
    return 2;
  }
  const char* table = argv[1];
  const char* output = argv[2];

  // 1. Read the table.
  std::ifstream in(table, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "%s: cannot open: %s\n", table, std::strerror(errno));
    return 1;
  }
  iconv_t cd = iconv_open("GB18030", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    std::fprintf(stderr, "ddz-gbtext: iconv has no UTF-8 to GB18030 converter\n");
    return 1;
  }

  // 2. Parse and convert every line.
  std::vector<Entry> entries;
  std::set<std::string> names;
  std::string line;
  int lineNo = 0;
  int status = 0;
  while (status == 0 && std::getline(in, line)) {
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    size_t tab = line.find('\t');
    if (tab == std::string::npos) {
      status = Fail(table, lineNo, "expected NAME<TAB>text");
      break;
    }
    std::string name = line.substr(0, tab);
    size_t textStart = line.find_first_not_of('\t', tab);
    std::string raw = textStart == std::string::npos ? std::string() : line.substr(textStart);
    std::string text;
    Entry e;
    if (!IsIdentifier(name)) {
      status = Fail(table, lineNo, "the name is not an identifier");
    } else if (!names.insert(name).second) {
      status = Fail(table, lineNo, "duplicate name");
    } else if (!Unescape(raw, text)) {
      status = Fail(table, lineNo, "unknown escape (use \\n, \\t or \\\\)");
    } else if (!ToGb18030(cd, text, e.gb)) {
      status = Fail(table, lineNo, "the text cannot be converted from UTF-8 to GB18030");
    } else {
      e.name = name;
      entries.push_back(std::move(e));
    }
  }
  iconv_close(cd);
  if (status != 0) return status;

  // 3. Write the header through a temporary file, then rename it into place.
  std::ostringstream out;
  out << "// Generated by ddz-gbtext from " << table << "; do not edit.\n"
      << "// Built-in texts as GB18030 byte strings; convert with GBKToUTF8 before display.\n"
      << "#pragma once\n\nnamespace txt {\n";
  for (const Entry& e : entries)
    out << "inline constexpr char " << e.name << "[] = " << Literal(e.gb) << ";\n";
  out << "}  // namespace txt\n";
  std::string tmp = std::string(output) + ".tmp";
  {
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    f << out.str();
    if (!f.flush()) {
      std::fprintf(stderr, "%s: cannot write\n", tmp.c_str());
      return 1;
    }
  }
  if (std::rename(tmp.c_str(), output) != 0) {
    std::fprintf(stderr, "%s: cannot rename into place: %s\n", output, std::strerror(errno));
    return 1;
  }
  return 0;
}
