// The game-end panel on the virtual clock, checked through its node tree: the result picture
// per outcome, the counts, the score labels per view chair, and the spring animations that
// come before the panel.
#include <gtest/gtest.h>

#include <string>

#include "client/GameEndView.h"
#include "engine/Engine.h"
#include "tests/support/SceneFixture.h"

namespace {

class ClientEndTest : public ddztest::SceneTest {
 protected:
  // The defaults describe the usual case: the player sits at view chair 1 and the game is offline,
  // server type 0. Bombs, rockets and spring stay zero, so the panel comes without an animation
  // unless a test sets cbSpring.
  static tagGameEndInfo Info(int32_t s0, int32_t s1, int32_t s2, uint16_t landlord, uint16_t me = 1,
                             uint16_t serverType = 0) {
    tagGameEndInfo info{};
    info.lScore[0] = s0;
    info.lScore[1] = s1;
    info.lScore[2] = s2;
    info.wLandlordView = landlord;
    info.wMeView = me;
    info.wServerType = serverType;
    return info;
  }
  // The local reference ends with this function, and the scene keeps the panel alive from then on.
  // The returned pointer is therefore good only until removeFromParent().
  CGameEndView* OpenPanel(const tagGameEndInfo& info) {
    engine::RefPtr<CGameEndView> view = CGameEndView::CreateGameEndView(info);
    scene->addChild(view, 10);
    return view.get();
  }
  // A missing node and one that isn't a sprite both give "(none)", so a wrong tag shows up as a
  // readable mismatch and not as a crash.
  static std::string Picture(engine::Node* view, int tag) {
    auto* s = dynamic_cast<engine::Sprite*>(view->getChildByTag(tag));
    return s ? s->pictureName() : "(none)";
  }
  static engine::Label* LabelOf(engine::Node* view, int tag) {
    return dynamic_cast<engine::Label*>(view->getChildByTag(tag));
  }
  // The visible score text of a view chair: "win:+800", "loss:-800" or "" when none shows.
  static std::string ScoreText(engine::Node* view, int chair) {
    engine::Label* won = LabelOf(view, CGameEndView::kTagWinScore + chair);
    engine::Label* lost = LabelOf(view, CGameEndView::kTagLossScore + chair);
    // Kept apart from the empty string, which means that both labels exist and are hidden.
    if (!won || !lost) return "(missing)";
    // Both texts are joined if both labels show, for example "win:+5loss:-5", which matches no
    // expected value. Showing the two together therefore fails the test.
    std::string out;
    if (won->isVisible()) out += "win:" + won->getString();
    if (lost->isVisible()) out += "loss:" + lost->getString();
    return out;
  }
};

TEST_F(ClientEndTest, ResultPicturePerOutcome) {
  struct Case {
    const char* name;
    tagGameEndInfo info;
    const char* picture;
  };
  // The own score decides between winning and losing, and the landlord's chair decides which pair
  // of pictures is used. Offline, a score of 10 still counts as lost, while the same 10 wins on
  // server type 2. An own chair of 7 has no score to look up and falls back to the draw picture.
  const Case cases[] = {
      {"lord wins", Info(-800, 1600, -800, 1), "gamescene/Img_LordWin.png"},
      {"lord loses", Info(800, -1600, 800, 1), "gamescene/Img_LordLost.png"},
      {"farmer wins", Info(1600, 800, -800, 2, 1), "gamescene/Img_FarmeWin.png"},
      {"farmer loses", Info(-1600, -800, 800, 2, 1), "gamescene/Img_FarmeLost.png"},
      {"draw as lord", Info(0, 0, 0, 1), "gamescene/Img_LiuJu.png"},
      {"draw as farmer", Info(0, 0, 0, 0), "gamescene/Img_LiuJu.png"},
      {"offline lord 10", Info(-5, 10, -5, 1), "gamescene/Img_LordLost.png"},
      {"offline farmer 10", Info(10, 10, -20, 2), "gamescene/Img_FarmeLost.png"},
      {"online lord 10", Info(-5, 10, -5, 1, 1, 2), "gamescene/Img_LordWin.png"},
      {"own chair out of range", Info(100, 100, 100, 1, 7), "gamescene/Img_LiuJu.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CGameEndView* view = OpenPanel(c.info);
    // No time has passed since the panel was added, so without a spring it must be complete at
    // once.
    ASSERT_TRUE(view->IsDrawn());
    EXPECT_EQ(Picture(view, CGameEndView::kTagResult), c.picture);
    engine::Node* result = view->getChildByTag(CGameEndView::kTagResult);
    EXPECT_EQ(result->getPosition(), engine::Vec2(480, 0.65f * 640));
    EXPECT_EQ(Picture(view, CGameEndView::kTagBackground), "gamescene/Img_JieSuan_BK.png");
    EXPECT_EQ(view->getChildByTag(CGameEndView::kTagBackground)->getPosition(),
              engine::Vec2(480, 0.48f * 640));
    // Takes the panel down before the next row, after which the pointer must not be used.
    view->removeFromParent();
  }
}

TEST_F(ClientEndTest, ScoreLabelsPerViewChair) {
  struct Case {
    const char* name;
    tagGameEndInfo info;
    const char* text[3];
  };
  // Zero is where the modes differ: offline it is written as "+0" in the winner's label, online
  // neither label shows. The last row proves that this is decided per chair, since the other two
  // still show their scores.
  const Case cases[] = {
      {"lord wins offline", Info(-800, 1600, -800, 1), {"loss:-800", "win:+1600", "loss:-800"}},
      {"one point", Info(1, -2, 1, 1, 1, 3), {"win:+1", "loss:-2", "win:+1"}},
      {"draw offline", Info(0, 0, 0, 1), {"win:+0", "win:+0", "win:+0"}},
      {"draw online", Info(0, 0, 0, 1, 1, 1), {"", "", ""}},
      {"zero beside others online", Info(0, 300, -300, 1, 1, 2), {"", "win:+300", "loss:-300"}},
  };
  // Left, own and right seat. As fractions of 960 x 640 these are (0.25, 0.75), (0.5, 0.4) and
  // (0.75, 0.75).
  const engine::Vec2 places[3] = {{240, 480}, {480, 256}, {720, 480}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CGameEndView* view = OpenPanel(c.info);
    for (int chair = 0; chair < 3; ++chair) {
      SCOPED_TRACE(chair);
      EXPECT_EQ(ScoreText(view, chair), c.text[chair]);
      engine::Label* won = LabelOf(view, CGameEndView::kTagWinScore + chair);
      engine::Label* lost = LabelOf(view, CGameEndView::kTagLossScore + chair);
      // Font and place are checked for both labels of a chair, including the hidden one, so both
      // must be set up whatever the score.
      EXPECT_EQ(won->getBMFontFile(), "vuzFont/YingShu.fnt");
      EXPECT_EQ(lost->getBMFontFile(), "vuzFont/ShuShu.fnt");
      EXPECT_EQ(won->getPosition(), places[chair]);
      EXPECT_EQ(lost->getPosition(), places[chair]);
    }
    view->removeFromParent();
  }
}

TEST_F(ClientEndTest, CountsAndSpringMark) {
  tagGameEndInfo info = Info(-1600, 3200, -1600, 1);
  info.wBombCount = 2;
  info.wRocketCount = 1;
  CGameEndView* plain = OpenPanel(info);
  struct Row {
    int tag;
    const char* text;
    float x;
  };
  // The spring count reads "0" here because cbSpring was left at zero.
  for (const Row& r : {Row{CGameEndView::kTagBombCount, "2", 0.56f},
                       Row{CGameEndView::kTagRocketCount, "1", 0.478f},
                       Row{CGameEndView::kTagSpring, "0", 0.635f}}) {
    SCOPED_TRACE(r.tag);
    engine::Label* label = LabelOf(plain, r.tag);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getString(), r.text);
    EXPECT_EQ(label->getBMFontFile(), "vuzFont/JieSuanShu.fnt");
    EXPECT_EQ(label->getPosition(), engine::Vec2(r.x * 960, 0.505f * 640));
  }
  // The reserved word is carried, not shown.
  info.lReserved = 12345;
  // The label only says whether there was a spring: the value 2 must appear as "1".
  info.cbSpring = 2;
  CGameEndView* anti = OpenPanel(info);
  // Value 2 plays 42 pictures of 0.1 s, 4.2 s in all, so 4.3 s is just enough to reach the panel.
  director->advance(4.3);
  ASSERT_TRUE(anti->IsDrawn());
  EXPECT_EQ(LabelOf(anti, CGameEndView::kTagSpring)->getString(), "1");
  EXPECT_EQ(anti->GetInfo().lReserved, 12345);
}

TEST_F(ClientEndTest, SpringAnimationsComeBeforeThePanel) {
  struct Case {
    uint8_t spring;
    const char* firstFrame;
    const char* lastFrame;
    int frames;
  };
  const Case cases[] = {
      {1, "gamescene/animation/Img_Spring_1.png", "gamescene/animation/Img_Spring_33.png", 33},
      {2, "gamescene/animation/Img_UnSpring_1.png", "gamescene/animation/Img_UnSpring_42.png", 42},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spring);
    tagGameEndInfo info = Info(-800, 1600, -800, 1);
    info.cbSpring = c.spring;
    CGameEndView* view = OpenPanel(info);
    // One frame at 60 per second, enough to start the animation but too short to leave its first
    // picture.
    director->advance(1.0 / 60);
    // Only the animation at first, at the centre above everything.
    EXPECT_FALSE(view->IsDrawn());
    EXPECT_EQ(view->getChildByTag(CGameEndView::kTagResult), nullptr);
    // The labels mustn't merely be hidden during the animation; they aren't created until the
    // panel is drawn.
    EXPECT_EQ(view->getChildByTag(CGameEndView::kTagWinScore + 1), nullptr);
    engine::Node* anim = view->getChildByTag(CGameEndView::kTagAnimation);
    ASSERT_NE(anim, nullptr);
    EXPECT_EQ(anim->getZOrder(), CGameEndView::kAnimationZ);
    EXPECT_EQ(anim->getPosition(), engine::Vec2(480, 320));
    EXPECT_EQ(Picture(view, CGameEndView::kTagAnimation), c.firstFrame);
    EXPECT_EQ(anim->getContentSize(), engine::Size(315, 297));
    // Still the animation just before its last frame has had its 0.1 s.
    director->advance(c.frames * 0.1 - 0.05 - 1.0 / 60);
    EXPECT_FALSE(view->IsDrawn());
    EXPECT_EQ(Picture(view, CGameEndView::kTagAnimation), c.lastFrame);
    // Then the panel, and the animation gone.
    director->advance(0.1);
    EXPECT_TRUE(view->IsDrawn());
    EXPECT_EQ(view->getChildByTag(CGameEndView::kTagAnimation), nullptr);
    EXPECT_EQ(Picture(view, CGameEndView::kTagResult), "gamescene/Img_LordWin.png");
    EXPECT_EQ(ScoreText(view, 1), "win:+1600");
    view->removeFromParent();
  }
}

TEST_F(ClientEndTest, OtherSpringValuesDrawAtOnce) {
  // Only 1 and 2 name an animation. The neighbouring 3 and the largest byte 255 must behave like 0
  // and not wait for pictures that never play.
  for (uint8_t spring : {uint8_t{0}, uint8_t{3}, uint8_t{255}}) {
    // The cast makes the trace print a number; a uint8_t would come out as a character.
    SCOPED_TRACE(static_cast<int>(spring));
    tagGameEndInfo info = Info(-800, 1600, -800, 1);
    info.cbSpring = spring;
    CGameEndView* view = OpenPanel(info);
    EXPECT_TRUE(view->IsDrawn());
    EXPECT_EQ(view->getChildByTag(CGameEndView::kTagAnimation), nullptr);
    view->removeFromParent();
  }
}

}  // namespace

// ---- Offscreen picture ----------------------------------------------------------------------

#include "client/RoleAction.h"
#include "tests/support/Screenshot.h"

namespace {

// The end panel over the table with the seats' figures in their win and lose poses, drawn
// by the real SDL2 renderer offscreen and saved as gameend_panel.png in the test's folder.
class ClientEndScreenshot : public ddztest::SceneTest {
 protected:
  void SetUp() override {
    // A failure here leaves SetUp before the scene is built, and the test body is then skipped, so
    // it may rely on a working renderer.
    ASSERT_NE(shot.Device(), nullptr);
    SceneTest::SetUp();
  }

  // As a member it is constructed before SetUp runs, which is why the device can be checked there
  // first.
  ddztest::Screenshot shot{*this};
};

TEST_F(ClientEndScreenshot, PanelOverTheTable) {
  engine::RefPtr<engine::Sprite> table = engine::Sprite::create("Img_Wnd_BK.jpg");
  table->setPosition(480, 320);
  scene->addChild(table);
  const engine::Vec2 seats[3] = {{96, 511}, {96, 288}, {864, 511}};
  for (int chair = 0; chair < 3; ++chair) {
    engine::RefPtr<CRoleAction> role = CRoleAction::create(chair + 1);
    role->setPosition(seats[chair]);
    role->setScale(0.8f);
    // Only the right seat's figure is mirrored.
    role->setFlip(chair == 2);
    scene->addChild(role, 1);
    // Matches the scores below: chair 1 has won 3200 and takes action 3, the two losers take
    // action 4.
    role->RunAct(chair == 1 ? 3 : 4);
  }
  tagGameEndInfo info{};
  info.lScore[0] = -1600;
  info.lScore[1] = 3200;
  info.lScore[2] = -1600;
  info.wLandlordView = 1;
  info.wMeView = 1;
  info.wBombCount = 2;
  info.wRocketCount = 1;
  scene->addChild(CGameEndView::CreateGameEndView(info).get(), 10);
  // cbSpring is zero, so the panel is already drawn and this time only lets the figures move into
  // their poses.
  AdvanceSeconds(3);
  ASSERT_TRUE(shot.Save("gameend_panel.png"));
  // Magenta marks a picture that could not be found, so a single such pixel fails the test even
  // though the file was saved.
  EXPECT_EQ(shot.MagentaPixels(), 0) << "a picture is missing";
}

}  // namespace
