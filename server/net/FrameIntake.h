// The server side of one connection's channel, without sockets: the received stream is
// appended behind the bytes held, and whole frames are taken from its front one at a time.
// The client's first frame carries the starting key of both directions at offset 8; it is
// learnt from there. Frames to the client carry no key field.
//
// Anything that cannot be a frame of this channel is final: a tag other than 0x66, a size
// below the head or above the largest frame allowed, a wrong check sum. The intake then
// stays broken and the connection is to be closed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "net/ChannelCodec.h"

namespace srvnet {

// One frame taken from the stream; `payload` points into the intake's buffer and is valid
// until the next call that changes the intake.
struct Frame {
  std::uint16_t main = 0;
  std::uint16_t sub = 0;
  const std::uint8_t* payload = nullptr;
  std::size_t size = 0;
  bool first = false;  // the frame that carried the key
};

class FrameIntake {
 public:
  enum class Result { kNeedMore, kFrame, kBadTag, kBadSize, kBadChecksum };

  // `maxFrameSize`: the largest frame accepted, head included and key field not (8 to
  // 8192; outside values are clamped).
  explicit FrameIntake(int maxFrameSize = net::kMaxFrameSize);

  // Where the next received bytes go, and how many fit. Never 0 while NeedMore is the
  // state: the largest acceptable frame always fits.
  std::uint8_t* Tail() { return m_pBuffer.get() + m_nHeld; }
  std::size_t Room() const { return m_nCapacity - m_nHeld; }
  // Counts `n` bytes written at Tail().
  void Commit(std::size_t n) { m_nHeld += n; }
  // Copies in as much of `data` as fits; returns how much.
  std::size_t Push(const void* data, std::size_t size);

  // Takes at most one frame from the front of the held bytes. The frame's bytes stay in
  // place until the next Next() (its payload is decoded in place).
  Result Next(Frame& out);

  // Encodes one frame to the client and appends its wire bytes to `out`. False when the
  // payload is over 8184 bytes.
  bool Encode(std::uint16_t main, std::uint16_t sub, const void* payload, std::size_t size,
              std::string& out);

  std::size_t Held() const { return m_nHeld - m_nTaken; }
  bool KeyLearned() const { return m_bKeyLearned; }
  bool Broken() const { return m_bBroken; }
  int MaxFrameSize() const { return m_nMaxFrame; }
  // The first bytes held, as hex, for the log line of a broken stream.
  std::string Sample() const;

 private:
  void DropTaken();

  int m_nMaxFrame;
  std::size_t m_nCapacity;
  std::unique_ptr<std::uint8_t[]> m_pBuffer;
  std::size_t m_nHeld = 0;       // bytes in the buffer
  std::size_t m_nTaken = 0;      // bytes at the front that belong to the frame last taken
  std::uint8_t m_Saved[4] = {};  // the bytes behind the last frame that decoding overwrote
  std::size_t m_nSavedAt = 0;
  std::size_t m_nSaved = 0;
  net::CipherState m_FromClient;
  net::CipherState m_ToClient;
  bool m_bKeyLearned = false;
  bool m_bBroken = false;
};

}  // namespace srvnet
