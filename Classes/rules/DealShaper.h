// CDealShaper: the table's shaped deal and the robot's bid. It shapes favourable deals (a
// random pick of the good-card table; a deal where every chair gets a run and pairs, then
// pair and triple cards by chance), rates a hand's strength, and turns a robot's bid cards
// into its bid.
//
// All randomness comes from the generator it is given (SetRandom; an own one until then),
// so one seed of that generator replays the deal. The bid and the strength tests are pure
// functions of the cards.
#pragma once

#include "common/Random48.h"
#include "rules/PlayEnumerator.h"

inline constexpr BYTE GOOD_CARD_COUNT = 38;

class CDealShaper : private CPlayEnumerator {
 public:
  // Aces and 2s colour by colour, both jokers, 7-8-9 of every colour, 10-J-Q-K of every
  // colour; no 3, 4, 5 or 6.
  static constexpr BYTE m_cbGoodcardData[GOOD_CARD_COUNT] = {
      0x01, 0x02, 0x11, 0x12, 0x21, 0x22, 0x31, 0x32, 0x4E, 0x4F, 0x07, 0x08, 0x09,
      0x17, 0x18, 0x19, 0x27, 0x28, 0x29, 0x37, 0x38, 0x39, 0x0A, 0x0B, 0x0C, 0x0D,
      0x1A, 0x1B, 0x1C, 0x1D, 0x2A, 0x2B, 0x2C, 0x2D, 0x3A, 0x3B, 0x3C, 0x3D,
  };

  CDealShaper();
  // Not copyable: a copy would draw from the original's own generator.
  CDealShaper(const CDealShaper&) = delete;
  CDealShaper& operator=(const CDealShaper&) = delete;

  // ---- Randomness ----------------------------------------------------------------------

  // Draws from Random from now on (not owned; it outlives this object).
  void SetRandom(CRandom48& Random) { m_pRandom = &Random; }
  CRandom48& GetRandom() { return *m_pRandom; }

  // ---- Bidding -------------------------------------------------------------------------

  // The robot's bid on the 17 highest of its 20 bid cards (sorted by value): 3, or 255 for
  // a pass.
  static BYTE LandScore(const BYTE cbBidCardData[MAX_COUNT], BYTE cbCurrentLandScore);
  // The bid a wish (1..3) turns into against the current highest bid (255: none yet).
  static BYTE GetLandScoreResult(BYTE cbWish, BYTE cbCurrentLandScore);

  // ---- Deal shaping --------------------------------------------------------------------

  // 17 distinct good cards, drawn from a random permutation of the good-card table.
  void GetGoodCardData(BYTE cbGoodCardData[NORMAL_COUNT]);
  // RemoveCard on a deck of up to 54 cards; true when all were removed.
  static bool RemoveGoodCardData(const BYTE cbGoodcardData[], BYTE cbGoodCardCount,
                                 BYTE cbCardData[], BYTE cbCardCount);
  // A shaped deal: every chair gets a run of five and three pairs, then the chances of
  // m_cbDealChance add pair and triple cards; 17 cards per chair, 3 bottom cards.
  void RandCardByNum(BYTE cbCardData[GAME_PLAYER][MAX_COUNT], BYTE cbBackCard[BACK_COUNT]);
  // First stage: shuffled deck, a run of five and three pairs per chair (11 cards each).
  void MakeBaseCard(BYTE cbCardData[FULL_COUNT], BYTE cbUserCard[GAME_PLAYER][MAX_COUNT],
                    BYTE& cbCardCount);
  // Second stage: chance-driven pair and triple cards, then random cards up to 17 each.
  void SetOffCard(BYTE cbCardData[FULL_COUNT], BYTE cbUserCard[GAME_PLAYER][MAX_COUNT],
                  BYTE& cbCardCount);
  // True with m_cbDealChance[cbIndex] percent; false for an index above 1.
  bool GetRandByNum(BYTE cbIndex);
  // A random card byte of the deck table.
  BYTE GetRandomCard();
  // (min * 10000 + (a * b mod range)) / 10000 with two draws a, b; the product wraps in
  // 32 bits, so the result may fall below min.
  int AverageRandom(int nMin, int nMax);
  // Strength of a sorted 17-card hand: strong (score above 120) / weak (below 46).
  static bool IsRealUserCard(const BYTE cbCardData[], BYTE cbCardCount);
  static bool IsAndroidCard(const BYTE cbCardData[], BYTE cbCardCount);

  BYTE m_cbDealChance[2];  // percent: [0] pair step, [1] triple step

 private:
  CRandom48 m_OwnRandom;  // drawn from until SetRandom
  CRandom48* m_pRandom = &m_OwnRandom;
};
