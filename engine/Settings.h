// The key-value settings store: booleans, integers and texts by key.
//
// A key never written reads as false / 0 / "". Every set writes the file at once,
// atomically (a temporary file in the same folder, then rename). A file that is not a
// settings file, or that cannot be read, gives the defaults and exactly one log line; it is
// moved aside as FILE.corrupt, and when even that fails the store never writes over it.
// A settings file with bad entry lines keeps its good entries (one log line; a copy of the
// file as it was is kept as FILE.corrupt). Texts may hold any bytes (GB18030): the file
// escapes them.
//
// File format, one entry a line after the header line "ddz-settings 1":
//   TYPE KEY VALUE     TYPE is b (0/1), i (decimal) or s (text); KEY and VALUE escape
//                      '%', space, control and non-ASCII bytes as %XX.
#pragma once

#include <map>
#include <string>

namespace engine {

class UserDefault {
 public:
  // The store of a file; reads it now.
  explicit UserDefault(const std::string& path);

  // The process-wide store: $XDG_CONFIG_HOME/ddz/settings.txt (default ~/.config/ddz/),
  // unless setDefaultPath chose another file first.
  static UserDefault& get();
  // Points the process-wide store at another file (tests, the program) and reads it.
  static void setDefaultPath(const std::string& path);
  static std::string defaultPath();

  bool getBoolForKey(const std::string& key, bool def = false) const;
  int getIntegerForKey(const std::string& key, int def = 0) const;
  std::string getStringForKey(const std::string& key, const std::string& def = "") const;
  void setBoolForKey(const std::string& key, bool v);
  void setIntegerForKey(const std::string& key, int v);
  void setStringForKey(const std::string& key, const std::string& v);
  bool hasKey(const std::string& key) const { return values_.count(key) != 0; }
  // Writes the file (each set already did). False, with a log line, when it can't, or when
  // it must not: a file that could not be read nor set aside is never replaced.
  bool flush();
  const std::string& path() const { return path_; }

  // Text encoding of the file, exposed for tests.
  static std::string escape(const std::string& raw);
  static bool unescape(const std::string& text, std::string& raw);

  // Reads the whole file at `path` into `bytes`: 0, or the errno of the failure. Tests
  // replace it to fail in ways that a root process would not (a permission); null restores
  // the real read.
  using FileReader = int (*)(const std::string& path, std::string& bytes);
  static void setFileReaderForTests(FileReader reader);

 private:
  struct Value {
    char type;  // 'b', 'i', 's'
    std::string text;
  };
  void load();
  void set(const std::string& key, char type, const std::string& text);
  std::string path_;
  std::map<std::string, Value> values_;
  bool keepOff_ = false;  // the file could not be read nor set aside: never replace it
  bool keepOffLogged_ = false;
};

}  // namespace engine
