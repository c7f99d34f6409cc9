// The local table: the public header of the table library.
//   CMD_Game.h             the message set of the card game (statuses, commands, records)
//   TableSeat.h            the seat interface, the queued message and the receive queue
//   TableClock.h           the clock the table and the robots run on; the virtual clock
//   TableFrameSink.h       CTableFrameSink, the in-process table
//   AndroidUserItemSink.h  CAndroidUserItemSink, a robot seat
//   SelfPlay.h             robot self-play on a virtual clock
#pragma once

#include "proto/CMD_Game.h"
#include "table/AndroidUserItemSink.h"
#include "table/SelfPlay.h"
#include "table/TableClock.h"
#include "table/TableFrameSink.h"
#include "table/TableSeat.h"
