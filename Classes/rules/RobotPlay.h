// CRobotPlay: the robot's choice of play. SearchOutCard hands the decision to the strategy
// of the seat's role (the landlord, the farmer right after it, the farmer right before it),
// completes a bare triple that leads, applies the two emergency rules of a follow, and
// counts the landlord's plays in the knowledge.
//
// It holds both strategies on the knowledge and the play-out search it is given (both
// outlive it); counting the landlord's plays is the only change it makes to the knowledge.
#pragma once

#include "rules/BankerStrategy.h"
#include "rules/FarmerStrategy.h"

// The partner rule of the table's robot seats: a farmer leaves its partner's standing play
// alone unless it is a low single, pair or triple with an attachment (below the ace, the
// pair of kings, three jacks with a five); a plane without wings may be overtaken.
bool PartnerPlayStands(const BYTE cbCards[], BYTE cbCount);

class CRobotPlay : private CPlayEnumerator {
 public:
  CRobotPlay(CDealKnowledge& Knowledge, CPlayOutSearch& Search)
      : m_Knowledge(Knowledge), m_Banker(Knowledge, Search), m_Farmer(Knowledge, Search) {}
  CRobotPlay(const CRobotPlay&) = delete;
  CRobotPlay& operator=(const CRobotPlay&) = delete;

  // The robot's play: turn count 0 means it leads. Always true; a count of 0 is a pass.
  bool SearchOutCard(const BYTE cbHandCardData[], BYTE cbHandCardCount, const BYTE cbTurnCardData[],
                     BYTE cbTurnCardCount, WORD wOutCardUser, WORD wMeChairID,
                     tagOutCardResult& OutCardResult);

  CBankerStrategy& Banker() { return m_Banker; }
  CFarmerStrategy& Farmer() { return m_Farmer; }

 private:
  CDealKnowledge& m_Knowledge;
  CBankerStrategy m_Banker;
  CFarmerStrategy m_Farmer;
};
