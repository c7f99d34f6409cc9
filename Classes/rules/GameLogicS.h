// CGameLogicS: the rule object of the in-process table and of every robot seat, on the
// table's card model (nothing beats the rocket; removal from lists of up to a whole deck).
// It is a facade: each call goes to one of its parts, each with its own data and header,
// where the contracts are written.
//   CDealKnowledge   what the owner knows about the deal: all three hands, the landlord, the
//                    robot's bid cards, the landlord's plays (SetUserCard ... RemoveUserCardData)
//   CDealShaper      deal shaping with its generator, and the bid (GetGoodCardData ... LandScore)
//   CPlayEnumerator  candidate plays and the leftover score, pure functions (GetAllSingleCard
//                    ... AnalyseFourCardType); CGameLogicS derives from it
//   CPlayOutSearch   the safety tests on the knowledge with the search pool (IsLargestCard,
//                    VerifyOutCard, TestOutAllCard)
//   CRobotPlay       the robot's choice of play (SearchOutCard) through the role strategies,
//                    CBankerStrategy and CFarmerStrategy (BankerOutCard ... UpsideOfBankerOutCard)
// All randomness comes from the generator it is given (SetRandom; an own one until then), so
// one seed of that generator replays a whole game. The knowledge, the search pool and the
// deal chances stay reachable under their old member names, as references into the parts.
#pragma once

#include "rules/CardLogic.h"
#include "rules/DealKnowledge.h"
#include "rules/DealShaper.h"
#include "rules/PlayEnumerator.h"
#include "rules/PlayOutSearch.h"
#include "rules/RobotPlay.h"

class CGameLogicS : public CPlayEnumerator {
 public:
  // The good-card table of the deal shaping (aces, 2s, jokers, 7 to king; no 3 to 6).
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

  // ---- Play enumeration: inherited from CPlayEnumerator --------------------------------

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

  // ---- Robot play (CRobotPlay and its strategies) ---------------------------------------

  bool SearchOutCard(const BYTE cbHandCardData[], BYTE cbHandCardCount, const BYTE cbTurnCardData[],
                     BYTE cbTurnCardCount, WORD wOutCardUser, WORD wMeChairID,
                     tagOutCardResult& OutCardResult) {
    return m_RobotPlay.SearchOutCard(cbHandCardData, cbHandCardCount, cbTurnCardData,
                                     cbTurnCardCount, wOutCardUser, wMeChairID, OutCardResult);
  }

  // The landlord: lead form and follow form.
  void BankerOutCard(const BYTE cbHandCardData[], BYTE cbHandCardCount,
                     tagOutCardResult& OutCardResult) {
    m_RobotPlay.Banker().Lead(cbHandCardData, cbHandCardCount, OutCardResult);
  }
  void BankerOutCard(const BYTE cbHandCardData[], BYTE cbHandCardCount, WORD wOutCardUser,
                     const BYTE cbTurnCardData[], BYTE cbTurnCardCount,
                     tagOutCardResult& OutCardResult) {
    m_RobotPlay.Banker().Follow(cbHandCardData, cbHandCardCount, wOutCardUser, cbTurnCardData,
                                cbTurnCardCount, OutCardResult);
  }
  // The farmer right after the landlord: lead form and follow form.
  void UndersideOfBankerOutCard(const BYTE cbHandCardData[], BYTE cbHandCardCount, WORD wMeChairID,
                                tagOutCardResult& OutCardResult) {
    m_RobotPlay.Farmer().Lead(true, cbHandCardData, cbHandCardCount, wMeChairID, OutCardResult);
  }
  void UndersideOfBankerOutCard(const BYTE cbHandCardData[], BYTE cbHandCardCount,
                                WORD wOutCardUser, const BYTE cbTurnCardData[],
                                BYTE cbTurnCardCount, tagOutCardResult& OutCardResult) {
    m_RobotPlay.Farmer().Follow(true, cbHandCardData, cbHandCardCount, wOutCardUser, cbTurnCardData,
                                cbTurnCardCount, OutCardResult);
  }
  // The farmer right before the landlord: lead form and follow form.
  void UpsideOfBankerOutCard(const BYTE cbHandCardData[], BYTE cbHandCardCount, WORD wMeChairID,
                             tagOutCardResult& OutCardResult) {
    m_RobotPlay.Farmer().Lead(false, cbHandCardData, cbHandCardCount, wMeChairID, OutCardResult);
  }
  void UpsideOfBankerOutCard(const BYTE cbHandCardData[], BYTE cbHandCardCount, WORD wOutCardUser,
                             const BYTE cbTurnCardData[], BYTE cbTurnCardCount,
                             tagOutCardResult& OutCardResult) {
    m_RobotPlay.Farmer().Follow(false, cbHandCardData, cbHandCardCount, wOutCardUser,
                                cbTurnCardData, cbTurnCardCount, OutCardResult);
  }

 private:
  // ---- The parts, in construction order (declared before the names that refer into them)
  CDealKnowledge m_Knowledge;                     // what this object knows about the deal
  CDealShaper m_Shaper;                           // deal shaping and its generator
  CPlayOutSearch m_Search{m_Knowledge};           // the safety tests, reading the knowledge
  CRobotPlay m_RobotPlay{m_Knowledge, m_Search};  // the robot's play on both

 public:
  // ---- The parts' data under the old names (callers and tests read and set it) ---------
  BYTE (&m_cbUserCardData)[GAME_PLAYER][MAX_COUNT] = m_Knowledge.m_cbUserCardData;
  BYTE (&m_cbBidCardData)[MAX_COUNT] = m_Knowledge.m_cbBidCardData;
  BYTE (&m_cbUserCardCount)[GAME_PLAYER] = m_Knowledge.m_cbUserCardCount;
  WORD& m_wBankerChair = m_Knowledge.m_wBankerChair;
  int32_t& m_nBankerPlayCount = m_Knowledge.m_nBankerPlayCount;

  tagStackHandCardInfo& m_StackHandCardInfo = m_Search.GetStack();
  BYTE (&m_cbDealChance)[2] = m_Shaper.m_cbDealChance;
};
