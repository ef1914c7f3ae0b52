// Amendments and cancels against the simulated host: an entered order worked by the desk is
// amended and cancelled through the exports, each state reaching the caller through the order
// callbacks and the order detail; an amendment asked for before the host's first answer goes
// out once the order works; a second cancel sends nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "model/exchange_queue.h"
#include "support/simulated_session.h"

namespace razadur::testing {
namespace {

class OrderChangeSessionTest : public SimulatedSessionTest {
 protected:
  void SetUp() override {
    SimulatedSessionTest::SetUp();
    ASSERT_EQ(nqRegisterOrderCallback(nqOrder, Recorder<nqOrder>()), NQ_SUCCESS);
    std::lock_guard lock(Session()->ModelLock);
    Session()->ExchangeQ->ItemAt(0)->AmendEnabled = true;
    Session()->ExchangeQ->ItemAt(0)->QueryEnabled = true;
  }

  std::string Enter(const std::string& price) {
    TNewOrderRec order{};
    std::strcpy(order.TraderAccount, hostsim::AccountName(0).c_str());
    std::strcpy(order.OrderType, "LIMIT");
    std::strcpy(order.Exchange, hostsim::ExchangeName(0).c_str());
    std::strcpy(order.ContractName, hostsim::CommodityName(0).c_str());
    std::strcpy(order.ContractDate, hostsim::FutureName(0).c_str());
    order.BuySell = 'B';
    std::strcpy(order.Price, price.c_str());
    order.Lots = 4;
    char orderID[11] = {};
    EXPECT_EQ(nqAddOrder(&order, orderID), NQ_SUCCESS);
    return orderID;
  }

  TAmendOrderRec AmendTo(const std::string& price, std::int32_t lots) {
    TAmendOrderRec amend{};
    std::strcpy(amend.Price, price.c_str());
    amend.Lots = lots;
    std::strcpy(amend.TraderAccount, hostsim::AccountName(0).c_str());
    return amend;
  }

  // The statuses the order callbacks have delivered for the order, in order.
  std::vector<int> Announced(const std::string& id) {
    for (auto& entry : Deliveries::Instance().Take()) seen.push_back(std::move(entry));
    std::vector<int> statuses;
    for (const DeliveredCallback& entry : seen) {
      if (entry.kind != nqOrder || entry.text(0) != id) continue;
      nqOrderCallbackRecord record{};
      std::memcpy(&record, entry.payload.data(), sizeof record);
      statuses.push_back(record.Status);
    }
    return statuses;
  }
  bool WaitForStatus(const std::string& id, int status) {
    return WaitFor([&] {
      const std::vector<int> statuses = Announced(id);
      return std::find(statuses.begin(), statuses.end(), status) != statuses.end();
    }, kLimit);
  }

  TOrderDetailRec Detail(const std::string& id) {
    TOrderDetailRec record{};
    EXPECT_EQ(nqGetOrderByID(id.c_str(), &record, 0), NQ_SUCCESS);
    return record;
  }

  std::vector<DeliveredCallback> seen;
};

TEST_F(OrderChangeSessionTest, WorkingOrderIsAmendedThenCancelled) {
  const std::string id = Enter("101");
  ASSERT_TRUE(WaitForStatus(id, hostsim::kStatusWorking));

  TAmendOrderRec amend = AmendTo("102.5", 6);
  std::strcpy(amend.Reference, "moved up");
  ASSERT_EQ(nqAmendOrder(id.c_str(), &amend), NQ_SUCCESS);
  EXPECT_EQ(Detail(id).Status, hostsim::kStatusAmendPending);
  ASSERT_TRUE(desk.WaitForRequests(2, kLimit));
  const hostsim::OrderRequest request = desk.RequestsOf("3302").front();
  EXPECT_EQ(request.orderID, id);
  EXPECT_EQ(request.Value("Pr"), "102.5");
  EXPECT_EQ(request.Value("TLt"), "6");
  ASSERT_TRUE(WaitFor([&] { return Detail(id).Status == hostsim::kStatusWorking; }, kLimit));
  const TOrderDetailRec amended = Detail(id);
  EXPECT_STREQ(amended.Price, "102.5");
  EXPECT_EQ(+amended.Lots, 6);

  ASSERT_EQ(nqCancelOrder(id.c_str()), NQ_SUCCESS);
  ASSERT_TRUE(WaitForStatus(id, hostsim::kStatusCancelled));
  EXPECT_EQ(Detail(id).Status, hostsim::kStatusCancelled);
  // Over: a second cancel changes nothing and sends nothing.
  EXPECT_EQ(nqCancelOrder(id.c_str()), NQ_SUCCESS);
  EXPECT_EQ(desk.RequestsOf("3303").size(), 1u);
  EXPECT_EQ(desk.RequestsOf("3303").front().orderID, id);
}

TEST_F(OrderChangeSessionTest, AmendmentAskedForBeforeTheHostAnswersGoesOutOnceTheOrderWorks) {
  desk.ScriptNextOrder({hostsim::DeskStep::Working(std::chrono::milliseconds(300))});
  const std::string id = Enter("101");
  const TAmendOrderRec amend = AmendTo("103", 4);
  EXPECT_EQ(nqAmendOrder(id.c_str(), &amend), NQ_ORDER_HELD_IN_QUEUE);
  ASSERT_TRUE(WaitFor([this] { return !desk.RequestsOf("3302").empty(); }, kLimit));
  EXPECT_EQ(desk.RequestsOf("3302").front().Value("Pr"), "103");
  ASSERT_TRUE(WaitFor([&] { return std::string(Detail(id).Price) == "103"; }, kLimit));
  EXPECT_EQ(Session()->AmendingOrders.Count(), 0u);
}

TEST_F(OrderChangeSessionTest, SecondCancelOfAWorkingOrderSendsNothing) {
  desk.SetAnswers("3303", false);
  const std::string id = Enter("99");
  ASSERT_TRUE(WaitForStatus(id, hostsim::kStatusWorking));
  EXPECT_EQ(nqCancelOrder(id.c_str()), NQ_SUCCESS);
  EXPECT_EQ(nqCancelOrder(id.c_str()), NQ_SUCCESS);
  ASSERT_TRUE(desk.WaitForRequests(2, kLimit));
  // A status query behind the cancels shows that everything sent before it has arrived.
  ASSERT_EQ(nqQueryOrderStatus(id.c_str()), NQ_SUCCESS);
  ASSERT_TRUE(WaitFor([this] { return !desk.RequestsOf("3304").empty(); }, kLimit));
  EXPECT_EQ(desk.RequestsOf("3303").size(), 1u);
}

}  // namespace
}  // namespace razadur::testing
