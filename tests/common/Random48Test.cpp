// The generator object against the C library's srand48 / lrand48: the same seed gives the
// same draws, so replacing one by the other keeps every seeded game.
#include <gtest/gtest.h>

#include <cstdlib>

#include "common/Random48.h"

namespace {

TEST(Random48, DrawsWhatTheCLibraryDrawsFromTheSameSeed) {
  // Zero, small, negative, and seeds whose high bits the C library drops.
  const long seeds[] = {0, 1, 7, 12345, -1, -987654321, 0x7FFFFFFFL, 0x123456789ABCL};
  for (long seed : seeds) {
    SCOPED_TRACE(seed);
    CRandom48 random(seed);
    srand48(seed);
    for (int i = 0; i < 1000; i++) ASSERT_EQ(random.Next(), lrand48()) << "draw " << i;
    random.Seed(seed);  // seeding again starts the sequence again
    srand48(seed);
    EXPECT_EQ(random.Next(), lrand48());
  }
}

TEST(Random48, FractionsAreTheCLibrarysAndShareTheSequence) {
  CRandom48 random(2024);
  srand48(2024);
  for (int i = 0; i < 1000; i++) {
    // Draws of both kinds interleave on one state, as lrand48 and drand48 do.
    ASSERT_EQ(random.NextFraction(), drand48()) << "draw " << i;
    ASSERT_EQ(random.Next(), lrand48()) << "draw " << i;
  }
}

TEST(Random48, TwoGeneratorsDoNotShareState) {
  CRandom48 a(5), b(5);
  const long first = a.Next();
  a.Next();
  EXPECT_EQ(b.Next(), first);
}

}  // namespace
