// CGameLogicS: the rule object of the in-process table and of every robot seat. The shared
// card model with the table's rules (nothing beats the rocket; removal from lists of up to
// a whole deck), the analysis with its success flag, and the good-card table used to shape
// a favourable deal.
//
// Every instance also holds what its owner knows about the current deal: all three hands,
// the landlord (banker) and the robot's bid cards. On that knowledge it carries
//   - deal shaping and the robot's bid                    (GetGoodCardData ... LandScore)
//   - enumeration of candidate plays and safety tests     (GetAllSingleCard ... TestOutAllCard)
//   - the robot's choice of play for the three seat roles (SearchOutCard and its strategies)
// All randomness comes from the generator it is given (SetRandom; an own one until then), so
// one seed of that generator replays a whole game.
#pragma once

#include "rules/CardLogic.h"
#include "rules/DealKnowledge.h"
#include "rules/DealShaper.h"
#include "rules/PlayEnumerator.h"
#include "rules/PlayOutSearch.h"

class CGameLogicS : public CPlayEnumerator {
 public:
  // The good-card table of the deal shaping.
  static constexpr const BYTE (&m_cbGoodcardData)[GOOD_CARD_COUNT] = CDealShaper::m_cbGoodcardData;

  CGameLogicS();
  virtual ~CGameLogicS();
  CGameLogicS(const CGameLogicS&) = delete;
  CGameLogicS& operator=(const CGameLogicS&) = delete;

  // ---- Randomness (CDealShaper draws; a table and its seats share one generator, so that
  // one seed replays the whole game) ----------------------------------------------------

  void SetRandom(CRandom48& Random) { m_Shaper.SetRandom(Random); }
  CRandom48& GetRandom() { return m_Shaper.GetRandom(); }

  // ---- Seat bookkeeping (CDealKnowledge) ------------------------------------------------

  void SetUserCard(WORD wChairID, const BYTE cbCardData[], BYTE cbCardCount) {
    m_Knowledge.SetUserCard(wChairID, cbCardData, cbCardCount);
  }
  void SetBackCard(WORD wChairID, const BYTE cbBackCardData[], BYTE cbCardCount) {
    m_Knowledge.SetBackCard(wChairID, cbBackCardData, cbCardCount);
  }
  void SetBanker(WORD wBanker) { m_Knowledge.SetBanker(wBanker); }
  void SetLandScoreCardData(const BYTE cbCardData[], BYTE cbCardCount) {
    m_Knowledge.SetLandScoreCardData(cbCardData, cbCardCount);
  }
  void RemoveUserCardData(WORD wChairID, const BYTE cbRemoveCardData[], BYTE cbRemoveCardCount) {
    m_Knowledge.RemoveUserCardData(wChairID, cbRemoveCardData, cbRemoveCardCount);
  }

  // ---- Bidding (CDealShaper, on the knowledge's bid cards) -------------------------------

  BYTE LandScore(WORD /*wChairID*/, BYTE cbCurrentLandScore) {
    return CDealShaper::LandScore(m_Knowledge.m_cbBidCardData, cbCurrentLandScore);
  }
  static BYTE GetLandScoreResult(BYTE cbWish, BYTE cbCurrentLandScore) {
    return CDealShaper::GetLandScoreResult(cbWish, cbCurrentLandScore);
  }

  // ---- Deal shaping (CDealShaper) -------------------------------------------------------

  void GetGoodCardData(BYTE cbGoodCardData[NORMAL_COUNT]) {
    m_Shaper.GetGoodCardData(cbGoodCardData);
  }
  bool RemoveGoodCardData(const BYTE cbGoodcardData[], BYTE cbGoodCardCount, BYTE cbCardData[],
                          BYTE cbCardCount) {
    return CDealShaper::RemoveGoodCardData(cbGoodcardData, cbGoodCardCount, cbCardData,
                                           cbCardCount);
  }
  void RandCardByNum(BYTE cbCardData[GAME_PLAYER][MAX_COUNT], BYTE cbBackCard[BACK_COUNT]) {
    m_Shaper.RandCardByNum(cbCardData, cbBackCard);
  }
  void MakeBaseCard(BYTE cbCardData[FULL_COUNT], BYTE cbUserCard[GAME_PLAYER][MAX_COUNT],
                    BYTE& cbCardCount) {
    m_Shaper.MakeBaseCard(cbCardData, cbUserCard, cbCardCount);
  }
  void SetOffCard(BYTE cbCardData[FULL_COUNT], BYTE cbUserCard[GAME_PLAYER][MAX_COUNT],
                  BYTE& cbCardCount) {
    m_Shaper.SetOffCard(cbCardData, cbUserCard, cbCardCount);
  }
  bool GetRandByNum(BYTE cbIndex) { return m_Shaper.GetRandByNum(cbIndex); }
  BYTE GetRandomCard() { return m_Shaper.GetRandomCard(); }
  int AverageRandom(int nMin, int nMax) { return m_Shaper.AverageRandom(nMin, nMax); }
  bool IsRealUserCard(const BYTE cbCardData[], BYTE cbCardCount) {
    return CDealShaper::IsRealUserCard(cbCardData, cbCardCount);
  }
  bool IsAndroidCard(const BYTE cbCardData[], BYTE cbCardCount) {
    return CDealShaper::IsAndroidCard(cbCardData, cbCardCount);
  }

  // ---- Play enumeration: CPlayEnumerator's (extractors, Combination, Permutation, both
  // forms of AnalyseOutCardType, AnalyseSinleCardCount, AnalyseFourCardType) -------------

  // ---- Safety tests (CPlayOutSearch) ---------------------------------------------------

  bool IsLargestCard(WORD wTestUser, const BYTE cbOutCardData[], BYTE cbOutCardCount) {
    return m_Search.IsLargestCard(wTestUser, cbOutCardData, cbOutCardCount);
  }
  bool VerifyOutCard(WORD wTestUser, const BYTE cbOutCardData[], BYTE cbOutCardCount,
                     const BYTE cbCurHandCardData[], BYTE cbCurHandCardCount, bool bFirstOutCard) {
    return m_Search.VerifyOutCard(wTestUser, cbOutCardData, cbOutCardCount, cbCurHandCardData,
                                  cbCurHandCardCount, bFirstOutCard);
  }
  bool TestOutAllCard(WORD wTestUser, const BYTE cbWantOutCard[], BYTE cbWantOutCardCount,
                      bool bFirstOutCard) {
    return m_Search.TestOutAllCard(wTestUser, cbWantOutCard, cbWantOutCardCount, bFirstOutCard);
  }

  // ---- Robot play ----------------------------------------------------------------------

  // The robot's play: turn count 0 means it leads. Always true; a count of 0 is a pass.
  bool SearchOutCard(const BYTE cbHandCardData[], BYTE cbHandCardCount,
                     const BYTE cbTurnCardData[], BYTE cbTurnCardCount, WORD wOutCardUser,
                     WORD wMeChairID, tagOutCardResult& OutCardResult);

  // The landlord: lead form and follow form.
  void BankerOutCard(const BYTE cbHandCardData[], BYTE cbHandCardCount,
                     tagOutCardResult& OutCardResult);
  void BankerOutCard(const BYTE cbHandCardData[], BYTE cbHandCardCount, WORD wOutCardUser,
                     const BYTE cbTurnCardData[], BYTE cbTurnCardCount,
                     tagOutCardResult& OutCardResult);
  // The farmer right after the landlord: lead form and follow form.
  void UndersideOfBankerOutCard(const BYTE cbHandCardData[], BYTE cbHandCardCount,
                                WORD wMeChairID, tagOutCardResult& OutCardResult);
  void UndersideOfBankerOutCard(const BYTE cbHandCardData[], BYTE cbHandCardCount,
                                WORD wOutCardUser, const BYTE cbTurnCardData[],
                                BYTE cbTurnCardCount, tagOutCardResult& OutCardResult);
  // The farmer right before the landlord: lead form and follow form.
  void UpsideOfBankerOutCard(const BYTE cbHandCardData[], BYTE cbHandCardCount,
                             WORD wMeChairID, tagOutCardResult& OutCardResult);
  void UpsideOfBankerOutCard(const BYTE cbHandCardData[], BYTE cbHandCardCount,
                             WORD wOutCardUser, const BYTE cbTurnCardData[],
                             BYTE cbTurnCardCount, tagOutCardResult& OutCardResult);

 private:
  // ---- The parts (declared before the names below that refer into them) -----------------
  CDealKnowledge m_Knowledge;  // what this object knows about the deal
  CDealShaper m_Shaper;        // deal shaping and the generator it draws from
  CPlayOutSearch m_Search{m_Knowledge};  // the safety tests on the knowledge

 public:
  // ---- The knowledge under its own names (callers and tests read and set it) ------------
  BYTE (&m_cbUserCardData)[GAME_PLAYER][MAX_COUNT] = m_Knowledge.m_cbUserCardData;
  BYTE (&m_cbBidCardData)[MAX_COUNT] = m_Knowledge.m_cbBidCardData;
  BYTE (&m_cbUserCardCount)[GAME_PLAYER] = m_Knowledge.m_cbUserCardCount;
  WORD& m_wBankerChair = m_Knowledge.m_wBankerChair;
  int32_t& m_nBankerPlayCount = m_Knowledge.m_nBankerPlayCount;

  tagStackHandCardInfo& m_StackHandCardInfo = m_Search.GetStack();
  BYTE (&m_cbDealChance)[2] = m_Shaper.m_cbDealChance;

 private:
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

  // ---- Shared machinery of the strategies ----------------------------------------------

  // Play-out search over a candidate array: the candidate after which the chair plays out
  // its hand, with the best adjusted score. True (the play in OutCardResult) when found.
  bool PlayOutSearch(WORD wMeChairID, const BYTE cbHandCardData[], BYTE cbHandCardCount,
                     const tagOutCardTypeResult CardTypeResult[TYPE_ENTRY_COUNT],
                     bool bLeading, tagOutCardResult& OutCardResult);
  // Lead shortcuts against one opponent: the two-card trick, then four with two.
  bool LeadShortcutsAgainst(const BYTE cbHandCardData[], BYTE cbHandCardCount, WORD wEnemy,
                            tagOutCardResult& OutCardResult);
  // The remaining lead shortcuts against the given opponents (whole run plus one, rocket
  // first, whole hand, split one card). bBanker adds the landlord's bomb condition.
  bool LeadShortcutsRest(const BYTE cbHandCardData[], BYTE cbHandCardCount,
                         const WORD wEnemy[], BYTE cbEnemyCount, bool bBanker,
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
  // defined in RobotUtil.h) ----------------------------------------------------------------

  // General pass 1 over the lead candidates, types 2 to 10: a candidate passes the common
  // filters (no pair split off a triple of a hand of triples and singles, the risky test,
  // no high pair while two low singles wait, no 2, joker or ace block that leaves cards)
  // and then the role's test; it is scored into Pass1. cbSingles: the hand's singles.
  template <class RoleTest>
  void LeadPass1(const BYTE cbHandCardData[], BYTE cbHandCardCount,
                 const tagOutCardTypeResult CardTypeResult[TYPE_ENTRY_COUNT],
                 const BYTE cbSingles[], BYTE cbSingleCount, RoleTest&& Keeps,
                 tagTopFour& Pass1);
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
  static void LeadSingle(const BYTE cbHandCardData[], BYTE cbHandCardCount,
                         const BYTE cbSingles[], BYTE cbSingleCount, BYTE cbAboveLowest,
                         tagOutCardResult& OutCardResult);

  // ---- Shared steps of the follow forms ---------------------------------------------------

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
                       const tagOutCardTypeResult& Bombs, WORD wOutCardUser,
                       const WORD wEnemy[], BYTE cbEnemyCount, BYTE cbZeroAbove,
                       bool bHandPlayCounts, tagOutCardResult& OutCardResult);

  // Farmer strategies share one body per form; the role picks the marked steps.
  void FarmerOutCard(bool bUnderside, const BYTE cbHandCardData[], BYTE cbHandCardCount,
                     WORD wMeChairID, tagOutCardResult& OutCardResult);
  void FarmerOutCard(bool bUnderside, const BYTE cbHandCardData[], BYTE cbHandCardCount,
                     WORD wOutCardUser, const BYTE cbTurnCardData[], BYTE cbTurnCardCount,
                     tagOutCardResult& OutCardResult);

  // Score of a hand after a play.
  BYTE Score(const BYTE cbHandCardData[], BYTE cbHandCardCount, const BYTE cbCardData[],
             BYTE cbCardCount) {
    return AnalyseSinleCardCount(cbHandCardData, cbHandCardCount, cbCardData, cbCardCount);
  }
  // The leftover singles of a hand on its own (highest first); returns their number.
  BYTE SinglesOf(const BYTE cbHandCardData[], BYTE cbHandCardCount, BYTE cbSingles[MAX_COUNT]);
};
