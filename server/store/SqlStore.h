// The store's logic, written once over a database connection (ISqlDriver): the same
// statements and transactions run on SQLite and on PostgreSQL.
#pragma once

#include <memory>

#include "server/store/SqlDriver.h"
#include "server/store/Store.h"

namespace store {

// Game ids (the number players see) follow the user id at this distance, so that every
// account's number has six digits from the first one on.
constexpr uint32_t kGameIdBase = 100000;

class SqlStore final : public IStore {
 public:
  // Creates the schema when it is missing (or migrates an older one). Null with a message
  // on failure.
  static std::unique_ptr<SqlStore> Open(std::unique_ptr<ISqlDriver> driver, std::string& error);

  Outcome createAccount(Account& account, const std::string& passwordHash) override;
  std::optional<Account> findAccount(const std::string& accounts) override;
  std::optional<Account> findAccountById(uint32_t userId) override;
  std::optional<std::string> passwordHash(uint32_t userId) override;
  Outcome setFace(uint32_t userId, uint16_t faceId) override;
  Outcome adjustBalances(uint32_t userId, int64_t goldDelta, int64_t bankDelta, int64_t couponDelta,
                         Account& after) override;

  Outcome upsertRoom(const Room& room) override;
  Outcome heartbeat(uint16_t serverId, uint32_t onlineCount, int64_t now) override;
  std::vector<Room> listRooms(int64_t now, int64_t maxAgeSeconds) override;
  Outcome removeRoom(uint16_t serverId) override;

  Outcome recordGame(const GameRecord& game) override;
  size_t countGames() override;

  std::optional<std::vector<uint8_t>> activityState(uint32_t userId,
                                                    const std::string& activity) override;
  Outcome putActivityState(uint32_t userId, const std::string& activity,
                           const std::vector<uint8_t>& state) override;
  Outcome changeActivity(uint32_t userId, const std::string& activity,
                         const ActivityChangeFn& change, Account& after) override;

  std::string checkIntegrity() override;
  std::string lastError() const override { return m_driver->lastError(); }

 private:
  explicit SqlStore(std::unique_ptr<ISqlDriver> driver) : m_driver(std::move(driver)) {}
  bool createSchema(std::string& error);
  bool migrateToRights();
  // Runs `work` as one transaction: committed when it returns Ok, rolled back otherwise.
  template <typename Work>
  Outcome transaction(Work&& work);
  // NotFound when the account does not exist, else `otherwise` (a guard refused the change).
  Outcome missingOr(uint32_t userId, Outcome otherwise);

  std::unique_ptr<ISqlDriver> m_driver;
};

}  // namespace store
