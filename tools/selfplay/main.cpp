// ddz-selfplay: robot self-play at the in-process table.
//
//   ddz-selfplay [--games N] [--seed S] [--json]   plays N games (default 100) from seed S
//                                                  (default 1) and prints the statistics,
//                                                  with --json as one JSON object
//   ddz-selfplay --signature                       plays the fixed signature games and
//                                                  prints the hash of every robot decision
//
// Decision times are kept in a histogram of fixed size (the same memory for any number of
// games): the median and the 99th percentile are the top of their time's bucket, less than
// 1/64 above the time; the worst time is exact.
//
// Exit status: 0 when every game ended normally with no refused request and zero-sum
// scores; 1 otherwise; 2 for a bad command line.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "table/SelfPlay.h"

namespace {

void Usage() {
  std::fprintf(stderr,
               "usage: ddz-selfplay [--games N] [--seed S] [--json]\n"
               "       ddz-selfplay --signature\n");
}

// A whole decimal number in [nMin, nMax]; false for anything else.
bool ParseNumber(const char* szText, long long nMin, long long nMax, long long& nValue) {
  if (szText == nullptr || *szText == 0) return false;
  errno = 0;
  char* pEnd = nullptr;
  long long n = std::strtoll(szText, &pEnd, 10);
  if (errno != 0 || *pEnd != 0 || n < nMin || n > nMax) return false;
  nValue = n;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  tagSelfPlayOptions Options;
  bool bJson = false, bSignature = false;
  for (int i = 1; i < argc; i++) {
    const char* szArg = argv[i];
    long long nValue = 0;
    if (std::strcmp(szArg, "--games") == 0) {
      if (i + 1 >= argc || !ParseNumber(argv[++i], 1, 100000000, nValue)) {
        std::fprintf(stderr, "ddz-selfplay: --games needs a number from 1 to 100000000\n");
        return 2;
      }
      Options.nGames = static_cast<unsigned>(nValue);
    } else if (std::strcmp(szArg, "--seed") == 0) {
      if (i + 1 >= argc || !ParseNumber(argv[++i], 0, 0x7FFFFFFFll, nValue)) {
        std::fprintf(stderr, "ddz-selfplay: --seed needs a number from 0 to 2147483647\n");
        return 2;
      }
      Options.nSeed = static_cast<long>(nValue);
    } else if (std::strcmp(szArg, "--json") == 0) {
      bJson = true;
    } else if (std::strcmp(szArg, "--signature") == 0) {
      bSignature = true;
    } else if (std::strcmp(szArg, "--help") == 0 || std::strcmp(szArg, "-h") == 0) {
      Usage();
      return 0;
    } else {
      std::fprintf(stderr, "ddz-selfplay: unknown argument \"%s\"\n", szArg);
      Usage();
      return 2;
    }
  }

  if (bSignature) {
    Options.nGames = SELFPLAY_SIGNATURE_GAMES;
    Options.nSeed = SELFPLAY_SIGNATURE_SEED;
  }
  tagSelfPlayReport Report;
  const bool bOk = RunSelfPlay(Options, Report);
  if (bSignature) {
    std::printf("%llu\n", static_cast<unsigned long long>(Report.nSignature));
  } else {
    const std::string strOut = bJson ? FormatSelfPlayJson(Report) : FormatSelfPlayText(Report);
    std::fputs(strOut.c_str(), stdout);
  }
  return bOk ? 0 : 1;
}
