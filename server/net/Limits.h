// The limits every connection of a server lives under. Each one is a setting (server/app
// reads them from the configuration file); the defaults suit a home network.
#pragma once

#include <cstddef>

#include "net/ChannelCodec.h"

namespace srvnet {

struct Limits {
  // The largest frame a client may send, head included (the first frame may carry its
  // 4-byte key on top): 8 to 8192.
  int maxFrameSize = net::kMaxFrameSize;
  // Reply bytes a connection may hold unwritten; a client that does not read is closed. The
  // logon's answer (user data and the whole server list) and a room logon's (about 370 bytes
  // for every user in the room: 1 MiB holds a room of 2,800) are written at once and must fit.
  std::size_t maxBufferedBytes = 1024 * 1024;
  // Seconds without a frame from the client before its connection closes.
  double idleTimeout = 60;
  // Seconds a frame may stay incomplete once its first byte arrived (a slow sender).
  double incompleteTimeout = 10;
  // Seconds of silence after which the server sends a detect frame (0: never). Its echo
  // counts as a frame, so a client that answers detects is not idle: a player thinking at a
  // table or reading the room list is not closed for idling.
  double detectInterval = 20;
  // Connections held at once, in all and from one address.
  std::size_t maxConnections = 4096;
  std::size_t maxConnectionsPerAddress = 64;
  // Frames a connection may send per second on average, and in one burst.
  double requestsPerSecond = 20;
  double requestBurst = 40;
  // Seconds news for a client (SendNews: what others in the room did) may wait to leave with
  // the client's next frames, so that a busy room's news costs one write, not one each.
  double newsDelay = 0.1;
};

}  // namespace srvnet
