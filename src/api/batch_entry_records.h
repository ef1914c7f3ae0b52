// The aggregate-order and customer-request records, read into their values.
#pragma once

#include "razadur.h"
#include "session/aggregate_entry.h"

namespace razadur {

// Every text up to its first NUL or its width; the fields the entry does not read are left out.
TAggOrderValues ReadAggOrderRecord(const TAggOrderRec& record);
TCustRequestValues ReadCustRequestRecord(const TCustRequestRec& record);

}  // namespace razadur
