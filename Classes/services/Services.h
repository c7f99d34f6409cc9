// Account services: the public header of the services library.
//   ServiceLink.h   how the services reach the logon server
//   IdCard.h        CIdCard, the player card, ChangeHead, its head-picture chooser, the
//                   honour rank (the records are in proto/CMD_IdCard.h)
//   AlmsScore.h     CAlmsScore, the relief-grant dialog
#pragma once

#include "services/AlmsScore.h"
#include "services/IdCard.h"
#include "services/ServiceLink.h"
