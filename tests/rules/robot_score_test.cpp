// The leftover score against its walk over the card list, written here from the public
// extractors: over the 24 orders of the extractors (bombs, lines, triples, pairs) the fewest
// singles left, the singles of the first order that leaves that few.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "tests/rules/CardText.h"

namespace {

struct Leftover {
  BYTE cbScore = SCORE_WORST;
  Cards singles;
};

Leftover ListWalk(const Cards& hand) {
  BYTE cbOrders[PERMUTATION_ROWS][4];
  BYTE cbOrderCount = 0;
  BYTE cbList[4] = {0, 1, 2, 3};
  CGameLogicS::Permutation(cbList, 0, 4, cbOrders, cbOrderCount);
  Leftover best;
  for (BYTE p = 0; p < cbOrderCount; p++) {
    Cards left = hand;
    CGameLogicS::SortCardList(left.data(), static_cast<BYTE>(left.size()), SORT_BY_VALUE);
    for (BYTE k = 0; k < 4; k++) {
      BYTE found[FULL_COUNT];
      BYTE n = 0;
      const BYTE count = static_cast<BYTE>(left.size());
      switch (cbOrders[p][k]) {
        case 0:
          CGameLogicS::GetAllBomCard(left.data(), count, found, n);
          break;
        case 1:
          CGameLogicS::GetAllLineCard(left.data(), count, found, n);
          break;
        case 2:
          CGameLogicS::GetAllThreeCard(left.data(), count, found, n);
          break;
        default:
          CGameLogicS::GetAllDoubleCard(left.data(), count, found, n);
          break;
      }
      if (CGameLogicS::RemoveCard(found, n, left.data(), count)) left.resize(count - n);
    }
    BYTE singles[FULL_COUNT];
    BYTE n = 0;
    CGameLogicS::GetAllSingleCard(left.data(), static_cast<BYTE>(left.size()), singles, n);
    if (n < best.cbScore) best = {n, Cards(singles, singles + n)};
  }
  return best;
}

// Seeded hands of every size from whole decks, hands rich in fours, runs and the rocket
// (a deck's lowest and highest cards), and the hand after each of its lead candidates.
TEST(RulesRobotScore, TheLeftoverWalkOfEveryHandAgreesWithTheListWalk) {
  CGameLogicS logic;
  std::vector<Cards> hands = {MakeCards("BJ SJ 2 2 2 2 A K Q J T 9 9 9 9 8 7 6 5 3"),
                              MakeCards("A A K K Q Q J J T T 9 9 8 8 7 7 6 6 5 5"),
                              MakeCards("A K Q J T 9 8 7 6 5 4 3 3 4 5 6 7 8 9 T"),
                              MakeCards("2 A K Q J T 9 8 7 7 7 7 6 5 4 3"),
                              MakeCards("BJ SJ"),
                              MakeCards("SJ 2 2")};
  for (long seed = 1; seed <= 300; seed++) {
    CRandom48 random(seed);
    BYTE deck[FULL_COUNT];
    CGameLogicS::RandCardList(random, deck, FULL_COUNT);
    const BYTE n = static_cast<BYTE>(1 + random.Next() % MAX_COUNT);
    hands.emplace_back(deck, deck + n);
  }
  auto entries =
      std::unique_ptr<tagOutCardTypeResult[]>(new tagOutCardTypeResult[TYPE_ENTRY_COUNT]);
  int nChecked = 0;
  auto Check = [&](const Cards& hand, const std::string& what) {
    BYTE singles[MAX_COUNT];
    const BYTE score = CGameLogicS::AnalyseSinleCardCount(
        hand.data(), static_cast<BYTE>(hand.size()), nullptr, 0, singles);
    const Leftover expected = ListWalk(hand);
    ASSERT_EQ(score, expected.cbScore) << what;
    ASSERT_EQ(HexText(singles, score), HexText(expected.singles.data(), expected.cbScore)) << what;
    nChecked++;
  };
  for (const Cards& hand : hands) {
    Check(hand, FaceText(hand.data(), static_cast<BYTE>(hand.size())));
    logic.AnalyseOutCardType(hand.data(), static_cast<BYTE>(hand.size()), entries.get());
    for (BYTE t = CT_SINGLE; t < TYPE_ENTRY_COUNT; t++) {
      for (BYTE i = 0; i < entries[t].cbCardTypeCount && i < 8; i++) {
        Cards rest = hand;
        const BYTE* play = entries[t].cbCardData[i];
        const BYTE count = entries[t].cbEachHandCardCount[i];
        if (count == rest.size()) continue;
        ASSERT_TRUE(
            CGameLogicS::RemoveCard(play, count, rest.data(), static_cast<BYTE>(rest.size())));
        rest.resize(rest.size() - count);
        Check(rest, FaceText(hand.data(), static_cast<BYTE>(hand.size())) + " without " +
                        FaceText(play, count));
      }
    }
  }
  EXPECT_GT(nChecked, 3000);
}

// The score of a play: the leftover walk of the hand without it, plus its penalties worked
// on lists: 3 for each attachment of an ace or higher to a triple, 2 for a pair split from a
// triple that no line of the hand uses, and for cards of a four below a 2 the worst score
// (2 for each meeting of a card and the four's cards in a run), a single run sharing two
// values with fours hopeless and two with fours or triples the worst.
BYTE ListScore(const Cards& hand, const Cards& play) {
  Cards sorted = hand, rest = hand, sortedPlay = play;
  CGameLogicS::SortCardList(sorted.data(), static_cast<BYTE>(sorted.size()), SORT_BY_VALUE);
  CGameLogicS::SortCardList(sortedPlay.data(), static_cast<BYTE>(play.size()), SORT_BY_VALUE);
  if (CGameLogicS::RemoveCard(play.data(), static_cast<BYTE>(play.size()), rest.data(),
                              static_cast<BYTE>(rest.size())))
    rest.resize(rest.size() - play.size());
  BYTE score = ListWalk(rest).cbScore;
  const BYTE type = CGameLogicS::GetCardType(sortedPlay.data(), static_cast<BYTE>(play.size()));
  tagAnalyseResult a;
  CGameLogicS::AnalysebCardData(sorted.data(), static_cast<BYTE>(sorted.size()), a);
  auto Face = [](BYTE c) { return c & 0x0F; };
  auto TripleFace = [&](BYTE c) {
    for (BYTE i = 0; i < a.cbThreeCount; i++)
      if (Face(a.cbThreeCardData[i * 3]) == Face(c)) return true;
    return false;
  };
  auto In = [&](const BYTE* list, BYTE n, BYTE c) {
    for (BYTE i = 0; i < n; i++)
      if (Face(list[i]) == Face(c)) return true;
    return false;
  };
  if (type == CT_TRIPLE_WITH_SINGLE || type == CT_TRIPLE_WITH_PAIR)
    for (size_t i = 3; i < play.size(); i++)
      score += CGameLogicS::GetCardLogicValue(play[i]) >= 14 ? 3 : 0;
  BYTE lines[FULL_COUNT], lineCount = 0, bombs[FULL_COUNT], bombCount = 0;
  CGameLogicS::GetAllLineCard(sorted.data(), static_cast<BYTE>(sorted.size()), lines, lineCount);
  CGameLogicS::GetAllBomCard(sorted.data(), static_cast<BYTE>(sorted.size()), bombs, bombCount);
  if (type == CT_PAIR && TripleFace(play[0]) && !In(lines, lineCount, play[0])) score += 2;
  if (bombCount == 0 || type == CT_BOMB || type == CT_ROCKET) return score;
  const bool run = type == CT_SINGLE_RUN || type == CT_PAIR_RUN;
  for (BYTE b = 0; b < bombCount; b++)
    for (BYTE c : play) {
      if (Face(bombs[b]) != Face(c) || CGameLogicS::GetCardLogicValue(c) > 14) continue;
      if (!run) return SCORE_WORST;
      score += 2;
    }
  if (type == CT_SINGLE_RUN) {
    int bombShare = 0, tripleShare = 0;
    for (BYTE c : play) bombShare += In(bombs, bombCount, c), tripleShare += TripleFace(c);
    if (bombShare > 1) return SCORE_HOPELESS;
    if (bombShare + tripleShare > 1) return SCORE_WORST;
  }
  return score;
}

TEST(RulesRobotScore, TheScoreOfAPlayAddsItsPenaltiesToTheLeftoverWalk) {
  CGameLogicS logic;
  std::vector<Cards> hands = {MakeCards("BJ SJ 2 2 2 2 A K Q J T 9 9 9 9 8 7 6 5 3"),
                              MakeCards("A A A K Q J T 9 9 9 8 7 7 7 7 6 5 4 3 3"),
                              MakeCards("2 2 2 A A A K K K Q Q J J 5 5 5 5 4 3 SJ")};
  for (long seed = 1; seed <= 150; seed++) {
    CRandom48 random(seed);
    BYTE deck[FULL_COUNT];
    CGameLogicS::RandCardList(random, deck, FULL_COUNT);
    hands.emplace_back(deck, deck + 1 + random.Next() % MAX_COUNT);
  }
  auto entries =
      std::unique_ptr<tagOutCardTypeResult[]>(new tagOutCardTypeResult[TYPE_ENTRY_COUNT]);
  for (const Cards& hand : hands) {
    logic.AnalyseOutCardType(hand.data(), static_cast<BYTE>(hand.size()), entries.get());
    for (BYTE t = CT_SINGLE; t < TYPE_ENTRY_COUNT; t++) {
      for (BYTE i = 0; i < entries[t].cbCardTypeCount && i < 12; i++) {
        Cards play(entries[t].cbCardData[i],
                   entries[t].cbCardData[i] + entries[t].cbEachHandCardCount[i]);
        for (int order = 0; order < 2; order++) {
          const BYTE score =
              CGameLogicS::AnalyseSinleCardCount(hand.data(), static_cast<BYTE>(hand.size()),
                                                 play.data(), static_cast<BYTE>(play.size()));
          ASSERT_EQ(score, ListScore(hand, play)) << FaceText(play) << " from " << FaceText(hand);
          std::reverse(play.begin(), play.end());  // the attachments first
        }
      }
    }
  }
}

// Scores are remembered by hand and play, the play in its order: an attachment counts by its
// place. Every lead of seeded hands is scored on a thread of its own, from the first to the
// last, and then here from the last to the first, so that each result meets other neighbours.
TEST(RulesRobotScore, ARememberedScoreIsTheScoreOfItsHandAndPlay) {
  Cards hand = MakeCards("A K 9 8 8 3 3 3"), high = MakeCards("3 3 3 A");
  Cards highFirst = MakeCards("A 3 3 3");
  const BYTE n = static_cast<BYTE>(hand.size());
  const BYTE cbHigh = CGameLogicS::AnalyseSinleCardCount(hand.data(), n, high.data(), 4);
  const BYTE cbHighFirst = CGameLogicS::AnalyseSinleCardCount(hand.data(), n, highFirst.data(), 4);
  EXPECT_EQ(cbHighFirst + 3, cbHigh);  // the ace read as part of the triple
  EXPECT_EQ(CGameLogicS::AnalyseSinleCardCount(hand.data(), n, high.data(), 4), cbHigh);

  struct Question {
    Cards hand, play;
  };
  std::vector<Question> questions;
  CGameLogicS logic;
  auto entries =
      std::unique_ptr<tagOutCardTypeResult[]>(new tagOutCardTypeResult[TYPE_ENTRY_COUNT]);
  for (long seed = 1; seed <= 300; seed++) {
    CRandom48 random(seed);
    BYTE deck[FULL_COUNT];
    CGameLogicS::RandCardList(random, deck, FULL_COUNT);
    const Cards h(deck, deck + 1 + random.Next() % MAX_COUNT);
    logic.AnalyseOutCardType(h.data(), static_cast<BYTE>(h.size()), entries.get());
    for (BYTE t = CT_SINGLE; t < TYPE_ENTRY_COUNT; t++) {
      for (BYTE i = 0; i < entries[t].cbCardTypeCount; i++) {
        const BYTE* play = entries[t].cbCardData[i];
        questions.push_back({h, Cards(play, play + entries[t].cbEachHandCardCount[i])});
      }
    }
  }
  auto Ask = [](const Question& q, Cards& singles) {
    singles.assign(MAX_COUNT, 0);
    return CGameLogicS::AnalyseSinleCardCount(q.hand.data(), static_cast<BYTE>(q.hand.size()),
                                              q.play.data(), static_cast<BYTE>(q.play.size()),
                                              singles.data());
  };
  std::vector<BYTE> first(questions.size());
  std::vector<Cards> firstSingles(questions.size());
  std::thread([&] {
    for (size_t i = 0; i < questions.size(); i++) first[i] = Ask(questions[i], firstSingles[i]);
  }).join();
  ASSERT_GT(questions.size(), 4096u);  // more than the remembered slots
  for (size_t i = questions.size(); i-- > 0;) {
    Cards singles;
    ASSERT_EQ(Ask(questions[i], singles), first[i])
        << FaceText(questions[i].play) << " from " << FaceText(questions[i].hand);
    ASSERT_EQ(HexText(singles), HexText(firstSingles[i])) << FaceText(questions[i].play);
  }
}

}  // namespace
