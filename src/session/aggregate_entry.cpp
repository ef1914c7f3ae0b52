#include "session/aggregate_entry.h"

#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "base/callback_builders.h"
#include "base/date_text.h"
#include "base/debug_switches.h"
#include "base/host_numbers.h"
#include "base/number_text.h"
#include "base/trace.h"
#include "base/unexpected_error.h"
#include "link/order_messages.h"
#include "model/contract_item.h"
#include "model/contract_queue.h"
#include "model/order_queue.h"
#include "model/order_type_queue.h"
#include "model/trader_account_queue.h"
#include "platform/clock.h"
#include "razadur.h"
#include "session/order_changes.h"
#include "session/session.h"

namespace razadur {
namespace {

constexpr std::uint16_t kAggregateOrder = 25;
constexpr std::uint16_t kCustomerRequest = 26;

// An order type the library makes itself: its name, number and the prices it requires.
struct GroupType {
  std::string_view routine;
  std::string_view name;
  std::uint16_t typeID;
  std::uint8_t pricesRequired;
};
constexpr GroupType kAggregate{"nqAddAggORder", "AggOrder", kAggregateOrder, 0};
constexpr GroupType kRequest{"nqAddCustRequest", "CustReq", kCustomerRequest, 1};

struct DrawnID {
  std::int32_t code = NQ_SUCCESS;
  std::string id;
};

// The order ID, drawn before every other check and spent whatever they find; then the links.
DrawnID DrawEntryID(TClassAPI& session) {
  DrawnID drawn{NQ_SUCCESS, session.GetNewOrderID()};
  if (drawn.id.empty()) {
    drawn.code = NQ_DATABASE_DOWN;
  } else {
    drawn.code = CheckOrderLinks(session);
  }
  return drawn;
}

struct GroupItems {
  std::int32_t code = NQ_SUCCESS;
  TTraderAccountItem* account = nullptr;
  TContractItem* contract = nullptr;
};

// No contract access check: these orders trade nothing on the exchange themselves.
GroupItems FindGroupItems(TClassAPI& session, const TGroupOrderValues& order) {
  GroupItems items;
  items.account = session.TraderAccountQ ? session.TraderAccountQ->FindOrAdd(order.TraderAccount) : nullptr;
  if (items.account == nullptr) {
    items.code = NQ_TRADER_NOT_FOUND;
  } else if (!items.account->Tradable) {
    items.code = NQ_VIEW_ONLY_ACCOUNT;
  } else {
    items.contract = session.ContractQ ? session.ContractQ->GetContractItem(order.Exchange, order.ContractName,
                                                                            order.ContractDate)
                                       : nullptr;
    if (items.contract == nullptr) items.code = NQ_UNKNOWN_CONTRACT;
  }
  return items;
}

// A new queued entry of the type with the fields both kinds take; the host fills the rest.
std::unique_ptr<TOrderItem> NewGroupEntry(TClassAPI& session, const GroupType& type, const TGroupOrderValues& order,
                                          const GroupItems& items, const std::string& id) {
  if (!session.OrderQ || !session.OrderTypeQ) throw std::logic_error("the session has no order queue");
  auto entry = std::make_unique<TOrderItem>(session.OrderQ->Context());
  entry->Checked = false;
  entry->OrderStatus = TOrderStatus::osQueued;
  entry->ID = id.substr(0, kOrderIDLength);
  entry->OrderType =
      &session.OrderTypeQ->FindOrAddAutoType(items.contract->Exchange(), type.name, type.typeID, type.pricesRequired);
  entry->UserName = session.UserName;
  entry->TraderAccount = items.account;
  entry->Contract = items.contract;
  // The exchange name the host reports for the order, so that a customer request can name an
  // aggregate order before the host has answered for it, and an amendment carries it.
  entry->ExchangeName = items.contract->ExchangeStr();
  entry->BuySell = order.BuySell == 'B' ? TPurchase::Buy : TPurchase::Sell;
  const DateTime now = platform::Now();
  entry->DateClientSent = FormatDateTime("yyyymmdd", now);
  entry->TimeClientSent = FormatDateTime("hhnnss", now);
  entry->SetReference(order.Reference);
  entry->Priority = 0;
  entry->XRef = order.XRef;
  return entry;
}

// Into the order queue, onto the way to the host when the ID is a host ID, and announced.
OrderEntryResult KeepEntry(TClassAPI& session, std::unique_ptr<TOrderItem> entry, TOrderSends& sends) {
  // The order is new: it is never matched to a waiting local order.
  const std::string oldID = entry->ID;
  TOrderItem& kept = *session.OrderQ->Add(std::move(entry)).entry;
  if (HostStrToInt(kept.ID, 0) > 0) {
    auto message = std::make_unique<TMSQTVSendOrder>();
    message->BuildOrder(kNewOrderCode, kept, *session.OrderMessages);
    sends.Add(std::move(message));
  }
  QueueOrderCallback(nqOrder, kept.ID, oldID, static_cast<std::uint8_t>(kept.OrderStatus), kept.OFSeqNumber);
  return {NQ_SUCCESS, kept.ID};
}

OrderEntryResult EnterAggregate(TClassAPI& session, const TAggOrderValues& order, const std::string& id,
                                TOrderSends& sends) {
  if (DebugOn(kTraceAppCalls)) {
    TraceLine("nqAddAggOrder " + order.ContractName + " " + order.ContractDate + " " + std::string(1, order.BuySell));
  }
  const GroupItems items = FindGroupItems(session, order);
  if (items.code != NQ_SUCCESS) return {items.code, {}};
  std::unique_ptr<TOrderItem> entry = NewGroupEntry(session, kAggregate, order, items, id);
  entry->DoneForDay = order.DoneForDay;
  return KeepEntry(session, std::move(entry), sends);
}

// A price text of the request: empty reads as 0, anything else must be a number.
std::optional<double> RequestPrice(std::string_view text) {
  if (TrimView(text).empty()) return 0.0;
  return ReadHostFloat(text);
}

OrderEntryResult EnterRequest(TClassAPI& session, const TCustRequestValues& request, const std::string& id,
                              TOrderSends& sends) {
  if (DebugOn(kTraceAppCalls)) {
    TraceLine("nqAddCustRequest " + request.ContractName + " " + request.ContractDate + " " + request.AggregateID +
              " " + IntToText(request.Lots));
  }
  const GroupItems items = FindGroupItems(session, request);
  if (items.code != NQ_SUCCESS) return {items.code, {}};
  if (const std::int32_t code = CheckCustRequest(session, request); code != NQ_SUCCESS) return {code, {}};
  // A price that does not read would reach the host as 0.
  const std::optional<double> price = RequestPrice(request.Price);
  const std::optional<double> averagePrice = RequestPrice(request.AvgPrice);
  if (!price || !averagePrice) return {NQ_INVALID_PRICE, {}};
  std::unique_ptr<TOrderItem> entry = NewGroupEntry(session, kRequest, request, items, id);
  entry->TargetLots = request.Lots;
  entry->ActualLots = request.ActualLots;
  entry->AveragePrice = *averagePrice;
  entry->Price = *price;
  TraceLine("AddCustReq, OrderID = " + entry->ID + ", XRef = " + IntToText(entry->XRef));
  if (!Trim(request.AggregateID).empty()) entry->ParentID = session.OrderQ->GetCurrentOrder(request.AggregateID)->ID;
  return KeepEntry(session, std::move(entry), sends);
}

// The body runs with the sends it collects, which go out once it has returned and released
// the model lock.
template <class Body>
OrderEntryResult Guarded(TClassAPI& session, std::string_view routine, Body&& body) {
  return GuardedEntry(routine, [&]() -> OrderEntryResult {
    TOrderSends sends;
    const OrderEntryResult result = body(sends);
    sends.SendAll(*session.OrderMessages, ThrottleWait::Allowed);
    return result;
  });
}

template <class Values, class Enter>
OrderEntryResult AddGroupOrder(TClassAPI& session, const GroupType& type, const Values& order, Enter enter) {
  return Guarded(session, type.routine, [&](TOrderSends& sends) -> OrderEntryResult {
    const DrawnID drawn = DrawEntryID(session);
    if (drawn.code != NQ_SUCCESS) return {drawn.code, {}};
    std::lock_guard lock(session.ModelLock);
    return enter(session, order, drawn.id, sends);
  });
}

template <class Values, class Enter>
OrderEntryResult EnterParent(TClassAPI& session, const Values& order, TOrderSends& sends, Enter enter) {
  const DrawnID drawn = DrawEntryID(session);
  if (drawn.code != NQ_SUCCESS) return {drawn.code, {}};
  if (HostStrToInt(drawn.id, 0) <= 0) return {NQ_DATABASE_DOWN, {}};
  return enter(session, order, drawn.id, sends);
}

}  // namespace

std::int32_t CheckCustRequest(const TClassAPI& session, const TCustRequestValues& request) {
  if (Trim(request.AggregateID).empty()) return NQ_SUCCESS;
  const TOrderItem* aggregate = session.OrderQ ? session.OrderQ->GetCurrentOrder(request.AggregateID) : nullptr;
  if (aggregate == nullptr || aggregate->OrderType == nullptr || aggregate->OrderType->OrderTypeID != kAggregateOrder ||
      aggregate->Contract == nullptr) {
    return NQ_INVALID_PARENT_ORDER;
  }
  // Compared as the contract look-up reads the names: trimmed.
  const TContractItem& contract = *aggregate->Contract;
  if (Trim(request.Exchange) != Trim(aggregate->ExchangeName) ||
      Trim(request.ContractName) != Trim(contract.CommodityStr()) ||
      Trim(request.ContractDate) != Trim(contract.ContractDateName) ||
      Trim(request.TraderAccount) != Trim(aggregate->TraderAccountName())) {
    return NQ_INVALID_PARENT_ORDER;
  }
  return NQ_SUCCESS;
}

OrderEntryResult AddAggregateOrder(TClassAPI& session, const TAggOrderValues& order) {
  return AddGroupOrder(session, kAggregate, order, EnterAggregate);
}

OrderEntryResult AddCustRequest(TClassAPI& session, const TCustRequestValues& request) {
  return AddGroupOrder(session, kRequest, request, EnterRequest);
}

OrderEntryResult EnterParentAggregateOrder(TClassAPI& session, const TAggOrderValues& order, TOrderSends& sends) {
  return EnterParent(session, order, sends, EnterAggregate);
}

OrderEntryResult EnterParentCustRequest(TClassAPI& session, const TCustRequestValues& request, TOrderSends& sends) {
  return EnterParent(session, request, sends, EnterRequest);
}

}  // namespace razadur
