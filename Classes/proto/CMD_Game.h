// The message set of the card game: game statuses, main and sub commands, and the packed
// records that the table, the robot seats, the game client and a server exchange.
//
// Offline the in-process table hands these records to its seats directly (no main command,
// no framing); online they travel under MAIN_GAME inside the channel's CMD_Command header.
// Frame-level messages (MAIN_FRAME, MAIN_EXTRA) travel online only.
//
// Every record is little-endian and packed exactly as laid out below; pad bytes are sent as
// zero and never read. Chairs are 0..2, INVALID_CHAIR (0xFFFF) means no chair. This header
// depends on the common types only, never on the engine, so a server can include it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/GameTypes.h"
#include "common/WireRecord.h"

// ---- Constants -------------------------------------------------------------------------
// The deal sizes are those of the card model: NORMAL_COUNT (17 dealt), MAX_COUNT (20, the
// width of every per-chair card row), BACK_COUNT (3 bottom cards), FULL_COUNT (54).

inline constexpr BYTE BID_PASS = 255;  // the bid value for passing
inline constexpr BYTE BID_TOP = 3;     // the highest bid; it ends the bidding at once

// Game statuses (held by the kernel and the controller).
inline constexpr BYTE GAME_STATUS_FREE = 0;    // between games
inline constexpr BYTE GAME_STATUS_BID = 100;   // bidding for the landlord
inline constexpr BYTE GAME_STATUS_PLAY = 101;  // cards being played

// Main commands (first field of CMD_Command, online only).
inline constexpr WORD MAIN_GAME = 100;   // the card-game sub-commands below
inline constexpr WORD MAIN_FRAME = 101;  // frame messages
inline constexpr WORD MAIN_EXTRA = 102;  // extension messages read by the kernel

// ---- Table-to-seat sub-commands (MAIN_GAME) ----------------------------------------------
inline constexpr WORD SUB_TRUSTEE = 4;         // CMD_Trustee, both directions
inline constexpr WORD SUB_S_DEAL = 100;        // CMD_S_Deal, one copy per chair
inline constexpr WORD SUB_S_BID = 101;         // CMD_S_Bid
inline constexpr WORD SUB_S_BANKER = 102;      // CMD_S_Banker, one copy per chair
inline constexpr WORD SUB_S_PLAY = 103;        // CMD_S_Play, 6 + n bytes
inline constexpr WORD SUB_S_PASS = 104;        // CMD_S_Pass
inline constexpr WORD SUB_S_GAME_END = 105;    // CMD_S_GameEnd
inline constexpr WORD SUB_S_BASE_SCORE = 107;  // online only; any record, ignored
inline constexpr WORD SUB_S_SHOW_JOIN = 108;   // online only; any record, ignored
inline constexpr WORD SUB_S_USER_INFO = 109;   // online only; any record, ignored

// ---- Seat-to-table sub-commands (MAIN_GAME) ----------------------------------------------
inline constexpr WORD SUB_C_BID = 1;       // one byte: 1..3, or BID_PASS
inline constexpr WORD SUB_C_PLAY = 2;      // CMD_C_Play, 1 + n bytes
inline constexpr WORD SUB_C_PASS = 3;      // no record
inline constexpr WORD SUB_C_CONTINUE = 7;  // online only: continue after a game end
inline constexpr WORD SUB_C_START = 8;     // offline only: start a game (chair 0 only)

// ---- Frame sub-commands (MAIN_FRAME, online only) ----------------------------------------
inline constexpr WORD SUB_FRAME_OPTION = 1;         // client: one byte, 0 (no look-on)
inline constexpr WORD SUB_FRAME_READY = 2;          // client: no record
inline constexpr WORD SUB_FRAME_LOOKON = 3;         // both: CMD_FrameLookon
inline constexpr WORD SUB_FRAME_STATUS = 100;       // server: CMD_FrameStatus
inline constexpr WORD SUB_FRAME_SCENE = 101;        // server: the scene of the status
inline constexpr WORD SUB_FRAME_CHAT = 200;         // both: CMD_FrameChat
inline constexpr WORD SUB_FRAME_CHAT_FACE = 201;    // client: CMD_FrameChat, phrase != 0
inline constexpr WORD SUB_FRAME_MESSAGE = 300;      // server: CMD_FrameMessage with text
inline constexpr WORD SUB_FRAME_MESSAGE_ID = 301;   // server: CMD_FrameMessageID
inline constexpr WORD SUB_FRAME_MESSAGE_FMT = 302;  // server: CMD_FrameMessageFmt
inline constexpr WORD SUB_FRAME_IGNORED_303 = 303;  // server: accepted without effect
inline constexpr WORD SUB_FRAME_IGNORED_400 = 400;  // server: accepted without effect
inline constexpr WORD SUB_FRAME_IGNORED_500 = 500;  // server: accepted without effect
inline constexpr WORD SUB_FRAME_TASK = 651;         // server: any record, for the task hook

// Flag bits of CMD_FrameMessage::wFlags that the client acts on.
inline constexpr WORD FRAME_MESSAGE_TASK = 0x0040;       // a task message
inline constexpr WORD FRAME_MESSAGE_NO_GOLD_A = 0x1000;  // with NO_GOLD_B: no-gold handling
inline constexpr WORD FRAME_MESSAGE_NO_GOLD_B = 0x2000;

// ---- Extension sub-commands (MAIN_EXTRA, read by the kernel) -----------------------------
inline constexpr WORD SUB_EXTRA_500 = 500;  // accepted without effect
inline constexpr WORD SUB_EXTRA_501 = 501;  // accepted without effect
inline constexpr WORD SUB_EXTRA_503 = 503;  // accepted without effect
inline constexpr WORD SUB_EXTRA_552 = 552;  // accepted without effect
inline constexpr WORD SUB_EXTRA_553 = 553;  // accepted without effect
inline constexpr WORD SUB_EXTRA_554 = 554;  // exactly EXTRA_554_555_SIZE bytes, no effect
inline constexpr WORD SUB_EXTRA_555 = 555;  // exactly EXTRA_554_555_SIZE bytes, no effect
inline constexpr WORD SUB_EXTRA_556 = 556;  // CMD_ExtraUserWords
inline constexpr WORD SUB_EXTRA_559 = 559;  // CMD_ExtraUserBlock
inline constexpr WORD EXTRA_554_555_SIZE = 228;

// Room kind ranges that change behaviour (CMD_S_GameEnd::wRoomKind and the scenes).
inline constexpr WORD ROOM_KIND_OFFLINE = 0xFFFF;  // what the in-process table sends
inline constexpr WORD ROOM_KIND_AUTO_READY_FIRST = 20001;
inline constexpr WORD ROOM_KIND_AUTO_READY_LAST = 20100;
inline constexpr WORD ROOM_KIND_COUNTDOWN_FIRST = 22000;
inline constexpr WORD ROOM_KIND_COUNTDOWN_LAST = 22100;

inline constexpr std::int32_t OFFLINE_BASE_SCORE = 100;  // score of one point offline

// Spring flags of CMD_S_GameEnd::cbSpring.
inline constexpr BYTE SPRING_NONE = 0;
inline constexpr BYTE SPRING_LANDLORD = 1;  // the landlord won, no farmer played a card
inline constexpr BYTE SPRING_ANTI = 2;      // a farmer won, the landlord played only once

inline constexpr std::size_t MISSION_TEXT_SIZE = 200;
inline constexpr std::size_t SCENE_MISSION_TEXT_SIZE = 232;  // to the end of the play scene
inline constexpr std::size_t CHAT_TEXT_MAX = 512;            // largest chat text with NUL
inline constexpr std::size_t FRAME_MESSAGE_TEXT_MAX = 1024;  // largest message text with NUL

#pragma pack(push, 1)

// ---- Records of MAIN_GAME ----------------------------------------------------------------

// Automatic play switched on or off for a chair (4 bytes, both directions).
struct CMD_Trustee {
  WORD wChairID;
  BYTE cbAutoPlay;  // 1 on, 0 off
  BYTE cbPad;
};
WIRE_RECORD_SIZE(CMD_Trustee, 4);
WIRE_FIELD_OFFSET(CMD_Trustee, cbAutoPlay, 2);

// A play request: 1 + cbCardCount bytes are sent; cards in any order.
struct CMD_C_Play {
  BYTE cbCardCount;  // 1..MAX_COUNT
  BYTE cbCardData[MAX_COUNT];
};
WIRE_RECORD_SIZE(CMD_C_Play, 21);
WIRE_FIELD_OFFSET(CMD_C_Play, cbCardData, 1);
inline constexpr std::size_t CMD_C_PLAY_HEAD = offsetof(CMD_C_Play, cbCardData);

// A deal (108 bytes). Row c holds chair c's 17 cards sorted descending, bytes 17..19 zero.
struct CMD_S_Deal {
  WORD wCurrentUser;  // the first bidder
  BYTE cbCardData[GAME_PLAYER][MAX_COUNT];
  BYTE cbBottomCard[BACK_COUNT];  // sorted
  BYTE cbPad1[3];
  std::uint32_t dwUserID[GAME_PLAYER];  // online only
  WORD wTableID;                        // online only
  BYTE cbPad2[26];
};
WIRE_RECORD_SIZE(CMD_S_Deal, 108);
WIRE_FIELD_OFFSET(CMD_S_Deal, cbCardData, 2);
WIRE_FIELD_OFFSET(CMD_S_Deal, cbBottomCard, 62);
WIRE_FIELD_OFFSET(CMD_S_Deal, dwUserID, 68);
WIRE_FIELD_OFFSET(CMD_S_Deal, wTableID, 80);
WIRE_FIELD_OFFSET(CMD_S_Deal, cbPad2, 82);

// An accepted bid (6 bytes).
struct CMD_S_Bid {
  WORD wBidUser;
  WORD wCurrentUser;  // the next bidder; INVALID_CHAIR when the bidding is over
  BYTE cbBid;         // 1..3 or BID_PASS
  BYTE cbTopBid;      // highest bid so far, 0 while nobody bid
};
WIRE_RECORD_SIZE(CMD_S_Bid, 6);
WIRE_FIELD_OFFSET(CMD_S_Bid, wCurrentUser, 2);
WIRE_FIELD_OFFSET(CMD_S_Bid, cbBid, 4);
WIRE_FIELD_OFFSET(CMD_S_Bid, cbTopBid, 5);

// Bidding over: the landlord takes the bottom cards and leads (220 bytes).
struct CMD_S_Banker {
  WORD wLandlord;
  BYTE cbTopBid;  // the winning bid, 1..3
  BYTE cbPad1;
  WORD wCurrentUser;  // the landlord
  BYTE cbPad2[2];
  std::int32_t lBaseScore;  // OFFLINE_BASE_SCORE offline
  BYTE cbBottomCard[BACK_COUNT];
  BYTE cbPad3;
  char szMission[MISSION_TEXT_SIZE];  // GB18030, NUL-terminated; empty offline
  BYTE cbPad4[4];
};
WIRE_RECORD_SIZE(CMD_S_Banker, 220);
WIRE_FIELD_OFFSET(CMD_S_Banker, cbTopBid, 2);
WIRE_FIELD_OFFSET(CMD_S_Banker, wCurrentUser, 4);
WIRE_FIELD_OFFSET(CMD_S_Banker, lBaseScore, 8);
WIRE_FIELD_OFFSET(CMD_S_Banker, cbBottomCard, 12);
WIRE_FIELD_OFFSET(CMD_S_Banker, szMission, 16);
WIRE_FIELD_OFFSET(CMD_S_Banker, cbPad4, 216);

// An accepted play: 6 + cbCardCount bytes are sent.
struct CMD_S_Play {
  BYTE cbCardCount;
  BYTE cbPad;
  WORD wCurrentUser;  // == wPlayUser after a rocket; INVALID_CHAIR when the hand emptied
  WORD wPlayUser;
  BYTE cbCardData[MAX_COUNT];  // sorted descending
};
WIRE_RECORD_SIZE(CMD_S_Play, 26);
WIRE_FIELD_OFFSET(CMD_S_Play, wCurrentUser, 2);
WIRE_FIELD_OFFSET(CMD_S_Play, wPlayUser, 4);
WIRE_FIELD_OFFSET(CMD_S_Play, cbCardData, 6);
inline constexpr std::size_t CMD_S_PLAY_HEAD = offsetof(CMD_S_Play, cbCardData);

// An accepted pass (6 bytes).
struct CMD_S_Pass {
  BYTE cbNewTurn;  // 1: the trick is over, the standing chair leads anew
  BYTE cbPad;
  WORD wPassUser;
  WORD wCurrentUser;
};
WIRE_RECORD_SIZE(CMD_S_Pass, 6);
WIRE_FIELD_OFFSET(CMD_S_Pass, wPassUser, 2);
WIRE_FIELD_OFFSET(CMD_S_Pass, wCurrentUser, 4);

// The game is over (88 bytes).
struct CMD_S_GameEnd {
  std::int32_t lReserved1;
  std::int32_t lScore[GAME_PLAYER];  // the three sum to 0
  BYTE cbCardCount[GAME_PLAYER];     // cards left in each hand
  BYTE cbCardData[FULL_COUNT];       // chair 0's cards left, then 1's, then 2's
  BYTE cbReserved2;
  BYTE cbReserved3;
  BYTE cbPad1[5];
  WORD wRoomKind;  // ROOM_KIND_OFFLINE from the in-process table
  BYTE cbSpring;   // SPRING_NONE, SPRING_LANDLORD, SPRING_ANTI
  BYTE cbPad2;
  std::uint32_t dwReserved4;
};
WIRE_RECORD_SIZE(CMD_S_GameEnd, 88);
WIRE_FIELD_OFFSET(CMD_S_GameEnd, lScore, 4);
WIRE_FIELD_OFFSET(CMD_S_GameEnd, cbCardCount, 16);
WIRE_FIELD_OFFSET(CMD_S_GameEnd, cbCardData, 19);
WIRE_FIELD_OFFSET(CMD_S_GameEnd, cbReserved2, 73);
WIRE_FIELD_OFFSET(CMD_S_GameEnd, cbReserved3, 74);
WIRE_FIELD_OFFSET(CMD_S_GameEnd, wRoomKind, 80);
WIRE_FIELD_OFFSET(CMD_S_GameEnd, cbSpring, 82);
WIRE_FIELD_OFFSET(CMD_S_GameEnd, dwReserved4, 84);

// ---- Scene records (online only; bytes not named are not interpreted) --------------------

struct CMD_S_SceneFree {
  std::int32_t lBaseScore;
  BYTE cbUnused1[32];
  WORD wRoomKind;
  BYTE cbUnused2[66];
};
WIRE_RECORD_SIZE(CMD_S_SceneFree, 104);
WIRE_FIELD_OFFSET(CMD_S_SceneFree, wRoomKind, 36);

struct CMD_S_SceneBid {
  BYTE cbTopBid;
  BYTE cbUnused1[3];
  std::int32_t lBaseScore;
  WORD wCurrentUser;
  BYTE cbUnused2[3];
  BYTE cbCardData[GAME_PLAYER][MAX_COUNT];
  BYTE cbAutoPlay[GAME_PLAYER];
  BYTE cbUnused3[4];
  WORD wRoomKind;
  BYTE cbUnused4[54];
  BYTE cbBottomCard[BACK_COUNT];
  BYTE cbUnused5[29];
};
WIRE_RECORD_SIZE(CMD_S_SceneBid, 168);
WIRE_FIELD_OFFSET(CMD_S_SceneBid, lBaseScore, 4);
WIRE_FIELD_OFFSET(CMD_S_SceneBid, wCurrentUser, 8);
WIRE_FIELD_OFFSET(CMD_S_SceneBid, cbCardData, 13);
WIRE_FIELD_OFFSET(CMD_S_SceneBid, cbAutoPlay, 73);
WIRE_FIELD_OFFSET(CMD_S_SceneBid, wRoomKind, 80);
WIRE_FIELD_OFFSET(CMD_S_SceneBid, cbBottomCard, 136);

struct CMD_S_ScenePlay {
  WORD wLandlord;
  WORD wMultiple;
  std::int32_t lBaseScore;
  BYTE cbTopBid;
  BYTE cbUnused1;
  WORD wStandingUser;
  WORD wCurrentUser;
  BYTE cbBottomCard[BACK_COUNT];
  BYTE cbHandCards[GAME_PLAYER][MAX_COUNT];
  BYTE cbHandCount[GAME_PLAYER];
  BYTE cbStandingCount;  // 0: the current chair leads
  BYTE cbStandingCards[MAX_COUNT];
  BYTE cbAutoPlay[GAME_PLAYER];
  BYTE cbUnused2[4];
  WORD wRoomKind;
  BYTE cbPlayedCards[GAME_PLAYER][MAX_COUNT];
  BYTE cbPlayedCount[GAME_PLAYER];
  BYTE cbUnused3[51];
  char szMission[SCENE_MISSION_TEXT_SIZE];  // as CMD_S_Banker::szMission
};
WIRE_RECORD_SIZE(CMD_S_ScenePlay, 456);
WIRE_FIELD_OFFSET(CMD_S_ScenePlay, wMultiple, 2);
WIRE_FIELD_OFFSET(CMD_S_ScenePlay, lBaseScore, 4);
WIRE_FIELD_OFFSET(CMD_S_ScenePlay, cbTopBid, 8);
WIRE_FIELD_OFFSET(CMD_S_ScenePlay, wStandingUser, 10);
WIRE_FIELD_OFFSET(CMD_S_ScenePlay, wCurrentUser, 12);
WIRE_FIELD_OFFSET(CMD_S_ScenePlay, cbBottomCard, 14);
WIRE_FIELD_OFFSET(CMD_S_ScenePlay, cbHandCards, 17);
WIRE_FIELD_OFFSET(CMD_S_ScenePlay, cbHandCount, 77);
WIRE_FIELD_OFFSET(CMD_S_ScenePlay, cbStandingCount, 80);
WIRE_FIELD_OFFSET(CMD_S_ScenePlay, cbStandingCards, 81);
WIRE_FIELD_OFFSET(CMD_S_ScenePlay, cbAutoPlay, 101);
WIRE_FIELD_OFFSET(CMD_S_ScenePlay, wRoomKind, 108);
WIRE_FIELD_OFFSET(CMD_S_ScenePlay, cbPlayedCards, 110);
WIRE_FIELD_OFFSET(CMD_S_ScenePlay, cbPlayedCount, 170);
WIRE_FIELD_OFFSET(CMD_S_ScenePlay, szMission, 224);

// ---- Records of MAIN_FRAME -----------------------------------------------------------------

struct CMD_FrameLookon {
  std::uint32_t dwUserID;
  BYTE cbAllowLookon;  // 1: look-on allowed
  BYTE cbPad[3];
};
WIRE_RECORD_SIZE(CMD_FrameLookon, 8);
WIRE_FIELD_OFFSET(CMD_FrameLookon, cbAllowLookon, 4);

struct CMD_FrameStatus {
  BYTE cbGameStatus;
  BYTE cbAllowLookon;  // non-zero: allowed
};
WIRE_RECORD_SIZE(CMD_FrameStatus, 2);

// A chat: 20 + wTextLength bytes are sent (the text with its NUL, then 3 pad bytes).
struct CMD_FrameChat {
  WORD wTextLength;  // L, the text length including its NUL
  BYTE cbPad[2];
  std::uint32_t dwColor;
  std::uint32_t dwFromUserID;
  std::uint32_t dwToUserID;  // 0: to all
  BYTE cbPhraseIndex;        // stock phrase or face; 0 for free text
  char szText[CHAT_TEXT_MAX + 3];
};
WIRE_FIELD_OFFSET(CMD_FrameChat, dwColor, 4);
WIRE_FIELD_OFFSET(CMD_FrameChat, dwFromUserID, 8);
WIRE_FIELD_OFFSET(CMD_FrameChat, dwToUserID, 12);
WIRE_FIELD_OFFSET(CMD_FrameChat, cbPhraseIndex, 16);
WIRE_FIELD_OFFSET(CMD_FrameChat, szText, 17);
inline constexpr std::size_t FRAME_CHAT_OVERHEAD = 20;  // bytes besides the text

// A server message with text (300): 8 + wLength bytes.
struct CMD_FrameMessage {
  std::uint32_t dwParam;  // not used by the client
  WORD wFlags;
  WORD wLength;  // L, including the NUL
  char szContent[FRAME_MESSAGE_TEXT_MAX];
};
WIRE_FIELD_OFFSET(CMD_FrameMessage, wFlags, 4);
WIRE_FIELD_OFFSET(CMD_FrameMessage, wLength, 6);
WIRE_FIELD_OFFSET(CMD_FrameMessage, szContent, 8);
inline constexpr std::size_t FRAME_MESSAGE_HEAD = 8;

// A server message by id (301): exactly 8 bytes.
struct CMD_FrameMessageID {
  std::uint32_t dwParam;
  WORD wFlags;
  WORD wMessageID;  // above 200: the second table at id - 200
};
WIRE_RECORD_SIZE(CMD_FrameMessageID, 8);
WIRE_FIELD_OFFSET(CMD_FrameMessageID, wMessageID, 6);

// A server message by format with arguments (302): exactly 24 bytes.
struct CMD_FrameMessageFmt {
  std::uint32_t dwParam;
  WORD wFlags;
  WORD wFormatID;
  WORD wArgKind;  // 1, 2 or 3 arguments
  BYTE cbPad[2];
  std::int32_t lArg[3];
};
WIRE_RECORD_SIZE(CMD_FrameMessageFmt, 24);
WIRE_FIELD_OFFSET(CMD_FrameMessageFmt, wFormatID, 6);
WIRE_FIELD_OFFSET(CMD_FrameMessageFmt, wArgKind, 8);
WIRE_FIELD_OFFSET(CMD_FrameMessageFmt, lArg, 12);

// ---- Records of MAIN_EXTRA -----------------------------------------------------------------

struct CMD_ExtraUserWords {  // 556
  WORD wSecondWord;          // goes to the own user record's second extension word
  WORD wFirstWord;           // ... and this to its first
};
WIRE_RECORD_SIZE(CMD_ExtraUserWords, 4);

struct CMD_ExtraUserBlock {  // 559
  BYTE cbData[64];
};
WIRE_RECORD_SIZE(CMD_ExtraUserBlock, 64);

#pragma pack(pop)

// ---- Size rules of the receivers ---------------------------------------------------------

// A play request holds 1..MAX_COUNT cards and exactly 1 + count bytes.
inline bool IsValidPlayRequestSize(const void* pData, std::size_t wDataSize) {
  if (pData == nullptr || wDataSize < CMD_C_PLAY_HEAD) return false;
  BYTE cbCount = *static_cast<const BYTE*>(pData);
  return cbCount >= 1 && cbCount <= MAX_COUNT && wDataSize == CMD_C_PLAY_HEAD + cbCount;
}

// A play message holds 1..MAX_COUNT cards and exactly 6 + count bytes.
inline bool IsValidPlayMessageSize(const void* pData, std::size_t wDataSize) {
  if (pData == nullptr || wDataSize < CMD_S_PLAY_HEAD) return false;
  BYTE cbCount = *static_cast<const BYTE*>(pData);
  return cbCount >= 1 && cbCount <= MAX_COUNT && wDataSize == CMD_S_PLAY_HEAD + cbCount;
}

// A received chat is at least 20 bytes and exactly wTextLength + 20, within CHAT_TEXT_MAX.
inline bool IsValidFrameChatSize(const void* pData, std::size_t wDataSize) {
  if (pData == nullptr || wDataSize < FRAME_CHAT_OVERHEAD) return false;
  WORD wTextLength = 0;
  std::memcpy(&wTextLength, pData, sizeof(wTextLength));
  return wTextLength <= CHAT_TEXT_MAX && wDataSize == FRAME_CHAT_OVERHEAD + wTextLength;
}

// True for a seated chair (0..2).
inline constexpr bool IsValidChair(WORD wChairID) { return wChairID < GAME_PLAYER; }
// True for a seated chair or INVALID_CHAIR, where a record may name no chair.
inline constexpr bool IsChairOrNone(WORD wChairID) {
  return wChairID < GAME_PLAYER || wChairID == INVALID_CHAIR;
}
