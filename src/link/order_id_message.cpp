/*
 * Passes each granted order ID to the session, then the request state, and last the count, so the
 * queued orders are checked with the new IDs already added.
 */
#include "link/order_id_message.h"

#include "base/host_numbers.h"
#include "link/link_session.h"
#include "base/trace.h"

namespace razadur {

void TMPreAllocatedOrderIDs::ReceiveFields(const TFieldsList& fields) {
  TraceRoutine(RingLevel::Start, "TMPreAllocatedOrderIDs.ReceiveFields", "");
  const int count = fields.FieldCount("OID");
  int granted = 0;
  for (int i = 0; i < count; ++i) {
    const std::string id = fields.GetFieldValue("OID", i);
    // Blank IDs are not counted: three "OID" fields, one empty, grant 2.
    if (id.empty()) continue;
    session_.AddPreAllocatedOrderID(id);
    ++granted;
  }
  session_.SetOrderIDRequestState(HostStrToInt(fields.GetFieldValue("Sts", 0), 0));
  session_.CheckQueuedSQTVOrders(granted);
  TraceRoutine(RingLevel::Exit, "TMPreAllocatedOrderIDs.ReceiveFields", "");
}

}  // namespace razadur
