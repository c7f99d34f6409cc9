// libFuzzer entry: see serverfuzz::FuzzRoomHandlers.
#include "fuzz/server/RoomFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return serverfuzz::FuzzRoomHandlers(data, size);
}
