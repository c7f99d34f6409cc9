// Line breaking of wrapped labels: words stay whole, punctuation stays with its word, and
// only a word wider than a line is cut. Measured as the label estimates without a device:
// a Chinese character is one font size wide, a Latin one 0.6 of it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Label.h"

namespace {

using Lines = std::vector<std::string>;

// A 25-point font: 12 Chinese characters to a 300-point line.
float measure25(const std::string& s) {
  float w = 0;
  for (uint32_t cp : engine::decodeUtf8(s)) w += cp < 0x2E80 ? 15 : 25;
  return w;
}

TEST(LabelWrap, BreaksBetweenWordsAndKeepsPunctuationWithItsWord) {
  struct Case {
    const char* text;
    float width;
    Lines lines;
  };
  const Case cases[] = {
      // A character break would end the lines on "无法运" and "是否现".
      {"当前游戏版本较低，无法运行游戏。请更新至最新版本后，再运行游戏",
       300,
       {"当前游戏版本较低，无法", "运行游戏。请更新至最新", "版本后，再运行游戏"}},
      {"有新版本需要更新，是否现在进行更新", 300, {"有新版本需要更新，是否", "现在进行更新"}},
      // A closing mark never starts a line: it goes down with the word before it.
      {"您确定要退出吗?", 175, {"您确定要退出", "吗?"}},
      {"一二三四五六七八九十一二，三", 300, {"一二三四五六七八九十一", "二，三"}},
      // An opening mark goes down with the word after it.
      {"一二三四五六七八九十一（二）", 300, {"一二三四五六七八九十一", "（二）"}},
      // Latin words stay whole; the space at the break is dropped.
      {"WIFI没有打开", 150, {"WIFI没有", "打开"}},
      {"please open WIFI", 170, {"please open", "WIFI"}},
      // '\n' always breaks; a word wider than a line is cut at characters.
      {"确定\n退出", 300, {"确定", "退出"}},
      {"abcdefghijkl", 100, {"abcdef", "ghijkl"}},
      // Without a width: only '\n' breaks.
      {"当前游戏版本较低，无法运行游戏。请更新至最新版本后",
       0,
       {"当前游戏版本较低，无法运行游戏。请更新至最新版本后"}},
      {"", 300, {""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Lines lines = engine::wrapLines(c.text, c.width, measure25);
    EXPECT_EQ(lines, c.lines);
    if (c.width > 0) {
      for (const std::string& l : lines) EXPECT_LE(measure25(l), c.width) << l;
    }
  }
}

}  // namespace
