// The frame codec of the channel, shared by the client (ClientSocket) and the server side
// (netpeer): the frame head, the cipher constants and the two cipher layers as pure
// functions over bytes and one direction's state. No sockets here.
//
// A frame on the wire:  [0] 0x66  [1] check sum  [2..3] frame size  [4..7] main, sub  [8..] payload
// Offsets 0-3 travel in the clear; offsets 4 to the end are scrambled in two layers:
//   1. byte substitution through the send map at a moving cursor (undone by the receive map);
//   2. XOR with a running 32-bit word key, each next key made from the scrambled word.
// The client's first frame after a connect also carries the starting key, in the clear, at
// offset 8 (the payload then starts at 12); every other frame has no key field.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "WireRecord.h"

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

namespace net {

// ---- Frame limits ----------------------------------------------------------------------

inline constexpr std::uint8_t kFrameTag = 0x66;      // "f"
inline constexpr int kFrameHeadSize = 8;             // sizeof(CMD_FrameHead)
inline constexpr int kMinFrameSize = 8;              // a head without payload
inline constexpr int kMaxFrameSize = 8192;           // head included, key not included
inline constexpr int kMaxPayloadSize = kMaxFrameSize - kFrameHeadSize;
inline constexpr int kKeyFieldSize = 4;              // the first frame's starting key
// Room a buffer needs behind a frame: the decoding pad (up to 3 bytes) and the zero byte
// written after a delivered payload both fall inside the 1-4 byte gap behind the frame.
inline constexpr int kFrameSlack = 4;
// A buffer that holds any frame as encoded before sending: the pad and the key field.
inline constexpr int kSendBlockSize = kMaxFrameSize + kKeyFieldSize + kFrameSlack;
inline constexpr int kRecvBufferSize = kMaxFrameSize + kFrameSlack;

// ---- Cipher constants (the platform's servers use exactly these) -----------------------

inline constexpr std::uint8_t kCursorStep = 0x87;
inline constexpr std::uint32_t kKeyMultiplier = 0x000343FD;
inline constexpr std::uint32_t kKeyAddend = 0x00269EC3;
inline constexpr std::uint32_t kKeyMask = 0xA2E762EB;
inline constexpr std::uint32_t kConnectKey = 0x558A875F;

extern const std::array<std::uint8_t, 256> kSendByteMap;
extern const std::array<std::uint8_t, 256> kRecvByteMap;  // the inverse of kSendByteMap

// ---- Cipher steps ----------------------------------------------------------------------

// One step of the key generator: bits 16-31 of w * multiplier + addend (32-bit, wrapping).
constexpr std::uint16_t SeedRandMap(std::uint16_t w) {
  return static_cast<std::uint16_t>((static_cast<std::uint32_t>(w) * kKeyMultiplier + kKeyAddend) >> 16);
}

// The key that follows a scrambled word: both halves through the generator, masked.
constexpr std::uint32_t NextKey(std::uint32_t word) {
  return (static_cast<std::uint32_t>(SeedRandMap(static_cast<std::uint16_t>(word))) |
          (static_cast<std::uint32_t>(SeedRandMap(static_cast<std::uint16_t>(word >> 16))) << 16)) ^
         kKeyMask;
}

// The starting key made from a 16-bit clock value (the first frame's key).
constexpr std::uint32_t StartKey(std::uint16_t clock) {
  return (static_cast<std::uint32_t>(SeedRandMap(clock)) |
          (static_cast<std::uint32_t>(SeedRandMap(0)) << 16)) ^
         kKeyMask;
}

inline std::uint8_t MapSend(std::uint8_t b, std::uint8_t& cursor) {
  std::uint8_t out = kSendByteMap[static_cast<std::uint8_t>(b + cursor)];
  cursor = static_cast<std::uint8_t>(cursor + kCursorStep);
  return out;
}

inline std::uint8_t MapRecv(std::uint8_t b, std::uint8_t& cursor) {
  std::uint8_t out = static_cast<std::uint8_t>(kRecvByteMap[b] - cursor);
  cursor = static_cast<std::uint8_t>(cursor + kCursorStep);
  return out;
}

inline std::uint32_t LoadLE32(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void StoreLE32(std::uint8_t* p, std::uint32_t v) { std::memcpy(p, &v, 4); }
inline std::uint16_t LoadLE16(const std::uint8_t* p) {
  std::uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
inline void StoreLE16(std::uint8_t* p, std::uint16_t v) { std::memcpy(p, &v, 2); }

// Bytes of zero pad that complete a frame of `size` bytes to whole 4-byte words.
constexpr int PadOf(int size) { return (4 - size % 4) % 4; }

// Substitutes n plain bytes in place; returns their 8-bit sum (of the plain bytes).
inline std::uint8_t SubstituteSend(std::uint8_t* p, std::size_t n, std::uint8_t& cursor) {
  std::uint8_t sum = 0;
  std::uint8_t c = cursor;
  for (std::size_t i = 0; i < n; ++i) {
    std::uint8_t b = p[i];
    sum = static_cast<std::uint8_t>(sum + b);
    p[i] = kSendByteMap[static_cast<std::uint8_t>(b + c)];
    c = static_cast<std::uint8_t>(c + kCursorStep);
  }
  cursor = c;
  return sum;
}

// Undoes SubstituteSend in place; returns the 8-bit sum of the restored bytes.
inline std::uint8_t SubstituteRecv(std::uint8_t* p, std::size_t n, std::uint8_t& cursor) {
  std::uint8_t sum = 0;
  std::uint8_t c = cursor;
  for (std::size_t i = 0; i < n; ++i) {
    std::uint8_t b = static_cast<std::uint8_t>(kRecvByteMap[p[i]] - c);
    p[i] = b;
    sum = static_cast<std::uint8_t>(sum + b);
    c = static_cast<std::uint8_t>(c + kCursorStep);
  }
  cursor = c;
  return sum;
}

// XORs `words` 4-byte words in place, each next key made from the word just scrambled.
// Returns the key used for the first word; `key` ends as the key after the last word.
inline std::uint32_t XorEncodeWords(std::uint8_t* p, std::size_t words, std::uint32_t& key) {
  std::uint32_t first = key;
  std::uint32_t k = key;
  for (std::size_t i = 0; i < words; ++i) {
    std::uint32_t w = LoadLE32(p + 4 * i) ^ k;
    StoreLE32(p + 4 * i, w);
    k = NextKey(w);
  }
  key = k;
  return first;
}

// Undoes XorEncodeWords over a frame of `size` bytes starting at p (offset 4 of the frame
// is p + 4). The pad bytes behind the frame (which the sender scrambled but did not send)
// are restored from the top bytes of the key of the last word. Needs PadOf(size) bytes of
// room behind the frame.
inline void XorDecodeFrame(std::uint8_t* p, int size, std::uint32_t& key) {
  int pad = PadOf(size);
  std::size_t words = static_cast<std::size_t>(size + pad - 4) / 4;
  std::uint32_t k = key;
  std::uint8_t* w = p + 4;
  for (std::size_t i = 0; i + 1 < words; ++i, w += 4) {
    std::uint32_t scrambled = LoadLE32(w);
    StoreLE32(w, scrambled ^ k);
    k = NextKey(scrambled);
  }
  if (words > 0) {
    std::memset(p + size, 0, static_cast<std::size_t>(pad));
    std::uint32_t scrambled = LoadLE32(w);
    if (pad != 0) {
      std::uint32_t top = ~0u << (8 * (4 - pad));  // the pad bytes' positions in the word
      scrambled = (scrambled & ~top) | (k & top);
    }
    StoreLE32(w, scrambled ^ k);
    k = NextKey(scrambled);
  }
  key = k;
}

// One direction's running cipher state.
struct CipherState {
  std::uint8_t cursor = 0;
  std::uint32_t key = kConnectKey;
};

// Encodes a frame without a key field (every frame but the client's first): p[4..7] hold
// the command, p[8..size-1] the payload; writes the head. Needs PadOf(size) bytes of room
// behind the frame. Returns size.
inline int EncodeFrame(CipherState& st, std::uint8_t* p, int size) {
  int pad = PadOf(size);
  std::memset(p + size, 0, static_cast<std::size_t>(pad));
  std::uint8_t sum = SubstituteSend(p + 4, static_cast<std::size_t>(size - 4), st.cursor);
  p[1] = static_cast<std::uint8_t>(0 - sum);
  StoreLE16(p + 2, static_cast<std::uint16_t>(size));
  p[0] = kFrameTag;
  XorEncodeWords(p + 4, static_cast<std::size_t>(size - 4 + pad) / 4, st.key);
  return size;
}

// Decodes a frame without a key field in place. Needs PadOf(size) bytes of room behind
// the frame. True when the check sum holds; the state advances over the frame either way.
inline bool DecodeFrame(CipherState& st, std::uint8_t* p, int size) {
  XorDecodeFrame(p, size, st.key);
  std::uint8_t sum = static_cast<std::uint8_t>(p[1] + SubstituteRecv(p + 4, static_cast<std::size_t>(size - 4), st.cursor));
  return sum == 0;
}

}  // namespace net
