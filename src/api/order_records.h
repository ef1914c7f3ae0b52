// The order detail record of the order queries, filled from one snapshot of an order's
// history.
#pragma once

#include <cstdint>

#include "model/order_status.h"
#include "razadur.h"

namespace razadur {

class TOrderList;
class TOrderQ;

// The status code the caller is given; 0 for the states it is not told of.
std::uint8_t CallerOrderStatus(TOrderStatus status);

// The record from the snapshot at `position` (0 the newest) of the history, every field but
// Index, which is left 0; nothing of an earlier read survives. The caller holds the model
// lock and gives a position inside the history. Throws when the snapshot's trigger names no
// moment.
void BuildOrderDetail(const TOrderQ& queue, const TOrderList& history, std::int32_t position,
                      TOrderDetailRec& detail);

}  // namespace razadur
