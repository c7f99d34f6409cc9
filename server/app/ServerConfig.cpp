/*
 * Turns text settings into a ServerConfig, from a configuration file and from the command line.
 * Both sources end in ApplySetting, which checks one key and value and writes the matching field,
 * so a range set there holds for either. ParseCommandLine runs LoadConfigFile first and applies
 * the options afterwards, so the later write wins. Errors travel as text: LoadConfigFile puts the
 * file and line in front, ParseCommandLine the option. A failed call leaves in the config what was
 * applied before the bad setting, so the caller must not go on with it.
 */
#include "server/app/ServerConfig.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>

namespace srvapp {
namespace {

// Strips blanks, tabs and the '\r' that std::getline leaves on lines ending in CRLF. Inner blanks
// stay: "  a b \r" has first 2 and last 4, so substr(2, 3) gives "a b".
std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r");
  // Text of blanks only ends here; past this line a kept character exists, so last is a valid
  // position too.
  if (first == std::string::npos) return "";
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// Accepts a decimal number only when the whole text is used up and lo <= v <= hi. On failure out
// keeps its old value.
bool ParseInt(const std::string& text, long long lo, long long hi, long long& out) {
  if (text.empty()) return false;
  // strtoll reports overflow through errno but never clears it, so an error left by an earlier
  // call would refuse a good number.
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  // With no digits at all end stays at the start of the text, so "abc" fails the *end test just as
  // "12x" does.
  if (errno != 0 || *end != '\0' || v < lo || v > hi) return false;
  out = v;
  return true;
}

// Fractions are allowed, as in "0.1". The upper bound of 86400 is one day.
bool ParseSeconds(const std::string& text, double& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  // strtod also reads "inf" and "nan" and turns an overflow into infinity; isfinite refuses them.
  // NaN would pass both range tests, since each comparison with it is false.
  if (*end != '\0' || !std::isfinite(v) || v < 0 || v > 86400) return false;
  out = v;
  return true;
}

// The match is exact and in lower case, so "On" is refused; out is then left alone and the caller
// words the error.
bool ParseSwitch(const std::string& text, bool& out) {
  if (text == "on" || text == "true" || text == "yes" || text == "1") {
    out = true;
  } else if (text == "off" || text == "false" || text == "no" || text == "0") {
    out = false;
  } else {
    return false;
  }
  return true;
}

}  // namespace

// Keys are compared one after the other. A branch that needs no further step falls through to the
// final return true, and a new key needs its own branch before the last else. A key given twice is
// no error: the second value replaces the first.
bool ApplySetting(ServerConfig& config, const std::string& key, const std::string& value,
                  std::string& error) {
  // Receives the number checked by integer(). The bounds in each branch keep n inside the field's
  // type, so the casts below lose nothing; widening a range means checking its cast again.
  long long n = 0;
  auto integer = [&](long long lo, long long hi) {
    if (ParseInt(value, lo, hi, n)) return true;
    error =
        key + " must be a whole number from " + std::to_string(lo) + " to " + std::to_string(hi);
    return false;
  };
  auto seconds = [&](double& out) {
    if (ParseSeconds(value, out)) return true;
    error = key + " must be a number of seconds from 0 to 86400";
    return false;
  };
  auto password = [&](std::string& out) {
    // The 33-byte digest fields hold a digest of any password; the client's own settings
    // keep passwords to 32 bytes.
    if (value.empty() || value.size() > 32) {
      error = key + " must be 1 to 32 characters";  // the value itself is not repeated
      return false;
    }
    out = value;
    return true;
  };
  srvnet::Limits& limits = config.limits;
  logon::LogonSettings& logon = config.logon;
  if (key == "listen") {
    if (value.empty()) {
      error = "listen needs an address";
      return false;
    }
    config.listen = value;
  } else if (key == "logon_port") {
    if (!integer(0, 65535)) return false;
    config.logonPort = static_cast<std::uint16_t>(n);
  } else if (key == "room_port") {
    if (!integer(0, 65535)) return false;
    config.roomPort = static_cast<std::uint16_t>(n);
  } else if (key == "rooms") {
    // 0 is meant for the role "all", which then runs the logon server alone; ServerMain raises it
    // to 1 for the role "room".
    if (!integer(0, 64)) return false;
    config.rooms = static_cast<int>(n);
  } else if (key == "store") {
    if (value.empty()) {
      error = "store needs a URL: sqlite:PATH or postgresql://...";
      return false;
    }
    config.storeUrl = value;
  } else if (key == "workers") {
    if (!integer(1, 64)) return false;
    logon.workers = static_cast<int>(n);
  } else if (key == "guest_password") {
    return password(logon.guestPassword);
  } else if (key == "bank_password") {
    return password(logon.bankPassword);
  } else if (key == "starting_gold") {
    // The logon reply carries gold through Clamp32, so a purse above the 32-bit maximum would be
    // shown smaller than it is.
    if (!integer(0, std::numeric_limits<std::int32_t>::max())) return false;
    logon.startingGold = n;
  } else if (key == "starting_bank_gold") {
    if (!integer(0, std::numeric_limits<std::int32_t>::max())) return false;
    logon.startingBankGold = n;
  } else if (key == "tv_logon_notice") {
    if (!ParseSwitch(value, logon.tvLogonNotice)) {
      error = key + " must be on or off";
      return false;
    }
  } else if (key == "wheel_free_draws") {
    if (!integer(0, 100)) return false;
    logon.wheelFreeDraws = static_cast<int>(n);
  } else if (key == "wheel_paid_draws") {
    if (!integer(0, 100)) return false;
    logon.wheelPaidDraws = static_cast<int>(n);
  } else if (key == "room_max_age") {
    if (!integer(1, 86400)) return false;
    logon.roomMaxAge = n;
  } else if (key == "room_address") {
    // Only checks the form; the text itself is stored. ServerList leaves out a room whose address
    // inet_pton cannot read, so a host name here would keep the rooms off the list.
    asio::error_code bad;
    asio::ip::make_address_v4(value, bad);
    if (bad) {
      error = "room_address must be a dotted IPv4 address";
      return false;
    }
    config.room.address = value;
  } else if (key == "room_name") {
    if (value.empty() || value.size() > 31) {
      error = "room_name must be 1 to 31 bytes";
      return false;
    }
    config.room.name = value;
  } else if (key == "room_welcome") {
    config.room.welcome = value;
  } else if (key == "room_server_id") {
    // ServerMain numbers further rooms upwards from this id. With at most 64 rooms the last one is
    // 65000 + 63 = 65063, which still fits 16 bits.
    if (!integer(1, 65000)) return false;
    config.room.serverId = static_cast<std::uint16_t>(n);
  } else if (key == "room_genre") {
    if (!integer(0, 65535)) return false;
    config.room.genre = static_cast<std::uint16_t>(n);
  } else if (key == "room_tables") {
    if (!integer(1, 1000)) return false;
    config.room.tables = static_cast<std::uint16_t>(n);
  } else if (key == "room_min_gold") {
    if (!integer(0, std::numeric_limits<std::int32_t>::max())) return false;
    config.room.minEnterScore = n;
  } else if (key == "room_max_gold") {
    if (!integer(0, std::numeric_limits<std::int32_t>::max())) return false;
    config.room.maxEnterScore = n;
  } else if (key == "robot_delay") {
    return seconds(config.room.robotDelay);
  } else if (key == "reconnect_seconds") {
    return seconds(config.room.reconnectSeconds);
  } else if (key == "room_heartbeat") {
    // The value is already in the config when the lower bound is tested, so a heartbeat of 0.5 is
    // refused but stays written.
    if (!seconds(config.room.heartbeatSeconds)) return false;
    if (config.room.heartbeatSeconds < 1) {
      error = "room_heartbeat must be at least 1 second";
      return false;
    }
  } else if (key == "table_speed") {
    // Whole numbers only, although the field is a double: "1.5" is refused, and the tables can't
    // run slower than the clock.
    if (!integer(1, 1000)) return false;
    config.room.tableSpeed = static_cast<double>(n);
  } else if (key == "max_frame_size") {
    if (!integer(net::kMinFrameSize, net::kMaxFrameSize)) return false;
    limits.maxFrameSize = static_cast<int>(n);
  } else if (key == "max_buffered_bytes") {
    // At least one frame of the largest size, or no reply could ever be sent.
    if (!integer(net::kMaxFrameSize, 1ll << 30)) return false;
    limits.maxBufferedBytes = static_cast<std::size_t>(n);
  } else if (key == "idle_timeout") {
    return seconds(limits.idleTimeout);
  } else if (key == "incomplete_timeout") {
    return seconds(limits.incompleteTimeout);
  } else if (key == "detect_interval") {
    return seconds(limits.detectInterval);
  } else if (key == "news_delay") {
    return seconds(limits.newsDelay);
  } else if (key == "max_connections") {
    if (!integer(1, 1000000)) return false;
    limits.maxConnections = static_cast<std::size_t>(n);
  } else if (key == "max_connections_per_address") {
    if (!integer(1, 1000000)) return false;
    limits.maxConnectionsPerAddress = static_cast<std::size_t>(n);
  } else if (key == "requests_per_second") {
    // Borrows the seconds parser for its range, so 86400 is the upper limit here too. A local
    // takes the value so that 0 never reaches the config, and the error replaces the one about
    // seconds.
    double v = 0;
    if (!seconds(v) || v <= 0) {
      error = key + " must be a number above 0";
      return false;
    }
    limits.requestsPerSecond = v;
  } else if (key == "request_burst") {
    if (!integer(1, 1000000)) return false;
    limits.requestBurst = static_cast<double>(n);
  } else {
    error = "unknown setting \"" + key + "\"";
    return false;
  }
  return true;
}

// Stops at the first bad line; the lines before it are already applied. A file without settings is
// valid and changes nothing.
bool LoadConfigFile(const std::string& path, ServerConfig& config, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = path + ": cannot be read";
    return false;
  }
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    // Counts blank and comment lines too, so that the number in the error matches an editor's.
    ++number;
    const std::string text = Trim(line);
    // '#' starts a comment only as the first character after trimming; later in a line it belongs
    // to the value.
    if (text.empty() || text[0] == '#') continue;
    const auto equals = text.find('=');
    std::string why;
    if (equals == std::string::npos) {
      why = "not a \"key = value\" line";
    } else if (!ApplySetting(config, Trim(text.substr(0, equals)), Trim(text.substr(equals + 1)),
                             why)) {
      // why is set
    } else {
      continue;
    }
    error = path + ":" + std::to_string(number) + ": " + why;
    return false;
  }
  return true;
}

// Goes through argv twice, first for --config alone and then for everything. With logon_port =
// 9200 in the file, "--logon-port 9300 --config FILE" ends at 9300. Several files are read in argv
// order, and a later one replaces the keys it repeats.
bool ParseCommandLine(int argc, const char* const* argv, CommandLine& out, std::string& error) {
  // The configuration file first, whatever its place: the other options win over it.
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--config") {
      if (i + 1 >= argc) {
        error = "--config needs a file";
        return false;
      }
      if (!LoadConfigFile(argv[i + 1], out.config, error)) return false;
    }
  }
  bool roleGiven = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Maps an option to its ApplySetting key, so that both sources share the checks. --config has
    // no key because the first pass has read the file; it's listed so that its file name is
    // skipped as a value.
    static const std::pair<const char*, const char*> kValued[] = {
        {"--listen", "listen"}, {"--logon-port", "logon_port"}, {"--room-port", "room_port"},
        {"--rooms", "rooms"},   {"--store", "store"},           {"--config", nullptr}};
    bool matched = false;
    for (const auto& [option, key] : kValued) {
      if (arg != option) continue;
      matched = true;
      if (i + 1 >= argc) {
        error = arg + " needs a value";
        return false;
      }
      // Moves the outer loop past the value, which would otherwise be read as an argument of its
      // own.
      const std::string value = argv[++i];
      if (key != nullptr && !ApplySetting(out.config, key, value, error)) {
        error = arg + ": " + error;
        return false;
      }
    }
    if (matched) continue;
    if (arg == "--help" || arg == "-h") {
      // Doesn't end the parsing: a bad argument after --help is still an error.
      out.help = true;
    } else if (!roleGiven && (arg == "logon" || arg == "room" || arg == "all")) {
      // Only the first role word counts. In "logon room" the second fails the roleGiven test and
      // is reported as an unknown argument.
      out.config.role = arg == "logon" ? Role::kLogon : arg == "room" ? Role::kRoom : Role::kAll;
      roleGiven = true;
    } else {
      error = "unknown argument \"" + arg + "\" (see --help)";
      return false;
    }
  }
  return true;
}

// The defaults in this text are typed by hand; the ones in force are the initializers in
// ServerConfig, so a change there has to be repeated here.
const char* HelpText() {
  return "usage: ddz-server [logon|room|all] [options]\n"
         "  The platform server of the ddz client: the logon server (accounts, server list,\n"
         "  bank, player card) and the room servers, on one store.\n"
         "roles:\n"
         "  logon              the logon server only\n"
         "  room               the room servers only, against a shared store\n"
         "  all                the logon server and the room servers in one process (default)\n"
         "options:\n"
         "  --config FILE      settings, one \"key = value\" a line (see the README)\n"
         "  --listen ADDR      address to listen on (default 127.0.0.1; 0.0.0.0 for a network)\n"
         "  --logon-port N     the logon server's port (default 9001; 0 picks a free one)\n"
         "  --room-port N      the first room server's port (default 9100; 0: free ones)\n"
         "  --rooms N          room servers inside \"all\" (default 1)\n"
         "  --store URL        sqlite:PATH (default $XDG_DATA_HOME/ddz-server/ddz.db) or\n"
         "                     postgresql://...\n"
         "  --help             this text\n"
         "Once listening it prints \"ready logon=ADDR:PORT rooms=ADDR:PORT,...\" on standard\n"
         "output (the room role: \"ready rooms=ADDR:PORT,...\").\n"
         "SIGTERM or SIGINT finishes the requests in flight and exits.\n";
}

}  // namespace srvapp
