// The play animations and the seats' figures on the virtual clock: which frame shows when,
// where the sprite is, how long it lasts and that it goes away.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "client/AnimationGather.h"
#include "client/RoleAction.h"
#include "engine/Engine.h"
#include "tests/support/SceneFixture.h"

namespace {

// Shared helpers for both test groups. Shown turns the frame on display into a string that can be
// compared with an expected name. Mark and At work as a pair: Mark fixes a zero point and At moves
// the clock to an offset from it, so the offsets in a test read as absolute times and the steps
// between samples don't have to be added up.
class EffectsFixture : public ddztest::SceneTest {
 protected:
  // What a sprite shows: "picture" for a whole picture, "picture@x" for a strip piece.
  static std::string Shown(const engine::Sprite* s) {
    engine::RefPtr<engine::SpriteFrame> f = s->displayFrame();
    if (!f) return "(none)";
    // Only a positive x offset adds the suffix, so the first piece of a strip, at x = 0, reads the
    // same as a whole picture: "Role/1_6.png", then "Role/1_6.png@120". Strip below builds its
    // expected names to match.
    if (f->getRect().size.width > 0 && f->getRect().origin.x > 0) {
      char piece[16];
      std::snprintf(piece, sizeof piece, "@%d", static_cast<int>(f->getRect().origin.x));
      return f->getTextureName() + piece;
    }
    return f->getTextureName();
  }
  static std::string Numbered(const char* pattern, int i) {
    char name[96];
    std::snprintf(name, sizeof(name), pattern, i);
    return name;
  }
  // Advances the clock to `t` seconds after the mark.
  void At(double t) { director->advance(t - (director->getElapsedSeconds() - mark)); }
  // Times given to At must grow after a Mark, because At advances by the difference: with 0.12 s
  // already gone, At(0.2) advances 0.08 s, while a smaller time would ask for a negative step.
  void Mark() { mark = director->getElapsedSeconds(); }

  double mark = 0;
};

// ---- Play animations ----------------------------------------------------------------------

class ClientEffectsAnimation : public EffectsFixture {
 protected:
  void SetUp() override {
    // The base fixture goes first because the lines below need its scene.
    EffectsFixture::SetUp();
    gather = AnimationGather::create();
    scene->addChild(gather, 20);
  }
  void TearDown() override {
    // The fixture's reference is dropped before the base class tears down the scene and clock.
    gather = nullptr;
    EffectsFixture::TearDown();
  }
  // This second reference, besides the scene's, keeps the node and its sprites usable after a test
  // takes it off the screen.
  engine::RefPtr<AnimationGather> gather;
};

TEST_F(ClientEffectsAnimation, SpritesStartHiddenFromTheBlankPicture) {
  for (int id = AnimationGather::kFirstId; id <= AnimationGather::kLastId; ++id) {
    SCOPED_TRACE(id);
    engine::Sprite* s = gather->GetAnimationSprite(id);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->getTag(), id);
    EXPECT_FALSE(s->isVisible());
    EXPECT_EQ(s->pictureName(), AnimationGather::kBlank);
  }
  // Numbers just outside the animations' range give null, not some default sprite, so a caller
  // with an unchecked id must test the result.
  EXPECT_EQ(gather->GetAnimationSprite(100), nullptr);
  EXPECT_EQ(gather->GetAnimationSprite(107), nullptr);
}

TEST_F(ClientEffectsAnimation, FramesAreLoadedWhenFirstPlayedAndLetGoWithTheScreen) {
  engine::TextureCache& cache = director->textureCache();
  const std::string first = "gamescene/animation/Licensing_1.png";
  const std::string last = "gamescene/animation/Licensing_47.png";
  EXPECT_EQ(cache.textureForKey(first), nullptr) << "nothing loaded before it plays";
  gather->SelectAnimation(AnimationGather::kDealing);
  EXPECT_NE(cache.textureForKey(first), nullptr);
  EXPECT_NE(cache.textureForKey(last), nullptr);
  // Playing one animation must not pull in the frames of another.
  EXPECT_EQ(cache.textureForKey("gamescene/animation/bomb_1.png"), nullptr);
  // No Mark was set here, so this counts from the zero that mark starts with.
  At(1.0);
  gather->removeFromParent();  // the screen leaves
  EXPECT_EQ(cache.textureForKey(first), nullptr);
  EXPECT_EQ(cache.textureForKey(last), nullptr);
  // The sprite outlives the removal and must be back on its blank picture, as its own frames have
  // just left the cache.
  EXPECT_EQ(gather->GetAnimationSprite(AnimationGather::kDealing)->pictureName(),
            AnimationGather::kBlank);
  // Back on a screen, it plays again from freshly loaded frames.
  scene->addChild(gather, 20);
  gather->SelectAnimation(AnimationGather::kDealing);
  EXPECT_NE(cache.textureForKey(first), nullptr);
  EXPECT_TRUE(gather->GetAnimationSprite(AnimationGather::kDealing)->isVisible());
}

// Covers the animations that stay in one place and play their frames once. Each case runs to its
// end before the next starts, and Mark gives each its own zero.
TEST_F(ClientEffectsAnimation, OnceAnimationsFramesDurationAndRemoval) {
  struct Case {
    int id;
    const char* frame;
    int frames;
    // Time per frame, not the whole length: 13 frames of 0.1 s make 1.3 s, and 47 of 0.06 s make
    // 2.82 s.
    double seconds;
    engine::Size size;
    engine::Vec2 place;
  };
  const Case cases[] = {
      {103, "gamescene/animation/OneObey_%d.png", 17, 0.08, {290, 175}, {480, 384}},
      {104, "gamescene/animation/TwoObey_%d.png", 18, 0.08, {290, 195}, {480, 384}},
      {105, "gamescene/animation/bomb_%d.png", 13, 0.1, {347, 744}, {480, 384}},
      {106, "gamescene/animation/Licensing_%d.png", 47, 0.06, {724, 380}, {480, 320}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    engine::Sprite* s = gather->GetAnimationSprite(c.id);
    gather->SelectAnimation(c.id);
    // Must follow the start with no clock step between, or every sample below would be late.
    Mark();
    EXPECT_TRUE(s->isVisible());
    EXPECT_EQ(s->getPosition(), c.place);
    // Every frame in turn, sampled in the middle of its time.
    for (int i = 0; i < c.frames; ++i) {
      // The middle of a frame is furthest from both switches, so rounding can't pick a neighbour.
      // For the bomb, i = 2 samples at 0.25 s and expects picture 3, as file numbers start at 1.
      At((i + 0.5) * c.seconds);
      ASSERT_EQ(Shown(s), Numbered(c.frame, i + 1)) << "frame " << i + 1;
      ASSERT_TRUE(s->isVisible());
    }
    // The clock still stands in the last frame here, so this is the size while that picture shows.
    EXPECT_EQ(s->getContentSize(), c.size);
    EXPECT_EQ(s->getPosition(), c.place);
    // Gone once the last frame has had its time.
    At(c.frames * c.seconds + 0.05);
    EXPECT_FALSE(s->isVisible());
    EXPECT_EQ(s->numberOfRunningActions(), 0u);
  }
}

// Covers the two animations that move across the screen: the flight lasts 2 s, and the frame loop
// must end with it.
TEST_F(ClientEffectsAnimation, FlightsLoopTheirFramesWhileCrossing) {
  struct Case {
    int id;
    const char* frame;
    engine::Size size;
    engine::Vec2 from, to;
  };
  const Case cases[] = {
      {101, "gamescene/animation/KingBom_%d.png", {288, 433}, {480, 6.4f}, {480, 1280}},
      {102, "gamescene/animation/Plane_%d.png", {298, 196}, {960, 320}, {-288, 320}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    engine::Sprite* s = gather->GetAnimationSprite(c.id);
    gather->SelectAnimation(c.id);
    Mark();
    EXPECT_NEAR(s->getPositionX(), c.from.x, 0.01);
    EXPECT_NEAR(s->getPositionY(), c.from.y, 0.01);
    // Three frames of 0.08 s, over and over.
    for (int i = 0; i < 12; ++i) {
      // Twelve steps go four times round the three frames: i = 4 samples at 0.36 s and expects
      // picture 2. The last sample is at 0.92 s, which leaves At(1.0) below still ahead of the
      // clock.
      At((i + 0.5) * 0.08);
      ASSERT_EQ(Shown(s), Numbered(c.frame, i % 3 + 1)) << "step " << i;
    }
    EXPECT_EQ(s->getContentSize(), c.size);
    // Half-way at 1 s.
    At(1.0);
    // Half the way in half the time: the rocket should be near y = 643.2 and the plane near x =
    // 336.
    EXPECT_NEAR(s->getPositionX(), (c.from.x + c.to.x) / 2, 1.0);
    EXPECT_NEAR(s->getPositionY(), (c.from.y + c.to.y) / 2, 1.0);
    EXPECT_TRUE(s->isVisible());
    // Arrived and gone at 2 s; nothing runs on afterwards.
    At(2.05);
    EXPECT_FALSE(s->isVisible());
    // A looping frame action has no end of its own, so this shows that it was stopped along with
    // the flight.
    EXPECT_EQ(s->numberOfRunningActions(), 0u);
    EXPECT_NEAR(s->getPositionX(), c.to.x, 0.01);
    EXPECT_NEAR(s->getPositionY(), c.to.y, 0.01);
  }
}

TEST_F(ClientEffectsAnimation, SelectingAgainRestartsFromTheStart) {
  engine::Sprite* rocket = gather->GetAnimationSprite(101);
  gather->SelectAnimation(101);
  director->advance(1.5);
  // Makes sure the rocket is well under way, so that the low position checked next can only come
  // from a restart.
  ASSERT_GT(rocket->getPositionY(), 600);
  gather->SelectAnimation(101);
  EXPECT_NEAR(rocket->getPositionY(), 0.01 * 640, 0.01);
  EXPECT_EQ(Shown(rocket), "gamescene/animation/KingBom_1.png");
  // The new flight has its full 2 s.
  director->advance(1.9);
  // The first flight had 0.5 s left when it was replaced. Had it kept running, its end would have
  // hidden the sprite by now.
  EXPECT_TRUE(rocket->isVisible());
  director->advance(0.15);
  EXPECT_FALSE(rocket->isVisible());

  engine::Sprite* bomb = gather->GetAnimationSprite(105);
  gather->SelectAnimation(105);
  director->advance(1.0);
  gather->SelectAnimation(105);
  director->advance(0.05);
  EXPECT_EQ(Shown(bomb), "gamescene/animation/bomb_1.png");
  // The restarted bomb is now 1.25 s into its 1.3 s, whereas the first run would have ended 0.3 s
  // after the restart.
  director->advance(1.2);
  EXPECT_TRUE(bomb->isVisible());
}

TEST_F(ClientEffectsAnimation, OtherIdsDoNothing) {
  for (int id : {0, 100, 107, -101, 1000}) {
    SCOPED_TRACE(id);
    gather->SelectAnimation(id);
    // Checks all sprites, not only one, since a wrong id could also start a neighbour.
    for (int a = AnimationGather::kFirstId; a <= AnimationGather::kLastId; ++a) {
      EXPECT_FALSE(gather->GetAnimationSprite(a)->isVisible());
      EXPECT_EQ(gather->GetAnimationSprite(a)->numberOfRunningActions(), 0u);
    }
  }
}

TEST_F(ClientEffectsAnimation, AnimationsRunSideBySide) {
  gather->SelectAnimation(105);
  gather->SelectAnimation(101);
  director->advance(0.15);
  EXPECT_TRUE(gather->GetAnimationSprite(105)->isVisible());
  EXPECT_TRUE(gather->GetAnimationSprite(101)->isVisible());
  director->advance(1.3);  // the bomb's 1.3 s are over, the rocket still flies
  EXPECT_FALSE(gather->GetAnimationSprite(105)->isVisible());
  EXPECT_TRUE(gather->GetAnimationSprite(101)->isVisible());
}

// ---- Figures ------------------------------------------------------------------------------

class ClientEffectsRole : public EffectsFixture {
 protected:
  // The local reference ends on return and the scene's remains, so the plain pointer is good only
  // while the figure stays in the scene.
  CRoleAction* Add(int f) {
    engine::RefPtr<CRoleAction> role = CRoleAction::create(f);
    role->setPosition(96, 511);
    scene->addChild(role);
    return role.get();
  }
  // The strip pieces of a 120-wide figure: "Role/f_k.png", then "@120", "@240", ...
  static std::vector<std::string> Strip(int f, int strip, int frames) {
    std::vector<std::string> out;
    char name[32];
    std::snprintf(name, sizeof(name), "Role/%d_%d.png", f, strip);
    for (int i = 0; i < frames; ++i)
      out.push_back(i == 0 ? std::string(name) : std::string(name) + "@" + std::to_string(120 * i));
    return out;
  }
  // Samples each 0.2 s frame in its middle and returns what was shown.
  std::vector<std::string> Play(CRoleAction* role, size_t frames) {
    // Call it right after starting an action, since it sets the mark itself. It stops half a frame
    // before the last frame ends, and the mark stays valid for later At calls.
    std::vector<std::string> shown;
    Mark();
    for (size_t i = 0; i < frames; ++i) {
      At((i + 0.5) * CRoleAction::kFrameSeconds);
      shown.push_back(Shown(role));
    }
    return shown;
  }
};

TEST_F(ClientEffectsRole, FigurePictureAndFrameWidth) {
  for (int f = 0; f < 5; ++f) {
    SCOPED_TRACE(f);
    CRoleAction* role = Add(f);
    EXPECT_EQ(role->getActID(), f);
    EXPECT_EQ(role->pictureName(), "Role/" + std::to_string(f) + "_0.png");
    EXPECT_EQ(role->getContentSize(), engine::Size(120, 150));
    EXPECT_EQ(CRoleAction::FrameWidth(f), 120);
  }
  // A figure number outside 0..4 (a face id from elsewhere) shows figure 0.
  for (int f : {-1, 5, 99}) {
    SCOPED_TRACE(f);
    CRoleAction* role = Add(f);
    EXPECT_EQ(role->getActID(), 0);
    EXPECT_EQ(role->pictureName(), "Role/0_0.png");
  }
  CRoleAction* role = Add(1);
  // Changing the figure swaps the picture at once, with no action needed.
  role->setActID(4);
  EXPECT_EQ(role->pictureName(), "Role/4_0.png");
}

TEST_F(ClientEffectsRole, ActionStripsThenExtraPictures) {
  struct Case {
    // The strip number is kept apart from the action because they differ: action 6 plays strip 7,
    // while strip 6 is the in-game waiting pose.
    int figure, action;
    int strip, stripFrames;
    std::vector<std::string> extras;
  };
  const std::vector<Case> cases = {
      {0, 1, 1, 4, {}},
      {1, 1, 1, 4, {"Role/1_1_1.png"}},
      {3, 2, 2, 4, {"Role/3_2_1.png", "Role/3_2_2.png"}},
      {0, 2, 2, 4, {}},
      {2, 3, 3, 4, {"Role/2_3_1.png", "Role/2_3_2.png", "Role/2_3_3.png"}},
      {0, 3, 3, 4, {"Role/0_3_1.png"}},
      {1, 4, 4, 3, {"Role/1_4_1.png", "Role/1_4_2.png", "Role/1_4_3.png"}},
      {4, 4, 4, 3, {"Role/4_4_1.png"}},
      {0, 5, 5, 3, {"Role/0_5_1.png"}},
      {4, 5, 5, 3, {"Role/4_5_1.png", "Role/4_5_2.png"}},
      {1, 6, 7, 4, {"Role/1_7_1.png", "Role/1_7_2.png", "Role/1_7_3.png"}},
      {2, 6, 7, 4, {"Role/2_7_1.png"}},
      {0, 6, 7, 4, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("figure " + std::to_string(c.figure) + " action " + std::to_string(c.action));
    CRoleAction* role = Add(c.figure);
    // For figure 1, action 4 this gives Role/1_4.png, @120 and @240, then the three extras: six
    // frames, 1.2 s in all.
    std::vector<std::string> expected = Strip(c.figure, c.strip, c.stripFrames);
    expected.insert(expected.end(), c.extras.begin(), c.extras.end());
    role->RunAct(c.action);
    EXPECT_EQ(Play(role, expected.size()), expected);
    role->removeFromParent();
  }
}

TEST_F(ClientEffectsRole, NamedActionsAndUnknownNumbers) {
  CRoleAction* role = Add(2);
  using Fn = void (CRoleAction::*)();
  const Fn named[] = {&CRoleAction::RunActActSub_1, &CRoleAction::RunActActSub_2,
                      &CRoleAction::RunActActSub_3, &CRoleAction::RunActActSub_4,
                      &CRoleAction::RunActActSub_5, &CRoleAction::RunActActSub_6};
  const int strips[] = {1, 2, 3, 4, 5, 7};
  for (int k = 0; k < 6; ++k) {
    SCOPED_TRACE(k + 1);
    (role->*named[k])();
    // Lands in the action's first frame and leaves it unfinished, so each later call must also
    // replace one that is still running.
    director->advance(0.1);
    EXPECT_EQ(Shown(role), "Role/2_" + std::to_string(strips[k]) + ".png");
  }
  role->setActID(2);
  // Numbers without an action leave the figure still, on its standing picture.
  for (int bad : {0, 7, -1}) {
    role->RunAct(bad);
    EXPECT_EQ(role->numberOfRunningActions(), 0u);
    EXPECT_EQ(Shown(role), "Role/2_0.png");
  }
}

TEST_F(ClientEffectsRole, FlippedFigureMirrorsEveryFrame) {
  CRoleAction* role = Add(3);
  role->setFlip(true);
  role->RunAct(2);
  for (const std::string& shown : Play(role, 6)) {
    SCOPED_TRACE(shown);
    EXPECT_TRUE(role->isFlipX());
  }
  role->setFlip(false);
  // setFlip keeps two things in step: the sprite's own mirroring and the flag that isFlip reports.
  EXPECT_FALSE(role->isFlipX());
  EXPECT_FALSE(role->isFlip());
}

TEST_F(ClientEffectsRole, WaitingPoseThenIdleAfterARandomPause) {
  struct Case {
    const char* name;
    void (CRoleAction::*wait)();
    int poseStrip, poseFrames, mode;
  };
  const Case cases[] = {
      {"in game", &CRoleAction::RunActGameWait, 6, 2, 2},
      {"outside a game", &CRoleAction::RunActWait, 0, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CRoleAction* role = Add(1);
    // A fixed seed makes the pauses the same on each run.
    role->GetRandom().Seed(7);
    role->RunAct(4);  // something else running first: the wait stops it
    director->advance(0.3);
    (role->*c.wait)();
    EXPECT_EQ(role->GetWaitMode(), c.mode);
    std::vector<std::string> pose = Strip(1, c.poseStrip, c.poseFrames);
    EXPECT_EQ(Play(role, pose.size()), pose);
    // The pause: whole seconds in 4..13, the pose's last frame held meanwhile; then the
    // idle action (the wave strip, 4 frames) and the pose's first frame again: 1 s.
    std::set<int> pauses;
    // Time from the mark, set in Play, to the start of the next pause. With a two-frame pose it
    // starts at 0.4; a pause of 7 s would put the idle action at 7.4 and the next pause at 8.4.
    double cycle = pose.size() * 0.2;
    for (int loop = 0; loop < 6; ++loop) {
      SCOPED_TRACE(loop);
      // Just past the start of the pause, so that GetLastPause already gives the new value.
      At(cycle + 0.01);
      const int pause = role->GetLastPause();
      ASSERT_GE(pause, 4);
      ASSERT_LE(pause, 13);
      pauses.insert(pause);
      const std::string held = Shown(role);
      // The first pause follows the pose itself, later ones follow the idle action, which ends on
      // the pose's first frame. With a one-frame pose both are the same picture.
      EXPECT_EQ(held, loop == 0 ? pose.back() : pose.front());
      At(cycle + pause - 0.1);
      EXPECT_EQ(Shown(role), held);
      At(cycle + pause + 0.1);
      EXPECT_EQ(Shown(role), "Role/1_1.png");
      At(cycle + pause + 0.3);
      EXPECT_EQ(Shown(role), "Role/1_1.png@120");
      // Falls in the fifth 0.2 s frame, after the four of the wave strip.
      At(cycle + pause + 0.9);
      EXPECT_EQ(Shown(role), pose.front());
      cycle += pause + 1.0;
    }
    EXPECT_GT(pauses.size(), 1u);  // not one fixed delay
    role->removeFromParent();
  }
}

TEST_F(ClientEffectsRole, AfterAnActionBackToWaitingOrHold) {
  // A pass during the game goes back to the in-game pose.
  CRoleAction* role = Add(2);
  role->RunActGameWait();
  director->advance(0.5);
  role->RunAct(5);
  director->advance(5 * 0.2 + 0.1);  // 3 strip frames and 2 extras
  // The action leaves the waiting mode set, and that is what brings the pose back once its 1.0 s
  // is over.
  EXPECT_EQ(role->GetWaitMode(), 2);
  EXPECT_EQ(Shown(role), "Role/2_6.png");
  // A win holds its last picture for the end panel.
  role->RunAct(3);
  // Far longer than the longest pause of 13 s plus the idle action, so any return to waiting would
  // show.
  director->advance(30);
  EXPECT_EQ(Shown(role), "Role/2_3_3.png");
  EXPECT_EQ(role->numberOfRunningActions(), 0u);
  // Without a waiting mode an action simply ends on its last frame.
  CRoleAction* fresh = Add(0);
  fresh->RunAct(1);
  director->advance(2);
  // Four frames take 0.8 s, so at 2 s the strip is long over and its last piece, 3 * 120 = 360, is
  // still shown.
  EXPECT_EQ(Shown(fresh), "Role/0_1.png@360");
}

}  // namespace
