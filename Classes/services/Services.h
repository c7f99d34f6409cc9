// Account services: the public header of the services library.
//   ServiceLink.h   how the services reach the logon server
//   IdCard.h        CIdCard, the player card, ChangeHead, its head-picture chooser, the
//                   honour rank (the records are in proto/CMD_IdCard.h)
//   AlmsScore.h     CAlmsScore, the relief-grant dialog
//   LuckTurn.h      CLuckTurn, the lucky wheel (records in proto/CMD_Activity.h)
//   LuckHand.h      CLuckHandView and CTotalPrize, the lucky hand and its lost prizes
//   Charge.h        CCharge, the recharge screen
//   ServiceScenes.h the room list and the game hall the services lead back to
#pragma once

#include "services/AlmsScore.h"
#include "services/Charge.h"
#include "services/IdCard.h"
#include "services/LuckHand.h"
#include "services/LuckTurn.h"
#include "services/ServiceLink.h"
#include "services/ServiceScenes.h"
