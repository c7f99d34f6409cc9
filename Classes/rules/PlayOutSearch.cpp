// CPlayOutSearch: the safety tests (is a play unbeatable, is it sensible, can the hand be
// played out) with the search pool.
#include "rules/PlayOutSearch.h"

#include <cstring>
#include <new>

#include "rules/EnumUtil.h"

using namespace enumutil;

namespace {

using Logic = CPlayEnumerator;

// An opponent's hand as the safety tests read it: a sorted copy and its groups of equal
// values (highest first), with what the answers to bombs need. The opponents' hands do not
// change during a play-out search, so TestOutAllCard prepares them once for all its tests.
struct tagPreparedHand {
  bool bValid = false;  // 1..MAX_COUNT cards
  BYTE cbCards[MAX_COUNT];
  BYTE n = 0;
  BYTE cbGroupCount = 0;
  BYTE cbGroupSize[MAX_COUNT];
  BYTE cbGroupValue[MAX_COUNT];
  bool bRocket = false;
  bool bAnyFour = false;
  BYTE cbTopFour = 0;  // value of the highest group of exactly four cards, 0 when none

  void Prepare(const BYTE* pHand, BYTE cbCount) {
    bValid = cbCount > 0 && cbCount <= MAX_COUNT;
    if (!bValid) return;
    n = SortedCopy(pHand, cbCount, cbCards);
    bRocket = n >= 2 && cbCards[0] == CARD_BIG_JOKER && cbCards[1] == CARD_SMALL_JOKER;
    for (BYTE i = 0; i < n;) {
      const BYTE cbSize = GroupSize(cbCards, n, i);
      const BYTE cbValue = LV(cbCards[i]);
      cbGroupSize[cbGroupCount] = cbSize;
      cbGroupValue[cbGroupCount++] = cbValue;
      if (cbSize == 4) {
        if (!bAnyFour) cbTopFour = cbValue;  // groups come highest first
        bAnyFour = true;
      }
      i += cbSize;
    }
  }
};

// A play to be beaten: its sorted copy, type and first value.
struct tagPreparedTurn {
  bool bAnswerable = false;  // a legal play other than the rocket, at most MAX_COUNT cards
  BYTE cbCards[MAX_COUNT];
  BYTE tc = 0;
  BYTE tt = CT_INVALID;
  BYTE cbTop = 0;

  void Prepare(const BYTE* pTurn, BYTE cbCount) {
    if (cbCount > MAX_COUNT) return;
    tc = SortedCopy(pTurn, cbCount, cbCards);
    tt = Logic::GetCardType(cbCards, tc);
    if (tt == CT_INVALID || tt == CT_ROCKET) return;
    cbTop = LV(cbCards[0]);
    bAnswerable = true;
  }
};

// FindChain over a prepared hand's groups from its first value below a 2: true when the
// first chain it finds exists and its highest value is above cbAbove.
bool ChainAbove(const tagPreparedHand& Hand, BYTE cbBlock, BYTE cbMinLength, BYTE cbAbove) {
  BYTE g = 0;
  while (g < Hand.cbGroupCount && Hand.cbGroupValue[g] > LOGIC_ACE) g++;
  BYTE cbLength = 0, cbFirst = 0, cbLast = 0;  // chain length, its first and last values
  for (; g < Hand.cbGroupCount; g++) {
    const BYTE cbValue = Hand.cbGroupValue[g];
    if (Hand.cbGroupSize[g] >= cbBlock) {
      if (cbLength > 0 && cbValue + 1 == cbLast) {
        cbLength++;
      } else {
        if (cbLength >= cbMinLength) break;
        cbFirst = cbValue;
        cbLength = 1;
      }
      cbLast = cbValue;
    } else {
      if (cbLength >= cbMinLength) break;
      cbLength = 0;
    }
  }
  return cbLength > 0 && cbLength >= cbMinLength && cbFirst > cbAbove;
}

// True when the follow form of AnalyseOutCardType would list any candidate for the hand
// against the turn; the same rules, without building the candidates.
bool HasAnswer(const tagPreparedHand& Hand, const tagPreparedTurn& Turn) {
  if (!Hand.bValid || !Turn.bAnswerable) return false;
  const BYTE* cbHand = Hand.cbCards;
  const BYTE n = Hand.n;
  const BYTE* cbTurn = Turn.cbCards;
  const BYTE tc = Turn.tc;
  const BYTE tt = Turn.tt;
  const BYTE cbTop = Turn.cbTop;

  // Bombs and the rocket answer everything else; a bomb only higher fours and the rocket.
  if (tt == CT_BOMB) return Hand.bRocket || (Hand.bAnyFour && Hand.cbTopFour > cbTop);
  if (Hand.bRocket || Hand.bAnyFour) return true;

  // From here the hand holds no four and no rocket.
  switch (tt) {
    case CT_SINGLE:
    case CT_PAIR:
    case CT_TRIPLE:
      for (BYTE g = 0; g < Hand.cbGroupCount; g++) {
        if (Hand.cbGroupValue[g] <= cbTop) return false;  // the rest are lower still
        if (Hand.cbGroupSize[g] >= tt) return true;
      }
      return false;
    case CT_SINGLE_RUN:
    case CT_PAIR_RUN:
    case CT_TRIPLE_RUN: {
      const BYTE cbBlock = tt == CT_SINGLE_RUN ? 1 : (tt == CT_PAIR_RUN ? 2 : 3);
      return ChainAbove(Hand, cbBlock, static_cast<BYTE>(tc / cbBlock), cbTop);
    }
    case CT_TRIPLE_WITH_SINGLE:
    case CT_TRIPLE_WITH_PAIR: {
      const bool bSingles = tt == CT_TRIPLE_WITH_SINGLE;
      const BYTE t = tc / (bSingles ? 4 : 5);
      if (t == 0 || t > MAX_COMBINATION_SIZE) return false;
      BYTE cbTurnTriples[MAX_COUNT];
      BYTE cbTurnTripleCount = 0;
      Logic::GetAllThreeCard(cbTurn, tc, cbTurnTriples, cbTurnTripleCount);
      BYTE cbFrom = t > 1 ? FirstBelowTwo(cbHand, n) : 0;
      BYTE cbTriples[MAX_COUNT];
      BYTE cbTripleCount = 0;
      Logic::GetAllThreeCard(cbHand + cbFrom, static_cast<BYTE>(n - cbFrom), cbTriples,
                             cbTripleCount);
      if (cbTurnTripleCount == 0 || cbTripleCount < cbTurnTripleCount ||
          LV(cbTriples[0]) < LV(cbTurnTriples[0]))
        return false;
      const BYTE cbTurnTop = LV(cbTurnTriples[0]);
      for (BYTE i = 0; i + t <= cbTripleCount / 3; i++) {
        bool bChain = LV(cbTriples[i * 3]) > cbTurnTop;
        for (BYTE k = 1; k < t && bChain; k++)
          bChain = LV(cbTriples[(i + k) * 3]) + k == LV(cbTriples[i * 3]);
        if (!bChain) continue;
        BYTE cbRest[MAX_COUNT];
        const BYTE cbRestCount =
            CopyWithout(cbHand, n, cbTriples + i * 3, static_cast<BYTE>(t * 3), cbRest);
        BYTE cbUnits = cbRestCount;
        if (!bSingles) {
          BYTE cbPairs[MAX_COUNT];
          BYTE cbPairCount = 0;
          Logic::GetAllDoubleCard(cbRest, cbRestCount, cbPairs, cbPairCount);
          cbUnits = cbPairCount / 2;
        }
        if (cbUnits >= t) return true;
      }
      return false;
    }
    default:  // four with two: only fours beat it, and there are none
      return false;
  }
}

// The opponents of a chair (both farmers for the landlord, else the landlord), prepared;
// chairs outside the table are left out. Returns how many were prepared.
BYTE PrepareEnemies(const CDealKnowledge& Knowledge, WORD wTestUser, tagPreparedHand Enemies[2]) {
  WORD wEnemy[2];
  BYTE cbEnemyCount = 0;
  const WORD wBanker = Knowledge.m_wBankerChair;
  if (wTestUser == wBanker) {
    wEnemy[cbEnemyCount++] = static_cast<WORD>((wBanker + 1) % GAME_PLAYER);
    wEnemy[cbEnemyCount++] = static_cast<WORD>((wBanker + 2) % GAME_PLAYER);
  } else {
    wEnemy[cbEnemyCount++] = wBanker;
  }
  BYTE cbPrepared = 0;
  for (BYTE e = 0; e < cbEnemyCount; e++) {
    if (wEnemy[e] >= GAME_PLAYER) continue;
    Enemies[cbPrepared++].Prepare(Knowledge.m_cbUserCardData[wEnemy[e]],
                                  Knowledge.m_cbUserCardCount[wEnemy[e]]);
  }
  return cbPrepared;
}

// True when no prepared opponent's follow form would list a candidate against the play.
bool BeatenByNone(const tagPreparedHand Enemies[2], BYTE cbEnemyCount, const BYTE* pPlay,
                  BYTE cbPlayCount) {
  tagPreparedTurn Turn;
  Turn.Prepare(pPlay, cbPlayCount);
  for (BYTE e = 0; e < cbEnemyCount; e++) {
    if (HasAnswer(Enemies[e], Turn)) return false;
  }
  return true;
}

}  // namespace

// The opponents of a chair prepared, with what they were prepared from.
struct tagPreparedEnemies {
  bool bMade = false;
  WORD wTestUser = INVALID_CHAIR;
  WORD wBanker = INVALID_CHAIR;
  BYTE cbFromCount[GAME_PLAYER] = {};
  BYTE cbFrom[GAME_PLAYER][MAX_COUNT] = {};
  BYTE cbCount = 0;
  tagPreparedHand Hands[2];
};

CPlayOutSearch::CPlayOutSearch(const CDealKnowledge& Knowledge)
    : m_Knowledge(Knowledge), m_pEnemies(new tagPreparedEnemies) {}

CPlayOutSearch::~CPlayOutSearch() = default;

const tagPreparedEnemies& CPlayOutSearch::PreparedEnemies(WORD wTestUser) const {
  tagPreparedEnemies& E = *m_pEnemies;
  bool bSame = E.bMade && E.wTestUser == wTestUser && E.wBanker == m_Knowledge.m_wBankerChair;
  for (WORD w = 0; w < GAME_PLAYER && bSame; w++) {
    const BYTE cbCount = m_Knowledge.m_cbUserCardCount[w];
    bSame =
        E.cbFromCount[w] == cbCount && std::memcmp(E.cbFrom[w], m_Knowledge.m_cbUserCardData[w],
                                                   cbCount < MAX_COUNT ? cbCount : MAX_COUNT) == 0;
  }
  if (bSame) return E;
  E.bMade = true;
  E.wTestUser = wTestUser;
  E.wBanker = m_Knowledge.m_wBankerChair;
  std::memcpy(E.cbFromCount, m_Knowledge.m_cbUserCardCount, sizeof(E.cbFromCount));
  std::memcpy(E.cbFrom, m_Knowledge.m_cbUserCardData, sizeof(E.cbFrom));
  E.Hands[0] = tagPreparedHand{};  // Prepare adds to what it finds
  E.Hands[1] = tagPreparedHand{};
  E.cbCount = PrepareEnemies(m_Knowledge, wTestUser, E.Hands);
  return E;
}

// ---- Search pool -----------------------------------------------------------------------

tagHandCardInfo::tagHandCardInfo() { std::memset(this, 0, sizeof(*this)); }

tagHandCardInfo* tagStackHandCardInfo::PushNode() {
  tagHandCardInfo* pNode = nullptr;
  if (!m_FreeList.IsEmpty()) {
    pNode = m_FreeList[0];
    m_FreeList.RemoveAt(0);
  } else {
    pNode = new (std::nothrow) tagHandCardInfo;
    if (pNode == nullptr) return nullptr;
  }
  if (m_Stack.Add(pNode) < 0) {
    m_FreeList.Add(pNode);
    return nullptr;
  }
  return pNode;
}

bool tagStackHandCardInfo::Push(const tagHandCardInfo& HandCardInfo) {
  tagHandCardInfo* pNode = PushNode();
  if (pNode == nullptr) return false;
  std::memcpy(pNode, &HandCardInfo, sizeof(tagHandCardInfo));
  return true;
}

void tagStackHandCardInfo::Pop() {
  if (m_Stack.IsEmpty()) return;
  INT_PTR nLast = m_Stack.GetCount() - 1;
  tagHandCardInfo* pNode = m_Stack[nLast];
  m_Stack.RemoveAt(nLast);
  m_FreeList.Add(pNode);
}

void tagStackHandCardInfo::InitStack() {
  for (INT_PTR i = 0; i < m_Stack.GetCount(); i++) m_FreeList.Add(m_Stack[i]);
  m_Stack.RemoveAll();
}

void tagStackHandCardInfo::ClearAll() {
  for (INT_PTR i = 0; i < m_Stack.GetCount(); i++) delete m_Stack[i];
  for (INT_PTR i = 0; i < m_FreeList.GetCount(); i++) delete m_FreeList[i];
  m_Stack.RemoveAll();
  m_FreeList.RemoveAll();
}

// ---- Safety tests ----------------------------------------------------------------------

bool CPlayOutSearch::IsLargestCard(WORD wTestUser, const BYTE cbOutCardData[],
                                   BYTE cbOutCardCount) const {
  const tagPreparedEnemies& Enemies = PreparedEnemies(wTestUser);
  return BeatenByNone(Enemies.Hands, Enemies.cbCount, cbOutCardData, cbOutCardCount);
}

bool CPlayOutSearch::VerifyOutCard(WORD wTestUser, const BYTE cbOutCardData[], BYTE cbOutCardCount,
                                   const BYTE cbCurHandCardData[], BYTE cbCurHandCardCount,
                                   bool bFirstOutCard) const {
  if (cbCurHandCardCount > MAX_COUNT || cbOutCardCount > MAX_COUNT) return false;
  // Step 1. Going out while leading is always sensible.
  if (bFirstOutCard && cbOutCardCount == cbCurHandCardCount) return true;

  // Step 2. It must be unbeatable.
  if (!IsLargestCard(wTestUser, cbOutCardData, cbOutCardCount)) return false;
  BYTE cbBombs[MAX_COUNT];
  BYTE cbBombCount = 0;
  GetAllBomCard(cbCurHandCardData, cbCurHandCardCount, cbBombs, cbBombCount);
  return VerifyUnbeatenOutCard(wTestUser, cbOutCardData, cbOutCardCount, cbCurHandCardData,
                               cbCurHandCardCount, bFirstOutCard, cbBombs, cbBombCount);
}

bool CPlayOutSearch::VerifyUnbeatenOutCard(WORD wTestUser, const BYTE cbOutCardData[],
                                           BYTE cbOutCardCount, const BYTE cbCurHandCardData[],
                                           BYTE cbCurHandCardCount, bool bFirstOutCard,
                                           const BYTE cbBombs[], BYTE cbBombCount) const {
  const BYTE cbOutType = GetCardType(cbOutCardData, cbOutCardCount);
  // The hand after the play, made when a step reads it.
  BYTE cbRest[MAX_COUNT];
  BYTE cbRestCount = 0;
  bool bRestMade = false;
  auto MakeRest = [&]() {
    if (bRestMade) return;
    cbRestCount =
        CopyWithout(cbCurHandCardData, cbCurHandCardCount, cbOutCardData, cbOutCardCount, cbRest);
    bRestMade = true;
  };

  // Step 3. Bombs of the hand are not broken up, nor spent without need.
  if (cbBombCount > 0) {
    if (cbOutType == CT_FOUR_WITH_TWO || cbOutType == CT_FOUR_WITH_TWO_PAIRS) return false;
    if (cbOutType == CT_BOMB || cbOutType == CT_ROCKET) {
      if (cbOutCardCount == cbCurHandCardCount) return true;
      MakeRest();
      const BYTE cbRestType = GetCardType(cbRest, cbRestCount);
      if (wTestUser < GAME_PLAYER && cbBombCount == m_Knowledge.m_cbUserCardCount[wTestUser])
        return true;
      if (cbRestType != CT_INVALID && cbRestType != CT_FOUR_WITH_TWO &&
          cbRestType != CT_FOUR_WITH_TWO_PAIRS)
        return true;
      if (bFirstOutCard) {
        bool bEnemyOut = false;
        for (WORD wChair = 0; wChair < GAME_PLAYER; wChair++) {
          const WORD wBanker = m_Knowledge.m_wBankerChair;
          bool bEnemy = wTestUser == wBanker ? wChair != wBanker : wChair == wBanker;
          if (bEnemy && GetCardType(m_Knowledge.m_cbUserCardData[wChair],
                                    m_Knowledge.m_cbUserCardCount[wChair]) != CT_INVALID)
            bEnemyOut = true;
        }
        if (!bEnemyOut) return false;
      }
    } else if (cbOutType != CT_SINGLE_RUN && cbOutType != CT_INVALID) {
      for (BYTE i = 0; i < cbOutCardCount; i++) {
        if (HasFace(cbBombs, cbBombCount, Face(cbOutCardData[i]))) return false;
      }
    }
  }

  // Step 4. Whole hand, empty hand, or too few cards.
  if (cbOutCardCount == cbCurHandCardCount || cbCurHandCardCount == 0) return true;
  if (cbCurHandCardCount < cbOutCardCount) return false;

  // Step 5. High attachments only when nothing lower is left to attach.
  if (!bFirstOutCard && (cbOutType == CT_TRIPLE_WITH_SINGLE || cbOutType == CT_TRIPLE_WITH_PAIR ||
                         cbOutType == CT_FOUR_WITH_TWO || cbOutType == CT_FOUR_WITH_TWO_PAIRS)) {
    bool bHighAttached = false;
    for (BYTE i = 3; i < cbOutCardCount; i++) bHighAttached |= LV(cbOutCardData[i]) > LOGIC_ACE;
    bool bLowLeft = false;
    MakeRest();
    for (BYTE i = 0; i < cbRestCount; i++) bLowLeft |= LV(cbRest[i]) < LOGIC_TWO;
    if (bHighAttached && bLowLeft) return false;
  }

  // Step 6.
  return true;
}

// ---- Play-out search -------------------------------------------------------------------

std::uint32_t CPlayOutSearch::PositionOf(WORD wTestUser, bool bFirstOutCard) {
  tagSearchPosition Position;
  Position.wTestUser = wTestUser;
  Position.wBanker = m_Knowledge.m_wBankerChair;
  Position.bFirstOutCard = bFirstOutCard;
  Position.cbOwnCount = m_Knowledge.m_cbUserCardCount[wTestUser];
  for (WORD w = 0; w < GAME_PLAYER; w++) {
    if (w == wTestUser) continue;
    const BYTE cbCount = m_Knowledge.m_cbUserCardCount[w];
    if (cbCount > MAX_COUNT ||
        !CardSet(m_Knowledge.m_cbUserCardData[w], cbCount, Position.nEnemyHand[w]))
      return 0;
    Position.cbEnemyCount[w] = cbCount;
  }
  if (m_nPosition == 0 || !(Position == m_LastPosition)) {
    m_LastPosition = Position;
    if (++m_nPosition == 0) {  // numbers wrapped: forget every result
      for (tagSearchMemo& Memo : m_Memo) Memo = tagSearchMemo{};
      for (tagAnswerMemo& Memo : m_AnswerMemo) Memo = tagAnswerMemo{};
      m_nPosition = 1;
    }
  }
  return m_nPosition;
}

CPlayOutSearch::tagSearchMemo* CPlayOutSearch::FindMemo(std::uint64_t nHand,
                                                        std::uint32_t nPosition) {
  if (m_Memo.empty()) m_Memo.resize(kMemoSlots);
  std::uint64_t h = nHand * 0x9E3779B97F4A7C15ull;
  tagSearchMemo& Memo = m_Memo[(h >> 40) & (kMemoSlots - 1)];
  return Memo.nPosition == nPosition && Memo.nHand == nHand ? &Memo : nullptr;
}

void CPlayOutSearch::KeepMemo(std::uint64_t nHand, std::uint32_t nPosition, int nSteps, bool bFound,
                              bool bEnded) {
  if (m_Memo.empty()) m_Memo.resize(kMemoSlots);
  std::uint64_t h = nHand * 0x9E3779B97F4A7C15ull;
  tagSearchMemo& Memo = m_Memo[(h >> 40) & (kMemoSlots - 1)];
  // A search cut off says less than one that ended, or than one cut off after more steps.
  if (!bEnded && Memo.nHand == nHand && Memo.nPosition == nPosition &&
      (Memo.bEnded || Memo.nSteps >= nSteps))
    return;
  Memo.nHand = nHand;
  Memo.nPosition = nPosition;
  Memo.nSteps = static_cast<std::uint16_t>(nSteps);
  Memo.bFound = bFound;
  Memo.bEnded = bEnded;
}

bool CPlayOutSearch::TestOutAllCard(WORD wTestUser, const BYTE cbWantOutCard[],
                                    BYTE cbWantOutCardCount, bool bFirstOutCard) {
  if (wTestUser >= GAME_PLAYER) return false;
  const BYTE* pHand = m_Knowledge.m_cbUserCardData[wTestUser];
  const BYTE cbHandCount = m_Knowledge.m_cbUserCardCount[wTestUser];

  // Step 1. The play itself must be sensible; going out ends the search.
  if (!VerifyOutCard(wTestUser, cbWantOutCard, cbWantOutCardCount, pHand, cbHandCount,
                     bFirstOutCard))
    return false;
  if (cbWantOutCardCount == cbHandCount) return true;

  // Step 2. The root: the hand without the play. A node's hand stands for itself as a card
  // set when the hand is sorted and its cards distinct (every node is then the sorted hand
  // of its set); only then are results kept and taken.
  constexpr int kStepLimit = 500;
  BYTE cbRoot[MAX_COUNT];
  const BYTE cbRootCount =
      CopyWithout(pHand, cbHandCount, cbWantOutCard, cbWantOutCardCount, cbRoot);
  std::uint64_t nRootSet = 0;
  std::uint32_t nPosition = 0;
  if (IsSortedByValue(pHand, cbHandCount) && CardSet(cbRoot, cbRootCount, nRootSet))
    nPosition = PositionOf(wTestUser, bFirstOutCard);
  if (nPosition != 0) {
    const tagSearchMemo* pMemo = FindMemo(nRootSet, nPosition);
    if (pMemo != nullptr && pMemo->bEnded) return pMemo->bFound && pMemo->nSteps < kStepLimit;
    // Cut off before: from the first step it is cut off again.
    if (pMemo != nullptr && pMemo->nSteps >= kStepLimit - 1) return false;
  }
  m_StackHandCardInfo.InitStack();
  tagHandCardInfo* pRoot = m_StackHandCardInfo.PushNode();
  if (pRoot == nullptr) return false;
  pRoot->cbHandCardCount = cbRootCount;
  CopyCards(pRoot->cbHandCardData, cbRoot, cbRootCount);
  AnalyseOutCardType(pRoot->cbHandCardData, pRoot->cbHandCardCount, pRoot->CardTypeResult);
  GetAllBomCard(pRoot->cbHandCardData, pRoot->cbHandCardCount, pRoot->cbBombCardData,
                pRoot->cbBombCardCount);
  pRoot->cbResumeType = CT_SINGLE;
  pRoot->cbResumeIndex = 0;

  // The stacked nodes' card sets and the steps before each was pushed: a node's search
  // takes the steps from that one up to its pop (or up to the step that found the last
  // play).
  struct tagFrame {
    std::uint64_t nSet;
    int nPushedAt;
  };
  tagFrame Frames[kStepLimit + 1];  // one push at most a step
  int nDepth = 0;
  Frames[nDepth++] = {nRootSet, 0};
  int nStep = 0;
  auto Found = [&](int nFoundAt) {
    if (nPosition == 0) return true;
    for (int d = 0; d < nDepth; d++)
      KeepMemo(Frames[d].nSet, nPosition, nFoundAt - Frames[d].nPushedAt, true);
    return true;
  };
  // The step limit: every stacked node ran its steps up to the last one without ending.
  auto CutOff = [&]() {
    if (nPosition == 0) return false;
    for (int d = 0; d < nDepth; d++)
      KeepMemo(Frames[d].nSet, nPosition, kStepLimit - 1 - Frames[d].nPushedAt, false, false);
    return false;
  };

  // Step 3. Depth first through unbeatable candidates, marking each one tried.
  const tagPreparedEnemies& Prepared = PreparedEnemies(wTestUser);
  const tagPreparedHand* Enemies = Prepared.Hands;
  const BYTE cbEnemyCount = Prepared.cbCount;
  if (nPosition != 0 && m_AnswerMemo.empty()) m_AnswerMemo.resize(kAnswerSlots);
  // nPlay: the play's card set, 0 when it has none.
  auto Unbeaten = [&](const BYTE* pPlay, BYTE cbPlayCount, std::uint64_t nPlay) {
    if (nPosition == 0 || nPlay == 0)
      return BeatenByNone(Enemies, cbEnemyCount, pPlay, cbPlayCount);
    const std::uint64_t h = nPlay * 0x9E3779B97F4A7C15ull;
    tagAnswerMemo& Memo = m_AnswerMemo[(h >> 40) & (kAnswerSlots - 1)];
    if (Memo.nPosition != nPosition || Memo.nPlay != nPlay) {
      Memo.bUnbeaten = BeatenByNone(Enemies, cbEnemyCount, pPlay, cbPlayCount);
      Memo.nPlay = nPlay;
      Memo.nPosition = nPosition;
    }
    return Memo.bUnbeaten;
  };
  while (!m_StackHandCardInfo.IsEmpty()) {
    if (++nStep >= kStepLimit) return CutOff();
    tagHandCardInfo* pTop = m_StackHandCardInfo.Top();
    pTop->CardTypeResult[CT_FOUR_WITH_TWO].cbCardTypeCount = 0;
    pTop->CardTypeResult[CT_FOUR_WITH_TWO_PAIRS].cbCardTypeCount = 0;
    bool bChild = false;
    // The candidates before the node's resume point are all marked tried: the walk starts
    // there rather than passing them again.
    for (BYTE t = pTop->cbResumeType; t < TYPE_ENTRY_COUNT && !bChild; t++) {
      tagOutCardTypeResult& Entry = pTop->CardTypeResult[t];
      for (BYTE i = t == pTop->cbResumeType ? pTop->cbResumeIndex : 0; i < Entry.cbCardTypeCount;
           i++) {
        BYTE& cbCount = Entry.cbEachHandCardCount[i];
        if (cbCount == 0) continue;
        const BYTE* pCard = Entry.cbCardData[i];
        if (cbCount == pTop->cbHandCardCount) return Found(nStep);
        // The opponents' hands do not change during the search, so a candidate they beat
        // can be marked tried as well (its size differs from the hand's, checked above).
        std::uint64_t nPlaySet = 0;
        if (nPosition != 0 && !CardSet(pCard, cbCount, nPlaySet)) nPlaySet = 0;
        if (!Unbeaten(pCard, cbCount, nPlaySet)) {
          cbCount = 0;
          continue;
        }
        // VerifyOutCard from its step 3: its count checks and step 1 cannot fail here (hand
        // and candidate hold at most MAX_COUNT cards, the candidate is not the whole hand)
        // and its step 2 is the test just made.
        if (!VerifyUnbeatenOutCard(wTestUser, pCard, cbCount, pTop->cbHandCardData,
                                   pTop->cbHandCardCount, bFirstOutCard, pTop->cbBombCardData,
                                   pTop->cbBombCardCount)) {
          cbCount = 0;
          continue;
        }
        const BYTE cbPlayCount = cbCount;
        cbCount = 0;
        bChild = true;
        pTop->cbResumeType = t;
        pTop->cbResumeIndex = static_cast<BYTE>(i + 1);
        // A hand searched before in this position: its steps are counted, its result taken.
        std::uint64_t nChildSet = 0;
        if (nPosition != 0) {
          const std::uint64_t nTopSet = Frames[nDepth - 1].nSet;
          if (nPlaySet != 0 && (nPlaySet & ~nTopSet) == 0) {
            nChildSet = nTopSet & ~nPlaySet;
            if (const tagSearchMemo* pMemo = FindMemo(nChildSet, nPosition)) {
              if (!pMemo->bEnded) {
                // Cut off before after as many steps: it would run into the limit again.
                if (nStep + pMemo->nSteps >= kStepLimit - 1) return CutOff();
              } else if (!pMemo->bFound) {
                nStep += pMemo->nSteps;
                break;
              } else {
                const int nFoundAt = nStep + pMemo->nSteps;
                return nFoundAt >= kStepLimit ? CutOff() : Found(nFoundAt);
              }
            }
          } else {
            nPosition = 0;  // cannot happen: candidates are cards of the hand
          }
        }
        tagHandCardInfo* pChild = m_StackHandCardInfo.PushNode();
        if (pChild == nullptr) return false;
        pChild->cbHandCardCount = CopyWithout(pTop->cbHandCardData, pTop->cbHandCardCount, pCard,
                                              cbPlayCount, pChild->cbHandCardData);
        AnalyseOutCardType(pChild->cbHandCardData, pChild->cbHandCardCount, pChild->CardTypeResult);
        GetAllBomCard(pChild->cbHandCardData, pChild->cbHandCardCount, pChild->cbBombCardData,
                      pChild->cbBombCardCount);
        pChild->cbResumeType = CT_SINGLE;
        pChild->cbResumeIndex = 0;
        Frames[nDepth++] = {nChildSet, nStep};
        break;
      }
    }
    if (!bChild) {
      m_StackHandCardInfo.Pop();
      nDepth--;
      if (nPosition != 0)
        KeepMemo(Frames[nDepth].nSet, nPosition, nStep - Frames[nDepth].nPushedAt, false);
    }
  }

  // Step 4.
  return false;
}
