// Text helpers: GB18030 to UTF-8 conversion for display, the account and password checks of
// the registration screen, and UTF-8 character walks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Converts `text` in place from charset `from` to charset `to` (callers pass "gb18030" and
// "utf-8"). All or nothing: 0 and the converted text on success; -1 and `text` unchanged
// when the converter cannot be opened or the text holds an invalid or incomplete sequence.
int32_t GBKToUTF8(std::string& text, const char* from, const char* to);

// A GB18030 text (built-in or received) ready to show: its UTF-8 form, or nothing when it
// does not convert, so no unconverted bytes ever reach the screen.
std::string GbToDisplay(std::string_view gbText);

// Byte checks on the first `len` bytes of a text; bytes 0x80 and above are neither letters
// nor digits. Each returns 1 or 0 and never fails.
class GlobalString {
 public:
  static int CheckStrIsNum(const char* data, int len);  // every byte '0'..'9'
  static int CheckStr1(char* data, int len);            // ASCII letter, digit or '_'
  // 1 if strlen(text) lies in [lower, upper] (both included); a null text has length 0.
  static int CheckStrlen(int lower, int upper, char* text);
};

// Number of UTF-8 characters in `text` (a leading byte-order mark is skipped), -1 if the
// text is not well formed. Logs one line per character and the total.
int utf8CharCount(std::string text);

// Fills `lengths` with the byte length (1-6) of each character and returns the count; -1
// and `lengths` untouched when the text is not well formed.
int utf8CharByte(std::string text, std::vector<int>& lengths);
