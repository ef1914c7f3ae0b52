// Exports that read the orders (by index, by ID, through their histories), mark an order as
// checked, ask the host for an order's state and switch the user filter of the cancels. Reads
// run under the model lock, which every writer of the order queue holds, so a record is always
// one whole snapshot.
#include <cstring>
#include <string>

#include "api/order_records.h"
#include "api/reference_export_support.h"
#include "base/record_text.h"
#include "model/order_queue.h"
#include "razadur.h"
#include "session/order_status_query.h"

using namespace razadur;

namespace {

constexpr std::size_t kOrderIDWidth = 11;

std::string OrderIDText(const char* orderID) { return CallerText(orderID, kOrderIDWidth); }

// A read that found nothing: the record zero-filled with Index -1.
int FailedRead(TOrderDetailRec& detail, int result) {
  // The wipe must come before the -1, or it would erase it. Since 0 is a valid index, a zeroed
  // record alone could pass for the first order.
  SafeZeroMemory(&detail, sizeof detail);
  detail.Index = -1;
  return result;
}

// The snapshot of the order at `index`: historyIndex counts from the oldest (1); 0, a negative
// value or one above the number of snapshots gives the newest. A history without snapshots
// fails the read.
int GetOrderFromList(const TOrderQ& queue, std::int32_t index, std::int32_t historyIndex,
                     TOrderDetailRec& detail, int failure) {
  const TOrderList& history = *queue.HistoryAt(index);
  const std::int32_t count = history.Count();
  if (count == 0) return FailedRead(detail, failure);
  // Snapshots are stored newest first, so position 0 is the newest and the count from the oldest
  // has to be turned round. With 5 snapshots, historyIndex 1 gives position 4 and 5 gives position
  // 0; 0, -2 or 6 fall back to position 0.
  const std::int32_t position = historyIndex > 0 && historyIndex <= count ? count - historyIndex : 0;
  BuildOrderDetail(queue, history, position, detail);
  // Set after BuildOrderDetail, which zeroes the whole record and does not know the order's place
  // in the queue.
  detail.Index = index;
  return NQ_SUCCESS;
}

template <std::size_t Width>
std::string Text(const char (&field)[Width]) {
  return ReadRecordText(field, Width);
}

std::string Number(std::int64_t value) { return std::to_string(value); }

}  // namespace

extern "C" {

NQ_EXPORT int32_t NQ_CALL nqCountOrders(int32_t* count) {
  return GuardedExport("nqCountOrders", [&] {
    // The count is zeroed before the session is checked, so a caller who ignores the result code
    // reads 0 orders and not a leftover value.
    std::int32_t& out = OutArgument(count);
    out = 0;
    const int result = WithLoggedOnSession([&](TClassAPI& session) {
      out = CountOf(session.OrderQ);
      return NQ_SUCCESS;
    });
    TraceCall("nqCountOrders " + Number(out));
    return result;
  });
}

// An empty queue is reported before the index is looked at, so there every index gives NQ_NO_DATA,
// and the Index of -1 is written only for a bad index or an empty history. The 0 passed as
// historyIndex selects the newest snapshot.
NQ_EXPORT int32_t NQ_CALL nqGetOrder(int32_t index, TOrderDetailRec* detail) {
  return GuardedExportZeroing("nqGetOrder", detail, sizeof(TOrderDetailRec), [&] {
    TOrderDetailRec& record = OutArgument(detail);
    const int result = WithLoggedOnSession([&](TClassAPI& session) {
      const std::int32_t count = CountOf(session.OrderQ);
      if (count == 0) return NQ_NO_DATA;
      if (index < 0 || index >= count) return FailedRead(record, NQ_INVALID_INDEX);
      return GetOrderFromList(*session.OrderQ, index, 0, record, NQ_INVALID_INDEX);
    });
    TraceCall("nqGetOrder " + Number(index) + " =" + Number(result) + ": " + Text(record.OrderID) + " " +
              Number(record.Lots) + " " + Text(record.ContractName) + Text(record.ContractDate) +
              " " + Number(record.Status));
    return result;
  });
}

NQ_EXPORT int32_t NQ_CALL nqGetOrderByID(const char* orderID, TOrderDetailRec* detail, int32_t historyIndex) {
  return GuardedExportZeroing("nqGetOrderByID", detail, sizeof(TOrderDetailRec), [&] {
    TOrderDetailRec& record = OutArgument(detail);
    const std::string id = OrderIDText(orderID);
    const int result = WithLoggedOnSession([&](TClassAPI& session) {
      if (CountOf(session.OrderQ) == 0) return NQ_NO_DATA;
      // The lookup and the read happen in one locked body, so the index cannot go stale between
      // them. It also ends up in the record's Index, which the caller can use for the exports that
      // work by index.
      const std::int32_t index = session.OrderQ->IndexOfOrderID(id);
      if (index < 0) return FailedRead(record, NQ_INVALID_ORDER_ID);
      // The failure code is passed in so that an order without snapshots is reported in this
      // export's terms, as a bad ID, where nqGetOrder would say bad index.
      const int read = GetOrderFromList(*session.OrderQ, index, historyIndex, record, NQ_INVALID_ORDER_ID);
      TraceLine("nqGetORderByID, OrderID = " + Text(record.OrderID) + ", XRef = " + Number(record.XRef));
      return read;
    });
    TraceCall("nqGetOrderByID =" + Number(result) + ": " + Text(record.OrderID) + " " + Number(record.Lots) +
              " " + Text(record.Price) + " Status " + Number(record.Status) + " Sequence number " +
              Number(historyIndex) + " " + Text(record.ContractName) + Text(record.ContractDate) +
              ", BgRf =" + Text(record.BigRefField));
    return result;
  });
}

NQ_EXPORT int32_t NQ_CALL nqGetOrderIndex(const char* orderID, int32_t* index) {
  return GuardedExport("nqGetOrderIndex", [&] {
    std::int32_t& out = OutArgument(index);
    const std::string id = OrderIDText(orderID);
    const int result = WithLoggedOnSession([&](TClassAPI& session) {
      if (CountOf(session.OrderQ) == 0) return NQ_NO_DATA;
      // An ID that is not in the queue still returns NQ_SUCCESS; the negative index is what tells
      // the caller. On a failed session check or an empty queue the caller's value is left
      // untouched.
      out = session.OrderQ->IndexOfOrderID(id);
      return NQ_SUCCESS;
    });
    TraceCall("nqGetOrderIndex =" + Number(result) + ": " + id + " Index = " + Number(out));
    return result;
  });
}

// The count sets the range for nqGetOrderHistory: with a result of 3, positions 0 to 2 are valid.
// Index errors leave the count at 0.
NQ_EXPORT int32_t NQ_CALL nqCountOrderHistory(int32_t index, int32_t* count) {
  return GuardedExport("nqCountOrderHistory", [&] {
    std::int32_t& out = OutArgument(count);
    out = 0;
    return WithLoggedOnSession([&](TClassAPI& session) {
      const std::int32_t orders = CountOf(session.OrderQ);
      if (orders == 0) return NQ_NO_DATA;
      if (index < 0 || index >= orders) return NQ_INVALID_INDEX;
      out = session.OrderQ->HistoryAt(index)->Count();
      return NQ_SUCCESS;
    });
  });
}

// Position counts from the newest, the opposite of historyIndex in nqGetOrderByID: of 3 snapshots
// the oldest is position 2 here and historyIndex 1 there. A position out of range fails here and
// does not fall back to the newest.
NQ_EXPORT int32_t NQ_CALL nqGetOrderHistory(int32_t index, int32_t position, TOrderDetailRec* detail) {
  return GuardedExportZeroing("nqGetOrderHistory", detail, sizeof(TOrderDetailRec), [&] {
    TOrderDetailRec& record = OutArgument(detail);
    const int result = WithLoggedOnSession([&](TClassAPI& session) {
      const std::int32_t orders = CountOf(session.OrderQ);
      if (orders == 0) return NQ_NO_DATA;
      if (index < 0 || index >= orders) return FailedRead(record, NQ_INVALID_INDEX);
      const TOrderList& history = *session.OrderQ->HistoryAt(index);
      if (position < 0 || position >= history.Count()) return FailedRead(record, NQ_INVALID_INDEX);
      BuildOrderDetail(*session.OrderQ, history, position, record);
      record.Index = index;
      return NQ_SUCCESS;
    });
    if (DebugOn(kDebugging)) {
      TraceLine("nqGetOrderHistory index" + Number(index) + " Status " + Number(record.Status) + " substate " +
                Number(record.SubState));
    }
    return result;
  });
}

NQ_EXPORT int32_t NQ_CALL nqOrderChecked(const char* orderID, char checked) {
  return GuardedExport("nqOrderChecked", [&] {
    const std::string id = OrderIDText(orderID);
    return WithLoggedOnSession([&](TClassAPI& session) {
      TraceCall("nqOrderChecked " + id);
      if (CountOf(session.OrderQ) == 0) return NQ_NO_DATA;
      TOrderItem* current = session.OrderQ->GetCurrentOrder(id);
      if (current == nullptr) return NQ_INVALID_ORDER_ID;
      // The mark is set on the single snapshot that GetCurrentOrder returns, and BuildOrderDetail
      // reports it snapshot by snapshot. This is a write to the queue, so it must stay inside the
      // locked body.
      current->Checked = CallerFlag(checked);
      return NQ_SUCCESS;
    });
  });
}

NQ_EXPORT int32_t NQ_CALL nqQueryOrderStatus(const char* orderID) {
  return GuardedExport("nqQueryOrderStatus", [&] {
    const std::string id = OrderIDText(orderID);
    int result = CheckAPIStatus();
    // The query runs only after CheckAPIStatus succeeds, which also guards the dereference of
    // Session(). It is called outside WithLoggedOnSession, unlike the reads above, so this body
    // does not hold the model lock around it.
    if (result == NQ_SUCCESS) result = QueryOrderStatus(*Session(), id);
    TraceCall("nqQueryOrderStatus " + id);
    return result;
  });
}

NQ_EXPORT int32_t NQ_CALL nqSetUserIDFilter(char filter) {
  return GuardedExport("nqSetUserIDFilter", [&] {
    // CheckSession is the gate here, not the CheckAPIStatus used by the status query. The session
    // keeps the flag as CallerFlag reads it, while the trace shows the caller's raw character.
    if (const int status = CheckSession(); status != NQ_SUCCESS) return status;
    Session()->UserIDFilter = CallerFlag(filter);
    TraceCall(std::string("nqSetUserIDFilter: ") + filter);
    return NQ_SUCCESS;
  });
}

}  // extern "C"
