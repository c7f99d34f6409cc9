// GetCardType and CompareCard on random sorted plays of 1 to 20 cards (budget: under
// 100 ns a call), and a full hint walk of a 20-card hand against a single.
//
//   bench_rules --benchmark_repetitions=9 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "rules/Rules.h"

namespace {

struct Play {
  BYTE cbCount;
  BYTE cbCards[MAX_COUNT];
};

// Random sorted plays of 1..20 distinct cards, with a share of legal shapes mixed in so the
// deeper branches of the classification are measured too.
std::vector<Play> MakePlays(size_t n) {
  std::mt19937 rng(20240601);
  std::vector<Play> plays;
  BYTE deck[FULL_COUNT];
  while (plays.size() < n) {
    std::memcpy(deck, CGameLogic::m_cbCardData, FULL_COUNT);
    std::shuffle(deck, deck + FULL_COUNT, rng);
    Play p{};
    p.cbCount = static_cast<BYTE>(1 + rng() % MAX_COUNT);
    std::memcpy(p.cbCards, deck, p.cbCount);
    CGameLogic::SortCardList(p.cbCards, p.cbCount, SORT_BY_VALUE);
    plays.push_back(p);

    // A legal play from the same deal.
    CGameLogic logic;
    tagSearchCardResult found;
    BYTE hits = 0;
    switch (rng() % 4) {
      case 0:
        hits = logic.SearchSameCard(deck, MAX_COUNT, 0, 1 + rng() % 4, &found);
        break;
      case 1:
        hits = logic.SearchTakeCardType(deck, MAX_COUNT, 0, 3, 1 + rng() % 2, &found);
        break;
      case 2:
        hits = logic.SearchLineCardType(deck, MAX_COUNT, 0, 1 + rng() % 3, 0, &found);
        break;
      default:
        hits = logic.SearchThreeTwoLine(deck, MAX_COUNT, &found);
        break;
    }
    if (hits == 0) continue;
    BYTE pick = static_cast<BYTE>(rng() % hits);
    Play legal{};
    legal.cbCount = found.cbCardCount[pick];
    std::memcpy(legal.cbCards, found.cbResultCard[pick], legal.cbCount);
    CGameLogic::SortCardList(legal.cbCards, legal.cbCount, SORT_BY_VALUE);
    plays.push_back(legal);
  }
  return plays;
}

const std::vector<Play>& Plays() {
  static const std::vector<Play> plays = MakePlays(4096);
  return plays;
}

template <class Logic>
void BM_GetCardType(benchmark::State& state) {
  const std::vector<Play>& plays = Plays();
  size_t i = 0;
  for (auto _ : state) {
    const Play& p = plays[i++ & (plays.size() - 1)];
    benchmark::DoNotOptimize(Logic::GetCardType(p.cbCards, p.cbCount));
  }
}

template <class Logic>
void BM_CompareCard(benchmark::State& state) {
  const std::vector<Play>& plays = Plays();
  size_t i = 0;
  for (auto _ : state) {
    const Play& a = plays[i & (plays.size() - 1)];
    const Play& b = plays[(i * 7 + 3) & (plays.size() - 1)];
    i++;
    benchmark::DoNotOptimize(Logic::CompareCard(a.cbCards, b.cbCards, a.cbCount, b.cbCount));
  }
}

// One walk: every press from a fresh state until the hints come round to the first again.
void BM_HintWalk20(benchmark::State& state) {
  const BYTE hand[MAX_COUNT] = {0x03, 0x13, 0x04, 0x05, 0x15, 0x06, 0x07, 0x17, 0x27, 0x08,
                                0x09, 0x19, 0x0A, 0x0B, 0x1B, 0x2B, 0x3B, 0x0C, 0x02, 0x4E};
  const BYTE turn[] = {0x33};
  CGameLogic logic;
  int presses = 0;
  for (auto _ : state) {
    logic.CheckReSet();
    tagOutCardResult first = {}, out = {};
    logic.SearchOutCard(hand, MAX_COUNT, turn, 1, first);
    presses = 1;
    do {
      logic.SearchOutCard(hand, MAX_COUNT, turn, 1, out);
      presses++;
    } while (std::memcmp(&out, &first, sizeof out) != 0 && presses < 64);
    benchmark::DoNotOptimize(out);
  }
  state.counters["presses"] = presses;
}

BENCHMARK(BM_GetCardType<CGameLogic>);
BENCHMARK(BM_GetCardType<CGameLogicS>);
BENCHMARK(BM_CompareCard<CGameLogic>);
BENCHMARK(BM_CompareCard<CGameLogicS>);
BENCHMARK(BM_HintWalk20);

}  // namespace
