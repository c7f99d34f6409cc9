// Entry functions of the server's fuzz targets. Each fuzz_* program calls one of them from
// LLVMFuzzerTestOneInput; the server tests replay every saved corpus file through them.
// Each aborts (through a failed check) when a property does not hold.
#pragma once

#include <cstddef>
#include <cstdint>

namespace serverfuzz {

// The server's frame intake. The first byte picks the largest frame allowed and the mode:
// arbitrary stream bytes (no frame is ever larger than allowed or read past what arrived;
// a broken stream stays broken), or frames that the client's own channel code encodes from
// the input, which must all come out as they went in; both cut into reads of varying size.
int FuzzServerIntake(const std::uint8_t* data, std::size_t size);

// The logon services' record readers and reply builders. The first byte picks one: the
// logon, bank, card, head and activity records (read only at their exact sizes; texts never
// longer than their fields, head pictures 1 to 5, lucky-hand boxes 1 to 5), the lucky wheel's and
// lucky hand's stored states and the wheel's deal (eight different prizes of 1 to 29, a slot of 0
// to 7), or the replies built from accounts and rooms made of the input (every reply fits a frame;
// its records and texts are whole).
int FuzzLogonHandlers(const std::uint8_t* data, std::size_t size);

}  // namespace serverfuzz
