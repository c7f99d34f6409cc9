// The game controller on the virtual clock, fed with the table's messages directly (the
// table and robots of the scene stay idle): the checks of every handler, the dealing
// animation, bidding, the landlord, plays with the most-card pause, passes, the game end,
// the clocks with automatic play, the player's actions, and the voices and sounds asked of
// the recording sound backend.
#include <cstring>
#include <functional>

#include "client/AnimationGather.h"
#include "client/RoleAction.h"
#include "hall/ClientServices.h"
#include "services/AlmsScore.h"
#include "shell/MyMessageBox.h"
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

// Seventeen cards of the player: a small hand with two bombs (fives and nines), the
// rocket and a few singles.
const Bytes kOwn = {kBigJoker, kSmallJoker, C(0, 2), C(0, 1), C(0, 13), C(0, 9),
                    C(1, 9),   C(2, 9),     C(3, 9), C(0, 7), C(0, 6),  C(0, 5),
                    C(1, 5),   C(2, 5),     C(3, 5), C(0, 4), C(0, 3)};

// Only row 0 is filled, because the offline player sits at chair 0; the online tests move the row
// to the chair they need. `own` must hold at least NORMAL_COUNT cards, since the loop indexes it
// without a check.
CMD_S_Deal DealRecord(WORD first, const Bytes& own = kOwn) {
  CMD_S_Deal d{};
  d.wCurrentUser = first;
  for (int i = 0; i < NORMAL_COUNT; i++) d.cbCardData[0][i] = own[i];
  // These three are the same bottom cards that BankerRecord announces, so a test that sends both
  // records tells one consistent story. kOwn holds none of them, and a landlord dealt kOwn ends up
  // with 20 different cards.
  d.cbBottomCard[0] = C(1, 3);
  d.cbBottomCard[1] = C(1, 4);
  d.cbBottomCard[2] = C(1, 6);
  return d;
}
// `next` is the seat that bids after this one. INVALID_CHAIR there means that the bidding is over,
// and the tests then send a BankerRecord.
CMD_S_Bid BidRecord(WORD bidder, WORD next, BYTE bid, BYTE top) {
  CMD_S_Bid b{};
  b.wBidUser = bidder;
  b.wCurrentUser = next;
  b.cbBid = bid;
  b.cbTopBid = top;
  return b;
}
// The landlord is also written as the current user, so the same message that ends the bidding
// gives it the first turn to play.
CMD_S_Banker BankerRecord(WORD landlord, BYTE top) {
  CMD_S_Banker b{};
  b.wLandlord = landlord;
  b.cbTopBid = top;
  b.wCurrentUser = landlord;
  b.lBaseScore = 100;
  b.cbBottomCard[0] = C(1, 3);
  b.cbBottomCard[1] = C(1, 4);
  b.cbBottomCard[2] = C(1, 6);
  return b;
}
// The scores are indexed by chair, not by view seat. Every record leaves chair 1 with two tens and
// the others with none, so those two cards stand at the front of cbCardData.
CMD_S_GameEnd EndRecord(int32_t s0, int32_t s1, int32_t s2, BYTE spring = 0) {
  CMD_S_GameEnd e{};
  e.lScore[0] = s0;
  e.lScore[1] = s1;
  e.lScore[2] = s2;
  e.cbCardCount[1] = 2;
  e.cbCardData[0] = C(0, 10);
  e.cbCardData[1] = C(1, 10);
  e.wRoomKind = ROOM_KIND_OFFLINE;
  e.cbSpring = spring;
  return e;
}

// Offline fixture: messages go straight into the controller, and the expected results are read
// from its model, the view and the recorded sounds. The player sits at chair 0, which is view seat
// 1; chair 1 is view seat 2 and chair 2 is view seat 0. Calls that take a chair and calls that
// take a view seat are mixed in the tests, so keep this mapping in mind when adding checks.
class ClientDlgTest : public GameTableTest {
 protected:
  // The program's services open the relief dialog, as the program installs them.
  void SetUp() override {
    // NoCoinsShowsTheBoxThatLeaves depends on this call: it expects a relief dialog among the
    // controller's children.
    CClientServices::Install();
    GameTableTest::SetUp();
  }
  // Takes messages that are already bytes, such as plays of variable length and deliberately cut
  // records. For a Bytes argument the compiler prefers this overload to the template below, which
  // would otherwise send the vector object itself instead of its contents.
  bool Send(WORD sub, const Bytes& b) {
    return dlg->OnGameMessage(sub, b.data(), static_cast<WORD>(b.size()));
  }
  // For records of fixed size: the memory of the struct is sent as it lies, with sizeof(T) as the
  // message size. T must therefore be a plain message struct without pointers.
  template <typename T>
  bool Send(WORD sub, const T& record) {
    return dlg->OnGameMessage(sub, &record, sizeof(T));
  }
  // Dealt, the dealing animation over, with the given first bidder.
  void Dealt(WORD first, const Bytes& own = kOwn) {
    // A failing ASSERT leaves only this helper, not the test that called it, so later failures in
    // the same test may be mere consequences of this one.
    ASSERT_TRUE(Send(SUB_S_DEAL, DealRecord(first, own)));
    // Seventeen cards at 0.15 s each take about 2.55 s, so 3 s cover the animation. When the
    // player bids first, the bid clock has already run for a fraction of a second on return, which
    // the timing of the clock tests has to allow for.
    Run(3);
  }
  // Dealt and the landlord chosen (it leads).
  void Landlord(WORD landlord, BYTE top = 1) {
    // For chairs 0 and 1, the values the tests pass, the first bidder is the landlord itself, so a
    // single bid settles the bidding.
    Dealt(landlord == 0 ? 0 : 1);
    // Bid and top bid are equal because this is the only bid, and INVALID_CHAIR as the next seat
    // ends the round before the landlord is announced.
    ASSERT_TRUE(Send(SUB_S_BID, BidRecord(landlord, INVALID_CHAIR, top, top)));
    ASSERT_TRUE(Send(SUB_S_BANKER, BankerRecord(landlord, top)));
  }
};

// ---- Checks of every handler --------------------------------------------------------------

TEST_F(ClientDlgTest, RecordsFailingTheirChecksChangeNothing) {
  // A game in full play gives each check something to damage: a running clock, a hand of 20 cards,
  // seat counts and a landlord.
  Landlord(0);
  struct Case {
    const char* name;
    WORD sub;
    Bytes bytes;
  };
  CMD_S_Deal badDeal = DealRecord(0);
  // Index 4 lies inside the player's own row, so the record has the right size and seats and can
  // fail only for this card.
  badDeal.cbCardData[0][4] = 0x0E;  // no card
  CMD_S_Deal badFirst = DealRecord(3);
  // The record is cut to 7 bytes in the table below, so its count promises more cards than its
  // size can carry. Seats and card are valid, which leaves the mismatch as the only reason to
  // refuse it.
  CMD_S_Play play{};
  play.cbCardCount = 2;  // but only one card follows
  play.wPlayUser = 1;
  play.wCurrentUser = 2;
  play.cbCardData[0] = C(0, 3);
  CMD_S_GameEnd longEnd = EndRecord(0, 0, 0);
  // One more than the 20 cards a landlord can hold at the start of play.
  longEnd.cbCardCount[2] = 21;
  CMD_S_GameEnd badCards = EndRecord(0, 0, 0);
  // Index 1 is one of the two cards that the record counts for chair 1, so it belongs to the part
  // that is in use.
  badCards.cbCardData[1] = 0x3F;
  CMD_Trustee trustee{};
  trustee.wChairID = 3;
  // Sizes are tried right at the edge, for example a deal one byte too short (107) and one byte
  // too long (109). Chairs run from 0 to 2, so 3 is the first bad one. The play of 18 cards is
  // well formed by itself, but chair 1, a farmer, holds only 17.
  const Case cases[] = {
      {"deal short", SUB_S_DEAL, Raw(DealRecord(0), 107)},
      {"deal long", SUB_S_DEAL, Raw(DealRecord(0), 109)},
      {"deal with no card", SUB_S_DEAL, Raw(badDeal)},
      {"deal to chair 3", SUB_S_DEAL, Raw(badFirst)},
      {"bid short", SUB_S_BID, Raw(BidRecord(1, 2, 1, 1), 5)},
      {"bid chair 5", SUB_S_BID, Raw(BidRecord(5, 2, 1, 1))},
      {"bid 4", SUB_S_BID, Raw(BidRecord(1, 2, 4, 1))},
      {"banker short", SUB_S_BANKER, Raw(BankerRecord(0, 1), 219)},
      {"banker bid 0", SUB_S_BANKER, Raw(BankerRecord(0, 0))},
      {"play size 7, count 2", SUB_S_PLAY, Raw(play, 7)},
      {"play of 21", SUB_S_PLAY,
       [] {
         // PlayRecord builds a play of 20 cards, then the count byte is raised to 21 and one card
         // is appended. Count and size agree again, so only the limit of 20 can refuse it.
         Bytes b = PlayRecord(1, 2, Bytes(20, C(0, 3)));
         b[0] = 21;
         b.push_back(C(0, 3));
         return b;
       }()},
      {"play by chair 3", SUB_S_PLAY, PlayRecord(3, 2, {C(0, 3)})},
      {"play of no card", SUB_S_PLAY, PlayRecord(1, 2, {0x5F})},
      {"play of more than held", SUB_S_PLAY, PlayRecord(1, 2, Bytes(18, C(0, 3)))},
      {"pass short", SUB_S_PASS, Raw(PassRecord(1, 2), 5)},
      {"pass to no chair", SUB_S_PASS, Raw(PassRecord(1, INVALID_CHAIR))},
      {"end short", SUB_S_GAME_END, Raw(EndRecord(0, 0, 0), 87)},
      {"end with 21 cards left", SUB_S_GAME_END, Raw(longEnd)},
      {"end with no card", SUB_S_GAME_END, Raw(badCards)},
      {"trustee short", SUB_TRUSTEE, Raw(trustee, 3)},
      {"trustee chair 3", SUB_TRUSTEE, Raw(trustee)},
      {"unknown command", 99, Bytes(4, 0)},
  };
  for (const Case& c : cases) {
    // The state is read anew before each record, so a record that changes something is reported
    // under its own name and does not make the later cases fail. No virtual time passes in the
    // loop, so the clock cannot change by itself.
    const WORD timer = dlg->GetModel().GetTimerID();
    const BYTE hand = dlg->GetModel().GetHandCardCount();
    const BYTE count1 = dlg->GetModel().GetHandCount(1);
    const WORD landlord = dlg->GetModel().GetLandlord();
    EXPECT_FALSE(Send(c.sub, c.bytes)) << c.name;
    EXPECT_EQ(dlg->GetModel().GetTimerID(), timer) << c.name;
    EXPECT_EQ(dlg->GetModel().GetHandCardCount(), hand) << c.name;
    EXPECT_EQ(dlg->GetModel().GetHandCount(1), count1) << c.name;
    EXPECT_EQ(dlg->GetModel().GetLandlord(), landlord) << c.name;
    // Nobody has played yet, so a standing play could only come from one of the refused records.
    EXPECT_EQ(dlg->GetModel().GetStandingCount(), 0) << c.name;
  }
  // The three online-only messages are taken whatever they hold.
  for (WORD sub : {SUB_S_BASE_SCORE, SUB_S_SHOW_JOIN, SUB_S_USER_INFO})
    EXPECT_TRUE(Send(sub, Bytes(3, 1)));
}

// ---- Deal and bidding ---------------------------------------------------------------------

TEST_F(ClientDlgTest, DealingAnimationHandsOutOneCardEveryStep) {
  ASSERT_TRUE(Send(SUB_S_DEAL, DealRecord(0)));
  EXPECT_TRUE(dlg->IsDealing());
  // The deal went to the controller alone; the table would leave the free state only after a start
  // request of its own.
  EXPECT_EQ(table->GetGameStatus(), GAME_STATUS_FREE);  // the table saw nothing
  // Just past the first step of 0.15 s, so exactly one card per seat has been handed out.
  Run(0.16);
  EXPECT_EQ(view->GetHandControl(1)->getCardCount(), 1);
  EXPECT_EQ(view->GetHandControl(0)->getCardCount(), 1);
  // The opponents' cards are dealt face down.
  EXPECT_FALSE(view->GetHandControl(0)->getDisplay());
  // Five more steps bring the clock to 0.91 s, just past the sixth step at 0.90 s, hence six
  // cards.
  Run(0.15 * 5);
  EXPECT_EQ(view->GetHandControl(1)->getCardCount(), 6);
  // The bid buttons wait for the end of the animation, even though the deal already names the
  // player as first bidder.
  EXPECT_FALSE(Shows(CGameClientView::kBtnGiveUpScore));
  // In total 2.91 s, past the seventeenth card at 2.55 s, but less than a second into the bid
  // clock, so the clock still reads 30 further down.
  Run(2);
  EXPECT_FALSE(dlg->IsDealing());
  EXPECT_EQ(view->GetHandControl(1)->getCardCount(), 17);
  EXPECT_FALSE(view->GetHandControl(0)->isVisible());
  // One sound for each step, not one for each seat: 17 and not 51.
  EXPECT_EQ(Effects("DispatchCard"), 17u);
  // The player bids first: the four buttons with the focus, the bid clock at 30.
  for (int tag : {CGameClientView::kBtnOneScore, CGameClientView::kBtnTwoScore,
                  CGameClientView::kBtnThreeScore, CGameClientView::kBtnGiveUpScore}) {
    EXPECT_TRUE(Shows(tag));
    EXPECT_TRUE(Button(tag)->isEnabled());
  }
  EXPECT_EQ(view->GetActiveButtonLayer(), CGameClientView::kLayerBid);
  EXPECT_EQ(dlg->GetModel().GetTimerID(), CGameClientModel::IDI_LAND_SCORE);
  EXPECT_EQ(ClockText(), "30");
  EXPECT_EQ(view->GetClockLabel()->getPosition(), engine::Vec2(480, 0.56f * 640));
}

// A bid has to exceed the top bid, so after a top bid of 1 only two and three points remain, and
// after 2 only three. Declining stays possible in each case.
TEST_F(ClientDlgTest, BidButtonsFollowTheTopBid) {
  struct Case {
    BYTE top;
    bool one, two, three;
  };
  const Case cases[] = {{0, true, true, true}, {1, false, true, true}, {2, false, false, true}};
  for (const Case& c : cases) {
    // Chair 2 opens, so that its bid hands the turn to the player at chair 0. A fresh deal in each
    // round of the loop clears the previous bidding.
    Dealt(2);
    // For a top bid of 0 the bidder must have declined: the record then carries BID_PASS as the
    // bid and 0 as the top.
    ASSERT_TRUE(Send(SUB_S_BID, BidRecord(2, 0, c.top == 0 ? BID_PASS : c.top, c.top)));
    EXPECT_EQ(Button(CGameClientView::kBtnOneScore)->isEnabled(), c.one) << int(c.top);
    EXPECT_EQ(Button(CGameClientView::kBtnTwoScore)->isEnabled(), c.two) << int(c.top);
    EXPECT_EQ(Button(CGameClientView::kBtnThreeScore)->isEnabled(), c.three) << int(c.top);
    EXPECT_TRUE(Button(CGameClientView::kBtnGiveUpScore)->isEnabled());
    // The clock moves to the player with the bid message itself, without a further message from
    // the table.
    EXPECT_EQ(dlg->GetModel().GetTimerChair(), 0);
    // The bidder's label: frame bid - 1, or 3 for a pass.
    EXPECT_EQ(OperateFrame(0), c.top == 0 ? 3 : c.top - 1);
  }
}

TEST_F(ClientDlgTest, BidVoicesUseTheBidNumber) {
  Dealt(2);
  ASSERT_TRUE(Send(SUB_S_BID, BidRecord(2, 0, 2, 2)));
  EXPECT_EQ(Effects("M_S_2"), 1u);
  // The voice and the label follow the tap directly; no answer of the table is sent in this test.
  // Declining uses the number of its bid value as well, which gives 255.
  Tap(Button(CGameClientView::kBtnGiveUpScore));
  EXPECT_EQ(Effects("M_S_255"), 1u);
  EXPECT_FALSE(Shows(CGameClientView::kBtnGiveUpScore));
  EXPECT_EQ(OperateFrame(1), 3);
  // Timer ID 0 means that no clock runs. The controller stops the bid clock on its own as soon as
  // the player has answered.
  EXPECT_EQ(dlg->GetModel().GetTimerID(), 0);
  // A bid while the buttons are hidden does nothing.
  dlg->OnLandScore(3);
  EXPECT_EQ(Effects("M_S_3"), 0u);
}

TEST_F(ClientDlgTest, LandlordTakesTheBottomCardsAndLeads) {
  Landlord(0, 2);
  // The 17 dealt cards and the 3 bottom cards make 20. The model's hand, the shown hand and the
  // count for the seat are kept separately, so all three are checked.
  EXPECT_EQ(dlg->GetModel().GetHandCardCount(), MAX_COUNT);
  EXPECT_EQ(view->GetHandControl(1)->getCardCount(), MAX_COUNT);
  EXPECT_EQ(dlg->GetModel().GetHandCount(0), MAX_COUNT);
  EXPECT_TRUE(view->GetBottomControl()->getDisplay());
  EXPECT_EQ(view->GetBottomControl()->getCardCount(), 3);
  EXPECT_TRUE(Shows(CGameClientView::kBtnOutCard));
  // Nothing is selected yet, so there is nothing to play, and a player who leads may not pass.
  // Hint is the one of the three that can be used at once.
  EXPECT_FALSE(Button(CGameClientView::kBtnOutCard)->isEnabled());
  EXPECT_FALSE(Button(CGameClientView::kBtnPass)->isEnabled());
  EXPECT_TRUE(Button(CGameClientView::kBtnHint)->isEnabled());
  EXPECT_EQ(dlg->GetModel().GetTimerID(), CGameClientModel::IDI_OUT_CARD);
  EXPECT_EQ(ClockText(), "15");
  // The label shows the top bid times the model's multiplier: 2 x 1 at the start of play.
  EXPECT_EQ(view->GetMultipleLabel()->getString(), "2");
  // The farmers' marks, and the bid labels go 2 s later.
  EXPECT_TRUE(view->getChildByTag(CGameClientView::kTagFarmerMark + 0)->isVisible());
  EXPECT_TRUE(view->getChildByTag(CGameClientView::kTagFarmerMark + 2)->isVisible());
  // -1 stands for no label, so any frame from 0 up shows that the bid label is still there before
  // its 2 s are over.
  EXPECT_GE(OperateFrame(1), 0);
  Run(2.1);
  EXPECT_EQ(OperateFrame(1), -1);
  // A valid selection enables the play button; one that is no card type does not.
  Select({C(0, 3)});
  EXPECT_TRUE(Button(CGameClientView::kBtnOutCard)->isEnabled());
  // Two cards of different value are no pair, and a run needs more than two cards, so this
  // selection has no card type.
  Select({C(0, 3), C(0, 4)});
  EXPECT_FALSE(Button(CGameClientView::kBtnOutCard)->isEnabled());
}

// ---- Plays and passes -----------------------------------------------------------------------

TEST_F(ClientDlgTest, PlayingRemovesTheCardsAtOnceAndAsksTheTable) {
  Landlord(0);
  Select({C(0, 3)});
  // The controller removes the cards, shows them and plays the sounds before the table has agreed;
  // the checks up to the confirmation run without any virtual time passing.
  Tap(Button(CGameClientView::kBtnOutCard));
  EXPECT_EQ(dlg->GetModel().GetHandCardCount(), MAX_COUNT - 1);
  EXPECT_EQ(view->GetPlayedControl(1)->getCardCount(), 1);
  EXPECT_FALSE(Shows(CGameClientView::kBtnOutCard));
  EXPECT_EQ(dlg->GetModel().GetTimerID(), 0);
  EXPECT_EQ(Effects("M_3"), 1u);
  EXPECT_EQ(Effects("OutCard"), 1u);
  // The request is only queued. The table works on it when time advances, so the confirmation
  // below is sent by hand without a second one from the table.
  EXPECT_EQ(table->GetQueueCount(), 1);  // the play request
  // The table's confirmation: the own count drops, the next seat's clock starts.
  ASSERT_TRUE(Send(SUB_S_PLAY, PlayRecord(0, 1, {C(0, 3)})));
  // The card left the hand at the tap, so the confirmation must not remove it again. The count for
  // the seat is different: it drops from 20 to 19 only now.
  EXPECT_EQ(dlg->GetModel().GetHandCardCount(), MAX_COUNT - 1);
  EXPECT_EQ(dlg->GetModel().GetHandCount(0), MAX_COUNT - 1);
  EXPECT_EQ(dlg->GetModel().GetTimerChair(), 1);
  EXPECT_EQ(dlg->GetModel().GetStandingCount(), 1);
}

TEST_F(ClientDlgTest, PlayClockIsThreeSecondsForOneCardAgainstMore) {
  Landlord(0);
  // Chair 1 goes down to one card (a long play), chair 2 passes, the player plays.
  Bytes fifteen;
  // The two loops add 11 and 4 cards. Only their number matters here: it brings chair 1 from 17
  // down to 2.
  for (int f = 3; f <= 13; f++) fifteen.push_back(C(1, f));
  for (int f = 7; f <= 10; f++) fifteen.push_back(C(2, f));
  ASSERT_TRUE(Send(SUB_S_PLAY, PlayRecord(0, 1, {C(0, 3)})));
  ASSERT_TRUE(Send(SUB_S_PLAY, PlayRecord(1, 2, fifteen)));
  // GetCountLabel takes the view seat, so chair 1 is found at 2; the same holds for the card-left
  // marks, which are addressed by view seat less one for this one chair.
  EXPECT_EQ(view->GetCountLabel(2)->getString(), "2");
  EXPECT_TRUE(view->getChildByTag(CGameClientView::kTagTwoCardLeft + 1)->isVisible());
  EXPECT_EQ(Effects("M_BAOJING_2"), 1u);
  ASSERT_TRUE(Send(SUB_S_PASS, PassRecord(2, 0)));
  // The third argument marks the start of a new round: both others have passed, so nothing stands
  // any more and the next seat leads.
  ASSERT_TRUE(Send(SUB_S_PASS, PassRecord(0, 1, 1)));  // chair 1 leads anew
  // A seat that leads can play any card it has, so it gets the full time although few cards are
  // left.
  EXPECT_EQ(dlg->GetModel().GetTimerLeft(), CGameClientModel::kPlaySeconds);
  ASSERT_TRUE(Send(SUB_S_PLAY, PlayRecord(1, 2, {C(2, 12)})));
  EXPECT_EQ(view->GetCountLabel(2)->getString(), "1");
  EXPECT_TRUE(view->getChildByTag(CGameClientView::kTagOneCardLeft + 1)->isVisible());
  // The mark for two cards has to give way to the one for a single card; both would otherwise show
  // at the same seat.
  EXPECT_FALSE(view->getChildByTag(CGameClientView::kTagTwoCardLeft + 1)->isVisible());
  EXPECT_EQ(Effects("M_BAOJING_1"), 1u);
  ASSERT_TRUE(Send(SUB_S_PASS, PassRecord(2, 0)));
  // Facing a standing single with one card left: the full time.
  struct Case {
    Bytes play;
    WORD seconds;
  };
  // Chair 1 holds one card. It may still beat a single king, so it gets the full time; it can
  // never answer a pair of fives, so 3 s are enough for the pass.
  const Case cases[] = {{{C(0, 13)}, CGameClientModel::kPlaySeconds}, {{C(0, 5), C(1, 5)}, 3}};
  for (const Case& c : cases) {
    ASSERT_TRUE(Send(SUB_S_PLAY, PlayRecord(0, 1, c.play)));
    EXPECT_EQ(dlg->GetModel().GetTimerChair(), 1);
    EXPECT_EQ(dlg->GetModel().GetTimerLeft(), c.seconds) << c.play.size();
    ASSERT_TRUE(Send(SUB_S_PASS, PassRecord(1, 2)));
    // The new-round flag returns the lead to the player, so the next case begins with an empty
    // table and its play need not beat the previous one.
    ASSERT_TRUE(Send(SUB_S_PASS, PassRecord(2, 0, 1)));
  }
}

TEST_F(ClientDlgTest, PassShowsTheLabelAndTheNextSeatActs) {
  Landlord(1);
  // Chair 1 is the landlord and leads with a three. Its play shows at view seat 2.
  ASSERT_TRUE(Send(SUB_S_PLAY, PlayRecord(1, 2, {C(3, 3)})));
  EXPECT_EQ(view->GetPlayedControl(2)->getCardCount(), 1);
  ASSERT_TRUE(Send(SUB_S_PASS, PassRecord(2, 0)));
  // Frame 4 is the label for passing a play, not the frame 3 used for declining to bid.
  EXPECT_EQ(OperateFrame(0), 4);
  // There are four voices for a pass and the test does not fix which one is used, so it adds them
  // up and expects exactly one.
  EXPECT_EQ(
      Effects("M_BUYAO_1") + Effects("M_BUYAO_2") + Effects("M_BUYAO_3") + Effects("M_BUYAO_4"),
      1u);
  // The player's turn while a play stands: pass enabled, play only for a beating selection.
  EXPECT_TRUE(Shows(CGameClientView::kBtnPass));
  EXPECT_TRUE(Button(CGameClientView::kBtnPass)->isEnabled());
  Select({C(0, 4)});
  EXPECT_TRUE(Button(CGameClientView::kBtnOutCard)->isEnabled());
  // A three does not beat a standing three: equal value is not enough.
  Select({C(0, 3)});
  EXPECT_FALSE(Button(CGameClientView::kBtnOutCard)->isEnabled());
  Tap(Button(CGameClientView::kBtnPass));
  EXPECT_EQ(OperateFrame(1), 4);
  EXPECT_FALSE(Shows(CGameClientView::kBtnPass));
  // The three selected above drops back into the hand when the player passes. The call with a null
  // buffer is used only for the number of selected cards.
  EXPECT_EQ(view->GetHandControl(1)->getPopCard(nullptr, 0), 0);
}

TEST_F(ClientDlgTest, AfterARocketTheOthersPassAndThePlayerLeadsAfterThreeSeconds) {
  Landlord(0);
  Select({kBigJoker, kSmallJoker});
  Tap(Button(CGameClientView::kBtnOutCard));
  EXPECT_EQ(Effects("Bomb"), 1u);
  // The play names chair 0 both as the player and as the next to act. Nobody can beat a rocket, so
  // the turn comes straight back and the others are skipped.
  ASSERT_TRUE(Send(SUB_S_PLAY, PlayRecord(0, 0, {kBigJoker, kSmallJoker})));
  // The rocket doubles the multiplier from 1 to 2.
  EXPECT_EQ(dlg->GetModel().GetMultiple(), 2);
  EXPECT_EQ(dlg->GetModel().GetRocketCount(), 1);
  // No pass messages arrive from chairs 2 and 1; the controller shows their pass labels itself.
  EXPECT_EQ(OperateFrame(0), 4);
  EXPECT_EQ(OperateFrame(2), 4);
  EXPECT_EQ(Effects("MostCard"), 1u);
  EXPECT_TRUE(dlg->IsMostCardPending());
  // The standing play is already cleared, although its cards stay on the table until the pause is
  // over.
  EXPECT_EQ(dlg->GetModel().GetStandingCount(), 0);
  EXPECT_EQ(dlg->GetAnimationGather()->GetAnimationSprite(101)->isVisible(), true);
  // The pause lasts 3 s: at 2.9 s the buttons are still hidden, and at 3.1 s the labels and cards
  // are gone and the player can lead.
  Run(2.9);
  EXPECT_FALSE(Shows(CGameClientView::kBtnOutCard));
  Run(0.2);
  EXPECT_EQ(OperateFrame(0), -1);
  EXPECT_EQ(view->GetPlayedControl(1)->getCardCount(), 0);
  EXPECT_TRUE(Shows(CGameClientView::kBtnOutCard));
  // The player leads a new round, so there is nothing to pass on.
  EXPECT_FALSE(Button(CGameClientView::kBtnPass)->isEnabled());
  EXPECT_EQ(dlg->GetModel().GetTimerChair(), 0);
  EXPECT_EQ(dlg->GetModel().GetTimerID(), CGameClientModel::IDI_OUT_CARD);
}

TEST_F(ClientDlgTest, BombsDoubleTheMultiplierAndRunTheirAnimation) {
  Landlord(1, 3);
  EXPECT_EQ(view->GetMultipleLabel()->getString(), "3");
  // Four eights count as a bomb: the multiplier becomes 2 and the label shows the top bid times
  // it, 3 x 2 = 6.
  ASSERT_TRUE(Send(SUB_S_PLAY, PlayRecord(1, 2, {C(0, 8), C(1, 8), C(2, 8), C(3, 8)})));
  EXPECT_EQ(dlg->GetModel().GetBombCount(), 1);
  EXPECT_EQ(view->GetMultipleLabel()->getString(), "6");
  EXPECT_TRUE(dlg->GetAnimationGather()->GetAnimationSprite(105)->isVisible());
  EXPECT_EQ(Effects("M_ZD"), 1u);
}

// The landlord is chair 1, so the player keeps the 17 cards of kOwn and the shown hand can be
// compared with sorted copies of it.
TEST_F(ClientDlgTest, SortShowPreviousAndTrusteeMarks) {
  Landlord(1);
  // Sort: the hand shows in the current order; each press, the first too, switches the order
  // and shows the hand in it.
  EXPECT_TRUE(dlg->GetModel().IsSortByCount());
  Bytes byValue = kOwn, byCount = kOwn;
  CGameLogic::SortCardList(byValue.data(), static_cast<BYTE>(byValue.size()), SORT_BY_VALUE);
  CGameLogic::SortCardList(byCount.data(), static_cast<BYTE>(byCount.size()), SORT_BY_COUNT);
  // Without a difference between the two orders, the checks after each press would also pass if
  // the button did nothing.
  ASSERT_NE(byValue, byCount);  // the hand shows the difference
  EXPECT_EQ(OwnCards(), byCount);
  Tap(view->GetButton(CGameClientView::kBtnSort));
  EXPECT_FALSE(dlg->GetModel().IsSortByCount());
  EXPECT_EQ(OwnCards(), byValue);
  Tap(view->GetButton(CGameClientView::kBtnSort));
  EXPECT_TRUE(dlg->GetModel().IsSortByCount());
  EXPECT_EQ(OwnCards(), byCount);
  // Show previous: the first seat with a previous play shows it for 2 s.
  ASSERT_TRUE(Send(SUB_S_PLAY, PlayRecord(1, 2, {C(1, 7)})));
  ASSERT_TRUE(Send(SUB_S_PASS, PassRecord(2, 0)));
  ASSERT_TRUE(Send(SUB_S_PASS, PassRecord(0, 1, 1)));
  // The second play of chair 1 pushes its first one into the record of previous plays. Two plays
  // of the same seat are needed before there is something to show again.
  ASSERT_TRUE(Send(SUB_S_PLAY, PlayRecord(1, 2, {C(1, 8)})));
  EXPECT_EQ(dlg->GetModel().GetLastPlay(1).cbCardCount, 1);  // chair 1, at view chair 2
  EXPECT_EQ(dlg->GetModel().GetLastPlay(1).cbCardData[0], C(1, 7));
  // Emptying the row by hand makes sure that the cards found after the tap were put there by the
  // button.
  view->GetPlayedControl(2)->setCardData(nullptr, 0);
  Tap(view->GetButton(CGameClientView::kBtnTheLast));
  ASSERT_EQ(view->GetPlayedControl(2)->getCardCount(), 1);
  EXPECT_EQ(view->GetPlayedControl(2)->getCardData()[0], C(1, 7));
  Run(2.1);
  EXPECT_EQ(view->GetPlayedControl(2)->getCardCount(), 0);
  // A seat's trustee mark follows the relayed flag.
  CMD_Trustee trustee{};
  // The message carries the chair, while the mark is addressed by view seat: chair 2 is seat 0.
  trustee.wChairID = 2;
  trustee.cbAutoPlay = 1;
  ASSERT_TRUE(Send(SUB_TRUSTEE, trustee));
  EXPECT_TRUE(view->getChildByTag(CGameClientView::kTagTrustee + 0)->isVisible());
  trustee.cbAutoPlay = 0;
  ASSERT_TRUE(Send(SUB_TRUSTEE, trustee));
  EXPECT_FALSE(view->getChildByTag(CGameClientView::kTagTrustee + 0)->isVisible());
}

// ---- Hints ----------------------------------------------------------------------------------

TEST_F(ClientDlgTest, BombCategoryCyclesThroughTheBombs) {
  Landlord(0);
  // Returns the selected cards ordered by byte value, so a comparison does not depend on the order
  // in which the hand is sorted.
  auto Popped = [this] {
    BYTE cards[MAX_COUNT] = {};
    const int n = view->GetHandControl(1)->getPopCard(cards, MAX_COUNT);
    Bytes out(cards, cards + n);
    std::sort(out.begin(), out.end());
    return out;
  };
  const Bytes fives = {C(0, 5), C(1, 5), C(2, 5), C(3, 5)};
  const Bytes nines = {C(0, 9), C(1, 9), C(2, 9), C(3, 9)};
  // Category 4 is the bombs. Each call moves on to the next result and wraps around after the
  // last: fives, nines, fives. The bottom cards add a second three, four and six, which makes no
  // further bomb.
  dlg->OnSearchCard(4);
  EXPECT_EQ(Popped(), fives);
  dlg->OnSearchCard(4);
  EXPECT_EQ(Popped(), nines);
  dlg->OnSearchCard(4);
  EXPECT_EQ(Popped(), fives);
  EXPECT_TRUE(Button(CGameClientView::kBtnOutCard)->isEnabled());
  // The rocket category, then one without results clears the selection.
  Tap(view->GetButton(50 + 5));
  EXPECT_EQ(Popped(), (Bytes{kSmallJoker, kBigJoker}));
  // The hand has its sets of equal cards at five and nine only, and these are not neighbours, so
  // no plane can be built.
  dlg->OnSearchCard(1);  // no plane in this hand
  EXPECT_TRUE(Popped().empty());
}

// A hand with no joker and no bomb: nothing answers a big joker.
const Bytes kPlain = {C(0, 2), C(0, 1), C(0, 13), C(1, 12), C(0, 11), C(1, 10),
                      C(0, 9), C(1, 8), C(0, 7),  C(1, 6),  C(0, 6),  C(2, 5),
                      C(1, 4), C(0, 4), C(2, 3),  C(1, 3),  C(0, 3)};

TEST_F(ClientDlgTest, HintSelectsABeatingPlayOrPasses) {
  // kPlain shares three cards with the bottom cards of the records. The player must stay a farmer
  // here, or these cards would be in the hand twice.
  Dealt(1, kPlain);
  ASSERT_TRUE(Send(SUB_S_BID, BidRecord(1, INVALID_CHAIR, 1, 1)));
  ASSERT_TRUE(Send(SUB_S_BANKER, BankerRecord(1, 1)));
  ASSERT_TRUE(Send(SUB_S_PLAY, PlayRecord(1, 2, {C(1, 11)})));
  ASSERT_TRUE(Send(SUB_S_PASS, PassRecord(2, 0)));
  Tap(Button(CGameClientView::kBtnHint));
  BYTE cards[MAX_COUNT] = {};
  ASSERT_EQ(view->GetHandControl(1)->getPopCard(cards, MAX_COUNT), 1);
  // Logic values are compared because the card byte also carries the suit and does not give the
  // rank in this game.
  EXPECT_GT(CGameLogic::GetCardLogicValue(cards[0]), CGameLogic::GetCardLogicValue(C(1, 11)));
  EXPECT_TRUE(Button(CGameClientView::kBtnOutCard)->isEnabled());
  // Nothing beats a big joker: hint passes.
  ASSERT_TRUE(Send(SUB_S_PLAY, PlayRecord(0, 1, {C(0, 13)})));
  ASSERT_TRUE(Send(SUB_S_PLAY, PlayRecord(1, 2, {kBigJoker})));
  ASSERT_TRUE(Send(SUB_S_PASS, PassRecord(2, 0)));
  // The count is taken before the tap, so the check does not depend on requests that earlier steps
  // may have left in the queue.
  const INT_PTR before = table->GetQueueCount();
  Tap(Button(CGameClientView::kBtnHint));
  EXPECT_EQ(table->GetQueueCount(), before + 1);  // the pass request
  EXPECT_EQ(OperateFrame(1), 4);
  EXPECT_FALSE(Shows(CGameClientView::kBtnHint));
}

// ---- Clocks and automatic play ----------------------------------------------------------------

TEST_F(ClientDlgTest, AutomaticPlayTakesTheTurn) {
  // With a valid selection the turn is taken at the next tick.
  Landlord(0);
  dlg->OnTrustee(true);
  EXPECT_TRUE(dlg->GetModel().IsAutoPlay());
  EXPECT_TRUE(Shows(CGameClientView::kBtnTrusteeOff));
  // With a selection in place, automatic play need not search for one; it only has to wait for the
  // next second of the clock.
  Select({C(0, 3)});
  Run(1.05);
  // Only the selected three is gone: 20 - 1.
  EXPECT_EQ(dlg->GetModel().GetHandCardCount(), MAX_COUNT - 1);
  EXPECT_EQ(view->GetPlayedControl(1)->getCardCount(), 1);
}

TEST_F(ClientDlgTest, AutomaticPlayWithoutSelectionSearchesAtTwelveSeconds) {
  Landlord(0);
  dlg->OnTrustee(true);
  // Without a selection nothing happens at first: after 2.5 s the clock has gone from 15 to 13.
  Run(2.5);
  EXPECT_EQ(dlg->GetModel().GetHandCardCount(), MAX_COUNT);
  Run(0.6);  // the 12-second tick
  EXPECT_LT(dlg->GetModel().GetHandCardCount(), MAX_COUNT);
  // No clock runs once the turn has been taken, so automatic play cannot act a second time before
  // the table answers.
  EXPECT_EQ(dlg->GetModel().GetTimerID(), 0);
}

TEST_F(ClientDlgTest, AutomaticPlayPassesWithoutABeatingPlay) {
  Dealt(1, kPlain);
  ASSERT_TRUE(Send(SUB_S_BID, BidRecord(1, INVALID_CHAIR, 1, 1)));
  ASSERT_TRUE(Send(SUB_S_BANKER, BankerRecord(1, 1)));
  // kPlain has neither a joker nor a bomb, so the search at 12 s finds no answer and automatic
  // play must fall back to a pass.
  ASSERT_TRUE(Send(SUB_S_PLAY, PlayRecord(1, 2, {kBigJoker})));
  ASSERT_TRUE(Send(SUB_S_PASS, PassRecord(2, 0)));
  dlg->OnTrustee(true);
  // Three ticks take the clock from 15 to 12. The hand keeps its 17 cards because a pass plays
  // none.
  Run(3.1);
  EXPECT_EQ(OperateFrame(1), 4);
  EXPECT_EQ(dlg->GetModel().GetHandCardCount(), NORMAL_COUNT);
}

TEST_F(ClientDlgTest, ClocksRunningOutActForThePlayer) {
  // Play clock: at 0 the hint's play goes out; GameWarn from 10 s on.
  Landlord(0);
  // One second is left on the clock after 14 ticks. Automatic play is off, so the hand must still
  // be complete.
  Run(14.5);
  EXPECT_EQ(dlg->GetModel().GetHandCardCount(), MAX_COUNT);
  // The warning is heard several times in the last seconds; the lower bound leaves the exact
  // number open.
  EXPECT_GE(Effects("GameWarn"), 5u);
  Run(0.6);
  EXPECT_LT(dlg->GetModel().GetHandCardCount(), MAX_COUNT);
  // Bid clock: at 0 the player does not bid.
  Dealt(0);
  // Dealt has used up a little of the clock already, so 30.1 s are sure to run through all 30
  // seconds.
  Run(30.1);
  EXPECT_EQ(Effects("M_S_255"), 1u);
  EXPECT_FALSE(Shows(CGameClientView::kBtnGiveUpScore));
}

TEST_F(ClientDlgTest, AutomaticBidPassesAtTwentySevenSeconds) {
  Dealt(0);
  dlg->OnTrustee(true);
  // The clock started about 0.45 s before Dealt returned. After 2.5 s more it has run for some
  // 2.95 s, just short of the third tick; the next 0.6 s bring it from 28 to 27.
  Run(2.5);
  EXPECT_EQ(Effects("M_S_255"), 0u);
  Run(0.6);
  EXPECT_EQ(Effects("M_S_255"), 1u);
}

// ---- Game end ----------------------------------------------------------------------------------

engine::RefPtr<engine::Scene> MarkedScene() {
  engine::RefPtr<engine::Scene> s = engine::Scene::create();
  // The tag lets a test recognise this scene as the one that runs after leaving; the game's own
  // scene is compared by pointer instead.
  s->setTag(4242);
  return s;
}

TEST_F(ClientDlgTest, SpringDoublesTheShownMultiplierAtTheEnd) {
  Landlord(0, 2);
  EXPECT_EQ(view->GetMultipleLabel()->getString(), "2");
  ASSERT_TRUE(Send(SUB_S_GAME_END, EndRecord(800, -400, -400, SPRING_LANDLORD)));
  // The spring doubles the model's multiplier from 1 to 2, and the label multiplies it by the top
  // bid: 2 x 2 = 4. The number read here does not contain the bid.
  EXPECT_EQ(dlg->GetModel().GetMultiple(), 2);
  EXPECT_EQ(view->GetMultipleLabel()->getString(), "4");
  CGameEndView* panel = view->GetGameEndView();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->GetInfo().cbSpring, SPRING_LANDLORD);
  // The panel's scores are ordered by view seat, while the message had them by chair: 800 moves
  // from index 0 to 1, and the -400 of chair 1 to index 2.
  EXPECT_EQ(panel->GetInfo().lScore[1], 800);   // the player, view chair 1
  EXPECT_EQ(panel->GetInfo().lScore[2], -400);  // chair 1 sits right
  EXPECT_EQ(panel->GetInfo().wLandlordView, 1);
  EXPECT_EQ(Effects("GameWin"), 1u);
  // The landlord is forgotten with the end of the game, so the panel has to keep its own copy,
  // wLandlordView.
  EXPECT_EQ(dlg->GetModel().GetLandlord(), INVALID_CHAIR);
  EXPECT_EQ(sound().currentMusic(), "");
  // The remaining cards face up, the end buttons with the focus on continue.
  EXPECT_EQ(view->GetHandControl(2)->getCardCount(), 2);
  EXPECT_TRUE(view->GetHandControl(2)->getDisplay());
  EXPECT_TRUE(Shows(CGameClientView::kBtnContinue));
  EXPECT_EQ(CFocusMain::GetInstance()->GetFocusItem()->nID, CGameClientView::kItemContinue);
  // The score of 800 has been added to the player's gold, which was 100000 before.
  EXPECT_EQ(dlg->GetUserData(0)->lGold, 100800);
}

TEST_F(ClientDlgTest, ReadyClockRunningOutLeavesTheGame) {
  // The factory is global and outlasts the test, so the last line of the test sets it back for the
  // tests that follow.
  GlobalUtil::SetLeaveSceneFactory(&MarkedScene);
  Landlord(1);
  ASSERT_TRUE(Send(SUB_S_GAME_END, EndRecord(-100, 200, -100)));
  EXPECT_EQ(Effects("GameLost"), 1u);
  EXPECT_EQ(dlg->GetModel().GetTimerID(), CGameClientModel::IDI_START_GAME);
  EXPECT_EQ(ClockText(), "15");
  EXPECT_EQ(view->GetClockLabel()->getPosition(), engine::Vec2(480, 0.23f * 640));
  // Half a second before the 15 s are over, the game scene must still be the running one.
  Run(14.5);
  EXPECT_EQ(director->getRunningScene(), scene.get());
  EXPECT_GE(Effects("GameWarn"), 5u);
  // One second more passes the end of the clock and gives the director time to change the scene.
  Run(1);
  EXPECT_EQ(director->getRunningScene()->getTag(), 4242);
  GlobalUtil::SetLeaveSceneFactory(nullptr);
}

TEST_F(ClientDlgTest, ContinueStartsTheNextGame) {
  Landlord(1);
  ASSERT_TRUE(Send(SUB_S_GAME_END, EndRecord(-100, 200, -100)));
  Tap(Button(CGameClientView::kBtnContinue));
  EXPECT_EQ(view->GetGameEndView(), nullptr);
  EXPECT_FALSE(Shows(CGameClientView::kBtnContinue));
  // The ready clock must stop here; if it ran on, it would take the player out of the game that is
  // about to start.
  EXPECT_EQ(dlg->GetModel().GetTimerID(), 0);
  // The start request waits in the table's queue until time advances.
  Run(0.1);
  EXPECT_EQ(table->GetGameStatus(), GAME_STATUS_BID);  // SUB_C_START reached the table
  // Continue is ignored while its button is hidden.
  const unsigned refused = table->GetRefusedCount();
  dlg->OnContinue();
  Run(0.1);
  EXPECT_EQ(table->GetRefusedCount(), refused);
  EXPECT_EQ(table->GetRedealCount(), 0u);
}

// ---- Leaving -----------------------------------------------------------------------------------

TEST_F(ClientDlgTest, LeaveAsksOnceAndOkLeaves) {
  GlobalUtil::SetLeaveSceneFactory(&MarkedScene);
  Tap(Button(CGameClientView::kBtnLeave));
  Key(engine::KeyCode::Back);  // a second ask while the box is up does nothing
  // The children are counted one by one, because looking up the tag would find the first box and
  // miss a second.
  int boxes = 0;
  for (const auto& child : dlg->getChildren())
    boxes += child->getTag() == CGameClientDlg::kTagLeaveBox;
  EXPECT_EQ(boxes, 1);
  auto* box = dynamic_cast<MyMessageBox*>(dlg->getChildByTag(CGameClientDlg::kTagLeaveBox));
  ASSERT_NE(box, nullptr);
  Run(0.1);
  EXPECT_EQ(box->GetText(), "您确定要退出吗?");
  Tap(box->GetButton(MyMessageBox::kTagOk));
  // The scene change takes effect when the director next advances, not inside the tap.
  Run(0.1);
  EXPECT_EQ(director->getRunningScene()->getTag(), 4242);
  GlobalUtil::SetLeaveSceneFactory(nullptr);
}

TEST_F(ClientDlgTest, BackKeyAsksBeforeLeaving) {
  Key(engine::KeyCode::Back);
  auto* box = dynamic_cast<MyMessageBox*>(dlg->getChildByTag(CGameClientDlg::kTagLeaveBox));
  ASSERT_NE(box, nullptr);
  Run(0.1);
  // The box holds the remote now: right then enter answers cancel.
  Key(engine::KeyCode::Right);
  Key(engine::KeyCode::Enter);
  Run(0.1);
  EXPECT_EQ(dlg->getChildByTag(CGameClientDlg::kTagLeaveBox), nullptr);
  // Cancel closes the box and leaves the same scene object running.
  EXPECT_EQ(director->getRunningScene(), scene.get());
}

TEST_F(ClientDlgTest, NoCoinsShowsTheBoxThatLeaves) {
  Landlord(1);
  // The game end shows the continue and exit buttons and starts the ready clock, so there is
  // something for the next call to take away.
  ASSERT_TRUE(Send(SUB_S_GAME_END, EndRecord(-100, 200, -100)));
  dlg->OnNoGoldClose(1);
  EXPECT_FALSE(Shows(CGameClientView::kBtnContinue));
  EXPECT_FALSE(Shows(CGameClientView::kBtnExit));
  EXPECT_EQ(dlg->GetModel().GetTimerID(), 0);
  auto* box = dynamic_cast<MyMessageBox*>(dlg->getChildByTag(CGameClientDlg::kTagLeaveBox));
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->GetText(), "金币不足，无法继续游戏");
  // This box has only the OK button: without coins there is no way back into the game.
  EXPECT_EQ(box->GetType(), MyMessageBox::kTypeOk);
  // A relief case opens the relief dialog instead.
  dlg->OnNoGoldClose(3);
  // The dialog is looked up by its type among all children of the controller.
  bool relief = false;
  for (const auto& child : dlg->getChildren())
    relief = relief || dynamic_cast<CAlmsScore*>(child.get()) != nullptr;
  EXPECT_TRUE(relief);
}

// ---- Voices ------------------------------------------------------------------------------------

TEST(ClientDlgVoice, PlayVoiceNames) {
  struct Case {
    Bytes cards;
    bool following;
    const char* name;
  };
  // Singles and pairs carry their value in the name, and the big joker counts as 15. When
  // following, larger types such as a run change to a general voice, while a bomb and the rocket
  // keep their own. Two triples without side cards give the bare prefix, and cards that form no
  // type give an empty name.
  const Case cases[] = {
      {{C(0, 5)}, false, "M_5"},
      {{kBigJoker}, false, "M_15"},
      {{C(0, 1)}, true, "M_1"},
      {{C(0, 7), C(1, 7)}, false, "M_D7"},
      {{C(0, 5), C(1, 5), C(2, 5)}, false, "M_3G"},
      {{C(0, 5), C(1, 5), C(2, 5)}, true, "M_DANI_1"},
      {{C(0, 3), C(0, 4), C(0, 5), C(0, 6), C(0, 7)}, false, "M_S"},
      {{C(0, 3), C(0, 4), C(0, 5), C(0, 6), C(0, 7)}, true, "M_DANI_1"},
      {{C(0, 3), C(1, 3), C(0, 4), C(1, 4), C(0, 5), C(1, 5)}, false, "M_LD"},
      {{C(0, 3), C(1, 3), C(2, 3), C(0, 4), C(1, 4), C(2, 4)}, false, "M_"},
      {{C(0, 3), C(1, 3), C(2, 3), C(0, 9)}, false, "M_31"},
      {{C(0, 3), C(1, 3), C(2, 3), C(0, 9), C(1, 9)}, false, "M_3D"},
      {{C(0, 3), C(1, 3), C(2, 3), C(0, 4), C(1, 4), C(2, 4), C(0, 9), C(0, 10)}, false, "M_FJ"},
      {{C(0, 3), C(1, 3), C(2, 3), C(3, 3), C(0, 9), C(0, 10)}, false, "M_4D"},
      {{C(0, 3), C(1, 3), C(2, 3), C(3, 3), C(0, 9), C(0, 10)}, true, "M_DANI_1"},
      {{C(0, 3), C(1, 3), C(2, 3), C(3, 3)}, true, "M_ZD"},
      {{kBigJoker, kSmallJoker}, true, "M_WZ"},
      {{C(0, 3), C(0, 4)}, false, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CGameClientDlg::PlayVoiceName(c.cards.data(), static_cast<BYTE>(c.cards.size()),
                                            c.following, 0),
              c.name)
        << c.cards.size() << " cards, following " << c.following;
  }
}

TEST_F(ClientDlgTest, ThreeOfAKindNamesItsValueRightAfter) {
  Landlord(1);
  ASSERT_TRUE(Send(SUB_S_PLAY, PlayRecord(1, 2, {C(0, 8), C(1, 8), C(2, 8)})));
  EXPECT_EQ(Effects("M_3G"), 1u);
  // The value is spoken a moment after the type, so the two voices do not start together.
  EXPECT_EQ(Effects("M_8"), 0u);
  Run(0.15);
  EXPECT_EQ(Effects("M_8"), 1u);
  // Effects off: nothing more is heard.
  engine::UserDefault::get().setBoolForKey("isEffect", false);
  // The switch is read when a sound is due, so a change made during a game counts from the next
  // message on.
  ASSERT_TRUE(Send(SUB_S_PASS, PassRecord(2, 0)));
  EXPECT_EQ(
      Effects("M_BUYAO_1") + Effects("M_BUYAO_2") + Effects("M_BUYAO_3") + Effects("M_BUYAO_4"),
      0u);
}

// ---- Mission -----------------------------------------------------------------------------------

TEST(ClientDlgMission, SplitAtTheMarks) {
  struct Case {
    const char* text;
    bool ok;
    const char* name;
    const char* description;
    long reward;
  };
  // The name ends at '@' and the description at '#'. The reward is the number after the colon, and
  // letters behind it are ignored: "#Prize:500gold" gives 500 and "#:7abcd" gives 7. Without a '#'
  // or a colon the reward is 0, and an empty text is the only row that fails.
  const Case cases[] = {
      {"", false, "", "", 0},
      {"Bombs@Play two bombs#Prize:500gold", true, "Bombs", "Play two bombs", 500},
      {"A@B#:7abcd", true, "A", "B", 7},
      {"A@B", true, "A", "B", 0},
      {"A@B#no colon", true, "A", "B", 0},
  };
  for (const Case& c : cases) {
    std::string name, text, reward;
    // The start value of -1 shows that the function writes the reward itself, even when it fails
    // or finds no number.
    long value = -1;
    // The size passed in includes the terminator, as it would for a text stored in a message
    // field.
    EXPECT_EQ(
        CGameClientModel::SplitMission(c.text, std::strlen(c.text) + 1, name, text, reward, value),
        c.ok)
        << c.text;
    EXPECT_EQ(name, c.name) << c.text;
    EXPECT_EQ(text, c.description) << c.text;
    EXPECT_EQ(value, c.reward) << c.text;
  }
  // A field without its terminator is read within its size.
  char field[8] = {'A', '@', 'B', '#', ':', '9', 'x', 'y'};
  std::string name, text, reward;
  long value = 0;
  EXPECT_TRUE(CGameClientModel::SplitMission(field, sizeof(field), name, text, reward, value));
  // The reward text keeps its colon and runs up to the last byte of the field; the value is taken
  // from the digits after the colon.
  EXPECT_EQ(reward, ":9xy");
}

}  // namespace

// ---- Online: through the kernel, fed with IPC messages as the room sends them -------------

#include "tests/client/KernelMessages.h"

namespace {

using kerneltest::Bytes;

// Online fixture: messages enter as the room's IPC messages, pass through a real kernel and reach
// the controller, and the controller's requests come back through the kernel into the recording
// room. The player has the user ID kMe and sits at chair 1, so chairs and view seats are equal
// here until a deal moves the player.
class ClientDlgOnlineTest : public ddztest::SceneTest {
 protected:
  static constexpr std::uint32_t kMe = 1001;
  void SetUp() override {
    Open();
    // Set explicitly because ThreeOfAKindNamesItsValueRightAfter writes false under the same key.
    engine::UserDefault::get().setBoolForKey("isEffect", true);
    StartScene();
    dlg = CGameClientDlg::CreateLayer(true);
    // The kernel keeps pointers to the controller and to the room, and the next line gives the
    // controller the way back. Both must be linked before the first message is fed in.
    kernel = std::make_unique<CClientKernel>(dlg.get(), &room);
    dlg->SetClientKernel(kernel.get());
    scene->addChild(dlg);
    view = dlg->GetView();
    std::vector<Bytes> users;
    for (std::uint32_t id : {1000u, kMe, 1002u}) {
      // The user IDs 1000 to 1002 become the chairs 0 to 2 of table 5.
      tagUserInfoHead head = kerneltest::UserHead(id, 5, static_cast<WORD>(id - 1000));
      // Reserved word 6 marks the user at chair 2 as one of the room's robots; the first test
      // checks the figures shown for it.
      head.dwReserved6 = id == 1002 ? 1 : 0;
      users.push_back(kerneltest::NamedUserRecord(head, "acc", "nick"));
    }
    // The kernel learns who the player is from the configuration record (user kMe, table 5, chair
    // 1) and needs the three users for the seats.
    ASSERT_TRUE(kerneltest::StartGameClient(*kernel, kerneltest::ConfigRecord(kMe, 5, 1), users));
    director->advance(0.05);
  }
  void TearDown() override {
    // The fixture's own reference goes first, so that clearing the scene can release the
    // controller while the kernel it points to still exists.
    dlg = nullptr;
    view = nullptr;
    SceneTest::TearDown();
    kernel.reset();  // after the controller it serves
  }
  bool Server(WORD main, WORD sub, const Bytes& payload) {
    return kerneltest::FeedServer(*kernel, main, sub, payload);
  }
  // Wraps a fixed-size record as a game message. Plays are already Bytes and have a variable
  // length, so the tests pass those to Server directly.
  template <typename T>
  bool Game(WORD sub, const T& record) {
    return Server(MAIN_GAME, sub, kerneltest::BytesOf(record));
  }
  // The requests the room was asked to send to the server, as (main, sub).
  std::vector<std::pair<WORD, WORD>> Requests() {
    // The recording room also keeps messages that are not meant for the server, so only the
    // socket-send commands are picked out.
    std::vector<std::pair<WORD, WORD>> out;
    for (const auto& s : room.sent) {
      if (s.wMainCmdID == IPC_MAIN_SOCKET && s.wSubCmdID == IPC_SUB_SOCKET_SEND)
        out.push_back({s.ServerMain(), s.ServerSub()});
    }
    return out;
  }
  bool Requested(WORD main, WORD sub) {
    auto r = Requests();
    return std::find(r.begin(), r.end(), std::make_pair(main, sub)) != r.end();
  }
  engine::MenuItem* Button(int tag) { return view->GetButton(tag); }

  engine::RefPtr<CGameClientDlg> dlg;
  CGameClientView* view = nullptr;
  // Declared before the kernel, which holds its address: members are destroyed in reverse order,
  // so the room outlives the kernel.
  kerneltest::RecordingRoom room;
  std::unique_ptr<CClientKernel> kernel;
};

TEST_F(ClientDlgOnlineTest, UsersEnterWithFiguresAndTheOwnChairComesFromTheKernel) {
  EXPECT_EQ(dlg->GetMeChairID(), 1);
  EXPECT_EQ(dlg->SwitchViewChairID(1), 1);
  EXPECT_EQ(dlg->SwitchViewChairID(0), 0);
  EXPECT_EQ(dlg->SwitchViewChairID(2), 2);
  EXPECT_NE(view->GetRoleAction(0), nullptr);
  EXPECT_NE(view->GetRoleAction(2), nullptr);
  // The player's own chair 1 is left out. The figure's action index counts from 0 and the face ID
  // from 1, hence the difference of one.
  for (WORD chair : {WORD{0}, WORD{2}}) {
    const tagUserData* user = dlg->GetUserData(chair);
    ASSERT_NE(user, nullptr);
    EXPECT_GE(user->wFaceID, 1);
    EXPECT_LE(user->wFaceID, 4);
    EXPECT_EQ(view->GetRoleAction(chair)->getActID(), user->wFaceID - 1);
  }
  // The room's robot (reserved word 6 = 1) shows fabricated statistics of server type 0.
  const tagUserData* robot = dlg->GetUserData(2);
  // The robot's figures are made up within fixed ranges, so the test checks the limits (2000 up to
  // but not including 6000) and not a value.
  EXPECT_GE(robot->lGold, 2000);
  EXPECT_LT(robot->lGold, 6000);
  EXPECT_GE(robot->lGameCount[0], 10);
  EXPECT_LT(robot->lGameCount[0], 190);
  for (int i = 0; i < 4; i++) EXPECT_FALSE(dlg->GetOpponentFlag(2, i));
  // The player leaving a seat removes that figure.
  ASSERT_TRUE(kerneltest::Feed(*kernel, IPC_MAIN_USER, IPC_SUB_USER_STATUS,
                               kerneltest::StatusRecord(1000, 0)));
  EXPECT_EQ(view->GetRoleAction(0), nullptr);
  // The own number is the displayed number with a leading zero.
  EXPECT_EQ(view->GetOwnNumberLabel()->getString().substr(0, 1), "0");
}

TEST_F(ClientDlgOnlineTest, FreeSceneAndReadyThroughTheKernel) {
  // The status comes before the scene, because it tells whether the scene record that follows is
  // the one for a free table or for a running game.
  ASSERT_TRUE(Server(MAIN_FRAME, SUB_FRAME_STATUS, Bytes{GAME_STATUS_FREE, 0}));
  CMD_S_SceneFree free{};
  free.lBaseScore = 50;
  free.wRoomKind = 22050;
  ASSERT_TRUE(Server(MAIN_FRAME, SUB_FRAME_SCENE, kerneltest::BytesOf(free)));
  EXPECT_TRUE(Button(CGameClientView::kBtnStart)->isVisible());
  EXPECT_EQ(dlg->GetModel().GetTimerID(), CGameClientModel::IDI_START_GAME);
  EXPECT_EQ(dlg->GetModel().GetTimerLeft(), 10);
  EXPECT_EQ(dlg->GetModel().GetRoomKind(), 22050);
  // A scene of the wrong size is ignored.
  const WORD kind = dlg->GetModel().GetRoomKind();
  // Neither the return value nor a message is checked, only that the model keeps the room kind of
  // the earlier scene.
  Server(MAIN_FRAME, SUB_FRAME_SCENE, Bytes(103, 0));
  EXPECT_EQ(dlg->GetModel().GetRoomKind(), kind);
  Tap(Button(CGameClientView::kBtnStart));
  // Online, being ready is a frame command. SUB_C_START is what the offline table receives for the
  // same button.
  EXPECT_TRUE(Requested(MAIN_FRAME, SUB_FRAME_READY));
  EXPECT_FALSE(Requested(MAIN_GAME, SUB_C_START));
}

TEST_F(ClientDlgOnlineTest, AutoReadyRoomStartsAtOnce) {
  ASSERT_TRUE(Server(MAIN_FRAME, SUB_FRAME_STATUS, Bytes{GAME_STATUS_FREE, 0}));
  CMD_S_SceneFree free{};
  free.wRoomKind = 20050;
  ASSERT_TRUE(Server(MAIN_FRAME, SUB_FRAME_SCENE, kerneltest::BytesOf(free)));
  // Nothing was tapped: the scene message alone makes the controller send the ready request for
  // this kind of room.
  EXPECT_TRUE(Requested(MAIN_FRAME, SUB_FRAME_READY));
}

TEST_F(ClientDlgOnlineTest, DealBidAndPlayGoThroughTheKernel) {
  CMD_S_Deal deal = DealRecord(1);
  // The own row is chair 1's.
  for (int i = 0; i < NORMAL_COUNT; i++) {
    deal.cbCardData[1][i] = kOwn[i];
    // DealRecord has filled row 0, which must be emptied; the server deals each client only its
    // own cards.
    deal.cbCardData[0][i] = 0;
  }
  deal.dwUserID[0] = 1002;  // the server seats the users anew
  deal.dwUserID[1] = kMe;
  deal.dwUserID[2] = 1000;
  deal.wTableID = 5;
  ASSERT_TRUE(Game(SUB_S_DEAL, deal));
  // The deal swaps the two opponents. The kernel must take over the new seats before the table
  // shows anything by chair.
  EXPECT_EQ(kernel->GetUserInfo(0)->dwUserID, 1002u);
  EXPECT_EQ(kernel->GetUserInfo(2)->dwUserID, 1000u);
  EXPECT_EQ(kernel->GetGameStatus(), GAME_STATUS_BID);
  director->advance(3);
  EXPECT_EQ(view->GetHandControl(1)->getCardCount(), 17);
  Tap(Button(CGameClientView::kBtnThreeScore));
  ASSERT_TRUE(Requested(MAIN_GAME, SUB_C_BID));
  // A bid is sent as a single byte holding the points.
  EXPECT_EQ(room.sent.back().Payload(), Bytes{3});
  ASSERT_TRUE(Game(SUB_S_BID, BidRecord(1, INVALID_CHAIR, 3, 3)));
  CMD_S_Banker banker = BankerRecord(1, 3);
  // snprintf cuts the text to the field and always ends it with a terminator, whatever the length.
  std::snprintf(banker.szMission, sizeof(banker.szMission), "M@Play a rocket#Prize:800gold");
  ASSERT_TRUE(Game(SUB_S_BANKER, banker));
  EXPECT_EQ(kernel->GetGameStatus(), GAME_STATUS_PLAY);
  EXPECT_EQ(dlg->GetModel().GetHandCardCount(), MAX_COUNT);
  // The text and the reward come out of SplitMission: the part between '@' and '#', and the number
  // 800 after the colon.
  EXPECT_EQ(dlg->GetModel().GetMissionText(), "Play a rocket");
  EXPECT_EQ(dlg->GetModel().GetMissionReward(), 800);
  EXPECT_NE(view->getChildByTag(CGameClientView::kTagMission), nullptr);
  // The player's play goes out under MAIN_GAME with count and cards.
  view->GetHandControl(1)->setPopCard(std::vector<BYTE>{kBigJoker, kSmallJoker}.data(), 2);
  Tap(Button(CGameClientView::kBtnOutCard));
  ASSERT_TRUE(Requested(MAIN_GAME, SUB_C_PLAY));
  // Only the count and the cards in use are sent, so a rocket makes three bytes and not a
  // full-size record.
  EXPECT_EQ(room.sent.back().Payload(), (Bytes{2, kBigJoker, kSmallJoker}));
  // A task message marks the mission done; the game end shows it.
  ASSERT_TRUE(Server(MAIN_FRAME, SUB_FRAME_MESSAGE,
                     kerneltest::TextMessagePayload(0x0040, "taskFinish#1")));
  EXPECT_TRUE(dlg->GetModel().IsMissionDone());
  CMD_S_GameEnd end = EndRecord(-600, 1200, -600);
  // EndRecord writes the offline room kind, so it is replaced here by a kind whose next game
  // starts by a countdown of the server.
  end.wRoomKind = 22000;
  ASSERT_TRUE(Game(SUB_S_GAME_END, end));
  EXPECT_NE(view->getChildByTag(CGameClientView::kTagMissionFinish), nullptr);
  // A countdown room offers no continue and no exit online.
  EXPECT_FALSE(Button(CGameClientView::kBtnContinue)->isVisible());
  EXPECT_FALSE(Button(CGameClientView::kBtnExit)->isVisible());
  EXPECT_EQ(kernel->GetGameStatus(), GAME_STATUS_FREE);
  // The end took the hand's focus away; the server's next deal, with no start or continue
  // pressed, gives it back.
  EXPECT_EQ(CFocusMain::GetInstance()->Search(CGameClientView::kLayerHand), nullptr);
  // The same record is sent again. Its seats equal the present ones, so only the new hand and its
  // focus matter.
  ASSERT_TRUE(Game(SUB_S_DEAL, deal));
  director->advance(3);
  CFocusLayer* hand = CFocusMain::GetInstance()->Search(CGameClientView::kLayerHand);
  ASSERT_NE(hand, nullptr);
  EXPECT_EQ(hand->GetItems().size(), size_t{NORMAL_COUNT});
}

// The server may seat the player at another chair with a deal: the own hand is the row of
// that chair, and a deal whose row for it holds no cards is refused before anyone moves.
TEST_F(ClientDlgOnlineTest, ADealThatMovesThePlayerDealsTheRowOfTheNewChair) {
  CMD_S_Deal deal = DealRecord(0);
  // Row 0 is emptied and the cards go to row 2, the chair the player is about to get. Row 1 stays
  // empty from the start.
  for (int i = 0; i < NORMAL_COUNT; i++) {
    deal.cbCardData[0][i] = 0;
    deal.cbCardData[2][i] = kOwn[i];
  }
  deal.dwUserID[0] = 1000;
  deal.dwUserID[1] = 1002;
  deal.dwUserID[2] = kMe;
  deal.wTableID = 5;
  ASSERT_TRUE(Game(SUB_S_DEAL, deal));
  // Kernel and model both hold the player's chair, and both have to follow the move before the row
  // is chosen.
  EXPECT_EQ(kernel->GetMeChairID(), 2);
  EXPECT_EQ(dlg->GetModel().GetMeChair(), 2);
  const CGameClientModel& model = dlg->GetModel();
  // The model sorts the hand, so the cards are compared without regard to order.
  EXPECT_TRUE(std::is_permutation(kOwn.begin(), kOwn.end(), model.GetHandCardData()));
  // Back to chair 1, whose row is empty: nobody is seated anew and the deal is not taken.
  deal.dwUserID[1] = kMe;
  deal.dwUserID[2] = 1002;
  // A full copy of the model lets the last check cover every field that the comparison looks at,
  // not just the hand or the chair.
  const CGameClientModel before = model;
  Game(SUB_S_DEAL, deal);
  EXPECT_EQ(kernel->GetMeChairID(), 2);
  // The refused record wanted the player at chair 1. Finding user 1002 still there shows that the
  // seats were left alone as well.
  EXPECT_EQ(kernel->GetUserInfo(1)->dwUserID, 1002u);
  EXPECT_TRUE(dlg->GetModel() == before);
}

TEST_F(ClientDlgOnlineTest, ContinueSendsItsCommandAndLeavingClosesTheRoom) {
  ASSERT_TRUE(Game(SUB_S_GAME_END, EndRecord(0, 0, 0)));
  ASSERT_TRUE(Button(CGameClientView::kBtnContinue)->isVisible());
  Tap(Button(CGameClientView::kBtnContinue));
  // Online, continue has a command of its own and does not go through the ready request that the
  // start button uses.
  EXPECT_TRUE(Requested(MAIN_GAME, SUB_C_CONTINUE));
  EXPECT_FALSE(Requested(MAIN_FRAME, SUB_FRAME_READY));
  EXPECT_FALSE(view->GetHandControl(0)->isVisible());
  // During a game leaving warns first; OK asks the room to close.
  kernel->SetGameStatus(GAME_STATUS_PLAY);
  // True asks first, and the text warns of the penalty because the kernel reports a game in
  // progress.
  dlg->OnCloseGame(true);
  auto* box = dynamic_cast<MyMessageBox*>(dlg->getChildByTag(CGameClientDlg::kTagLeaveBox));
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->GetText(), "您正在游戏中.逃跑会受到惩罚,确定要退出吗?");
  director->advance(0.1);
  Tap(box->GetButton(MyMessageBox::kTagOk));
  EXPECT_EQ(room.closeCount, 1);
  dlg->OnCloseGame(false);
  // False closes the room without a question, so the count rises with no further tap.
  EXPECT_EQ(room.closeCount, 2);
}

// Every command of the table screen, in the state where it may act, becomes exactly the
// request it stands for; out of its state or with an argument out of range it sends nothing.
TEST_F(ClientDlgOnlineTest, CommandsBecomeTheirRequests) {
  // A new game dealt with the player (chair 1) to bid first.
  auto Dealt = [this](const Bytes& own) {
    // Starting clears what the previous case left on the screen. The ready request it sends does
    // not disturb the check, because the sent list is emptied after the state is set up.
    dlg->OnStart();
    CMD_S_Deal deal = DealRecord(1);
    for (int i = 0; i < NORMAL_COUNT; i++) {
      deal.cbCardData[1][i] = own[i];
      deal.cbCardData[0][i] = 0;
    }
    ASSERT_TRUE(Game(SUB_S_DEAL, deal));
    director->advance(3);  // the dealing animation
  };
  auto Bidding = [&] { Dealt(kOwn); };
  // The player leads (landlord), or follows a single of chair 0 (the landlord).
  auto Leading = [&] {
    Dealt(kOwn);
    ASSERT_TRUE(Game(SUB_S_BID, BidRecord(1, INVALID_CHAIR, 1, 1)));
    ASSERT_TRUE(Game(SUB_S_BANKER, BankerRecord(1, 1)));
  };
  auto Following = [&](BYTE card, const Bytes& own) {
    Dealt(own);
    // The player at chair 1 bids first and declines, chair 2 declines too, and chair 0 takes the
    // landlord's part with 1 point. Chair 0 then leads with one card, which makes it the player's
    // turn to answer.
    ASSERT_TRUE(Game(SUB_S_BID, BidRecord(1, 2, BID_PASS, 0)));
    ASSERT_TRUE(Game(SUB_S_BID, BidRecord(2, 0, BID_PASS, 0)));
    ASSERT_TRUE(Game(SUB_S_BID, BidRecord(0, INVALID_CHAIR, 1, 1)));
    ASSERT_TRUE(Game(SUB_S_BANKER, BankerRecord(0, 1)));
    const Bytes play = PlayRecord(0, 1, {card});
    ASSERT_TRUE(Server(MAIN_GAME, SUB_S_PLAY, play));
  };
  auto Ended = [this](WORD roomKind) {
    CMD_S_GameEnd end = EndRecord(0, 0, 0);
    end.wRoomKind = roomKind;
    ASSERT_TRUE(Game(SUB_S_GAME_END, end));
  };
  struct Request {
    WORD main, sub;
    Bytes payload;
  };
  // `state` brings the table into the situation, `command` is the one call under test, and
  // `requests` is the full list of what may go out; an empty list means that nothing may be sent.
  struct Case {
    const char* name;
    std::function<void()> state;
    std::function<void()> command;
    std::vector<Request> requests;
  };
  // The expected payloads are raw bytes. For automatic play they hold the chair as a two-byte
  // number with the low byte first, the flag and a zero: {1, 0, 1, 0} is chair 1 switched on. The
  // second switch-on changes nothing and sends nothing, so three calls give two requests.
  const Case cases[] = {
      {"start", [&] { Ended(0); }, [&] { dlg->OnStart(); }, {{MAIN_FRAME, SUB_FRAME_READY, {}}}},
      {"bid two points", Bidding, [&] { dlg->OnLandScore(2); }, {{MAIN_GAME, SUB_C_BID, {2}}}},
      {"no bid",
       Bidding,
       [&] { dlg->OnLandScore(BID_PASS); },
       {{MAIN_GAME, SUB_C_BID, {BID_PASS}}}},
      {"a bid of 4 points", Bidding, [&] { dlg->OnLandScore(4); }, {}},
      {"a bid while nobody bids", Leading, [&] { dlg->OnLandScore(1); }, {}},
      {"play the selected rocket",
       Leading,
       [&] {
         view->GetHandControl(1)->setPopCard(Bytes{kBigJoker, kSmallJoker}.data(), 2);
         dlg->OnOutCard();
       },
       {{MAIN_GAME, SUB_C_PLAY, {2, kBigJoker, kSmallJoker}}}},
      {"play with nothing selected", Leading, [&] { dlg->OnOutCard(); }, {}},
      {"pass while leading", Leading, [&] { dlg->OnPassCard(); }, {}},
      {"pass",
       [&] { Following(C(0, 3), kOwn); },
       [&] { dlg->OnPassCard(); },
       {{MAIN_GAME, SUB_C_PASS, {}}}},
      {"hint with a beating play selects it",
       [&] { Following(C(1, 2), kOwn); },
       [&] { dlg->OnAutoOutCard(); },
       {}},
      {"hint with no beating play passes",
       [&] { Following(kBigJoker, kPlain); },
       [&] { dlg->OnAutoOutCard(); },
       {{MAIN_GAME, SUB_C_PASS, {}}}},
      {"automatic play on, again, off",
       Leading,
       [&] {
         dlg->OnTrustee(true);
         dlg->OnTrustee(true);
         // Switching off again keeps automatic play from acting during the cases that follow.
         dlg->OnTrustee(false);
       },
       {{MAIN_GAME, SUB_TRUSTEE, {1, 0, 1, 0}}, {MAIN_GAME, SUB_TRUSTEE, {1, 0, 0, 0}}}},
      {"continue",
       [&] { Ended(0); },
       [&] { dlg->OnContinue(); },
       {{MAIN_GAME, SUB_C_CONTINUE, {}}}},
      {"continue while playing", Leading, [&] { dlg->OnContinue(); }, {}},
      {"change table in a plain room is a start",
       [&] { Ended(0); },
       [&] { dlg->OnChangeTable(); },
       {{MAIN_FRAME, SUB_FRAME_READY, {}}}},
      {"change table in an auto-ready room continues",
       [&] { Ended(20050); },
       [&] { dlg->OnChangeTable(); },
       {{MAIN_GAME, SUB_C_CONTINUE, {}}}},
      {"a category hint out of range", Leading, [&] { dlg->OnSearchCard(6); }, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.state();
    // Drops the requests made while setting up the state, so only those of the command remain.
    room.sent.clear();
    c.command();
    std::vector<Request> sent;
    for (const auto& s : room.sent) {
      if (s.wMainCmdID == IPC_MAIN_SOCKET && s.wSubCmdID == IPC_SUB_SOCKET_SEND) {
        sent.push_back({s.ServerMain(), s.ServerSub(), s.Payload()});
      }
    }
    // Fatal on purpose: the loop below uses one index for both lists and would read past the end
    // if their lengths differed.
    ASSERT_EQ(sent.size(), c.requests.size());
    for (size_t i = 0; i < sent.size(); i++) {
      EXPECT_EQ(sent[i].main, c.requests[i].main) << i;
      EXPECT_EQ(sent[i].sub, c.requests[i].sub) << i;
      EXPECT_EQ(sent[i].payload, c.requests[i].payload) << i;
    }
  }
  // Leaving: with the question the box first, at once the room closes; a phrase goes out.
  dlg->OnCloseGame(true);
  EXPECT_NE(dlg->getChildByTag(CGameClientDlg::kTagLeaveBox), nullptr);
  // Still 0 after all the cases: no command in the table closed the room, and neither did the
  // question just asked.
  EXPECT_EQ(room.closeCount, 0);
  dlg->OnCloseGame(false);
  EXPECT_EQ(room.closeCount, 1);
  room.sent.clear();
  dlg->OnChat(3);
  EXPECT_TRUE(Requested(MAIN_FRAME, SUB_FRAME_CHAT_FACE));
}

TEST_F(ClientDlgOnlineTest, ChatShowsTheBubbleAndAPhraseGoesOut) {
  ASSERT_TRUE(Server(MAIN_FRAME, SUB_FRAME_CHAT, kerneltest::ChatPayload(1002, 0, "", 5)));
  auto* bubble = dynamic_cast<CChatBubble*>(view->getChildByTag(CGameClientView::kTagChat));
  ASSERT_NE(bubble, nullptr);
  // The message has an empty text and the phrase number 5; the bubble keeps the number.
  EXPECT_EQ(bubble->GetPhrase(), 5);
  EXPECT_TRUE(bubble->isVisible());
  dlg->OnChat(7);
  EXPECT_TRUE(Requested(MAIN_FRAME, SUB_FRAME_CHAT_FACE));
}

TEST_F(ClientDlgOnlineTest, PlaySceneRestoresTheTable) {
  ASSERT_TRUE(Server(MAIN_FRAME, SUB_FRAME_STATUS, Bytes{GAME_STATUS_PLAY, 0}));
  CMD_S_ScenePlay play{};
  play.wLandlord = 0;
  // The scene carries the multiplier and the top bid apart. The label shows their product, 2 x 2 =
  // 4.
  play.wMultiple = 2;
  play.lBaseScore = 100;
  play.cbTopBid = 2;
  play.wStandingUser = 0;
  play.wCurrentUser = 1;
  play.cbBottomCard[0] = C(1, 3);
  play.cbBottomCard[1] = C(1, 4);
  play.cbBottomCard[2] = C(1, 6);
  for (int i = 0; i < NORMAL_COUNT; i++) play.cbHandCards[1][i] = kOwn[i];
  // Chair 0 took the bottom cards and has played a pair: 20 - 2 = 18.
  play.cbHandCount[0] = 18;
  play.cbHandCount[1] = 17;
  play.cbHandCount[2] = 17;
  // The same two tens are given twice, as the play to be beaten and as the last cards of chair 0.
  // The first decides what the player may answer, the second what is drawn at the seat.
  play.cbStandingCount = 2;
  play.cbStandingCards[0] = C(0, 10);
  play.cbStandingCards[1] = C(1, 10);
  play.cbPlayedCount[0] = 2;
  play.cbPlayedCards[0][0] = C(0, 10);
  play.cbPlayedCards[0][1] = C(1, 10);
  ASSERT_TRUE(Server(MAIN_FRAME, SUB_FRAME_SCENE, kerneltest::BytesOf(play)));
  EXPECT_EQ(dlg->GetModel().GetLandlord(), 0);
  EXPECT_EQ(view->GetMultipleLabel()->getString(), "4");
  // The record holds only the cards; the model works out their type itself.
  EXPECT_EQ(dlg->GetModel().GetStandingType(), CT_PAIR);
  EXPECT_EQ(view->GetPlayedControl(0)->getCardCount(), 2);
  EXPECT_EQ(view->GetHandControl(1)->getCardCount(), 17);
  EXPECT_EQ(view->GetHandControl(0)->getCardCount(), 18);
  // A pair of another seat is standing and it is the player's turn, so passing is allowed right
  // after the restore.
  EXPECT_TRUE(Button(CGameClientView::kBtnPass)->isEnabled());
  EXPECT_EQ(dlg->GetModel().GetTimerChair(), 1);
  EXPECT_EQ(view->GetCountLabel(0)->getString(), "18");
  // A chair out of range in the scene is refused.
  play.wLandlord = 7;
  // Calls the controller directly, with the right size and status, so that only the landlord's
  // chair can be the reason for the refusal. The landlord of the first scene must remain.
  dlg->OnGameSceneMessage(GAME_STATUS_PLAY, false, &play, sizeof(play));
  EXPECT_EQ(dlg->GetModel().GetLandlord(), 0);
}

}  // namespace
