// Wholesale trades on arbitrary bytes: what the caller passes and what the host answers. An
// input is a header, patches of the caller's records, and a run of host reports, cut at the
// byte 0xFE. The header's first byte picks the kind of trade (bits 0-1), a strategy with three
// legs instead of the plain future (bit 2), a synthetic order type for both orders (bit 3) and
// the option-margin right (bit 4); its second byte is the fill-and-kill character. Each patch
// (offset high, offset low, length, bytes) overwrites the caller's block: the primary and the
// secondary new-order record, the leg prices, the basis record and the two AUs texts, which
// start as a valid crossing of one lot. Each report is a host 3601 applied to the model, whose
// pool hands out the IDs 5001 and 5002 first.
//
// No read past a record or a report; a sent wholesale message carries the two orders' IDs in
// its blocks (its leg fills name only them) and no control byte inside a value; both orders or
// neither enter the queue; every order kept afterwards has a status within the enumeration, an
// ID of at most ten characters, a reference of at most 25 and finite prices, and the watch
// lists hold only live entries.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "api/order_entry_records.h"
#include "api/wholesale_records.h"
#include "base/callback_queue.h"
#include "base/caller_text.h"
#include "link/connection.h"
#include "link/link_services.h"
#include "link/logon_rights.h"
#include "link/order_message.h"
#include "link/tag_value_fields.h"
#include "model/commodity_queue.h"
#include "model/contract_queue.h"
#include "model/contract_template.h"
#include "model/exchange_queue.h"
#include "model/fill_queue.h"
#include "model/model_context.h"
#include "model/model_positions.h"
#include "model/order_queue.h"
#include "model/order_type_queue.h"
#include "model/trader_account_queue.h"
#include "model/user_message_queue.h"
#include "session/session.h"
#include "session/wholesale_entry.h"
#include "order_queue_checks.h"
#include "wheat_future.h"

namespace {

using namespace razadur;

constexpr std::size_t kAUsWidth = 11;
// The option-margin right: bit 9 of the first mask of nqEnabledFunctionality.
constexpr int kOptionMarginBit = 9;

// The caller's records, in the order the patches address them.
struct CallerBlock {
  TNewOrderRec primary;
  TNewOrderRec secondary;
  TLegPricesRec legs;
  TBasisDetailRec basis;
  char aus1[kAUsWidth];
  char aus2[kAUsWidth];
};

std::vector<std::string> sentFrames;

bool RecordFrame(TLinkSession&, TPriceSource, FrameKind, std::string_view frame) {
  if (frame.size() >= 2) sentFrames.emplace_back(frame.substr(2));
  return true;
}

void AddOrderType(TClassAPI& session, const char* name, std::uint16_t id, std::uint8_t prices) {
  auto type = std::make_unique<TOrderTypeItem>();
  type->SetExchangeName("EXA");
  type->Name = name;
  type->OrderTypeID = id;
  type->PricesRequired = prices;
  session.OrderTypeQ->AddItem(std::move(type));
}

// A contract of the wheat commodity with the given legs.
void AddWheatContract(TClassAPI& session, const TContractItem& future, const char* name,
                      std::vector<TContractLeg> legs) {
  auto item = std::make_unique<TContractItem>();
  item->ContractTemplate = future.ContractTemplate;
  item->ContractDateName = name;
  item->DeltaList().SetLegs(std::move(legs));
  TContractItem* contract = item.get();
  if (session.ContractQ->Add(std::move(item)).inserted) future.Commodity()->AddOwner(contract);
}

struct WholesaleWorld {
  TClassAPI session;

  WholesaleWorld() {
    SetCurrentModel(&session);
    session.ExchangeQ = std::make_unique<TExchangeQ>();
    session.CommodityQ = std::make_unique<TCommodityQ>();
    session.ContractQ = std::make_unique<TContractQ>();
    session.FillQ = std::make_unique<TFillQ>(session.PositionModel.get());
    session.UserMessageQ = std::make_unique<TUserMessageQ>();
    const TContractItem* future = AddWheatFuture(session);
    AddWheatContract(session, *future, "JUN27", {{"F", "JUN27", "", "", ""}});
    AddWheatContract(session, *future, "MAR27-JUN27",
                     {{"SF", "", "", "", "2"}, {"SF", "JUN27", "", "", "-3"}, {"SF", "SEP27", "", "", "x"}});
    session.Services.SendFrame = &RecordFrame;
    auto host = std::make_shared<TConnection>(session, TPriceSource::psHost);
    host->Connected = true;
    session.HostConnection = host;
    session.LoggedOn = true;
    session.UserName = "TRADER";
    session.ThrottleEnabled = false;
  }

  // No orders, the account and order types, a pool of four IDs, nothing queued or sent.
  void Reset() {
    session.Subscriptions.UnsubscribeToAll();
    session.OrderQ = std::make_unique<TOrderQ>(session.OrderModel.get());
    session.UserMessageQ->Clear();
    ClearCallbacks();
    session.OrderTypeQ = std::make_unique<TOrderTypeQ>();
    AddOrderType(session, "LIMIT", 2, 1);
    AddOrderType(session, "SYNSTOP", 6, 1);
    session.TraderAccountQ = std::make_unique<TTraderAccountQ>();
    auto account = std::make_unique<TTraderAccountItem>();
    account->TraderAccount = "ACC";
    account->Tradable = true;
    session.TraderAccountQ->AddItem(std::move(account));
    session.ClearNewOrderIDs();
    for (const char* id : {"5001", "5002", "5003", "5004"}) session.AddPreAllocatedOrderID(id);
    session.SetOrderIDRequestState(0);
    sentFrames.clear();
  }
};

CallerBlock ValidCrossing() {
  CallerBlock block{};
  for (TNewOrderRec* order : {&block.primary, &block.secondary}) {
    std::strcpy(order->TraderAccount, "ACC");
    std::strcpy(order->OrderType, "LIMIT");
    std::strcpy(order->Exchange, "EXA");
    std::strcpy(order->ContractName, "WHEAT");
    std::strcpy(order->ContractDate, "MAR27");
    std::strcpy(order->Price, "100");
    order->Lots = 1;
  }
  block.primary.BuySell = 'B';
  block.secondary.BuySell = 'S';
  return block;
}

// Applies the patches up to the end of the section; returns where the reports start.
std::size_t ApplyPatches(CallerBlock& block, const std::uint8_t* data, std::size_t size) {
  auto* bytes = reinterpret_cast<std::uint8_t*>(&block);
  std::size_t at = 0;
  while (at < size && data[at] != 0xFE) {
    if (at + 3 > size) return size;
    const std::size_t offset = (static_cast<std::size_t>(data[at]) << 8 | data[at + 1]) % sizeof block;
    const std::size_t length = data[at + 2];
    at += 3;
    for (std::size_t i = 0; i < length && at < size; ++i, ++at) bytes[(offset + i) % sizeof block] = data[at];
  }
  return at < size ? at + 1 : size;
}

WholesaleRequest RequestOf(const CallerBlock& block, std::uint8_t flags, char fak) {
  WholesaleRequest request;
  request.kind = static_cast<WholesaleKind>(flags & 3);
  request.primary = ReadNewOrderRecord(block.primary);
  request.secondary = ReadNewOrderRecord(block.secondary);
  request.legPrices = ReadLegPricesRecord(&block.legs);
  request.fak = fak;
  request.basis = ReadBasisDetailRecord(block.basis);
  request.aus1 = CallerText(block.aus1, kAUsWidth);
  request.aus2 = CallerText(block.aus2, kAUsWidth);
  return request;
}

// A sent wholesale message holds the pair and nothing a value could forge.
void CheckSent(const WholesaleResult& result) {
  int wholesale = 0;
  for (const std::string& payload : sentFrames) {
    TFieldsList fields;
    fields.SetFields(payload);
    if (fields.GetFieldValue("Msg", 0) != "3310") continue;
    ++wholesale;
    if (result.code != 0) std::abort();
    // The orders' blocks come first; the leg fills after them name one order of the pair each.
    const int ids = fields.FieldCount("OID");
    if (ids < 2 || fields.GetFieldValue("OID", 0) != result.primaryID ||
        fields.GetFieldValue("OID", 1) != result.secondaryID) {
      std::abort();
    }
    for (int i = 2; i < ids; ++i) {
      const std::string id = fields.GetFieldValue("OID", i);
      if (id != result.primaryID && id != result.secondaryID) std::abort();
    }
    std::size_t start = 0;
    while (start < payload.size()) {
      std::size_t end = payload.find('\x01', start);
      if (end == std::string::npos) end = payload.size();
      if (payload.find('=', start) >= end) std::abort();
      for (std::size_t i = start; i < end; ++i) {
        const auto byte = static_cast<unsigned char>(payload[i]);
        if (byte < 0x20 || byte == 0x7F) std::abort();
      }
      start = end + 1;
    }
  }
  if (wholesale > 1) std::abort();
}

void ApplyReport(TClassAPI& session, const std::uint8_t* data, std::size_t size) {
  if (size == 0) return;
  // An exact copy, so that a read past the report's end is caught.
  const std::vector<char> message(data, data + size);
  TFieldsList fields;
  fields.SetFieldsFromBuffer(message.data(), message.size());
  TMOrder(session).ReceiveFields(fields);
  CheckOrderQueue(*session.OrderQ);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static WholesaleWorld world;
  if (size < 2) return 0;
  world.Reset();
  const std::uint8_t flags = data[0];
  *GrantedFlagForBit(world.session, kOptionMarginBit) = (flags & 16) != 0;
  CallerBlock block = ValidCrossing();
  if ((flags & 4) != 0) {
    std::strcpy(block.primary.ContractDate, "MAR27-JUN27");
    std::strcpy(block.secondary.ContractDate, "MAR27-JUN27");
  }
  if ((flags & 8) != 0) {
    std::strcpy(block.primary.OrderType, "SYNSTOP");
    std::strcpy(block.secondary.OrderType, "SYNSTOP");
  }
  const std::size_t reports = 2 + ApplyPatches(block, data + 2, size - 2);

  const WholesaleResult result = AddWholesaleOrderInternal(world.session, RequestOf(block, flags, static_cast<char>(data[1])));
  const std::int32_t kept = world.session.OrderQ->Count();
  // Both orders or neither; a failure after both were kept leaves them (99).
  if (result.code == 0 ? kept != 2 : result.code != NQ_UNEXPECTED_ERROR && kept != 0) std::abort();
  CheckSent(result);
  CheckOrderQueue(*world.session.OrderQ);

  std::size_t start = reports;
  for (std::size_t i = reports; i <= size; ++i) {
    if (i == size || data[i] == 0xFE) {
      ApplyReport(world.session, data + start, i - start);
      start = i + 1;
    }
  }
  return 0;
}
