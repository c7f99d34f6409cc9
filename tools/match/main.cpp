// ddz-match: two agents play the same random deals with the roles mirrored at the
// in-process table, and the referee reports their strength.
//
//   ddz-match --a AGENT --b AGENT --deals N --seed S [--threads T] [--expert-ms MS]
//             [--expert-samples K] [--bidding table|agents] [--expert-bid sampled|rules]
//             [--expert-playout rules|quick] [--expert-drop SIGMAS]
//             [--json]
//
// Agents: rules, random, expert, quick, pipe:COMMAND (a robot-protocol program, run without a
// shell). Exit status: 0 after a match, 1 when an agent cannot be made, 2 for a bad command
// line.
#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/match/Match.h"

namespace {

// The printf and fprintf calls in main take this text as their format string, so a percent sign in
// it must be doubled: "95 %%" prints as "95 %". A conversion such as %s added here would make them
// read an argument that is not passed.
const char kUsage[] =
    "usage: ddz-match --a AGENT --b AGENT --deals N --seed S [--threads T] [--expert-ms MS]\n"
    "                 [--expert-samples K] [--bidding table|agents]\n"
    "                 [--expert-bid sampled|rules] [--expert-playout rules|quick]\n"
    "                 [--expert-drop SIGMAS] [--json]\n"
    "Plays N uniformly random deals twice each, A as the landlord against two B farmers and\n"
    "B as the landlord against two A farmers, and reports A's win rate and score difference\n"
    "per game with 95 %% intervals, in all and per role, and the decisions per second.\n"
    "Agents: rules (the table robots; they read every hand), random (a random legal play),\n"
    "expert (decides from its seat's view; --expert-ms per decision, default 200, or a fixed\n"
    "--expert-samples deals per decision, which makes a match repeatable), quick (the\n"
    "fast robot the expert bids with, alone),\n"
    "pipe:COMMAND (a program speaking the robot protocol, see ddz-robot --help; the command\n"
    "is split at spaces and run without a shell).\n"
    "--bidding table (default): every deal is bid once by the table robots' rule and both\n"
    "halves share the outcome. --bidding agents: A sits at one chair and B at the other two,\n"
    "then the reverse, every seat bidding by its own agent; A's role is what the bidding made\n"
    "it, and an illegal bid loses like an illegal play.\n"
    "--expert-bid: the expert bids by sampled play-outs of its own 17 cards as the landlord,\n"
    "or by the table robots' rule on them (rules).\n"
    "--expert-playout: the expert plays its sampled deals out with the table robots (rules,\n"
    "the default) or with its quick robots (quick).\n"
    "--expert-drop: a candidate this many standard errors behind the best is sampled no\n"
    "further (default 2.5; 0: every candidate until the budget is spent).\n";

// Writes nValue on success alone, so a refused value leaves the caller's variable as it was. A
// null text, which main passes when a flag is the last word, is refused before strtoll sees it.
bool ParseNumber(const char* szText, long long nMin, long long nMax, long long& nValue) {
  if (szText == nullptr || *szText == 0) return false;
  errno = 0;
  char* pEnd = nullptr;
  const long long n = std::strtoll(szText, &pEnd, 10);
  // Overflow shows in errno alone, hence the reset above. pEnd must have reached the terminator,
  // so "12x" is refused at the x, and so is "abc", where nothing was read.
  if (errno != 0 || *pEnd != 0 || n < nMin || n > nMax) return false;
  nValue = n;
  return true;
}

bool ParseDecimal(const char* szText, double dMin, double dMax, double& dValue) {
  if (szText == nullptr || *szText == 0) return false;
  errno = 0;
  char* pEnd = nullptr;
  const double d = std::strtod(szText, &pEnd);
  // The range test is the negation of an "inside" test because strtod accepts "nan": comparisons
  // with NaN are false, so this form refuses it, where "d < dMin || d > dMax" would let it
  // through.
  if (errno != 0 || *pEnd != 0 || !(d >= dMin && d <= dMax)) return false;
  dValue = d;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // A pipe agent's program that ends early must not end the referee.
  signal(SIGPIPE, SIG_IGN);
  tagMatchOptions Options;
  bool bJson = false, bA = false, bB = false;
  // A branch for a flag with a value tests both together and steps i over the value only once it
  // is accepted. A known flag with a missing or out-of-range value therefore falls through to the
  // last branch: "--deals 0" ends as bad argument "--deals" with status 2. A repeated flag
  // overwrites the earlier setting.
  for (int i = 1; i < argc; i++) {
    const char* szArg = argv[i];
    const char* szValue = i + 1 < argc ? argv[i + 1] : nullptr;
    long long n = 0;
    double d = 0;
    if (std::strcmp(szArg, "--help") == 0 || std::strcmp(szArg, "-h") == 0) {
      // Help ends the run before the check for --a and --b, but a bad argument to its left has
      // already ended it with status 2.
      std::printf(kUsage);
      return 0;
    } else if (std::strcmp(szArg, "--json") == 0) {
      bJson = true;
    } else if (std::strcmp(szArg, "--a") == 0 && szValue != nullptr) {
      // The next word is taken as it stands, even one that starts with dashes; an agent that
      // cannot be made shows up later, when RunMatch fails.
      Options.szAgentA = argv[++i];
      bA = true;
    } else if (std::strcmp(szArg, "--b") == 0 && szValue != nullptr) {
      Options.szAgentB = argv[++i];
      bB = true;
    } else if (std::strcmp(szArg, "--deals") == 0 && ParseNumber(szValue, 1, 10000000, n)) {
      Options.nDeals = static_cast<unsigned>(n);
      i++;
    } else if (std::strcmp(szArg, "--seed") == 0 && ParseNumber(szValue, 0, 0x7FFFFFFFll, n)) {
      // The upper bound of 0x7FFFFFFF keeps the seed within a long even where long has 32 bits.
      Options.nSeed = static_cast<long>(n);
      i++;
    } else if (std::strcmp(szArg, "--threads") == 0 && ParseNumber(szValue, 1, 256, n)) {
      Options.nThreads = static_cast<unsigned>(n);
      i++;
    } else if (std::strcmp(szArg, "--expert-ms") == 0 && ParseNumber(szValue, 1, 600000, n)) {
      Options.nExpertBudgetMs = static_cast<unsigned>(n);
      i++;
    } else if (std::strcmp(szArg, "--expert-samples") == 0 && ParseNumber(szValue, 1, 1000000, n)) {
      Options.nExpertSamples = static_cast<unsigned>(n);
      i++;
    } else if (std::strcmp(szArg, "--bidding") == 0 && szValue != nullptr &&
               (std::strcmp(szValue, "table") == 0 || std::strcmp(szValue, "agents") == 0)) {
      // The condition has already limited the value to two words, so one comparison settles it:
      // what is not "agents" here is "table".
      Options.bAgentsBid = std::strcmp(argv[++i], "agents") == 0;
    } else if (std::strcmp(szArg, "--expert-bid") == 0 && szValue != nullptr &&
               (std::strcmp(szValue, "sampled") == 0 || std::strcmp(szValue, "rules") == 0)) {
      Options.bExpertSampledBid = std::strcmp(argv[++i], "sampled") == 0;
    } else if (std::strcmp(szArg, "--expert-drop") == 0 && ParseDecimal(szValue, 0, 10, d)) {
      Options.dExpertDropSigmas = d;
      i++;
    } else if (std::strcmp(szArg, "--expert-playout") == 0 && szValue != nullptr &&
               (std::strcmp(szValue, "quick") == 0 || std::strcmp(szValue, "rules") == 0)) {
      Options.bExpertRulesPlayouts = std::strcmp(argv[++i], "rules") == 0;
    } else {
      std::fprintf(stderr, "ddz-match: bad argument \"%s\"\n", szArg);
      std::fprintf(stderr, kUsage);
      return 2;
    }
  }
  // The two flags record that the options were given, so an empty agent name passes this check and
  // is left to RunMatch.
  if (!bA || !bB) {
    std::fprintf(stderr, "ddz-match: --a and --b name the two agents\n");
    std::fprintf(stderr, kUsage);
    return 2;
  }
  tagMatchReport Report;
  std::string szError;
  if (!RunMatch(Options, Report, szError)) {
    std::fprintf(stderr, "ddz-match: %s\n", szError.c_str());
    return 1;
  }
  // The JSON form gets its newline here, while the text form is printed just as it is returned.
  // fputs keeps a percent sign in the report from being read as a format.
  const std::string szOut = bJson ? FormatMatchJson(Report) + "\n" : FormatMatchText(Report);
  std::fputs(szOut.c_str(), stdout);
  return 0;
}
