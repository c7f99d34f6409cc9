// The horizontal scroll view under a swallowing screen layer, as the hall uses it.
#include "tests/engine/Fixture.h"

using namespace engine;
using namespace enginetest;

namespace {
// Drives a scroll view that sits inside a touch-swallowing layer with injected touches, and counts
// what each of them sees. The layer claims every press, while the view follows the same finger and
// shifts its container. The test runs one press through to its release, then sets offsets
// directly, so the later checks start from a container already at its left limit.
class Hall : public Layer {
 public:
  int began = 0, ended = 0;
  Hall() {
    setTouchEnabled(true);
    setSwallowsTouches(true);
  }
  bool onTouchBegan(Touch*) override { return ++began, true; }
  void onTouchEnded(Touch*) override { ++ended; }
};
}  // namespace

TEST_F(EngineTest, ScrollViewDragsWithinBoundsWhileTheScreenStillSeesTheTouch) {
  RefPtr<Hall> hall = new Hall();
  RefPtr<Node> content = Node::create();
  content->setContentSize({2000, 265});
  RefPtr<ScrollView> view = ScrollView::create({960, 640}, content);
  RefPtr<Sprite> child = Sprite::create();
  view->addChild(child, 0, 100);
  EXPECT_EQ(content->getChildByTag(100), child.get()) << "children go into the container";
  int dragEnds = 0;
  view->setDragEndHandler([&](ScrollView* v, Touch*) {
    ++dragEnds;
    EXPECT_FALSE(v->isDragging());
  });
  hall->addChild(view);
  scene->addChild(hall);

  director->injectTouchBegan({500, 100});
  // Two pixels do not scroll, but they are not lost: the next move to x = 300 gives 300 - 500 =
  // -200, measured from the press.
  director->injectTouchMoved({498, 100});  // under the tap threshold
  EXPECT_EQ(view->getContentOffset(), (Vec2{0, 0}));
  director->injectTouchMoved({300, 130});
  EXPECT_EQ(view->getContentOffset(), (Vec2{-200, 0})) << "horizontal only";
  EXPECT_TRUE(view->isTouchMoved());
  director->injectTouchMoved({-2000, 100});
  EXPECT_EQ(view->getContentOffset(), (Vec2{960 - 2000, 0})) << "kept within the container";
  director->injectTouchEnded({-2000, 100});
  EXPECT_EQ(dragEnds, 1);
  EXPECT_EQ(hall->began, 1);
  EXPECT_EQ(hall->ended, 1);

  view->setContentOffset({-100, 0}, true);
  director->advance(0.15 + Director::kFrameSeconds);
  EXPECT_NEAR(view->getContentOffset().x, -100, 1e-3);
  view->setContentOffset({50, 0});
  EXPECT_EQ(view->getContentOffset(), (Vec2{0, 0}));
  // Lowest offset is view width minus content width: 960 - 2000 = -1040.
  EXPECT_EQ(view->minContainerOffset(), (Vec2{-1040, 0}));
}
