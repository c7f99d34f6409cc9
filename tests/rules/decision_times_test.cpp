// The decision-time histogram: exact count and worst, percentiles at the top of their bucket
// (never below the true time, above it by less than 1/64), the same ranks as a sorted list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "rules/DecisionTimes.h"

namespace {

// The time at rank round(f * (n - 1)) of a sorted list, as self-play reported it from its list.
std::uint64_t SortedPercentile(const std::vector<std::uint64_t>& sorted, double f) {
  return sorted[static_cast<size_t>(f * static_cast<double>(sorted.size() - 1) + 0.5)];
}

TEST(RulesDecisionTimes, PercentilesAreTheirTimesBucketTopAndTheWorstIsExact) {
  struct Case {
    const char* name;
    std::vector<std::uint64_t> times;
  };
  std::vector<std::uint64_t> spread, heavy;
  for (std::uint64_t t = 1; t <= 200000; t += 7) spread.push_back(t * 13 % 1000003);
  for (int i = 0; i < 5000; i++) heavy.push_back(5000 + i % 97);      // typical decisions
  for (int i = 0; i < 60; i++) heavy.push_back(2000000 + 12345 * i);  // a few slow ones
  const Case cases[] = {
      {"one time", {1234567}},
      {"small times, exact", {0, 1, 2, 3, 5, 8, 13, 21, 34, 55, 63}},
      {"bucket edges", {63, 64, 65, 127, 128, 129, 255, 256, 1ull << 40, (1ull << 40) - 1}},
      {"the largest times", {UINT64_MAX, UINT64_MAX - 1, 1ull << 63}},
      {"a spread of times", spread},
      {"mostly fast, a few slow", heavy},
  };
  for (const Case& c : cases) {
    CDecisionTimes times;
    for (std::uint64_t t : c.times) times.Add(t);
    std::vector<std::uint64_t> sorted = c.times;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(times.Count(), sorted.size()) << c.name;
    EXPECT_EQ(times.Worst(), sorted.back()) << c.name;
    for (double f : {0.0, 0.5, 0.9, 0.99, 1.0}) {
      const std::uint64_t exact = SortedPercentile(sorted, f);
      const std::uint64_t read = times.Percentile(f);
      EXPECT_GE(read, exact) << c.name << " at " << f;
      EXPECT_LE(read - exact, exact / 64) << c.name << " at " << f;
    }
  }
  CDecisionTimes none;
  EXPECT_EQ(none.Percentile(0.5), 0u);
  EXPECT_EQ(none.Worst(), 0u);
}

}  // namespace
