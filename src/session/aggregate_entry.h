// Entry of aggregate orders and customer requests: orders of the types "AggOrder" (25) and
// "CustReq" (26), which the library makes on the contract's exchange when it has none, built
// here from their own records rather than a new-order record. A customer request may name an
// aggregate order of the same account and contract as its parent.
#pragma once

#include <cstdint>
#include <string>

#include "session/order_entry.h"

namespace razadur {

class TOrderSends;

// What both records share (texts up to their first NUL).
struct TGroupOrderValues {
  std::string TraderAccount;
  std::string Exchange;
  std::string ContractName;
  std::string ContractDate;
  // 'B' buys, any other character sells.
  char BuySell = '\0';
  std::string Reference;
  std::int32_t XRef = 0;
};

struct TAggOrderValues : TGroupOrderValues {
  char DoneForDay = '\0';
};

struct TCustRequestValues : TGroupOrderValues {
  std::string Price;
  // The aggregate order's ID; empty for none.
  std::string AggregateID;
  std::int32_t Lots = 0;
  std::int32_t ActualLots = 0;
  std::string AvgPrice;
};

// The entries for a session whose user is logged on (the caller checks that). The order ID is
// drawn first and stays spent; then the links, the account and the contract are checked, and
// for a request its aggregate order and its prices. An accepted order is in the order queue
// with its nqOrder callback queued and, with a host ID, sent (the throttle may make this
// thread wait, with no lock held). Never throw: a list index failure gives 8, anything else
// unexpected 99 (traced as "nqAddAggORder" and "nqAddCustRequest").
OrderEntryResult AddAggregateOrder(TClassAPI& session, const TAggOrderValues& order);
OrderEntryResult AddCustRequest(TClassAPI& session, const TCustRequestValues& request);

// The same for a parent that another order is about to name, with the model lock held: its
// message joins `sends`, and it must have a host ID, since the child's change goes to the host
// before a local ID would be replaced; a local ID gives 40 and nothing is entered.
OrderEntryResult EnterParentAggregateOrder(TClassAPI& session, const TAggOrderValues& order, TOrderSends& sends);
OrderEntryResult EnterParentCustRequest(TClassAPI& session, const TCustRequestValues& request, TOrderSends& sends);

// 0 when the request names no aggregate order, or names the current entry of an aggregate
// order of the same exchange, commodity, contract date and trader account; else 45.
std::int32_t CheckCustRequest(const TClassAPI& session, const TCustRequestValues& request);

}  // namespace razadur
