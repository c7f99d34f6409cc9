// A fresh store for each test, of the kind the test is instantiated with ("sqlite": a file in
// a temporary folder).
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "server/store/Store.h"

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

inline std::vector<std::string> StoreKinds() { return {"sqlite"}; }

class StoreFixture : public testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    ASSERT_FALSE(m_folder.path().empty());
    m_url = "sqlite:" + (m_folder.path() / "ddz.db").string();
    m_store = open();
    ASSERT_TRUE(m_store);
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
  std::string m_url;
  std::unique_ptr<store::IStore> m_store;
};

}  // namespace ddztest
