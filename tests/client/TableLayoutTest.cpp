// The table screen as the player reads it, on the virtual clock, fed with the table's
// messages directly (the scene's table and robots stay idle): the boxes of cards, buttons and
// scores in design space, which must not cover one another, and the notes beside the hand
// that say why an action was refused, and when they go.
#include <string>
#include <vector>

#include "tests/client/GameTableFixture.h"
#include "tests/client/ModelMessages.h"

namespace {

using modeltest::Bytes;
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
Bytes PlayRecord(WORD player, WORD next, const Bytes& cards) {
  CMD_S_Play p{};
  p.cbCardCount = static_cast<BYTE>(cards.size());
  p.wPlayUser = player;
  p.wCurrentUser = next;
  std::copy(cards.begin(), cards.end(), p.cbCardData);
  return Raw(p, CMD_S_PLAY_HEAD + cards.size());
}
CMD_S_Pass PassRecord(WORD passer, WORD next) {
  CMD_S_Pass p{};
  p.wPassUser = passer;
  p.wCurrentUser = next;
  return p;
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

TEST_F(TableLayoutTest, RaisedCardsStayClearOfTheButtons) {
  // Bidding: the four bid buttons over the 17 cards, lowered and raised.
  ASSERT_TRUE(Send(SUB_S_DEAL, DealRecord(0)));
  Run(3);
  const std::vector<engine::Rect> bid =
      ShownButtons({CGameClientView::kBtnOneScore, CGameClientView::kBtnTwoScore,
                    CGameClientView::kBtnThreeScore, CGameClientView::kBtnGiveUpScore});
  ASSERT_EQ(bid.size(), 4u);
  CCardControl* hand = view->GetHandControl(1);
  ASSERT_EQ(hand->getCardCount(), NORMAL_COUNT);
  ExpectClear(hand, bid, "bidding, lowered");
  RaiseAll();
  ExpectClear(hand, bid, "bidding, raised");
  // Leading as the landlord: 20 cards under 不出 / 提示 / 出牌, every one raised.
  hand->ShutDownPop();
  ASSERT_TRUE(Send(SUB_S_BID, BidRecord(0, INVALID_CHAIR, 1, 1)));
  ASSERT_TRUE(Send(SUB_S_BANKER, BankerRecord(0)));
  const std::vector<engine::Rect> play = ShownButtons(
      {CGameClientView::kBtnPass, CGameClientView::kBtnHint, CGameClientView::kBtnOutCard});
  ASSERT_EQ(play.size(), 3u);
  ASSERT_EQ(hand->getCardCount(), MAX_COUNT);
  ExpectClear(hand, play, "playing, lowered");
  RaiseAll();
  ExpectClear(hand, play, "playing, raised");
  // The raise stays plain to see: at least a tenth of the card's height.
  int shoot = 0, maxSpace = 0, minSpace = 0, rowSpace = 0;
  hand->getCardSpace(shoot, maxSpace, minSpace, rowSpace);
  EXPECT_GE(shoot, hand->GetCardSize().height / 10);
}

TEST_F(TableRefusalTest, TheSelectionSaysWhyItCannotBePlayed) {
  // Leading: two odd cards are no card type; a single is.
  Landlord(0);
  Select({C(0, 13), C(0, 3)});
  EXPECT_FALSE(Button(CGameClientView::kBtnOutCard)->isEnabled());
  EXPECT_EQ(Note(), "牌型不符");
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
