#include "session/session_order_context.h"

#include <algorithm>

#include "model/contract_queue.h"
#include "model/fill_positions.h"
#include "model/margin_order_list.h"
#include "model/model_positions.h"
#include "model/order_item.h"
#include "model/order_type_queue.h"
#include "model/trader_account_queue.h"
#include "session/session.h"

namespace razadur {
std::recursive_mutex& TSessionOrderContext::ModelLock() { return session_.ModelLock; }

bool TSessionOrderContext::Downloading() const { return session_.Downloading; }

std::int32_t TSessionOrderContext::NextRequestID() { return session_.NextRequestID(); }

void TSessionOrderContext::KeepRequestIDAbove(std::int32_t value) {
  if (session_.RequestCounter <= value) session_.RequestCounter = value + 1;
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

// Margin order lists keep copies by order ID, so they hold nothing of the entry; UUID groups
// join here once they are part of the session.
void TSessionOrderContext::ForgetOrderEntry(TOrderItem&) {}

// The amending list joins here once it is part of the session.
void TSessionOrderContext::ProcessAmendingOrder(std::string_view) {}

// Held orders fire here once synthetic orders are part of the session; until then they stay
// held.
void TSessionOrderContext::CheckSyntheticOrders(TContractItem&, std::string_view) {}

void TSessionOrderContext::OrderRenamed(std::string_view, std::string_view) {}

}  // namespace razadur
