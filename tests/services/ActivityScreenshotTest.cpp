// The lucky wheel before and after a draw, the lucky hand with taken and ready boxes and its
// lost-prize dialog, and the recharge screen, drawn by the real SDL2 renderer offscreen and
// saved as PNG in the build folder to be looked at:
//   luckturn_ready.png, luckturn_drawn.png, luckhand_boxes.png, luckhand_lost.png, charge.png
// The checks: every picture was found (no placeholder magenta anywhere).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "net/peer/NetPeer.h"
#include "proto/CMD_Activity.h"
#include "services/Charge.h"
#include "services/LuckHand.h"
#include "services/LuckTurn.h"
#include "services/ServiceLink.h"
#include "shell/GlobalUnits.h"
#include "tests/support/Screenshot.h"

namespace {

// Draws the wheel, the lucky hand and the recharge screen offscreen, saves each picture as PNG and
// fails on a single magenta pixel. The fixture puts fixed figures into the global user data and
// points the service link at a loopback peer that stays silent, so the screens show only what a
// test feeds them. The wheel gets its data by direct calls of its message handlers, while the
// lucky hand takes the block kept in g_GlobalUnits, which must therefore be written before its
// scene runs. SetUp copies both globals and TearDown puts them back for the tests that follow.
class ActivityScreenshot : public ddztest::SceneTest {
 protected:
  void SetUp() override {
    ASSERT_NE(shot.Device(), nullptr);
    SceneTest::SetUp();
    savedUser = g_GlobalUnits.m_GlobalUserData;
    std::memcpy(savedBlock, g_GlobalUnits.m_LuckHandInfo, sizeof(savedBlock));
    tagGlobalUserData& user = g_GlobalUnits.m_GlobalUserData;
    // Cleared only after the copy above was taken; figures not set below stay 0.
    std::memset(&user, 0, sizeof(user));
    std::strcpy(user.szNickName, "\xCD\xE6\xBC\xD2\xD2\xBB");  // 玩家一
    user.lGold = 52000;
    user.lCoupon[0] = 180;
    user.cbMemberOrder = 1;
    // The screens' requests go to a loopback server that takes them and stays silent.
    idle.Accept().Stall(60000);
    idle.Start();
    link = std::make_unique<CChannelServiceLink>("127.0.0.1", idle.Port());
    SetServiceLink(link.get());
  }
  void TearDown() override {
    // The global pointer goes first, then the link it pointed to, then the peer the link was
    // talking to.
    SetServiceLink(nullptr);
    link.reset();
    idle.Finish(10);
    g_GlobalUnits.m_GlobalUserData = savedUser;
    std::memcpy(g_GlobalUnits.m_LuckHandInfo, savedBlock, sizeof(savedBlock));
    SceneTest::TearDown();
  }
  static tagLuckTurnInfo WheelInfo() {
    tagLuckTurnInfo info{};
    info.nFreeCount = 1;
    info.nPayCount = 3;
    info.nPlayCount = 7;
    // Kinds run through 1 to 7 and start over. Index 1 gives kind 2 with 1000, index 2 gives kind
    // 3 with 20, index 0 gives kind 1 with 3, and index 8 is kind 2 again with 4500.
    for (int i = 0; i < kLuckTurnPrizeCount; ++i) {
      info.PrizeItem[i].nPrizeKind = 1 + i % 7;
      info.PrizeItem[i].lPrizeValue = (i % 7 == 1) ? 500 * (i + 1) : (i % 7 == 2 ? 20 : 3);
    }
    return info;
  }

  ddztest::Screenshot shot{*this};
  netpeer::ScriptedPeer idle;
  std::unique_ptr<CChannelServiceLink> link;
  tagGlobalUserData savedUser{};
  uint8_t savedBlock[kLuckHandInfoSize];
};

TEST_F(ActivityScreenshot, LuckyWheelBeforeAndAfterADraw) {
  engine::RefPtr<CLuckTurn> turn = CLuckTurn::create();
  scene->addChild(turn, 11);
  director->advance(0.1);
  const tagLuckTurnInfo info = WheelInfo();
  ASSERT_TRUE(turn->OnSubActInfo(&info, sizeof(info)));
  director->advance(0.1);
  ASSERT_TRUE(shot.Save("luckturn_ready.png"));
  EXPECT_EQ(shot.MagentaPixels(), 0);

  turn->DrawAttempt(3, false);
  tagLuckTurnResult result{};
  // Prizes stay within 1 to 29: slots 0, 1 and 2 get 1, 4 and 7, so winning slot 2 stands for
  // prize 7.
  for (int s = 0; s < kLuckTurnSlotCount; ++s) result.nSlotPrize[s] = 1 + (s * 3) % 29;
  result.nWinSlot = 2;
  ASSERT_TRUE(turn->OnSubPrize(&result, sizeof(result)));
  // Five virtual seconds let the draw run out; the picture is taken only once everything is shown.
  director->advance(5);
  ASSERT_TRUE(turn->IsShownAll());
  ASSERT_TRUE(shot.Save("luckturn_drawn.png"));
  EXPECT_EQ(shot.MagentaPixels(), 0);
}

TEST_F(ActivityScreenshot, LuckyHandWithTakenBoxesAndTheLostPrizes) {
  tagLuckHandInfo block{};
  const uint8_t states[] = {2, 2, 1, 0, 0};
  std::memcpy(block.cbPrizeState, states, sizeof(states));
  const uint16_t counts[] = {12, 12, 7, 10, 3, 10, 0, 12, 5};
  std::memcpy(block.wDutyCount, counts, sizeof(counts));
  const int kinds[] = {6, 7, 2, 8, 5};
  for (int k = 0; k < 5; ++k) {
    block.PrizeList[k].nPrizeKind = kinds[k];
    block.PrizeList[k].lValue[0] = kinds[k] == 6 ? 2000 * (k + 1) : (kinds[k] == 7 ? 30 : 86400);
  }
  std::memcpy(g_GlobalUnits.m_LuckHandInfo, &block, sizeof(block));
  RunScene(&CLuckHandView::Create);
  director->advance(0.25);
  ASSERT_TRUE(shot.Save("luckhand_boxes.png"));
  EXPECT_EQ(shot.MagentaPixels(), 0);

  block.lLostGold = 3000;
  block.lLostLottery = 25;
  block.lLostCardDays = 2;
  block.lLostDays[1] = 7;
  std::memcpy(g_GlobalUnits.m_LuckHandInfo, &block, sizeof(block));
  // The scene is run anew so that the view is built from the changed block.
  RunScene(&CLuckHandView::Create);
  director->advance(0.25);
  ASSERT_TRUE(shot.Save("luckhand_lost.png"));
  EXPECT_EQ(shot.MagentaPixels(), 0);
}

TEST_F(ActivityScreenshot, RechargeScreen) {
  RunScene(&CCharge::scene);
  director->advance(0.1);
  ASSERT_TRUE(shot.Save("charge.png"));
  EXPECT_EQ(shot.MagentaPixels(), 0);
}

}  // namespace
