// Exports over contract dates and their at-best and subscriber-depth lists.
#include <cstring>
#include <string>

#include "api/reference_export_support.h"
#include "api/reference_records.h"
#include "base/number_text.h"
#include "base/record_text.h"
#include "model/contract_queue.h"
#include "razadur.h"

using namespace razadur;

namespace {

// Zeroes the first `size` bytes of a record the caller passed, before the session checks.
void ZeroIfGiven(void* record, std::size_t size) {
  if (record != nullptr) SafeZeroMemory(record, size);
}

// Fills a record from the contract at a position in ContractQ; the record type selects the
// matching FillContractRec. With 3 contracts, indexes 0 to 2 succeed and -1 or 3 give
// NQ_INVALID_INDEX; with none, every index gives NQ_NO_DATA. nqGetContractByExternalID calls it
// too, after its own search.
template <class Record>
int GetContractAt(TClassAPI& session, std::int32_t index, Record& record) {
  // Cleared before the index tests, so a refused index leaves a blank record and not the values of
  // an earlier call.
  SafeZeroMemory(&record, sizeof(record));
  const std::int32_t count = CountOf(session.ContractQ);
  if (count == 0) return NQ_NO_DATA;
  if (index < 0 || index >= count) return NQ_INVALID_INDEX;
  const TContractItem& contract = *session.ContractQ->ItemAt(index);
  FillContractRec(contract, record);
  TraceCall("GetContract " + std::to_string(index) + " " + contract.CommodityStr() + "," + contract.ContractDateName);
  return NQ_SUCCESS;
}

template <class Record>
int GetContractByIndexExport(std::string_view routine, int32_t index, Record* contract) {
  return GuardedExportZeroing(routine, contract, sizeof(Record), [&] {
    // Runs before the logon test, so a caller without a session or a logon gets a zeroed record
    // along with the status.
    ZeroIfGiven(contract, sizeof(Record));
    return WithLoggedOnSession(
        [&](TClassAPI& session) { return GetContractAt(session, index, OutArgument(contract)); });
  });
}

// Looks a contract up by its three names, for both the plain and the extended record. The record
// is cleared first, so names that match no contract return NQ_INVALID_INDEX with zeros in it.
template <class Record>
int GetContractByNameExport(std::string_view routine, const char* exchange, const char* commodity, const char* date,
                            Record* contract) {
  return GuardedExportZeroing(routine, contract, sizeof(Record), [&] {
    ZeroIfGiven(contract, sizeof(Record));
    return WithNamedContract(ReadNames(exchange, commodity, date), [&](TClassAPI&, TContractItem* found) {
      Record& record = OutArgument(contract);
      if (found == nullptr) return NQ_INVALID_INDEX;
      FillContractRec(*found, record);
      return NQ_SUCCESS;
    });
  });
}

// The fields that identify a contract by its external IDs, trimmed: leg 1 fields 1 to 3 and
// leg 2 fields 2 and 3.
bool MatchesExternalID(const TContractItem& contract, const TContractRec& search) {
  // Leg 2 is read below, so a contract with fewer than two legs cannot match and is dropped first.
  if (contract.Legs() < 2) return false;
  // Reads a search field within a width of 11 and trims it; the contract's side is trimmed as
  // well, so padding does not count and two blank fields are equal.
  const auto field = [](const char* text) { return Trim(ReadRecordText(text, 11)); };
  // GetLeg counts legs and fields from 1 while the record's array counts from 0: GetLeg(2, 3) is
  // compared with Legs[1].Field3.
  return Trim(contract.GetLeg(1, 1)) == field(search.Legs[0].Field1) &&
         Trim(contract.GetLeg(1, 2)) == field(search.Legs[0].Field2) &&
         Trim(contract.GetLeg(1, 3)) == field(search.Legs[0].Field3) &&
         Trim(contract.GetLeg(2, 2)) == field(search.Legs[1].Field2) &&
         Trim(contract.GetLeg(2, 3)) == field(search.Legs[1].Field3);
}

// Count exports over one of a contract's lists.
template <class ListOf>
int CountListExport(const char* exchange, const char* commodity, const char* date, int32_t* count, ListOf listOf) {
  // Set before the session and name checks, so a failure status from them leaves the count at 0.
  if (count != nullptr) *count = 0;
  return WithNamedContract(ReadNames(exchange, commodity, date), [&](TClassAPI&, TContractItem* contract) {
    std::int32_t& out = OutArgument(count);
    if (contract == nullptr) return NQ_INVALID_INDEX;
    // An empty list is a success with count 0 here, whereas GetListEntryExport answers NQ_NO_DATA
    // for it.
    out = static_cast<std::int32_t>(listOf(*contract).size());
    return NQ_SUCCESS;
  });
}

// Entry exports over one of a contract's lists: the first 4 bytes zeroed first.
template <class Record, class ListOf, class Fill>
int GetListEntryExport(const char* exchange, const char* commodity, const char* date, int32_t index, Record* entry,
                       ListOf listOf, Fill fill) {
  // Just the start of the record is cleared here; with a failure status the other fields must not
  // be read as data.
  ZeroIfGiven(entry, 4);
  return WithNamedContract(ReadNames(exchange, commodity, date), [&](TClassAPI&, TContractItem* contract) {
    Record& record = OutArgument(entry);
    if (contract == nullptr) return NQ_INVALID_INDEX;
    const auto& list = listOf(*contract);
    if (list.empty()) return NQ_NO_DATA;
    // The negative test precedes the cast, since -1 as an unsigned size would be a huge number.
    // For a list of 5 entries, 0 to 4 pass and 5 gives NQ_INVALID_INDEX.
    if (index < 0 || static_cast<std::size_t>(index) >= list.size()) return NQ_INVALID_INDEX;
    fill(list[static_cast<std::size_t>(index)], record);
    return NQ_SUCCESS;
  });
}

// Passed as listOf to the two list helpers; returning a reference avoids copying the list on each
// count or entry call.
const std::vector<TAtBest>& AtBestOf(const TContractItem& contract) { return contract.Market().AtBest; }
const std::vector<TSubscriberDepth>& DepthOf(const TContractItem& contract) {
  return contract.Market().SubscriberDepth;
}

}  // namespace

extern "C" {

// Writes the count after the logon test has passed, so the caller must check the status before
// using the value.
NQ_EXPORT int32_t NQ_CALL nqCountContracts(int32_t* count) {
  return GuardedExport("nqCountContracts", [&] {
    return WithLoggedOnSession([&](TClassAPI& session) {
      OutArgument(count) = CountOf(session.ContractQ);
      TraceCall("nqCountContracts " + std::to_string(*count));
      return NQ_SUCCESS;
    });
  });
}

NQ_EXPORT int32_t NQ_CALL nqGetContract(int32_t index, TContractRec* contract) {
  return GetContractByIndexExport("nqGetContract", index, contract);
}

NQ_EXPORT int32_t NQ_CALL nqGetExtendedContract(int32_t index, TExtendedContractRec* contract) {
  return GetContractByIndexExport("nqGetExtendedContract", index, contract);
}

NQ_EXPORT int32_t NQ_CALL nqGetContractByName(const char* exchange, const char* commodity,
                                              const char* contractDate, TContractRec* contract) {
  return GetContractByNameExport("nqGetContractByName", exchange, commodity, contractDate, contract);
}

NQ_EXPORT int32_t NQ_CALL nqGetExtendedContractByName(const char* exchange, const char* commodity,
                                                      const char* contractDate,
                                                      TExtendedContractRec* contract) {
  return GetContractByNameExport("nqGetExtendedContractByName", exchange, commodity, contractDate, contract);
}

// Searches ContractQ in order and returns the first contract whose external leg fields equal those
// of the search record; later matches are not looked at.
NQ_EXPORT int32_t NQ_CALL nqGetContractByExternalID(const TContractRec* search, TContractRec* contract) {
  return GuardedExportZeroing("nqGetContractByExternalID", contract, sizeof(TContractRec), [&] {
    return WithLoggedOnSession([&](TClassAPI& session) {
      const TContractRec& wanted = OutArgument(search);
      TContractRec& record = OutArgument(contract);
      for (std::int32_t i = 0; i < CountOf(session.ContractQ); ++i) {
        if (MatchesExternalID(*session.ContractQ->ItemAt(i), wanted)) {
          // GetContractAt clears, fills and traces; the return ends the loop, so the search record
          // is not read again after the clearing.
          return GetContractAt(session, i, record);
        }
      }
      // Clearing waits until the comparisons are over, because wanted refers to the caller's own
      // search record: if both pointers named the same record, clearing earlier would wipe the
      // fields being matched.
      SafeZeroMemory(&record, sizeof(record));
      return NQ_INVALID_INDEX;
    });
  });
}

// Has three answers for a logged-on caller: NQ_NO_DATA when there are no contracts, NQ_SUCCESS
// when the names are found and NQ_GENERIC_ERROR when they are not. The by-name exports above use
// NQ_INVALID_INDEX for that last case.
NQ_EXPORT int32_t NQ_CALL nqContractExists(const char* exchange, const char* commodity,
                                           const char* contractDate) {
  return GuardedExport("nqContractExists", [&] {
    const CallerContractNames names = ReadNames(exchange, commodity, contractDate);
    return WithLoggedOnSession([&](TClassAPI& session) {
      int result = NQ_NO_DATA;
      // The test also keeps ContractQ from being dereferenced when the count is 0.
      if (CountOf(session.ContractQ) > 0) {
        result = session.ContractQ->GetContractItem(names.exchange, names.commodity, names.date) != nullptr
                     ? NQ_SUCCESS
                     : NQ_GENERIC_ERROR;
      }
      TraceCall("nqContractExists " + names.commodity + " " + names.date + " " + std::to_string(result));
      return result;
    });
  });
}

NQ_EXPORT int32_t NQ_CALL nqCountContractAtBest(const char* exchange, const char* commodity,
                                                const char* contractDate, int32_t* count) {
  return GuardedExport("nqCountContractAtBest",
                       [&] { return CountListExport(exchange, commodity, contractDate, count, AtBestOf); });
}

NQ_EXPORT int32_t NQ_CALL nqGetContractAtBest(const char* exchange, const char* commodity,
                                              const char* contractDate, int32_t index,
                                              TAtBestRec* entry) {
  return GuardedExportZeroing("nqGetContractAtBest", entry, sizeof(TAtBestRec), [&] {
    return GetListEntryExport(exchange, commodity, contractDate, index, entry, AtBestOf,
                              [](const TAtBest& item, TAtBestRec& record) { FillAtBestRec(item, record); });
  });
}

NQ_EXPORT int32_t NQ_CALL nqGetContractAtBestPrices(const char* exchange, const char* commodity,
                                                    const char* contractDate,
                                                    TAtBestPricesRec* prices) {
  return GuardedExportZeroing("nqGetContractAtBestPrices", prices, sizeof(TAtBestPricesRec), [&] {
    return WithNamedContract(ReadNames(exchange, commodity, contractDate), [&](TClassAPI&, TContractItem* contract) {
      TAtBestPricesRec& record = OutArgument(prices);
      if (contract == nullptr) return NQ_INVALID_INDEX;
      // Takes the whole contract instead of one list entry, so there is no index to test and an
      // empty list is not refused at this point.
      FillAtBestPricesRec(*contract, record);
      return NQ_SUCCESS;
    });
  });
}

NQ_EXPORT int32_t NQ_CALL nqCountContractSubscriberDepth(const char* exchange, const char* commodity,
                                                         const char* contractDate, int32_t* count) {
  return GuardedExport("nqCountContractSubscriberDepth",
                       [&] { return CountListExport(exchange, commodity, contractDate, count, DepthOf); });
}

NQ_EXPORT int32_t NQ_CALL nqGetContractSubscriberDepth(const char* exchange, const char* commodity,
                                                       const char* contractDate, int32_t index,
                                                       TSubscriberDepthRec* entry) {
  return GuardedExportZeroing("nqGetContractSubscriberDepth", entry, sizeof(TSubscriberDepthRec), [&] {
    return GetListEntryExport(
        exchange, commodity, contractDate, index, entry, DepthOf,
        [](const TSubscriberDepth& item, TSubscriberDepthRec& record) { FillSubscriberDepthRec(item, record); });
  });
}

}  // extern "C"
