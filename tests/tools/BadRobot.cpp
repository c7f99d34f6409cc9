// A robot-protocol program that breaks the rules on purpose, for the referee's tests:
//   pass      answers every go with "pass" (illegal whenever it leads)
//   garbage   answers every go with a line that is no answer
//   exit      leaves as soon as it is asked to play
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
  const std::string szMode = argc > 1 ? argv[1] : "pass";
  std::string szLine;
  while (std::getline(std::cin, szLine)) {
    if (szLine == "quit") return 0;
    if (szLine.rfind("go", 0) != 0) continue;
    if (szMode == "exit") return 0;
    std::puts(szMode == "garbage" ? "hello there" : "pass");
    std::fflush(stdout);
  }
  return 0;
}
