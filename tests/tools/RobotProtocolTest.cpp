// The robot protocol: its commands and errors on a real session, and the card words.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/robot/RobotProtocol.h"

namespace {

using robotproto::CRobotSession;

// What an error must leave alone.
struct tagSnapshot {
  BYTE cbPhase, cbHandCount, cbStanding, cbTopBid;
  WORD wCurrent, wLandlord;
  BYTE cbLeft[GAME_PLAYER];
  // The defaulted comparison covers the fields one by one, the elements of cbLeft included, so a
  // field added here joins the check by itself.
  bool operator==(const tagSnapshot&) const = default;
};

// Copies the values out of the view, so the result keeps the state of that moment while the
// session goes on. The initializers follow the order of the fields.
tagSnapshot Snap(const CSeatView& V) {
  return {V.GetPhase(),
          V.GetHandCount(),
          V.GetStandingCount(),
          V.GetTopBid(),
          V.GetCurrent(),
          V.GetLandlord(),
          {V.GetCardsLeft(0), V.GetCardsLeft(1), V.GetCardsLeft(2)}};
}

// Seat 0's 17 cards, and three bottom cards it does not hold.
const char kHand[] = "3d 3c 4d 5d 6d 7d 8d 9d Td Jd Qd Kd Ad 2d 2c SJ BJ";
// The hand has the 4d, so these are the other three fours. The script below relies on it: seat 1
// as landlord can play the 4c, and seat 2 can play no 4h.
const char kBottom[] = "4c 4h 4s";

// Goes through all 256 byte values rather than a list of cards, so the final count also shows that
// exactly FULL_COUNT of them are valid.
TEST(RobotProtocol, CardWordsRoundTrip) {
  unsigned nCards = 0;
  for (int b = 0; b < 256; b++) {
    const BYTE cbCard = static_cast<BYTE>(b);
    if (!CCardLogic<CTableRules>::IsValidCard(cbCard)) continue;
    nCards++;
    BYTE cbBack = 0;
    ASSERT_TRUE(robotproto::ParseCard(robotproto::CardText(cbCard), cbBack)) << b;
    EXPECT_EQ(cbBack, cbCard);
  }
  EXPECT_EQ(nCards, FULL_COUNT);
  // A word needs both rank and suit and nothing after them, case matters for the jokers, and a ten
  // is written T, so "10d" fails.
  for (const char* szBad : {"", "3", "3x", "1d", "3dd", "sj", "Bj", "10d"}) {
    BYTE cbCard = 0;
    EXPECT_FALSE(robotproto::ParseCard(szBad, cbCard)) << szBad;
  }
}

// One line in, the answer out: "" for none, a prefix ending in "*" for answers that depend
// on the robot's choice. An error must change nothing.
struct tagStep {
  std::string szLine;
  std::string szAnswer;
};

TEST(RobotProtocol, CommandsAndErrors) {
  const std::string szHand = kHand;
  // All steps run on one session, so their order matters: a line is judged by the state the
  // accepted lines before it left. Bids of 1, 2 and 0 make seat 1 the top bidder, which is why
  // "landlord 0" is refused and "landlord 1" passes once its bottom cards clash with nothing in
  // the hand. A "go" only asks: the bid counts when "bid 0 1" reports it.
  const std::vector<tagStep> Steps = {
      {"", ""},
      {"   \t ", ""},
      {"hello", "error unknown command: hello"},
      {"go", "error go: it is not this robot's turn"},
      {"isready", "readyok"},
      {"newgame 0 0 3d 3c", "error newgame: wrong number of words"},
      {"newgame 3 0 " + szHand, "error newgame: seats are 0, 1 or 2"},
      {"newgame 0 0 3d 3c 4d 5d 6d 7d 8d 9d Td Jd Qd Kd Ad 2d 2c SJ Xx", "error not a card: Xx"},
      {"newgame 0 0 3d 3d 4d 5d 6d 7d 8d 9d Td Jd Qd Kd Ad 2d 2c SJ BJ",
       "error card given twice: 3d"},
      {"bid 0 3", "error bid: not this seat's turn to bid, or not above the top bid"},
      {"newgame 0 0 " + szHand, ""},
      {"bid 1 3", "error bid: not this seat's turn to bid, or not above the top bid"},
      {"bid 0 4", "error bid: a seat 0..2 and a bid 0..3"},
      {"bid 0", "error bid: wrong number of words"},
      {"go 99999999", "error go: the time is whole milliseconds up to 3600000"},
      {"go", "bid *"},
      {"bid 0 1", ""},
      {"bid 1 1", "error bid: not this seat's turn to bid, or not above the top bid"},
      {"bid 1 2", ""},
      {"landlord 0 " + std::string(kBottom),
       "error landlord: not the top bidder, or bottom cards already seen"},
      {"bid 2 0", ""},
      {"go", "error go: it is not this robot's turn"},
      {"landlord 1 3d 4c 4h", "error landlord: not the top bidder, or bottom cards already seen"},
      {"landlord 1 " + std::string(kBottom), ""},
      {"pass 1", "error pass: not this seat's turn, or nothing to pass on"},
      {"play 2 5c", "error play: not this seat's turn, or not a play it can make"},
      {"play 1 3d", "error play: not this seat's turn, or not a play it can make"},  // ours
      {"play 1 5c 6c", "error play: not this seat's turn, or not a play it can make"},
      {"play 1 4c", ""},  // a bottom card the landlord holds
      {"play 2 4h", "error play: not this seat's turn, or not a play it can make"},
      {"play 2 3h", "error play: not this seat's turn, or not a play it can make"},  // too low
      {"play 2 5c", ""},
      {"play 0 4d", "error play: not this seat's turn, or not a play it can make"},
      {"play 0 6c", "error play: not this seat's turn, or not a play it can make"},  // not ours
      {"go 5", "*"},
      {"quit now", "error quit: wrong number of words"},
  };
  CRobotSession Session(robotproto::MakeViewRobot("random", {}, 7));
  for (const tagStep& Step : Steps) {
    const tagSnapshot Before = Snap(Session.GetView());
    std::string szOut;
    // True means the session goes on, and an error line gives true as well.
    EXPECT_TRUE(Session.HandleLine(Step.szLine, szOut)) << Step.szLine;
    // The empty check must come first, since back() on an empty string is undefined.
    if (!Step.szAnswer.empty() && Step.szAnswer.back() == '*') {
      const std::string szPrefix = Step.szAnswer.substr(0, Step.szAnswer.size() - 1);
      EXPECT_EQ(szOut.rfind(szPrefix, 0), 0u) << Step.szLine << " -> " << szOut;
      // A bare "*" leaves an empty prefix, which matches any text, so errors have to be ruled out
      // separately.
      EXPECT_EQ(szOut.rfind("error", 0), std::string::npos) << Step.szLine << " -> " << szOut;
    } else {
      EXPECT_EQ(szOut, Step.szAnswer) << Step.szLine;
    }
    // Looks at the actual answer, not the expected one, so an error nobody expected is checked for
    // side effects too.
    if (szOut.rfind("error", 0) == 0) {
      EXPECT_TRUE(Snap(Session.GetView()) == Before) << Step.szLine;
    }
  }
  // Kept out of the table because the loop expects true from each line, and a plain "quit" returns
  // false.
  std::string szOut;
  EXPECT_FALSE(Session.HandleLine("quit", szOut));
  EXPECT_EQ(szOut, "");
}

// The robot's answer is a play the seat can make, and the session takes it back as an event.
TEST(RobotProtocol, AnswersArePlaysTheSeatCanMake) {
  for (const char* szRobot : {"random", "expert"}) {
    tagExpertSettings Settings;
    Settings.nBudgetMs = 0;
    Settings.nSamples = 4;
    CRobotSession Session(robotproto::MakeViewRobot(szRobot, Settings, 3));
    std::string szOut;
    ASSERT_TRUE(Session.HandleLine(std::string("newgame 1 1 ") + kHand, szOut));
    // No bid is above 3, so the landlord line can follow without the other seats bidding.
    ASSERT_TRUE(Session.HandleLine("bid 1 3", szOut));
    ASSERT_TRUE(Session.HandleLine(std::string("landlord 1 ") + kBottom, szOut));
    // HandleLine returns true for errors too, so only the empty answer shows that the landlord
    // line was accepted.
    ASSERT_EQ(szOut, "");
    ASSERT_TRUE(Session.HandleLine("go", szOut));
    // The landlord leads, so a pass is no possible answer here.
    ASSERT_EQ(szOut.rfind("play ", 0), 0u) << szRobot << ": " << szOut;
    const BYTE cbBefore = Session.GetView().GetHandCount();
    std::string szEcho;
    // The answer names no seat but the event needs one: substr(5) drops "play ", so "play 3d" goes
    // back as "play 1 3d".
    ASSERT_TRUE(Session.HandleLine("play 1 " + szOut.substr(5), szEcho));
    EXPECT_EQ(szEcho, "") << szRobot;
    EXPECT_LT(Session.GetView().GetHandCount(), cbBefore) << szRobot;
  }
  EXPECT_EQ(robotproto::MakeViewRobot("nobody", {}, 1), nullptr);
}

}  // namespace
