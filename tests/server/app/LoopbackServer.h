// ddz-server on the logon port the client always uses (9001), on a loopback address of its
// own (127.x.y.z) so that parallel test runs do not meet there.
#pragma once

#include <unistd.h>

#include <ctime>
#include <functional>
#include <initializer_list>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "tests/server/app/ServerProcess.h"

namespace srvtest {

// The parts one after the other (GCC 12 at -O3 misreads some chains of "text" + string).
inline std::string Cat(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view part : parts) out.append(part);
  return out;
}

// Tries addresses until one has port 9001 free; `argsFor` gives the server's arguments for an
// address (a settings file naming it, for instance). Null when none was found; `address` is
// the one the server listens on.
inline std::unique_ptr<ServerProcess> StartOnOwnLoopback(
    const std::function<std::vector<std::string>(const std::string& address)>& argsFor,
    std::string& address) {
  std::mt19937 random(static_cast<unsigned>(getpid()) ^ static_cast<unsigned>(time(nullptr)));
  for (int attempt = 0; attempt < 20; ++attempt) {
    address = Cat({"127.", std::to_string(1 + random() % 250), ".", std::to_string(random() % 256),
                   ".", std::to_string(1 + random() % 250)});
    auto server = std::make_unique<ServerProcess>(argsFor(address));
    if (server->WaitReady() != 0) return server;
  }
  address.clear();
  return nullptr;
}

}  // namespace srvtest
