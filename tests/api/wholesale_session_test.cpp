// Wholesale trades through the wholesale exports against the simulated host: the crossing
// reaches the host's order desk as one 3310 with each order's tags in its own block, and the
// host's states and fills of both linked orders come back through the order and fill callbacks
// and the order exports.
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "hostsim/order_desk.h"
#include "razadur.h"
#include "support/simulated_session.h"

namespace razadur {
namespace {

class WholesaleSessionTest : public testing::SimulatedSessionTest {
 protected:
  void SetUp() override {
    SimulatedSessionTest::SetUp();
    ASSERT_EQ(nqRegisterOrderCallback(nqOrder, testing::Recorder<nqOrder>()), NQ_SUCCESS);
    ASSERT_EQ(nqRegisterFillCallback(nqFill, testing::Recorder<nqFill>()), NQ_SUCCESS);
    // The host's grant of IDs, asked for at the logon, has come.
    ASSERT_TRUE(testing::WaitFor(
        [] {
          std::lock_guard lock(Session()->OrderIDLock);
          return Session()->PreAllocatedOrderIDs.Count() >= 2;
        },
        kLimit));
  }

  // The statuses of each order's callbacks so far, and the fills' order IDs.
  void TakeCallbacks() {
    for (auto& entry : testing::Deliveries::Instance().Take()) {
      if (entry.kind == nqFill) fillOrders.push_back(entry.text(offsetof(nqFillCallbackRecord, OrderID)));
      if (entry.kind != nqOrder) continue;
      nqOrderCallbackRecord record{};
      std::memcpy(&record, entry.payload.data(), sizeof record);
      statuses[record.OrderID].push_back(record.Status);
    }
  }
  std::vector<int> StatusesOf(const std::string& id) {
    TakeCallbacks();
    return statuses[id];
  }

  std::map<std::string, std::vector<int>> statuses;
  std::vector<std::string> fillOrders;
};

TEST_F(WholesaleSessionTest, CrossingReachesTheHostAndBothOrdersFollowItsStates) {
  const auto pause = std::chrono::milliseconds(50);
  desk.ScriptNextOrder({hostsim::DeskStep::Working(pause), hostsim::DeskStep::Fill(pause)});
  desk.ScriptNextOrder({hostsim::DeskStep::Working(pause), hostsim::DeskStep::Fill(pause)});
  TNewOrderRec primary = testing::SimulatedLimitOrder('B', 4, "101.5");
  TNewOrderRec secondary = testing::SimulatedLimitOrder('S', 4, "101.5");
  std::strcpy(primary.Reference, "cross-1");
  char orderIDs[22] = {};
  ASSERT_EQ(nqAddCrossingOrder(&primary, &secondary, nullptr, orderIDs, 'N'), NQ_SUCCESS);
  const std::string first = orderIDs;
  const std::string second = orderIDs + 11;
  EXPECT_EQ(std::stoi(second), std::stoi(first) + 1);

  ASSERT_TRUE(desk.WaitForRequests(1, kLimit));
  const auto wholesale = desk.WholesaleRequests();
  ASSERT_EQ(wholesale.size(), 1u);
  EXPECT_TRUE(desk.RequestsOf("3301").empty());
  ASSERT_EQ(wholesale[0].orders.size(), 2u);
  EXPECT_TRUE(wholesale[0].legs.empty());
  const hostsim::OrderRequest& p = wholesale[0].orders[0];
  const hostsim::OrderRequest& s = wholesale[0].orders[1];
  EXPECT_EQ(p.orderID, first);
  EXPECT_EQ(s.orderID, second);
  for (const hostsim::OrderRequest* order : {&p, &s}) {
    EXPECT_EQ(order->Value("Usr"), kUser);
    EXPECT_EQ(order->Value("TA"), hostsim::AccountName(0));
    EXPECT_EQ(order->Value("OTy"), "LIMIT");
    EXPECT_EQ(order->Value("Ex"), hostsim::ExchangeName(0));
    EXPECT_EQ(order->Value("C"), hostsim::CommodityName(0));
    EXPECT_EQ(order->Value("CD"), hostsim::FutureName(0));
    EXPECT_EQ(order->Value("TLt"), "4");
    EXPECT_EQ(std::stod(order->Value("Pr")), 101.5);
    EXPECT_EQ(order->Value("BtID"), first);
    EXPECT_EQ(order->Value("BtTy"), "42");
    EXPECT_EQ(order->CountOf("Mar"), 1);
    EXPECT_EQ(order->Value("CTX").size(), 14u);
  }
  EXPECT_EQ(p.Value("BS"), "1");
  EXPECT_EQ(s.Value("BS"), "2");
  EXPECT_EQ(p.Value("Ref"), "cross-1");
  EXPECT_EQ(s.Value("Ref"), "");

  // Queued, working, filled: each order on its own, in its own order.
  ASSERT_TRUE(testing::WaitFor([&] { return StatusesOf(first).size() >= 3 && StatusesOf(second).size() >= 3; },
                               kLimit));
  EXPECT_EQ(StatusesOf(first), (std::vector<int>{1, 3, 10}));
  EXPECT_EQ(StatusesOf(second), (std::vector<int>{1, 3, 10}));
  ASSERT_TRUE(testing::WaitFor([&] {
    TakeCallbacks();
    return fillOrders.size() >= 2;
  },
                               kLimit));
  EXPECT_EQ(fillOrders, (std::vector<std::string>{first, second}));

  for (const std::string& id : {first, second}) {
    SCOPED_TRACE(id);
    TOrderDetailRec detail{};
    ASSERT_EQ(nqGetOrderByID(id.c_str(), &detail, 0), NQ_SUCCESS);
    // The detail record numbers a filled order 8.
    EXPECT_EQ(detail.Status, 8);
    EXPECT_EQ(+detail.Filled, 4);
    EXPECT_STREQ(detail.BatchID, first.c_str());
    EXPECT_STREQ(detail.BatchType, "42");
  }
}

// The two orders of a trade are answered one by one: the host works the primary and refuses
// the secondary, and each order's state and the basis details the host echoes come back.
TEST_F(WholesaleSessionTest, BasisOrdersAreAnsweredEachOnItsOwn) {
  desk.ScriptNextOrder({hostsim::DeskStep::Working()});
  desk.ScriptNextOrder({hostsim::DeskStep::Refuse("no cash leg")});
  const TNewOrderRec primary = testing::SimulatedLimitOrder('S', 2, "99");
  const TNewOrderRec secondary = testing::SimulatedLimitOrder('B', 2, "99");
  TBasisDetailRec basis{};
  std::strcpy(basis.ISINCode, "GB00B03MLX29");
  std::strcpy(basis.CashPrice, "98.75");
  basis.Methodology = 'C';
  std::strcpy(basis.BasisRef, "BR-7");
  char orderIDs[22] = {};
  ASSERT_EQ(nqAddBasisOrder(&primary, &secondary, &basis, orderIDs), NQ_SUCCESS);
  const std::string first = orderIDs;
  const std::string second = orderIDs + 11;
  ASSERT_TRUE(testing::WaitFor([&] { return StatusesOf(first).size() >= 2 && StatusesOf(second).size() >= 2; },
                               kLimit));
  EXPECT_EQ(StatusesOf(first), (std::vector<int>{1, 3}));
  EXPECT_EQ(StatusesOf(second), (std::vector<int>{1, 4}));
  const auto wholesale = desk.WholesaleRequests();
  ASSERT_EQ(wholesale.size(), 1u);
  ASSERT_EQ(wholesale[0].orders.size(), 2u);
  EXPECT_EQ(wholesale[0].orders[1].Value("ISI"), "GB00B03MLX29");
  EXPECT_EQ(wholesale[0].orders[1].Value("BtTy"), "43");

  struct Expected {
    std::string id;
    std::uint8_t status;
  };
  // The detail record numbers a working order 3 and a rejected one 4.
  for (const Expected& e : {Expected{first, 3}, Expected{second, 4}}) {
    SCOPED_TRACE(e.id);
    TOrderDetailRec detail{};
    ASSERT_EQ(nqGetOrderByID(e.id.c_str(), &detail, 0), NQ_SUCCESS);
    EXPECT_EQ(detail.Status, e.status);
    EXPECT_STREQ(detail.BatchID, first.c_str());
    EXPECT_STREQ(detail.BatchType, "43");
    EXPECT_STREQ(detail.ISINCode, "GB00B03MLX29");
    EXPECT_STREQ(detail.CashPrice, "98.75");
    EXPECT_EQ(detail.Methodology, 'C');
    EXPECT_STREQ(detail.BasisRef, "BR-7");
  }
}

}  // namespace
}  // namespace razadur
