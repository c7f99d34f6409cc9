// The lead form of the play enumeration against its steps worked on card lists with the
// public extractors: every entry, its candidates in order, for seeded hands of every size
// and hands rich in fours, triples, runs and the jokers.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/rules/CardText.h"

namespace {

using Entries = std::unique_ptr<tagOutCardTypeResult[]>;
using Candidates = std::vector<Cards>;

BYTE LV(BYTE card) { return CGameLogicS::GetCardLogicValue(card); }

// Returns the list unchanged when RemoveCard reports failure. On success the tail still has to be
// cut, because the raw-array call cannot shorten the vector.
Cards Without(const Cards& list, const Cards& remove) {
  Cards out = list;
  if (CGameLogicS::RemoveCard(remove.data(), static_cast<BYTE>(remove.size()), out.data(),
                              static_cast<BYTE>(out.size())))
    out.resize(out.size() - remove.size());
  return out;
}

template <void (*Extract)(const BYTE[], BYTE, BYTE[], BYTE&)>
Cards Extracted(const Cards& list) {
  BYTE out[FULL_COUNT];
  BYTE n = 0;
  Extract(list.data(), static_cast<BYTE>(list.size()), out, n);
  return Cards(out, out + n);
}

// Runs of cbBlock cards a value: from the first card below a 2, the first stretch of at least
// cbMin consecutive values (as long as it goes), taken out, again while more than cbMinLeft
// cards are left; its prefixes from the top (bParts), then its suffixes down to the whole.
void Chains(Cards work, BYTE block, BYTE minLength, BYTE minLeft, bool parts, Candidates& out) {
  // Each caller passes minLeft as one less than its smallest run, block times minLength: 4 for
  // five singles, 5 for three pairs or two triples. Fewer cards cannot hold another run.
  while (work.size() > minLeft) {
    std::vector<Cards> groups;  // the working list's groups below a 2, highest first
    for (BYTE c : work) {
      if (LV(c) > LOGIC_ACE) continue;
      // Comparing only with the last group works because the list is sorted, so equal values lie
      // side by side.
      if (groups.empty() || LV(groups.back()[0]) != LV(c)) groups.push_back({});
      groups.back().push_back(c);
    }
    std::vector<size_t> chain;
    std::vector<size_t> found;
    for (size_t g = 0; g < groups.size() && found.empty(); g++) {
      const bool fits = groups[g].size() >= block;
      const bool next =
          fits && !chain.empty() && LV(groups[g][0]) + 1 == LV(groups[chain.back()][0]);
      // A finished stretch must be saved before the chain is restarted below. The loop then stops,
      // so the highest stretch that is long enough wins, even over a longer one further down.
      if (!next && chain.size() >= minLength) found = chain;
      if (next)
        chain.push_back(g);
      else
        chain = fits ? std::vector<size_t>{g} : std::vector<size_t>{};
    }
    // A stretch that reaches the lowest group has no later group to end it, so it is picked up
    // here.
    if (found.empty() && chain.size() >= minLength) found = chain;
    if (found.empty()) return;
    Cards run;
    for (size_t g : found) run.insert(run.end(), groups[g].begin(), groups[g].begin() + block);
    const size_t length = found.size();
    if (!parts) {
      out.push_back(run);
    } else {
      // With minLength 5, the run 9 8 7 6 5 4 gives 9 to 5 here, then 8 to 4 and the whole run
      // below. Stopping short of the full length keeps the whole run from being listed twice.
      for (size_t k = minLength; k < length; k++)
        out.emplace_back(run.begin(), run.begin() + k * block);
      for (size_t k = minLength; k <= length; k++)
        out.emplace_back(run.end() - k * block, run.end());
    }
    // Spare cards of the same values stay in the list and can form the next run: after A down to 3
    // is taken from the third fixed hand, T down to 3 remains.
    work = Without(work, run);
  }
}

// Planes: past a leading triple of 2s, every stretch of consecutive triples and each of its
// tails down to two triples, with every choice of that many attachment units.
void Planes(const Cards& triples, const Cards& attach, BYTE unit, Candidates& out) {
  const size_t count = triples.size() / 3, units = attach.size() / unit;
  size_t i = count > 0 && LV(triples[0]) == LOGIC_TWO ? 1 : 0;
  while (i < count) {
    size_t j = i;
    while (j + 1 < count && LV(triples[(j + 1) * 3]) + 1 == LV(triples[j * 3])) j++;
    // Triples K Q J give all three first, then Q J. A stretch of one triple never enters the loop.
    // With too few units for a length, the shorter tails are still tried.
    for (size_t u = j - i + 1; u >= 2; u--) {
      if (units < u || u > MAX_COMBINATION_SIZE) continue;
      BYTE index[MAX_COUNT], work[MAX_COMBINATION_SIZE],
          rows[MAX_COMBINATION_ROWS][MAX_COMBINATION_SIZE];
      // Combination chooses among unit positions, not cards. The positions are turned back into
      // cards below: with unit 2, position 3 means cards 6 and 7 of attach.
      for (size_t k = 0; k < units; k++) index[k] = static_cast<BYTE>(k);
      BYTE rowCount = 0;
      CGameLogicS::Combination(work, 0, rows, rowCount, index, static_cast<BYTE>(u),
                               static_cast<BYTE>(units), static_cast<BYTE>(u));
      for (BYTE r = 0; r < rowCount; r++) {
        Cards c(triples.begin() + (j + 1 - u) * 3, triples.begin() + (j + 1) * 3);
        for (size_t k = 0; k < u; k++)
          for (BYTE b = 0; b < unit; b++) c.push_back(attach[rows[r][k] * unit + b]);
        out.push_back(c);
      }
    }
    i = j + 1;
  }
}

// The lead form's nine steps on lists.
std::vector<Candidates> ListLead(Cards hand) {
  // The hand is a by-value copy, so sorting leaves the caller's cards alone. The grouping and the
  // candidate order below depend on this sort.
  CGameLogicS::SortCardList(hand.data(), static_cast<BYTE>(hand.size()), SORT_BY_VALUE);
  std::vector<Candidates> e(TYPE_ENTRY_COUNT);
  for (BYTE c : hand) e[CT_SINGLE].push_back({c});
  const Cards pairs = Extracted<CGameLogicS::GetAllDoubleCard>(hand);
  for (size_t i = 0; i < pairs.size(); i += 2)
    e[CT_PAIR].emplace_back(pairs.begin() + i, pairs.begin() + i + 2);
  const Cards triples = Extracted<CGameLogicS::GetAllThreeCard>(hand);
  for (size_t i = 0; i < triples.size(); i += 3)
    e[CT_TRIPLE].emplace_back(triples.begin() + i, triples.begin() + i + 3);
  const Cards bombs = Extracted<CGameLogicS::GetAllBomCard>(hand);
  size_t b = 0;
  // The two-card bomb is listed by itself and b moves past it; otherwise the slices of four after
  // it would start two cards off.
  if (bombs.size() >= 2 && bombs[0] == 0x4F && bombs[1] == 0x4E)
    e[CT_BOMB].push_back({0x4F, 0x4E}), b = 2;
  for (; b < bombs.size(); b += 4)
    e[CT_BOMB].emplace_back(bombs.begin() + b, bombs.begin() + b + 4);
  Chains(hand, 1, 5, 4, true, e[CT_SINGLE_RUN]);
  Chains(hand, 2, 3, 5, true, e[CT_PAIR_RUN]);
  Chains(hand, 3, 2, 5, false, e[CT_TRIPLE_RUN]);
  // For single attachments the bombs leave first, then the triples, so neither is broken up to
  // supply a single. 9 9 9 9 8 8 8 yields no candidate here, as nothing is left to attach.
  Cards rest = Without(hand, bombs);
  const Cards threes = Extracted<CGameLogicS::GetAllThreeCard>(rest);
  rest = Without(rest, threes);
  for (size_t t = 0; t < threes.size(); t += 3)
    for (BYTE r : rest) {
      Cards c(threes.begin() + t, threes.begin() + t + 3);
      c.push_back(r);
      e[CT_TRIPLE_WITH_SINGLE].push_back(c);
    }
  Planes(threes, rest, 1, e[CT_TRIPLE_WITH_SINGLE]);
  // Pairs go with the triples of the full hand, bombs included, so only those triples are removed
  // before looking for pairs.
  const Cards twos = Extracted<CGameLogicS::GetAllDoubleCard>(Without(hand, triples));
  for (size_t t = 0; t < triples.size(); t += 3)
    for (size_t p = 0; p < twos.size(); p += 2) {
      Cards c(triples.begin() + t, triples.begin() + t + 3);
      c.insert(c.end(), twos.begin() + p, twos.begin() + p + 2);
      e[CT_TRIPLE_WITH_PAIR].push_back(c);
    }
  Planes(triples, twos, 2, e[CT_TRIPLE_WITH_PAIR]);
  return e;
}

TEST(RulesRobotLead, TheLeadFormListsTheCandidatesOfItsStepsOnLists) {
  std::vector<Cards> hands = {MakeCards("BJ SJ 2 2 2 2 A A A K K K Q Q J T 9 9 9 9"),
                              MakeCards("A A K K Q Q J J T T 9 9 8 8 7 7 6 6 5 5"),
                              MakeCards("A K Q J T 9 8 7 6 5 4 3 3 4 5 6 7 8 9 T"),
                              MakeCards("K K K Q Q Q J J J T T T 9 9 8 8 7 3 SJ 2"),
                              MakeCards("2 2 2 A A A K K K 3 3 4 4 5 5 6"),
                              MakeCards("8 8 8 8 7 7 7 7 6 6 6 6 5 5 5 5 4 4 4 3"),
                              MakeCards("BJ SJ"),
                              MakeCards("SJ")};
  for (long seed = 1; seed <= 400; seed++) {
    CRandom48 random(seed);
    BYTE deck[FULL_COUNT];
    CGameLogicS::RandCardList(random, deck, FULL_COUNT);
    // Adding one keeps the hand from being empty and makes MAX_COUNT the largest size.
    hands.emplace_back(deck, deck + 1 + random.Next() % MAX_COUNT);
  }
  CGameLogicS logic;
  // One array serves all hands without being cleared, so a count left over from the previous hand
  // would show up as a mismatch.
  Entries entries(new tagOutCardTypeResult[TYPE_ENTRY_COUNT]);
  for (const Cards& hand : hands) {
    logic.AnalyseOutCardType(hand.data(), static_cast<BYTE>(hand.size()), entries.get());
    const std::vector<Candidates> expected = ListLead(hand);
    for (BYTE t = CT_SINGLE; t < TYPE_ENTRY_COUNT; t++) {
      // The list form has no limit, while an entry is expected to stop at MAX_TYPE_COUNT, so only
      // that many leading candidates are compared.
      const size_t count = std::min<size_t>(expected[t].size(), MAX_TYPE_COUNT);
      // This must stop the test on a mismatch, since the loop below indexes expected by the
      // entry's own count.
      ASSERT_EQ(entries[t].cbCardTypeCount, count) << int(t) << " of " << FaceText(hand);
      for (BYTE i = 0; i < entries[t].cbCardTypeCount; i++)
        ASSERT_EQ(HexText(entries[t].cbCardData[i], entries[t].cbEachHandCardCount[i]),
                  HexText(expected[t][i]))
            << "type " << int(t) << " candidate " << int(i) << " of " << FaceText(hand);
    }
  }
}

}  // namespace
