// The settings store on real files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/engine/Fixture.h"

using namespace engine;
using namespace enginetest;

namespace {
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() /
          ("ddz-settings-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    file = (dir / "sub" / "settings.txt").string();
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  void writeRaw(const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    std::ofstream(file, std::ios::binary) << text;
  }
  std::filesystem::path dir;
  std::string file;
};
}  // namespace

TEST_F(SettingsTest, ValuesSurviveARestartAndUnwrittenKeysReadAsDefaults) {
  std::string allBytes;
  for (int c = 0; c < 256; ++c) allBytes += static_cast<char>(c);
  const std::string gb = "\xC4\xE3\xBA\xC3 100%";  // GB18030 text with a space and a percent
  {
    UserDefault s(file);
    EXPECT_FALSE(s.getBoolForKey("isExisted"));
    EXPECT_EQ(s.getIntegerForKey("never"), 0);
    EXPECT_EQ(s.getStringForKey("account"), "");
    s.setBoolForKey("isMusic", true);
    s.setBoolForKey("isEffect", false);
    s.setIntegerForKey("count", -42);
    s.setStringForKey("account", gb);
    s.setStringForKey("bytes", allBytes);
    s.setStringForKey("key with space", "");
  }
  EXPECT_FALSE(std::filesystem::exists(file + ".tmp")) << "the temporary file was renamed";
  LogCapture logs;
  UserDefault again(file);
  EXPECT_TRUE(again.getBoolForKey("isMusic"));
  EXPECT_FALSE(again.getBoolForKey("isEffect"));
  EXPECT_TRUE(again.hasKey("isEffect"));
  EXPECT_EQ(again.getIntegerForKey("count"), -42);
  EXPECT_EQ(again.getStringForKey("account"), gb);
  EXPECT_EQ(again.getStringForKey("bytes"), allBytes);
  EXPECT_TRUE(again.hasKey("key with space"));
  EXPECT_EQ(again.getStringForKey("missing", "dflt"), "dflt");
  EXPECT_TRUE(logs.lines().empty());
}

TEST_F(SettingsTest, CorruptFileGivesDefaultsOneLogLineAndIsKeptAside) {
  const char* bad[] = {
      "not a settings file\nb isMusic 1\n",
      "ddz-settings 1\nb isMusic 2\n",
      "ddz-settings 1\nx isMusic 1\n",
      "ddz-settings 1\ns account %G1\n",
      "ddz-settings 1\ni count 12abc\n",
      "ddz-settings 1\nb isMusic 1 extra\n",
      "",
  };
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    std::filesystem::remove(file + ".corrupt");
    writeRaw(text);
    LogCapture logs;
    UserDefault s(file);
    EXPECT_FALSE(s.getBoolForKey("isMusic"));
    EXPECT_EQ(logs.lines().size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(file + ".corrupt"));
    s.setBoolForKey("isMusic", true);  // a fresh file replaces it
    EXPECT_TRUE(UserDefault(file).getBoolForKey("isMusic"));
  }
}

TEST_F(SettingsTest, UnwritableFolderReportsFailureWithoutLosingMemoryValues) {
  writeRaw("");
  std::filesystem::remove(file);
  std::filesystem::permissions(
      std::filesystem::path(file).parent_path(),
      std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  if (::access(std::filesystem::path(file).parent_path().c_str(), W_OK) == 0)
    GTEST_SKIP() << "running as root";
  LogCapture logs;
  UserDefault s(file);
  s.setStringForKey("account", "a");
  EXPECT_EQ(s.getStringForKey("account"), "a");
  EXPECT_FALSE(s.flush());
  EXPECT_GE(logs.lines().size(), 1u);
  std::filesystem::permissions(std::filesystem::path(file).parent_path(),
                               std::filesystem::perms::owner_all);
}

TEST(SettingsEscape, RoundTripsAndRejectsBadEscapes) {
  for (const std::string& raw :
       {std::string(""), std::string("plain"), std::string("a b%c\n\x7f\x80\xff", 9)}) {
    std::string back;
    EXPECT_TRUE(UserDefault::unescape(UserDefault::escape(raw), back));
    EXPECT_EQ(back, raw);
    EXPECT_EQ(UserDefault::escape(raw).find(' '), std::string::npos);
  }
  std::string out;
  for (const char* bad : {"%", "%4", "%zz", "a\tb"})
    EXPECT_FALSE(UserDefault::unescape(bad, out)) << bad;
}
