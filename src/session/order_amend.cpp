// Amendments, re-parenting and done-for-day: a clone of the order's current snapshot takes the
// new values and goes into the history, and message 3302 carries it to the host; an order the
// host has not acknowledged keeps the amendment in the amending list.
#include <cstring>
#include <mutex>

#include "base/callback_builders.h"
#include "base/caller_text.h"
#include "base/debug_switches.h"
#include "base/host_numbers.h"
#include "base/number_text.h"
#include "base/record_text.h"
#include "base/trace.h"
#include "base/unexpected_error.h"
#include "model/commodity_queue.h"
#include "model/contract_item.h"
#include "model/exchange_queue.h"
#include "model/order_queue.h"
#include "model/order_type_queue.h"
#include "model/trader_account_queue.h"
#include "session/aggregate_entry.h"
#include "session/order_changes.h"
#include "session/session.h"

namespace razadur {
namespace {

using S = TOrderStatus;

// These two order type IDs decide the parent rules below: a customer request goes under an
// aggregate order, and an order of another type goes under a customer request. Both types also
// skip the price and lot check of an amendment.
constexpr std::int32_t kAggregateOrder = 25;
constexpr std::int32_t kCustomerRequest = 26;
constexpr std::string_view kAmendRoutine = "nqAmendOrder";

// The width comes from the array type, so a read stays inside the field and a caller cannot pass a
// wrong length.
template <std::size_t Width>
std::string Field(const char (&field)[Width]) {
  return ReadRecordText(field, Width);
}

bool IsOneOf(S status, std::initializer_list<S> statuses) {
  for (S s : statuses) {
    if (s == status) return true;
  }
  return false;
}

// The host has not acknowledged the order or its last change yet.
bool AwaitsHost(S status) { return IsOneOf(status, {S::osQueued, S::osSent, S::osCancelPending, S::osAmendPending}); }

// An entry without a contract gives 0 ticks, which the price conversions below then receive.
std::int32_t TicksOf(const TOrderItem& entry) {
  return entry.Contract != nullptr ? entry.Contract->TicksPerPoint() : 0;
}

// A record's price as the entry holds its prices; nothing for a text that does not read.
std::optional<double> RecordPrice(std::string_view text, std::int32_t ticksPerPoint) {
  // The text counts only up to a '*', so "101.5*A" reads as "101.5". Without a '*' find gives npos
  // and substr keeps the whole text.
  const std::string trimmed = Trim(text.substr(0, text.find('*')));
  // A blank price reads as zero, so it matches an order held at price 0 instead of counting as
  // unreadable.
  if (trimmed.empty()) return 0.0;
  if (!TextToFloat(trimmed)) return std::nullopt;
  return PriceTextToValue(trimmed, ticksPerPoint);
}

// The held price is turned into text and back with the same ticks, so both sides have gone through
// the same conversion and can be compared exactly. A text that does not read is never the same
// price.
bool SamePrice(std::string_view text, double held, std::int32_t ticksPerPoint) {
  const std::optional<double> value = RecordPrice(text, ticksPerPoint);
  return value && *value == PriceTextToValue(FloatToText(held), ticksPerPoint);
}

bool SameText(std::string_view recordText, std::string_view held) { return Trim(recordText) == Trim(held); }

// A blank in the record stands for a character the order never had set. It works in this direction
// only: a zero character in the record does not match a held blank.
bool SameChar(char recordValue, char held) { return recordValue == held || (recordValue == ' ' && held == '\0'); }

const TExchange* ExchangeOf(const TOrderItem& entry) {
  return entry.Contract != nullptr ? entry.Contract->Exchange() : nullptr;
}

// The parked amendment for an order the host has not yet acknowledged.
std::int32_t ParkAmendment(TClassAPI& session, const std::string& id, const TAmendOrderRec& amend,
                           std::string_view userName, S status, TOrderSends& sends) {
  // The entry is stored before the status is read again. If the host's answer arrived after the
  // caller looked at the status, that update found nothing parked, and the amendment would be left
  // in the list.
  session.AmendingOrders.AddEntry(MakeAmendingEntry(id, TAmendAction::Amend, &amend, userName));
  if (DebugOn(kGenerateOrderLog)) {
    TraceLine("Unable to amend order " + id + " adding it to the amending list. Order status: " +
              std::to_string(static_cast<int>(status)));
  }
  // The order is looked up afresh, because the status passed in may be out of date.
  // ProcessAmendingOrder takes the entry out of the list before acting, so an entry is carried out
  // by one taker.
  const TOrderItem* now = session.OrderQ->GetCurrentOrder(id);
  if (now != nullptr && !AwaitsHost(now->OrderStatus)) {
    ProcessAmendingOrder(session, id, sends);
  }
  // The caller gets this code even when the amendment was carried out just above; the result of
  // that run is not reported here.
  return NQ_ORDER_HELD_IN_QUEUE;
}

// The checks of the status: 0 when the amendment may go on.
std::int32_t CheckAmendable(const TClassAPI& session, const TOrderItem& entry, const TAmendOrderRec& amend) {
  // The order's present status picks the checks: open orders are checked for prices, lots and
  // exchange, finished ones for the account alone, and a status not listed is refused.
  switch (entry.OrderStatus) {
    case S::osWorking:
    case S::osPart:
    case S::osORPIPart:
    case S::osHeldOrder: {
      const TOrderTypeItem* type = entry.OrderType;
      const std::int32_t typeID = type != nullptr ? type->OrderTypeID : 0;
      // An order without a type has type ID 0, so it is still checked, with no required prices.
      if (typeID != kAggregateOrder && typeID != kCustomerRequest) {
        if (const std::int32_t code = CheckPricesAndLots(Field(amend.Price), Field(amend.Price2), amend.Lots, type,
                                                         type != nullptr ? type->PricesRequired : 0);
            code != 0) {
          return code;
        }
      }
      // Where the exchange does not take amendments, or is not known, the price and lots must stay
      // as they are, but other fields may change. An order for 10 lots can get a new reference
      // there, while a change to 12 lots is refused.
      const TExchange* exchange = ExchangeOf(entry);
      if (exchange == nullptr || !exchange->AmendEnabled) {
        if (!SamePrice(Field(amend.Price), entry.Price, TicksOf(entry)) || amend.Lots != entry.TargetLots) {
          return NQ_AMEND_NOT_ENABLED;
        }
      }
      return NQ_SUCCESS;
    }
    case S::osBalCancelled:
    case S::osFilled:
      // A finished order can move to another account only when the session permits amendments
      // after the trade. With the same account the amendment passes, which leaves room for a new
      // reference.
      if (!session.PostTradeAmendEnabled && Trim(Field(amend.TraderAccount)) != Trim(entry.TraderAccountName())) {
        return NQ_AMEND_NOT_ENABLED;
      }
      return NQ_SUCCESS;
    default:
      return NQ_INVALID_ORDER_STATE;
  }
}

void ApplyAmendment(TOrderItem& clone, const TAmendOrderRec& amend, const TriggerMoment& trigger,
                    std::string_view userName, TClassAPI& session) {
  // The status is copied first because the clone's own status is overwritten further down, and the
  // later test for a held order must see the old one.
  const S status = clone.OrderStatus;
  // The ticks come from the clone's contract, which the amendment does not replace.
  const std::int32_t ticks = TicksOf(clone);
  // The trigger written in this branch is already in UTC. AmendOrderInternal converts it for these
  // same three statuses, so the two lists must be kept in step; a status added only here would get
  // an empty trigger.
  if (IsOneOf(status, {S::osWorking, S::osPart, S::osHeldOrder})) {
    clone.SetTraderAccountName(Field(amend.TraderAccount));
    clone.Price = PriceTextToValue(Field(amend.Price), ticks);
    clone.Price2 = PriceTextToValue(Field(amend.Price2), ticks);
    clone.TargetLots = amend.Lots;
    clone.LinkedOrder = Field(amend.LinkedOrder);
    clone.OpenOrClose = amend.OpenOrClose;
    clone.SetReference(Field(amend.Reference));
    clone.Priority = amend.Priority;
    clone.MaxClipSize = amend.MaxClipSize;
    clone.LocalUserName = Field(amend.LocalUserName);
    clone.LocalTraderAccount = Field(amend.LocalTraderAccount);
    clone.LocalBOF = Field(amend.LocalBOF);
    clone.LocalOrderID = Field(amend.LocalOrderID);
    clone.LocalEAC = Field(amend.LocalEAC);
    clone.RoutingID1 = Field(amend.RoutingID1);
    clone.RoutingID2 = Field(amend.RoutingID2);
    clone.TriggerDate = trigger.date;
    clone.TriggerTime = trigger.time;
  } else if (IsOneOf(status, {S::osBalCancelled, S::osFilled})) {
    clone.SetTraderAccountName(Field(amend.TraderAccount));
    clone.SetReference(Field(amend.Reference));
  }
  // From here on the fields are taken over whatever the status, which is how a re-parenting or a
  // done-for-day change also reaches an order that is already filled.
  clone.ParentID = Field(amend.ParentID);
  clone.DoneForDay = amend.DoneForDay;
  clone.BatchID = Field(amend.BatchID);
  clone.BatchCount = amend.BatchCount;
  clone.BatchStatus = Field(amend.BatchStatus);
  clone.BigRefField = Field(amend.BigRefField);
  // A held order is amended without the host, so it stays held and takes a new request ID as its
  // update sequence. Any other order becomes amend-pending, and further amendments are parked
  // while it stays so.
  if (status == S::osHeldOrder) {
    clone.UpdateSequence = session.NextRequestID();
  } else {
    clone.OrderStatus = S::osAmendPending;
  }
  clone.UserName = std::string(userName);
  clone.SenderLocationID = Field(amend.SenderLocationID);
  clone.Rawprice = Field(amend.Rawprice);
  clone.Rawprice2 = Field(amend.Rawprice2);
  clone.ExecutionID = Field(amend.ExecutionID);
  clone.ClientID = Field(amend.ClientID);
  clone.YDSPAudit = Field(amend.YDSPAudit);
  clone.ICSNearLegPrice = Field(amend.ICSNearLegPrice);
  clone.ICSFarLegPrice = Field(amend.ICSFarLegPrice);
}

std::int32_t TypeIDOf(const TOrderItem& entry) { return entry.OrderType != nullptr ? entry.OrderType->OrderTypeID : 0; }

// The account, contract and side of a new parent as the order names them.
template <class Values>
Values ParentValuesOf(const TOrderItem& order) {
  // The contract is used without a test, so the order must have one. CreateParent makes sure of
  // that before it calls this.
  Values values;
  values.TraderAccount = order.TraderAccountName();
  values.Exchange = order.Contract->ExchangeStr();
  values.ContractName = order.Contract->CommodityStr();
  values.ContractDate = order.Contract->ContractDateName;
  values.BuySell = order.BuySell == TPurchase::Buy ? 'B' : 'S';
  return values;
}

// The parent that nqReParent's "-1" asks for: an aggregate order over a customer request, a
// customer request over any other order but an aggregate one (none: no ID). Made only when
// the move can then be amended, so that a refused move leaves no stray parent at the host.
OrderEntryResult CreateParent(TClassAPI& session, const TOrderItem& order, TOrderSends& sends) {
  if (order.Contract == nullptr || !order.Contract->IsTradable()) return {NQ_CONTRACT_ACCESS_DENIED, {}};
  // Queued and amend-pending orders are included because their move is not refused but parked
  // until the host has answered.
  if (!IsOneOf(order.OrderStatus, {S::osQueued, S::osAmendPending, S::osWorking, S::osPart, S::osORPIPart,
                                   S::osHeldOrder, S::osBalCancelled, S::osFilled})) {
    return {NQ_INVALID_ORDER_STATE, {}};
  }
  const std::int32_t type = TypeIDOf(order);
  // Success with an empty order ID means that no parent was made. ReParentInternal then finds no
  // parent order and answers NQ_INVALID_PARENT_ORDER.
  if (type == kAggregateOrder) return {NQ_SUCCESS, {}};
  if (type == kCustomerRequest) {
    // The aggregate parent takes the account, contract and side of the request but no lots or
    // price, and starts as not done for the day.
    TAggOrderValues aggregate = ParentValuesOf<TAggOrderValues>(order);
    aggregate.DoneForDay = 'N';
    return EnterParentAggregateOrder(session, aggregate, sends);
  }
  TCustRequestValues request = ParentValuesOf<TCustRequestValues>(order);
  // The request is entered for the order's actual lots, not its target lots, and the price goes
  // over as text.
  request.Lots = order.ActualLots;
  request.Price = FloatToText(order.Price);
  return EnterParentCustRequest(session, request, sends);
}

// The stored UTC trigger as the caller's local 'DDMMYYYY' and 'HHMMSS'; empty texts for no
// trigger or one that does not read.
TriggerMoment LocalTrigger(const TOrderItem& entry) {
  return TriggerToLocal(Trim(entry.TriggerDate), Trim(entry.TriggerTime)).value_or(TriggerMoment{});
}

// The record's local trigger against the stored UTC one.
bool SameTrigger(const TAmendOrderRec& amend, const TOrderItem& entry) {
  // The record's moment is converted to UTC before comparing, since the order stores UTC. A
  // trigger that does not convert counts as different.
  const std::optional<TriggerMoment> trigger = TriggerToUTC(Field(amend.TriggerDate), Field(amend.TriggerTime));
  return trigger && trigger->date == Trim(entry.TriggerDate) && trigger->time == Trim(entry.TriggerTime);
}

}  // namespace

// Texts are compared trimmed and prices by value, so padding or another way of writing the same
// number is no difference. The account, the reference and the Local and RoutingID fields are not
// compared. AmendOrderInternal uses the result to let a record without differences through on an
// account that may not trade.
bool AmendDiffers(const TAmendOrderRec& amend, const TOrderItem& entry) {
  const std::int32_t ticks = TicksOf(entry);
  return !(SamePrice(Field(amend.Price), entry.Price, ticks) && SamePrice(Field(amend.Price2), entry.Price2, ticks) &&
           amend.Lots == entry.TargetLots && SameText(Field(amend.LinkedOrder), entry.LinkedOrder) &&
           SameChar(amend.OpenOrClose, entry.OpenOrClose) && amend.Priority == entry.Priority &&
           SameTrigger(amend, entry) && SameText(Field(amend.BatchID), entry.BatchID) &&
           SameText(Field(amend.BatchType), entry.BatchType) && amend.BatchCount == entry.BatchCount &&
           SameText(Field(amend.ParentID), entry.ParentID) && SameChar(amend.DoneForDay, entry.DoneForDay) &&
           SameText(Field(amend.BigRefField), entry.BigRefField) &&
           SameText(Field(amend.SenderLocationID), entry.SenderLocationID) &&
           SameText(Field(amend.Rawprice), entry.Rawprice) && SameText(Field(amend.Rawprice2), entry.Rawprice2) &&
           SameText(Field(amend.ExecutionID), entry.ExecutionID) && SameText(Field(amend.ClientID), entry.ClientID) &&
           SameText(Field(amend.ESARef), entry.ESARef));
}

// The common path of an amendment, whether it comes from a caller's record, a re-parenting, a
// done-for-day toggle or the amending list. It checks, clones, changes the clone and adds it to
// the history; the message is only put into sends, and goes out when SendAll is called.
std::int32_t AmendOrderInternal(TClassAPI& session, std::string_view orderID, const TAmendOrderRec& amend,
                                std::string_view userName, TOrderSends& sends) {
  if (!session.LoggedOn) return NQ_NOT_LOGGED_ON;
  if (!session.OrderQ || session.OrderQ->Count() == 0) return NQ_NO_DATA;
  // Blanks are trimmed before the cut, so leading blanks do not use up the length of the ID.
  const std::string id = Trim(orderID).substr(0, kOrderIDLength);
  TOrderItem* entry = session.OrderQ->GetCurrentOrder(id);
  if (entry == nullptr) return NQ_INVALID_ORDER_ID;
  if (entry->Contract == nullptr || !entry->Contract->IsTradable()) return NQ_CONTRACT_ACCESS_DENIED;
  if (DebugOn(kTraceAppCalls)) {
    TraceLine("nqAmendOrder " + id + Field(amend.TraderAccount) + Field(amend.Price) + std::to_string(amend.Lots) +
              " status 0");
  }
  // The account is the one named in the amendment, not the order's present one, so a move to
  // another account is judged by whether the new account may trade.
  TTraderAccountItem* account =
      session.TraderAccountQ ? session.TraderAccountQ->FindOrAdd(Field(amend.TraderAccount)) : nullptr;
  if (account == nullptr) return NQ_TRADER_NOT_FOUND;
  if (!account->Tradable && AmendDiffers(amend, *entry)) return NQ_VIEW_ONLY_ACCOUNT;

  const S status = entry->OrderStatus;
  // Parking comes before the status checks, which would refuse these two statuses. The amendment
  // is checked when it is taken from the list, against the order as it is then.
  if (status == S::osQueued || status == S::osAmendPending) return ParkAmendment(session, id, amend, userName, status, sends);
  if (const std::int32_t code = CheckAmendable(session, *entry, amend); code != NQ_SUCCESS) return code;
  TriggerMoment trigger;
  // Only the statuses whose trigger ApplyAmendment writes need a conversion. For a filled order a
  // bad trigger text in the record is therefore no error.
  if (IsOneOf(status, {S::osWorking, S::osPart, S::osHeldOrder})) {
    const std::optional<TriggerMoment> moment = TriggerToUTC(Field(amend.TriggerDate), Field(amend.TriggerTime));
    // A conversion error of the call: traced and answered as unexpected.
    if (!moment) {
      return HandleUnexpectedError(kAmendRoutine, "trigger date or time is not valid", "std::invalid_argument");
    }
    trigger = *moment;
  }

  // The change is made on a copy, so the snapshot already in the history keeps its values, and a
  // failure before Add leaves the order as it was.
  std::unique_ptr<TOrderItem> clone = CloneAs<TOrderItem>(*entry);
  clone->Checked = false;
  ApplyAmendment(*clone, amend, trigger, userName, session);
  // Read after ApplyAmendment, which leaves a held order held and turns the others amend-pending.
  // It must also be read before the clone is moved away.
  const bool held = clone->OrderStatus == S::osHeldOrder;
  std::unique_ptr<TMSQTVSendOrder> message;
  if (!held) {
    // Built before the clone joins the history: a snapshot the message cannot carry changes
    // nothing.
    message = std::make_unique<TMSQTVSendOrder>();
    message->BuildOrder(kAmendOrderCode, *clone, *session.OrderMessages);
  }
  // The queue owns the snapshot from here and clone is empty, so the code below reads it through
  // added.entry.
  const OrderAddResult added = session.OrderQ->Add(std::move(clone));
  // No host reply will announce the change of a held order, so the callback is queued here. For
  // the other orders the message goes to the host instead.
  if (held) {
    QueueOrderCallback(nqOrder, added.entry->ID, added.entry->ID, static_cast<std::uint8_t>(added.entry->OrderStatus),
                       added.entry->OFSeqNumber);
  } else {
    sends.Add(std::move(message));
  }
  return NQ_SUCCESS;
}

// The reverse of ApplyAmendment: it writes the order's present values into a record, so that a
// caller can replace one field and send the rest unchanged. A field that ApplyAmendment takes over
// but this leaves out would be cleared by each move or toggle.
TAmendOrderRec AmendRecordOf(const TOrderItem& entry) {
  TAmendOrderRec record;
  // Fields not written below stay zero bytes, not leftover memory.
  std::memset(&record, 0, sizeof record);
  WriteRecordText(record.Price, FloatToText(entry.Price));
  WriteRecordText(record.Price2, FloatToText(entry.Price2));
  record.Lots = entry.TargetLots;
  WriteRecordText(record.LinkedOrder, entry.LinkedOrder);
  record.OpenOrClose = entry.OpenOrClose;
  WriteRecordText(record.TraderAccount, entry.TraderAccountName());
  WriteRecordText(record.Reference, entry.Reference());
  record.Priority = entry.Priority;
  // The stored trigger is UTC, but AmendOrderInternal expects local time and converts it. One hour
  // ahead of UTC, a stored 090000 becomes 100000 here and 090000 again there; copied unconverted,
  // it would move an hour with every amendment.
  const TriggerMoment trigger = LocalTrigger(entry);
  WriteRecordText(record.TriggerDate, trigger.date);
  WriteRecordText(record.TriggerTime, trigger.time);
  WriteRecordText(record.BatchID, entry.BatchID);
  WriteRecordText(record.BatchType, entry.BatchType);
  record.BatchCount = entry.BatchCount;
  WriteRecordText(record.BatchStatus, entry.BatchStatus);
  WriteRecordText(record.ParentID, entry.ParentID);
  record.DoneForDay = entry.DoneForDay;
  WriteRecordText(record.BigRefField, entry.BigRefField);
  WriteRecordText(record.SenderLocationID, entry.SenderLocationID);
  WriteRecordText(record.Rawprice, entry.Rawprice);
  WriteRecordText(record.Rawprice2, entry.Rawprice2);
  WriteRecordText(record.ExecutionID, entry.ExecutionID);
  WriteRecordText(record.ClientID, entry.ClientID);
  WriteRecordText(record.ESARef, entry.ESARef);
  // The rest keeps the order's values, so a move or a toggle changes nothing else.
  WriteRecordText(record.YDSPAudit, entry.YDSPAudit);
  WriteRecordText(record.ICSNearLegPrice, entry.ICSNearLegPrice);
  WriteRecordText(record.ICSFarLegPrice, entry.ICSFarLegPrice);
  record.MaxClipSize = entry.MaxClipSize;
  WriteRecordText(record.LocalUserName, entry.LocalUserName);
  WriteRecordText(record.LocalTraderAccount, entry.LocalTraderAccount);
  WriteRecordText(record.LocalBOF, entry.LocalBOF);
  WriteRecordText(record.LocalOrderID, entry.LocalOrderID);
  WriteRecordText(record.LocalEAC, entry.LocalEAC);
  WriteRecordText(record.RoutingID1, entry.RoutingID1);
  WriteRecordText(record.RoutingID2, entry.RoutingID2);
  return record;
}

std::int32_t ReParentInternal(TClassAPI& session, std::string_view orderID, std::string_view newParentID,
                              TOrderSends& sends) {
  if (!session.LoggedOn) return NQ_NOT_LOGGED_ON;
  if (!session.OrderQ || session.OrderQ->Count() == 0) return NQ_NO_DATA;
  const std::string id = Trim(orderID).substr(0, kOrderIDLength);
  const TOrderItem* order = session.OrderQ->GetCurrentOrder(id);
  if (order == nullptr) return NQ_INVALID_ORDER_ID;
  // An order without a parent has nothing to move from.
  if (Trim(order->ParentID).empty()) return NQ_INVALID_PARENT_ORDER;
  const TOrderItem* parent = nullptr;
  // "-1" asks for a new parent; any other text is looked up as the ID of an existing order.
  if (Trim(newParentID) == "-1") {
    const OrderEntryResult created = CreateParent(session, *order, sends);
    if (created.code != NQ_SUCCESS) return created.code;
    // Looked up again after the parent was entered through the same session, so the code below
    // works on the order's current snapshot and not on the earlier one.
    order = session.OrderQ->GetCurrentOrder(id);
    if (!created.orderID.empty()) parent = session.OrderQ->GetCurrentOrder(created.orderID);
  } else {
    parent = session.OrderQ->GetCurrentOrder(newParentID);
  }
  // This covers both an unknown parent ID and the case in which CreateParent had no parent to
  // make.
  if (parent == nullptr) return NQ_INVALID_PARENT_ORDER;
  const std::int32_t orderType = TypeIDOf(*order);
  const std::int32_t parentType = TypeIDOf(*parent);
  // Two pairings are allowed. A request may go under an aggregate order whatever their contracts;
  // an ordinary order may go under a request only if both have the same contract and account,
  // compared as pointers to the shared items.
  const bool requestUnderAggregate = orderType == kCustomerRequest && parentType == kAggregateOrder;
  const bool orderUnderRequest = orderType != kAggregateOrder && orderType != kCustomerRequest &&
                                 parentType == kCustomerRequest && parent->Contract == order->Contract &&
                                 parent->TraderAccount == order->TraderAccount;
  if (!requestUnderAggregate && !orderUnderRequest) return NQ_INVALID_PARENT_ORDER;
  // The record repeats the order's own values and only the parent changes, so the usual amendment
  // path can carry the move, including parking it.
  TAmendOrderRec record = AmendRecordOf(*order);
  WriteRecordText(record.ParentID, parent->ID);
  return AmendOrderInternal(session, order->ID, record, session.UserName, sends);
}

std::int32_t DoneForDayInternal(TClassAPI& session, std::string_view orderID, TOrderSends& sends) {
  if (!session.LoggedOn) return NQ_NOT_LOGGED_ON;
  if (!session.OrderQ || session.OrderQ->Count() == 0) return NQ_NO_DATA;
  const TOrderItem* order = session.OrderQ->GetCurrentOrder(orderID);
  if (order == nullptr) return NQ_INVALID_ORDER_ID;
  // Only an aggregate order can be marked done for the day; an order without a type is refused as
  // well.
  if (order->OrderType == nullptr || order->OrderType->OrderTypeID != kAggregateOrder) {
    return NQ_DONE_FOR_DAY_NOT_ALLOWED;
  }
  TAmendOrderRec record = AmendRecordOf(*order);
  // A toggle: 'Y' becomes 'N', and any other value, including one never set, becomes 'Y'. Calling
  // twice therefore undoes the first call once that has been applied.
  record.DoneForDay = order->DoneForDay == 'Y' ? 'N' : 'Y';
  return AmendOrderInternal(session, order->ID, record, session.UserName, sends);
}

// Messages go out in the order they were added, so what CreateParent added leaves before the
// amendment that names the new parent. The list is emptied afterwards, so a second call does not
// send them again.
void TOrderSends::SendAll(OrderMessageContext& context, ThrottleWait wait) {
  for (const auto& message : messages_) message->Send(context, wait);
  messages_.clear();
}

}  // namespace razadur
