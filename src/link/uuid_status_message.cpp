/*
 * Passes the action and UUID list of a tagged host message to the session's queue unchanged.
 */
#include "link/uuid_status_message.h"

#include "base/trace.h"
#include "link/link_session.h"

namespace razadur {

void TUUIDMsg::ReceiveFields(const TFieldsList& fields) {
  RingScope ring("TUUIDMsg.ReceiveFields");
  session_.QueueUUIDMessage(fields.GetFieldValue("Act", 0), fields.GetFieldValue("GUIDL", 0));
}

}  // namespace razadur
