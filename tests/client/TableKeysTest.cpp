// The table by the remote's keys alone, over whole offline games: the hand stays reachable
// in every game of a session, the tool bar (automatic play, the category hints, sort, the
// previous play) has a focus layer of its own below the hand, the menu key opens the
// options, and the pointing hand hides after a touch until the next key.
#include <sstream>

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
  // Pointing hands drawn, read from the node-tree dump: a hand picture whose line and every
  // ancestor's line say visible=1.
  int HandsDrawn() {
    std::istringstream dump(engine::dumpTree(scene));
    std::vector<bool> shown;  // by depth: the line and its ancestors are visible
    int hands = 0;
    for (std::string line; std::getline(dump, line);) {
      const size_t depth = line.find_first_not_of(' ') / 2;
      const bool visible = line.find(" visible=1 ") != std::string::npos &&
                           (depth == 0 || (depth <= shown.size() && shown[depth - 1]));
      shown.resize(depth + 1);
      shown[depth] = visible;
      hands += visible && line.find("picture=\"Img_Hand_") != std::string::npos;
    }
    return hands;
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

// The tool bar by keys: below the hand, its own layer, left to right automatic play, the
// six category hints, sort and the previous play; enter acts as a tap does. The menu key
// opens the options. The table's other layers keep their ids and links.
TEST_F(TableKeysTest, ToolBarHasALayerBelowTheHand) {
  // The player holds a bomb of threes and bids first.
  std::vector<BYTE> deck;
  for (int face = 1; face <= 13; face++) {
    for (int colour = 0; colour < 4; colour++) deck.push_back(tabletest::C(colour, face));
  }
  deck.push_back(tabletest::kSmallJoker);
  deck.push_back(tabletest::kBigJoker);
  std::vector<BYTE> bomb = {tabletest::C(0, 3), tabletest::C(1, 3), tabletest::C(2, 3),
                            tabletest::C(3, 3)};
  std::vector<BYTE> rest;
  for (BYTE c : deck) {
    if ((c & 0x0F) != 3 || c >= 0x4E) rest.push_back(c);
  }
  std::vector<BYTE> h0 = bomb;
  h0.insert(h0.end(), rest.begin(), rest.begin() + 13);
  const std::vector<BYTE> h1(rest.begin() + 13, rest.begin() + 30);
  const std::vector<BYTE> h2(rest.begin() + 30, rest.begin() + 47);
  const std::vector<BYTE> bottom(rest.begin() + 47, rest.end());
  Deal(h0, h1, h2, bottom, 0);
  Run(3.0);
  ASSERT_EQ(view->GetActiveButtonLayer(), CGameClientView::kLayerBid);

  CFocusLayer* tool = Layer(CGameClientView::kLayerTool);
  ASSERT_NE(tool, nullptr);
  EXPECT_EQ(tool->GetZOrder(), CGameClientView::kFocusZ);
  EXPECT_EQ(tool->GetUpLinkID(), CGameClientView::kLayerHand);
  EXPECT_EQ(Layer(CGameClientView::kLayerHand)->GetDownLinkID(), CGameClientView::kLayerTool);
  EXPECT_EQ(Layer(CGameClientView::kLayerHand)->GetUpLinkID(), CGameClientView::kLayerBid);
  EXPECT_EQ(Layer(CGameClientView::kLayerBid)->GetDownLinkID(), CGameClientView::kLayerHand);
  EXPECT_EQ(Layer(CGameClientView::kLayerTop)->GetDownLinkID(), CGameClientView::kLayerBid);
  const std::vector<std::pair<int, int>> items = {
      {CGameClientView::kItemTrustee, CGameClientView::kBtnTrusteeOn},
      {CGameClientView::kItemHintFirst + 0, 50},
      {CGameClientView::kItemHintFirst + 1, 51},
      {CGameClientView::kItemHintFirst + 2, 52},
      {CGameClientView::kItemHintFirst + 3, 53},
      {CGameClientView::kItemHintFirst + 4, 54},
      {CGameClientView::kItemHintFirst + 5, 55},
      {CGameClientView::kItemSort, CGameClientView::kBtnSort},
      {CGameClientView::kItemTheLast, CGameClientView::kBtnTheLast}};
  for (size_t i = 0; i < items.size(); i++) {
    tagFocusItme* item = tool->SearchItem(items[i].first);
    ASSERT_NE(item, nullptr) << i;
    EXPECT_EQ(item->pNode, Button(items[i].second)) << i;
    if (i + 1 < items.size()) {
      EXPECT_EQ(tool->GetItemRightLinkID(items[i].first), items[i + 1].first) << i;
    }
  }

  // Down, down: from the bid buttons over the hand to the tool bar; the icon follows.
  Key(K::Down);
  EXPECT_EQ(FocusedLayer(), CGameClientView::kLayerHand);
  Key(K::Down);
  EXPECT_EQ(FocusedLayer(), CGameClientView::kLayerTool);
  EXPECT_EQ(FocusedItem(), CGameClientView::kItemTrustee);
  EXPECT_TRUE(view->GetFocusIcon()->isVisible());
  // The bomb category raises the four threes.
  ASSERT_TRUE(MoveTo(CGameClientView::kItemHintFirst + 4));
  Key(K::Enter);
  BYTE popped[MAX_COUNT] = {};
  ASSERT_EQ(view->GetHandControl(1)->getPopCard(popped, MAX_COUNT), 4);
  for (int i = 0; i < 4; i++) EXPECT_EQ(popped[i] & 0x0F, 3);
  // Sort switches the order.
  const BYTE order = dlg->GetModel().SortType();
  ASSERT_TRUE(MoveTo(CGameClientView::kItemSort));
  Key(K::Enter);
  EXPECT_NE(dlg->GetModel().SortType(), order);
  // Automatic play on and off: the item follows the button shown.
  for (int i = 0; i < 12 && FocusedItem() != CGameClientView::kItemTrustee; i++) Key(K::Left);
  ASSERT_EQ(FocusedItem(), CGameClientView::kItemTrustee);
  Key(K::Enter);
  EXPECT_TRUE(dlg->GetModel().IsAutoPlay());
  EXPECT_EQ(tool->SearchItem(CGameClientView::kItemTrustee)->pNode,
            Button(CGameClientView::kBtnTrusteeOff));
  Key(K::Enter);
  EXPECT_FALSE(dlg->GetModel().IsAutoPlay());
  // Up goes back over the hand to the bid buttons.
  Key(K::Up);
  EXPECT_EQ(FocusedLayer(), CGameClientView::kLayerHand);
  Key(K::Up);
  EXPECT_EQ(FocusedLayer(), CGameClientView::kLayerBid);

  // The menu key opens the options, whose group takes the keys; back closes them.
  Key(K::Menu);
  Run(0.1);
  ASSERT_NE(view->getChildByTag(CGameClientView::kTagOptions), nullptr);
  EXPECT_NE(CFocusMain::GetInstance()->GetCurManager()->GetZOrder(), CGameClientView::kFocusZ);
  Key(K::Menu);  // a second press while they are open opens nothing more
  Key(K::Back);
  Run(0.1);
  EXPECT_EQ(view->getChildByTag(CGameClientView::kTagOptions), nullptr);
  EXPECT_EQ(CFocusMain::GetInstance()->GetCurManager()->GetZOrder(), CGameClientView::kFocusZ);
  EXPECT_EQ(dlg->getChildByTag(CGameClientDlg::kTagLeaveBox), nullptr);
}

// A mouse player sees no pointing hand: a touch hides it, over the start button, the cards
// and the buttons, until the next remote key shows it again where the focus is. Touches
// still reach what they tap.
TEST_F(TableKeysTest, PointingHandHidesAfterATouchUntilTheNextKey) {
  CFocusIcon::SetPointerMode(false);
  EXPECT_EQ(HandsDrawn(), 1);  // on the start button
  Tap(Button(CGameClientView::kBtnStart));
  for (int i = 0; i < 12; i++) {
    Run(0.25);
    EXPECT_EQ(HandsDrawn(), 0) << i;  // while dealing and bidding the focus moves on
  }
  EXPECT_EQ(table->GetGameStatus(), GAME_STATUS_BID);
  // The focus went on following the game.
  ASSERT_NE(CFocusMain::GetInstance()->GetFocusItem(), nullptr);
  Key(K::Down);
  EXPECT_EQ(HandsDrawn(), 1);
  EXPECT_FALSE(CFocusIcon::IsPointerMode());
  // A touch on a card hides it again and still raises the card.
  CCardControl* hand = view->GetHandControl(1);
  ASSERT_GT(hand->getCardCount(), 0);
  Tap(hand->convertToWorldSpace(hand->GetItem(0)->getPosition() + engine::Vec2(10, 40)));
  EXPECT_EQ(HandsDrawn(), 0);
  BYTE popped[MAX_COUNT] = {};
  EXPECT_EQ(hand->getPopCard(popped, MAX_COUNT), 1);
  Key(K::Right);
  EXPECT_EQ(HandsDrawn(), 1);
}

}  // namespace
