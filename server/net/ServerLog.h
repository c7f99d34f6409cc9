// The server's event log: one line per event, with a time stamp, to stderr unless a sink
// is set. Lines name the connection's address; they never carry a password, a digest or
// payload bytes. Safe from any thread.
#pragma once

#include <functional>
#include <string>

namespace srvnet {

using LogSink = std::function<void(const std::string& line)>;

void Log(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Routes every later line to `sink` (an empty one restores stderr).
void SetLogSink(LogSink sink);

}  // namespace srvnet
