// CGameLogicS: the rule object of the in-process table and of every robot seat. The shared
// card model with the table's rules (nothing beats the rocket; removal from lists of up to
// a whole deck), the analysis with its success flag, and the good-card table used to shape
// a favourable deal.
#pragma once

#include "CardLogic.h"

inline constexpr BYTE GOOD_CARD_COUNT = 38;

class CGameLogicS : public CCardLogic<CTableRules> {
 public:
  // Aces and 2s colour by colour, both jokers, 7-8-9 of every colour, 10-J-Q-K of every
  // colour; no 3, 4, 5 or 6.
  static const BYTE m_cbGoodcardData[GOOD_CARD_COUNT];

  CGameLogicS();
  virtual ~CGameLogicS();
};
