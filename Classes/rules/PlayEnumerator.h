// CPlayEnumerator: the play enumeration of the robots on the table's card model. It lists
// a hand's candidate plays (every lead, or every answer to a turn) into a candidate array
// the caller owns, scores what a play leaves behind, and holds the extractors and the
// combinatorial helpers these are built from.
//
// Everything here is a pure function of its arguments. The only state is a fixed table, one
// a thread (4096 slots, 224 KB, made at the first score), of leftover scores already
// worked out; it changes no result. The play-out search, the role strategies and the deal
// shaping build on it, and CGameLogicS offers it under its own name.
#pragma once

#include "rules/CardLogic.h"

// Candidate arrays: one entry per card type (CT_INVALID .. CT_ROCKET), each holding up to
// MAX_TYPE_COUNT candidates. Further candidates are dropped; the first ones keep their order.
inline constexpr BYTE TYPE_ENTRY_COUNT = 13;
inline constexpr BYTE MAX_TYPE_COUNT = 254;
// Rows of a Combination result (at most 5 elements chosen per row).
inline constexpr BYTE MAX_COMBINATION_ROWS = 254;
inline constexpr BYTE MAX_COMBINATION_SIZE = 5;
// Rows of a Permutation result: the 24 orders of four elements.
inline constexpr BYTE PERMUTATION_ROWS = 24;

// Leftover scores (AnalyseSinleCardCount): lower is better; these mark plays to avoid.
inline constexpr BYTE SCORE_WORST = 25;     // empty hand, or a play that breaks a bomb
inline constexpr BYTE SCORE_HOPELESS = 20;  // from here on a candidate is not worth keeping

// All candidate plays of one card type.
struct tagOutCardTypeResult {
  BYTE cbCardType;                             // type of this entry, 0 while empty
  BYTE cbCardTypeCount;                        // candidates stored
  BYTE cbEachHandCardCount[MAX_TYPE_COUNT];    // card count of each candidate
  BYTE cbCardData[MAX_TYPE_COUNT][MAX_COUNT];  // the candidates' cards
};

class CPlayEnumerator : public CCardLogic<CTableRules> {
 public:
  // ---- Extractors ----------------------------------------------------------------------
  // Extractors copy and sort their input (up to FULL_COUNT cards); the out list must hold
  // cbCardCount bytes, and the out count is in bytes.

  static void GetAllSingleCard(const BYTE cbCardData[], BYTE cbCardCount, BYTE cbSingleCard[],
                               BYTE& cbSingleCardCount);  // values held exactly once
  static void GetAllDoubleCard(const BYTE cbCardData[], BYTE cbCardCount, BYTE cbDoubleCard[],
                               BYTE& cbDoubleCardCount);  // first two of values held twice+
  static void GetAllThreeCard(const BYTE cbCardData[], BYTE cbCardCount, BYTE cbThreeCard[],
                              BYTE& cbThreeCardCount);  // first three of values held 3+ times
  static void GetAllBomCard(const BYTE cbCardData[], BYTE cbCardCount, BYTE cbBomCardData[],
                            BYTE& cbBomCardCount);  // the rocket first, then every four

  // ---- Combinatorial helpers -----------------------------------------------------------

  // Every choice of cbAllCount elements of cbSrcCard (cbSrcLen left), in lexicographic
  // order of positions, appended as rows to cbCombineCardData. Rows beyond
  // MAX_COMBINATION_ROWS are dropped; cbAllCount is at most MAX_COMBINATION_SIZE.
  static void Combination(BYTE cbCombineCardData[], BYTE cbResComLen,
                          BYTE cbResultCardData[][MAX_COMBINATION_SIZE], BYTE& cbResCardLen,
                          const BYTE cbSrcCard[], BYTE cbCombineLen1, BYTE cbSrcLen,
                          BYTE cbAllCount);
  // Every order of cbCardData[depth..last-1] by recursive swaps, appended as rows (at most
  // PERMUTATION_ROWS; the list is at most 4 long).
  static void Permutation(BYTE cbCardData[], BYTE cbDepth, BYTE cbLast, BYTE cbResultCardData[][4],
                          BYTE& cbResLen);

  // ---- Candidates and scores -----------------------------------------------------------

  // Lead form: every lead candidate of a hand (types 1 to 8 and 11), in the fixed order.
  static void AnalyseOutCardType(const BYTE cbHandCardData[], BYTE cbHandCardCount,
                                 tagOutCardTypeResult CardTypeResult[TYPE_ENTRY_COUNT]);
  // Follow form: every candidate that beats the turn (bombs and the rocket in entry 11).
  static void AnalyseOutCardType(const BYTE cbHandCardData[], BYTE cbHandCardCount,
                                 const BYTE cbTurnCardData[], BYTE cbTurnCardCount,
                                 tagOutCardTypeResult CardTypeResult[TYPE_ENTRY_COUNT]);
  // Leftover score of a hand after a play (lower is better, SCORE_WORST at worst); the
  // leftover singles go to cbSingleCard when it is not null (room for 20 bytes).
  static BYTE AnalyseSinleCardCount(const BYTE cbHandCardData[], BYTE cbHandCardCount,
                                    const BYTE cbWantOutCardData[], BYTE cbWantOutCardCount,
                                    BYTE cbSingleCard[] = nullptr);
  // Against a single: the lowest four with the two smallest singles, when the hand is only
  // fours, pairs and singles and its singles are low enough.
  static bool AnalyseFourCardType(const BYTE cbHandCardData[], BYTE cbHandCardCount,
                                  const BYTE cbEnemyCardData[], BYTE cbEnemyCardCount,
                                  tagOutCardResult& CardTypeResult);

 protected:
  // Only a base: the parts that build on the enumeration, and CGameLogicS.
  CPlayEnumerator() = default;
  ~CPlayEnumerator() = default;
};
