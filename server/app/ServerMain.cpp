#include "server/app/ServerMain.h"

#include <csignal>
#include <cstdio>
#include <string>

#include "server/app/ServerConfig.h"
#include "server/logon/LogonService.h"
#include "server/net/Server.h"
#include "server/net/ServerLog.h"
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
  if (config.role == Role::kRoom) {
    std::fprintf(stderr, "ddz-server: the room role is not built yet\n");
    return 3;
  }
  if (config.storeUrl.empty()) config.storeUrl = store::DefaultStoreUrl();

  // The store is opened once here so that a bad URL stops the program before it listens.
  {
    std::unique_ptr<store::IStore> check = store::OpenStore(config.storeUrl, error);
    if (!check) {
      std::fprintf(stderr, "ddz-server: store %s: %s\n", ShownUrl(config.storeUrl).c_str(),
                   error.c_str());
      return 1;
    }
  }

  srvnet::Server server(config.limits);
  const int logonListener = server.AddListener(config.listen, config.logonPort, error);
  if (logonListener < 0) {
    std::fprintf(stderr, "ddz-server: %s\n", error.c_str());
    return 1;
  }
  config.logon.storeUrl = config.storeUrl;
  logon::LogonService logonService(server, logonListener, config.logon);
  if (!logonService.Start(error)) {
    std::fprintf(stderr, "ddz-server: store %s: %s\n", ShownUrl(config.storeUrl).c_str(),
                 error.c_str());
    return 1;
  }
  if (config.role == Role::kAll && config.rooms > 0) {
    srvnet::Log("room servers are not built yet: %d room(s) not started", config.rooms);
  }

  asio::signal_set signals(server.Loop(), SIGTERM, SIGINT);
  signals.async_wait([&](const asio::error_code& failed, int signal) {
    if (failed) return;
    srvnet::Log("signal %d: finishing the requests in flight", signal);
    server.Shutdown([&] { return logonService.Idle(); }, kStopSeconds);
  });

  srvnet::Log("logon server on %s, store %s", server.ListenerAddress(logonListener).c_str(),
              ShownUrl(config.storeUrl).c_str());
  std::printf("ready logon=%s rooms=\n", server.ListenerAddress(logonListener).c_str());
  std::fflush(stdout);
  server.Run();
  logonService.Stop();
  srvnet::Log("exit");
  return 0;
}

}  // namespace srvapp
