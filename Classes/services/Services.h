// Account services: the public header of the services library.
//   CMD_Services.h  records of the player-card commands, the honour rank
//   ServiceLink.h   how the services reach the logon server
//   IdCard.h        CIdCard, the player card, and ChangeHead, its head-picture chooser
//   AlmsScore.h     CAlmsScore, the relief-grant dialog
#pragma once

#include "services/AlmsScore.h"
#include "services/CMD_Services.h"
#include "services/IdCard.h"
#include "services/ServiceLink.h"
