// libFuzzer entry: see kernelfuzz::FuzzKernelIpc.
#include "fuzz/client/KernelFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return kernelfuzz::FuzzKernelIpc(data, size);
}
