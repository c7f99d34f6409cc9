#include "shell/TextEncoding.h"

#include <iconv.h>

#include <cstring>

#include "shell/AppLog.h"

int32_t GBKToUTF8(std::string& text, const char* from, const char* to) {
  // 1. Open the converter.
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return -1;

  // 2. An all-zero output buffer of four times the input, plus room for the terminator.
  const size_t n = text.size();
  std::vector<char> out(4 * n + 1, '\0');

  // 3. Convert every input byte in one call; any invalid or incomplete sequence fails the
  //    whole conversion and leaves the text as it was. (A count of irreversible
  //    conversions is not a failure.)
  char* inPtr = text.data();
  size_t inLeft = n;
  char* outPtr = out.data();
  size_t outLeft = 4 * n;
  if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1) ||
      iconv(cd, nullptr, nullptr, &outPtr, &outLeft) == static_cast<size_t>(-1)) {
    iconv_close(cd);
    return -1;
  }

  // 4. The text becomes the output read as a zero-terminated string.
  text.assign(out.data());
  iconv_close(cd);
  return 0;
}

int GlobalString::CheckStrIsNum(const char* data, int len) {
  if (data == nullptr) return 0;
  for (int i = 0; i < len; ++i)
    if (data[i] < '0' || data[i] > '9') return 0;
  return 1;
}

int GlobalString::CheckStr1(char* data, int len) {
  if (data == nullptr) return 0;
  for (int i = 0; i < len; ++i) {
    char c = data[i];
    bool ok =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return 0;
  }
  return 1;
}

int GlobalString::CheckStrlen(int lower, int upper, char* text) {
  const long long len = text == nullptr ? 0 : static_cast<long long>(std::strlen(text));
  return (len >= lower && len <= upper) ? 1 : 0;
}

namespace {

// Length of the UTF-8 character starting at text[pos], 0 when it is malformed or cut short.
int CharLength(const std::string& text, size_t pos) {
  const unsigned char c = static_cast<unsigned char>(text[pos]);
  int len;
  if (c < 0x80) return 1;
  if (c >= 0xC0 && c <= 0xDF)
    len = 2;
  else if (c >= 0xE0 && c <= 0xEF)
    len = 3;
  else if (c >= 0xF0 && c <= 0xF7)
    len = 4;
  else if (c >= 0xF8 && c <= 0xFB)
    len = 5;
  else if (c >= 0xFC && c <= 0xFD)
    len = 6;
  else
    return 0;
  if (text.size() - pos < static_cast<size_t>(len)) return 0;
  for (int k = 1; k < len; ++k) {
    const unsigned char cc = static_cast<unsigned char>(text[pos + k]);
    if (cc < 0x80 || cc > 0xBF) return 0;
  }
  return len;
}

void SkipByteOrderMark(std::string& text) {
  if (text.size() > 2 && static_cast<unsigned char>(text[0]) == 0xEF &&
      static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF)
    text.erase(0, 3);
}

}  // namespace

int utf8CharCount(std::string text) {
  SkipByteOrderMark(text);
  int count = 0;
  for (size_t pos = 0; pos < text.size();) {
    const int len = CharLength(text, pos);
    if (len == 0) return -1;
    AppLog("%dbyte char", len);
    pos += static_cast<size_t>(len);
    ++count;
  }
  AppLog("total: %d", count);
  return count;
}

int utf8CharByte(std::string text, std::vector<int>& lengths) {
  const int count = utf8CharCount(text);
  if (count < 0) return -1;
  SkipByteOrderMark(text);
  std::vector<int> found;
  for (size_t pos = 0; pos < text.size();) {
    const int len = CharLength(text, pos);
    if (len == 0) return -1;
    found.push_back(len);
    pos += static_cast<size_t>(len);
  }
  if (found.size() != static_cast<size_t>(count)) return -1;
  lengths = std::move(found);
  return count;
}

std::string GbToDisplay(std::string_view gbText) {
  std::string text(gbText);
  if (GBKToUTF8(text, "gb18030", "utf-8") != 0) return {};
  return text;
}
