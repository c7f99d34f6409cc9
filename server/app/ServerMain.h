// The ddz-server program: reads its command line and settings, opens the store, listens,
// prints the ready line, serves until SIGTERM or SIGINT, then finishes what is in flight.
#pragma once

namespace srvapp {

// Exit codes: 0 after a clean stop, 1 when it cannot start (the store, a port), 2 for a bad
// command line or setting, 3 for a role this build does not have yet.
int ServerMain(int argc, const char* const* argv);

}  // namespace srvapp
