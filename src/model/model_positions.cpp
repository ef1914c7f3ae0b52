/*
 * Answers the fill and position code from the model context. Each call reads the queue pointer
 * afresh, so a queue that is replaced or not yet made shows as it is at that moment.
 */
#include "model/model_positions.h"

#include "model/contract_item.h"
#include "model/fill.h"
#include "model/margin_rating_queue.h"
#include "model/model_context.h"
#include "model/order_queue.h"

namespace razadur {

bool ModelPositions::OptionMarginGranted() const { return model_.OptionMarginGranted(); }
bool ModelPositions::Downloading() const { return model_.Downloading; }
TContractQ* ModelPositions::Contracts() { return model_.ContractQ.get(); }
TTraderAccountQ* ModelPositions::Accounts() { return model_.TraderAccountQ.get(); }
TExchangeRateQ* ModelPositions::ExchangeRates() { return model_.ExchangeRateQ.get(); }
TFillQ* ModelPositions::Fills() { return model_.FillQ.get(); }
TMarginRatingQ* ModelPositions::MarginRatings() { return model_.MarginRatingQ.get(); }
TOrderQ* ModelPositions::Orders() { return model_.OrderQ.get(); }

// Gives nothing without an order queue, for an unknown order and for an order whose contract is
// not resolved, so the caller needs a fallback.
std::optional<std::int32_t> ModelPositions::OrderTicksPerPoint(std::string_view orderID) {
  if (!model_.OrderQ) return std::nullopt;
  const TOrderItem* order = model_.OrderQ->GetCurrentOrder(orderID);
  if (order == nullptr || order->Contract == nullptr) return std::nullopt;
  return order->Contract->TicksPerPoint();
}

void ModelPositions::FillLeaving(const TFill& fill) {
  if (!fill.IsOwned() || !model_.OrderQ) return;
  const std::int32_t index = model_.OrderQ->IndexOfOrderID(fill.OrderID);
  if (index < 0) return;
  // Any entry of the history may list the fill as an owner, so all are visited, not just the
  // current one.
  const TOrderList* history = model_.OrderQ->HistoryAt(index);
  for (std::int32_t i = 0; i < history->Count(); ++i) history->At(i)->RemoveOwner(&fill);
}

}  // namespace razadur
