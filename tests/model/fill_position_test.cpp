// Fills, the fill queue, netting into positions, profit and loss, totals and the margin
// netting of fills.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <optional>
#include <thread>

#include "base/callback_queue.h"
#include "model/fill.h"
#include "model/fill_positions.h"
#include "model/fill_queue.h"
#include "model/margin_order_list.h"
#include "model/model_positions.h"
#include "model/netted_fill_list.h"
#include "model/order_item.h"
#include "model/position_context.h"
#include "model/position_totals.h"
#include "model/trader_position.h"
#include "model_fixture.h"

namespace razadur {
namespace {

// Answers the position code from a session's contracts, accounts and exchange rates, but keeps a
// fill queue of its own. A test therefore reads its fills through context_->fills, and the
// session's FillQ takes no part unless a test sets it up.
class TestPositions : public PositionContext {
 public:
  // The queue gets this pointer while the object is still being built. Members are initialised in
  // the order they are declared, so session_ and orderTicks are ready before fills is constructed,
  // and fills is destroyed before them. Keep fills last.
  explicit TestPositions(TClassAPI& session) : session_(session), fills(this) {}
  bool OptionMarginGranted() const override { return optionMargin; }
  // Fixed at false, and separate from S().Downloading: raising the session's flag in a test does
  // not change what the position code hears from this context.
  bool Downloading() const override { return false; }
  TContractQ* Contracts() override { return session_.ContractQ.get(); }
  TTraderAccountQ* Accounts() override { return session_.TraderAccountQ.get(); }
  TExchangeRateQ* ExchangeRates() override { return session_.ExchangeRateQ.get(); }
  TFillQ* Fills() override { return &fills; }
  // An order without an entry gives nullopt, not 0. The lot then takes the ticks of the fill's own
  // contract, as LotsTakeTheTicksOfTheOrdersContract shows.
  std::optional<std::int32_t> OrderTicksPerPoint(std::string_view orderID) override {
    const auto found = orderTicks.find(std::string(orderID));
    if (found == orderTicks.end()) return std::nullopt;
    return found->second;
  }

  bool optionMargin = false;
  // Keyed by order ID. Receive names orders "O" plus the fill number, so the entry "O1" belongs to
  // the first fill of a test.
  std::map<std::string, std::int32_t> orderTicks;

 private:
  TClassAPI& session_;

 public:
  TFillQ fills;
};

// The cases fill this in by position, as in {kB, 5, 100}, so the order of the fields matters:
// moving one changes the meaning of the lists below, sometimes without a compile error.
struct FillSpec {
  TPurchase side = TPurchase::Buy;
  std::int32_t lots = 0;
  double price = 0;
  // When set, Receive ignores time and type: the fill becomes fltpNETTED, dated the day before at
  // 000000, so it comes ahead of the day's fills in time order.
  bool startOfDay = false;
  std::string time = "100000";
  std::string account = "ACC1";
  TFillType type = TFillType::fltpFILL;
};

// Gives each test a fresh session with one commodity, two accounts and a position context. Tests
// build contracts with Contract, feed them through Receive, then look at the contract's records,
// the account or the queue.
class FillTest : public testing::ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    ClearCallbacks();
    context_ = std::make_unique<TestPositions>(S());
    commodity_ = AddCommodity("CME", "ZN");
    commodity_->Currency = "USD";
    commodity_->OnePoint = 10;
    // The session flag is raised just while the accounts are added and is lowered again before a
    // test body runs. LongAccountNamesKeepOneRecord does the same for its extra account.
    S().Downloading = true;
    S().TraderAccountQ->FindOrAdd("ACC1");
    S().TraderAccountQ->FindOrAdd("ACC2");
    S().Downloading = false;
  }
  void TearDown() override {
    // The context goes first: it holds a reference to the session, and its fills point at the
    // session's contracts, so it must not outlive them.
    context_.reset();
    ClearCallbacks();
    ModelTest::TearDown();
  }

  TContractItem* Contract(const std::string& name, std::int32_t ticksPerPoint, const std::string& type = "F") {
    TContractItem* contract = AddContract(commodity_, type, name);
    // The ticks per point reach the contract as the text delta "TPP", not through a field. With
    // 32, a price such as 101.16 means 101 and 16/32, which is 101.5; with 100 it is read as a
    // plain decimal.
    contract->DeltaList().SetDelta("TPP", std::to_string(ticksPerPoint));
    return contract;
  }

  // A fill as a receiver makes it: into the queue, then into the positions.
  TFill* Receive(TContractItem* contract, const FillSpec& spec) {
    auto fill = std::make_unique<TFill>();
    // The number is raised before use, so the first fill has ID "1" and order "O1". A refused fill
    // uses up its number too.
    fill->FillID = std::to_string(++fillNumber_);
    fill->OrderID = "O" + fill->FillID;
    fill->SetAccountName(spec.account);
    fill->BuySell = spec.side;
    fill->Lots = spec.lots;
    fill->Price = spec.price;
    fill->IsSODFill = spec.startOfDay;
    fill->FillType = spec.startOfDay ? TFillType::fltpNETTED : spec.type;
    fill->SetDateFilled(spec.startOfDay ? "20270104" : "20270105");
    fill->SetTimeFilled(spec.startOfDay ? "000000" : spec.time);
    fill->SetContract(contract);
    // The address is taken before the move. The queue owns the fill from then on, and the returned
    // pointer is good only as long as the fill stays in that queue.
    TFill* raw = fill.get();
    // A fill whose key is already in the queue is not applied to the positions, and the caller
    // gets nullptr.
    if (!context_->fills.Add(std::move(fill)).inserted) return nullptr;
    ApplyReceivedFill(*context_, *raw);
    // The start-of-day receiver reports the position after applying its fill.
    if (spec.startOfDay) {
      // This needs the record that ApplyReceivedFill has just made, and a contract: a start-of-day
      // fill with a null contract would fail here, while an ordinary one passes.
      TSODPosition& reported = contract->Positions().Find(spec.account)->Netted.ReportedSOD;
      reported.Account = spec.account;
      // The counts are assigned, not added, so a second start-of-day fill for the same account
      // replaces the first report. LongLotsLeft starts equal to LongLots and goes down as sell
      // orders take lots.
      reported.LongLots = reported.LongLotsLeft = spec.side == TPurchase::Buy ? spec.lots : 0;
      reported.ShortLots = spec.side == TPurchase::Sell ? spec.lots : 0;
    }
    return raw;
  }

  TTraderAccountItem* Account(const std::string& name) { return S().TraderAccountQ->FindOrAdd(name); }

  std::unique_ptr<TestPositions> context_;
  TCommodity* commodity_ = nullptr;
  int fillNumber_ = 0;
};

constexpr TPurchase kB = TPurchase::Buy;
constexpr TPurchase kS = TPurchase::Sell;

TEST(NettedFillList, NetsFirstInFirstOut) {
  // A local input type: what one AddFill call receives, apart from the ticks and the running side.
  struct Lot {
    TPurchase side;
    std::int32_t lots;
    double price;
  };
  struct Case {
    const char* name;
    std::vector<Lot> fills;
    std::vector<std::pair<std::int32_t, double>> open;  // lots, price, oldest first
    std::uint8_t side;
    // Zero when no lots are open. Otherwise it is weighted by lots: 1 at 10 and 3 at 14 give (10 +
    // 42) / 4 = 13.
    double average;
  };
  const Case cases[] = {
      {"two buys average by lots", {{kB, 1, 10}, {kB, 3, 14}}, {{1, 10}, {3, 14}}, kSideBuy, 13},
      {"a larger sell turns the position", {{kB, 2, 10}, {kS, 5, 12}}, {{3, 12}}, kSideSell, 12},
      {"a sell takes the oldest lots first", {{kB, 2, 10}, {kB, 3, 11}, {kS, 4, 12}}, {{1, 11}}, kSideBuy, 11},
      {"an equal sell leaves the position flat", {{kB, 2, 10}, {kS, 2, 12}}, {}, kSideBuy, 0},
      {"zero and negative lots change nothing", {{kB, 2, 10}, {kS, 0, 12}, {kS, -3, 12}}, {{2, 10}}, kSideBuy, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TNettedFillList list;
    // AddFill reads and updates this variable, so one variable must serve the whole sequence.
    // After 2 bought and 5 sold it turns to sell with 3 open lots, but when an equal sell leaves
    // the position flat it keeps the old side.
    std::uint8_t side = kSideBuy;
    for (const Lot& lot : c.fills) list.AddFill(lot.lots, lot.price, static_cast<std::uint8_t>(lot.side), 100, side);
    ASSERT_EQ(list.Lots().size(), c.open.size());
    for (std::size_t i = 0; i < c.open.size(); ++i) {
      EXPECT_EQ(list.Lots()[i].Lots, c.open[i].first);
      EXPECT_EQ(list.Lots()[i].Price, c.open[i].second);
    }
    EXPECT_EQ(side, c.side);
    EXPECT_DOUBLE_EQ(list.AveragePrice(), c.average);
  }
}

// The numeric position scenarios: fills in order, then the record and the contract's profit.
TEST_F(FillTest, PositionScenarios) {
  struct Case {
    const char* name;
    std::int32_t ticksPerPoint;
    double onePoint;
    bool optionMode;
    std::vector<FillSpec> fills;
    // Three cases differ here: nullptr leaves the price slot untouched, so fill prices stand in;
    // "0" is a blank trade, which values open lots at their average; other text is a real last
    // trade.
    const char* lastTrade;  // nullptr: no trade
    // Counted in points, before OnePoint. Each fill adds the lots open before it times the move
    // from the previous fill price: buy 5 at 100, then sell 3 at 101 gives 5 × 1 = 5, including
    // the 2 lots still open.
    double tickPL;
    std::int32_t buys, sells, open;
    std::uint8_t side;
    double lastFillPrice;
    // Profit on the day's option buys that is held back while the start-of-day long is open. It is
    // not part of contractPL until a later sell moves it into TickPL.
    double pendingPL;
    // TickPL plus the open lots times the move from the last fill price to the valuation price,
    // all times OnePoint. In the first case that is (5 + 2 × (102 − 101)) × 10 = 70; with a blank
    // trade the average of 100 gives (5 − 2) × 10 = 30.
    double contractPL;
  };
  // With the option right the 10 start-of-day lots earn nothing here. The 2 lots bought at 5 gain
  // 1 point each when the next fill is at 6, and those 2 points go to PendingPL.
  const std::vector<FillSpec> optionFills = {{kB, 10, 4, true}, {kB, 2, 5}, {kB, 1, 6}};
  std::vector<FillSpec> optionSold = optionFills;
  // Selling 11 at 7 uses up the 10 start-of-day lots and one bought lot. The 3 lots bought today
  // gain 1 point each, so TickPL becomes 3 while the 2 pending points stay where they are.
  optionSold.push_back({kS, 11, 7});
  std::vector<FillSpec> optionClosed = optionSold;
  // The 2 lots still open gain 1 point each from 7 to 8, and the 2 pending points are released: 3
  // + 2 + 2 = 7. Without the right the same fills give 10 + 12 + 13 + 2 = 37.
  optionClosed.push_back({kS, 1, 8});
  const Case cases[] = {
      {"decimal buy 5 sell 3 valued at the last trade", 100, 10, false, {{kB, 5, 100}, {kS, 3, 101}}, "102", 5, 5, 3, 2, kSideBuy, 101, 0, 70},
      {"no trade yet: the fill prices stand in for it", 100, 10, false, {{kB, 5, 100}, {kS, 3, 101}}, nullptr, 5, 5, 3, 2, kSideBuy, 101, 0, 50},
      {"a blank last trade values the open lots at their average", 100, 10, false, {{kB, 5, 100}, {kS, 3, 101}}, "0", 5, 5, 3, 2, kSideBuy, 101, 0, 30},
      {"buy 2 sell 5 turns short", 100, 1, false, {{kB, 2, 10}, {kS, 5, 12}}, nullptr, 4, 2, 5, 3, kSideSell, 12, 0, 4},
      {"flat without any price keeps the realised profit", 100, 10, false, {{kB, 2, 10}, {kS, 2, 13}}, "0", 6, 2, 2, 0, kSideBuy, 13, 0, 60},
      {"32nds valued at the last trade", 32, 1000, false, {{kB, 2, 101.16}, {kS, 1, 102.08}}, "102.24", 1.5, 2, 1, 1, kSideBuy, 102.08, 0, 2000},
      {"32nds without a trade: the decimal average is not read as 32nds", 32, 1000, false, {{kB, 2, 101.16}, {kS, 1, 102.08}}, "0", 1.5, 2, 1, 1, kSideBuy, 102.08, 0, 750},
      {"option: open start-of-day long holds the profit pending", 100, 1, true, optionFills, "6", 0, 13, 0, 13,
       kSideBuy, 6, 2, 0},
      {"option: a sell through the start-of-day long (rule b)", 100, 1, true, optionSold, "7", 3, 13, 11, 2, kSideBuy,
       7, 2, 3},
      {"option: the next sell takes the pending profit (rule c)", 100, 1, true, optionClosed, "8", 7, 13, 12, 1,
       kSideBuy, 8, 0, 7},
      {"without the right the start-of-day records change nothing", 100, 1, false, optionClosed, "0", 37, 13, 12, 1,
       kSideBuy, 8, 0, 35},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    commodity_->OnePoint = c.onePoint;
    // Set before any fill of the case is received, because the split between TickPL and PendingPL
    // is made as the fills are applied.
    context_->optionMargin = c.optionMode;
    // A new contract for each case keeps the records apart, although every case uses ACC1 and the
    // queue still holds the fills of the earlier cases.
    TContractItem* contract = Contract("S" + std::to_string(++number), c.ticksPerPoint, c.optionMode ? "C" : "F");
    for (const FillSpec& spec : c.fills) ASSERT_NE(Receive(contract, spec), nullptr);
    if (c.lastTrade != nullptr) {
      const std::string text = c.lastTrade;
      // The last trade is set after the fills, so the record's figures come from fill prices alone
      // and the trade affects just the valuation in GetContractPos.
      contract->SetPrice(kLastTradeSlot, text, text == "0" ? 0 : 1);
    }
    const TPositionRecord* record = contract->Positions().Find("ACC1");
    ASSERT_NE(record, nullptr);
    EXPECT_DOUBLE_EQ(record->TickPL, c.tickPL);
    EXPECT_EQ(record->Buys, c.buys);
    EXPECT_EQ(record->Sells, c.sells);
    EXPECT_EQ(record->Netted.TotalLots(), c.open);
    EXPECT_EQ(record->Side, c.side);
    EXPECT_DOUBLE_EQ(record->LastFillPrice, c.lastFillPrice);
    EXPECT_DOUBLE_EQ(record->PendingPL, c.pendingPL);
    const ContractPosition position = contract->Positions().GetContractPos(*context_, "ACC1");
    EXPECT_DOUBLE_EQ(position.PL, c.contractPL);
    EXPECT_EQ(position.Buys, c.buys);
    EXPECT_EQ(position.Sells, c.sells);
  }
}

TEST_F(FillTest, LotsTakeTheTicksOfTheOrdersContract) {
  TContractItem* contract = Contract("T1", 100);
  // The first order is read in 32nds, so 101.16 is 101.5. The second has no entry and takes the
  // contract's 100, so 101.5 stays as it is. Both lots are stored in decimal, which is why their
  // average is 101.5.
  context_->orderTicks["O1"] = 32;
  Receive(contract, {kB, 1, 101.16});
  Receive(contract, {kB, 1, 101.5});
  const TPositionRecord* record = contract->Positions().Find("ACC1");
  ASSERT_EQ(record->Netted.Lots().size(), 2u);
  EXPECT_EQ(record->Netted.Lots()[0].TicksPerPoint, 32);
  EXPECT_EQ(record->Netted.Lots()[1].TicksPerPoint, 100);
  EXPECT_EQ(record->Netted.MaxTicksPerPoint, 100);
  EXPECT_DOUBLE_EQ(record->Netted.AveragePrice(), 101.5);
}

// An ordinary fill's key is its bare ID, while netted and retained fills share a prefix byte. So
// "7" can be held once as an ordinary fill and once as either of the other two, which makes three
// fills here out of five attempts.
TEST_F(FillTest, QueueKeysOrderAndDuplicates) {
  TContractItem* contract = Contract("Q1", 100);
  auto make = [&](const std::string& id, TFillType type) {
    auto fill = std::make_unique<TFill>();
    fill->FillID = id;
    fill->FillType = type;
    fill->SetContract(contract);
    return fill;
  };
  TFillQ& fills = context_->fills;
  EXPECT_TRUE(fills.Add(make("7", TFillType::fltpFILL)).inserted);
  EXPECT_TRUE(fills.Add(make("7", TFillType::fltpNETTED)).inserted);
  EXPECT_TRUE(fills.Add(make("7", TFillType::fltpRETAINED)).inserted == false);
  EXPECT_TRUE(fills.Add(make("8", TFillType::fltpRETAINED)).inserted);
  AddResult again = fills.Add(make("7", TFillType::fltpFILL));
  EXPECT_FALSE(again.inserted);
  EXPECT_NE(again.refused, nullptr);
  ASSERT_EQ(fills.Count(), 3);
  // Descending: the prefixed keys first.
  EXPECT_EQ(fills.ItemAt(0)->Key(),
            "\xFF"
            "8");
  // The literal is split on purpose. A hex escape takes in every hex digit that follows, so a 7
  // written directly after \xFF would become part of the escape instead of a character of its own.
  EXPECT_EQ(fills.ItemAt(1)->Key(),
            "\xFF"
            "7");
  // The bare key comes last because strings compare their bytes as unsigned: the digit 7 is 0x37,
  // below 0xFF.
  EXPECT_EQ(fills.ItemAt(2)->Key(), "7");
  EXPECT_EQ(fills.FindFill("\xFF"
                           "7")
                ->FillType,
            TFillType::fltpNETTED);
}

// The first fill price is set once and then kept, while the last one follows each fill. A contract
// with a real last trade records neither, and a blanked trade counts as having none.
TEST_F(FillTest, FillPricesStandInForTheLastTradeOnlyWhileThereIsNone) {
  TContractItem* quiet = Contract("P1", 100);
  Receive(quiet, {kB, 1, 100});
  Receive(quiet, {kB, 1, 101});
  EXPECT_TRUE(quiet->FirstFillPriceEntered);
  EXPECT_EQ(quiet->FirstFillPrice, 100);
  EXPECT_TRUE(quiet->LastFillPriceEntered);
  EXPECT_EQ(quiet->LastFillPrice, 101);

  TContractItem* traded = Contract("P2", 100);
  traded->SetPrice(kLastTradeSlot, "99", 4);
  Receive(traded, {kB, 1, 100});
  EXPECT_FALSE(traded->FirstFillPriceEntered);
  EXPECT_FALSE(traded->LastFillPriceEntered);

  TContractItem* blanked = Contract("P3", 100);
  blanked->SetPrice(kLastTradeSlot, "0", 0);
  Receive(blanked, {kB, 1, 100});
  Receive(blanked, {kB, 1, 102});
  EXPECT_EQ(blanked->FirstFillPrice, 100);
  EXPECT_EQ(blanked->LastFillPrice, 102);
}

TEST_F(FillTest, RetainedFillsAndFillsWithoutContractOrAccountAreKeptButNotCounted) {
  TContractItem* contract = Contract("R1", 100);
  Receive(contract, {kB, 3, 100});
  // The retained fill goes into the queue but leaves Buys at 3, where counting it would give 8.
  Receive(contract, {kB, 5, 100, false, "110000", "ACC1", TFillType::fltpRETAINED});
  EXPECT_EQ(contract->Positions().Find("ACC1")->Buys, 3);
  // No contract, an unknown account, no side: nothing to apply to, nothing breaks.
  EXPECT_NE(Receive(nullptr, {kB, 2, 100}), nullptr);
  EXPECT_NE(Receive(contract, {kB, 2, 100, false, "120000", "NOBODY"}), nullptr);
  EXPECT_NE(Receive(contract, {TPurchase::TwoSided, 2, 100}), nullptr);
  EXPECT_EQ(contract->Positions().Find("ACC1")->Buys, 3);
  // A contract's record does not depend on the account queue knowing the name: the fill for NOBODY
  // makes a record with its 2 lots.
  EXPECT_EQ(contract->Positions().Find("NOBODY")->Buys, 2);
  // All five fills are in the queue, whatever they did to the positions.
  EXPECT_EQ(context_->fills.Count(), 5);
}

TEST_F(FillTest, LongAccountNamesKeepOneRecord) {
  const std::string name = "A-VERY-LONG-ACCOUNT-NAME-25";
  S().Downloading = true;
  Account(name);
  S().Downloading = false;
  TContractItem* contract = Contract("L1", 100);
  Receive(contract, {kB, 2, 10, false, "100000", name});
  // The spaces around the name must be dropped before the lookup; otherwise this sell would open a
  // second record and the position would not net.
  Receive(contract, {kS, 1, 11, false, "100001", " " + name + " "});
  ASSERT_EQ(contract->Positions().Records().size(), 1u);
  EXPECT_EQ(contract->Positions().Find(name)->Sells, 1);
  // Recalculating must start from an emptied record. If it added to the old figures, Buys would be
  // 4 instead of 2.
  contract->Positions().RecalcAccount(*context_, name);
  EXPECT_EQ(contract->Positions().Find(name)->Buys, 2);
  EXPECT_DOUBLE_EQ(contract->Positions().Find(name)->TickPL, 2);
}

TEST_F(FillTest, RecalcAndRebuildApplyFillsInTimeOrder) {
  TContractItem* contract = Contract("O1", 100);
  // Received out of time order: the late report of an earlier fill.
  Receive(contract, {kB, 10, 4, true});
  Receive(contract, {kS, 2, 12, false, "100500"});
  Receive(contract, {kB, 2, 10, false, "100100"});
  Receive(contract, {kS, 1, 13, false, "101000"});
  TPositionRecord& record = *contract->Positions().Find("ACC1");
  // The two start-of-day records are changed by hand to show how a rebuild treats them: the
  // reported one gets its full 10 lots back, the carried one keeps what was put in.
  record.Netted.ReportedSOD.LongLotsLeft = 3;
  record.Netted.CarriedSOD = {"ACC1", 4, 0, 1, 9.5, 0};
  // In time order: SOD 10 @4, buy 2 @10, sell 2 @12, sell 1 @13.
  const double expected = 10 * 6 + 12 * 2 + 10 * 1;
  // The fill passed in tells which account to rebuild. All fills here belong to ACC1.
  contract->Positions().RebuildAccount(*context_, *context_->fills.ItemAt(0));
  EXPECT_DOUBLE_EQ(record.TickPL, expected);
  EXPECT_EQ(record.Netted.ReportedSOD.LongLotsLeft, 10);
  EXPECT_EQ(record.Netted.CarriedSOD.LongLots, 4);
  EXPECT_EQ(record.Netted.CarriedSOD.Price, 9.5);
  EXPECT_EQ(record.Buys, 12);
  EXPECT_EQ(record.Sells, 3);
  ASSERT_EQ(record.Netted.Lots().size(), 2u);
  // The 3 lots sold come off the 10 start-of-day lots, the oldest, leaving 7 in front of the 2
  // bought at 10.
  EXPECT_EQ(record.Netted.Lots()[0].Lots, 7);

  // A deliberately wrong figure, so the check below can pass only if the recalculation really
  // works it out again.
  record.TickPL = -1;
  contract->Positions().RecalcAccount(*context_, "ACC1");
  EXPECT_DOUBLE_EQ(record.TickPL, expected);
  // A rebuild of an account without a record creates none; a recalc does when there are fills.
  auto fill = std::make_unique<TFill>();
  fill->SetAccountName("ACC2");
  fill->SetContract(contract);
  contract->Positions().RebuildAccount(*context_, *fill);
  EXPECT_EQ(contract->Positions().Find("ACC2"), nullptr);
}

// The carried position replaces what the fills had built: Buys goes from 3 to 5 and the open lot
// list is emptied. The numbers are kept in CarriedSOD, apart from the host's ReportedSOD, which
// stays at zero.
TEST_F(FillTest, SetStartOfDayCarriesThePositionAndChangesOnlyExistingRecords) {
  TContractItem* contract = Contract("E1", 100);
  Receive(contract, {kB, 3, 100});
  contract->Positions().SetStartOfDay("ACC1", 5, 4, 101);
  contract->Positions().SetStartOfDay("ACC2", 1, 0, 50);
  const TPositionRecord& record = *contract->Positions().Find("ACC1");
  EXPECT_EQ(record.Buys, 5);
  EXPECT_EQ(record.Sells, 4);
  EXPECT_EQ(record.LastFillPrice, 101);
  EXPECT_EQ(record.Side, kSideBuy);
  EXPECT_EQ(record.Netted.TotalLots(), 0);
  EXPECT_EQ(record.Netted.CarriedSOD.LongLots, 5);
  EXPECT_EQ(record.Netted.ReportedSOD.LongLots, 0);
  EXPECT_EQ(contract->Positions().Find("ACC2"), nullptr);
}

TEST_F(FillTest, TotalsConvertByRateAndAreCachedPerFlag) {
  auto rate = std::make_unique<TExchangeRate>();
  rate->Currency = "USD";
  rate->Rate = 2;
  // The rate is found by the commodity's currency, USD from SetUp. Profit is divided by it, so 14
  // points at a rate of 2 become 7.
  S().ExchangeRateQ->AddItem(std::move(rate));
  commodity_->OnePoint = 1;
  TContractItem* future = Contract("F1", 100);
  TContractItem* option = Contract("C1", 100, "C");
  Receive(future, {kB, 2, 10});
  Receive(future, {kS, 1, 14});
  Receive(option, {kB, 3, 5});
  option->SetPrice(kLastTradeSlot, "7", 1);
  future->SetPrice(kLastTradeSlot, "14", 1);
  // Future: 2 × 4 = 8 points; option: 3 × 2 = 6 points; both halved by the rate.
  const ContractPosition all = GetTotalPos(*context_, "ACC1", false);
  EXPECT_DOUBLE_EQ(all.PL, 7);
  EXPECT_EQ(all.Buys, 5);
  EXPECT_EQ(all.Sells, 1);
  // The flag leaves out the long option's profit, in a cache of its own.
  EXPECT_DOUBLE_EQ(GetTotalPos(*context_, "ACC1", true).PL, 4);
  EXPECT_DOUBLE_EQ(GetTotalPos(*context_, "ACC1", false).PL, 7);
  // Cached until the account is dirty again.
  future->Positions().Find("ACC1")->TickPL = 100;
  EXPECT_DOUBLE_EQ(GetTotalPos(*context_, "ACC1", true).PL, 4);
  // Receiving a fill marks the account dirty and so refreshes the totals for both flag values. At
  // 14, the same as the last fill price, it adds no points itself, which keeps the 100 set by
  // hand.
  Receive(future, {kS, 1, 14});
  EXPECT_DOUBLE_EQ(GetTotalPos(*context_, "ACC1", true).PL, 100.0 / 2);
  EXPECT_DOUBLE_EQ(GetTotalPos(*context_, "ACC1", false).PL, (100.0 + 6) / 2);
  EXPECT_EQ(GetTotalPos(*context_, "NOBODY", false).Buys, 0);
  // Lots over the contracts sum without wrapping.
  Receive(future, {kB, INT32_MAX, 10});
  Receive(option, {kB, INT32_MAX, 5});
  // Adding INT32_MAX to the 2 lots already bought stops at the limit, and the total over both
  // contracts stops there as well.
  EXPECT_EQ(future->Positions().Find("ACC1")->Buys, INT32_MAX);
  EXPECT_EQ(GetTotalPos(*context_, "ACC1", false).Buys, INT32_MAX);
}

TEST_F(FillTest, OpenPositionProfitAgainstTheAveragePrice) {
  commodity_->OnePoint = 10;
  TContractItem* future = Contract("G1", 32);
  Receive(future, {kB, 1, 101.16});
  Receive(future, {kB, 1, 102.16});
  // No trade, no bid or offer: no figure.
  EXPECT_EQ(future->Positions().GetOpenPositionPL(*context_, "ACC1", false).PL, 0);
  future->SetPrice(kLastTradeSlot, "103", 1);
  const OpenPosition open = future->Positions().GetOpenPositionPL(*context_, "ACC1", false);
  // The prices are in 32nds, so the lots stand at 101.5 and 102.5 and average 102. A move of 1
  // point on 2 lots at 10 a point gives 20.
  EXPECT_DOUBLE_EQ(open.PL, (103 - 102.0) * 2 * 10);
  EXPECT_EQ(open.Long, 2);

  context_->optionMargin = true;
  TContractItem* option = Contract("G2", 32, "C");
  // The account is linked to the option by hand before GetTotalOptionPL is asked for its total
  // below.
  Account("ACC1")->ContractPositions["k"] = option;
  Receive(option, {kB, 2, 1.16});
  option->SetPrice(kLastTradeSlot, "2", 1);
  // With the flag the open lots are valued at the last fill, both in decimal.
  const OpenPosition flagged = option->Positions().GetOpenPositionPL(*context_, "ACC1", true);
  EXPECT_DOUBLE_EQ(flagged.PL, 0);
  Receive(option, {kB, 2, 1.24});
  // 1.16 and 1.24 are 1.5 and 1.75 in 32nds, averaging 1.625. The open lots are valued at the last
  // fill of 1.75, not at the last trade of 2: 0.125 × 4 × 10 = 5.
  EXPECT_DOUBLE_EQ(option->Positions().GetOpenPositionPL(*context_, "ACC1", true).PL, (1.75 - 1.625) * 4 * 10);
  // With the option right granted and the flag off, the long option shows no profit, although the
  // last trade is above the average.
  EXPECT_DOUBLE_EQ(option->Positions().GetOpenPositionPL(*context_, "ACC1", false).PL, 0);
  const OpenPosition total = GetTotalOptionPL(*context_, "ACC1", true);
  // The total covers options alone: the 2 open lots of the future are not in it.
  EXPECT_EQ(total.Long, 4);
  EXPECT_DOUBLE_EQ(total.PL, (1.75 - 1.625) * 4 * 10);
}

TEST_F(FillTest, FillsNetAgainstTheAccountsMarginOrders) {
  TContractItem* contract = Contract("M1", 100);
  // Looks the list up again on each call and dereferences the result, so it may be used only after
  // a fill has created the list.
  auto list = [&]() -> const TMarginOrderList& { return *Account("ACC1")->MarginOrders.Find(*contract); };
  auto external = [&](TPurchase side, std::int32_t lots) {
    return Receive(contract, {side, lots, 10, false, "100000", "ACC1", TFillType::fltpEXTERNAL});
  };
  external(kB, 5);
  external(kS, 2);
  ASSERT_EQ(list().Items().size(), 1u);
  EXPECT_EQ(list().Items()[0]->Lots, 3);
  // The sell first uses up the remaining buy item of 3, and the 4 lots left over become a new item
  // on the sell side.
  external(kS, 7);
  ASSERT_EQ(list().Items().size(), 1u);
  EXPECT_EQ(list().Items()[0]->BuySell, static_cast<std::uint8_t>(kS));
  EXPECT_EQ(list().Items()[0]->Lots, 4);
  // Netting stops once the fill is used up: the second buy item is untouched.
  external(kB, 1);
  external(kB, 6);
  ASSERT_EQ(list().Items().size(), 1u);
  EXPECT_EQ(list().Items()[0]->Lots, 3);
  EXPECT_EQ(list().Items()[0]->BuySell, static_cast<std::uint8_t>(kB));
  // A repeated report of a fill replaces its item, never adds a second one.
  const TFill* last = context_->fills.FindFill(std::to_string(fillNumber_));
  AddFillMargin(*context_, *last);
  ASSERT_EQ(list().Items().size(), 1u);
  // The repeat is entered with its full 6 lots, not the 3 that were left after netting, since the
  // sell item it had been netted against is gone.
  EXPECT_EQ(list().Items()[0]->Lots, 6);
  EXPECT_EQ(Account("ACC1")->ContractPositions.count(TMarginOrderLists::KeyOf(*contract)), 1u);
}

TEST_F(FillTest, AnOrderMovedToAnotherAccountRebuildsBothAccounts) {
  TContractItem* contract = Contract("A1", 100);
  Receive(contract, {kB, 4, 10});
  TFill* moved = Receive(contract, {kS, 1, 12, false, "100100"});
  // Only the fills of the given order move. ACC1 is rebuilt without the sell and is back to 4 open
  // lots, and ACC2 gets a record and a link to the contract that it did not have before.
  MoveOrderFills(*context_, moved->OrderID, "ACC1", "ACC2", contract);
  EXPECT_EQ(moved->AccountName, "ACC2");
  const TPositionRecord& from = *contract->Positions().Find("ACC1");
  const TPositionRecord& to = *contract->Positions().Find("ACC2");
  EXPECT_EQ(from.Sells, 0);
  EXPECT_EQ(from.Netted.TotalLots(), 4);
  EXPECT_EQ(to.Sells, 1);
  EXPECT_EQ(to.Side, kSideSell);
  EXPECT_EQ(Account("ACC2")->FillContracts.size(), 1u);
}

TEST_F(FillTest, StoredFillsRebuildTheSamePositionsAfterALoad) {
  commodity_->OnePoint = 1;
  TContractItem* first = Contract("W1", 32);
  TContractItem* second = Contract("W2", 100);
  Receive(first, {kB, 10, 100.16, true});
  // This sell and the next buy arrive in the wrong time order on purpose; the rebuild further down
  // applies them by time.
  Receive(first, {kS, 4, 101.08, false, "100300"});
  Receive(first, {kB, 2, 99.24, false, "100200"});
  Receive(second, {kS, 3, 50, false, "100000", "ACC2"});
  Receive(second, {kB, 1, 48, false, "100100", "ACC2", TFillType::fltpRETAINED});
  Receive(second, {kB, 2, 47, false, "100200", "ACC2", TFillType::fltpEXTERNAL});
  first->Positions().RebuildAccount(*context_, *context_->fills.FindFill("\xFF"
                                                                         "1"));
  // Flattens the records and account totals into one list, so a single comparison covers
  // everything. The order of the records counts too: a load that created them in another order
  // would not match.
  auto snapshot = [&] {
    std::vector<double> figures;
    for (TContractItem* contract : {first, second}) {
      for (const auto& record : contract->Positions().Records()) {
        figures.insert(figures.end(), {record->TickPL, double(record->Buys), double(record->Sells),
                                       double(record->Netted.TotalLots()), record->Netted.AveragePrice(),
                                       record->LastFillPrice, double(record->Side)});
      }
    }
    for (const char* account : {"ACC1", "ACC2"}) {
      // Forces the total to be worked out again; otherwise the figure cached before the load could
      // be compared with itself.
      Account(account)->PosDirty = true;
      const ContractPosition total = GetTotalPos(*context_, account, false);
      figures.insert(figures.end(), {total.PL, double(total.Buys), double(total.Sells)});
    }
    return figures;
  };
  const std::vector<double> before = snapshot();
  // Taken before the margin orders are cleared, to show later that the load builds them again from
  // the stored fills.
  const std::size_t marginItems = Account("ACC2")->MarginOrders.Find(*second)->Items().size();

  TMemoryStream stream;
  ASSERT_TRUE(context_->fills.SaveToStream(stream, SectionPlace::First));
  const std::string bytes = stream.Bytes();
  // A restart: the accounts forget their contracts and margin orders.
  context_->fills.Clear();
  // Clearing the queue zeroes the contract's record but does not remove it, so Find still returns
  // one.
  EXPECT_EQ(first->Positions().Find("ACC1")->Buys, 0);
  for (const char* account : {"ACC1", "ACC2"}) {
    // Emptying the queue does not touch the account's own links, so they are dropped here by hand.
    // Left in place, they could hide a load that fails to restore them.
    Account(account)->FillContracts.clear();
    Account(account)->MarginOrders.Clear();
  }
  TMemoryStream reread(bytes);
  context_->fills.LoadFromStream(reread, true, SectionPlace::First);
  // All six come back, including the retained fill that no position counts.
  ASSERT_EQ(context_->fills.Count(), 6);
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(Account("ACC2")->MarginOrders.Find(*second)->Items().size(), marginItems);
  const TFill* sod = context_->fills.FindFill(
      "\xFF"
      "1");
  EXPECT_TRUE(sod->IsSODFill);
  EXPECT_EQ(sod->Contract, first);
  EXPECT_EQ(sod->DateFilled, "20270104");

  // Saved again, the same bytes.
  TMemoryStream again;
  ASSERT_TRUE(context_->fills.SaveToStream(again, SectionPlace::First));
  // Equal bytes mean that nothing was lost or reordered between saving, loading and saving again.
  // Comparing as hex keeps a failure readable.
  EXPECT_EQ(testing::Hex(again.Bytes()), testing::Hex(bytes));
}

TEST_F(FillTest, AFillOfAnUnknownContractKeepsItsNamesAndADamagedRecordFailsTheLoad) {
  auto fill = std::make_unique<TFill>();
  fill->FillID = "1";
  fill->SetAccountName("ACC1");
  fill->BuySell = kB;
  fill->Lots = 1;
  TMemoryStream stream;
  // The stream is written by hand in the queue's own layout: the masked version, the number of
  // fills, then each fill's properties followed by its three contract names.
  WriteVarInt(stream, kIndexListStreamVersion ^ kIndexListVersionMask);
  WriteVarInt(stream, 1);
  WriteProps(stream, *fill);
  for (const char* name : {"CME", "ZN", "GONE"}) WriteStreamString(stream, name);
  // Writing leaves the position at the end, so it must go back to the start before the load can
  // read anything.
  stream.SetPosition(0);
  context_->fills.LoadFromStream(stream, true, SectionPlace::First);
  ASSERT_EQ(context_->fills.Count(), 1);
  EXPECT_EQ(context_->fills.ItemAt(0)->Contract, nullptr);
  // The names read from the stream stay with the fill, so it can still say which contract it
  // belonged to even though no pointer could be set.
  EXPECT_EQ(context_->fills.ItemAt(0)->ContractNames().contractDate, "GONE");

  // A fill type outside its range fails the load; nothing of it is applied.
  fill->FillType = static_cast<TFillType>(9);
  TMemoryStream bad;
  WriteVarInt(bad, kIndexListStreamVersion ^ kIndexListVersionMask);
  WriteVarInt(bad, 1);
  WriteProps(bad, *fill);
  for (const char* name : {"CME", "ZN", "GONE"}) WriteStreamString(bad, name);
  bad.SetPosition(0);
  EXPECT_THROW(context_->fills.LoadFromStream(bad, true, SectionPlace::First), StreamError);
  // The fill from the first load is gone as well: a failed load leaves the queue empty, not with
  // its earlier contents.
  EXPECT_EQ(context_->fills.Count(), 0);
}

TEST_F(FillTest, OrdersKeepTheirMarginItemsWhileTheyWork) {
  TContractItem* contract = Contract("N1", 100);
  TOrderItem order;
  order.ID = "123";
  order.Contract = contract;
  order.TraderAccount = Account("ACC1");
  order.BuySell = kB;
  order.TargetLots = 10;
  order.Price = 101;
  // Dereferences the account's list, so the list must exist even when it holds no items, as in the
  // first step.
  auto items = [&] { return Account("ACC1")->MarginOrders.Find(*contract)->Items().size(); };
  struct Step {
    TOrderStatus status;
    std::int32_t filled;
    std::size_t items;
    // A working or partly filled order counts with its full target of 10. Once the balance is
    // cancelled just the 4 filled lots remain, and a cancelled order has no item even though
    // Filled is still 4.
    std::int32_t lots;
  };
  const Step steps[] = {
      {TOrderStatus::osSent, 0, 0, 0},
      {TOrderStatus::osWorking, 0, 1, 10},
      {TOrderStatus::osPart, 4, 1, 10},
      {TOrderStatus::osBalCancelled, 4, 1, 4},
      {TOrderStatus::osCancelled, 4, 0, 0},
  };
  // One order object goes through all the steps, so each step updates what the one before it left
  // behind.
  for (const Step& step : steps) {
    SCOPED_TRACE(static_cast<int>(step.status));
    order.OrderStatus = step.status;
    order.Filled = step.filled;
    UpdateMarginOrder(*context_, order);
    ASSERT_EQ(items(), step.items);
    if (step.items > 0) {
      EXPECT_EQ(Account("ACC1")->MarginOrders.Find(*contract)->Items()[0]->Lots, step.lots);
    }
  }
  order.OrderStatus = TOrderStatus::osWorking;
  UpdateMarginOrder(*context_, order);
  RemoveMarginOrder(order);
  EXPECT_EQ(items(), 0u);
  // Removing the item leaves the account's link to the contract in place.
  EXPECT_EQ(Account("ACC1")->ContractPositions.size(), 1u);
  // Without contract or account nothing happens.
  order.TraderAccount = nullptr;
  UpdateMarginOrder(*context_, order);
  RemoveMarginOrder(order);
}

TEST_F(FillTest, SellOrdersTakeTheReportedStartOfDayLongLots) {
  TContractItem* contract = Contract("N2", 100);
  Receive(contract, {kB, 5, 10, true});
  TSODPosition& reported = contract->Positions().Find("ACC1")->Netted.ReportedSOD;
  TOrderItem order;
  order.ID = "200";
  order.Contract = contract;
  order.TraderAccount = Account("ACC1");
  order.BuySell = kS;
  order.TargetLots = 10;
  order.Price = 0;  // a market order: only its fills have a price
  order.AveragePrice = 12;
  order.OrderStatus = TOrderStatus::osPart;
  auto item = [&] { return Account("ACC1")->MarginOrders.Find(*contract)->Find("200"); };
  struct Step {
    std::int32_t filled;
    double average;
    // The part of the fills covered by start-of-day long lots. It is limited by what LongLotsLeft
    // still offers, so 7 fills give 5 and not 7.
    std::int32_t filledLots;
    double itemAverage;
    std::int32_t left;
  };
  // The first report already takes its share; a report with fewer fills takes nothing back.
  const Step steps[] = {{3, 12, 3, 12, 2}, {7, 13, 5, 12.4, 0}, {6, 13, 5, 12.4, 0}, {9, 13, 5, 12.4, 0}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.filled);
    order.Filled = step.filled;
    order.AveragePrice = step.average;
    UpdateMarginOrder(*context_, order);
    ASSERT_NE(item(), nullptr);
    EXPECT_EQ(item()->FilledLots, step.filledLots);
    // Lots taken by a later report enter at that report's average: 3 at 12 and then 2 at 13 give
    // (36 + 26) / 5 = 12.4.
    EXPECT_DOUBLE_EQ(item()->AveragePrice, step.itemAverage);
    EXPECT_EQ(reported.LongLotsLeft, step.left);
  }
  // A buy order never takes start-of-day lots.
  reported.LongLotsLeft = 5;
  // A new ID gives this order an item of its own, so the lots taken by the sell order cannot show
  // up in it.
  order.ID = "201";
  order.BuySell = kB;
  order.Filled = 4;
  UpdateMarginOrder(*context_, order);
  EXPECT_EQ(Account("ACC1")->MarginOrders.Find(*contract)->Find("201")->FilledLots, 0);
  EXPECT_EQ(reported.LongLotsLeft, 5);

  // Start-of-day counts from the host at the ends of the range never wrap.
  reported.LongLots = INT32_MIN;
  reported.ShortLots = 1;
  // INT32_MIN minus one short lot would overflow, so the net count stays at the lower limit.
  EXPECT_EQ(contract->Positions().GetNetCount("ACC1"), INT32_MIN);
  Receive(contract, {kS, 1, 11});
  // A negative number of lots left offers nothing to take: the sell order gets no filled lots and
  // the count stays as it is.
  reported.LongLotsLeft = INT32_MIN;
  order.ID = "202";
  order.BuySell = kS;
  S().Downloading = true;
  UpdateMarginOrder(*context_, order);
  S().Downloading = false;
  EXPECT_EQ(Account("ACC1")->MarginOrders.Find(*contract)->Find("202")->FilledLots, 0);
  EXPECT_EQ(reported.LongLotsLeft, INT32_MIN);
}

TEST_F(FillTest, AContractThatLeavesTheModelLeavesNoLinkInFillsOrMarginOrders) {
  // This test uses the session's own queue and position model instead of context_, because
  // removing a commodity works on the session.
  S().FillQ = std::make_unique<TFillQ>(S().PositionModel.get());
  TContractItem* contract = Contract("Z1", 100);
  auto fill = std::make_unique<TFill>();
  fill->FillID = "1";
  fill->SetAccountName("ACC1");
  fill->BuySell = kB;
  fill->Lots = 2;
  fill->FillType = TFillType::fltpEXTERNAL;
  fill->SetContract(contract);
  TFill* held = fill.get();
  ASSERT_TRUE(S().FillQ->Add(std::move(fill)).inserted);
  ApplyReceivedFill(*S().PositionModel, *held);
  ASSERT_NE(Account("ACC1")->MarginOrders.Find(*contract), nullptr);
  // Before the contract goes away, its pointer must be cleared in the fill and its entries dropped
  // from the account. The fill keeps the names, so "Z1" can still be read afterwards.
  S().ContractQ->RemoveCommodity(commodity_);
  EXPECT_EQ(held->Contract, nullptr);
  EXPECT_EQ(held->ContractNames().contractDate, "Z1");
  EXPECT_TRUE(Account("ACC1")->MarginOrders.Lists().empty());
  EXPECT_TRUE(Account("ACC1")->FillContracts.empty());
  S().FillQ.reset();
}

// A receive-path thread adds fills while a caller's thread reads positions and totals, each
// under the model lock as receivers and exports hold it.
TEST_F(FillTest, FillsAddedWhilePositionsAreRead) {
  TContractItem* contract = Contract("X1", 100);
  contract->SetPrice(kLastTradeSlot, "101", 1);
  // Recursive, so a thread that already holds it can lock it again in a nested call without
  // blocking itself.
  std::recursive_mutex& model = S().ModelLock;
  // Atomic because the reading loop tests it outside the lock.
  std::atomic<bool> done{false};
  std::thread receiver([&] {
    for (int i = 0; i < 2000; ++i) {
      std::lock_guard lock(model);
      // Every third fill is a sell, lots run from 1 to 4, and the time rises with i. Receive also
      // raises fillNumber_, so it must run under the lock.
      Receive(contract, {i % 3 == 0 ? kS : kB, 1 + i % 4, 100.0 + i % 7, false, std::to_string(100000 + i)});
      // A recalculation rebuilds the record from the start, so a reader that got in halfway would
      // see too few buys.
      if (i % 50 == 0) contract->Positions().RecalcAccount(*context_, "ACC1");
    }
    done = true;
  });
  std::int32_t lastBuys = 0;
  while (!done) {
    // Locked anew on each pass and released at the end of it, which gives the receiver its turn.
    std::lock_guard lock(model);
    const ContractPosition total = GetTotalPos(*context_, "ACC1", false);
    // Buys can only grow here, so a drop would mean the total was read in the middle of an update.
    EXPECT_GE(total.Buys, lastBuys);
    lastBuys = total.Buys;
    (void)contract->Positions().GetOpenPositionPL(*context_, "ACC1", false);
  }
  // Joined before the count is read, so the last line needs no lock. Each fill has its own ID, so
  // none is refused and all 2000 are there.
  receiver.join();
  EXPECT_EQ(context_->fills.Count(), 2000);
}

}  // namespace
}  // namespace razadur
