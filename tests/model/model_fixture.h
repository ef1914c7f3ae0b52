// A session holding empty reference-data queues, with the trace file in a temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/callback_queue.h"
#include "base/client_path.h"
#include "session/session.h"
#include "base/trace.h"
#include "model/commodity_queue.h"
#include "model/contract_queue.h"
#include "model/exchange_queue.h"
#include "model/margin_rating_queue.h"
#include "model/order_type_queue.h"
#include "model/trader_account_queue.h"
#include "razadur.h"
#include "support/test_support.h"

namespace razadur::testing {

// Gives each test a fresh session with its own reference-data queues and a trace file under a
// temporary client folder. The Add helpers build an item, keep a raw pointer to it, move it into a
// session queue and return the pointer, so tests can go on changing an item that the queue owns.
// Contracts build on the rest: a commodity comes first, and its template is found or made on the
// way. These pointers and S() are for use between SetUp and TearDown, as TearDown replaces the
// session with null.
class ModelTest : public ::testing::Test {
 protected:
  // The order callbacks queued so far, in order; other callbacks are dropped with them.
  static std::vector<nqOrderCallbackRecord> TakeOrderCallbacks() {
    std::vector<nqOrderCallbackRecord> records;
    // Taking a record removes it, so the loop empties the queue and a second call returns only
    // what was queued in between.
    while (auto record = TakeCallback()) {
      if (record->kind != nqOrder) continue;
      nqOrderCallbackRecord order{};
      // The payload is raw bytes, so it is copied into a real record instead of being read through
      // a cast pointer; it must hold at least sizeof order bytes.
      std::memcpy(&order, record->payload.data(), sizeof order);
      records.push_back(order);
    }
    return records;
  }

  void SetUp() override {
    // The path is set before the trace file starts, so that the file lands in the temporary
    // folder.
    SetClientPath(folder_.clientPath());
    StartTraceFile();
    auto session = std::make_unique<TClassAPI>();
    session->ExchangeQ = std::make_unique<TExchangeQ>();
    session->CommodityQ = std::make_unique<TCommodityQ>();
    session->OrderTypeQ = std::make_unique<TOrderTypeQ>();
    session->TraderAccountQ = std::make_unique<TTraderAccountQ>();
    session->ExchangeRateQ = std::make_unique<TExchangeRateQ>();
    session->MarginRatingQ = std::make_unique<TMarginRatingQ>();
    session->ContractQ = std::make_unique<TContractQ>();
    ReplaceSession(std::move(session));
  }

  void TearDown() override {
    // The session goes while the trace file is still open; folder_ is a member and outlasts both.
    ReplaceSession(nullptr);
    CloseTraceFile();
  }

  TClassAPI& S() { return *Session(); }

  std::string TraceText() { return ReadWholeFile(CurrentTraceFileName()); }

  // Runs `work` on a thread while the contract file is being read (a read that does not end):
  // whether it finished within a generous limit. A look-up still waiting then is released.
  bool FinishesWhileContractsRead(const std::function<void()>& work) {
    S().ContractsReading = true;
    std::atomic<bool> done{false};
    std::thread worker([&] {
      work();
      done = true;
    });
    // The result is taken before the event is set, so work that ends only because of the release
    // still counts as not finished.
    const bool finished = WaitFor([&] { return done.load(); }, std::chrono::seconds(30));
    // Without this a look-up still waiting would keep join() from returning; the join must come
    // before done and work go out of scope, as the thread uses both by reference.
    S().EndingEvent.Set();
    worker.join();
    // Leaves the event unset again, so that later waits in the same test are not released at once.
    S().EndingEvent.Reset();
    return finished;
  }

  TCommodity* AddCommodity(const std::string& exchange, const std::string& name) {
    auto commodity = std::make_unique<TCommodity>();
    commodity->SetExchangeName(exchange);
    commodity->Name = name;
    TCommodity* added = commodity.get();
    // ASSERT_TRUE cannot stand in a function that returns a value, so a refused duplicate fails
    // the test here without stopping it.
    EXPECT_TRUE(S().CommodityQ->AddItem(std::move(commodity)).inserted);
    added->Exchange->AddOwner(added);
    return added;
  }

  TContractTemplate* AddTemplate(TCommodity* commodity, const std::string& type) {
    auto t = std::make_unique<TContractTemplate>();
    t->commodity = commodity;
    t->ContractType = type;
    TContractTemplate* added = t.get();
    EXPECT_TRUE(S().ContractTemplates->AddItem(std::move(t)).inserted);
    return added;
  }

  // A contract with one leg of the type, its expiry as a delta.
  TContractItem* AddContract(TCommodity* commodity, const std::string& type, const std::string& name,
                             const std::string& expiry = "20270101") {
    TContractTemplate* t = S().ContractTemplates->ItemByKey(
        TContractTemplateList::MakeKey(commodity->ExchangeName(), commodity->Name, type));
    // A second contract of the same exchange, commodity and type shares the template of the first,
    // since adding another under that key would fail the insertion check.
    if (t == nullptr) t = AddTemplate(commodity, type);
    auto contract = std::make_unique<TContractItem>();
    contract->ContractTemplate = t;
    contract->ContractDateName = name;
    contract->DeltaList().SetLegs({{type, "", "", "", ""}});
    contract->DeltaList().SetDelta("XD", expiry);
    TContractItem* added = contract.get();
    EXPECT_TRUE(S().ContractQ->Add(std::move(contract)).inserted);
    commodity->AddOwner(added);
    return added;
  }

  TOrderTypeItem* AddOrderType(const std::string& exchange, const std::string& name, std::uint16_t id,
                               std::uint8_t pricesRequired) {
    auto type = std::make_unique<TOrderTypeItem>();
    type->SetExchangeName(exchange);
    type->Name = name;
    type->OrderTypeID = id;
    type->PricesRequired = pricesRequired;
    TOrderTypeItem* added = type.get();
    EXPECT_TRUE(S().OrderTypeQ->AddItem(std::move(type)).inserted);
    return added;
  }

  TTraderAccountItem* AddAccount(const std::string& name, bool tradable) {
    auto item = std::make_unique<TTraderAccountItem>();
    item->TraderAccount = name;
    item->Tradable = tradable;
    TTraderAccountItem* added = item.get();
    EXPECT_TRUE(S().TraderAccountQ->AddItem(std::move(item)).inserted);
    return added;
  }

  TempFolder folder_;
};

inline std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string text;
  // The unsigned type keeps bytes from 0x80 up from turning negative and indexing before the
  // digits: 0x0A 0xFF gives "0A FF".
  for (unsigned char c : bytes) {
    if (!text.empty()) text += ' ';
    text += digits[c >> 4];
    text += digits[c & 15];
  }
  return text;
}

}  // namespace razadur::testing
