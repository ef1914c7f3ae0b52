// Fills received per second into positions: host fill messages (3602) from their bytes through
// the message dispatch, the fill message class and the positions, confirmed and announced as
// outside a download; new fills, and the same fills again (updated in place, netted once).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench_session.h"
#include "base/callback_queue.h"
#include "link/message_dispatch.h"
#include "model/commodity_queue.h"
#include "model/contract_queue.h"
#include "model/exchange_queue.h"
#include "model/fill_queue.h"
#include "model/model_positions.h"
#include "model/order_queue.h"
#include "model/trader_account_queue.h"
#include "model/user_message_queue.h"
#include "session/session.h"

namespace razadur {
namespace {

constexpr int kFillsPerRound = 20000;
constexpr int kContracts = 20;
constexpr int kAccounts = 10;

std::string ContractName(int i) { return "D" + std::to_string(i); }
std::string AccountName(int i) { return "ACC" + std::to_string(i); }

// One exchange and commodity with 20 futures, 10 accounts, empty fill, order and message queues.
TClassAPI& BuildSession() {
  TClassAPI& s = NewBenchSession();
  s.OrderQ = std::make_unique<TOrderQ>(s.OrderModel.get());
  s.UserMessageQ = std::make_unique<TUserMessageQ>();
  auto commodity = std::make_unique<TCommodity>();
  commodity->SetExchangeName("EX");
  commodity->Name = "COM";
  commodity->OnePoint = 10;
  TCommodity* added = commodity.get();
  s.CommodityQ->AddItem(std::move(commodity));
  auto futures = std::make_unique<TContractTemplate>();
  futures->commodity = added;
  futures->ContractType = "F";
  futures->TicksPerPoint = 100;
  TContractTemplate* futuresTemplate = futures.get();
  s.ContractTemplates->AddItem(std::move(futures));
  for (int i = 0; i < kContracts; ++i) {
    auto contract = std::make_unique<TContractItem>();
    contract->ContractTemplate = futuresTemplate;
    contract->ContractDateName = ContractName(i);
    contract->DeltaList().SetLegs({{"F", "", "", "", ""}});
    TContractItem* item = contract.get();
    s.ContractQ->Add(std::move(contract));
    added->AddOwner(item);
  }
  s.Downloading = true;
  for (int a = 0; a < kAccounts; ++a) s.TraderAccountQ->FindOrAdd(AccountName(a));
  s.Downloading = false;
  return s;
}

// Fill i as the host sends it: buys and sells of 1 to 5 lots over the accounts and contracts.
std::string FillMessage(int i) {
  const std::string id = std::to_string(1000000 + i);
  return std::string("Msg=3602\x01") + "Seq=" + std::to_string(i + 1) + "\x01" + "FID=" + id + "\x01" +
         "Ex=EX\x01" + "C=COM\x01" + "CD=" + ContractName(i % kContracts) + "\x01" +
         "BS=" + ((i / kAccounts) % 3 == 1 ? "2" : "1") + "\x01" + "Fil=" + std::to_string(1 + i % 5) + "\x01" +
         "Pr=" + std::to_string(100 + i % 17) + ".25\x01" + "OID=" + std::to_string(500000 + i / 3) + "\x01" +
         "DF=20270105" + std::to_string(100000 + i % 90000) + "\x01" + "FTy=1\x01" +
         "TA=" + AccountName(i % kAccounts) + "\x01" + "Usr=trader1\x01" + "GUID={F" + id + "}\x01";
}

void ProcessAll(TClassAPI& s, const std::vector<std::string>& messages) {
  std::string code;
  for (const std::string& message : messages) {
    ProcessMessage(s, reinterpret_cast<const std::uint8_t*>(message.data()), TPriceSource::psHost,
                   static_cast<int>(message.size()), code);
  }
}

void ForgetAnnouncements(TClassAPI& s) {
  ClearCallbacks();
  s.UserMessageQ->Clear();
}

// `repeated`: the round's fills are in the queue already.
void ReceiveFills(benchmark::State& state, bool repeated) {
  TClassAPI& s = BuildSession();
  std::vector<std::string> messages;
  messages.reserve(kFillsPerRound);
  for (int i = 0; i < kFillsPerRound; ++i) messages.push_back(FillMessage(i));
  if (repeated) ProcessAll(s, messages);
  for (auto _ : state) {
    state.PauseTiming();
    if (!repeated) s.FillQ->Clear();
    ForgetAnnouncements(s);
    state.ResumeTiming();
    ProcessAll(s, messages);
  }
  if (s.FillQ->Count() != kFillsPerRound) state.SkipWithError("the fills did not all reach the queue");
  const double fills = static_cast<double>(state.iterations()) * kFillsPerRound;
  state.SetItemsProcessed(static_cast<std::int64_t>(fills));
  state.counters["fills_per_second"] = benchmark::Counter(fills, benchmark::Counter::kIsRate);
  ForgetAnnouncements(s);
  ReplaceSession(nullptr);
}

void BM_NewFillsIntoPositions(benchmark::State& state) { ReceiveFills(state, false); }
BENCHMARK(BM_NewFillsIntoPositions)->Unit(benchmark::kMillisecond);

void BM_RepeatedFills(benchmark::State& state) { ReceiveFills(state, true); }
BENCHMARK(BM_RepeatedFills)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace razadur
