#include "server/app/ServerMain.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "server/app/ServerConfig.h"
#include "server/logon/LogonService.h"
#include "server/net/Server.h"
#include "server/net/ServerLog.h"
#include "server/room/RoomService.h"
#include "server/store/Store.h"

namespace srvapp {
namespace {

// Seconds a stop waits for the requests in flight before it closes everything.
constexpr double kStopSeconds = 10;

// The store's URL as messages show it: a PostgreSQL URL may carry a password.
std::string ShownUrl(const std::string& url) {
  const auto scheme = url.find("://");
  if (scheme == std::string::npos) return url;
  const auto at = url.find('@', scheme + 3);
  if (at == std::string::npos) return url;
  return url.substr(0, scheme + 3) + "***" + url.substr(at);
}

// Several room servers share one store, each under its own server id: a room that still
// beats under this id at another address or port belongs to another process, which this one
// would push out of the list. The same address and port is this room's own earlier run (its
// port is free again), whose entry is taken over.
bool RoomIdFree(store::IStore& db, const room::RoomSettings& settings, std::uint16_t port,
                std::int64_t maxAge, std::string& error) {
  const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
  for (const store::Room& room : db.listRooms(now, maxAge)) {
    if (room.serverId != settings.serverId) continue;
    if (room.address == settings.address && room.port == port) return true;
    // Built in steps: GCC 12 at -O3 misreads "text" + std::string as overlapping.
    error = "server id ";
    error += std::to_string(room.serverId);
    error += " is in use by the room at ";
    error += room.address;
    error += ':';
    error += std::to_string(room.port);
    error += " (its last heartbeat ";
    error += std::to_string(now - room.heartbeatAt);
    error += " s ago): give this room another room_server_id";
    return false;
  }
  return true;
}

}  // namespace

int ServerMain(int argc, const char* const* argv) {
  CommandLine command;
  std::string error;
  if (!ParseCommandLine(argc, argv, command, error)) {
    std::fprintf(stderr, "ddz-server: %s\n", error.c_str());
    return 2;
  }
  if (command.help) {
    std::fputs(HelpText(), stdout);
    return 0;
  }
  ServerConfig& config = command.config;
  if (config.storeUrl.empty()) config.storeUrl = store::DefaultStoreUrl();

  // The store is opened once here so that a bad URL stops the program before it listens.
  std::unique_ptr<store::IStore> check = store::OpenStore(config.storeUrl, error);
  if (!check) {
    std::fprintf(stderr, "ddz-server: store %s: %s\n", ShownUrl(config.storeUrl).c_str(),
                 error.c_str());
    return 1;
  }

  srvnet::Server server(config.limits);
  const bool withLogon = config.role != Role::kRoom;
  const int roomCount = config.role == Role::kLogon  ? 0
                        : config.role == Role::kRoom ? std::max(config.rooms, 1)
                                                     : config.rooms;
  int logonListener = -1;
  std::unique_ptr<logon::LogonService> logonService;
  if (withLogon) {
    logonListener = server.AddListener(config.listen, config.logonPort, error);
    if (logonListener < 0) {
      std::fprintf(stderr, "ddz-server: %s\n", error.c_str());
      return 1;
    }
    config.logon.storeUrl = config.storeUrl;
    logonService = std::make_unique<logon::LogonService>(server, logonListener, config.logon);
    if (!logonService->Start(error)) {
      std::fprintf(stderr, "ddz-server: store %s: %s\n", ShownUrl(config.storeUrl).c_str(),
                   error.c_str());
      return 1;
    }
  }
  // Room i listens on the first room port + i (0: a free port each) under server id
  // room_server_id + i.
  std::vector<std::unique_ptr<room::RoomService>> rooms;
  std::string roomList;
  for (int i = 0; i < roomCount; ++i) {
    const std::uint16_t port =
        config.roomPort == 0 ? 0 : static_cast<std::uint16_t>(config.roomPort + i);
    const int listener = server.AddListener(config.listen, port, error);
    if (listener < 0) {
      std::fprintf(stderr, "ddz-server: %s\n", error.c_str());
      return 1;
    }
    room::RoomSettings settings = config.room;
    settings.storeUrl = config.storeUrl;
    settings.serverId = static_cast<std::uint16_t>(config.room.serverId + i);
    if (!RoomIdFree(*check, settings, server.ListenerPort(listener), config.logon.roomMaxAge,
                    error)) {
      std::fprintf(stderr, "ddz-server: room %u: %s\n", settings.serverId, error.c_str());
      return 1;
    }
    if (roomCount > 1) {  // appended in two steps: GCC 12 at -O3 misreads " " + std::string
      settings.name += ' ';
      settings.name += std::to_string(i + 1);
    }
    rooms.push_back(std::make_unique<room::RoomService>(server, listener, settings));
    if (!rooms.back()->Start(error)) {
      std::fprintf(stderr, "ddz-server: room %u: %s\n", settings.serverId, error.c_str());
      return 1;
    }
    srvnet::Log("room %u \"%s\" on %s", settings.serverId, settings.name.c_str(),
                server.ListenerAddress(listener).c_str());
    if (!roomList.empty()) roomList += ",";
    roomList += server.ListenerAddress(listener);
  }
  check.reset();
  auto idle = [&] {
    if (logonService && !logonService->Idle()) return false;
    for (const auto& r : rooms)
      if (!r->Idle()) return false;
    return true;
  };

  asio::signal_set signals(server.Loop(), SIGTERM, SIGINT);
  signals.async_wait([&](const asio::error_code& failed, int signal) {
    if (failed) return;
    srvnet::Log("signal %d: finishing the requests in flight", signal);
    server.Shutdown(idle, kStopSeconds);
  });

  if (withLogon) {
    srvnet::Log("logon server on %s, store %s", server.ListenerAddress(logonListener).c_str(),
                ShownUrl(config.storeUrl).c_str());
    std::printf("ready logon=%s rooms=%s\n", server.ListenerAddress(logonListener).c_str(),
                roomList.c_str());
  } else {
    srvnet::Log("room servers, store %s", ShownUrl(config.storeUrl).c_str());
    std::printf("ready rooms=%s\n", roomList.c_str());
  }
  std::fflush(stdout);
  server.Run();
  if (logonService) logonService->Stop();
  for (auto& r : rooms) r->Stop();
  srvnet::Log("exit");
  return 0;
}

}  // namespace srvapp
