// A session for the entry of new orders: reference data (an exchange with its order types,
// contracts, tradable and view-only accounts), both links up, twenty host IDs in the pool and
// every frame sent to the host recorded (with whether the model and order-ID locks were free
// while it went out).
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/callback_queue.h"
#include "hostsim/tag_value_writer.h"
#include "link/connection.h"
#include "link/link_services.h"
#include "link/logon_rights.h"
#include "link/order_id_message.h"
#include "link/tag_value_fields.h"
#include "model/order_fixture.h"
#include "model/order_queue.h"
#include "razadur.h"

namespace razadur::testing {

struct SentFrame {
  std::string code;
  std::string payload;
  std::string Field(std::string_view tag) const {
    TFieldsList fields;
    fields.SetFields(payload);
    return fields.GetFieldValue(tag, 0);
  }
  int Count(std::string_view tag) const {
    TFieldsList fields;
    fields.SetFields(payload);
    return fields.FieldCount(tag);
  }
  // Whether another thread could take the model lock and the order-ID lock while it was sent.
  bool locksFree = false;
};

inline std::mutex sentLock;
inline std::vector<SentFrame> sent;

inline bool RecordFrame(TLinkSession& session, TPriceSource, FrameKind, std::string_view frame) {
  SentFrame record;
  record.payload = std::string(frame.substr(2));
  record.code = record.Field("Msg");
  record.locksFree = std::async(std::launch::async, [&session] {
                       std::unique_lock model(session.ModelLock, std::try_to_lock);
                       std::unique_lock ids(static_cast<TClassAPI&>(session).OrderIDLock, std::try_to_lock);
                       return model.owns_lock() && ids.owns_lock();
                     }).get();
  std::lock_guard lock(sentLock);
  sent.push_back(std::move(record));
  return true;
}

// Records what a trigger check found in place when it was called.
class TriggerProbe : public RecordingOrderContext {
 public:
  using RecordingOrderContext::RecordingOrderContext;
  void CheckSyntheticOrders(TContractItem& contract, std::string_view orderID) override {
    RecordingOrderContext::CheckSyntheticOrders(contract, orderID);
    subscriptionsAtCheck = contract.PriceSubscriptionCount;
    callbacksAtCheck = QueuedCallbackCount();
  }
  std::int32_t subscriptionsAtCheck = -1;
  std::size_t callbacksAtCheck = 0;
};

class NewOrderTest : public OrderTest {
 protected:
  void SetUp() override {
    OrderTest::SetUp();
    {
      std::lock_guard lock(sentLock);
      sent.clear();
    }
    S().Services.SendFrame = &RecordFrame;
    probe = std::make_unique<TriggerProbe>(S());
    S().OrderQ = std::make_unique<TOrderQ>(probe.get());
    market = AddOrderType("LME", "Market", 1, 0);
    stopLimit = AddOrderType("LME", "SynthSL", 7, 2);
    AddOrderType("LME", "RFQ", 48, 0);
    AddOrderType("LME", "Auto", 3, 1)->AutoCreated = true;
    AddAccount("VIEW", false);
    // A restricted strategy on an exchange that restricts them.
    future->Exchange()->TicketType = 'E';
    restricted = AddContract(future->Commodity(), "BC", "MAR27 BC");
    S().UserName = "TRADER";
    Standard();
  }
  void TearDown() override {
    OrderTest::TearDown();
    probe.reset();
  }

  // Logged on, both links up, the price link not required, twenty new host IDs (from 500) in
  // the pool.
  void Standard() {
    S().LoggedOn = true;
    S().HostConnection = Connected(TPriceSource::psHost);
    S().PriceConnection = Connected(TPriceSource::psPriceFeed);
    *GrantedFlagForBit(S(), 7) = false;
    S().ClearNewOrderIDs();
    for (int i = 0; i < 20; ++i) S().AddPreAllocatedOrderID(std::to_string(nextHostID++));
    S().SetOrderIDRequestState(0);
  }
  std::shared_ptr<TConnection> Connected(TPriceSource source) {
    auto connection = std::make_shared<TConnection>(S(), source);
    connection->Connected = true;
    return connection;
  }

  static TNewOrderRec LimitBuy() {
    TNewOrderRec record{};
    std::strcpy(record.TraderAccount, "ACC1");
    std::strcpy(record.OrderType, "Limit");
    std::strcpy(record.Exchange, "LME");
    std::strcpy(record.ContractName, "CU");
    std::strcpy(record.ContractDate, "MAR27");
    record.BuySell = 'B';
    std::strcpy(record.Price, "9000.5");
    record.Lots = 4;
    return record;
  }
  static TProtectionRec Protection() {
    TProtectionRec record{};
    std::strcpy(record.Pr1Price, "9010");
    std::strcpy(record.Pr2Price, "9020");
    std::strcpy(record.Pr3Price, "9030");
    std::strcpy(record.StPrice, "8990");
    std::strcpy(record.StSteps1, "0");
    std::strcpy(record.StSteps2, "0");
    return record;
  }

  std::vector<SentFrame> Sent(const std::string& code) {
    std::lock_guard lock(sentLock);
    std::vector<SentFrame> frames;
    for (const SentFrame& frame : sent) {
      if (frame.code == code) frames.push_back(frame);
    }
    return frames;
  }
  std::int32_t PoolCount() {
    std::lock_guard lock(S().OrderIDLock);
    return S().PreAllocatedOrderIDs.Count();
  }
  void Grant(std::vector<std::string> ids, int status) {
    hostsim::TagValueWriter message("3622");
    for (const std::string& id : ids) message.Add("OID", id);
    message.Add("Sts", std::to_string(status));
    TFieldsList fields;
    fields.SetFields(message.Text());
    TMPreAllocatedOrderIDs(S()).ReceiveFields(fields);
  }

  std::unique_ptr<TriggerProbe> probe;
  int nextHostID = 500;
  TOrderTypeItem* market = nullptr;
  TOrderTypeItem* stopLimit = nullptr;
  TContractItem* restricted = nullptr;
};

}  // namespace razadur::testing
