// Frames per second through reassembly and message dispatch: from memory, and over a loopback
// link that a host connection of a session keeps to the simulated host.
#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "session/session.h"
#include "hostsim/frame_codec.h"
#include "hostsim/sim_server.h"
#include "link/connection.h"
#include "link/message_dispatch.h"
#include "link/message_processor.h"
#include "link/reassembly.h"
#include "link/wsocket.h"

namespace {

using namespace razadur;

std::atomic<long long> dispatched{0};

void DispatchAndCount(const std::uint8_t* buffer, TPriceSource source, int length,
                      std::string& codeText) {
  ProcessMessage(buffer, source, length, codeText);
  dispatched.fetch_add(1, std::memory_order_relaxed);
}

// Small host frames of a code that dispatch accepts and leaves alone, each with a sequence.
std::string HostStream(int frames) {
  std::string stream;
  for (int i = 0; i < frames; ++i) {
    stream += hostsim::EncodeFrame("Msg=3670\x01Seq=" + std::to_string(1000 + i) + "\x01Txt=ok\x01");
  }
  return stream;
}

void BM_DispatchInMemory(benchmark::State& state) {
  ReplaceSession(std::make_unique<TClassAPI>());
  SetMessageProcessor(&DispatchAndCount);
  const int frames = 1000;
  const std::string stream = HostStream(frames);
  TReceiveBuffers buffers;
  std::atomic<int> generation{0};
  for (auto _ : state) {
    CopyToMainBuffer(reinterpret_cast<const std::uint8_t*>(stream.data()),
                     static_cast<int>(stream.size()), buffers, TPriceSource::psHost, generation);
  }
  state.SetItemsProcessed(state.iterations() * frames);
  SetMessageProcessor(nullptr);
  ReplaceSession(nullptr);
}
BENCHMARK(BM_DispatchInMemory);

void BM_ConnectionLoopbackFromSimulator(benchmark::State& state) {
  ReplaceSession(std::make_unique<TClassAPI>());
  TClassAPI& session = *Session();
  session.SetEncryption("KEY");
  SetMessageProcessor(&DispatchAndCount);
  hostsim::SimServer host("host");
  auto connection = std::make_shared<TConnection>(TPriceSource::psHost);
  connection->SetAddress("127.0.0.1", host.portText());
  session.HostConnection = connection;
  connection->CreateInitSocket();
  connection->Connect();
  while (connection->SocketState() != TSocketState::Connected) std::this_thread::yield();
  host.WaitForAccepted(1, std::chrono::seconds(5));

  const int frames = 10000;
  const std::string stream = HostStream(frames);
  for (auto _ : state) {
    const long long target = dispatched.load() + frames;
    host.SendRaw(stream);
    while (dispatched.load() < target) std::this_thread::yield();
  }
  state.SetItemsProcessed(state.iterations() * frames);
  connection.reset();
  ReplaceSession(nullptr);
  SetMessageProcessor(nullptr);
}
BENCHMARK(BM_ConnectionLoopbackFromSimulator)->Unit(benchmark::kMillisecond);

}  // namespace
