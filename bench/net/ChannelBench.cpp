// Throughput of the channel cipher: the client's encoding (EncryptBuffer, as Send uses it)
// and decoding (CrevasseBuffer, as the pump uses it) on frames of 64 B, 1 KiB and 8 KiB.
// Budget: at least 500 MB/s each.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "net/ClientSocket.h"
#include "net/peer/NetPeer.h"

namespace {

void BM_Encode(benchmark::State& state) {
  const int frame = static_cast<int>(state.range(0));
  auto socket = ClientSocket::create();
  std::vector<unsigned char> block(net::kSendBlockSize, 0);
  socket->EncryptBuffer(block.data(), 8,
                        static_cast<unsigned short>(block.size()));  // past the keyed first frame
  std::vector<unsigned char> plain(static_cast<std::size_t>(frame));
  for (int i = 0; i < frame; ++i)
    plain[static_cast<std::size_t>(i)] = static_cast<unsigned char>(i * 7);
  for (auto _ : state) {
    std::memcpy(block.data(), plain.data(), plain.size());
    benchmark::DoNotOptimize(socket->EncryptBuffer(block.data(), static_cast<unsigned short>(frame),
                                                   static_cast<unsigned short>(block.size())));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * frame);
}

void BM_Decode(benchmark::State& state) {
  const int frame = static_cast<int>(state.range(0));
  // A stream of server frames decoded one after another, as the client's receive key runs on.
  netpeer::ServerCodec server;
  server.Reset();
  constexpr int kFrames = 64;
  std::vector<std::string> wire;
  netpeer::Bytes payload(static_cast<std::size_t>(frame - 8), 'p');
  for (int i = 0; i < kFrames; ++i) wire.push_back(server.Encode(100, 1, payload));
  std::vector<unsigned char> buffer(net::kRecvBufferSize, 0);
  auto socket = ClientSocket::create();
  int i = 0;
  for (auto _ : state) {
    if (i == kFrames) {  // start the stream over, with the client's state back at the start
      state.PauseTiming();
      socket = ClientSocket::create();
      i = 0;
      state.ResumeTiming();
    }
    std::memcpy(buffer.data(), wire[static_cast<std::size_t>(i)].data(),
                static_cast<std::size_t>(frame));
    unsigned short ok = socket->CrevasseBuffer(buffer.data(), static_cast<unsigned short>(frame));
    if (ok == 0) state.SkipWithError("check sum failed");
    benchmark::DoNotOptimize(ok);
    ++i;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * frame);
}

BENCHMARK(BM_Encode)->Arg(64)->Arg(1024)->Arg(8192);
BENCHMARK(BM_Decode)->Arg(64)->Arg(1024)->Arg(8192);

}  // namespace
