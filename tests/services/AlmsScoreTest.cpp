// The alms dialog: picture by relief case, the message box for the other cases, the focus
// group and its icon, closing by touch and by the remote.
#include <gtest/gtest.h>

#include <string>

#include "services/AlmsScore.h"
#include "shell/MyMessageBox.h"
#include "tests/services/ServicesFixture.h"

namespace {

// Checks which dialog each relief case brings up, how it is laid out and focused, and the ways it
// closes. Open asks ShowForCase for a dialog on the fixture's screen and runs one frame so the
// tests can look at it. A touch on the confirm button takes the dialog away and leaves the running
// scene, while the remote's enter key goes to the scene made by the room list factory, or closes
// the dialog when no factory is set. Both ways must also take the dialog's focus group out of
// CFocusMain.
class ServicesAlms : public servicetest::ServicesTest {
 protected:
  void TearDown() override {
    // The factory is static and the tests' lambdas capture their locals by reference, so it must
    // not outlive the test that set it.
    CAlmsScore::SetRoomListFactory({});
    ServicesTest::TearDown();
  }
  CAlmsScore* Open(uint8_t cbCase) {
    engine::Node* shown = CAlmsScore::ShowForCase(screen, cbCase);
    director->advance(1.0 / 60);
    // Null when the case was answered with the message box, so the tests open only cases 2 to 5.
    return dynamic_cast<CAlmsScore*>(shown);
  }
};

TEST_F(ServicesAlms, PictureOrMessageBoxByCase) {
  struct Case {
    uint8_t cbCase;
    int picture;  // 0: the message box
  };
  // Cases 2 to 5 have the pictures 4, 1, 5 and 6; a case below or above that range, up to 255,
  // falls to the message box.
  const Case cases[] = {{2, 4}, {3, 1}, {4, 5}, {5, 6}, {6, 0}, {1, 0}, {0, 0}, {255, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.cbCase));
    EXPECT_EQ(CAlmsScore::PictureOfCase(c.cbCase), c.picture);
    engine::Node* shown = CAlmsScore::ShowForCase(screen, c.cbCase);
    director->advance(1.0 / 60);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->getZOrder(), CAlmsScore::kZOrder);
    if (c.picture != 0) {
      auto* alms = dynamic_cast<CAlmsScore*>(shown);
      ASSERT_NE(alms, nullptr);
      auto* picture = dynamic_cast<engine::Sprite*>(alms->getChildByTag(CAlmsScore::kTagPicture));
      EXPECT_EQ(picture->pictureName(), "Alms/" + std::to_string(c.picture) + ".png");
    } else {
      auto* box = dynamic_cast<MyMessageBox*>(shown);
      ASSERT_NE(box, nullptr);
      EXPECT_EQ(box->GetType(), MyMessageBox::kTypeOk);
      EXPECT_EQ(box->GetText(), "金币不足，无法继续游戏");
    }
    // Each round cleans up its dialog and focus groups, otherwise the next case would start with
    // leftovers of this one.
    shown->removeFromParent();
    director->advance(1.0 / 60);
    CFocusMain::GetInstance()->DelAll();
  }
}

TEST_F(ServicesAlms, LayoutAndFocusIcon) {
  CAlmsScore* alms = Open(3);
  ASSERT_NE(alms, nullptr);
  auto* bg = dynamic_cast<engine::Sprite*>(alms->getChildByTag(CAlmsScore::kTagBackground));
  EXPECT_EQ(bg->pictureName(), "Alms/bg.png");
  EXPECT_NEAR(bg->getPositionX(), 480, 0.01);
  // Places are fractions of the 960 by 640 screen: 0.604 of the height is 386.56.
  EXPECT_NEAR(bg->getPositionY(), 0.604 * 640, 0.01);
  EXPECT_NEAR(alms->getChildByTag(CAlmsScore::kTagPicture)->getPositionX(), 0.647 * 960, 0.01);
  EXPECT_NEAR(alms->getChildByTag(CAlmsScore::kTagPicture)->getPositionY(), 0.457 * 640, 0.01);
  engine::MenuItem* confirm = alms->GetConfirmButton();
  EXPECT_NEAR(confirm->getPositionX(), 0.52 * 960, 0.01);
  EXPECT_NEAR(confirm->getPositionY(), 0.3 * 640, 0.01);
  // Group 8759 with the one item 10, focused at once: the icon sits on the button.
  CFocusLayer* layer = CFocusMain::GetInstance()->Search(CAlmsScore::kFocusGroup);
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->GetZOrder(), CAlmsScore::kFocusGroup);
  ASSERT_EQ(layer->GetItems().size(), 1u);
  EXPECT_EQ(layer->GetItems()[0]->nID, CAlmsScore::kFocusItem);
  EXPECT_EQ(CFocusMain::GetInstance()->GetFocusItem()->pNode, confirm);
  EXPECT_TRUE(alms->GetFocusIcon()->isVisible());
  EXPECT_NEAR(alms->GetFocusIcon()->getPositionX(), CentreOf(confirm).x, 0.01);
  EXPECT_NEAR(alms->GetFocusIcon()->getPositionY(), CentreOf(confirm).y, 0.01);
}

TEST_F(ServicesAlms, TouchConfirmLeavesThePlayerAtTheTable) {
  bool replaced = false;
  // A factory is set although a touch must not use it, so that a wrong scene change would show in
  // the flag.
  CAlmsScore::SetRoomListFactory([&] {
    replaced = true;
    return engine::Scene::create();
  });
  // Held by the test, because the dialog's parent is asked for after it has left the screen.
  engine::RefPtr<CAlmsScore> alms = Open(2);
  ASSERT_NE(alms, nullptr);
  // A touch beside the button is swallowed by the dialog; the dialog stays.
  Tap({50, 50});
  EXPECT_NE(alms->getParent(), nullptr);
  Tap(alms->GetConfirmButton());
  EXPECT_EQ(alms->getParent(), nullptr);
  EXPECT_EQ(CFocusMain::GetInstance()->Search(CAlmsScore::kFocusGroup), nullptr);
  // A scene change takes effect with a later frame, so time must pass before the running scene
  // proves anything.
  director->advance(0.1);
  EXPECT_EQ(director->getRunningScene(), scene.get());
  EXPECT_FALSE(replaced);
}

TEST_F(ServicesAlms, RemoteConfirmOpensTheRoomList) {
  engine::RefPtr<engine::Scene> roomList = engine::Scene::create();
  CAlmsScore::SetRoomListFactory([&] { return roomList; });
  CAlmsScore* alms = Open(4);
  ASSERT_NE(alms, nullptr);
  // The raw pointer is used only before the next advance, which replaces the scene the icon
  // belongs to.
  CFocusIcon* icon = alms->GetFocusIcon();
  EXPECT_EQ(CFocusMain::GetInstance()->keyEnterClicked(), 1);
  EXPECT_TRUE(icon->IsPressed());
  EXPECT_EQ(CFocusMain::GetInstance()->Search(CAlmsScore::kFocusGroup), nullptr);
  director->advance(1.0 / 30);
  EXPECT_EQ(director->getRunningScene(), roomList.get());
}

TEST_F(ServicesAlms, RemoteConfirmWithoutRoomListClosesLikeATouch) {
  // No factory is set here, so enter has no scene to go to.
  engine::RefPtr<CAlmsScore> alms = Open(5);
  ASSERT_NE(alms, nullptr);
  EXPECT_EQ(CFocusMain::GetInstance()->keyEnterClicked(), 1);
  EXPECT_EQ(alms->getParent(), nullptr);
  EXPECT_EQ(CFocusMain::GetInstance()->Search(CAlmsScore::kFocusGroup), nullptr);
  director->advance(0.1);
  EXPECT_EQ(director->getRunningScene(), scene.get());
}

TEST_F(ServicesAlms, FocusOutHidesTheIcon) {
  CAlmsScore* alms = Open(3);
  CFocusLayer* layer = CFocusMain::GetInstance()->Search(CAlmsScore::kFocusGroup);
  // The icon follows the focus of its group in both directions, while the dialog itself stays
  // open.
  layer->SetFocus(false);
  EXPECT_FALSE(alms->GetFocusIcon()->isVisible());
  layer->SetFocus(true);
  EXPECT_TRUE(alms->GetFocusIcon()->isVisible());
}

}  // namespace
