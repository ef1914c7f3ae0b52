// Cancels: a working order by message 3303 built from its current snapshot, a held order here
// by a cancelled-held snapshot; an order the host has not acknowledged keeps the cancel in the
// amending list. Selections cancel nearest the market first.
#include <algorithm>
#include <cmath>

#include "base/callback_builders.h"
#include "base/debug_switches.h"
#include "base/number_text.h"
#include "base/record_text.h"
#include "base/trace.h"
#include "model/commodity_queue.h"
#include "model/contract_item.h"
#include "model/contract_queue.h"
#include "model/order_queue.h"
#include "model/price_updates.h"
#include "model/trader_account_queue.h"
#include "session/order_changes.h"
#include "session/session.h"

namespace razadur {
namespace {

using S = TOrderStatus;

// On this exchange a rejected order can still be cancelled; on others a rejected order counts as
// over.
constexpr std::string_view kRejectionCancelExchange = "IFX";

bool IsOneOf(S status, std::initializer_list<S> statuses) {
  return std::find(statuses.begin(), statuses.end(), status) != statuses.end();
}

// Says whether a cancel can be acted on now. A rejected order needs a contract and a commodity to
// find its exchange, and without either the answer is no.
bool Cancellable(const TOrderItem& entry) {
  if (IsOneOf(entry.OrderStatus, {S::osWorking, S::osPart, S::osORPIPart, S::osHeldOrder})) return true;
  if (entry.OrderStatus != S::osRejected || entry.Contract == nullptr) return false;
  const TCommodity* commodity = entry.Contract->Commodity();
  return commodity != nullptr && Trim(commodity->ExchangeName()) == kRejectionCancelExchange;
}

// A cancel for an order in one of these statuses is parked and tried again later, not dropped.
bool AwaitsHost(S status) { return IsOneOf(status, {S::osQueued, S::osSent, S::osCancelPending, S::osAmendPending}); }

// A held order is cancelled here: the cancelled-held snapshot joins the history, the price
// subscription and the contract key taken for it go, and the cancelled state is announced.
void CancelHeldOrder(TClassAPI& session, TOrderItem& entry, std::string_view userName) {
  // The held snapshot stays in the history as it was, and the cancelled state is a new one on top
  // of it.
  std::unique_ptr<TOrderItem> clone = CloneAs<TOrderItem>(entry);
  clone->OrderStatus = S::osCancHeldOrder;
  clone->UserName = std::string(userName);
  clone->Checked = false;
  // The contract and the ID are taken before Add, so the clean-up and the callback do not depend
  // on the old snapshot afterwards.
  TContractItem* contract = entry.Contract;
  const std::string id = entry.ID;
  const OrderAddResult added = session.OrderQ->Add(std::move(clone));
  if (contract != nullptr) {
    session.Subscriptions.Unsubscribe(*contract);
    session.OrderQ->RemoveHeldOrderContract(HeldOrderContractKey(*contract));
  }
  QueueOrderCallback(nqOrder, id, id, static_cast<std::uint8_t>(S::osCancHeldOrder),
                     added.entry != nullptr ? added.entry->OFSeqNumber : 0);
}

// The value decides the order of cancelling, and the key is only text for the trace. The entry is
// borrowed from the order queue.
struct Selected {
  double value;
  std::string key;
  TOrderItem* entry;
};

// Sides 0, 3 and 4 select both buys and sells; any other number must equal the numeric value of
// the order's own side.
bool SideSelected(std::int32_t side, const TOrderItem& entry) {
  return side == 0 || side == 3 || side == 4 || static_cast<std::int32_t>(entry.BuySell) == side;
}

}  // namespace

// Cancels one snapshot, parks the cancel or finds nothing to do. An order that is already over
// gives success, so a repeated cancel is no error to the caller.
std::int32_t CancelOrderItem(TClassAPI& session, TOrderItem& entry, std::string_view userName, TOrderSends& sends) {
  const std::string id = entry.ID;
  if (!Cancellable(entry)) {
    if (!AwaitsHost(entry.OrderStatus)) return NQ_SUCCESS;
    session.AmendingOrders.AddEntry(MakeAmendingEntry(id, TAmendAction::Cancel, nullptr, userName));
    if (DebugOn(kGenerateOrderLog)) TraceLine("Unable to cancel order " + id + " adding it to the amending list");
    // The status is read again after parking, because the host may have answered in between. If it
    // has, the cancel is carried out now instead of waiting for another update.
    const TOrderItem* now = session.OrderQ ? session.OrderQ->GetCurrentOrder(id) : nullptr;
    if (now != nullptr && !AwaitsHost(now->OrderStatus)) ProcessAmendingOrder(session, id, sends);
    return NQ_ORDER_HELD_IN_QUEUE;
  }
  if (entry.TraderAccount == nullptr || !entry.TraderAccount->Tradable) return NQ_VIEW_ONLY_ACCOUNT;
  if (entry.Contract == nullptr || !entry.Contract->IsTradable()) return NQ_CONTRACT_ACCESS_DENIED;
  // The set holds the addresses of snapshots, not order IDs. A second cancel of the same snapshot
  // stops here, while a newer snapshot of that order can be cancelled again.
  if (session.CancelsSent.contains(&entry)) {
    if (DebugOn(kGenerateOrderLog)) TraceLine("Order ID " + id + " is in state osCancelSent");
    return NQ_SUCCESS;
  }
  // The snapshot names the user who cancelled it.
  entry.UserName = std::string(userName);
  if (entry.OrderStatus == S::osHeldOrder) {
    session.CancelsSent.insert(&entry);
    CancelHeldOrder(session, entry, userName);
    return NQ_SUCCESS;
  }
  // The cancel names the order only; the host's reply brings the cancelled state.
  auto message = std::make_unique<TMSQTVSendOrder>();
  // Built before the snapshot is marked: if building fails with an exception, the order is not
  // recorded as cancelled and a later cancel can still go through.
  message->BuildOrder(kCancelOrderCode, entry, *session.OrderMessages);
  session.CancelsSent.insert(&entry);
  sends.Add(std::move(message));
  return NQ_SUCCESS;
}

// Closeness to the market as 100 minus the distance in percent. A buy at 99 against a best bid of
// 100 gives 99, and one at 250 gives -50. A buy is measured against the bid, a sell against the
// offer.
double NearMarketValue(const TOrderItem& entry) {
  if (entry.Contract == nullptr) return 0;
  // Read without the price record, so the caller's change mask and pending flag stay.
  const TPriceSlot best = entry.Contract->GetPrice(entry.BuySell == TPurchase::Buy ? kBidSlot : kOfferSlot);
  const double market = best.Blank != 0 ? 0 : best.Price;
  // With no market price there is nothing to divide by, and the order ranks as if it stood at the
  // market.
  if (market == 0) return 100;
  return 100 - std::fabs((market - entry.Price) * 100 / market);
}

// Writes the value with as many decimals as the tick size and at least seven whole digits. With a
// tick of "0.01", four characters give two decimals, so 99 becomes "0000099.00" and -50 becomes
// "-0000050.00".
std::string NearMarketKey(const TOrderItem& entry) {
  if (entry.Contract == nullptr) return {};
  const std::size_t tickLength = FloatToText(entry.Contract->TickSize()).size();
  const int decimals = tickLength < 3 ? 0 : static_cast<int>(tickLength - 2);
  const double value = NearMarketValue(entry);
  std::string digits = FormatFixed(std::fabs(value), decimals);
  const std::size_t point = digits.find('.');
  const std::size_t whole = point == std::string::npos ? digits.size() : point;
  if (whole < 7) digits.insert(0, 7 - whole, '0');
  return (value < 0 ? "-" : "") + digits;
}

std::int32_t CancelOrdersInternal(TClassAPI& session, const CancelSelection& selection, std::string_view userName,
                                  std::string_view routine, TOrderSends& sends) {
  if (!session.OrderQ || session.OrderQ->Count() == 0) return NQ_NO_DATA;
  TTraderAccountItem* account =
      session.TraderAccountQ ? session.TraderAccountQ->FindOrAdd(selection.traderAccount) : nullptr;
  if (account == nullptr) return NQ_TRADER_NOT_FOUND;
  const TContractItem* contract = nullptr;
  // With all contracts selected, the contract and also the side of the selection are ignored.
  if (!selection.allContracts) {
    contract = session.ContractQ ? session.ContractQ->GetContractItem(Trim(selection.exchange),
                                                                      Trim(selection.contractName),
                                                                      Trim(selection.contractDate))
                                 : nullptr;
    if (contract == nullptr) return NQ_UNKNOWN_CONTRACT;
  }
  std::vector<Selected> selected;
  // Walks from the last history to the first. The stable sort below keeps that sequence among
  // orders with equal values.
  for (std::int32_t i = session.OrderQ->Count(); i-- > 0;) {
    TOrderItem* entry = session.OrderQ->HistoryAt(i)->CurrentOrder();
    if (entry == nullptr || entry->TraderAccount != account) continue;
    if (!selection.allContracts && (entry->Contract != contract || !SideSelected(selection.side, *entry))) continue;
    // Narrower than Cancellable: rejected orders are not picked up by a selection, and neither are
    // those still waiting for the host.
    if (!IsOneOf(entry->OrderStatus, {S::osWorking, S::osPart, S::osORPIPart, S::osHeldOrder})) continue;
    // With the filter on, a user's selection reaches only the orders whose current snapshot
    // carries that user's name.
    if (session.UserIDFilter && Trim(entry->UserName) != Trim(userName)) continue;
    selected.push_back({NearMarketValue(*entry), NearMarketKey(*entry), entry});
  }
  // By value, not by text: a key below zero (an order more than 100% away) sorts last.
  std::stable_sort(selected.begin(), selected.end(),
                   [](const Selected& a, const Selected& b) { return a.value > b.value; });
  // Cancelling starts only once the selection is complete, since cancelling a held order adds a
  // snapshot to the queue that the loop above walks.
  for (const Selected& item : selected) {
    if (DebugOn(kTraceAppCalls)) {
      TraceLine(selection.allContracts
                    ? std::string(routine) + " is cancelling " + item.entry->ID + " NrMktStr " + item.key
                    : std::string(routine) + " is cancelling " + item.entry->ID);
    }
    // The code for each order is dropped, so one refusal does not stop the rest. The call also
    // succeeds when no order matched.
    CancelOrderItem(session, *item.entry, userName, sends);
  }
  return NQ_SUCCESS;
}

void ProcessAmendingOrder(TClassAPI& session, std::string_view orderID, TOrderSends& sends) {
  // Taken out under the list's own lock, carried out after it: the amendment may park again.
  const std::optional<TAmendingEntry> parked = session.AmendingOrders.Take(orderID);
  if (!parked) return;
  const std::string id = AmendingOrderID(*parked);
  const bool orderLog = DebugOn(kGenerateOrderLog);
  TOrderItem* current = session.OrderQ ? session.OrderQ->GetCurrentOrder(id) : nullptr;
  if (parked->Action == static_cast<std::uint8_t>(TAmendAction::Amend)) {
    // Queued and amend-pending are accepted although the host has not answered: AmendOrderInternal
    // parks the amendment again for them. In a status outside this list the amendment is dropped,
    // with a trace line if the order log is on.
    if (current != nullptr && IsOneOf(current->OrderStatus, {S::osQueued, S::osSent, S::osWorking, S::osPart,
                                                             S::osCancelPending, S::osAmendPending,
                                                             S::osORPIFilled, S::osORPIPart})) {
      if (orderLog) TraceLine("Amending of Order dynamically sent due to order update.  Order ID = " + id);
      AmendOrderInternal(session, id, parked->Amend, ReadRecordText(parked->UserName, sizeof parked->UserName),
                         sends);
    } else if (orderLog) {
      TraceLine("Amending of Order cancelled due to invaid order state.  Order ID = " + id);
    }
    return;
  }
  if (orderLog) TraceLine("Cancel of Order dynamically sent due to order update.  Order ID = " + id);
  // One cancel at most, and none for an order that is over.
  if (current == nullptr || IsOneOf(current->OrderStatus, {S::osCancelled, S::osBalCancelled, S::osFilled})) return;
  // The cancel runs under the name of the user who asked for it, and is parked again if the order
  // is once more waiting for the host.
  CancelOrderItem(session, *current, ReadRecordText(parked->UserName, sizeof parked->UserName), sends);
}

}  // namespace razadur
