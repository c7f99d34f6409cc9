// CGameLogic: the game client's rule object. The shared card model plus the client-only
// analyses (block rows, face distribution) and the play hints: the hint walk that steps
// through the answers to a turn one press at a time, the per-type searches behind the
// type buttons and the plane test.
#pragma once

#include "common/CArrayTemplate.h"
#include "rules/CardLogic.h"

// Blocks by size: row k holds the blocks of k+1 equal values, block j at j*(k+1).
struct tagAnalyseCardResult {
  BYTE cbBlockCount[4];
  BYTE cbBlockCardData[4][MAX_COUNT];
};

// Cards per face: row face-1 (rows 13 and 14 are the small and the big joker), columns
// 0..4 per colour index (jokers in 4), column 5 the total of the face.
struct tagDistributing {
  BYTE cbCardCount;
  BYTE cbDistributing[15][6];
};

// Results of the per-type searches.
struct tagSearchCardResult {
  BYTE cbSearchCount;
  BYTE cbCardCount[MAX_COUNT];
  BYTE cbResultCard[MAX_COUNT][MAX_COUNT];
};

class CGameLogic : public CCardLogic<CClientRules> {
 public:
  CGameLogic();
  virtual ~CGameLogic();

  // ---- Analysis (the client's forms) ---------------------------------------------------

  // Block analysis of a list sorted by value (the client has no use for a success flag).
  static void AnalysebCardData(const BYTE cbCardData[], BYTE cbCardCount,
                               tagAnalyseResult& AnalyseResult);
  // The same blocks by row; zeroed result for counts above MAX_COUNT.
  static void AnalysebCardData(const BYTE cbCardData[], BYTE cbCardCount,
                               tagAnalyseCardResult& AnalyseCardResult);
  // Counts per face and colour; bytes that are no card are not counted.
  static void AnalysebDistributing(const BYTE cbCardData[], BYTE cbCardCount,
                                   tagDistributing& Distributing);
  // The card of a value index (face - 1) and a colour index.
  static constexpr BYTE MakeCardData(BYTE cbValueIndex, BYTE cbColorIndex) {
    return static_cast<BYTE>((cbColorIndex << 4) | (cbValueIndex + 1));
  }

  // ---- Hint walk -----------------------------------------------------------------------

  // Clears the walk; call whenever the trick changes hands.
  void CheckReSet();

  // The next hint for the hand against the turn (turn count 0: the player leads). False
  // when nothing beats the turn, or a count is above MAX_COUNT (result untouched).
  bool SearchOutCard(const BYTE cbHandCardData[], BYTE cbHandCardCount, const BYTE cbTurnCardData[],
                     BYTE cbTurnCardCount, tagOutCardResult& OutCardResult);

  // Block search: sorts the hand, takes the last cbWantCount cards of the lowest block of
  // cbBlockCount cards whose value lies in (cbLower, cbUpper] (or equals cbLower when
  // bExact), skipping excluded values; removes them from the hand and lowers the count.
  // Returns the number taken; 0 (and one more search step) when none fits.
  BYTE CheckRuleCardData(BYTE cbHandCardData[], BYTE& cbHandCardCount, BYTE cbBlockCount,
                         BYTE cbWantCount, BYTE cbLower, BYTE cbUpper, BYTE cbOutCard[],
                         bool bRemember, bool bExact);

  // Offers the rocket (small joker, big joker) unless it was offered already.
  bool Check2W(const BYTE cbHandCardData[], BYTE cbHandCardCount, tagOutCardResult& OutCardResult);

  // Takes cbLineCount consecutive triples (three cards of a four if need be) whose top lies
  // in (cbLower, cbUpper] from the hand, lowest first; returns the number of cards taken.
  BYTE Check3Line(BYTE cbHandCardData[], BYTE& cbHandCardCount, BYTE cbLineCount, BYTE cbLower,
                  BYTE cbUpper, BYTE cbOutCard[]);

  // ---- Per-type searches ---------------------------------------------------------------

  // Groups of cbSameCount equal cards above the refer card (0: any), exact-size blocks
  // first, then groups split from larger blocks, each ascending. With a null result:
  // 1 as soon as one exists.
  BYTE SearchSameCard(const BYTE cbHandCardData[], BYTE cbHandCardCount, BYTE cbReferCard,
                      BYTE cbSameCount, tagSearchCardResult* pSearchCardResult) const;

  // Triples (cbSameCount 3) with one attachment or fours (4) with two, attachments of
  // cbTakeCardCount (1 or 2) cards each.
  BYTE SearchTakeCardType(const BYTE cbHandCardData[], BYTE cbHandCardCount, BYTE cbReferCard,
                          BYTE cbSameCount, BYTE cbTakeCardCount,
                          tagSearchCardResult* pSearchCardResult) const;

  // Runs of cbBlockCount (1..3) cards per face; cbLineCount 0: every maximal run of at
  // least the minimum length, else every window of that length.
  BYTE SearchLineCardType(const BYTE cbHandCardData[], BYTE cbHandCardCount, BYTE cbReferCard,
                          BYTE cbBlockCount, BYTE cbLineCount,
                          tagSearchCardResult* pSearchCardResult) const;

  // Planes built on every triple run: all planes with pairs, then all with singles.
  BYTE SearchThreeTwoLine(const BYTE cbHandCardData[], BYTE cbHandCardCount,
                          tagSearchCardResult* pSearchCardResult) const;

  // True for two consecutive triples with two singles (8 cards) or two pairs (10).
  bool IsPlan(const BYTE cbCardData[], BYTE cbCardCount) const;

  // ---- Hint state ----------------------------------------------------------------------
  BYTE m_cbSearchValue;                  // value of the last hint; the next must be above
  BYTE m_cbSearchStep;                   // stage of the walk; raised by failed block searches
  BYTE m_bSearchFound;                   // a hint was offered in this walk
  CArrayTemplate<BYTE> m_SearchExclude;  // values attachment searches must not use

 private:
  // One stage of the walk; true when it offered a hint.
  bool SearchStage(BYTE cbStage, BYTE cbTurnType, BYTE cbTurnValue, const BYTE cbHand[],
                   BYTE cbHandCount, const BYTE cbTurn[], BYTE cbTurnCount,
                   tagOutCardResult& OutCardResult);
  // Offers one block search as a hint.
  bool OfferBlock(const BYTE cbHand[], BYTE cbHandCount, BYTE cbBlockCount, BYTE cbWantCount,
                  BYTE cbLower, BYTE cbUpper, tagOutCardResult& OutCardResult);
  // Offers the lowest run of cbLength values, cbBlockCount cards each, with top above
  // cbLower.
  bool OfferRun(const BYTE cbHand[], BYTE cbHandCount, BYTE cbBlockCount, BYTE cbLength,
                BYTE cbLower, tagOutCardResult& OutCardResult);
  // Offers a core (triples via Check3Line, or a four) with attachments: the core's values
  // are excluded, each attachment is the lowest block of cbTakeCount cards or split from a
  // larger one. Stands only when the whole play is a legal answer to the turn.
  bool OfferWithTakes(const BYTE cbHand[], BYTE cbHandCount, BYTE cbCoreTriples, BYTE cbTakeCount,
                      BYTE cbTakes, BYTE cbLower, const BYTE cbTurn[], BYTE cbTurnCount,
                      tagOutCardResult& OutCardResult);
};
