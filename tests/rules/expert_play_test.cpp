// The expert's search for a play: candidates that fall clearly behind the best are sampled
// no further, and the decision ends once one is left.
#include <gtest/gtest.h>

#include "rules/ExpertRobot.h"
#include "rules/SeatView.h"
#include "tests/rules/CardText.h"

namespace {

// The landlord (seat 0) has played a run and three kings with a pair, both passed by the
// farmers, and now leads holding the rocket and a three: the rocket first (it leads again)
// wins with a spring at a doubled stake, which no other play can match.
CSeatView RocketAndThreeToLead() {
  // The own 17 cards, then the bottom cards.
  const Cards All = MakeCards("SJ BJ 3 3 4 5 6 7 8 9 10 J Q K A K K K 4 4");
  CSeatView View;
  EXPECT_TRUE(View.NewGame(0, All.data(), NORMAL_COUNT, 0));
  EXPECT_TRUE(View.OnBid(0, CSeatView::kTopBid));
  EXPECT_TRUE(View.OnLandlord(0, All.data() + NORMAL_COUNT));
  Cards Run = {All[2], All[4]};
  for (size_t i = 5; i <= 14; i++) Run.push_back(All[i]);
  const Cards KingsAndFours = Sorted({All[15], All[16], All[17], All[18], All[19]});
  for (const Cards& Play : {Sorted(Run), KingsAndFours}) {
    EXPECT_TRUE(View.OnPlay(0, Play.data(), static_cast<BYTE>(Play.size())));
    EXPECT_TRUE(View.OnPass(1));
    EXPECT_TRUE(View.OnPass(2));
  }
  EXPECT_EQ(View.GetHandCount(), 3);
  return View;
}

TEST(ExpertPlay, StopsSamplingOnceOneCandidateIsClearlyBest) {
  const CSeatView View = RocketAndThreeToLead();
  for (bool bRulesPlayouts : {true, false}) {
    SCOPED_TRACE(bRulesPlayouts ? "table robots' play-outs" : "quick play-outs");
    for (double dSigmas : {2.5, 0.0}) {
      SCOPED_TRACE(dSigmas);
      tagExpertSettings Settings;
      Settings.nSamples = 64;
      Settings.bRulesPlayouts = bRulesPlayouts;
      Settings.dDropSigmas = dSigmas;
      CExpertRobot Expert(Settings);
      tagOutCardResult Result{};
      Expert.Play(View, 7, Result);
      EXPECT_EQ(FaceText(Result.cbResultCard, Result.cbCardCount), "BJ SJ");
      EXPECT_GE(Expert.GetLastStats().nCandidates, 3u);
      if (dSigmas > 0)
        EXPECT_LT(Expert.GetLastStats().nSamples, Settings.nSamples);
      else
        EXPECT_EQ(Expert.GetLastStats().nSamples, Settings.nSamples);
    }
  }
}

}  // namespace
