#include "session/session_order_context.h"

#include <algorithm>
#include <limits>

#include "model/contract_queue.h"
#include "model/fill_positions.h"
#include "model/margin_order_list.h"
#include "model/model_positions.h"
#include "model/order_item.h"
#include "model/order_queue.h"
#include "model/order_type_queue.h"
#include "model/trader_account_queue.h"
#include "session/order_changes.h"
#include "session/session.h"

namespace razadur {
std::recursive_mutex& TSessionOrderContext::ModelLock() { return session_.ModelLock; }

bool TSessionOrderContext::Downloading() const { return session_.Downloading; }

std::int32_t TSessionOrderContext::NextRequestID() { return session_.NextRequestID(); }

void TSessionOrderContext::KeepRequestIDAbove(std::int32_t value) {
  // A stored sequence at the top of the range leaves the counter where it is.
  if (value == std::numeric_limits<std::int32_t>::max()) return;
  int current = session_.RequestCounter.load();
  while (current <= value && !session_.RequestCounter.compare_exchange_weak(current, value + 1)) {
  }
}

std::string TSessionOrderContext::NewHeldOrderID() { return session_.NewHeldOrderID(); }

void TSessionOrderContext::KeepHeldOrderNumberAbove(std::int32_t number) {
  session_.HeldOrderCounter = std::max(session_.HeldOrderCounter, number);
}

void TSessionOrderContext::KeepLocalOrderNumberAbove(std::int32_t number) {
  std::lock_guard lock(session_.OrderIDLock);
  session_.LocalOrderCounter = std::max(session_.LocalOrderCounter, number);
}

std::string TSessionOrderContext::UserName() const { return session_.UserName; }

std::int32_t TSessionOrderContext::SentFailureDelay() const { return session_.SentFailureDelay; }

std::int32_t TSessionOrderContext::QueuedFailureDelay() const { return session_.QueuedFailureDelay; }

bool TSessionOrderContext::OptionMarginGranted() const { return session_.OptionMarginGranted(); }

TContractQ* TSessionOrderContext::Contracts() { return session_.ContractQ.get(); }

TOrderTypeQ* TSessionOrderContext::OrderTypes() { return session_.OrderTypeQ.get(); }

TTraderAccountQ* TSessionOrderContext::Accounts() { return session_.TraderAccountQ.get(); }

void TSessionOrderContext::MoveOrderFills(std::string_view orderID, TTraderAccountItem* from,
                                          TTraderAccountItem* to, TOrderItem& entry) {
  if (!session_.PositionModel) return;
  razadur::MoveOrderFills(*session_.PositionModel, orderID, from != nullptr ? from->TraderAccount : std::string(),
                          to != nullptr ? to->TraderAccount : std::string(), entry.Contract);
}

void TSessionOrderContext::RemoveMarginOrder(TOrderItem& entry) { razadur::RemoveMarginOrder(entry); }

void TSessionOrderContext::UpdateMarginOrder(TOrderItem& entry) {
  if (session_.PositionModel) razadur::UpdateMarginOrder(*session_.PositionModel, entry);
}

void TSessionOrderContext::HeldOrderClosed(TContractItem& contract) { session_.Subscriptions.Unsubscribe(contract); }

// Margin order lists keep copies by order ID, so they hold nothing of the entry; the cancel
// markers hold it until it goes. UUID groups let go of an entry as it is freed.
void TSessionOrderContext::ForgetOrderEntry(TOrderItem& entry) { session_.CancelsSent.erase(&entry); }

// Called by the order queue as a report arrives, on the thread that applies it and with the
// model lock held: what goes out passes the throttle without waiting.
void TSessionOrderContext::ProcessAmendingOrder(std::string_view orderID) {
  TOrderSends sends;
  razadur::ProcessAmendingOrder(session_, orderID, sends);
  sends.SendAll(*session_.OrderMessages, ThrottleWait::Never);
}

// Order entry's immediate check of a new held order.
void TSessionOrderContext::CheckSyntheticOrders(TContractItem& contract, std::string_view orderID) {
  if (session_.OrderQ) session_.OrderQ->CheckSyntheticOrders(contract, orderID);
}

void TSessionOrderContext::OrderRenamed(std::string_view oldID, std::string_view newID) {
  session_.AmendingOrders.Rename(oldID, newID);
}

// Called on the price feed's receive thread or within order entry, with the model lock held.
void TSessionOrderContext::SendSyntheticOrder(TOrderList& history) {
  TOrderSends sends;
  razadur::SendSyntheticOrder(session_, history, sends);
  sends.SendAll(*session_.OrderMessages, ThrottleWait::Never);
}

}  // namespace razadur
