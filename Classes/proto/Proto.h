// Wire records: the public header of the proto library, one header per protocol family.
//   CMD_Frame.h       the frame head and the command pair of every message
//   CMD_Game.h        the card game (mains 100 to 102): statuses, commands, records
//   IPCMessages.h     between the room and the game client, the user record
//   CMD_Logon.h       logon, registration and the TV logon notice (mains 2645, 1, 2647)
//   CMD_ServerList.h  the server list (main 2)
//   CMD_Bank.h        the bank collect (main 2646)
//   CMD_IdCard.h      the player card and head picture (main 2650)
//   CMD_Room.h        the room connection: logon, users, tables, system messages
// Every record is packed and little-endian, its size and field offsets asserted. Nothing
// here depends on more than Classes/common, so a server links it without any screen.
#pragma once

#include "proto/CMD_Bank.h"
#include "proto/CMD_Frame.h"
#include "proto/CMD_Game.h"
#include "proto/CMD_IdCard.h"
#include "proto/CMD_Logon.h"
#include "proto/CMD_Room.h"
#include "proto/CMD_ServerList.h"
#include "proto/IPCMessages.h"
