// The end-of-session roll-up: the purge of an expired exchange turns the session's fills on it
// into start-of-day positions, per trader account and contract, also after a restart from the
// data files.
#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "base/callback_queue.h"
#include "model/contract_data_thread.h"
#include "model/fill_positions.h"
#include "model/fill_queue.h"
#include "model/model_fixture.h"
#include "model/model_positions.h"
#include "model/order_item.h"
#include "model/order_queue.h"
#include "model/trader_position.h"
#include "platform/clock.h"
#include "razadur.h"
#include "session/repository.h"

namespace razadur::testing {
namespace {

struct FillSpec {
  const char* id;
  const char* order;
  int contract;  // 0 or 1
  TPurchase side;
  std::int32_t lots;
  double price;
  bool startOfDay = false;
};

// What a contract's position record of an account holds after the purge.
struct Expected {
  const char* account;
  int contract;
  std::int32_t buys;
  std::int32_t sells;
  double price;
  bool carried;  // false: the roll-up left the record as the fills made it
};

class EndOfSessionTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    ClearCallbacks();
    S().StartupRepository();
    Build();
  }
  void TearDown() override {
    ModelTest::TearDown();
    ClearCallbacks();
  }

  // Two contracts on LME, one on CME; orders O1 (ACC1) and O3 (FLAT, which starts every
  // session flat) on LME, O2 (ACC1) with a CME order type.
  void Build() {
    TCommodity* copper = AddCommodity("LME", "CU");
    TCommodity* notes = AddCommodity("CME", "ZN");
    contracts_ = {AddContract(copper, "F", "MAR27"), AddContract(copper, "F", "JUN27")};
    cme_ = AddContract(notes, "F", "MAR27");
    for (TContractItem* contract : {contracts_[0], contracts_[1], cme_}) S().ContractQ->AddPosition(contract);
    TOrderTypeItem* lme = AddOrderType("LME", "Limit", 2, 1);
    TOrderTypeItem* cme = AddOrderType("CME", "Limit", 2, 1);
    TTraderAccountItem* account = AddAccount("ACC1", true);
    TTraderAccountItem* flat = AddAccount("FLAT", true);
    flat->EOSFlatten = true;
    // A data file without exchange rates counts as damaged.
    auto rate = std::make_unique<TExchangeRate>();
    rate->Currency = "GBP";
    rate->Rate = 0.79;
    S().ExchangeRateQ->AddItem(std::move(rate));
    AddOrder("O1", lme, account);
    AddOrder("O2", cme, account);
    AddOrder("O3", lme, flat);
  }

  void AddOrder(const std::string& id, TOrderTypeItem* type, TTraderAccountItem* account) {
    auto entry = std::make_unique<TOrderItem>(S().OrderModel.get());
    entry->ID = id;
    entry->OrderStatus = TOrderStatus::osWorking;
    entry->Contract = contracts_[0];
    entry->OrderType = type;
    entry->TraderAccount = account;
    entry->BuySell = TPurchase::Buy;
    entry->TargetLots = 10;
    entry->ActualLots = 10;
    entry->OrderHistorySeq = 1;
    S().OrderQ->Add(std::move(entry));
  }

  void AddFills(const std::vector<FillSpec>& specs) {
    int minute = 0;
    for (const FillSpec& spec : specs) {
      auto fill = std::make_unique<TFill>();
      fill->FillID = spec.id;
      fill->OrderID = spec.order;
      const std::string account = spec.order == std::string("O3") ? "FLAT" : "ACC1";
      fill->SetAccountName(account);
      fill->BuySell = spec.side;
      fill->Lots = spec.lots;
      fill->Price = spec.price;
      fill->FillType = spec.startOfDay ? TFillType::fltpNETTED : TFillType::fltpFILL;
      fill->IsSODFill = spec.startOfDay;
      fill->SetDateFilled("20270105");
      fill->SetTimeFilled("10" + std::string(minute < 10 ? "0" : "") + std::to_string(minute) + "00");
      ++minute;
      fill->SetContract(contracts_[spec.contract]);
      TFill* added = fill.get();
      ASSERT_TRUE(S().FillQ->Add(std::move(fill)).inserted);
      ApplyReceivedFill(*S().PositionModel, *added);
    }
  }

  TContractItem* Contract(int index) {
    static const char* names[] = {"MAR27", "JUN27"};
    return S().ContractQ->FindByName("LME", "CU", names[index]);
  }

  // The exchange expires now (with everything below it) and the purge keeps what was deleted
  // after its limit, so the records stay to be read.
  void ExpireAndPurge() {
    std::lock_guard lock(S().ModelLock);
    TExchange* exchange = S().ExchangeQ->FindOrAdd("LME");
    exchange->Expire();
    S().Purge(exchange->DeletedTime - 1.0 / 86400);
  }

  void Check(const std::vector<Expected>& expected) {
    for (const Expected& e : expected) {
      SCOPED_TRACE(std::string(e.account) + " in contract " + std::to_string(e.contract));
      const TPositionRecord* record = Contract(e.contract)->Positions().Find(e.account);
      ASSERT_NE(record, nullptr);
      EXPECT_EQ(record->Buys, e.buys);
      EXPECT_EQ(record->Sells, e.sells);
      EXPECT_EQ(record->Netted.CarriedSOD.Account, e.carried ? e.account : "");
      if (!e.carried) continue;
      EXPECT_EQ(record->LastFillPrice, e.price);
      EXPECT_EQ(record->TickPL, 0);
      EXPECT_EQ(record->Netted.TotalLots(), 0);
      EXPECT_EQ(record->Netted.CarriedSOD.LongLots, e.buys);
      EXPECT_EQ(record->Netted.CarriedSOD.ShortLots, e.sells);
      EXPECT_EQ(record->Netted.CarriedSOD.Price, e.price);
    }
  }

  std::vector<TContractItem*> contracts_;
  TContractItem* cme_ = nullptr;
};

TEST_F(EndOfSessionTest, FillsRollUpIntoEachContractsOwnStartOfDayPosition) {
  struct Case {
    const char* name;
    std::vector<FillSpec> fills;
    std::vector<Expected> expected;
  };
  const std::vector<Case> cases = {
      {"buys and a sell in one contract",
       {{"1", "O1", 0, TPurchase::Buy, 3, 99}, {"2", "O1", 0, TPurchase::Buy, 2, 100}, {"3", "O1", 0, TPurchase::Sell, 4, 101}},
       {{"ACC1", 0, 5, 4, 101, true}}},
      // Each contract keeps its own figures: a sell in one never shows in the other.
      {"two contracts", {{"1", "O1", 0, TPurchase::Buy, 1, 70}, {"2", "O1", 1, TPurchase::Sell, 2, 50}}, {{"ACC1", 0, 1, 0, 0, true}, {"ACC1", 1, 0, 2, 50, true}}},
      {"only buys", {{"1", "O1", 0, TPurchase::Buy, 2, 99}}, {{"ACC1", 0, 2, 0, 0, true}}},
      // The latest sell gives the price, though its ID sorts first.
      {"latest sell", {{"9", "O1", 0, TPurchase::Sell, 1, 90}, {"10", "O1", 0, TPurchase::Sell, 1, 95}}, {{"ACC1", 0, 0, 2, 95, true}}},
      {"start-of-day fill left out", {{"OP", "O1", 0, TPurchase::Buy, 7, 80, true}, {"1", "O1", 0, TPurchase::Buy, 1, 99}}, {{"ACC1", 0, 1, 0, 0, true}}},
      {"order of another exchange", {{"1", "O2", 0, TPurchase::Buy, 3, 99}}, {{"ACC1", 0, 3, 0, 0, false}}},
      {"unknown order", {{"1", "NONE", 0, TPurchase::Buy, 4, 99}}, {{"ACC1", 0, 4, 0, 0, false}}},
      {"flat account", {{"1", "O3", 0, TPurchase::Buy, 3, 99}, {"2", "O3", 0, TPurchase::Sell, 1, 100}}, {{"FLAT", 0, 0, 0, 0, true}}},
      // Lots from the host sum without wrapping; a negative count counts as none.
      {"lots past the range", {{"1", "O1", 0, TPurchase::Buy, INT32_MAX, 99}, {"2", "O1", 0, TPurchase::Buy, INT32_MAX, 99}, {"3", "O1", 0, TPurchase::Sell, -5, 98}}, {{"ACC1", 0, INT32_MAX, 0, 98, true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh model for each case.
    ReplaceSession(nullptr);
    ModelTest::SetUp();
    S().StartupRepository();
    Build();
    AddFills(c.fills);
    ExpireAndPurge();
    Check(c.expected);
  }
}

TEST_F(EndOfSessionTest, AnExchangeWithoutFillsChangesNoPositionAndAnActiveOneIsNotRolledUp) {
  AddFills({{"1", "O2", 0, TPurchase::Buy, 3, 99}});
  {
    std::lock_guard lock(S().ModelLock);
    S().Purge(platform::Now());
  }
  Check({{"ACC1", 0, 3, 0, 0, false}});
  ExpireAndPurge();
  Check({{"ACC1", 0, 3, 0, 0, false}});
  EXPECT_EQ(Contract(1)->Positions().Find("ACC1"), nullptr);
}

TEST_F(EndOfSessionTest, RollUpAfterARestartFromTheDataFiles) {
  AddFills({{"1", "O1", 0, TPurchase::Buy, 3, 99}, {"2", "O1", 1, TPurchase::Sell, 2, 50}, {"3", "O1", 0, TPurchase::Sell, 1, 101}, {"4", "O3", 1, TPurchase::Buy, 5, 60}});
  S().LoggedOn = true;
  StartContractDataWrite(S());
  ASSERT_TRUE(WaitFor([this] { return !S().ContractsWriting; }));
  ReplaceSession(nullptr);
  ReplaceSession(std::make_unique<TClassAPI>());
  S().StartupRepository();
  ASSERT_TRUE(WaitFor([this] { return !S().ContractsReading; }));
  ASSERT_EQ(S().FillQ->Count(), 4);
  ASSERT_NE(S().OrderQ->GetCurrentOrder("O1"), nullptr);

  ExpireAndPurge();
  Check({{"ACC1", 0, 3, 1, 101, true}, {"ACC1", 1, 0, 2, 50, true}, {"FLAT", 1, 0, 0, 0, true}});
}

}  // namespace
}  // namespace razadur::testing
