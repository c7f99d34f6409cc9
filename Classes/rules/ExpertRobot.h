// CExpertRobot: a robot that decides only from what its seat can know (a CSeatView: its own
// hand, the bottom cards once shown, every bid and play so far), never from the other hands.
//
// For a play it samples deals of the unseen cards that fit the game so far (each other seat
// gets as many cards as it has left, the landlord keeps the bottom cards it has not played),
// plays each candidate out in every sampled deal (by the table robots, each told the sampled
// hands, or by CFastPlayout's quick robots on rank counts; an endgame of few cards is
// searched exactly with the sampled hands open), and takes the candidate with the best
// average value for its side:
// a won game counts 1 and a lost one -1, plus a twentieth of the score.
// The candidates: the plays that leave the best hands behind, the strongest answer of each
// type, bombs, a pass when one is allowed, and the table robots' own choice in the first
// sampled deal. A candidate that falls far behind the best is sampled no further. It samples
// until its time budget per decision is spent or one candidate is left, or a fixed number of
// deals when one is set (then the decision depends on the view and the seed alone).
//
// It bids from its own 17 cards alone (the bottom cards are unknown while bidding): either
// by sampled play-outs of the landlord's game or by the table robots' rule on those cards.
#pragma once

#include <cstdint>

#include "rules/CardLogic.h"
#include "rules/SeatView.h"

struct tagExpertSettings {
  static constexpr unsigned kDefaultBudgetMs = 200;
  unsigned nBudgetMs = kDefaultBudgetMs;  // time per decision; 0: no limit
  unsigned nSamples = 0;                  // deals per decision; 0: as many as the budget allows
  unsigned nMaxCandidates = 10;           // candidates kept after ranking by what they leave
  // A sampled deal with this many cards left or fewer is searched exactly (within
  // nEndgameNodes positions; the robots play it out when the search grows larger).
  unsigned nEndgameCards = 20;
  unsigned nEndgameNodes = 20000;
  // Play-outs by the table robots (each told every hand of the sampled deal) or by the quick
  // robots. The table robots are about twenty times slower, so far fewer deals fit the budget,
  // but they play much better: measured in ddz-match against the table robots, 0.61 of the
  // games won against 0.52 with the quick robots at 200 ms.
  bool bRulesPlayouts = true;
  // A candidate this many standard errors behind the best is sampled no further, and the
  // decision ends once one candidate is left (0: every candidate to the end of the budget).
  // Measured in ddz-match: as strong, and the median decision 28 ms instead of 197.
  double dDropSigmas = 2.5;
  // Bidding: the landlord's game sampled from its own 17 cards (the bottom cards and the
  // other hands dealt at random from the unseen cards) and played out nBidSamples times; it
  // bids 3 when the mean value beats dBidMargin, else passes (measured in ddz-match with the
  // agents bidding: 3 to 5 points of win rate over the table robots' rule on the same 17
  // cards). False: that rule.
  bool bSampledBid = true;
  unsigned nBidSamples = 400;
  double dBidMargin = 0.0;
};

// What the last decision did.
struct tagExpertStats {
  unsigned nCandidates = 0;
  unsigned nSamples = 0;
  std::uint64_t nPlayouts = 0;
  std::uint64_t nSolved = 0;  // play-outs decided by the exact endgame search
};

class CExpertRobot {
 public:
  // Deals sampled when neither a budget nor a count is set.
  static constexpr unsigned kUnlimitedSamples = 64;

  explicit CExpertRobot(const tagExpertSettings& Settings = {}) : m_Settings(Settings) {}

  void SetSettings(const tagExpertSettings& Settings) { m_Settings = Settings; }
  const tagExpertSettings& GetSettings() const { return m_Settings; }

  // The bid while the view is bidding: 1..3, or CSeatView::kBidPass.
  BYTE Bid(const CSeatView& View) const;
  // The play for the view's seat at its turn; a count of 0 is a pass (only while a play
  // stands). nSeed seeds the sampling and the play-outs. Always a legal play for the view.
  void Play(const CSeatView& View, std::uint64_t nSeed, tagOutCardResult& Result);

  const tagExpertStats& GetLastStats() const { return m_Stats; }

  // The mean value (a won game 1, a lost one -1, plus a twentieth of the score) of the
  // view's seat as the landlord over nSamples deals sampled from its own cards while bidding.
  static double LandlordValue(const CSeatView& View, unsigned nSamples);

 private:
  tagExpertSettings m_Settings;
  tagExpertStats m_Stats;
};
