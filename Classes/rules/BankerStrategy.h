// CBankerStrategy: the landlord robot's choice of play, against both farmers. The lead
// form chooses what to lead; the follow form answers a farmer's play or passes.
#pragma once

#include "rules/RoleStrategy.h"

class CBankerStrategy : public CRoleStrategy {
 public:
  CBankerStrategy(const CDealKnowledge& Knowledge, CPlayOutSearch& Search)
      : CRoleStrategy(Knowledge, Search) {}

  // Lead form: the hand (sorted by value) leads; a pass only for an empty hand.
  void Lead(const BYTE cbHandCardData[], BYTE cbHandCardCount, tagOutCardResult& OutCardResult);
  // Follow form: an answer to the turn (sorted) of wOutCardUser, or a pass (count 0).
  void Follow(const BYTE cbHandCardData[], BYTE cbHandCardCount, WORD wOutCardUser,
              const BYTE cbTurnCardData[], BYTE cbTurnCardCount, tagOutCardResult& OutCardResult);
};
