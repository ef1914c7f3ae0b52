// The new-order and protection records of the order entry exports, read into their values.
#pragma once

#include "razadur.h"
#include "session/order_entry.h"

namespace razadur {

// Every text up to its first NUL or its width.
TNewOrderValues ReadNewOrderRecord(const TNewOrderRec& record);
TProtectionValues ReadProtectionRecord(const TProtectionRec& record);

}  // namespace razadur
