// Replays the saved inputs of a fuzz target through its entry function, so every build
// checks them: each file of the corpus folder must return 0 (a failing property aborts).
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fuzzreplay {

using Entry = int (*)(const std::uint8_t*, std::size_t);

inline void ReplayCorpus(const std::filesystem::path& dir, Entry entry) {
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
  EXPECT_GT(files, 0) << "no saved inputs in " << dir;
}

}  // namespace fuzzreplay
