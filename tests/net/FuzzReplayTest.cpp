// Replays the saved inputs of the network fuzz targets through their entry functions, so
// every build checks them (a failing property aborts the test).
#include "fuzz/net/NetFuzz.h"
#include "tests/support/FuzzReplay.h"

namespace {

void Replay(const char* target, fuzzreplay::Entry entry) {
  fuzzreplay::ReplayCorpus(std::filesystem::path(DDZ_NET_CORPUS_DIR) / target, entry);
}

TEST(NetFuzzReplay, ChannelStream) { Replay("fuzz_net_stream", netfuzz::FuzzChannelStream); }
TEST(NetFuzzReplay, ChannelFrames) { Replay("fuzz_net_frames", netfuzz::FuzzChannelFrames); }
TEST(NetFuzzReplay, XorCrevasse) { Replay("fuzz_net_xor", netfuzz::FuzzXorCrevasse); }

}  // namespace
