// Changes to orders that exist: amendments (with re-parenting and done-for-day), cancels, the
// amending list's parked changes, and held synthetic orders that their trigger turns into real
// orders. Every routine here runs with the model lock held and never sends: the messages it
// builds are collected in TOrderSends and sent once the caller has released the lock, since
// the order-rate throttle may make the sender sleep.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "link/order_messages.h"
#include "razadur.h"

namespace razadur {

class TClassAPI;
class TOrderItem;
class TOrderList;

class TOrderSends {
 public:
  void Add(std::unique_ptr<TMSQTVSendOrder> message) { messages_.push_back(std::move(message)); }
  bool Empty() const { return messages_.empty(); }
  // In the order built; a thread that must not stall passes ThrottleWait::Never. Call it
  // without the model lock when the wait is allowed.
  void SendAll(OrderMessageContext& context, ThrottleWait wait);

 private:
  std::vector<std::unique_ptr<TMSQTVSendOrder>> messages_;
};

// The amendment of an order (its ID cut to 10 characters) by the caller's record, the amended
// order carrying userName. A result code.
std::int32_t AmendOrderInternal(TClassAPI& session, std::string_view orderID, const TAmendOrderRec& amend,
                                std::string_view userName, TOrderSends& sends);
// False only when every compared field of the record equals the entry's.
bool AmendDiffers(const TAmendOrderRec& amend, const TOrderItem& entry);
std::int32_t ReParentInternal(TClassAPI& session, std::string_view orderID, std::string_view newParentID,
                              TOrderSends& sends);
std::int32_t DoneForDayInternal(TClassAPI& session, std::string_view orderID, TOrderSends& sends);
// The amend record that resends the order as it stands: its values, its trigger as local
// DDMMYYYY and HHMMSS.
TAmendOrderRec AmendRecordOf(const TOrderItem& entry);

// The cancel of an order's current snapshot. A result code.
std::int32_t CancelOrderItem(TClassAPI& session, TOrderItem& entry, std::string_view userName, TOrderSends& sends);
// How near the market the order stands: 100 less its distance from the contract's best bid
// (a buy) or offer (any other side) in percent of that price; 100 when the price is blank.
double NearMarketValue(const TOrderItem& entry);
// The value as text: seven digits before the point, and as many decimals as the tick size's
// text has characters beyond two.
std::string NearMarketKey(const TOrderItem& entry);
// Side 1 buys, 2 sells, 0, 3 or 4 both; an empty contract date, exchange and contract name
// with `allContracts` cancel in every contract of the account.
struct CancelSelection {
  std::string traderAccount;
  std::string exchange;
  std::string contractName;
  std::string contractDate;
  std::int32_t side = 3;
  bool allContracts = false;
};
// The account's working orders that the selection names, nearest the market first. The
// routine's name heads its trace lines. A result code.
std::int32_t CancelOrdersInternal(TClassAPI& session, const CancelSelection& selection, std::string_view userName,
                                  std::string_view routine, TOrderSends& sends);

// What the amending list holds for the order, taken and carried out now that its order has
// moved on: a parked amendment when the order can take one, a parked cancel unless the order
// is over.
void ProcessAmendingOrder(TClassAPI& session, std::string_view orderID, TOrderSends& sends);

// A held synthetic order whose trigger was met becomes a market, limit or market-limit order
// with a new order ID and goes to the host (or waits for a host ID when only a local one could
// be drawn).
void SendSyntheticOrder(TClassAPI& session, TOrderList& history, TOrderSends& sends);

}  // namespace razadur
