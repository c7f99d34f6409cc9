// The table and robot layers of the offline scene: the engine scheduler as the clock of the
// table and its robots. The same seeded games on the layers and on the virtual clock make the
// same decisions in the same frames; a layer's callbacks run only while it is in the running
// scene.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "client/TableLayer.h"
#include "engine/Engine.h"
#include "table/Table.h"

namespace {

struct Decision {
  WORD chair;
  BYTE kind, bid, count;
  std::vector<BYTE> cards;
  std::uint64_t frame;  // the frame it was made in
  bool operator==(const Decision&) const = default;
};

class DecisionLog final : public IRobotDecisionObserver {
 public:
  explicit DecisionLog(std::function<std::uint64_t()> frame) : m_frame(std::move(frame)) {}
  void OnRobotDecision(const tagRobotDecision& d) override {
    log.push_back({d.wChairID, d.cbKind, d.cbBid, d.cbCardCount,
                   std::vector<BYTE>(d.cbCardData, d.cbCardData + d.cbCardCount), m_frame()});
  }
  std::vector<Decision> log;

 private:
  std::function<std::uint64_t()> m_frame;
};

// Robots at all three chairs play the seeded games, the clock advancing in 0.25 s steps as
// in self-play; the decisions of all games and the frame each game ended in.
struct Games {
  std::vector<Decision> decisions;
  std::vector<std::uint64_t> endFrames;
};

Games Play(CTableFrameSink& table, CAndroidUserItemSink* const robot[GAME_PLAYER],
           const std::function<void(double)>& advance, const std::function<std::uint64_t()>& frame,
           int games) {
  DecisionLog log(frame);
  Games out;
  table.SetSeedWithTime(false);
  table.SetOpenDealToChair0(true);
  for (WORD i = 0; i < GAME_PLAYER; i++) {
    robot[i]->SetTableFrameSink(&table);
    robot[i]->SetDecisionObserver(&log);
  }
  table.SetGameClient(robot[0]);
  table.SetGameAndroid(robot[1], robot[2]);
  for (int g = 0; g < games; g++) {
    table.GetRandom().Seed(1000 + g);
    const unsigned ends = table.GetGameEndCount();
    table.OnReceiveMessage(0, SUB_C_START, nullptr, 0);
    for (double t = 0; t < 3600; t += 0.25) {
      advance(0.25);
      bool idle = table.GetQueueCount() == 0;
      for (WORD i = 0; i < GAME_PLAYER; i++) idle = idle && robot[i]->GetQueueCount() == 0;
      if (table.GetGameEndCount() != ends && idle) break;
    }
    out.endFrames.push_back(table.GetGameEndCount() != ends ? frame() : 0);
  }
  for (WORD i = 0; i < GAME_PLAYER; i++) robot[i]->SetDecisionObserver(nullptr);
  table.SetGameClient(nullptr);
  table.SetGameAndroid(nullptr, nullptr);
  out.decisions = std::move(log.log);
  return out;
}

}  // namespace

// A bare Director on purpose, not the shared scene fixture: its scheduler and frame count are
// what these tests hold against the table's own virtual clock, with nothing else around it.
TEST(TableLayer, TheLayersAndTheVirtualClockPlayTheSameGamesFrameByFrame) {
  constexpr int kGames = 40;
  // On the virtual clock, no engine involved.
  Games virtualGames;
  {
    CVirtualTableClock clock;
    std::unique_ptr<CTableFrameSink> table = CTableFrameSink::create(&clock);
    std::unique_ptr<CAndroidUserItemSink> robots[GAME_PLAYER];
    CAndroidUserItemSink* robot[GAME_PLAYER];
    for (WORD i = 0; i < GAME_PLAYER; i++) {
      robots[i] = CAndroidUserItemSink::create(&clock);
      robots[i]->SetMeChairID(i);
      robot[i] = robots[i].get();
    }
    virtualGames = Play(
        *table, robot, [&](double s) { clock.Advance(s); }, [&] { return clock.GetFrameCount(); },
        kGames);
  }
  // On the layers of a running scene, made in the same order.
  Games layerGames;
  {
    auto director = std::make_unique<engine::Director>();
    director->setDrawEveryFrame(false);
    engine::RefPtr<engine::Scene> scene = engine::Scene::create();
    director->runWithScene(scene);
    engine::RefPtr<CTableLayer> tableLayer = CTableLayer::create();
    scene->addChild(tableLayer);
    CAndroidUserItemSink* robot[GAME_PLAYER];
    for (WORD i = 0; i < GAME_PLAYER; i++) {
      engine::RefPtr<CRobotLayer> robotLayer = CRobotLayer::create(i);
      scene->addChild(robotLayer);
      robot[i] = robotLayer->GetRobot();
    }
    layerGames = Play(
        *tableLayer->GetTable(), robot, [&](double s) { director->advance(s); },
        [&] { return director->getFrameCount(); }, kGames);
    tableLayer = nullptr;
    scene = nullptr;
    director.reset();
    engine::ReleasePool::drain();
  }

  ASSERT_EQ(virtualGames.endFrames.size(), static_cast<size_t>(kGames));
  for (int g = 0; g < kGames; g++) EXPECT_NE(virtualGames.endFrames[g], 0u) << "game " << g;
  EXPECT_EQ(layerGames.endFrames, virtualGames.endFrames);
  ASSERT_GT(virtualGames.decisions.size(), 20u * kGames);
  ASSERT_EQ(layerGames.decisions.size(), virtualGames.decisions.size());
  for (size_t i = 0; i < virtualGames.decisions.size(); i++) {
    const Decision& a = virtualGames.decisions[i];
    const Decision& b = layerGames.decisions[i];
    ASSERT_TRUE(a == b) << "decision " << i << ": chair " << a.chair << " / " << b.chair
                        << ", frame " << a.frame << " / " << b.frame;
  }
}

TEST(TableLayer, ItsCallbacksRunOnlyWhileTheLayerIsInTheRunningScene) {
  auto director = std::make_unique<engine::Director>();
  director->setDrawEveryFrame(false);
  engine::RefPtr<engine::Scene> scene = engine::Scene::create();
  director->runWithScene(scene);
  engine::RefPtr<CTableLayer> layer = CTableLayer::create();
  EXPECT_FALSE(layer->isVisible());
  CTableFrameSink* table = layer->GetTable();
  table->SetSeedWithTime(false);

  // Not yet in the scene: the pump waits.
  ASSERT_TRUE(table->OnReceiveMessage(0, SUB_C_START, nullptr, 0));
  director->advance(1.0);
  EXPECT_EQ(table->GetQueueCount(), 1);
  // In the scene: the next frame deals.
  scene->addChild(layer);
  director->advance(engine::Director::kFrameSeconds);
  EXPECT_EQ(table->GetQueueCount(), 0);
  EXPECT_EQ(table->GetGameStatus(), GAME_STATUS_BID);
  // Leaving the scene cancels the pump, as for any node.
  layer->removeFromParent();
  ASSERT_TRUE(table->OnReceiveMessage(0, SUB_C_START, nullptr, 0));
  director->advance(1.0);
  EXPECT_EQ(table->GetQueueCount(), 1);

  layer = nullptr;
  scene = nullptr;
  director.reset();
  engine::ReleasePool::drain();
}
