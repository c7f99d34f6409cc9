// Whole offline games in one scene on the virtual clock, played only through the table
// screen: by touches on its buttons and cards, or by the remote's keys alone; and pictures
// of the table at the deal, the bidding, a trick and the end panel.
#include <numeric>

#include "tests/client/GameTableFixture.h"
#include "tests/client/ModelMessages.h"

namespace {

using tabletest::GameTableTest;

class ClientOfflineTest : public GameTableTest {
 protected:
  // Runs the clock in small steps until the game ends (or the limit passes), checking the
  // controller's and the table's invariants after every step.
  bool RunToGameEnd(double limit, const std::function<void()>& onStep = {}) {
    for (double t = 0; t < limit; t += 0.25) {
      Run(0.25);
      EXPECT_TRUE(dlg->CheckInvariants());
      EXPECT_TRUE(table->CheckInvariants());
      if (view->GetGameEndView() != nullptr) return true;
      if (onStep) onStep();
    }
    return false;
  }
  void ExpectSettled() {
    ASSERT_TRUE(table->HasGameEnd());
    const CMD_S_GameEnd& end = table->GetLastGameEnd();
    EXPECT_EQ(end.lScore[0] + end.lScore[1] + end.lScore[2], 0);
    EXPECT_NE(end.lScore[0], 0);
    // The player's coins follow the score; the panel shows the own score.
    EXPECT_EQ(dlg->GetUserData(0)->lGold, 100000 + end.lScore[0]);
    EXPECT_EQ(view->GetGoldLabel()->getString(), std::to_string(100000 + end.lScore[0]));
    EXPECT_TRUE(Shows(CGameClientView::kBtnContinue));
    EXPECT_TRUE(Shows(CGameClientView::kBtnExit));
    EXPECT_EQ(dlg->GetModel().GetTimerID(), CGameClientModel::IDI_START_GAME);
  }
};

TEST_F(ClientOfflineTest, FreshSceneShowsStartAndNoCards) {
  EXPECT_TRUE(Shows(CGameClientView::kBtnStart));
  for (WORD v = 0; v < 3; v++) {
    EXPECT_EQ(view->GetHandControl(v)->getCardCount(), 0);
    EXPECT_EQ(view->GetPlayedControl(v)->getCardCount(), 0);
  }
  EXPECT_FALSE(view->GetBackCardBox()->isVisible());
  EXPECT_EQ(view->GetOwnNumberLabel()->getString(), "VMRA");
  // The start button holds the remote's focus.
  tagFocusItme* focus = CFocusMain::GetInstance()->GetFocusItem();
  ASSERT_NE(focus, nullptr);
  EXPECT_EQ(focus->pNode, Button(CGameClientView::kBtnStart));
}

TEST_F(ClientOfflineTest, FirstStartDealsSeventeenCardsToEachSeat) {
  Tap(Button(CGameClientView::kBtnStart));
  Run(0.1);
  EXPECT_FALSE(Shows(CGameClientView::kBtnStart));
  EXPECT_EQ(table->GetGameStatus(), GAME_STATUS_BID);
  // The dealing animation: one more card every 0.15 s.
  EXPECT_TRUE(dlg->IsDealing());
  const int early = view->GetHandControl(1)->getCardCount();
  EXPECT_LT(early, 3);
  Run(3.0);
  EXPECT_FALSE(dlg->IsDealing());
  EXPECT_EQ(view->GetHandControl(1)->getCardCount(), NORMAL_COUNT);
  EXPECT_EQ(Effects("DispatchCard"), NORMAL_COUNT);
  EXPECT_EQ(Effects("GameStart"), 1u);
  EXPECT_EQ(view->GetCountLabel(0)->getString(), "17");
  EXPECT_EQ(view->GetCountLabel(2)->getString(), "17");
  for (WORD c = 0; c < 3; c++) EXPECT_EQ(table->GetHandCount(c), NORMAL_COUNT);
  EXPECT_EQ(robotA->GetHandCount(), NORMAL_COUNT);
  EXPECT_EQ(robotB->GetHandCount(), NORMAL_COUNT);
  // The bidding clock runs for the first bidder the table chose; three backs wait.
  EXPECT_EQ(dlg->GetModel().GetTimerID(), CGameClientModel::IDI_LAND_SCORE);
  EXPECT_EQ(dlg->GetModel().GetTimerChair(), table->GetFirstUser());
  EXPECT_EQ(view->GetBottomControl()->getCardCount(), 3);
  EXPECT_FALSE(view->GetBottomControl()->getDisplay());
  EXPECT_EQ(Shows(CGameClientView::kBtnGiveUpScore), table->GetFirstUser() == 0);
  EXPECT_EQ(sound().currentMusic().find("sound/GameBGM.mp3") != std::string::npos, true);
}

// Touches only: start, then every turn the hint and the play button (or pass), bidding one
// point when asked; to the end panel with scores that sum to zero.
TEST_F(ClientOfflineTest, WholeGameByTouches) {
  Tap(Button(CGameClientView::kBtnStart));
  int plays = 0;
  const bool ended = RunToGameEnd(900, [&] {
    if (Shows(CGameClientView::kBtnOneScore) &&
        Button(CGameClientView::kBtnOneScore)->isEnabled()) {
      Tap(Button(CGameClientView::kBtnOneScore));
    } else if (Shows(CGameClientView::kBtnGiveUpScore)) {
      Tap(Button(CGameClientView::kBtnGiveUpScore));
    } else if (Shows(CGameClientView::kBtnHint) && !dlg->IsMostCardPending()) {
      Tap(Button(CGameClientView::kBtnHint));
      if (Shows(CGameClientView::kBtnOutCard) &&
          Button(CGameClientView::kBtnOutCard)->isEnabled()) {
        Tap(Button(CGameClientView::kBtnOutCard));
        ++plays;
      }
    }
  });
  ASSERT_TRUE(ended);
  EXPECT_GT(plays, 0);
  ExpectSettled();
}

// The remote alone: enter on the start button, then every turn the focus goes to the hint
// (left of play), enter, right, enter; bids with the focused button.
TEST_F(ClientOfflineTest, WholeGameByKeysOnly) {
  Key(engine::KeyCode::Enter);
  int presses = 0;
  const bool ended = RunToGameEnd(900, [&] {
    tagFocusItme* focus = CFocusMain::GetInstance()->GetFocusItem();
    if (focus == nullptr) return;
    const int layer = view->GetActiveButtonLayer();
    if (layer == CGameClientView::kLayerBid) {
      Key(engine::KeyCode::Enter);  // the first enabled bid button
      ++presses;
    } else if (layer == CGameClientView::kLayerPlay && !dlg->IsMostCardPending()) {
      if (focus->nID == CGameClientView::kItemOutCard) Key(engine::KeyCode::Left);
      Key(engine::KeyCode::Enter);  // hint
      if (view->GetActiveButtonLayer() == CGameClientView::kLayerPlay) {
        Key(engine::KeyCode::Right);
        Key(engine::KeyCode::Enter);  // play
      }
      ++presses;
    }
  });
  ASSERT_TRUE(ended);
  EXPECT_GT(presses, 0);
  ExpectSettled();
  // Continue by the remote: the focus sits on continue.
  tagFocusItme* focus = CFocusMain::GetInstance()->GetFocusItem();
  ASSERT_NE(focus, nullptr);
  EXPECT_EQ(focus->nID, CGameClientView::kItemContinue);
  Key(engine::KeyCode::Enter);
  Run(0.2);
  EXPECT_EQ(view->GetGameEndView(), nullptr);
  EXPECT_EQ(table->GetGameStatus(), GAME_STATUS_BID);
}

// Automatic play switched on with the tool button plays the whole game by itself.
TEST_F(ClientOfflineTest, WholeGameOnAutomaticPlay) {
  Tap(Button(CGameClientView::kBtnStart));
  Run(0.1);
  Tap(Button(CGameClientView::kBtnTrusteeOn));
  EXPECT_TRUE(dlg->GetModel().IsAutoPlay());
  EXPECT_TRUE(Shows(CGameClientView::kBtnTrusteeOff));
  ASSERT_TRUE(RunToGameEnd(1500));
  ExpectSettled();
  // The game end switches automatic play off again.
  EXPECT_FALSE(dlg->GetModel().IsAutoPlay());
  Run(0.1);
  EXPECT_EQ(table->GetAutoPlay(0), 0);
}

// Between the table and the controller while it lives: keeps every record the table sends
// to chair 0 and checks the controller's model each time one arrives, then hands it on.
class RecordingSeat final : public ITableSeat {
 public:
  RecordingSeat(CTableFrameSink* pTable, CGameClientDlg* pDlg) : m_pTable(pTable), m_pDlg(pDlg) {
    m_pTable->SetGameClient(this);
  }
  ~RecordingSeat() { m_pTable->SetGameClient(m_pDlg); }
  bool OnReceiveMessage(WORD wSubCmdID, const void* pData, WORD wDataSize) override {
    const BYTE* p = static_cast<const BYTE*>(pData);
    records.push_back({wSubCmdID, modeltest::Bytes(p, p + wDataSize)});
    if (!m_pDlg->GetModel().CheckInvariants()) ++brokenAt;
    return m_pDlg->OnReceiveMessage(wSubCmdID, pData, wDataSize);
  }
  std::vector<modeltest::Message> records;
  int brokenAt = 0;

 private:
  CTableFrameSink* m_pTable;
  CGameClientDlg* m_pDlg;
};

// A seeded game on automatic play: the controller's model keeps its invariants whenever a
// record arrives; the records alone, replayed into a new model, keep them after every one,
// a copy of each that names chair 3 or is a byte short changes nothing, and the replay ends
// where the controller's model ended.
TEST_F(ClientOfflineTest, SeatModelFollowsASeededGameRecordByRecord) {
  RecordingSeat tee(table, dlg);
  Tap(Button(CGameClientView::kBtnStart));
  Run(0.1);
  dlg->OnTrustee(true);
  ASSERT_TRUE(RunToGameEnd(1500));
  EXPECT_EQ(tee.brokenAt, 0);
  ASSERT_GT(tee.records.size(), 10u);

  CGameClientModel m;
  for (size_t i = 0; i < tee.records.size(); i++) {
    const modeltest::Message& record = tee.records[i];
    SCOPED_TRACE("record " + std::to_string(i) + ", sub " + std::to_string(record.sub));
    std::vector<modeltest::Message> spoilt = {
        {record.sub, {record.bytes.begin(), record.bytes.end() - 1}}};
    if (const int offset = modeltest::ChairOffset(record.sub); offset >= 0) {
      spoilt.push_back(record);
      spoilt.back().bytes[offset] = 3;
    }
    for (const modeltest::Message& bad : spoilt) {
      CGameClientModel copy = m;
      EXPECT_FALSE(modeltest::Apply(copy, bad));
      EXPECT_TRUE(copy == m);
    }
    ASSERT_TRUE(modeltest::Apply(m, record));
    ASSERT_TRUE(m.CheckInvariants());
  }
  const CGameClientModel& live = dlg->GetModel();
  EXPECT_EQ(m.GetGameStatus(), GAME_STATUS_FREE);
  for (WORD c = 0; c < GAME_PLAYER; c++) EXPECT_EQ(m.GetHandCount(c), live.GetHandCount(c)) << c;
  ASSERT_EQ(m.GetHandCardCount(), live.GetHandCardCount());
  EXPECT_TRUE(std::is_permutation(m.GetHandCardData(), m.GetHandCardData() + m.GetHandCardCount(),
                                  live.GetHandCardData()));
  EXPECT_EQ(live.GetPendingCount(), 0);
}

}  // namespace

namespace {

// Pictures of the table drawn by the real SDL2 renderer offscreen, saved in the test's
// folder: the bidding, a trick with played cards, and the end panel.
class ClientOfflineScreenshot : public GameTableTest {
 protected:
  void SetUp() override { Build(true); }
};

TEST_F(ClientOfflineScreenshot, BiddingTrickAndEndPanel) {
  ASSERT_NE(shot->Device(), nullptr);
  // The player bids first: a deal of the table with chair 0 as first bidder.
  std::vector<BYTE> deck(CGameLogic::m_cbCardData, CGameLogic::m_cbCardData + FULL_COUNT);
  Deal({deck.begin(), deck.begin() + 17}, {deck.begin() + 17, deck.begin() + 34},
       {deck.begin() + 34, deck.begin() + 51}, {deck.begin() + 51, deck.end()}, 0);
  bool bid = false, trick = false, turn = false;
  for (double t = 0; t < 900 && view->GetGameEndView() == nullptr; t += 0.25) {
    Run(0.25);
    if (!bid && Shows(CGameClientView::kBtnGiveUpScore)) {
      EXPECT_TRUE(shot->Save("table_bidding.png"));
      bid = true;
      Tap(Button(CGameClientView::kBtnThreeScore));  // three points: the player leads at once
    }
    if (Shows(CGameClientView::kBtnHint) && !dlg->IsMostCardPending()) {
      Tap(Button(CGameClientView::kBtnHint));
      BYTE popped[MAX_COUNT] = {};
      if (!turn && view->GetHandControl(1)->getPopCard(popped, MAX_COUNT) > 0) {
        EXPECT_TRUE(shot->Save("table_turn.png"));  // the hint's cards raised
        turn = true;
      }
      if (!trick &&
          view->GetPlayedControl(0)->getCardCount() + view->GetPlayedControl(2)->getCardCount() >
              0) {
        EXPECT_TRUE(shot->Save("table_trick.png"));
        trick = true;
      }
      if (Button(CGameClientView::kBtnOutCard)->isEnabled())
        Tap(Button(CGameClientView::kBtnOutCard));
    }
  }
  ASSERT_NE(view->GetGameEndView(), nullptr);
  Run(5);  // a spring animation ends before the panel
  EXPECT_TRUE(shot->Save("table_end.png"));
  EXPECT_TRUE(trick);
  EXPECT_TRUE(bid);
  EXPECT_TRUE(turn);
}

}  // namespace
