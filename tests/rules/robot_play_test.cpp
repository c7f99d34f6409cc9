// The robot's choice of play: edge cases of the three role strategies, properties over
// seeded self-play, and the golden trace that pins every decision of a fixed corpus.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/rules/CardText.h"
#include "tests/rules/RobotGame.h"
#include "tests/rules/RobotPositions.h"

namespace {

// Sets every chair's hand and the landlord.
void Know(CGameLogicS& logic, WORD banker, const std::string& h0, const std::string& h1,
          const std::string& h2) {
  const std::string* hands[3] = {&h0, &h1, &h2};
  for (WORD c = 0; c < 3; c++) {
    Cards h = MakeCards(*hands[c]);
    logic.SetUserCard(c, h.data(), static_cast<BYTE>(h.size()));
  }
  logic.SetBanker(banker);
}

// The decision of chair `me` on its own hand; "-" for a pass.
std::string Decide(CGameLogicS& logic, WORD me, const std::string& turn = "",
                   WORD turnUser = INVALID_CHAIR) {
  Cards t = SortedCards(turn);
  tagOutCardResult out = {};
  EXPECT_TRUE(logic.SearchOutCard(logic.m_cbUserCardData[me], logic.m_cbUserCardCount[me], t.data(),
                                  static_cast<BYTE>(t.size()), turnUser, me, out));
  return out.cbCardCount == 0 ? "-" : FaceText(out.cbResultCard, out.cbCardCount);
}

TEST(RulesRobotLead, ShortcutsAndTripleAttachments) {
  struct Row {
    const char* name;
    WORD me;
    const char* h0;  // the landlord is chair 0
    const char* h1;
    const char* h2;
    const char* expected;
  };
  const Row rows[] = {
      {"landlord: the rocket before the last card", 0, "BJ SJ 5", "3 6 7 8 9 T J Q K A 2 2",
       "3 4 6 7 8 9 T J Q K A 2", "BJ SJ"},
      {"farmer: the rocket before the last card", 1, "3 6 7 8 9 T J Q K A 2 2", "BJ SJ 5",
       "3 4 6 7 8 9 T J Q K A 2", "BJ SJ"},
      {"seven cards, a bomb, two triples: the first triple with a pair", 0, "8 8 8 4 4 4 4",
       "3 5 6 7 9 T J Q K A 2 2", "3 5 6 7 9 T J Q K A 2 2", "8 8 8 4 4"},
      {"... the triple from the four, the rest's pair attached", 0, "9 9 9 9 8 8 8",
       "3 5 6 7 T J Q K A 2 2", "3 5 6 7 T J Q K A 2 2", "9 9 9 8 8"},
      {"five cards with the rocket and a triple: the rocket", 0, "BJ SJ 6 6 6",
       "3 5 7 8 9 T J Q K A 2 2", "3 5 7 8 9 T J Q K A 2 2", "BJ SJ"},
      {"after-landlord farmer helps a partner with one card", 1, "BJ SJ 2 2 A A K K", "3 5 7 9 J Q",
       "T", "3"},
      {"the whole hand in one play", 1, "BJ SJ 2 2 A A K K", "9 9 9 4 4", "T 8", "9 9 9 4 4"},
  };
  for (const Row& r : rows) {
    CGameLogicS logic;
    Know(logic, 0, r.h0, r.h1, r.h2);
    EXPECT_EQ(Decide(logic, r.me), r.expected) << r.name;
  }
}

TEST(RulesRobotFollow, LandlordBombsThenWinsWithASingle) {
  CGameLogicS logic;
  Know(logic, 0, "7 7 7 7 2", "9 9 3 4 5 6 8 K", "3 4 5 T J Q K A");
  EXPECT_EQ(Decide(logic, 0, "9 9", 1), "7 7 7 7");
  EXPECT_EQ(logic.m_nBankerPlayCount, 1);
  Cards bomb = MakeCards("7 7 7 7");
  logic.RemoveUserCardData(0, bomb.data(), 4);
  EXPECT_EQ(Decide(logic, 0), "2");
  EXPECT_EQ(logic.m_nBankerPlayCount, 2);
}

TEST(RulesRobotFollow, FarmerLeavesThePartnersTrickAlone) {
  struct Row {
    const char* name;
    WORD me;
    WORD turnUser;
    const char* h1;  // after-landlord farmer
    const char* h2;  // before-landlord farmer
    const char* turn;
    const char* expected;
  };
  const char* banker = "3 4 6 7 9 T J K A 2 2 BJ";
  const Row rows[] = {
      {"after-landlord farmer: partner holds pairs and triples", 1, 2, "3 6 8 K 2", "9 9 Q Q Q",
       "5", "-"},
      {"before-landlord farmer: likewise", 2, 1, "9 9 Q Q Q", "3 6 8 K 2", "5", "-"},
      {"... unless its whole hand beats the turn", 1, 2, "K", "9 9 Q Q Q", "5", "K"},
      {"partner with a run to spare still counts as blocks", 1, 2, "3 6 8 K 2",
       "3 4 5 6 7 9 9 Q Q Q", "5", "-"},
  };
  for (const Row& r : rows) {
    CGameLogicS logic;
    Know(logic, 0, banker, r.h1, r.h2);
    EXPECT_EQ(Decide(logic, r.me, r.turn, r.turnUser), r.expected) << r.name;
  }
}

TEST(RulesRobotFollow, EveryRoleAnswersOrPassesLegally) {
  // A few fixed positions per role: the decision is a pass or a legal play that beats.
  struct Row {
    WORD me, turnUser;
    const char* h0;
    const char* h1;
    const char* h2;
    const char* turn;
  };
  const Row rows[] = {
      {0, 1, "3 3 4 5 5 6 7 8 9 T T J Q K A 2 BJ SJ 4 6", "4 4 5 6 7", "8 8 9 9 9", "4 4"},
      {0, 2, "3 4 5 6 7 8 9 T J Q K A 2 2 2", "5 5", "8 9 T J Q", "6 7 8 9 T"},
      {1, 0, "3 4 5 6 7 8 9 9 9 9", "5 5 6 6 7 7 J J Q Q K K", "3 3", "4 5 6 7 8"},
      {2, 0, "3 3 3 3 6 6 6 8", "4 4 4 J 2 2", "K K K 5 5 A A A 7 7", "9 9 9 T"},
      {2, 1, "BJ SJ 2 2 2", "4 4 4 J", "K K K 5 5 A", "7 7 7 3"},
  };
  for (const Row& r : rows) {
    CGameLogicS logic;
    Know(logic, 0, r.h0, r.h1, r.h2);
    robotgame::Decision d;
    d.wChair = r.me;
    d.hand.assign(logic.m_cbUserCardData[r.me],
                  logic.m_cbUserCardData[r.me] + logic.m_cbUserCardCount[r.me]);
    d.turn = SortedCards(r.turn);
    tagOutCardResult out = {};
    logic.SearchOutCard(d.hand.data(), static_cast<BYTE>(d.hand.size()), d.turn.data(),
                        static_cast<BYTE>(d.turn.size()), r.turnUser, r.me, out);
    d.out.assign(out.cbResultCard, out.cbResultCard + out.cbCardCount);
    EXPECT_EQ(robotgame::CheckDecision(d), "") << "chair " << r.me << " on " << r.turn;
  }
}

// ---- Seeded self-play ------------------------------------------------------------------

TEST(RulesRobotSelfPlay, EveryDecisionIsALegalPlay) {
  const long kFirstSeed = std::getenv("RULES_SEED") ? std::atol(std::getenv("RULES_SEED")) : 1;
  const int kGames = 150;
  int tripleLeads = 0;
  for (long seed = kFirstSeed; seed < kFirstSeed + kGames; seed++) {
    robotgame::GameResult result = robotgame::PlayGame(seed, [&](const robotgame::Decision& d) {
      // A bare triple leads only when it is the whole hand.
      Cards out = d.out;
      if (d.Leading() && CGameLogicS::GetCardType(Sorted(out).data(),
                                                  static_cast<BYTE>(out.size())) == CT_TRIPLE) {
        EXPECT_EQ(d.hand.size(), 3u) << "seed " << seed << " move " << d.nMove;
      }
      if (d.Leading() && out.size() >= 4 && out.size() <= 5) tripleLeads++;
    });
    for (const std::string& fault : result.faults) ADD_FAILURE() << fault;
    EXPECT_NE(result.wWinner, INVALID_CHAIR) << "seed " << seed;
  }
  EXPECT_GT(tripleLeads, 0);
}

TEST(RulesRobotSelfPlay, ASeedReplaysTheWholeGameAndThePoolStaysSmall) {
  auto Trace = [](long seed) {
    std::string trace;
    robotgame::PlayGame(seed, [&](const robotgame::Decision& d) { trace += HexText(d.out) + ";"; });
    return trace;
  };
  EXPECT_EQ(Trace(99), Trace(99));
  EXPECT_NE(Trace(99), Trace(100));

  // The search pool of one rule object grows with the depth of the play-out search only.
  CGameLogicS logic;
  Know(logic, 0, "3 4 5 6 7 8 9 T J Q K A 2 2 BJ SJ 4 4 4 5", "3 3 6 6 7 7 8 8 9 9 T T J J Q Q K",
       "5 6 7 8 9 T J Q K A A A 2 2 3 4 K");
  for (int i = 0; i < 3; i++) Decide(logic, 0);
  EXPECT_GT(logic.m_StackHandCardInfo.GetNodeCount(), 0);
  EXPECT_LE(logic.m_StackHandCardInfo.GetNodeCount(), MAX_COUNT + 1);
}

// ---- Golden trace ----------------------------------------------------------------------

// One line per decision: seed, move, chair, landlord, turn's player | hand | turn | play.
std::string TraceLine(long seed, const robotgame::Decision& d) {
  char head[64];
  std::snprintf(head, sizeof head, "%ld %d %d %d %s", seed, d.nMove, d.wChair, d.wBanker,
                d.wTurnUser == INVALID_CHAIR ? "-" : std::to_string(d.wTurnUser).c_str());
  return std::string(head) + " | " + HexText(d.hand) + " | " + HexText(d.turn) + " | " +
         HexText(d.out);
}

constexpr long kGoldenSeeds = 40;

std::vector<std::string> RecordTrace() {
  std::vector<std::string> lines;
  for (long seed = 1; seed <= kGoldenSeeds; seed++) {
    robotgame::PlayGame(seed,
                        [&](const robotgame::Decision& d) { lines.push_back(TraceLine(seed, d)); });
  }
  return lines;
}

TEST(RulesRobotGolden, DecisionsMatchTheRecordedTrace) {
  const std::vector<std::string> lines = RecordTrace();
  if (std::getenv("RULES_ROBOT_RECORD") != nullptr) {
    std::ofstream out(RULES_GOLDEN_FILE);
    out << "# Robot decisions of seeded self-play (seeds 1.." << kGoldenSeeds
        << "): seed move chair landlord turn-player | hand | turn | play\n";
    for (const std::string& line : lines) out << line << "\n";
    GTEST_SKIP() << "recorded " << lines.size() << " decisions into " << RULES_GOLDEN_FILE;
  }
  std::ifstream in(RULES_GOLDEN_FILE);
  ASSERT_TRUE(in.good()) << "missing " << RULES_GOLDEN_FILE;
  std::vector<std::string> golden;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line[0] != '#') golden.push_back(line);
  }
  ASSERT_EQ(lines.size(), golden.size()) << "a different number of decisions";
  for (size_t i = 0; i < lines.size(); i++) {
    ASSERT_EQ(lines[i], golden[i]) << "first difference at decision " << i;
  }
}

// Positions self-play seldom reaches (partial hands on every seat, farmers on their last
// cards, full hands against a bomb, turns of every type): a fingerprint of the decisions on
// 2000 random positions, recorded once, so a rewrite of the strategies shows it decides the
// same everywhere, not only on the traced games.
TEST(RulesRobotGolden, RandomPositionsMatchTheRecordedFingerprint) {
  EXPECT_EQ(robotpositions::DecisionFingerprint(2000), 2204617444u);
}

// The robot's play stands on its parts alone: a knowledge, the play-out search reading it
// and the play on both, without CGameLogicS around them, decide the same random positions
// exactly as the recorded fingerprint above says.
TEST(RulesRobotGolden, ThePlayOnItsPartsAloneMatchesTheRecordedFingerprint) {
  CDealKnowledge knowledge;
  CPlayOutSearch search(knowledge);
  CRobotPlay play(knowledge, search);
  const uint32_t nFingerprint = robotpositions::DecisionFingerprint(
      2000, [&](const BYTE cbHands[GAME_PLAYER][MAX_COUNT], const BYTE cbCounts[GAME_PLAYER],
                WORD wBanker, int32_t nBankerPlayCount, WORD wMe, const BYTE cbTurn[],
                BYTE cbTurnCount, WORD wTurn, tagOutCardResult& out) {
        for (WORD c = 0; c < GAME_PLAYER; c++) knowledge.SetUserCard(c, cbHands[c], cbCounts[c]);
        knowledge.SetBanker(wBanker);
        knowledge.m_nBankerPlayCount = nBankerPlayCount;
        play.SearchOutCard(knowledge.m_cbUserCardData[wMe], cbCounts[wMe], cbTurn, cbTurnCount,
                           wTurn, wMe, out);
        return knowledge.m_nBankerPlayCount;
      });
  EXPECT_EQ(nFingerprint, 2204617444u);
}

}  // namespace
