// Replays the saved inputs of the table fuzz targets through their entry functions, so
// every build checks them (a failing property aborts the test).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "TableFuzz.h"

namespace {

using Entry = int (*)(const std::uint8_t*, std::size_t);

void Replay(const std::string& target, Entry entry) {
  std::filesystem::path dir = std::filesystem::path(DDZ_TABLE_CORPUS_DIR) / target;
  ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
  int files = 0;
  for (const auto& file : std::filesystem::directory_iterator(dir)) {
    if (!file.is_regular_file()) continue;
    std::ifstream in(file.path(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    SCOPED_TRACE(file.path().filename().string());
    EXPECT_EQ(entry(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), 0);
    ++files;
  }
  EXPECT_GT(files, 0);
}

TEST(TableFuzzReplay, TableMessages) { Replay("fuzz_table_messages", tablefuzz::FuzzTableMessages); }
TEST(TableFuzzReplay, RobotMessages) { Replay("fuzz_robot_messages", tablefuzz::FuzzRobotMessages); }

}  // namespace
