// A whole offline game in one scene on the shared scene fixture's virtual clock: the real
// table, the two robot seats and the controller with its table screen, built by
// GlobalUtil::CreateMainScene on the fixture's running scene. Sounds go to the recording
// backend; the private settings file starts with music and effects on. With `withDevice`
// the real SDL2 renderer draws offscreen for screenshots.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "client/GameClientDlg.h"
#include "client/GameClientView.h"
#include "client/GlobalUtil.h"
#include "client/TableLayer.h"
#include "engine/Engine.h"
#include "table/AndroidUserItemSink.h"
#include "table/TableFrameSink.h"
#include "tests/support/SceneFixture.h"
#include "tests/support/Screenshot.h"

namespace tabletest {

// Card bytes: colour (0..3) and face (1 ace .. 13 king); the jokers.
constexpr BYTE C(int colour, int face) { return static_cast<BYTE>(colour << 4 | face); }
constexpr BYTE kSmallJoker = 0x4E;
constexpr BYTE kBigJoker = 0x4F;

class GameTableTest : public ddztest::SceneTest {
 protected:
  void Build(bool withDevice) {
    Open();
    engine::UserDefault::get().setBoolForKey("isEffect", true);
    engine::UserDefault::get().setBoolForKey("isMusic", true);
    // The pictures need the renderer; the sounds still go to the recording backend.
    if (withDevice) shot.emplace(*this, ddztest::Screenshot::Sound::kRecording);
    StartScene();
    dlg = GlobalUtil::CreateMainScene(scene);
    table = dynamic_cast<CTableLayer&>(*scene->getChildByTag(GlobalUtil::kTagTable)).GetTable();
    table->GetRandom().Seed(seed);
    robotA = dynamic_cast<CRobotLayer&>(*scene->getChildByTag(GlobalUtil::kTagRobotA)).GetRobot();
    robotB = dynamic_cast<CRobotLayer&>(*scene->getChildByTag(GlobalUtil::kTagRobotB)).GetRobot();
    table->SetSeedWithTime(false);
    view = dlg->GetView();
    Run(0.05);
  }
  void SetUp() override { Build(false); }
  void TearDown() override {
    dlg = nullptr;
    view = nullptr;
    table = nullptr;
    robotA = nullptr;
    robotB = nullptr;
    SceneTest::TearDown();
    shot.reset();  // the backends go after the Director drawing on them
  }

  void Run(double seconds) { AdvanceSeconds(seconds); }
  // How many times the effect "sound/NAME.mp3" was asked for.
  size_t Effects(const std::string& name) {
    size_t n = 0;
    for (const std::string& path : sound().effectsPlayed()) {
      n += path.size() >= name.size() + 10 &&
           path.compare(path.size() - name.size() - 10, std::string::npos,
                        "sound/" + name + ".mp3") == 0;
    }
    return n;
  }
  engine::MenuItem* Button(int tag) { return view->GetButton(tag); }
  bool Shows(int tag) {
    engine::MenuItem* b = Button(tag);
    return b != nullptr && b->isVisibleOnScreen();
  }
  // A given deal: the table deals it as a game start would.
  void Deal(const std::vector<BYTE>& h0, const std::vector<BYTE>& h1, const std::vector<BYTE>& h2,
            const std::vector<BYTE>& bottom, WORD first) {
    BYTE hands[3][NORMAL_COUNT] = {};
    for (int i = 0; i < NORMAL_COUNT; i++) {
      hands[0][i] = h0.at(i);
      hands[1][i] = h1.at(i);
      hands[2][i] = h2.at(i);
    }
    BYTE b[3] = {bottom.at(0), bottom.at(1), bottom.at(2)};
    view->ShowStartButton(false, false);
    ASSERT_TRUE(table->OnEventGameStartWithDeal(hands, b, first));
  }
  // The cards of the own hand control, in display order.
  std::vector<BYTE> OwnCards() {
    CCardControl* hand = view->GetHandControl(1);
    return std::vector<BYTE>(hand->getCardData(), hand->getCardData() + hand->getCardCount());
  }
  // Pops exactly these cards of the own hand (as taps would).
  void Select(const std::vector<BYTE>& cards) {
    CCardControl* hand = view->GetHandControl(1);
    hand->ShutDownPop();
    hand->setPopCard(cards.data(), static_cast<int>(cards.size()));
  }
  int OperateFrame(WORD viewChair) {
    engine::Node* n = view->GetOperate(viewChair);
    if (!n->isVisible()) return -1;
    return static_cast<int>(reinterpret_cast<intptr_t>(n->getUserData())) - 1;
  }
  std::string ClockText() {
    engine::Label* l = view->GetClockLabel();
    return l->isVisible() ? l->getString() : "";
  }

  long seed = 7;
  // The offscreen backends of Build(true), else none.
  std::optional<ddztest::Screenshot> shot;
  CGameClientDlg* dlg = nullptr;
  CGameClientView* view = nullptr;
  CTableFrameSink* table = nullptr;
  CAndroidUserItemSink* robotA = nullptr;
  CAndroidUserItemSink* robotB = nullptr;
};

}  // namespace tabletest
