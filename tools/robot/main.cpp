// ddz-robot: our robots behind the robot protocol on standard input and output (see
// --help, and tools/robot/RobotProtocol.h).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "tools/robot/RobotProtocol.h"

namespace {

// Runs one robot as a console program: options choose the robot, its time budget and its seed,
// then each input line goes through one session until the session ends or input runs out. The
// session keeps the game state between lines, so the order of lines matters. Answers go to
// standard output, which carries only protocol lines during a session, and start-up errors go to
// standard error with exit status 2.
const char kHelp[] =
    "usage: ddz-robot [--robot expert|quick|random] [--budget MS] [--seed S]\n"
    "\n"
    "Plays one seat of Fight the Landlord through a line protocol on standard input and\n"
    "output. The robot decides from what its seat can know: its hand, the bottom cards once\n"
    "shown, and the bids and plays it is told.\n"
    "\n"
    "  --robot NAME   expert (default): samples deals of the unseen cards and plays each\n"
    "                 candidate out; quick: the fast robot the expert bids with;\n"
    "                 random: a uniformly random legal play\n"
    "  --budget MS    the expert's time per decision when go names none (default 200)\n"
    "  --seed S       seeds the robot's choices (default 1)\n"
    "\n"
    "Commands, one per line (seats 0..2):\n"
    "  newgame SEAT FIRST CARD*17    a new game: this robot's seat, the first bidder, its cards\n"
    "  bid SEAT N                    a seat's bid, 1..3, or 0 for a pass\n"
    "  landlord SEAT CARD CARD CARD  the landlord and the bottom cards\n"
    "  play SEAT CARD...             a seat's play\n"
    "  pass SEAT                     a seat's pass\n"
    "  go [MS]                       the robot's bid or play within MS milliseconds; answers\n"
    "                                \"bid N\", \"play CARD...\" or \"pass\"\n"
    "  isready                       answers \"readyok\"\n"
    "  quit                          ends the session\n"
    "Cards: face 3 4 5 6 7 8 9 T J Q K A 2 and suit d c h s (\"Td\", \"2s\"); jokers SJ, BJ.\n"
    "After the rocket the same seat leads again. Events get no answer; a line that cannot be\n"
    "read, or an event that cannot happen, gets one line \"error TEXT\" and changes nothing.\n"
    "\n"
    "Example session (> to the robot, < from it):\n"
    "  > newgame 1 1 3d 3c 4d 5d 6d 7d 8d 9d Td Jd Qd Kd Ad 2d 2c SJ BJ\n"
    "  > go\n"
    "  < bid 3\n"
    "  > bid 1 3\n"
    "  > landlord 1 4c 4h 4s\n"
    "  > go 50\n"
    "  < play BJ SJ\n"
    "  > play 1 BJ SJ\n"
    "  > go 50\n"
    "  < play 2c 2d\n"
    "  > bid 0 9\n"
    "  < error bid: a seat 0..2 and a bid 0..3\n"
    "  > quit\n";

// Reads a whole decimal number and sets nValue only on success, so a caller's value survives a
// refusal. "12x" fails because parsing stops at the x, and "abc" because it stops at the first
// character.
bool ParseNumber(const char* szText, long long nMin, long long nMax, long long& nValue) {
  if (szText == nullptr || *szText == 0) return false;
  // strtoll never clears errno, so a stale error would otherwise make a good number fail the
  // overflow test below.
  errno = 0;
  char* pEnd = nullptr;
  const long long n = std::strtoll(szText, &pEnd, 10);
  if (errno != 0 || *pEnd != 0 || n < nMin || n > nMax) return false;
  nValue = n;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string szRobot = "expert";
  tagExpertSettings Settings;
  long long nSeed = 1;
  for (int i = 1; i < argc; i++) {
    const char* szArg = argv[i];
    long long n = 0;
    if (std::strcmp(szArg, "--help") == 0 || std::strcmp(szArg, "-h") == 0) {
      std::fputs(kHelp, stdout);
      return 0;
    } else if (std::strcmp(szArg, "--robot") == 0 && i + 1 < argc) {
      szRobot = argv[++i];
    } else if (std::strcmp(szArg, "--budget") == 0 && i + 1 < argc &&
               ParseNumber(argv[i + 1], 1, 3600000, n)) {
      i++;
      Settings.nBudgetMs = static_cast<unsigned>(n);
    } else if (std::strcmp(szArg, "--seed") == 0 && i + 1 < argc &&
               ParseNumber(argv[i + 1], 0, 0x7FFFFFFFll, n)) {
      i++;
      nSeed = n;
    } else {
      std::fprintf(stderr, "ddz-robot: bad argument \"%s\" (see --help)\n", szArg);
      return 2;
    }
  }
  std::unique_ptr<robotproto::IViewRobot> pRobot =
      robotproto::MakeViewRobot(szRobot, Settings, static_cast<std::uint64_t>(nSeed));
  // An unknown name gives a null pointer, which must be caught before the session takes ownership.
  if (!pRobot) {
    std::fprintf(stderr, "ddz-robot: unknown robot \"%s\" (expert, quick or random)\n",
                 szRobot.c_str());
    return 2;
  }
  robotproto::CRobotSession Session(std::move(pRobot));
  std::string szLine, szOut;
  while (std::getline(std::cin, szLine)) {
    const bool bGoOn = Session.HandleLine(szLine, szOut);
    // An event that is accepted leaves szOut empty, and no blank line may be sent for it.
    if (!szOut.empty()) {
      std::fputs(szOut.c_str(), stdout);
      std::fputc('\n', stdout);
      // Output to a pipe is normally buffered in blocks, so without the flush a driver waiting for
      // its answer could hang.
      std::fflush(stdout);
    }
    // Tested after the output, so text from the final line is still written.
    if (!bGoOn) break;
  }
  // End of input counts as a normal end, just like quit.
  return 0;
}
