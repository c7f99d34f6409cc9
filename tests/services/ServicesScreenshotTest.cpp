// The player card, its chooser and the alms dialog drawn by the real SDL2 renderer
// offscreen over the table's cloth, saved as PNG in the build folder to be looked at:
//   idcard_own.png, idcard_chooser.png, alms_dialog.png
// The checks: every picture was found (no placeholder magenta anywhere).
#include <gtest/gtest.h>

#include <cstring>

#include "services/AlmsScore.h"
#include "services/IdCard.h"
#include "tests/support/Screenshot.h"

namespace {

class ServicesScreenshot : public ddztest::SceneTest {
 protected:
  void SetUp() override {
    ASSERT_NE(shot.Device(), nullptr);
    SceneTest::SetUp();
    scene->addChild(engine::Sprite::create("Img_Wnd_BK.jpg").get());
    scene->getChildren().back()->setPosition(480, 320);
  }
  static Person_CIdCard_Info Info() {
    Person_CIdCard_Info info;
    std::memset(&info, 0, sizeof(info));
    info.wHeadIndex = 2;
    const char name[] = "\xCD\xE6\xBC\xD2\xD2\xBB";  // 玩家一
    std::memcpy(info.szNickName, name, sizeof(name) - 1);
    info.lScore = 7200;
    info.lGold = 52000;
    info.lWinCount = 36;
    info.lLoseCount = 12;
    info.cbIsSelf = 1;
    info.lHonor[0] = 5;
    info.lHonor[2] = 1;
    info.lHonor[3] = 3;
    return info;
  }

  ddztest::Screenshot shot{*this};
};

TEST_F(ServicesScreenshot, OwnPlayerCardAndChooser) {
  engine::RefPtr<CIdCard> card = CIdCard::create();
  card->SetInfo(Info());
  scene->addChild(card, 111);
  director->advance(0.1);
  director->injectTouchBegan(
      card->GetElement(CIdCard::kTagMedal + 1)->convertToWorldSpace({24, 24}));
  ASSERT_TRUE(shot.Save("idcard_own.png"));
  EXPECT_EQ(shot.MagentaPixels(), 0);
  director->injectTouchEnded({0, 0});
  Tap(card->GetHeadButton());
  director->advance(0.1);
  ASSERT_NE(card->getChildByTag(CIdCard::kChooserZ), nullptr);
  ASSERT_TRUE(shot.Save("idcard_chooser.png"));
  EXPECT_EQ(shot.MagentaPixels(), 0);
}

TEST_F(ServicesScreenshot, AlmsDialog) {
  CAlmsScore::ShowForCase(scene, 3);
  director->advance(0.1);
  ASSERT_TRUE(shot.Save("alms_dialog.png"));
  EXPECT_EQ(shot.MagentaPixels(), 0);
}

}  // namespace
