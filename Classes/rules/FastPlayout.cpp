/*
 * Simulates and solves deals with every hand visible, working on counts per rank instead of real
 * cards. A play-out alternates Choose, which only reads the world, and Apply, which moves it on,
 * until a hand is empty and Score turns the winner into a stake. Choose weighs the candidates of
 * EachMove by the Shape of the hand they leave, while bombs and the rocket are added apart by
 * BombOf. The endgame solver shares EachMove, Beats and Apply but follows the candidates
 * recursively and remembers results by position. Real cards enter through MoveOf, and OneMove goes
 * back to card bytes so that the table's rules decide whether a hand is a single play.
 */
#include "rules/FastPlayout.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace {

using Logic = CCardLogic<CTableRules>;

// Bounds PlayOut's loop; passes count as moves too.
constexpr unsigned kMaxMoves = 300;
constexpr unsigned kMultipleCap = 16;

WORD NextSeat(WORD wSeat) { return static_cast<WORD>((wSeat + 1) % GAME_PLAYER); }

// Two different farmers are never enemies, and no seat is its own enemy.
bool IsEnemy(const tagRankWorld& W, WORD a, WORD b) {
  return a != b && (a == W.wLandlord || b == W.wLandlord);
}

// A card of the rank, the k-th of its suits.
BYTE CardOfRank(BYTE r, BYTE k) {
  if (r == RANK_SMALL_JOKER) return CARD_SMALL_JOKER;
  if (r == RANK_BIG_JOKER) return CARD_BIG_JOKER;
  // Ranks 0..10 are faces 3..13, while the ace (11) and the two (12) wrap to faces 1 and 2.
  const BYTE cbFace = r <= 10 ? static_cast<BYTE>(r + 3) : static_cast<BYTE>(r - 10);
  return static_cast<BYTE>((k << 4) | cbFace);
}

// The rocket is settled first, then bombs, so ranks are compared only between ordinary plays.
// Count and length must match because a plane shares its type with a lone triple: 444 555 7 9 (8
// cards, length 2) is no answer to 333 6 (4 cards, length 1). Kickers have no say in the result.
bool Beats(const tagRankMove& a, const tagRankMove& s) {
  if (s.cbType == CT_ROCKET) return false;
  if (a.cbType == CT_ROCKET) return true;
  if (a.cbType == CT_BOMB) return s.cbType != CT_BOMB || a.cbRank > s.cbRank;
  if (s.cbType == CT_BOMB) return false;
  return a.cbType == s.cbType && a.cbCount == s.cbCount && a.cbLength == s.cbLength &&
         a.cbRank > s.cbRank;
}

// Clears the whole move, so it has to come before the Use calls that fill it.
void Make(tagRankMove& M, BYTE cbType, BYTE cbRank, BYTE cbLength) {
  M = tagRankMove{};
  M.cbType = cbType;
  M.cbRank = cbRank;
  M.cbLength = cbLength;
}
// Keeps cbCount equal to the sum of cbUsed; Apply subtracts both from the hand and relies on them
// agreeing.
void Use(tagRankMove& M, BYTE r, BYTE n) {
  M.cbUsed[r] = static_cast<BYTE>(M.cbUsed[r] + n);
  M.cbCount = static_cast<BYTE>(M.cbCount + n);
}

// The whole hand as one play, when it is one.
bool OneMove(const BYTE h[RANK_COUNT], BYTE cbCount, tagRankMove& M) {
  if (cbCount == 0 || cbCount > MAX_COUNT) return false;
  BYTE cbCards[MAX_COUNT];
  BYTE n = 0;
  for (BYTE r = RANK_COUNT; r-- > 0;)
    for (BYTE k = 0; k < h[r]; k++) cbCards[n++] = CardOfRank(r, k);
  if (Logic::GetCardType(cbCards, n) == CT_INVALID) return false;
  M = CFastPlayout::MoveOf(cbCards, n);
  return M.cbType != CT_INVALID;
}

// ---- The shape of a hand --------------------------------------------------------------------
// A hand is judged by the moves it needs to be played out: fewer is better. Bombs and the
// rocket are one move each, a chain of triples one move that carries as many singles or
// pairs, a chain of three pairs or more one move, and runs of singles are tried out by the
// caller (Shape).

constexpr int kShapeDepth = 1;

// Counts loose singles and pairs, then lets each triple carry one of them away. 333 444 7 9 gives
// one move for the chain and two loose cards on two triples, so 1 in all. It is an estimate:
// whether the kickers would form a legal play together is not checked.
int BaseMoves(const BYTE h[RANK_COUNT]) {
  int nMoves = 0, nTriples = 0, nLoose = 0;
  if (h[RANK_SMALL_JOKER] && h[RANK_BIG_JOKER])
    nMoves++;
  else
    nLoose += h[RANK_SMALL_JOKER] + h[RANK_BIG_JOKER];
  BYTE cbPairRun = 0;
  for (BYTE r = 0; r <= RANK_TWO; r++) {
    const BYTE n = h[r];
    if (n == 4) nMoves++;
    if (n == 3) {
      nTriples++;
      // Only the first triple of a chain adds a move; twos can't be chained, so theirs always
      // does.
      if (r == 0 || r > RANK_ACE || h[r - 1] != 3) nMoves++;
    }
    if (n == 2 && r <= RANK_ACE) {
      cbPairRun++;
    } else {
      // A chain of three pairs was counted as 3 loose groups; taking off 2 leaves it as one.
      if (cbPairRun >= 3) nLoose -= cbPairRun - 1;  // the chain is one move
      cbPairRun = 0;
    }
    if (n == 1 || n == 2) nLoose++;
  }
  if (cbPairRun >= 3) nLoose -= cbPairRun - 1;
  return nMoves + (nLoose > nTriples ? nLoose - nTriples : 0);
}

// BaseMoves with the best choice of runs of singles (up to two) taken out first.
int Shape(BYTE h[RANK_COUNT], int nDepth) {
  int nBest = BaseMoves(h);
  if (nDepth == 0) return nBest;
  for (BYTE s = 0; s + 5 <= RANK_ACE + 1; s++) {
    if (h[s] == 0 || h[s] == 4) continue;
    BYTE n = 0;
    while (s + n <= RANK_ACE && h[s + n] != 0 && h[s + n] != 4) n++;
    if (n < 5) {
      // Rank s + n ended the streak, so no run can include it; the loop's own increment then steps
      // past it.
      s = static_cast<BYTE>(s + n);
      continue;
    }
    for (BYTE i = 0; i < n; i++) h[s + i]--;
    for (BYTE len = n;; len--) {
      const int nMoves = 1 + Shape(h, nDepth - 1);
      if (nMoves < nBest) nBest = nMoves;
      if (len == 5) break;
      h[s + len - 1]++;  // one rank shorter
    }
    // The loop above stops at length 5 with the five lowest ranks still taken; the higher ones
    // were returned one by one.
    for (BYTE i = 0; i < 5; i++) h[s + i]++;
  }
  return nBest;
}

// Works on a copy because Shape changes its argument while it runs.
int ShapeAfter(const BYTE h[RANK_COUNT], const tagRankMove& M) {
  BYTE c[RANK_COUNT];
  for (BYTE r = 0; r < RANK_COUNT; r++) c[r] = static_cast<BYTE>(h[r] - M.cbUsed[r]);
  return Shape(c, kShapeDepth);
}

// The lowest rank held exactly n times, none of [nFrom, nFrom + nLength) and no joker of a
// rocket; -1 when there is none.
int Kicker(const BYTE h[RANK_COUNT], BYTE n, int nFrom, int nLength, const BYTE cbTaken[]) {
  const bool bRocket = h[RANK_SMALL_JOKER] && h[RANK_BIG_JOKER];
  // Tries blocks of exactly n cards first and splits larger ones only when there are none: for 777
  // with 3 and 55 in hand the single kicker is the 3, and without the 3 it is a 5. Fours are never
  // split.
  for (BYTE k = n; k <= 3; k++)
    for (BYTE r = 0; r < RANK_COUNT; r++) {
      // A rank already drawn on fails this test, so the wings of a plane come from different
      // ranks.
      if (h[r] - cbTaken[r] < k || h[r] == 4) continue;
      if (h[r] != k) continue;
      if (r >= nFrom && r < nFrom + nLength) continue;
      if (bRocket && r >= RANK_SMALL_JOKER) continue;
      if (n == 2 && r >= RANK_SMALL_JOKER) continue;
      return r;
    }
  return -1;
}

// Every play of the hand worth considering (kickers are the lowest loose cards); calls
// fn(move) for each, with only the plays of the standing type that beat it when one is given.
template <typename Fn>
void EachMove(const BYTE h[RANK_COUNT], const tagRankMove* pStanding, Fn&& fn) {
  tagRankMove M;
  const BYTE cbType = pStanding ? pStanding->cbType : CT_INVALID;
  const auto Want = [&](BYTE t) { return pStanding == nullptr || cbType == t; };
  const auto Fits = [&](const tagRankMove& m) {
    return pStanding == nullptr || Beats(m, *pStanding);
  };
  const bool bRocket = h[RANK_SMALL_JOKER] && h[RANK_BIG_JOKER];
  // Singles, pairs, triples with or without a kicker; bombs and the rocket stay whole.
  for (BYTE r = 0; r < RANK_COUNT; r++) {
    if (h[r] == 0 || h[r] == 4 || (bRocket && r >= RANK_SMALL_JOKER)) continue;
    if (Want(CT_SINGLE)) {
      Make(M, CT_SINGLE, r, 1);
      Use(M, r, 1);
      if (Fits(M)) fn(M);
    }
    if (h[r] >= 2 && r <= RANK_TWO && Want(CT_PAIR)) {
      Make(M, CT_PAIR, r, 1);
      Use(M, r, 2);
      if (Fits(M)) fn(M);
    }
    if (h[r] >= 3 && r <= RANK_TWO) {
      if (Want(CT_TRIPLE)) {
        Make(M, CT_TRIPLE, r, 1);
        Use(M, r, 3);
        if (Fits(M)) fn(M);
      }
      for (BYTE k = 1; k <= 2; k++) {
        const BYTE t = k == 1 ? CT_TRIPLE_WITH_SINGLE : CT_TRIPLE_WITH_PAIR;
        // Lone triples share these types with planes, so a standing plane is left to the run
        // section below.
        if (!Want(t) || (pStanding && pStanding->cbLength != 1)) continue;
        const BYTE cbNone[RANK_COUNT] = {};
        const int a = Kicker(h, k, r, 1, cbNone);
        if (a < 0) continue;
        Make(M, t, r, 1);
        Use(M, r, 3);
        Use(M, static_cast<BYTE>(a), k);
        if (Fits(M)) fn(M);
      }
    }
  }
  // Runs of singles, pairs and triples (planes, bare or with wings).
  for (BYTE k = 1; k <= 3; k++) {
    const BYTE cbMin = k == 1 ? 5 : k == 2 ? 3 : 2;
    for (BYTE s = 0; s + cbMin <= RANK_ACE + 1; s++) {
      BYTE n = 0;
      while (s + n <= RANK_ACE && h[s + n] >= k && h[s + n] != 4) n++;
      // Every length from the minimum to the full streak is offered, so a long run can also be
      // played in part.
      for (BYTE len = cbMin; len <= n; len++) {
        if (pStanding && pStanding->cbLength != len) continue;
        if (k < 3) {
          const BYTE t = k == 1 ? CT_SINGLE_RUN : CT_PAIR_RUN;
          if (!Want(t)) continue;
          Make(M, t, s, len);
          for (BYTE i = 0; i < len; i++) Use(M, static_cast<BYTE>(s + i), k);
          if (Fits(M)) fn(M);
          continue;
        }
        for (BYTE w = 0; w <= 2; w++) {
          const BYTE t = w == 0   ? CT_TRIPLE_RUN
                         : w == 1 ? CT_TRIPLE_WITH_SINGLE
                                  : CT_TRIPLE_WITH_PAIR;
          if (!Want(t)) continue;
          Make(M, t, s, len);
          for (BYTE i = 0; i < len; i++) Use(M, static_cast<BYTE>(s + i), 3);
          bool bOk = true;
          for (BYTE i = 0; i < len && w > 0 && bOk; i++) {
            // Passing M.cbUsed makes each wing see the ranks taken by the earlier ones; if one
            // wing can't be found, the candidate is dropped.
            const int a = Kicker(h, w, s, len, M.cbUsed);
            if (a < 0)
              bOk = false;
            else
              Use(M, static_cast<BYTE>(a), w);
          }
          if (bOk && M.cbCount <= MAX_COUNT && Fits(M)) fn(M);
        }
      }
    }
  }
}

// Gives the lowest bomb that beats the standing play, the rocket only when no bomb will do, and a
// pass when neither is held.
void BombOf(const BYTE h[RANK_COUNT], const tagRankMove* pStanding, tagRankMove& M) {
  M = tagRankMove{};
  for (BYTE r = 0; r <= RANK_TWO; r++) {
    if (h[r] != 4) continue;
    Make(M, CT_BOMB, r, 1);
    Use(M, r, 4);
    if (pStanding == nullptr || Beats(M, *pStanding)) return;
  }
  if (h[RANK_SMALL_JOKER] && h[RANK_BIG_JOKER]) {
    Make(M, CT_ROCKET, RANK_SMALL_JOKER, 1);
    Use(M, RANK_SMALL_JOKER, 1);
    Use(M, RANK_BIG_JOKER, 1);
    return;
  }
  M = tagRankMove{};
}

bool EnemyHolds(const tagRankWorld& W, WORD p, BYTE cbMax) {
  for (WORD o = 0; o < GAME_PLAYER; o++)
    if (IsEnemy(W, p, o) && W.cbCount[o] <= cbMax) return true;
  return false;
}

// A lead: the play that leaves the hand in the fewest moves, the lowest first; singles go
// high when an opponent holds one card, and bombs wait unless little else is left.
void ShapeLead(const tagRankWorld& W, WORD p, tagRankMove& M) {
  // A hand that is one legal play goes out at once, before any weighing.
  const BYTE* h = W.cbHand[p];
  if (OneMove(h, W.cbCount[p], M)) return;
  bool bEnemyOne = false, bPartnerOne = false;
  for (WORD o = 0; o < GAME_PLAYER; o++) {
    if (o == p || W.cbCount[o] != 1) continue;
    (IsEnemy(W, p, o) ? bEnemyOne : bPartnerOne) = true;
  }
  const bool bEnemyTwo = EnemyHolds(W, p, 2);
  if (bPartnerOne && !bEnemyOne) {
    for (BYTE r = 0; r < RANK_COUNT; r++)
      if (h[r] != 0) {
        Make(M, CT_SINGLE, r, 1);  // hand the lead to the partner
        Use(M, r, 1);
        return;
      }
  }
  int nBestKey = 1 << 30;
  tagRankMove Best;
  EachMove(h, nullptr, [&](const tagRankMove& m) {
    // Rank adds at most 28, less than the 64 of one move, so the moves left decide first and the
    // rank second. At equal rank the play of several cards wins by 1.
    int nKey = ShapeAfter(h, m) * 64 + m.cbRank * 2 - (m.cbCount > 1 ? 1 : 0);
    // The surcharge puts singles behind every other kind of play. Among them, high ranks get the
    // smaller one: the big joker pays 4096 + 64, a 3 pays 4096 + 960.
    if (m.cbType == CT_SINGLE && bEnemyOne) nKey += 4096 + (RANK_COUNT - m.cbRank) * 64;
    // Pairs fall behind other plays but stay ahead of singles that carry the larger surcharge.
    if (m.cbType == CT_PAIR && bEnemyTwo) nKey += 2048;
    if (nKey < nBestKey) {
      nBestKey = nKey;
      Best = m;
    }
  });
  if (Best.cbType == CT_INVALID) {
    BombOf(h, nullptr, Best);  // only bombs and the rocket are left
  }
  M = Best;
}

// An answer to an opponent: the beating play that leaves the fewest moves (the lowest
// first), when it costs the hand no more than one move or an opponent is close to going out;
// a bomb only then, or when the hand is nearly done.
void ShapeFollow(const tagRankWorld& W, WORD p, tagRankMove& M) {
  const BYTE* h = W.cbHand[p];
  const WORD su = W.wStandingUser;
  M = tagRankMove{};
  if (OneMove(h, W.cbCount[p], M) && Beats(M, W.Standing)) return;
  M = tagRankMove{};
  if (!IsEnemy(W, p, su)) return;  // the partner's play stands
  BYTE c[RANK_COUNT];
  std::memcpy(c, h, RANK_COUNT);
  const int nNow = Shape(c, kShapeDepth);
  const bool bDanger = W.cbCount[su] <= 5;
  const bool bLast = W.cbCount[su] <= 2;
  if (bLast && W.Standing.cbType == CT_SINGLE) {
    // Visits ranks from the big joker down to one above the standing single, so the highest
    // beating card is played. It may break up a pair, a triple or the rocket, but not a four.
    for (BYTE r = RANK_COUNT; r-- > W.Standing.cbRank + 1;)
      if (h[r] != 0 && h[r] != 4) {
        Make(M, CT_SINGLE, r, 1);
        Use(M, r, 1);
        return;
      }
  }
  int nBestKey = 1 << 30;
  tagRankMove Best;
  EachMove(h, &W.Standing, [&](const tagRankMove& m) {
    const int nAfter = ShapeAfter(h, m);
    const int nKey = nAfter * 64 + m.cbRank;
    if (nKey < nBestKey) {
      nBestKey = nKey;
      Best = m;
    }
  });
  if (Best.cbType != CT_INVALID) {
    // The rank part of the key is below 64, so the division gives back the moves left: 3 * 64 + 11
    // = 203, and 203 / 64 = 3.
    const int nAfter = nBestKey / 64;
    const bool bHigh = Best.cbRank >= RANK_TWO && W.Standing.cbRank < RANK_ACE;
    // Passing leaves nNow moves, so a play that uses up a whole move leaves nNow - 1, and equality
    // means it cost one. With nNow at 5, up to 5 is accepted normally and up to 8 in danger. A two
    // or joker against something below an ace must shorten the hand unless there is danger.
    if (nAfter <= nNow + (bDanger ? 3 : 0) && !(bHigh && !bDanger && nAfter >= nNow)) {
      M = Best;
      return;
    }
  }
  tagRankMove Bomb;
  BombOf(h, &W.Standing, Bomb);
  if (Bomb.cbType != CT_INVALID && (bDanger || ShapeAfter(h, Bomb) <= 2)) M = Bomb;
}

// The exact endgame: a search of the two sides' best plays with every hand open, the
// positions seen kept by their whole state.
class CEndgame {
 public:
  explicit CEndgame(unsigned nMaxNodes) : m_nMaxNodes(nMaxNodes) {}
  bool IsOver() const { return m_bOver; }

  // True when the landlord wins with best play; both farmers act as one side. After the budget
  // runs out the value means nothing, so IsOver must be checked before using it.
  bool LandlordWins(const tagRankWorld& W) {
    // Counted before the lookup, so positions already known use up the budget as well.
    if (++m_nNodes > m_nMaxNodes) {
      m_bOver = true;
      return false;
    }
    const tagKey Key = KeyOf(W);
    const auto Found = m_Seen.find(Key);
    if (Found != m_Seen.end()) return Found->second;

    const WORD p = W.wCurrent;
    const BYTE* h = W.cbHand[p];
    const bool bLead = W.wStandingUser == INVALID_CHAIR || W.wStandingUser == p;
    const tagRankMove* pStanding = bLead ? nullptr : &W.Standing;
    std::vector<tagRankMove> Moves;
    tagRankMove M;
    if (OneMove(h, W.cbCount[p], M) && (bLead || Beats(M, W.Standing))) {
      m_Seen.emplace(Key, p == W.wLandlord);
      return p == W.wLandlord;  // the hand goes out at once
    }
    EachMove(h, pStanding, [&](const tagRankMove& m) { Moves.push_back(m); });
    for (BYTE r = 0; r <= RANK_TWO; r++) {
      if (h[r] != 4) continue;
      Make(M, CT_BOMB, r, 1);
      Use(M, r, 4);
      if (bLead || Beats(M, W.Standing)) Moves.push_back(M);
    }
    if (h[RANK_SMALL_JOKER] && h[RANK_BIG_JOKER]) {
      Make(M, CT_ROCKET, RANK_SMALL_JOKER, 1);
      Use(M, RANK_SMALL_JOKER, 1);
      Use(M, RANK_BIG_JOKER, 1);
      if (bLead || Beats(M, W.Standing)) Moves.push_back(M);
    }
    if (!bLead) Moves.push_back(tagRankMove{});  // a pass
    // Longer plays first: they end games sooner and cut the search earlier.
    std::stable_sort(Moves.begin(), Moves.end(), [](const tagRankMove& a, const tagRankMove& b) {
      return a.cbCount > b.cbCount;
    });

    const bool bLandlordMoves = p == W.wLandlord;
    // Starts as a loss for the side to move; one move that wins for that side flips it and ends
    // the loop.
    bool bResult = !bLandlordMoves;
    for (const tagRankMove& m : Moves) {
      tagRankWorld Next = W;
      const WORD wWinner = CFastPlayout::Apply(Next, m);
      const bool bWins = wWinner != INVALID_CHAIR ? wWinner == W.wLandlord : LandlordWins(Next);
      // Leaves before the result is stored, so m_Seen never holds an answer from a cut-off search.
      if (m_bOver) return false;
      if (bWins == bLandlordMoves) {
        bResult = bWins;
        break;
      }
    }
    m_Seen.emplace(Key, bResult);
    return bResult;
  }

 private:
  struct tagKey {
    std::uint64_t n[4];
    bool operator==(const tagKey& o) const {
      return n[0] == o.n[0] && n[1] == o.n[1] && n[2] == o.n[2] && n[3] == o.n[3];
    }
  };
  struct tagKeyHash {
    std::size_t operator()(const tagKey& k) const {
      std::uint64_t x = k.n[0] * 0x9E3779B97F4A7C15ull ^ k.n[1];
      x = x * 0x9E3779B97F4A7C15ull ^ k.n[2];
      x = x * 0x9E3779B97F4A7C15ull ^ k.n[3];
      return static_cast<std::size_t>(x ^ (x >> 29));
    }
  };
  // Each hand takes 15 ranks of 3 bits, enough for counts 0 to 4, and the fourth word holds the
  // turn. Bombs and play times are left out because they change the score but not who wins.
  static tagKey KeyOf(const tagRankWorld& W) {
    tagKey Key{};
    for (WORD c = 0; c < GAME_PLAYER; c++)
      for (BYTE r = 0; r < RANK_COUNT; r++)
        Key.n[c] |= static_cast<std::uint64_t>(W.cbHand[c][r]) << (3 * r);
    const bool bLead = W.wStandingUser == INVALID_CHAIR || W.wStandingUser == W.wCurrent;
    std::uint64_t x = W.wCurrent;
    // On a lead the old standing play no longer matters; leaving it out lets equal positions share
    // one entry. The seat is stored plus 1 so that 0 means a lead.
    if (!bLead) {
      x |= static_cast<std::uint64_t>(W.wStandingUser + 1) << 2;
      x |= static_cast<std::uint64_t>(W.Standing.cbType) << 4;
      x |= static_cast<std::uint64_t>(W.Standing.cbRank) << 8;
      x |= static_cast<std::uint64_t>(W.Standing.cbLength) << 12;
      x |= static_cast<std::uint64_t>(W.Standing.cbCount) << 16;
      for (BYTE r = 0; r < RANK_COUNT; r++)  // the kickers, too, decide what beats it
        x |= static_cast<std::uint64_t>(W.Standing.cbUsed[r] != 0) << (24 + r);
    }
    x |= static_cast<std::uint64_t>(W.wLandlord) << 40;
    Key.n[3] = x;
    return Key;
  }

  unsigned m_nMaxNodes;
  unsigned m_nNodes = 0;
  bool m_bOver = false;
  std::unordered_map<tagKey, bool, tagKeyHash> m_Seen;
};

}  // namespace

// The flag is read only after the search has finished, since bWins is false both for a farmers'
// win and for a search cut short.
int CFastPlayout::SolveLandlordWins(const tagRankWorld& World, unsigned nMaxNodes) {
  CEndgame Endgame(nMaxNodes);
  const bool bWins = Endgame.LandlordWins(World);
  return Endgame.IsOver() ? -1 : bWins ? 1 : 0;
}

BYTE CFastPlayout::RankOf(BYTE cbCard) {
  return static_cast<BYTE>(Logic::GetCardLogicValue(cbCard) - 3);
}

void CFastPlayout::AddCards(BYTE cbHand[RANK_COUNT], const BYTE cbCards[], BYTE cbCount) {
  // Adds to the counts already there, so the caller clears the array first. The cards must be
  // valid, as RankOf is used directly as an index.
  for (BYTE i = 0; i < cbCount; i++) cbHand[RankOf(cbCards[i])]++;
}

// Cards that form no play, an empty list or too long a list come back as CT_INVALID, which Apply
// treats as a pass.
tagRankMove CFastPlayout::MoveOf(const BYTE cbCards[], BYTE cbCount) {
  tagRankMove M;
  if (cbCount == 0 || cbCount > MAX_COUNT) return M;
  BYTE cbSorted[MAX_COUNT];
  std::memcpy(cbSorted, cbCards, cbCount);
  Logic::SortCardList(cbSorted, cbCount, SORT_BY_VALUE);
  M.cbType = Logic::GetCardType(cbSorted, cbCount);
  if (M.cbType == CT_INVALID) return M;
  AddCards(M.cbUsed, cbSorted, cbCount);
  M.cbCount = cbCount;
  BYTE cbMain = 1;
  switch (M.cbType) {
    case CT_TRIPLE_RUN:
    case CT_TRIPLE_WITH_SINGLE:
    case CT_TRIPLE_WITH_PAIR:
      cbMain = 3;
      break;
    case CT_FOUR_WITH_TWO:
    case CT_FOUR_WITH_TWO_PAIRS:
    case CT_BOMB:
      cbMain = 4;
      break;
    case CT_PAIR_RUN:
    case CT_PAIR:
      cbMain = 2;
      break;
    default:
      break;
  }
  M.cbRank = 0xFF;
  M.cbLength = 0;
  // Ranks with at least cbMain cards form the main part, the others are kickers. For 444 555 7 9
  // cbMain is 3, which gives rank 1 and length 2.
  for (BYTE r = 0; r < RANK_COUNT; r++)
    if (M.cbUsed[r] >= cbMain) {
      if (M.cbRank == 0xFF) M.cbRank = r;
      M.cbLength++;
    }
  // The two jokers would count as length 2; this matches the rocket built by EachMove's callers.
  if (M.cbType == CT_ROCKET) {
    M.cbRank = RANK_SMALL_JOKER;
    M.cbLength = 1;
  }
  if (M.cbRank == 0xFF) M.cbRank = 0;
  return M;
}

// Trusts the caller that the move is held and beats the standing play; nothing is checked here.
WORD CFastPlayout::Apply(tagRankWorld& W, const tagRankMove& M) {
  const WORD p = W.wCurrent;
  if (M.cbType == CT_INVALID) {
    W.wCurrent = NextSeat(p);
    // Everyone else has passed, so the seat leads again: seat 0 plays, 1 and 2 pass, and the turn
    // comes back to 0 with no play standing.
    if (W.wCurrent == W.wStandingUser) W.wStandingUser = INVALID_CHAIR;
    return INVALID_CHAIR;
  }
  for (BYTE r = 0; r < RANK_COUNT; r++)
    W.cbHand[p][r] = static_cast<BYTE>(W.cbHand[p][r] - M.cbUsed[r]);
  W.cbCount[p] = static_cast<BYTE>(W.cbCount[p] - M.cbCount);
  W.cbPlayTimes[p]++;
  if (M.cbType == CT_BOMB || M.cbType == CT_ROCKET) W.cbBombs++;
  if (W.cbCount[p] == 0) return p;
  // Nothing beats a rocket, so the passes are skipped and wCurrent stays on the same seat, which
  // leads next.
  if (M.cbType == CT_ROCKET) {
    W.wStandingUser = INVALID_CHAIR;
    return INVALID_CHAIR;
  }
  W.Standing = M;
  W.wStandingUser = p;
  W.wCurrent = NextSeat(p);
  return INVALID_CHAIR;
}

void CFastPlayout::Choose(const tagRankWorld& W, tagRankMove& M) {
  if (W.wStandingUser == INVALID_CHAIR || W.wStandingUser == W.wCurrent)
    ShapeLead(W, W.wCurrent, M);
  else
    ShapeFollow(W, W.wCurrent, M);
}

// Plays on World itself, so a caller that needs the position again must pass a copy. Bombs and
// play times already in it count towards the score.
double CFastPlayout::PlayOut(tagRankWorld& W, WORD wMe) {
  tagRankMove M;
  for (unsigned n = 0; n < kMaxMoves; n++) {
    Choose(W, M);
    const WORD wWinner = Apply(W, M);
    if (wWinner != INVALID_CHAIR) return Score(W, wWinner, wMe);
  }
  return 0;
}

double CFastPlayout::Score(const tagRankWorld& W, WORD wWinner, WORD wMe) {
  const bool bLandlordWins = wWinner == W.wLandlord;
  unsigned nMultiple = 1;
  // Stops doubling at the cap: 3 bombs give 8 and a spring makes it 16, while 4 bombs with a
  // spring also end at 16.
  for (BYTE i = 0; i < W.cbBombs && nMultiple < kMultipleCap; i++) nMultiple *= 2;
  bool bSpring = false;
  if (bLandlordWins) {
    bSpring = true;
    for (WORD i = 0; i < GAME_PLAYER; i++)
      if (i != W.wLandlord && W.cbPlayTimes[i] != 0) bSpring = false;
  } else {
    // When the farmers win, it is a spring if the landlord made just one play.
    bSpring = W.cbPlayTimes[W.wLandlord] == 1;
  }
  if (bSpring) nMultiple *= 2;
  if (nMultiple > kMultipleCap) nMultiple = kMultipleCap;
  const bool bMeLandlord = wMe == W.wLandlord;
  // The landlord's stake equals both farmers' together: with two bombs and no spring a landlord
  // win scores 8 for the landlord and -4 for each farmer.
  const double dStake = static_cast<double>(nMultiple) * (bMeLandlord ? 2 : 1);
  return (bMeLandlord == bLandlordWins) ? dStake : -dStake;
}
