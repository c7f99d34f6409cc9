// libFuzzer entry: see serverfuzz::FuzzLogonHandlers.
#include "fuzz/server/ServerFuzz.h"

// Runs one libFuzzer input through the logon record and reply checks.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return serverfuzz::FuzzLogonHandlers(data, size);
}
