/*
 * Copies a fill or a start-of-day position into the caller's fixed-width fill record. Texts go
 * through WriteRecordText, and prices are first turned into text by RecordNumberText, which the
 * position exports share for profits and average prices. BuildFillRecord replaces the whole
 * record, while WriteConsolidatedPosition sets five fields and leaves the others as they are.
 */
#include "api/fill_records.h"

#include <cstdlib>
#include <cstring>

#include "base/number_text.h"
#include "base/record_text.h"
#include "model/contract_key.h"
#include "model/fill.h"
#include "model/netted_fill_list.h"

namespace razadur {
namespace {

char BuySellLetter(TPurchase side) {
  switch (side) {
    case TPurchase::Buy: return 'B';
    case TPurchase::Sell: return 'S';
    default: return ' ';
  }
}

// Passes the enumerator's own number to the caller, so renumbering TFillType would change what
// programs receive; types outside the four give 0.
std::uint8_t FillTypeNumber(TFillType type) {
  switch (type) {
    case TFillType::fltpFILL:
    case TFillType::fltpEXTERNAL:
    case TFillType::fltpNETTED:
    case TFillType::fltpRETAINED: return static_cast<std::uint8_t>(type);
    default: return 0;
  }
}

}  // namespace

// One byte of the width of Profit is kept for the closing NUL; the same limit applies when the
// text is a price.
std::string RecordNumberText(double value) { return FloatToTextFitting(value, sizeof(TPositionRec::Profit) - 1); }

void BuildFillRecord(const TFill& fill, std::int32_t index, TFillRec& record) {
  std::memset(&record, 0, sizeof record);
  record.Index = index;
  WriteRecordText(record.FillID, fill.FillID);
  const StoredContractKey names = fill.ContractNames();
  WriteRecordText(record.Exchange, names.exchange);
  WriteRecordText(record.ContractName, names.commodity);
  WriteRecordText(record.ContractDate, names.contractDate);
  record.BuySell = BuySellLetter(fill.BuySell);
  record.Lots = fill.Lots;
  WriteRecordText(record.Price, RecordNumberText(fill.Price));
  WriteRecordText(record.OrderID, fill.OrderID);
  WriteRecordText(record.DateFilled, fill.DateFilled);
  WriteRecordText(record.TimeFilled, fill.TimeFilled);
  WriteRecordText(record.DateHostRecd, fill.DateHostReceived);
  WriteRecordText(record.TimeHostRecd, fill.TimeHostReceived);
  WriteRecordText(record.ExchOrderID, fill.ExchangeOrderID);
  record.FillType = FillTypeNumber(fill.FillType);
  WriteRecordText(record.TraderAccount, fill.AccountName);
  WriteRecordText(record.UserName, fill.UserName);
  WriteRecordText(record.ExchangeFillID, fill.ExchangeFillID);
  WriteRecordText(record.ExchangeRawPrice, fill.ExchangeRawPrice);
  WriteRecordText(record.ExecutionID, fill.ExecutionID);
  record.ItemStatus = fill.Status;
  record.FillSubType = fill.FillSubType;
  WriteRecordText(record.CounterParty, fill.CounterParty);
}

void WriteConsolidatedPosition(const std::string& exchange, const std::string& commodity,
                               const TSODPosition& position, TFillRec& record) {
  WriteRecordText(record.Exchange, exchange);
  WriteRecordText(record.ContractName, commodity);
  // Widened before subtracting, so the difference of two large lot counts cannot overflow. Long 3
  // and short 5 give -2, written as 'S' with 2 lots; equal sides give 'B' with 0.
  const std::int64_t difference = static_cast<std::int64_t>(position.LongLots) - position.ShortLots;
  record.BuySell = difference < 0 ? 'S' : 'B';
  const std::int64_t lots = std::llabs(difference);
  // A net beyond the 32-bit field is held at its maximum rather than wrapping.
  record.Lots = lots > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(lots);
  WriteRecordText(record.Price, RecordNumberText(position.Price));
}

}  // namespace razadur
