// libFuzzer entry: see netfuzz::FuzzXorCrevasse.
#include "fuzz/net/NetFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return netfuzz::FuzzXorCrevasse(data, size);
}
