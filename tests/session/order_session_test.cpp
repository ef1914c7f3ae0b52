// The order queue in the session: an order's account change moves its fills and both
// accounts' positions, and a confirmed amendment replaces the order's margin item.
#include <gtest/gtest.h>

#include "model/fill_positions.h"
#include "model/fill_queue.h"
#include "model/margin_order_list.h"
#include "model/model_positions.h"
#include "model/model_fixture.h"
#include "model/order_queue.h"
#include "model/trader_position.h"

namespace razadur {
namespace {

// The fixture gives the base model fill and order queues, one LME copper contract and two tradable
// accounts, so that a test can feed order snapshots and read the positions and margin items that
// follow.
class OrderSessionTest : public testing::ModelTest {
 protected:
  // The base set-up runs first because the steps below already use the models and the account
  // queue.
  void SetUp() override {
    ModelTest::SetUp();
    S().FillQ = std::make_unique<TFillQ>(S().PositionModel.get());
    S().OrderQ = std::make_unique<TOrderQ>(S().OrderModel.get());
    TCommodity* commodity = AddCommodity("LME", "CU");
    commodity->TicksPerPoint = 100;
    contract = AddContract(commodity, "F", "MAR27");
    for (const char* name : {"ACC1", "ACC2"}) {
      auto account = std::make_unique<TTraderAccountItem>();
      account->TraderAccount = name;
      account->Tradable = true;
      S().TraderAccountQ->AddItem(std::move(account));
    }
  }

  // Gives successive states of a single order, 812, a buy of 4 lots. Only status, account and
  // sequence vary, so snapshots added one after another form one history.
  std::unique_ptr<TOrderItem> Snapshot(TOrderStatus status, const char* account, std::int32_t sequence) {
    auto entry = std::make_unique<TOrderItem>(S().OrderModel.get());
    entry->ID = "812";
    entry->OrderStatus = status;
    entry->TargetLots = 4;
    entry->ActualLots = 4;
    entry->BuySell = TPurchase::Buy;
    entry->Contract = contract;
    entry->TraderAccount = S().TraderAccountQ->FindOrAdd(account);
    entry->OrderHistorySeq = sequence;
    return entry;
  }

  // Borrowed from the model, not owned by the test.
  TContractItem* contract = nullptr;
};

TEST_F(OrderSessionTest, AccountChangeMovesTheFillsAndRebuildsBothPositions) {
  std::lock_guard lock(S().ModelLock);
  S().OrderQ->Add(Snapshot(TOrderStatus::osWorking, "ACC1", 1));
  auto fill = std::make_unique<TFill>();
  fill->FillID = "F1";
  fill->OrderID = "812";
  fill->AccountName = "ACC1";
  fill->BuySell = TPurchase::Buy;
  fill->Lots = 4;
  fill->Price = 9000;
  fill->FillType = TFillType::fltpFILL;
  fill->Contract = contract;
  // Ownership moves to the queue below, and this pointer lets the test see the account name change
  // on the stored fill.
  TFill* added = fill.get();
  ASSERT_TRUE(S().FillQ->Add(std::move(fill)).inserted);
  ApplyReceivedFill(*S().PositionModel, *added);
  ASSERT_EQ(contract->Positions().Find("ACC1")->Buys, 4);

  // Sequence 2 names ACC2 where sequence 1 named ACC1, so the 4 lots leave ACC1, which drops from
  // 4 to 0, and appear in ACC2.
  S().OrderQ->Add(Snapshot(TOrderStatus::osFilled, "ACC2", 2));
  EXPECT_EQ(added->AccountName, "ACC2");
  EXPECT_EQ(contract->Positions().Find("ACC1")->Buys, 0);
  EXPECT_EQ(contract->Positions().Find("ACC2")->Buys, 4);
  // The fills find the order's contract for their ticks.
  EXPECT_EQ(S().PositionModel->OrderTicksPerPoint("812"), 100);
}

TEST_F(OrderSessionTest, ConfirmedAmendmentReplacesTheMarginItem) {
  std::lock_guard lock(S().ModelLock);
  // With true the list is created when the order is unknown, as 812 is here.
  TOrderList* history = S().OrderQ->FindOrderList("812", true);
  history->AddOrder(Snapshot(TOrderStatus::osWorking, "ACC1", 1));
  history->AddOrder(Snapshot(TOrderStatus::osAmendPending, "ACC1", 2));
  TTraderAccountItem* account = S().TraderAccountQ->FindOrAdd("ACC1");
  // The two snapshots went straight into the history, so the margin item is set by hand to the
  // pending state that the confirmation must replace.
  UpdateMarginOrder(*S().PositionModel, *history->CurrentOrder());
  ASSERT_EQ(account->MarginOrders.Find(*contract)->Find("812")->Status,
            static_cast<std::uint8_t>(TOrderStatus::osAmendPending));
  // The lots go from 4 to 6, so an item that only had its status changed would fail the last
  // check.
  auto confirmed = Snapshot(TOrderStatus::osWorking, "ACC1", 3);
  confirmed->TargetLots = 6;
  confirmed->ActualLots = 6;
  S().OrderQ->Add(std::move(confirmed));
  // The item is looked up afresh, since the one seen before may have been replaced.
  const TMarginOrderItem* item = account->MarginOrders.Find(*contract)->Find("812");
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->Status, static_cast<std::uint8_t>(TOrderStatus::osWorking));
  EXPECT_EQ(item->Lots, 6);
}

}  // namespace
}  // namespace razadur
