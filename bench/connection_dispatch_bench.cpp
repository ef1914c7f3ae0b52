// Frames per second through reassembly and message dispatch: from memory, and over a loopback
// link that a host connection of a session keeps to the simulated host, plain and over TLS
// side by side (the TLS run reports its rate against the plain one).
#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "hostsim/certificates.h"
#include "hostsim/frame_codec.h"
#include "hostsim/sim_server.h"
#include "link/connection.h"
#include "link/message_dispatch.h"
#include "link/link_services.h"
#include "link/reassembly.h"
#include "link/wsocket.h"
#include "platform/corvalinx_library.h"
#include "session/session.h"
#include "session/session_ssl_connections.h"
#include "support/test_support.h"

namespace {

using namespace razadur;

constexpr int kFrames = 10000;
std::atomic<long long> dispatched{0};
double plainRate = 0;

void DispatchAndCount(TLinkSession& session, const std::uint8_t* buffer, TPriceSource source,
                      int length, std::string& codeText) {
  ProcessMessage(session, buffer, source, length, codeText);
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
  Session()->Services.Process = &DispatchAndCount;
  const int frames = 1000;
  const std::string stream = HostStream(frames);
  TReceiveBuffers buffers;
  buffers.Session = Session();
  std::atomic<int> generation{0};
  for (auto _ : state) {
    CopyToMainBuffer(reinterpret_cast<const std::uint8_t*>(stream.data()),
                     static_cast<int>(stream.size()), buffers, TPriceSource::psHost, generation);
  }
  state.SetItemsProcessed(state.iterations() * frames);
  ReplaceSession(nullptr);
}
BENCHMARK(BM_DispatchInMemory);

// Runs the benchmark loop; the messages per second of the loop alone, by the wall clock.
double RunHostMessages(benchmark::State& state, bool tls) {
  ReplaceSession(std::make_unique<TClassAPI>());
  TClassAPI& session = *Session();
  session.SetEncryption("KEY");
  session.SSLLibrary = std::make_shared<platform::CorvalinxLibrary>(RAZADUR_LIBRARY_FOLDER);
  session.Services.Process = &DispatchAndCount;
  testing::TempFolder folder;
  const auto certificates = hostsim::MakeCertificates(folder.path().string());
  auto host = tls ? std::make_unique<hostsim::SimServer>("host", hostsim::TlsSettings{certificates.serverFile, ""})
                  : std::make_unique<hostsim::SimServer>("host");
  session.HostCertName = certificates.caFile;
  std::shared_ptr<TConnection> connection = tls ? MakeSSLConnection(session, TPriceSource::psHost)
                                                : std::make_shared<TConnection>(session, TPriceSource::psHost);
  connection->SetAddress("127.0.0.1", host->portText());
  session.HostConnection = connection;
  connection->CreateInitSocket();
  connection->Connect();
  if (!testing::WaitFor([&] { return connection->SocketState() == TSocketState::Connected; }) ||
      !host->WaitForAccepted(1, std::chrono::seconds(5))) {
    state.SkipWithError("the link did not come up");
  }

  const std::string stream = HostStream(kFrames);
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    const long long target = dispatched.load() + kFrames;
    host->SendRaw(stream);
    while (dispatched.load() < target) std::this_thread::yield();
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  state.SetItemsProcessed(state.iterations() * kFrames);
  session.HostConnection = nullptr;
  connection.reset();
  ReplaceSession(nullptr);
  return seconds > 0 ? static_cast<double>(state.iterations()) * kFrames / seconds : 0;
}

// Registered first, so the TLS run can compare with its rate.
void BM_ConnectionLoopbackFromSimulator(benchmark::State& state) { plainRate = RunHostMessages(state, false); }
BENCHMARK(BM_ConnectionLoopbackFromSimulator)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same over TLS; rate_vs_plain is its messages per second over those of the plain link.
void BM_ConnectionLoopbackOverTls(benchmark::State& state) {
  const double rate = RunHostMessages(state, true);
  if (plainRate > 0) state.counters["rate_vs_plain"] = rate / plainRate;
}
BENCHMARK(BM_ConnectionLoopbackOverTls)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
