// The crash test's writer: collects one coin at a time from an account's bank into its purse,
// and after each collect the store acknowledged prints "ack GOLD" (the purse as committed),
// until it is killed. Usage: store_crash_writer STORE-URL USER-ID
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "server/store/Store.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s STORE-URL USER-ID\n", argv[0]);
    return 2;
  }
  std::string error;
  auto s = store::OpenStore(argv[1], error);
  if (!s) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  const auto userId = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10));
  for (;;) {
    store::Account after;
    store::Outcome outcome = s->adjustBalances(userId, 1, -1, 0, after);
    if (outcome != store::Outcome::Ok) {
      std::fprintf(stderr, "collect refused (%d): %s\n", static_cast<int>(outcome),
                   s->lastError().c_str());
      return 1;
    }
    // Straight to the pipe: a line the test read is a collect the store had committed.
    std::string line = "ack " + std::to_string(after.gold) + "\n";
    if (write(STDOUT_FILENO, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
      return 1;
  }
}
