// Batches, aggregate orders and customer requests against the simulated host: each reaches the
// order desk as 3301 with its batch, type and parent tags, the desk works it, and its states
// come back through the order callbacks and the order detail; nqReParent "-1" makes the
// parent and moves the order under it, and nqDoneForDay's flag survives the host's answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "hostsim/order_desk.h"
#include "support/simulated_session.h"

namespace razadur::testing {
namespace {

// Status numbers of the order detail record.
constexpr int kDetailWorking = 3;

// Each test enters orders through the exported calls, then checks three views of them: the request
// the desk received, the statuses the callbacks delivered and the detail record read back. The
// helpers fill the records and wait, as the host answers on its own time.
class BatchEntrySessionTest : public SimulatedSessionTest {
 protected:
  void SetUp() override {
    SimulatedSessionTest::SetUp();
    ASSERT_EQ(nqRegisterOrderCallback(nqOrder, Recorder<nqOrder>()), NQ_SUCCESS);
    // The host's IDs are in: every order goes out at once.
    ASSERT_TRUE(WaitFor(
        [] {
          // The count is read under the lock that guards the list, since the session's own threads
          // may be filling it. More than ten leaves room to spare: no test here enters more than
          // three orders.
          std::lock_guard lock(Session()->OrderIDLock);
          return Session()->PreAllocatedOrderIDs.Count() > 10;
        },
        kLimit));
  }

  // A template because the three record types it fills share these field names. Index 0 throughout
  // picks names that the simulated host knows.
  template <class Record>
  static void NameContract(Record& record) {
    std::strcpy(record.TraderAccount, hostsim::AccountName(0).c_str());
    std::strcpy(record.Exchange, hostsim::ExchangeName(0).c_str());
    std::strcpy(record.ContractName, hostsim::CommodityName(0).c_str());
    std::strcpy(record.ContractDate, hostsim::FutureName(0).c_str());
  }
  static TNewOrderRec LimitOrder(std::int32_t lots) {
    // Zeroed, so that the text fields left alone, BatchID among them, are empty strings.
    TNewOrderRec order{};
    NameContract(order);
    std::strcpy(order.OrderType, "LIMIT");
    order.BuySell = 'B';
    std::strcpy(order.Price, "101.5");
    order.Lots = lots;
    return order;
  }
  std::string EnterAggregate() {
    TAggOrderRec record{};
    NameContract(record);
    record.BuySell = 'S';
    std::strcpy(record.Reference, "block 7");
    record.DoneForDay = 'N';
    char id[11] = {};
    // EXPECT and not ASSERT, here and in the other helpers that return a value: a fatal assertion
    // returns without one and compiles only in a void function.
    EXPECT_EQ(nqAddAggregateOrder(&record, id), NQ_SUCCESS);
    return id;
  }
  std::string EnterRequest(const std::string& aggregateID) {
    TCustRequestRec record{};
    NameContract(record);
    record.BuySell = 'S';
    std::strcpy(record.Price, "101.25");
    // Makes the request a child of the aggregate order; the desk sees this ID under the tag POD.
    std::strcpy(record.AggregateID, aggregateID.c_str());
    record.Lots = 5;
    char id[11] = {};
    EXPECT_EQ(nqAddCustRequest(&record, id), NQ_SUCCESS);
    return id;
  }

  // The statuses the order callbacks have delivered for the order, in order.
  std::vector<int> Announced(const std::string& id) {
    // Deliveries for every order arrive in one stream, so they are kept in seen: a call that asks
    // about one order must not lose what came for another.
    for (auto& entry : Deliveries::Instance().Take()) seen.push_back(std::move(entry));
    std::vector<int> statuses;
    for (const DeliveredCallback& entry : seen) {
      if (entry.kind != nqOrder || entry.text(0) != id) continue;
      nqOrderCallbackRecord record{};
      // Copied out of the raw bytes, which need not be aligned for the record type.
      std::memcpy(&record, entry.payload.data(), sizeof record);
      statuses.push_back(record.Status);
    }
    return statuses;
  }
  // The order's callbacks have announced these statuses, the last of them last.
  bool WaitForStatuses(const std::string& id, const std::vector<int>& statuses) {
    // Compares the whole history from the order's entry on, so an extra, missing or misplaced
    // status lets the wait run out. After {1, 3}, a further answer is awaited as {1, 3, 3}, not as
    // {3}.
    return WaitFor([&] { return Announced(id) == statuses; }, kLimit);
  }
  TOrderDetailRec Detail(const std::string& id) {
    TOrderDetailRec record{};
    EXPECT_EQ(nqGetOrderByID(id.c_str(), &record, 0), NQ_SUCCESS);
    return record;
  }
  // Does not wait, so call WaitForRequests first. A missing order fails the test but still returns
  // an empty request, and the checks that follow run on.
  hostsim::OrderRequest NewOrderAtDesk(const std::string& id) {
    for (const hostsim::OrderRequest& request : desk.RequestsOf("3301")) {
      if (request.orderID == id) return request;
    }
    ADD_FAILURE() << "no 3301 for " << id;
    return {};
  }

  std::vector<DeliveredCallback> seen;
};

TEST_F(BatchEntrySessionTest, BatchReachesTheHostLinkedByTheFirstOrdersIDAndWorks) {
  std::vector<TNewOrderRec> orders = {LimitOrder(1), LimitOrder(2), LimitOrder(3)};
  // The third order brings its own batch ID and must keep it; the first two are blank and take the
  // first order's ID.
  std::strcpy(orders[2].BatchID, "B-OWN");
  char ids[3][11] = {};
  char batch[11] = {};
  // The IDs go back to back into one block, 11 bytes each with the closing NUL: the third starts
  // at byte 22, which is ids[2].
  ASSERT_EQ(nqAddBatchOrder(3, orders.data(), &ids[0][0], batch), NQ_SUCCESS);
  const std::string first = ids[0];
  EXPECT_EQ(std::string(batch), first);
  // The call also writes the batch ID it chose back into the caller's record.
  EXPECT_EQ(std::string(orders[1].BatchID), first);
  ASSERT_TRUE(desk.WaitForRequests(3, kLimit));
  const std::vector<std::string> expectedBatch = {first, first, "B-OWN"};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(ids[i]);
    const hostsim::OrderRequest sent = NewOrderAtDesk(ids[i]);
    EXPECT_EQ(sent.Value("BtID"), expectedBatch[i]);
    // The lots 1, 2 and 3 differ, so this shows that each returned ID belongs to the order at its
    // own index.
    EXPECT_EQ(sent.Value("TLt"), std::to_string(i + 1));
    EXPECT_EQ(sent.Value("OTy"), "LIMIT");
    ASSERT_TRUE(WaitForStatuses(ids[i], {1, 3}));
    const TOrderDetailRec detail = Detail(ids[i]);
    EXPECT_EQ(detail.Status, kDetailWorking);
    // The host's report carries the batch back.
    EXPECT_EQ(std::string(detail.BatchID), expectedBatch[i]);
  }
}

TEST_F(BatchEntrySessionTest, AggregateOrderAndItsCustomerRequestReachTheHostAndWork) {
  const std::string aggregate = EnterAggregate();
  // Named at once, before the host has answered for the aggregate order.
  const std::string request = EnterRequest(aggregate);
  ASSERT_TRUE(desk.WaitForRequests(2, kLimit));
  const hostsim::OrderRequest sentAggregate = NewOrderAtDesk(aggregate);
  EXPECT_EQ(sentAggregate.Value("OTy"), "AggOrder");
  EXPECT_EQ(sentAggregate.Value("TID"), "25");
  // The record's 'S' travels as "2".
  EXPECT_EQ(sentAggregate.Value("BS"), "2");
  // The aggregate record was given no lots, and the message says so with an explicit zero.
  EXPECT_EQ(sentAggregate.Value("TLt"), "0");
  EXPECT_EQ(sentAggregate.Value("DFD"), "N");
  EXPECT_EQ(sentAggregate.Value("Ref"), "block 7");
  const hostsim::OrderRequest sentRequest = NewOrderAtDesk(request);
  EXPECT_EQ(sentRequest.Value("OTy"), "CustReq");
  EXPECT_EQ(sentRequest.Value("TID"), "26");
  EXPECT_EQ(sentRequest.Value("POD"), aggregate);
  EXPECT_EQ(sentRequest.Value("TLt"), "5");
  // Compared as a number, so that trailing zeros in the text do not matter; 101.25 is exact in
  // binary, so equality holds.
  EXPECT_EQ(std::stod(sentRequest.Value("Pr")), 101.25);

  ASSERT_TRUE(WaitForStatuses(aggregate, {1, 3}));
  ASSERT_TRUE(WaitForStatuses(request, {1, 3}));
  const TOrderDetailRec aggregateDetail = Detail(aggregate);
  EXPECT_STREQ(aggregateDetail.OrderType, "AggOrder");
  EXPECT_STREQ(aggregateDetail.Exchange, hostsim::ExchangeName(0).c_str());
  EXPECT_EQ(aggregateDetail.BuySell, 'S');
  EXPECT_EQ(aggregateDetail.DoneForDay, 'N');
  const TOrderDetailRec requestDetail = Detail(request);
  EXPECT_STREQ(requestDetail.OrderType, "CustReq");
  EXPECT_EQ(std::string(requestDetail.ParentID), aggregate);
  // The unary plus passes a copy of the value, so EXPECT_EQ binds no reference to the record's
  // field.
  EXPECT_EQ(+requestDetail.Lots, 5);
  EXPECT_EQ(requestDetail.Status, kDetailWorking);
}

TEST_F(BatchEntrySessionTest, ReParentWithMinusOneMakesTheAggregateOrderAndTheHostMovesTheRequest) {
  const std::string first = EnterAggregate();
  const std::string request = EnterRequest(first);
  // Once the request works, the desk holds exactly two messages, so the two that nqReParent causes
  // are at index 2 and 3 below.
  ASSERT_TRUE(WaitForStatuses(request, {1, 3}));
  ASSERT_EQ(nqReParent(request.c_str(), "-1"), NQ_SUCCESS);
  ASSERT_TRUE(desk.WaitForRequests(4, kLimit));
  const std::vector<hostsim::OrderRequest> requests = desk.Requests();
  // The new parent goes out before the move that names it.
  const hostsim::OrderRequest& made = requests[2];
  const hostsim::OrderRequest& moved = requests[3];
  EXPECT_EQ(made.code, "3301");
  EXPECT_EQ(made.Value("OTy"), "AggOrder");
  // The caller gave only "-1", so the account, contract and side checked here have to come from
  // the request being moved.
  EXPECT_EQ(made.Value("TA"), hostsim::AccountName(0));
  EXPECT_EQ(made.Value("C"), hostsim::CommodityName(0));
  EXPECT_EQ(made.Value("CD"), hostsim::FutureName(0));
  EXPECT_EQ(made.Value("BS"), "2");
  EXPECT_EQ(moved.code, "3302");
  // The request keeps its order ID through the move; only its parent changes.
  EXPECT_EQ(moved.orderID, request);
  EXPECT_EQ(moved.Value("POD"), made.orderID);
  // Working again, under its new parent: the callback of the move comes with the answer.
  ASSERT_TRUE(WaitForStatuses(request, {1, 3, 3}));
  ASSERT_TRUE(WaitForStatuses(made.orderID, {1, 3}));
  EXPECT_EQ(std::string(Detail(request).ParentID), made.orderID);
  EXPECT_STREQ(Detail(made.orderID).OrderType, "AggOrder");
}

TEST_F(BatchEntrySessionTest, DoneForDayOfAnAggregateOrderStandsThroughTheHostsAnswers) {
  const std::string aggregate = EnterAggregate();
  ASSERT_TRUE(WaitForStatuses(aggregate, {1, 3}));
  ASSERT_EQ(nqDoneForDay(aggregate.c_str()), NQ_SUCCESS);
  // The additional 3 marks the host's answer as processed, so the flag read next is the one that
  // outlasted it.
  ASSERT_TRUE(WaitForStatuses(aggregate, {1, 3, 3}));
  EXPECT_EQ(Detail(aggregate).DoneForDay, 'Y');
  // The same call again turns the flag back: 'N' at entry, 'Y' after the first call, 'N' after the
  // second.
  ASSERT_EQ(nqDoneForDay(aggregate.c_str()), NQ_SUCCESS);
  ASSERT_TRUE(WaitForStatuses(aggregate, {1, 3, 3, 3}));
  EXPECT_EQ(Detail(aggregate).DoneForDay, 'N');
  const std::vector<hostsim::OrderRequest> amends = desk.RequestsOf("3302");
  // Checked before indexing, and fatal, because amends[0] and amends[1] would otherwise read past
  // the end of a shorter list.
  ASSERT_EQ(amends.size(), 2u);
  EXPECT_EQ(amends[0].Value("DFD"), "Y");
  EXPECT_EQ(amends[1].Value("DFD"), "N");
}

}  // namespace
}  // namespace razadur::testing
