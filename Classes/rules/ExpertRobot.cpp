#include "rules/ExpertRobot.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "rules/DealShaper.h"
#include "rules/FastPlayout.h"
#include "rules/GameLogicS.h"
#include "rules/PlayEnumerator.h"
#include "rules/RobotPlay.h"

namespace {

using Logic = CCardLogic<CTableRules>;
using Clock = std::chrono::steady_clock;

// One sampled deal: every hand open.
struct tagWorld {
  BYTE cbHand[GAME_PLAYER][MAX_COUNT];
  BYTE cbCount[GAME_PLAYER];
  BYTE cbPlayTimes[GAME_PLAYER];
  WORD wLandlord;
  WORD wCurrent;
  WORD wStandingUser;
  BYTE cbStandingCount;
  BYTE cbStanding[MAX_COUNT];
  BYTE cbBombs;
};

struct tagCandidate {
  BYTE cbCount;  // 0: a pass
  BYTE cbCards[MAX_COUNT];
  double dScore;    // the sum of its values over the sampled deals
  double dSquares;  // the sum of their squares
  bool bDropped;    // so far behind the best that it is sampled no further
};

bool SameCards(const BYTE a[], BYTE na, const BYTE b[], BYTE nb) {
  return na == nb && (na == 0 || std::memcmp(a, b, na) == 0);
}

// Cards sorted, held by the hand, a card type, and beating the standing play.
bool IsLegal(const tagWorld& World, WORD wChair, BYTE cbCards[], BYTE cbCount) {
  if (cbCount == 0 || cbCount > World.cbCount[wChair]) return false;
  Logic::SortCardList(cbCards, cbCount, SORT_BY_VALUE);
  if (Logic::GetCardType(cbCards, cbCount) == CT_INVALID) return false;
  if (World.cbStandingCount > 0 &&
      !Logic::CompareCard(World.cbStanding, cbCards, World.cbStandingCount, cbCount))
    return false;
  BYTE cbHand[MAX_COUNT];
  std::memcpy(cbHand, World.cbHand[wChair], MAX_COUNT);
  return Logic::RemoveCard(cbCards, cbCount, cbHand, World.cbCount[wChair]);
}

// The partner's standing play is left alone unless it is a low single, pair or triple with
// an attachment (the table robots' partner rule).
bool LeavePartnerPlay(const tagWorld& World, WORD wChair) {
  if (World.cbStandingCount == 0 || wChair == World.wLandlord) return false;
  if (World.wStandingUser == World.wLandlord || World.wStandingUser == wChair) return false;
  return PartnerPlayStands(World.cbStanding, World.cbStandingCount);
}

// The table robots on a sampled deal: their choice in the first sampled deal joins the
// candidates, and they play the deals out. At the table each chair has its own rule object,
// told every hand and every play; those objects differ only in the landlord's play count,
// which just the landlord's own object keeps counting, so one object stands for all three.
class CPlayout {
 public:
  explicit CPlayout(long nSeed) : m_Random(nSeed) { m_Logic.SetRandom(m_Random); }

  void Load(const tagWorld& World) {
    for (WORD c = 0; c < GAME_PLAYER; c++)
      m_Logic.SetUserCard(c, World.cbHand[c], World.cbCount[c]);
    m_Logic.SetBanker(World.wLandlord);
    m_wLandlord = World.wLandlord;
    m_nLoadedPlayCount = World.cbPlayTimes[World.wLandlord];
    m_nLandlordPlayCount = m_nLoadedPlayCount;
  }

  // The move of the chair to play; a count of 0 is a pass.
  void Choose(const tagWorld& World, tagOutCardResult& Result) {
    const WORD c = World.wCurrent;
    Result = {};
    m_Logic.m_nBankerPlayCount = c == m_wLandlord ? m_nLandlordPlayCount : m_nLoadedPlayCount;
    m_Logic.SearchOutCard(World.cbHand[c], World.cbCount[c], World.cbStanding,
                          World.cbStandingCount, World.wStandingUser, c, Result);
    if (c == m_wLandlord) m_nLandlordPlayCount = m_Logic.m_nBankerPlayCount;
    if (Result.cbCardCount > MAX_COUNT) Result.cbCardCount = 0;
    if (World.cbStandingCount > 0 && LeavePartnerPlay(World, c)) {
      Result.cbCardCount = 0;
      return;
    }
    if (Result.cbCardCount > 0 && !IsLegal(World, c, Result.cbResultCard, Result.cbCardCount))
      Result.cbCardCount = 0;
    if (World.cbStandingCount == 0 && Result.cbCardCount == 0) {
      Result.cbCardCount = 1;
      Result.cbResultCard[0] = World.cbHand[c][World.cbCount[c] - 1];  // the smallest card
    }
  }

  // A play every chair's rule object hears.
  void Remove(WORD wChair, const BYTE cbCards[], BYTE cbCount) {
    m_Logic.RemoveUserCardData(wChair, cbCards, cbCount);
  }

 private:
  CRandom48 m_Random;
  CGameLogicS m_Logic;
  WORD m_wLandlord = INVALID_CHAIR;
  std::int32_t m_nLoadedPlayCount = 0;
  std::int32_t m_nLandlordPlayCount = 0;
};

// Applies a play (a pass when the count is 0) of the current chair to a sampled deal, as the
// table does; returns the chair that emptied its hand, or INVALID_CHAIR.
WORD ApplyPlay(tagWorld& W, const BYTE cbCards[], BYTE cbCount) {
  const WORD p = W.wCurrent;
  if (cbCount == 0) {
    W.wCurrent = static_cast<WORD>((p + 1) % GAME_PLAYER);
    if (W.wCurrent == W.wStandingUser) W.cbStandingCount = 0;
    return INVALID_CHAIR;
  }
  Logic::RemoveCard(cbCards, cbCount, W.cbHand[p], W.cbCount[p]);
  W.cbCount[p] = static_cast<BYTE>(W.cbCount[p] - cbCount);
  W.cbPlayTimes[p]++;
  const BYTE cbType = Logic::GetCardType(cbCards, cbCount);
  if (cbType == CT_BOMB || cbType == CT_ROCKET) W.cbBombs++;
  if (W.cbCount[p] == 0) return p;
  if (cbType == CT_ROCKET) {  // nothing beats it: the same chair leads again
    W.cbStandingCount = 0;
    W.wStandingUser = p;
    return INVALID_CHAIR;
  }
  std::memcpy(W.cbStanding, cbCards, cbCount);
  W.cbStandingCount = cbCount;
  W.wStandingUser = p;
  W.wCurrent = static_cast<WORD>((p + 1) % GAME_PLAYER);
  return INVALID_CHAIR;
}

double WorldScore(const tagWorld& W, WORD wWinner, WORD wMe) {
  tagRankWorld Rank{};
  std::memcpy(Rank.cbPlayTimes, W.cbPlayTimes, sizeof(Rank.cbPlayTimes));
  Rank.cbBombs = W.cbBombs;
  Rank.wLandlord = W.wLandlord;
  return CFastPlayout::Score(Rank, wWinner, wMe);
}

// Plays a sampled deal to its end with the table robots, each told every hand of it (as at
// the table); the score of seat wMe (0 when it runs too long).
double RulesPlayOut(tagWorld& W, CPlayout& Playout, WORD wMe) {
  Playout.Load(W);
  tagOutCardResult Move;
  for (unsigned n = 0; n < 300; n++) {
    Playout.Choose(W, Move);
    const WORD c = W.wCurrent;
    const WORD wWinner = ApplyPlay(W, Move.cbResultCard, Move.cbCardCount);
    if (wWinner != INVALID_CHAIR) return WorldScore(W, wWinner, wMe);
    if (Move.cbCardCount > 0) Playout.Remove(c, Move.cbResultCard, Move.cbCardCount);
  }
  return 0;
}

// The world as the view sees it, the unseen cards dealt at random to the other two seats.
void SampleWorld(const CSeatView& View, CRandom48& Random, tagWorld& World) {
  std::memset(&World, 0, sizeof(World));
  const WORD wMe = View.GetMe();
  World.wLandlord = View.GetLandlord();
  World.wCurrent = View.GetCurrent();
  World.wStandingUser = View.GetStandingUser();
  World.cbStandingCount = View.GetStandingCount();
  std::memcpy(World.cbStanding, View.GetStandingCards(), World.cbStandingCount);
  World.cbBombs = View.GetBombCount();
  for (WORD c = 0; c < GAME_PLAYER; c++) World.cbPlayTimes[c] = View.GetPlayTimes(c);

  std::memcpy(World.cbHand[wMe], View.GetHand(), View.GetHandCount());
  World.cbCount[wMe] = View.GetHandCount();

  // The landlord keeps the bottom cards it has not played.
  BYTE cbKnown[BACK_COUNT];
  const BYTE cbKnownCount = View.GetKnownLandlordCards(cbKnown);
  if (cbKnownCount > 0) {
    std::memcpy(World.cbHand[World.wLandlord], cbKnown, cbKnownCount);
    World.cbCount[World.wLandlord] = cbKnownCount;
  }

  BYTE cbPool[FULL_COUNT];
  const BYTE cbPoolCount = View.GetUnseenCards(cbPool);
  for (BYTE i = cbPoolCount; i > 1; i--) {
    const BYTE j = static_cast<BYTE>(Random.Next() % i);
    std::swap(cbPool[i - 1], cbPool[j]);
  }
  BYTE cbNext = 0;
  for (WORD c = 0; c < GAME_PLAYER; c++) {
    if (c == wMe) continue;
    while (World.cbCount[c] < View.GetCardsLeft(c) && cbNext < cbPoolCount)
      World.cbHand[c][World.cbCount[c]++] = cbPool[cbNext++];
  }
  for (WORD c = 0; c < GAME_PLAYER; c++)
    Logic::SortCardList(World.cbHand[c], World.cbCount[c], SORT_BY_VALUE);
}

void ToRankWorld(const tagWorld& World, tagRankWorld& Rank) {
  Rank = tagRankWorld{};
  for (WORD c = 0; c < GAME_PLAYER; c++) {
    CFastPlayout::AddCards(Rank.cbHand[c], World.cbHand[c], World.cbCount[c]);
    Rank.cbCount[c] = World.cbCount[c];
    Rank.cbPlayTimes[c] = World.cbPlayTimes[c];
  }
  Rank.wLandlord = World.wLandlord;
  Rank.wCurrent = World.wCurrent;
  Rank.cbBombs = World.cbBombs;
  Rank.wStandingUser = World.cbStandingCount > 0 ? World.wStandingUser : INVALID_CHAIR;
  if (World.cbStandingCount > 0)
    Rank.Standing = CFastPlayout::MoveOf(World.cbStanding, World.cbStandingCount);
}

// What a play-out is worth: winning counts first, the score (bombs and spring doubling it)
// only breaks near ties. Weighing by the score alone chased doubled stakes at the cost of
// games won (measured in ddz-match: about 3 points of win rate).
constexpr double kScoreWeight = 0.05;
double Value(double dScore) {
  const double dWin = dScore > 0 ? 1.0 : dScore < 0 ? -1.0 : 0.0;
  return dWin + kScoreWeight * dScore;
}

void AddCandidate(std::vector<tagCandidate>& Candidates, const BYTE cbCards[], BYTE cbCount) {
  for (const tagCandidate& C : Candidates)
    if (SameCards(C.cbCards, C.cbCount, cbCards, cbCount)) return;
  tagCandidate C{};
  C.cbCount = cbCount;
  CopyCards(C.cbCards, cbCards, cbCount);  // nothing for a pass
  Candidates.push_back(C);
}

// The plays worth trying: those that leave the best hands behind, the strongest answer of
// the standing type, and a pass when a play stands.
std::vector<tagCandidate> ListCandidates(const CSeatView& View, unsigned nMax) {
  const BYTE* cbHand = View.GetHand();
  const BYTE cbHandCount = View.GetHandCount();
  auto pTypes = std::make_unique<tagOutCardTypeResult[]>(TYPE_ENTRY_COUNT);
  if (View.GetStandingCount() == 0)
    CPlayEnumerator::AnalyseOutCardType(cbHand, cbHandCount, pTypes.get());
  else
    CPlayEnumerator::AnalyseOutCardType(cbHand, cbHandCount, View.GetStandingCards(),
                                        View.GetStandingCount(), pTypes.get());

  struct tagRanked {
    BYTE cbScore;
    BYTE cbCount;
    BYTE cbCards[MAX_COUNT];
  };
  std::vector<tagRanked> Legal;
  std::vector<tagCandidate> Strongest;
  for (BYTE t = 0; t < TYPE_ENTRY_COUNT; t++) {
    const tagOutCardTypeResult& R = pTypes[t];
    BYTE cbBestValue = 0;
    int nBest = -1;
    for (BYTE k = 0; k < R.cbCardTypeCount; k++) {
      tagRanked Play{};
      Play.cbCount = R.cbEachHandCardCount[k];
      if (Play.cbCount == 0 || Play.cbCount > MAX_COUNT) continue;
      std::memcpy(Play.cbCards, R.cbCardData[k], Play.cbCount);
      Logic::SortCardList(Play.cbCards, Play.cbCount, SORT_BY_VALUE);
      if (!View.IsLegalOwnPlay(Play.cbCards, Play.cbCount)) continue;
      // Going out wins at once.
      if (Play.cbCount == cbHandCount) {
        std::vector<tagCandidate> Win;
        AddCandidate(Win, Play.cbCards, Play.cbCount);
        return Win;
      }
      Play.cbScore =
          CPlayEnumerator::AnalyseSinleCardCount(cbHand, cbHandCount, Play.cbCards, Play.cbCount);
      const BYTE cbValue = Logic::GetCardLogicValue(Play.cbCards[0]);
      if (nBest < 0 || cbValue > cbBestValue) {
        cbBestValue = cbValue;
        nBest = static_cast<int>(Legal.size());
      }
      Legal.push_back(Play);
    }
    if (nBest >= 0 && View.GetStandingCount() > 0 && t != CT_BOMB && t != CT_ROCKET) {
      tagCandidate C{};
      C.cbCount = Legal[nBest].cbCount;
      std::memcpy(C.cbCards, Legal[nBest].cbCards, C.cbCount);
      Strongest.push_back(C);
    }
  }
  std::stable_sort(Legal.begin(), Legal.end(),
                   [](const tagRanked& a, const tagRanked& b) { return a.cbScore < b.cbScore; });

  std::vector<tagCandidate> Candidates;
  static constexpr BYTE kNoCards[1] = {0};  // a pass (not nullptr: memcmp's arguments)
  if (View.GetStandingCount() > 0) AddCandidate(Candidates, kNoCards, 0);
  for (const tagRanked& Play : Legal) {
    if (Candidates.size() >= nMax) break;
    AddCandidate(Candidates, Play.cbCards, Play.cbCount);
  }
  for (const tagCandidate& C : Strongest) AddCandidate(Candidates, C.cbCards, C.cbCount);
  // A bomb or the rocket is always worth a look.
  for (const tagRanked& Play : Legal) {
    const BYTE cbType = Logic::GetCardType(Play.cbCards, Play.cbCount);
    if (cbType == CT_BOMB || cbType == CT_ROCKET)
      AddCandidate(Candidates, Play.cbCards, Play.cbCount);
  }
  if (Candidates.empty() && cbHandCount > 0) {
    BYTE cbSmallest = cbHand[cbHandCount - 1];
    AddCandidate(Candidates, &cbSmallest, 1);
  }
  return Candidates;
}

// Few cards left: the sampled deal's endgame is searched exactly (false when the search grows
// too large); the score of seat wMe with the best play of both sides.
bool SolvedScore(const tagRankWorld& World, const tagExpertSettings& Settings, WORD wMe,
                 double& dScore) {
  const unsigned nLeft = World.cbCount[0] + World.cbCount[1] + World.cbCount[2];
  if (nLeft > Settings.nEndgameCards) return false;
  const int nSolved = CFastPlayout::SolveLandlordWins(World, Settings.nEndgameNodes);
  if (nSolved < 0) return false;
  const WORD wFarmer = static_cast<WORD>((World.wLandlord + 1) % GAME_PLAYER);
  dScore = CFastPlayout::Score(World, nSolved == 1 ? World.wLandlord : wFarmer, wMe);
  return true;
}

// The score of seat wMe after the candidate in the sampled deal, the table robots playing on.
double RulesCandidateScore(const tagWorld& Sample, const tagCandidate& C,
                           const tagExpertSettings& Settings, CPlayout& Playout, WORD wMe,
                           bool& bSolved) {
  tagWorld World = Sample;
  const WORD wWinner = ApplyPlay(World, C.cbCards, C.cbCount);
  if (wWinner != INVALID_CHAIR) return WorldScore(World, wWinner, wMe);
  double dScore = 0;
  const unsigned nLeft = World.cbCount[0] + World.cbCount[1] + World.cbCount[2];
  if (nLeft <= Settings.nEndgameCards) {
    tagRankWorld Rank;
    ToRankWorld(World, Rank);
    bSolved = SolvedScore(Rank, Settings, wMe, dScore);
    if (bSolved) return dScore;
  }
  return RulesPlayOut(World, Playout, wMe);
}

// The same with the quick robots playing on.
double QuickCandidateScore(const tagRankWorld& Sample, const tagCandidate& C,
                           const tagExpertSettings& Settings, WORD wMe, bool& bSolved) {
  tagRankWorld World = Sample;
  const WORD wWinner = CFastPlayout::Apply(World, CFastPlayout::MoveOf(C.cbCards, C.cbCount));
  if (wWinner != INVALID_CHAIR) return CFastPlayout::Score(World, wWinner, wMe);
  double dScore = 0;
  bSolved = SolvedScore(World, Settings, wMe, dScore);
  return bSolved ? dScore : CFastPlayout::PlayOut(World, wMe);
}

// A candidate whose mean value lies more than dSigmas standard errors (of the difference)
// below the best one's is sampled no further: the deals left in the budget go to the
// candidates still in question. Every candidate still in has seen all nSamples deals.
// Returns how many are still in.
constexpr unsigned kDropAfterSamples = 16;
unsigned DropTheHopeless(std::vector<tagCandidate>& Candidates, unsigned nSamples, double dSigmas) {
  const tagCandidate* pBest = nullptr;
  for (const tagCandidate& C : Candidates)
    if (!C.bDropped && (pBest == nullptr || C.dScore > pBest->dScore)) pBest = &C;
  if (pBest == nullptr) return 0;
  const double n = nSamples;
  auto Variance = [n](const tagCandidate& C) {
    const double dMean = C.dScore / n;
    return std::max(0.0, C.dSquares / n - dMean * dMean);
  };
  const double dBestMean = pBest->dScore / n, dBestVariance = Variance(*pBest);
  unsigned nIn = 1;
  for (tagCandidate& C : Candidates) {
    if (C.bDropped || &C == pBest) continue;
    const double dError = std::sqrt((Variance(C) + dBestVariance) / n);
    if (dBestMean - C.dScore / n > dSigmas * dError)
      C.bDropped = true;
    else
      nIn++;
  }
  return nIn;
}

}  // namespace

// The mean value of the seat's game as the landlord, from its own 17 cards: the bottom cards
// and the other hands dealt at random from the unseen cards, each deal played out by the
// quick robots with the seat leading.
double CExpertRobot::LandlordValue(const CSeatView& View, unsigned nSamples) {
  const WORD wMe = View.GetMe();
  if (wMe >= GAME_PLAYER || nSamples == 0) return 0;
  BYTE cbPool[FULL_COUNT];
  const BYTE cbPoolCount = View.GetUnseenCards(cbPool);
  if (cbPoolCount != GAME_PLAYER * NORMAL_COUNT + BACK_COUNT - View.GetHandCount()) return 0;
  // The seed comes from the hand, so that the bid depends on the seat's cards alone.
  std::uint64_t nHash = 0x9E3779B97F4A7C15ull;
  for (BYTE i = 0; i < View.GetHandCount(); i++)
    nHash = (nHash ^ View.GetHand()[i]) * 0x100000001B3ull;
  CRandom48 Random(static_cast<long>((nHash ^ (nHash >> 29)) & 0x7FFFFFFF));
  double dSum = 0;
  for (unsigned s = 0; s < nSamples; s++) {
    for (BYTE i = cbPoolCount; i > 1; i--) {
      const BYTE j = static_cast<BYTE>(Random.Next() % i);
      std::swap(cbPool[i - 1], cbPool[j]);
    }
    tagRankWorld World{};
    CFastPlayout::AddCards(World.cbHand[wMe], View.GetHand(), View.GetHandCount());
    CFastPlayout::AddCards(World.cbHand[wMe], cbPool, BACK_COUNT);
    World.cbCount[wMe] = static_cast<BYTE>(View.GetHandCount() + BACK_COUNT);
    BYTE cbNext = BACK_COUNT;
    for (WORD k = 1; k < GAME_PLAYER; k++) {
      const WORD c = static_cast<WORD>((wMe + k) % GAME_PLAYER);  // in playing order
      CFastPlayout::AddCards(World.cbHand[c], cbPool + cbNext, NORMAL_COUNT);
      World.cbCount[c] = NORMAL_COUNT;
      cbNext = static_cast<BYTE>(cbNext + NORMAL_COUNT);
    }
    World.wLandlord = wMe;
    World.wCurrent = wMe;
    World.wStandingUser = INVALID_CHAIR;
    dSum += Value(CFastPlayout::PlayOut(World, wMe));
  }
  return dSum / nSamples;
}

BYTE CExpertRobot::Bid(const CSeatView& View) const {
  if (View.GetPhase() != CSeatView::kBidding) return CSeatView::kBidPass;
  if (m_Settings.bSampledBid) {
    // A bid's worth grows with its value when the game is worth playing as the landlord, and
    // passing is taken as worth nothing: the top bid or a pass.
    if (View.GetTopBid() >= CSeatView::kTopBid) return CSeatView::kBidPass;
    return LandlordValue(View, m_Settings.nBidSamples) > m_Settings.dBidMargin
               ? CSeatView::kTopBid
               : CSeatView::kBidPass;
  }
  // The table robots' rule reads the 17 highest of its 20 bid cards; here they are the
  // seat's own 17, the bottom cards being unknown.
  BYTE cbBidCards[MAX_COUNT] = {};
  std::memcpy(cbBidCards, View.GetHand(), std::min<BYTE>(View.GetHandCount(), NORMAL_COUNT));
  const BYTE cbTop = View.GetTopBid() == 0 ? BYTE{255} : View.GetTopBid();
  const BYTE cbBid = CDealShaper::LandScore(cbBidCards, cbTop);
  if (cbBid < 1 || cbBid > CSeatView::kTopBid || cbBid <= View.GetTopBid())
    return CSeatView::kBidPass;
  return cbBid;
}

void CExpertRobot::Play(const CSeatView& View, std::uint64_t nSeed, tagOutCardResult& Result) {
  Result = {};
  m_Stats = {};
  if (View.GetPhase() != CSeatView::kPlaying || View.GetCurrent() != View.GetMe()) return;

  std::vector<tagCandidate> Candidates = ListCandidates(View, m_Settings.nMaxCandidates);
  const long nRandomSeed = static_cast<long>((nSeed ^ (nSeed >> 31)) & 0x7FFFFFFF);
  CRandom48 Random(nRandomSeed);

  if (Candidates.size() > 1) {
    const Clock::time_point tStart = Clock::now();
    const auto Budget = std::chrono::milliseconds(m_Settings.nBudgetMs);
    const unsigned nSamples = m_Settings.nSamples != 0    ? m_Settings.nSamples
                              : m_Settings.nBudgetMs == 0 ? kUnlimitedSamples
                                                          : 0;
    CPlayout Playout(nRandomSeed);
    tagWorld Sample;
    Clock::duration tLongest{};
    for (unsigned s = 0;; s++) {
      if (nSamples != 0 && s >= nSamples) break;
      const Clock::time_point tSample = Clock::now();
      if (nSamples == 0 && s > 0 && (tSample - tStart) + tLongest > Budget) break;

      SampleWorld(View, Random, Sample);
      if (s == 0) {
        // The table robots' own choice in the first sampled deal joins the candidates.
        tagOutCardResult Own;
        Playout.Load(Sample);
        Playout.Choose(Sample, Own);
        if (Own.cbCardCount == 0 || View.IsLegalOwnPlay(Own.cbResultCard, Own.cbCardCount))
          if (Own.cbCardCount > 0 || View.GetStandingCount() > 0)
            AddCandidate(Candidates, Own.cbResultCard, Own.cbCardCount);
      }
      // Each candidate is played out in the sampled deal.
      tagRankWorld RankSample;
      if (!m_Settings.bRulesPlayouts) ToRankWorld(Sample, RankSample);
      for (tagCandidate& C : Candidates) {
        if (C.bDropped) continue;
        bool bSolved = false;
        const double dScore =
            m_Settings.bRulesPlayouts
                ? RulesCandidateScore(Sample, C, m_Settings, Playout, View.GetMe(), bSolved)
                : QuickCandidateScore(RankSample, C, m_Settings, View.GetMe(), bSolved);
        const double dValue = Value(dScore);
        C.dScore += dValue;
        C.dSquares += dValue * dValue;
        m_Stats.nPlayouts++;
        if (bSolved) m_Stats.nSolved++;
      }
      m_Stats.nSamples++;
      tLongest = std::max(tLongest, Clock::now() - tSample);
      // One candidate left: it is the choice.
      if (m_Settings.dDropSigmas > 0 && s + 1 >= kDropAfterSamples &&
          DropTheHopeless(Candidates, s + 1, m_Settings.dDropSigmas) <= 1)
        break;
    }
  }
  m_Stats.nCandidates = static_cast<unsigned>(Candidates.size());

  const tagCandidate* pBest = nullptr;
  for (const tagCandidate& C : Candidates)
    if (!C.bDropped && (pBest == nullptr || C.dScore > pBest->dScore)) pBest = &C;
  if (pBest == nullptr) return;
  Result.cbCardCount = pBest->cbCount;
  std::memcpy(Result.cbResultCard, pBest->cbCards, pBest->cbCount);
}
