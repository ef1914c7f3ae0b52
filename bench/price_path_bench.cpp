// Price frames per second on one core from the wire to the caller's callback queue: the byte
// stream of price arrays cut into chunks as a socket delivers them, reassembly, dispatch, the
// price cache and the price and ticker callbacks. 200 contracts with price subscriptions take
// turns; every frame moves the bid, so each one changes the cache and raises a ticker record.
// Between rounds the caller reads: every contract's price callback may be queued again, and
// the callback queue is emptied (outside the timing). The goal is 2,000,000 frames a second.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/callback_queue.h"
#include "hostsim/frame_codec.h"
#include "hostsim/price_messages.h"
#include "link/message_dispatch.h"
#include "link/link_services.h"
#include "link/reassembly.h"
#include "model/commodity_queue.h"
#include "model/contract_queue.h"
#include "model/exchange_queue.h"
#include "model/trader_account_queue.h"
#include "session/session.h"

namespace razadur {
namespace {

constexpr double kGoalFramesPerSecond = 2'000'000;
constexpr int kContracts = 200;
constexpr int kFramesPerRound = 2000;

std::string DateName(int i) { return "F" + std::to_string(202701 + i); }

std::vector<TContractItem*> BuildSession() {
  auto session = std::make_unique<TClassAPI>();
  session->ExchangeQ = std::make_unique<TExchangeQ>();
  session->CommodityQ = std::make_unique<TCommodityQ>();
  session->TraderAccountQ = std::make_unique<TTraderAccountQ>();
  session->ContractQ = std::make_unique<TContractQ>();
  TClassAPI* s = session.get();
  ReplaceSession(std::move(session));
  auto commodity = std::make_unique<TCommodity>();
  commodity->SetExchangeName("EXCH0");
  commodity->Name = "COM0";
  TCommodity* com = commodity.get();
  s->CommodityQ->AddItem(std::move(commodity));
  auto futures = std::make_unique<TContractTemplate>();
  futures->commodity = com;
  futures->ContractType = "F";
  TContractTemplate* futuresTemplate = futures.get();
  s->ContractTemplates->AddItem(std::move(futures));
  std::vector<TContractItem*> contracts;
  for (int i = 0; i < kContracts; ++i) {
    auto contract = std::make_unique<TContractItem>();
    contract->ContractTemplate = futuresTemplate;
    contract->ContractDateName = DateName(i);
    contract->DeltaList().SetLegs({{"F", "", "", "", ""}});
    contracts.push_back(contract.get());
    s->ContractQ->Add(std::move(contract));
    s->Subscriptions.Subscribe(*contracts.back(), false);
  }
  return contracts;
}

// The frames of one round: each contract in turn, its bid a tick away from the last one.
std::string PriceStream() {
  std::string stream;
  for (int i = 0; i < kFramesPerRound; ++i) {
    hostsim::PriceArrayValues values;
    const int step = i / kContracts;
    values.bid = {std::to_string(100 + step % 2) + ".25", 10 + step % 3};
    values.offer = {"101.5", 12};
    values.last = {"100.75", 2};
    values.totalVolume = 1000;
    values.reference = "100";
    stream += hostsim::EncodeFrame(
        hostsim::PriceArrayMessage({"EXCH0", "COM0", DateName(i % kContracts)}, values));
  }
  return stream;
}

void BM_PriceFramesWireToCallback(benchmark::State& state) {
  const std::vector<TContractItem*> contracts = BuildSession();
  Session()->Services.Process = &ProcessMessage;
  const std::string stream = PriceStream();
  const auto chunk = static_cast<std::size_t>(state.range(0));
  TReceiveBuffers buffers;
  buffers.Session = Session();
  const std::atomic<int> generation{0};
  std::size_t queued = 0;
  for (auto _ : state) {
    for (std::size_t at = 0; at < stream.size(); at += chunk) {
      CopyToMainBuffer(reinterpret_cast<const std::uint8_t*>(stream.data() + at),
                       static_cast<int>(std::min(chunk, stream.size() - at)), buffers, TPriceSource::psPriceFeed,
                       generation);
    }
    state.PauseTiming();
    queued += QueuedCallbackCount();
    ClearCallbacks();
    for (TContractItem* contract : contracts) contract->PriceUpdatePending.Clear();
    state.ResumeTiming();
  }
  const double frames = static_cast<double>(state.iterations()) * kFramesPerRound;
  state.SetItemsProcessed(static_cast<std::int64_t>(frames));
  state.counters["frames_per_second"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
  state.counters["goal_ratio"] =
      benchmark::Counter(frames / kGoalFramesPerSecond, benchmark::Counter::kIsRate);
  state.counters["callbacks_per_frame"] = static_cast<double>(queued) / frames;
  ReplaceSession(nullptr);
}
// 8192-byte chunks as a busy socket delivers them, and 512-byte ones.
BENCHMARK(BM_PriceFramesWireToCallback)->Arg(8192)->Arg(512)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace razadur
