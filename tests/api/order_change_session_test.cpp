// Amendments and cancels against the simulated host: an entered order worked by the desk is
// amended and cancelled through the exports, each state reaching the caller through the order
// callbacks and the order detail; an amendment asked for before the host's first answer goes
// out once the order works; a second cancel sends nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "hostsim/price_messages.h"
#include "model/exchange_queue.h"
#include "model/order_list.h"
#include "model/order_queue.h"
#include "model/order_type_queue.h"
#include "support/simulated_session.h"

namespace razadur::testing {
namespace {

// Checks each order change from three sides: the requests the desk received, the callbacks
// delivered to the caller and the detail record read back. Tests enter an order with `Enter`, then
// wait on a condition before the next step, because answers arrive asynchronously. Callbacks taken
// from the shared recorder are kept in `seen`, so a state counts as reached even if the order has
// since moved on. The derived fixture adds order types that are held until a last trade reaches
// their price, and feeds those trades through the price server.
class OrderChangeSessionTest : public SimulatedSessionTest {
 protected:
  void SetUp() override {
    SimulatedSessionTest::SetUp();
    ASSERT_EQ(nqRegisterOrderCallback(nqOrder, Recorder<nqOrder>()), NQ_SUCCESS);
    // The session is already running after the base SetUp, so its model is changed only under the
    // lock. The flags go on exchange 0 because `Enter` places its orders there.
    std::lock_guard lock(Session()->ModelLock);
    Session()->ExchangeQ->ItemAt(0)->AmendEnabled = true;
    Session()->ExchangeQ->ItemAt(0)->QueryEnabled = true;
  }

  // Returns the ID that nqAddOrder wrote, which the other helpers use to find the order. The size
  // is fixed at 4 lots, so a test amending to 4 changes the price alone.
  std::string Enter(const std::string& price, const char* type = "LIMIT", char side = 'B') {
    TNewOrderRec order{};
    std::strcpy(order.TraderAccount, hostsim::AccountName(0).c_str());
    std::strcpy(order.OrderType, type);
    std::strcpy(order.Exchange, hostsim::ExchangeName(0).c_str());
    std::strcpy(order.ContractName, hostsim::CommodityName(0).c_str());
    std::strcpy(order.ContractDate, hostsim::FutureName(0).c_str());
    order.BuySell = side;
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
    // Entries are moved out of the recorder into `seen` and the statuses are rebuilt from the
    // whole of `seen`, so repeated calls return the full history and not just the news since the
    // last call.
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
  // Matches a status delivered at any time, not the current one. It therefore cannot detect a
  // return to an earlier state: waiting for working after an amendment would succeed at once on
  // the first working callback.
  bool WaitForStatus(const std::string& id, int status) {
    return WaitFor([&] {
      const std::vector<int> statuses = Announced(id);
      return std::find(statuses.begin(), statuses.end(), status) != statuses.end();
    },
                   kLimit);
  }

  // Reads the order's present state, where `Announced` gives its history. The two number some
  // states differently, so compare a status only with values of the same source.
  TOrderDetailRec Detail(const std::string& id) {
    TOrderDetailRec record{};
    EXPECT_EQ(nqGetOrderByID(id.c_str(), &record, 0), NQ_SUCCESS);
    return record;
  }

  // Callbacks taken so far, in order of delivery and for all orders; `Announced` and `Fired` both
  // add to it and search it.
  std::vector<DeliveredCallback> seen;
};

TEST_F(OrderChangeSessionTest, WorkingOrderIsAmendedThenCancelled) {
  const std::string id = Enter("101");
  // The order must work first: an amendment made earlier is held in the queue instead of being
  // sent.
  ASSERT_TRUE(WaitForStatus(id, hostsim::kStatusWorking));

  TAmendOrderRec amend = AmendTo("102.5", 6);
  std::strcpy(amend.Reference, "moved up");
  ASSERT_EQ(nqAmendOrder(id.c_str(), &amend), NQ_SUCCESS);
  // The detail record's form of amend-pending.
  EXPECT_EQ(Detail(id).Status, 10);
  // Two requests in all: the new order and its amendment. Waiting for both makes the `front()`
  // below valid.
  ASSERT_TRUE(desk.WaitForRequests(2, kLimit));
  const hostsim::OrderRequest request = desk.RequestsOf("3302").front();
  EXPECT_EQ(request.orderID, id);
  EXPECT_EQ(request.Value("Pr"), "102.5");
  EXPECT_EQ(request.Value("TLt"), "6");
  // The host's working answer to the amendment is announced as the second working state.
  ASSERT_TRUE(WaitFor([&] {
    const std::vector<int> statuses = Announced(id);
    return std::count(statuses.begin(), statuses.end(), hostsim::kStatusWorking) >= 2;
  },
                      kLimit));
  EXPECT_EQ(Detail(id).Status, hostsim::kStatusWorking);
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
  // Scripted before the order is entered, since it applies to the next one. The 300 ms before the
  // working answer leave time for the amendment to be asked for first.
  desk.ScriptNextOrder({hostsim::DeskStep::Working(std::chrono::milliseconds(300))});
  const std::string id = Enter("101");
  const TAmendOrderRec amend = AmendTo("103", 4);
  EXPECT_EQ(nqAmendOrder(id.c_str(), &amend), NQ_ORDER_HELD_IN_QUEUE);
  ASSERT_TRUE(WaitFor([this] { return !desk.RequestsOf("3302").empty(); }, kLimit));
  EXPECT_EQ(desk.RequestsOf("3302").front().Value("Pr"), "103");
  ASSERT_TRUE(WaitFor([&] { return std::string(Detail(id).Price) == "103"; }, kLimit));
  // The held amendment has left the waiting list, so it cannot go out a second time.
  EXPECT_EQ(Session()->AmendingOrders.Count(), 0u);
}

TEST_F(OrderChangeSessionTest, SecondCancelOfAWorkingOrderSendsNothing) {
  // The desk receives cancels but leaves them unanswered, so the second cancel meets an order
  // whose first cancel is still pending, not one already cancelled.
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

TEST_F(OrderChangeSessionTest, WithoutTheHostLinkNothingIsChangedThatCouldNotBeSent) {
  const std::string id = Enter("101");
  ASSERT_TRUE(WaitForStatus(id, hostsim::kStatusWorking));
  // Counts the entries in the order's history. The lock is held only within each call, leaving it
  // free for the exports called in between.
  const auto historyCount = [&] {
    std::lock_guard lock(Session()->ModelLock);
    return Session()->OrderQ->FindOrderList(id, false)->Count();
  };
  const std::int32_t before = historyCount();
  // Listening stops before the connection is closed, so that the session cannot reconnect and
  // bring the link back during the checks.
  hostServer.StopListening();
  hostServer.CloseClean();
  // The session notices the closed link with a delay; until then the exports could still take it
  // as connected.
  ASSERT_TRUE(WaitFor([] { return !LinkConnected(*Session(), TPriceSource::psHost); }, kLimit));
  const TAmendOrderRec amend = AmendTo("102", 4);
  EXPECT_EQ(nqAmendOrder(id.c_str(), &amend), NQ_TRANSACTION_SERVER_DOWN);
  EXPECT_EQ(nqCancelOrder(id.c_str()), NQ_TRANSACTION_SERVER_DOWN);
  EXPECT_EQ(historyCount(), before);
  EXPECT_EQ(Detail(id).Status, hostsim::kStatusWorking);
}

class SyntheticOrderSessionTest : public OrderChangeSessionTest {
 protected:
  void SetUp() override {
    OrderChangeSessionTest::SetUp();
    std::lock_guard lock(Session()->ModelLock);
    for (const auto& [name, id] : {std::pair{"MARKET", 1}, std::pair{"STOP", 6}, std::pair{"MIT", 9}}) {
      auto type = std::make_unique<TOrderTypeItem>();
      type->SetExchangeName(hostsim::ExchangeName(0));
      type->Name = name;
      type->OrderTypeID = static_cast<std::uint16_t>(id);
      // MARKET needs no price, while STOP and MIT need the one that triggers them.
      type->PricesRequired = id == 1 ? 0 : 1;
      type->VolumesRequired = 1;
      ASSERT_TRUE(Session()->OrderTypeQ->AddItem(std::move(type)).inserted);
    }
  }

  // A last trade from the price feed, applied once the contract shows it.
  void LastTrade(const std::string& price, long totalVolume) {
    hostsim::PriceArrayValues values;
    values.last = {price, 1};
    values.totalVolume = totalVolume;
    ASSERT_TRUE(priceServer.SendFrame(hostsim::PriceArrayMessage(
        {hostsim::ExchangeName(0), hostsim::CommodityName(0), hostsim::FutureName(0)}, values)));
    // Waiting until the price can be read back keeps successive trades apart, so each is seen by
    // the held orders. The comparison is by text, so pass the price as the record shows it: "100",
    // not "100.0".
    ASSERT_TRUE(WaitFor([&] {
      TPriceRec record{};
      nqGetPriceForContract(hostsim::ExchangeName(0).c_str(), hostsim::CommodityName(0).c_str(),
                            hostsim::FutureName(0).c_str(), &record);
      return std::string(record.Prices[5].Price) == price;
    },
                        kLimit));
  }

  // The new order announced with the held order's ID as its old ID.
  std::string Fired(const std::string& heldID) {
    for (auto& entry : Deliveries::Instance().Take()) seen.push_back(std::move(entry));
    for (const DeliveredCallback& entry : seen) {
      // `text` takes a byte offset: 0 is the order's ID and 11, just past that field, its old ID.
      // The last condition leaves out callbacks of the held order itself.
      if (entry.kind == nqOrder && entry.text(11) == heldID && entry.text(0) != heldID) return entry.text(0);
    }
    return {};
  }
};

TEST_F(SyntheticOrderSessionTest, HeldStopAndTouchedOrdersFireOnTheLastTradeOnce) {
  const std::string stopID = Enter("100", "STOP", 'B');
  const std::string touchedID = Enter("105", "MIT", 'S');
  // An ID starting with "S" marks an order held locally, which the desk has not been sent.
  ASSERT_EQ(stopID.front(), 'S');
  ASSERT_EQ(touchedID.front(), 'S');
  LastTrade("99", 1);
  EXPECT_TRUE(desk.RequestsOf("3301").empty());

  // The buy stop at 100 fires when the trade reaches its price: 99 was below it, 100 meets it. The
  // sell at 105 stays held.
  LastTrade("100", 2);
  ASSERT_TRUE(WaitFor([this] { return desk.RequestsOf("3301").size() == 1; }, kLimit));
  const hostsim::OrderRequest sent = desk.RequestsOf("3301").front();
  EXPECT_EQ(sent.Value("TID"), "1");
  EXPECT_EQ(sent.Value("OTy"), "MARKET");
  EXPECT_EQ(sent.Value("BS"), "1");
  ASSERT_TRUE(WaitFor([&] { return Fired(stopID) == sent.orderID; }, kLimit));
  ASSERT_TRUE(WaitForStatus(sent.orderID, hostsim::kStatusWorking));

  // 101 is past the stop's price again but below 105, so nothing more goes out; 106 then passes
  // 105 and fires the touched order, making the second request.
  LastTrade("101", 3);
  LastTrade("106", 4);
  ASSERT_TRUE(WaitFor([this] { return desk.RequestsOf("3301").size() == 2; }, kLimit));
  EXPECT_EQ(desk.RequestsOf("3301").back().Value("BS"), "2");
  ASSERT_TRUE(WaitFor([&] { return !Fired(touchedID).empty(); }, kLimit));
  // Both trades meet the stop's condition and 107 also the touched order's, yet the count stays at
  // 2 because each has already fired.
  LastTrade("107", 5);
  LastTrade("100", 6);
  EXPECT_EQ(desk.RequestsOf("3301").size(), 2u);
}

}  // namespace
}  // namespace razadur::testing
