// The card recorder on the virtual clock: counts per rank slot after plays, the colour and
// size of each state in both modes, the mode buttons through real touches, and the
// settings key of the mode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/CardRember.h"
#include "engine/Engine.h"
#include "tests/support/SceneFixture.h"

namespace {

// Drives the card recorder panel through plays, resets and mode switches, and checks what its
// fifteen counter labels show. Plays go in as card bytes through SetOutCard, and the outcome is
// read back both as raw counts and as label text, colour and size folded into one string by Shown.
// The remaining and played modes are two views of the same counts, so one set of plays is checked
// in both. The mode is also written to the user settings, so tests that depend on the stored flag
// set it or assert it first.
constexpr engine::Color3B kRed{128, 0, 0};
constexpr engine::Color3B kGrey{128, 128, 128};
constexpr engine::Color3B kTeal{11, 70, 86};

class ClientRecorderTest : public ddztest::SceneTest {
 protected:
  // The local reference ends on return, so the scene's child list is what keeps the panel alive.
  // The raw pointer must not be used after removeFromParent.
  CCardRember* OpenPanel() {
    engine::RefPtr<CCardRember> panel = CCardRember::create();
    scene->addChild(panel, 5);
    return panel.get();
  }
  // "text/red18", "text/grey16", "text/teal16" for slot's label.
  static std::string Shown(const CCardRember* panel, int slot) {
    const engine::Label* label = panel->GetLabel(slot);
    // A slot without a label yields a text that matches no expected value, so a comparison fails
    // readably instead of dereferencing null.
    if (!label) return "(none)";
    const engine::Color3B c = label->getColor();
    // An unexpected colour becomes "other", which no expectation uses, so it fails the comparison.
    // The size is cut to a whole number: a count of 3 in teal at size 16 reads "3/teal16".
    std::string colour = c == kRed ? "red" : c == kGrey ? "grey" : c == kTeal ? "teal" : "other";
    return label->getString() + "/" + colour +
           std::to_string(static_cast<int>(label->getFontSize()));
  }
};

TEST_F(ClientRecorderTest, OpensInRemainingModeWithTheLayout) {
  // Stored as false beforehand, so reading true after opening shows that the panel itself wrote
  // the key.
  engine::UserDefault::get().setBoolForKey(CCardRember::kTypeKey, false);
  CCardRember* panel = OpenPanel();
  EXPECT_TRUE(panel->IsShowRemain());
  EXPECT_TRUE(engine::UserDefault::get().hasKey(CCardRember::kTypeKey));
  EXPECT_TRUE(engine::UserDefault::get().getBoolForKey(CCardRember::kTypeKey));

  auto* bg = dynamic_cast<engine::Sprite*>(panel->getChildByTag(CCardRember::kTagBackground));
  ASSERT_NE(bg, nullptr);
  EXPECT_EQ(bg->pictureName(), "gamescene/cjcard_counter_bg.png");
  EXPECT_EQ(bg->getPosition(), engine::Vec2(480, 0.85f * 640));
  for (int slot = 0; slot < CCardRember::kSlotCount; ++slot) {
    SCOPED_TRACE(slot);
    const engine::Label* label = panel->GetLabel(slot);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getZOrder(), 1);
    EXPECT_EQ(label->getFontName(), "Arial");
    EXPECT_FLOAT_EQ(label->getPositionX(), 0.328f * 960 + 21.4f * slot);
    EXPECT_FLOAT_EQ(label->getPositionY(), 0.832f * 640);
    // Slots 0 to 12 are the ranks three up to two with four cards each; 13 and 14 are the single
    // jokers. An untouched slot is red at size 18.
    EXPECT_EQ(Shown(panel, slot), slot < 13 ? "4/red18" : "1/red18");
  }
  engine::MenuItem* toPlayed = panel->GetButton(CCardRember::kTagShowPlayed);
  engine::MenuItem* toRemain = panel->GetButton(CCardRember::kTagShowRemain);
  ASSERT_NE(toPlayed, nullptr);
  ASSERT_NE(toRemain, nullptr);
  EXPECT_TRUE(toPlayed->isVisible() && toPlayed->isEnabled());
  // The negated "or" demands that the button is both hidden and disabled. The two buttons share
  // one position, so only one of them may take a touch there.
  EXPECT_FALSE(toRemain->isVisible() || toRemain->isEnabled());
  EXPECT_EQ(toPlayed->getPosition(), engine::Vec2(0.665f * 960, 0.85f * 640));
  EXPECT_EQ(toRemain->getPosition(), toPlayed->getPosition());
  // The button overlaps the last counter: the counters are drawn above it.
  EXPECT_LT(panel->getChildByTag(CCardRember::kTagMenu)->getZOrder(),
            panel->GetLabel(14)->getZOrder());
}

TEST_F(ClientRecorderTest, CountsAfterPlaysInBothModes) {
  // The slot follows the rank in the low four bits: 0x0D is a king, 13 - 3 = slot 10, while ace
  // and two come after it as 11 and 12. Grey marks none remaining or four played, so a played
  // joker is "0/grey16" in one mode but "1/teal16" in the other.
  struct Case {
    const char* name;
    std::vector<std::vector<BYTE>> plays;
    int slot;
    const char* remaining;  // label in remaining mode
    const char* played;     // label in played mode
  };
  const Case cases[] = {
      {"rocket: small joker", {{0x4F, 0x4E}}, 13, "0/grey16", "1/teal16"},
      {"rocket: big joker", {{0x4F, 0x4E}}, 14, "0/grey16", "1/teal16"},
      {"four twos", {{0x02, 0x12}, {0x22}, {0x32}}, 12, "0/grey16", "4/grey16"},
      {"one three", {{0x03}}, 0, "3/teal16", "1/teal16"},
      {"kings", {{0x0D, 0x1D}}, 10, "2/teal16", "2/teal16"},
      {"aces", {{0x01, 0x11, 0x21}}, 11, "1/teal16", "3/teal16"},
      {"nothing of the rank", {{0x05}}, 3, "4/red18", "0/red18"},
      // A repeated byte cannot push a count past its range.
      {"five threes", {{0x03, 0x03, 0x03, 0x03, 0x03}}, 0, "0/grey16", "4/grey16"},
      // Bytes that are no card count nowhere.
      {"not cards", {{0x00, 0x0E, 0x4D, 0x50, 0xFF, 0x3F}}, 0, "4/red18", "0/red18"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CCardRember* panel = OpenPanel();
    // Plays add up over calls: the twos arrive as 2 + 1 + 1 and must end at four.
    for (const auto& play : c.plays) panel->SetOutCard(play.data(), static_cast<int>(play.size()));
    EXPECT_EQ(Shown(panel, c.slot), c.remaining);
    // Switching the mode redraws the labels from the counts already gathered; no play is repeated.
    panel->SetShowRemain(false);
    EXPECT_EQ(Shown(panel, c.slot), c.played);
    uint8_t remain = 0, played = 0;
    for (int s = 0; s < CCardRember::kSlotCount; ++s) {
      remain = static_cast<uint8_t>(remain + panel->GetRemainCount(s));
      played = static_cast<uint8_t>(played + panel->GetPlayedCount(s));
      EXPECT_EQ(panel->GetRemainCount(s) + panel->GetPlayedCount(s), CCardRember::FullCount(s))
          << s;
    }
    // Thirteen ranks of four plus two jokers give 54, whatever was played. With five threes the
    // slot stops at 4 played and 0 remaining, so the sum still holds.
    EXPECT_EQ(remain + played, 54);
    panel->removeFromParent();
  }
}

TEST_F(ClientRecorderTest, ResetAndEmptyPlays) {
  CCardRember* panel = OpenPanel();
  const BYTE play[] = {0x03, 0x13, 0x23};
  panel->SetOutCard(play, 3);
  // A null pointer with a positive count, then a valid pointer with a count of zero: neither may
  // change the 1 remaining and 3 played threes.
  panel->SetOutCard(nullptr, 3);
  panel->SetOutCard(play, 0);
  EXPECT_EQ(panel->GetRemainCount(0), 1);
  EXPECT_EQ(panel->GetPlayedCount(0), 3);
  panel->InitCtrl();
  for (int s = 0; s < CCardRember::kSlotCount; ++s) {
    EXPECT_EQ(panel->GetPlayedCount(s), 0);
    EXPECT_EQ(panel->GetRemainCount(s), CCardRember::FullCount(s));
  }
  EXPECT_EQ(Shown(panel, 0), "4/red18");
  // Slots run from 0 to 14, so 15 and -1 lie just outside either end; the label query answers null
  // and the count query 0.
  EXPECT_EQ(panel->GetLabel(15), nullptr);
  EXPECT_EQ(panel->GetRemainCount(-1), 0);
}

TEST_F(ClientRecorderTest, ModeButtonsByTouchStoreTheMode) {
  CCardRember* panel = OpenPanel();
  const BYTE play[] = {0x4E};
  panel->SetOutCard(play, 1);
  // One point serves all the taps, because the button that appears takes the place of the one that
  // was hidden.
  const engine::Vec2 button(0.665f * 960, 0.85f * 640);

  Tap(button);
  EXPECT_FALSE(panel->IsShowRemain());
  EXPECT_FALSE(engine::UserDefault::get().getBoolForKey(CCardRember::kTypeKey));
  // The small joker is slot 13: one played here, and none remaining once the second tap switches
  // back.
  EXPECT_EQ(Shown(panel, 13), "1/teal16");
  EXPECT_TRUE(panel->GetButton(CCardRember::kTagShowRemain)->isVisible());
  EXPECT_TRUE(panel->GetButton(CCardRember::kTagShowRemain)->isEnabled());
  EXPECT_FALSE(panel->GetButton(CCardRember::kTagShowPlayed)->isVisible());
  EXPECT_FALSE(panel->GetButton(CCardRember::kTagShowPlayed)->isEnabled());

  Tap(button);
  EXPECT_TRUE(panel->IsShowRemain());
  EXPECT_TRUE(engine::UserDefault::get().getBoolForKey(CCardRember::kTypeKey));
  EXPECT_EQ(Shown(panel, 13), "0/grey16");

  // A new panel opens in remaining mode after the played mode was stored.
  Tap(button);
  // Without a stored false here, the check at the end would pass even if the new panel never wrote
  // the key.
  ASSERT_FALSE(engine::UserDefault::get().getBoolForKey(CCardRember::kTypeKey));
  panel->removeFromParent();
  CCardRember* again = OpenPanel();
  EXPECT_TRUE(again->IsShowRemain());
  EXPECT_TRUE(engine::UserDefault::get().getBoolForKey(CCardRember::kTypeKey));
}

}  // namespace
