// Callback records per second: queueing alone, and queueing with delivery on the callback
// thread from one producer and from several.
#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/callback_builders.h"
#include "base/callback_queue.h"
#include "base/callback_registry.h"
#include "session/callback_thread.h"
#include "session/session.h"

namespace {

using namespace razadur;

// Times the callback queue in two ways: one thread queues a batch and takes it back itself, or
// producer threads queue records while the callback thread hands them to CountDelivery. The
// delivery count is not reset between rounds, so each round waits for its own target above the
// current count.
std::atomic<std::int64_t> delivered{0};

void NQ_CALL CountDelivery(const void*) { delivered.fetch_add(1, std::memory_order_relaxed); }

// One order record to three exchange-rate records: of i = 0 to 7, only 0 and 4 queue an order.
void QueueOne(int i) {
  if (i % 4 == 0) {
    QueueOrderCallback(nqOrder, "12345", "12345", 3, i);
  } else {
    QueueExchangeRateCallback("USD");
  }
}

void QueueAndTake(benchmark::State& state) {
  ReplaceSession(nullptr);
  StopCallbackThread();
  const int batch = static_cast<int>(state.range(0));
  for (auto _ : state) {
    for (int i = 0; i < batch; ++i) QueueOne(i);
    while (auto record = TakeCallback()) benchmark::DoNotOptimize(record->kind);
  }
  state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(QueueAndTake)->Arg(1000);

void QueueAndDeliver(benchmark::State& state) {
  ReplaceSession(std::make_unique<TClassAPI>());
  StartCallbackThread();
  SetCallbackProcedure(nqOrder, reinterpret_cast<nqCallbackProcedure>(&CountDelivery));
  SetCallbackProcedure(nqExchangeRate, reinterpret_cast<nqCallbackProcedure>(&CountDelivery));
  const int producers = static_cast<int>(state.range(0));
  constexpr int kPerProducer = 5000;
  for (auto _ : state) {
    // Read before a producer starts: deliveries counted earlier than this would push the target
    // out of the round's reach, and the wait below would not end. With 4 producers it lies 20,000
    // above the count.
    const std::int64_t target = delivered.load() + std::int64_t{producers} * kPerProducer;
    std::vector<std::thread> threads;
    for (int p = 0; p < producers; ++p) {
      threads.emplace_back([] {
        for (int i = 0; i < kPerProducer; ++i) QueueOne(i);
      });
    }
    for (auto& thread : threads) thread.join();
    while (delivered.load(std::memory_order_relaxed) < target) std::this_thread::yield();
  }
  state.SetItemsProcessed(state.iterations() * producers * kPerProducer);
  ClearCallbackRegistry();
  ReplaceSession(nullptr);
}
// Wall-clock time, because the queueing and delivery run on threads other than the benchmark's
// own.
BENCHMARK(QueueAndDeliver)->Arg(1)->Arg(4)->UseRealTime();

}  // namespace
