// Delivery of one callback record on the callback thread: the traces and the call of the
// procedure registered for the record's kind at this moment.
#pragma once

#include <string>

#include "base/callback_queue.h"

namespace razadur {

// Calls the procedure; an exception from it, or anywhere in the delivery, goes no further.
void DeliverCallback(TCallbackRec& record);
// The detail that the "Issuing callback" line appends to the kind's name.
std::string IssuingCallbackDetail(const TCallbackRec& record);

}  // namespace razadur
