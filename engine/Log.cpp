/*
 * Formats a message into a fixed buffer and passes the finished line to a replaceable function, or
 * to stderr while none is set.
 */
#include "engine/Log.h"

#include <cstdarg>
#include <cstdio>

namespace engine {
namespace {
std::function<void(const std::string&)>& sink() {
  static std::function<void(const std::string&)> s;
  return s;
}
}  // namespace

void log(const char* fmt, ...) {
  char buf[1024];
  va_list ap;
  va_start(ap, fmt);
  int n = vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  // vsnprintf returns the untruncated length, so 2000 characters are cut to the 1023 that fit.
  std::string line(buf, n < 0 ? 0 : (static_cast<size_t>(n) < sizeof buf ? n : sizeof buf - 1));
  while (!line.empty() && line.back() == '\n') line.pop_back();
  if (sink()) {
    sink()(line);
  } else {
    std::fprintf(stderr, "%s\n", line.c_str());
  }
}

void setLogSink(std::function<void(const std::string&)> s) { sink() = std::move(s); }

}  // namespace engine
