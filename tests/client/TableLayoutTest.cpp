// The table screen as the player reads it, on the virtual clock, fed with the table's
// messages directly (the scene's table and robots stay idle): the boxes of cards, buttons and
// scores in design space, which must not cover one another, and the notes beside the hand
// that say why an action was refused, and when they go.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "client/GameEndView.h"
#include "rules/GameLogic.h"
#include "tests/client/GameTableFixture.h"
#include "tests/client/ModelMessages.h"

namespace {

using modeltest::Bytes;
using modeltest::PassRecord;
using modeltest::PlayRecord;
using modeltest::Raw;
using tabletest::C;
using tabletest::GameTableTest;
using tabletest::kBigJoker;
using tabletest::kSmallJoker;

// Seventeen plain cards of the player (chair 0): no bomb, no rocket, one big joker.
const Bytes kOwn = {kBigJoker, C(0, 2), C(0, 1), C(0, 13), C(1, 12), C(0, 11),
                    C(1, 10),  C(0, 9), C(1, 8), C(0, 7),  C(1, 6),  C(0, 6),
                    C(2, 5),   C(1, 4), C(0, 4), C(2, 3),  C(0, 3)};

CMD_S_Deal DealRecord(WORD first) {
  CMD_S_Deal d{};
  d.wCurrentUser = first;
  for (int i = 0; i < NORMAL_COUNT; i++) d.cbCardData[0][i] = kOwn[i];
  d.cbBottomCard[0] = C(1, 3);
  d.cbBottomCard[1] = C(2, 4);
  d.cbBottomCard[2] = C(3, 6);
  return d;
}
CMD_S_Bid BidRecord(WORD bidder, WORD next, BYTE bid, BYTE top) {
  CMD_S_Bid b{};
  b.wBidUser = bidder;
  b.wCurrentUser = next;
  b.cbBid = bid;
  b.cbTopBid = top;
  return b;
}
CMD_S_Banker BankerRecord(WORD landlord) {
  CMD_S_Banker b{};
  b.wLandlord = landlord;
  b.cbTopBid = 1;
  b.wCurrentUser = landlord;
  b.lBaseScore = 100;
  b.cbBottomCard[0] = C(1, 3);
  b.cbBottomCard[1] = C(2, 4);
  b.cbBottomCard[2] = C(3, 6);
  return b;
}

class TableScreenTest : public GameTableTest {
 protected:
  bool Send(WORD sub, const Bytes& b) {
    return dlg->OnGameMessage(sub, b.data(), static_cast<WORD>(b.size()));
  }
  template <typename T>
  bool Send(WORD sub, const T& record) {
    return dlg->OnGameMessage(sub, &record, sizeof(T));
  }
  // Dealt, the dealing over, and `landlord` chosen; it leads.
  void Landlord(WORD landlord) {
    ASSERT_TRUE(Send(SUB_S_DEAL, DealRecord(landlord)));
    Run(3);
    ASSERT_TRUE(Send(SUB_S_BID, BidRecord(landlord, INVALID_CHAIR, 1, 1)));
    ASSERT_TRUE(Send(SUB_S_BANKER, BankerRecord(landlord)));
  }
  // The node's box (its content size from its origin) in design space.
  static engine::Rect Box(const engine::Node* n) {
    const engine::Vec2 a = n->convertToWorldSpace({0, 0});
    const engine::Vec2 b =
        n->convertToWorldSpace({n->getContentSize().width, n->getContentSize().height});
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
  }
  static bool Overlap(const engine::Rect& a, const engine::Rect& b) {
    return a.minX() < b.maxX() && b.minX() < a.maxX() && a.minY() < b.maxY() && b.minY() < a.maxY();
  }
  // The boxes of the cards a control shows.
  static std::vector<engine::Rect> Cards(const CCardControl* control) {
    std::vector<engine::Rect> boxes;
    for (int i = 0; i < control->getCardCount(); ++i) boxes.push_back(Box(control->GetItem(i)));
    return boxes;
  }
  // Every shown card of `control` is clear of every box in `others`.
  static void ExpectClear(const CCardControl* control, const std::vector<engine::Rect>& others,
                          const char* what) {
    ASSERT_GT(control->getCardCount(), 0) << what;
    for (const engine::Rect& card : Cards(control)) {
      for (const engine::Rect& other : others) {
        EXPECT_FALSE(Overlap(card, other))
            << what << ": card (" << card.minX() << ", " << card.minY() << ") - (" << card.maxX()
            << ", " << card.maxY() << ") meets (" << other.minX() << ", " << other.minY() << ") - ("
            << other.maxX() << ", " << other.maxY() << ")";
      }
    }
  }
  std::vector<engine::Rect> ShownButtons(std::initializer_list<int> tags) {
    std::vector<engine::Rect> boxes;
    for (int tag : tags) {
      if (Shows(tag)) boxes.push_back(Box(Button(tag)));
    }
    return boxes;
  }
  void RaiseAll() {
    CCardControl* hand = view->GetHandControl(1);
    hand->setPopCard(hand->getCardData(), hand->getCardCount());
  }
  // The note beside the hand, "" when none shows.
  std::string Note() {
    engine::Label* label = view->GetRefusalLabel();
    return label != nullptr && label->isVisibleOnScreen() ? label->getString() : "";
  }
};

class TableLayoutTest : public TableScreenTest {};
class TableRefusalTest : public TableScreenTest {};

// Plays as the table sends them, sorted by value. Cards of one colour from face `from` up
// (10 is the ten, 13 the king).
Bytes Sorted(Bytes cards) {
  CGameLogic::SortCardList(cards.data(), static_cast<BYTE>(cards.size()), SORT_BY_VALUE);
  return cards;
}
Bytes Straight(int colour, int from, int count) {
  Bytes cards;
  for (int i = 0; i < count; ++i) cards.push_back(C(colour, from + i));
  return Sorted(cards);
}
// A plane of `triples` threes-of-a-kind from face `from`, with single wings from the king down.
Bytes Plane(int from, int triples) {
  Bytes cards;
  for (int t = 0; t < triples; ++t)
    for (int colour = 0; colour < 3; ++colour) cards.push_back(C(colour, from + t));
  for (int t = 0; t < triples; ++t) cards.push_back(C(3, 13 - t));
  return Sorted(cards);
}

// Each of the opponents' areas shows its cards readable: a step that leaves the corner index
// (a third of the card) and rows a third of a card apart at least.
void ExpectReadable(const CCardControl* control, const char* what) {
  const engine::Size card = control->GetCardSize();
  for (int i = 1; i < control->getCardCount(); ++i) {
    const engine::Vec2 a = control->GetItem(i - 1)->getPosition();
    const engine::Vec2 b = control->GetItem(i)->getPosition();
    if (a.y == b.y) {
      EXPECT_GE(std::abs(b.x - a.x), card.width / 3) << what << " card " << i;
    } else {
      EXPECT_GE(std::abs(b.y - a.y), card.height / 3) << what << " card " << i;
    }
  }
}

TEST_F(TableLayoutTest, OpponentsPlaysStayClearOfTheBottomCardsAndEachOther) {
  const std::vector<engine::Rect> top =
      ShownButtons({CGameClientView::kBtnChat, CGameClientView::kBtnRecorder,
                    CGameClientView::kBtnOptions, CGameClientView::kBtnLeave});
  struct Case {
    const char* name;
    Bytes left, right;
  } const cases[] = {
      {"seven-card straights", Straight(1, 3, 7), Straight(2, 4, 7)},
      {"ten-card straights", Straight(1, 3, 10), Straight(2, 4, 10)},
      {"wrapped planes of sixteen", Plane(3, 4), Plane(4, 4)},
      {"a plane of twenty and a bomb", Plane(3, 5), Sorted({C(0, 8), C(1, 8), C(2, 8), C(3, 8)})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A game each: chair 1 leads, chair 2 follows (whatever the view chairs, both side areas
    // fill).
    Landlord(1);
    const std::vector<engine::Rect> bottom = Cards(view->GetBottomControl());
    ASSERT_EQ(bottom.size(), 3u);
    ASSERT_TRUE(Send(SUB_S_PLAY, PlayRecord(1, 2, c.left)));
    ASSERT_TRUE(Send(SUB_S_PLAY, PlayRecord(2, 0, c.right)));
    CCardControl* left = view->GetPlayedControl(0);
    CCardControl* right = view->GetPlayedControl(2);
    ASSERT_TRUE(left->getCardCount() > 0 && right->getCardCount() > 0);
    for (CCardControl* side : {left, right}) {
      ExpectClear(side, bottom, "play and bottom cards");
      ExpectClear(side, Cards(view->GetHandControl(1)), "play and own hand");
      ExpectClear(side, top, "play and top bar buttons");
      ExpectReadable(side, "play");
      for (const engine::Rect& box : Cards(side)) {
        EXPECT_TRUE(box.minX() >= 0 && box.maxX() <= 960 && box.minY() >= 0 && box.maxY() <= 640);
      }
    }
    ExpectClear(left, Cards(right), "the two plays");
  }
  // The own play, 20 cards at most, stays in one row above the buttons of the next turn.
  CCardControl* own = view->GetPlayedControl(1);
  const Bytes twenty = Plane(3, 5);
  own->setCardData(twenty.data(), static_cast<int>(twenty.size()));
  view->ShowPlayButtons(true, true, true);
  const std::vector<engine::Rect> buttons = ShownButtons(
      {CGameClientView::kBtnPass, CGameClientView::kBtnHint, CGameClientView::kBtnOutCard});
  ASSERT_EQ(buttons.size(), 3u);
  ExpectClear(own, buttons, "own play and buttons");
  EXPECT_EQ(own->GetItem(19)->getPositionY(), own->GetItem(0)->getPositionY());
}

TEST_F(TableLayoutTest, HandsAndScoresAtTheEndStayReadable) {
  Landlord(1);
  ASSERT_TRUE(Send(SUB_S_PLAY, PlayRecord(1, 2, Straight(1, 3, 7))));
  // The end: both opponents still hold ten cards, shown face up beside the end panel.
  CMD_S_GameEnd end{};
  end.lScore[0] = 2400;
  end.lScore[1] = -4800;
  end.lScore[2] = 2400;
  end.cbCardCount[0] = 0;
  end.cbCardCount[1] = 10;
  end.cbCardCount[2] = 10;
  const Bytes rest = Straight(0, 3, 10);
  const Bytes rest2 = Straight(3, 3, 10);
  std::copy(rest.begin(), rest.end(), end.cbCardData);
  std::copy(rest2.begin(), rest2.end(), end.cbCardData + 10);
  end.wRoomKind = ROOM_KIND_OFFLINE;
  ASSERT_TRUE(Send(SUB_S_GAME_END, end));
  Run(0.1);
  CGameEndView* panel = view->GetGameEndView();
  ASSERT_NE(panel, nullptr);
  std::vector<engine::Rect> scores;
  for (int chair = 0; chair < 3; ++chair) {
    for (int tag : {CGameEndView::kTagWinScore + chair, CGameEndView::kTagLossScore + chair}) {
      engine::Node* label = panel->getChildByTag(tag);
      if (label != nullptr && label->isVisibleOnScreen()) scores.push_back(Box(label));
    }
  }
  ASSERT_EQ(scores.size(), 3u);
  for (size_t i = 0; i < scores.size(); ++i) {
    for (size_t j = i + 1; j < scores.size(); ++j) EXPECT_FALSE(Overlap(scores[i], scores[j]));
  }
  std::vector<engine::Rect> panelBoxes = scores;
  panelBoxes.push_back(Box(panel->getChildByTag(CGameEndView::kTagBackground)));
  for (WORD v : {WORD{0}, WORD{2}}) {
    CCardControl* hand = view->GetHandControl(v);
    ASSERT_TRUE(hand->isVisibleOnScreen());
    ASSERT_EQ(hand->getCardCount(), 10);
    ExpectClear(hand, panelBoxes, "hand and end panel");
    ExpectClear(hand, Cards(view->GetBottomControl()), "hand and bottom cards");
    ExpectReadable(hand, "hand");
  }
  ExpectClear(view->GetHandControl(0), Cards(view->GetHandControl(2)), "the two hands");
}

TEST_F(TableRefusalTest, TheSelectionSaysWhyItCannotBePlayed) {
  // Leading: two odd cards are no card type; a single is.
  Landlord(0);
  Select({C(0, 13), C(0, 3)});
  EXPECT_FALSE(Button(CGameClientView::kBtnOutCard)->isEnabled());
  EXPECT_EQ(Note(), "牌型不符");
  // Beside the hand, clear of the raised cards, the buttons and the own clock.
  std::vector<engine::Rect> around = ShownButtons(
      {CGameClientView::kBtnPass, CGameClientView::kBtnHint, CGameClientView::kBtnOutCard});
  ASSERT_EQ(around.size(), 3u);
  ASSERT_TRUE(view->GetClockBack()->isVisibleOnScreen());
  around.push_back(Box(view->GetClockBack()));
  around.push_back(Box(view->GetClockLabel()));
  for (const engine::Rect& card : Cards(view->GetHandControl(1))) around.push_back(card);
  for (const engine::Rect& other : around)
    EXPECT_FALSE(Overlap(Box(view->GetRefusalLabel()), other));
  Select({C(0, 3)});
  EXPECT_TRUE(Button(CGameClientView::kBtnOutCard)->isEnabled());
  EXPECT_EQ(Note(), "");
  Select({C(0, 13), C(0, 3)});
  ASSERT_EQ(Note(), "牌型不符");
  Select({});
  EXPECT_EQ(Note(), "");
  // An untimed note stays while the selection does.
  Select({C(0, 13), C(0, 3)});
  Run(5);
  EXPECT_EQ(Note(), "牌型不符");
  // Playing takes it away with the buttons.
  Select({C(0, 3)});
  Tap(Button(CGameClientView::kBtnOutCard));
  EXPECT_EQ(view->GetHandControl(1)->getCardCount(), 19);
  EXPECT_EQ(Note(), "");
}

TEST_F(TableRefusalTest, ACardTypeThatDoesNotBeatTheStandingPlay) {
  Landlord(1);
  ASSERT_TRUE(Send(SUB_S_PLAY, PlayRecord(1, 2, {C(1, 11)})));
  ASSERT_TRUE(Send(SUB_S_PASS, PassRecord(2, 0)));
  ASSERT_TRUE(Shows(CGameClientView::kBtnPass));
  Select({C(0, 3)});
  EXPECT_FALSE(Button(CGameClientView::kBtnOutCard)->isEnabled());
  EXPECT_EQ(Note(), "管不上");
  Select({C(0, 3), C(0, 4)});
  EXPECT_EQ(Note(), "牌型不符");
  Select({C(0, 13)});
  EXPECT_EQ(Note(), "");
  // Passing with a refused selection takes the note away.
  Select({C(0, 3)});
  ASSERT_EQ(Note(), "管不上");
  Tap(Button(CGameClientView::kBtnPass));
  EXPECT_EQ(Note(), "");
}

TEST_F(TableRefusalTest, TheEndOfTheGameTakesTheNoteAway) {
  Landlord(0);
  Select({C(0, 13), C(0, 3)});
  ASSERT_EQ(Note(), "牌型不符");
  CMD_S_GameEnd end{};
  end.lScore[0] = -200;
  end.lScore[1] = 100;
  end.lScore[2] = 100;
  end.wRoomKind = ROOM_KIND_OFFLINE;
  ASSERT_TRUE(Send(SUB_S_GAME_END, end));
  EXPECT_EQ(Note(), "");
}

TEST_F(TableRefusalTest, AHintWithoutAnswerStillPassesAndSaysSo) {
  Landlord(1);
  ASSERT_TRUE(Send(SUB_S_PLAY, PlayRecord(1, 2, {kSmallJoker})));
  ASSERT_TRUE(Send(SUB_S_PASS, PassRecord(2, 0)));
  // The big joker beats it: the hint finds an answer, no note.
  Tap(Button(CGameClientView::kBtnHint));
  EXPECT_EQ(Note(), "");
  Select({});
  // Only the rocket would beat a bomb: the hint passes at once, as before, and says why.
  ASSERT_TRUE(Send(SUB_S_PLAY, PlayRecord(0, 1, {C(0, 13)})));
  ASSERT_TRUE(Send(SUB_S_PLAY, PlayRecord(1, 2, {C(0, 8), C(1, 8), C(2, 8), C(3, 8)})));
  ASSERT_TRUE(Send(SUB_S_PASS, PassRecord(2, 0)));
  const INT_PTR before = table->GetQueueCount();
  Tap(Button(CGameClientView::kBtnHint));
  EXPECT_EQ(table->GetQueueCount(), before + 1);  // the pass request
  EXPECT_EQ(OperateFrame(1), 4);
  EXPECT_FALSE(Shows(CGameClientView::kBtnHint));
  EXPECT_EQ(Note(), "没有牌大过上家");
  Run(CGameClientView::kRefusalSeconds - 0.1);
  EXPECT_EQ(Note(), "没有牌大过上家");
  Run(0.2);
  EXPECT_EQ(Note(), "");
}

TEST_F(TableRefusalTest, EverybodyPassingDealsAgainWithAWord) {
  // The first deal of a game says nothing.
  ASSERT_TRUE(Send(SUB_S_DEAL, DealRecord(0)));
  EXPECT_EQ(Note(), "");
  Run(3);
  ASSERT_TRUE(Send(SUB_S_BID, BidRecord(0, 1, BID_PASS, 0)));
  ASSERT_TRUE(Send(SUB_S_BID, BidRecord(1, 2, BID_PASS, 0)));
  // The last pass comes with no bid record: the table deals again at once.
  ASSERT_TRUE(Send(SUB_S_DEAL, DealRecord(2)));
  EXPECT_EQ(Note(), "都不叫，重新发牌");
  EXPECT_EQ(view->GetHandControl(1)->getCardCount(), 0);  // the dealing starts over
  Run(CGameClientView::kRefusalSeconds + 0.1);
  EXPECT_EQ(Note(), "");
  Run(1);
  EXPECT_EQ(view->GetHandControl(1)->getCardCount(), NORMAL_COUNT);
}

}  // namespace

namespace {

// The same table drawn by the real renderer offscreen, saved in the build folder to be looked
// at: the bidding with a raised selection, an opponent's long play, the end panel.
class TableLayoutScreenshot : public TableScreenTest {
 protected:
  void SetUp() override { Build(true); }
};

TEST_F(TableLayoutScreenshot, BiddingRaisedPlaysAndEndPanel) {
  ASSERT_NE(shot->Device(), nullptr);
  view->ShowStartButton(false, false);
  ASSERT_TRUE(Send(SUB_S_DEAL, DealRecord(0)));
  Run(3);
  ASSERT_TRUE(Shows(CGameClientView::kBtnGiveUpScore));
  EXPECT_TRUE(shot->Save("layout_bidding.png"));
  Select({kBigJoker, C(0, 2), C(0, 1), C(0, 13), C(1, 12)});
  EXPECT_TRUE(shot->Save("layout_bidding_raised.png"));
  Select({});
  ASSERT_TRUE(Send(SUB_S_BID, BidRecord(0, INVALID_CHAIR, 1, 1)));
  ASSERT_TRUE(Send(SUB_S_BANKER, BankerRecord(0)));
  Select({C(0, 11), C(1, 10), C(0, 9), C(1, 8), C(0, 7)});
  EXPECT_TRUE(shot->Save("layout_raised_selection.png"));
  Tap(Button(CGameClientView::kBtnOutCard));
  ASSERT_TRUE(
      Send(SUB_S_PLAY, PlayRecord(0, 1, Sorted({C(0, 11), C(1, 10), C(0, 9), C(1, 8), C(0, 7)}))));
  ASSERT_TRUE(Send(SUB_S_PLAY, PlayRecord(1, 2, Straight(1, 8, 5))));
  ASSERT_TRUE(Send(SUB_S_PASS, PassRecord(2, 0)));
  ASSERT_TRUE(Send(SUB_S_PASS, PassRecord(0, 1, 1)));
  ASSERT_TRUE(Send(SUB_S_PLAY, PlayRecord(1, 2, Plane(3, 3))));
  ASSERT_TRUE(Send(SUB_S_PLAY, PlayRecord(2, 0, Straight(2, 3, 7))));
  Select({C(0, 3), C(0, 13)});
  EXPECT_TRUE(shot->Save("layout_long_plays.png"));
  CMD_S_GameEnd end{};
  end.lScore[0] = -4800;
  end.lScore[1] = 2400;
  end.lScore[2] = 2400;
  end.cbCardCount[0] = 2;
  end.cbCardCount[1] = 0;
  end.cbCardCount[2] = 10;
  const Bytes rest = Sorted({C(0, 3), C(0, 13), C(1, 3), C(1, 4), C(1, 5), C(1, 6), C(1, 7),
                             C(1, 9), C(2, 10), C(2, 11), C(2, 12), C(3, 13)});
  std::copy(rest.begin(), rest.end(), end.cbCardData);
  end.wRoomKind = ROOM_KIND_OFFLINE;
  ASSERT_TRUE(Send(SUB_S_GAME_END, end));
  Run(0.5);
  ASSERT_NE(view->GetGameEndView(), nullptr);
  EXPECT_TRUE(shot->Save("layout_end_panel.png"));
}

}  // namespace
