/*
 * Turns a text file of settings into the process-wide tagDeploymentConfig. InitDeploymentConfig
 * picks the file, LoadDeploymentConfig splits its lines into keys and values, and Apply checks
 * each pair and writes it into a working copy. That copy becomes the caller's config only after
 * the last line has been read, and InitDeploymentConfig then publishes it through
 * SetDeploymentConfig. The shared settings have no lock, so they must be in place before other
 * threads read them.
 */
#include "shell/DeploymentConfig.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "shell/AppLog.h"
#include "shell/GlobalUnits.h"

namespace {

// Built on first use, so that the global g_GlobalUnits, whose constructor reads the official ids,
// finds the defaults ready whatever the order in which the globals of different source files are
// initialised.
tagDeploymentConfig& Settings() {
  static tagDeploymentConfig s;
  return s;
}

std::string Trim(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return std::string();
  const size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

bool IsKeyName(const std::string& s) {
  if (s.empty() || s.size() > 32) return false;
  for (char c : s)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

bool HasSpace(const std::string& s) { return s.find_first_of(" \t") != std::string::npos; }

// True for an empty string too: device_id relies on that to accept an empty value, while ParseIds
// and the number check test for emptiness themselves.
bool IsDigits(const std::string& s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

bool IsWebAddress(const std::string& s) {
  const bool http = s.rfind("http://", 0) == 0 && s.size() > 7;
  const bool https = s.rfind("https://", 0) == 0 && s.size() > 8;
  return (http || https) && !HasSpace(s);
}

// "10000, 10001" -> ids; false on an empty item, a non-number, 0, an overflow or too many.
bool ParseIds(const std::string& value, std::vector<uint32_t>& ids) {
  ids.clear();
  // An empty value is a valid list without ids, not an error; it replaces the default accounts
  // with none.
  if (value.empty()) return true;
  size_t pos = 0;
  while (true) {
    const size_t comma = value.find(',', pos);
    const std::string item =
        Trim(value.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos));
    // At most ten digits keep strtoull far from its own overflow, so the range test below sees the
    // true value: 4294967295 passes, 4294967296 fails. A trailing comma ends here as an empty
    // item.
    if (item.empty() || item.size() > 10 || !IsDigits(item)) return false;
    const unsigned long long id = std::strtoull(item.c_str(), nullptr, 10);
    if (id == 0 || id > 0xFFFFFFFFull) return false;
    ids.push_back(static_cast<uint32_t>(id));
    if (ids.size() > kMaxConfigOfficialIds) return false;
    if (comma == std::string::npos) return true;
    pos = comma + 1;
  }
}

// Applies one setting; on failure returns the reason (never the value) and leaves `c` as is.
const char* Apply(const std::string& key, const std::string& value, tagDeploymentConfig& c) {
  auto host = [&](std::string& field) -> const char* {
    if (value.empty() || HasSpace(value) || value.size() > 253)
      return "expected a host name or an IPv4 address";
    field = value;
    return nullptr;
  };
  auto password = [&](std::string& field) -> const char* {
    if (value.empty() || value.size() > kMaxConfigPasswordLength) return "expected 1 to 32 bytes";
    field = value;
    return nullptr;
  };
  if (key == "logon_host_1") return host(c.szLogonHost1);
  if (key == "logon_host_2") return host(c.szLogonHost2);
  if (key == "probe_host") return host(c.szProbeHost);
  if (key == "site_host") return host(c.szSiteHost);
  if (key == "guest_password") return password(c.szGuestPassword);
  if (key == "bank_password") return password(c.szBankPassword);
  if (key == "web_server") {
    if (!IsWebAddress(value)) return "expected an http:// or https:// address";
    c.szWebServer = value;
    while (c.szWebServer.back() == '/') c.szWebServer.pop_back();
    return nullptr;
  }
  if (key == "update_page") {
    if (!value.empty() && !IsWebAddress(value))
      return "expected an http:// or https:// address or nothing";
    c.szUpdatePage = value;
    return nullptr;
  }
  if (key == "official_ids") {
    // Parsed into a local list because ParseIds may already have stored some ids when it meets a
    // bad one; `c` gets the list only when it is whole.
    std::vector<uint32_t> ids;
    if (!ParseIds(value, ids))
      return "expected up to 255 user ids (1 to 4294967295) separated by commas";
    c.dwOfficialIds = std::move(ids);
    return nullptr;
  }
  if (key == "device_id") {
    if (!IsDigits(value) || value.size() > kMaxConfigDeviceIdLength)
      return "expected up to 29 decimal digits";
    c.szDeviceId = value;
    return nullptr;
  }
  // Shared by the numeric settings. Both bounds are inclusive, and a sign, unit or inner blank
  // fails the digit test, so "15s" is refused.
  auto number = [&](uint32_t& field, uint32_t lo, uint32_t hi, const char* reason) -> const char* {
    if (value.empty() || value.size() > 10 || !IsDigits(value)) return reason;
    const unsigned long long n = std::strtoull(value.c_str(), nullptr, 10);
    if (n < lo || n > hi) return reason;
    field = static_cast<uint32_t>(n);
    return nullptr;
  };
  if (key == "send_queue_limit")
    return number(c.dwSendQueueLimit, kMinConfigSendQueueLimit, kMaxConfigSendQueueLimit,
                  "expected a number of bytes from 4096 to 67108864");
  if (key == "request_timeout")
    return number(c.dwRequestTimeout, 1, kMaxConfigRequestTimeout,
                  "expected a number of seconds from 1 to 600");
  if (key == "content_dir") {
    if (value.size() > 4096) return "expected a folder";
    c.szContentDir = value;
    return nullptr;
  }
  return "unknown setting";
}

}  // namespace

bool LoadDeploymentConfig(const char* path, tagDeploymentConfig& config) {
  // A folder opens as a stream that reads nothing, which would pass for an empty file.
  struct stat st;
  if (::stat(path, &st) == 0 && S_ISDIR(st.st_mode)) {
    AppLog("config %s: is a directory, not a file; using the defaults", path);
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    AppLog("config %s: cannot open (%s); using the defaults", path, std::strerror(errno));
    return false;
  }
  // Starts from the caller's values, so keys absent from the file keep them. A key given twice
  // ends with its last valid value.
  tagDeploymentConfig next = config;
  bool clean = true;
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    // getline drops the '\n' but leaves the '\r' of a CRLF file, which Trim would keep as part of
    // the value.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string t = Trim(line);
    if (t.empty() || t[0] == '#') continue;
    // Splits at the first '=' only, so a value may contain more of them: "bank_password = a=b"
    // gives the value "a=b".
    const size_t eq = t.find('=');
    if (eq == std::string::npos) {
      AppLog("config %s:%d: expected key = value; line ignored", path, lineNo);
      clean = false;
      continue;
    }
    const std::string key = Trim(t.substr(0, eq));
    const std::string value = Trim(t.substr(eq + 1));
    if (const char* reason = Apply(key, value, next)) {
      // A key is shown only when it reads as a key name, so that a value typed in its
      // place (a password without its "key =") never reaches the log.
      const char* shown = IsKeyName(key) ? key.c_str() : "(unreadable key)";
      AppLog("config %s:%d: %s: %s; setting unchanged", path, lineNo, shown, reason);
      clean = false;
    }
  }
  config = std::move(next);
  return clean;
}

std::string DefaultDeploymentConfigPath() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // Only an absolute XDG_CONFIG_HOME counts; a relative or empty one falls through to HOME.
  if (xdg != nullptr && xdg[0] == '/') return std::string(xdg) + "/ddz/ddz.conf";
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr ? home : "") + "/.config/ddz/ddz.conf";
}

bool InitDeploymentConfig(const char* path) {
  tagDeploymentConfig config;
  bool ok = true;
  if (path != nullptr) {
    ok = LoadDeploymentConfig(path, config);
  } else {
    const std::string def = DefaultDeploymentConfigPath();
    struct stat st;
    // A missing default file is normal and leaves ok true, whereas a path given by the caller is
    // loaded without this test, so its absence returns false.
    if (::stat(def.c_str(), &st) == 0) {
      ok = LoadDeploymentConfig(def.c_str(), config);
    } else {
      AppLog("config: no file at %s; using the defaults", def.c_str());
    }
  }
  // Published even when ok is false: the accepted lines, or else the defaults, still take effect.
  // ReloadPlazaType must come after, because it reads the ids from these settings.
  SetDeploymentConfig(config);
  g_GlobalUnits.ReloadPlazaType();
  return ok;
}

const tagDeploymentConfig& GetDeploymentConfig() { return Settings(); }

void SetDeploymentConfig(const tagDeploymentConfig& config) { Settings() = config; }
