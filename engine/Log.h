// Diagnostic log: printf-style, one line per call, to stderr.
#pragma once

#include <functional>
#include <string>

namespace engine {

void log(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Replaces the stderr writer (tests count lines with it); an empty function restores it.
// The line is given without its trailing newline.
void setLogSink(std::function<void(const std::string& line)> sink);

}  // namespace engine
