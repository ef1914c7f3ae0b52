// The new-order and protection records of the order entry exports, read into their values.
#pragma once

#include <string_view>

#include "razadur.h"
#include "session/order_entry.h"

namespace razadur {

// Every text up to its first NUL or its width.
TNewOrderValues ReadNewOrderRecord(const TNewOrderRec& record);
TProtectionValues ReadProtectionRecord(const TProtectionRec& record);
// A new order's ID into the caller's 11-byte buffer: at most 10 characters and a NUL.
void WriteOrderID(char* buffer, std::string_view id);

}  // namespace razadur
