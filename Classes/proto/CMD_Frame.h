// The frame head of the channel and the command pair that heads every network message and
// every game request handed to the kernel.
#pragma once

#include <cstdint>

#include "common/WireRecord.h"

#pragma pack(push, 1)
// The command pair that heads every message.
struct CMD_Command {
  std::uint16_t wMainCmdID;
  std::uint16_t wSubCmdID;
};
// The 8-byte head of every frame.
struct CMD_FrameHead {
  std::uint8_t cbFrameTag;   // always kFrameTag
  std::uint8_t cbCheckSum;   // makes the 8-bit sum of the plain bytes from offset 4 zero
  std::uint16_t wFrameSize;  // whole frame, head (and the first frame's key) included
  CMD_Command CommandInfo;
};
#pragma pack(pop)
WIRE_RECORD_SIZE(CMD_Command, 4);
WIRE_FIELD_OFFSET(CMD_Command, wSubCmdID, 2);
WIRE_RECORD_SIZE(CMD_FrameHead, 8);
WIRE_FIELD_OFFSET(CMD_FrameHead, cbCheckSum, 1);
WIRE_FIELD_OFFSET(CMD_FrameHead, wFrameSize, 2);
WIRE_FIELD_OFFSET(CMD_FrameHead, CommandInfo, 4);
