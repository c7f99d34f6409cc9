// CRoleStrategy: what the robot's role strategies share. The landlord's strategy
// (CBankerStrategy) and the farmers' (CFarmerStrategy) are built from these steps: the
// play-out search over a candidate array, the lead shortcuts, the general lead passes with
// their top-four lists, and the follow forms' answer choice and bomb decisions.
//
// A strategy reads the knowledge it is given and runs the play-out search it is given
// (both outlive it); it never changes the knowledge. The steps keep their candidate arrays
// on the stack: no heap use beyond the search's pool, no virtual calls.
#pragma once

#include "rules/DealKnowledge.h"
#include "rules/PlayEnumerator.h"
#include "rules/PlayOutSearch.h"

class CRoleStrategy : protected CPlayEnumerator {
 protected:
  CRoleStrategy(const CDealKnowledge& Knowledge, CPlayOutSearch& Search)
      : m_Knowledge(Knowledge), m_Search(Search) {}
  ~CRoleStrategy() = default;
  CRoleStrategy(const CRoleStrategy&) = delete;
  CRoleStrategy& operator=(const CRoleStrategy&) = delete;

  // Top-four list of a general pass: four slots, each replaced (nothing shifts) by a
  // candidate scoring no worse, and the pass's best candidate (a tie goes to the later one).
  struct tagTopFour {
    BYTE cbScore[4] = {SCORE_HOPELESS, SCORE_HOPELESS, SCORE_HOPELESS, SCORE_HOPELESS};
    BYTE cbType[4] = {};
    BYTE cbIndex[4] = {};
    bool bFilled[4] = {};
    BYTE cbBestScore = SCORE_HOPELESS;
    BYTE cbBestType = CT_INVALID;
    BYTE cbBestIndex = 0;
    bool bFound = false;

    void Add(BYTE cbScoreOf, BYTE cbTypeOf, BYTE cbIndexOf);
    // The lowest slot score (at most SCORE_HOPELESS).
    BYTE MinScore() const;
    // The pass's pick: among the slots of the best type scoring at most the best score,
    // the lowest-valued candidate; the best candidate when none is lower. False when empty.
    bool Pick(const tagOutCardTypeResult CardTypeResult[TYPE_ENTRY_COUNT], BYTE& cbTypeOut,
              BYTE& cbIndexOut) const;
  };

  // ---- Shared machinery ----------------------------------------------------------------

  // Play-out search over a candidate array: the candidate after which the chair plays out
  // its hand, with the best adjusted score. True (the play in OutCardResult) when found.
  bool PlayOutSearch(WORD wMeChairID, const BYTE cbHandCardData[], BYTE cbHandCardCount,
                     const tagOutCardTypeResult CardTypeResult[TYPE_ENTRY_COUNT], bool bLeading,
                     tagOutCardResult& OutCardResult);
  // Lead shortcuts against one opponent: the two-card trick, then four with two.
  bool LeadShortcutsAgainst(const BYTE cbHandCardData[], BYTE cbHandCardCount, WORD wEnemy,
                            tagOutCardResult& OutCardResult);
  // The remaining lead shortcuts against the given opponents (whole run plus one, rocket
  // first, whole hand, split one card). bBanker adds the landlord's bomb condition.
  bool LeadShortcutsRest(const BYTE cbHandCardData[], BYTE cbHandCardCount, const WORD wEnemy[],
                         BYTE cbEnemyCount, bool bBanker,
                         const tagOutCardTypeResult CardTypeResult[TYPE_ENTRY_COUNT],
                         tagOutCardResult& OutCardResult);
  // Risky-candidate test of the general passes: true when the candidate is to be skipped.
  static bool SkipRiskyCandidate(const BYTE cbHandCardData[], BYTE cbHandCardCount,
                                 const BYTE cbCardData[], BYTE cbCardCount, BYTE cbCardType,
                                 bool bFirstPass);
  // The follower's choice among the top-four answers of the turn's type (pick, rocket
  // sub-case, fallback), against the turn's player; cbScoreLimit caps slot scores and the
  // opponents' highest cards bound the rocket sub-case. Always decides.
  void ChooseFollowAnswer(const BYTE cbHandCardData[], BYTE cbHandCardCount, WORD wOutCardUser,
                          const BYTE cbTurnCardData[], BYTE cbTurnCardCount,
                          const tagOutCardTypeResult CardTypeResult[TYPE_ENTRY_COUNT],
                          const tagTopFour& TopFour, BYTE cbScoreLimit, const WORD wEnemy[],
                          BYTE cbEnemyCount, tagOutCardResult& OutCardResult);

  // ---- Shared steps of the lead forms (the role's own tests come in as RoleTest, a
  // callable on (cards, count, type) that is true to keep a candidate; the templates are
  // defined in RobotUtil.h) --------------------------------------------------------------

  // General pass 1 over the lead candidates, types 2 to 10: a candidate passes the common
  // filters (no pair split off a triple of a hand of triples and singles, the risky test,
  // no high pair while two low singles wait, no 2, joker or ace block that leaves cards)
  // and then the role's test; it is scored into Pass1. cbSingles: the hand's singles.
  template <class RoleTest>
  void LeadPass1(const BYTE cbHandCardData[], BYTE cbHandCardCount,
                 const tagOutCardTypeResult CardTypeResult[TYPE_ENTRY_COUNT],
                 const BYTE cbSingles[], BYTE cbSingleCount, RoleTest&& Keeps, tagTopFour& Pass1);
  // General pass 2 over the lead candidates of the hand from its first card below a 2,
  // types 1 to 10: a candidate no opponent's whole hand beats passes the risky test and the
  // role's test and is scored. True (pass 2's pick in OutCardResult) when any was scored.
  template <class RoleTest>
  bool LeadPass2(const BYTE cbHandCardData[], BYTE cbHandCardCount, const WORD wEnemy[],
                 BYTE cbEnemyCount, RoleTest&& Keeps, tagOutCardResult& OutCardResult);
  // A general pass's pick, except that a hand of 2 or 3 cards led by the rocket leads it.
  void PlayPassPick(const BYTE cbHandCardData[], BYTE cbHandCardCount,
                    const tagOutCardTypeResult CardTypeResult[TYPE_ENTRY_COUNT],
                    const tagTopFour& Pass, tagOutCardResult& OutCardResult);
  // Against opponents on their last card: walking the single candidates from the highest
  // while one is not below such an opponent's card, the last one walked. True when found.
  bool LeadAboveLastCard(const tagOutCardTypeResult& Singles, const WORD wEnemy[],
                         BYTE cbEnemyCount, tagOutCardResult& OutCardResult);
  // The lead when no pass found anything: the single cbAboveLowest places above the lowest
  // of the hand's singles (the highest at most), or the hand's lowest card without singles.
  static void LeadSingle(const BYTE cbHandCardData[], BYTE cbHandCardCount, const BYTE cbSingles[],
                         BYTE cbSingleCount, BYTE cbAboveLowest, tagOutCardResult& OutCardResult);

  // ---- Shared steps of the follow forms -------------------------------------------------

  // Bomb decision of a follow for a hand holding bombs or the rocket, R the rest: only when
  // R is one legal play or two cards above every opponent's highest card, the turn is no
  // bomb that the hand's first bomb fails to beat, and the hand has no answer of the turn's
  // type or R is one legal play. Then the rocket when held; otherwise the highest four when
  // R does not beat the turn, or the four is above every opponent's highest bomb, or the
  // role's AlsoWhen() holds. True when played. Defined in RobotUtil.h.
  template <class RoleCondition>
  bool FollowBombDecision(const BYTE cbHandCardData[], BYTE cbHandCardCount,
                          const BYTE cbTurnCardData[], BYTE cbTurnCardCount,
                          const tagOutCardTypeResult CardTypeResult[TYPE_ENTRY_COUNT],
                          const WORD wEnemy[], BYTE cbEnemyCount, RoleCondition&& AlsoWhen,
                          tagOutCardResult& OutCardResult);
  // Every answer of one type (the entry of cbType) scored into a top-four list.
  void ScoreAnswers(const BYTE cbHandCardData[], BYTE cbHandCardCount,
                    const tagOutCardTypeResult& Answers, BYTE cbType, tagTopFour& TopFour);
  // The answer with the lowest score (a later one wins a tie); -1 when there is none.
  int LowestScoreAnswer(const BYTE cbHandCardData[], BYTE cbHandCardCount,
                        const tagOutCardTypeResult& Answers);
  // Bomb phase of a follow: the lowest bomb or rocket answer b, with R the hand without it
  // and s its score, is played when the turn's player holds one card and R at most one
  // single, or s is 0 and R leads above cbZeroAbove, or R is one legal play, or the turn's
  // player's hand is one legal play of types 1 to 8 below a 2 while s is below 2 and R
  // leads not below any opponent's highest card, or that hand is one legal play and
  // bHandPlayCounts, or R holds 1 to 4 cards led by a 2 or a joker other than b's value
  // and above the turn's player's highest card. Nothing (a pass) otherwise.
  void FollowBombPhase(const BYTE cbHandCardData[], BYTE cbHandCardCount,
                       const tagOutCardTypeResult& Bombs, WORD wOutCardUser, const WORD wEnemy[],
                       BYTE cbEnemyCount, BYTE cbZeroAbove, bool bHandPlayCounts,
                       tagOutCardResult& OutCardResult);

  // Score of a hand after a play.
  BYTE Score(const BYTE cbHandCardData[], BYTE cbHandCardCount, const BYTE cbCardData[],
             BYTE cbCardCount) {
    return AnalyseSinleCardCount(cbHandCardData, cbHandCardCount, cbCardData, cbCardCount);
  }
  // The leftover singles of a hand on its own (highest first); returns their number.
  BYTE SinglesOf(const BYTE cbHandCardData[], BYTE cbHandCardCount, BYTE cbSingles[MAX_COUNT]);

  const CDealKnowledge& m_Knowledge;  // what the seat knows about the deal
  CPlayOutSearch& m_Search;           // the safety tests on that knowledge
};
