// Entry functions of the network fuzz targets. Each fuzz_* program calls one of them from
// LLVMFuzzerTestOneInput; net_fuzz_replay calls them on every saved corpus file. Each
// aborts (through a failed check) when a property does not hold.
#pragma once

#include <cstddef>
#include <cstdint>

namespace netfuzz {

// Arbitrary bytes into the channel's receive side, cut into reads of varying size; every
// log line it writes is short and printable.
int FuzzChannelStream(const std::uint8_t* data, std::size_t size);
// Frames built from the input (command, payload) and encoded by the server side, so that
// every check sum holds, cut into reads of varying size: every frame but main 0 must be
// delivered in order with its payload, each detect frame answered with its payload.
int FuzzChannelFrames(const std::uint8_t* data, std::size_t size);
// Arbitrary text into CXOREncrypt::CrevasseData; what restores must obfuscate and restore
// back to itself.
int FuzzXorCrevasse(const std::uint8_t* data, std::size_t size);

}  // namespace netfuzz
