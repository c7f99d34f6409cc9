// The match referee: two agents play the same deals at the in-process table, each deal twice
// with the roles mirrored, and the referee reports how strong each is.
//
// A deal is uniformly random. The bidding runs once per deal, with the table robots' bidding
// for every seat (a deal that everybody passes is dealt again); then agent A is the landlord
// against two B farmers, and B the landlord against two A farmers, from the same hands,
// bottom cards and bids. The table checks every play: a play it refuses loses the game for
// the side that made it, and is counted.
//
// With the agents bidding (--bidding agents) each deal is played twice with the seats
// swapped instead: A at one chair and B at the other two, then B at that chair and A at the
// other two, every seat bidding by its own agent; A's role in a game is what the bidding
// made it. A deal that everybody passes is followed by the next deal of the same sequence in
// both halves, so both halves start from the same cards.
//
// Agents: "rules" (the table robots, which read every hand), "random" (a uniformly random
// legal play), "expert" (decides from its seat's view alone), "quick" (the fast robot the
// expert bids with, alone, on its own hand and the cards left per seat), "pipe:COMMAND" (a program
// speaking the robot protocol; COMMAND is split into words and run without a shell).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "proto/CMD_Game.h"
#include "rules/CardLogic.h"
#include "rules/ExpertRobot.h"

// One seat's player in a match. The referee hands it every message the table sends to its
// chair (the deal record carries every row; an agent that plays fair reads its own row only)
// and asks it for a bid or a play at its turn.
class IMatchAgent {
 public:
  virtual ~IMatchAgent() = default;
  // The start of a game at this chair; nSeed seeds the agent's choices in it.
  virtual void NewGame(WORD wChair, std::uint64_t nSeed) = 0;
  virtual void OnMessage(WORD wSubCmdID, const void* pData, WORD wDataSize) = 0;
  // The play at the agent's turn: false when it has none to give (it counts as an illegal
  // play); a count of 0 is a pass.
  virtual bool Play(tagOutCardResult& Result) = 0;
  // The bid at the agent's turn in the bidding: 1..3 or BID_PASS; false when it has none to
  // give (it counts as an illegal bid).
  virtual bool Bid(BYTE& cbBid) = 0;
  // What went wrong with the last failed Play, if anything is known.
  virtual std::string LastError() const { return {}; }
  // Time the last Play took to decide when the agent decided earlier (the table robots
  // decide as their turn's message arrives); 0: the time of the Play call counts.
  virtual std::uint64_t OwnDecisionNs() const { return 0; }
};

struct tagMatchOptions {
  std::string szAgentA = "rules";
  std::string szAgentB = "rules";
  unsigned nDeals = 100;
  long nSeed = 1;
  unsigned nThreads = 1;
  unsigned nExpertBudgetMs = 200;  // the expert's time per decision (and a pipe's go)
  unsigned nExpertSamples = 0;     // deals the expert samples per decision; 0: the budget rules
  bool bAgentsBid = false;         // every seat bids by its own agent (seats swapped per half)
  // The expert's bidding: sampled play-outs, or the table robots' rule on its own 17 cards.
  bool bExpertSampledBid = tagExpertSettings{}.bSampledBid;
  bool bExpertRulesPlayouts = tagExpertSettings{}.bRulesPlayouts;
  double dExpertDropSigmas = tagExpertSettings{}.dDropSigmas;
};

// One game of the match.
struct tagMatchGame {
  unsigned nDeal = 0;
  bool bALandlord = false;  // A is the landlord (the A seat that bid highest, agents bidding)
  bool bAAlone = false;     // agents bidding: A at one chair, B at the other two
  unsigned nRedeals = 0;    // agents bidding: deals passed by everybody before this one
  WORD wLandlord = INVALID_CHAIR;
  BYTE cbTopBid = 0;
  BYTE cbHands[GAME_PLAYER][NORMAL_COUNT] = {};  // as dealt
  BYTE cbBottom[BACK_COUNT] = {};
  bool bEnded = false;  // the game came to an end (an emptied hand or an illegal play)
  bool bAWins = false;
  bool bIllegal = false;  // a side lost by an illegal play
  bool bIllegalByA = false;
  bool bIllegalBid = false;  // the illegal move was a bid (its chair counts as the landlord)
  std::int32_t lScoreA = 0;  // A's seats' total score; B's is the opposite
  unsigned nPlays = 0;
};

// Decision times of one side.
struct tagMatchTiming {
  std::uint64_t nDecisions = 0;
  double dSeconds = 0;  // time spent deciding
  std::uint64_t nMedianNs = 0;
  std::uint64_t nP99Ns = 0;
  std::uint64_t nWorstNs = 0;
};

// A rate with its 95 % interval, and a mean with its 95 % interval.
struct tagRateFigure {
  unsigned nGames = 0;
  unsigned nWins = 0;
  double dRate = 0, dLow = 0, dHigh = 0;  // Wilson score interval
  double dScoreDiff = 0, dScoreLow = 0, dScoreHigh = 0;
};

struct tagMatchReport {
  tagMatchOptions Options;
  unsigned nGames = 0;
  unsigned nRedeals = 0;   // deals everybody passed
  unsigned nUnended = 0;   // games stopped at the move limit (counted as lost by nobody)
  unsigned nIllegalA = 0;  // illegal plays of each side
  unsigned nIllegalB = 0;
  tagRateFigure Overall, Landlord, Farmer;  // of A: in all, as the landlord, as a farmer
  tagMatchTiming TimingA, TimingB;
  double dWallSeconds = 0;
  std::vector<tagMatchGame> Games;  // in deal order, A's landlord half first
};

// A new agent by name; null (and the reason) for an unknown one or a program that cannot be
// started.
std::unique_ptr<IMatchAgent> MakeMatchAgent(const std::string& szName,
                                            const tagMatchOptions& Options, std::string& szError);

// Plays the match. False (with the reason) when an agent cannot be made.
bool RunMatch(const tagMatchOptions& Options, tagMatchReport& Report, std::string& szError);

std::string FormatMatchText(const tagMatchReport& Report);
std::string FormatMatchJson(const tagMatchReport& Report);
