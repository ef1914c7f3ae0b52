// New orders through the order entry exports against a session with reference data, both links
// up and the frames sent to the host recorded: the check table in its order with the order IDs
// it spends, the order as it enters the queue and goes out as 3301, held synthetic orders, and
// local "N" orders sent once the host's IDs arrive.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "base/callback_queue.h"
#include "base/debug_switches.h"
#include "hostsim/tag_value_writer.h"
#include "link/connection.h"
#include "link/logon_rights.h"
#include "link/link_services.h"
#include "link/order_id_message.h"
#include "link/tag_value_fields.h"
#include "session/new_order_fixture.h"
#include "model/order_queue.h"
#include "razadur.h"
#include "session/order_entry.h"

namespace razadur {
namespace {

using OS = TOrderStatus;
using testing::SentFrame;

class OrderEntryTest : public testing::NewOrderTest {
 protected:
  // A held stop-limit buy at 9000 / 9005, checked at once.
  static TNewOrderRec HeldStopLimitBuy() {
    TNewOrderRec record = LimitBuy();
    std::strcpy(record.OrderType, "SynthSL");
    std::strcpy(record.Price, "9000");
    std::strcpy(record.Price2, "9005");
    record.TriggerNow = 'Y';
    return record;
  }
};

TEST_F(OrderEntryTest, ChecksRunInTheirOrderAndEveryLaterOneSpendsTheID) {
  struct Row {
    const char* condition;
    std::function<void(TClassAPI&, TNewOrderRec&, TProtectionRec&)> edit;
    std::int32_t code;
    bool idSpent;
  };
  const auto text = [](auto& field, const char* value) { std::strcpy(field, value); };
  const Row rows[] = {
      {"not logged on", [](TClassAPI& s, auto&, auto&) { s.LoggedOn = false; }, NQ_NOT_LOGGED_ON, false},
      {"host gives no IDs",
       [](TClassAPI& s, auto&, auto&) {
         s.ClearNewOrderIDs();
         s.SetOrderIDRequestState(1);
       },
       NQ_DATABASE_DOWN, false},
      {"host link down", [](TClassAPI& s, auto&, auto&) { s.HostConnection.load()->Connected = false; },
       NQ_TRANSACTION_SERVER_DOWN, true},
      {"price link down while required",
       [](TClassAPI& s, auto&, auto&) {
         *GrantedFlagForBit(s, 7) = true;
         s.PriceConnection = nullptr;
       },
       NQ_MARKET_DATA_SERVER_DOWN, true},
      {"price link down, not required", [](TClassAPI& s, auto&, auto&) { s.PriceConnection = nullptr; }, NQ_SUCCESS,
       true},
      {"account unknown", [&](TClassAPI&, auto& r, auto&) { text(r.TraderAccount, "NOSUCH"); }, NQ_TRADER_NOT_FOUND,
       true},
      {"account view only", [&](TClassAPI&, auto& r, auto&) { text(r.TraderAccount, "VIEW"); }, NQ_VIEW_ONLY_ACCOUNT,
       true},
      {"contract unknown", [&](TClassAPI&, auto& r, auto&) { text(r.ContractDate, "JUN27"); }, NQ_UNKNOWN_CONTRACT,
       true},
      {"contract access denied", [&](TClassAPI&, auto& r, auto&) { text(r.ContractDate, "MAR27 BC"); },
       NQ_CONTRACT_ACCESS_DENIED, true},
      {"parent unknown", [&](TClassAPI&, auto& r, auto&) { text(r.ParentID, "77"); }, NQ_INVALID_ORDER_ID, true},
      {"order type unknown", [&](TClassAPI&, auto& r, auto&) { text(r.OrderType, "Iceberg"); }, NQ_UNKNOWN_ORDER_TYPE,
       true},
      {"order type auto-created", [&](TClassAPI&, auto& r, auto&) { text(r.OrderType, "Auto"); },
       NQ_ORDER_TYPE_NOT_ALLOWED, true},
      {"price blank", [&](TClassAPI&, auto& r, auto&) { text(r.Price, "   "); }, NQ_PRICE_REQUIRED, true},
      {"price with a letter", [&](TClassAPI&, auto& r, auto&) { text(r.Price, "9000x"); }, NQ_INVALID_PRICE, true},
      {"second price missing for two prices",
       [&](TClassAPI&, auto& r, auto&) {
         text(r.OrderType, "SynthSL");
         text(r.Price2, "");
       },
       NQ_PRICE_REQUIRED, true},
      {"no lots", [](TClassAPI&, auto& r, auto&) { r.Lots = 0; }, NQ_INVALID_LOTS, true},
      {"no lots, request for quote",
       [&](TClassAPI&, auto& r, auto&) {
         text(r.OrderType, "RFQ");
         r.Lots = 0;
       },
       NQ_SUCCESS, true},
      {"trigger date without its time",
       [&](TClassAPI&, auto& r, auto&) {
         text(r.TriggerDate, "01022027");
         text(r.TriggerTime, "");
       },
       NQ_UNEXPECTED_ERROR, true},
      {"trigger day out of range",
       [&](TClassAPI&, auto& r, auto&) {
         text(r.TriggerDate, "32012027");
         text(r.TriggerTime, "120000");
       },
       NQ_UNEXPECTED_ERROR, true},
      // A protection text that passes the character test but does not convert fails the call.
      {"protection price empty", [&](TClassAPI&, auto&, auto& p) { text(p.Pr2Price, ""); }, NQ_UNEXPECTED_ERROR,
       true},
      {"protection price a sign only", [&](TClassAPI&, auto&, auto& p) { text(p.Pr3Price, "+"); },
       NQ_UNEXPECTED_ERROR, true},
      {"protection price a point only", [&](TClassAPI&, auto&, auto& p) { text(p.StPrice, "."); },
       NQ_UNEXPECTED_ERROR, true},
      {"protection price with two points", [&](TClassAPI&, auto&, auto& p) { text(p.Pr2Price, "9.0.2"); },
       NQ_INVALID_PRICE, true},
      {"protection price with a letter", [&](TClassAPI&, auto&, auto& p) { text(p.Pr1Price, "90x"); },
       NQ_INVALID_PRICE, true},
      {"protection step not a number", [&](TClassAPI&, auto&, auto& p) { text(p.StSteps1, "two"); },
       NQ_UNEXPECTED_ERROR, true},
      {"protection step empty", [&](TClassAPI&, auto&, auto& p) { text(p.StSteps2, ""); }, NQ_UNEXPECTED_ERROR,
       true},
      {"no protection: the other levels are not read",
       [&](TClassAPI&, auto&, auto& p) {
         text(p.Pr1Price, "");
         text(p.Pr2Price, "x");
       },
       NQ_SUCCESS, true},
      {"protected limit order", [](TClassAPI&, auto&, auto&) {}, NQ_SUCCESS, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.condition);
    Standard();
    TNewOrderRec record = LimitBuy();
    TProtectionRec protection = Protection();
    row.edit(S(), record, protection);
    const std::int32_t poolBefore = PoolCount();
    const std::size_t ordersBefore = static_cast<std::size_t>(S().OrderQ->Count());
    char orderID[11] = "untouched";
    EXPECT_EQ(nqAddProtectionOrder(&record, &protection, orderID), row.code);
    const bool spent = poolBefore > 0 && PoolCount() == poolBefore - 1;
    EXPECT_EQ(spent, row.idSpent);
    const bool accepted = row.code == NQ_SUCCESS;
    EXPECT_EQ(static_cast<std::size_t>(S().OrderQ->Count()), ordersBefore + (accepted ? 1 : 0));
    if (!accepted) {
      EXPECT_STREQ(orderID, "untouched");
    }
  }
  ReplaceSession(nullptr);
  TNewOrderRec record = LimitBuy();
  EXPECT_EQ(nqAddOrder(&record, nullptr), NQ_NOT_INITIALISED);
}

TEST_F(OrderEntryTest, AcceptedOrderEntersTheQueueAndGoesOutAsNewOrderWithNoLockHeld) {
  TNewOrderRec record = LimitBuy();
  std::strcpy(record.Price2, "9001.25");
  std::strcpy(record.Reference, "REF-1");
  std::strcpy(record.BatchType, "10000");
  std::strcpy(record.ClientID, "CLIENT7");
  std::strcpy(record.RoutingID2, "ROUTE2");
  record.XRefP = 31;
  record.OpenOrClose = 'O';
  char orderID[11] = {};
  ASSERT_EQ(nqAddOrderEx(&record, orderID, "A-VERY-LONG-USER"), NQ_SUCCESS);
  EXPECT_STREQ(orderID, "500");

  const TOrderItem* entry = S().OrderQ->GetCurrentOrder("500");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->OrderStatus, OS::osQueued);
  EXPECT_EQ(entry->BuySell, TPurchase::Buy);
  EXPECT_EQ(entry->Price, 9000.5);
  EXPECT_EQ(entry->Price2, 9001.25);
  EXPECT_EQ(entry->UserName, "A-VERY-LONG");
  EXPECT_EQ(entry->BatchID, "500");
  EXPECT_EQ(entry->ClientID, "CLIENT7");
  EXPECT_FALSE(entry->IsProtectionOrder);
  EXPECT_TRUE(S().OrderQ->WatchLists().Queued.Contains(entry));

  const auto frames = Sent("3301");
  ASSERT_EQ(frames.size(), 1u);
  const SentFrame& frame = frames[0];
  EXPECT_EQ(frame.Field("OID"), "500");
  EXPECT_EQ(frame.Field("Usr"), "A-VERY-LONG");
  EXPECT_EQ(frame.Field("TA"), "ACC1");
  EXPECT_EQ(frame.Field("OTy"), "Limit");
  EXPECT_EQ(frame.Field("TID"), "2");
  EXPECT_EQ(frame.Field("Ex"), "LME");
  EXPECT_EQ(frame.Field("C"), "CU");
  EXPECT_EQ(frame.Field("CD"), "MAR27");
  EXPECT_EQ(frame.Field("BS"), "1");
  EXPECT_EQ(frame.Field("Pr"), "9000.50000000");
  EXPECT_EQ(frame.Field("TLt"), "4");
  EXPECT_EQ(frame.Field("XR"), "31");
  EXPECT_EQ(frame.Field("OC"), "O");
  EXPECT_EQ(frame.Field("Ref"), "REF-1");
  EXPECT_EQ(frame.Field("BtID"), "500");
  EXPECT_EQ(frame.Field("rRID2"), "ROUTE2");
  EXPECT_EQ(frame.Count("L1Pr"), 0);
  EXPECT_TRUE(frames[0].locksFree);

  const auto callbacks = TakeOrderCallbacks();
  ASSERT_EQ(callbacks.size(), 1u);
  EXPECT_STREQ(callbacks[0].OrderID, "500");
  EXPECT_STREQ(callbacks[0].OldOrderID, "500");
  EXPECT_EQ(callbacks[0].Status, static_cast<std::uint8_t>(OS::osQueued));

  // A type that takes no price stores none; the second price is still read.
  record = LimitBuy();
  std::strcpy(record.OrderType, "Market");
  std::strcpy(record.Price, "not a price");
  std::strcpy(record.Price2, "12");
  record.BuySell = 'X';
  ASSERT_EQ(nqAddOrder(&record, orderID), NQ_SUCCESS);
  entry = S().OrderQ->GetCurrentOrder(orderID);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->Price, 0);
  EXPECT_EQ(entry->Price2, 12);
  EXPECT_EQ(entry->BuySell, TPurchase::Cross);
  EXPECT_EQ(entry->UserName, "TRADER");
}

TEST_F(OrderEntryTest, ProtectionLevelsTravelWithTheNewOrder) {
  TNewOrderRec record = LimitBuy();
  TProtectionRec protection = Protection();
  protection.Pr1Volume = 2;
  std::strcpy(protection.StType, "TRAIL");
  std::strcpy(protection.StSteps1, "1.5");
  std::strcpy(protection.StSteps2, "-.5");
  char orderID[11] = {};
  ASSERT_EQ(nqAddProtectionOrder(&record, &protection, orderID), NQ_SUCCESS);
  const TOrderItem* entry = S().OrderQ->GetCurrentOrder(orderID);
  ASSERT_NE(entry, nullptr);
  EXPECT_TRUE(entry->IsProtectionOrder);
  EXPECT_EQ(entry->StSteps1, 1.5);
  EXPECT_EQ(entry->StSteps2, -0.5);
  const auto frames = Sent("3301");
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].Field("L1Pr"), "9010");
  EXPECT_EQ(frames[0].Field("L1Vo"), "2");
  EXPECT_EQ(frames[0].Field("StLPr"), "8990");
  EXPECT_EQ(frames[0].Field("StOT"), "TRAIL");
  EXPECT_EQ(frames[0].Field("StS1"), "1.5");
}

TEST_F(OrderEntryTest, SyntheticOrderIsHeldWithItsSubscriptionAndCheckedAfterItsCallback) {
  TNewOrderRec record = LimitBuy();
  std::strcpy(record.OrderType, "SynthSL");
  std::strcpy(record.Price2, "8999");
  record.TriggerNow = 'Y';
  char orderID[11] = {};
  ASSERT_EQ(nqAddOrder(&record, orderID), NQ_SUCCESS);
  EXPECT_STREQ(orderID, "S1");
  // The drawn host ID is spent all the same.
  EXPECT_EQ(PoolCount(), 19);
  const TOrderItem* entry = S().OrderQ->GetCurrentOrder("S1");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->OrderStatus, OS::osHeldOrder);
  EXPECT_TRUE(Sent("3301").empty());
  EXPECT_EQ(future->PriceSubscriptionCount, 1);
  EXPECT_TRUE(S().OrderQ->HasHeldOrderContract(HeldOrderContractKey(*future)));
  // The check found the subscription and the callback in place, so an order it fires gives
  // back exactly what it holds and its callback follows the held one.
  EXPECT_EQ(probe->triggerChecks, std::vector<std::string>{"S1"});
  EXPECT_EQ(probe->subscriptionsAtCheck, 1);
  EXPECT_EQ(probe->callbacksAtCheck, 1u);
  const auto callbacks = TakeOrderCallbacks();
  ASSERT_EQ(callbacks.size(), 1u);
  EXPECT_EQ(callbacks[0].Status, static_cast<std::uint8_t>(OS::osHeldOrder));

  // Without TriggerNow no check runs; a second held order subscribes again.
  record.TriggerNow = 'N';
  ASSERT_EQ(nqAddOrder(&record, orderID), NQ_SUCCESS);
  EXPECT_STREQ(orderID, "S2");
  EXPECT_EQ(probe->triggerChecks.size(), 1u);
  EXPECT_EQ(future->PriceSubscriptionCount, 2);
}

// A trigger that names no moment fails the call once the held order has taken its number:
// nothing is kept or subscribed, and the next held order takes the number after it.
TEST_F(OrderEntryTest, HeldOrderWithABadTriggerFailsAfterSpendingItsNumber) {
  TNewOrderRec record = LimitBuy();
  std::strcpy(record.OrderType, "SynthSL");
  std::strcpy(record.Price2, "8999");
  std::strcpy(record.TriggerDate, "01022027");
  char orderID[11] = "untouched";
  EXPECT_EQ(nqAddOrder(&record, orderID), NQ_UNEXPECTED_ERROR);
  EXPECT_STREQ(orderID, "untouched");
  EXPECT_EQ(S().OrderQ->Count(), 0);
  EXPECT_EQ(future->PriceSubscriptionCount, 0);
  EXPECT_TRUE(TakeOrderCallbacks().empty());
  std::strcpy(record.TriggerTime, "120000");
  ASSERT_EQ(nqAddOrder(&record, orderID), NQ_SUCCESS);
  EXPECT_STREQ(orderID, "S2");
}

// With the session's own synthetic orders: a held order whose trigger the last trade already
// meets fires before the call returns, gives back the subscription and the contract key it
// took, and is announced held, then queued under its host ID, once each.
TEST_F(OrderEntryTest, HeldOrderWhoseTriggerIsMetFiresAtOnceWithoutLeaks) {
  S().OrderQ = std::make_unique<TOrderQ>(S().OrderModel.get());
  S().Subscriptions.Subscribe(*future, false);
  ASSERT_TRUE(future->SetPriceValue(5, 9100, false, 3));
  TNewOrderRec record = HeldStopLimitBuy();
  char orderID[11] = {};
  ASSERT_EQ(nqAddOrder(&record, orderID), NQ_SUCCESS);
  // The held order spent the first ID, the fired one takes the next.
  EXPECT_STREQ(orderID, "501");
  EXPECT_EQ(future->PriceSubscriptionCount, 1);
  EXPECT_FALSE(S().OrderQ->HasHeldOrderContract(HeldOrderContractKey(*future)));
  const auto callbacks = TakeOrderCallbacks();
  ASSERT_EQ(callbacks.size(), 2u);
  EXPECT_STREQ(callbacks[0].OrderID, "S1");
  EXPECT_EQ(callbacks[0].Status, static_cast<std::uint8_t>(OS::osHeldOrder));
  EXPECT_STREQ(callbacks[1].OrderID, "501");
  EXPECT_STREQ(callbacks[1].OldOrderID, "S1");
  EXPECT_EQ(callbacks[1].Status, static_cast<std::uint8_t>(OS::osQueued));
  const auto frames = Sent("3301");
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].Field("OID"), "501");
  EXPECT_EQ(frames[0].Field("TID"), "2");
  EXPECT_EQ(frames[0].Field("Pr"), "9005.00000000");
}

TEST_F(OrderEntryTest, FiredHeldOrderTracesItsMessageOneLabelledValueALine) {
  S().OrderQ = std::make_unique<TOrderQ>(S().OrderModel.get());
  S().Subscriptions.Subscribe(*future, false);
  ASSERT_TRUE(future->SetPriceValue(5, 9100, false, 3));
  EnableDebugSwitches(0);  // asks for debug output, as any nqEnable does
  TNewOrderRec record = HeldStopLimitBuy();
  char orderID[11] = {};
  ASSERT_EQ(nqAddOrder(&record, orderID), NQ_SUCCESS);
  ASSERT_EQ(Sent("3301").size(), 1u);
  const std::string trace = TraceText();
  ResetDebugSwitches();
  EXPECT_NE(trace.find("TOrderQ.SendSyntheticOrder \r\n  Message ID       3301\r\n  NORQ OrderID     501\r\n"),
            std::string::npos);
  EXPECT_NE(trace.find("\r\n  Last Trade Price 9100\r\n  Entered Price    9000\r\n  Entered Price2   9005"),
            std::string::npos);
}

TEST_F(OrderEntryTest, LocalOrdersGoOutWhenHostIDsArriveWithNoLockHeld) {
  S().ClearNewOrderIDs();
  S().SetOrderIDRequestState(-1);
  TNewOrderRec record = LimitBuy();
  char first[11] = {};
  char second[11] = {};
  char third[11] = {};
  ASSERT_EQ(nqAddOrder(&record, first), NQ_SUCCESS);
  record.Lots = 5;
  ASSERT_EQ(nqAddOrder(&record, second), NQ_SUCCESS);
  record.Lots = 6;
  ASSERT_EQ(nqAddOrder(&record, third), NQ_SUCCESS);
  EXPECT_STREQ(first, "N1");
  EXPECT_STREQ(second, "N2");
  EXPECT_STREQ(third, "N3");
  EXPECT_TRUE(Sent("3301").empty());
  EXPECT_EQ(Sent("3341").size(), 1u);
  TakeOrderCallbacks();

  Grant({"700", "701"}, 0);
  const auto frames = Sent("3301");
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].Field("OID"), "700");
  EXPECT_EQ(frames[0].Field("TLt"), "4");
  EXPECT_EQ(frames[1].Field("OID"), "701");
  EXPECT_EQ(frames[1].Field("TLt"), "5");
  for (const SentFrame& frame : frames) EXPECT_TRUE(frame.locksFree);
  const auto callbacks = TakeOrderCallbacks();
  ASSERT_EQ(callbacks.size(), 2u);
  EXPECT_STREQ(callbacks[0].OrderID, "700");
  EXPECT_STREQ(callbacks[0].OldOrderID, "N1");
  EXPECT_STREQ(callbacks[1].OrderID, "701");
  EXPECT_STREQ(callbacks[1].OldOrderID, "N2");
  EXPECT_EQ(S().OrderQ->GetCurrentOrder("N1"), nullptr);
  ASSERT_NE(S().OrderQ->GetCurrentOrder("701"), nullptr);
  EXPECT_EQ(S().OrderQ->GetCurrentOrder("701")->TargetLots, 5);
  // The third waits on; fewer than six IDs left, so more were asked for.
  EXPECT_EQ(S().OrderQ->GetCurrentOrder("N3")->OrderStatus, OS::osQueued);
  EXPECT_EQ(Sent("3341").size(), 2u);

  // The host hands out no more IDs: the waiting order is refused, and the caller hears of it.
  Grant({}, 1);
  EXPECT_EQ(S().OrderQ->GetCurrentOrder("N3")->OrderStatus, OS::osRejected);
  const auto refused = TakeOrderCallbacks();
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_STREQ(refused[0].OrderID, "N3");
  EXPECT_EQ(refused[0].Status, static_cast<std::uint8_t>(OS::osRejected));
  EXPECT_EQ(Sent("3301").size(), 2u);
}

// A waiting local order that its contract's expiry or its exchange's close has closed here is
// never sent when host IDs come, nor refused afterwards; the ID goes to the next waiting order.
TEST_F(OrderEntryTest, LocalOrderClosedHereIsNeverSent) {
  S().ClearNewOrderIDs();
  S().SetOrderIDRequestState(-1);
  TNewOrderRec record = LimitBuy();
  char first[11] = {};
  char second[11] = {};
  ASSERT_EQ(nqAddOrder(&record, first), NQ_SUCCESS);
  {
    std::lock_guard lock(S().ModelLock);
    future->Expire();
  }
  ASSERT_EQ(S().OrderQ->GetCurrentOrder("N1")->OrderStatus, OS::osCancelled);
  record.Lots = 5;
  ASSERT_EQ(nqAddOrder(&record, second), NQ_SUCCESS);
  EXPECT_STREQ(second, "N2");
  TakeOrderCallbacks();

  Grant({"700"}, 0);
  const auto frames = Sent("3301");
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].Field("OID"), "700");
  EXPECT_EQ(frames[0].Field("TLt"), "5");
  ASSERT_NE(S().OrderQ->GetCurrentOrder("N1"), nullptr);
  EXPECT_EQ(S().OrderQ->GetCurrentOrder("N1")->OrderStatus, OS::osCancelled);
  EXPECT_EQ(S().QueuedOrderIDs.Count(), 0);

  // Nor is a closed order turned into a refused one when the host gives no IDs.
  record.Lots = 6;
  char third[11] = {};
  ASSERT_EQ(nqAddOrder(&record, third), NQ_SUCCESS);
  {
    std::lock_guard lock(S().ModelLock);
    future->Deactivate(true);
  }
  TakeOrderCallbacks();
  Grant({}, 1);
  EXPECT_EQ(S().OrderQ->GetCurrentOrder(third)->OrderStatus, OS::osExternalCancelled);
  EXPECT_TRUE(TakeOrderCallbacks().empty());
  EXPECT_EQ(Sent("3301").size(), 1u);
}

// Two orders of the caller alike in every field, the first still waiting for a host ID, stay two
// orders: the second is not taken for the first.
TEST_F(OrderEntryTest, NewOrderIsNeverMergedIntoAWaitingLocalOrder) {
  S().ClearNewOrderIDs();
  S().SetOrderIDRequestState(-1);
  TNewOrderRec record = LimitBuy();
  char first[11] = {};
  char second[11] = {};
  ASSERT_EQ(nqAddOrder(&record, first), NQ_SUCCESS);
  // IDs arrive, and the next order takes one before the waiting order does.
  S().AddPreAllocatedOrderID("800");
  ASSERT_EQ(nqAddOrder(&record, second), NQ_SUCCESS);
  EXPECT_STREQ(first, "N1");
  EXPECT_STREQ(second, "800");
  ASSERT_NE(S().OrderQ->GetCurrentOrder("N1"), nullptr);
  ASSERT_NE(S().OrderQ->GetCurrentOrder("800"), nullptr);
  EXPECT_EQ(S().OrderQ->FindOrderList("800", false)->Count(), 1);
  const auto callbacks = TakeOrderCallbacks();
  ASSERT_EQ(callbacks.size(), 2u);
  EXPECT_STREQ(callbacks[1].OldOrderID, "800");
}

TEST_F(OrderEntryTest, BatchOrderMayBeItsOwnBatch) {
  TNewOrderValues order;
  order.TraderAccount = "ACC1";
  order.OrderType = "Limit";
  order.Exchange = "LME";
  order.ContractName = "CU";
  order.ContractDate = "MAR27";
  order.BuySell = 'S';
  order.Price = "9000";
  order.Lots = 1;
  order.BatchID = "B7";
  OrderEntryOptions options;
  options.userName = "TRADER";
  OrderEntryResult result = AddOrderInternal(S(), order, nullptr, options);
  ASSERT_EQ(result.code, NQ_SUCCESS);
  EXPECT_EQ(S().OrderQ->GetCurrentOrder(result.orderID)->BatchID, "B7");
  options.batchSelf = true;
  result = AddOrderInternal(S(), order, nullptr, options);
  ASSERT_EQ(result.code, NQ_SUCCESS);
  EXPECT_EQ(S().OrderQ->GetCurrentOrder(result.orderID)->BatchID, result.orderID);
  EXPECT_EQ(S().OrderQ->GetCurrentOrder(result.orderID)->BuySell, TPurchase::Sell);
}

}  // namespace
}  // namespace razadur
