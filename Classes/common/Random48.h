// CRandom48: the 48-bit linear congruential generator of the C library's srand48, lrand48
// and drand48, as an object. Seed(s), Next() and NextFraction() give exactly the sequence
// that srand48(s), lrand48() and drand48() give, so a seed replays the same deals, bids and
// pauses; each table and its seats draw from one generator passed to them instead of one
// hidden in the C library.
//
//   state  X, 48 bits;  X' = (0x5DEECE66D * X + 0xB) mod 2^48
//   Seed   X = (low 32 bits of the seed) << 16 | 0x330E
//   Next          X' >> 17: 31 bits, 0 .. 2^31 - 1
//   NextFraction  X' / 2^48, in [0, 1)
#pragma once

#include <cstdint>

class CRandom48 {
 public:
  explicit CRandom48(long nSeed = 0) { Seed(nSeed); }

  void Seed(long nSeed) {
    m_qwState = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(nSeed)) << 16) | kSeedLow;
  }

  // The next draw, as lrand48().
  long Next() {
    m_qwState = (kMultiplier * m_qwState + kIncrement) & kMask;
    return static_cast<long>(m_qwState >> 17);
  }

  // The next draw as a fraction in [0, 1): all 48 bits of the state, as drand48().
  double NextFraction() {
    m_qwState = (kMultiplier * m_qwState + kIncrement) & kMask;
    return static_cast<double>(m_qwState) / static_cast<double>(1ULL << 48);
  }

  std::uint64_t GetState() const { return m_qwState; }

 private:
  static constexpr std::uint64_t kMultiplier = 0x5DEECE66DULL;
  static constexpr std::uint64_t kIncrement = 0xB;
  static constexpr std::uint64_t kMask = (1ULL << 48) - 1;
  static constexpr std::uint64_t kSeedLow = 0x330E;

  std::uint64_t m_qwState;
};
