// Batches of new orders through nqAddBatchOrder against a session with reference data, both
// links up and the frames sent to the host recorded: the checks made before anything is
// drawn, the batch the orders join, the IDs and batch written back, and an order refused while
// adding.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "model/order_queue.h"
#include "razadur.h"
#include "session/new_order_fixture.h"

namespace razadur {
namespace {

using testing::SentFrame;

class BatchEntryTest : public testing::NewOrderTest {
 protected:
  // No order-rate waits between the many orders here.
  void SetUp() override {
    NewOrderTest::SetUp();
    S().ThrottleEnabled = false;
  }

  std::vector<TNewOrderRec> Batch(std::size_t count) {
    std::vector<TNewOrderRec> records(count, LimitBuy());
    return records;
  }

  struct Outcome {
    std::int32_t code;
    std::vector<std::string> orderIDs;
    std::string batchID;
  };
  Outcome Add(std::vector<TNewOrderRec>& records) {
    std::vector<char> ids(records.size() * 11, 'u');
    char batch[11] = "untouched";
    Outcome outcome;
    outcome.code = nqAddBatchOrder(static_cast<std::int32_t>(records.size()), records.data(), ids.data(), batch);
    for (std::size_t i = 0; i < records.size(); ++i) {
      const char* id = ids.data() + i * 11;
      outcome.orderIDs.push_back(id[0] == 'u' ? "untouched" : std::string(id, strnlen(id, 11)));
    }
    outcome.batchID = batch;
    return outcome;
  }

  std::string BatchOf(const std::string& id) {
    const TOrderItem* entry = S().OrderQ->GetCurrentOrder(id);
    return entry != nullptr ? entry->BatchID : "no order";
  }
};

TEST_F(BatchEntryTest, EveryRecordIsCheckedBeforeAnyIDIsDrawnOrOrderAdded) {
  const auto text = [](auto& field, const char* value) { std::strcpy(field, value); };
  struct Row {
    const char* condition;
    std::function<void(TClassAPI&, TNewOrderRec&)> edit;
    std::int32_t code;
  };
  const Row rows[] = {
      {"not logged on", [](TClassAPI& s, auto&) { s.LoggedOn = false; }, NQ_NOT_LOGGED_ON},
      {"host link down", [](TClassAPI& s, auto&) { s.HostConnection.load()->Connected = false; },
       NQ_TRANSACTION_SERVER_DOWN},
      {"price link down while required",
       [](TClassAPI& s, auto&) {
         *GrantedFlagForBit(s, 7) = true;
         s.PriceConnection = nullptr;
       },
       NQ_MARKET_DATA_SERVER_DOWN},
      {"account unknown", [&](TClassAPI&, auto& r) { text(r.TraderAccount, "NOSUCH"); }, NQ_TRADER_NOT_FOUND},
      {"account view only", [&](TClassAPI&, auto& r) { text(r.TraderAccount, "VIEW"); }, NQ_VIEW_ONLY_ACCOUNT},
      {"contract unknown", [&](TClassAPI&, auto& r) { text(r.ContractDate, "JUN27"); }, NQ_UNKNOWN_CONTRACT},
      {"contract access denied", [&](TClassAPI&, auto& r) { text(r.ContractDate, "MAR27 BC"); },
       NQ_CONTRACT_ACCESS_DENIED},
      {"order type unknown", [&](TClassAPI&, auto& r) { text(r.OrderType, "Iceberg"); }, NQ_UNKNOWN_ORDER_TYPE},
      {"order type auto-created", [&](TClassAPI&, auto& r) { text(r.OrderType, "Auto"); },
       NQ_ORDER_TYPE_NOT_ALLOWED},
      {"price blank", [&](TClassAPI&, auto& r) { text(r.Price, " "); }, NQ_PRICE_REQUIRED},
      {"price with a letter", [&](TClassAPI&, auto& r) { text(r.Price, "9000x"); }, NQ_INVALID_PRICE},
      {"no lots", [](TClassAPI&, auto& r) { r.Lots = 0; }, NQ_INVALID_LOTS},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.condition);
    Standard();
    std::vector<TNewOrderRec> records = Batch(3);
    row.edit(S(), records[2]);
    const std::vector<TNewOrderRec> before = records;
    const std::int32_t pool = PoolCount();
    const std::int32_t orders = S().OrderQ->Count();
    const Outcome outcome = Add(records);
    EXPECT_EQ(outcome.code, row.code);
    EXPECT_EQ(PoolCount(), pool);
    EXPECT_EQ(S().OrderQ->Count(), orders);
    EXPECT_EQ(outcome.orderIDs, std::vector<std::string>(3, "untouched"));
    EXPECT_EQ(outcome.batchID, "untouched");
    EXPECT_EQ(std::memcmp(records.data(), before.data(), records.size() * sizeof(TNewOrderRec)), 0);
  }
  EXPECT_TRUE(Sent("3301").empty());

  Standard();
  std::vector<TNewOrderRec> records = Batch(1);
  char ids[11] = "untouched";
  char batch[11] = "untouched";
  // An empty batch has nothing to refuse and writes nothing.
  EXPECT_EQ(nqAddBatchOrder(0, nullptr, nullptr, nullptr), NQ_SUCCESS);
  EXPECT_EQ(nqAddBatchOrder(-1, records.data(), ids, batch), NQ_SUCCESS);
  EXPECT_STREQ(ids, "untouched");
  EXPECT_STREQ(batch, "untouched");
  EXPECT_EQ(nqAddBatchOrder(1, nullptr, ids, batch), NQ_UNEXPECTED_ERROR);
  EXPECT_EQ(nqAddBatchOrder(1, records.data(), nullptr, batch), NQ_UNEXPECTED_ERROR);
  EXPECT_EQ(nqAddBatchOrder(1, records.data(), ids, nullptr), NQ_UNEXPECTED_ERROR);
  EXPECT_EQ(S().OrderQ->Count(), 0);
  ReplaceSession(nullptr);
  EXPECT_EQ(nqAddBatchOrder(1, records.data(), ids, batch), NQ_NOT_INITIALISED);
}

TEST_F(BatchEntryTest, LaterOrdersJoinTheFirstOrdersBatchAndTheRecordsShowIt) {
  std::vector<TNewOrderRec> records = Batch(3);
  records[1].BuySell = 'S';
  Outcome outcome = Add(records);
  ASSERT_EQ(outcome.code, NQ_SUCCESS);
  EXPECT_EQ(outcome.orderIDs, (std::vector<std::string>{"500", "501", "502"}));
  EXPECT_EQ(outcome.batchID, "500");
  EXPECT_STREQ(records[0].BatchID, "");
  EXPECT_STREQ(records[1].BatchID, "500");
  EXPECT_STREQ(records[2].BatchID, "500");
  for (const char* id : {"500", "501", "502"}) EXPECT_EQ(BatchOf(id), "500") << id;
  const std::vector<SentFrame> frames = Sent("3301");
  ASSERT_EQ(frames.size(), 3u);
  for (std::size_t i = 0; i < frames.size(); ++i) {
    EXPECT_EQ(frames[i].Field("OID"), outcome.orderIDs[i]);
    EXPECT_EQ(frames[i].Field("BtID"), "500");
    EXPECT_TRUE(frames[i].locksFree);
  }
  EXPECT_EQ(frames[1].Field("BS"), "2");
  EXPECT_EQ(TakeOrderCallbacks().size(), 3u);

  // Later orders without a batch join the first order's own ID, also when the first order
  // brings a batch of its own; an order that brings its own keeps it.
  records = Batch(3);
  std::strcpy(records[0].BatchID, "B7");
  std::strcpy(records[2].BatchID, "C1");
  outcome = Add(records);
  ASSERT_EQ(outcome.code, NQ_SUCCESS);
  EXPECT_EQ(outcome.orderIDs, (std::vector<std::string>{"503", "504", "505"}));
  EXPECT_EQ(outcome.batchID, "503");
  EXPECT_STREQ(records[1].BatchID, "503");
  EXPECT_STREQ(records[2].BatchID, "C1");
  EXPECT_EQ(BatchOf("503"), "B7");
  EXPECT_EQ(BatchOf("504"), "503");
  EXPECT_EQ(BatchOf("505"), "C1");
}

// The parent and the trigger are checked as each order is added, not beforehand: the orders
// added before a refused one stay and the batch is the first order's.
TEST_F(BatchEntryTest, AParentOrTriggerRefusedWhileAddingKeepsTheOrdersBeforeIt) {
  struct Row {
    const char* condition;
    std::size_t refused;
    std::function<void(TNewOrderRec&)> edit;
    std::int32_t code;
  };
  const Row rows[] = {
      {"parent unknown", 1, [](TNewOrderRec& r) { std::strcpy(r.ParentID, "77"); }, NQ_INVALID_ORDER_ID},
      {"trigger date without its time", 2,
       [](TNewOrderRec& r) {
         std::strcpy(r.TriggerDate, "01022027");
         std::strcpy(r.TriggerTime, "");
       },
       NQ_UNEXPECTED_ERROR},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.condition);
    Standard();
    std::vector<TNewOrderRec> records = Batch(3);
    row.edit(records[row.refused]);
    const std::int32_t orders = S().OrderQ->Count();
    const std::size_t sent = Sent("3301").size();
    const Outcome outcome = Add(records);
    EXPECT_EQ(outcome.code, row.code);
    EXPECT_EQ(S().OrderQ->Count() - orders, static_cast<std::int32_t>(row.refused));
    ASSERT_EQ(Sent("3301").size() - sent, row.refused);
    EXPECT_EQ(outcome.batchID, outcome.orderIDs[0]);
    EXPECT_EQ(outcome.orderIDs[row.refused], "untouched");
  }
}

TEST_F(BatchEntryTest, AnOrderRefusedWhileAddingEndsTheBatchAndTheOrdersBeforeItStay) {
  // One host ID left, and the host hands out no more: the second order finds none.
  S().ClearNewOrderIDs();
  S().AddPreAllocatedOrderID("900");
  S().SetOrderIDRequestState(1);
  std::vector<TNewOrderRec> records = Batch(3);
  const Outcome outcome = Add(records);
  EXPECT_EQ(outcome.code, NQ_DATABASE_DOWN);
  EXPECT_EQ(outcome.orderIDs, (std::vector<std::string>{"900", "untouched", "untouched"}));
  EXPECT_EQ(outcome.batchID, "900");
  EXPECT_EQ(S().OrderQ->Count(), 1);
  ASSERT_EQ(Sent("3301").size(), 1u);
  EXPECT_EQ(Sent("3301")[0].Field("BtID"), "900");
  // The refused order's record shows the batch it was to join; the one not reached does not.
  EXPECT_STREQ(records[1].BatchID, "900");
  EXPECT_STREQ(records[2].BatchID, "");
}

TEST_F(BatchEntryTest, OrdersWaitingForHostIDsJoinTheBatchUnderItsHostID) {
  S().ClearNewOrderIDs();
  std::vector<TNewOrderRec> records = Batch(3);
  const Outcome outcome = Add(records);
  ASSERT_EQ(outcome.code, NQ_SUCCESS);
  EXPECT_EQ(outcome.orderIDs, (std::vector<std::string>{"N1", "N2", "N3"}));
  EXPECT_EQ(outcome.batchID, "N1");
  EXPECT_TRUE(Sent("3301").empty());
  // A customer request waiting under a local ID for its aggregate order waiting likewise.
  TAggOrderRec aggregate{};
  std::strcpy(aggregate.TraderAccount, "ACC1");
  std::strcpy(aggregate.Exchange, "LME");
  std::strcpy(aggregate.ContractName, "CU");
  std::strcpy(aggregate.ContractDate, "MAR27");
  char aggregateID[11] = {};
  ASSERT_EQ(nqAddAggregateOrder(&aggregate, aggregateID), NQ_SUCCESS);
  TCustRequestRec request{};
  std::memcpy(&request, &aggregate, offsetof(TCustRequestRec, Unused1));
  std::strcpy(request.AggregateID, aggregateID);
  request.Lots = 2;
  ASSERT_EQ(nqAddCustRequest(&request, nullptr), NQ_SUCCESS);

  Grant({"700", "701", "702", "703", "704"}, 0);
  const std::vector<SentFrame> frames = Sent("3301");
  ASSERT_EQ(frames.size(), 5u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(frames[i].Field("OID"), std::to_string(700 + i));
    EXPECT_EQ(frames[i].Field("BtID"), "700");
  }
  EXPECT_EQ(frames[3].Field("OTy"), "AggOrder");
  EXPECT_EQ(frames[4].Field("POD"), frames[3].Field("OID"));
  EXPECT_EQ(S().OrderQ->GetCurrentOrder("704")->ParentID, "703");
}

}  // namespace
}  // namespace razadur
