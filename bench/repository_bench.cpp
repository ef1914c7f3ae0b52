// The local data files with 100,000 contract dates: writing the contract file (snapshot under
// the model lock, then the crash-safe write), the log-off save and the start-up load of both
// files (parse off the lock, then the merge).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "base/client_path.h"
#include "session/session.h"
#include "model/background_free.h"
#include "model/commodity_queue.h"
#include "model/contract_data_thread.h"
#include "model/contract_queue.h"
#include "model/exchange_queue.h"
#include "model/order_queue.h"
#include "model/order_type_queue.h"
#include "model/trader_account_queue.h"
#include "model/user_logon_queue.h"

namespace razadur {
namespace {

constexpr int kContracts = 100000;

// A folder of its own for the files, removed at the end.
class BenchFolder {
 public:
  BenchFolder() {
    path_ = std::filesystem::temp_directory_path() /
            ("razadur_repository_bench_" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::filesystem::create_directories(path_);
    SetClientPath(path_.string() + "/");
  }
  ~BenchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  std::uintmax_t Size(const char* name) const { return std::filesystem::file_size(path_ / name); }

 private:
  std::filesystem::path path_;
};

void WaitUntil(const std::atomic<bool>& busy) {
  while (busy) std::this_thread::sleep_for(std::chrono::microseconds(200));
}

// A logged-on session holding what a download of `count` contracts leaves. It starts empty:
// the files an earlier iteration saved are not loaded, or its items would refuse the loaded
// ones of the same keys.
TClassAPI& BuildSession(int count) {
  ReplaceSession(std::make_unique<TClassAPI>());
  TClassAPI& s = *Session();
  s.SkipRepositoryLoad = true;
  s.StartupRepository();
  std::vector<TContractTemplate*> templates;
  for (int c = 0; c < 100; ++c) {
    auto commodity = std::make_unique<TCommodity>();
    commodity->SetExchangeName(s.ExchangeQ->FindOrAdd("EX" + std::to_string(c % 5))->Name);
    commodity->Name = "COM" + std::to_string(c);
    TCommodity* added = commodity.get();
    s.CommodityQ->AddItem(std::move(commodity));
    auto t = std::make_unique<TContractTemplate>();
    t->commodity = added;
    t->ContractType = "F";
    templates.push_back(t.get());
    s.ContractTemplates->AddItem(std::move(t));
  }
  auto orderType = std::make_unique<TOrderTypeItem>();
  orderType->SetExchangeName("EX0");
  orderType->Name = "Limit";
  s.OrderTypeQ->AddItem(std::move(orderType));
  s.Downloading = true;
  s.TraderAccountQ->FindOrAdd("ACC1");
  s.Downloading = false;
  auto rate = std::make_unique<TExchangeRate>();
  rate->Currency = "GBP";
  rate->Rate = 0.79;
  s.ExchangeRateQ->AddItem(std::move(rate));
  for (int i = 0; i < count; ++i) {
    auto contract = std::make_unique<TContractItem>();
    contract->ContractTemplate = templates[static_cast<std::size_t>(i % 100)];
    contract->ContractDateName = "D" + std::to_string(i);
    contract->DeltaList().SetLegs({{"F", "", "", "", ""}});
    contract->DeltaList().SetDelta("XD", "2027" + std::to_string(1000 + i % 900));
    TContractItem* added = contract.get();
    s.ContractQ->Add(std::move(contract));
    if (i % 1000 == 0) s.ContractQ->AddPosition(added);
  }
  // A working order numbered by the host: files without an order book are not loaded.
  auto order = std::make_unique<TOrderItem>(s.OrderModel.get());
  order->ID = "5001";
  order->OrderStatus = TOrderStatus::osWorking;
  order->Contract = s.ContractQ->ItemAt(0);
  order->OrderType = s.OrderTypeQ->ItemAt(0);
  order->TraderAccount = s.TraderAccountQ->FindOrAdd("ACC1");
  order->TargetLots = 1;
  s.OrderQ->Add(std::move(order));
  auto logon = std::make_unique<TUserLogon>();
  logon->Sequence = 1;
  logon->UserName = "bench";
  s.UserLogonQ->SetLogon(std::move(logon));
  s.LoggedOn = true;
  return s;
}

// Seconds per iteration over the goal's seconds: at most 1 meets the goal.
void ReportGoal(benchmark::State& state, double seconds, double goalSeconds) {
  state.counters["time/goal"] = seconds / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1)) / goalSeconds;
}

using Stopwatch = std::chrono::steady_clock;

double SecondsSince(Stopwatch::time_point start) {
  return std::chrono::duration<double>(Stopwatch::now() - start).count();
}

void BM_WriteContractFile(benchmark::State& state) {
  BenchFolder folder;
  TClassAPI& s = BuildSession(kContracts);
  for (auto _ : state) {
    StartContractDataWrite(s);
    WaitUntil(s.ContractsWriting);
  }
  state.counters["bytes"] = static_cast<double>(folder.Size("NorqCont.dat"));
  state.SetItemsProcessed(state.iterations() * kContracts);
  ReplaceSession(nullptr);
}
BENCHMARK(BM_WriteContractFile)->Unit(benchmark::kMillisecond)->UseRealTime();

// Download complete and log-off: both data files and the logon record, then the queues freed.
void BM_SaveAtLogOff(benchmark::State& state) {
  BenchFolder folder;
  double seconds = 0;
  double contractFileSeconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    TClassAPI& s = BuildSession(kContracts);
    state.ResumeTiming();
    const auto start = Stopwatch::now();
    StartContractDataWrite(s);
    WaitUntil(s.ContractsWriting);
    contractFileSeconds += SecondsSince(start);
    s.SaveLogonRecord();
    ReplaceSession(nullptr);
    seconds += SecondsSince(start);
  }
  ReportGoal(state, seconds, 0.15);
  // Where the time goes: the contract file, then the session's end (the other files and the
  // freeing of the queues).
  const double iterations = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.counters["contract_file_ms"] = contractFileSeconds / iterations * 1000;
  state.counters["session_end_ms"] = (seconds - contractFileSeconds) / iterations * 1000;
  state.counters["info_bytes"] = static_cast<double>(folder.Size("NorqInfo.dat"));
  state.SetItemsProcessed(state.iterations() * kContracts);
}
BENCHMARK(BM_SaveAtLogOff)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// A new session from the files, until every contract is in the queue.
void BM_LoadAtStartup(benchmark::State& state) {
  BenchFolder folder;
  {
    TClassAPI& s = BuildSession(kContracts);
    StartContractDataWrite(s);
    WaitUntil(s.ContractsWriting);
    s.SaveLogonRecord();
    ReplaceSession(nullptr);
  }
  double seconds = 0;
  for (auto _ : state) {
    const auto start = Stopwatch::now();
    ReplaceSession(std::make_unique<TClassAPI>());
    TClassAPI& s = *Session();
    s.StartupRepository();
    WaitUntil(s.ContractsReading);
    if (s.ContractQ->Count() != kContracts || s.OrderQ->Count() != 1 || !s.RepositoryValid) {
      state.SkipWithError("the files did not load");
      break;
    }
    seconds += SecondsSince(start);
    state.PauseTiming();
    ReplaceSession(nullptr);
    // The session's contracts are freed before the next start-up is timed, not beside it.
    JoinBackgroundFrees();
    state.ResumeTiming();
  }
  ReportGoal(state, seconds, 0.15);
  state.SetItemsProcessed(state.iterations() * kContracts);
}
BENCHMARK(BM_LoadAtStartup)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
}  // namespace razadur
