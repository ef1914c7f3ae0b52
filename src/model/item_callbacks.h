// Callbacks raised by the reference-data items: exchange, commodity, contract and order-type
// records, built into their payloads and queued.
#pragma once

#include <string_view>

#include "frame/callback_queue.h"

namespace razadur {

class TContractItem;
class TOrderTypeItem;

// Kinds 31 and 36.
void QueueExchangeCallback(CallbackKind kind, std::string_view exchange);
// Kind 32.
void QueueCommodityCallback(std::string_view exchange, std::string_view commodity);
// Kinds 8, 11, 12, 16, 19, 33 with the given names (trimmed).
void QueueContractCallback(CallbackKind kind, std::string_view exchange, std::string_view commodity,
                           std::string_view date);
// The contract's names; trimmed except for kind 21.
void QueueContractCallback(CallbackKind kind, const TContractItem& contract);
// Kind 8, at most one outstanding per contract (until the caller reads the price record).
void QueuePriceCallback(TContractItem& contract);
// Kind 38.
void QueueOrderTypeCallback(const TOrderTypeItem& orderType);

}  // namespace razadur
