// Replays the saved inputs of the network fuzz targets through their entry functions, so
// every build checks them (a failing property aborts the test).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "NetFuzz.h"

namespace {

using Entry = int (*)(const std::uint8_t*, std::size_t);

void Replay(const std::string& target, Entry entry) {
  std::filesystem::path dir = std::filesystem::path(DDZ_NET_CORPUS_DIR) / target;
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

TEST(NetFuzzReplay, ChannelStream) { Replay("fuzz_net_stream", netfuzz::FuzzChannelStream); }
TEST(NetFuzzReplay, ChannelFrames) { Replay("fuzz_net_frames", netfuzz::FuzzChannelFrames); }
TEST(NetFuzzReplay, XorCrevasse) { Replay("fuzz_net_xor", netfuzz::FuzzXorCrevasse); }

}  // namespace
