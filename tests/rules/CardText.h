// Test helpers: card lists written as text ("3 3 4 4 SJ BJ", faces 3..9 T J Q K A 2, jokers
// SJ BJ), each face taking the next colour (0, 1, 2, 3) so lists read like real hands.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "rules/Rules.h"

using Cards = std::vector<BYTE>;

inline Cards MakeCards(const std::string& text) {
  Cards cards;
  int nextColour[16] = {};
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') i++;
    size_t j = i;
    while (j < text.size() && text[j] != ' ') j++;
    if (j == i) break;
    std::string word = text.substr(i, j - i);
    i = j;
    if (word == "SJ") {
      cards.push_back(0x4E);
      continue;
    }
    if (word == "BJ") {
      cards.push_back(0x4F);
      continue;
    }
    static const std::string kFaces = "A23456789TJQK";
    size_t face = (word == "10") ? 9 : kFaces.find(word[0]);
    if (face == std::string::npos || (word.size() != 1 && word != "10")) {
      std::fprintf(stderr, "bad card word '%s'\n", word.c_str());
      cards.push_back(0);
      continue;
    }
    int colour = nextColour[face]++ & 3;
    cards.push_back(static_cast<BYTE>((colour << 4) | (face + 1)));
  }
  return cards;
}

// Sorted by value, as the rules expect.
inline Cards Sorted(Cards cards) {
  CGameLogic::SortCardList(cards.data(), static_cast<BYTE>(cards.size()), SORT_BY_VALUE);
  return cards;
}

inline Cards SortedCards(const std::string& text) { return Sorted(MakeCards(text)); }

// Faces as text, in the given order (colours dropped), e.g. "9 K 5".
inline std::string FaceText(const BYTE* cards, size_t count) {
  std::string out;
  for (size_t i = 0; i < count; i++) {
    BYTE c = cards[i];
    std::string word;
    if (c == 0x4E)
      word = "SJ";
    else if (c == 0x4F)
      word = "BJ";
    else if ((c & 0x0F) >= 1 && (c & 0x0F) <= 13)
      word = std::string(1, "A23456789TJQK"[(c & 0x0F) - 1]);
    else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "%02X", c);
      word = buf;
    }
    if (!out.empty()) out += ' ';
    out += word;
  }
  return out;
}
inline std::string FaceText(const Cards& cards) { return FaceText(cards.data(), cards.size()); }

inline std::string HexText(const BYTE* cards, size_t count) {
  std::string out;
  char buf[8];
  for (size_t i = 0; i < count; i++) {
    std::snprintf(buf, sizeof buf, i ? " %02X" : "%02X", cards[i]);
    out += buf;
  }
  return out;
}
inline std::string HexText(const Cards& cards) { return HexText(cards.data(), cards.size()); }
