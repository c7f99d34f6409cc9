// Entry functions of the table fuzz targets. Each fuzz_* program calls one of them from
// LLVMFuzzerTestOneInput; table_fuzz_replay calls them on every saved corpus file. Each
// aborts (through a failed check) when a property does not hold.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tablefuzz {

// Requests (sub command, chair, bytes) into CTableFrameSink::OnGameMessage, after the table
// was driven into a phase by real requests. After each request the table's invariants hold;
// a refused request changed nothing and sent nothing; every record the table sent has the
// size of its kind and is accepted by a robot's decoder at the receiving chair.
//
// Input: [phase][seed] then records [sub][chair][len][len bytes].
//   phase % 6: 0 before any game, 1 bidding, 2 bidding after a bid of 1, 3 playing (the
//              landlord leads), 4 playing (the landlord's single stands), 5 after a game end.
//   sub:   below 0xF0 the sub command itself; 0xF0 a play of the chair's own cards, each
//          byte an index into its hand; 0xF1 the sub command from the first two bytes.
//   chair: 0xFF INVALID_CHAIR; 0xF0..0xFE that value (no chair); 0x80..0xEF the table's
//          current chair; below 0x80 the byte modulo 3.
int FuzzTableMessages(const std::uint8_t* data, std::size_t size);

// Table messages (sub, bytes) into CAndroidUserItemSink::OnEventGameMessage, each followed
// by virtual time so that the robot's timers fire and its requests reach a real table. After
// each message and each pause the robot's view is sound (hand, standing play, pending
// action, timer); a refused message changed nothing.
//
// Input: [chair][seed] then records [sub][len][wait][len bytes].
//   chair % 4: the robot's chair 0..2, or 3 for a robot without a chair.
//   wait:      (wait % 100) / 10 virtual seconds after the message.
int FuzzRobotMessages(const std::uint8_t* data, std::size_t size);

}  // namespace tablefuzz
