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
#include <string>

#include "common/WireRecord.h"
#include "proto/CMD_Frame.h"

namespace net {

// ---- Frame limits ----------------------------------------------------------------------

inline constexpr std::uint8_t kFrameTag = 0x66;  // "f"
inline constexpr int kFrameHeadSize = 8;         // sizeof(CMD_FrameHead)
inline constexpr int kMinFrameSize = 8;          // a head without payload
inline constexpr int kMaxFrameSize = 8192;       // head included, key not included
inline constexpr int kMaxPayloadSize = kMaxFrameSize - kFrameHeadSize;
inline constexpr int kKeyFieldSize = 4;  // the first frame's starting key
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
  return static_cast<std::uint16_t>((static_cast<std::uint32_t>(w) * kKeyMultiplier + kKeyAddend) >>
                                    16);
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

// Both layers over offsets 4.. of a frame of `size` bytes, one word at a time (the
// substitution of a word's bytes, then its XOR), which is the same as substituting every
// byte first and XORing every word after. The pad bytes behind the frame take part in the
// XOR as zeros and are not substituted; the buffer needs PadOf(size) bytes of room.

// Encodes in place; returns the 8-bit sum of the plain bytes. `key` is the key of the
// first word and ends as the key after the last one.
inline std::uint8_t EncodeBody(std::uint8_t* p, int size, std::uint8_t& cursor,
                               std::uint32_t& key) {
  const int pad = PadOf(size);
  std::memset(p + size, 0, static_cast<std::size_t>(pad));
  const std::uint8_t* map = kSendByteMap.data();
  const int bytes = size - 4;
  const int fullWords = bytes / 4;
  std::uint8_t* w = p + 4;
  std::uint32_t sum = 0;
  std::uint8_t c = cursor;
  std::uint32_t k = key;
  for (int i = 0; i < fullWords; ++i, w += 4) {
    const std::uint8_t b0 = w[0], b1 = w[1], b2 = w[2], b3 = w[3];
    sum += static_cast<std::uint32_t>(b0 + b1 + b2 + b3);
    std::uint32_t s =
        static_cast<std::uint32_t>(map[static_cast<std::uint8_t>(b0 + c)]) |
        (static_cast<std::uint32_t>(map[static_cast<std::uint8_t>(b1 + c + kCursorStep)]) << 8) |
        (static_cast<std::uint32_t>(map[static_cast<std::uint8_t>(b2 + c + 2 * kCursorStep)])
         << 16) |
        (static_cast<std::uint32_t>(map[static_cast<std::uint8_t>(b3 + c + 3 * kCursorStep)])
         << 24);
    c = static_cast<std::uint8_t>(c + 4 * kCursorStep);
    s ^= k;
    StoreLE32(w, s);
    k = NextKey(s);
  }
  if (pad != 0) {  // the last word: 4 - pad frame bytes, then the zero pad
    for (int j = 0; j < 4 - pad; ++j) {
      sum += w[j];
      w[j] = map[static_cast<std::uint8_t>(w[j] + c)];
      c = static_cast<std::uint8_t>(c + kCursorStep);
    }
    std::uint32_t s = LoadLE32(w) ^ k;
    StoreLE32(w, s);
    k = NextKey(s);
  }
  cursor = c;
  key = k;
  return static_cast<std::uint8_t>(sum);
}

// Decodes in place; returns the 8-bit sum of the restored bytes. The pad bytes of the last
// word, which the sender scrambled but did not send, are the top bytes of that word's key.
inline std::uint8_t DecodeBody(std::uint8_t* p, int size, std::uint8_t& cursor,
                               std::uint32_t& key) {
  const int pad = PadOf(size);
  std::memset(p + size, 0, static_cast<std::size_t>(pad));
  const std::uint8_t* map = kRecvByteMap.data();
  const int fullWords = (size - 4) / 4;
  std::uint8_t* w = p + 4;
  std::uint32_t sum = 0;
  std::uint8_t c = cursor;
  std::uint32_t k = key;
  for (int i = 0; i < fullWords; ++i, w += 4) {
    const std::uint32_t scrambled = LoadLE32(w);
    const std::uint32_t x = scrambled ^ k;
    k = NextKey(scrambled);
    const std::uint8_t b0 = static_cast<std::uint8_t>(map[x & 0xFF] - c);
    const std::uint8_t b1 = static_cast<std::uint8_t>(map[(x >> 8) & 0xFF] - (c + kCursorStep));
    const std::uint8_t b2 =
        static_cast<std::uint8_t>(map[(x >> 16) & 0xFF] - (c + 2 * kCursorStep));
    const std::uint8_t b3 = static_cast<std::uint8_t>(map[x >> 24] - (c + 3 * kCursorStep));
    c = static_cast<std::uint8_t>(c + 4 * kCursorStep);
    sum += static_cast<std::uint32_t>(b0 + b1 + b2 + b3);
    StoreLE32(w, static_cast<std::uint32_t>(b0) | (static_cast<std::uint32_t>(b1) << 8) |
                     (static_cast<std::uint32_t>(b2) << 16) |
                     (static_cast<std::uint32_t>(b3) << 24));
  }
  if (pad != 0) {
    const std::uint32_t top = ~0u << (8 * (4 - pad));  // the pad bytes' positions in the word
    const std::uint32_t scrambled = (LoadLE32(w) & ~top) | (k & top);
    StoreLE32(w, scrambled ^ k);
    k = NextKey(scrambled);
    for (int j = 0; j < 4 - pad; ++j) {
      w[j] = static_cast<std::uint8_t>(map[w[j]] - c);
      sum += w[j];
      c = static_cast<std::uint8_t>(c + kCursorStep);
    }
  }
  cursor = c;
  key = k;
  return static_cast<std::uint8_t>(sum);
}

// ---- Frame reader ------------------------------------------------------------------------

// What the bytes held at the front of a received stream amount to.
enum class FrameRead { kNeedMore, kFrame, kProtocolError };

// Why a stream is not a frame stream. No later byte can mend it: the connection is closed.
enum class FrameError : std::uint8_t { kNone, kBadTag, kSizeBelowHead, kSizeAboveLimit };

// The sizes a frame may declare: every frame 8 to 8192 bytes, the client's first frame 4
// more on both ends for its key field.
struct FrameLimits {
  int minSize;
  int maxSize;
};
inline constexpr FrameLimits kFrameLimits{kMinFrameSize, kMaxFrameSize};
inline constexpr FrameLimits kKeyFrameLimits{kMinFrameSize + kKeyFieldSize,
                                             kMaxFrameSize + kKeyFieldSize};

struct FrameReadResult {
  FrameRead outcome = FrameRead::kNeedMore;
  FrameError error = FrameError::kNone;  // set with kProtocolError only
  int size = 0;  // the size field once 4 bytes are held (kFrame: the frame's bytes on the wire)
};

// Reads the frame head at the front of `held` received bytes: the tag as soon as one byte
// is there, the size field as soon as four are, and a whole frame once `size` bytes are.
// Looks at nothing behind the frame and changes nothing; the check sum is the decoder's.
inline FrameReadResult ReadFrame(const std::uint8_t* data, std::size_t held,
                                 FrameLimits limits = kFrameLimits) {
  if (held == 0) return {};
  if (data[0] != kFrameTag) return {FrameRead::kProtocolError, FrameError::kBadTag, 0};
  if (held < 4) return {};
  const int size = LoadLE16(data + 2);
  if (size < limits.minSize) return {FrameRead::kProtocolError, FrameError::kSizeBelowHead, size};
  if (size > limits.maxSize) return {FrameRead::kProtocolError, FrameError::kSizeAboveLimit, size};
  if (held < static_cast<std::size_t>(size)) return {FrameRead::kNeedMore, FrameError::kNone, size};
  return {FrameRead::kFrame, FrameError::kNone, size};
}

// A short name of the error for the log ("bad tag", ...).
const char* FrameErrorText(FrameError error);

// Bytes of a broken stream that its log line shows, as hex.
inline constexpr std::size_t kSampleBytes = 16;

// The first kSampleBytes (or fewer) of `data` as hex pairs separated by spaces: the log
// never carries the received bytes themselves, nor more than that many.
std::string HexSample(const std::uint8_t* data, std::size_t size);

// The one report of a stream that is not a frame stream, whoever reads it: a line naming
// `who`, the reason, how many bytes were held and their hex sample. The caller closes.
void LogProtocolError(const char* who, const FrameReadResult& read, const std::uint8_t* data,
                      std::size_t held);

// One direction's running cipher state.
struct CipherState {
  std::uint8_t cursor = 0;
  std::uint32_t key = kConnectKey;
};

// Encodes a frame without a key field (every frame but the client's first): p[4..7] hold
// the command, p[8..size-1] the payload; writes the head. Needs PadOf(size) bytes of room
// behind the frame. Returns size.
inline int EncodeFrame(CipherState& st, std::uint8_t* p, int size) {
  std::uint8_t sum = EncodeBody(p, size, st.cursor, st.key);
  p[1] = static_cast<std::uint8_t>(0 - sum);
  StoreLE16(p + 2, static_cast<std::uint16_t>(size));
  p[0] = kFrameTag;
  return size;
}

// Decodes a frame without a key field in place. Needs PadOf(size) bytes of room behind
// the frame. True when the check sum holds; the state advances over the frame either way.
inline bool DecodeFrame(CipherState& st, std::uint8_t* p, int size) {
  return static_cast<std::uint8_t>(p[1] + DecodeBody(p, size, st.cursor, st.key)) == 0;
}

}  // namespace net
