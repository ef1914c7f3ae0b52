// Exports over the contracts' price caches: the price record by index or by name, a generic
// price, and the blanking of every contract's prices. Records are built under the model lock,
// so the price feed's writers and the end of a subscription wait for them.
#include <cstring>
#include <exception>
#include <string>

#include "api/price_records.h"
#include "api/reference_export_support.h"
#include "base/record_helpers.h"
#include "base/record_text.h"
#include "razadur.h"

using namespace razadur;

namespace {

// Reads the text back from the filled record, so the trace shows what the caller gets; call it
// only after BuildPriceRecord. For a blank slot that text is empty.
std::string SlotFivePrice(const TPriceRec& record) {
  return ReadRecordText(record.Prices[kLastTradeSlot].Price, sizeof record.Prices[kLastTradeSlot].Price);
}

std::string NamesForTrace(const CallerContractNames& names) {
  return " - Ex - " + names.exchange + " Con - " + names.commodity + " ConD - " + names.date;
}

}  // namespace

extern "C" {

NQ_EXPORT int32_t NQ_CALL nqBlankPrices(void) {
  // GuardedExport's answer is dropped, so the caller gets NQ_SUCCESS even when the status check
  // fails and no price was blanked.
  GuardedExport("nqBlankPrices", [] {
    if (CheckAPIStatus() == NQ_SUCCESS) Session()->ClearAllPrices();
    return NQ_SUCCESS;
  });
  return NQ_SUCCESS;
}

NQ_EXPORT int32_t NQ_CALL nqGetPrice(int32_t index, TPriceRec* price) {
  return GuardedExportZeroing("nqGetPrice", price, sizeof(TPriceRec), [&] {
    TPriceRec& record = OutArgument(price);
    return WithLoggedOnSession([&](TClassAPI& session) {
      // The count is tested before the index, so an empty or absent queue answers NQ_NO_DATA
      // whatever the index. With 3 contracts, 0 to 2 are valid and 3 answers NQ_INVALID_INDEX.
      const std::int32_t count = CountOf(session.ContractQ);
      if (count == 0) return NQ_NO_DATA;
      if (index < 0 || index >= count) {
        SafeZeroMemory(&record, sizeof record);
        return NQ_INVALID_INDEX;
      }
      // Not a pure read: it also takes the contract's change mask, so an extra call here would use
      // up changes the caller has yet to see.
      BuildPriceRecord(*session.ContractQ->ItemAt(index), record);
      TraceCall("nqGetPrice " + std::to_string(index) + " " + SlotFivePrice(record));
      return NQ_SUCCESS;
    });
  });
}

NQ_EXPORT int32_t NQ_CALL nqGetPriceForContract(const char* exchange, const char* commodity,
                                                const char* contractDate, TPriceRec* price) {
  return GuardedExportZeroing("nqGetPriceForContract", price, sizeof(TPriceRec), [&] {
    TPriceRec& record = OutArgument(price);
    // Names are read and traced before the status check, so a call refused for want of a session
    // or logon still appears in the trace.
    const CallerContractNames names = ReadNames(exchange, commodity, contractDate);
    TraceCall("nqGetPriceForContract " + names.exchange + " " + names.commodity + " " + names.date);
    return WithLoggedOnSession([&](TClassAPI& session) {
      // Answered before any look-up, because looking up a missing contract can wait for the
      // contract file.
      if (CountOf(session.ContractQ) == 0) return NQ_NO_DATA;
      TContractItem* contract = nullptr;
      // The two try blocks only tell the failing step apart in the trace: 0 for the look-up, 1 for
      // the record. Both rethrow, leaving the result to the export guard, and both use TraceLine,
      // so they do not depend on the kTraceAppCalls switch.
      try {
        contract = session.ContractQ->GetContractItem(names.exchange, names.commodity, names.date);
      } catch (const std::exception& error) {
        TraceLine(std::string("nqGetPriceForContract error 0 : Message: ") + error.what() + NamesForTrace(names));
        throw;
      }
      if (contract == nullptr) {
        SafeZeroMemory(&record, sizeof record);
        return NQ_UNKNOWN_CONTRACT;
      }
      try {
        BuildPriceRecord(*contract, record);
      } catch (const std::exception& error) {
        TraceLine(std::string("nqGetPriceForContract error 1 : Message: ") + error.what() + NamesForTrace(names));
        throw;
      }
      return NQ_SUCCESS;
    });
  });
}

NQ_EXPORT int32_t NQ_CALL nqGetGenericPrice(const char* exchange, const char* commodity,
                                            const char* contractDate, int32_t type, int32_t side,
                                            TPriceDetailRec* price) {
  return GuardedExportZeroing("nqGetGenericPrice", price, sizeof(TPriceDetailRec), [&] {
    TPriceDetailRec& detail = OutArgument(price);
    const CallerContractNames names = ReadNames(exchange, commodity, contractDate);
    return WithNamedContractOfQueue(names, [&](TClassAPI&, TContractItem* contract) {
      // The helper has already answered for an empty queue, so null here means that the queue has
      // contracts but not this one.
      if (contract == nullptr) {
        SafeZeroMemory(&detail, sizeof detail);
        return NQ_UNKNOWN_CONTRACT;
      }
      // A type or side that names no generic slot is not an error: the caller gets "0.000" with
      // NQ_SUCCESS.
      BuildGenericPriceRecord(*contract, type, side, detail);
      TraceCall("nqGetGenericPrice " + names.commodity + " " + names.date + " " +
                ReadRecordText(detail.Price, sizeof detail.Price));
      return NQ_SUCCESS;
    });
  });
}

}  // extern "C"
