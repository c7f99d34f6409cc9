// CDecisionTimes: robot decision times in a histogram of fixed size, so that a run of any
// number of games keeps them in the same memory. Times below 64 ns have a bucket each; above,
// every power of two is split into 64 equal buckets, so a percentile read back is the top of
// its time's bucket: never below the time, and above it by less than 1/64 of it. The count
// and the worst time are exact.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

class CDecisionTimes {
 public:
  static constexpr unsigned kSubBits = 6;
  static constexpr unsigned kSub = 1u << kSubBits;                     // buckets a power of two
  static constexpr unsigned kBuckets = kSub + (64 - kSubBits) * kSub;  // every 64-bit time

  void Add(std::uint64_t nNanoseconds) {
    m_nCount[BucketOf(nNanoseconds)]++;
    m_nTotal++;
    if (nNanoseconds > m_nWorst) m_nWorst = nNanoseconds;
  }

  std::uint64_t Count() const { return m_nTotal; }
  std::uint64_t Worst() const { return m_nWorst; }  // 0 when empty

  // The time at rank round(dFraction * (count - 1)) of the times in ascending order, as the
  // top of its bucket (at most the worst time); 0 when empty.
  std::uint64_t Percentile(double dFraction) const {
    if (m_nTotal == 0) return 0;
    if (dFraction < 0) dFraction = 0;
    if (dFraction > 1) dFraction = 1;
    const auto nRank =
        static_cast<std::uint64_t>(dFraction * static_cast<double>(m_nTotal - 1) + 0.5);
    std::uint64_t nSeen = 0;
    for (unsigned b = 0; b < kBuckets; b++) {
      nSeen += m_nCount[b];
      if (nSeen > nRank) {
        const std::uint64_t nTop = TopOf(b);
        return nTop < m_nWorst ? nTop : m_nWorst;
      }
    }
    return m_nWorst;  // not reached: the ranks stop below the count
  }

  static unsigned BucketOf(std::uint64_t nTime) {
    if (nTime < kSub) return static_cast<unsigned>(nTime);
    const unsigned nPower = 63u - static_cast<unsigned>(std::countl_zero(nTime));  // kSubBits..63
    const unsigned nShift = nPower - kSubBits;
    const auto nSubBucket = static_cast<unsigned>(nTime >> nShift) - kSub;  // 0..kSub-1
    return kSub + nShift * kSub + nSubBucket;
  }
  // The largest time of a bucket.
  static std::uint64_t TopOf(unsigned nBucket) {
    if (nBucket < kSub) return nBucket;
    const unsigned nShift = (nBucket - kSub) / kSub;
    const std::uint64_t nLowest = static_cast<std::uint64_t>(kSub + (nBucket - kSub) % kSub)
                                  << nShift;
    return nLowest + ((std::uint64_t{1} << nShift) - 1);
  }

 private:
  std::uint64_t m_nCount[kBuckets] = {};
  std::uint64_t m_nTotal = 0;
  std::uint64_t m_nWorst = 0;
};
