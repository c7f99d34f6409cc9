// The match referee: mirrored halves, the table's refusal of illegal plays, programs on
// the robot protocol as real child processes, and the expert's information rule.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/Random48.h"
#include "tools/match/Match.h"

namespace {

tagMatchOptions Options(const std::string& szA, const std::string& szB, unsigned nDeals) {
  tagMatchOptions O;
  O.szAgentA = szA;
  O.szAgentB = szB;
  O.nDeals = nDeals;
  O.nSeed = 11;
  O.nExpertBudgetMs = 5;
  return O;
}

TEST(Match, BothHalvesPlayTheSameDealAndBidding) {
  tagMatchReport Report;
  std::string szError;
  ASSERT_TRUE(RunMatch(Options("rules", "rules", 12), Report, szError)) << szError;
  ASSERT_EQ(Report.Games.size(), 24u);
  unsigned nDifferentDeals = 0;
  for (unsigned d = 0; d < 12; d++) {
    const tagMatchGame& First = Report.Games[2 * d];
    const tagMatchGame& Second = Report.Games[2 * d + 1];
    EXPECT_TRUE(First.bALandlord);
    EXPECT_FALSE(Second.bALandlord);
    EXPECT_EQ(std::memcmp(First.cbHands, Second.cbHands, sizeof(First.cbHands)), 0) << d;
    EXPECT_EQ(std::memcmp(First.cbBottom, Second.cbBottom, sizeof(First.cbBottom)), 0) << d;
    EXPECT_EQ(First.wLandlord, Second.wLandlord);
    EXPECT_EQ(First.cbTopBid, Second.cbTopBid);
    ASSERT_TRUE(First.bEnded && Second.bEnded);
    // The same robots on the same deal play the same game: whatever A won as the landlord,
    // B wins as the landlord, for the same score.
    EXPECT_NE(First.bAWins, Second.bAWins) << d;
    EXPECT_EQ(First.lScoreA, -Second.lScoreA) << d;
    if (d > 0 &&
        std::memcmp(First.cbHands, Report.Games[2 * d - 2].cbHands, sizeof(First.cbHands)) != 0)
      nDifferentDeals++;
  }
  EXPECT_EQ(nDifferentDeals, 11u);
  EXPECT_NEAR(Report.Overall.dRate, 0.5, 1e-9);
  EXPECT_NEAR(Report.Overall.dScoreDiff, 0, 1e-9);
  EXPECT_EQ(Report.nIllegalA + Report.nIllegalB, 0u);
  // The same seed gives the same deals.
  tagMatchReport Again;
  ASSERT_TRUE(RunMatch(Options("rules", "random", 12), Again, szError));
  for (unsigned g = 0; g < 24; g++)
    EXPECT_EQ(std::memcmp(Again.Games[g].cbHands, Report.Games[g].cbHands,
                          sizeof(Report.Games[g].cbHands)),
              0);
}

// Programs that break the rules: every refused play loses its game for that side.
TEST(Match, IllegalPlaysLoseAndAreCounted) {
  struct tagCase {
    const char* szMode;
    bool bEveryGame;  // false: only where it must lead (as the landlord)
  };
  const tagCase Cases[] = {{"pass", false}, {"garbage", true}, {"exit", true}};
  for (const tagCase& C : Cases) {
    const unsigned nDeals = 4;
    tagMatchReport Report;
    std::string szError;
    ASSERT_TRUE(RunMatch(
        Options(std::string("pipe:") + DDZ_BAD_ROBOT_PROGRAM + " " + C.szMode, "rules", nDeals),
        Report, szError))
        << szError;
    EXPECT_EQ(Report.nIllegalA, C.bEveryGame ? 2 * nDeals : nDeals) << C.szMode;
    EXPECT_EQ(Report.nIllegalB, 0u) << C.szMode;
    EXPECT_EQ(Report.Overall.nWins, 0u) << C.szMode;
    for (const tagMatchGame& G : Report.Games) {
      EXPECT_TRUE(G.bEnded);
      EXPECT_LT(G.lScoreA, 0) << C.szMode;
      if (G.bALandlord || C.bEveryGame) {
        EXPECT_TRUE(G.bIllegal && G.bIllegalByA) << C.szMode;
      }
    }
  }
}

TEST(Match, RobotProgramPlaysThroughThePipe) {
  for (const char* szRobot : {" --robot random", " --robot expert --budget 5"}) {
    tagMatchReport Report;
    std::string szError;
    ASSERT_TRUE(RunMatch(Options(std::string("pipe:") + DDZ_ROBOT_PROGRAM + szRobot, "rules", 3),
                         Report, szError))
        << szError;
    EXPECT_EQ(Report.nIllegalA, 0u) << szRobot;
    EXPECT_EQ(Report.nUnended, 0u) << szRobot;
    EXPECT_GT(Report.TimingA.nDecisions, 0u);
  }
  tagMatchReport Report;
  std::string szError;
  EXPECT_FALSE(RunMatch(Options("pipe:/nonexistent/ddz-robot", "rules", 1), Report, szError));
  EXPECT_NE(szError.find("cannot start"), std::string::npos) << szError;
  EXPECT_FALSE(RunMatch(Options("pipe:", "rules", 1), Report, szError));
  EXPECT_FALSE(RunMatch(Options("nobody", "rules", 1), Report, szError));
}

// The robots on a seat's view make only plays the table accepts, as landlord and as farmer.
TEST(Match, ViewRobotsPlayOnlyLegalPlays) {
  for (const char* szAgent : {"random", "quick", "expert"}) {
    tagMatchOptions O = Options(szAgent, "rules", 25);
    O.nExpertSamples = 3;
    O.nThreads = 2;
    tagMatchReport Report;
    std::string szError;
    ASSERT_TRUE(RunMatch(O, Report, szError)) << szError;
    EXPECT_EQ(Report.nIllegalA, 0u) << szAgent;
    EXPECT_EQ(Report.nUnended, 0u) << szAgent;
    EXPECT_EQ(Report.Overall.nGames, 50u) << szAgent;
  }
}

TEST(Match, JsonCarriesTheWinRateOfA) {
  tagMatchReport Report;
  std::string szError;
  ASSERT_TRUE(RunMatch(Options("rules", "random", 5), Report, szError));
  const std::string szJson = FormatMatchJson(Report);
  EXPECT_EQ(szJson.rfind("{\"a\":{\"agent\":\"rules\",\"win_rate\":", 0), 0u) << szJson;
  EXPECT_NE(szJson.find("\"landlord\":{"), std::string::npos);
  EXPECT_NE(szJson.find("\"b\":{\"agent\":\"random\""), std::string::npos);
  EXPECT_EQ(szJson.back(), '}');
}

// ---- The agents bidding --------------------------------------------------------------------

tagMatchOptions AgentsBid(const std::string& szA, const std::string& szB, unsigned nDeals) {
  tagMatchOptions O = Options(szA, szB, nDeals);
  O.bAgentsBid = true;
  O.nExpertSamples = 3;
  return O;
}

// The seats swap between the halves (A alone at one chair, then B there) and both start from
// the same cards; the same robots everywhere bid and play the same game twice.
TEST(MatchAgentsBid, HalvesSwapTheSeatsOnTheSameDeal) {
  tagMatchReport Report;
  std::string szError;
  ASSERT_TRUE(RunMatch(AgentsBid("rules", "rules", 12), Report, szError)) << szError;
  ASSERT_EQ(Report.Games.size(), 24u);
  unsigned nALandlord = 0;
  for (unsigned d = 0; d < 12; d++) {
    const tagMatchGame& First = Report.Games[2 * d];
    const tagMatchGame& Second = Report.Games[2 * d + 1];
    EXPECT_TRUE(First.bAAlone);
    EXPECT_FALSE(Second.bAAlone);
    EXPECT_EQ(First.nRedeals, Second.nRedeals) << d;
    EXPECT_EQ(std::memcmp(First.cbHands, Second.cbHands, sizeof(First.cbHands)), 0) << d;
    EXPECT_EQ(std::memcmp(First.cbBottom, Second.cbBottom, sizeof(First.cbBottom)), 0) << d;
    EXPECT_EQ(First.wLandlord, Second.wLandlord) << d;
    EXPECT_EQ(First.cbTopBid, Second.cbTopBid) << d;
    ASSERT_TRUE(First.bEnded && Second.bEnded) << d;
    // The role is the bidding's: the lone A seat is the landlord in one half at most.
    EXPECT_NE(First.bALandlord, Second.bALandlord) << d;
    EXPECT_NE(First.bAWins, Second.bAWins) << d;
    EXPECT_EQ(First.lScoreA, -Second.lScoreA) << d;
    if (First.bALandlord) nALandlord++;
  }
  EXPECT_GT(nALandlord, 0u);
  EXPECT_LT(nALandlord, 12u);
  EXPECT_NEAR(Report.Overall.dRate, 0.5, 1e-9);
  EXPECT_EQ(Report.Landlord.nGames + Report.Farmer.nGames, 24u);
  EXPECT_NE(FormatMatchText(Report).find("A became the landlord in "), std::string::npos);

  // Different agents: halves that needed as many re-deals hold the same cards, and the
  // table-bidding mode's deals are not changed by the option.
  tagMatchReport Mixed;
  ASSERT_TRUE(RunMatch(AgentsBid("expert", "random", 6), Mixed, szError)) << szError;
  for (unsigned d = 0; d < 6; d++) {
    const tagMatchGame& First = Mixed.Games[2 * d];
    const tagMatchGame& Second = Mixed.Games[2 * d + 1];
    if (First.nRedeals == Second.nRedeals) {
      EXPECT_EQ(std::memcmp(First.cbHands, Second.cbHands, sizeof(First.cbHands)), 0) << d;
    }
  }
  EXPECT_EQ(Mixed.nIllegalA + Mixed.nIllegalB, 0u);
  EXPECT_EQ(Mixed.nUnended, 0u);
}

// Every bid goes through the table: a refused bid, an answer that is no bid and a program
// that says nothing lose the game for the bidder's side, the bidder counted as the landlord.
TEST(MatchAgentsBid, IllegalBidsLoseAndAreCounted) {
  const std::string szBad = std::string("pipe:") + DDZ_BAD_ROBOT_PROGRAM + " ";
  struct tagCase {
    std::string szA, szB;
    bool bEveryGameBid;  // every game ends at an illegal bid (of either side)
    bool bEveryGameA;    // every game ends at an illegal move of A
  };
  const tagCase Cases[] = {
      {szBad + "bidone", szBad + "bidone", true, false},  // the second bid of 1 is refused
      {szBad + "pass", "rules", false, false},            // "pass" is no bid
      {szBad + "garbage", "rules", false, true},
  };
  for (const tagCase& C : Cases) {
    tagMatchReport Report;
    std::string szError;
    ASSERT_TRUE(RunMatch(AgentsBid(C.szA, C.szB, 4), Report, szError)) << szError;
    unsigned nIllegalBids = 0;
    for (const tagMatchGame& G : Report.Games) {
      ASSERT_TRUE(G.bEnded) << C.szA;
      if (C.bEveryGameA) {
        EXPECT_TRUE(G.bIllegal && G.bIllegalByA) << C.szA;
      }
      if (!G.bIllegalBid) continue;
      nIllegalBids++;
      EXPECT_EQ(G.bALandlord, G.bIllegalByA) << C.szA;
      EXPECT_EQ(G.bAWins, !G.bIllegalByA) << C.szA;
      EXPECT_EQ(G.lScoreA > 0, G.bAWins) << C.szA;
    }
    EXPECT_GT(nIllegalBids, 0u) << C.szA;
    if (C.bEveryGameBid) {
      EXPECT_EQ(nIllegalBids, 8u) << C.szA;  // no game gets past its second bid
      EXPECT_GT(Report.nIllegalA, 0u);
      EXPECT_GT(Report.nIllegalB, 0u);
    } else {
      EXPECT_EQ(Report.nIllegalB, 0u) << C.szA;  // the table robots bid and play legally
    }
    if (C.bEveryGameA) {
      EXPECT_EQ(Report.Overall.nWins, 0u) << C.szA;
      EXPECT_EQ(Report.nIllegalA, 8u) << C.szA;
    }
  }
}

// ---- The expert's information rule ---------------------------------------------------------

// A deal whose seat 0 hand and bottom cards are fixed and whose two hidden hands are a new
// split of the other 34 cards for each variant.
struct tagHiddenDeal {
  CMD_S_Deal Deal{};
  BYTE cbBottom[BACK_COUNT];
};

std::vector<tagHiddenDeal> HiddenVariants(WORD wFirst) {
  BYTE cbDeck[FULL_COUNT];
  CRandom48 Random(5);
  CCardLogic<CTableRules>::RandCardList(Random, cbDeck, FULL_COUNT);
  std::vector<tagHiddenDeal> Variants;
  for (long v = 0; v < 3; v++) {
    tagHiddenDeal H;
    H.Deal.wCurrentUser = wFirst;
    std::memcpy(H.Deal.cbCardData[0], cbDeck, NORMAL_COUNT);
    std::memcpy(H.cbBottom, cbDeck + 51, BACK_COUNT);
    std::memcpy(H.Deal.cbBottomCard, H.cbBottom, BACK_COUNT);
    BYTE cbRest[34];
    std::memcpy(cbRest, cbDeck + NORMAL_COUNT, sizeof(cbRest));
    CRandom48 Split(100 + v);
    for (int i = 33; i > 0; i--) std::swap(cbRest[i], cbRest[Split.Next() % (i + 1)]);
    std::memcpy(H.Deal.cbCardData[1], cbRest, NORMAL_COUNT);
    std::memcpy(H.Deal.cbCardData[2], cbRest + NORMAL_COUNT, NORMAL_COUNT);
    for (WORD c = 0; c < GAME_PLAYER; c++)
      CCardLogic<CTableRules>::SortCardList(H.Deal.cbCardData[c], NORMAL_COUNT, SORT_BY_VALUE);
    Variants.push_back(H);
  }
  return Variants;
}

// The expert at seat 0 is told every row of the deal (as the table's open deal record does)
// and must decide the same for every split of the hidden cards, at a fixed sample seed, with
// either robots playing its sampled deals out.
void ExpectSameDecisionForEveryHiddenSplit(bool bRulesPlayouts) {
  tagMatchOptions O = Options("expert", "rules", 1);
  O.nExpertSamples = 6;
  O.bExpertRulesPlayouts = bRulesPlayouts;
  for (WORD wLandlord : {WORD{0}, WORD{1}}) {
    std::vector<std::string> Decisions;
    std::vector<tagHiddenDeal> Variants = HiddenVariants(wLandlord);
    ASSERT_NE(
        std::memcmp(Variants[0].Deal.cbCardData[1], Variants[1].Deal.cbCardData[1], NORMAL_COUNT),
        0);
    for (const tagHiddenDeal& H : Variants) {
      std::string szError;
      std::unique_ptr<IMatchAgent> pExpert = MakeMatchAgent("expert", O, szError);
      ASSERT_TRUE(pExpert) << szError;
      pExpert->NewGame(0, 42);
      pExpert->OnMessage(SUB_S_DEAL, &H.Deal, sizeof(H.Deal));
      const CMD_S_Bid Bid{wLandlord, INVALID_CHAIR, 3, 3};
      pExpert->OnMessage(SUB_S_BID, &Bid, sizeof(Bid));
      CMD_S_Banker Banker{};
      Banker.wLandlord = wLandlord;
      Banker.cbTopBid = 3;
      Banker.wCurrentUser = wLandlord;
      std::memcpy(Banker.cbBottomCard, H.cbBottom, BACK_COUNT);
      pExpert->OnMessage(SUB_S_BANKER, &Banker, sizeof(Banker));
      if (wLandlord == 1) {
        // The landlord leads one of its bottom cards, the other farmer passes.
        CMD_S_Play Play{};
        Play.cbCardCount = 1;
        Play.wPlayUser = 1;
        Play.wCurrentUser = 2;
        Play.cbCardData[0] = H.cbBottom[0];
        pExpert->OnMessage(SUB_S_PLAY, &Play, static_cast<WORD>(CMD_S_PLAY_HEAD + 1));
        const CMD_S_Pass Pass{0, 0, 2, 0};
        pExpert->OnMessage(SUB_S_PASS, &Pass, sizeof(Pass));
      }
      tagOutCardResult Result{};
      ASSERT_TRUE(pExpert->Play(Result));
      std::string szDecision(Result.cbResultCard, Result.cbResultCard + Result.cbCardCount);
      Decisions.push_back(szDecision);
    }
    for (const std::string& s : Decisions) EXPECT_EQ(s, Decisions[0]) << "landlord " << wLandlord;
    if (wLandlord == 0) {
      EXPECT_FALSE(Decisions[0].empty());  // a leader never passes
    }
  }
}

TEST(Match, ExpertDecidesFromItsSeatAlone) {
  for (bool bRulesPlayouts : {true, false}) {
    SCOPED_TRACE(bRulesPlayouts ? "table robots' play-outs" : "quick play-outs");
    ExpectSameDecisionForEveryHiddenSplit(bRulesPlayouts);
  }
}

}  // namespace
