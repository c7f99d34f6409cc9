// libFuzzer entry: see tablefuzz::FuzzTableMessages.
#include "fuzz/table/TableFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return tablefuzz::FuzzTableMessages(data, size);
}
