// A model session with one exchange, a futures and an options contract, order types and
// accounts, an order queue, and an order context that records what the queue asks of it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/callback_queue.h"
#include "model/order_context.h"
#include "model/order_queue.h"
#include "model/stream_codec.h"
#include "model_fixture.h"
#include "razadur.h"

namespace razadur::testing {

// Gives the order tests a context that logs what the queue asks of it, and a fixture that builds
// contracts, order types and accounts around one queue. The queue calls the context, which answers
// lookups from the session and appends the other requests to public vectors for a test to compare.
// Counters, delays and switches are plain fields, so a test can change them between two calls. The
// queue and the snapshots hold a raw pointer to the context, so it is created before them and
// outlives them. A separate writer builds stored sections by hand, including histories that a save
// leaves out.
class RecordingOrderContext : public OrderContext {
 public:
  explicit RecordingOrderContext(TClassAPI& session) : session_(session) {}

  std::recursive_mutex& ModelLock() override { return session_.ModelLock; }
  bool Downloading() const override { return downloading; }
  // The counter holds the next free number, so the first call gives 0 and leaves 1.
  std::int32_t NextRequestID() override { return requestCounter++; }
  // Works on the next free number: a value of 41 moves a lower counter to 42, and a counter
  // already at 42 stays.
  void KeepRequestIDAbove(std::int32_t value) override {
    if (requestCounter <= value) requestCounter = value + 1;
  }
  // This counter holds the last number given, not the next one: from 0 the first ID is "S1".
  std::string NewHeldOrderID() override { return "S" + std::to_string(++heldCounter); }
  void KeepHeldOrderNumberAbove(std::int32_t number) override { heldCounter = std::max(heldCounter, number); }
  void KeepLocalOrderNumberAbove(std::int32_t number) override { localCounter = std::max(localCounter, number); }
  std::string UserName() const override { return "TRADER"; }
  std::int32_t SentFailureDelay() const override { return sentDelay; }
  std::int32_t QueuedFailureDelay() const override { return queuedDelay; }
  bool OptionMarginGranted() const override { return optionMargin; }
  TContractQ* Contracts() override { return session_.ContractQ.get(); }
  TOrderTypeQ* OrderTypes() override { return session_.OrderTypeQ.get(); }
  TTraderAccountQ* Accounts() override { return session_.TraderAccountQ.get(); }
  void MoveOrderFills(std::string_view orderID, TTraderAccountItem* from, TTraderAccountItem* to,
                      TOrderItem&) override {
    moves.push_back({std::string(orderID), from, to});
  }
  void RemoveMarginOrder(TOrderItem& entry) override { marginRemoved.push_back(&entry); }
  void UpdateMarginOrder(TOrderItem& entry) override { marginUpdated.push_back(&entry); }
  void ProcessAmendingOrder(std::string_view orderID) override { amending.emplace_back(orderID); }
  void CheckSyntheticOrders(TContractItem&, std::string_view orderID) override { triggerChecks.emplace_back(orderID); }
  void OrderRenamed(std::string_view oldID, std::string_view newID) override {
    renames.emplace_back(std::string(oldID), std::string(newID));
  }
  void SendSyntheticOrder(TOrderList& history) override { triggered.push_back(history.ID()); }
  void HeldOrderClosed(TContractItem& contract) override { heldClosed.push_back(&contract); }
  // The entry may be freed after this call, so tests compare the stored address and do not read
  // through it.
  void ForgetOrderEntry(TOrderItem& entry) override { forgotten.push_back(&entry); }

  struct Move {
    std::string orderID;
    TTraderAccountItem* from;
    TTraderAccountItem* to;
  };

  bool downloading = false;
  bool optionMargin = false;
  std::int32_t requestCounter = 0;
  std::int32_t heldCounter = 0;
  std::int32_t localCounter = 0;
  std::int32_t sentDelay = 5;
  std::int32_t queuedDelay = 5;
  std::vector<Move> moves;
  std::vector<const TOrderItem*> marginRemoved;
  std::vector<const TOrderItem*> marginUpdated;
  std::vector<std::string> amending;
  std::vector<std::string> triggerChecks;
  std::vector<std::pair<std::string, std::string>> renames;
  std::vector<const TOrderItem*> forgotten;
  std::vector<std::string> triggered;
  std::vector<const TContractItem*> heldClosed;

 private:
  TClassAPI& session_;
};

// An order queue section as an earlier build wrote it: every history with an ID, local ("N")
// and held ("S") ones included, in the given order.
inline std::string EarlierOrderSection(const std::vector<const TOrderList*>& histories) {
  // Layout: the count, then for each history its ID, one Fresh byte and its entries. The count
  // comes from the vector and its pointers are followed unchecked, so a null from a failed lookup
  // must not be passed in.
  TMemoryStream stream;
  WriteVarInt(stream, static_cast<std::int32_t>(histories.size()));
  for (const TOrderList* history : histories) {
    WriteStreamString(stream, history->ID());
    WriteChar(stream, history->Fresh ? 1 : 0);
    history->WriteEntries(stream);
  }
  return stream.Bytes();
}

class OrderTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    // The callback queue is reached through free functions, not through the fixture, so records
    // left in it would be counted by the next test. It is emptied here and again in TearDown.
    ClearCallbacks();
    context = std::make_unique<RecordingOrderContext>(S());
    TCommodity* commodity = AddCommodity("LME", "CU");
    commodity->TicksPerPoint = 100;
    future = AddContract(commodity, "F", "MAR27");
    option = AddContract(commodity, "C", "MAR27 C 9000");
    limit = AddOrderType("LME", "Limit", 2, 1);
    stop = AddOrderType("LME", "SynthStop", 6, 1);
    gtc = AddOrderType("LME", "GTC", 2, 1);
    // This flag is the one difference from "Limit" besides the name; the exchange-close test
    // relies on it.
    gtc->GTCFlag = 'Y';
    account = AddAccount("ACC1", true);
    other = AddAccount("ACC2", true);
    orders = std::make_unique<TOrderQ>(context.get());
  }

  void TearDown() override {
    // The queue goes first, while the contracts and accounts that its entries point to still
    // exist.
    orders.reset();
    ClearCallbacks();
    ModelTest::TearDown();
  }

  // A snapshot of order `id` on the futures contract.
  std::unique_ptr<TOrderItem> Snapshot(const std::string& id, TOrderStatus status, std::int32_t target = 10,
                                       std::int32_t actual = 10, std::int32_t filled = 0) {
    auto entry = std::make_unique<TOrderItem>(context.get());
    entry->ID = id;
    entry->OrderStatus = status;
    entry->TargetLots = target;
    entry->ActualLots = actual;
    entry->Filled = filled;
    entry->Contract = future;
    entry->OrderType = limit;
    entry->TraderAccount = account;
    entry->BuySell = TPurchase::Buy;
    entry->Price = 9000.5;
    // Rises with each snapshot built, whatever its ID, so by default a later snapshot counts as
    // newer. Tests that need another order overwrite it before adding.
    entry->OrderHistorySeq = ++historySeq;
    return entry;
  }

  // The history owns the entry; the returned pointer is good until the entry is dropped or the
  // queue is reset.
  TOrderItem* AddSnapshot(const std::string& id, TOrderStatus status, std::int32_t target = 10,
                          std::int32_t actual = 10, std::int32_t filled = 0) {
    return orders->Add(Snapshot(id, status, target, actual, filled)).entry;
  }

  std::vector<TOrderStatus> Statuses(const std::string& id) {
    std::vector<TOrderStatus> statuses;
    // An unknown ID is not created by the lookup and gives an empty vector; otherwise the statuses
    // run newest first.
    const TOrderList* history = orders->FindOrderList(id, false);
    for (std::int32_t i = 0; history != nullptr && i < history->Count(); ++i) {
      statuses.push_back(history->At(i)->OrderStatus);
    }
    return statuses;
  }

  std::unique_ptr<RecordingOrderContext> context;
  std::unique_ptr<TOrderQ> orders;
  TContractItem* future = nullptr;
  TContractItem* option = nullptr;
  TOrderTypeItem* limit = nullptr;
  TOrderTypeItem* stop = nullptr;
  TOrderTypeItem* gtc = nullptr;
  TTraderAccountItem* account = nullptr;
  TTraderAccountItem* other = nullptr;
  std::int32_t historySeq = 0;
};

}  // namespace razadur::testing
