// CPlayEnumerator: the extractors, the combinatorial helpers, the lead and follow forms of
// the candidate enumeration, the leftover score and four with two against a last card.
#include "rules/PlayEnumerator.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "rules/EnumUtil.h"

using namespace enumutil;

namespace {

using Logic = CPlayEnumerator;

// Empties every entry of a candidate array (only the headers: readers stop at the count).
void ClearEntries(tagOutCardTypeResult CardTypeResult[TYPE_ENTRY_COUNT]) {
  for (BYTE i = 0; i < TYPE_ENTRY_COUNT; i++) {
    CardTypeResult[i].cbCardType = CT_INVALID;
    CardTypeResult[i].cbCardTypeCount = 0;
  }
}

// Appends a candidate of cbCount cards made of two parts; a full entry drops it.
void AddCandidate(tagOutCardTypeResult& Entry, BYTE cbType, const BYTE* pFirst, BYTE cbFirst,
                  const BYTE* pSecond = nullptr, BYTE cbSecond = 0) {
  if (Entry.cbCardTypeCount >= MAX_TYPE_COUNT || cbFirst + cbSecond > MAX_COUNT) return;
  BYTE* pSlot = Entry.cbCardData[Entry.cbCardTypeCount];
  CopyCards(pSlot, pFirst, cbFirst);
  if (cbSecond > 0) CopyCards(pSlot + cbFirst, pSecond, cbSecond);
  Entry.cbEachHandCardCount[Entry.cbCardTypeCount] = static_cast<BYTE>(cbFirst + cbSecond);
  Entry.cbCardType = cbType;
  Entry.cbCardTypeCount++;
}

// The extractors' walk over a sorted copy (by value) of a list of up to a whole deck (a
// longer list gives nothing): with bRocketFirst the rocket first when the copy begins with
// it, then the first cbMinSize cards of every group of cbMinSize to cbMaxSize equal values.
// The out count is in cards. (The sizes are template arguments: the extractors are the
// innermost loops of the leftover score.)
template <BYTE cbMinSize, BYTE cbMaxSize, bool bRocketFirst>
void ExtractGroups(const BYTE* pCards, BYTE cbCount, BYTE* pOut, BYTE& cbOutCount) {
  cbOutCount = 0;
  if (cbCount > FULL_COUNT) return;
  // Most inputs are sorted already (hands and what is left of them): read those in place,
  // unless the out list shares bytes with the input.
  BYTE cbCopy[FULL_COUNT];
  const BYTE* cbTemp = pCards;
  const auto nIn = reinterpret_cast<std::uintptr_t>(pCards);
  const auto nOut = reinterpret_cast<std::uintptr_t>(pOut);
  const bool bOverlap = nOut < nIn + cbCount && nIn < nOut + FULL_COUNT;
  if (bOverlap || !IsSortedByValue(pCards, cbCount)) {
    CopyCards(cbCopy, pCards, cbCount);
    Logic::SortDeckByValue(cbCopy, cbCount);
    cbTemp = cbCopy;
  }
  if (bRocketFirst && cbCount >= 2 && cbTemp[0] == CARD_BIG_JOKER &&
      cbTemp[1] == CARD_SMALL_JOKER) {
    pOut[0] = cbTemp[0];
    pOut[1] = cbTemp[1];
    cbOutCount = 2;
  }
  for (BYTE i = 0; i < cbCount;) {
    const BYTE cbSize = GroupSize(cbTemp, cbCount, i);
    if (cbSize >= cbMinSize && cbSize <= cbMaxSize) {
      CopyCards(pOut + cbOutCount, cbTemp + i, cbMinSize);
      cbOutCount = static_cast<BYTE>(cbOutCount + cbMinSize);
    }
    i += cbSize;
  }
}

// The first chain, from cbStart of a sorted list, of at least cbMinLength consecutive
// values holding cbBlock cards each; the chain is as long as it goes. Writes the index of
// the first card of each value (highest first) and returns the length, 0 when none.
BYTE FindChain(const BYTE* pList, BYTE cbCount, BYTE cbStart, BYTE cbBlock, BYTE cbMinLength,
               BYTE cbAt[MAX_COUNT]) {
  BYTE cbLength = 0;
  for (BYTE i = cbStart; i < cbCount;) {
    BYTE cbSize = GroupSize(pList, cbCount, i);
    if (cbSize >= cbBlock) {
      if (cbLength > 0 && LV(pList[i]) + 1 == LV(pList[cbAt[cbLength - 1]])) {
        cbAt[cbLength++] = i;
      } else {
        if (cbLength >= cbMinLength) return cbLength;
        cbAt[0] = i;
        cbLength = 1;
      }
    } else {
      if (cbLength >= cbMinLength) return cbLength;
      cbLength = 0;
    }
    i += cbSize;
  }
  return cbLength >= cbMinLength ? cbLength : 0;
}

// The cards of a chain: cbBlock cards of each value, highest value first.
BYTE ChainCards(const BYTE* pList, const BYTE* cbAt, BYTE cbLength, BYTE cbBlock,
                BYTE cbOut[MAX_COUNT]) {
  BYTE n = 0;
  for (BYTE i = 0; i < cbLength; i++) {
    for (BYTE k = 0; k < cbBlock; k++) cbOut[n++] = pList[cbAt[i] + k];
  }
  return n;
}

// The chain walk of the run enumerations: on a copy of the hand, from its first card below
// a 2, the first chain of at least cbMinLength values of cbBlock cards each goes to
// OnChain(cards, values, card count) and then leaves the copy; the walk repeats from the
// same start while more than cbMinLeft cards remain, a chain is found and OnChain is true.
template <class ChainStep>
void WalkChains(const BYTE* pHand, BYTE cbHandCount, BYTE cbBlock, BYTE cbMinLength, BYTE cbMinLeft,
                ChainStep&& OnChain) {
  BYTE cbWork[MAX_COUNT];
  BYTE cbLeft = cbHandCount;
  CopyCards(cbWork, pHand, cbHandCount);
  const BYTE cbStart = FirstBelowTwo(cbWork, cbLeft);
  BYTE cbAt[MAX_COUNT];
  BYTE cbRun[MAX_COUNT];
  while (cbLeft > cbMinLeft) {
    const BYTE cbLength = FindChain(cbWork, cbLeft, cbStart, cbBlock, cbMinLength, cbAt);
    if (cbLength == 0) break;
    const BYTE cbCards = ChainCards(cbWork, cbAt, cbLength, cbBlock, cbRun);
    if (!OnChain(static_cast<const BYTE*>(cbRun), cbLength, cbCards)) break;
    TakeOut(cbRun, cbCards, cbWork, cbLeft);
  }
}

// The chains of the lead form for one block size (1 single runs, 2 pair runs, 3 triple
// runs), walked while more than cbMinLeft cards remain. With bParts each chain gives its
// prefixes from cbMinLength values up to one short of the whole (all from its top), then
// its suffixes from cbMinLength values up to the whole chain (all down to its lowest
// value); otherwise the whole chain once.
void AddLeadChains(const BYTE* pHand, BYTE cbHandCount, BYTE cbBlock, BYTE cbMinLength,
                   BYTE cbMinLeft, bool bParts, BYTE cbType, tagOutCardTypeResult& Entry) {
  WalkChains(pHand, cbHandCount, cbBlock, cbMinLength, cbMinLeft,
             [&](const BYTE* pRun, BYTE cbLength, BYTE cbCards) {
               if (!bParts) {
                 AddCandidate(Entry, cbType, pRun, cbCards);
                 return true;
               }
               for (BYTE k = cbMinLength; k < cbLength; k++)
                 AddCandidate(Entry, cbType, pRun, static_cast<BYTE>(k * cbBlock));
               for (BYTE k = cbMinLength; k <= cbLength; k++)
                 AddCandidate(Entry, cbType, pRun + (cbLength - k) * cbBlock,
                              static_cast<BYTE>(k * cbBlock));
               return true;
             });
}

// Every choice of cbChoose out of cbUnits attachment units, by Combination over their
// positions and in its order; none when there are fewer units than choices.
struct tagUnitChoices {
  BYTE cbRows[MAX_COMBINATION_ROWS][MAX_COMBINATION_SIZE];
  BYTE cbRowCount = 0;
  BYTE cbChoose;

  tagUnitChoices(BYTE cbUnits, BYTE cbChooseOf) : cbChoose(cbChooseOf) {
    if (cbUnits < cbChoose || cbUnits > MAX_COUNT) return;
    BYTE cbIndex[MAX_COUNT];
    for (BYTE k = 0; k < cbUnits; k++) cbIndex[k] = k;
    BYTE cbWork[MAX_COMBINATION_SIZE];
    Logic::Combination(cbWork, 0, cbRows, cbRowCount, cbIndex, cbChoose, cbUnits, cbChoose);
  }
  // The cards of choice r: the cbUnit cards of every chosen unit of pAttach, in order, as
  // many as cbOut holds.
  template <std::size_t N>
  BYTE Cards(BYTE r, const BYTE* pAttach, BYTE cbUnit, BYTE (&cbOut)[N]) const {
    BYTE n = 0;
    for (BYTE k = 0; k < cbChoose; k++) {
      for (BYTE b = 0; b < cbUnit && n < N; b++) cbOut[n++] = pAttach[cbRows[r][k] * cbUnit + b];
    }
    return n;
  }
};

// The attachment units of the rest of a hand: its cards (cbUnit 1) or its pairs (cbUnit 2,
// GetAllDoubleCard). Returns the count in cards.
BYTE AttachmentsOf(const BYTE* pRest, BYTE cbRestCount, BYTE cbUnit, BYTE cbOut[MAX_COUNT]) {
  if (cbUnit == 2) {
    BYTE cbCount = 0;
    Logic::GetAllDoubleCard(pRest, cbRestCount, cbOut, cbCount);
    return cbCount;
  }
  CopyCards(cbOut, pRest, cbRestCount);
  return cbRestCount;
}

// A hand without its bombs and rocket; returns the new count.
BYTE WithoutBombs(const BYTE* pHand, BYTE cbHandCount, BYTE cbOut[MAX_COUNT]) {
  BYTE cbCount = cbHandCount;
  CopyCards(cbOut, pHand, cbHandCount);
  BYTE cbBombs[MAX_COUNT];
  BYTE cbBombCount = 0;
  Logic::GetAllBomCard(cbOut, cbCount, cbBombs, cbBombCount);
  TakeOut(cbBombs, cbBombCount, cbOut, cbCount);
  return cbCount;
}

// Planes over a list of triples (three bytes each, descending): a leading triple of 2s is
// skipped; every chain of two or more consecutive triples, and each of its tails down to
// its last two triples, gets one candidate per choice of attachments. cbUnit is 1 (single
// cards of pAttach) or 2 (pairs of pAttach, two bytes each).
void AddPlanes(const BYTE* pTriples, BYTE cbTripleCount, const BYTE* pAttach, BYTE cbAttachCount,
               BYTE cbUnit, BYTE cbType, tagOutCardTypeResult& Entry) {
  BYTE cbTriples = cbTripleCount / 3;
  BYTE i = 0;
  if (cbTriples > 0 && LV(pTriples[0]) == LOGIC_TWO) i = 1;
  const BYTE cbUnits = cbAttachCount / cbUnit;
  while (i < cbTriples) {
    BYTE j = i;
    while (j + 1 < cbTriples && LV(pTriples[(j + 1) * 3]) + 1 == LV(pTriples[j * 3])) j++;
    BYTE cbChain = static_cast<BYTE>(j - i + 1);
    for (BYTE u = cbChain; u >= 2; u--) {
      if (cbUnits < u || u > MAX_COMBINATION_SIZE) continue;
      const BYTE* pTail = pTriples + (i + cbChain - u) * 3;
      const tagUnitChoices Choices(cbUnits, u);
      for (BYTE r = 0; r < Choices.cbRowCount; r++) {
        BYTE cbAttach[MAX_COUNT];
        const BYTE n = Choices.Cards(r, pAttach, cbUnit, cbAttach);
        AddCandidate(Entry, cbType, pTail, static_cast<BYTE>(u * 3), cbAttach, n);
      }
    }
    i = static_cast<BYTE>(j + 1);
  }
}

// Chains of cbChainLength consecutive triples starting at every triple of pTriples whose top
// beats cbTurnTop, each with every choice of attachments from the hand without the chain:
// cbUnit 1 takes single cards of the rest, 2 its pairs (GetAllDoubleCard).
void AddTripleChainsWith(const BYTE* pHand, BYTE cbHandCount, const BYTE* pTriples,
                         BYTE cbTripleCount, BYTE cbChainLength, BYTE cbTurnTop, BYTE cbUnit,
                         BYTE cbType, tagOutCardTypeResult& Entry) {
  BYTE cbTriples = cbTripleCount / 3;
  if (cbChainLength == 0 || cbChainLength > MAX_COMBINATION_SIZE) return;
  for (BYTE i = 0; i + cbChainLength <= cbTriples; i++) {
    bool bChain = true;
    for (BYTE k = 1; k < cbChainLength && bChain; k++)
      bChain = LV(pTriples[(i + k) * 3]) + k == LV(pTriples[i * 3]);
    if (!bChain || LV(pTriples[i * 3]) <= cbTurnTop) continue;

    const BYTE* pChain = pTriples + i * 3;
    const BYTE cbChainCards = static_cast<BYTE>(cbChainLength * 3);
    BYTE cbRest[MAX_COUNT];
    const BYTE cbRestCount = CopyWithout(pHand, cbHandCount, pChain, cbChainCards, cbRest);
    BYTE cbAttach[MAX_COUNT];
    const BYTE cbUnits = AttachmentsOf(cbRest, cbRestCount, cbUnit, cbAttach) / cbUnit;
    if (cbUnits < cbChainLength) continue;

    const tagUnitChoices Choices(cbUnits, cbChainLength);
    for (BYTE r = 0; r < Choices.cbRowCount; r++) {
      BYTE cbTake[MAX_COUNT];
      const BYTE n = Choices.Cards(r, cbAttach, cbUnit, cbTake);
      AddCandidate(Entry, cbType, pChain, cbChainCards, cbTake, n);
    }
  }
}

// Entry 11 before a follow: the rocket when the hand begins with it, then every four, or
// only the fours above cbAbove.
void AddBombs(const BYTE* pHand, BYTE cbHandCount, BYTE cbAbove, tagOutCardTypeResult& Entry) {
  BYTE i = 0;
  if (cbHandCount >= 2 && pHand[0] == CARD_BIG_JOKER && pHand[1] == CARD_SMALL_JOKER) {
    AddCandidate(Entry, CT_BOMB, pHand, 2);
    i = 2;
  }
  while (i < cbHandCount) {
    BYTE cbSize = GroupSize(pHand, cbHandCount, i);
    if (cbSize == 4 && LV(pHand[i]) > cbAbove) AddCandidate(Entry, CT_BOMB, pHand + i, 4);
    i += cbSize;
  }
}

// The lead form on the groups of a sorted hand of distinct cards: every extractor of the
// lead form takes the first (highest) cards of a group, so each step reads the groups
// directly instead of walking and cutting card lists. The steps and their order are those
// of the list form.
struct tagHandGroups {
  const BYTE* pHand;                    // sorted by value
  BYTE n;                               // cards
  BYTE cbCount;                         // groups, highest value first
  BYTE cbStart[MAX_COUNT];              // index of a group's first card
  BYTE cbSize[MAX_COUNT];               // its cards
  BYTE cbValue[MAX_COUNT];              // its logic value
  BYTE cbOfValue[LOGIC_BIG_JOKER + 1];  // the group of a value; 0xFF when none

  tagHandGroups(const BYTE* pSorted, BYTE cbCards) : pHand(pSorted), n(cbCards), cbCount(0) {
    for (BYTE& g : cbOfValue) g = 0xFF;
    for (BYTE i = 0; i < n;) {
      const BYTE cbSizeOf = GroupSize(pHand, n, i);
      cbStart[cbCount] = i;
      cbSize[cbCount] = cbSizeOf;
      cbValue[cbCount] = LV(pHand[i]);
      cbOfValue[cbValue[cbCount]] = cbCount;
      cbCount++;
      i = static_cast<BYTE>(i + cbSizeOf);
    }
  }
  bool HasRocket() const {
    return n >= 2 && pHand[0] == CARD_BIG_JOKER && pHand[1] == CARD_SMALL_JOKER;
  }
};

// The chain walk of AddLeadChains on the groups: the cards taken of each value are its
// first ones, so what is left of a group is its count less those taken.
void AddLeadChainsOfGroups(const tagHandGroups& G, BYTE cbBlock, BYTE cbMinLength, BYTE cbMinLeft,
                           bool bParts, BYTE cbType, tagOutCardTypeResult& Entry) {
  BYTE cbTaken[LOGIC_BIG_JOKER + 1] = {};
  BYTE cbLeft = G.n;
  BYTE cbRun[MAX_COUNT];
  while (cbLeft > cbMinLeft) {
    // FindChain from the first value below a 2: consecutive values holding a block each.
    BYTE cbLength = 0, cbTop = 0, cbLast = 0;
    for (BYTE g = 0; g < G.cbCount; g++) {
      const BYTE v = G.cbValue[g];
      if (v > LOGIC_ACE) continue;
      const BYTE cbHeld = static_cast<BYTE>(G.cbSize[g] - cbTaken[v]);
      if (cbHeld == 0) continue;  // not a group of the working list any more
      if (cbHeld >= cbBlock) {
        if (cbLength > 0 && v + 1 == cbLast) {
          cbLength++;
        } else {
          if (cbLength >= cbMinLength) break;
          cbTop = v;
          cbLength = 1;
        }
        cbLast = v;
      } else {
        if (cbLength >= cbMinLength) break;
        cbLength = 0;
      }
    }
    if (cbLength < cbMinLength || cbLength == 0) break;
    BYTE cbCards = 0;
    for (BYTE k = 0; k < cbLength; k++) {
      const BYTE v = static_cast<BYTE>(cbTop - k);
      const BYTE* pGroup = G.pHand + G.cbStart[G.cbOfValue[v]] + cbTaken[v];
      for (BYTE b = 0; b < cbBlock; b++) cbRun[cbCards++] = pGroup[b];
      cbTaken[v] = static_cast<BYTE>(cbTaken[v] + cbBlock);
    }
    if (!bParts) {
      AddCandidate(Entry, cbType, cbRun, cbCards);
    } else {
      for (BYTE k = cbMinLength; k < cbLength; k++)
        AddCandidate(Entry, cbType, cbRun, static_cast<BYTE>(k * cbBlock));
      for (BYTE k = cbMinLength; k <= cbLength; k++)
        AddCandidate(Entry, cbType, cbRun + (cbLength - k) * cbBlock,
                     static_cast<BYTE>(k * cbBlock));
    }
    cbLeft = static_cast<BYTE>(cbLeft - cbCards);
  }
}

void AnalyseLeadOfGroups(const tagHandGroups& G,
                         tagOutCardTypeResult CardTypeResult[TYPE_ENTRY_COUNT]) {
  const BYTE* cbHand = G.pHand;
  const BYTE n = G.n;
  // Step 1. Every card as a single.
  for (BYTE i = 0; i < n; i++) AddCandidate(CardTypeResult[CT_SINGLE], CT_SINGLE, cbHand + i, 1);
  // Step 2. Every pair: the first two of every group of two or more.
  for (BYTE g = 0; g < G.cbCount; g++) {
    if (G.cbSize[g] >= 2) AddCandidate(CardTypeResult[CT_PAIR], CT_PAIR, cbHand + G.cbStart[g], 2);
  }
  // Step 3. Every triple.
  BYTE cbTriples[MAX_COUNT];  // the first three of every group of three or more
  BYTE cbTripleCount = 0;
  for (BYTE g = 0; g < G.cbCount; g++) {
    if (G.cbSize[g] < 3) continue;
    AddCandidate(CardTypeResult[CT_TRIPLE], CT_TRIPLE, cbHand + G.cbStart[g], 3);
    CopyCards(cbTriples + cbTripleCount, cbHand + G.cbStart[g], 3);
    cbTripleCount = static_cast<BYTE>(cbTripleCount + 3);
  }
  // Step 4. The rocket, then every four.
  const bool bRocket = G.HasRocket();
  if (bRocket) AddCandidate(CardTypeResult[CT_BOMB], CT_BOMB, cbHand, 2);
  for (BYTE g = 0; g < G.cbCount; g++) {
    if (G.cbSize[g] == 4) AddCandidate(CardTypeResult[CT_BOMB], CT_BOMB, cbHand + G.cbStart[g], 4);
  }
  // Steps 5 to 7. Single runs, pair runs, triple runs.
  AddLeadChainsOfGroups(G, 1, 5, 4, true, CT_SINGLE_RUN, CardTypeResult[CT_SINGLE_RUN]);
  AddLeadChainsOfGroups(G, 2, 3, 5, true, CT_PAIR_RUN, CardTypeResult[CT_PAIR_RUN]);
  AddLeadChainsOfGroups(G, 3, 2, 5, false, CT_TRIPLE_RUN, CardTypeResult[CT_TRIPLE_RUN]);
  // Step 8. Triples with singles, on the hand without bombs and rocket: its triples are the
  // groups of exactly three, the attachments the cards of the groups of one and two.
  {
    BYTE cbThrees[MAX_COUNT], cbThreeCount = 0;
    BYTE cbRest[MAX_COUNT], cbRestCount = 0;
    for (BYTE g = 0; g < G.cbCount; g++) {
      const BYTE* pGroup = cbHand + G.cbStart[g];
      if (G.cbSize[g] == 3) {
        CopyCards(cbThrees + cbThreeCount, pGroup, 3);
        cbThreeCount = static_cast<BYTE>(cbThreeCount + 3);
      } else if (G.cbSize[g] <= 2 && !(bRocket && G.cbValue[g] >= LOGIC_SMALL_JOKER)) {
        CopyCards(cbRest + cbRestCount, pGroup, G.cbSize[g]);
        cbRestCount = static_cast<BYTE>(cbRestCount + G.cbSize[g]);
      }
    }
    tagOutCardTypeResult& Entry = CardTypeResult[CT_TRIPLE_WITH_SINGLE];
    for (BYTE t = 0; t < cbThreeCount; t += 3) {
      for (BYTE r = 0; r < cbRestCount; r++)
        AddCandidate(Entry, CT_TRIPLE_WITH_SINGLE, cbThrees + t, 3, cbRest + r, 1);
    }
    AddPlanes(cbThrees, cbThreeCount, cbRest, cbRestCount, 1, CT_TRIPLE_WITH_SINGLE, Entry);
  }
  // Step 9. Triples with pairs: the triples of the whole hand (a four's first three), the
  // pairs of what is left (the groups of exactly two).
  {
    BYTE cbPairs[MAX_COUNT], cbPairCount = 0;
    for (BYTE g = 0; g < G.cbCount; g++) {
      if (G.cbSize[g] != 2) continue;
      CopyCards(cbPairs + cbPairCount, cbHand + G.cbStart[g], 2);
      cbPairCount = static_cast<BYTE>(cbPairCount + 2);
    }
    tagOutCardTypeResult& Entry = CardTypeResult[CT_TRIPLE_WITH_PAIR];
    for (BYTE t = 0; t < cbTripleCount; t += 3) {
      for (BYTE p = 0; p < cbPairCount; p += 2)
        AddCandidate(Entry, CT_TRIPLE_WITH_PAIR, cbTriples + t, 3, cbPairs + p, 2);
    }
    AddPlanes(cbTriples, cbTripleCount, cbPairs, cbPairCount, 2, CT_TRIPLE_WITH_PAIR, Entry);
  }
}

// The 24 orders of the four extractors, in the order Permutation yields them.
struct tagExtractorOrders {
  BYTE cbOrder[PERMUTATION_ROWS][4];
  BYTE cbCount = 0;
  tagExtractorOrders() {
    BYTE cbList[4] = {0, 1, 2, 3};
    Logic::Permutation(cbList, 0, 4, cbOrder, cbCount);
  }
};
const tagExtractorOrders& ExtractorOrders() {
  static const tagExtractorOrders Orders;
  return Orders;
}

// The leftover score's walk: over the 24 orders of the extractors (bombs and the rocket,
// lines, triples, pairs), what each order leaves as singles; the fewest win, the first order
// on a tie. What is left after the first k extractors depends only on those k, and
// consecutive orders share their first steps (Permutation keeps a prefix while it varies the
// rest), so each order starts from the kept state of the longest prefix it shares with the
// one before. The singles of the winning order go to cbSingleCard when it is not null.
//
// On the card list, for any list (a card may come twice or be no card at all).
BYTE LeftoverSinglesOfList(const BYTE* cbLeft, BYTE cbLeftCount, BYTE* cbSingleCard) {
  const tagExtractorOrders& Orders = ExtractorOrders();
  constexpr BYTE kExtractors = 4;
  BYTE cbState[kExtractors + 1][MAX_COUNT];  // what is left after the first k extractors
  BYTE cbStateCount[kExtractors + 1];
  CopyCards(cbState[0], cbLeft, cbLeftCount);
  cbStateCount[0] = cbLeftCount;
  BYTE cbScore = SCORE_WORST;
  for (BYTE p = 0; p < Orders.cbCount; p++) {
    BYTE k = 0;
    while (p > 0 && k < kExtractors && Orders.cbOrder[p][k] == Orders.cbOrder[p - 1][k]) k++;
    for (; k < kExtractors; k++) {
      BYTE* cbWork = cbState[k + 1];
      BYTE& cbWorkCount = cbStateCount[k + 1];
      cbWorkCount = cbStateCount[k];
      CopyCards(cbWork, cbState[k], cbWorkCount);
      BYTE cbFound[MAX_COUNT];
      BYTE cbFoundCount = 0;
      switch (Orders.cbOrder[p][k]) {
        case 0:
          Logic::GetAllBomCard(cbWork, cbWorkCount, cbFound, cbFoundCount);
          break;
        case 1:
          Logic::GetAllLineCard(cbWork, cbWorkCount, cbFound, cbFoundCount);
          break;
        case 2:
          Logic::GetAllThreeCard(cbWork, cbWorkCount, cbFound, cbFoundCount);
          break;
        default:
          Logic::GetAllDoubleCard(cbWork, cbWorkCount, cbFound, cbFoundCount);
          break;
      }
      TakeOut(cbFound, cbFoundCount, cbWork, cbWorkCount);
    }
    BYTE cbSingles[MAX_COUNT];
    BYTE cbSingleCount = 0;
    Logic::GetAllSingleCard(cbState[kExtractors], cbStateCount[kExtractors], cbSingles,
                            cbSingleCount);
    if (cbSingleCount < cbScore) {
      cbScore = cbSingleCount;
      if (cbSingleCard != nullptr) CopyCards(cbSingleCard, cbSingles, cbSingleCount);
    }
  }
  return cbScore;
}

// The same walk on the cards of each value that are left. Every extractor takes the first,
// highest cards of a value of the sorted list, so the cards left of a value are always its
// lowest ones: the counts alone say what is left, and a single left is the lowest card of its
// value. For a sorted list of distinct cards.
//
// The counts (0 to 4) of the values 3 to 17 are four-bit fields of one word, value v at bits
// 4 (v - 3); each extractor is a few word operations on all values at once.
namespace packed {

constexpr unsigned Shift(BYTE cbValue) { return 4u * (cbValue - 3u); }
constexpr std::uint64_t kOnes = 0x0111111111111111ull & ((std::uint64_t{1} << 60) - 1);  // 15
constexpr std::uint64_t kLineValues = (std::uint64_t{1} << Shift(LOGIC_TWO)) - 1;        // 3..ace
constexpr std::uint64_t kBombValues = (std::uint64_t{1} << Shift(LOGIC_SMALL_JOKER)) - 1;

// A 1 in the field of every value holding at least k cards (1 <= k <= 4).
constexpr std::uint64_t AtLeast(std::uint64_t nCounts, unsigned k) {
  return ((nCounts + (8u - k) * kOnes) >> 3) & kOnes;
}
// The number of fields holding 1 in a word of 0 or 1 fields: the product sums them into the
// top field (no sum reaches 16), without a population count the target may lack.
constexpr unsigned FieldCount(std::uint64_t nFlags) {
  return static_cast<unsigned>(((nFlags * kOnes) >> Shift(LOGIC_BIG_JOKER)) & 0xF);
}

void TakeBombs(std::uint64_t& nCounts, unsigned& nTotal) {
  const std::uint64_t nRocket =
      (std::uint64_t{1} << Shift(LOGIC_SMALL_JOKER)) | (std::uint64_t{1} << Shift(LOGIC_BIG_JOKER));
  if ((nCounts & (nRocket * 0xF)) == nRocket) {
    nCounts -= nRocket;
    nTotal -= 2;
  }
  const std::uint64_t nFours = AtLeast(nCounts, 4) & kBombValues;
  nCounts -= nFours * 4;
  nTotal -= 4u * FieldCount(nFours);
}

void TakeBlocks(std::uint64_t& nCounts, unsigned& nTotal, unsigned nSize) {
  const std::uint64_t nBlocks = AtLeast(nCounts, nSize);
  nCounts -= nBlocks * nSize;
  nTotal -= nSize * FieldCount(nBlocks);
}

// GetAllLineCard: while more than four cards are left, the highest stretch of five or more
// consecutive values below a 2 (as long as it goes) gives one card of each value.
void TakeLines(std::uint64_t& nCounts, unsigned& nTotal) {
  while (nTotal > 4) {
    const std::uint64_t nHeld = AtLeast(nCounts, 1) & kLineValues;
    // A 1 at every value that starts five held values upwards.
    const std::uint64_t nFive = nHeld & (nHeld >> 4) & (nHeld >> 8) & (nHeld >> 12) & (nHeld >> 16);
    if (nFive == 0) return;
    // The highest such start gives the stretch's top (the value above it is not held);
    // the stretch goes down to the first value below it that is not held.
    const unsigned nTop = (63u - static_cast<unsigned>(std::countl_zero(nFive))) + 16u;
    const std::uint64_t nBelowTop = (std::uint64_t{1} << nTop) - 1;
    const std::uint64_t nGaps = ~nHeld & kOnes & nBelowTop;
    const unsigned nBottom =
        nGaps == 0 ? 0u : (63u - static_cast<unsigned>(std::countl_zero(nGaps))) + 4u;
    const std::uint64_t nStretch =
        kOnes & ((nBelowTop << 1) | 1) & ~((std::uint64_t{1} << nBottom) - 1);
    nCounts -= nStretch;
    nTotal -= FieldCount(nStretch);
  }
}

// The values holding one card that no extractor can take, in any order.
BYTE LoneCardsKept(std::uint64_t nCounts) {
  const std::uint64_t nHeld = AtLeast(nCounts, 1);
  const std::uint64_t nLone = nHeld & ~AtLeast(nCounts, 2);
  const std::uint64_t nJokers =
      (std::uint64_t{1} << Shift(LOGIC_SMALL_JOKER)) | (std::uint64_t{1} << Shift(LOGIC_BIG_JOKER));
  std::uint64_t nKept = nLone & (std::uint64_t{1} << Shift(LOGIC_TWO));
  if ((nHeld & nJokers) != nJokers) nKept |= nLone & nJokers;  // no rocket to take them
  const std::uint64_t nLine = nHeld & kLineValues;
  const std::uint64_t nFive = nLine & (nLine >> 4) & (nLine >> 8) & (nLine >> 12) & (nLine >> 16);
  const std::uint64_t nInFive = nFive | nFive << 4 | nFive << 8 | nFive << 12 | nFive << 16;
  nKept |= nLone & kLineValues & ~nInFive;
  return static_cast<BYTE>(FieldCount(nKept));
}

}  // namespace packed

BYTE LeftoverSinglesOfCounts(const BYTE* cbLeft, BYTE cbLeftCount, BYTE* cbSingleCard) {
  const tagExtractorOrders& Orders = ExtractorOrders();
  constexpr BYTE kExtractors = 4;
  std::uint64_t nState[kExtractors + 1];  // what is left after the first k extractors
  unsigned nTotal[kExtractors + 1];
  BYTE cbLowest[LOGIC_BIG_JOKER + 1] = {};  // the lowest card of each value
  nState[0] = 0;
  for (BYTE i = 0; i < cbLeftCount; i++) {
    const BYTE v = LV(cbLeft[i]);
    nState[0] += std::uint64_t{1} << packed::Shift(v);
    cbLowest[v] = cbLeft[i];
  }
  nTotal[0] = cbLeftCount;
  // The singles that every order leaves: a lone 2, a joker without the other, a lone card
  // below a 2 in no five consecutive values held (counts only go down, so no extractor can
  // ever take them). An order leaving no more than those is the first with the fewest.
  const BYTE cbFloor = packed::LoneCardsKept(nState[0]);
  BYTE cbScore = SCORE_WORST;
  std::uint64_t nBest = 0;  // what the first order with the fewest singles leaves
  for (BYTE p = 0; p < Orders.cbCount && cbScore > cbFloor; p++) {
    BYTE k = 0;
    while (p > 0 && k < kExtractors && Orders.cbOrder[p][k] == Orders.cbOrder[p - 1][k]) k++;
    for (; k < kExtractors; k++) {
      std::uint64_t& nCounts = nState[k + 1];
      unsigned& nLeft = nTotal[k + 1];
      nCounts = nState[k];
      nLeft = nTotal[k];
      switch (Orders.cbOrder[p][k]) {
        case 0:
          packed::TakeBombs(nCounts, nLeft);
          break;
        case 1:
          packed::TakeLines(nCounts, nLeft);
          break;
        case 2:
          packed::TakeBlocks(nCounts, nLeft, 3);
          break;
        default:
          packed::TakeBlocks(nCounts, nLeft, 2);
          break;
      }
    }
    const std::uint64_t nLast = nState[kExtractors];
    const auto cbSingleCount = static_cast<BYTE>(
        packed::FieldCount(packed::AtLeast(nLast, 1) & ~packed::AtLeast(nLast, 2)));
    if (cbSingleCount < cbScore) {
      cbScore = cbSingleCount;
      nBest = nLast;
    }
  }
  if (cbSingleCard != nullptr && cbScore < SCORE_WORST) {
    BYTE n = 0;
    for (BYTE v = LOGIC_BIG_JOKER; v >= 3; v--) {
      if (((nBest >> packed::Shift(v)) & 0xF) == 1) cbSingleCard[n++] = cbLowest[v];
    }
  }
  return cbScore;
}

// The leftover walk of a hand after its play (sorted by value).
BYTE LeftoverSingles(const BYTE* cbLeft, BYTE cbLeftCount, BYTE* cbSingleCard) {
  std::uint64_t nSet = 0;
  if (!CardSet(cbLeft, cbLeftCount, nSet))
    return LeftoverSinglesOfList(cbLeft, cbLeftCount, cbSingleCard);
  return LeftoverSinglesOfCounts(cbLeft, cbLeftCount, cbSingleCard);
}

}  // namespace

// ---- Extractors ------------------------------------------------------------------------

void CPlayEnumerator::GetAllSingleCard(const BYTE cbCardData[], BYTE cbCardCount,
                                       BYTE cbSingleCard[], BYTE& cbSingleCardCount) {
  ExtractGroups<1, 1, false>(cbCardData, cbCardCount, cbSingleCard, cbSingleCardCount);
}

void CPlayEnumerator::GetAllDoubleCard(const BYTE cbCardData[], BYTE cbCardCount,
                                       BYTE cbDoubleCard[], BYTE& cbDoubleCardCount) {
  ExtractGroups<2, FULL_COUNT, false>(cbCardData, cbCardCount, cbDoubleCard, cbDoubleCardCount);
}

void CPlayEnumerator::GetAllThreeCard(const BYTE cbCardData[], BYTE cbCardCount, BYTE cbThreeCard[],
                                      BYTE& cbThreeCardCount) {
  ExtractGroups<3, FULL_COUNT, false>(cbCardData, cbCardCount, cbThreeCard, cbThreeCardCount);
}

void CPlayEnumerator::GetAllBomCard(const BYTE cbCardData[], BYTE cbCardCount, BYTE cbBomCardData[],
                                    BYTE& cbBomCardCount) {
  ExtractGroups<4, 4, true>(cbCardData, cbCardCount, cbBomCardData, cbBomCardCount);
}

// ---- Combinatorial helpers -------------------------------------------------------------

void CPlayEnumerator::Combination(BYTE cbCombineCardData[], BYTE cbResComLen,
                                  BYTE cbResultCardData[][MAX_COMBINATION_SIZE], BYTE& cbResCardLen,
                                  const BYTE cbSrcCard[], BYTE cbCombineLen1, BYTE cbSrcLen,
                                  BYTE cbAllCount) {
  if (cbAllCount == 0 || cbAllCount > MAX_COMBINATION_SIZE) return;
  if (cbResComLen == cbAllCount) {
    if (cbResCardLen >= MAX_COMBINATION_ROWS) return;
    CopyCards(cbResultCardData[cbResCardLen], cbCombineCardData, cbAllCount);
    cbResCardLen++;
    return;
  }
  while (cbSrcLen > 0 && cbCombineLen1 > 0 && cbResCardLen < MAX_COMBINATION_ROWS) {
    cbCombineCardData[cbAllCount - cbCombineLen1] = cbSrcCard[0];
    cbSrcCard++;
    cbSrcLen--;
    Combination(cbCombineCardData, static_cast<BYTE>(cbResComLen + 1), cbResultCardData,
                cbResCardLen, cbSrcCard, static_cast<BYTE>(cbCombineLen1 - 1), cbSrcLen,
                cbAllCount);
  }
}

void CPlayEnumerator::Permutation(BYTE cbCardData[], BYTE cbDepth, BYTE cbLast,
                                  BYTE cbResultCardData[][4], BYTE& cbResLen) {
  if (cbLast > 4) return;
  if (cbDepth == cbLast) {
    if (cbResLen >= PERMUTATION_ROWS) return;
    CopyCards(cbResultCardData[cbResLen], cbCardData, cbDepth);
    cbResLen++;
    return;
  }
  for (BYTE i = cbDepth; i < cbLast; i++) {
    BYTE cbTemp = cbCardData[cbDepth];
    cbCardData[cbDepth] = cbCardData[i];
    cbCardData[i] = cbTemp;
    Permutation(cbCardData, static_cast<BYTE>(cbDepth + 1), cbLast, cbResultCardData, cbResLen);
    cbTemp = cbCardData[cbDepth];
    cbCardData[cbDepth] = cbCardData[i];
    cbCardData[i] = cbTemp;
  }
}

// ---- Candidate enumeration -------------------------------------------------------------

void CPlayEnumerator::AnalyseOutCardType(const BYTE cbHandCardData[], BYTE cbHandCardCount,
                                         tagOutCardTypeResult CardTypeResult[TYPE_ENTRY_COUNT]) {
  ClearEntries(CardTypeResult);
  if (cbHandCardCount == 0 || cbHandCardCount > MAX_COUNT) return;
  BYTE cbHand[MAX_COUNT];
  const BYTE n = SortedCopy(cbHandCardData, cbHandCardCount, cbHand);
  std::uint64_t nSet = 0;
  if (CardSet(cbHand, n, nSet)) {
    AnalyseLeadOfGroups(tagHandGroups(cbHand, n), CardTypeResult);
    return;
  }

  // Any other list (a byte twice, or a byte that is no card), cut and walked as a list.
  // Step 1. Every card as a single.
  for (BYTE i = 0; i < n; i++) AddCandidate(CardTypeResult[CT_SINGLE], CT_SINGLE, cbHand + i, 1);

  // Step 2. Every pair.
  BYTE cbList[MAX_COUNT];
  BYTE cbListCount = 0;
  GetAllDoubleCard(cbHand, n, cbList, cbListCount);
  for (BYTE i = 0; i < cbListCount; i += 2)
    AddCandidate(CardTypeResult[CT_PAIR], CT_PAIR, cbList + i, 2);

  // Step 3. Every triple.
  GetAllThreeCard(cbHand, n, cbList, cbListCount);
  for (BYTE i = 0; i < cbListCount; i += 3)
    AddCandidate(CardTypeResult[CT_TRIPLE], CT_TRIPLE, cbList + i, 3);

  // Step 4. The rocket, then every four.
  AddBombs(cbHand, n, 0, CardTypeResult[CT_BOMB]);

  // Step 5. Single runs: prefixes from the top, then suffixes down to the whole run.
  AddLeadChains(cbHand, n, 1, 5, 4, true, CT_SINGLE_RUN, CardTypeResult[CT_SINGLE_RUN]);

  // Step 6. Pair runs, the same walk over pairs.
  AddLeadChains(cbHand, n, 2, 3, 5, true, CT_PAIR_RUN, CardTypeResult[CT_PAIR_RUN]);

  // Step 7. Triple runs, each chain once, whole.
  AddLeadChains(cbHand, n, 3, 2, 5, false, CT_TRIPLE_RUN, CardTypeResult[CT_TRIPLE_RUN]);

  // Step 8. Triples with singles, on the hand without bombs and rocket.
  {
    BYTE cbRest[MAX_COUNT];
    BYTE cbRestCount = WithoutBombs(cbHand, n, cbRest);
    BYTE cbTriples[MAX_COUNT];
    BYTE cbTripleCount = 0;
    GetAllThreeCard(cbRest, cbRestCount, cbTriples, cbTripleCount);
    TakeOut(cbTriples, cbTripleCount, cbRest, cbRestCount);
    tagOutCardTypeResult& Entry = CardTypeResult[CT_TRIPLE_WITH_SINGLE];
    for (BYTE t = 0; t < cbTripleCount; t += 3) {
      for (BYTE r = 0; r < cbRestCount; r++)
        AddCandidate(Entry, CT_TRIPLE_WITH_SINGLE, cbTriples + t, 3, cbRest + r, 1);
    }
    AddPlanes(cbTriples, cbTripleCount, cbRest, cbRestCount, 1, CT_TRIPLE_WITH_SINGLE, Entry);
  }

  // Step 9. Triples with pairs: triples of the whole hand, pairs of what is left.
  {
    BYTE cbTriples[MAX_COUNT];
    BYTE cbTripleCount = 0;
    GetAllThreeCard(cbHand, n, cbTriples, cbTripleCount);
    BYTE cbRest[MAX_COUNT];
    const BYTE cbRestCount = CopyWithout(cbHand, n, cbTriples, cbTripleCount, cbRest);
    BYTE cbPairs[MAX_COUNT];
    BYTE cbPairCount = 0;
    GetAllDoubleCard(cbRest, cbRestCount, cbPairs, cbPairCount);
    tagOutCardTypeResult& Entry = CardTypeResult[CT_TRIPLE_WITH_PAIR];
    for (BYTE t = 0; t < cbTripleCount; t += 3) {
      for (BYTE p = 0; p < cbPairCount; p += 2)
        AddCandidate(Entry, CT_TRIPLE_WITH_PAIR, cbTriples + t, 3, cbPairs + p, 2);
    }
    AddPlanes(cbTriples, cbTripleCount, cbPairs, cbPairCount, 2, CT_TRIPLE_WITH_PAIR, Entry);
  }
}

void CPlayEnumerator::AnalyseOutCardType(const BYTE cbHandCardData[], BYTE cbHandCardCount,
                                         const BYTE cbTurnCardData[], BYTE cbTurnCardCount,
                                         tagOutCardTypeResult CardTypeResult[TYPE_ENTRY_COUNT]) {
  ClearEntries(CardTypeResult);
  if (cbHandCardCount == 0 || cbHandCardCount > MAX_COUNT || cbTurnCardCount > MAX_COUNT) return;
  BYTE cbHand[MAX_COUNT];
  const BYTE n = SortedCopy(cbHandCardData, cbHandCardCount, cbHand);
  BYTE cbTurn[MAX_COUNT];
  const BYTE cbTurnCount = SortedCopy(cbTurnCardData, cbTurnCardCount, cbTurn);

  // The turn's type; the bombs and the rocket answer everything but bombs and the rocket.
  const BYTE cbTurnType = GetCardType(cbTurn, cbTurnCount);
  if (cbTurnType == CT_INVALID) return;
  if (cbTurnType != CT_BOMB && cbTurnType != CT_ROCKET)
    AddBombs(cbHand, n, 0, CardTypeResult[CT_BOMB]);
  const BYTE cbTurnTop = LV(cbTurn[0]);

  switch (cbTurnType) {
    case CT_SINGLE:
    case CT_PAIR:
    case CT_TRIPLE: {
      // Every card, or the first cards of every group large enough, above the turn.
      const BYTE cbBlock = cbTurnType;  // 1, 2, 3 cards
      for (BYTE i = 0; i < n;) {
        BYTE cbSize = GroupSize(cbHand, n, i);
        if (LV(cbHand[i]) > cbTurnTop) {
          if (cbBlock == 1) {
            for (BYTE k = 0; k < cbSize; k++)
              AddCandidate(CardTypeResult[CT_SINGLE], CT_SINGLE, cbHand + i + k, 1);
          } else if (cbSize >= cbBlock) {
            AddCandidate(CardTypeResult[cbTurnType], cbTurnType, cbHand + i, cbBlock);
          }
        }
        i += cbSize;
      }
      break;
    }
    case CT_SINGLE_RUN:
    case CT_PAIR_RUN:
    case CT_TRIPLE_RUN: {
      // Windows of the turn's length down every run whose top beats the turn's.
      const BYTE cbBlock = cbTurnType == CT_SINGLE_RUN ? 1 : (cbTurnType == CT_PAIR_RUN ? 2 : 3);
      const BYTE cbLength = cbTurnCount / cbBlock;
      WalkChains(cbHand, n, cbBlock, cbLength, 0, [&](const BYTE* pRun, BYTE cbRunLength, BYTE) {
        if (LV(pRun[0]) <= cbTurnTop) return false;
        for (BYTE s = 0; s + cbLength <= cbRunLength; s++) {
          if (LV(pRun[s * cbBlock]) <= cbTurnTop) break;
          AddCandidate(CardTypeResult[cbTurnType], cbTurnType, pRun + s * cbBlock,
                       static_cast<BYTE>(cbLength * cbBlock));
        }
        return true;
      });
      break;
    }
    case CT_TRIPLE_WITH_SINGLE:
    case CT_TRIPLE_WITH_PAIR: {
      const bool bSingles = cbTurnType == CT_TRIPLE_WITH_SINGLE;
      const BYTE cbChainLength = cbTurnCount / (bSingles ? 4 : 5);
      // Singles are attached from the hand without its bombs and rocket.
      BYTE cbPool[MAX_COUNT];
      BYTE cbPoolCount = n;
      if (bSingles)
        cbPoolCount = WithoutBombs(cbHand, n, cbPool);
      else
        CopyCards(cbPool, cbHand, n);
      BYTE cbTurnTriples[MAX_COUNT];
      BYTE cbTurnTripleCount = 0;
      GetAllThreeCard(cbTurn, cbTurnCount, cbTurnTriples, cbTurnTripleCount);
      BYTE cbFrom = cbChainLength > 1 ? FirstBelowTwo(cbPool, cbPoolCount) : 0;
      BYTE cbTriples[MAX_COUNT];
      BYTE cbTripleCount = 0;
      GetAllThreeCard(cbPool + cbFrom, static_cast<BYTE>(cbPoolCount - cbFrom), cbTriples,
                      cbTripleCount);
      if (cbTurnTripleCount == 0 || cbTripleCount < cbTurnTripleCount ||
          LV(cbTriples[0]) < LV(cbTurnTriples[0]))
        break;
      AddTripleChainsWith(cbPool, cbPoolCount, cbTriples, cbTripleCount, cbChainLength,
                          LV(cbTurnTriples[0]), bSingles ? 1 : 2, cbTurnType,
                          CardTypeResult[cbTurnType]);
      break;
    }
    case CT_FOUR_WITH_TWO:
    case CT_FOUR_WITH_TWO_PAIRS: {
      tagAnalyseResult TurnResult;
      AnalysebCardData(cbTurn, cbTurnCount, TurnResult);
      const BYTE cbTurnFour = TurnResult.cbFourCount > 0 ? LV(TurnResult.cbFourCardData[0]) : 0;
      // The beating fours, and the hand without all of them.
      BYTE cbFours[MAX_COUNT];
      BYTE cbFourCount = 0;
      BYTE cbRest[MAX_COUNT];
      BYTE cbRestCount = 0;
      for (BYTE i = 0; i < n;) {
        BYTE cbSize = GroupSize(cbHand, n, i);
        bool bFour = cbSize == 4 && LV(cbHand[i]) > cbTurnFour;
        for (BYTE k = 0; k < cbSize; k++) {
          if (bFour)
            cbFours[cbFourCount++] = cbHand[i + k];
          else
            cbRest[cbRestCount++] = cbHand[i + k];
        }
        i += cbSize;
      }
      if (cbFourCount == 0 || cbRestCount < 2) break;
      const bool bPairs = cbTurnType == CT_FOUR_WITH_TWO_PAIRS;
      const BYTE cbUnit = bPairs ? 2 : 1;
      BYTE cbAttach[MAX_COUNT];
      const BYTE cbUnits = AttachmentsOf(cbRest, cbRestCount, cbUnit, cbAttach) / cbUnit;
      const tagUnitChoices Choices(cbUnits, 2);
      for (BYTE f = 0; f < cbFourCount; f += 4) {
        for (BYTE r = 0; r < Choices.cbRowCount; r++) {
          BYTE cbTake[4];
          const BYTE t = Choices.Cards(r, cbAttach, cbUnit, cbTake);
          if (!bPairs && Face(cbTake[0]) == Face(cbTake[1])) continue;
          AddCandidate(CardTypeResult[cbTurnType], cbTurnType, cbFours + f, 4, cbTake, t);
        }
      }
      break;
    }
    case CT_BOMB:
      AddBombs(cbHand, n, cbTurnTop, CardTypeResult[CT_BOMB]);
      break;
    default:  // the rocket: nothing answers it
      break;
  }
}

// ---- Leftover score --------------------------------------------------------------------

namespace {

// The leftover score worked out (AnalyseSinleCardCount from its step 1, for a hand of 1 to
// MAX_COUNT cards); cbSingleCount receives the number of singles written.
BYTE WorkOutLeftoverScore(const BYTE cbHandCardData[], BYTE cbHandCardCount,
                          const BYTE cbWantOutCardData[], BYTE cbWantOutCardCount,
                          BYTE cbSingleCard[], BYTE& cbSingleCount) {
  using Logic = CPlayEnumerator;
  BYTE cbHand[MAX_COUNT];
  const BYTE n = SortedCopy(cbHandCardData, cbHandCardCount, cbHand);
  BYTE cbLeft[MAX_COUNT];
  BYTE cbLeftCount = n;
  CopyCards(cbLeft, cbHand, n);
  if (cbWantOutCardCount > 0) TakeOut(cbWantOutCardData, cbWantOutCardCount, cbLeft, cbLeftCount);

  // Step 2. The fewest singles over the 24 orders of the extractors.
  BYTE cbScore = LeftoverSingles(cbLeft, cbLeftCount, cbSingleCard);
  cbSingleCount = cbScore;
  if (cbWantOutCardCount == 0) return cbScore;

  const BYTE* pPlay = cbWantOutCardData;
  const BYTE cbPlayCount = cbWantOutCardCount;
  BYTE cbSortedPlay[MAX_COUNT];
  const BYTE cbPlayType =
      Logic::GetCardType(cbSortedPlay, SortedCopy(pPlay, cbPlayCount, cbSortedPlay));
  tagAnalyseResult HandResult;
  Logic::AnalysebCardData(cbHand, n, HandResult);
  auto IsTripleFace = [&HandResult](BYTE cbFace) {
    for (BYTE i = 0; i < HandResult.cbThreeCount; i++) {
      if (Face(HandResult.cbThreeCardData[i * 3]) == cbFace) return true;
    }
    return false;
  };

  // Step 3. High attachments.
  if (cbPlayType == CT_TRIPLE_WITH_SINGLE || cbPlayType == CT_TRIPLE_WITH_PAIR) {
    for (BYTE i = 3; i < cbPlayCount; i++) {
      if (LV(pPlay[i]) >= LOGIC_ACE) cbScore += 3;
    }
  }

  // Step 4. A pair split from a triple that no run of the hand uses.
  if (cbPlayType == CT_PAIR && IsTripleFace(Face(pPlay[0]))) {
    BYTE cbLines[MAX_COUNT];
    BYTE cbLineCount = 0;
    Logic::GetAllLineCard(cbHand, n, cbLines, cbLineCount);
    if (!HasFace(cbLines, cbLineCount, Face(pPlay[0]))) cbScore += 2;
  }

  // Step 5. Cards taken from a bomb.
  BYTE cbBombs[MAX_COUNT];
  BYTE cbBombCount = 0;
  Logic::GetAllBomCard(cbHand, n, cbBombs, cbBombCount);
  if (cbBombCount > 0 && cbPlayType != CT_BOMB && cbPlayType != CT_ROCKET) {
    const bool bRun = cbPlayType == CT_SINGLE_RUN || cbPlayType == CT_PAIR_RUN;
    for (BYTE b = 0; b < cbBombCount; b++) {
      for (BYTE i = 0; i < cbPlayCount; i++) {
        if (Face(cbBombs[b]) != Face(pPlay[i]) || LV(pPlay[i]) > LOGIC_ACE) continue;
        if (!bRun) return SCORE_WORST;
        cbScore += 2;
      }
    }
    if (cbPlayType == CT_SINGLE_RUN) {
      BYTE cbBombShare = 0, cbTripleShare = 0;
      for (BYTE i = 0; i < cbPlayCount; i++) {
        if (HasFace(cbBombs, cbBombCount, Face(pPlay[i]))) cbBombShare++;
        if (IsTripleFace(Face(pPlay[i]))) cbTripleShare++;
      }
      if (cbBombShare > 1)
        cbScore = SCORE_HOPELESS;
      else if (cbBombShare + cbTripleShare > 1)
        cbScore = SCORE_WORST;
    }
  }
  return cbScore;
}

// WorkOutLeftoverScore for a hand of distinct cards and a play of some of them (nPlay its
// card set): the hand after the play is the hand less the play's cards, and the tests on
// the hand's triples and bombs read the count of its cards of each value. A card's face is
// a triple's or a four's when its value has three or four cards (faces and values of the
// cards 3 to 2 match one to one); the jokers' faces are only the rocket's.
BYTE WorkOutLeftoverScoreOfSet(const BYTE cbHandCardData[], BYTE cbHandCardCount,
                               const BYTE cbWantOutCardData[], BYTE cbWantOutCardCount,
                               std::uint64_t nPlay, BYTE cbSingleCard[], BYTE& cbSingleCount) {
  using Logic = CPlayEnumerator;
  // Step 1. The hand after the play.
  BYTE cbHand[MAX_COUNT];
  const BYTE n = SortedCopy(cbHandCardData, cbHandCardCount, cbHand);
  BYTE cbLeft[MAX_COUNT];
  BYTE cbLeftCount = 0;
  BYTE cbHeld[LOGIC_BIG_JOKER + 1] = {};  // the hand's cards of each value
  for (BYTE i = 0; i < n; i++) {
    cbHeld[LV(cbHand[i])]++;
    if ((nPlay >> CardBit(cbHand[i]) & 1) == 0) cbLeft[cbLeftCount++] = cbHand[i];
  }

  // Step 2. The fewest singles over the 24 orders of the extractors.
  BYTE cbScore = LeftoverSinglesOfCounts(cbLeft, cbLeftCount, cbSingleCard);
  cbSingleCount = cbScore;
  if (cbWantOutCardCount == 0) return cbScore;

  const BYTE* pPlay = cbWantOutCardData;
  const BYTE cbPlayCount = cbWantOutCardCount;
  BYTE cbSortedPlay[MAX_COUNT];
  const BYTE cbPlayType =
      Logic::GetCardType(cbSortedPlay, SortedCopy(pPlay, cbPlayCount, cbSortedPlay));
  const bool bRocket = cbHeld[LOGIC_SMALL_JOKER] == 1 && cbHeld[LOGIC_BIG_JOKER] == 1;
  auto IsTripleCard = [&cbHeld](BYTE cbCard) {
    return !IsJokerCard(cbCard) && cbHeld[LV(cbCard)] == 3;
  };
  auto IsBombCard = [&cbHeld, bRocket](BYTE cbCard) {
    return IsJokerCard(cbCard) ? bRocket : cbHeld[LV(cbCard)] == 4;
  };

  // Step 3. High attachments.
  if (cbPlayType == CT_TRIPLE_WITH_SINGLE || cbPlayType == CT_TRIPLE_WITH_PAIR) {
    for (BYTE i = 3; i < cbPlayCount; i++) {
      if (LV(pPlay[i]) >= LOGIC_ACE) cbScore += 3;
    }
  }

  // Step 4. A pair split from a triple that no run of the hand uses.
  if (cbPlayType == CT_PAIR && IsTripleCard(pPlay[0])) {
    BYTE cbLines[MAX_COUNT];
    BYTE cbLineCount = 0;
    Logic::GetAllLineCard(cbHand, n, cbLines, cbLineCount);
    if (!HasFace(cbLines, cbLineCount, Face(pPlay[0]))) cbScore += 2;
  }

  // Step 5. Cards taken from a bomb: each card of a four below a 2 meets the four's cards.
  bool bBombs = bRocket;
  for (BYTE v = 3; v <= LOGIC_TWO && !bBombs; v++) bBombs = cbHeld[v] == 4;
  if (bBombs && cbPlayType != CT_BOMB && cbPlayType != CT_ROCKET) {
    const bool bRun = cbPlayType == CT_SINGLE_RUN || cbPlayType == CT_PAIR_RUN;
    for (BYTE i = 0; i < cbPlayCount; i++) {
      if (LV(pPlay[i]) > LOGIC_ACE || cbHeld[LV(pPlay[i])] != 4) continue;
      if (!bRun) return SCORE_WORST;
      cbScore += 2 * 4;
    }
    if (cbPlayType == CT_SINGLE_RUN) {
      BYTE cbBombShare = 0, cbTripleShare = 0;
      for (BYTE i = 0; i < cbPlayCount; i++) {
        if (IsBombCard(pPlay[i])) cbBombShare++;
        if (IsTripleCard(pPlay[i])) cbTripleShare++;
      }
      if (cbBombShare > 1)
        cbScore = SCORE_HOPELESS;
      else if (cbBombShare + cbTripleShare > 1)
        cbScore = SCORE_WORST;
    }
  }
  return cbScore;
}

// Leftover scores already worked out, one table a thread: the same hand and play come back
// in every pass over a hand's candidates and at the seat's next turn when it passed.
// kScoreSlots slots, each taken over by the newest result that falls on it.
struct tagScoreMemo {
  std::uint64_t nHand = 0;  // the hand as a card set; 0: an empty slot
  BYTE cbPlayCount = 0;
  BYTE cbPlay[MAX_COUNT];  // the play in its order (attachments are read by their place)
  BYTE cbScore = 0;
  BYTE cbSingleCount = 0;
  BYTE cbSingles[MAX_COUNT];
};
constexpr std::size_t kScoreSlots = 4096;  // a power of two
thread_local std::unique_ptr<tagScoreMemo[]> t_pScoreMemo;

}  // namespace

BYTE CPlayEnumerator::AnalyseSinleCardCount(const BYTE cbHandCardData[], BYTE cbHandCardCount,
                                            const BYTE cbWantOutCardData[], BYTE cbWantOutCardCount,
                                            BYTE cbSingleCard[]) {
  // Step 1. The hand after the play.
  if (cbHandCardCount == 0 || cbHandCardCount > MAX_COUNT) return SCORE_WORST;
  BYTE cbSingleCount = 0;
  // A hand of distinct cards and a play of some of them: the result may be known already.
  std::uint64_t nHand = 0, nPlay = 0;
  if (cbWantOutCardCount > MAX_COUNT || !CardSet(cbHandCardData, cbHandCardCount, nHand) ||
      !CardSet(cbWantOutCardData, cbWantOutCardCount, nPlay) || (nPlay & ~nHand) != 0 || nHand == 0)
    return WorkOutLeftoverScore(cbHandCardData, cbHandCardCount, cbWantOutCardData,
                                cbWantOutCardCount, cbSingleCard, cbSingleCount);
  if (!t_pScoreMemo) t_pScoreMemo.reset(new tagScoreMemo[kScoreSlots]);
  const std::uint64_t h = (nHand * 0x9E3779B97F4A7C15ull) ^ (nPlay * 0xC2B2AE3D27D4EB4Full);
  tagScoreMemo& Memo = t_pScoreMemo[(h >> 40) & (kScoreSlots - 1)];
  if (Memo.nHand != nHand || Memo.cbPlayCount != cbWantOutCardCount ||
      (cbWantOutCardCount > 0 &&
       std::memcmp(Memo.cbPlay, cbWantOutCardData, cbWantOutCardCount) != 0)) {
    Memo.nHand = 0;  // the slot is rewritten: empty until it is whole again
    Memo.cbScore =
        WorkOutLeftoverScoreOfSet(cbHandCardData, cbHandCardCount, cbWantOutCardData,
                                  cbWantOutCardCount, nPlay, Memo.cbSingles, Memo.cbSingleCount);
    Memo.cbPlayCount = cbWantOutCardCount;
    CopyCards(Memo.cbPlay, cbWantOutCardData, cbWantOutCardCount);
    Memo.nHand = nHand;
  }
  if (cbSingleCard != nullptr) CopyCards(cbSingleCard, Memo.cbSingles, Memo.cbSingleCount);
  return Memo.cbScore;
}

bool CPlayEnumerator::AnalyseFourCardType(const BYTE cbHandCardData[], BYTE cbHandCardCount,
                                          const BYTE cbEnemyCardData[], BYTE cbEnemyCardCount,
                                          tagOutCardResult& CardTypeResult) {
  std::memset(&CardTypeResult, 0, sizeof(CardTypeResult));
  if (cbEnemyCardCount != 1 || cbHandCardCount < 5 || cbHandCardCount > MAX_COUNT) return false;
  BYTE cbHand[MAX_COUNT];
  const BYTE n = SortedCopy(cbHandCardData, cbHandCardCount, cbHand);
  tagAnalyseResult A;
  AnalysebCardData(cbHand, n, A);
  if (A.cbFourCount * 4 + A.cbDoubleCount * 2 + A.cbSingleCount != n || A.cbFourCount == 0)
    return false;
  const BYTE cbTurn = LV(cbEnemyCardData[0]);
  const BYTE* pSingles = A.cbSingleCardData;
  BYTE cbFirst = 0, cbSecond = 0;  // the two attached singles
  if (LV(cbHand[1]) < LOGIC_SMALL_JOKER) {
    if (A.cbSingleCount < 2 || A.cbSingleCount > 3 || LV(pSingles[0]) >= cbTurn) return false;
    cbFirst = A.cbSingleCount == 2 ? 0 : 1;
  } else if (cbHand[0] == CARD_BIG_JOKER && cbHand[1] == CARD_SMALL_JOKER) {
    if (A.cbSingleCount < 4 || A.cbSingleCount > 5 || LV(pSingles[2]) >= cbTurn) return false;
    cbFirst = A.cbSingleCount == 4 ? 2 : 3;
  } else {
    return false;
  }
  cbSecond = static_cast<BYTE>(cbFirst + 1);
  CopyCards(CardTypeResult.cbResultCard, A.cbFourCardData + (A.cbFourCount - 1) * 4, 4);
  CardTypeResult.cbResultCard[4] = pSingles[cbFirst];
  CardTypeResult.cbResultCard[5] = pSingles[cbSecond];
  CardTypeResult.cbCardCount = 6;
  return true;
}
