// The player card, its chooser and the alms dialog drawn by the real SDL2 renderer
// offscreen over the table's cloth, saved as PNG in the build folder to be looked at:
//   idcard_own.png, idcard_chooser.png, alms_dialog.png
// The checks: every picture was found (no placeholder magenta anywhere).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>

#include "services/AlmsScore.h"
#include "focus/Focus.h"
#include "shell/GlobalUnits.h"
#include "services/IdCard.h"
#include "engine/sdl/SdlBackends.h"
#include "engine/sdl/SdlRenderDevice.h"

namespace {

class ServicesScreenshot : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::sdl::BackendOptions o;
    o.headless = true;
    o.silentSound = true;
    backends = engine::sdl::createBackends(o);
    ASSERT_NE(backends.device, nullptr);
    device = dynamic_cast<engine::sdl::SdlRenderDevice*>(backends.device.get());
    ASSERT_NE(device, nullptr);
    director = std::make_unique<engine::Director>(backends.device.get(), backends.sound.get());
    director->setDrawEveryFrame(false);
    scene = engine::Scene::create();
    director->runWithScene(scene);
    scene->addChild(engine::Sprite::create("Img_Wnd_BK.jpg").get());
    scene->getChildren().back()->setPosition(480, 320);
    CFocusMain::GetInstance()->DelAll();
  }
  void TearDown() override {
    CFocusMain::GetInstance()->DelAll();
    scene = nullptr;
    director.reset();
    engine::ReleasePool::drain();
  }
  bool save(const std::string& name) {
    director->drawScene();
    return director->saveFrame(std::string(DDZ_SHOT_DIR) + "/" + name);
  }
  int magentaPixels() {
    int n = 0;
    for (int y = 0; y < 640; ++y)
      for (int x = 0; x < 960; ++x) {
        engine::Color4B c;
        if (device->framePixel(x, y, c) && c.r > 230 && c.g < 30 && c.b > 230) ++n;
      }
    return n;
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

  engine::sdl::Backends backends;
  engine::sdl::SdlRenderDevice* device = nullptr;
  std::unique_ptr<engine::Director> director;
  engine::RefPtr<engine::Scene> scene;
};

TEST_F(ServicesScreenshot, OwnPlayerCardAndChooser) {
  engine::RefPtr<CIdCard> card = CIdCard::create();
  card->SetInfo(Info());
  scene->addChild(card, 111);
  director->advance(0.1);
  director->injectTouchBegan(card->GetElement(CIdCard::kTagMedal + 1)->convertToWorldSpace({24, 24}));
  ASSERT_TRUE(save("idcard_own.png"));
  EXPECT_EQ(magentaPixels(), 0);
  director->injectTouchEnded({0, 0});
  engine::MenuItem* head = card->GetHeadButton();
  engine::Vec2 at = head->convertToWorldSpace({head->getContentSize().width / 2, head->getContentSize().height / 2});
  director->injectTouchBegan(at);
  director->injectTouchEnded(at);
  director->advance(0.1);
  ASSERT_NE(card->getChildByTag(CIdCard::kChooserZ), nullptr);
  ASSERT_TRUE(save("idcard_chooser.png"));
  EXPECT_EQ(magentaPixels(), 0);
}

TEST_F(ServicesScreenshot, AlmsDialog) {
  CAlmsScore::ShowForCase(scene, 3);
  director->advance(0.1);
  ASSERT_TRUE(save("alms_dialog.png"));
  EXPECT_EQ(magentaPixels(), 0);
}

}  // namespace
