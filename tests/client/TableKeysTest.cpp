// The table by the remote's keys alone, over whole offline games: the hand stays reachable
// in every game of a session, the tool bar (automatic play, the category hints, sort, the
// previous play) has a focus layer of its own below the hand, the menu key opens the
// options, and the pointing hand hides after a touch until the next key.
#include "tests/client/GameTableFixture.h"

namespace {

using tabletest::GameTableTest;
using K = engine::KeyCode;

class TableKeysTest : public GameTableTest {
 protected:
  CFocusLayer* Layer(int id) { return CFocusMain::GetInstance()->Search(id); }
  int FocusedItem() {
    tagFocusItme* item = CFocusMain::GetInstance()->GetFocusItem();
    return item ? item->nID : -1;
  }
  int FocusedLayer() {
    CFocusLayerManager* group = CFocusMain::GetInstance()->GetCurManager();
    return group && group->GetCurLayer() ? group->GetCurLayer()->GetID() : -1;
  }
  // Left or right along the current layer until the item is focused (false when it is not
  // reached within the layer's length).
  bool MoveTo(int item) {
    for (int i = 0; i < 12 && FocusedItem() != item; i++) Key(K::Right);
    return FocusedItem() == item;
  }

  // One game by keys, from the deal to the end panel. Bids with the focused button. On the
  // player's turn: down to the hand (counted when a card takes the focus); leading, enter
  // on the focused card, up to the buttons and play it; following, up, the hint, then play
  // (a hint without a play passes).
  bool GameByKeys(int& handReached, int& turns) {
    for (double t = 0; t < 900; t += 0.25) {
      Run(0.25);
      EXPECT_TRUE(dlg->CheckInvariants());
      if (view->GetGameEndView() != nullptr) return true;
      if (CFocusMain::GetInstance()->GetFocusItem() == nullptr &&
          FocusedLayer() != CGameClientView::kLayerHand)
        continue;
      const int layer = view->GetActiveButtonLayer();
      if (layer == CGameClientView::kLayerBid) {
        Key(K::Enter);
      } else if (layer == CGameClientView::kLayerPlay && !dlg->IsMostCardPending()) {
        ++turns;
        // Every turn: down to the hand, where a card takes the focus.
        Key(K::Down);
        EXPECT_EQ(FocusedLayer(), CGameClientView::kLayerHand);
        if (FocusedLayer() == CGameClientView::kLayerHand && FocusedItem() != -1) ++handReached;
        const bool bLeading = dlg->GetModel().GetStandingCount() == 0;
        const BYTE before = view->GetHandControl(1)->getCardCount();
        if (bLeading) {
          Key(K::Enter);  // the focused card goes up
          BYTE popped[MAX_COUNT] = {};
          EXPECT_EQ(view->GetHandControl(1)->getPopCard(popped, MAX_COUNT), 1);
        }
        Key(K::Up);
        EXPECT_EQ(FocusedLayer(), CGameClientView::kLayerPlay);
        if (!bLeading) {
          EXPECT_TRUE(MoveTo(CGameClientView::kItemHint));
          Key(K::Enter);
        }
        if (view->GetActiveButtonLayer() == CGameClientView::kLayerPlay) {
          EXPECT_TRUE(MoveTo(CGameClientView::kItemOutCard));
          Key(K::Enter);
        }
        if (bLeading) {
          EXPECT_EQ(view->GetHandControl(1)->getCardCount(), before - 1);
        }
      }
    }
    return false;
  }
};

// Two games of one session by keys only: enter on start, the first game, enter on continue
// (focused at the game end), the second game. The hand takes the focus in both.
TEST_F(TableKeysTest, SecondGameOfASessionReachesTheHand) {
  Key(K::Enter);
  for (int game = 1; game <= 2; game++) {
    SCOPED_TRACE(game);
    int handReached = 0, turns = 0;
    ASSERT_TRUE(GameByKeys(handReached, turns));
    EXPECT_GT(turns, 0);
    EXPECT_EQ(handReached, turns);
    ASSERT_TRUE(table->HasGameEnd());
    const CMD_S_GameEnd& end = table->GetLastGameEnd();
    EXPECT_EQ(end.lScore[0] + end.lScore[1] + end.lScore[2], 0);
    ASSERT_EQ(FocusedItem(), CGameClientView::kItemContinue);
    Key(K::Enter);
    Run(0.2);
    EXPECT_EQ(view->GetGameEndView(), nullptr);
    EXPECT_EQ(table->GetGameStatus(), GAME_STATUS_BID);
    // The new game's hand has its focus layer again, below the top bar.
    ASSERT_NE(Layer(CGameClientView::kLayerHand), nullptr);
  }
}

}  // namespace
