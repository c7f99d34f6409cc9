// libFuzzer entry: see netfuzz::FuzzChannelStream.
#include "fuzz/net/NetFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return netfuzz::FuzzChannelStream(data, size);
}
