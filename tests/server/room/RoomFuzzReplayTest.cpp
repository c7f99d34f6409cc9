// Replays the saved inputs of the room's fuzz target through its entry function, so every
// build checks them (a failing property aborts the test).
#include "fuzz/server/RoomFuzz.h"
#include "tests/support/FuzzReplay.h"

namespace {

TEST(ServerRoomFuzzReplay, RoomHandlers) {
  fuzzreplay::ReplayCorpus(DDZ_ROOM_CORPUS_DIR, serverfuzz::FuzzRoomHandlers);
}

}  // namespace
