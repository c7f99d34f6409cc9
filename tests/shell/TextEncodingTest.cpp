/*
 * Table-driven checks of the text helpers: converting a string between charsets in place, testing
 * a given number of bytes or a length, and walking UTF-8 text character by character. Conversion
 * and the walks must report failure with -1 and leave the caller's string or vector as it was, so
 * the failing rows matter as much as the good ones.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/TextEncoding.h"

namespace {

// "斗地主" in GB18030 and in UTF-8.
const std::string kDdzGb = "\xB6\xB7\xB5\xD8\xD6\xF7";
const std::string kDdzUtf8 = "\xE6\x96\x97\xE5\x9C\xB0\xE4\xB8\xBB";

TEST(ShellText, GbkToUtf8ConvertsAllOrNothing) {
  struct Case {
    const char* what;
    std::string in;
    const char* from;
    int32_t result;
    std::string out;
  };
  const Case cases[] = {
      {"three Chinese characters", kDdzGb, "gb18030", 0, kDdzUtf8},
      {"pure ASCII", "Hello, 123!", "gb18030", 0, "Hello, 123!"},
      {"mixed", "VM" + kDdzGb + "01", "gb18030", 0, "VM" + kDdzUtf8 + "01"},
      {"empty", "", "gb18030", 0, ""},
      {"four-byte GB18030 (U+10000)", "\x90\x30\x81\x30", "gb18030", 0, "\xF0\x90\x80\x80"},
      {"cut-off lead byte", kDdzGb.substr(0, 5), "gb18030", -1, kDdzGb.substr(0, 5)},
      {"invalid trail byte", "\xB6\x20", "gb18030", -1, "\xB6\x20"},
      {"unknown charset", kDdzGb, "no-such-charset", -1, kDdzGb},
  };
  // The conversion overwrites its argument, so each row works on a copy. Failing rows expect their
  // own input back: the first 5 of 6 bytes end in half a character, and the two whole characters
  // before it must not come out converted.
  for (const Case& c : cases) {
    std::string text = c.in;
    EXPECT_EQ(GBKToUTF8(text, c.from, "utf-8"), c.result) << c.what;
    EXPECT_EQ(text, c.out) << c.what;
  }
  std::string ddz = kDdzGb;
  ASSERT_EQ(GBKToUTF8(ddz, "gb18030", "utf-8"), 0);
  EXPECT_EQ(kDdzGb.size(), 6u);
  EXPECT_EQ(ddz.size(), 9u);
}

TEST(ShellText, GlobalStringChecksLookOnlyAtTheirBytes) {
  char abc_12[] = "abc_12";
  char abc_dash[] = "abc-12";
  char high[] = "ab\xB6\xB7";
  // The count bounds the check: with 3 the letter in "123a" is out of reach, with 4 it is seen.
  EXPECT_EQ(GlobalString::CheckStrIsNum("123a", 3), 1);
  EXPECT_EQ(GlobalString::CheckStrIsNum("123a", 4), 0);
  // 0xB3 is the digit '3' (0x33) with the top bit set, and must not pass for it.
  EXPECT_EQ(GlobalString::CheckStrIsNum("\xB3", 1), 0);
  EXPECT_EQ(GlobalString::CheckStr1(abc_12, 6), 1);
  EXPECT_EQ(GlobalString::CheckStr1(abc_dash, 6), 0);
  EXPECT_EQ(GlobalString::CheckStr1(abc_dash, 3), 1);
  EXPECT_EQ(GlobalString::CheckStr1(high, 4), 0);

  struct Len {
    std::string text;
    int result;
  };
  // Both limits are inclusive: 4 and 16 bytes pass, 3 and 17 fail.
  const Len lens[] = {
      {"abc", 0}, {"abcd", 1}, {std::string(16, 'x'), 1}, {std::string(17, 'x'), 0}};
  for (const Len& l : lens) {
    std::string copy = l.text;
    EXPECT_EQ(GlobalString::CheckStrlen(4, 16, copy.data()), l.result) << l.text.size() << " bytes";
  }
}

TEST(ShellText, Utf8WalksCountAndMeasureCharacters) {
  struct Case {
    const char* what;
    std::string text;
    int count;
    std::vector<int> lengths;
  };
  // The byte-order mark and "ab" are separate literals because a hex escape swallows all hex
  // digits that follow, and a and b are hex digits.
  const Case cases[] = {
      {"byte-order mark then ab",
       "\xEF\xBB\xBF"
       "ab",
       2,
       {1, 1}},
      {"only a byte-order mark", "\xEF\xBB\xBF", 0, {}},
      {"empty", "", 0, {}},
      {"Chinese and ASCII", "a" + kDdzUtf8, 4, {1, 3, 3, 3}},
      {"two and four bytes", "\xC3\xA9\xF0\x9F\x82\xA1", 2, {2, 4}},
      {"five and six bytes", "\xF8\x88\x80\x80\x80\xFC\x84\x80\x80\x80\x80", 2, {5, 6}},
      {"lone continuation byte", "\x80", -1, {}},
      {"cut short", "a\xE4\xB8", -1, {}},
      {"bad continuation", "\xE4\x41\xBB", -1, {}},
      {"FE is never a lead byte", "\xFE", -1, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(utf8CharCount(c.text), c.count) << c.what;
    // The 99 is a marker: success must replace it rather than append to it.
    std::vector<int> lengths = {99};
    EXPECT_EQ(utf8CharByte(c.text, lengths), c.count) << c.what;
    if (c.count < 0) {
      EXPECT_EQ(lengths, std::vector<int>{99}) << c.what << ": untouched on failure";
    } else {
      EXPECT_EQ(lengths, c.lengths) << c.what;
    }
  }
}

}  // namespace
