// The store's behaviour, run against each implementation: accounts, balances, rooms, games,
// the activities' state and the integrity check, each on a fresh store.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "server/store/Store.h"
#include "tests/server/store/StoreFixture.h"

namespace {

using store::Account;
using store::GameRecord;
using store::GameSeat;
using store::Outcome;
using store::Room;

class StoreTest : public ddztest::StoreFixture {};

Account NewAccount(const std::string& name, int64_t gold = 0, int64_t bank = 0,
                   int64_t coupons = 0) {
  Account a;
  a.accounts = name;
  a.nickname = "nick-" + name;
  a.faceId = 3;
  a.gender = 1;
  a.memberOrder = 2;
  a.gold = gold;
  a.bankGold = bank;
  a.coupons = coupons;
  a.experience = 7;
  return a;
}

uint32_t Create(store::IStore& s, const std::string& name, int64_t gold = 0, int64_t bank = 0,
                int64_t coupons = 0) {
  Account a = NewAccount(name, gold, bank, coupons);
  EXPECT_EQ(s.createAccount(a, "hash-of-" + name), Outcome::Ok) << s.lastError();
  return a.userId;
}

void ExpectSameAccount(const Account& got, const Account& want) {
  EXPECT_EQ(got.userId, want.userId);
  EXPECT_EQ(got.gameId, want.gameId);
  EXPECT_EQ(got.accounts, want.accounts);
  EXPECT_EQ(got.nickname, want.nickname);
  EXPECT_EQ(got.faceId, want.faceId);
  EXPECT_EQ(got.gender, want.gender);
  EXPECT_EQ(got.memberOrder, want.memberOrder);
  EXPECT_EQ(got.gold, want.gold);
  EXPECT_EQ(got.bankGold, want.bankGold);
  EXPECT_EQ(got.coupons, want.coupons);
  EXPECT_EQ(got.experience, want.experience);
  EXPECT_EQ(got.wins, want.wins);
  EXPECT_EQ(got.losses, want.losses);
  EXPECT_EQ(got.draws, want.draws);
  EXPECT_EQ(got.flees, want.flees);
  EXPECT_EQ(got.registeredAt, want.registeredAt);
}

TEST_P(StoreTest, AccountsAreCreatedFoundAndNamesStayUnique) {
  Account first = NewAccount("device-1", 500, 20, 4);
  const int64_t before = std::time(nullptr);
  ASSERT_EQ(store().createAccount(first, "h1"), Outcome::Ok) << store().lastError();
  EXPECT_NE(first.userId, 0u);
  EXPECT_NE(first.gameId, 0u);
  EXPECT_GE(first.registeredAt, before);
  EXPECT_LE(first.registeredAt, std::time(nullptr));

  Account second = NewAccount("device-2");
  ASSERT_EQ(store().createAccount(second, "h2"), Outcome::Ok);
  EXPECT_NE(second.userId, first.userId);
  EXPECT_NE(second.gameId, first.gameId);

  auto found = store().findAccount("device-1");
  ASSERT_TRUE(found);
  ExpectSameAccount(*found, first);
  auto byId = store().findAccountById(second.userId);
  ASSERT_TRUE(byId);
  ExpectSameAccount(*byId, second);

  // A taken name is refused and the account that holds it is left as it was.
  Account again = NewAccount("device-1", 9999);
  EXPECT_EQ(store().createAccount(again, "other"), Outcome::Conflict);
  ExpectSameAccount(*store().findAccount("device-1"), first);
  EXPECT_EQ(store().passwordHash(first.userId), "h1");

  EXPECT_FALSE(store().findAccount("device-3"));
  EXPECT_FALSE(store().findAccount("DEVICE-1"));
  EXPECT_FALSE(store().findAccountById(second.userId + 100));
  EXPECT_FALSE(store().passwordHash(second.userId + 100));

  EXPECT_EQ(store().setFace(first.userId, 17), Outcome::Ok);
  EXPECT_EQ(store().findAccountById(first.userId)->faceId, 17);
  EXPECT_EQ(store().setFace(second.userId + 100, 17), Outcome::NotFound);

  // Everything survives closing and opening the store again.
  reopen();
  found = store().findAccount("device-1");
  ASSERT_TRUE(found);
  first.faceId = 17;
  ExpectSameAccount(*found, first);
}

TEST_P(StoreTest, NamesAreStoredAndFoundByteForByte) {
  const std::vector<std::string> names = {
      "'; DROP TABLE accounts; --",
      "O'Brien \"quoted\" \\ back",
      "%_* wildcards",
      std::string("\xd5\xc5\xc8\xfd\xb7\xe1", 6),  // GB18030, not UTF-8
      std::string("nul\0inside", 10),
      "?1 $1 :name @name",
  };
  std::vector<uint32_t> ids;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    Account a = NewAccount(name);
    a.nickname = name + "'); DELETE FROM accounts; --";
    ASSERT_EQ(store().createAccount(a, "h"), Outcome::Ok) << store().lastError();
    ids.push_back(a.userId);
  }
  for (size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    auto found = store().findAccount(names[i]);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->userId, ids[i]);
    EXPECT_EQ(found->accounts, names[i]);
    EXPECT_EQ(found->nickname, names[i] + "'); DELETE FROM accounts; --");
  }
  // A prefix of a name that holds a zero byte is another name.
  EXPECT_FALSE(store().findAccount("nul"));
  EXPECT_EQ(store().checkIntegrity(), "ok");
}

TEST_P(StoreTest, BalancesMoveTogetherAndNeverBelowZero) {
  const uint32_t id = Create(store(), "purse", 100, 50, 5);
  struct Case {
    int64_t gold, bank, coupons;
    Outcome outcome;
    int64_t goldAfter, bankAfter, couponsAfter;
  };
  const Case cases[] = {
      {+50, -50, 0, Outcome::Ok, 150, 0, 5},            // a bank collect of everything
      {+1, -1, 0, Outcome::Insufficient, 150, 0, 5},    // the bank is empty
      {-151, 0, +3, Outcome::Insufficient, 150, 0, 5},  // gold short: the coupons wait too
      {0, 0, -6, Outcome::Insufficient, 150, 0, 5},
      // A purse past the largest number is refused, not kept rounded.
      {std::numeric_limits<int64_t>::max(), 0, 0, Outcome::Failed, 150, 0, 5},
      {0, 0, std::numeric_limits<int64_t>::max(), Outcome::Failed, 150, 0, 5},
      {-150, +100, -5, Outcome::Ok, 0, 100, 0},  // down to exactly zero is allowed
      {0, 0, 0, Outcome::Ok, 0, 100, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.gold << " " << c.bank << " " << c.coupons);
    Account after;
    after.gold = -1;
    EXPECT_EQ(store().adjustBalances(id, c.gold, c.bank, c.coupons, after), c.outcome);
    if (c.outcome == Outcome::Ok) {
      EXPECT_EQ(after.userId, id);
      EXPECT_EQ(after.accounts, "purse");
      EXPECT_EQ(after.gold, c.goldAfter);
      EXPECT_EQ(after.bankGold, c.bankAfter);
      EXPECT_EQ(after.coupons, c.couponsAfter);
    }
    auto stored = store().findAccountById(id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->gold, c.goldAfter);
    EXPECT_EQ(stored->bankGold, c.bankAfter);
    EXPECT_EQ(stored->coupons, c.couponsAfter);
  }
  Account after;
  EXPECT_EQ(store().adjustBalances(id + 1, 1, 0, 0, after), Outcome::NotFound);
}

TEST_P(StoreTest, PasswordHashIsSaltedSlowAndChecksOnlyTheRightDigest) {
  const std::string digest = "e10adc3949ba59abbe56e057f20f883e";
  const std::string hash = store::HashPasswordDigest(digest);
  ASSERT_FALSE(hash.empty());
  EXPECT_EQ(hash.find(digest), std::string::npos);
  EXPECT_EQ(hash.rfind("$argon2id$", 0), 0u) << hash;
  EXPECT_NE(store::HashPasswordDigest(digest), hash);  // salted

  EXPECT_TRUE(store::VerifyPasswordDigest(hash, digest));
  for (const std::string& wrong : {std::string("E10ADC3949BA59ABBE56E057F20F883E"),
                                   digest.substr(0, 31), digest + "0", std::string(), hash}) {
    SCOPED_TRACE(wrong);
    EXPECT_FALSE(store::VerifyPasswordDigest(hash, wrong));
  }
  EXPECT_FALSE(store::VerifyPasswordDigest("", digest));
  EXPECT_FALSE(store::VerifyPasswordDigest(digest, digest));
  EXPECT_FALSE(store::VerifyPasswordDigest(std::string(200, '$'), digest));

  Account a = NewAccount("hashed");
  ASSERT_EQ(store().createAccount(a, hash), Outcome::Ok);
  auto kept = store().passwordHash(a.userId);
  ASSERT_TRUE(kept);
  EXPECT_TRUE(store::VerifyPasswordDigest(*kept, digest));
  EXPECT_FALSE(store::VerifyPasswordDigest(*kept, "0" + digest.substr(1)));
}

TEST_P(StoreTest, RoomsAreUpsertedListedByHeartbeatAndRemoved) {
  const int64_t now = 1'800'000'000;
  Room a;
  a.serverId = 7;
  a.kindId = 1;
  a.sortId = 2;
  a.genre = 1;
  a.name = std::string("\xb3\xf5\xbc\xb6\xb7\xbf", 6);
  a.address = "192.168.1.20";
  a.port = 9100;
  a.minEnterScore = 100;
  a.maxEnterScore = 1'000'000'000'000;
  a.onlineCount = 12;
  a.heartbeatAt = now - 5;
  Room b = a;
  b.serverId = 3;
  b.sortId = 1;
  b.name = "room b";
  b.port = 9101;
  b.heartbeatAt = now - 31;
  ASSERT_EQ(store().upsertRoom(a), Outcome::Ok) << store().lastError();
  ASSERT_EQ(store().upsertRoom(b), Outcome::Ok);

  auto rooms = store().listRooms(now, 30);
  ASSERT_EQ(rooms.size(), 1u);  // b's last beat is too old
  EXPECT_EQ(rooms[0].serverId, 7);
  EXPECT_EQ(rooms[0].name, a.name);
  EXPECT_EQ(rooms[0].address, a.address);
  EXPECT_EQ(rooms[0].port, 9100);
  EXPECT_EQ(rooms[0].kindId, 1);
  EXPECT_EQ(rooms[0].sortId, 2);
  EXPECT_EQ(rooms[0].genre, 1);
  EXPECT_EQ(rooms[0].minEnterScore, 100);
  EXPECT_EQ(rooms[0].maxEnterScore, 1'000'000'000'000);
  EXPECT_EQ(rooms[0].onlineCount, 12u);
  EXPECT_EQ(rooms[0].heartbeatAt, now - 5);

  // b beats again; both are listed, by sort order.
  ASSERT_EQ(store().heartbeat(3, 40, now), Outcome::Ok);
  rooms = store().listRooms(now, 30);
  ASSERT_EQ(rooms.size(), 2u);
  EXPECT_EQ(rooms[0].serverId, 3);
  EXPECT_EQ(rooms[0].onlineCount, 40u);
  EXPECT_EQ(rooms[1].serverId, 7);
  EXPECT_EQ(store().heartbeat(99, 1, now), Outcome::NotFound);

  // A room server that registers again replaces its row.
  a.name = "renamed";
  a.port = 9200;
  a.heartbeatAt = now;
  ASSERT_EQ(store().upsertRoom(a), Outcome::Ok);
  rooms = store().listRooms(now, 30);
  ASSERT_EQ(rooms.size(), 2u);
  EXPECT_EQ(rooms[1].name, "renamed");
  EXPECT_EQ(rooms[1].port, 9200);

  EXPECT_EQ(store().removeRoom(3), Outcome::Ok);
  EXPECT_EQ(store().removeRoom(3), Outcome::NotFound);
  rooms = store().listRooms(now, 30);
  ASSERT_EQ(rooms.size(), 1u);
  EXPECT_EQ(rooms[0].serverId, 7);
}

GameRecord NewGame(std::vector<GameSeat> seats) {
  GameRecord g;
  g.serverId = 7;
  g.tableId = 12;
  g.startedAt = 1000;
  g.endedAt = 1300;
  g.landlordChair = 1;
  g.bid = 3;
  g.multiplier = 6;
  g.seats = std::move(seats);
  for (int i = 0; i < 54; ++i) g.deal.push_back(static_cast<uint8_t>(i));
  g.plays = {0, 1, 0x33, 0x00, 0xff};
  return g;
}

TEST_P(StoreTest, GamesAreRecordedWithTheirSeatsInOneTransaction) {
  const uint32_t winner = Create(store(), "winner", 1000);
  const uint32_t loser = Create(store(), "loser", 1000);
  const uint32_t quitter = Create(store(), "quitter", 50);

  // A landlord with a robot partner... the robot seat changes no account.
  ASSERT_EQ(store().recordGame(NewGame({{loser, -120, false}, {winner, 240, false}, {0, -120}})),
            Outcome::Ok)
      << store().lastError();
  ASSERT_EQ(store().recordGame(NewGame({{winner, 0, false}, {loser, 0, false}, {0, 0}})),
            Outcome::Ok);
  ASSERT_EQ(store().recordGame(NewGame({{quitter, -50, true}, {winner, 25, false}, {0, 25}})),
            Outcome::Ok);
  EXPECT_EQ(store().countGames(), 3u);

  struct Want {
    uint32_t id;
    int64_t gold, wins, losses, draws, flees;
  };
  auto expectAccounts = [&](const std::vector<Want>& wants) {
    for (const Want& w : wants) {
      SCOPED_TRACE(w.id);
      auto a = store().findAccountById(w.id);
      ASSERT_TRUE(a);
      EXPECT_EQ(a->gold, w.gold);
      EXPECT_EQ(a->wins, w.wins);
      EXPECT_EQ(a->losses, w.losses);
      EXPECT_EQ(a->draws, w.draws);
      EXPECT_EQ(a->flees, w.flees);
    }
  };
  const std::vector<Want> settled = {
      {winner, 1265, 2, 0, 1, 0}, {loser, 880, 0, 1, 1, 0}, {quitter, 0, 0, 1, 0, 1}};
  expectAccounts(settled);

  // A seat that cannot be settled refuses the whole game: no record, no seat's account
  // changed, whichever chair it sits in.
  struct Bad {
    const char* why;
    std::vector<GameSeat> seats;
    Outcome outcome;
  };
  const Bad bad[] = {
      {"unknown user last", {{winner, 10}, {loser, 10}, {quitter + 100, -20}}, Outcome::NotFound},
      {"unknown user first", {{quitter + 100, -20}, {winner, 10}, {loser, 10}}, Outcome::NotFound},
      {"loss beyond the purse", {{winner, 30}, {quitter, -1}, {loser, -29}}, Outcome::Insufficient},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.why);
    EXPECT_EQ(store().recordGame(NewGame(b.seats)), b.outcome);
    EXPECT_EQ(store().countGames(), 3u);
    expectAccounts(settled);
  }
  EXPECT_EQ(store().checkIntegrity(), "ok");
}

TEST_P(StoreTest, ActivityStateIsKeptPerAccountAndActivity) {
  const uint32_t a = Create(store(), "a");
  const uint32_t b = Create(store(), "b");
  EXPECT_FALSE(store().activityState(a, "wheel"));

  const std::vector<uint8_t> wheel = {0, 1, 2, 0, 255};
  ASSERT_EQ(store().putActivityState(a, "wheel", wheel), Outcome::Ok) << store().lastError();
  ASSERT_EQ(store().putActivityState(a, "hand", {}), Outcome::Ok);
  ASSERT_EQ(store().putActivityState(b, "wheel", {9}), Outcome::Ok);
  EXPECT_EQ(store().activityState(a, "wheel"), wheel);
  EXPECT_EQ(store().activityState(a, "hand"), std::vector<uint8_t>{});
  EXPECT_EQ(store().activityState(b, "wheel"), std::vector<uint8_t>{9});
  EXPECT_FALSE(store().activityState(b, "hand"));

  ASSERT_EQ(store().putActivityState(a, "wheel", {4, 4}), Outcome::Ok);
  EXPECT_EQ(store().activityState(a, "wheel"), (std::vector<uint8_t>{4, 4}));
  EXPECT_EQ(store().putActivityState(b + 100, "wheel", {1}), Outcome::NotFound);
  EXPECT_FALSE(store().activityState(b + 100, "wheel"));
}

// An activity's change decides from the account and the state it reads, and writes the state
// and the balances together or not at all.
TEST_P(StoreTest, ActivityChangesWriteStateAndBalancesTogether) {
  const uint32_t id = Create(store(), "lucky", 10, 20, 30);
  auto spend = [](int64_t coupons) {
    return [coupons](const Account&, const std::optional<std::vector<uint8_t>>& state) {
      store::ActivityChange change;
      change.state = std::vector<uint8_t>{static_cast<uint8_t>(state ? state->at(0) + 1 : 1)};
      change.goldDelta = 1;
      change.couponDelta = coupons;
      return change;
    };
  };
  Account after;
  ASSERT_EQ(store().changeActivity(id, "wheel", spend(-30), after), Outcome::Ok)
      << store().lastError();
  EXPECT_EQ(after.gold, 11);
  EXPECT_EQ(after.coupons, 0);
  EXPECT_EQ(store().activityState(id, "wheel"), std::vector<uint8_t>{1});
  // A balance below zero refuses the state with it.
  EXPECT_EQ(store().changeActivity(id, "wheel", spend(-1), after), Outcome::Insufficient);
  EXPECT_EQ(store().activityState(id, "wheel"), std::vector<uint8_t>{1});
  EXPECT_EQ(store().findAccountById(id)->gold, 11);
  // A refusal of the change's own is returned and writes nothing.
  auto refuse = [](const Account& account, const std::optional<std::vector<uint8_t>>&) {
    store::ActivityChange change;
    change.outcome = account.coupons == 0 ? Outcome::Conflict : Outcome::Ok;
    change.state = std::vector<uint8_t>{99};
    return change;
  };
  EXPECT_EQ(store().changeActivity(id, "wheel", refuse, after), Outcome::Conflict);
  EXPECT_EQ(store().activityState(id, "wheel"), std::vector<uint8_t>{1});
  // No state given: only the balances move.
  auto read = [](const Account&, const std::optional<std::vector<uint8_t>>&) {
    store::ActivityChange change;
    change.bankDelta = 5;
    return change;
  };
  ASSERT_EQ(store().changeActivity(id, "wheel", read, after), Outcome::Ok);
  EXPECT_EQ(after.bankGold, 25);
  EXPECT_EQ(store().activityState(id, "wheel"), std::vector<uint8_t>{1});
  EXPECT_EQ(store().changeActivity(id + 100, "wheel", read, after), Outcome::NotFound);
  EXPECT_EQ(store().checkIntegrity(), "ok");
}

// Two connections (two logon servers) drawing the one free turn of each account at the same
// moment: the change that reads the turn waits a little before it writes, so that the other
// reads in between if it can; each turn gives exactly one prize.
TEST_P(StoreTest, RacingDrawsOfOneFreeTurnGiveOnePrize) {
  auto other = open();
  ASSERT_TRUE(other);
  constexpr int kAccounts = 20;
  std::vector<uint32_t> ids;
  for (int i = 0; i < kAccounts; ++i) {
    ids.push_back(Create(store(), "turn-" + std::to_string(i)));
    ASSERT_EQ(store().putActivityState(ids.back(), "wheel", {1}), Outcome::Ok);
  }
  auto draw = [](const Account&, const std::optional<std::vector<uint8_t>>& state) {
    store::ActivityChange change;
    if (!state || state->at(0) == 0) {
      change.outcome = Outcome::Conflict;  // no turn left
      return change;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    change.state = std::vector<uint8_t>{0};
    change.couponDelta = 50;
    return change;
  };
  std::vector<Outcome> firsts(kAccounts), seconds(kAccounts);
  auto drawAll = [&](store::IStore* s, std::vector<Outcome>* outcomes) {
    for (int i = 0; i < kAccounts; ++i) {
      Account after;
      (*outcomes)[i] = s->changeActivity(ids[i], "wheel", draw, after);
    }
  };
  std::thread first(drawAll, &store(), &firsts);
  std::thread second(drawAll, other.get(), &seconds);
  first.join();
  second.join();
  for (int i = 0; i < kAccounts; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE((firsts[i] == Outcome::Ok && seconds[i] == Outcome::Conflict) ||
                (firsts[i] == Outcome::Conflict && seconds[i] == Outcome::Ok))
        << static_cast<int>(firsts[i]) << " " << static_cast<int>(seconds[i]) << " "
        << store().lastError() << " / " << other->lastError();
    EXPECT_EQ(store().findAccountById(ids[i])->coupons, 50);
    EXPECT_EQ(store().activityState(ids[i], "wheel"), std::vector<uint8_t>{0});
  }
}

// Two store objects on one store, as two server processes hold them: each sees the other's
// changes, and balance changes racing on one account all count.
TEST_P(StoreTest, TwoConnectionsShareChangesAndLoseNoAdjustment) {
  auto other = open();
  ASSERT_TRUE(other);
  const uint32_t id = Create(store(), "shared", 0, 100000);
  auto seen = other->findAccountById(id);
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->bankGold, 100000);
  Account after;
  ASSERT_EQ(other->adjustBalances(id, 5, -5, 0, after), Outcome::Ok);
  EXPECT_EQ(store().findAccountById(id)->gold, 5);

  constexpr int kEach = 150;
  std::atomic<int> failures{0};
  auto collect = [&](store::IStore* s) {
    for (int i = 0; i < kEach; ++i) {
      Account a;
      if (s->adjustBalances(id, 1, -1, 0, a) != Outcome::Ok) ++failures;
    }
  };
  std::thread first(collect, &store());
  std::thread second(collect, other.get());
  first.join();
  second.join();
  EXPECT_EQ(failures.load(), 0) << store().lastError() << " / " << other->lastError();
  auto final = store().findAccountById(id);
  EXPECT_EQ(final->gold, 5 + 2 * kEach);
  EXPECT_EQ(final->bankGold, 100000 - 5 - 2 * kEach);
}

// The guard holds under the race too: two connections collecting from a bank of 100 get
// exactly 100 collects between them and the bank never goes below zero.
TEST_P(StoreTest, RacingCollectsNeverOverdrawTheBank) {
  auto other = open();
  ASSERT_TRUE(other);
  const uint32_t id = Create(store(), "contested", 0, 100);
  std::atomic<int> ok{0}, refused{0}, failed{0};
  auto collect = [&](store::IStore* s) {
    for (int i = 0; i < 100; ++i) {
      Account a;
      switch (s->adjustBalances(id, 1, -1, 0, a)) {
        case Outcome::Ok:
          ++ok;
          break;
        case Outcome::Insufficient:
          ++refused;
          break;
        default:
          ++failed;
      }
    }
  };
  std::thread first(collect, &store());
  std::thread second(collect, other.get());
  first.join();
  second.join();
  EXPECT_EQ(failed.load(), 0);
  EXPECT_EQ(ok.load(), 100);
  EXPECT_EQ(refused.load(), 100);
  auto final = store().findAccountById(id);
  EXPECT_EQ(final->gold, 100);
  EXPECT_EQ(final->bankGold, 0);
}

// Two logon servers registering the same devices at once: each name gets one account, the
// other attempt a Conflict (never a failure).
TEST_P(StoreTest, RacingRegistrationsOfOneNameMakeOneAccount) {
  auto other = open();
  ASSERT_TRUE(other);
  constexpr int kNames = 30;
  std::vector<Outcome> firsts(kNames), seconds(kNames);
  auto registerAll = [](store::IStore* s, std::vector<Outcome>* outcomes) {
    for (int i = 0; i < kNames; ++i) {
      Account a = NewAccount("device-" + std::to_string(i));
      (*outcomes)[i] = s->createAccount(a, "h");
    }
  };
  std::thread first(registerAll, &store(), &firsts);
  std::thread second(registerAll, other.get(), &seconds);
  first.join();
  second.join();
  for (int i = 0; i < kNames; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE((firsts[i] == Outcome::Ok && seconds[i] == Outcome::Conflict) ||
                (firsts[i] == Outcome::Conflict && seconds[i] == Outcome::Ok))
        << static_cast<int>(firsts[i]) << " " << static_cast<int>(seconds[i]);
    EXPECT_TRUE(store().findAccount("device-" + std::to_string(i)));
  }
}

// Several servers started at once against one new store all open it (the schema is
// created once, not raced).
TEST_P(StoreTest, ServersOpeningANewStoreTogetherAllSucceed) {
  const std::string fresh = freshUrl();
  ASSERT_FALSE(fresh.empty());
  constexpr int kServers = 6;
  std::vector<std::string> errors(kServers);
  std::vector<std::unique_ptr<store::IStore>> stores(kServers);
  std::vector<std::thread> threads;
  for (int i = 0; i < kServers; ++i)
    threads.emplace_back([&, i] { stores[i] = store::OpenStore(fresh, errors[i]); });
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < kServers; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(stores[i]) << errors[i];
  }
  Account a = NewAccount("after the start");
  EXPECT_EQ(stores[0]->createAccount(a, "h"), Outcome::Ok);
  EXPECT_TRUE(stores[kServers - 1]->findAccount("after the start"));
  EXPECT_EQ(stores[kServers - 1]->checkIntegrity(), "ok");
}

TEST_P(StoreTest, IntegrityIsOkOnAFreshAndAUsedStore) {
  EXPECT_EQ(store().checkIntegrity(), "ok");
  Create(store(), "x", 10);
  EXPECT_EQ(store().recordGame(NewGame({{0, 1}, {0, 1}, {0, -2}})), Outcome::Ok);
  reopen();
  EXPECT_EQ(store().checkIntegrity(), "ok");
  EXPECT_EQ(store().countGames(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Stores, StoreTest, testing::ValuesIn(ddztest::StoreKinds()),
                         [](const auto& info) { return info.param; });

// ---- PostgreSQL only: the connection.

class PostgresStoreTest : public ddztest::StoreFixture {};

// Ends every other session on the test's database, as a server restart or an administrator
// would.
void EndOtherSessions(const std::string& url) {
  PGconn* conn = PQconnectdb(url.c_str());
  ASSERT_EQ(PQstatus(conn), CONNECTION_OK) << PQerrorMessage(conn);
  PGresult* result = PQexec(conn,
                            "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE "
                            "datname = current_database() AND pid <> pg_backend_pid()");
  EXPECT_EQ(PQresultStatus(result), PGRES_TUPLES_OK) << PQerrorMessage(conn);
  EXPECT_GE(PQntuples(result), 1);
  PQclear(result);
  PQfinish(conn);
}

TEST_P(PostgresStoreTest, AStoreWhoseSessionEndedConnectsAgain) {
  const uint32_t id = Create(store(), "survivor", 0, 10);
  EndOtherSessions(url());
  auto found = store().findAccount("survivor");  // a read
  ASSERT_TRUE(found) << store().lastError();
  EXPECT_EQ(found->userId, id);
  EndOtherSessions(url());
  Account after;
  ASSERT_EQ(store().adjustBalances(id, 1, -1, 0, after), Outcome::Ok)  // a change
      << store().lastError();
  EXPECT_EQ(store().findAccountById(id)->gold, 1);
}

INSTANTIATE_TEST_SUITE_P(Stores, PostgresStoreTest, testing::Values("postgresql"),
                         [](const auto& info) { return info.param; });

// ---- SQLite only: the file itself.

class SqliteStoreTest : public testing::Test {
 protected:
  ddztest::TempFolder m_folder;
};

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(SqliteStoreTest, OpeningCreatesTheFolderAndTheFileInWalMode) {
  const auto path = m_folder.path() / "a" / "b" / "ddz.db";
  std::string error;
  auto s = store::OpenStore("sqlite:" + path.string(), error);
  ASSERT_TRUE(s) << error;
  Create(*s, "first");
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_TRUE(std::filesystem::exists(path.string() + "-wal"));
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  sqlite3_stmt* statement = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &statement, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)), "wal");
  sqlite3_finalize(statement);
  sqlite3_close(db);
}

TEST_F(SqliteStoreTest, TheFileNeverHoldsTheDigest) {
  const auto path = m_folder.path() / "ddz.db";
  const std::string digest = "0123456789abcdef0123456789abcdef";
  {
    std::string error;
    auto s = store::OpenStore("sqlite:" + path.string(), error);
    ASSERT_TRUE(s) << error;
    Account a = NewAccount("device");
    ASSERT_EQ(s->createAccount(a, store::HashPasswordDigest(digest)), Outcome::Ok);
    const std::string onDisk = ReadFile(path) + ReadFile(path.string() + "-wal");
    ASSERT_NE(onDisk.find("device"), std::string::npos);  // the search does find what is there
    EXPECT_EQ(onDisk.find(digest), std::string::npos);
  }
}

TEST_F(SqliteStoreTest, ANewerSchemaIsRefusedAndADamagedFileIsReported) {
  const auto path = m_folder.path() / "ddz.db";
  const std::string url = "sqlite:" + path.string();
  std::string error;
  {
    auto s = store::OpenStore(url, error);
    ASSERT_TRUE(s) << error;
    for (int i = 0; i < 300; ++i) Create(*s, "account-" + std::to_string(i), i);
  }
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "UPDATE schema_version SET version = 99", nullptr, nullptr, nullptr),
            SQLITE_OK);
  EXPECT_FALSE(store::OpenStore(url, error));
  EXPECT_NE(error.find("99"), std::string::npos) << error;
  ASSERT_EQ(sqlite3_exec(db, "UPDATE schema_version SET version = 1; PRAGMA wal_checkpoint(FULL)",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);

  // Scribble over the middle of the accounts' pages: the check names the damage.
  {
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(static_cast<std::streamoff>(std::filesystem::file_size(path) / 2));
    const std::string junk(3000, '\x5a');
    file.write(junk.data(), static_cast<std::streamsize>(junk.size()));
  }
  auto damaged = store::OpenStore(url, error);
  ASSERT_TRUE(damaged) << error;
  EXPECT_NE(damaged->checkIntegrity(), "ok");
}

TEST(StoreUrlTest, DefaultFollowsXdgDataHome) {
  const char* savedXdg = std::getenv("XDG_DATA_HOME");
  const char* savedHome = std::getenv("HOME");
  const std::string xdg = savedXdg ? savedXdg : "", home = savedHome ? savedHome : "";

  setenv("HOME", "/home/player", 1);
  setenv("XDG_DATA_HOME", "/data/x", 1);
  EXPECT_EQ(store::DefaultStoreUrl(), "sqlite:/data/x/ddz-server/ddz.db");
  setenv("XDG_DATA_HOME", "relative/x", 1);  // not absolute: ignored
  EXPECT_EQ(store::DefaultStoreUrl(), "sqlite:/home/player/.local/share/ddz-server/ddz.db");
  unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(store::DefaultStoreUrl(), "sqlite:/home/player/.local/share/ddz-server/ddz.db");

  savedXdg ? setenv("XDG_DATA_HOME", xdg.c_str(), 1) : unsetenv("XDG_DATA_HOME");
  savedHome ? setenv("HOME", home.c_str(), 1) : unsetenv("HOME");
}

TEST(StoreUrlTest, UnknownOrEmptyUrlsAreRefusedWithAMessage) {
  for (const std::string url : {"", "mysql://x", "sqlite:", "/tmp/ddz.db"}) {
    SCOPED_TRACE(url);
    std::string error;
    EXPECT_FALSE(store::OpenStore(url, error));
    EXPECT_FALSE(error.empty());
  }
}

TEST(StoreUrlTest, AFailedConnectionDoesNotRepeatThePassword) {
  std::string error;
  // Port 1 on loopback: nothing listens, the connection is refused at once.
  EXPECT_FALSE(store::OpenStore("postgresql://ddz:s3cret-pw@127.0.0.1:1/ddz", error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(error.find("s3cret-pw"), std::string::npos) << error;
}

}  // namespace
