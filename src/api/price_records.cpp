/*
 * Copies a contract's cached price slots into caller records; both builders go through
 * FillPriceDetail, which alone decides whether a blank slot still shows its price.
 */
#include "api/price_records.h"

#include <cstring>

#include "base/number_text.h"
#include "base/record_text.h"
#include "model/contract_item.h"
#include "model/price_updates.h"

namespace razadur {

void FillPriceDetail(const TPriceSlot& slot, TPriceDetailRec& detail, bool priceEvenIfBlank) {
  if (slot.Blank == 1 && !priceEvenIfBlank) {
    WriteRecordText(detail.Price, "");
  } else {
    WriteRecordText(detail.Price, FloatToTextFitting(slot.Price, sizeof detail.Price - 1));
  }
  detail.Volume = slot.Volume;
  detail.AgeCounter = slot.Age;
  // One byte carries both values, direction in the top two bits and hour in the low six: 0x8E
  // gives direction 2 and hour 14.
  detail.Direction = static_cast<std::uint8_t>(slot.HourAndDirection >> 6);
  detail.Hour = static_cast<std::uint8_t>(slot.HourAndDirection & 0x3F);
  detail.Minute = slot.Minute;
  detail.Second = slot.Second;
}

void BuildPriceRecord(TContractItem& contract, TPriceRec& record) {
  // Cleared before the copy, so a flag raised from here on outlives this read.
  contract.PriceUpdatePending.Clear();
  for (std::size_t slot = 0; slot < kPriceSlotCount; ++slot) {
    FillPriceDetail(contract.GetPrice(slot), record.Prices[slot], false);
  }
  record.MarketStatus = contract.MarketStatus;
  record.ChangeMask = contract.TakeChangeMask();
  record.PriceStatus = contract.PriceStatus;
}

void BuildGenericPriceRecord(const TContractItem& contract, std::int32_t type, std::int32_t side,
                             TPriceDetailRec& detail) {
  std::memset(&detail, 0, sizeof detail);
  if (const auto slot = GenericSlot(type, side)) {
    // Passing true makes a blank generic slot show its stored price, unlike the slots of
    // BuildPriceRecord.
    FillPriceDetail(contract.GetGenericPrice(*slot), detail, true);
  } else {
    WriteRecordText(detail.Price, "0.000");
  }
}

}  // namespace razadur
