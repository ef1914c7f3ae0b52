// The status query of an order: the checks on the order's current snapshot, then the query
// message 3304 to the trading host, whose answer arrives as an ordinary order message.
#pragma once

#include <string_view>

namespace razadur {

class TClassAPI;

// 0 once sent; 10 no orders, 25 unknown ID, 31 the order's exchange takes no status queries,
// 26 the order is neither working nor part filled, 35 the host link is down or the message
// did not go out. The checks and the message are made under the model lock; the send, which
// may wait in the order-rate throttle, runs without it.
int QueryOrderStatus(TClassAPI& session, std::string_view orderID);

}  // namespace razadur
