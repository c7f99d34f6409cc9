// The byte and word types of the records and the fixed sizes of the game, shared by the card
// rules and the wire records.
#pragma once

#include <cstdint>

using BYTE = std::uint8_t;
using WORD = std::uint16_t;  // chair IDs 0..2

inline constexpr WORD INVALID_CHAIR = 0xFFFF;

// Fixed sizes of the game.
inline constexpr BYTE GAME_PLAYER = 3;    // seats, chair IDs 0..2
inline constexpr BYTE NORMAL_COUNT = 17;  // cards dealt per seat
inline constexpr BYTE BACK_COUNT = 3;     // bottom cards
inline constexpr BYTE MAX_COUNT = 20;     // largest hand (the landlord's) and work-area size
inline constexpr BYTE FULL_COUNT = 54;    // cards in the deck
