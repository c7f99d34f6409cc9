// libFuzzer entry: see netfuzz::FuzzChannelFrames.
#include "fuzz/net/NetFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return netfuzz::FuzzChannelFrames(data, size);
}
