// CRobotPlay: the robot's decision, handed to the strategy of the seat's role.
#include "rules/RobotPlay.h"

#include "rules/RobotUtil.h"

using namespace robot;

bool CRobotPlay::SearchOutCard(const BYTE cbHandCardData[], BYTE cbHandCardCount,
                               const BYTE cbTurnCardData[], BYTE cbTurnCardCount, WORD wOutCardUser,
                               WORD wMeChairID, tagOutCardResult& OutCardResult) {
  // Step 1. Nothing chosen yet.
  SetPass(OutCardResult);
  if (cbHandCardCount == 0 || cbHandCardCount > MAX_COUNT || cbTurnCardCount > MAX_COUNT ||
      wMeChairID >= GAME_PLAYER || m_Knowledge.m_wBankerChair >= GAME_PLAYER)
    return true;
  const WORD wBanker = m_Knowledge.m_wBankerChair;
  BYTE cbHand[MAX_COUNT];
  CopyCards(cbHand, cbHandCardData, cbHandCardCount);
  SortCardList(cbHand, cbHandCardCount, SORT_BY_VALUE);
  const BYTE n = cbHandCardCount;
  const WORD wUnderside = static_cast<WORD>((wBanker + 1) % GAME_PLAYER);

  if (cbTurnCardCount == 0) {
    // Step 2. Leading: the role's lead form; a bare triple takes the lowest cards along.
    if (wMeChairID == wBanker)
      m_Banker.Lead(cbHand, n, OutCardResult);
    else if (wMeChairID == wUnderside)
      m_Farmer.Lead(true, cbHand, n, wMeChairID, OutCardResult);
    else
      m_Farmer.Lead(false, cbHand, n, wMeChairID, OutCardResult);

    if (TypeOf(OutCardResult.cbResultCard, OutCardResult.cbCardCount) == CT_TRIPLE) {
      BYTE cbRest[MAX_COUNT];
      BYTE cbRestCount = Without(cbHand, n, OutCardResult.cbResultCard, 3, cbRest);
      if (cbRestCount >= 1) {
        BYTE& cbCount = OutCardResult.cbCardCount;
        OutCardResult.cbResultCard[cbCount++] = cbRest[cbRestCount - 1];
        if (cbRestCount >= 2 && LV(cbRest[cbRestCount - 2]) == LV(cbRest[cbRestCount - 1]))
          OutCardResult.cbResultCard[cbCount++] = cbRest[cbRestCount - 2];
      }
    }
  } else {
    // Step 3. Following: the role's follow form, then the two emergency rules.
    BYTE cbTurn[MAX_COUNT];
    CopyCards(cbTurn, cbTurnCardData, cbTurnCardCount);
    SortCardList(cbTurn, cbTurnCardCount, SORT_BY_VALUE);
    const BYTE tc = cbTurnCardCount;
    if (wMeChairID == wBanker)
      m_Banker.Follow(cbHand, n, wOutCardUser, cbTurn, tc, OutCardResult);
    else if (wMeChairID == wUnderside)
      m_Farmer.Follow(true, cbHand, n, wOutCardUser, cbTurn, tc, OutCardResult);
    else
      m_Farmer.Follow(false, cbHand, n, wOutCardUser, cbTurn, tc, OutCardResult);

    auto NotBeating = [&]() {
      return OutCardResult.cbCardCount == 0 ||
             !CompareCard(cbTurn, OutCardResult.cbResultCard, tc, OutCardResult.cbCardCount);
    };
    // The answer of last resort: the last bomb, or the last answer of the turn's type.
    auto LastResort = [&]() {
      tagOutCardTypeResult Answers[TYPE_ENTRY_COUNT];
      AnalyseOutCardType(cbHand, n, cbTurn, tc, Answers);
      const BYTE tt = TypeOf(cbTurn, tc);
      if (tt == CT_TRIPLE || !HasCandidates(Answers[tt])) {
        if (HasCandidates(Answers[CT_BOMB]))
          SetCandidate(OutCardResult, Answers[CT_BOMB], LastIndex(Answers[CT_BOMB]));
      } else {
        SetCandidate(OutCardResult, Answers[tt], LastIndex(Answers[tt]));
      }
    };
    // Rule a: the turn's player can go out next, right after the landlord's first play.
    if (NotBeating() && wOutCardUser < GAME_PLAYER &&
        TypeOf(m_Knowledge.m_cbUserCardData[wOutCardUser],
               m_Knowledge.m_cbUserCardCount[wOutCardUser]) != CT_INVALID &&
        m_Knowledge.m_nBankerPlayCount == 1)
      LastResort();
    // Rule b: the landlord can go out at once while both farmers hold all their cards.
    const WORD wUpside = static_cast<WORD>((wBanker + 2) % GAME_PLAYER);
    const BYTE* cbCounts = m_Knowledge.m_cbUserCardCount;
    if (NotBeating() &&
        TypeOf(m_Knowledge.m_cbUserCardData[wBanker], cbCounts[wBanker]) != CT_INVALID &&
        cbCounts[wUnderside] == NORMAL_COUNT && cbCounts[wUpside] == NORMAL_COUNT)
      LastResort();
  }

  // Step 4. The landlord's robot counts its plays.
  if (wMeChairID == wBanker && OutCardResult.cbCardCount > 0) m_Knowledge.m_nBankerPlayCount++;
  return true;
}

bool PartnerPlayStands(const BYTE cbCards[], BYTE cbCount) {
  using Logic = CCardLogic<CTableRules>;
  static const BYTE kSingle[] = {0x01};                          // the single ace
  static const BYTE kPair[] = {0x0D, 0x0D};                      // a pair of kings
  static const BYTE kTripleSingle[] = {0x0B, 0x0B, 0x0B, 0x05};  // three jacks and a five
  static const BYTE kTriplePair[] = {0x0B, 0x0B, 0x0B, 0x05, 0x05};
  const BYTE* cbReference = nullptr;
  BYTE cbReferenceCount = 0;
  switch (Logic::GetCardType(cbCards, cbCount)) {
    case CT_SINGLE:
      cbReference = kSingle;
      cbReferenceCount = 1;
      break;
    case CT_PAIR:
      cbReference = kPair;
      cbReferenceCount = 2;
      break;
    case CT_TRIPLE_WITH_SINGLE:
      cbReference = kTripleSingle;
      cbReferenceCount = 4;
      break;
    case CT_TRIPLE_WITH_PAIR:
      cbReference = kTriplePair;
      cbReferenceCount = 5;
      break;
    case CT_TRIPLE_RUN:
      return false;
    default:
      return true;  // triples, runs, fours, bombs, the rocket
  }
  if (cbCount != cbReferenceCount) return true;
  // The play stands when it beats the reference, both read with its count.
  return Logic::CompareCard(cbReference, cbCards, cbReferenceCount, cbReferenceCount);
}
