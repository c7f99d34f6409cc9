// The play-out search as the robots run it (one rule object for every position, so that what
// a search remembers carries from one question to the next) against a plain depth-first walk
// written here from the public tests alone: the same answer for every lead of every hand,
// including the searches cut off by the step limit.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/rules/CardText.h"

namespace {

enum class Walk { kFound, kExhausted, kCutOff };

// One node of the plain walk: a remaining hand and its untried lead candidates.
struct Node {
  BYTE cbHand[MAX_COUNT];
  BYTE cbCount;
  std::unique_ptr<tagOutCardTypeResult[]> entries{new tagOutCardTypeResult[TYPE_ENTRY_COUNT]};
};

// TestOutAllCard without anything remembered: after the play, depth first through the
// candidates that VerifyOutCard accepts (four with two never), a node's whole hand ending
// the walk, at most 499 steps.
Walk PlainPlayOut(CGameLogicS& logic, WORD chair, const BYTE* play, BYTE count, bool bLead) {
  const BYTE* hand = logic.m_cbUserCardData[chair];
  const BYTE n = logic.m_cbUserCardCount[chair];
  if (!logic.VerifyOutCard(chair, play, count, hand, n, bLead)) return Walk::kExhausted;
  if (count == n) return Walk::kFound;
  // The nodes are kept from walk to walk: a node's candidate array is large.
  static std::vector<std::unique_ptr<Node>> pool;
  size_t depth = 0;
  auto Push = [&](const BYTE* from, BYTE fromCount, const BYTE* cards, BYTE cardCount) {
    if (depth == pool.size()) pool.push_back(std::make_unique<Node>());
    Node& node = *pool[depth++];
    CopyCards(node.cbHand, from, fromCount);
    node.cbCount = fromCount;
    if (CGameLogicS::RemoveCard(cards, cardCount, node.cbHand, fromCount))
      node.cbCount = static_cast<BYTE>(fromCount - cardCount);
    logic.AnalyseOutCardType(node.cbHand, node.cbCount, node.entries.get());
    node.entries[CT_FOUR_WITH_TWO].cbCardTypeCount = 0;
    node.entries[CT_FOUR_WITH_TWO_PAIRS].cbCardTypeCount = 0;
  };
  Push(hand, n, play, count);
  for (int step = 1; depth > 0; step++) {
    if (step >= 500) return Walk::kCutOff;
    Node& top = *pool[depth - 1];
    bool child = false;
    for (BYTE t = CT_SINGLE; t < TYPE_ENTRY_COUNT && !child; t++) {
      tagOutCardTypeResult& e = top.entries[t];
      for (BYTE i = 0; i < e.cbCardTypeCount && !child; i++) {
        BYTE& c = e.cbEachHandCardCount[i];
        if (c == 0) continue;
        if (c == top.cbCount) return Walk::kFound;
        const BYTE tried = c;
        c = 0;
        if (!logic.VerifyOutCard(chair, e.cbCardData[i], tried, top.cbHand, top.cbCount, bLead))
          continue;
        Push(top.cbHand, top.cbCount, e.cbCardData[i], tried);
        child = true;
      }
    }
    if (!child) depth--;
  }
  return Walk::kExhausted;
}

// Seeded positions of every size, each chair asked for every lead of its hand, then asked
// again after another chair has played a card (what was found before may no longer hold) and
// once more as it was.
TEST(RulesRobotSearch, RememberedResultsAnswerAsThePlainWalk) {
  CGameLogicS logic;
  auto entries =
      std::unique_ptr<tagOutCardTypeResult[]>(new tagOutCardTypeResult[TYPE_ENTRY_COUNT]);
  int nWalks[3] = {};
  for (long seed = 1; seed <= 40; seed++) {
    CRandom48 random(seed);
    BYTE deck[FULL_COUNT];
    CGameLogicS::RandCardList(random, deck, FULL_COUNT);
    const BYTE counts[GAME_PLAYER] = {static_cast<BYTE>(1 + random.Next() % MAX_COUNT),
                                      static_cast<BYTE>(1 + random.Next() % NORMAL_COUNT),
                                      static_cast<BYTE>(1 + random.Next() % NORMAL_COUNT)};
    const BYTE* hands[GAME_PLAYER] = {deck, deck + MAX_COUNT, deck + MAX_COUNT + NORMAL_COUNT};
    // One chair at a time, so that its searches follow one another as a seat's do.
    for (WORD chair = 0; chair < GAME_PLAYER; chair++) {
      for (bool bLead : {true, false}) {
        for (int variant = 0; variant < 3; variant++) {
          for (WORD c = 0; c < GAME_PLAYER; c++) logic.SetUserCard(c, hands[c], counts[c]);
          logic.SetBanker(0);
          const WORD other = chair == 0 ? 1 : 0;
          if (variant == 1) logic.RemoveUserCardData(other, logic.m_cbUserCardData[other], 1);
          const BYTE n = logic.m_cbUserCardCount[chair];
          logic.AnalyseOutCardType(logic.m_cbUserCardData[chair], n, entries.get());
          for (BYTE t = CT_SINGLE; t < TYPE_ENTRY_COUNT; t++) {
            for (BYTE i = 0; i < entries[t].cbCardTypeCount; i++) {
              const BYTE* play = entries[t].cbCardData[i];
              const BYTE count = entries[t].cbEachHandCardCount[i];
              const Walk plain = PlainPlayOut(logic, chair, play, count, bLead);
              nWalks[static_cast<int>(plain)]++;
              ASSERT_EQ(logic.TestOutAllCard(chair, play, count, bLead), plain == Walk::kFound)
                  << "seed " << seed << " variant " << variant << " chair " << chair << ": "
                  << FaceText(play, count) << " from "
                  << FaceText(logic.m_cbUserCardData[chair], n);
            }
          }
        }
      }
    }
  }
  // Every kind of answer came up, the step limit included.
  EXPECT_GT(nWalks[static_cast<int>(Walk::kFound)], 50);
  EXPECT_GT(nWalks[static_cast<int>(Walk::kExhausted)], 50);
  EXPECT_GT(nWalks[static_cast<int>(Walk::kCutOff)], 5);
}

}  // namespace
