// The settings of ddz-server: the role, where it listens, the store, the limits of every
// connection and the logon services' settings. A configuration file holds one
// "key = value" per line ('#' starts a comment line); the command line comes after the file
// and wins. A setting the file does not give keeps its default.
//
//   listen = 127.0.0.1          address to listen on (0.0.0.0: every interface)
//   logon_port = 9001           the logon server's port (0: a free one)
//   room_port = 9100            the first room server's port (0: free ones)
//   rooms = 1                   room servers inside the role "all"
//   store = sqlite:PATH | postgresql://...   (default: sqlite:$XDG_DATA_HOME/ddz-server/ddz.db)
//   workers = 2                 threads answering from the store
//   guest_password = VMRA2473   password of every device account
//   bank_password = 530217      bank password of device accounts
//   starting_gold = 1000        a new account's purse
//   starting_bank_gold = 5000   a new account's bank
//   tv_logon_notice = off       answer device logons with the TV logon notice
//   room_max_age = 30           seconds after its last heartbeat a room leaves the list
//   room_address = 127.0.0.1    the rooms' address as clients reach them (the server list)
//   room_name = room            the rooms' name in the room list (numbered when several)
//   room_welcome =              a text sent to every user entering a room (empty: none)
//   room_server_id = 1          the first room's server id (the others follow); each room on
//                               one store needs its own: a room refuses an id another room
//                               still beats under at another address or port
//   room_genre = 1              the rooms' genre
//   room_tables = 20            tables of each room
//   room_min_gold = 0           coins a user needs to enter a room
//   room_max_gold = 0           coins a user may hold to enter (0: no limit)
//   robot_delay = 3             seconds a chair stays free before a robot takes it
//   reconnect_seconds = 60      seconds a dropped player keeps a running game's chair (0: not)
//   room_heartbeat = 10         seconds between a room's heartbeats in the store
//   table_speed = 1             the tables' time against the wall clock (above 1: faster robots)
//   wheel_free_draws = 1        lucky wheel draws a day without coupons
//   wheel_paid_draws = 5        and for 50 coupons each
//   max_frame_size = 8192       largest frame a client may send (8 to 8192)
//   max_buffered_bytes = 1048576 reply bytes a connection may hold unwritten
//   idle_timeout = 60           seconds without a frame before a connection closes (0: never)
//   incomplete_timeout = 10     seconds a frame may stay incomplete (0: never)
//   detect_interval = 0         seconds of silence before a detect frame (0: never)
//   news_delay = 0.1            seconds the room's news may wait to leave with other frames
//   max_connections = 4096      connections at once
//   max_connections_per_address = 64
//   requests_per_second = 20    frames a connection may send per second on average
//   request_burst = 40          and at once
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "server/logon/LogonService.h"
#include "server/net/Limits.h"
#include "server/room/RoomService.h"

namespace srvapp {

enum class Role { kLogon, kRoom, kAll };

struct ServerConfig {
  Role role = Role::kAll;
  std::string listen = "127.0.0.1";
  std::uint16_t logonPort = 9001;
  std::uint16_t roomPort = 9100;
  int rooms = 1;
  std::string storeUrl;  // empty: store::DefaultStoreUrl()
  srvnet::Limits limits;
  logon::LogonSettings logon;
  room::RoomSettings room;  // of the first room; the others are numbered from it
};

// One setting by its key; false with `error` for an unknown key or a bad value.
bool ApplySetting(ServerConfig& config, const std::string& key, const std::string& value,
                  std::string& error);

// Reads a configuration file over `config`; false with `error` naming FILE:LINE at the
// first bad line (or the file that cannot be read).
bool LoadConfigFile(const std::string& path, ServerConfig& config, std::string& error);

// What the command line asks for.
struct CommandLine {
  bool help = false;
  ServerConfig config;
};
// Parses argv (the role, --config FILE, --listen ADDR, --logon-port N, --room-port N,
// --rooms N, --store URL, --help); false with `error` for anything it does not know.
bool ParseCommandLine(int argc, const char* const* argv, CommandLine& out, std::string& error);

const char* HelpText();

}  // namespace srvapp
