// Margin ratings, the margin per lot, option premiums, the futures margin over working orders,
// the options risk method over start-of-day positions, fills and working orders, and the risk
// percentages built on them.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include "model/fill.h"
#include "model/fill_positions.h"
#include "model/fill_queue.h"
#include "model/margin_calculation.h"
#include "model/margin_context.h"
#include "model/margin_order_list.h"
#include "model/risk_figures.h"
#include "model/trader_position.h"
#include "order_fixture.h"

namespace razadur::testing {
namespace {

class TestMargins : public MarginContext {
 public:
  TestMargins(TClassAPI& session, TOrderQ* orders) : session_(session), orders_(orders), fills(this) {}
  bool OptionMarginGranted() const override { return optionMargin; }
  bool Downloading() const override { return false; }
  TContractQ* Contracts() override { return session_.ContractQ.get(); }
  TTraderAccountQ* Accounts() override { return session_.TraderAccountQ.get(); }
  TExchangeRateQ* ExchangeRates() override { return session_.ExchangeRateQ.get(); }
  TFillQ* Fills() override { return &fills; }
  std::optional<std::int32_t> OrderTicksPerPoint(std::string_view) override { return std::nullopt; }
  TMarginRatingQ* MarginRatings() override { return session_.MarginRatingQ.get(); }
  TOrderQ* Orders() override { return orders_; }

  bool optionMargin = false;

 private:
  TClassAPI& session_;
  TOrderQ* orders_;

 public:
  TFillQ fills;
};

class MarginTest : public OrderTest {
 protected:
  void SetUp() override {
    OrderTest::SetUp();
    margins = std::make_unique<TestMargins>(S(), orders.get());
    commodity = future->Commodity();
    commodity->OnePoint = 10;
    commodity->Currency = "USD";
    SetRate("USD", 2);
    put = AddContract(commodity, "P", "MAR27 P 8000");
  }
  void TearDown() override {
    margins.reset();
    OrderTest::TearDown();
  }

  void SetRate(const std::string& currency, double value) {
    if (TExchangeRate* held = S().ExchangeRateQ->ItemByKey(currency)) {
      held->Rate = value;
      return;
    }
    auto rate = std::make_unique<TExchangeRate>();
    rate->Currency = currency;
    rate->Rate = value;
    S().ExchangeRateQ->AddItem(std::move(rate));
  }

  TMarginRating* AddRating(const std::string& code, TTraderAccountItem* owner, std::int32_t req, std::int32_t pc,
                           const std::string& indicator = " ", TContractItem* narrowTo = nullptr,
                           bool exchangeOnly = false) {
    auto rating = std::make_unique<TMarginRating>();
    rating->Rating = code;
    rating->TraderAccount = owner;
    if (narrowTo != nullptr || exchangeOnly) rating->Exchange = commodity->Exchange;
    if (narrowTo != nullptr) {
      rating->Commodity = commodity;
      rating->Contract = narrowTo;
    }
    rating->MarginReq = req;
    rating->MarginPC = pc;
    rating->CommodityIndicator = indicator;
    TMarginRating* added = rating.get();
    EXPECT_TRUE(S().MarginRatingQ->AddItem(std::move(rating)).inserted);
    return added;
  }

  // A fill into the fill queue and the positions; a start-of-day one also as reported.
  void Fill(TContractItem* contract, TPurchase side, std::int32_t lots, double price, bool startOfDay = false) {
    auto fill = std::make_unique<TFill>();
    fill->FillID = "F" + std::to_string(++fillNumber);
    fill->OrderID = "O" + fill->FillID;
    fill->SetAccountName("ACC1");
    fill->BuySell = side;
    fill->Lots = lots;
    fill->Price = price;
    fill->IsSODFill = startOfDay;
    fill->FillType = startOfDay ? TFillType::fltpNETTED : TFillType::fltpFILL;
    fill->SetDateFilled("20270105");
    fill->SetTimeFilled("10000" + std::to_string(fillNumber));
    fill->SetContract(contract);
    TFill* raw = fill.get();
    ASSERT_TRUE(margins->fills.Add(std::move(fill)).inserted);
    ApplyReceivedFill(*margins, *raw);
    if (startOfDay) {
      TSODPosition& reported = contract->Positions().Find("ACC1")->Netted.ReportedSOD;
      reported.Account = "ACC1";
      reported.LongLots = reported.LongLotsLeft = side == TPurchase::Buy ? lots : 0;
      reported.ShortLots = side == TPurchase::Sell ? lots : 0;
    }
  }

  // A working order of the account in the margin order list of its contract.
  void MarginOrder(TContractItem* contract, const std::string& id, TPurchase side, TOrderStatus status,
                   std::int32_t lots, std::int32_t filled, double price, std::int32_t sodLots = 0,
                   double sodPrice = 0) {
    auto item = std::make_unique<TMarginOrderItem>();
    item->OrderID = id;
    item->TraderAccount = account;
    item->Contract = contract;
    item->BuySell = static_cast<std::uint8_t>(side);
    item->Status = static_cast<std::uint8_t>(status);
    item->Lots = lots;
    item->Filled = filled;
    item->Price = price;
    item->FilledLots = sodLots;
    item->AveragePrice = sodPrice;
    account->MarginOrders.FindOrCreate(*contract).Put(std::move(item));
    account->ContractPositions.emplace(TMarginOrderLists::KeyOf(*contract), contract);
  }

  void Order(const std::string& id, TPurchase side, TOrderStatus status, std::int32_t target, std::int32_t filled) {
    auto entry = Snapshot(id, status, target, target, filled);
    entry->BuySell = side;
    orders->Add(std::move(entry));
  }

  std::unique_ptr<TestMargins> margins;
  TCommodity* commodity = nullptr;
  TContractItem* put = nullptr;
  int fillNumber = 0;
};

TEST_F(MarginTest, MarginPerLotCombinesTheAccountAndTheDefaultRatingAndKeepsItsFigure) {
  struct Case {
    const char* what;
    std::optional<std::pair<std::int32_t, std::int32_t>> own;
    std::optional<std::pair<std::int32_t, std::int32_t>> byDefault;
    double expected;
  };
  const Case cases[] = {
      {"no rating", std::nullopt, std::nullopt, 0},
      {"default only", std::nullopt, std::pair{500, 80}, 500},
      {"account only", std::pair{300, 50}, std::nullopt, 300},
      // 500 x 50 / 100 + 300 = 550, then 300 x 80 / 100 + 550.
      {"both", std::pair{300, 50}, std::pair{500, 80}, 790},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string code = "R" + std::to_string(++n);
    TTraderAccountItem* trader = AddAccount("T" + std::to_string(n), true);
    trader->MarginRating = code;
    if (c.own) AddRating(code, trader, c.own->first, c.own->second);
    if (c.byDefault) AddRating(code, nullptr, c.byDefault->first, c.byDefault->second);
    EXPECT_EQ(MarginPerLot(*margins, *trader, *future), c.expected);
    EXPECT_EQ(MarginPerLot(*margins, trader->TraderAccount, "LME", "MAR27", "CU"), c.expected);
  }
  EXPECT_EQ(MarginPerLot(*margins, "NOBODY", "LME", "MAR27", "CU"), 0);

  // A changed rating leaves the cached figure until the account's entry goes.
  TTraderAccountItem* both = S().TraderAccountQ->FindOrAdd("T4");
  S().MarginRatingQ->FindRating("R4", "", "", "", "", " ")->MarginReq = 1000;
  EXPECT_EQ(MarginPerLot(*margins, *both, *future), 790);
  both->ClearContractRatings();
  EXPECT_EQ(MarginPerLot(*margins, *both, *future), 300 * 80 / 100 + 1000 * 50 / 100 + 300);
}

TEST_F(MarginTest, OptionRatingsOfTheExchangeComeBeforeOtherRatingsOfTheContract) {
  AddRating("R", nullptr, 222, 100, " ", option);
  AddRating("R", nullptr, 111, 100, "O", nullptr, true);
  AddRating("R", nullptr, 333, 100, " ", nullptr, true);
  struct Case {
    const char* what;
    bool optionMargin;
    TContractItem* contract;
    double expected;
  };
  const Case cases[] = {
      {"option, option margin: the option rating of the exchange", true, option, 111},
      {"option without option margin: the exact rating", false, option, 222},
      {"future, option margin: ratings of futures only", true, future, 333},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    margins->optionMargin = c.optionMargin;
    const auto found =
        FindMarginRating(*margins, "", "R", c.contract->ContractDateName, "CU", "LME");
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->MarginReq, c.expected);
  }
  // The exact option rating, once there is one, comes first of all.
  AddRating("R", nullptr, 444, 100, "O", option);
  margins->optionMargin = true;
  EXPECT_EQ(FindMarginRating(*margins, "", "R", option->ContractDateName, "CU", "LME")->MarginReq, 444);
  EXPECT_FALSE(FindMarginRating(*margins, "", "OTHER", "MAR27", "CU", "LME").has_value());
}

TEST_F(MarginTest, OptionPremiumIsPointValueTimesLotsAndPriceOverTheRate) {
  EXPECT_EQ(CalcOptionPremium(*margins, *option, 3, TPurchase::Buy, 4), 10 * 3 * 4 / 2.0);
  EXPECT_EQ(CalcOptionPremium(*margins, *option, 3, TPurchase::Sell, 4), 0);
  // No rate for the currency: not a figure.
  SetRate("USD", 0);
  EXPECT_THROW(CalcOptionPremium(*margins, *option, 3, TPurchase::Buy, 4), MarginFailure);
  EXPECT_EQ(CalcOptionPremium(*margins, *option, 3, TPurchase::Sell, 4), 0);
}

TEST_F(MarginTest, FuturesMarginIsTheLargerSideOfThePositionWithTheWorkingOrders) {
  account->MarginRating = "R";
  AddRating("R", nullptr, 100, 100);
  Fill(future, TPurchase::Buy, 5, 9000);
  Order("1", TPurchase::Buy, TOrderStatus::osWorking, 3, 0);
  Order("2", TPurchase::Sell, TOrderStatus::osPart, 14, 4);
  // Lots of orders that are over count nothing: a balance-cancelled order's balance is dead.
  Order("3", TPurchase::Buy, TOrderStatus::osBalCancelled, 9, 2);
  Order("4", TPurchase::Sell, TOrderStatus::osCancelled, 50, 0);
  Order("5", TPurchase::Buy, TOrderStatus::osFilled, 7, 7);

  // max(|5 + 3|, |5 - (10 + 2)|) = 8 lots of 100.
  TMarginCalculation calculation(*margins);
  EXPECT_EQ(calculation.MarginForTrade(*account, future, -2), 800);
  EXPECT_EQ(calculation.FutureCalcs(*future, *account, "", -2), 800);
  EXPECT_EQ(calculation.MarginForTrade(*account, future, 0), 800);
  EXPECT_EQ(calculation.MarginForTrade(*account, future, -10), 1500);
  // An amendment of order 2 to 20 lots: its own 10 working lots go, 20 less its 4 filled come.
  EXPECT_EQ(calculation.FutureCalcs(*future, *account, "2", -20), 1100);
  // A queued order counts towards the trade's margin but not yet for the order message.
  Order("6", TPurchase::Buy, TOrderStatus::osQueued, 4, 0);
  TMarginCalculation again(*margins);
  EXPECT_EQ(again.MarginForTrade(*account, future, 0), 1200);
  EXPECT_EQ(again.FutureCalcs(*future, *account, "", 0), 800);
  EXPECT_FALSE(again.Failed());
}

// The working orders of an account in a contract are found by their current snapshot: an
// order moved to another account counts there only.
TEST_F(MarginTest, AnOrderMovedToAnotherAccountCountsThereOnly) {
  account->MarginRating = "R";
  AddRating("R", nullptr, 100, 100);
  TTraderAccountItem* other = AddAccount("OTHER", true);
  other->MarginRating = "R";
  Order("1", TPurchase::Buy, TOrderStatus::osWorking, 3, 0);
  EXPECT_EQ(TMarginCalculation(*margins).MarginForTrade(*account, future, 0), 300);
  auto moved = Snapshot("1", TOrderStatus::osWorking, 3, 3, 0);
  moved->BuySell = TPurchase::Buy;
  moved->TraderAccount = other;
  orders->Add(std::move(moved));
  EXPECT_EQ(TMarginCalculation(*margins).MarginForTrade(*account, future, 0), 0);
  EXPECT_EQ(TMarginCalculation(*margins).MarginForTrade(*other, future, 0), 300);
  // A history that leaves the queue leaves the look-up with it.
  ASSERT_TRUE(orders->DropHistory(*orders->FindOrderList("1", false)));
  EXPECT_EQ(TMarginCalculation(*margins).MarginForTrade(*other, future, 0), 0);
  orders->Clear();
  EXPECT_EQ(orders->HistoriesOf(other, future), nullptr);
}

// The running working lots of each account and contract equal the walk over the orders after
// every step of a random run of order reports: entries, acknowledgements, part fills, fills,
// amendments, cancels, refusals, hidden and out-of-sequence reports, orders moving account,
// contract or side, local orders taking their host ID (also one a history holds already),
// purges, refusals made in place and restarts from the stored queue.
TEST_F(MarginTest, RunningWorkingLotsEqualTheWalkOverTheOrders) {
  const std::vector<std::string> ids = {"", "101", "102", "103", "104", "105", "N1", "N2", "N3"};
  const TOrderStatus reports[] = {
      TOrderStatus::osQueued, TOrderStatus::osSent, TOrderStatus::osWorking,
      TOrderStatus::osPart, TOrderStatus::osFilled, TOrderStatus::osAmendPending,
      TOrderStatus::osCancelPending, TOrderStatus::osCancelled, TOrderStatus::osBalCancelled,
      TOrderStatus::osRejected, TOrderStatus::osORPIPart, TOrderStatus::osORPIFilled,
      TOrderStatus::osHeldOrder};
  TTraderAccountItem* const accounts[] = {account, other};
  TContractItem* const contracts[] = {future, option};
  const auto check = [&](int step) {
    TMarginCalculation calculation(*margins);
    for (const TTraderAccountItem* held : accounts) {
      for (const TContractItem* contract : contracts) {
        for (const bool queuedToo : {true, false}) {
          for (const std::string& id : ids) {
            const TSideLots running = calculation.RunningWorkingLots(*held, *contract, id, queuedToo);
            const TSideLots walked = calculation.WalkWorkingLots(*held, *contract, id, queuedToo);
            if (running == walked) continue;
            ADD_FAILURE() << "step " << step << " " << held->TraderAccount << " " << contract->ContractDateName
                          << " order '" << id << "' queued " << queuedToo << ": running " << running.Buys << "/"
                          << running.Sells << ", walked " << walked.Buys << "/" << walked.Sells;
            return false;
          }
        }
      }
    }
    return true;
  };
  for (const unsigned seed : {1u, 2u, 3u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    const auto pick = [&random](std::size_t count) {
      return std::uniform_int_distribution<std::size_t>(0, count - 1)(random);
    };
    std::int64_t counted = 0;
    for (int step = 0; step < 3000; ++step) {
      const std::string& id = ids[pick(ids.size())];
      switch (pick(8)) {
        case 0: {
          // A local order takes a host ID, which may be held by another history.
          TOrderList* history = orders->FindOrderList(id, false);
          if (history != nullptr && !id.empty() && id.front() == 'N') orders->RenameHistory(*history, ids[1 + pick(5)]);
          break;
        }
        case 1:
          if (TOrderList* history = orders->FindOrderList(id, false)) orders->DropHistory(*history);
          break;
        case 2:
          // A refusal written into the current entry, as when the host hands out no IDs.
          if (TOrderItem* current = orders->GetCurrentOrder(id)) {
            current->OrderStatus = TOrderStatus::osRejected;
            orders->Recount(*current->History());
          }
          break;
        case 3: {
          TMemoryStream stream;
          ASSERT_TRUE(orders->SaveToStream(stream, SectionPlace::Later));
          margins.reset();
          orders = std::make_unique<TOrderQ>(context.get());
          TMemoryStream in(stream.Bytes());
          orders->LoadFromStream(in, true, SectionPlace::Later);
          margins = std::make_unique<TestMargins>(S(), orders.get());
          break;
        }
        default: {
          const std::int32_t target = static_cast<std::int32_t>(pick(20));
          const std::int32_t actual = pick(3) == 0 ? static_cast<std::int32_t>(pick(20)) : target;
          auto entry = Snapshot(id, reports[pick(std::size(reports))], target, actual,
                                static_cast<std::int32_t>(pick(static_cast<std::size_t>(target) + 2)));
          entry->BuySell = pick(2) == 0 ? TPurchase::Buy : TPurchase::Sell;
          entry->TraderAccount = pick(6) == 0 ? other : account;
          entry->Contract = pick(6) == 0 ? option : future;
          if (pick(10) == 0) orders->AddHidden(std::move(entry));
          else orders->Add(std::move(entry));
          break;
        }
      }
      if (!check(step)) return;
      TMarginCalculation calculation(*margins);
      const TSideLots lots = calculation.RunningWorkingLots(*account, *future, {}, true);
      counted += lots.Buys + lots.Sells;
    }
    // The run reached working lots, not only empty queues.
    EXPECT_GT(counted, 0);
  }
}

// Start-of-day long 10 of the call, 4 of them sold at 1 (premium back 10 x 4 x 1 / 2 = 20),
// and a working buy of 2 at 6 (premium 10 x 2 x 6 / 2 = 60); start-of-day short 3 of the
// put, 1 bought back (2 left short: 2 x 50). Margin per lot 50, rate 2, point value 10.
class OptionMarginTest : public MarginTest {
 protected:
  void SetUp() override {
    MarginTest::SetUp();
    margins->optionMargin = true;
    account->MarginRating = "R";
    AddRating("R", nullptr, 50, 100);
    Fill(option, TPurchase::Buy, 10, 5, true);
    Fill(option, TPurchase::Sell, 4, 1);
    MarginOrder(option, "S1", TPurchase::Sell, TOrderStatus::osFilled, 4, 4, 1, 4, 1);
    MarginOrder(option, "B1", TPurchase::Buy, TOrderStatus::osWorking, 2, 0, 6);
    Fill(put, TPurchase::Sell, 3, 2, true);
    Fill(put, TPurchase::Buy, 1, 3);
  }
};

TEST_F(OptionMarginTest, HandComputedTotalsOfTheKinds) {
  struct Case {
    const char* what;
    std::uint8_t kind;
    TContractItem* contract;
    double price;
    std::int64_t lots;
    double expected;
  };
  const Case cases[] = {
      // Call 60 - 20, put 2 x 50.
      {"risk", kMarginRisk, nullptr, 0, 0, 40 + 100},
      // The short side drops out: the call's premium only.
      {"burn rate", kMarginBurnRate, nullptr, 0, 0, 40},
      // The order message of a sale of 3 puts: 3 more lots short.
      {"order", kMarginOrder, put, 4, -3, 40 + 250},
      // A buy of 5 calls at 6: 150 more premium.
      {"order buy", kMarginOrder, option, 6, 5, 190 + 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TMarginCalculation calculation(*margins);
    EXPECT_DOUBLE_EQ(calculation.CalcMarginReq(c.contract, *account, "", true, c.price, c.lots, c.kind), c.expected);
    EXPECT_FALSE(calculation.Failed());
  }
  // The parts of the put.
  TMarginCalculation calculation(*margins);
  const auto sod = calculation.SODCalcs(*put, *account);
  EXPECT_EQ(sod.value, 100);
  EXPECT_EQ(sod.shortLots, 2);
  EXPECT_EQ(sod.longLots, 0);
  // Only the put, its trade alone.
  EXPECT_EQ(calculation.AcalcMargin(*put, *account, 0, true, kMarginRisk, "", 0), 100);
}

TEST_F(OptionMarginTest, WithoutAPositionRecordTheStartOfDayFiguresAreZero) {
  TContractItem* fresh = AddContract(commodity, "C", "JUN27 C 9000");
  TMarginCalculation calculation(*margins);
  const auto sod = calculation.SODCalcs(*fresh, *account);
  EXPECT_EQ(sod.value, 0);
  EXPECT_EQ(sod.shortLots, 0);
  EXPECT_EQ(sod.longLots, 0);
  // A sale of 2 there is 2 lots of margin, a buy the premium.
  EXPECT_EQ(calculation.AcalcMargin(*fresh, *account, -2, true, kMarginRisk, "", 3), 100);
  EXPECT_EQ(calculation.AcalcMargin(*fresh, *account, 2, true, kMarginRisk, "", 3), 30);
  EXPECT_EQ(calculation.TradeCalcs(*fresh, 3, 2, *account), 30);
  EXPECT_EQ(calculation.TradeCalcs(*fresh, 3, -2, *account), 100);
}

TEST_F(OptionMarginTest, ARateOfZeroIsAFailureNotAFigure) {
  SetRate("USD", 0);
  TMarginCalculation calculation(*margins);
  const double margin = calculation.CalcMarginReq(nullptr, *account, "", true, 0, 0, kMarginRisk);
  EXPECT_TRUE(std::isfinite(margin));
  EXPECT_TRUE(calculation.Failed());
  EXPECT_NE(TraceText().find("ORM method failed in Working calcs"), std::string::npos);
  account->LossLimit = 1000;
  EXPECT_FALSE(OpenPositionExposure(*margins, *account, nullptr).has_value());
  EXPECT_FALSE(BuyingPowerUsed(*margins, *account, nullptr).has_value());
  EXPECT_FALSE(PLBurnRate(*margins, *account, *option).has_value());
}

// Futures only, rate 1: a long of 5 at 100 with margin 40 a lot (200).
class RiskFigureTest : public MarginTest {
 protected:
  void SetUp() override {
    MarginTest::SetUp();
    SetRate("USD", 1);
    account->LossLimit = 1000;
    account->MarginRating = "R";
    AddRating("R", nullptr, 40, 100);
    Fill(future, TPurchase::Buy, 5, 100);
    account->ContractPositions.emplace(TMarginOrderLists::KeyOf(*future), future);
  }
  void LastTrade(const std::string& price) {
    future->SetPrice(5, price, 1);
    S().TraderAccountQ->SetPositionsDirty();
  }
};

TEST_F(RiskFigureTest, PercentagesOfTheLossLimit) {
  LastTrade("90");  // profit 5 x (90 - 100) x 10 = -500
  EXPECT_EQ(PLBurnRate(*margins, *account, *future), -50);
  LastTrade("100");  // profit 0
  EXPECT_EQ(BuyingPowerUsed(*margins, *account, future), -20);
  EXPECT_EQ(BuyingPowerUsed(*margins, *account, nullptr), -20);
  EXPECT_EQ(BuyingPowerRemaining(*margins, *account, nullptr), 80);
  LastTrade("96");  // profit -200
  EXPECT_EQ(OpenPositionExposure(*margins, *account, nullptr), 25);
  EXPECT_EQ(OpenPositionExposure(*margins, *account, future), 25);
}

TEST_F(RiskFigureTest, ZeroDivisorsGiveNoFigure) {
  // Figures: burn rate, exposure of the account and of the contract, buying power used by
  // the account and in the contract.
  struct Case {
    const char* what;
    std::int32_t lossLimit;
    double rate;
    const char* lastTrade;
    std::array<bool, 5> given;
  };
  const Case cases[] = {
      {"loss limit 0", 0, 1, "100", {false, false, false, false, false}},
      // The rate divides the burn rate and the contract's buying power only.
      {"rate 0", 1000, 0, "100", {false, true, true, true, false}},
      // A loss of 1000 cancels the loss limit of the exposure.
      {"loss limit cancelled", 1000, 1, "80", {true, false, false, true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    account->LossLimit = c.lossLimit;
    SetRate("USD", c.rate);
    LastTrade(c.lastTrade);
    const std::optional<double> figures[] = {
        PLBurnRate(*margins, *account, *future), OpenPositionExposure(*margins, *account, nullptr),
        OpenPositionExposure(*margins, *account, future), BuyingPowerUsed(*margins, *account, nullptr),
        BuyingPowerUsed(*margins, *account, future)};
    for (std::size_t i = 0; i < c.given.size(); ++i) {
      EXPECT_EQ(figures[i].has_value(), c.given[i]) << "figure " << i;
      if (figures[i]) {
        EXPECT_TRUE(std::isfinite(*figures[i]));
      }
    }
  }
}

// The list's index by order ID follows every change: a replaced item keeps its place, an item
// taken out is found no more and comes back at the end.
TEST(MarginOrderListTest, ItemsAreFoundByIDThroughReplacementsAndRemovals) {
  TMarginOrderList list;
  const auto put = [&list](std::string id, std::int32_t lots) {
    auto item = std::make_unique<TMarginOrderItem>();
    item->OrderID = std::move(id);
    item->Lots = lots;
    list.Put(std::move(item));
  };
  const auto order = [&list] {
    std::string ids;
    for (const auto& item : list.Items()) ids += item->OrderID + ":" + std::to_string(item->Lots) + " ";
    return ids;
  };
  put("1", 1);
  put("2", 2);
  put("3", 3);
  put("2", 20);
  EXPECT_EQ(order(), "1:1 2:20 3:3 ");
  ASSERT_NE(list.Find("2"), nullptr);
  EXPECT_EQ(list.Find("2")->Lots, 20);
  EXPECT_TRUE(list.Remove("1"));
  EXPECT_FALSE(list.Remove("1"));
  EXPECT_EQ(list.Find("1"), nullptr);
  EXPECT_EQ(list.EraseIf([](const TMarginOrderItem& item) { return item.Lots == 3; }), 1u);
  EXPECT_EQ(list.Find("3"), nullptr);
  put("1", 10);
  EXPECT_EQ(order(), "2:20 1:10 ");
  EXPECT_EQ(list.Find("1")->Lots, 10);
}

}  // namespace
}  // namespace razadur::testing
