// A logged-on model session with an order queue whose order messages are recorded instead of
// sent: one exchange and contract, the order types that amendments, cancels and triggered
// synthetic orders use, and a tradable account.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/callback_queue.h"
#include "link/order_messages.h"
#include "link/tag_value_fields.h"
#include "model/model_fixture.h"
#include "model/order_queue.h"
#include "razadur.h"
#include "session/order_changes.h"

namespace razadur::testing {

// Lets tests amend and cancel orders on a model session and inspect the host messages that result,
// without a connection. The recorder stands in as the session's order-message context and stores
// each frame it is handed, while the fixture fills the model and keeps a pointer to that recorder.
// Reports put orders into the queue; an amendment or cancel then works on them under the model
// lock and collects its messages, which reach the recorder once the lock is released.
class RecordingOrderSender final : public OrderMessageContext {
 public:
  bool OptionMarginGranted() const override { return false; }
  double TotalProfitLoss(const TTraderAccountItem&) override { return 0; }
  double MarginFigure(const TOrderItem&, std::string_view, std::int32_t) override { return 0; }
  double AccountMarginFigure(const TOrderItem&) override { return 0; }
  double OptionPremium(const TContractItem&, TPurchase, double) override { return 0; }
  TOrderThrottle& Throttle() override { return throttle; }
  ThrottleSettings CurrentThrottleSettings() const override {
    ThrottleSettings settings;
    // With the throttle disabled here and no wake event below, sending has no throttle settings to
    // wait on.
    settings.enabled = false;
    return settings;
  }
  platform::Event* ThrottleWake() override { return nullptr; }
  // Skips the frame's first two characters before parsing, since the tagged fields start after
  // them. Returning true tells the sender that the frame went out.
  bool SendHostFrame(std::string_view frame) override {
    TFieldsList fields;
    fields.SetFields(frame.substr(2));
    sent.push_back({fields.GetFieldValue("Msg", 0), fields.GetFieldValue("OID", 0), std::string(frame.substr(2))});
    return true;
  }

  struct Sent {
    std::string code;
    std::string orderID;
    std::string text;
  };
  std::vector<Sent> sent;
  TOrderThrottle throttle;
};

class OrderChangesTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    ClearCallbacks();
    auto recorder = std::make_unique<RecordingOrderSender>();
    // The raw pointer is taken before the move, because the session owns the recorder from the
    // next line on.
    sender = recorder.get();
    S().OrderMessages = std::move(recorder);
    S().LoggedOn = true;
    S().UserName = "TRADER";
    S().OrderQ = std::make_unique<TOrderQ>(S().OrderModel.get());
    commodity = AddCommodity("LME", "CU");
    commodity->TicksPerPoint = 100;
    commodity->TickSize = 0.01;
    contract = AddContract(commodity, "F", "MAR27");
    market = AddOrderType("Market", 1, 0);
    limit = AddOrderType("Limit", 2, 1);
    stop = AddOrderType("SynthStop", 6, 1);
    stopLimit = AddOrderType("SynthStopLimit", 7, 2);
    touched = AddOrderType("SynthMIT", 9, 1);
    aggregate = AddOrderType("Aggregate", 25, 0);
    account = AddAccount("ACC1", true);
  }

  void TearDown() override {
    // The queue holds a plain pointer to the session's order model, so it goes before the base
    // class tears the session down.
    S().OrderQ.reset();
    ClearCallbacks();
    ModelTest::TearDown();
  }

  using ModelTest::AddOrderType;
  TOrderTypeItem* AddOrderType(const std::string& name, std::uint16_t id, std::uint8_t prices) {
    return AddOrderType("LME", name, id, prices);
  }

  // A report of order `id` entering its history.
  TOrderItem* Report(const std::string& id, TOrderStatus status, double price = 100, TPurchase side = TPurchase::Buy,
                     TOrderTypeItem* type = nullptr) {
    auto entry = std::make_unique<TOrderItem>(S().OrderModel.get());
    entry->ID = id;
    entry->OrderStatus = status;
    entry->TargetLots = 5;
    // A queued order has nothing working yet: 0 actual lots against a target of 5. Any other
    // status reports all 5.
    entry->ActualLots = status == TOrderStatus::osQueued ? 0 : 5;
    entry->Contract = contract;
    entry->OrderType = type != nullptr ? type : limit;
    entry->TraderAccount = account;
    entry->BuySell = side;
    entry->Price = price;
    // Counts up from 1 across all orders, so a second report of the same ID ranks after the first.
    entry->OrderHistorySeq = ++historySeq;
    return S().OrderQ->Add(std::move(entry)).entry;
  }

  TAmendOrderRec AmendTo(const std::string& price, std::int32_t lots, const std::string& reference = "") {
    TAmendOrderRec record;
    // Zeroing leaves each text field that is not set below an empty string. The price and
    // reference must fit their fields, as strcpy does not check.
    std::memset(&record, 0, sizeof record);
    std::strcpy(record.Price, price.c_str());
    record.Lots = lots;
    std::strcpy(record.TraderAccount, "ACC1");
    std::strcpy(record.Reference, reference.c_str());
    return record;
  }

  // The amendment under the model lock, then what it built goes out.
  std::int32_t Amend(const std::string& id, const TAmendOrderRec& record) {
    // Declared outside the locked block so that the collected messages outlive the lock. They are
    // sent whatever the result code is.
    TOrderSends sends;
    std::int32_t result = 0;
    {
      std::lock_guard lock(S().ModelLock);
      result = AmendOrderInternal(S(), id, record, S().UserName, sends);
    }
    sends.SendAll(*S().OrderMessages, ThrottleWait::Never);
    return result;
  }

  std::int32_t Cancel(const std::string& id) {
    TOrderSends sends;
    std::int32_t result = 0;
    {
      std::lock_guard lock(S().ModelLock);
      TOrderItem* entry = S().OrderQ->GetCurrentOrder(id);
      // An unknown ID returns here, releasing the lock with nothing sent.
      if (entry == nullptr) return NQ_INVALID_ORDER_ID;
      result = CancelOrderItem(S(), *entry, S().UserName, sends);
    }
    sends.SendAll(*S().OrderMessages, ThrottleWait::Never);
    return result;
  }

  // One entry per frame in sending order, code and order ID joined by a colon: code 3620 with ID
  // 501 gives "3620:501".
  std::vector<std::string> SentCodes() const {
    std::vector<std::string> codes;
    for (const auto& message : sender->sent) codes.push_back(message.code + ":" + message.orderID);
    return codes;
  }

  void SetLastTrade(double price, std::int32_t volume) {
    contract->SetPriceValue(kLastTradeSlot, price, false, volume, TPriceStamp{});
  }

  RecordingOrderSender* sender = nullptr;
  TCommodity* commodity = nullptr;
  TContractItem* contract = nullptr;
  TOrderTypeItem* market = nullptr;
  TOrderTypeItem* limit = nullptr;
  TOrderTypeItem* stop = nullptr;
  TOrderTypeItem* stopLimit = nullptr;
  TOrderTypeItem* touched = nullptr;
  TOrderTypeItem* aggregate = nullptr;
  TTraderAccountItem* account = nullptr;
  std::int32_t historySeq = 0;
};

}  // namespace razadur::testing
