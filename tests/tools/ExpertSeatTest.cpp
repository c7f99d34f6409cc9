// The table's robot seat with the expert as its brain plays whole games at the in-process
// table on the virtual clock: every request accepted, every game ended.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "table/Table.h"

namespace {

// The in-process table on the virtual clock with a robot seat at every chair: chair 0 keeps
// the table robots' rules, chairs 1 and 2 are experts deciding from nSamples deals each (on
// a worker thread when bOffThread).
struct tagExpertTable {
  CVirtualTableClock Clock;
  CRandom48 Random;
  std::unique_ptr<CTableFrameSink> pTable;
  std::unique_ptr<CAndroidUserItemSink> pRobot[GAME_PLAYER];

  tagExpertTable(long nSeed, unsigned nSamples, bool bOffThread)
      : Random(nSeed), pTable(CTableFrameSink::create(&Clock)) {
    pTable->SetRandom(Random);
    pTable->SetSeedWithTime(false);
    pTable->SetOpenDealToChair0(true);
    tagExpertSettings Settings;
    Settings.nBudgetMs = 0;
    Settings.nSamples = nSamples;
    for (WORD i = 0; i < GAME_PLAYER; i++) {
      pRobot[i] = CAndroidUserItemSink::create(&Clock);
      pRobot[i]->SetMeChairID(i);
      pRobot[i]->SetTableFrameSink(pTable.get());
      pRobot[i]->SetRandom(Random);
      pRobot[i]->SetExpert(i != 0, Settings);
      pRobot[i]->SetExpertOffThread(bOffThread && i != 0);
    }
    pTable->SetGameClient(pRobot[0].get());
    pTable->SetGameAndroid(pRobot[1].get(), pRobot[2].get());
  }
};

TEST(ExpertSeat, PlaysWholeGamesAtTheTable) {
  tagExpertTable T(9, 2, false);
  CVirtualTableClock& Clock = T.Clock;
  CTableFrameSink* pTable = T.pTable.get();
  auto& pRobot = T.pRobot;
  EXPECT_FALSE(pRobot[0]->IsExpert());
  EXPECT_TRUE(pRobot[1]->IsExpert());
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

// The expert deciding on a worker thread: its turn leaves the message handled at once with
// the decision in progress, and the choice, taken up on the clock, is a play the table
// accepts. While a robot thinks, the test only runs frames of no time, as the screen's frames
// go on in real time meanwhile; so the table's time limits cannot run out under it.
TEST(ExpertSeat, DecidesOffTheClocksThreadAndItsChoiceArrives) {
  tagExpertTable T(11, 8, true);
  CVirtualTableClock& Clock = T.Clock;
  CTableFrameSink* pTable = T.pTable.get();
  auto& pRobot = T.pRobot;
  const auto Thinking = [&] { return pRobot[1]->IsThinking() || pRobot[2]->IsThinking(); };
  unsigned nThoughts = 0;
  for (unsigned g = 0; g < 3; g++) {
    const unsigned nEnds = pTable->GetGameEndCount();
    pTable->OnReceiveMessage(0, SUB_C_START, nullptr, 0);
    for (int n = 0; n < 4000 && pTable->GetGameEndCount() == nEnds; n++) {
      // A minute of real time at most for one decision, however slow the build.
      const auto tGiveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (Thinking() && std::chrono::steady_clock::now() < tGiveUp) {
        // Nothing waits to be sent while the worker thinks.
        for (WORD i = 1; i < GAME_PLAYER; i++) {
          if (pRobot[i]->IsThinking()) {
            EXPECT_EQ(-1, pRobot[i]->GetPendingAction());
          }
        }
        std::this_thread::yield();
        Clock.StepFrame(0);
        if (!Thinking()) nThoughts++;
      }
      Clock.Advance(0.25);
    }
    ASSERT_EQ(pTable->GetGameEndCount(), nEnds + 1) << "game " << g;
    Clock.Advance(1);
  }
  EXPECT_GT(nThoughts, 10u);
  EXPECT_EQ(pTable->GetRefusedCount(), 0u);
  for (WORD i = 0; i < GAME_PLAYER; i++) EXPECT_EQ(pRobot[i]->GetDiscardedResults(), 0u);

  // A robot destroyed while its worker thinks waits for it and leaves nothing behind.
  pTable->OnReceiveMessage(0, SUB_C_START, nullptr, 0);
  for (int n = 0; n < 200000 && !Thinking(); n++) Clock.Advance(0.25);
  ASSERT_TRUE(Thinking());
  for (auto& p : pRobot) p.reset();
}

}  // namespace
