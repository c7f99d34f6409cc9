// The expert's play-out robot (CFastPlayout on rank counts): what it chooses in small known
// positions, and that every move it makes in whole games is a real play of the table's rules.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "rules/CardLogic.h"
#include "rules/FastPlayout.h"
#include "tests/rules/CardText.h"

namespace {

using Logic = CCardLogic<CTableRules>;

// One row of the position table below. WorldOf turns it into a world, and the move chosen there is
// compared with szExpected as counts per rank, so neither the suits nor the order of the faces in
// the text matter.
struct tagPosition {
  const char* szName;
  WORD wMe;                    // the seat to move; chair 0 is the landlord
  const char* szHand;          // its hand
  BYTE cbOthers[GAME_PLAYER];  // card counts of the other seats (the own entry is ignored)
  WORD wStandingUser;          // INVALID_CHAIR: the seat leads
  const char* szStanding;      // the standing play
  const char* szExpected;      // the move as faces, "" for a pass
};

// Only the mover's hand is filled in. The other seats get a card count while their rank counts
// stay zero, so a row can describe how close a seat is to going out but not what it holds.
tagRankWorld WorldOf(const tagPosition& P) {
  tagRankWorld W{};
  const Cards Hand = MakeCards(P.szHand);
  for (WORD c = 0; c < GAME_PLAYER; c++) W.cbCount[c] = P.cbOthers[c];
  CFastPlayout::AddCards(W.cbHand[P.wMe], Hand.data(), static_cast<BYTE>(Hand.size()));
  // Must come after the loop above, which also copied the ignored own entry of cbOthers (0 in the
  // rows that follow) into this seat's count.
  W.cbCount[P.wMe] = static_cast<BYTE>(Hand.size());
  W.wLandlord = 0;
  W.wCurrent = P.wMe;
  W.wStandingUser = P.wStandingUser;
  // On a lead, szStanding is not read and W.Standing keeps the zeros of the initializer.
  if (P.wStandingUser != INVALID_CHAIR) {
    const Cards Standing = MakeCards(P.szStanding);
    W.Standing = CFastPlayout::MoveOf(Standing.data(), static_cast<BYTE>(Standing.size()));
  }
  return W;
}

TEST(ExpertPlayout, ChoosesByTheShapeOfTheHand) {
  const tagPosition kPositions[] = {
      {"a run goes whole, not its lowest card",
       0,
       "3 4 5 6 7 9 9",
       {0, 17, 17},
       INVALID_CHAIR,
       "",
       "3 4 5 6 7"},
      {"a chain of pairs goes whole",
       0,
       "3 3 4 4 5 5 8",
       {0, 17, 17},
       INVALID_CHAIR,
       "",
       "3 3 4 4 5 5"},
      {"a bomb stays whole while other cards are left",
       0,
       "5 5 5 5 3 8 J",
       {0, 17, 17},
       INVALID_CHAIR,
       "",
       "3"},
      {"no single against a landlord on one card",
       1,
       "3 9 9 K",
       {1, 0, 17},
       INVALID_CHAIR,
       "",
       "9 9"},
      {"the lead goes to a partner on one card", 1, "3 9 9 K", {17, 0, 1}, INVALID_CHAIR, "", "3"},
      {"a single answered without breaking a pair or spending a 2",
       1,
       "T T J 2 5",
       {15, 0, 17},
       0,
       "9",
       "J"},
      {"the partner's play stands", 2, "T T J 2 5", {15, 17, 0}, 1, "3", ""},
      {"the highest single against the landlord's last cards",
       1,
       "6 9 K 2",
       {2, 0, 17},
       0,
       "5",
       "2"},
      {"a bomb against a landlord close to going out",
       1,
       "7 7 7 7 3 4",
       {4, 0, 17},
       0,
       "2 2",
       "7 7 7 7"},
      {"no bomb early in the game", 1, "7 7 7 7 3 4 5 9 J", {15, 0, 17}, 0, "K K", ""},
      {"a triple answered with the lowest loose single",
       1,
       "8 8 8 4 6 6 K",
       {15, 0, 17},
       0,
       "5 5 5 3",
       "8 8 8 4"},
  };
  for (const tagPosition& P : kPositions) {
    SCOPED_TRACE(P.szName);
    const tagRankWorld W = WorldOf(P);
    tagRankMove M;
    CFastPlayout::Choose(W, M);
    const Cards Expected = MakeCards(P.szExpected);
    // Both sides are reduced to one count per rank: "9 9" becomes a 2 at the rank of the nines and
    // 0 elsewhere. An empty text leaves every count at 0, which is what a pass must show.
    BYTE cbExpected[RANK_COUNT] = {};
    CFastPlayout::AddCards(cbExpected, Expected.data(), static_cast<BYTE>(Expected.size()));
    // Text for the failure message only, since a failed memcmp does not tell which rank differs.
    std::string szGot;
    for (BYTE r = 0; r < RANK_COUNT; r++)
      szGot += std::to_string(M.cbUsed[r]) + (r + 1 < RANK_COUNT ? "," : "");
    EXPECT_EQ(0, std::memcmp(cbExpected, M.cbUsed, RANK_COUNT)) << "counts per rank " << szGot;
    EXPECT_EQ(Expected.size(), M.cbCount);
    // Ties the type to the cards in both directions: a pass has to be CT_INVALID, and a move with
    // cards must not be.
    EXPECT_EQ(Expected.empty(), M.cbType == CT_INVALID);
  }
}

// Whole games from random deals: every move is held, has the card type the table gives its
// real cards, and beats the standing play by the table's comparison.
TEST(ExpertPlayout, EveryMoveIsARealPlay) {
  // One generator with a fixed seed serves all the deals, so a deal's cards depend on the shuffles
  // before it. To replay a failing deal, keep the earlier ones running.
  CRandom48 Random(20261226);
  unsigned nMoves = 0, nPlanes = 0;
  for (int nDeal = 0; nDeal < 300; nDeal++) {
    BYTE cbDeck[FULL_COUNT];
    Logic::RandCardList(Random, cbDeck, FULL_COUNT);
    std::vector<BYTE> Hands[GAME_PLAYER];
    const WORD wLandlord = static_cast<WORD>(nDeal % GAME_PLAYER);
    for (BYTE i = 0; i < FULL_COUNT; i++) {
      // The first three times NORMAL_COUNT cards go round the table one by one, and the rest go to
      // the landlord. The landlord's chair changes with each deal, so every chair has the role in
      // 100 of the 300 games.
      const WORD c = i < 3 * NORMAL_COUNT ? static_cast<WORD>(i % GAME_PLAYER) : wLandlord;
      Hands[c].push_back(cbDeck[i]);
    }
    // The game is kept twice: W holds the rank counts that the robot sees, Hands the real cards.
    // Each move must be taken out of both, or the check for cards not held fails on a later move.
    tagRankWorld W{};
    for (WORD c = 0; c < GAME_PLAYER; c++) {
      CFastPlayout::AddCards(W.cbHand[c], Hands[c].data(), static_cast<BYTE>(Hands[c].size()));
      W.cbCount[c] = static_cast<BYTE>(Hands[c].size());
    }
    W.wLandlord = wLandlord;
    W.wCurrent = wLandlord;
    W.wStandingUser = INVALID_CHAIR;
    std::vector<BYTE> Standing;
    WORD wWinner = INVALID_CHAIR;
    // The limit counts passes too. It turns a game that makes no progress into the "did not end"
    // failure instead of an endless loop.
    for (int nStep = 0; nStep < 400 && wWinner == INVALID_CHAIR; nStep++) {
      const WORD p = W.wCurrent;
      // A seat also leads when the standing play is its own, because then nobody has beaten it.
      const bool bLead = W.wStandingUser == INVALID_CHAIR || W.wStandingUser == p;
      tagRankMove M;
      CFastPlayout::Choose(W, M);
      if (M.cbType == CT_INVALID) {
        ASSERT_FALSE(bLead) << "a pass on the lead, deal " << nDeal;
        // A pass still goes through Apply, but Standing is left alone, so the next seat is
        // measured against the same cards.
        wWinner = CFastPlayout::Apply(W, M);
        continue;
      }
      // The real cards of the move, taken from the seat's hand rank by rank.
      std::vector<BYTE> Play;
      for (BYTE r = 0; r < RANK_COUNT; r++) {
        BYTE cbNeed = M.cbUsed[r];
        // The index stays put after an erase, because the next card has moved into that place;
        // advancing it would skip a card of the same rank.
        for (size_t i = 0; i < Hands[p].size() && cbNeed > 0;) {
          if (CFastPlayout::RankOf(Hands[p][i]) == r) {
            Play.push_back(Hands[p][i]);
            Hands[p].erase(Hands[p].begin() + static_cast<long>(i));
            cbNeed--;
          } else {
            i++;
          }
        }
        ASSERT_EQ(0, cbNeed) << "a card the seat does not hold, deal " << nDeal;
      }
      ASSERT_EQ(M.cbCount, Play.size());
      // The cards were gathered by rising rank index. Sorting them here puts Play, and the copy
      // later kept as Standing, in the same order for the type test and the comparison.
      Logic::SortCardList(Play.data(), static_cast<BYTE>(Play.size()), SORT_BY_VALUE);
      const BYTE cbType = Logic::GetCardType(Play.data(), static_cast<BYTE>(Play.size()));
      ASSERT_EQ(M.cbType, cbType) << FaceText(Play) << ", deal " << nDeal;
      // On a lead, Standing is empty or still holds the cards of the finished trick, so there is
      // nothing to beat.
      if (!bLead) {
        ASSERT_TRUE(Logic::CompareCard(Standing.data(), Play.data(),
                                       static_cast<BYTE>(Standing.size()),
                                       static_cast<BYTE>(Play.size())))
            << FaceText(Play) << " on " << FaceText(Standing) << ", deal " << nDeal;
      }
      // The length test leaves out a lone triple with its attachment, which shares its type with
      // the planes.
      if (M.cbLength > 1 && (cbType == CT_TRIPLE_RUN || cbType == CT_TRIPLE_WITH_SINGLE ||
                             cbType == CT_TRIPLE_WITH_PAIR))
        nPlanes++;
      Standing = Play;
      nMoves++;
      // Comes last because the checks above rely on the seat and the lead as they were before the
      // move. A winner returned here ends the loop.
      wWinner = CFastPlayout::Apply(W, M);
    }
    ASSERT_NE(INVALID_CHAIR, wWinner) << "deal " << nDeal << " did not end";
    EXPECT_TRUE(Hands[wWinner].empty());
  }
  // Guards against a test that passes because hardly anything was played: more than ten moves per
  // deal on average, passes not counted.
  EXPECT_GT(nMoves, 300u * 10);
  EXPECT_GT(nPlanes, 0u);  // the runs of triples were tried as well
}

// Unlike WorldOf, this fills in all three hands, so the solver can follow every reply. The
// landlord is chair 0 and leads.
tagRankWorld OpenWorld(const char* szLandlord, const char* szFirst, const char* szSecond) {
  tagRankWorld W{};
  const char* szHands[GAME_PLAYER] = {szLandlord, szFirst, szSecond};
  for (WORD c = 0; c < GAME_PLAYER; c++) {
    const Cards Hand = MakeCards(szHands[c]);
    CFastPlayout::AddCards(W.cbHand[c], Hand.data(), static_cast<BYTE>(Hand.size()));
    W.cbCount[c] = static_cast<BYTE>(Hand.size());
    W.cbPlayTimes[c] = 1;
  }
  W.wLandlord = 0;
  W.wCurrent = 0;
  W.wStandingUser = INVALID_CHAIR;
  return W;
}

TEST(ExpertEndgame, FindsForcedWinsAndLossesAndStopsAtItsLimit) {
  struct tagCase {
    const char* szName;
    const char* szHands[GAME_PLAYER];
    int nExpected;
  };
  // In the second row, a lead of 3 or 4 is covered by the lone 2, which empties that farmer's
  // hand. In the third, no farmer holds a bomb or the rocket, so the four sevens keep the lead and
  // the 3 goes out next.
  const tagCase kCases[] = {
      // Leading the 3 lets an ace take the lead; the pair of 2s first cannot be answered,
      // and the 3 goes out after it.
      {"the pair first wins", {"2 2 3", "A K", "A Q"}, 1},
      {"either single loses to the 2", {"3 4", "2", "5 6 7"}, 0},
      {"a bomb turns the game", {"7 7 7 7 3", "2 2 A", "K Q"}, 1},
  };
  for (const tagCase& C : kCases) {
    SCOPED_TRACE(C.szName);
    const tagRankWorld W = OpenWorld(C.szHands[0], C.szHands[1], C.szHands[2]);
    // The limit has to be large enough for a definite 1 or 0; running into it gives -1, as the
    // last check shows, and would fail the row.
    EXPECT_EQ(C.nExpected, CFastPlayout::SolveLandlordWins(W, 100000));
  }
  // A whole deal is far beyond a small limit.
  EXPECT_EQ(-1,
            CFastPlayout::SolveLandlordWins(
                OpenWorld("3 3 4 5 6 7 8 9 T J Q K A 2 2 SJ 9 9 8 5",
                          "3 4 5 6 7 8 9 T J Q K A 2 3 4 5 6", "7 8 T J Q K A 2 3 4 6 7 8 T J Q K"),
                50));
}

}  // namespace
