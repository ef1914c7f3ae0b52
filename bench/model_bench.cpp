// Contract look-ups, section save and load, SetPrice throughput and memory per contract.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <string>

#include "session/session.h"
#include "model/background_free.h"
#include "model/commodity_queue.h"
#include "model/contract_queue.h"
#include "model/exchange_queue.h"
#include "model/trader_account_queue.h"
#include "model/uuid_objects.h"
#include "heap_counter.h"

namespace razadur {
namespace {

// Measures the contract queue at full size (building, look-up, saving, loading, heap per
// contract), the price setter on a small session, and the registration of UUIDs. The contract
// benchmarks call BuildSession, which replaces the global session, and reach the queue through
// Session(); each clears the session when it is done. The names that BuildSession derives from a
// contract's number are derived again by the look-up, so the two formulas must change together.
// Heap figures are differences between two readings of heapBytes, so what is allocated between the
// readings decides what they mean.
constexpr int kContracts = 100000;

std::string DateName(int i) { return "D" + std::to_string(i); }

// A session whose contract queue holds `count` contracts over 100 commodities.
void BuildSession(int count) {
  // The raw pointer is taken before the session is handed over and is used to fill it afterwards.
  auto session = std::make_unique<TClassAPI>();
  session->ExchangeQ = std::make_unique<TExchangeQ>();
  session->CommodityQ = std::make_unique<TCommodityQ>();
  session->TraderAccountQ = std::make_unique<TTraderAccountQ>();
  session->ContractQ = std::make_unique<TContractQ>();
  TClassAPI* s = session.get();
  ReplaceSession(std::move(session));
  std::vector<TContractTemplate*> templates;
  for (int c = 0; c < 100; ++c) {
    auto commodity = std::make_unique<TCommodity>();
    commodity->SetExchangeName("EX" + std::to_string(c % 5));
    commodity->Name = "COM" + std::to_string(c);
    TCommodity* added = commodity.get();
    s->CommodityQ->AddItem(std::move(commodity));
    auto t = std::make_unique<TContractTemplate>();
    t->commodity = added;
    t->ContractType = "F";
    templates.push_back(t.get());
    s->ContractTemplates->AddItem(std::move(t));
  }
  for (int i = 0; i < count; ++i) {
    auto contract = std::make_unique<TContractItem>();
    // Contract 12345 gets template 45, hence COM45 on EX0, with the date name "D12345".
    contract->ContractTemplate = templates[static_cast<std::size_t>(i % 100)];
    contract->ContractDateName = DateName(i);
    contract->DeltaList().SetLegs({{"F", "", "", "", ""}});
    // The number added runs from 1000 to 1899, so the text keeps eight characters and repeats
    // after 900 contracts.
    contract->DeltaList().SetDelta("XD", "2027" + std::to_string(1000 + i % 900));
    s->ContractQ->Add(std::move(contract));
  }
}

// Building 100,000 contracts into the model (goal 0.2 s); time/goal at most 1 meets it.
void BM_BuildContracts(benchmark::State& state) {
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Frees the last pass's session while the timer is paused; otherwise BuildSession would
    // replace it, and pay for that, inside the clocked span.
    ReplaceSession(nullptr);
    // The previous session's contracts are freed before the build is timed, not beside it.
    JoinBackgroundFrees();
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    BuildSession(kContracts);
    // Until the queue can be read in key order (a queue may place its adds late).
    benchmark::DoNotOptimize(Session()->ContractQ->ItemAt(kContracts - 1));
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  // Mean seconds per build over the goal: 150 ms gives 0.75.
  state.counters["time/goal"] = seconds / static_cast<double>(state.iterations()) / 0.2;
  state.SetItemsProcessed(state.iterations() * kContracts);
  ReplaceSession(nullptr);
}
BENCHMARK(BM_BuildContracts)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LookupByName(benchmark::State& state) {
  BuildSession(kContracts);
  TContractQ& q = *Session()->ContractQ;
  int i = 0;
  for (auto _ : state) {
    const int n = (i++ * 7919) % kContracts;
    // Repeats BuildSession's naming: 7919 gives EX4, COM19 and D7919. The strings are made inside
    // the loop, so their cost is part of the time reported.
    benchmark::DoNotOptimize(q.FindByName("EX" + std::to_string((n % 100) % 5), "COM" + std::to_string(n % 100), DateName(n)));
  }
  ReplaceSession(nullptr);
}
BENCHMARK(BM_LookupByName);

void BM_LookupByKey(benchmark::State& state) {
  BuildSession(kContracts);
  TContractQ& q = *Session()->ContractQ;
  std::vector<std::string> keys;
  // The highest index is 999 * 97 = 96,903, within the queue. The keys are made before the loop,
  // so unlike the look-up by name this one times no string building.
  for (int i = 0; i < 1000; ++i) keys.push_back(q.GetKey(*q.ItemAt(i * 97)));
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(q.GetByKey(keys[i++ % keys.size()]));
  ReplaceSession(nullptr);
}
BENCHMARK(BM_LookupByKey);

void BM_SaveSection(benchmark::State& state) {
  BuildSession(kContracts);
  TContractQ& q = *Session()->ContractQ;
  std::size_t bytes = 0;
  for (auto _ : state) {
    // A new stream for each pass keeps the byte count that of one section, not a running total.
    TMemoryStream stream;
    q.SaveToStream(stream, SectionPlace::Later);
    bytes = stream.Size();
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  ReplaceSession(nullptr);
}
BENCHMARK(BM_SaveSection)->Unit(benchmark::kMillisecond);

void BM_LoadSection(benchmark::State& state) {
  BuildSession(kContracts);
  TContractQ& q = *Session()->ContractQ;
  TMemoryStream saved;
  q.SaveToStream(saved, SectionPlace::Later);
  for (auto _ : state) {
    // Each pass needs a stream of its own to read the section from its start. The queue still
    // holds the contracts that were saved, so this times a load into a full queue, not an empty
    // one.
    TMemoryStream stream(saved.Bytes());
    q.LoadFromStream(stream, true, SectionPlace::Later);
  }
  ReplaceSession(nullptr);
}
BENCHMARK(BM_LoadSection)->Unit(benchmark::kMillisecond);

void BM_SetPrice(benchmark::State& state) {
  BuildSession(100);
  TContractItem* contract = Session()->ContractQ->ItemAt(0);
  const char* prices[] = {"100.25", "100.5", "99.75", "101"};
  std::size_t i = 0;
  for (auto _ : state) {
    // The first argument runs from 1 to 5, never 0, while the prices repeat every four calls. So
    // each first argument meets a different price text on its next turn: 5 comes with "100.25" at
    // i = 0 and with "100.5" at i = 5.
    contract->SetPrice(i % 5 == 0 ? 5 : i % 5, prices[i % 4], static_cast<std::int32_t>(i));
    ++i;
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
  ReplaceSession(nullptr);
}
BENCHMARK(BM_SetPrice);

void BM_MemoryPerContract(benchmark::State& state) {
  for (auto _ : state) {
    // The baseline is a session with its commodities and templates but no contracts. The second
    // build replaces it with the same things plus the contracts, so the fixed part cancels out of
    // the difference.
    BuildSession(0);
    const std::int64_t before = heapBytes.load();
    BuildSession(kContracts);
    const std::int64_t after = heapBytes.load();
    state.counters["bytes_per_contract"] = static_cast<double>(after - before) / kContracts;
    ReplaceSession(nullptr);
  }
}
BENCHMARK(BM_MemoryPerContract)->Iterations(1)->Unit(benchmark::kMillisecond);

// 100,000 items, each registered under a UUID of its own as the host names them: the time of
// the registrations and the heap each group (with the member's copy of its UUID) takes.
void BM_RegisterUUIDs(benchmark::State& state) {
  double bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<std::unique_ptr<TUUIDObject>> items;
    items.reserve(kContracts);
    for (int i = 0; i < kContracts; ++i) {
      items.push_back(std::make_unique<TUUIDObject>());
      // The number keeps twelve digits for every i, so all the UUIDs are distinct and equally
      // long.
      items.back()->SetUUID("{7D1C5E2A-0000-4B7E-9C3F-" + std::to_string(100000000000 + i) + "}");
    }
    auto groups = std::make_unique<TUUIDObjectList>();
    // Read once the items, their UUIDs and the empty list exist, so that the difference covers
    // only what Register leaves allocated.
    const std::int64_t before = heapBytes.load();
    state.ResumeTiming();
    for (auto& item : items) groups->Register(*item);
    state.PauseTiming();
    bytes = static_cast<double>(heapBytes.load() - before) / kContracts;
    // The list goes before the items that were registered in it, so it does not outlive them; both
    // are freed with the timer paused.
    groups.reset();
    items.clear();
    state.ResumeTiming();
  }
  state.counters["bytes_per_group"] = bytes;
  state.SetItemsProcessed(state.iterations() * kContracts);
}
BENCHMARK(BM_RegisterUUIDs)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace razadur
