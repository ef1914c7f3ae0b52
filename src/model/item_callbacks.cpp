/*
 * Builds fixed-size callback records from the names and settings of exchanges, commodities,
 * contracts and order types, and hands each to AddCallbackRecord. Each record starts zeroed, so
 * the bytes behind a short name are zero too. Contract callbacks come together in two overloads,
 * one taking plain names and one taking the item, and a price update passes a per-contract flag
 * before it reaches them.
 */
#include "model/item_callbacks.h"

#include <algorithm>
#include <cstring>

#include "frame/number_text.h"
#include "model/contract_item.h"
#include "model/order_type_queue.h"
#include "razadur.h"

namespace razadur {
namespace {

// NUL-terminated, cut to the width less one.
template <std::size_t N>
void CopyText(char (&field)[N], std::string_view text) {
  const std::size_t length = std::min(text.size(), N - 1);
  std::memcpy(field, text.data(), length);
  field[length] = '\0';
}

}  // namespace

void QueueExchangeCallback(CallbackKind kind, std::string_view exchange) {
  nqExchangeCallbackRecord record{};
  CopyText(record.Exchange, TrimView(exchange));
  AddCallbackRecord(kind, record);
}

void QueueCommodityCallback(std::string_view exchange, std::string_view commodity) {
  nqCommodityCallbackRecord record{};
  CopyText(record.Exchange, TrimView(exchange));
  CopyText(record.Commodity, TrimView(commodity));
  AddCallbackRecord(nqCommodityUpdated, record);
}

void QueueContractCallback(CallbackKind kind, std::string_view exchange, std::string_view commodity,
                           std::string_view date) {
  nqContractCallbackRecord record{};
  CopyText(record.Exchange, TrimView(exchange));
  CopyText(record.Commodity, TrimView(commodity));
  CopyText(record.ContractDate, TrimView(date));
  AddCallbackRecord(kind, record);
}

void QueueContractCallback(CallbackKind kind, const TContractItem& contract) {
  const std::string exchange = contract.ExchangeStr();
  const std::string commodity = contract.CommodityStr();
  // The two local strings must stay alive here, because the name overload takes views into them.
  if (kind != nqDOMUpdate) {
    QueueContractCallback(kind, exchange, commodity, contract.ContractDateName);
    return;
  }
  nqContractCallbackRecord record{};
  CopyText(record.Exchange, exchange);
  CopyText(record.Commodity, commodity);
  CopyText(record.ContractDate, contract.ContractDateName);
  AddCallbackRecord(kind, record);
}

void QueuePriceCallback(TContractItem& contract) {
  // The exchange sets the flag and returns its old value in one step, so when two threads raise a
  // price update at once, the one that reads 0 queues it and the other leaves.
  if (contract.PriceUpdatePending.exchange(1) != 0) return;
  QueueContractCallback(nqPriceUpdate, contract);
}

void QueueOrderTypeCallback(const TOrderTypeItem& orderType) {
  nqOrderTypeCallbackRecord record{};
  CopyText(record.Name, TrimView(orderType.Name));
  // This name is copied as ExchangeName returns it, without the trim given to Name and TicketType.
  CopyText(record.ExchangeName, orderType.ExchangeName());
  record.OrderTypeID = orderType.OrderTypeID;
  record.PricesRequired = orderType.PricesRequired;
  record.VolumesRequired = orderType.VolumesRequired;
  record.DatesRequired = orderType.DatesRequired;
  record.AutoCreated = orderType.AutoCreated ? 'Y' : 'N';
  record.TimeTriggered = orderType.TimeTriggered;
  record.RealSynthetic = orderType.RealSynthetic;
  record.GTCFlag = orderType.GTCFlag;
  CopyText(record.TicketType, TrimView(orderType.TicketType));
  AddCallbackRecord(nqOrderTypeUpdate, record);
}

}  // namespace razadur
