// The cipher and frame layout of the channel, without sockets: a reference encoder written
// straight from the frame description, the first frame's key field, round trips between
// the client (ClientSocket) and the server side (netpeer::ServerCodec) for every pad
// length, check sum failures, and the size limits of Send.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "net/ClientSocket.h"
#include "net/peer/NetPeer.h"

namespace {

using netpeer::Bytes;

Bytes Pattern(std::size_t n, unsigned seed) {
  Bytes b(n, '\0');
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<char>((i * 131 + seed * 7 + 3) & 0xFF);
  return b;
}

// The encoding as the frame description states it, byte by byte, for a frame that carries
// no key: returns the size bytes that go on the wire.
Bytes ReferenceEncode(std::uint8_t& cursor, std::uint32_t& key, std::uint16_t main,
                      std::uint16_t sub, const Bytes& payload) {
  int size = static_cast<int>(payload.size()) + 8;
  int pad = (4 - size % 4) % 4;
  std::vector<std::uint8_t> p(static_cast<std::size_t>(size + pad), 0);
  p[4] = main & 0xFF;
  p[5] = main >> 8;
  p[6] = sub & 0xFF;
  p[7] = sub >> 8;
  std::memcpy(p.data() + 8, payload.data(), payload.size());
  std::uint8_t sum = 0;
  for (int i = 4; i < size; ++i) {
    sum = static_cast<std::uint8_t>(sum + p[i]);
    p[i] = net::kSendByteMap[static_cast<std::uint8_t>(p[i] + cursor)];
    cursor = static_cast<std::uint8_t>(cursor + 0x87);
  }
  p[1] = static_cast<std::uint8_t>(0 - sum);
  p[2] = size & 0xFF;
  p[3] = static_cast<std::uint8_t>(size >> 8);
  p[0] = 0x66;
  auto seed = [](std::uint32_t w) { return (w * 0x000343FDu + 0x00269EC3u) >> 16; };
  for (int i = 4; i < size + pad; i += 4) {
    std::uint32_t w =
        static_cast<std::uint32_t>(p[i]) | (static_cast<std::uint32_t>(p[i + 1]) << 8) |
        (static_cast<std::uint32_t>(p[i + 2]) << 16) | (static_cast<std::uint32_t>(p[i + 3]) << 24);
    w ^= key;
    for (int b = 0; b < 4; ++b)
      p[static_cast<std::size_t>(i + b)] = static_cast<std::uint8_t>(w >> (8 * b));
    key = (seed(w & 0xFFFF) | (seed(w >> 16) << 16)) ^ 0xA2E762EBu;
  }
  return Bytes(reinterpret_cast<const char*>(p.data()), static_cast<std::size_t>(size));
}

// Encodes one frame with the client's Send path and returns the wire bytes.
Bytes ClientEncode(ClientSocket& socket, std::uint16_t main, std::uint16_t sub,
                   const Bytes& payload) {
  std::vector<std::uint8_t> block(net::kSendBlockSize, 0);
  net::StoreLE16(block.data() + 4, main);
  net::StoreLE16(block.data() + 6, sub);
  std::memcpy(block.data() + 8, payload.data(), payload.size());
  unsigned short wire =
      socket.EncryptBuffer(block.data(), static_cast<unsigned short>(payload.size() + 8),
                           static_cast<unsigned short>(block.size()));
  return Bytes(reinterpret_cast<const char*>(block.data()), wire);
}

TEST(NetCipher, ReceiveMapInvertsSendMap) {
  for (int x = 0; x < 256; ++x) EXPECT_EQ(net::kRecvByteMap[net::kSendByteMap[x]], x) << x;
  // Spot checks of the platform table: first and last entries.
  EXPECT_EQ(net::kSendByteMap[0x00], 0x55);
  EXPECT_EQ(net::kSendByteMap[0x0F], 0x7E);
  EXPECT_EQ(net::kSendByteMap[0xFF], 0x88);
}

TEST(NetCipher, SeedRandMapTakesTheHighHalf) {
  EXPECT_EQ(ClientSocket::SeedRandMap(0), 0x0026);  // 0x00269EC3 >> 16
  EXPECT_EQ(ClientSocket::SeedRandMap(1), 0x0029);  // 0x0029E2C0 >> 16
  EXPECT_EQ(ClientSocket::SeedRandMap(0xFFFF),
            static_cast<unsigned short>((0xFFFFu * 0x343FDu + 0x269EC3u) >> 16));
}

TEST(NetCipher, MapBytesAdvanceTheirCursorsAndUndoEachOther) {
  auto socket = ClientSocket::create();
  // Both cursors start at 0 and move by the same step; receive(send(x)) == x throughout.
  for (int i = 0; i < 600; ++i) {
    unsigned char plain = static_cast<unsigned char>(i * 37);
    unsigned char sent = socket->MapSendByte(plain);
    EXPECT_EQ(socket->MapRecvByte(sent), plain) << i;
  }
  EXPECT_EQ(socket->GetSendCursor(), static_cast<std::uint8_t>(600 * 0x87));
  EXPECT_EQ(socket->GetRecvCursor(), socket->GetSendCursor());
}

TEST(NetCipher, FirstFrameCarriesItsStartingKeyAndLaterFramesMatchTheReference) {
  auto socket = ClientSocket::create();
  const Bytes payload = Pattern(13, 1);

  // First frame: 4 bytes longer, the key in the clear at offset 8, both keys set from it.
  Bytes first = ClientEncode(*socket, 1, 2, payload);
  ASSERT_EQ(first.size(), payload.size() + 8 + 4);
  EXPECT_EQ(static_cast<std::uint8_t>(first[0]), 0x66);
  EXPECT_EQ(net::LoadLE16(reinterpret_cast<const std::uint8_t*>(first.data()) + 2), first.size());
  std::uint32_t startKey = net::LoadLE32(reinterpret_cast<const std::uint8_t*>(first.data()) + 8);
  EXPECT_EQ(socket->GetRecvKey(), startKey);
  EXPECT_EQ(startKey & 0xFFFF0000u, (0x0026u << 16) ^ (0xA2E762EBu & 0xFFFF0000u))
      << "high half is SeedRandMap(0)";

  // Without the key field the first frame is exactly the reference encoding under the key.
  std::uint8_t cursor = 0;
  std::uint32_t key = startKey;
  Bytes unkeyed = first.substr(0, 8) + first.substr(12);
  unkeyed[2] = static_cast<char>(payload.size() + 8);
  EXPECT_EQ(unkeyed, ReferenceEncode(cursor, key, 1, 2, payload));
  EXPECT_EQ(socket->GetSendKey(), key);

  // Later frames carry no key and continue the running state, for every pad length.
  for (std::size_t n : {0u, 1u, 2u, 3u, 4u, 100u}) {
    Bytes p = Pattern(n, static_cast<unsigned>(n));
    Bytes wire = ClientEncode(*socket, 7, 9, p);
    EXPECT_EQ(wire, ReferenceEncode(cursor, key, 7, 9, p)) << "payload " << n;
  }
  EXPECT_EQ(socket->GetSentFrames(), 7u);
}

TEST(NetCipher, ClientFramesDecodeOnTheServerSide) {
  auto socket = ClientSocket::create();
  netpeer::ServerCodec server;
  server.Reset();
  Bytes stream;
  std::vector<Bytes> payloads;
  for (std::size_t n = 0; n <= 20; ++n) payloads.push_back(Pattern(n, static_cast<unsigned>(n)));
  payloads.push_back(Pattern(net::kMaxPayloadSize, 5));
  for (std::size_t i = 0; i < payloads.size(); ++i) {
    stream += ClientEncode(*socket, static_cast<std::uint16_t>(100 + i),
                           static_cast<std::uint16_t>(i), payloads[i]);
  }
  server.Push(stream.data(), stream.size());
  for (std::size_t i = 0; i < payloads.size(); ++i) {
    netpeer::PeerFrame f;
    ASSERT_EQ(server.Next(f), netpeer::ServerCodec::Result::Frame) << i;
    EXPECT_EQ(f.main, 100 + i);
    EXPECT_EQ(f.sub, i);
    EXPECT_EQ(f.payload, payloads[i]) << i;
    EXPECT_EQ(f.carriedKey, i == 0);
  }
  EXPECT_EQ(server.StartKey(), socket->GetRecvKey());
}

// Server frames decode in the client's CrevasseBuffer, for every pad length (a frame of
// size 9 completes its last word with the top 3 bytes of the receive key).
TEST(NetCipher, ServerFramesDecodeOnTheClientSide) {
  auto socket = ClientSocket::create();
  netpeer::ServerCodec server;
  server.Reset();
  // The client speaks first, so both sides move on to its starting key.
  Bytes hello = ClientEncode(*socket, 1, 1, "hi");
  server.Push(hello.data(), hello.size());
  netpeer::PeerFrame f;
  ASSERT_EQ(server.Next(f), netpeer::ServerCodec::Result::Frame);

  for (std::size_t n : std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 8, 1000, net::kMaxPayloadSize}) {
    Bytes payload = Pattern(n, 9);
    Bytes wire = server.Encode(200, 3, payload);
    ASSERT_EQ(wire.size(), n + 8);
    std::vector<std::uint8_t> buf(wire.begin(), wire.end());
    buf.resize(buf.size() + net::kFrameSlack, 0xEE);
    EXPECT_EQ(socket->CrevasseBuffer(buf.data(), static_cast<unsigned short>(wire.size())),
              wire.size())
        << n;
    EXPECT_EQ(net::LoadLE16(buf.data() + 4), 200);
    EXPECT_EQ(net::LoadLE16(buf.data() + 6), 3);
    EXPECT_EQ(Bytes(reinterpret_cast<const char*>(buf.data()) + 8, n), payload) << n;
  }
}

TEST(NetCipher, WrongCheckSumFailsButTheStateMovesOn) {
  auto socket = ClientSocket::create();
  netpeer::ServerCodec server;
  server.Reset();
  Bytes bad = server.Encode(100, 1, "abcdef");
  Bytes good = server.Encode(100, 2, "ghij");
  bad[1] = static_cast<char>(bad[1] ^ 0x01);
  std::vector<std::uint8_t> buf(bad.begin(), bad.end());
  buf.resize(buf.size() + 4);
  EXPECT_EQ(socket->CrevasseBuffer(buf.data(), static_cast<unsigned short>(bad.size())), 0);
  buf.assign(good.begin(), good.end());
  buf.resize(buf.size() + 4);
  EXPECT_EQ(socket->CrevasseBuffer(buf.data(), static_cast<unsigned short>(good.size())),
            good.size());
  EXPECT_EQ(Bytes(reinterpret_cast<const char*>(buf.data()) + 8, 4), "ghij");
}

TEST(NetSend, QueuesFramesUpToTheLimitAndRefusesLarger) {
  auto socket = ClientSocket::create();
  Bytes biggest = Pattern(net::kMaxPayloadSize, 2);
  // The first frame of the largest size still fits its block with the key field.
  EXPECT_TRUE(socket->Send(1, 1, biggest.data(), static_cast<int>(biggest.size())));
  EXPECT_TRUE(socket->Send(1, 2, biggest.data(), static_cast<int>(biggest.size())));
  EXPECT_TRUE(socket->Send(1, 3, nullptr, 0));
  EXPECT_EQ(socket->GetQueuedFrames(), 3u);

  Bytes tooBig = Pattern(net::kMaxPayloadSize + 1, 2);
  EXPECT_FALSE(socket->Send(1, 4, tooBig.data(), static_cast<int>(tooBig.size())));
  EXPECT_FALSE(socket->Send(1, 5, "x", -1));
  EXPECT_FALSE(socket->Send(1, 6, nullptr, 4));
  EXPECT_EQ(socket->GetQueuedFrames(), 3u);
  EXPECT_EQ(socket->GetSentFrames(), 3u) << "refused frames do not touch the cipher state";

  socket->Disconnect();
  EXPECT_EQ(socket->GetQueuedFrames(), 0u);
}

TEST(NetSend, EncryptBufferRefusesAnAreaWithoutRoom) {
  auto socket = ClientSocket::create();
  std::uint8_t area[16] = {};
  // First frame: needs the 4-byte key field behind the frame.
  EXPECT_EQ(socket->EncryptBuffer(area, 13, 16), 0);
  EXPECT_EQ(socket->EncryptBuffer(area, 7, 16), 0);
  EXPECT_EQ(socket->GetSentFrames(), 0u);
  EXPECT_EQ(socket->EncryptBuffer(area, 12, 16), 16);
  // Later frames need only the pad: 13 bytes leave 3 of pad.
  EXPECT_EQ(socket->EncryptBuffer(area, 14, 16), 14);
  EXPECT_EQ(socket->EncryptBuffer(area, 13, 15), 0);
}

TEST(NetTick, GetTickCountFollowsTheClock) {
  std::uint32_t a = GetTickCount();
  std::uint32_t b = GetTickCount();
  EXPECT_LT(static_cast<std::uint32_t>(b - a), 1000u);
}

}  // namespace
