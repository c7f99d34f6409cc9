// The local table: the public header of the table library.
//   CMD_Game.h             the message set of the card game (statuses, commands, records)
//   TableSeat.h            the seat interface, the queued message and the receive queue
//   TableFrameSink.h       CTableFrameSink, the in-process table
//   AndroidUserItemSink.h  CAndroidUserItemSink, a robot seat
//   SelfPlay.h             robot self-play on the virtual clock
#pragma once

#include "table/AndroidUserItemSink.h"
#include "proto/CMD_Game.h"
#include "table/SelfPlay.h"
#include "table/TableFrameSink.h"
#include "table/TableSeat.h"
