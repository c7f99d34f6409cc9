#include "rules/FastPlayout.h"

#include <cstring>

namespace {

using Logic = CCardLogic<CTableRules>;

constexpr unsigned kMaxMoves = 300;
constexpr unsigned kMultipleCap = 16;

WORD NextSeat(WORD wSeat) { return static_cast<WORD>((wSeat + 1) % GAME_PLAYER); }

bool IsEnemy(const tagRankWorld& W, WORD a, WORD b) {
  return a != b && (a == W.wLandlord || b == W.wLandlord);
}

// A card of the rank, the k-th of its suits.
BYTE CardOfRank(BYTE r, BYTE k) {
  if (r == RANK_SMALL_JOKER) return CARD_SMALL_JOKER;
  if (r == RANK_BIG_JOKER) return CARD_BIG_JOKER;
  const BYTE cbFace = r <= 10 ? static_cast<BYTE>(r + 3) : static_cast<BYTE>(r - 10);
  return static_cast<BYTE>((k << 4) | cbFace);
}

bool Beats(const tagRankMove& a, const tagRankMove& s) {
  if (s.cbType == CT_ROCKET) return false;
  if (a.cbType == CT_ROCKET) return true;
  if (a.cbType == CT_BOMB) return s.cbType != CT_BOMB || a.cbRank > s.cbRank;
  if (s.cbType == CT_BOMB) return false;
  return a.cbType == s.cbType && a.cbCount == s.cbCount && a.cbLength == s.cbLength &&
         a.cbRank > s.cbRank;
}

void Make(tagRankMove& M, BYTE cbType, BYTE cbRank, BYTE cbLength) {
  M = tagRankMove{};
  M.cbType = cbType;
  M.cbRank = cbRank;
  M.cbLength = cbLength;
}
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

// The longest run from r of ranks held at least k times (and not as a bomb).
BYTE RunFrom(const BYTE h[RANK_COUNT], BYTE r, BYTE k) {
  BYTE n = 0;
  while (r + n <= RANK_ACE && h[r + n] >= k && h[r + n] != 4) n++;
  return n;
}

int Lowest(const BYTE h[RANK_COUNT], BYTE cbHeld, int nExcept, bool bKeepRocket) {
  for (BYTE r = 0; r < RANK_COUNT; r++) {
    if (h[r] != cbHeld || r == nExcept) continue;
    if (bKeepRocket && r >= RANK_SMALL_JOKER) continue;
    return r;
  }
  return -1;
}

void Lead(const tagRankWorld& W, WORD p, tagRankMove& M) {
  const BYTE* h = W.cbHand[p];
  if (OneMove(h, W.cbCount[p], M)) return;
  const bool bRocket = h[RANK_SMALL_JOKER] && h[RANK_BIG_JOKER];
  bool bEnemyOne = false, bPartnerOne = false;
  for (WORD o = 0; o < GAME_PLAYER; o++) {
    if (o == p || W.cbCount[o] != 1) continue;
    (IsEnemy(W, p, o) ? bEnemyOne : bPartnerOne) = true;
  }
  int r = -1;
  for (BYTE i = 0; i < RANK_COUNT && r < 0; i++)
    if (h[i] != 0 && h[i] != 4 && !(bRocket && i >= RANK_SMALL_JOKER)) r = i;
  if (r < 0) {
    // Only bombs and the rocket are left: the lowest bomb first.
    const int b = Lowest(h, 4, -1, false);
    if (b >= 0) {
      Make(M, CT_BOMB, static_cast<BYTE>(b), 1);
      Use(M, static_cast<BYTE>(b), 4);
    } else {
      Make(M, CT_ROCKET, RANK_SMALL_JOKER, 1);
      Use(M, RANK_SMALL_JOKER, 1);
      Use(M, RANK_BIG_JOKER, 1);
    }
    return;
  }
  const BYTE R = static_cast<BYTE>(r);
  if (bPartnerOne && !bEnemyOne) {
    Make(M, CT_SINGLE, R, 1);  // hand the lead to the partner
    Use(M, R, 1);
    return;
  }
  switch (h[R]) {
    case 1: {
      const BYTE n = RunFrom(h, R, 1);
      if (n >= 5) {
        Make(M, CT_SINGLE_RUN, R, n);
        for (BYTE i = 0; i < n; i++) Use(M, static_cast<BYTE>(R + i), 1);
        return;
      }
      const int t = Lowest(h, 3, R, false);
      if (t >= 0 && t <= RANK_TWO) {
        Make(M, CT_TRIPLE_WITH_SINGLE, static_cast<BYTE>(t), 1);
        Use(M, static_cast<BYTE>(t), 3);
        Use(M, R, 1);
        return;
      }
      if (bEnemyOne) {
        // No single the opponent can answer: a pair if there is one, else the highest single.
        const int q = Lowest(h, 2, -1, bRocket);
        if (q >= 0) {
          Make(M, CT_PAIR, static_cast<BYTE>(q), 1);
          Use(M, static_cast<BYTE>(q), 2);
          return;
        }
        for (BYTE i = RANK_COUNT; i-- > 0;)
          if (h[i] != 0 && h[i] != 4) {
            Make(M, CT_SINGLE, i, 1);
            Use(M, i, 1);
            return;
          }
      }
      Make(M, CT_SINGLE, R, 1);
      Use(M, R, 1);
      return;
    }
    case 2: {
      const BYTE n = RunFrom(h, R, 2);
      if (n >= 3) {
        Make(M, CT_PAIR_RUN, R, n);
        for (BYTE i = 0; i < n; i++) Use(M, static_cast<BYTE>(R + i), 2);
        return;
      }
      const int t = Lowest(h, 3, R, false);
      if (t >= 0 && t <= RANK_TWO) {
        Make(M, CT_TRIPLE_WITH_PAIR, static_cast<BYTE>(t), 1);
        Use(M, static_cast<BYTE>(t), 3);
        Use(M, R, 2);
        return;
      }
      Make(M, CT_PAIR, R, 1);
      Use(M, R, 2);
      return;
    }
    default: {
      BYTE n = 0;
      while (R + n <= RANK_ACE && h[R + n] == 3) n++;
      if (n >= 2) {
        Make(M, CT_TRIPLE_RUN, R, n);
        for (BYTE i = 0; i < n; i++) Use(M, static_cast<BYTE>(R + i), 3);
        return;
      }
      const int s = Lowest(h, 1, R, bRocket);
      if (s >= 0 && s < RANK_TWO) {
        Make(M, CT_TRIPLE_WITH_SINGLE, R, 1);
        Use(M, R, 3);
        Use(M, static_cast<BYTE>(s), 1);
        return;
      }
      const int q = Lowest(h, 2, R, false);
      if (q >= 0 && q < RANK_TWO) {
        Make(M, CT_TRIPLE_WITH_PAIR, R, 1);
        Use(M, R, 3);
        Use(M, static_cast<BYTE>(q), 2);
        return;
      }
      Make(M, CT_TRIPLE, R, 1);
      Use(M, R, 3);
      return;
    }
  }
}

// The smallest answer of the standing type that breaks as little as possible.
bool Answer(const tagRankWorld& W, WORD p, tagRankMove& M) {
  const BYTE* h = W.cbHand[p];
  const tagRankMove& S = W.Standing;
  const bool bRocket = h[RANK_SMALL_JOKER] && h[RANK_BIG_JOKER];
  const BYTE cbFrom = static_cast<BYTE>(S.cbRank + 1);
  switch (S.cbType) {
    case CT_SINGLE: {
      // Against an opponent about to go out, the highest single.
      if (W.cbCount[W.wStandingUser] <= 2) {
        for (BYTE r = RANK_COUNT; r-- > cbFrom;)
          if (h[r] != 0 && h[r] != 4) {
            Make(M, CT_SINGLE, r, 1);
            Use(M, r, 1);
            return true;
          }
        return false;
      }
      for (BYTE k = 1; k <= 3; k++)
        for (BYTE r = cbFrom; r < RANK_COUNT; r++) {
          if (h[r] != k || (bRocket && r >= RANK_SMALL_JOKER)) continue;
          Make(M, CT_SINGLE, r, 1);
          Use(M, r, 1);
          return true;
        }
      return false;
    }
    case CT_PAIR:
    case CT_TRIPLE: {
      const BYTE cbNeed = S.cbType == CT_PAIR ? 2 : 3;
      for (BYTE k = cbNeed; k <= 3; k++)
        for (BYTE r = cbFrom; r <= RANK_TWO; r++) {
          if (h[r] != k) continue;
          Make(M, S.cbType, r, 1);
          Use(M, r, cbNeed);
          return true;
        }
      return false;
    }
    case CT_TRIPLE_WITH_SINGLE:
    case CT_TRIPLE_WITH_PAIR: {
      if (S.cbLength != 1) return false;
      const BYTE cbTake = S.cbType == CT_TRIPLE_WITH_SINGLE ? 1 : 2;
      for (BYTE t = cbFrom; t <= RANK_TWO; t++) {
        if (h[t] != 3) continue;
        int a = -1;
        for (BYTE k = cbTake; k <= 3 && a < 0; k++)
          for (BYTE r = 0; r < RANK_COUNT && a < 0; r++)
            if (r != t && h[r] == k && !(bRocket && r >= RANK_SMALL_JOKER)) a = r;
        if (a < 0) return false;
        Make(M, S.cbType, t, 1);
        Use(M, t, 3);
        Use(M, static_cast<BYTE>(a), cbTake);
        return true;
      }
      return false;
    }
    case CT_SINGLE_RUN:
    case CT_PAIR_RUN: {
      const BYTE k = S.cbType == CT_SINGLE_RUN ? 1 : 2;
      for (BYTE r = cbFrom; r + S.cbLength - 1 <= RANK_ACE; r++) {
        if (RunFrom(h, r, k) < S.cbLength) continue;
        Make(M, S.cbType, r, S.cbLength);
        for (BYTE i = 0; i < S.cbLength; i++) Use(M, static_cast<BYTE>(r + i), k);
        return true;
      }
      return false;
    }
    default:
      return false;
  }
}

void Follow(const tagRankWorld& W, WORD p, tagRankMove& M) {
  const BYTE* h = W.cbHand[p];
  const WORD su = W.wStandingUser;
  M = tagRankMove{};
  if (OneMove(h, W.cbCount[p], M) && Beats(M, W.Standing)) return;
  M = tagRankMove{};
  if (!IsEnemy(W, p, su)) return;  // the partner's play stands
  M = tagRankMove{};
  if (Answer(W, p, M)) return;
  // Bombs only against an opponent close to going out, or to go out soon after.
  const bool bDanger = W.cbCount[su] <= 5 || W.cbCount[p] <= 6;
  if (!bDanger) {
    M = tagRankMove{};
    return;
  }
  for (BYTE r = 0; r < RANK_COUNT; r++) {
    if (h[r] != 4) continue;
    Make(M, CT_BOMB, r, 1);
    Use(M, r, 4);
    if (Beats(M, W.Standing)) return;
  }
  if (h[RANK_SMALL_JOKER] && h[RANK_BIG_JOKER]) {
    Make(M, CT_ROCKET, RANK_SMALL_JOKER, 1);
    Use(M, RANK_SMALL_JOKER, 1);
    Use(M, RANK_BIG_JOKER, 1);
    return;
  }
  M = tagRankMove{};
}

}  // namespace

BYTE CFastPlayout::RankOf(BYTE cbCard) {
  return static_cast<BYTE>(Logic::GetCardLogicValue(cbCard) - 3);
}

void CFastPlayout::AddCards(BYTE cbHand[RANK_COUNT], const BYTE cbCards[], BYTE cbCount) {
  for (BYTE i = 0; i < cbCount; i++) cbHand[RankOf(cbCards[i])]++;
}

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
  for (BYTE r = 0; r < RANK_COUNT; r++)
    if (M.cbUsed[r] >= cbMain) {
      if (M.cbRank == 0xFF) M.cbRank = r;
      M.cbLength++;
    }
  if (M.cbType == CT_ROCKET) {
    M.cbRank = RANK_SMALL_JOKER;
    M.cbLength = 1;
  }
  if (M.cbRank == 0xFF) M.cbRank = 0;
  return M;
}

WORD CFastPlayout::Apply(tagRankWorld& W, const tagRankMove& M) {
  const WORD p = W.wCurrent;
  if (M.cbType == CT_INVALID) {
    W.wCurrent = NextSeat(p);
    if (W.wCurrent == W.wStandingUser) W.wStandingUser = INVALID_CHAIR;
    return INVALID_CHAIR;
  }
  for (BYTE r = 0; r < RANK_COUNT; r++)
    W.cbHand[p][r] = static_cast<BYTE>(W.cbHand[p][r] - M.cbUsed[r]);
  W.cbCount[p] = static_cast<BYTE>(W.cbCount[p] - M.cbCount);
  W.cbPlayTimes[p]++;
  if (M.cbType == CT_BOMB || M.cbType == CT_ROCKET) W.cbBombs++;
  if (W.cbCount[p] == 0) return p;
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
    Lead(W, W.wCurrent, M);
  else
    Follow(W, W.wCurrent, M);
}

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
  for (BYTE i = 0; i < W.cbBombs && nMultiple < kMultipleCap; i++) nMultiple *= 2;
  bool bSpring = false;
  if (bLandlordWins) {
    bSpring = true;
    for (WORD i = 0; i < GAME_PLAYER; i++)
      if (i != W.wLandlord && W.cbPlayTimes[i] != 0) bSpring = false;
  } else {
    bSpring = W.cbPlayTimes[W.wLandlord] == 1;
  }
  if (bSpring) nMultiple *= 2;
  if (nMultiple > kMultipleCap) nMultiple = kMultipleCap;
  const bool bMeLandlord = wMe == W.wLandlord;
  const double dStake = static_cast<double>(nMultiple) * (bMeLandlord ? 2 : 1);
  return (bMeLandlord == bLandlordWins) ? dStake : -dStake;
}
