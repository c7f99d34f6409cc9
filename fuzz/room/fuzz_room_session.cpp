// libFuzzer entry: see roomfuzz::FuzzRoomSession.
#include "fuzz/room/RoomFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return roomfuzz::FuzzRoomSession(data, size);
}
