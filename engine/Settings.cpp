/*
 * Keeps typed settings in a map in memory and mirrors them to an escaped text file. load() reads
 * the whole file, parses it into a separate map and takes that over only when the header is right;
 * the getters then work on memory alone. Each setter goes through set(), which changes the map and
 * has flush() write all of it to a temporary file that replaces the real one. keepOff_ links the
 * two directions: load() sets it for a file it could neither read nor move, and flush() then
 * refuses to write.
 */
#include "engine/Settings.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>

#include "engine/Log.h"

namespace engine {
namespace {
constexpr const char* kHeader = "ddz-settings 1";

std::unique_ptr<UserDefault>& shared() {
  static std::unique_ptr<UserDefault> s;
  return s;
}

UserDefault::FileReader& fileReader() {
  static UserDefault::FileReader reader = nullptr;
  return reader;
}

int readWholeFile(const std::string& path, std::string& bytes) {
  bytes.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved at once, because close() may change errno.
      const int err = errno;  // EISDIR for a folder at the path
      ::close(fd);
      return err;
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return 0;
}

// Accepts a decimal number only when it fills the whole text: "12" passes, while "12x" leaves end
// at the x and fails. The empty text needs its own test, since end would then stand at the
// terminator and look like success. errno is cleared first because strtol sets it on overflow but
// doesn't reset it.
bool parseInt(const std::string& s, long& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  errno = 0;
  out = std::strtol(s.c_str(), &end, 10);
  return errno == 0 && *end == '\0';
}
}  // namespace

// Blanks and line breaks are among the escaped bytes, so a key or text stays one field on one
// line; '%' is escaped to keep the decoding unambiguous. "a b%" becomes "a%20b%25". The loop
// variable is unsigned, so c >> 4 stays within 0 to 15 for bytes above 0x7F too.
std::string UserDefault::escape(const std::string& raw) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : raw) {
    if (c <= 0x20 || c >= 0x7F || c == '%') {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Strict inverse of escape(): a bare byte that escape() would have encoded is refused, but
// lower-case hex digits are accepted. On false, raw may hold the part decoded so far.
bool UserDefault::unescape(const std::string& text, std::string& raw) {
  raw.clear();
  auto hex = [](char c) {
    return c >= '0' && c <= '9'   ? c - '0'
           : c >= 'A' && c <= 'F' ? c - 'A' + 10
           : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                  : -1;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c != '%') {
      if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7F)
        return false;
      raw += c;
      continue;
    }
    // Both digits must be there: "%4" has size 2 and fails at i = 0, while "%41" has size 3 and
    // gives 4 * 16 + 1 = 65, an 'A'.
    if (i + 2 >= text.size()) return false;
    int h = hex(text[i + 1]), l = hex(text[i + 2]);
    if (h < 0 || l < 0) return false;
    raw += static_cast<char>(h * 16 + l);
    i += 2;
  }
  return true;
}

UserDefault::UserDefault(const std::string& path) : path_(path) { load(); }

std::string UserDefault::defaultPath() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  std::string base;
  // A variable that is set but empty counts as unset, here and for HOME. With neither, the path is
  // relative to the working directory.
  if (xdg && *xdg) {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home && *home ? home : ".") + "/.config";
  }
  return base + "/ddz/settings.txt";
}

UserDefault& UserDefault::get() {
  if (!shared()) shared().reset(new UserDefault(defaultPath()));
  return *shared();
}

// Destroys the previous store, so a reference kept from an earlier get() must not be used
// afterwards.
void UserDefault::setDefaultPath(const std::string& path) { shared().reset(new UserDefault(path)); }

void UserDefault::setFileReaderForTests(FileReader reader) { fileReader() = reader; }

void UserDefault::load() {
  values_.clear();
  keepOff_ = false;
  keepOffLogged_ = false;
  // One fixed name: setting a file aside replaces the one kept there before.
  const std::string aside = path_ + ".corrupt";
  std::string bytes;
  FileReader reader = fileReader() ? fileReader() : readWholeFile;
  if (const int err = reader(path_, bytes); err != 0) {
    if (err == ENOENT) return;  // a missing file is a first start
    // Whatever it holds is not ours to overwrite: move it aside, or leave it alone for good.
    std::error_code ec;
    std::filesystem::rename(path_, aside, ec);
    if (!ec) {
      log("settings: cannot read %s (%s); using defaults, the file is kept as %s", path_.c_str(),
          std::strerror(err), aside.c_str());
    } else {
      keepOff_ = true;
      log("settings: cannot read %s (%s) nor set it aside (%s); using defaults, and it is not "
          "written",
          path_.c_str(), std::strerror(err), ec.message().c_str());
    }
    return;
  }
  std::istringstream in(bytes);
  std::string line;
  int lineNo = 0;
  // Entries collect here and reach values_ at the very end, so a refused file leaves the store
  // empty.
  std::map<std::string, Value> read;
  std::string problem;  // the whole file is refused
  int badLines = 0, firstBad = 0;
  std::string firstProblem;
  while (problem.empty() && std::getline(in, line)) {
    ++lineNo;
    if (lineNo == 1) {
      if (line != kHeader) problem = "bad header";
      continue;
    }
    if (line.empty()) continue;
    std::string entryProblem;
    std::istringstream ls(line);
    std::string type, key, value, extra;
    std::string rawKey, rawValue;
    long n = 0;
    const bool typeAndKey = static_cast<bool>(ls >> type >> key);
    // When this fails, value stays empty and the read of extra fails too, so the line still counts
    // as well formed. Type s takes that as the empty text; b and i refuse it below as a bad value.
    ls >> value;  // an empty text has no value field
    if (!typeAndKey || type.size() != 1 || static_cast<bool>(ls >> extra)) {
      entryProblem = "malformed entry";
    } else if (!unescape(key, rawKey) || !unescape(value, rawValue)) {
      entryProblem = "bad escape";
    } else {
      // A key that appears twice keeps the value of its last good line.
      const char t = type[0];
      if ((t == 'b' && rawValue != "0" && rawValue != "1") ||
          (t == 'i' && !parseInt(rawValue, n)) || (t != 'b' && t != 'i' && t != 's'))
        entryProblem = "bad value";
      else
        read[rawKey] = {t, rawValue};
    }
    // The increment runs for each bad line, but only the first one is remembered for the log.
    if (!entryProblem.empty() && badLines++ == 0) {
      firstBad = lineNo;
      firstProblem = entryProblem;
    }
  }
  // Without a first line the loop body never runs, and so neither does its header check.
  if (problem.empty() && lineNo == 0) problem = "empty file";
  if (!problem.empty()) {
    std::error_code ec;
    std::filesystem::rename(path_, aside, ec);
    log("settings: %s is corrupt (line %d: %s); using defaults, the file is kept as %s",
        path_.c_str(), lineNo, problem.c_str(), aside.c_str());
    return;
  }
  if (badLines > 0) {
    // The good entries stay; the next write drops the bad ones, so keep the file as it was.
    std::error_code ec;
    std::filesystem::copy_file(path_, aside, std::filesystem::copy_options::overwrite_existing, ec);
    log("settings: %s has %d bad line%s (first: line %d: %s); the other entries are kept, the "
        "file as it was is kept as %s",
        path_.c_str(), badLines, badLines == 1 ? "" : "s", firstBad, firstProblem.c_str(),
        aside.c_str());
  }
  values_ = std::move(read);
}

bool UserDefault::getBoolForKey(const std::string& key, bool def) const {
  auto it = values_.find(key);
  if (it == values_.end()) return def;
  // An integer also reads as a boolean: any stored text but "0" is true. A text entry gives the
  // default.
  if (it->second.type == 'b' || it->second.type == 'i') return it->second.text != "0";
  return def;
}

int UserDefault::getIntegerForKey(const std::string& key, int def) const {
  auto it = values_.find(key);
  // A boolean passes here and reads as 0 or 1.
  if (it == values_.end() || it->second.type == 's') return def;
  long n = 0;
  return parseInt(it->second.text, n) ? static_cast<int>(n) : def;
}

std::string UserDefault::getStringForKey(const std::string& key, const std::string& def) const {
  auto it = values_.find(key);
  if (it == values_.end() || it->second.type != 's') return def;
  return it->second.text;
}

void UserDefault::setBoolForKey(const std::string& key, bool v) { set(key, 'b', v ? "1" : "0"); }
void UserDefault::setIntegerForKey(const std::string& key, int v) {
  set(key, 'i', std::to_string(v));
}
void UserDefault::setStringForKey(const std::string& key, const std::string& v) {
  set(key, 's', v);
}

void UserDefault::set(const std::string& key, char type, const std::string& text) {
  // The value holds in memory even when the write fails; the next successful flush() writes it
  // along with the rest.
  values_[key] = {type, text};
  flush();
}

bool UserDefault::flush() {
  if (keepOff_) {
    // Each setter comes through here, so the refusal is logged once per load, not once per call.
    if (!keepOffLogged_)
      log("settings: not writing %s: it could not be read nor set aside", path_.c_str());
    keepOffLogged_ = true;
    return false;
  }
  // Step 1. Write everything to a temporary file beside the real one.
  std::error_code ec;
  std::filesystem::path target(path_);
  // The error code isn't looked at: if the folder is still missing, the open below fails and logs
  // it.
  if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), ec);
  std::string body = std::string(kHeader) + "\n";
  // The map is ordered by key, so equal contents give the same file, whatever the order of the
  // sets.
  for (const auto& [key, v] : values_)
    body += std::string(1, v.type) + " " + escape(key) + " " + escape(v.text) + "\n";
  std::string tmp = path_ + ".tmp";
  // Truncation clears what an interrupted earlier write may have left under this name.
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    log("settings: cannot write %s (%s)", tmp.c_str(), std::strerror(errno));
    return false;
  }
  size_t done = 0;
  // write() may take only part of the data: if 60 of 100 bytes go out, the next call starts at 60
  // with 40 left.
  while (done < body.size()) {
    ssize_t n = ::write(fd, body.data() + done, body.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      log("settings: cannot write %s (%s)", tmp.c_str(), std::strerror(errno));
      ::close(fd);
      ::unlink(tmp.c_str());
      return false;
    }
    done += static_cast<size_t>(n);
  }
  // The data must reach the disk before the rename, or a crash could leave the real name on an
  // incomplete file. close() stands first in its expression so that it runs even when fsync()
  // failed.
  bool ok = ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  // Step 2. Replace the real file in one step.
  if (!ok || ::rename(tmp.c_str(), path_.c_str()) != 0) {
    log("settings: cannot replace %s (%s)", path_.c_str(), std::strerror(errno));
    ::unlink(tmp.c_str());
    return false;
  }
  return true;
}

}  // namespace engine
