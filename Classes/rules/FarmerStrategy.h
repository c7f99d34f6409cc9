// CFarmerStrategy: the farmer robots' choice of play, against the landlord and with the
// partner. One body per form serves both farmers; bUnderside picks the farmer right after
// the landlord (true) or the one right before it (false), and with it the steps that only
// that farmer takes.
#pragma once

#include "rules/RoleStrategy.h"

class CFarmerStrategy : public CRoleStrategy {
 public:
  CFarmerStrategy(const CDealKnowledge& Knowledge, CPlayOutSearch& Search)
      : CRoleStrategy(Knowledge, Search) {}

  // Lead form: the hand (sorted by value) of chair wMeChairID leads; a pass only for an
  // empty hand or an unknown landlord.
  void Lead(bool bUnderside, const BYTE cbHandCardData[], BYTE cbHandCardCount, WORD wMeChairID,
            tagOutCardResult& OutCardResult);
  // Follow form: an answer to the turn (sorted) of wOutCardUser, or a pass (count 0).
  void Follow(bool bUnderside, const BYTE cbHandCardData[], BYTE cbHandCardCount, WORD wOutCardUser,
              const BYTE cbTurnCardData[], BYTE cbTurnCardCount, tagOutCardResult& OutCardResult);
};
