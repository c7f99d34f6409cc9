/*
 * Checks the text constants on both sides of their generation: the bytes compiled into the
 * program, and the header that the generator tool writes from a table. The tool runs as a separate
 * process through the shell, so the tests judge it by its exit status, its error output and the
 * file it leaves behind. One temporary directory serves every generator run in a test, and each
 * run overwrites the table of the run before.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "shell/TextEncoding.h"
#include "texts/BuiltinTexts.h"

namespace {

TEST(ShellBuiltinTexts, AreStoredAsGb18030) {
  std::string exitLog = txt::LOG_EXIT_GAME;
  // The size is taken before the conversion, which rewrites the string in place. In UTF-8 the same
  // text would have 11 + 4 * 3 = 23 bytes.
  EXPECT_EQ(exitLog.size(), 11u + 8u);  // eleven dashes, four two-byte characters
  ASSERT_EQ(GBKToUTF8(exitLog, "gb18030", "utf-8"), 0);
  EXPECT_EQ(exitLog, "-----------退出游戏");
}

// Runs the generator on a table; returns its exit status and fills its diagnostics.
int RunGenerator(const std::string& dir, const std::string& table, std::string& diag) {
  const std::string in = dir + "/texts.txt", out = dir + "/Out.h", err = dir + "/err.txt";
  // The unnamed stream is destroyed at the end of this statement, which closes the file, so the
  // whole table is on disk before the tool starts.
  std::ofstream(in, std::ios::binary | std::ios::trunc) << table;
  const std::string cmd =
      std::string("'") + DDZ_GBTEXT_TOOL + "' '" + in + "' '" + out + "' 2>'" + err + "'";
  // system() returns a wait status, not the exit code, hence the decoding below. A shell that did
  // not exit normally gives -1, which matches no expected status.
  const int status = std::system(cmd.c_str());
  std::ifstream e(err);
  std::stringstream ss;
  ss << e.rdbuf();
  diag = ss.str();
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ShellBuiltinTexts, GeneratorNamesTheLineItCannotTake) {
  // mkdtemp writes the chosen name over the X characters, so this must be a writable array and not
  // a pointer to a literal.
  char tmpl[] = "/tmp/ddz-gbtext-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  struct Case {
    const char* what;
    std::string table;
    int status;
    const char* diag;
  };
  const Case cases[] = {
      {"good table", "# c\n\nA\t斗地主\nB\t\t\tline\\nnext \"a\" \\\\ 1\nEMPTY\t\n", 0, ""},
      {"not UTF-8", "# c\nA\tok\nB\tbad \xFF byte\n", 1,
       "texts.txt:3: the text cannot be converted"},
      {"no tab", "A ok\n", 1, "texts.txt:1: expected NAME<TAB>text"},
      {"bad name", "\n1A\tok\n", 1, "texts.txt:2: the name is not an identifier"},
      {"duplicate", "A\tx\nA\ty\n", 1, "texts.txt:2: duplicate name"},
      {"unknown escape", "A\t\\q\n", 1, "texts.txt:1: unknown escape"},
  };
  for (const Case& c : cases) {
    std::string diag;
    EXPECT_EQ(RunGenerator(dir, c.table, diag), c.status) << c.what << ": " << diag;
    EXPECT_NE(diag.find(c.diag), std::string::npos) << c.what << ": " << diag;
  }
  // The good table's header holds the GB18030 bytes, readable ASCII and escapes.
  std::string diag;
  // The failing tables were run with the same output path, so the good one is generated again
  // before the header is read.
  ASSERT_EQ(RunGenerator(dir, cases[0].table, diag), 0);
  std::ifstream h(dir + "/Out.h");
  std::stringstream ss;
  ss << h.rdbuf();
  const std::string header = ss.str();
  EXPECT_NE(header.find("inline constexpr char A[] = \"\\xB6\\xB7\\xB5\\xD8\\xD6\\xF7\";"),
            std::string::npos)
      << header;
  // A hex escape in C++ takes in every hex digit after it, so \x22 followed by "a" would be read
  // as \x22a. The literal is closed and reopened there; \x0A before "n" needs no such split.
  EXPECT_NE(header.find("inline constexpr char B[] = \"line\\x0Anext \\x22\" \"a\\x22 \\x5C 1\";"),
            std::string::npos)
      << header;
  EXPECT_NE(header.find("inline constexpr char EMPTY[] = \"\";"), std::string::npos) << header;
  std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
