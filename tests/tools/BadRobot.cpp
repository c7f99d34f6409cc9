// A robot-protocol program that breaks the rules on purpose, for the referee's tests:
//   pass      answers every go with "pass" (illegal whenever it leads)
//   garbage   answers every go with a line that is no answer
//   exit      leaves as soon as it is asked to play
//   bidone    bids 1 whenever asked to bid (refused when a bid of 1 stands) and passes plays
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
  const std::string szMode = argc > 1 ? argv[1] : "pass";
  std::string szLine;
  bool bBidding = false;
  while (std::getline(std::cin, szLine)) {
    if (szLine == "quit") return 0;
    if (szLine.rfind("newgame", 0) == 0) bBidding = true;
    if (szLine.rfind("landlord", 0) == 0) bBidding = false;
    if (szLine.rfind("go", 0) != 0) continue;
    if (szMode == "exit") return 0;
    const bool bBidOne = szMode == "bidone" && bBidding;
    std::puts(szMode == "garbage" ? "hello there" : bBidOne ? "bid 1" : "pass");
    std::fflush(stdout);
  }
  return 0;
}
