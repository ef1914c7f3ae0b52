// Frames per second through the receive path: reassembly and dispatch to a no-op processor,
// from memory and over a loopback socket fed by the simulated price feed.
#include <benchmark/benchmark.h>

#include <atomic>
#include <string>

#include "hostsim/frame_codec.h"
#include "hostsim/sim_server.h"
#include "link/link_services.h"
#include "link/reassembly.h"
#include "link/receive_thread.h"
#include "link/wsocket.h"
#include "session/session.h"

namespace {

using namespace razadur;

// Shared by both benchmarks and never reset, so a reader must compare against a value taken
// earlier, not against zero.
std::atomic<long long> processed{0};

// Relaxed order is enough: only the count itself is read, and no other data is published through
// it.
void CountOnly(TLinkSession&, const std::uint8_t*, TPriceSource, int, std::string&) {
  processed.fetch_add(1, std::memory_order_relaxed);
}

// Small fixed-width price frames, as the price feed sends them.
std::string PriceStream(int frames) {
  std::string stream;
  for (int i = 0; i < frames; ++i) {
    // Numbers from 100000 keep six digits for the 10000 frames used at most, so all frames have
    // the same length.
    stream += hostsim::EncodeFrame("0084" + std::string("ESZ4      ") + std::to_string(100000 + i) +
                                   "   12.50   12.75       10       20");
  }
  return stream;
}

// With chunks of 1 or 64 bytes a frame is spread over several calls, so the buffers live outside
// the loop to carry the unfinished part. The stream ends on a frame boundary, so each iteration
// starts with a new frame.
void BM_ReassemblyInMemory(benchmark::State& state) {
  const int frames = 1000;
  const std::string stream = PriceStream(frames);
  const auto chunk = static_cast<std::size_t>(state.range(0));
  TClassAPI session;
  session.Services.Process = &CountOnly;
  TReceiveBuffers buffers;
  buffers.Session = &session;
  std::atomic<int> generation{0};
  for (auto _ : state) {
    for (std::size_t at = 0; at < stream.size(); at += chunk) {
      const std::size_t count = std::min(chunk, stream.size() - at);
      CopyToMainBuffer(reinterpret_cast<const std::uint8_t*>(stream.data() + at),
                       static_cast<int>(count), buffers, TPriceSource::psPriceFeed, generation);
    }
  }
  state.SetItemsProcessed(state.iterations() * frames);
}
BENCHMARK(BM_ReassemblyInMemory)->Arg(1)->Arg(64)->Arg(8192);

// The simulator's bytes reach the socket's data handler, which puts them in the queue; the
// receiver takes them from there through reassembly to CountOnly. The handlers are set before
// Connect so that no state change is missed.
void BM_LoopbackFromSimulator(benchmark::State& state) {
  hostsim::SimServer price("price");
  TFIFOBufferList queue;
  TClassAPI session;
  session.Services.Process = &CountOnly;
  TReceiveBuffers buffers;
  buffers.Session = &session;
  std::atomic<int> generation{0};
  TWSocket socket(nullptr);
  std::atomic<bool> up{false};
  socket.OnChangeState = [&](TWSocket& sender, TSocketState, TSocketState to) {
    if (to == TSocketState::Opened) sender.SetOpenedEvent();
    if (to == TSocketState::Connecting) sender.SetConnectingEvent();
    if (to == TSocketState::Connected) up = true;
  };
  socket.OnDataAvailable = [&](TWSocket& sender, std::uint16_t) {
    ReadSocketChunk(sender, queue, TPriceSource::psPriceFeed);
  };
  socket.SetAddr("127.0.0.1");
  socket.SetPort(price.portText());
  socket.Connect();
  while (!up) std::this_thread::yield();
  TProcessBuffer receiver({TPriceSource::psPriceFeed, &queue, &buffers, &generation, nullptr});

  const int frames = 10000;
  const std::string stream = PriceStream(frames);
  for (auto _ : state) {
    // Waiting for the full count keeps one iteration's frames out of the next one's time.
    const long long target = processed.load() + frames;
    price.SendRaw(stream);
    while (processed.load() < target) std::this_thread::yield();
  }
  state.SetItemsProcessed(state.iterations() * frames);
  // The receiver holds pointers to the queue, buffers and generation, so it is joined before these
  // locals go.
  receiver.Terminate();
  receiver.Join();
  socket.Close();
}
BENCHMARK(BM_LoopbackFromSimulator)->Unit(benchmark::kMillisecond);

}  // namespace
