/*
 * Formats a message into one bounded line and hands it to the engine's log or, in a build without
 * the engine, to a replaceable sink with stderr as its fallback.
 */
#include "shell/AppLog.h"

#include <cstdarg>
#include <cstdio>

#if DDZ_HAVE_ENGINE
#include "engine/Log.h"
#endif

#if !DDZ_HAVE_ENGINE
namespace {
std::function<void(const std::string&)>& Sink() {
  static std::function<void(const std::string&)> s;
  return s;
}
}  // namespace
#endif

void AppLog(const char* fmt, ...) {
  char buf[1024];
  va_list ap;
  va_start(ap, fmt);
  int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  if (n < 0) n = 0;
  // vsnprintf returns the length it needed, not what it wrote: a 3000-byte message gives n = 3000,
  // and the line keeps the first 1023 bytes.
  std::string line(buf,
                   static_cast<size_t>(n) < sizeof buf ? static_cast<size_t>(n) : sizeof buf - 1);
  while (!line.empty() && line.back() == '\n') line.pop_back();
#if DDZ_HAVE_ENGINE
  // Passed as an argument so that a '%' in the finished text is not read as a format.
  engine::log("%s", line.c_str());
#else
  if (Sink()) {
    Sink()(line);
  } else {
    std::fprintf(stderr, "%s\n", line.c_str());
  }
#endif
}

void SetAppLogSink(std::function<void(const std::string&)> sink) {
#if DDZ_HAVE_ENGINE
  engine::setLogSink(std::move(sink));
#else
  Sink() = std::move(sink);
#endif
}
