// Replays the saved inputs of the server's fuzz targets through their entry functions, so
// every build checks them (a failing property aborts the test).
#include "fuzz/server/ServerFuzz.h"
#include "tests/support/FuzzReplay.h"

namespace {

void Replay(const char* target, fuzzreplay::Entry entry) {
  fuzzreplay::ReplayCorpus(std::filesystem::path(DDZ_SERVER_CORPUS_DIR) / target, entry);
}

TEST(ServerFuzzReplay, FrameIntake) { Replay("fuzz_server_intake", serverfuzz::FuzzServerIntake); }
TEST(ServerFuzzReplay, LogonHandlers) {
  Replay("fuzz_server_logon", serverfuzz::FuzzLogonHandlers);
}

}  // namespace
