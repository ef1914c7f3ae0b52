// Order reconciliation throughput and the size of an order history, stored and in memory.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "model/commodity_queue.h"
#include "model/contract_queue.h"
#include "model/exchange_queue.h"
#include "model/order_queue.h"
#include "model/order_type_queue.h"
#include "model/trader_account_queue.h"
#include "session/session.h"
#include "heap_counter.h"

namespace razadur {
namespace {

// Feeds made-up order snapshots to an order queue, to time how fast it takes them and to weigh the
// histories it keeps. BuildModel installs a session with one contract, order type and account;
// Snapshot makes one state of one order from these, and Snapshots lines up the states of many
// orders. Both benchmarks put them into a queue of their own, built on the session's order model,
// so the session has to outlive the queue and is cleared last.
constexpr int kSnapshots = 100000;
// The life of an order as the host reports it.
constexpr TOrderStatus kLife[] = {TOrderStatus::osQueued, TOrderStatus::osSent, TOrderStatus::osWorking,
                                  TOrderStatus::osFilled};
// Has to equal the number of entries in kLife, which is indexed by step. It should also divide
// kSnapshots evenly, since the item count reported assumes that every snapshot was made: 100,000 /
// 4 is 25,000 orders.
constexpr int kLifeLength = 4;

// Plain pointers that own nothing: the session owns what they point to, so they are valid until it
// is replaced.
struct Model {
  TClassAPI* session = nullptr;
  TContractItem* contract = nullptr;
  TOrderTypeItem* orderType = nullptr;
  TTraderAccountItem* account = nullptr;
};

Model BuildModel() {
  auto owned = std::make_unique<TClassAPI>();
  Model model;
  model.session = owned.get();
  TClassAPI& s = *owned;
  s.ExchangeQ = std::make_unique<TExchangeQ>();
  s.CommodityQ = std::make_unique<TCommodityQ>();
  s.OrderTypeQ = std::make_unique<TOrderTypeQ>();
  s.TraderAccountQ = std::make_unique<TTraderAccountQ>();
  s.ContractQ = std::make_unique<TContractQ>();
  ReplaceSession(std::move(owned));
  auto commodity = std::make_unique<TCommodity>();
  commodity->SetExchangeName("LME");
  commodity->Name = "CU";
  // Here and below the pointer is taken before the object is moved into its queue, because the
  // local owner is empty afterwards.
  TCommodity* copper = commodity.get();
  s.CommodityQ->AddItem(std::move(commodity));
  auto t = std::make_unique<TContractTemplate>();
  t->commodity = copper;
  t->ContractType = "F";
  TContractTemplate* futures = t.get();
  s.ContractTemplates->AddItem(std::move(t));
  auto contract = std::make_unique<TContractItem>();
  contract->ContractTemplate = futures;
  contract->ContractDateName = "MAR27";
  contract->DeltaList().SetLegs({{"F", "", "", "", ""}});
  model.contract = contract.get();
  s.ContractQ->Add(std::move(contract));
  auto type = std::make_unique<TOrderTypeItem>();
  type->SetExchangeName("LME");
  type->Name = "Limit";
  type->OrderTypeID = 2;
  model.orderType = type.get();
  s.OrderTypeQ->AddItem(std::move(type));
  auto account = std::make_unique<TTraderAccountItem>();
  account->TraderAccount = "ACC1";
  account->Tradable = true;
  model.account = account.get();
  s.TraderAccountQ->AddItem(std::move(account));
  return model;
}

// The step sets the status, lots, fill and history number; the order number sets the ID and price.
// Order 42 at step 3 is "100042", filled 10 of 10 at 9042.5, with history number 4, while at step
// 0 its actual and filled lots are both 0.
std::unique_ptr<TOrderItem> Snapshot(const Model& model, int order, int step) {
  auto entry = std::make_unique<TOrderItem>(model.session->OrderModel.get());
  entry->ID = std::to_string(100000 + order);
  entry->OrderStatus = kLife[step];
  entry->TargetLots = 10;
  entry->ActualLots = step == 0 ? 0 : 10;
  entry->Filled = kLife[step] == TOrderStatus::osFilled ? 10 : 0;
  entry->Contract = model.contract;
  entry->OrderType = model.orderType;
  entry->TraderAccount = model.account;
  entry->BuySell = TPurchase::Buy;
  entry->Price = 9000.5 + order % 100;
  entry->OrderHistorySeq = step + 1;
  entry->DateHostReceived = "20270101";
  entry->TimeHostReceived = "101500";
  // Built from the ID, so it has to follow the line that sets it.
  entry->ExchangeID = "X" + entry->ID;
  return entry;
}

// Snapshots in the order the host would send them: every order in turn through its life.
std::vector<std::unique_ptr<TOrderItem>> Snapshots(const Model& model, int orders) {
  std::vector<std::unique_ptr<TOrderItem>> all;
  all.reserve(static_cast<std::size_t>(orders) * kLifeLength);
  // The step is the outer loop, so an order's snapshots lie a whole round apart: with 25,000
  // orders, order 7 is at 7, 25,007, 50,007 and 75,007. The queue therefore has to find an earlier
  // order again, not just the one added last.
  for (int step = 0; step < kLifeLength; ++step) {
    for (int order = 0; order < orders; ++order) all.push_back(Snapshot(model, order, step));
  }
  return all;
}

void BM_ReconcileOrderSnapshots(benchmark::State& state) {
  const Model model = BuildModel();
  for (auto _ : state) {
    // Making the queue and the snapshots, and freeing the queue below, are kept out of the time,
    // which leaves the Add calls.
    state.PauseTiming();
    auto queue = std::make_unique<TOrderQ>(model.session->OrderModel.get());
    auto snapshots = Snapshots(model, kSnapshots / kLifeLength);
    state.ResumeTiming();
    for (auto& snapshot : snapshots) queue->Add(std::move(snapshot));
    benchmark::DoNotOptimize(queue->Count());
    state.PauseTiming();
    queue.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kSnapshots);
  ReplaceSession(nullptr);
}
BENCHMARK(BM_ReconcileOrderSnapshots)->Unit(benchmark::kMillisecond);

// A history of four snapshots: the bytes it takes in "NorqInfo.dat" and on the heap.
void BM_BytesPerOrderHistory(benchmark::State& state) {
  constexpr int kOrders = 10000;
  const Model model = BuildModel();
  std::size_t stored = 0;
  std::int64_t held = 0;
  for (auto _ : state) {
    const std::int64_t before = heapBytes.load();
    auto queue = std::make_unique<TOrderQ>(model.session->OrderModel.get());
    // The vector of snapshots is a temporary that lives until the loop ends. It is gone before the
    // heap is read on the next line, so the figure covers the queue and what it keeps.
    for (auto& snapshot : Snapshots(model, kOrders)) queue->Add(std::move(snapshot));
    held = heapBytes.load() - before;
    // Created after the heap reading, so the saved bytes do not count as memory held by the queue.
    TMemoryStream stream;
    queue->SaveToStream(stream, SectionPlace::Later);
    stored = stream.Size();
    benchmark::DoNotOptimize(stream.Bytes().data());
  }
  // Divided by orders, not snapshots: each history stands for four Add calls. Both figures come
  // from the last pass.
  state.counters["stored_bytes_per_history"] = static_cast<double>(stored) / kOrders;
  state.counters["heap_bytes_per_history"] = static_cast<double>(held) / kOrders;
  ReplaceSession(nullptr);
}
BENCHMARK(BM_BytesPerOrderHistory)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace razadur
