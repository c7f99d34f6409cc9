// The seat's game model alone (no engine, no screen): seeded games played out record by
// record with the invariants checked after every one, records that do not fit the seat's
// game refused without a trace, the player's own play settled by the table's announcement,
// the clock's bounds, and random records and actions that never break the invariants.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "client/GameClientModel.h"
#include "common/Random48.h"
#include "rules/GameLogic.h"
#include "tests/client/ModelMessages.h"

namespace {

using modeltest::Apply;
using modeltest::Bytes;
using modeltest::Message;
using modeltest::Raw;
constexpr WORD kMe = 0;

constexpr BYTE C(int colour, int face) { return static_cast<BYTE>(colour << 4 | face); }

Message PlayMessage(WORD player, WORD next, const Bytes& cards) {
  CMD_S_Play r{};
  r.cbCardCount = static_cast<BYTE>(cards.size());
  r.wPlayUser = player;
  r.wCurrentUser = next;
  std::copy(cards.begin(), cards.end(), r.cbCardData);
  return {SUB_S_PLAY, Raw(r, CMD_S_PLAY_HEAD + cards.size())};
}
Message PassMessage(WORD passer, WORD next, BYTE newTurn) {
  CMD_S_Pass r{};
  r.wPassUser = passer;
  r.wCurrentUser = next;
  r.cbNewTurn = newTurn;
  return {SUB_S_PASS, Raw(r)};
}
Message BidMessage(WORD bidder, WORD next, BYTE bid, BYTE top) {
  CMD_S_Bid r{};
  r.wBidUser = bidder;
  r.wCurrentUser = next;
  r.cbBid = bid;
  r.cbTopBid = top;
  return {SUB_S_BID, Raw(r)};
}

// A seeded game the way a table plays it, reduced to singles: the lead plays its lowest
// card (or the rocket, which nobody beats, and leads again), the others the lowest single
// that beats the standing one or pass; two passes give the lead back. The player sits at
// chair 0.
struct SeededGame {
  std::vector<Message> messages;
  std::vector<Bytes> hands;  // what each chair holds at the end
  WORD landlord = INVALID_CHAIR;

  explicit SeededGame(long seed) {
    CRandom48 random(seed);
    BYTE deck[FULL_COUNT] = {};
    CGameLogic::RandCardList(random, deck, FULL_COUNT);
    hands.assign(GAME_PLAYER, Bytes());
    CMD_S_Deal deal{};
    const WORD first = static_cast<WORD>(random.Next() % GAME_PLAYER);
    deal.wCurrentUser = first;
    for (WORD c = 0; c < GAME_PLAYER; c++) {
      hands[c].assign(deck + c * NORMAL_COUNT, deck + (c + 1) * NORMAL_COUNT);
      Sort(hands[c]);
      std::copy(hands[c].begin(), hands[c].end(), deal.cbCardData[c]);
    }
    messages.push_back({SUB_S_DEAL, Raw(deal)});
    // The first bidder bids one point, the other two pass.
    const WORD second = (first + 1) % GAME_PLAYER, third = (first + 2) % GAME_PLAYER;
    messages.push_back(BidMessage(first, second, 1, 1));
    messages.push_back(BidMessage(second, third, BID_PASS, 1));
    messages.push_back(BidMessage(third, INVALID_CHAIR, BID_PASS, 1));
    landlord = first;
    CMD_S_Banker banker{};
    banker.wLandlord = landlord;
    banker.wCurrentUser = landlord;
    banker.cbTopBid = 1;
    banker.lBaseScore = OFFLINE_BASE_SCORE;
    std::copy(deck + 51, deck + FULL_COUNT, banker.cbBottomCard);
    hands[landlord].insert(hands[landlord].end(), deck + 51, deck + FULL_COUNT);
    Sort(hands[landlord]);
    messages.push_back({SUB_S_BANKER, Raw(banker)});
    Play();
  }

  static void Sort(Bytes& cards) {
    CGameLogic::SortCardList(cards.data(), static_cast<BYTE>(cards.size()), SORT_BY_VALUE);
  }
  static BYTE Value(BYTE card) { return CGameLogic::GetCardLogicValue(card); }

  void Play() {
    WORD current = landlord, standingChair = landlord;
    BYTE standing = 0;  // the standing single, 0 for none
    int passes = 0;
    for (;;) {
      Bytes& hand = hands[current];
      Bytes cards;
      if (standing == 0 && hand.size() >= 2 && hand[0] == CARD_BIG_JOKER &&
          hand[1] == CARD_SMALL_JOKER) {
        cards = {hand[0], hand[1]};
      } else if (standing == 0) {
        cards = {hand.back()};
      } else {
        for (auto it = hand.rbegin(); it != hand.rend(); ++it) {
          if (Value(*it) > Value(standing)) {
            cards = {*it};
            break;
          }
        }
      }
      if (cards.empty()) {
        const bool newTurn = ++passes == 2;
        const WORD next = newTurn ? standingChair : static_cast<WORD>((current + 1) % GAME_PLAYER);
        messages.push_back(PassMessage(current, next, newTurn ? 1 : 0));
        if (newTurn) {
          standing = 0;
          passes = 0;
        }
        current = next;
        continue;
      }
      for (BYTE card : cards) hand.erase(std::find(hand.begin(), hand.end(), card));
      const bool rocket = cards.size() == 2;
      WORD next = rocket ? current : static_cast<WORD>((current + 1) % GAME_PLAYER);
      if (hand.empty()) next = INVALID_CHAIR;
      messages.push_back(PlayMessage(current, next, cards));
      if (hand.empty()) break;
      standingChair = current;
      standing = rocket ? 0 : cards[0];
      passes = 0;
      current = next;
    }
    // The end: the cards left, face up.
    CMD_S_GameEnd end{};
    unsigned offset = 0;
    for (WORD c = 0; c < GAME_PLAYER; c++) {
      end.cbCardCount[c] = static_cast<BYTE>(hands[c].size());
      std::copy(hands[c].begin(), hands[c].end(), end.cbCardData + offset);
      offset += static_cast<unsigned>(hands[c].size());
      end.lScore[c] = hands[c].empty() ? 200 : -100;
    }
    end.wRoomKind = ROOM_KIND_OFFLINE;
    messages.push_back({SUB_S_GAME_END, Raw(end)});
  }
};

bool IsOwnPlay(const Message& msg) {
  return msg.sub == SUB_S_PLAY && msg.bytes[4] == kMe && msg.bytes[5] == 0;
}

Bytes Sorted(const BYTE* cards, size_t n) {
  Bytes b(cards, cards + n);
  std::sort(b.begin(), b.end());
  return b;
}

// ---- Seeded games ---------------------------------------------------------------------------

TEST(ClientModel, SeededGamesKeepTheInvariantsAfterEveryRecord) {
  for (long seed = 1; seed <= 40; seed++) {
    // The player's plays reach the model as the table's announcement only, or first as
    // the play taken out of the hand at once (as the controller does).
    for (bool takeOwnFirst : {false, true}) {
      SCOPED_TRACE("seed " + std::to_string(seed) +
                   (takeOwnFirst ? ", own plays taken first" : ""));
      const SeededGame game(seed);
      CGameClientModel m;
      ASSERT_TRUE(m.CheckInvariants());
      for (size_t i = 0; i < game.messages.size(); i++) {
        const Message& msg = game.messages[i];
        if (takeOwnFirst && IsOwnPlay(msg)) {
          ASSERT_TRUE(m.TakeOwnPlay(&msg.bytes[CMD_S_PLAY_HEAD], msg.bytes[0])) << "record " << i;
          ASSERT_TRUE(m.CheckInvariants()) << "record " << i;
          EXPECT_EQ(m.GetPendingCount(), msg.bytes[0]);
        }
        ASSERT_TRUE(Apply(m, msg)) << "record " << i << ", sub " << msg.sub;
        ASSERT_TRUE(m.CheckInvariants()) << "record " << i << ", sub " << msg.sub;
        EXPECT_EQ(m.GetPendingCount(), 0) << "record " << i;
        if (m.GetGameStatus() == GAME_STATUS_PLAY) {
          unsigned total = 0;
          for (WORD c = 0; c < GAME_PLAYER; c++) total += m.GetHandCount(c) + m.GetPlayedCount(c);
          EXPECT_EQ(total, unsigned{FULL_COUNT}) << "record " << i;
        }
      }
      // The seat saw the game the table played.
      EXPECT_EQ(m.GetGameStatus(), GAME_STATUS_FREE);
      EXPECT_EQ(m.GetLandlord(), INVALID_CHAIR);
      for (WORD c = 0; c < GAME_PLAYER; c++)
        EXPECT_EQ(size_t{m.GetHandCount(c)}, game.hands[c].size()) << c;
      EXPECT_EQ(Sorted(m.GetHandCardData(), m.GetHandCardCount()),
                Sorted(game.hands[kMe].data(), game.hands[kMe].size()));
    }
  }
}

// ---- Records that do not fit ----------------------------------------------------------------

TEST(ClientModel, RecordsThatDoNotFitTheSeatChangeNothing) {
  const SeededGame game(7);
  const std::vector<Message>& g = game.messages;
  // Stages of the game: the records applied before the bad one.
  const size_t kFresh = 0, kDealt = 1, kBanker = 5, kPlaying = 8;
  const WORD L = game.landlord;
  const WORD other = (L + 1) % GAME_PLAYER;
  CMD_S_Deal deal{};
  std::memcpy(&deal, g[0].bytes.data(), sizeof(deal));

  struct Case {
    const char* name;
    size_t stage;
    std::function<Message()> make;
  };
  auto Mutated = [](Message msg, size_t offset, BYTE value) {
    msg.bytes.at(offset) = value;
    return msg;
  };
  auto Truncated = [](Message msg) {
    msg.bytes.pop_back();
    return msg;
  };
  const Case cases[] = {
      {"deal with its first bidder at chair 3", kFresh, [&] { return Mutated(g[0], 0, 3); }},
      {"deal whose own row holds no card", kFresh, [&] { return Mutated(g[0], 2 + 5, 0x0E); }},
      {"deal a byte short", kFresh, [&] { return Truncated(g[0]); }},
      {"bid before a deal", kFresh, [&] { return g[1]; }},
      {"bid of 4", kDealt, [&] { return Mutated(g[1], 4, 4); }},
      {"bid by chair 5", kDealt, [&] { return Mutated(g[1], 0, 5); }},
      {"bid with top bid 4", kDealt, [&] { return Mutated(g[1], 5, 4); }},
      {"bid while playing", kBanker, [&] { return g[1]; }},
      {"landlord before the bidding", kFresh, [&] { return g[4]; }},
      {"landlord while playing", kBanker, [&] { return g[4]; }},
      {"landlord of a winning bid 0", kDealt, [&] { return Mutated(g[4], 2, 0); }},
      {"landlord at chair 4", kDealt, [&] { return Mutated(g[4], 0, 4); }},
      {"bottom card that is no card", kDealt, [&] { return Mutated(g[4], 12, 0x5F); }},
      {"play while bidding", kDealt,
       [&] { return PlayMessage(L, other, {deal.cbCardData[L][16]}); }},
      {"play of more cards than held", kPlaying,
       [&] { return PlayMessage(other, L, Bytes(18, C(0, 3))); }},
      {"play by chair 3", kPlaying, [&] { return PlayMessage(3, L, {C(0, 3)}); }},
      {"play of no card", kPlaying, [&] { return PlayMessage(other, L, {0x3E}); }},
      {"play whose count runs past the record", kPlaying,
       [&] { return Mutated(PlayMessage(other, L, {C(0, 3)}), 0, 2); }},
      {"own play of a card neither held nor played", kPlaying,
       [&] {
         // A card of another seat's row is not in the own hand.
         return PlayMessage(kMe, 1, {deal.cbCardData[(kMe + 1) % GAME_PLAYER][0]});
       }},
      {"pass while bidding", kDealt, [&] { return PassMessage(other, L, 0); }},
      {"pass to no chair", kPlaying, [&] { return PassMessage(other, INVALID_CHAIR, 0); }},
      {"end with 21 cards left at a chair", kPlaying, [&] { return Mutated(g.back(), 16, 21); }},
      {"end with a card that is no card", kPlaying, [&] { return Mutated(g.back(), 19, 0x3F); }},
      {"trustee of chair 3", kPlaying,
       [&] {
         CMD_Trustee t{};
         t.wChairID = 3;
         t.cbAutoPlay = 1;
         return Message{SUB_TRUSTEE, Raw(t)};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CGameClientModel m;
    for (size_t i = 0; i < c.stage; i++) ASSERT_TRUE(Apply(m, g[i])) << i;
    const CGameClientModel before = m;
    EXPECT_FALSE(Apply(m, c.make()));
    EXPECT_TRUE(m == before);
    EXPECT_TRUE(m.CheckInvariants());
  }
}

TEST(ClientModel, ScenesAreCheckedAgainstTheDeck) {
  // The play scene of a game joined online: each seat's cards in hand and played must make
  // its share of the deck; the standing play is read with its type.
  CMD_S_ScenePlay scene{};
  scene.wLandlord = 1;
  scene.wMultiple = 2;
  scene.cbTopBid = 2;
  scene.wStandingUser = 1;
  scene.wCurrentUser = 2;
  scene.cbBottomCard[0] = C(1, 3);
  scene.cbBottomCard[1] = C(1, 4);
  scene.cbBottomCard[2] = C(1, 6);
  for (int i = 0; i < NORMAL_COUNT; i++) scene.cbHandCards[kMe][i] = C(i % 4, 1 + i / 4);
  scene.cbHandCount[0] = 17;
  scene.cbHandCount[1] = 18;
  scene.cbHandCount[2] = 17;
  scene.cbStandingCount = 2;
  scene.cbStandingCards[0] = C(0, 10);
  scene.cbStandingCards[1] = C(1, 10);
  scene.cbPlayedCount[1] = 2;
  scene.cbPlayedCards[1][0] = C(0, 10);
  scene.cbPlayedCards[1][1] = C(1, 10);
  {
    CGameClientModel m;
    ASSERT_TRUE(m.ApplyPlayScene(scene, kMe));
    EXPECT_EQ(m.GetGameStatus(), GAME_STATUS_PLAY);
    EXPECT_EQ(m.GetStandingType(), CT_PAIR);
    EXPECT_EQ(m.GetHandCardCount(), 17);
    EXPECT_TRUE(m.CheckInvariants());
  }
  struct Case {
    const char* name;
    std::function<void(CMD_S_ScenePlay&)> spoil;
  };
  const Case cases[] = {
      {"a farmer with 18 cards and none played", [](CMD_S_ScenePlay& s) { s.cbHandCount[2] = 18; }},
      {"the landlord short of his share", [](CMD_S_ScenePlay& s) { s.cbPlayedCount[1] = 1; }},
      {"the landlord at chair 7", [](CMD_S_ScenePlay& s) { s.wLandlord = 7; }},
      {"a standing play of 21 cards", [](CMD_S_ScenePlay& s) { s.cbStandingCount = 21; }},
      {"an own card that is no card", [](CMD_S_ScenePlay& s) { s.cbHandCards[kMe][3] = 0x0E; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CMD_S_ScenePlay bad = scene;
    c.spoil(bad);
    CGameClientModel m;
    const CGameClientModel before = m;
    EXPECT_FALSE(m.ApplyPlayScene(bad, kMe));
    EXPECT_TRUE(m == before);
  }
  // The bid scene: 17 cards a seat, no landlord.
  CMD_S_SceneBid bid{};
  bid.wCurrentUser = 1;
  for (int i = 0; i < NORMAL_COUNT; i++) bid.cbCardData[1][i] = C(i % 4, 1 + i / 4);
  CGameClientModel m;
  EXPECT_FALSE(m.ApplyBidScene(bid, kMe));  // the own row (chair 0) is empty
  ASSERT_TRUE(m.ApplyBidScene(bid, 1));
  EXPECT_EQ(m.GetGameStatus(), GAME_STATUS_BID);
  EXPECT_EQ(m.GetLandlord(), INVALID_CHAIR);
  EXPECT_EQ(m.GetMeChair(), 1);
  EXPECT_TRUE(m.CheckInvariants());
}

// ---- The player's own play --------------------------------------------------------------------

TEST(ClientModel, OwnPlayLeavesTheHandAtOnceAndTheTableSettlesIt) {
  const SeededGame game(11);
  CGameClientModel base;
  for (size_t i = 0; i < 5; i++) ASSERT_TRUE(Apply(base, game.messages[i]));
  const Bytes hand(base.GetHandCardData(), base.GetHandCardData() + base.GetHandCardCount());
  const BYTE a = hand.back(), b = hand[hand.size() - 2];
  const BYTE notMine = game.messages[0].bytes[2 + MAX_COUNT];  // chair 1's first card
  struct Case {
    const char* name;
    Bytes taken;      // the player's play taken out of the hand first
    Bytes announced;  // what the table announces for chair 0
    bool accepted;
    BYTE pendingAfter;
  };
  const Case cases[] = {
      {"the play taken out, then announced", {a}, {a}, true, 0},
      {"announced without being taken (the server played for the player)", {}, {a}, true, 0},
      {"another card announced than the one taken", {a}, {b}, true, 1},
      {"one card taken, two announced", {a}, {a, b}, true, 0},
      {"a card neither held nor taken", {a}, {notMine}, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CGameClientModel m = base;
    // The own seat leads when it is the landlord; else the play is announced out of turn,
    // which the model takes as the table's word.
    const BYTE seat = m.GetHandCount(kMe);
    if (!c.taken.empty()) {
      ASSERT_TRUE(m.TakeOwnPlay(c.taken.data(), static_cast<BYTE>(c.taken.size())));
      EXPECT_EQ(m.GetHandCardCount() + m.GetPendingCount(), int{seat});
    }
    const CGameClientModel before = m;
    EXPECT_EQ(Apply(m, PlayMessage(kMe, 1, c.announced)), c.accepted);
    EXPECT_TRUE(m.CheckInvariants());
    if (!c.accepted) {
      EXPECT_TRUE(m == before);
      continue;
    }
    EXPECT_EQ(m.GetPendingCount(), c.pendingAfter);
    EXPECT_EQ(size_t{m.GetHandCount(kMe)}, seat - c.announced.size());
    EXPECT_EQ(m.GetHandCardCount() + m.GetPendingCount(), m.GetHandCount(kMe));
  }
  // A reset leaves the seat without a hand until the next deal.
  CGameClientModel m = base;
  m.ResetForNextGame(false);
  EXPECT_EQ(m.GetMeChair(), INVALID_CHAIR);
  EXPECT_EQ(m.GetHandCardCount(), 0);
  EXPECT_TRUE(m.CheckInvariants());
  EXPECT_FALSE(m.TakeOwnPlay(&a, 1));
  ASSERT_TRUE(Apply(m, game.messages[0]));
  EXPECT_EQ(m.GetHandCardCount(), NORMAL_COUNT);
}

TEST(ClientModel, SortOrderAndTheHandStayInStep) {
  const SeededGame game(3);
  CGameClientModel m;
  ASSERT_TRUE(Apply(m, game.messages[0]));
  for (int i = 0; i < 3; i++) {
    m.SortOwnHand();
    m.ToggleSortOrder();
    EXPECT_TRUE(m.CheckInvariants()) << i;
  }
  // With the count order the play taken out leaves gaps; the hand is still in order then.
  if (!m.IsSortByCount()) m.ToggleSortOrder();
  m.SortOwnHand();
  const BYTE middle = m.GetHandCardData()[m.GetHandCardCount() / 2];
  ASSERT_TRUE(m.TakeOwnPlay(&middle, 1));
  EXPECT_TRUE(m.CheckInvariants());
}

// ---- The clock ----------------------------------------------------------------------------------

TEST(ClientModel, ClockStaysWithinItsFullTime) {
  using M = CGameClientModel;
  struct Case {
    WORD chair, id, seconds;
    bool started;
  };
  const Case cases[] = {
      {0, M::IDI_OUT_CARD, 15, true},    {2, M::IDI_LAND_SCORE, 30, true},
      {1, M::IDI_START_GAME, 10, true},  {0, M::IDI_OUT_CARD, 16, false},
      {0, M::IDI_START_GAME, 16, false}, {3, M::IDI_OUT_CARD, 15, false},
      {0, M::IDI_OUT_CARD, 0, false},    {0, 201, 5, false},
  };
  for (const Case& c : cases) {
    CGameClientModel m;
    EXPECT_EQ(m.StartClock(c.chair, c.id, c.seconds), c.started) << c.id << " " << c.seconds;
    EXPECT_EQ(m.GetTimerID(), c.started ? c.id : 0);
    EXPECT_TRUE(m.CheckInvariants());
  }
  CGameClientModel m;
  ASSERT_TRUE(m.StartClock(1, M::IDI_OUT_CARD, 3));
  for (WORD expect : {2, 1, 0, 0}) EXPECT_EQ(m.TickClock(), expect);
  m.StopClock();
  EXPECT_EQ(m.GetTimerChair(), INVALID_CHAIR);
  EXPECT_TRUE(m.CheckInvariants());
}

// ---- Random records -----------------------------------------------------------------------------

// Seeded games interleaved with spoilt and misplaced records and with the player's own
// actions: whatever is accepted keeps the invariants, whatever is refused leaves no trace.
TEST(ClientModel, RandomRecordsAndActionsNeverBreakTheInvariants) {
  for (long seed = 1; seed <= 150; seed++) {
    SCOPED_TRACE("run seed " + std::to_string(seed));
    CRandom48 random(seed * 7919);
    const SeededGame game(seed);
    const SeededGame other(seed + 1000);
    CGameClientModel m;
    for (size_t i = 0; i < game.messages.size(); i++) {
      Message msg = game.messages[i];
      switch (random.Next() % 8) {
        case 0:  // a byte spoilt
          msg.bytes[random.Next() % msg.bytes.size()] = static_cast<BYTE>(random.Next());
          break;
        case 1:  // a record of another game, out of its place
          msg = other.messages[random.Next() % other.messages.size()];
          break;
        case 2: {  // the player's own action
          const BYTE n = m.GetHandCardCount();
          if (n > 0) {
            const BYTE card = m.GetHandCardData()[random.Next() % n];
            m.TakeOwnPlay(&card, 1);
          }
          if (random.Next() % 2) m.SortOwnHand();
          if (random.Next() % 3 == 0) m.ToggleSortOrder();
          if (random.Next() % 9 == 0) m.ResetForNextGame(random.Next() % 2 == 0);
          ASSERT_TRUE(m.CheckInvariants()) << "action before record " << i;
          break;
        }
        case 3:  // the clock
          m.StartClock(static_cast<WORD>(random.Next() % 4), CGameClientModel::IDI_OUT_CARD,
                       static_cast<WORD>(random.Next() % 20));
          m.TickClock();
          break;
        default:
          break;
      }
      const CGameClientModel before = m;
      const bool accepted = Apply(m, msg);
      ASSERT_TRUE(m.CheckInvariants()) << "record " << i << ", sub " << msg.sub;
      if (!accepted) {
        ASSERT_TRUE(m == before) << "refused record " << i << " changed the model";
      }
    }
  }
}

}  // namespace
