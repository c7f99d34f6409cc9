// CDealShaper: the shaped deal, the good cards, the random helpers, hand strength and the
// robot's bid.
#include "rules/DealShaper.h"

#include <cstring>

namespace {

// Percent chances of the shaped deal's pair and triple steps after construction.
constexpr BYTE kDefaultDealChance = 15;

// Wishes of the bid and the bid itself.
constexpr BYTE kPass = 255;
constexpr BYTE kFullBid = 3;

// Weights of the hand-strength score.
constexpr int kRunOrTripleWeight = 35;
constexpr int kFourWeight = 45;
constexpr int kHighCardWeight = 5;
constexpr int kStrongRocketWeight = 50;
constexpr int kWeakRocketWeight = 45;
constexpr int kStrongAbove = 120;
constexpr int kWeakBelow = 46;

using Logic = CPlayEnumerator;

BYTE LV(BYTE cbCard) { return Logic::GetCardLogicValue(cbCard); }

// One card of every block of the analysis, sorted by value.
BYTE BlockValueList(const tagAnalyseResult& A, BYTE cbList[MAX_COUNT]) {
  BYTE n = 0;
  for (BYTE i = 0; i < A.cbSingleCount; i++) cbList[n++] = A.cbSingleCardData[i];
  for (BYTE i = 0; i < A.cbDoubleCount; i++) cbList[n++] = A.cbDoubleCardData[i * 2];
  for (BYTE i = 0; i < A.cbThreeCount; i++) cbList[n++] = A.cbThreeCardData[i * 3];
  for (BYTE i = 0; i < A.cbFourCount; i++) cbList[n++] = A.cbFourCardData[i * 4];
  Logic::SortCardList(cbList, n, SORT_BY_VALUE);
  return n;
}

// The first window of cbWindow neighbouring list entries of the given type, or -1.
int FindWindow(const BYTE cbList[], BYTE cbCount, BYTE cbWindow, BYTE cbType) {
  for (int i = 0; i + cbWindow <= cbCount; i++) {
    if (Logic::GetCardType(cbList + i, cbWindow) == cbType) return i;
  }
  return -1;
}

// 1 when two neighbouring singles of the analysis are the rocket.
int RocketInSingles(const tagAnalyseResult& A) {
  for (BYTE i = 0; i + 1 < A.cbSingleCount; i++) {
    if (Logic::GetCardType(A.cbSingleCardData + i, 2) == CT_ROCKET) return 1;
  }
  return 0;
}

int CountOfValue(const BYTE cbCardData[], BYTE cbCardCount, BYTE cbValue) {
  int n = 0;
  for (BYTE i = 0; i < cbCardCount; i++) n += LV(cbCardData[i]) == cbValue ? 1 : 0;
  return n;
}

// Hand strength: runs taken out repeatedly, triples, fours, the rocket and high cards.
int HandStrength(const BYTE cbCardData[], BYTE cbCardCount, int nRocketWeight) {
  if (cbCardCount > MAX_COUNT) return 0;

  // Step 1. Blocks, the rocket and the high cards of the whole hand.
  tagAnalyseResult A;
  Logic::AnalysebCardData(cbCardData, cbCardCount, A);
  int nRocket = RocketInSingles(A);
  int nHigh = CountOfValue(cbCardData, cbCardCount, LOGIC_TWO) +
              CountOfValue(cbCardData, cbCardCount, LOGIC_ACE) +
              CountOfValue(cbCardData, cbCardCount, 13);

  // Step 2. Take single runs of five out of the value list until none is left.
  int nRuns = 0;
  BYTE cbHand[MAX_COUNT];
  BYTE cbCount = cbCardCount;
  CopyCards(cbHand, cbCardData, cbCardCount);
  for (;;) {
    tagAnalyseResult Current;
    Logic::AnalysebCardData(cbHand, cbCount, Current);
    BYTE cbList[MAX_COUNT];
    BYTE cbListCount = BlockValueList(Current, cbList);
    int nAt = FindWindow(cbList, cbListCount, 5, CT_SINGLE_RUN);
    if (nAt < 0) break;
    nRuns++;
    Logic::RemoveCard(cbList + nAt, 5, cbHand, cbCount);
    cbCount -= 5;
  }

  // Step 3. The score.
  return (nRuns + A.cbThreeCount) * kRunOrTripleWeight + A.cbFourCount * kFourWeight +
         nRocket * nRocketWeight + nHigh * kHighCardWeight;
}

// The first card of the deck (in deck order) with the given face, or -1.
int FindFace(const BYTE cbDeck[], BYTE cbCount, BYTE cbFace) {
  for (BYTE i = 0; i < cbCount; i++) {
    if ((cbDeck[i] & MASK_VALUE) == cbFace) return i;
  }
  return -1;
}

}  // namespace

// ---- Construction ----------------------------------------------------------------------

CDealShaper::CDealShaper() {
  m_cbDealChance[0] = kDefaultDealChance;
  m_cbDealChance[1] = kDefaultDealChance;
}

// ---- Bidding ---------------------------------------------------------------------------

BYTE CDealShaper::LandScore(const BYTE cbBidCardData[MAX_COUNT], BYTE cbCurrentLandScore) {
  // Step 1. Blocks and counts of the 17 highest bid cards.
  const BYTE cbCount = NORMAL_COUNT;
  const BYTE* cbCards = cbBidCardData;
  tagAnalyseResult A;
  AnalysebCardData(cbCards, cbCount, A);
  const int nRocket = RocketInSingles(A);
  int nJokers = 0;
  for (BYTE i = 0; i < cbCount; i++)
    nJokers += (cbCards[i] == CARD_SMALL_JOKER || cbCards[i] == CARD_BIG_JOKER) ? 1 : 0;
  const int nTwos = CountOfValue(cbCards, cbCount, LOGIC_TWO);
  const int nAces = CountOfValue(cbCards, cbCount, LOGIC_ACE);
  const int nFours = A.cbFourCount;
  const int nThrees = A.cbThreeCount;

  // Step 2. Single runs of eight and of five in the value list.
  BYTE cbList[MAX_COUNT];
  BYTE cbListCount = BlockValueList(A, cbList);
  const bool bRun8 = FindWindow(cbList, cbListCount, 8, CT_SINGLE_RUN) >= 0;
  const bool bRun5 = FindWindow(cbList, cbListCount, 5, CT_SINGLE_RUN) >= 0;

  // Step 3. Three consecutive pairs in the pair list.
  BYTE cbPairs[MAX_COUNT];
  BYTE cbPairCount = 0;
  for (BYTE i = 0; i < A.cbDoubleCount; i++) {
    cbPairs[cbPairCount++] = A.cbDoubleCardData[i * 2];
    cbPairs[cbPairCount++] = A.cbDoubleCardData[i * 2];
  }
  for (BYTE i = 0; i < A.cbThreeCount; i++) {
    cbPairs[cbPairCount++] = A.cbThreeCardData[i * 3];
    cbPairs[cbPairCount++] = A.cbThreeCardData[i * 3];
  }
  for (BYTE i = 0; i < A.cbFourCount; i++) {
    cbPairs[cbPairCount++] = A.cbFourCardData[i * 4];
    cbPairs[cbPairCount++] = A.cbFourCardData[i * 4];
  }
  SortCardList(cbPairs, cbPairCount, SORT_BY_VALUE);
  const bool bPairRun3 = FindWindow(cbPairs, cbPairCount, 6, CT_PAIR_RUN) >= 0;

  // Step 4. The wish.
  BYTE cbWish = 0;
  if (nFours + nRocket >= 2 || (nTwos >= 2 && nRocket == 1) || (nAces >= 2 && nTwos == 4))
    cbWish = 3;
  else if (nThrees > 2 || bRun8 || (bRun5 && bPairRun3) || (nTwos == 3 && nJokers == 1) ||
           (bPairRun3 && nThrees > 0))
    cbWish = 2;
  else if (nFours + nRocket == 1)
    cbWish = 1;
  else if (bRun5 && nThrees > 0)
    cbWish = 1;
  else
    return kPass;

  // Step 5. The bid.
  return GetLandScoreResult(cbWish, cbCurrentLandScore);
}

BYTE CDealShaper::GetLandScoreResult(BYTE cbWish, BYTE cbCurrentLandScore) {
  BYTE cbCurrent = cbCurrentLandScore == kPass ? 0 : cbCurrentLandScore;
  if (cbWish <= cbCurrent) return kPass;
  if (cbWish == 2 || cbWish == 3) return kFullBid;
  return kPass;
}

// ---- Deal shaping ----------------------------------------------------------------------

void CDealShaper::GetGoodCardData(BYTE cbGoodCardData[NORMAL_COUNT]) {
  // Step 1-2. A full random permutation of the good cards.
  BYTE cbPool[GOOD_CARD_COUNT];
  BYTE cbPermutation[GOOD_CARD_COUNT];
  std::memcpy(cbPool, m_cbGoodcardData, sizeof(cbPool));
  for (BYTE k = GOOD_CARD_COUNT; k >= 1; k--) {
    BYTE r = static_cast<BYTE>(m_pRandom->Next() % k);
    cbPermutation[GOOD_CARD_COUNT - k] = cbPool[r];
    cbPool[r] = cbPool[k - 1];
  }
  // Step 3. Its first 17 cards.
  CopyCards(cbGoodCardData, cbPermutation, NORMAL_COUNT);
}

bool CDealShaper::RemoveGoodCardData(const BYTE cbGoodcardData[], BYTE cbGoodCardCount,
                                     BYTE cbCardData[], BYTE cbCardCount) {
  return RemoveCard(cbGoodcardData, cbGoodCardCount, cbCardData, cbCardCount);
}

void CDealShaper::RandCardByNum(BYTE cbCardData[GAME_PLAYER][MAX_COUNT],
                                BYTE cbBackCard[BACK_COUNT]) {
  std::memset(cbBackCard, 0, BACK_COUNT);
  BYTE cbDeck[FULL_COUNT];
  BYTE cbCount = 0;
  MakeBaseCard(cbDeck, cbCardData, cbCount);
  SetOffCard(cbDeck, cbCardData, cbCount);
  CopyCards(cbBackCard, cbDeck, BACK_COUNT);
}

void CDealShaper::MakeBaseCard(BYTE cbCardData[FULL_COUNT], BYTE cbUserCard[GAME_PLAYER][MAX_COUNT],
                               BYTE& cbCardCount) {
  // Step 1. Empty hands and a shuffled deck.
  std::memset(cbUserCard, 0, sizeof(BYTE) * GAME_PLAYER * MAX_COUNT);
  cbCardCount = FULL_COUNT;
  RandCardList(*m_pRandom, cbCardData, FULL_COUNT);

  // Step 2. A single run of five per chair, starting at a face between 3 and 9.
  for (BYTE wChair = 0; wChair < GAME_PLAYER; wChair++) {
    BYTE cbStart = static_cast<BYTE>(m_pRandom->Next() % 7 + 3);
    BYTE cbRun[5];
    for (BYTE i = 0; i < 5; i++) {
      int nAt = FindFace(cbCardData, cbCardCount, static_cast<BYTE>(cbStart + i));
      cbRun[i] = cbCardData[nAt];  // every face has four cards; three chairs take one each
      cbUserCard[wChair][i] = cbRun[i];
    }
    RemoveCard(cbRun, 5, cbCardData, cbCardCount);
    cbCardCount -= 5;
  }

  // Step 3. Three random pairs of the deck per chair.
  for (BYTE wChair = 0; wChair < GAME_PLAYER; wChair++) {
    for (BYTE k = 0; k < 3; k++) {
      BYTE cbPairs[FULL_COUNT];
      BYTE cbPairCount = 0;
      GetAllDoubleCard(cbCardData, cbCardCount, cbPairs, cbPairCount);
      if (cbPairCount < 2) continue;  // cannot happen with 39 or more cards left
      BYTE i = static_cast<BYTE>(m_pRandom->Next() % (cbPairCount - 1));
      if (i % 2 == 1) i++;
      BYTE* pHand = cbUserCard[wChair];
      pHand[5 + k * 2] = cbPairs[i];
      pHand[6 + k * 2] = cbPairs[i + 1];
      RemoveCard(cbPairs + i, 2, cbCardData, cbCardCount);
      cbCardCount -= 2;
    }
  }
  // Step 4. 11 cards per chair, 21 in the deck.
}

void CDealShaper::SetOffCard(BYTE cbCardData[FULL_COUNT], BYTE cbUserCard[GAME_PLAYER][MAX_COUNT],
                             BYTE& cbCardCount) {
  BYTE cbUserCount[GAME_PLAYER] = {11, 11, 11};
  auto MoveCard = [&](BYTE wChair, int nAt) {
    BYTE cbCard = cbCardData[nAt];
    cbUserCard[wChair][cbUserCount[wChair]++] = cbCard;
    RemoveCard(&cbCard, 1, cbCardData, cbCardCount);
    cbCardCount--;
  };

  // Step 1. Chance-driven cards matching the deck's pairs (four draws, chance 0) and
  // triples (two draws, chance 1).
  struct tagDrawStep {
    BYTE cbChance;  // index into m_cbDealChance
    BYTE cbDraws;
    BYTE cbBlock;  // cards per group of the extractor
    void (*Extract)(const BYTE[], BYTE, BYTE[], BYTE&);
  };
  const tagDrawStep kDrawSteps[] = {{0, 4, 2, GetAllDoubleCard}, {1, 2, 3, GetAllThreeCard}};
  for (BYTE wChair = 0; wChair < GAME_PLAYER; wChair++) {
    for (const tagDrawStep& Step : kDrawSteps) {
      for (BYTE k = 0; k < Step.cbDraws; k++) {
        if (!GetRandByNum(Step.cbChance)) continue;
        BYTE cbGroups[FULL_COUNT];
        BYTE cbGroupCount = 0;
        Step.Extract(cbCardData, cbCardCount, cbGroups, cbGroupCount);
        if (cbGroupCount < Step.cbBlock) continue;  // no group left: nothing to draw from
        // A random position, moved up to the start of the next group when inside one.
        const BYTE r = static_cast<BYTE>(m_pRandom->Next() % (cbGroupCount - (Step.cbBlock - 1)));
        const BYTE i = static_cast<BYTE>((r + Step.cbBlock - 1) / Step.cbBlock * Step.cbBlock);
        MoveCard(wChair, FindFace(cbCardData, cbCardCount, cbGroups[i] & MASK_VALUE));
      }
    }
  }

  // Step 2. Random cards of the deck up to 17 per chair.
  for (BYTE wChair = 0; wChair < GAME_PLAYER; wChair++) {
    while (cbUserCount[wChair] < NORMAL_COUNT)
      MoveCard(wChair, static_cast<int>(m_pRandom->Next() % cbCardCount));
  }
  // Step 3. Three cards remain.
}

bool CDealShaper::GetRandByNum(BYTE cbIndex) {
  if (cbIndex > 1) return false;
  return m_pRandom->Next() % 100 < m_cbDealChance[cbIndex];
}

BYTE CDealShaper::GetRandomCard() { return m_cbCardData[m_pRandom->Next() % FULL_COUNT]; }

int CDealShaper::AverageRandom(int nMin, int nMax) {
  // The draws are below 2^31; their product wraps in 32 bits, as do range and remainder.
  int32_t a = static_cast<int32_t>(m_pRandom->Next());
  int32_t b = static_cast<int32_t>(m_pRandom->Next());
  int32_t nRange = static_cast<int32_t>(static_cast<uint32_t>(nMax - nMin) * 10000u);
  if (nRange == 0) nRange = 1;
  int32_t nProduct = static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
  int32_t nRemainder = nRange == -1 ? 0 : nProduct % nRange;
  return static_cast<int>((static_cast<double>(nMin) * 10000.0 + nRemainder) / 10000.0);
}

bool CDealShaper::IsRealUserCard(const BYTE cbCardData[], BYTE cbCardCount) {
  return HandStrength(cbCardData, cbCardCount, kStrongRocketWeight) > kStrongAbove;
}

bool CDealShaper::IsAndroidCard(const BYTE cbCardData[], BYTE cbCardCount) {
  return HandStrength(cbCardData, cbCardCount, kWeakRocketWeight) < kWeakBelow;
}
