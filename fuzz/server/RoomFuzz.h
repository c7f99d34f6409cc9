// Entry function of the room server's fuzz target (fuzz_server_room); the room tests replay
// its saved inputs through it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace serverfuzz {

// The room's handlers: a fresh room of two tables on a real SQLite store in a temporary
// folder, one to three clients logged on over loopback, then the requests the input makes
// (seats, looking on, invitations, chat, game and frame requests, records of any size, pauses
// in which robots and timers act). After them the room must be alive (each client still
// connected is answered) and its invariants hold: each user on one chair at most, chairs
// and watchers agreeing with their users, each table's own invariants.
int FuzzRoomHandlers(const std::uint8_t* data, std::size_t size);

}  // namespace serverfuzz
