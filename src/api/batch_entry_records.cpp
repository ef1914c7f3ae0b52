/*
 * Copies the caller's fixed-width order structs into value objects, passing text through
 * std::string; both readers fill the shared fields with one template, then add their own.
 */
#include "api/batch_entry_records.h"

#include "base/record_text.h"

namespace razadur {
namespace {

// Width is deduced from the array type, so a char[11] field is read with a bound of 11, and a
// plain pointer does not compile.
template <std::size_t Width>
std::string Text(const char (&field)[Width]) {
  return ReadRecordText(field, Width);
}

// Works for both record structs because they use the same names for these fields.
template <class Record>
void ReadGroupFields(TGroupOrderValues& values, const Record& record) {
  values.TraderAccount = Text(record.TraderAccount);
  values.Exchange = Text(record.Exchange);
  values.ContractName = Text(record.ContractName);
  values.ContractDate = Text(record.ContractDate);
  values.BuySell = record.BuySell;
  values.Reference = Text(record.Reference);
  values.XRef = record.XRef;
}

}  // namespace

TAggOrderValues ReadAggOrderRecord(const TAggOrderRec& record) {
  TAggOrderValues order;
  ReadGroupFields(order, record);
  order.DoneForDay = record.DoneForDay;
  return order;
}

TCustRequestValues ReadCustRequestRecord(const TCustRequestRec& record) {
  TCustRequestValues request;
  ReadGroupFields(request, record);
  // Price and AvgPrice stay text; no number is parsed or checked here.
  request.Price = Text(record.Price);
  request.AggregateID = Text(record.AggregateID);
  request.Lots = record.Lots;
  request.ActualLots = record.ActualLots;
  request.AvgPrice = Text(record.AvgPrice);
  return request;
}

}  // namespace razadur
