// The store a server test runs against, by kind: "sqlite" (a file in the test's temporary
// folder) or "postgresql" (a new database on the test program's PostgreSQL server).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/server/store/StoreFixture.h"
#include "tests/support/PostgresServer.h"

namespace srvtest {

// Empty with `why` set when the kind cannot run here (no PostgreSQL server installed) or
// its server failed.
inline std::string TestStoreUrl(const std::string& kind, const ddztest::TempFolder& folder,
                                std::string& why) {
  if (kind == "postgresql") {
    if (ddztest::PostgresServer::FindBinaries().empty()) {
      why = "no PostgreSQL server installed: the PostgreSQL store is not tested";
      return {};
    }
    ddztest::PostgresServer* server = ddztest::PostgresServer::Shared(why);
    if (!server) return {};
    return server->createDatabase(why);
  }
  return "sqlite:" + (folder.path() / "ddz.db").string();
}

inline std::string StoreKindName(const testing::TestParamInfo<std::string>& info) {
  return info.param;
}

}  // namespace srvtest
