/*
 * Picks the database from the URL's prefix, opens its driver and hands that to SqlStore, which
 * prepares the schema; a failure at either step returns null with the message in error. The
 * default location and the hashing of password digests stand apart from this and need no open
 * store.
 */
#include "server/store/Store.h"

#include <sodium.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "server/store/PostgresDriver.h"
#include "server/store/SqlStore.h"
#include "server/store/SqliteDriver.h"

namespace store {

namespace {

// Searching backwards from position 0 can match only at the start, so the rest of the text is not
// scanned.
bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

std::unique_ptr<IStore> OpenSqlite(const std::string& path, std::string& error) {
  if (path.empty()) {
    error = "the SQLite store needs a file: sqlite:PATH";
    return nullptr;
  }
  std::filesystem::path folder = std::filesystem::path(path).parent_path();
  std::error_code ec;
  // A bare file name such as "ddz.db" has no parent folder, and there is nothing to create.
  if (!folder.empty()) std::filesystem::create_directories(folder, ec);
  if (ec) {
    error = "cannot create the store's folder " + folder.string() + ": " + ec.message();
    return nullptr;
  }
  std::unique_ptr<SqliteDriver> driver = SqliteDriver::Open(path, error);
  if (!driver) return nullptr;
  return SqlStore::Open(std::move(driver), error);
}

// libsodium is set up once per process, whichever thread hashes first.
bool SodiumReady() {
  // sodium_init returns 1 when the library was already set up, so only a negative result is a
  // failure.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

}  // namespace

std::unique_ptr<IStore> OpenStore(const std::string& url, std::string& error) {
  // The prefix has 7 characters: "sqlite:data/a.db" leaves the path "data/a.db".
  if (StartsWith(url, "sqlite:")) return OpenSqlite(url.substr(7), error);
  if (StartsWith(url, "postgresql://") || StartsWith(url, "postgres://")) {
    std::unique_ptr<PostgresDriver> driver = PostgresDriver::Open(url, error);
    if (!driver) return nullptr;
    return SqlStore::Open(std::move(driver), error);
  }
  error = "unknown store \"" + url + "\": use sqlite:PATH or postgresql://...";
  return nullptr;
}

std::string DefaultStoreUrl() {
  // The XDG rule: a relative or empty XDG_DATA_HOME is ignored.
  std::filesystem::path base;
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  if (dataHome && dataHome[0] == '/') {
    base = dataHome;
  } else {
    const char* home = std::getenv("HOME");
    // With neither variable usable, the path starts at the working directory: ./.local/share.
    base = std::filesystem::path(home && home[0] ? home : ".") / ".local" / "share";
  }
  return "sqlite:" + (base / "ddz-server" / "ddz.db").string();
}

std::string HashPasswordDigest(const std::string& digest) {
  if (!SodiumReady()) return {};
  char hash[crypto_pwhash_STRBYTES];
  // The text written carries its own salt and limits, so verifying needs nothing else; the call
  // fails when it cannot get the memory.
  if (crypto_pwhash_str(hash, digest.data(), digest.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
    return {};
  return hash;
}

bool VerifyPasswordDigest(const std::string& hash, const std::string& digest) {
  // The check reads a zero-terminated text of at most crypto_pwhash_STRBYTES bytes.
  if (!SodiumReady() || hash.empty() || hash.size() >= crypto_pwhash_STRBYTES) return false;
  return crypto_pwhash_str_verify(hash.c_str(), digest.data(), digest.size()) == 0;
}

}  // namespace store
