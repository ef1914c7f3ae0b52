// The price records of the price exports, filled from a contract's price cache.
#pragma once

#include <cstdint>

#include "model/price_slot.h"
#include "razadur.h"

namespace razadur {

class TContractItem;

// One slot; the price text stays empty for a blank slot unless `priceEvenIfBlank`.
void FillPriceDetail(const TPriceSlot& slot, TPriceDetailRec& detail, bool priceEvenIfBlank);
// The whole cache. Reading it takes the change mask in one step and lets the contract's next
// price callback be queued. The caller holds the model lock.
void BuildPriceRecord(TContractItem& contract, TPriceRec& record);
// The detail of a generic price by type and side; Price "0.000" and zeros for a type or side
// that names no generic slot.
void BuildGenericPriceRecord(const TContractItem& contract, std::int32_t type, std::int32_t side,
                             TPriceDetailRec& detail);

}  // namespace razadur
