// libFuzzer entry: see tablefuzz::FuzzRobotMessages.
#include "fuzz/table/TableFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return tablefuzz::FuzzRobotMessages(data, size);
}
