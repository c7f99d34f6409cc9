// The network layer's diagnostic log: printf-style lines to stderr by default. The whole
// layer logs through NetLog only, so the program can route it into its own log with one
// call. Lines never contain payload bytes (they may hold password digests); a stream that
// is not a frame stream shows at most its first 16 bytes, as hex.
#pragma once

namespace net {

using LogSink = void (*)(const char* line);

// Formats one line and hands it to the current sink (stderr when none is set).
void NetLog(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Routes every later line to sink; nullptr restores stderr. Returns the previous sink.
LogSink SetLogSink(LogSink sink);

}  // namespace net
