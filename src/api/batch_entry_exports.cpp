// Batch, aggregate-order and customer-request exports: each reads its records and hands them
// to the session's entry, then writes the IDs it gave back into the caller's buffers.
#include <vector>

#include "api/batch_entry_records.h"
#include "api/order_entry_records.h"
#include "api/reference_export_support.h"
#include "base/record_text.h"
#include "razadur.h"
#include "session/aggregate_entry.h"
#include "session/batch_entry.h"
#include "session/session.h"

using namespace razadur;

namespace {

constexpr std::size_t kOrderIDWidth = 11;

// The record read and entered; its ID written back on success.
template <class Record, class Read, class Add>
int AddGroupOrder(std::string_view routine, const Record* record, char* orderID, Read read, Add add) {
  return GuardedExport(routine, [&] {
    if (const int status = CheckAPIStatus(); status != NQ_SUCCESS) return status;
    const OrderEntryResult result = add(*Session(), read(OutArgument(record)));
    if (result.code == NQ_SUCCESS && orderID != nullptr) WriteOrderID(orderID, result.orderID);
    return result.code;
  });
}

}  // namespace

extern "C" {

NQ_EXPORT int32_t NQ_CALL nqAddBatchOrder(int32_t count, TNewOrderRec* orders, char* orderIDs, char* batchID) {
  return GuardedExport("nqAddBatchOrder", [&] {
    if (const int status = CheckAPIStatus(); status != NQ_SUCCESS) return status;
    TClassAPI& session = *Session();
    std::vector<TNewOrderValues> values;
    // An empty batch verifies and adds nothing, and reads none of the caller's buffers.
    if (count < 1) return AddBatchOrder(session, values, session.UserName).code;
    OutArgument(orders);
    OutArgument(orderIDs);
    OutArgument(batchID);
    values.reserve(static_cast<std::size_t>(count));
    for (int32_t i = 0; i < count; ++i) values.push_back(ReadNewOrderRecord(orders[i]));
    const BatchEntryResult result = AddBatchOrder(session, values, session.UserName);
    for (std::size_t i = 0; i < result.orderIDs.size(); ++i) {
      WriteOrderID(orderIDs + i * kOrderIDWidth, result.orderIDs[i]);
    }
    if (!result.orderIDs.empty()) WriteOrderID(batchID, result.batchID);
    // The records that joined the batch show it.
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (ReadRecordText(orders[i].BatchID, sizeof orders[i].BatchID).empty() && !values[i].BatchID.empty()) {
        WriteRecordText(orders[i].BatchID, values[i].BatchID);
      }
    }
    return result.code;
  });
}

NQ_EXPORT int32_t NQ_CALL nqAddAggregateOrder(const TAggOrderRec* aggOrder, char* orderID) {
  return AddGroupOrder("nqAddAggORder", aggOrder, orderID, ReadAggOrderRecord, AddAggregateOrder);
}

NQ_EXPORT int32_t NQ_CALL nqAddCustRequest(const TCustRequestRec* custRequest, char* orderID) {
  return AddGroupOrder("nqAddCustRequest", custRequest, orderID, ReadCustRequestRecord, AddCustRequest);
}

}  // extern "C"
