// The table's robot seat with the expert as its brain plays whole games at the in-process
// table on the virtual clock: every request accepted, every game ended.
#include <gtest/gtest.h>

#include <memory>

#include "table/Table.h"

namespace {

TEST(ExpertSeat, PlaysWholeGamesAtTheTable) {
  CVirtualTableClock Clock;
  CRandom48 Random(9);
  std::unique_ptr<CTableFrameSink> pTable = CTableFrameSink::create(&Clock);
  pTable->SetRandom(Random);
  pTable->SetSeedWithTime(false);
  pTable->SetOpenDealToChair0(true);
  std::unique_ptr<CAndroidUserItemSink> pRobot[GAME_PLAYER];
  tagExpertSettings Settings;
  Settings.nBudgetMs = 0;
  Settings.nSamples = 2;
  for (WORD i = 0; i < GAME_PLAYER; i++) {
    pRobot[i] = CAndroidUserItemSink::create(&Clock);
    pRobot[i]->SetMeChairID(i);
    pRobot[i]->SetTableFrameSink(pTable.get());
    pRobot[i]->SetRandom(Random);
    pRobot[i]->SetExpert(i != 0, Settings);  // chair 0 keeps the table robots' rules
  }
  EXPECT_FALSE(pRobot[0]->IsExpert());
  EXPECT_TRUE(pRobot[1]->IsExpert());
  pTable->SetGameClient(pRobot[0].get());
  pTable->SetGameAndroid(pRobot[1].get(), pRobot[2].get());
  for (unsigned g = 0; g < 4; g++) {
    const unsigned nEnds = pTable->GetGameEndCount();
    pTable->OnReceiveMessage(0, SUB_C_START, nullptr, 0);
    for (int n = 0; n < 4000 && pTable->GetGameEndCount() == nEnds; n++) Clock.Advance(0.25);
    ASSERT_EQ(pTable->GetGameEndCount(), nEnds + 1) << "game " << g;
    Clock.Advance(1);
  }
  EXPECT_EQ(pTable->GetRefusedCount(), 0u);
  for (WORD i = 0; i < GAME_PLAYER; i++) EXPECT_EQ(pRobot[i]->GetDiscardedResults(), 0u);
}

}  // namespace
