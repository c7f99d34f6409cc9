/*
 * Cuts each message to 511 characters and passes it to the process-wide sink without a newline;
 * the stderr fallback adds one itself.
 */
#include "net/NetLog.h"

#include <cstdarg>
#include <cstdio>

namespace net {
namespace {
LogSink g_sink = nullptr;
}

void NetLog(const char* fmt, ...) {
  char line[512];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(line, sizeof line, fmt, args);
  va_end(args);
  if (g_sink != nullptr) {
    g_sink(line);
  } else {
    std::fprintf(stderr, "%s\n", line);
  }
}

LogSink SetLogSink(LogSink sink) {
  LogSink previous = g_sink;
  g_sink = sink;
  return previous;
}

}  // namespace net
