// CGameLogicS: construction of the facade and its parts.
#include "rules/GameLogicS.h"

CGameLogicS::CGameLogicS() = default;

CGameLogicS::~CGameLogicS() = default;
