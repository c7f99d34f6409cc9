// The message box and the loading layer on the virtual clock, checked through the node
// tree, the focus model and the callbacks into the screen below.
#include <gtest/gtest.h>

#include "shell/MyMessageBox.h"
#include "tests/shell/UiFixture.h"

namespace {

using uitest::TestScreen;

class MessageBoxTest : public uitest::UiTest {
 protected:
  // A box over the screen, the screen as target, settled past the pulse.
  MyMessageBox* open(int type, const std::string& text = "确定要离开吗？",
                     engine::Node* parent = nullptr) {
    engine::RefPtr<MyMessageBox> box = MyMessageBox::create();
    box->Parameter(type, text, screen.get(), engine::callfuncSelector(&TestScreen::onOk),
                   engine::callfuncSelector(&TestScreen::onCancel));
    (parent ? parent : screen.get())->addChild(box, 1000);
    director->advance(0.5);
    return box.get();
  }
  static CFocusMain* focus() { return CFocusMain::GetInstance(); }
  // The box whose layer holds the focus group 9999, if any.
  static CFocusCallBack* group9999Owner() {
    CFocusLayer* l = focus()->Search(MyMessageBox::kFocusGroup);
    return l ? l->GetCallBack() : nullptr;
  }
  // The button centre on screen and where the icon must stand for it.
  static engine::Vec2 buttonOnScreen(MyMessageBox* box, int tag) {
    return CentreOf(box->GetButton(tag));
  }
};

TEST_F(MessageBoxTest, LayoutAndFocusByType) {
  struct Case {
    int type;
    bool shown[4];    // buttons by tag 1..3
    int focusedItem;  // -1: no focus group
  };
  const Case cases[] = {
      {1, {false, false, false, true}, 3},
      {2, {false, true, true, false}, 1},
      {0, {false, false, false, false}, -1},
      {7, {false, false, false, false}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    screen->Register();
    MyMessageBox* box = open(c.type, "网络连接失败，是否重试？");
    // Background centred; buttons and text at their fractions of it.
    engine::Sprite* bg = box->GetBackground();
    ASSERT_NE(bg, nullptr);
    EXPECT_EQ(bg->pictureName(), "BoxBG.png");
    EXPECT_EQ(bg->getPosition(), engine::Vec2(480, 320));
    EXPECT_EQ(bg->getContentSize(), engine::Size(400, 200));
    EXPECT_EQ(buttonOnScreen(box, 1), engine::Vec2(280 + 120, 220 + 60));
    EXPECT_EQ(buttonOnScreen(box, 2), engine::Vec2(280 + 280, 220 + 60));
    EXPECT_EQ(buttonOnScreen(box, 3), engine::Vec2(280 + 200, 220 + 60));
    for (int tag = 1; tag <= 3; ++tag) {
      EXPECT_EQ(box->GetButton(tag)->isVisible(), c.shown[tag]) << tag;
      EXPECT_EQ(box->GetButton(tag)->getTag(), tag);
      EXPECT_FALSE(box->GetButton(tag)->getChildren().empty());
    }
    auto* ok = dynamic_cast<engine::MenuItemSprite*>(box->GetButton(1));
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(dynamic_cast<engine::Sprite*>(ok->getNormalImage())->pictureName(), "SureBtn_1.png");
    EXPECT_EQ(dynamic_cast<engine::Sprite*>(ok->getSelectedImage())->pictureName(),
              "SureBtn_2.png");
    engine::Label* label = box->GetLabel();
    EXPECT_EQ(label->getString(), "网络连接失败，是否重试？");
    EXPECT_EQ(label->getFontName(), "TrebuchetMS");
    EXPECT_EQ(label->getFontSize(), 25);
    EXPECT_EQ(label->getWrapWidth(), 300);
    EXPECT_EQ(CentreOf(label).x, 480);
    EXPECT_EQ(label->getPosition(), engine::Vec2(200, 140));
    EXPECT_EQ(box->GetFocusIcon()->getZOrder(), MyMessageBox::kIconZOrder);
    if (c.focusedItem < 0) {
      // No buttons: no focus group, the screen keeps the focus, the icon stays hidden.
      EXPECT_EQ(focus()->Search(MyMessageBox::kFocusGroup), nullptr);
      EXPECT_EQ(focus()->GetFocusItem()->nID, 1);
      EXPECT_TRUE(screen->events.empty());
      EXPECT_FALSE(box->GetFocusIcon()->isVisible());
    } else {
      EXPECT_EQ(group9999Owner(), static_cast<CFocusCallBack*>(box));
      EXPECT_EQ(focus()->GetCurManager()->GetZOrder(), 9999);
      EXPECT_EQ(focus()->GetFocusItem()->nID, c.focusedItem);
      EXPECT_EQ(screen->events, (std::vector<std::string>{"out 1"}));
      // The icon: the button's box (background space) shifted by the background's corner.
      EXPECT_TRUE(box->GetFocusIcon()->isVisible());
      EXPECT_EQ(box->GetFocusIcon()->getPosition(), buttonOnScreen(box, c.focusedItem));
    }
    box->removeFromParent();
  }
  EXPECT_TRUE(focus()->CheckInvariants());
}

TEST_F(MessageBoxTest, PulseOnTheBackground) {
  engine::RefPtr<MyMessageBox> box = MyMessageBox::create();
  box->Parameter(1, "x", nullptr, nullptr, nullptr);
  screen->addChild(box, 1000);
  const std::pair<double, float> steps[] = {
      {0.1, 0.9f}, {0.1, 1.0f}, {0.1, 0.9f}, {0.1, 1.0f}, {0.5, 1.0f}};
  for (auto [dt, scale] : steps) {
    director->advance(dt);
    EXPECT_NEAR(box->GetBackground()->getScale(), scale, 1e-4);
  }
}

TEST_F(MessageBoxTest, ArrowsMoveTheIconAndEnterOnCancelAnswersOnce) {
  MyMessageBox* box = open(2);
  CFocusIcon* icon = box->GetFocusIcon();
  Key(engine::KeyCode::Right);
  EXPECT_EQ(focus()->GetFocusItem()->nID, 2);
  EXPECT_EQ(icon->getPosition(), buttonOnScreen(box, 2));
  Key(engine::KeyCode::Left);
  EXPECT_EQ(icon->getPosition(), buttonOnScreen(box, 1));
  Key(engine::KeyCode::Down);  // no link: stays
  Key(engine::KeyCode::Right);
  EXPECT_EQ(icon->getPosition(), buttonOnScreen(box, 2));
  EXPECT_EQ(screen->events, (std::vector<std::string>{"out 1"}));  // the screen saw nothing else
  Key(engine::KeyCode::Enter);
  EXPECT_EQ(screen->cancel, 1);
  EXPECT_EQ(screen->ok, 0);
  EXPECT_TRUE(box->IsAnswered());
  EXPECT_EQ(box->getParent(), nullptr);
  EXPECT_EQ(focus()->SearchManager(MyMessageBox::kFocusGroup), nullptr);
  // The screen below has the focus again: its current item was told.
  EXPECT_EQ(screen->events, (std::vector<std::string>{"out 1", "in 1"}));
  // The next enter belongs to the screen.
  Key(engine::KeyCode::Enter);
  EXPECT_EQ(screen->cancel, 1);
  EXPECT_EQ(screen->events.back(), "enter 1");
  director->advance(0.1);
  EXPECT_TRUE(focus()->CheckInvariants());
}

TEST_F(MessageBoxTest, TheDefaultButtonIsWhereTheFocusStartsAndWhatEnterAnswers) {
  struct Case {
    int defaultTag;  // as given to SetDefaultButton; 0: not called
    int focused;
    bool answersOk;
  };
  const Case cases[] = {{0, MyMessageBox::kTagOk, true},
                        {MyMessageBox::kTagCancel, MyMessageBox::kTagCancel, false},
                        {MyMessageBox::kTagOk, MyMessageBox::kTagOk, true},
                        {7, MyMessageBox::kTagOk, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.defaultTag);
    screen->ok = screen->cancel = 0;
    engine::RefPtr<MyMessageBox> box = MyMessageBox::create();
    box->Parameter(MyMessageBox::kTypeOkCancel, "您确定要退出吗?", screen.get(),
                   engine::callfuncSelector(&TestScreen::onOk),
                   engine::callfuncSelector(&TestScreen::onCancel));
    if (c.defaultTag) box->SetDefaultButton(c.defaultTag);
    screen->addChild(box, 1000);
    director->advance(0.5);
    EXPECT_EQ(focus()->GetFocusItem()->nID, c.focused);
    EXPECT_EQ(box->GetFocusIcon()->getPosition(), buttonOnScreen(box.get(), c.focused));
    Key(engine::KeyCode::Enter);
    EXPECT_EQ(screen->ok, c.answersOk ? 1 : 0);
    EXPECT_EQ(screen->cancel, c.answersOk ? 0 : 1);
    EXPECT_EQ(box->getParent(), nullptr);
  }
}

TEST_F(MessageBoxTest, TheScreenBehindIsDimmedWholeBelowTheBox) {
  MyMessageBox* box = open(1);
  engine::LayerColor* dim = box->GetDim();
  ASSERT_NE(dim, nullptr);
  EXPECT_EQ(dim->getParent(), box);
  EXPECT_LT(dim->getZOrder(), box->GetBackground()->getZOrder());
  EXPECT_EQ(dim->getPosition(), engine::Vec2(0, 0));
  EXPECT_EQ(dim->getContentSize(), engine::Size(960, 640));
  EXPECT_GE(dim->getOpacity(), 100);
  EXPECT_LT(dim->getOpacity(), 255);  // the screen stays visible through it
  // It takes no touches of its own: the box's handler stays the one that swallows them.
  EXPECT_FALSE(dim->isTouchEnabled());
}

TEST_F(MessageBoxTest, EveryWayOfAnsweringCallsOneCallbackOnce) {
  struct Case {
    const char* what;
    int type;
    std::vector<engine::KeyCode> keys;
    int tapTag;  // 0: no tap
    int ok, cancel;
  };
  const Case cases[] = {
      {"enter on OK", 2, {engine::KeyCode::Enter}, 0, 1, 0},
      {"enter on the single OK", 1, {engine::KeyCode::Enter}, 0, 1, 0},
      {"tap OK", 2, {}, 1, 1, 0},
      {"tap cancel", 2, {}, 2, 0, 1},
      {"tap the single OK", 1, {}, 3, 1, 0},
      {"enter then tap", 2, {engine::KeyCode::Right, engine::KeyCode::Enter}, 1, 0, 1},
      {"enter twice", 2, {engine::KeyCode::Enter, engine::KeyCode::Enter}, 0, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    screen->Register();
    screen->ok = screen->cancel = 0;
    MyMessageBox* box = open(c.type);
    engine::Vec2 where = c.tapTag ? buttonOnScreen(box, c.tapTag) : engine::Vec2();
    for (engine::KeyCode k : c.keys) Key(k);
    if (c.tapTag) Tap(where);
    EXPECT_EQ(screen->ok, c.ok);
    EXPECT_EQ(screen->cancel, c.cancel);
    EXPECT_EQ(box->getParent(), nullptr);
    EXPECT_TRUE(box->getChildren().empty());
    EXPECT_EQ(focus()->SearchManager(MyMessageBox::kFocusGroup), nullptr);
    director->advance(0.1);
  }
}

TEST_F(MessageBoxTest, EnterPlaysThePressOnTheIcon) {
  MyMessageBox* box = open(2);
  engine::RefPtr<CFocusIcon> icon = box->GetFocusIcon();
  Key(engine::KeyCode::Enter);
  EXPECT_TRUE(icon->IsPressed());
  EXPECT_EQ(icon->getParent(), nullptr);  // gone with the box: the press never completes
  director->advance(0.5);
  EXPECT_TRUE(icon->IsPressed());
}

TEST_F(MessageBoxTest, TouchesOutsideTheButtonsAreSwallowed) {
  // A button of the screen itself, under the box but not under the box's buttons.
  int screenPresses = 0;
  engine::RefPtr<engine::MenuItemImage> under = engine::MenuItemImage::create(
      "SureBtn_1.png", "SureBtn_2.png", "", [&](engine::Object*) { ++screenPresses; });
  under->setPosition(480, 360);
  engine::RefPtr<engine::Menu> menu = engine::Menu::create({under});
  screen->addChild(menu);
  MyMessageBox* box = open(2);
  logs.clear();
  for (engine::Vec2 p : {engine::Vec2(480, 360), engine::Vec2(20, 20), engine::Vec2(480, 280)})
    Tap(p);
  EXPECT_EQ(screenPresses, 0);
  EXPECT_EQ(screen->touches, 0);
  EXPECT_EQ(logs.exactly("Began"), 3u);
  EXPECT_EQ(screen->ok + screen->cancel, 0);  // (480, 280) lies between OK and cancel
  EXPECT_EQ(box->getParent(), screen.get());
  // Once answered, touches reach the screen again.
  Tap(buttonOnScreen(box, 1));
  Tap({480, 360});
  EXPECT_EQ(screen->ok, 1);
  EXPECT_EQ(screenPresses, 1);
}

TEST_F(MessageBoxTest, ASecondBoxTakesTheFocusGroup) {
  MyMessageBox* first = open(2);
  MyMessageBox* second = open(2);
  EXPECT_EQ(group9999Owner(), static_cast<CFocusCallBack*>(second));
  EXPECT_EQ(focus()->GetManagers().size(), 2u);  // the screen's and one 9999
  // The remote drives the second box only; the first stays drawn.
  Key(engine::KeyCode::Right);
  EXPECT_EQ(second->GetFocusIcon()->getPosition(), buttonOnScreen(second, 2));
  EXPECT_EQ(first->GetFocusIcon()->getPosition(), buttonOnScreen(first, 1));
  Key(engine::KeyCode::Enter);
  EXPECT_EQ(screen->cancel, 1);
  EXPECT_EQ(second->getParent(), nullptr);
  EXPECT_EQ(first->getParent(), screen.get());
  EXPECT_TRUE(first->isVisible());
  // The first box is out of the remote's reach; the keys now go to the screen.
  Key(engine::KeyCode::Enter);
  EXPECT_EQ(screen->ok, 0);
  EXPECT_EQ(screen->events.back(), "enter 1");
  Tap(buttonOnScreen(first, 1));
  EXPECT_EQ(screen->ok, 1);
  EXPECT_TRUE(focus()->CheckInvariants());
}

TEST_F(MessageBoxTest, AnsweringAnEarlierBoxByTouchLeavesTheLaterBoxsGroup) {
  MyMessageBox* first = open(1);  // its OK sits in the centre, where the second has none
  MyMessageBox* second = open(2);
  Tap(buttonOnScreen(first, 3));
  EXPECT_EQ(screen->ok, 1);
  EXPECT_EQ(first->getParent(), nullptr);
  EXPECT_EQ(group9999Owner(), static_cast<CFocusCallBack*>(second));
  Key(engine::KeyCode::Right);
  Key(engine::KeyCode::Enter);
  EXPECT_EQ(screen->cancel, 1);
  EXPECT_EQ(second->getParent(), nullptr);
}

TEST_F(MessageBoxTest, CallbackMayRemoveTheBoxsParentOrReplaceTheScene) {
  struct Case {
    const char* what;
    bool viaKey;  // enter, else a tap on OK
    std::function<void(TestScreen*)> action;
  };
  const Case cases[] = {
      {"removes its parent", true, [](TestScreen* s) { s->removeFromParent(); }},
      {"removes its parent, by touch", false, [](TestScreen* s) { s->removeFromParent(); }},
      {"empties its parent", false, [](TestScreen* s) { s->removeAllChildren(); }},
      {"replaces the scene", true,
       [](TestScreen*) {
         CFocusMain::GetInstance()->DelAll();
         engine::Director::get()->replaceScene(engine::Scene::create());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!screen->getParent()) scene->addChild(screen);
    screen->Register();
    screen->ok = 0;
    screen->onOkAlso = c.action;
    MyMessageBox* box = open(2);
    if (c.viaKey)
      Key(engine::KeyCode::Enter);
    else
      Tap(buttonOnScreen(box, 1));
    EXPECT_EQ(screen->ok, 1);
    EXPECT_EQ(box->getParent(), nullptr);
    director->advance(0.1);  // the frame ends: released objects go
    EXPECT_TRUE(focus()->CheckInvariants());
    EXPECT_EQ(focus()->Search(MyMessageBox::kFocusGroup), nullptr);
    Key(engine::KeyCode::Enter);  // nothing left to answer
    EXPECT_EQ(screen->ok, 1);
    screen->onOkAlso = nullptr;
    if (director->getRunningScene() != scene.get()) {
      StartScene();  // the scene was replaced: a fresh one, with the screen, for what follows
      scene->addChild(screen);
    }
  }
}

TEST_F(MessageBoxTest, WithoutTargetOrCallbackTheBoxJustCloses) {
  struct Case {
    bool target;
    bool callbacks;
  };
  for (Case c : {Case{false, true}, Case{true, false}}) {
    screen->Register();
    engine::RefPtr<MyMessageBox> box = MyMessageBox::create();
    box->Parameter(2, "x", c.target ? screen.get() : nullptr,
                   c.callbacks ? engine::callfuncSelector(&TestScreen::onOk) : nullptr,
                   c.callbacks ? engine::callfuncSelector(&TestScreen::onCancel) : nullptr);
    screen->addChild(box, 1000);
    director->advance(0.5);
    Key(engine::KeyCode::Enter);
    EXPECT_EQ(box->getParent(), nullptr);
    EXPECT_EQ(screen->ok + screen->cancel, 0);
  }
}

TEST_F(MessageBoxTest, ABoxLeavingUnansweredTakesItsGroupAndTheSheet) {
  engine::RefPtr<MyMessageBox> box = open(2);
  EXPECT_TRUE(director->spriteFrameCache().isSheetLoaded(MyMessageBox::kSheet));
  box->removeFromParent();  // its screen went away without an answer
  EXPECT_EQ(focus()->Search(MyMessageBox::kFocusGroup), nullptr);
  EXPECT_EQ(screen->events.back(), "in 1");
  EXPECT_FALSE(director->spriteFrameCache().isSheetLoaded(MyMessageBox::kSheet));
  EXPECT_EQ(director->textureCache().count(), 0u);
  box = nullptr;
  director->advance(0.1);  // the box is freed; a key must not reach it
  Key(engine::KeyCode::Enter);
  EXPECT_EQ(screen->ok + screen->cancel, 0);
}

TEST_F(MessageBoxTest, TheConnectionTipFlag) {
  EXPECT_EQ(MyMessageBox::m_snGlobleShow, 0);
  EXPECT_EQ(MyMessageBox::m_snCurSel, 1);
  MyMessageBox::GlobleShow(2);
  EXPECT_EQ(MyMessageBox::m_snGlobleShow, 2);
  MyMessageBox::GlobleHide();
  EXPECT_EQ(MyMessageBox::m_snGlobleShow, 0);
  EXPECT_EQ(MyMessageBox::m_snCurSel, 1);
}

// ---- Loading layer ------------------------------------------------------------------------

TEST_F(MessageBoxTest, LoadingLayerSpinsTwelveFrames) {
  engine::RefPtr<CLayerLoading> loading = CLayerLoading::create();
  screen->addChild(loading, CLayerLoading::kZOrder, CLayerLoading::kTag);
  engine::Sprite* bg = loading->GetBackground();
  engine::Sprite* spinner = loading->GetSpinner();
  ASSERT_NE(bg, nullptr);
  ASSERT_NE(spinner, nullptr);
  EXPECT_EQ(bg->getZOrder(), 1);
  EXPECT_EQ(spinner->getZOrder(), 10);
  EXPECT_EQ(bg->getPosition(), engine::Vec2(480, 320));
  EXPECT_EQ(spinner->getPosition(), engine::Vec2(480, 320));
  EXPECT_EQ(bg->pictureName(), "Loading/Loading_Background.png");
  ASSERT_EQ(spinner->numberOfRunningActions(), 1u);
  // Frame k (1-based) is shown from (k - 1) * 0.1 s on; each is 38 x 38 at the origin.
  struct Step {
    double at;
    int frame;
  };
  const Step steps[] = {{0.05, 1}, {0.15, 2}, {0.55, 6}, {1.15, 12}, {1.25, 1}, {2.35, 12}};
  double now = 0;
  for (const Step& s : steps) {
    director->advance(s.at - now);
    now = s.at;
    char name[64];
    std::snprintf(name, sizeof name, "Loading/Loading (%d).png", s.frame);
    EXPECT_EQ(spinner->pictureName(), name) << s.at;
    EXPECT_EQ(spinner->getTextureRect(), engine::Rect(0, 0, 38, 38));
  }
  // Hidden, then removed by its tag, as screens do.
  loading->setVisible(false);
  EXPECT_FALSE(spinner->isVisibleOnScreen());
  screen->removeChildByTag(CLayerLoading::kTag);
  EXPECT_EQ(screen->getChildByTag(CLayerLoading::kTag), nullptr);
  EXPECT_EQ(spinner->numberOfRunningActions(), 0u);
}

TEST_F(MessageBoxTest, LoadingAnimationEndsOnItsFirstPicture) {
  engine::RefPtr<CLayerLoading> loading = CLayerLoading::create();
  screen->addChild(loading, CLayerLoading::kZOrder, CLayerLoading::kTag);
  engine::Sprite* spinner = loading->GetSpinner();
  // Ten thousand rounds of twelve tenths of a second: 12000 s, without drifting.
  director->advance(11999.5);
  EXPECT_EQ(spinner->numberOfRunningActions(), 1u);
  director->advance(1);
  EXPECT_EQ(spinner->numberOfRunningActions(), 0u);
  EXPECT_EQ(spinner->pictureName(), "Loading/Loading_Background.png");
}

}  // namespace
