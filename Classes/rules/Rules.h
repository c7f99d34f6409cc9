// Card rules: the public header of the rules library.
//   CardLogic.h    the card byte, card types and the shared card model
//   GameLogic.h    CGameLogic, the game client's rules and play hints
//   GameLogicS.h   CGameLogicS, the table's and the robots' rules: a facade over
//                  DealKnowledge.h, DealShaper.h, PlayEnumerator.h, PlayOutSearch.h and
//                  RobotPlay.h (RoleStrategy.h, BankerStrategy.h, FarmerStrategy.h)
#pragma once

#include "rules/CardLogic.h"
#include "rules/GameLogic.h"
#include "rules/GameLogicS.h"
