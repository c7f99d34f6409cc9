// The shell's and the platform bridge's diagnostic log: printf-style, one line per call.
// Goes to the engine's log when the engine is part of the build, else straight to stderr.
#pragma once

#include <functional>
#include <string>

void AppLog(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Replaces the line writer (tests read the lines); an empty function restores the default.
// Lines are given without their trailing newline.
void SetAppLogSink(std::function<void(const std::string& line)> sink);
