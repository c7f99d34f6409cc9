// Replays the saved inputs of the kernel's fuzz target through its entry function, so every
// build checks them (a failing property aborts the test).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz/client/KernelFuzz.h"

namespace {

// The corpus lives beside the target, in the source tree.
const std::filesystem::path kCorpus =
    std::filesystem::path(__FILE__).parent_path() / "../../fuzz/client/corpus/fuzz_kernel_ipc";

TEST(KernelFuzzReplay, KernelIpc) {
  ASSERT_TRUE(std::filesystem::is_directory(kCorpus)) << kCorpus;
  int files = 0;
  for (const auto& file : std::filesystem::directory_iterator(kCorpus)) {
    if (!file.is_regular_file()) continue;
    std::ifstream in(file.path(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    SCOPED_TRACE(file.path().filename().string());
    EXPECT_EQ(kernelfuzz::FuzzKernelIpc(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                        bytes.size()),
              0);
    ++files;
  }
  EXPECT_GT(files, 0);
}

}  // namespace
