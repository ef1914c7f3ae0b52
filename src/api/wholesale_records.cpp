/*
 * Reads the caller's fixed-width wholesale records into string values, bounding each text by the
 * size of its field.
 */
#include "api/wholesale_records.h"

#include "base/record_helpers.h"
#include "base/record_text.h"

namespace razadur {

TLegPrices ReadLegPricesRecord(const TLegPricesRec* record) {
  TLegPrices prices;
  for (std::size_t i = 0; i < prices.size(); ++i) {
    TOrderLegRec leg;
    // A missing record is passed on as a null legs array, so the loop takes the same path with or
    // without one and assigns every slot.
    CopyOrderLeg(static_cast<int>(i), record != nullptr ? record->Legs : nullptr, &leg);
    prices[i] = ReadRecordText(leg.LegPrice, sizeof leg.LegPrice);
  }
  return prices;
}

TBasisDetail ReadBasisDetailRecord(const TBasisDetailRec& record) {
  TBasisDetail basis;
  basis.ISINCode = ReadRecordText(record.ISINCode, sizeof record.ISINCode);
  basis.CashPrice = ReadRecordText(record.CashPrice, sizeof record.CashPrice);
  basis.Methodology = record.Methodology;
  basis.BasisRef = ReadRecordText(record.BasisRef, sizeof record.BasisRef);
  return basis;
}

}  // namespace razadur
