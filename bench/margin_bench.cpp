// The margin of one trader account holding positions in 1,000 contracts with 10,000 working
// orders: margined as futures, and as options by the risk method.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "model/commodity_queue.h"
#include "model/contract_queue.h"
#include "model/exchange_queue.h"
#include "model/fill.h"
#include "model/fill_positions.h"
#include "model/fill_queue.h"
#include "model/margin_calculation.h"
#include "model/margin_order_list.h"
#include "model/margin_rating_queue.h"
#include "model/model_positions.h"
#include "model/order_queue.h"
#include "model/order_type_queue.h"
#include "model/trader_account_queue.h"
#include "model/trader_position.h"
#include "session/session.h"

namespace razadur {
namespace {

// Builds a session in memory with one trader account, its positions and its working orders, then
// times one margin figure for the whole account. BuildSession installs the session and fills it
// through its queues; MarginOfTheAccount finds the account there, runs the calculation in the loop
// and reports the mean time against the goal. The two registered benchmarks differ only in the
// options switch, so both books have the same lots, prices and sides. The session is shared state,
// replaced by each build and cleared after each run, so pointers into it last no longer than that.
constexpr int kContracts = 1000;
constexpr int kOrdersPerContract = 10;
constexpr int kCommodities = 20;
constexpr std::size_t kOptionMarginFlag = 5;
// One figure of the whole account in at most 2 ms (an order message waits for it under the
// model lock); time/goal at most 1 meets it.
constexpr double kGoalSeconds = 0.002;

// ACC1 with a margin rating for every contract, 1,000 contracts of 20 commodities (options
// when `options`), a position in each and 10 working orders in each, half of them buys.
TClassAPI& BuildSession(bool options) {
  auto owned = std::make_unique<TClassAPI>();
  TClassAPI& s = *owned;
  s.ExchangeQ = std::make_unique<TExchangeQ>();
  s.CommodityQ = std::make_unique<TCommodityQ>();
  s.OrderTypeQ = std::make_unique<TOrderTypeQ>();
  s.TraderAccountQ = std::make_unique<TTraderAccountQ>();
  s.ExchangeRateQ = std::make_unique<TExchangeRateQ>();
  s.MarginRatingQ = std::make_unique<TMarginRatingQ>();
  s.ContractQ = std::make_unique<TContractQ>();
  // The reference s stays good across the move, since only ownership of the object passes on. The
  // fill and order queues come after it and are built on the position and order models that the
  // session itself holds.
  ReplaceSession(std::move(owned));
  s.FillQ = std::make_unique<TFillQ>(s.PositionModel.get());
  s.OrderQ = std::make_unique<TOrderQ>(s.OrderModel.get());
  // The options switch acts in three places that have to agree: this flag, each template's
  // ContractType and the first field of each contract's leg.
  s.GrantedFlags[kOptionMarginFlag] = options;

  auto rate = std::make_unique<TExchangeRate>();
  rate->Currency = "USD";
  rate->Rate = 1.25;
  s.ExchangeRateQ->AddItem(std::move(rate));
  auto account = std::make_unique<TTraderAccountItem>();
  account->TraderAccount = "ACC1";
  account->Tradable = true;
  account->LossLimit = 1000000;
  account->MarginRating = "R";
  TTraderAccountItem* trader = account.get();
  s.TraderAccountQ->AddItem(std::move(account));
  auto rating = std::make_unique<TMarginRating>();
  // The same "R" as in the account above; likewise the exchange rate is for the "USD" that each
  // commodity is given below.
  rating->Rating = "R";
  rating->MarginReq = 500;
  rating->MarginPC = 100;
  rating->CommodityIndicator = " ";
  s.MarginRatingQ->AddItem(std::move(rating));
  auto type = std::make_unique<TOrderTypeItem>();
  type->SetExchangeName("EX");
  type->Name = "Limit";
  type->OrderTypeID = 2;
  type->PricesRequired = 1;
  TOrderTypeItem* limit = type.get();
  s.OrderTypeQ->AddItem(std::move(type));

  std::vector<TContractTemplate*> templates;
  for (int c = 0; c < kCommodities; ++c) {
    auto commodity = std::make_unique<TCommodity>();
    commodity->SetExchangeName("EX");
    commodity->Name = "COM" + std::to_string(c);
    commodity->OnePoint = 10;
    commodity->Currency = "USD";
    TCommodity* added = commodity.get();
    s.CommodityQ->AddItem(std::move(commodity));
    auto t = std::make_unique<TContractTemplate>();
    t->commodity = added;
    t->ContractType = options ? "C" : "F";
    t->TicksPerPoint = 100;
    templates.push_back(t.get());
    s.ContractTemplates->AddItem(std::move(t));
  }
  int orderNumber = 0;
  for (int i = 0; i < kContracts; ++i) {
    auto item = std::make_unique<TContractItem>();
    // Contracts go round the commodities, 50 to each: contract 23 gets the template of COM3 and
    // the date name "D23", which no other contract has.
    item->ContractTemplate = templates[static_cast<std::size_t>(i % kCommodities)];
    item->ContractDateName = "D" + std::to_string(i);
    item->DeltaList().SetLegs({{options ? "C" : "F", "", "", "", ""}});
    TContractItem* contract = item.get();
    s.ContractQ->Add(std::move(item));

    auto fill = std::make_unique<TFill>();
    fill->FillID = "F" + std::to_string(i);
    fill->OrderID = "P" + std::to_string(i);
    fill->SetAccountName("ACC1");
    // Every third contract, from the first on, gets a sell and the others a buy: contract 23 is
    // bought, 3 lots at 110.
    fill->BuySell = i % 3 == 0 ? TPurchase::Sell : TPurchase::Buy;
    fill->Lots = 1 + i % 7;
    fill->Price = 100 + i % 13;
    fill->FillType = TFillType::fltpFILL;
    fill->SetDateFilled("20270105");
    fill->SetTimeFilled("100000");
    fill->SetContract(contract);
    TFill* held = fill.get();
    s.FillQ->Add(std::move(fill));
    // Adding the fill to the queue and applying it to the position model are separate calls here,
    // the second through the pointer kept from before the move.
    ApplyReceivedFill(*s.PositionModel, *held);

    for (int k = 0; k < kOrdersPerContract; ++k) {
      auto entry = std::make_unique<TOrderItem>(s.OrderModel.get());
      entry->ID = std::to_string(1000000 + ++orderNumber);
      // Two orders in ten are part filled, one on each side: k = 4 is a buy and k = 9 a sell, the
      // latter with 1 of its 2 lots filled.
      entry->OrderStatus = k % 5 == 4 ? TOrderStatus::osPart : TOrderStatus::osWorking;
      entry->TargetLots = 1 + k % 4;
      entry->ActualLots = entry->TargetLots;
      entry->Filled = entry->OrderStatus == TOrderStatus::osPart ? 1 : 0;
      entry->Contract = contract;
      entry->OrderType = limit;
      entry->TraderAccount = trader;
      entry->BuySell = k % 2 == 0 ? TPurchase::Buy : TPurchase::Sell;
      entry->Price = 100 + k;
      entry->OrderHistorySeq = 1;
      // The entry has been moved into the queue, so the margin update takes the pointer that Add
      // returns.
      TOrderItem* added = s.OrderQ->Add(std::move(entry)).entry;
      UpdateMarginOrder(*s.PositionModel, *added);
    }
  }
  return s;
}

void MarginOfTheAccount(benchmark::State& state, bool options) {
  TClassAPI& s = BuildSession(options);
  TTraderAccountItem& account = *s.TraderAccountQ->FindOrAdd("ACC1");
  double margin = 0;
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    // Constructed inside the clocked span, so each pass pays for a new calculation object; its
    // destruction falls after the clock is read.
    TMarginCalculation calculation(*s.PositionModel);
    margin = calculation.CalcMarginReq(nullptr, account, {}, true, 0, 0, kMarginRisk);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    benchmark::DoNotOptimize(margin);
  }
  state.counters["margin"] = margin;
  state.counters["contracts"] = static_cast<double>(account.ContractPositions.size());
  // Mean seconds per pass over the goal: a mean of 1 ms gives 0.5.
  state.counters["time/goal"] = seconds / static_cast<double>(state.iterations()) / kGoalSeconds;
  std::printf("%s margin of ACC1 over %zu contracts and %d working orders: %.2f\n", options ? "options" : "futures",
              account.ContractPositions.size(), s.OrderQ->Count(), margin);
  // Comes last because the account and the order queue read just above belong to the session.
  ReplaceSession(nullptr);
}

void BM_FuturesMarginOfAnAccount(benchmark::State& state) { MarginOfTheAccount(state, false); }
BENCHMARK(BM_FuturesMarginOfAnAccount)->Unit(benchmark::kMillisecond);

void BM_OptionsMarginOfAnAccount(benchmark::State& state) { MarginOfTheAccount(state, true); }
BENCHMARK(BM_OptionsMarginOfAnAccount)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace razadur
