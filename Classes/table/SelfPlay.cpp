/*
 * Plays seeded games between three robot seats at one table and reduces them to counts, averages,
 * decision times and a signature. A start message from chair 0 opens each game, and the virtual
 * clock is advanced until the table has counted an end and the queues are drained. Meanwhile the
 * robots report their decisions to one shared log, which is read once the seats are gone. The
 * finished report can be printed as text or JSON.
 */
#include "table/SelfPlay.h"

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "rules/DecisionTimes.h"
#include "table/AndroidUserItemSink.h"
#include "table/TableClock.h"
#include "table/TableFrameSink.h"

namespace {

// Virtual seconds advanced between two looks at the table.
constexpr double kStepSeconds = 0.25;

constexpr std::uint64_t kFnvOffset = 1469598103934665603ull;
constexpr std::uint64_t kFnvPrime = 1099511628211ull;

// Collects the decisions of all robots: their times (in a histogram of fixed size, so any
// number of games runs in the same memory) and the signature.
class CDecisionLog : public IRobotDecisionObserver {
 public:
  // The time goes only into the histogram, so the signature does not depend on the speed of the
  // machine. The card count is mixed in before the cards, which marks where a decision's cards
  // end.
  void OnRobotDecision(const tagRobotDecision& Decision) override {
    m_Times.Add(Decision.nNanoseconds);
    Mix(static_cast<BYTE>(Decision.wChairID));
    Mix(Decision.cbKind);
    if (Decision.cbKind == tagRobotDecision::kBid) {
      Mix(Decision.cbBid);
    } else {
      Mix(Decision.cbCardCount);
      for (BYTE i = 0; i < Decision.cbCardCount; i++) Mix(Decision.cbCardData[i]);
    }
  }
  void Mix(BYTE cbByte) { m_nHash = (m_nHash ^ cbByte) * kFnvPrime; }

  CDecisionTimes m_Times;
  std::uint64_t m_nHash = kFnvOffset;
};

// The table counts a game's end before its seats have handled the end message, so both sides must
// be drained; a message left over would be handled during the next game.
bool QueuesEmpty(const CTableFrameSink& Table, CAndroidUserItemSink* const pRobot[GAME_PLAYER]) {
  if (Table.GetQueueCount() != 0) return false;
  for (WORD i = 0; i < GAME_PLAYER; i++)
    if (pRobot[i]->GetQueueCount() != 0) return false;
  return true;
}

}  // namespace

// Seed 0 and game 0 give a sum of 1; without the + 1 it would be 0, which the later steps map to 0
// again.
long SelfPlayGameSeed(long nSeed, unsigned nGame) {
  // splitmix64 of the pair, so neighbouring seeds and games share no stream.
  std::uint64_t z = static_cast<std::uint64_t>(nSeed) * 0x9E3779B97F4A7C15ull + nGame + 1;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  return static_cast<long>(z & 0x7FFFFFFFFFFFull);
}

bool RunSelfPlay(const tagSelfPlayOptions& Options, tagSelfPlayReport& Report,
                 std::vector<tagSelfPlayGame>* pGames) {
  Report = tagSelfPlayReport{};
  if (pGames) pGames->clear();
  const auto tStart = std::chrono::steady_clock::now();

  // Step 1. The table and three robots, chair 0 included, on a virtual clock that outlives
  // them. They are made in the order that fixes the order of their pumps on the clock.
  bool bAllGood = true;
  CDecisionLog Log;
  {
    CVirtualTableClock Clock;
    // The table keeps a pointer to this generator, so it is declared first and destroyed after the
    // table.
    CRandom48 Random;
    std::unique_ptr<CTableFrameSink> pTable = CTableFrameSink::create(&Clock);
    pTable->SetRandom(Random);
    // With time seeding on, OnEventGameStart would seed from the time of day, over the seed set
    // for each game below.
    pTable->SetSeedWithTime(false);
    // SendDeal would otherwise blank the rows of chairs 1 and 2 in chair 0's copy, while the other
    // two robots get all three hands.
    pTable->SetOpenDealToChair0(true);
    std::unique_ptr<CAndroidUserItemSink> pRobotOwned[GAME_PLAYER];
    CAndroidUserItemSink* pRobot[GAME_PLAYER];
    for (WORD i = 0; i < GAME_PLAYER; i++) {
      pRobotOwned[i] = CAndroidUserItemSink::create(&Clock);
      pRobot[i] = pRobotOwned[i].get();
      pRobot[i]->SetMeChairID(i);
      pRobot[i]->SetTableFrameSink(pTable.get());
      pRobot[i]->SetRandom(Random);
      pRobot[i]->SetDecisionObserver(&Log);
    }
    pTable->SetGameClient(pRobot[0]);
    pTable->SetGameAndroid(pRobot[1], pRobot[2]);

    // Step 2. The games, each from its own seed.
    double dMultipleSum = 0, dBidSum = 0, dPlaysSum = 0;
    for (unsigned g = 0; g < Options.nGames; g++) {
      Random.Seed(SelfPlayGameSeed(Options.nSeed, g));
      const unsigned nEndsBefore = pTable->GetGameEndCount();
      // This only queues the start; the table handles it when its pump runs inside Advance, by
      // which time the generator is already seeded.
      pTable->OnReceiveMessage(0, SUB_C_START, nullptr, 0);
      double dSeconds = 0;
      bool bEnded = false;
      while (dSeconds < Options.dMaxGameSeconds) {
        Clock.Advance(kStepSeconds);
        dSeconds += kStepSeconds;
        if (pTable->GetGameEndCount() != nEndsBefore && QueuesEmpty(*pTable, pRobot)) {
          bEnded = true;
          break;
        }
      }

      tagSelfPlayGame Game{};
      const CMD_S_GameEnd& End = pTable->GetLastGameEnd();
      Game.wLandlord = pTable->GetLandlord();
      // The landlord indexes the arrays below, so an end without a valid chair must not count as
      // ended.
      Game.bEnded = bEnded && IsValidChair(Game.wLandlord);
      Game.cbTopBid = pTable->GetTopBid();
      // Spring and cap are included: one bomb and a spring give 1 * 2 * 2 = 4, and 16 is the most.
      Game.wMultiple = pTable->GetLastSettledMultiple();
      Game.cbSpring = End.cbSpring;
      Game.nRedeals = pTable->GetRedealCount();
      Game.dVirtualSeconds = dSeconds;
      std::int64_t lSum = 0;
      for (WORD i = 0; i < GAME_PLAYER; i++) {
        Game.lScore[i] = End.lScore[i];
        Game.nPlays += pTable->GetPlayTimes(i);
        lSum += End.lScore[i];
      }
      if (!Game.bEnded) {
        // A stalled game fails the run but does not stop it; it still adds to the games and
        // re-deals, not to the wins, springs or averages.
        bAllGood = false;
      } else {
        Report.nEnded++;
        Game.bLandlordWins = End.cbCardCount[Game.wLandlord] == 0;
        Report.nLandlordGames[Game.wLandlord]++;
        if (Game.bLandlordWins) Report.nLandlordWins[Game.wLandlord]++;
        if (Game.cbSpring == SPRING_LANDLORD) Report.nSprings++;
        if (Game.cbSpring == SPRING_ANTI) Report.nAntiSprings++;
        // With bid 3, multiplier 4 and base score 1, a landlord's win gives 24 - 12 - 12 = 0.
        if (lSum != 0) Report.nScoreSumErrors++;
        dMultipleSum += Game.wMultiple;
        dBidSum += Game.cbTopBid;
        dPlaysSum += Game.nPlays;
      }
      Report.nRedeals += Game.nRedeals;
      Report.nGames++;
      if (pGames) pGames->push_back(Game);
    }
    // Without an ended game the averages stay 0 rather than becoming NaN, which JSON cannot
    // express.
    if (Report.nEnded > 0) {
      Report.dAverageMultiple = dMultipleSum / Report.nEnded;
      Report.dAverageBid = dBidSum / Report.nEnded;
      Report.dPlaysPerGame = dPlaysSum / Report.nEnded;
    }
    Report.nRefused = pTable->GetRefusedCount();
    for (WORD i = 0; i < GAME_PLAYER; i++)
      Report.nDiscardedResults += pRobot[i]->GetDiscardedResults();

    // Step 3. The seats and the table go before their clock.
    pTable->SetGameClient(nullptr);
    // The robots are declared after the table and so destroyed before it; clearing its seats
    // leaves no pointer to them behind.
    pTable->SetGameAndroid(nullptr, nullptr);
  }

  // Step 4. Decision times and the signature.
  Report.nDecisions = Log.m_Times.Count();
  Report.nDecisionMedianNs = Log.m_Times.Percentile(0.5);
  Report.nDecisionP99Ns = Log.m_Times.Percentile(0.99);
  Report.nDecisionWorstNs = Log.m_Times.Worst();
  Report.nSignature = Log.m_nHash;
  Report.dWallSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - tStart).count();
  Report.dGamesPerSecond = Report.dWallSeconds > 0 ? Report.nGames / Report.dWallSeconds : 0;
  // Discarded robot results are reported but do not fail the run, and a run of zero games returns
  // true.
  return bAllGood && Report.nRefused == 0 && Report.nScoreSumErrors == 0;
}

// The arguments must follow the format in order and type. Times are divided by 1e6, so 2500000 ns
// prints as 2.500 ms.
std::string FormatSelfPlayText(const tagSelfPlayReport& R) {
  char szText[2048];
  std::snprintf(szText, sizeof(szText),
                "games: %u (ended normally: %u)\n"
                "re-deals: %u\n"
                "landlord wins by chair: %u/%u %u/%u %u/%u\n"
                "springs: %u\n"
                "anti-springs: %u\n"
                "average multiplier: %.3f\n"
                "average bid: %.3f\n"
                "plays per game: %.2f\n"
                "refused requests: %u\n"
                "score sums not zero: %u\n"
                "discarded robot results: %u\n"
                "decisions: %" PRIu64
                "\n"
                "decision time median: %.3f ms\n"
                "decision time 99th percentile: %.3f ms\n"
                "decision time worst: %.3f ms\n"
                "games per second: %.1f\n"
                "signature: %" PRIu64 "\n",
                R.nGames, R.nEnded, R.nRedeals, R.nLandlordWins[0], R.nLandlordGames[0],
                R.nLandlordWins[1], R.nLandlordGames[1], R.nLandlordWins[2], R.nLandlordGames[2],
                R.nSprings, R.nAntiSprings, R.dAverageMultiple, R.dAverageBid, R.dPlaysPerGame,
                R.nRefused, R.nScoreSumErrors, R.nDiscardedResults, R.nDecisions,
                R.nDecisionMedianNs / 1e6, R.nDecisionP99Ns / 1e6, R.nDecisionWorstNs / 1e6,
                R.dGamesPerSecond, R.nSignature);
  return szText;
}

// Unlike the text, the landlord games of all chairs come before the wins. Six decimals of a
// millisecond keep single nanoseconds: 1 ns prints as 0.000001.
std::string FormatSelfPlayJson(const tagSelfPlayReport& R) {
  char szText[2048];
  std::snprintf(
      szText, sizeof(szText),
      "{\"games\":%u,\"ended\":%u,\"redeals\":%u,"
      "\"landlord_games_by_chair\":[%u,%u,%u],\"landlord_wins_by_chair\":[%u,%u,%u],"
      "\"springs\":%u,\"anti_springs\":%u,\"average_multiplier\":%.4f,\"average_bid\":%.4f,"
      "\"plays_per_game\":%.4f,\"refused_requests\":%u,\"score_sum_errors\":%u,"
      "\"discarded_robot_results\":%u,\"decisions\":%" PRIu64
      ","
      "\"decision_ms\":{\"median\":%.6f,\"p99\":%.6f,\"worst\":%.6f},"
      "\"games_per_second\":%.2f,\"signature\":%" PRIu64 "}\n",
      R.nGames, R.nEnded, R.nRedeals, R.nLandlordGames[0], R.nLandlordGames[1], R.nLandlordGames[2],
      R.nLandlordWins[0], R.nLandlordWins[1], R.nLandlordWins[2], R.nSprings, R.nAntiSprings,
      R.dAverageMultiple, R.dAverageBid, R.dPlaysPerGame, R.nRefused, R.nScoreSumErrors,
      R.nDiscardedResults, R.nDecisions, R.nDecisionMedianNs / 1e6, R.nDecisionP99Ns / 1e6,
      R.nDecisionWorstNs / 1e6, R.dGamesPerSecond, R.nSignature);
  return szText;
}
