// New orders through nqAddOrder against the simulated host: the first order of the session,
// entered while the host's ID pool is still empty, waits under a local "N" ID and goes out as
// 3301 with the first ID of the host's grant; later orders go out at once with their tags and
// follow the host's states (working, partly filled, filled) through the order callbacks, the
// fill callbacks and the order exports.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "hostsim/order_desk.h"
#include "razadur.h"
#include "support/simulated_order.h"
#include "support/simulated_session.h"

namespace razadur {
namespace {

class OrderEntrySessionTest : public testing::SimulatedSessionTest {
 protected:
  // The host takes its time over the requests for IDs: they are answered by the test.
  void SetUp() override {
    hostServer.OnMessage("3341", [](hostsim::SimServer&, const hostsim::ReceivedFrame&) {});
    SimulatedSessionTest::SetUp();
    ASSERT_EQ(nqRegisterOrderCallback(nqOrder, testing::Recorder<nqOrder>()), NQ_SUCCESS);
    ASSERT_EQ(nqRegisterFillCallback(nqFill, testing::Recorder<nqFill>()), NQ_SUCCESS);
  }

  static TNewOrderRec LimitBuy(std::int32_t lots) {
    return testing::SimulatedLimitOrder('B', lots, "101.5");
  }

  struct OrderCallback {
    std::string id;
    std::string oldID;
    int status;
  };
  // The nqOrder callbacks delivered so far, in order.
  std::vector<OrderCallback> OrderCallbacks() {
    for (auto& entry : testing::Deliveries::Instance().Take()) {
      if (entry.kind == nqFill) fills.push_back(entry.text(offsetof(nqFillCallbackRecord, FillID)));
      if (entry.kind != nqOrder) continue;
      nqOrderCallbackRecord record{};
      std::memcpy(&record, entry.payload.data(), sizeof record);
      delivered.push_back({record.OrderID, record.OldOrderID, record.Status});
    }
    return delivered;
  }
  bool WaitForCallbacks(std::size_t count) {
    return testing::WaitFor([&] { return OrderCallbacks().size() >= count; }, kLimit);
  }
  std::vector<hostsim::OrderRequest> NewOrders() const { return desk.RequestsOf("3301"); }

  // The statuses of one order's callbacks, in order.
  std::vector<int> StatusesOf(const std::string& id) {
    std::vector<int> statuses;
    for (const OrderCallback& callback : OrderCallbacks()) {
      if (callback.id == id) statuses.push_back(callback.status);
    }
    return statuses;
  }

  std::vector<OrderCallback> delivered;
  std::vector<std::string> fills;
};

TEST_F(OrderEntrySessionTest, LocalOrderGoesOutWithTheHostsFirstIDThenOrdersGoAtOnce) {
  TNewOrderRec order = LimitBuy(4);
  std::strcpy(order.Reference, "first");
  char first[11] = {};
  ASSERT_EQ(nqAddOrder(&order, first), NQ_SUCCESS);
  EXPECT_STREQ(first, "N1");
  // Nothing goes out until the host's IDs arrive.
  ASSERT_TRUE(WaitForCallbacks(1));
  EXPECT_TRUE(NewOrders().empty());
  std::string grant = "Msg=3622\x01";
  for (int id = 5001; id <= 5020; ++id) grant += "OID=" + std::to_string(id) + "\x01";
  ASSERT_TRUE(hostServer.SendFrame(grant + "Sts=0\x01"));
  ASSERT_TRUE(testing::WaitFor([&] { return NewOrders().size() == 1; }, kLimit));
  const hostsim::OrderRequest sent = NewOrders()[0];
  EXPECT_EQ(sent.orderID, "5001");
  EXPECT_EQ(sent.Value("Usr"), kUser);
  EXPECT_EQ(sent.Value("TA"), hostsim::AccountName(0));
  EXPECT_EQ(sent.Value("OTy"), "LIMIT");
  EXPECT_EQ(sent.Value("TID"), "2");
  EXPECT_EQ(sent.Value("Ex"), hostsim::ExchangeName(0));
  EXPECT_EQ(sent.Value("C"), hostsim::CommodityName(0));
  EXPECT_EQ(sent.Value("CD"), hostsim::FutureName(0));
  EXPECT_EQ(sent.Value("BS"), "1");
  EXPECT_EQ(std::stod(sent.Value("Pr")), 101.5);
  EXPECT_EQ(sent.Value("TLt"), "4");
  EXPECT_EQ(sent.Value("Ref"), "first");
  EXPECT_EQ(sent.Value("CTX").size(), 14u);
  // The host was asked for IDs once, at the logon.
  const auto frames = hostServer.Frames();
  EXPECT_EQ(std::count_if(frames.begin(), frames.end(), [](const auto& frame) { return frame.code == "3341"; }), 1);

  // Queued under the local ID, then renamed to the host's.
  ASSERT_TRUE(WaitForCallbacks(2));
  EXPECT_EQ(delivered[0].id, "N1");
  EXPECT_EQ(delivered[0].status, 1);
  EXPECT_EQ(delivered[1].id, "5001");
  EXPECT_EQ(delivered[1].oldID, "N1");

  order = LimitBuy(2);
  order.BuySell = 'S';
  char second[11] = {};
  ASSERT_EQ(nqAddOrder(&order, second), NQ_SUCCESS);
  EXPECT_STREQ(second, "5002");
  ASSERT_TRUE(testing::WaitFor([&] { return NewOrders().size() == 2; }, kLimit));
  EXPECT_EQ(NewOrders()[1].orderID, "5002");
  EXPECT_EQ(NewOrders()[1].Value("BS"), "2");
  EXPECT_EQ(NewOrders()[1].Value("TLt"), "2");
}

TEST_F(OrderEntrySessionTest, OrderGoesWorkingThenPartlyFilledThenFilledWithItsCallbacks) {
  std::string grant = "Msg=3622\x01";
  for (int id = 7001; id <= 7020; ++id) grant += "OID=" + std::to_string(id) + "\x01";
  ASSERT_TRUE(hostServer.SendFrame(grant + "Sts=0\x01"));
  ASSERT_TRUE(testing::WaitFor([] { return Session()->OrderIDRequestState == 0; }, kLimit));
  const auto pause = std::chrono::milliseconds(100);
  desk.ScriptNextOrder({hostsim::DeskStep::Working(pause), hostsim::DeskStep::PartFill(1, pause, "101.5"),
                        hostsim::DeskStep::Fill(pause, "101.25")});
  TNewOrderRec order = LimitBuy(3);
  char orderID[11] = {};
  ASSERT_EQ(nqAddOrder(&order, orderID), NQ_SUCCESS);
  EXPECT_STREQ(orderID, "7001");
  ASSERT_TRUE(testing::WaitFor([&] { return StatusesOf("7001").size() >= 4; }, kLimit));
  EXPECT_EQ(StatusesOf("7001"), (std::vector<int>{1, 3, 7, 10}));
  // Fills are collected as the callbacks are taken, so each look takes what has come.
  ASSERT_TRUE(testing::WaitFor([&] {
    OrderCallbacks();
    return fills.size() >= 2;
  },
                               kLimit));
  EXPECT_EQ(NewOrders().size(), 1u);
  EXPECT_EQ(NewOrders()[0].orderID, "7001");

  TOrderDetailRec detail{};
  ASSERT_EQ(nqGetOrderByID("7001", &detail, 0), NQ_SUCCESS);
  // The detail record numbers a filled order 8.
  EXPECT_EQ(detail.Status, 8);
  EXPECT_EQ(+detail.Lots, 3);
  EXPECT_EQ(+detail.Filled, 3);
  TFillRec fill{};
  ASSERT_EQ(nqGetFillByID(fills[0].c_str(), &fill), NQ_SUCCESS);
  EXPECT_STREQ(fill.OrderID, "7001");
}

}  // namespace
}  // namespace razadur
