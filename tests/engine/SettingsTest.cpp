// The settings store on real files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/engine/Fixture.h"

using namespace engine;
using namespace enginetest;

namespace {
// Checks the settings store by what it leaves on disk. Each fixture test gets its own folder,
// named from the process id and the test name, with the settings file one level deeper in a folder
// that is not created beforehand. Tests either write raw text and open a store on it, or change
// values through one store and read them through a second one on the same path. Captured log lines
// are counted, so a problem has to be reported once and not once per entry.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() /
          ("ddz-settings-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears leftovers of an earlier run that ended before TearDown and happened to have the same
    // process id.
    std::filesystem::remove_all(dir);
    file = (dir / "sub" / "settings.txt").string();
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  // Puts exact bytes at the settings path, creating the folder first because a stream does not.
  // The temporary stream closes at the end of the statement, so the text is on disk before a store
  // opens it.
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
  // Every byte value, including NUL, newline, space and percent, which would break a line-based,
  // space-separated file if stored unescaped.
  for (int c = 0; c < 256; ++c) allBytes += static_cast<char>(c);
  const std::string gb = "\xC4\xE3\xBA\xC3 100%";  // GB18030 text with a space and a percent
  {
    // The scope ends this store before the second one opens the file. No flush is called, so
    // setting the values and leaving the scope must be enough to save them.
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
  // A stored false and an absent key both read as false; only hasKey tells them apart.
  EXPECT_TRUE(again.hasKey("isEffect"));
  EXPECT_EQ(again.getIntegerForKey("count"), -42);
  EXPECT_EQ(again.getStringForKey("account"), gb);
  EXPECT_EQ(again.getStringForKey("bytes"), allBytes);
  EXPECT_TRUE(again.hasKey("key with space"));
  EXPECT_EQ(again.getStringForKey("missing", "dflt"), "dflt");
  EXPECT_TRUE(logs.lines().empty());
}

TEST_F(SettingsTest, CorruptFileGivesDefaultsOneLogLineAndIsKeptAside) {
  // One fault per text: wrong header, a bool other than 0 or 1, an unknown type letter, a non-hex
  // escape, trailing characters after a number, an extra field, and an empty file. None holds a
  // usable entry, so only defaults can remain.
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
    // Removes the copy made by the previous text; otherwise the exists check below could pass
    // without this one being set aside.
    std::filesystem::remove(file + ".corrupt");
    writeRaw(text);
    LogCapture logs;
    UserDefault s(file);
    EXPECT_FALSE(s.getBoolForKey("isMusic"));
    EXPECT_EQ(logs.lines().size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(file + ".corrupt"));
    s.setBoolForKey("isMusic", true);  // a fresh file replaces it
    // Opened while s is still alive, so the value must reach the disk from the setter and not wait
    // for the destructor.
    EXPECT_TRUE(UserDefault(file).getBoolForKey("isMusic"));
  }
}

// Two of the five entries are bad, "b isMusic 2" and "broken". They share one log line that gives
// the count, and the dropped key is absent rather than false.
TEST_F(SettingsTest, BadLinesAreDroppedAndTheGoodEntriesKept) {
  const std::string text =
      "ddz-settings 1\ns account alice\nb isMusic 2\ni count 7\nbroken\nb isEffect 1\n";
  writeRaw(text);
  {
    LogCapture logs;
    UserDefault s(file);
    EXPECT_EQ(s.getStringForKey("account"), "alice");
    EXPECT_EQ(s.getIntegerForKey("count"), 7);
    EXPECT_TRUE(s.getBoolForKey("isEffect"));
    EXPECT_FALSE(s.hasKey("isMusic"));
    ASSERT_EQ(logs.lines().size(), 1u);
    EXPECT_NE(logs.lines()[0].find("2 bad lines"), std::string::npos) << logs.lines()[0];
    s.setBoolForKey("isMusic", true);
  }
  std::ifstream kept(file + ".corrupt", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), text)
      << "the file as it was is kept beside";
  // The write of isMusic replaced the whole file, so finding alice here shows that the recovered
  // entries were written along with the new one.
  UserDefault again(file);
  EXPECT_EQ(again.getStringForKey("account"), "alice");
  EXPECT_TRUE(again.getBoolForKey("isMusic"));
}

namespace {
// Stands in for the file read: returns an errno code and leaves the output text untouched.
int FailWithPermission(const std::string&, std::string&) { return EACCES; }
// A file that cannot be opened reads as an empty string, so a missing copy shows up as a failed
// comparison with the saved text.
std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
}  // namespace

// A file that cannot be read is never written over: it is moved aside, and when that is
// impossible too, nothing is written at its place. A root process reads any file whatever
// its permissions, so the permission case goes through the replaceable read.
TEST_F(SettingsTest, UnreadableFileIsSetAsideOrLeftAloneNeverOverwritten) {
  const std::string saved = "ddz-settings 1\ns account alice\nb isMusic 1\n";
  struct Case {
    const char* name;
    bool injectPermission;  // else the real read fails on what is at the path
    bool folderAtPath;      // a folder where the file should be
    bool asideBlocked;      // FILE.corrupt is a non-empty folder: the file cannot go there
  };
  const Case cases[] = {
      {"permission, set aside", true, false, false},
      {"permission, cannot be set aside", true, false, true},
      {"a folder at the path, set aside", false, true, false},
      {"a folder at the path, cannot be set aside", false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir);
    // Where the bytes that must survive are: the settings file itself, or a file inside the folder
    // that occupies its path.
    const std::filesystem::path kept =
        c.folderAtPath ? std::filesystem::path(file) / "inside" : std::filesystem::path(file);
    std::filesystem::create_directories(kept.parent_path());
    std::ofstream(kept, std::ios::binary) << saved;
    // The file x matters: a POSIX rename can replace an empty folder with another folder, so an
    // empty one would not block every case.
    if (c.asideBlocked) {
      std::filesystem::create_directories(file + ".corrupt");
      std::ofstream(file + ".corrupt/x") << "x";
    }
    if (c.injectPermission) UserDefault::setFileReaderForTests(FailWithPermission);
    LogCapture logs;
    UserDefault s(file);
    // The reader is static and shared by all stores. It is put back right after the load, so the
    // store opened at the end of the case and the later cases read real files.
    UserDefault::setFileReaderForTests(nullptr);
    EXPECT_EQ(s.getStringForKey("account"), "") << "defaults";
    EXPECT_EQ(logs.lines().size(), 1u);
    s.setStringForKey("account", "bob");
    EXPECT_EQ(s.getStringForKey("account"), "bob");
    if (c.asideBlocked) {
      EXPECT_FALSE(s.flush());
      EXPECT_EQ(ReadAll(kept), saved) << "left where it was, unchanged";
      // One line comes from the load and one from the refused write, although both the setter and
      // flush tried to write.
      EXPECT_EQ(logs.lines().size(), 2u) << "the refused write says so once";
    } else {
      // Moving a folder takes its contents along, so the saved text is then found one level below
      // the .corrupt name.
      const std::filesystem::path aside = c.folderAtPath
                                              ? std::filesystem::path(file + ".corrupt") / "inside"
                                              : std::filesystem::path(file + ".corrupt");
      EXPECT_EQ(ReadAll(aside), saved) << "kept beside";
      EXPECT_EQ(UserDefault(file).getStringForKey("account"), "bob") << "a fresh file";
    }
  }
}

TEST_F(SettingsTest, FileBehindANonFolderIsNotWritten) {
  // writeRaw is used here only to create the parents. The settings folder is then replaced by a
  // plain file of the same name, so the path below it can be neither read nor created.
  writeRaw("");
  std::filesystem::remove_all(std::filesystem::path(file).parent_path());
  std::ofstream(std::filesystem::path(file).parent_path()) << "not a folder";
  LogCapture logs;
  UserDefault s(file);
  EXPECT_EQ(logs.lines().size(), 1u);
  s.setStringForKey("account", "bob");
  EXPECT_FALSE(s.flush());
  EXPECT_EQ(ReadAll(std::filesystem::path(file).parent_path()), "not a folder");
}

TEST_F(SettingsTest, UnwritableFolderReportsFailureWithoutLosingMemoryValues) {
  writeRaw("");
  std::filesystem::remove(file);
  // Read and execute without write: looking up the file still works and finds nothing, but
  // creating one in the folder fails.
  std::filesystem::permissions(
      std::filesystem::path(file).parent_path(),
      std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  // Root ignores permission bits, so the write would succeed and the test would prove nothing.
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
    // A space separates the fields of a line, so an escaped text must not contain one.
    EXPECT_EQ(UserDefault::escape(raw).find(' '), std::string::npos);
  }
  std::string out;
  // A percent sign needs two hex digits after it, and a raw control character such as the tab is
  // refused because escaped text does not contain it.
  for (const char* bad : {"%", "%4", "%zz", "a\tb"})
    EXPECT_FALSE(UserDefault::unescape(bad, out)) << bad;
}
