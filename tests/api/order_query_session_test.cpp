// The order queries against the simulated host: an order entered through the export reads
// back as entered; a working order's status query goes out as 3304 with its IDs and the host's
// answer becomes its newest snapshot; with the host link down the query answers 35 and nothing
// goes out.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "link/link_session.h"
#include "model/contract_queue.h"
#include "model/exchange_queue.h"
#include "model/order_queue.h"
#include "support/simulated_order.h"
#include "support/simulated_session.h"

namespace razadur::testing {
namespace {

class OrderQuerySessionTest : public SimulatedSessionTest {
 protected:
  // A working order on the downloaded future, as the host's order messages would leave it,
  // on an exchange that takes status queries.
  void PutWorkingOrder(const std::string& id, const std::string& exchangeID) {
    TClassAPI& session = *Session();
    std::lock_guard lock(session.ModelLock);
    TContractItem* contract = session.ContractQ->GetContractItem(
        hostsim::ExchangeName(0), hostsim::CommodityName(0), hostsim::FutureName(0));
    ASSERT_NE(contract, nullptr);
    contract->Exchange()->QueryEnabled = true;
    auto entry = std::make_unique<TOrderItem>(session.OrderModel.get());
    entry->ID = id;
    entry->ExchangeID = exchangeID;
    entry->OrderStatus = TOrderStatus::osWorking;
    entry->Contract = contract;
    entry->BuySell = TPurchase::Buy;
    entry->TargetLots = 3;
    entry->OrderHistorySeq = 1;
    session.OrderQ->Add(std::move(entry));
  }

  // A limit order to sell 4 of the downloaded future at 101.
  static TNewOrderRec SellFour() {
    TNewOrderRec order = testing::SimulatedLimitOrder('S', 4, "101");
    order.XRef = 77;
    std::strcpy(order.Reference, "query-e2e");
    return order;
  }

  static TOrderDetailRec Newest(const std::string& id) {
    TOrderDetailRec record{};
    EXPECT_EQ(nqGetOrderByID(id.c_str(), &record, 0), NQ_SUCCESS) << id;
    return record;
  }

  static std::vector<int> StatusesOldestFirst(const std::string& id) {
    std::int32_t index = -1;
    std::int32_t count = 0;
    EXPECT_EQ(nqGetOrderIndex(id.c_str(), &index), NQ_SUCCESS);
    EXPECT_EQ(nqCountOrderHistory(index, &count), NQ_SUCCESS);
    std::vector<int> statuses;
    for (std::int32_t k = 1; k <= count; ++k) {
      TOrderDetailRec record{};
      EXPECT_EQ(nqGetOrderByID(id.c_str(), &record, k), NQ_SUCCESS);
      statuses.push_back(record.Status);
    }
    return statuses;
  }
};

TEST_F(OrderQuerySessionTest, StatusQueryGoesToTheHostWhileLinkedAndAnswers35WithoutTheLink) {
  PutWorkingOrder("4711", "EX-4711");
  ASSERT_EQ(nqQueryOrderStatus("4711"), NQ_SUCCESS);
  ASSERT_TRUE(WaitFor([this] { return !desk.RequestsOf("3304").empty(); }, kLimit));
  const hostsim::OrderRequest query = desk.RequestsOf("3304").front();
  EXPECT_EQ(query.Value("OID"), "4711");
  EXPECT_EQ(query.Value("EID"), "EX-4711");

  hostServer.StopListening();
  hostServer.CloseClean();
  ASSERT_TRUE(WaitFor([] { return !LinkConnected(*Session(), TPriceSource::psHost); }, kLimit));
  EXPECT_EQ(nqQueryOrderStatus("4711"), NQ_TRANSACTION_SERVER_DOWN);
  EXPECT_EQ(desk.RequestsOf("3304").size(), 1u);
}

TEST_F(OrderQuerySessionTest, AnEnteredOrderReadsBackAsEntered) {
  TNewOrderRec order = SellFour();
  char orderID[11] = {};
  // The host leaves it unanswered, so that it stays queued.
  desk.ScriptNextOrder({});
  ASSERT_EQ(nqAddOrder(&order, orderID), NQ_SUCCESS);
  ASSERT_TRUE(WaitFor([&] { return !desk.RequestsOf("3301").empty(); }, kLimit));
  const std::string sentID = desk.RequestsOf("3301").front().orderID;

  TOrderDetailRec record{};
  ASSERT_EQ(nqGetOrderByID(sentID.c_str(), &record, 0), NQ_SUCCESS);
  std::int32_t index = -1;
  ASSERT_EQ(nqGetOrderIndex(sentID.c_str(), &index), NQ_SUCCESS);
  EXPECT_EQ(+record.Index, index);
  EXPECT_STREQ(record.OrderID, sentID.c_str());
  EXPECT_EQ(record.BuySell, 'S');
  EXPECT_STREQ(record.Price, "101");
  EXPECT_EQ(+record.Lots, 4);
  EXPECT_EQ(+record.XRef, 77);
  EXPECT_STREQ(record.Reference, "query-e2e");
  EXPECT_STREQ(record.OrderType, "LIMIT");
  EXPECT_EQ(std::string(record.TraderAccount), hostsim::AccountName(0));
  EXPECT_EQ(std::string(record.ContractDate), hostsim::FutureName(0));
  EXPECT_STREQ(record.UserName, kUser);
  // Not yet acknowledged: queued, which the host is not asked about.
  EXPECT_EQ(record.Status, 1);
  EXPECT_EQ(nqQueryOrderStatus(sentID.c_str()), NQ_INVALID_ORDER_STATE);
}

TEST_F(OrderQuerySessionTest, AWorkingOrderIsQueriedAndTheHostsAnswerReadsBack) {
  TNewOrderRec order = SellFour();
  char orderID[11] = {};
  ASSERT_EQ(nqAddOrder(&order, orderID), NQ_SUCCESS);
  ASSERT_TRUE(WaitFor([&] { return !desk.RequestsOf("3301").empty(); }, kLimit));
  const std::string id = desk.RequestsOf("3301").front().orderID;
  ASSERT_TRUE(WaitFor([&] { return Newest(id).Status == 3; }, kLimit));
  ASSERT_TRUE(desk.PartFill(id, 1));
  ASSERT_TRUE(WaitFor([&] { return Newest(id).Status == 7; }, kLimit));
  const std::vector<int> before = StatusesOldestFirst(id);

  ASSERT_EQ(nqQueryOrderStatus(id.c_str()), NQ_SUCCESS);
  ASSERT_TRUE(WaitFor([&] { return !desk.RequestsOf("3304").empty(); }, kLimit));
  EXPECT_EQ(desk.RequestsOf("3304").front().Value("OID"), id);
  ASSERT_TRUE(desk.WaitIdle(kLimit));
  // The host's answer is the order's state as it stands: a new newest snapshot, part filled.
  ASSERT_TRUE(WaitFor([&] { return StatusesOldestFirst(id).size() == before.size() + 1; }, kLimit));
  EXPECT_EQ(StatusesOldestFirst(id).back(), 7);
  const TOrderDetailRec now = Newest(id);
  EXPECT_EQ(now.Status, 7);
  EXPECT_EQ(+now.Filled, 1);
  EXPECT_EQ(+now.Lots, 4);
  EXPECT_EQ(now.Historic, 'N');
}

}  // namespace
}  // namespace razadur::testing
