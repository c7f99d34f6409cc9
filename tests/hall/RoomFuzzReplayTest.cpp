// Replays the saved inputs of the room session's fuzz target through its entry function, so
// every build checks them (a failing property aborts the test).
#include <gtest/gtest.h>

#include <filesystem>

#include "fuzz/room/RoomFuzz.h"
#include "tests/support/FuzzReplay.h"

namespace {

// The corpus lives beside the target, in the source tree.
const std::filesystem::path kCorpus =
    std::filesystem::path(__FILE__).parent_path() / "../../fuzz/room/corpus/fuzz_room_session";

TEST(RoomFuzzReplay, RoomSession) { fuzzreplay::ReplayCorpus(kCorpus, &roomfuzz::FuzzRoomSession); }

}  // namespace
