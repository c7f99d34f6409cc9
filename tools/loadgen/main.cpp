// ddz-loadgen: N protocol clients against a ddz-server for T seconds (see --help).
// Exit status: 0 when the run had no error, 1 with errors, 2 for a bad command line.
#include <csignal>
#include <cstdio>
#include <string>

#include "tools/loadgen/LoadGen.h"

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);  // a connection the server closed is an error, not an end
  loadgen::LoadOptions options;
  bool help = false;
  std::string error;
  if (!loadgen::ParseLoadOptions(argc, argv, options, help, error)) {
    std::fprintf(stderr, "ddz-loadgen: %s\n%s", error.c_str(), loadgen::LoadUsage());
    return 2;
  }
  if (help) {
    std::fputs(loadgen::LoadUsage(), stdout);
    return 0;
  }
  const loadgen::LoadReport report = loadgen::RunLoad(options);
  for (const std::string& line : report.errorSamples)
    std::fprintf(stderr, "ddz-loadgen: %s\n", line.c_str());
  if (options.json) {
    std::printf("%s\n", loadgen::ReportJson(report).c_str());
  } else {
    std::fputs(loadgen::ReportText(report).c_str(), stdout);
  }
  return report.errors == 0 ? 0 : 1;
}
