// CGameLogicS: construction of the facade and its parts.
#include "rules/GameLogicS.h"

CGameLogicS::CGameLogicS() { m_StackHandCardInfo.InitStack(); }

CGameLogicS::~CGameLogicS() { m_StackHandCardInfo.ClearAll(); }
