// Aggregate orders and customer requests through nqAddAggregateOrder and nqAddCustRequest
// against a session with reference data, both links up and the frames sent to the host
// recorded: the checks in their order with the IDs they spend, the order types made on the
// exchange, the entries as they enter the queue and go out as 3301, and a request's parent.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <mutex>
#include <functional>
#include <string>
#include <vector>

#include "model/order_queue.h"
#include "model/order_type_queue.h"
#include "razadur.h"
#include "session/new_order_fixture.h"

namespace razadur {
namespace {

using OS = TOrderStatus;
using testing::SentFrame;

class AggregateEntryTest : public testing::NewOrderTest {
 protected:
  // No order-rate waits between the many orders here.
  void SetUp() override {
    NewOrderTest::SetUp();
    S().ThrottleEnabled = false;
  }

  static TAggOrderRec Aggregate() {
    TAggOrderRec record{};
    std::strcpy(record.TraderAccount, "ACC1");
    std::strcpy(record.Exchange, "LME");
    std::strcpy(record.ContractName, "CU");
    std::strcpy(record.ContractDate, "MAR27");
    record.BuySell = 'B';
    std::strcpy(record.Price, "not read");
    std::strcpy(record.Reference, "AGG-REF");
    record.DoneForDay = 'N';
    record.XRef = 17;
    return record;
  }
  static TCustRequestRec Request(const char* aggregateID = "") {
    TCustRequestRec record{};
    std::strcpy(record.TraderAccount, "ACC1");
    std::strcpy(record.Exchange, "LME");
    std::strcpy(record.ContractName, "CU");
    std::strcpy(record.ContractDate, "MAR27");
    record.BuySell = 'S';
    std::strcpy(record.Price, "9000.25");
    std::strcpy(record.AggregateID, aggregateID);
    record.Lots = 6;
    record.ActualLots = 2;
    std::strcpy(record.AvgPrice, "8999.5");
    std::strcpy(record.Reference, "REQ-REF");
    record.XRef = 23;
    return record;
  }

  std::string AddAggregate(TAggOrderRec record = Aggregate()) {
    char id[11] = {};
    EXPECT_EQ(nqAddAggregateOrder(&record, id), NQ_SUCCESS);
    return id;
  }
  const TOrderTypeItem* TypeOnLME(const char* name) { return S().OrderTypeQ->Find("LME", name); }

  // A report of the order working, with the exchange name given.
  void Working(const std::string& id, const std::string& parentID, const std::string& exchangeName = "LME") {
    std::lock_guard lock(S().ModelLock);
    const TOrderItem* current = S().OrderQ->GetCurrentOrder(id);
    ASSERT_NE(current, nullptr);
    std::unique_ptr<TOrderItem> report = CloneAs<TOrderItem>(*current);
    report->OrderStatus = OS::osWorking;
    report->ActualLots = 3;
    report->ExchangeName = exchangeName;
    report->ParentID = parentID;
    report->OrderHistorySeq = current->OrderHistorySeq + 1;
    S().OrderQ->Add(std::move(report));
  }
  std::vector<std::string> SentCodes() {
    std::vector<std::string> codes;
    for (const std::string code : {"3301", "3302"}) {
      for (const SentFrame& frame : Sent(code)) codes.push_back(code + ":" + frame.Field("OID"));
    }
    return codes;
  }
};

TEST_F(AggregateEntryTest, ChecksRunInTheirOrderAndEveryLaterOneSpendsTheID) {
  const auto text = [](auto& field, const char* value) { std::strcpy(field, value); };
  // Both records share their first 94 bytes.
  struct Row {
    const char* condition;
    std::function<void(TClassAPI&, TAggOrderRec&)> edit;
    std::int32_t code;
    bool idSpent;
  };
  const Row rows[] = {
      {"not logged on", [](TClassAPI& s, auto&) { s.LoggedOn = false; }, NQ_NOT_LOGGED_ON, false},
      {"host gives no IDs",
       [](TClassAPI& s, auto&) {
         s.ClearNewOrderIDs();
         s.SetOrderIDRequestState(1);
       },
       NQ_DATABASE_DOWN, false},
      {"host link down", [](TClassAPI& s, auto&) { s.HostConnection.load()->Connected = false; },
       NQ_TRANSACTION_SERVER_DOWN, true},
      {"price link down while required",
       [](TClassAPI& s, auto&) {
         *GrantedFlagForBit(s, 7) = true;
         s.PriceConnection = nullptr;
       },
       NQ_MARKET_DATA_SERVER_DOWN, true},
      {"account unknown", [&](TClassAPI&, auto& r) { text(r.TraderAccount, "NOSUCH"); }, NQ_TRADER_NOT_FOUND, true},
      {"account view only", [&](TClassAPI&, auto& r) { text(r.TraderAccount, "VIEW"); }, NQ_VIEW_ONLY_ACCOUNT, true},
      {"contract unknown", [&](TClassAPI&, auto& r) { text(r.ContractDate, "JUN27"); }, NQ_UNKNOWN_CONTRACT, true},
      {"contract access denied: no check", [&](TClassAPI&, auto& r) { text(r.ContractDate, "MAR27 BC"); }, NQ_SUCCESS,
       true},
  };
  for (const Row& row : rows) {
    for (const bool request : {false, true}) {
      SCOPED_TRACE(std::string(row.condition) + (request ? ", customer request" : ", aggregate order"));
      Standard();
      TAggOrderRec aggregate = Aggregate();
      row.edit(S(), aggregate);
      TCustRequestRec custRequest = Request();
      std::memcpy(&custRequest, &aggregate, offsetof(TCustRequestRec, Unused1));
      const std::int32_t pool = PoolCount();
      const std::int32_t orders = S().OrderQ->Count();
      char orderID[11] = "untouched";
      EXPECT_EQ(request ? nqAddCustRequest(&custRequest, orderID) : nqAddAggregateOrder(&aggregate, orderID), row.code);
      EXPECT_EQ(pool > 0 && PoolCount() == pool - 1, row.idSpent);
      const bool accepted = row.code == NQ_SUCCESS;
      EXPECT_EQ(S().OrderQ->Count(), orders + (accepted ? 1 : 0));
      if (!accepted) {
        EXPECT_STREQ(orderID, "untouched");
      }
    }
  }
  EXPECT_EQ(nqAddAggregateOrder(nullptr, nullptr), NQ_UNEXPECTED_ERROR);
  EXPECT_EQ(nqAddCustRequest(nullptr, nullptr), NQ_UNEXPECTED_ERROR);
  ReplaceSession(nullptr);
  TAggOrderRec aggregate = Aggregate();
  EXPECT_EQ(nqAddAggregateOrder(&aggregate, nullptr), NQ_NOT_INITIALISED);
}

TEST_F(AggregateEntryTest, AggregateOrderMakesItsTypeOnceAndGoesOutWithoutPriceOrLots) {
  ASSERT_EQ(TypeOnLME("AggOrder"), nullptr);
  const std::int32_t types = S().OrderTypeQ->Count();
  TAggOrderRec record = Aggregate();
  record.BuySell = 'X';
  const std::string id = AddAggregate(record);
  EXPECT_EQ(id, "500");
  const TOrderTypeItem* type = TypeOnLME("AggOrder");
  ASSERT_NE(type, nullptr);
  EXPECT_EQ(type->OrderTypeID, 25);
  EXPECT_TRUE(type->AutoCreated);
  EXPECT_EQ(type->PricesRequired, 0);
  EXPECT_EQ(type->TicketType, "00");
  // nqAddOrder cannot enter orders of a type made here.
  TNewOrderRec order = LimitBuy();
  std::strcpy(order.OrderType, "AggOrder");
  EXPECT_EQ(nqAddOrder(&order, nullptr), NQ_ORDER_TYPE_NOT_ALLOWED);

  const TOrderItem* entry = S().OrderQ->GetCurrentOrder(id);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->OrderStatus, OS::osQueued);
  EXPECT_EQ(entry->OrderType, type);
  EXPECT_EQ(entry->BuySell, TPurchase::Sell);
  EXPECT_EQ(entry->Price, 0);
  EXPECT_EQ(entry->TargetLots, 0);
  EXPECT_EQ(entry->UserName, "TRADER");
  EXPECT_EQ(entry->Reference(), "AGG-REF");
  EXPECT_EQ(entry->DoneForDay, 'N');
  EXPECT_EQ(entry->XRef, 17);
  EXPECT_EQ(entry->ExchangeName, "LME");
  EXPECT_TRUE(entry->ParentID.empty());
  EXPECT_EQ(entry->DateClientSent.size(), 8u);

  const std::vector<SentFrame> frames = Sent("3301");
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].Field("OID"), "500");
  EXPECT_EQ(frames[0].Field("OTy"), "AggOrder");
  EXPECT_EQ(frames[0].Field("TID"), "25");
  EXPECT_EQ(frames[0].Field("TA"), "ACC1");
  EXPECT_EQ(frames[0].Field("Ex"), "LME");
  EXPECT_EQ(frames[0].Field("BS"), "2");
  EXPECT_EQ(frames[0].Field("TLt"), "0");
  EXPECT_EQ(frames[0].Field("DFD"), "N");
  EXPECT_EQ(frames[0].Field("Ref"), "AGG-REF");
  EXPECT_TRUE(frames[0].locksFree);
  const auto callbacks = TakeOrderCallbacks();
  ASSERT_EQ(callbacks.size(), 1u);
  EXPECT_STREQ(callbacks[0].OrderID, "500");
  EXPECT_EQ(callbacks[0].Status, static_cast<std::uint8_t>(OS::osQueued));

  // The second reuses the type (the refused nqAddOrder spent 501).
  ASSERT_EQ(AddAggregate(), "502");
  EXPECT_EQ(S().OrderTypeQ->Count(), types + 1);
  EXPECT_EQ(S().OrderQ->GetCurrentOrder("502")->OrderType, type);
}

TEST_F(AggregateEntryTest, CustomerRequestCarriesItsFiguresAndItsAggregateOrderAsParent) {
  const std::string aggregate = AddAggregate();
  // Named before the host has answered for the aggregate order.
  TCustRequestRec record = Request(aggregate.c_str());
  char id[11] = {};
  ASSERT_EQ(nqAddCustRequest(&record, id), NQ_SUCCESS);
  EXPECT_STREQ(id, "501");
  const TOrderTypeItem* type = TypeOnLME("CustReq");
  ASSERT_NE(type, nullptr);
  EXPECT_EQ(type->OrderTypeID, 26);
  EXPECT_TRUE(type->AutoCreated);
  EXPECT_EQ(type->PricesRequired, 1);
  const TOrderItem* entry = S().OrderQ->GetCurrentOrder(id);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->OrderType, type);
  EXPECT_EQ(entry->ParentID, aggregate);
  EXPECT_EQ(entry->BuySell, TPurchase::Sell);
  EXPECT_EQ(entry->TargetLots, 6);
  EXPECT_EQ(entry->ActualLots, 2);
  EXPECT_EQ(entry->Price, 9000.25);
  EXPECT_EQ(entry->AveragePrice, 8999.5);
  EXPECT_EQ(entry->Filled, 0);
  EXPECT_EQ(entry->ExchangeName, "LME");
  EXPECT_EQ(entry->XRef, 23);
  const std::vector<SentFrame> frames = Sent("3301");
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[1].Field("OTy"), "CustReq");
  EXPECT_EQ(frames[1].Field("TID"), "26");
  EXPECT_EQ(frames[1].Field("POD"), aggregate);
  EXPECT_EQ(frames[1].Field("TLt"), "6");
  EXPECT_EQ(frames[1].Field("Pr"), "9000.25000000");

  // Without an aggregate order, and with a price with the minus sign at its end.
  record = Request();
  std::strcpy(record.Price, "12.5-");
  std::strcpy(record.AvgPrice, "");
  ASSERT_EQ(nqAddCustRequest(&record, id), NQ_SUCCESS);
  entry = S().OrderQ->GetCurrentOrder(id);
  EXPECT_TRUE(entry->ParentID.empty());
  EXPECT_EQ(entry->Price, -12.5);
  EXPECT_EQ(entry->AveragePrice, 0);
}

TEST_F(AggregateEntryTest, RequestThatDoesNotMatchItsAggregateOrderOrHasNoNumberForAPriceIsRefused) {
  const std::string aggregate = AddAggregate();
  TCustRequestRec first = Request(aggregate.c_str());
  char request[11] = {};
  ASSERT_EQ(nqAddCustRequest(&first, request), NQ_SUCCESS);
  TAggOrderRec otherAccount = Aggregate();
  std::strcpy(otherAccount.TraderAccount, "ACC2");
  const std::string foreign = AddAggregate(otherAccount);
  TAggOrderRec otherDate = Aggregate();
  std::strcpy(otherDate.ContractDate, "MAR27 C 9000");
  const std::string optionAggregate = AddAggregate(otherDate);
  TNewOrderRec limitOrder = LimitBuy();
  char limitID[11] = {};
  ASSERT_EQ(nqAddOrder(&limitOrder, limitID), NQ_SUCCESS);

  const auto text = [](auto& field, const std::string& value) { std::strcpy(field, value.c_str()); };
  struct Row {
    const char* condition;
    std::function<void(TCustRequestRec&)> edit;
    std::int32_t code;
  };
  const Row rows[] = {
      {"names a customer request", [&](auto& r) { text(r.AggregateID, request); }, NQ_INVALID_PARENT_ORDER},
      {"names an ordinary order", [&](auto& r) { text(r.AggregateID, limitID); }, NQ_INVALID_PARENT_ORDER},
      {"names no order", [&](auto& r) { text(r.AggregateID, "999"); }, NQ_INVALID_PARENT_ORDER},
      {"another account's aggregate order", [&](auto& r) { text(r.AggregateID, foreign); }, NQ_INVALID_PARENT_ORDER},
      {"another contract date's aggregate order", [&](auto& r) { text(r.AggregateID, optionAggregate); },
       NQ_INVALID_PARENT_ORDER},
      {"blanks around the names",
       [&](auto& r) {
         text(r.AggregateID, " " + aggregate + " ");
         text(r.ContractName, "CU ");
       },
       NQ_SUCCESS},
      {"price not a number", [&](auto& r) { text(r.Price, "9000x"); }, NQ_INVALID_PRICE},
      {"average price not a number", [&](auto& r) { text(r.AvgPrice, "1.2.3"); }, NQ_INVALID_PRICE},
      {"a matching aggregate order", [](auto&) {}, NQ_SUCCESS},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.condition);
    TCustRequestRec record = Request(aggregate.c_str());
    row.edit(record);
    const std::int32_t pool = PoolCount();
    const std::int32_t orders = S().OrderQ->Count();
    char orderID[11] = "untouched";
    EXPECT_EQ(nqAddCustRequest(&record, orderID), row.code);
    // The drawn ID is spent either way.
    EXPECT_EQ(PoolCount(), pool - 1);
    if (row.code == NQ_SUCCESS) {
      EXPECT_EQ(S().OrderQ->GetCurrentOrder(orderID)->ParentID, aggregate);
    } else {
      EXPECT_STREQ(orderID, "untouched");
      EXPECT_EQ(S().OrderQ->Count(), orders);
    }
  }
}

TEST_F(AggregateEntryTest, ReParentMakesAnAggregateOrderOverACustomerRequestAndMovesItThere) {
  const std::string first = AddAggregate();
  TCustRequestRec record = Request(first.c_str());
  char request[11] = {};
  ASSERT_EQ(nqAddCustRequest(&record, request), NQ_SUCCESS);
  ASSERT_NO_FATAL_FAILURE(Working(request, first));
  ASSERT_EQ(nqReParent(request, "-1"), NQ_SUCCESS);
  const TOrderItem* parent = S().OrderQ->GetCurrentOrder("502");
  ASSERT_NE(parent, nullptr);
  EXPECT_EQ(parent->OrderType, TypeOnLME("AggOrder"));
  EXPECT_EQ(parent->TraderAccountName(), "ACC1");
  EXPECT_EQ(parent->Contract, future);
  EXPECT_EQ(parent->BuySell, TPurchase::Sell);
  EXPECT_EQ(parent->DoneForDay, 'N');
  const TOrderItem* moved = S().OrderQ->GetCurrentOrder(request);
  EXPECT_EQ(moved->ParentID, "502");
  EXPECT_EQ(moved->OrderStatus, OS::osAmendPending);
  // The parent goes out before the move that names it.
  const std::vector<SentFrame> amends = Sent("3302");
  ASSERT_EQ(amends.size(), 1u);
  EXPECT_EQ(amends[0].Field("POD"), "502");
  EXPECT_EQ(SentCodes(), (std::vector<std::string>{"3301:500", "3301:501", "3301:502", "3302:501"}));
}

TEST_F(AggregateEntryTest, ReParentMakesACustomerRequestOverAnOrdinaryOrder) {
  const std::string aggregate = AddAggregate();
  TCustRequestRec record = Request(aggregate.c_str());
  char request[11] = {};
  ASSERT_EQ(nqAddCustRequest(&record, request), NQ_SUCCESS);
  TNewOrderRec order = LimitBuy();
  std::strcpy(order.ParentID, request);
  char orderID[11] = {};
  ASSERT_EQ(nqAddOrder(&order, orderID), NQ_SUCCESS);
  // A snapshot without the exchange name: the parent is made on the order's contract.
  ASSERT_NO_FATAL_FAILURE(Working(orderID, request, ""));
  ASSERT_EQ(nqReParent(orderID, "-1"), NQ_SUCCESS);
  const TOrderItem* parent = S().OrderQ->GetCurrentOrder("503");
  ASSERT_NE(parent, nullptr);
  EXPECT_EQ(parent->OrderType, TypeOnLME("CustReq"));
  EXPECT_EQ(parent->BuySell, TPurchase::Buy);
  EXPECT_EQ(parent->TargetLots, 3);
  EXPECT_EQ(parent->Price, 9000.5);
  EXPECT_TRUE(parent->ParentID.empty());
  EXPECT_EQ(S().OrderQ->GetCurrentOrder(orderID)->ParentID, "503");
  EXPECT_EQ(SentCodes().back(), std::string("3302:") + orderID);
}

TEST_F(AggregateEntryTest, ReParentMakesNoParentThatTheMoveCouldNotUse) {
  const std::string aggregate = AddAggregate();
  TCustRequestRec record = Request(aggregate.c_str());
  char request[11] = {};
  ASSERT_EQ(nqAddCustRequest(&record, request), NQ_SUCCESS);
  ASSERT_NO_FATAL_FAILURE(Working(request, aggregate));
  // An aggregate order gets no parent.
  ASSERT_NO_FATAL_FAILURE(Working(aggregate, "77"));
  const std::int32_t orders = S().OrderQ->Count();
  EXPECT_EQ(nqReParent(aggregate.c_str(), "-1"), NQ_INVALID_PARENT_ORDER);
  EXPECT_EQ(S().OrderQ->Count(), orders);
  // A parent with a local ID could not be named in the move the host gets at once.
  S().ClearNewOrderIDs();
  EXPECT_EQ(nqReParent(request, "-1"), NQ_DATABASE_DOWN);
  EXPECT_EQ(S().OrderQ->Count(), orders);
  EXPECT_EQ(S().OrderQ->GetCurrentOrder(request)->ParentID, aggregate);
  // A request that is over cannot move.
  Standard();
  {
    std::lock_guard lock(S().ModelLock);
    std::unique_ptr<TOrderItem> rejected = CloneAs<TOrderItem>(*S().OrderQ->GetCurrentOrder(request));
    rejected->OrderStatus = OS::osRejected;
    rejected->OrderHistorySeq += 1;
    S().OrderQ->Add(std::move(rejected));
  }
  const std::int32_t pool = PoolCount();
  EXPECT_EQ(nqReParent(request, "-1"), NQ_INVALID_ORDER_STATE);
  EXPECT_EQ(S().OrderQ->Count(), orders);
  EXPECT_EQ(PoolCount(), pool);
  EXPECT_TRUE(Sent("3302").empty());
}

}  // namespace
}  // namespace razadur
