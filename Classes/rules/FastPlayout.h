// CFastPlayout: the expert robot's play-outs on hands held as counts per rank, with a quick
// robot for every seat that judges a hand by the moves it needs to be played out: it leads
// the play that leaves the fewest moves (the lowest first), answers an opponent with the
// beating play that costs its hand least, leaves a partner's play standing, keeps bombs and
// the rocket whole, and bombs only when an opponent is close to going out or its own hand
// is nearly done. Suits never matter in a play-out, so a hand is 15 counts and a move a few
// bytes; hundreds of games fit in the expert's budget.
#pragma once

#include <cstdint>

#include "rules/CardLogic.h"

// Ranks 0..14: 3 4 5 6 7 8 9 10 J Q K A 2, small joker, big joker.
inline constexpr BYTE RANK_COUNT = 15;
inline constexpr BYTE RANK_ACE = 11;  // the highest rank a run may hold
inline constexpr BYTE RANK_TWO = 12;
inline constexpr BYTE RANK_SMALL_JOKER = 13;
inline constexpr BYTE RANK_BIG_JOKER = 14;

struct tagRankMove {
  BYTE cbType = CT_INVALID;  // CT_INVALID: a pass
  BYTE cbRank = 0;           // the lowest rank of the main part
  BYTE cbLength = 0;         // ranks in the main part (runs and planes)
  BYTE cbCount = 0;          // cards
  BYTE cbUsed[RANK_COUNT] = {};
};

struct tagRankWorld {
  BYTE cbHand[GAME_PLAYER][RANK_COUNT];
  BYTE cbCount[GAME_PLAYER];
  BYTE cbPlayTimes[GAME_PLAYER];
  WORD wLandlord;
  WORD wCurrent;
  WORD wStandingUser;  // INVALID_CHAIR: the current seat leads
  tagRankMove Standing;
  BYTE cbBombs;
};

class CFastPlayout {
 public:
  static BYTE RankOf(BYTE cbCard);
  // A play of real cards as a rank move (its type by the table's rules).
  static tagRankMove MoveOf(const BYTE cbCards[], BYTE cbCount);
  static void AddCards(BYTE cbHand[RANK_COUNT], const BYTE cbCards[], BYTE cbCount);

  // Applies a move of the current seat (a pass when its type is CT_INVALID); returns the
  // seat that emptied its hand, or INVALID_CHAIR.
  static WORD Apply(tagRankWorld& World, const tagRankMove& Move);
  // The quick robot's move for the current seat.
  static void Choose(const tagRankWorld& World, tagRankMove& Move);
  // The endgame searched exactly with every hand open (the plays of EachMove's kinds, every
  // bomb and the rocket, and a pass): 1 when the landlord's side wins with the best play of
  // both sides, 0 when the farmers' side does, -1 when the search would visit more than
  // nMaxNodes positions.
  static int SolveLandlordWins(const tagRankWorld& World, unsigned nMaxNodes);
  // Plays to the end; the score of seat wMe in units of the bid (0 when it runs too long).
  static double PlayOut(tagRankWorld& World, WORD wMe);
  static double Score(const tagRankWorld& World, WORD wWinner, WORD wMe);
};
