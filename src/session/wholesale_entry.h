// Entry of a wholesale trade: a crossing, block, basis or against-actual trade entered as a
// primary and a secondary order, linked by the primary's ID as their batch ID and by a batch
// type that names the kind of trade, and sent to the host together in one wholesale message.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "link/wholesale_messages.h"
#include "session/order_entry.h"

namespace razadur {

class TClassAPI;

enum class WholesaleKind { Crossing,
                           Block,
                           Basis,
                           AgainstActual };

// The export's name, which the trace and the unexpected-error records carry.
std::string_view WholesaleRoutine(WholesaleKind kind);

struct WholesaleRequest {
  WholesaleKind kind = WholesaleKind::Crossing;
  TNewOrderValues primary;
  TNewOrderValues secondary;
  // Crossing and block.
  TLegPrices legPrices;
  // Crossing: 'K' (either case) for fill-and-kill.
  char fak = '\0';
  // Basis.
  TBasisDetail basis;
  // Against-actual: the primary's and the secondary's values.
  std::string aus1;
  std::string aus2;
};

struct WholesaleResult {
  std::int32_t code = 0;
  // The two orders' IDs when the code is 0.
  std::string primaryID;
  std::string secondaryID;
};

// The body of the four wholesale exports, for a session whose user is logged on (the caller
// checks that). Two order IDs are drawn first and stay spent. Both orders enter the order
// queue with their nqOrder callbacks queued, or neither does; a pair of host IDs sends the
// message (the order-rate throttle may make this thread wait, with no lock held); a pair of
// held synthetic orders stays here until each one's trigger fires it. A pair that could not
// travel together is refused: 42 when only one order is held, 40 when an order has only a
// local ID. A record that the order checks refuse gives 99 with its text in the error log.
// Never throws.
WholesaleResult AddWholesaleOrderInternal(TClassAPI& session, const WholesaleRequest& request);

}  // namespace razadur
