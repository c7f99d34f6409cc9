// The options dialog: the switches, the settings store, the background music and the
// focus group 8888, on the virtual clock with the recording sound backend.
#include <gtest/gtest.h>

#include "shell/OptionLayer.h"
#include "tests/shell/UiFixture.h"

namespace {

// Each test opens the dialog over the fixture's screen, works it by touch or remote key, and then
// compares four things that must agree: the dialog's buttons, the focus model, the stored settings
// and the requests recorded by the sound backend.
class OptionLayerTest : public uitest::UiTest {
 protected:
  // The settings are stored before the dialog is created, because it takes its first state from
  // them. The robot setting is not touched here, so a test that depends on it must set it. The
  // returned pointer holds no reference: the tests look at a closed dialog before the next
  // advance, or keep a RefPtr to it.
  COptionLayer* open(bool music, bool effect) {
    engine::UserDefault::get().setBoolForKey("isMusic", music);
    engine::UserDefault::get().setBoolForKey("isEffect", effect);
    engine::RefPtr<COptionLayer> dialog = COptionLayer::create();
    screen->addChild(dialog, 100);
    director->advance(0.1);
    return dialog.get();
  }
  // The focus model is a single shared instance, so a group left behind by one dialog would still
  // be there for the next.
  static CFocusMain* focus() { return CFocusMain::GetInstance(); }
  static bool enabled(COptionLayer* d, int tag) { return d->GetButton(tag)->isEnabled(); }
  std::vector<std::string> music() { return sound().musicPlayed(); }
  // The backend records full paths, so the expected name has to be resolved the same way before
  // comparing.
  static std::string musicPath() { return engine::FileUtils::fullPath("sound/GameBGM.mp3"); }
  // Where the icon stands for a button: the centre of its box.
  static engine::Vec2 at(COptionLayer* d, int tag) { return CentreOf(d->GetButton(tag)); }
};

TEST_F(OptionLayerTest, LayoutAndTheEnabledButtonOfEachPair) {
  struct Case {
    bool music, effect;
    int musicItemTag, effectItemTag;  // the enabled button of each pair
  };
  // The enabled button is the one that would change the setting, so it is the opposite of the
  // current state: with music on, the "off" button is enabled.
  const Case cases[] = {
      {true, true, COptionLayer::kTagMusicOff, COptionLayer::kTagEffectOff},
      {false, true, COptionLayer::kTagMusicOn, COptionLayer::kTagEffectOff},
      {true, false, COptionLayer::kTagMusicOff, COptionLayer::kTagEffectOn},
      {false, false, COptionLayer::kTagMusicOn, COptionLayer::kTagEffectOn},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.music) + std::to_string(c.effect));
    // Each round ends by expecting exactly "out 1" on the screen, so the "in 1" caused by the
    // previous dialog's leaving must not be in the list any more.
    screen->Register();
    COptionLayer* d = open(c.music, c.effect);
    EXPECT_EQ(d->IsMusicOn(), c.music);
    EXPECT_EQ(d->IsEffectOn(), c.effect);
    EXPECT_EQ(d->GetBackground()->pictureName(), "Bg_Option.png");
    EXPECT_EQ(d->GetBackground()->getPosition(), engine::Vec2(480, 320));
    // Positions are fractions of the 960 x 640 screen: close stands at (635.52, 438.4). Tags 2 and
    // 3 are the effects pair at height 275.2, tags 4 and 5 the music pair at height 348.8, with
    // "on" to the left of "off".
    const std::pair<int, engine::Vec2> places[] = {{1, {0.662f * 960, 0.685f * 640}},
                                                   {2, {0.51f * 960, 0.43f * 640}},
                                                   {3, {0.61f * 960, 0.43f * 640}},
                                                   {4, {0.51f * 960, 0.545f * 640}},
                                                   {5, {0.61f * 960, 0.545f * 640}}};
    for (auto [tag, p] : places) {
      EXPECT_EQ(d->GetButton(tag)->getPosition(), p) << tag;
      EXPECT_EQ(d->GetButton(tag)->getTag(), tag);
    }
    EXPECT_TRUE(enabled(d, COptionLayer::kTagClose));
    for (int tag : {2, 3, 4, 5})
      EXPECT_EQ(enabled(d, tag), tag == c.musicItemTag || tag == c.effectItemTag) << tag;
    // The gold frame marks the current state: the disabled button of each pair.
    EXPECT_EQ(d->GetMusicMark()->getPosition(), d->GetButton(c.music ? 4 : 5)->getPosition());
    // The mark is on the opposite button to the focus item: with effects on it frames tag 2, while
    // tag 3 is the one that can be pressed.
    EXPECT_EQ(d->GetEffectMark()->getPosition(), d->GetButton(c.effect ? 2 : 3)->getPosition());
    // Focus: items 1, 10, 20 on close and the enabled switches; 1 selected, icon on close.
    CFocusLayer* layer = focus()->Search(COptionLayer::kFocusGroup);
    // The layer is dereferenced below, so a missing group has to end the test here.
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(focus()->GetCurManager()->GetZOrder(), 8888);
    EXPECT_EQ(layer->SearchItem(1)->pNode, d->GetButton(1));
    // Item ids 10 and 20 stay the same whatever the state; only the node behind them changes, to
    // whichever button of the pair is enabled.
    EXPECT_EQ(layer->SearchItem(10)->pNode, d->GetButton(c.musicItemTag));
    EXPECT_EQ(layer->SearchItem(20)->pNode, d->GetButton(c.effectItemTag));
    // The links are checked in both directions, since a link down does not by itself prove the one
    // back up.
    EXPECT_EQ(layer->GetItemDownLinkID(1), 10);
    EXPECT_EQ(layer->GetItemUpLinkID(10), 1);
    EXPECT_EQ(layer->GetItemDownLinkID(10), 20);
    EXPECT_EQ(layer->GetItemUpLinkID(20), 10);
    EXPECT_EQ(focus()->GetFocusItem()->nID, 1);
    EXPECT_TRUE(d->GetFocusIcon()->isVisible());
    EXPECT_EQ(d->GetFocusIcon()->getPosition(), at(d, 1));
    EXPECT_EQ(screen->events, (std::vector<std::string>{"out 1"}));
    // Takes the dialog's focus group away with it, so the next round starts with the screen
    // holding the focus.
    d->removeFromParent();
  }
}

TEST_F(OptionLayerTest, MusicOnStoresTrueAndStartsTheGameMusic) {
  COptionLayer* d = open(false, true);
  Tap(at(d, COptionLayer::kTagMusicOn));
  EXPECT_TRUE(engine::UserDefault::get().getBoolForKey("isMusic"));
  // A second UserDefault on the same path reads the file itself, so this fails if the value was
  // changed only in memory.
  EXPECT_TRUE(engine::UserDefault(settingsPath).getBoolForKey("isMusic"));  // on disk at once
  EXPECT_EQ(music(), (std::vector<std::string>{musicPath()}));
  EXPECT_EQ(sound().currentMusic(), musicPath());
  // The pair swaps and the icon goes onto the button that is enabled now.
  EXPECT_FALSE(enabled(d, COptionLayer::kTagMusicOn));
  EXPECT_TRUE(enabled(d, COptionLayer::kTagMusicOff));
  EXPECT_EQ(d->GetMusicMark()->getPosition(),
            d->GetButton(COptionLayer::kTagMusicOn)->getPosition());
  EXPECT_EQ(d->GetFocusIcon()->getPosition(), at(d, COptionLayer::kTagMusicOff));
  // The focus was on the close button when the dialog opened, so a touch moves the focus as well
  // as the icon.
  EXPECT_EQ(focus()->GetFocusItem()->nID, COptionLayer::kItemMusic);
  // A touch on the disabled button changes nothing.
  Tap(at(d, COptionLayer::kTagMusicOn));
  // Still the one start from the first tap; a second entry would mean that the disabled button had
  // restarted the music.
  EXPECT_EQ(music().size(), 1u);
  // Off stops the music and stores false.
  Tap(at(d, COptionLayer::kTagMusicOff));
  EXPECT_FALSE(engine::UserDefault(settingsPath).getBoolForKey("isMusic"));
  // Both the backend's current track and the engine's own playing flag are checked, as either
  // could be left behind when the music stops.
  EXPECT_EQ(sound().currentMusic(), "");
  EXPECT_FALSE(director->audio().isBackgroundMusicPlaying());
  EXPECT_TRUE(enabled(d, COptionLayer::kTagMusicOn));
}

TEST_F(OptionLayerTest, MusicOnLeavesMusicThatIsAlreadyPlaying) {
  director->audio().playBackgroundMusic("sound/HallBGM.mp3");
  // Clears the recorded requests but not the playing track, so whatever music() returns later was
  // asked for by the dialog.
  sound().clear();
  COptionLayer* d = open(false, true);
  Tap(at(d, COptionLayer::kTagMusicOn));
  EXPECT_TRUE(engine::UserDefault::get().getBoolForKey("isMusic"));
  EXPECT_TRUE(music().empty());
  EXPECT_EQ(sound().currentMusic(), engine::FileUtils::fullPath("sound/HallBGM.mp3"));
}

TEST_F(OptionLayerTest, EffectsSwitchIsStoredAndPlaysNothing) {
  COptionLayer* d = open(true, true);
  // Cleared after the dialog is open, so that the check for no requests covers just the two taps.
  sound().clear();
  Tap(at(d, COptionLayer::kTagEffectOff));
  EXPECT_FALSE(engine::UserDefault(settingsPath).getBoolForKey("isEffect"));
  EXPECT_TRUE(enabled(d, COptionLayer::kTagEffectOn));
  EXPECT_EQ(d->GetFocusIcon()->getPosition(), at(d, COptionLayer::kTagEffectOn));
  Tap(at(d, COptionLayer::kTagEffectOn));
  EXPECT_TRUE(engine::UserDefault(settingsPath).getBoolForKey("isEffect"));
  EXPECT_TRUE(sound().requests().empty());  // effects already playing are left alone
  EXPECT_TRUE(engine::UserDefault(settingsPath).getBoolForKey("isMusic"));  // untouched
}

// Walks the whole focus chain with the remote, from close through music and effects to the robots
// and back up, pressing enter on each item on the way.
TEST_F(OptionLayerTest, RemoteFlipsTheSwitchesAndClosesTheDialog) {
  COptionLayer* d = open(true, false);
  Key(engine::KeyCode::Down);  // close -> music
  EXPECT_EQ(d->GetFocusIcon()->getPosition(), at(d, COptionLayer::kTagMusicOff));
  // Enter acts on the button the item stands for now. Afterwards the item stands for the other
  // button of the pair, so a second enter without moving undoes the first.
  Key(engine::KeyCode::Enter);  // music off
  EXPECT_FALSE(d->IsMusicOn());
  EXPECT_FALSE(engine::UserDefault::get().getBoolForKey("isMusic"));
  EXPECT_EQ(d->GetFocusIcon()->getPosition(), at(d, COptionLayer::kTagMusicOn));
  Key(engine::KeyCode::Enter);  // and on again: the item follows the enabled button
  EXPECT_TRUE(d->IsMusicOn());
  // One entry in all: opening the dialog with music already set to on starts nothing, only
  // switching it on does.
  EXPECT_EQ(music(), (std::vector<std::string>{musicPath()}));
  Key(engine::KeyCode::Down);  // music -> effects
  EXPECT_EQ(d->GetFocusIcon()->getPosition(), at(d, COptionLayer::kTagEffectOn));
  Key(engine::KeyCode::Enter);
  EXPECT_TRUE(engine::UserDefault::get().getBoolForKey("isEffect"));
  EXPECT_EQ(d->GetFocusIcon()->getPosition(), at(d, COptionLayer::kTagEffectOff));
  Key(engine::KeyCode::Down);  // effects -> robots
  EXPECT_EQ(focus()->GetFocusItem()->nID, COptionLayer::kItemRobot);
  // The expert button is the enabled one only while the robot setting is off, which this test
  // takes as its starting state.
  EXPECT_EQ(d->GetFocusIcon()->getPosition(), at(d, COptionLayer::kTagRobotExpert));
  Key(engine::KeyCode::Enter);  // the expert robots
  EXPECT_TRUE(d->IsExpertRobot());
  EXPECT_TRUE(engine::UserDefault::get().getBoolForKey(COptionLayer::kRobotKey));
  EXPECT_EQ(d->GetFocusIcon()->getPosition(), at(d, COptionLayer::kTagRobotRules));
  Key(engine::KeyCode::Down);  // no link below the robots
  EXPECT_EQ(focus()->GetFocusItem()->nID, COptionLayer::kItemRobot);
  // Three steps lead back to the top: robots to effects, effects to music, music to close.
  Key(engine::KeyCode::Up);
  Key(engine::KeyCode::Up);
  Key(engine::KeyCode::Up);
  EXPECT_EQ(d->GetFocusIcon()->getPosition(), at(d, COptionLayer::kTagClose));
  Key(engine::KeyCode::Enter);  // close
  EXPECT_EQ(d->getParent(), nullptr);
  // The whole manager of the group must be gone, not just its layer, and the screen must have been
  // told that it has the focus back.
  EXPECT_EQ(focus()->SearchManager(COptionLayer::kFocusGroup), nullptr);
  EXPECT_EQ(screen->events, (std::vector<std::string>{"out 1", "in 1"}));
  EXPECT_TRUE(focus()->CheckInvariants());
}

// The robot choice: the table's own robots unless the expert robots were chosen, stored at
// once and read back by the next dialog.
TEST_F(OptionLayerTest, RobotChoiceDefaultsToTheTableRobotsAndIsStored) {
  // Set explicitly because open() writes just the music and effects settings, and a stored true
  // would turn the expected buttons round.
  engine::UserDefault::get().setBoolForKey(COptionLayer::kRobotKey, false);
  COptionLayer* d = open(true, true);
  EXPECT_FALSE(d->IsExpertRobot());
  EXPECT_TRUE(enabled(d, COptionLayer::kTagRobotExpert));
  EXPECT_FALSE(enabled(d, COptionLayer::kTagRobotRules));
  EXPECT_EQ(d->GetRobotMark()->getPosition(),
            d->GetButton(COptionLayer::kTagRobotRules)->getPosition());
  Tap(at(d, COptionLayer::kTagRobotExpert));
  EXPECT_TRUE(d->IsExpertRobot());
  EXPECT_TRUE(engine::UserDefault::get().getBoolForKey(COptionLayer::kRobotKey));
  EXPECT_FALSE(enabled(d, COptionLayer::kTagRobotExpert));
  EXPECT_EQ(d->GetRobotMark()->getPosition(),
            d->GetButton(COptionLayer::kTagRobotExpert)->getPosition());
  // Closes the first dialog through the back handler directly; the advance then ends the frame
  // before the next dialog is built.
  d->keyBackClicked();
  director->advance(0.1);
  // Music and effects are written anew here but the robot choice is not, so the new dialog can
  // know it only from the store.
  COptionLayer* again = open(true, true);
  EXPECT_TRUE(again->IsExpertRobot());
  Tap(at(again, COptionLayer::kTagRobotRules));
  EXPECT_FALSE(engine::UserDefault::get().getBoolForKey(COptionLayer::kRobotKey));
}

TEST_F(OptionLayerTest, CloseByTouchOrBackAndTouchesBelowAreTaken) {
  struct Case {
    const char* what;
    bool back;
  };
  for (Case c : {Case{"touch", false}, Case{"back key", true}}) {
    SCOPED_TRACE(c.what);
    screen->Register();
    // The count must start at zero in each round, since the last tap of the round before did reach
    // the screen.
    screen->touches = 0;
    COptionLayer* d = open(true, true);
    Tap({40, 40});  // outside the dialog's buttons: the screen gets nothing
    EXPECT_EQ(screen->touches, 0);
    if (c.back)
      Key(engine::KeyCode::Back);
    else
      Tap(at(d, COptionLayer::kTagClose));
    EXPECT_EQ(d->getParent(), nullptr);
    EXPECT_EQ(focus()->Search(COptionLayer::kFocusGroup), nullptr);
    EXPECT_EQ(screen->events.back(), "in 1");
    // The same point as before the dialog closed. That the screen now gets the touch shows it was
    // the dialog that took the first one, not an empty spot.
    Tap({40, 40});
    EXPECT_EQ(screen->touches, 1);
    director->advance(0.1);
  }
}

TEST_F(OptionLayerTest, ADialogLeftOverIsReplaced) {
  // Both dialogs are held by reference, because each is used or removed by name after the other
  // has changed the focus group.
  engine::RefPtr<COptionLayer> first = open(true, true);
  engine::RefPtr<COptionLayer> second = open(true, true);
  // The cast turns the dialog into its callback base, the type under which the focus layer keeps
  // its owner.
  EXPECT_EQ(focus()->Search(COptionLayer::kFocusGroup)->GetCallBack(),
            static_cast<CFocusCallBack*>(second.get()));
  // The first dialog leaving does not take the second one's group.
  first->removeFromParent();
  // The group goes only with the dialog that owns it. If any leaving dialog removed it, the second
  // one would stay on screen out of the remote's reach.
  EXPECT_NE(focus()->Search(COptionLayer::kFocusGroup), nullptr);
  second->removeFromParent();
  EXPECT_EQ(focus()->Search(COptionLayer::kFocusGroup), nullptr);
  EXPECT_TRUE(focus()->CheckInvariants());
}

}  // namespace
