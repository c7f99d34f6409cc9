// The expert's bidding from its own 17 cards: sampled play-outs of the landlord's game decide
// between the top bid and a pass.
#include <gtest/gtest.h>

#include "rules/ExpertRobot.h"
#include "rules/SeatView.h"
#include "tests/rules/CardText.h"

namespace {

// Seat 0 with the hand, the bidding started by wFirst; cbBidBefore is the bid of each chair
// speaking before seat 0 (CSeatView::kBidPass for a pass).
CSeatView BiddingView(const char* szHand, WORD wFirst, std::initializer_list<BYTE> Before) {
  CSeatView View;
  const Cards Hand = MakeCards(szHand);
  EXPECT_TRUE(View.NewGame(0, Hand.data(), static_cast<BYTE>(Hand.size()), wFirst));
  WORD wChair = wFirst;
  for (BYTE cbBid : Before) {
    EXPECT_TRUE(View.OnBid(wChair, cbBid));
    wChair = static_cast<WORD>((wChair + 1) % GAME_PLAYER);
  }
  return View;
}

constexpr const char* kStrong = "SJ BJ 2 2 2 2 A A A K K K Q Q J 10 9";
constexpr const char* kWeak = "3 3 4 4 5 5 6 7 8 8 9 10 J J Q 6 7";

TEST(ExpertBid, BidsTheTopOnAStrongHandAndPassesAWeakOne) {
  struct tagCase {
    const char* szName;
    const char* szHand;
    WORD wFirst;
    std::initializer_list<BYTE> Before;
    BYTE cbExpected;
  };
  const tagCase Cases[] = {
      {"strong, first to bid", kStrong, 0, {}, CSeatView::kTopBid},
      {"strong, over a bid of 1", kStrong, 2, {1}, CSeatView::kTopBid},
      {"strong, after two passes",
       kStrong,
       1,
       {CSeatView::kBidPass, CSeatView::kBidPass},
       CSeatView::kTopBid},
      {"weak, first to bid", kWeak, 0, {}, CSeatView::kBidPass},
      {"weak, over a bid of 2", kWeak, 1, {CSeatView::kBidPass, 2}, CSeatView::kBidPass},
  };
  tagExpertSettings Settings;
  Settings.bSampledBid = true;
  const CExpertRobot Expert(Settings);
  for (const tagCase& C : Cases) {
    const CSeatView View = BiddingView(C.szHand, C.wFirst, C.Before);
    ASSERT_EQ(View.GetCurrent(), 0) << C.szName;
    EXPECT_EQ(Expert.Bid(View), C.cbExpected) << C.szName;
  }
  // Outside the bidding there is nothing to bid.
  CSeatView Over = BiddingView(kStrong, 1, {CSeatView::kTopBid});
  EXPECT_EQ(Expert.Bid(Over), CSeatView::kBidPass);
}

// The estimate depends on the seat's own cards alone: the same cards in another order, at
// another chair or after other bids give the same value.
TEST(ExpertBid, LandlordValueDependsOnTheOwnCardsOnly) {
  const double dStrong = CExpertRobot::LandlordValue(BiddingView(kStrong, 0, {}), 200);
  const double dWeak = CExpertRobot::LandlordValue(BiddingView(kWeak, 0, {}), 200);
  EXPECT_GT(dStrong, 0.5);
  EXPECT_LT(dWeak, 0.0);
  const double dReordered =
      CExpertRobot::LandlordValue(BiddingView("9 10 J Q Q K K K A A A 2 2 2 2 BJ SJ", 2, {1}), 200);
  EXPECT_DOUBLE_EQ(dReordered, dStrong);
  CSeatView Other;
  const Cards Hand = MakeCards(kStrong);
  ASSERT_TRUE(Other.NewGame(1, Hand.data(), NORMAL_COUNT, 1));
  EXPECT_DOUBLE_EQ(CExpertRobot::LandlordValue(Other, 200), dStrong);
}

}  // namespace
