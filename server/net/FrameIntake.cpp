/*
 * Cuts a client's byte stream into decoded frames and encodes the frames going back, with one
 * cipher state for each direction. Received bytes collect in one buffer; Next decodes the frame at
 * its front in place and marks its bytes as taken, and DropTaken removes them when the following
 * Push or Next begins. The first frame supplies the key of both states. A bad frame sets a flag
 * that makes later calls of Next fail.
 */
#include "server/net/FrameIntake.h"

#include <algorithm>
#include <cstring>

namespace srvnet {

FrameIntake::FrameIntake(int maxFrameSize)
    : m_nMaxFrame(std::clamp(maxFrameSize, net::kMinFrameSize, net::kMaxFrameSize)),
      // The first frame is 4 bytes longer; decoding writes up to 4 bytes behind a frame.
      m_nCapacity(static_cast<std::size_t>(m_nMaxFrame + net::kKeyFieldSize)),
      m_pBuffer(new std::uint8_t[m_nCapacity + net::kFrameSlack]()) {}

std::size_t FrameIntake::Push(const void* data, std::size_t size) {
  DropTaken();
  const std::size_t n = std::min(size, Room());
  std::memcpy(Tail(), data, n);
  Commit(n);
  return n;
}

void FrameIntake::DropTaken() {
  // The restore uses an offset of the old layout, so it has to come before the move. With 30 bytes
  // held, 13 taken and 3 saved at 13, bytes 13 to 15 are put back, then 17 bytes move to the
  // front.
  if (m_nTaken == 0) return;
  // Put back what decoding the last frame wrote over, then move the rest to the front.
  if (m_nSaved > 0) std::memcpy(m_pBuffer.get() + m_nSavedAt, m_Saved, m_nSaved);
  m_nSaved = 0;
  std::memmove(m_pBuffer.get(), m_pBuffer.get() + m_nTaken, m_nHeld - m_nTaken);
  m_nHeld -= m_nTaken;
  m_nTaken = 0;
}

FrameIntake::Result FrameIntake::Next(Frame& out) {
  if (m_bBroken) return Result::kBadTag;
  DropTaken();
  std::uint8_t* p = m_pBuffer.get();
  const net::FrameLimits limits = m_bKeyLearned
                                      ? net::FrameLimits{net::kMinFrameSize, m_nMaxFrame}
                                      : net::FrameLimits{net::kMinFrameSize + net::kKeyFieldSize,
                                                         m_nMaxFrame + net::kKeyFieldSize};
  const net::FrameReadResult read = net::ReadFrame(p, m_nHeld, limits);
  if (read.outcome == net::FrameRead::kNeedMore) return Result::kNeedMore;
  if (read.outcome == net::FrameRead::kProtocolError) {
    m_bBroken = true;
    return read.error == net::FrameError::kBadTag ? Result::kBadTag : Result::kBadSize;
  }
  const std::size_t wire = static_cast<std::size_t>(read.size);
  int size = read.size;
  const bool first = !m_bKeyLearned;
  // A first frame of 20 wire bytes loses its 4 key bytes here: bytes 12 to 19 move to 8 and 16
  // bytes are decoded, while m_nTaken still covers all 20.
  if (first) {
    const std::uint32_t key = net::LoadLE32(p + 8);
    std::memmove(p + 8, p + 12, static_cast<std::size_t>(size - 12));
    size -= net::kKeyFieldSize;
    m_FromClient.key = key;
    m_ToClient.key = key;
    m_bKeyLearned = true;
  }
  // Decoding zeroes up to 3 pad bytes behind the frame, which may belong to the next one.
  m_nSavedAt = static_cast<std::size_t>(size);
  // Only bytes already received need saving; a frame that ends the held data saves none.
  m_nSaved =
      std::min<std::size_t>(static_cast<std::size_t>(net::PadOf(size)), m_nHeld - m_nSavedAt);
  std::memcpy(m_Saved, p + m_nSavedAt, m_nSaved);
  m_nTaken = wire;
  if (!net::DecodeFrame(m_FromClient, p, size)) {
    m_bBroken = true;
    return Result::kBadChecksum;
  }
  out.main = net::LoadLE16(p + 4);
  out.sub = net::LoadLE16(p + 6);
  out.payload = p + net::kFrameHeadSize;
  out.size = static_cast<std::size_t>(size - net::kFrameHeadSize);
  out.first = first;
  return Result::kFrame;
}

bool FrameIntake::Encode(std::uint16_t main, std::uint16_t sub, const void* payload,
                         std::size_t size, std::string& out) {
  if (size > static_cast<std::size_t>(net::kMaxPayloadSize)) return false;
  const int frameSize = static_cast<int>(size) + net::kFrameHeadSize;
  const std::size_t at = out.size();
  // The slack gives the encoder room behind the frame and is cut off again below, so frames in
  // `out` follow each other without gaps.
  out.resize(at + static_cast<std::size_t>(frameSize) + net::kFrameSlack);
  auto* p = reinterpret_cast<std::uint8_t*>(out.data() + at);
  net::StoreLE16(p + 4, main);
  net::StoreLE16(p + 6, sub);
  if (size > 0) std::memcpy(p + 8, payload, size);
  net::EncodeFrame(m_ToClient, p, frameSize);
  out.resize(at + static_cast<std::size_t>(frameSize));
  return true;
}

std::string FrameIntake::Sample() const {
  return net::HexSample(m_pBuffer.get() + m_nTaken, m_nHeld - m_nTaken);
}

}  // namespace srvnet
