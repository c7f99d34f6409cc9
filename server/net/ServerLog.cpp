/*
 * Formats a printf-style message behind a UTC time stamp and hands the finished line to the sink
 * or stderr, with one mutex guarding the sink and the writing.
 */
#include "server/net/ServerLog.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace srvnet {
namespace {

std::mutex g_Mutex;
LogSink g_Sink;

}  // namespace

void Log(const char* fmt, ...) {
  char text[512];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(text, sizeof text, fmt, args);
  va_end(args);

  std::timespec now{};
  std::timespec_get(&now, TIME_UTC);
  std::tm tm{};
  gmtime_r(&now.tv_sec, &tm);
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d.%03ld", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, now.tv_nsec / 1000000);
  std::string line = std::string(stamp) + " " + text;

  // Still held while the sink runs, so a sink must not call Log or SetLogSink itself.
  std::lock_guard<std::mutex> lock(g_Mutex);
  if (g_Sink) {
    g_Sink(line);
  } else {
    std::fprintf(stderr, "%s\n", line.c_str());
  }
}

void SetLogSink(LogSink sink) {
  std::lock_guard<std::mutex> lock(g_Mutex);
  g_Sink = std::move(sink);
}

}  // namespace srvnet
