// Robot self-play end to end: the table and three robots on the virtual clock.
#include <gtest/gtest.h>

#include "table/Table.h"

TEST(TableSelfPlay, AThousandSeededGamesEndNormallyWithNoRefusalAndZeroSumScores) {
  tagSelfPlayOptions options;
  options.nGames = 1000;
  options.nSeed = 1;
  tagSelfPlayReport report;
  std::vector<tagSelfPlayGame> games;
  EXPECT_TRUE(RunSelfPlay(options, report, &games));
  EXPECT_EQ(report.nGames, 1000u);
  EXPECT_EQ(report.nEnded, 1000u);
  EXPECT_EQ(report.nRefused, 0u);
  EXPECT_EQ(report.nScoreSumErrors, 0u);
  ASSERT_EQ(games.size(), 1000u);
  for (size_t g = 0; g < games.size(); g++) {
    const tagSelfPlayGame& game = games[g];
    SCOPED_TRACE(g);
    ASSERT_TRUE(game.bEnded);
    EXPECT_EQ(game.lScore[0] + game.lScore[1] + game.lScore[2], 0);
    ASSERT_TRUE(IsValidChair(game.wLandlord));
    EXPECT_GE(game.wMultiple, 1);
    EXPECT_LE(game.wMultiple, 16);
    const std::int32_t landlordScore = game.lScore[game.wLandlord];
    EXPECT_EQ(landlordScore, (game.bLandlordWins ? 2 : -2) * game.cbTopBid * game.wMultiple * 100);
  }
  EXPECT_EQ(report.nSprings + report.nAntiSprings <= report.nGames, true);
  EXPECT_GT(report.nDecisions, 1000u * 5);
}

TEST(TableSelfPlay, TheSameSeedGivesTheSameGames) {
  tagSelfPlayOptions options;
  options.nGames = 30;
  options.nSeed = 42;
  tagSelfPlayReport first, second, other;
  std::vector<tagSelfPlayGame> a, b;
  ASSERT_TRUE(RunSelfPlay(options, first, &a));
  ASSERT_TRUE(RunSelfPlay(options, second, &b));
  EXPECT_EQ(first.nSignature, second.nSignature);
  ASSERT_EQ(a.size(), b.size());
  for (size_t g = 0; g < a.size(); g++) {
    EXPECT_EQ(a[g].wLandlord, b[g].wLandlord) << g;
    EXPECT_EQ(a[g].nPlays, b[g].nPlays) << g;
    EXPECT_EQ(a[g].lScore[0], b[g].lScore[0]) << g;
  }
  options.nSeed = 43;
  ASSERT_TRUE(RunSelfPlay(options, other));
  EXPECT_NE(first.nSignature, other.nSignature);
}

TEST(TableSelfPlay, TheSignatureGamesKeepTheirSignature) {
  // Every robot decision of the fixed games, in order: a change that keeps the robots'
  // behaviour, and the order in which pumps and timers run, keeps this number.
  tagSelfPlayOptions options;
  options.nGames = SELFPLAY_SIGNATURE_GAMES;
  options.nSeed = SELFPLAY_SIGNATURE_SEED;
  tagSelfPlayReport report;
  EXPECT_TRUE(RunSelfPlay(options, report));
  EXPECT_EQ(report.nSignature, 2952785433353732073ull);
}
