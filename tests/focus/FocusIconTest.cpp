// The focus icon on the engine's virtual clock: placement and the press animation.
#include <gtest/gtest.h>

#include "engine/Engine.h"
#include "focus/Focus.h"
#include "tests/support/SceneFixture.h"

namespace {

// The icon on the shared scene fixture's empty scene, above anything a test adds.
class FocusIconTest : public ddztest::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    icon = CFocusIcon::create();
    scene->addChild(icon, 999);
  }
  void TearDown() override {
    icon = nullptr;
    SceneTest::TearDown();
  }
  engine::RefPtr<CFocusIcon> icon;
};

TEST_F(FocusIconTest, StartsHiddenWithTheNormalHandAtTheOrigin) {
  EXPECT_FALSE(icon->isVisible());
  EXPECT_EQ(icon->getPosition(), engine::Vec2(0, 0));
  EXPECT_EQ(icon->getAnchorPoint(), engine::Vec2(0, 0));
  ASSERT_NE(icon->GetNormalHand(), nullptr);
  ASSERT_NE(icon->GetPressedHand(), nullptr);
  EXPECT_EQ(icon->GetNormalHand()->pictureName(), "Img_Hand_Nor.png");
  EXPECT_EQ(icon->GetPressedHand()->pictureName(), "Img_Hand_Sel.png");
  EXPECT_FALSE(icon->GetNormalHand()->isPlaceholder());
  for (engine::Sprite* hand : {icon->GetNormalHand(), icon->GetPressedHand()}) {
    // The tip of the hand (top-left of the picture) is the icon's position.
    EXPECT_EQ(hand->getAnchorPoint(), engine::Vec2(0, 1));
    EXPECT_EQ(hand->getPosition(), engine::Vec2(0, 0));
  }
  EXPECT_TRUE(icon->GetNormalHand()->isVisible());
  EXPECT_FALSE(icon->GetPressedHand()->isVisible());
  EXPECT_FALSE(icon->IsPressed());
}

TEST_F(FocusIconTest, SetIconPosShowsItAtTheNodeCentrePlusTheOffset) {
  engine::RefPtr<engine::Node> target = engine::Node::create();
  target->setContentSize({40, 20});
  target->setAnchorPoint({0, 0});
  target->setPosition(100, 50);  // box (100, 50, 40, 20): centre (120, 60)
  scene->addChild(target);
  struct Case {
    float dx, dy;
    engine::Vec2 expected;
  };
  const Case cases[] = {{0, 0, {120, 60}}, {280, 220, {400, 280}}, {-20, 5, {100, 65}}};
  for (const Case& c : cases) {
    icon->setVisible(false);
    icon->SetIconPos(target, c.dx, c.dy);
    EXPECT_TRUE(icon->isVisible());
    EXPECT_EQ(icon->getPosition(), c.expected);
  }
  // A scaled node: the box is in the parent's space.
  target->setScale(2);
  icon->SetIconPos(target, 0, 0);
  EXPECT_EQ(icon->getPosition(), engine::Vec2(140, 70));
  icon->SetIconPos(nullptr, 1, 1);  // no node: stays
  EXPECT_EQ(icon->getPosition(), engine::Vec2(140, 70));
}

TEST_F(FocusIconTest, PressAnimationReturnsToNormalAfterAQuarterSecond) {
  icon->PlayAnimation();
  EXPECT_TRUE(icon->IsPressed());
  EXPECT_FALSE(icon->GetNormalHand()->isVisible());
  AdvanceSeconds(0.2);
  EXPECT_TRUE(icon->IsPressed());
  // A second press restarts the quarter second.
  icon->PlayAnimation();
  AdvanceSeconds(0.2);
  EXPECT_TRUE(icon->IsPressed());
  AdvanceSeconds(0.1);
  EXPECT_FALSE(icon->IsPressed());
  EXPECT_TRUE(icon->GetNormalHand()->isVisible());
}

TEST_F(FocusIconTest, PressPendingWhenTheIconLeavesNeverCompletes) {
  icon->PlayAnimation();
  AdvanceSeconds(0.1);
  icon->removeFromParent();
  AdvanceSeconds(1.0);
  EXPECT_TRUE(icon->IsPressed());
  EXPECT_FALSE(icon->GetNormalHand()->isVisible());
  // Coming back does not revive the dropped return either.
  scene->addChild(icon);
  AdvanceSeconds(1.0);
  EXPECT_TRUE(icon->IsPressed());
}

}  // namespace
