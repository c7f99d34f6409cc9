// The accounts' room rights in the store, on SQLite and on PostgreSQL: kept with the account,
// and a store of the version before them gains them (as no right taken) when it is opened.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include "tests/server/store/StoreFixture.h"

namespace {

using ddztest::StoreFixture;

class RoomRightsStoreTest : public StoreFixture {
 protected:
  // Runs SQL on the store behind the store's back.
  bool Exec(const std::string& sql) {
    if (GetParam() == "postgresql") {
      PGconn* pg = PQconnectdb(url().c_str());
      PGresult* result = PQexec(pg, sql.c_str());
      const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
      if (!ok) ADD_FAILURE() << PQerrorMessage(pg);
      PQclear(result);
      PQfinish(pg);
      return ok;
    }
    sqlite3* db = nullptr;
    const std::string path = url().substr(std::string("sqlite:").size());
    bool ok = sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
              sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!ok) ADD_FAILURE() << sqlite3_errmsg(db);
    sqlite3_close(db);
    return ok;
  }
};

TEST_P(RoomRightsStoreTest, RightsAreKeptAndAnOlderStoreGainsThem) {
  store::Account muted;
  muted.accounts = "muted";
  muted.nickname = "muted";
  muted.userRight = 0x80000002u;
  ASSERT_EQ(store().createAccount(muted, "hash"), store::Outcome::Ok);
  ASSERT_EQ(store().findAccountById(muted.userId)->userRight, 0x80000002u);

  // The store as the version before rights wrote it.
  reopen();
  ASSERT_TRUE(
      Exec("ALTER TABLE accounts DROP COLUMN user_right; "
           "UPDATE schema_version SET version = 1"));
  for (int i = 0; i < 2; ++i) {  // migrated once, then opened as it is
    SCOPED_TRACE(i);
    reopen();
    const std::optional<store::Account> again = store().findAccountById(muted.userId);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->userRight, 0u);
    EXPECT_EQ(again->accounts, "muted");
  }
  store::Account barred;
  barred.accounts = "barred";
  barred.userRight = 1;
  ASSERT_EQ(store().createAccount(barred, "hash"), store::Outcome::Ok);
  EXPECT_EQ(store().findAccount("barred")->userRight, 1u);
}

INSTANTIATE_TEST_SUITE_P(Stores, RoomRightsStoreTest, testing::ValuesIn(ddztest::StoreKinds()));

}  // namespace
