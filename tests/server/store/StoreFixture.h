// A fresh store for each test, of the kind the test is instantiated with ("sqlite": a file in
// a temporary folder; "postgresql": a new database on the test program's PostgreSQL server).
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "server/store/Store.h"
#include "tests/support/PostgresServer.h"

namespace ddztest {

// A folder of its own under the system's temporary folder, removed with everything in it.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ddz-store-XXXXXX").string();
    if (mkdtemp(pattern.data())) m_path = pattern;
  }
  ~TempFolder() {
    std::error_code ec;
    if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return m_path; }

 private:
  std::filesystem::path m_path;
};

inline std::vector<std::string> StoreKinds() { return {"sqlite", "postgresql"}; }

class StoreFixture : public testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (GetParam() == "postgresql" && PostgresServer::FindBinaries().empty())
      GTEST_SKIP() << "no PostgreSQL server installed (/usr/lib/postgresql/*/bin): "
                      "the PostgreSQL store is not tested";
    m_url = freshUrl();
    ASSERT_FALSE(m_url.empty());
    m_store = open();
    ASSERT_TRUE(m_store);
  }

  // The URL of another new, empty store of this test's kind (nothing opened yet).
  std::string freshUrl() {
    if (GetParam() == "postgresql") {
      std::string error;
      PostgresServer* server = PostgresServer::Shared(error);
      EXPECT_TRUE(server) << error;
      if (!server) return {};
      std::string url = server->createDatabase(error);
      EXPECT_FALSE(url.empty()) << error;
      return url;
    }
    EXPECT_FALSE(m_folder.path().empty());
    return "sqlite:" + (m_folder.path() / ("ddz-" + std::to_string(++m_files) + ".db")).string();
  }

  // Another store object on the same store (another connection).
  std::unique_ptr<store::IStore> open() {
    std::string error;
    auto s = store::OpenStore(m_url, error);
    EXPECT_TRUE(s) << error;
    return s;
  }
  void reopen() {
    m_store.reset();
    m_store = open();
    ASSERT_TRUE(m_store);
  }
  store::IStore& store() { return *m_store; }
  const std::string& url() const { return m_url; }

 private:
  TempFolder m_folder;
  int m_files = 0;
  std::string m_url;
  std::unique_ptr<store::IStore> m_store;
};

}  // namespace ddztest
