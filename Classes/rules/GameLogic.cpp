#include "rules/GameLogic.h"

#include <cstring>
#include <initializer_list>

namespace {

// ---- Stages of the hint walk -------------------------------------------------------------
//
// Each turn type walks a fixed list of stages; m_cbSearchStep is the index of the current
// one. A stage offers answers in rising order (m_cbSearchValue remembers the last); when it
// has none left the walk moves on to the next stage, which starts again from its lowest.

enum HintStageKind : BYTE {
  kBlock,      // cards of one block size above the turn (CheckRuleCardData)
  kRun,        // a run of the turn's length above the turn's top
  kTripleRun,  // consecutive triples above the turn's highest (Check3Line)
  kTakes,      // triples or a four above the turn's, with attachments
  kBomb,       // any bomb, lowest first
  kBombAbove,  // a bomb above the turn's value
  kRocket,     // both jokers
};

struct tagHintStage {
  BYTE cbKind;
  BYTE cbBlock;  // kBlock: block size; kRun: cards per value; kTakes: cards per attachment
  BYTE cbWant;   // kBlock: cards taken; kTakes: 4 for a four core, 0 for triples
  BYTE cbUpper;  // kBlock: highest value accepted
};

struct tagHintWalk {
  BYTE cbStageCount;
  tagHintStage Stages[6];
};

constexpr tagHintWalk kHintWalks[CT_ROCKET + 1] = {
    /* CT_INVALID */ {0, {}},
    /* CT_SINGLE */
    {6,
     {{kBlock, 1, 1, LOGIC_BIG_JOKER},
      {kBlock, 2, 1, LOGIC_TWO},
      {kBlock, 3, 1, LOGIC_TWO},
      {kBlock, 4, 1, LOGIC_TWO},
      {kBomb, 0, 0, 0},
      {kRocket, 0, 0, 0}}},
    /* CT_PAIR */
    {5,
     {{kBlock, 2, 2, LOGIC_TWO},
      {kBlock, 3, 2, LOGIC_TWO},
      {kBlock, 4, 2, LOGIC_TWO},
      {kBomb, 0, 0, 0},
      {kRocket, 0, 0, 0}}},
    /* CT_TRIPLE */
    {4,
     {{kBlock, 3, 3, LOGIC_TWO}, {kBlock, 4, 3, LOGIC_TWO}, {kBomb, 0, 0, 0}, {kRocket, 0, 0, 0}}},
    /* CT_SINGLE_RUN */ {3, {{kRun, 1, 0, 0}, {kBomb, 0, 0, 0}, {kRocket, 0, 0, 0}}},
    /* CT_PAIR_RUN */ {3, {{kRun, 2, 0, 0}, {kBomb, 0, 0, 0}, {kRocket, 0, 0, 0}}},
    /* CT_TRIPLE_RUN */ {3, {{kTripleRun, 0, 0, 0}, {kBomb, 0, 0, 0}, {kRocket, 0, 0, 0}}},
    /* CT_TRIPLE_WITH_SINGLE */ {3, {{kTakes, 1, 0, 0}, {kBomb, 0, 0, 0}, {kRocket, 0, 0, 0}}},
    /* CT_TRIPLE_WITH_PAIR */ {3, {{kTakes, 2, 0, 0}, {kBomb, 0, 0, 0}, {kRocket, 0, 0, 0}}},
    /* CT_FOUR_WITH_TWO */ {3, {{kTakes, 1, 4, 0}, {kBombAbove, 0, 0, 0}, {kRocket, 0, 0, 0}}},
    /* CT_FOUR_WITH_TWO_PAIRS */
    {3, {{kTakes, 2, 4, 0}, {kBombAbove, 0, 0, 0}, {kRocket, 0, 0, 0}}},
    /* CT_BOMB */ {2, {{kBombAbove, 0, 0, 0}, {kRocket, 0, 0, 0}}},
    /* CT_ROCKET */ {0, {}},
};

inline BYTE Max(BYTE a, BYTE b) { return a > b ? a : b; }

// Row of tagDistributing for a logic value 3..14 (the ace is face 1).
inline BYTE DistributingRow(int nLogicValue) {
  return static_cast<BYTE>(nLogicValue == LOGIC_ACE ? 0 : nLogicValue - 1);
}

// Appends one result to a search record; false when the record is full.
bool AddSearchResult(tagSearchCardResult* pResult, const BYTE cbCards[], BYTE cbCount) {
  if (pResult->cbSearchCount >= MAX_COUNT || cbCount > MAX_COUNT) return false;
  BYTE cbIndex = pResult->cbSearchCount++;
  pResult->cbCardCount[cbIndex] = cbCount;
  std::memcpy(pResult->cbResultCard[cbIndex], cbCards, cbCount);
  return true;
}

}  // namespace

CGameLogic::CGameLogic() : m_cbSearchValue(0), m_cbSearchStep(0), m_bSearchFound(0) {
  m_SearchExclude.RemoveAll();
}

CGameLogic::~CGameLogic() { m_SearchExclude.RemoveAll(); }

// ---- Analysis ----------------------------------------------------------------------------

void CGameLogic::AnalysebCardData(const BYTE cbCardData[], BYTE cbCardCount,
                                  tagAnalyseResult& AnalyseResult) {
  CCardLogic::AnalysebCardData(cbCardData, cbCardCount, AnalyseResult);
}

void CGameLogic::AnalysebCardData(const BYTE cbCardData[], BYTE cbCardCount,
                                  tagAnalyseCardResult& AnalyseCardResult) {
  std::memset(&AnalyseCardResult, 0, sizeof(AnalyseCardResult));
  if (cbCardCount > MAX_COUNT) return;
  for (BYTE i = 0; i < cbCardCount;) {
    BYTE cbLogicValue = GetCardLogicValue(cbCardData[i]);
    BYTE cbSame = 1;
    while (i + cbSame < cbCardCount && GetCardLogicValue(cbCardData[i + cbSame]) == cbLogicValue)
      cbSame++;
    if (cbSame <= 4) {
      BYTE cbRow = cbSame - 1;
      BYTE cbIndex = AnalyseCardResult.cbBlockCount[cbRow]++;
      std::memcpy(&AnalyseCardResult.cbBlockCardData[cbRow][cbIndex * cbSame], cbCardData + i,
                  cbSame);
    }
    i += cbSame;
  }
}

void CGameLogic::AnalysebDistributing(const BYTE cbCardData[], BYTE cbCardCount,
                                      tagDistributing& Distributing) {
  std::memset(&Distributing, 0, sizeof(Distributing));
  if (cbCardCount > MAX_COUNT) return;
  for (BYTE i = 0; i < cbCardCount; i++) {
    BYTE cbCard = cbCardData[i];
    if (cbCard == 0 || !IsValidCard(cbCard)) continue;  // no row for foreign bytes
    BYTE cbRow = (cbCard & MASK_VALUE) - 1;
    BYTE cbColor = (cbCard & MASK_COLOR) >> 4;
    Distributing.cbCardCount++;
    Distributing.cbDistributing[cbRow][5]++;
    Distributing.cbDistributing[cbRow][cbColor]++;
  }
}

// ---- Block searches ----------------------------------------------------------------------

void CGameLogic::CheckReSet() {
  m_cbSearchValue = 0;
  m_cbSearchStep = 0;
  m_bSearchFound = 0;
}

BYTE CGameLogic::CheckRuleCardData(BYTE cbHandCardData[], BYTE& cbHandCardCount, BYTE cbBlockCount,
                                   BYTE cbWantCount, BYTE cbLower, BYTE cbUpper, BYTE cbOutCard[],
                                   bool bRemember, bool bExact) {
  if (cbBlockCount < cbWantCount || cbWantCount == 0 || cbBlockCount > 4) return 0;
  if (cbHandCardCount > MAX_COUNT) return 0;

  // Step 1. Sort and analyse; pick the row of the block size.
  SortCardList(cbHandCardData, cbHandCardCount, SORT_BY_VALUE);
  tagAnalyseResult A;
  AnalysebCardData(cbHandCardData, cbHandCardCount, A);
  const BYTE* pBlocks = nullptr;
  BYTE cbBlocks = 0;
  switch (cbBlockCount) {
    case 1:
      pBlocks = A.cbSingleCardData;
      cbBlocks = A.cbSingleCount;
      break;
    case 2:
      pBlocks = A.cbDoubleCardData;
      cbBlocks = A.cbDoubleCount;
      break;
    case 3:
      pBlocks = A.cbThreeCardData;
      cbBlocks = A.cbThreeCount;
      break;
    default:
      pBlocks = A.cbFourCardData;
      cbBlocks = A.cbFourCount;
      break;
  }

  // Step 2. Lowest acceptable block first.
  for (int i = cbBlocks - 1; i >= 0; i--) {
    const BYTE* pBlock = pBlocks + i * cbBlockCount;
    BYTE cbValue = GetCardLogicValue(pBlock[0]);
    bool bExcluded = false;
    for (BYTE cbExclude : m_SearchExclude) bExcluded = bExcluded || cbExclude == cbValue;
    if (bExcluded) continue;
    if (!((cbValue > cbLower && cbValue <= cbUpper) || (bExact && cbValue == cbLower))) continue;

    // Step 3. Take the block's last cards out of the hand.
    const BYTE* pTake = pBlock + cbBlockCount - cbWantCount;
    std::memcpy(cbOutCard, pTake, cbWantCount);
    RemoveCard(cbOutCard, cbWantCount, cbHandCardData, cbHandCardCount);
    cbHandCardCount -= cbWantCount;
    if (bRemember) m_cbSearchValue = cbValue;
    return cbWantCount;
  }
  m_cbSearchStep++;
  return 0;
}

bool CGameLogic::Check2W(const BYTE cbHandCardData[], BYTE cbHandCardCount,
                         tagOutCardResult& OutCardResult) {
  if (m_cbSearchValue > LOGIC_SMALL_JOKER) return false;
  bool bSmall = false, bBig = false;
  for (BYTE i = 0; i < cbHandCardCount && i < MAX_COUNT; i++) {
    bSmall = bSmall || cbHandCardData[i] == CARD_SMALL_JOKER;
    bBig = bBig || cbHandCardData[i] == CARD_BIG_JOKER;
  }
  if (!bSmall || !bBig) return false;
  OutCardResult.cbCardCount = 2;
  OutCardResult.cbResultCard[0] = CARD_SMALL_JOKER;
  OutCardResult.cbResultCard[1] = CARD_BIG_JOKER;
  m_cbSearchValue = LOGIC_BIG_JOKER;
  return true;
}

BYTE CGameLogic::Check3Line(BYTE cbHandCardData[], BYTE& cbHandCardCount, BYTE cbLineCount,
                            BYTE cbLower, BYTE cbUpper, BYTE cbOutCard[]) {
  if (cbLineCount == 0 || cbHandCardCount > MAX_COUNT || cbLineCount * 3 > cbHandCardCount)
    return 0;
  if (cbLineCount > 1 && cbUpper > LOGIC_ACE) cbUpper = LOGIC_ACE;

  SortCardList(cbHandCardData, cbHandCardCount, SORT_BY_VALUE);
  tagAnalyseResult A;
  AnalysebCardData(cbHandCardData, cbHandCardCount, A);

  // Three cards of the value: its triple, or with bFour the last three of its four.
  auto Find = [&A](int nValue, bool bTriple, bool bFour) -> const BYTE* {
    if (bTriple) {
      for (BYTE i = 0; i < A.cbThreeCount; i++)
        if (GetCardLogicValue(A.cbThreeCardData[i * 3]) == nValue) return &A.cbThreeCardData[i * 3];
    }
    if (bFour) {
      for (BYTE i = 0; i < A.cbFourCount; i++)
        if (GetCardLogicValue(A.cbFourCardData[i * 4]) == nValue)
          return &A.cbFourCardData[i * 4 + 1];
    }
    return nullptr;
  };
  auto Take = [&](BYTE cbTop) {
    RemoveCard(cbOutCard, cbLineCount * 3, cbHandCardData, cbHandCardCount);
    cbHandCardCount -= cbLineCount * 3;
    m_cbSearchValue = cbTop;
    return static_cast<BYTE>(cbLineCount * 3);
  };

  // One triple: any triple in range before splitting a four.
  if (cbLineCount == 1) {
    for (int nPass = 0; nPass < 2; nPass++) {
      for (int v = cbLower + 1; v <= cbUpper; v++) {
        const BYTE* pCards = Find(v, nPass == 0, nPass == 1);
        if (pCards == nullptr) continue;
        std::memcpy(cbOutCard, pCards, 3);
        return Take(static_cast<BYTE>(v));
      }
    }
    return 0;
  }

  // Several: the lowest top whose whole chain is held, lowest triple first.
  int nFirstTop = cbLower + 1;
  if (nFirstTop < cbLineCount + 2) nFirstTop = cbLineCount + 2;
  for (int b = nFirstTop; b <= cbUpper; b++) {
    bool bFound = true;
    for (int k = 0; k < cbLineCount && bFound; k++) {
      const BYTE* pCards = Find(b - cbLineCount + 1 + k, true, true);
      if (pCards == nullptr)
        bFound = false;
      else
        std::memcpy(cbOutCard + k * 3, pCards, 3);
    }
    if (bFound) return Take(static_cast<BYTE>(b));
  }
  return 0;
}

// ---- Hint walk ---------------------------------------------------------------------------

bool CGameLogic::OfferBlock(const BYTE cbHand[], BYTE cbHandCount, BYTE cbBlockCount,
                            BYTE cbWantCount, BYTE cbLower, BYTE cbUpper,
                            tagOutCardResult& OutCardResult) {
  BYTE cbScratch[MAX_COUNT];
  std::memcpy(cbScratch, cbHand, cbHandCount);
  BYTE cbCount = cbHandCount;
  BYTE cbTaken = CheckRuleCardData(cbScratch, cbCount, cbBlockCount, cbWantCount, cbLower, cbUpper,
                                   OutCardResult.cbResultCard, true, false);
  OutCardResult.cbCardCount = cbTaken;
  return cbTaken > 0;
}

bool CGameLogic::OfferRun(const BYTE cbHand[], BYTE cbHandCount, BYTE cbBlockCount, BYTE cbLength,
                          BYTE cbLower, tagOutCardResult& OutCardResult) {
  if (cbLength == 0 || cbHandCount < cbLength * cbBlockCount) return false;

  // Cards per logic value of the sorted hand.
  BYTE cbValueCount[LOGIC_BIG_JOKER + 1] = {};
  for (BYTE i = 0; i < cbHandCount; i++) cbValueCount[GetCardLogicValue(cbHand[i])]++;

  // Step 1. Tops from the hand's low end upward.
  int nFirstTop = cbLower + 1;
  if (nFirstTop < 3 + cbLength - 1) nFirstTop = 3 + cbLength - 1;
  for (int nTop = nFirstTop; nTop <= LOGIC_ACE; nTop++) {
    bool bHeld = true;
    for (int v = nTop - cbLength + 1; v <= nTop && bHeld; v++)
      bHeld = cbValueCount[v] >= cbBlockCount;
    if (!bHeld) continue;

    // Step 2. Cards from the top value down; for each value the last (lowest colour) ones.
    BYTE cbOut = 0;
    for (int v = nTop; v > nTop - cbLength; v--) {
      int nLast = -1;
      for (int i = cbHandCount - 1; i >= 0 && nLast < 0; i--)
        if (GetCardLogicValue(cbHand[i]) == v) nLast = i;
      for (BYTE k = 0; k < cbBlockCount; k++)
        OutCardResult.cbResultCard[cbOut++] = cbHand[nLast - cbBlockCount + 1 + k];
    }
    OutCardResult.cbCardCount = cbOut;
    m_cbSearchValue = static_cast<BYTE>(nTop);
    return true;
  }
  return false;
}

bool CGameLogic::OfferWithTakes(const BYTE cbHand[], BYTE cbHandCount, BYTE cbCoreTriples,
                                BYTE cbTakeCount, BYTE cbTakes, BYTE cbLower, const BYTE cbTurn[],
                                BYTE cbTurnCount, tagOutCardResult& OutCardResult) {
  BYTE cbScratch[MAX_COUNT];
  std::memcpy(cbScratch, cbHand, cbHandCount);
  BYTE cbCount = cbHandCount;
  tagOutCardResult Play = {};

  // Step 1. The core: consecutive triples, or a four.
  BYTE cbCore = 0;
  if (cbCoreTriples > 0) {
    cbCore = Check3Line(cbScratch, cbCount, cbCoreTriples, cbLower, LOGIC_TWO, Play.cbResultCard);
  } else {
    cbCore = CheckRuleCardData(cbScratch, cbCount, 4, 4, cbLower, LOGIC_TWO, Play.cbResultCard,
                               true, false);
  }
  if (cbCore == 0) return false;
  BYTE cbNeed = cbCore + cbTakes * cbTakeCount;
  if (cbNeed > MAX_COUNT) return false;

  // Step 2. Attachments avoid the core's values: the lowest block of the attachment size,
  // else cards split from the lowest larger block.
  m_SearchExclude.SetSize(0);
  BYTE cbCoreBlock = cbCoreTriples > 0 ? 3 : 4;
  for (BYTE i = 0; i < cbCore; i += cbCoreBlock)
    m_SearchExclude.Add(GetCardLogicValue(Play.cbResultCard[i]));
  BYTE cbFound = cbCore;
  for (BYTE k = 0; k < cbTakes; k++) {
    BYTE cbGot = 0;
    for (BYTE cbBlock = cbTakeCount; cbBlock <= 4 && cbGot == 0; cbBlock++) {
      cbGot = CheckRuleCardData(cbScratch, cbCount, cbBlock, cbTakeCount, 0, LOGIC_BIG_JOKER,
                                Play.cbResultCard + cbFound, false, false);
    }
    if (cbGot == 0) break;
    cbFound += cbGot;
  }
  m_SearchExclude.SetSize(0);

  // Step 3. The hint stands only as a complete play that answers the turn (attachments can
  // merge into a further triple or four, which would change the play's type).
  if (cbFound != cbNeed) return false;
  Play.cbCardCount = cbFound;
  BYTE cbSorted[MAX_COUNT];
  std::memcpy(cbSorted, Play.cbResultCard, cbFound);
  SortCardList(cbSorted, cbFound, SORT_BY_VALUE);
  if (!CompareCard(cbTurn, cbSorted, cbTurnCount, cbFound)) return false;
  OutCardResult = Play;
  return true;
}

bool CGameLogic::SearchStage(BYTE cbStage, BYTE cbTurnType, BYTE cbTurnValue, const BYTE cbHand[],
                             BYTE cbHandCount, const BYTE cbTurn[], BYTE cbTurnCount,
                             tagOutCardResult& OutCardResult) {
  const tagHintStage& Stage = kHintWalks[cbTurnType].Stages[cbStage];
  BYTE cbAbove = Max(cbTurnValue, m_cbSearchValue);
  switch (Stage.cbKind) {
    case kBlock:
      return OfferBlock(cbHand, cbHandCount, Stage.cbBlock, Stage.cbWant, cbAbove, Stage.cbUpper,
                        OutCardResult);
    case kRun:
      return OfferRun(cbHand, cbHandCount, Stage.cbBlock, cbTurnCount / Stage.cbBlock, cbAbove,
                      OutCardResult);
    case kTripleRun: {
      BYTE cbScratch[MAX_COUNT];
      std::memcpy(cbScratch, cbHand, cbHandCount);
      BYTE cbCount = cbHandCount;
      BYTE cbTaken = Check3Line(cbScratch, cbCount, cbTurnCount / 3, cbAbove, LOGIC_ACE,
                                OutCardResult.cbResultCard);
      OutCardResult.cbCardCount = cbTaken;
      return cbTaken > 0;
    }
    case kTakes: {
      if (Stage.cbWant == 4) {
        return OfferWithTakes(cbHand, cbHandCount, 0, Stage.cbBlock, 2, cbAbove, cbTurn,
                              cbTurnCount, OutCardResult);
      }
      BYTE cbTriples = cbTurnCount / (3 + Stage.cbBlock);
      return OfferWithTakes(cbHand, cbHandCount, cbTriples, Stage.cbBlock, cbTriples, cbAbove,
                            cbTurn, cbTurnCount, OutCardResult);
    }
    case kBomb:
      return OfferBlock(cbHand, cbHandCount, 4, 4, m_cbSearchValue, LOGIC_TWO, OutCardResult);
    case kBombAbove:
      return OfferBlock(cbHand, cbHandCount, 4, 4, cbAbove, LOGIC_TWO, OutCardResult);
    case kRocket:
      return Check2W(cbHand, cbHandCount, OutCardResult);
    default:
      return false;
  }
}

bool CGameLogic::SearchOutCard(const BYTE cbHandCardData[], BYTE cbHandCardCount,
                               const BYTE cbTurnCardData[], BYTE cbTurnCardCount,
                               tagOutCardResult& OutCardResult) {
  if (cbHandCardCount > MAX_COUNT || cbTurnCardCount > MAX_COUNT) return false;
  if (m_cbSearchValue != 0 || m_cbSearchStep != 0) m_bSearchFound = 1;

  // Step 1. Sorted copies of the hand and of the turn.
  BYTE cbHand[MAX_COUNT], cbTurn[MAX_COUNT];
  CopyCards(cbHand, cbHandCardData, cbHandCardCount);
  CopyCards(cbTurn, cbTurnCardData, cbTurnCardCount);
  SortCardList(cbHand, cbHandCardCount, SORT_BY_VALUE);
  SortCardList(cbTurn, cbTurnCardCount, SORT_BY_VALUE);
  if (cbHandCardCount == 0) return false;

  // Step 2. Leading: the lowest value of the hand, all its cards.
  if (cbTurnCardCount == 0) {
    BYTE cbLowest = GetCardLogicValue(cbHand[cbHandCardCount - 1]);
    tagOutCardResult Lead = {};
    for (BYTE i = 0; i < cbHandCardCount; i++) {
      if (GetCardLogicValue(cbHand[i]) == cbLowest)
        Lead.cbResultCard[Lead.cbCardCount++] = cbHand[i];
    }
    OutCardResult = Lead;
    m_cbSearchValue = cbLowest;
    m_bSearchFound = 1;
    return true;
  }

  // Step 3. The turn's type and value; nothing answers a rocket or a foreign list.
  BYTE cbTurnType = GetCardType(cbTurn, cbTurnCardCount);
  const tagHintWalk& Walk = kHintWalks[cbTurnType];
  if (Walk.cbStageCount == 0) {
    CheckReSet();
    return false;
  }
  tagAnalyseResult TurnResult;
  AnalysebCardData(cbTurn, cbTurnCardCount, TurnResult);
  BYTE cbTurnValue = GetPlayValue(cbTurn, cbTurnType, TurnResult);

  // Step 4. Walk the stages from the current one; a stage without an answer hands over to
  // the next, starting from its lowest answer. Past the rocket the walk starts over once
  // if it offered anything.
  for (int nPass = 0; nPass < 2; nPass++) {
    for (BYTE cbStage = 0; cbStage < Walk.cbStageCount; cbStage++) {
      if (m_cbSearchStep > cbStage) continue;
      if (m_cbSearchStep < cbStage) {
        m_cbSearchStep = cbStage;
        m_cbSearchValue = 0;
      }
      tagOutCardResult Hint = {};
      if (SearchStage(cbStage, cbTurnType, cbTurnValue, cbHand, cbHandCardCount, cbTurn,
                      cbTurnCardCount, Hint)) {
        m_cbSearchStep = cbStage;
        m_bSearchFound = 1;
        OutCardResult = Hint;
        return true;
      }
      m_cbSearchStep = cbStage + 1;
      m_cbSearchValue = 0;
    }
    bool bOffered = m_bSearchFound != 0;
    CheckReSet();
    if (!bOffered) return false;
  }
  return false;
}

// ---- Per-type searches -------------------------------------------------------------------

BYTE CGameLogic::SearchSameCard(const BYTE cbHandCardData[], BYTE cbHandCardCount, BYTE cbReferCard,
                                BYTE cbSameCount, tagSearchCardResult* pSearchCardResult) const {
  if (pSearchCardResult != nullptr) std::memset(pSearchCardResult, 0, sizeof(*pSearchCardResult));
  if (cbSameCount < 1 || cbSameCount > 4 || cbHandCardCount > MAX_COUNT) return 0;

  BYTE cbHand[MAX_COUNT];
  CopyCards(cbHand, cbHandCardData, cbHandCardCount);
  SortCardList(cbHand, cbHandCardCount, SORT_BY_VALUE);
  tagAnalyseCardResult A;
  AnalysebCardData(cbHand, cbHandCardCount, A);
  BYTE cbReferValue = cbReferCard == 0 ? 0 : GetCardLogicValue(cbReferCard);

  // Exact-size blocks first, then larger ones; each size from the lowest value up.
  BYTE cbResults = 0;
  for (BYTE cbSize = cbSameCount; cbSize <= 4; cbSize++) {
    BYTE cbRow = cbSize - 1;
    for (int j = A.cbBlockCount[cbRow] - 1; j >= 0; j--) {
      const BYTE* pBlock = &A.cbBlockCardData[cbRow][j * cbSize];
      if (GetCardLogicValue(pBlock[0]) <= cbReferValue) continue;
      if (pSearchCardResult == nullptr) return 1;
      if (AddSearchResult(pSearchCardResult, pBlock, cbSameCount)) cbResults++;
    }
  }
  return cbResults;
}

BYTE CGameLogic::SearchTakeCardType(const BYTE cbHandCardData[], BYTE cbHandCardCount,
                                    BYTE cbReferCard, BYTE cbSameCount, BYTE cbTakeCardCount,
                                    tagSearchCardResult* pSearchCardResult) const {
  if (pSearchCardResult != nullptr) std::memset(pSearchCardResult, 0, sizeof(*pSearchCardResult));
  if ((cbSameCount != 3 && cbSameCount != 4) || (cbTakeCardCount != 1 && cbTakeCardCount != 2))
    return 0;
  BYTE cbTakes = cbSameCount == 3 ? 1 : 2;
  BYTE cbPlayCount = cbSameCount + cbTakes * cbTakeCardCount;
  if (cbHandCardCount > MAX_COUNT || cbHandCardCount < cbPlayCount) return 0;

  BYTE cbHand[MAX_COUNT];
  CopyCards(cbHand, cbHandCardData, cbHandCardCount);
  SortCardList(cbHand, cbHandCardCount, SORT_BY_VALUE);
  tagAnalyseCardResult A;
  AnalysebCardData(cbHand, cbHandCardCount, A);
  tagSearchCardResult Groups;
  BYTE cbGroups = SearchSameCard(cbHand, cbHandCardCount, cbReferCard, cbSameCount, &Groups);

  BYTE cbResults = 0;
  for (BYTE g = 0; g < cbGroups; g++) {
    BYTE cbPlay[MAX_COUNT];
    std::memcpy(cbPlay, Groups.cbResultCard[g], cbSameCount);
    BYTE cbGroupValue = GetCardLogicValue(cbPlay[0]);

    // Attachments: blocks of the attachment size first, then larger ones, lowest up.
    BYTE cbGot = 0;
    for (BYTE cbSize = cbTakeCardCount; cbSize <= 4 && cbGot < cbTakes; cbSize++) {
      BYTE cbRow = cbSize - 1;
      for (int j = A.cbBlockCount[cbRow] - 1; j >= 0 && cbGot < cbTakes; j--) {
        const BYTE* pBlock = &A.cbBlockCardData[cbRow][j * cbSize];
        if (GetCardLogicValue(pBlock[0]) == cbGroupValue) continue;
        std::memcpy(cbPlay + cbSameCount + cbGot * cbTakeCardCount, pBlock, cbTakeCardCount);
        cbGot++;
      }
    }
    if (cbGot < cbTakes) continue;
    if (pSearchCardResult == nullptr)
      cbResults++;
    else if (AddSearchResult(pSearchCardResult, cbPlay, cbPlayCount))
      cbResults++;
  }
  return cbResults;
}

BYTE CGameLogic::SearchLineCardType(const BYTE cbHandCardData[], BYTE cbHandCardCount,
                                    BYTE cbReferCard, BYTE cbBlockCount, BYTE cbLineCount,
                                    tagSearchCardResult* pSearchCardResult) const {
  if (pSearchCardResult != nullptr) std::memset(pSearchCardResult, 0, sizeof(*pSearchCardResult));
  if (cbBlockCount < 1 || cbBlockCount > 3 || cbHandCardCount > MAX_COUNT) return 0;

  // Step 1. Length and first start face.
  static constexpr BYTE kMinLength[3] = {5, 3, 2};
  const BYTE cbMinLength = kMinLength[cbBlockCount - 1];
  const bool bWhole = cbLineCount == 0;
  const int nLength = cbLineCount < cbMinLength ? cbMinLength : cbLineCount;
  int nStart = 3;
  if (cbReferCard != 0) {
    nStart = GetCardLogicValue(cbReferCard) + 2 - nLength;
    if (nStart < 3) nStart = 3;
  }
  if (nStart + nLength - 1 > LOGIC_ACE || cbHandCardCount < nLength * cbBlockCount) return 0;

  tagDistributing Distributing;
  AnalysebDistributing(cbHandCardData, cbHandCardCount, Distributing);

  // Step 2. A result: cbBlockCount cards per face, lowest face first, highest colour first.
  BYTE cbResults = 0;
  auto Emit = [&](int nLow, int nCount) {
    BYTE cbCards[MAX_COUNT];
    BYTE cbOut = 0;
    for (int v = nLow; v < nLow + nCount; v++) {
      const BYTE cbRow = DistributingRow(v);
      BYTE cbLeft = cbBlockCount;
      for (int c = 3; c >= 0 && cbLeft > 0; c--) {
        for (BYTE k = 0; k < Distributing.cbDistributing[cbRow][c] && cbLeft > 0; k++) {
          if (cbOut >= MAX_COUNT) return;
          cbCards[cbOut++] = MakeCardData(cbRow, static_cast<BYTE>(c));
          cbLeft--;
        }
      }
    }
    if (pSearchCardResult == nullptr)
      cbResults++;
    else if (AddSearchResult(pSearchCardResult, cbCards, cbOut))
      cbResults++;
  };

  // Step 3. Streaks of faces holding enough cards, 3 .. king, then the ace.
  int nStreak = 0;
  for (int v = nStart; v <= LOGIC_ACE; v++) {
    if (Distributing.cbDistributing[DistributingRow(v)][5] >= cbBlockCount) {
      nStreak++;
      if (!bWhole && nStreak == nLength) {
        Emit(v - nLength + 1, nLength);
        nStreak = nLength - 1;
      }
    } else {
      if (bWhole && nStreak >= cbMinLength) Emit(v - nStreak, nStreak);
      nStreak = 0;
    }
  }
  if (bWhole && nStreak >= cbMinLength) Emit(LOGIC_ACE + 1 - nStreak, nStreak);
  return cbResults;
}

BYTE CGameLogic::SearchThreeTwoLine(const BYTE cbHandCardData[], BYTE cbHandCardCount,
                                    tagSearchCardResult* pSearchCardResult) const {
  if (pSearchCardResult != nullptr) std::memset(pSearchCardResult, 0, sizeof(*pSearchCardResult));
  if (cbHandCardCount > MAX_COUNT) return 0;

  BYTE cbHand[MAX_COUNT];
  CopyCards(cbHand, cbHandCardData, cbHandCardCount);
  SortCardList(cbHand, cbHandCardCount, SORT_BY_VALUE);
  tagAnalyseCardResult A;
  AnalysebCardData(cbHand, cbHandCardCount, A);
  tagSearchCardResult Runs;
  BYTE cbRuns = SearchLineCardType(cbHand, cbHandCardCount, 0, 3, 0, &Runs);

  // The rest of the hand is every card whose value is not in the plane. Singles: one card
  // per value (singles, then pairs, triples, fours, each lowest first), then a second card
  // of the values that have one, so that attachments never form a triple. Pairs: one per
  // value, from pairs first, then triples and fours.
  auto Attach = [&A](int nLow, int nHigh, BYTE cbTakeCount, BYTE cbWanted, BYTE cbOut[]) {
    BYTE cbGot = 0;
    for (int nPass = 0; nPass < (cbTakeCount == 1 ? 2 : 1); nPass++) {
      for (BYTE cbSize = cbTakeCount + nPass; cbSize <= 4; cbSize++) {
        BYTE cbRow = cbSize - 1;
        for (int j = A.cbBlockCount[cbRow] - 1; j >= 0; j--) {
          if (cbGot == cbWanted) return cbGot;
          const BYTE* pBlock = &A.cbBlockCardData[cbRow][j * cbSize];
          BYTE cbValue = GetCardLogicValue(pBlock[0]);
          if (cbValue >= nLow && cbValue <= nHigh) continue;
          if (cbOut != nullptr)
            std::memcpy(cbOut + cbGot * cbTakeCount, pBlock + nPass, cbTakeCount);
          cbGot++;
        }
      }
    }
    return cbGot;
  };

  tagSearchCardResult PairPlanes = {}, SinglePlanes = {};
  for (BYTE r = 0; r < cbRuns; r++) {
    const BYTE* pRun = Runs.cbResultCard[r];
    const BYTE cbTriples = Runs.cbCardCount[r] / 3;
    const int nHigh = GetCardLogicValue(pRun[(cbTriples - 1) * 3]);

    // Drops triples from the low end until the rest supplies an attachment per triple.
    auto Fit = [&](BYTE cbStart, BYTE cbTakeCount) {
      BYTE cbUsed = cbStart;
      while (cbUsed >= 2 &&
             Attach(nHigh - cbUsed + 1, nHigh, cbTakeCount, cbUsed, nullptr) < cbUsed)
        cbUsed--;
      return cbUsed;
    };
    auto Build = [&](BYTE cbUsed, BYTE cbTakeCount, tagSearchCardResult& Planes) {
      BYTE cbPlane[MAX_COUNT];
      BYTE cbCore = cbUsed * 3;
      if (cbCore + cbUsed * cbTakeCount > MAX_COUNT) return;
      std::memcpy(cbPlane, pRun + (cbTriples - cbUsed) * 3, cbCore);
      Attach(nHigh - cbUsed + 1, nHigh, cbTakeCount, cbUsed, cbPlane + cbCore);
      AddSearchResult(&Planes, cbPlane, cbCore + cbUsed * cbTakeCount);
    };

    BYTE cbSingles = Fit(cbTriples, 1);
    if (cbSingles < 2) continue;  // a run left with at most five cards
    Build(cbSingles, 1, SinglePlanes);
    BYTE cbPairs = Fit(cbSingles, 2);
    if (cbPairs >= 2) Build(cbPairs, 2, PairPlanes);
  }

  // Pairs first, then singles.
  BYTE cbResults = 0;
  for (const tagSearchCardResult* pPlanes : {&PairPlanes, &SinglePlanes}) {
    for (BYTE i = 0; i < pPlanes->cbSearchCount; i++) {
      if (pSearchCardResult == nullptr)
        cbResults++;
      else if (AddSearchResult(pSearchCardResult, pPlanes->cbResultCard[i],
                               pPlanes->cbCardCount[i]))
        cbResults++;
    }
  }
  return cbResults;
}

bool CGameLogic::IsPlan(const BYTE cbCardData[], BYTE cbCardCount) const {
  if (cbCardCount != 8 && cbCardCount != 10) return false;
  BYTE cbCards[MAX_COUNT];
  CopyCards(cbCards, cbCardData, cbCardCount);
  SortCardList(cbCards, cbCardCount, SORT_BY_COUNT);
  tagAnalyseResult A;
  AnalysebCardData(cbCards, cbCardCount, A);
  if (A.cbFourCount != 0 || A.cbThreeCount != 2) return false;
  BYTE t1 = GetCardLogicValue(A.cbThreeCardData[0]);
  BYTE t2 = GetCardLogicValue(A.cbThreeCardData[3]);
  if (t1 != t2 + 1 && t2 != t1 + 1) return false;
  return cbCardCount == 8 ? A.cbSingleCount == 2 : A.cbDoubleCount == 2;
}
