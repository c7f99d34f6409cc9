/*
 * Plays a match between two card-playing agents, A and B, and measures how often and by how much A
 * wins. RunMatch spreads the deal numbers over threads. Each deal is played in two halves with the
 * sides exchanged, so that the luck of the cards falls on both. In a half the table judges the
 * moves: agents are asked through Play or Bid, their answers go to the table, and a refused answer
 * loses the game on the spot. The results go into slots reserved per deal and are summed up only
 * after the threads have joined; the formatting functions then read the finished report.
 */
#include "tools/match/Match.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <thread>

#include "rules/DealShaper.h"
#include "table/TableFrameSink.h"
#include "table/TableSeat.h"

namespace {

using Clock = std::chrono::steady_clock;
using Logic = CCardLogic<CTableRules>;

// A game that reaches this limit keeps bEnded false, so it is counted in nUnended and left out of
// the win rates and score differences.
constexpr unsigned kMaxMoves = 1000;  // a game longer than this is stopped
constexpr WORD kMultipleCap = 16;

// Scrambles a 64-bit number so that neighbouring seeds, such as nDealSeed + 1 and nDealSeed + 2,
// give unrelated values. Each step can be undone (odd multipliers, shifted xors), so two different
// inputs never give the same output.
std::uint64_t Mix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// One deal and its bidding, shared by both halves.
struct tagDeal {
  BYTE cbHands[GAME_PLAYER][NORMAL_COUNT];
  BYTE cbBottom[BACK_COUNT];
  WORD wFirst;
  // Entries in use in wBidChair and cbBid; fewer than GAME_PLAYER when a bid of BID_TOP ended the
  // bidding early.
  BYTE cbBidCount;
  WORD wBidChair[GAME_PLAYER];
  BYTE cbBid[GAME_PLAYER];  // 1..3 or BID_PASS
  // INVALID_CHAIR as long as nobody has bid.
  WORD wLandlord;
  BYTE cbTopBid;
  unsigned nRedeals;
};

// A uniformly random deal, bid by the table robots' rule for every seat; dealt again until
// somebody bids.
void MakeDeal(std::uint64_t nSeed, tagDeal& Deal) {
  // The mask leaves 31 bits, which fit a non-negative long on any platform. The generator is made
  // once, outside the loop, so a re-deal draws on from it and gets new cards, while the same seed
  // still repeats the whole sequence.
  CRandom48 Random(static_cast<long>(nSeed & 0x7FFFFFFF));
  Deal = {};
  for (;;) {
    BYTE cbDeck[FULL_COUNT];
    Logic::RandCardList(Random, cbDeck, FULL_COUNT);
    for (WORD c = 0; c < GAME_PLAYER; c++)
      CopyCards(Deal.cbHands[c], cbDeck + c * NORMAL_COUNT, NORMAL_COUNT);
    CopyCards(Deal.cbBottom, cbDeck + GAME_PLAYER * NORMAL_COUNT, BACK_COUNT);
    Deal.wFirst = static_cast<WORD>(Random.Next() % GAME_PLAYER);
    Deal.cbBidCount = 0;
    Deal.cbTopBid = 0;
    Deal.wLandlord = INVALID_CHAIR;
    // The top bid is kept in two forms: LandScore is told BID_PASS while nobody has bid, whereas
    // Deal.cbTopBid is 0 then, so that the comparisons with real bids work.
    BYTE cbTop = BID_PASS;
    for (WORD k = 0; k < GAME_PLAYER && Deal.cbTopBid < BID_TOP; k++) {
      const WORD c = static_cast<WORD>((Deal.wFirst + k) % GAME_PLAYER);
      // The rule judges the hand as it would be with the bottom cards taken up, sorted by value,
      // although the seat would not know those cards yet.
      BYTE cbBidCards[MAX_COUNT];
      CopyCards(cbBidCards, Deal.cbHands[c], NORMAL_COUNT);
      CopyCards(cbBidCards + NORMAL_COUNT, Deal.cbBottom, BACK_COUNT);
      Logic::SortCardList(cbBidCards, MAX_COUNT, SORT_BY_VALUE);
      BYTE cbBid = CDealShaper::LandScore(cbBidCards, cbTop);
      // A bid that does not raise the top one becomes a pass: with the top at 2, another 2 is
      // recorded as BID_PASS. The recorded bids therefore strictly rise, which matters because
      // PlayHalf replays them at the table.
      if (cbBid != BID_PASS && (cbBid < 1 || cbBid > BID_TOP || cbBid <= Deal.cbTopBid))
        cbBid = BID_PASS;
      Deal.wBidChair[Deal.cbBidCount] = c;
      Deal.cbBid[Deal.cbBidCount++] = cbBid;
      if (cbBid != BID_PASS) {
        Deal.cbTopBid = cbBid;
        Deal.wLandlord = c;
        cbTop = cbBid;
      }
    }
    if (Deal.wLandlord != INVALID_CHAIR) return;
    Deal.nRedeals++;
  }
}

// A table seat that hands every message straight to its agent.
class CRefereeSeat : public ITableSeat {
 public:
  // Borrowed from the worker, which outlives the table; with no agent set, messages are dropped.
  IMatchAgent* m_pAgent = nullptr;
  bool OnReceiveMessage(WORD wSubCmdID, const void* pData, WORD wDataSize) override {
    if (m_pAgent != nullptr) m_pAgent->OnMessage(wSubCmdID, pData, wDataSize);
    return true;
  }
};

// What one thread needs for itself. Both sides have an agent for each chair, because the
// landlord's chair changes from deal to deal and either side may have to sit anywhere. Nothing
// here is locked, so a worker must stay with one thread.
struct tagWorker {
  std::unique_ptr<IMatchAgent> A[GAME_PLAYER];
  std::unique_ptr<IMatchAgent> B[GAME_PLAYER];
  std::vector<std::uint64_t> TimesA, TimesB;
};

// The side of chair c loses by an illegal move, as if the other side had emptied a hand; the
// stake is the top bid (at least 1) at the table's multiplier.
void LoseByIllegal(const CTableFrameSink& Table, const bool bIsA[GAME_PLAYER], WORD wLandlord,
                   BYTE cbTopBid, WORD c, tagMatchGame& Game) {
  // The caller must have set Game.bALandlord already, as the winner is worked out from it below.
  Game.bEnded = true;
  Game.bIllegal = true;
  Game.bIllegalByA = bIsA[c];
  const WORD wMultiple = std::min<WORD>(Table.GetMultiple(), kMultipleCap);
  // One farmer's stake; the landlord's is twice that. With a top bid of 2 at a multiple of 4, a
  // farmer wins or loses 8 times OFFLINE_BASE_SCORE and the landlord 16 times.
  const std::int32_t lFarmer =
      static_cast<std::int32_t>(std::max<BYTE>(cbTopBid, 1)) * wMultiple * OFFLINE_BASE_SCORE;
  const bool bLandlordWins = (c != wLandlord);
  Game.lScoreA = 0;
  for (WORD i = 0; i < GAME_PLAYER; i++) {
    if (!bIsA[i]) continue;
    const std::int32_t lLandlord = bLandlordWins ? 2 * lFarmer : -2 * lFarmer;
    // Adds up the chairs A holds. A farmer gets the opposite of half the landlord's score, so the
    // three chairs sum to zero.
    Game.lScoreA += i == wLandlord ? lLandlord : -lLandlord / 2;
  }
  Game.bAWins = Game.bALandlord == bLandlordWins;
}

// The play from the landlord's lead to the end of the game.
void PlayGame(CTableFrameSink& Table, IMatchAgent* const pAgent[GAME_PLAYER],
              const bool bIsA[GAME_PLAYER], WORD wLandlord, BYTE cbTopBid, tagWorker& Worker,
              tagMatchGame& Game) {
  // Leaving this loop by its limit or by the break below leaves bEnded false.
  for (unsigned nMove = 0; nMove < kMaxMoves; nMove++) {
    const WORD c = Table.GetCurrentUser();
    if (c >= GAME_PLAYER) break;
    tagOutCardResult Result{};
    const Clock::time_point tStart = Clock::now();
    const bool bAnswered = pAgent[c]->Play(Result);
    std::uint64_t nNs = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - tStart).count());
    // An agent that reports its own time replaces the time measured here, which would include any
    // waiting around the decision; 0 means it has none to report. The time is recorded before the
    // move is judged, so refused moves count as decisions too.
    if (pAgent[c]->OwnDecisionNs() != 0) nNs = pAgent[c]->OwnDecisionNs();
    (bIsA[c] ? Worker.TimesA : Worker.TimesB).push_back(nNs);

    // No answer, too many cards and a move the table refuses are all treated alike. The count is
    // checked first, so an oversized one never reaches the table; a count of 0 is a pass.
    bool bAccepted = false;
    if (bAnswered && Result.cbCardCount <= MAX_COUNT) {
      bAccepted = Result.cbCardCount == 0
                      ? Table.OnUserPassCard(c)
                      : Table.OnUserOutCard(c, Result.cbResultCard, Result.cbCardCount);
    }
    if (!bAccepted) {
      LoseByIllegal(Table, bIsA, wLandlord, cbTopBid, c, Game);
      return;
    }
    if (Result.cbCardCount > 0) Game.nPlays++;
    // The table falls back to the free state when the move just made ended the game. The scores
    // are then taken from its last game-end message.
    if (Table.GetGameStatus() == GAME_STATUS_FREE) {
      Game.bEnded = true;
      const CMD_S_GameEnd& End = Table.GetLastGameEnd();
      // A may hold one chair or two. When the agents bid, A can even be landlord and farmer in one
      // game, and the sum is then the net of both. It starts from 0 because the callers reset
      // Game.
      for (WORD i = 0; i < GAME_PLAYER; i++)
        if (bIsA[i]) Game.lScoreA += End.lScore[i];
      Game.bAWins = Game.lScoreA > 0;
      return;
    }
  }
}

// Table is declared last and so destroyed first, while the generator and the seats handed to it
// still exist.
struct tagHalfTable {
  CRandom48 Random;
  CRefereeSeat Seats[GAME_PLAYER];
  CTableFrameSink Table;
};

// Seats the three agents and joins them to the table. The agents are attached before the table
// gets the seats, so that no message finds a seat without its agent.
void StartTable(tagHalfTable& T, std::uint64_t nSeed, IMatchAgent* const pAgent[GAME_PLAYER]) {
  T.Random.Seed(static_cast<long>(nSeed & 0x7FFFFFFF));
  T.Table.SetRandom(T.Random);
  T.Table.SetOpenDealToChair0(true);
  for (WORD c = 0; c < GAME_PLAYER; c++) T.Seats[c].m_pAgent = pAgent[c];
  T.Table.SetGameClient(&T.Seats[0]);
  T.Table.SetGameAndroid(&T.Seats[1], &T.Seats[2]);
}

// Keeps the dealt cards in the game's record. With agents bidding it runs again on each re-deal,
// so the record ends with the cards of the last deal.
void CopyDeal(const tagDeal& Deal, tagMatchGame& Game) {
  for (WORD c = 0; c < GAME_PLAYER; c++) CopyCards(Game.cbHands[c], Deal.cbHands[c], NORMAL_COUNT);
  CopyCards(Game.cbBottom, Deal.cbBottom, BACK_COUNT);
}

// One half of a deal at a fresh table.
void PlayHalf(const tagDeal& Deal, unsigned nDeal, bool bALandlord, std::uint64_t nSeed,
              tagWorker& Worker, tagMatchGame& Game) {
  Game = {};
  Game.nDeal = nDeal;
  Game.bALandlord = bALandlord;
  Game.wLandlord = Deal.wLandlord;
  Game.cbTopBid = Deal.cbTopBid;
  CopyDeal(Deal, Game);

  bool bIsA[GAME_PLAYER];
  IMatchAgent* pAgent[GAME_PLAYER];
  for (WORD c = 0; c < GAME_PLAYER; c++) {
    // True for the landlord's chair alone when A is the landlord, and for the other two otherwise.
    // With the landlord at chair 1, A sits at 1 in one half and at 0 and 2 in the other.
    bIsA[c] = (c == Deal.wLandlord) == bALandlord;
    pAgent[c] = bIsA[c] ? Worker.A[c].get() : Worker.B[c].get();
    // Must come before the table starts, since the start's messages go straight to the agents.
    // Each chair gets its own seed.
    pAgent[c]->NewGame(c, Mix(nSeed + c));
  }

  auto pTable = std::make_unique<tagHalfTable>();
  StartTable(*pTable, nSeed, pAgent);
  CTableFrameSink& Table = pTable->Table;
  Table.OnEventGameStartWithDeal(Deal.cbHands, Deal.cbBottom, Deal.wFirst);
  // The recorded bids are replayed so that the table reaches its play state by its own rules; the
  // agents' Bid is not called in this mode.
  for (BYTE i = 0; i < Deal.cbBidCount; i++)
    Table.OnUserLandScore(Deal.wBidChair[i], Deal.cbBid[i]);
  if (Table.GetGameStatus() != GAME_STATUS_PLAY) return;  // cannot happen with a bid
  PlayGame(Table, pAgent, bIsA, Deal.wLandlord, Deal.cbTopBid, Worker, Game);
}

// The cards of the r-th deal for one deal number, without bidding (the agents bid).
void DealCards(std::uint64_t nSeed, unsigned nRedeal, tagDeal& Deal) {
  // The seed depends only on the deal and the number of the re-deal, not on anything drawn before.
  // Both halves thus see the same cards at the same re-deal, even if one of them gets further than
  // the other.
  CRandom48 Random(static_cast<long>(Mix(nSeed + 0x51ED270Bull * (nRedeal + 1)) & 0x7FFFFFFF));
  Deal = {};
  BYTE cbDeck[FULL_COUNT];
  Logic::RandCardList(Random, cbDeck, FULL_COUNT);
  for (WORD c = 0; c < GAME_PLAYER; c++)
    CopyCards(Deal.cbHands[c], cbDeck + c * NORMAL_COUNT, NORMAL_COUNT);
  CopyCards(Deal.cbBottom, cbDeck + GAME_PLAYER * NORMAL_COUNT, BACK_COUNT);
  Deal.wFirst = static_cast<WORD>(Random.Next() % GAME_PLAYER);
  Deal.wLandlord = INVALID_CHAIR;
}

constexpr unsigned kMaxRedeals = 100;  // deals everybody passes before the game is given up

// One half with the agents bidding: A at chair wAloneChair and B at the other two when bAAlone,
// the reverse otherwise. Every bid goes through the table; an illegal one loses the game for
// the bidder's side with the bidder counted as the landlord.
void PlayHalfAgentsBid(std::uint64_t nDealSeed, unsigned nDeal, WORD wAloneChair, bool bAAlone,
                       std::uint64_t nSeed, tagWorker& Worker, tagMatchGame& Game) {
  Game = {};
  Game.nDeal = nDeal;
  Game.bAAlone = bAAlone;
  bool bIsA[GAME_PLAYER];
  IMatchAgent* pAgent[GAME_PLAYER];
  for (WORD c = 0; c < GAME_PLAYER; c++) {
    // The lone chair belongs to A when bAAlone, the other two to B; the second half turns this
    // round. Who becomes landlord is open until the bidding ends.
    bIsA[c] = (c == wAloneChair) == bAAlone;
    pAgent[c] = bIsA[c] ? Worker.A[c].get() : Worker.B[c].get();
    pAgent[c]->NewGame(c, Mix(nSeed + c));
  }
  auto pTable = std::make_unique<tagHalfTable>();
  StartTable(*pTable, nSeed, pAgent);
  CTableFrameSink& Table = pTable->Table;

  // The first deal and up to 100 re-deals, 101 in all. If all are passed, the game stays unended.
  // Table and agents are kept throughout, and NewGame is not called again between deals.
  for (unsigned r = 0; r <= kMaxRedeals; r++) {
    tagDeal Deal;
    DealCards(nDealSeed, r, Deal);
    CopyDeal(Deal, Game);
    Game.nRedeals = r;
    Table.OnEventGameStartWithDeal(Deal.cbHands, Deal.cbBottom, Deal.wFirst);
    // Stops early once the table leaves the bidding state, so a chair is not asked after the
    // bidding is settled.
    for (BYTE k = 0; k < GAME_PLAYER && Table.GetGameStatus() == GAME_STATUS_BID; k++) {
      const WORD c = Table.GetCurrentUser();
      BYTE cbBid = BID_PASS;
      const Clock::time_point tStart = Clock::now();
      const bool bAnswered = c < GAME_PLAYER && pAgent[c]->Bid(cbBid);
      if (c < GAME_PLAYER)
        (bIsA[c] ? Worker.TimesA : Worker.TimesB)
            .push_back(static_cast<std::uint64_t>(
                std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - tStart)
                    .count()));
      // The last pass of a deal everybody passed: the next deal follows (the table would
      // deal again at random, and the halves would part).
      if (bAnswered && cbBid == BID_PASS && k == GAME_PLAYER - 1 && Table.GetTopBid() == 0) break;
      // No answer counts as an illegal bid. If the table named no valid chair, chair 0 stands in
      // so that the arrays are indexed within bounds.
      if (!bAnswered || !Table.OnUserLandScore(c, cbBid)) {
        const WORD wChair = c < GAME_PLAYER ? c : WORD{0};
        Game.wLandlord = wChair;
        Game.bALandlord = bIsA[wChair];
        Game.cbTopBid = std::max<BYTE>(Table.GetTopBid(), 1);
        Game.bIllegalBid = true;
        // The bidder is passed both as landlord and as offender, so it pays the landlord's double
        // stake. If its side also holds another chair, that one gains a farmer's share: -2 + 1 =
        // -1 stake in all.
        LoseByIllegal(Table, bIsA, wChair, Game.cbTopBid, wChair, Game);
        return;
      }
    }
    if (Table.GetGameStatus() == GAME_STATUS_PLAY) {
      Game.wLandlord = Table.GetLandlord();
      Game.cbTopBid = Table.GetTopBid();
      Game.bALandlord = Game.wLandlord < GAME_PLAYER && bIsA[Game.wLandlord];
      PlayGame(Table, pAgent, bIsA, Game.wLandlord, Game.cbTopBid, Worker, Game);
      return;
    }
  }
}

// Picks the value by rank without a full sort, which leaves Values reordered. Of 10 values, q =
// 0.5 gives index 5, the sixth smallest; the cap keeps q = 1 on the last one. No values give 0.
double Quantile(std::vector<std::uint64_t>& Values, double q) {
  if (Values.empty()) return 0;
  const size_t k = std::min(Values.size() - 1, static_cast<size_t>(q * Values.size()));
  std::nth_element(Values.begin(), Values.begin() + static_cast<long>(k), Values.end());
  return static_cast<double>(Values[k]);
}

// T must come in zeroed, as the worst time is raised from what it holds. dSeconds adds up the
// deciding of all threads, so it can exceed the match's wall time.
void Timing(std::vector<std::uint64_t>& Values, tagMatchTiming& T) {
  T.nDecisions = Values.size();
  double dSum = 0;
  for (std::uint64_t v : Values) {
    dSum += static_cast<double>(v);
    T.nWorstNs = std::max(T.nWorstNs, v);
  }
  T.dSeconds = dSum * 1e-9;
  T.nMedianNs = static_cast<std::uint64_t>(Quantile(Values, 0.5));
  T.nP99Ns = static_cast<std::uint64_t>(Quantile(Values, 0.99));
}

// A's win rate (Wilson interval) and A's score minus B's per game (normal interval).
void Figure(const std::vector<tagMatchGame>& Games, int nRole, tagRateFigure& F) {
  // nRole picks the games: 1 those with A as landlord, 2 those with A not the landlord, anything
  // else all of them. Unended games are skipped, and with no game left the figure stays all zero,
  // which avoids dividing by 0.
  F = {};
  double dSum = 0, dSquares = 0;
  for (const tagMatchGame& G : Games) {
    if (!G.bEnded) continue;
    if (nRole == 1 && !G.bALandlord) continue;
    if (nRole == 2 && G.bALandlord) continue;
    F.nGames++;
    if (G.bAWins) F.nWins++;
    // A's score minus B's. B's is the opposite of A's in a zero-sum game, so A at +30 makes a
    // difference of 60.
    const double d = 2.0 * G.lScoreA;
    dSum += d;
    dSquares += d * d;
  }
  if (F.nGames == 0) return;
  // 1.96 standard errors to each side give a 95% interval.
  const double n = F.nGames, z = 1.96;
  const double p = F.nWins / n;
  F.dRate = p;
  // With 60 wins in 100 games the centre is 0.596 and the half width 0.094, giving about 0.502 to
  // 0.691. Unlike the plain normal interval, this one keeps some width even when A wins all games
  // or none.
  const double dCentre = (p + z * z / (2 * n)) / (1 + z * z / n);
  const double dHalf = z * std::sqrt(p * (1 - p) / n + z * z / (4 * n * n)) / (1 + z * z / n);
  F.dLow = std::max(0.0, dCentre - dHalf);
  F.dHigh = std::min(1.0, dCentre + dHalf);
  F.dScoreDiff = dSum / n;
  // Sample variance from the running sums: differences 4 and -2 give (20 - 4 / 2) / 1 = 18. A
  // single game has none, so its interval shrinks to a point. Rounding can push the value just
  // below 0, hence the max before the root.
  const double dVariance = n > 1 ? (dSquares - dSum * dSum / n) / (n - 1) : 0;
  const double dError = z * std::sqrt(std::max(0.0, dVariance) / n);
  F.dScoreLow = F.dScoreDiff - dError;
  F.dScoreHigh = F.dScoreDiff + dError;
}

}  // namespace

bool RunMatch(const tagMatchOptions& Options, tagMatchReport& Report, std::string& szError) {
  Report = {};
  Report.Options = Options;
  // No more threads than deals, and at least one: 8 threads for 3 deals become 3, and 0 becomes 1.
  const unsigned nThreads = std::max(1u, std::min(Options.nThreads, std::max(1u, Options.nDeals)));
  std::vector<tagWorker> Workers(nThreads);
  for (tagWorker& W : Workers)
    for (WORD c = 0; c < GAME_PLAYER; c++) {
      // Agents are made before any thread starts, so an agent that cannot be made ends the match
      // before a game is played, and their setup is not part of the wall time.
      W.A[c] = MakeMatchAgent(Options.szAgentA, Options, szError);
      if (!W.A[c]) return false;
      W.B[c] = MakeMatchAgent(Options.szAgentB, Options, szError);
      if (!W.B[c]) return false;
    }

  // Sized once, before the threads start. Deal d writes only slots 2d and 2d + 1, so the threads
  // need no lock, but nothing may resize the vector while they run.
  Report.Games.resize(static_cast<size_t>(Options.nDeals) * 2);
  std::vector<unsigned> Redeals(Options.nDeals, 0);
  std::atomic<unsigned> nNext{0};
  const Clock::time_point tStart = Clock::now();
  auto Work = [&](tagWorker& W) {
    // The atomic counter gives each deal number to exactly one worker, and a slow deal does not
    // hold up the others.
    for (unsigned d = nNext++; d < Options.nDeals; d = nNext++) {
      // The match seed fills the upper half and the deal number the lower, so the cards of a deal
      // do not depend on which thread plays it. Only the low 32 bits of the match seed have an
      // effect.
      const std::uint64_t nDealSeed =
          Mix((static_cast<std::uint64_t>(Options.nSeed) << 32) ^ static_cast<std::uint64_t>(d));
      if (Options.bAgentsBid) {
        // Drawn once per deal, so both halves have the same lone chair and only the sides change.
        const WORD wChair = static_cast<WORD>(Mix(nDealSeed + 3) % GAME_PLAYER);
        PlayHalfAgentsBid(nDealSeed, d, wChair, true, Mix(nDealSeed + 1), W,
                          Report.Games[2 * static_cast<size_t>(d)]);
        PlayHalfAgentsBid(nDealSeed, d, wChair, false, Mix(nDealSeed + 2), W,
                          Report.Games[2 * static_cast<size_t>(d) + 1]);
        Redeals[d] = Report.Games[2 * static_cast<size_t>(d)].nRedeals +
                     Report.Games[2 * static_cast<size_t>(d) + 1].nRedeals;
        continue;
      }
      tagDeal Deal;
      // The bidding is done once here and shared, so both halves have the same landlord and top
      // bid.
      MakeDeal(nDealSeed, Deal);
      Redeals[d] = Deal.nRedeals;
      PlayHalf(Deal, d, true, Mix(nDealSeed + 1), W, Report.Games[2 * static_cast<size_t>(d)]);
      PlayHalf(Deal, d, false, Mix(nDealSeed + 2), W, Report.Games[2 * static_cast<size_t>(d) + 1]);
    }
  };
  std::vector<std::thread> Threads;
  // std::thread copies its arguments unless they are wrapped, and a worker holding unique_ptrs
  // cannot be copied. Worker 0 runs on the calling thread, so a match with one thread starts none.
  for (unsigned t = 1; t < nThreads; t++) Threads.emplace_back(Work, std::ref(Workers[t]));
  Work(Workers[0]);
  for (std::thread& T : Threads) T.join();
  Report.dWallSeconds = std::chrono::duration<double>(Clock::now() - tStart).count();

  // The times are pooled before the quantiles are taken, because medians and percentiles of
  // separate threads cannot be combined afterwards.
  std::vector<std::uint64_t> TimesA, TimesB;
  for (tagWorker& W : Workers) {
    TimesA.insert(TimesA.end(), W.TimesA.begin(), W.TimesA.end());
    TimesB.insert(TimesB.end(), W.TimesB.begin(), W.TimesB.end());
  }
  Timing(TimesA, Report.TimingA);
  Timing(TimesB, Report.TimingB);
  for (unsigned r : Redeals) Report.nRedeals += r;
  Report.nGames = static_cast<unsigned>(Report.Games.size());
  for (const tagMatchGame& G : Report.Games) {
    if (!G.bEnded) Report.nUnended++;
    // Games lost by an illegal move or bid are also marked as ended, so they count in the figures
    // below as well.
    if (G.bIllegal) (G.bIllegalByA ? Report.nIllegalA : Report.nIllegalB)++;
  }
  Figure(Report.Games, 0, Report.Overall);
  Figure(Report.Games, 1, Report.Landlord);
  Figure(Report.Games, 2, Report.Farmer);
  return true;
}

namespace {

std::string Format(const char* szFormat, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* szFormat, ...) {
  // Longer output is cut to 1023 characters, so long texts have to be joined from several calls.
  char cbText[1024];
  va_list Args;
  va_start(Args, szFormat);
  std::vsnprintf(cbText, sizeof(cbText), szFormat, Args);
  va_end(Args);
  return cbText;
}

// B's figure from A's: the complement of the rate, the opposite score difference.
tagRateFigure Opposite(const tagRateFigure& F) {
  // The bounds change places as well as sign or complement: a rate of 0.55 in [0.50, 0.60] for A
  // becomes 0.45 in [0.40, 0.50] for B.
  tagRateFigure O = F;
  O.nWins = F.nGames - F.nWins;
  O.dRate = F.nGames ? 1 - F.dRate : 0;
  O.dLow = F.nGames ? 1 - F.dHigh : 0;
  O.dHigh = F.nGames ? 1 - F.dLow : 0;
  O.dScoreDiff = -F.dScoreDiff;
  O.dScoreLow = -F.dScoreHigh;
  O.dScoreHigh = -F.dScoreLow;
  return O;
}

std::string FigureText(const char* szLabel, const tagRateFigure& F) {
  return Format(
      "  %-12s win rate %.3f [%.3f, %.3f] over %u games; score difference per game "
      "%+.1f [%+.1f, %+.1f]\n",
      szLabel, F.dRate, F.dLow, F.dHigh, F.nGames, F.dScoreDiff, F.dScoreLow, F.dScoreHigh);
}

std::string TimingText(const char* szLabel, const tagMatchTiming& T) {
  // Decisions per second of thinking time, not of wall time, so the number of threads does not
  // multiply it.
  const double dRate = T.dSeconds > 0 ? T.nDecisions / T.dSeconds : 0;
  return Format(
      "decisions %s: %llu, %.1f per second of deciding, median %.3f ms, 99th "
      "percentile %.3f ms, worst %.3f ms\n",
      szLabel, static_cast<unsigned long long>(T.nDecisions), dRate, T.nMedianNs * 1e-6,
      T.nP99Ns * 1e-6, T.nWorstNs * 1e-6);
}

std::string FigureJson(const tagRateFigure& F) {
  return Format(
      "{\"games\":%u,\"wins\":%u,\"win_rate\":%.6f,\"win_rate_low\":%.6f,"
      "\"win_rate_high\":%.6f,\"score_diff\":%.3f,\"score_diff_low\":%.3f,"
      "\"score_diff_high\":%.3f}",
      F.nGames, F.nWins, F.dRate, F.dLow, F.dHigh, F.dScoreDiff, F.dScoreLow, F.dScoreHigh);
}

std::string JsonString(const std::string& s) {
  std::string o = "\"";
  for (char c : s) {
    // Quotes and backslashes get a backslash, control characters the four-digit form (a tab
    // becomes 0009). The cast keeps bytes above 0x7F, negative where char is signed, from passing
    // for control characters; they go through unchanged.
    if (c == '"' || c == '\\') {
      o += '\\';
      o += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      o += Format("\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
    } else {
      o += c;
    }
  }
  return o + "\"";
}

std::string SideJson(const std::string& szAgent, const tagRateFigure& Overall,
                     const tagRateFigure& Landlord, const tagRateFigure& Farmer, unsigned nIllegal,
                     const tagMatchTiming& T) {
  // The brace opened here is closed by the last Format below. The agent's name is appended
  // directly, so its length is not bound by Format's buffer.
  std::string s = "{\"agent\":" + JsonString(szAgent);
  s += Format(",\"win_rate\":%.6f,\"win_rate_low\":%.6f,\"win_rate_high\":%.6f", Overall.dRate,
              Overall.dLow, Overall.dHigh);
  s += Format(",\"score_diff\":%.3f,\"score_diff_low\":%.3f,\"score_diff_high\":%.3f",
              Overall.dScoreDiff, Overall.dScoreLow, Overall.dScoreHigh);
  s += ",\"landlord\":" + FigureJson(Landlord) + ",\"farmer\":" + FigureJson(Farmer);
  s += Format(
      ",\"illegal_plays\":%u,\"decisions\":%llu,\"decisions_per_second\":%.3f,"
      "\"decision_median_ms\":%.4f,\"decision_p99_ms\":%.4f,\"decision_worst_ms\":%.4f}",
      nIllegal, static_cast<unsigned long long>(T.nDecisions),
      T.dSeconds > 0 ? T.nDecisions / T.dSeconds : 0.0, T.nMedianNs * 1e-6, T.nP99Ns * 1e-6,
      T.nWorstNs * 1e-6);
  return s;
}

}  // namespace

std::string FormatMatchText(const tagMatchReport& R) {
  const tagMatchOptions& O = R.Options;
  std::string s = Format(
      "match: A %s against B %s, %u deals (%u games), seed %ld, %u threads, "
      "expert budget %u ms\n",
      O.szAgentA.c_str(), O.szAgentB.c_str(), O.nDeals, R.nGames, O.nSeed, O.nThreads,
      O.nExpertBudgetMs);
  s += "A (" + O.szAgentA + "):\n";
  s += FigureText("in all", R.Overall) + FigureText("as landlord", R.Landlord) +
       FigureText("as farmer", R.Farmer);
  s += "B (" + O.szAgentB + "):\n";
  // The roles cross over: B was the landlord in the games where A was not, so B's landlord figure
  // comes from A's farmer figure and the other way round.
  s += FigureText("in all", Opposite(R.Overall)) + FigureText("as landlord", Opposite(R.Farmer)) +
       FigureText("as farmer", Opposite(R.Landlord));
  if (O.bAgentsBid) {
    s += Format(
        "bidding by the agents: A became the landlord in %u of %u games (%.3f), winning "
        "%.3f of them; B in %u (%.3f), winning %.3f\n",
        R.Landlord.nGames, R.Overall.nGames,
        R.Overall.nGames ? static_cast<double>(R.Landlord.nGames) / R.Overall.nGames : 0.0,
        R.Landlord.dRate, R.Farmer.nGames,
        R.Overall.nGames ? static_cast<double>(R.Farmer.nGames) / R.Overall.nGames : 0.0,
        Opposite(R.Farmer).dRate);
  }
  s += Format("illegal plays: A %u, B %u\n", R.nIllegalA, R.nIllegalB);
  s += Format("re-deals: %u; games stopped unfinished: %u\n", R.nRedeals, R.nUnended);
  s += TimingText("A", R.TimingA) + TimingText("B", R.TimingB);
  // Unlike the rates in TimingText, these are per second of wall time and grow with the threads at
  // work.
  const double dAll = static_cast<double>(R.TimingA.nDecisions + R.TimingB.nDecisions);
  s += Format("wall time %.2f s, %.1f games per second, %.1f decisions per second\n",
              R.dWallSeconds, R.dWallSeconds > 0 ? R.nGames / R.dWallSeconds : 0.0,
              R.dWallSeconds > 0 ? dAll / R.dWallSeconds : 0.0);
  return s;
}

std::string FormatMatchJson(const tagMatchReport& R) {
  const tagMatchOptions& O = R.Options;
  std::string s =
      "{\"a\":" + SideJson(O.szAgentA, R.Overall, R.Landlord, R.Farmer, R.nIllegalA, R.TimingA);
  // SideJson expects the landlord's figure before the farmer's, so A's two are passed in exchanged
  // order for B.
  s += ",\"b\":" + SideJson(O.szAgentB, Opposite(R.Overall), Opposite(R.Farmer),
                            Opposite(R.Landlord), R.nIllegalB, R.TimingB);
  const double dAll = static_cast<double>(R.TimingA.nDecisions + R.TimingB.nDecisions);
  s += Format(
      ",\"deals\":%u,\"games\":%u,\"seed\":%ld,\"threads\":%u,\"expert_budget_ms\":%u,"
      "\"bidding\":\"%s\",\"redeals\":%u,\"unended\":%u,\"wall_seconds\":%.3f,"
      "\"games_per_second\":%.3f,\"decisions_per_second\":%.3f}",
      O.nDeals, R.nGames, O.nSeed, O.nThreads, O.nExpertBudgetMs, O.bAgentsBid ? "agents" : "table",
      R.nRedeals, R.nUnended, R.dWallSeconds, R.dWallSeconds > 0 ? R.nGames / R.dWallSeconds : 0.0,
      R.dWallSeconds > 0 ? dAll / R.dWallSeconds : 0.0);
  return s;
}
