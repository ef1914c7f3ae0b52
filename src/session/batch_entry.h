// Entry of a batch of new orders: every record is checked before any order is added or any
// order ID drawn, then the orders are added one after the other through the single-order
// entry, linked by the batch of the first order.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "session/order_entry.h"

namespace razadur {

// The checks of a new order that need no order ID, with the codes and in the order of the
// single-order entry: the logon, the links, the account, the contract and its access, the
// parent order, the order type, prices and lots, and the trigger. Draws and writes nothing.
std::int32_t VerifyBatchOrder(TClassAPI& session, const TNewOrderValues& order);

struct BatchEntryResult {
  std::int32_t code = 0;
  // The ID of each order added, in order; an order refused while adding ends the list.
  std::vector<std::string> orderIDs;
  // The first order's batch once it was added: its own batch ID, else its ID.
  std::string batchID;
};

// The batch for a session whose user is logged on (the caller checks that), the orders
// carrying userName. Every later order without a BatchID is given the first order's batch in
// `orders` before it is added, so that the caller's records can show it. Never throws.
BatchEntryResult AddBatchOrder(TClassAPI& session, std::vector<TNewOrderValues>& orders, std::string_view userName);

}  // namespace razadur
