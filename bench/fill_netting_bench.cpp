// Netting 100,000 fills into positions: as they arrive, as a load rebuilds them, and the
// rebuild of one account that a fill message asks for.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench_session.h"
#include "model/commodity_queue.h"
#include "model/contract_queue.h"
#include "model/exchange_queue.h"
#include "model/fill_positions.h"
#include "model/fill_queue.h"
#include "model/trader_account_queue.h"
#include "model/trader_position.h"
#include "session/session.h"
#include "model/model_positions.h"

namespace razadur {
namespace {

// Times position netting over one fixed, repeatable set of fills. BuildSession makes the contracts
// and accounts, and MakeFill derives each fill from its index alone, so rounds and benchmarks work
// on equal data. The first two benchmarks empty the queue and positions through ResetPositions
// before each round, outside the timing; the third fills the queue once and repeats a rebuild on
// it. Each ends by dropping the session, after which the reference to it is dead.
constexpr int kFills = 100000;
constexpr int kContracts = 100;
constexpr int kAccounts = 10;

std::string AccountName(int i) { return "ACC" + std::to_string(i % kAccounts); }

// A session with 100 contracts over 10 commodities, 10 accounts and an empty fill queue.
TClassAPI& BuildSession() {
  TClassAPI& s = NewBenchSession();
  std::vector<TContractTemplate*> templates;
  for (int c = 0; c < 10; ++c) {
    auto commodity = std::make_unique<TCommodity>();
    commodity->SetExchangeName("EX");
    commodity->Name = "COM" + std::to_string(c);
    commodity->OnePoint = 10;
    // The raw pointer is taken before the move, as the templates below refer to the commodity
    // after the queue owns it.
    TCommodity* added = commodity.get();
    s.CommodityQ->AddItem(std::move(commodity));
    auto t = std::make_unique<TContractTemplate>();
    t->commodity = added;
    t->ContractType = "F";
    t->TicksPerPoint = c % 2 == 0 ? 100 : 32;
    templates.push_back(t.get());
    s.ContractTemplates->AddItem(std::move(t));
  }
  for (int i = 0; i < kContracts; ++i) {
    auto contract = std::make_unique<TContractItem>();
    // Contract i goes to commodity i % 10, so each commodity gets 10 contracts: D3, D13 and so on
    // to D93 share COM3.
    contract->ContractTemplate = templates[static_cast<std::size_t>(i % 10)];
    contract->ContractDateName = "D" + std::to_string(i);
    contract->DeltaList().SetLegs({{"F", "", "", "", ""}});
    s.ContractQ->Add(std::move(contract));
  }
  s.Downloading = true;
  for (int a = 0; a < kAccounts; ++a) s.TraderAccountQ->FindOrAdd(AccountName(a));
  s.Downloading = false;
  return s;
}

// Fill i: buys and sells of 1 to 5 lots spread over the accounts and contracts, in time order.
std::unique_ptr<TFill> MakeFill(TClassAPI& s, int i) {
  auto fill = std::make_unique<TFill>();
  fill->FillID = std::to_string(1000000 + i);
  fill->OrderID = std::to_string(500000 + i / 3);
  fill->SetAccountName(AccountName(i));
  // The side changes with each block of 10 fills, one block in three selling: fills 10 to 19 sell,
  // 0 to 9 and 20 to 29 buy. As 3 does not divide the 100 contracts, each contract gets both sides
  // over the run.
  fill->BuySell = (i / kAccounts) % 3 == 1 ? TPurchase::Sell : TPurchase::Buy;
  fill->Lots = 1 + i % 5;
  fill->Price = 100 + (i % 17) * 0.01;
  fill->FillType = TFillType::fltpFILL;
  fill->SetDateFilled("20270105");
  fill->SetTimeFilled(std::to_string(100000 + i % 90000));
  // Ten fills in a row, one for each account, share a contract, then the next contract follows.
  // Fill 1234 is for ACC4 and contract index 23. All 1,000 pairs recur every 1,000 fills, which
  // gives each pair 100 fills.
  fill->SetContract(s.ContractQ->ItemAt((i / kAccounts) % kContracts));
  return fill;
}

void ResetPositions(TClassAPI& s) {
  s.FillQ->Clear();
  for (int a = 0; a < kAccounts; ++a) s.TraderAccountQ->FindOrAdd(AccountName(a))->FillContracts.clear();
}

void BM_NetReceivedFills(benchmark::State& state) {
  TClassAPI& s = BuildSession();
  for (auto _ : state) {
    state.PauseTiming();
    ResetPositions(s);
    std::vector<std::unique_ptr<TFill>> fills;
    fills.reserve(kFills);
    for (int i = 0; i < kFills; ++i) fills.push_back(MakeFill(s, i));
    state.ResumeTiming();
    for (auto& fill : fills) {
      // Kept because the move empties the unique_ptr; used only if the queue reports the fill as
      // inserted.
      TFill* added = fill.get();
      if (s.FillQ->Add(std::move(fill)).inserted) ApplyReceivedFill(*s.PositionModel, *added);
    }
  }
  state.SetItemsProcessed(state.iterations() * kFills);
  ReplaceSession(nullptr);
}
BENCHMARK(BM_NetReceivedFills)->Unit(benchmark::kMillisecond);

void BM_RebuildPositionsFromALoad(benchmark::State& state) {
  TClassAPI& s = BuildSession();
  for (int i = 0; i < kFills; ++i) s.FillQ->Add(MakeFill(s, i));
  TMemoryStream stream;
  s.FillQ->SaveToStream(stream, SectionPlace::First);
  const std::string bytes = stream.Bytes();
  for (auto _ : state) {
    state.PauseTiming();
    ResetPositions(s);
    // A new stream for each round, so that every load reads the saved bytes from their start.
    TMemoryStream reread(bytes);
    state.ResumeTiming();
    s.FillQ->LoadFromStream(reread, true, SectionPlace::First);
  }
  state.SetItemsProcessed(state.iterations() * kFills);
  state.counters["bytes_per_fill"] = static_cast<double>(bytes.size()) / kFills;
  ReplaceSession(nullptr);
}
BENCHMARK(BM_RebuildPositionsFromALoad)->Unit(benchmark::kMillisecond);

// The rebuild of one account in one contract, with 100,000 fills in the queue.
void BM_RebuildOneAccount(benchmark::State& state) {
  TClassAPI& s = BuildSession();
  for (int i = 0; i < kFills; ++i) {
    std::unique_ptr<TFill> fill = MakeFill(s, i);
    TFill* added = fill.get();
    if (s.FillQ->Add(std::move(fill)).inserted) ApplyReceivedFill(*s.PositionModel, *added);
  }
  // Whichever fill comes first, its account and contract pair has 100 of the 100,000 fills. The
  // loop neither adds nor clears fills, so the reference stays good throughout.
  const TFill& fill = *s.FillQ->ItemAt(0);
  for (auto _ : state) fill.Contract->Positions().RebuildAccount(*s.PositionModel, fill);
  ReplaceSession(nullptr);
}
BENCHMARK(BM_RebuildOneAccount)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace razadur
