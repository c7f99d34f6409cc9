// Robot self-play: three robot seats play complete games at the in-process table on a
// virtual clock (CVirtualTableClock), so the robots' pauses pass in virtual time and nothing
// waits. No engine is involved.
//
// The driver sends chair 0's game starts and seeds the table's generator before each
// game from the run seed and the game's number, so the same seed gives the same games. Every
// robot decision is timed and hashed into a signature: a change that keeps the robots'
// behaviour keeps the signature.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rules/CardLogic.h"

// One finished (or stalled) game.
struct tagSelfPlayGame {
  bool bEnded;     // the game ended with an emptied hand within the time limit
  WORD wLandlord;  // INVALID_CHAIR when none
  BYTE cbTopBid;
  WORD wMultiple;  // as settled
  BYTE cbSpring;   // SPRING_NONE, SPRING_LANDLORD, SPRING_ANTI
  bool bLandlordWins;
  std::int32_t lScore[GAME_PLAYER];
  unsigned nRedeals;  // deals after everybody passed
  unsigned nPlays;    // accepted plays (passes not counted)
  double dVirtualSeconds;
};

struct tagSelfPlayReport {
  unsigned nGames = 0;
  unsigned nEnded = 0;  // games that ended normally
  unsigned nRedeals = 0;
  unsigned nLandlordGames[GAME_PLAYER] = {};
  unsigned nLandlordWins[GAME_PLAYER] = {};
  unsigned nSprings = 0;
  unsigned nAntiSprings = 0;
  unsigned nScoreSumErrors = 0;  // games whose scores do not sum to 0
  double dAverageMultiple = 0;
  double dAverageBid = 0;
  double dPlaysPerGame = 0;
  unsigned nRefused = 0;           // requests the table refused
  unsigned nDiscardedResults = 0;  // robot search results that could not be played
  std::uint64_t nDecisions = 0;
  std::uint64_t nDecisionMedianNs = 0;
  std::uint64_t nDecisionP99Ns = 0;
  std::uint64_t nDecisionWorstNs = 0;
  std::uint64_t nSignature = 0;  // hash of every decision, in order
  double dWallSeconds = 0;
  double dGamesPerSecond = 0;
};

struct tagSelfPlayOptions {
  unsigned nGames = 100;
  long nSeed = 1;
  double dMaxGameSeconds = 3600;  // virtual seconds before a game counts as stalled
};

// The games and their seed that `ddz-selfplay --signature` hashes.
inline constexpr unsigned SELFPLAY_SIGNATURE_GAMES = 100;
inline constexpr long SELFPLAY_SIGNATURE_SEED = 1;

// Plays the games on a virtual clock of its own, advanced in steps of 0.25 s.
// pGames, when given, receives one record per game. True when every game ended normally,
// no request was refused and every score summed to zero.
bool RunSelfPlay(const tagSelfPlayOptions& Options, tagSelfPlayReport& Report,
                 std::vector<tagSelfPlayGame>* pGames = nullptr);

// The generator seed of game nGame of a run seeded with nSeed.
long SelfPlayGameSeed(long nSeed, unsigned nGame);

// The report as text lines and as one JSON object.
std::string FormatSelfPlayText(const tagSelfPlayReport& Report);
std::string FormatSelfPlayJson(const tagSelfPlayReport& Report);
