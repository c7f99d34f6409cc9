// The focus icon on the engine's virtual clock: placement, the press animation, and the
// hands hidden after a touch until the next key.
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
    CFocusIcon::SetPointerMode(false);  // process-wide: a test's touches stay out of the next
    icon = CFocusIcon::create();
    scene->addChild(icon, 999);
  }
  void TearDown() override {
    CFocusIcon::SetPointerMode(false);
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

// A layer below the icons that claims every touch: the icons see touches first and pass
// them on.
class TouchCounter : public engine::Layer {
 public:
  bool onTouchBegan(engine::Touch*) override { return ++began, true; }
  int began = 0;
};

TEST_F(FocusIconTest, ATouchHidesEveryHandUntilTheNextKey) {
  engine::RefPtr<CFocusIcon> other = CFocusIcon::create();
  scene->addChild(other, 999);
  engine::RefPtr<TouchCounter> below = new TouchCounter();
  below->setTouchEnabled(true);
  scene->addChild(below, 0);
  engine::RefPtr<engine::Node> target = engine::Node::create();
  target->setContentSize({40, 20});
  scene->addChild(target);
  icon->SetIconPos(target, 0, 0);
  other->SetIconPos(target, 0, 0);
  auto Drawn = [](CFocusIcon* i) {
    return i->GetNormalHand()->isVisibleOnScreen() || i->GetPressedHand()->isVisibleOnScreen();
  };
  EXPECT_TRUE(icon->IsShown());
  EXPECT_TRUE(Drawn(icon.get()));

  Tap(engine::Vec2(300, 300));
  EXPECT_EQ(below->began, 1);  // not taken from the layer below
  EXPECT_TRUE(CFocusIcon::IsPointerMode());
  for (CFocusIcon* i : {icon.get(), other.get()}) {
    EXPECT_FALSE(i->IsShown());
    EXPECT_FALSE(Drawn(i));
    EXPECT_TRUE(i->isVisible());  // the focus is still there: the screens keep their state
  }
  // Moving and pressing in the meantime show nothing; the place and the press are kept.
  target->setPosition(100, 100);
  icon->SetIconPos(target, 0, 0);
  icon->PlayAnimation();
  EXPECT_TRUE(icon->IsPressed());
  EXPECT_FALSE(Drawn(icon.get()));
  // An icon made while touching starts hidden too.
  engine::RefPtr<CFocusIcon> late = CFocusIcon::create();
  EXPECT_FALSE(late->GetNormalHand()->isVisible());

  // Any key shows them again: the pressed hand first, then the normal one.
  const engine::KeyCode keys[] = {engine::KeyCode::Left, engine::KeyCode::Enter,
                                  engine::KeyCode::Back, engine::KeyCode::Menu};
  for (engine::KeyCode key : keys) {
    Tap(engine::Vec2(300, 300));
    ASSERT_FALSE(Drawn(icon.get()));
    Key(key);
    EXPECT_TRUE(Drawn(icon.get())) << engine::keyName(key);
    EXPECT_TRUE(Drawn(other.get())) << engine::keyName(key);
  }
  EXPECT_EQ(icon->getPosition(), engine::Vec2(120, 110));
  AdvanceSeconds(0.3);
  EXPECT_FALSE(icon->IsPressed());
  EXPECT_TRUE(icon->GetNormalHand()->isVisibleOnScreen());
  EXPECT_TRUE(late->GetNormalHand()->isVisible());
}

}  // namespace
