// The recharge screen on the virtual clock: its pictures, offers and labels at their places
// with the user's figures, the offer text an offer builds and hands to the purchase bridge
// (which only logs here), and the ways back to the game hall.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/Engine.h"
#include "focus/Focus.h"
#include "services/Charge.h"
#include "services/ServiceScenes.h"
#include "shell/GlobalUnits.h"
#include "shell/TextEncoding.h"
#include "tests/services/ServicesFixture.h"

namespace {

// Runs the recharge screen on the virtual clock and drives it by touch, back key and remote. SetUp
// puts the name and figures into the global user data before a test opens the screen, and installs
// a hall factory that counts its calls, so a return to the hall shows as a higher count.
// OpenCharge runs the scene and keeps a reference to the CCharge found in it by tag. Offer texts
// come in the GB encoding and pass through GbToDisplay before they are compared.
class ServicesCharge : public servicetest::ServicesTest {
 protected:
  void SetUp() override {
    ServicesTest::SetUp();
    tagGlobalUserData& user = g_GlobalUnits.m_GlobalUserData;
    std::strcpy(user.szNickName, "\xd5\xc5\xc8\xfd");  // 张三 in GB18030
    user.lGold = 123456;
    // The coupon label shows the three added up: 10 + 20 + 30 reads 60.
    user.lCoupon[0] = 10;
    user.lCoupon[1] = 20;
    user.lCoupon[2] = 30;
    halls = 0;
    SetGameHallSceneFactory([this] {
      ++halls;
      return engine::Scene::create();
    });
  }
  void TearDown() override {
    // The factory's lambda holds this fixture, so it is removed before the fixture goes.
    SetGameHallSceneFactory(nullptr);
    charge = nullptr;
    ServicesTest::TearDown();
  }
  void OpenCharge() {
    // Lets go of an earlier screen before the next one is built, as a test may open it twice.
    charge = nullptr;
    engine::Scene* made = RunScene(&CCharge::scene);
    charge = dynamic_cast<CCharge*>(made->getChildByTag(CCharge::kTagCharge));
    ASSERT_NE(charge, nullptr);
    frames(1);
  }
  engine::RefPtr<CCharge> charge;
  int halls = 0;
};

TEST_F(ServicesCharge, OfferTextOfEachPrice) {
  // One yuan buys 10000 coins, and 万 stands for 10000, so the price and the number before 万 are
  // the same.
  struct Case {
    int price;
    const char* text;
  } cases[] = {
      {10, "充值10元，得10万金币"}, {30, "充值30元，得30万金币"}, {300, "充值300元，得300万金币"}};
  for (const Case& c : cases) EXPECT_EQ(GbToDisplay(CCharge::OfferText(c.price)), c.text);
}

TEST_F(ServicesCharge, ScreenShowsTheOffersAndTheUsersFigures) {
  OpenCharge();
  // Places are fractions of 960 by 640: the 10 yuan offer stands at 192, 416. The price is also
  // the key for GetButton and part of the picture name.
  struct Offer {
    int price;
    float x, y;
  } offers[] = {{10, 0.2f, 0.65f},
                {30, 0.5f, 0.65f},
                {50, 0.8f, 0.65f},
                {100, 0.35f, 0.3f},
                {300, 0.65f, 0.3f}};
  for (const Offer& o : offers) {
    auto* button = dynamic_cast<engine::MenuItemSprite*>(charge->GetButton(o.price));
    ASSERT_NE(button, nullptr) << o.price;
    EXPECT_NEAR(button->getPositionX(), o.x * 960, 1e-3) << o.price;
    EXPECT_NEAR(button->getPositionY(), o.y * 640, 1e-3) << o.price;
    auto* normal = dynamic_cast<engine::Sprite*>(button->getNormalImage());
    ASSERT_NE(normal, nullptr);
    EXPECT_FALSE(normal->isPlaceholder()) << o.price;
    EXPECT_EQ(normal->displayFrame()->getName(), "Btn_" + std::to_string(o.price) + "_N.png");
  }
  EXPECT_NEAR(charge->GetButton(CCharge::kTagBack)->getPositionY(), 0.93f * 640, 1e-3);
  EXPECT_EQ(charge->GetLabel(CCharge::kTagName)->getString(), "张三");
  EXPECT_EQ(charge->GetLabel(CCharge::kTagName)->getFontName(), "TrebuchetMS");
  EXPECT_EQ(charge->GetLabel(CCharge::kTagCoupon)->getString(), "60");
  EXPECT_EQ(charge->GetLabel(CCharge::kTagGold)->getString(), "123456");
  for (int tag : {CCharge::kTagCoupon, CCharge::kTagGold}) {
    EXPECT_EQ(charge->GetLabel(tag)->getBMFontFile(), "vuzFont/JieSuanShu.fnt");
    EXPECT_EQ(charge->GetLabel(tag)->getAnchorPoint(), engine::Vec2(0, 0.5f));
  }
}

TEST_F(ServicesCharge, AnOfferGoesToThePurchaseBridgeAndBackReturnsToTheHall) {
  OpenCharge();
  // Capturing starts after the screen is open, so the count covers the tap alone.
  ddztest::LogCapture log;
  Tap(CentreOf(charge->GetButton(50)));
  EXPECT_EQ(GbToDisplay(charge->GetLastOffer()), "充值50元，得50万金币");
  EXPECT_EQ(log.count("============chongzhi"), 1u);
  EXPECT_EQ(halls, 0);
  Tap(CentreOf(charge->GetButton(CCharge::kTagBack)));
  frames(1);
  EXPECT_EQ(halls, 1);
  // The first way back has left the screen, so it is opened again; the count runs on from 1 to 2.
  OpenCharge();
  Key(engine::KeyCode::Back);
  frames(1);
  EXPECT_EQ(halls, 2);
}

TEST_F(ServicesCharge, RemoteWalksTheOffersAndChoosesOne) {
  OpenCharge();
  auto focused = [] {
    tagFocusItme* item = CFocusMain::GetInstance()->GetFocusItem();
    return item ? item->nID : -1;
  };
  ASSERT_EQ(focused(), 10);
  using K = engine::KeyCode;
  // Items 10 to 12 are the upper row, 13 and 14 the lower one and 1 the back button. Left from 10
  // leads to the back button as well as up does. Each step starts where the last one ended, and
  // the walk must end on 13 for the enter key below.
  struct Step {
    K key;
    int id;
  } steps[] = {{K::Right, 11}, {K::Right, 12}, {K::Down, 14}, {K::Left, 13},  {K::Up, 10},
               {K::Up, 1},     {K::Down, 10},  {K::Left, 1},  {K::Right, 10}, {K::Down, 13}};
  for (const Step& s : steps) {
    Key(s.key);
    // A wrong step ends the test, since the steps after it would start from the wrong item.
    ASSERT_EQ(focused(), s.id) << engine::keyName(s.key);
    const engine::Vec2 centre = CentreOf(CFocusMain::GetInstance()->GetFocusItem()->pNode);
    EXPECT_NEAR(charge->GetFocusIcon()->getPositionX(), centre.x, 0.01);
    EXPECT_NEAR(charge->GetFocusIcon()->getPositionY(), centre.y, 0.01);
  }
  Key(K::Enter);
  EXPECT_EQ(GbToDisplay(charge->GetLastOffer()), "充值100元，得100万金币");
  // From 13 the first press reaches 10 and the second reaches the back button.
  Key(K::Up);
  Key(K::Up);
  ASSERT_EQ(focused(), 1);
  Key(K::Enter);
  frames(1);
  EXPECT_EQ(halls, 1);
  // Leaving the screen must take its focus group along.
  EXPECT_TRUE(CFocusMain::GetInstance()->GetManagers().empty());
}

}  // namespace
