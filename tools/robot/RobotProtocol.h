// The robot protocol: a line protocol on a robot program's standard input and output, so
// that another program (the match referee, an analysis tool) can use our robots.
//
//   newgame SEAT FIRST CARD*17    a new game: this robot's seat (0..2), the first bidder, its
//                                 17 cards
//   bid SEAT N                    a seat's bid: 1..3, or 0 for a pass
//   landlord SEAT CARD CARD CARD  the bidding is over: the landlord and the bottom cards
//   play SEAT CARD...             a seat's play
//   pass SEAT                     a seat's pass
//   go [MS]                       the robot's bid or play, decided within MS milliseconds;
//                                 answers "bid N", "play CARD..." or "pass"
//   isready                       answers "readyok"
//   quit                          ends the session
//
// Cards are written face then suit: faces 3 4 5 6 7 8 9 T J Q K A 2, suits d c h s; the
// jokers are SJ and BJ ("3d Tc As 2h BJ"). Words are separated by spaces or tabs. A line
// that cannot be read, or an event that cannot happen in the game as seen so far, gets one
// line "error TEXT" and changes nothing; other events get no answer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "rules/CardLogic.h"
#include "rules/ExpertRobot.h"
#include "rules/SeatView.h"

namespace robotproto {

// ---- Cards -----------------------------------------------------------------------------

bool ParseCard(const std::string& szWord, BYTE& cbCard);
std::string CardText(BYTE cbCard);
std::string CardsText(const BYTE cbCards[], BYTE cbCount);  // space-separated

// ---- Commands --------------------------------------------------------------------------

struct tagCommand {
  enum Kind : BYTE { kEmpty, kNewGame, kBid, kLandlord, kPlay, kPass, kGo, kIsReady, kQuit };
  Kind eKind = kEmpty;
  WORD wSeat = INVALID_CHAIR;
  WORD wFirst = INVALID_CHAIR;
  BYTE cbBid = 0;
  BYTE cbCount = 0;
  BYTE cbCards[MAX_COUNT] = {};
  bool bHasTime = false;
  unsigned nTimeMs = 0;
};

// Reads one line (without its end of line). An empty or blank line is kEmpty.
bool ParseCommand(const std::string& szLine, tagCommand& Command, std::string& szError);
// Applies an event (newgame, bid, landlord, play, pass) to the view; false with the reason
// (and nothing changed) when the game as seen so far refuses it.
bool ApplyEvent(CSeatView& View, const tagCommand& Command, std::string& szError);

// Lines for a program that drives a robot.
std::string NewGameLine(WORD wSeat, WORD wFirst, const BYTE cbCards[], BYTE cbCount);
std::string BidLine(WORD wSeat, BYTE cbBid);  // 0: a pass
std::string LandlordLine(WORD wSeat, const BYTE cbBottom[BACK_COUNT]);
std::string PlayLine(WORD wSeat, const BYTE cbCards[], BYTE cbCount);
std::string PassLine(WORD wSeat);
std::string GoLine(unsigned nTimeMs);

// ---- Answers ---------------------------------------------------------------------------

struct tagAnswer {
  enum Kind : BYTE { kBid, kPlay, kPass };
  Kind eKind = kPass;
  BYTE cbBid = 0;
  BYTE cbCount = 0;
  BYTE cbCards[MAX_COUNT] = {};
};

bool ParseAnswer(const std::string& szLine, tagAnswer& Answer, std::string& szError);
std::string AnswerLine(const tagAnswer& Answer);

// ---- Robots ----------------------------------------------------------------------------

// A uniformly random legal play for the view's seat (a pass counts as one when a play
// stands); a count of 0 is a pass.
void RandomPlay(const CSeatView& View, CRandom48& Random, tagOutCardResult& Result);

// A robot that decides from its seat's view alone.
class IViewRobot {
 public:
  virtual ~IViewRobot() = default;
  virtual BYTE Bid(const CSeatView& View) = 0;
  // nTimeMs: the time limit of this decision (0: the robot's own budget).
  virtual void Play(const CSeatView& View, unsigned nTimeMs, tagOutCardResult& Result) = 0;
};

// "expert", "quick" (the fast robot the expert bids with, alone) or "random"; null for another
// name. nSeed seeds every decision.
std::unique_ptr<IViewRobot> MakeViewRobot(const std::string& szName,
                                          const tagExpertSettings& Settings, std::uint64_t nSeed);

// One protocol session: each line in gives at most one line out.
class CRobotSession {
 public:
  explicit CRobotSession(std::unique_ptr<IViewRobot> pRobot) : m_pRobot(std::move(pRobot)) {}

  // Handles one line; szOut is the answer ("" for none). False after quit.
  bool HandleLine(const std::string& szLine, std::string& szOut);
  const CSeatView& GetView() const { return m_View; }

 private:
  std::unique_ptr<IViewRobot> m_pRobot;
  CSeatView m_View;
};

}  // namespace robotproto
