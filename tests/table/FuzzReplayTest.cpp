// Replays the saved inputs of the table fuzz targets through their entry functions, so
// every build checks them (a failing property aborts the test).
#include "fuzz/table/TableFuzz.h"
#include "tests/support/FuzzReplay.h"

namespace {

void Replay(const char* target, fuzzreplay::Entry entry) {
  fuzzreplay::ReplayCorpus(std::filesystem::path(DDZ_TABLE_CORPUS_DIR) / target, entry);
}

TEST(TableFuzzReplay, TableMessages) {
  Replay("fuzz_table_messages", tablefuzz::FuzzTableMessages);
}
TEST(TableFuzzReplay, RobotMessages) {
  Replay("fuzz_robot_messages", tablefuzz::FuzzRobotMessages);
}

}  // namespace
