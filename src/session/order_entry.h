// Entry of a new order: the checks of a new-order record against the session and its queues,
// the entry it becomes in the order queue, and its way to the host (at once with a host ID,
// once host IDs arrive with a local "N" ID, never while it is a held synthetic order).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "base/unexpected_error.h"
#include "model/order_item.h"

namespace razadur {

class TClassAPI;

// A new-order record's values (texts up to their first NUL), beyond those that the two-legged
// entry takes too.
struct TNewOrderValues : TOrderDetail {
  char TriggerNow = '\0';
  std::string BatchID;
  std::string BatchType;
  std::int32_t BatchCount = 0;
  std::string BatchStatus;
  std::string ParentID;
  char DoneForDay = '\0';
  std::string BigRefField;
  std::string SenderLocationID;
  std::string Rawprice;
  std::string Rawprice2;
  std::string ExecutionID;
  std::string ClientID;
  char APIM = '\0';
  std::string APIMUser;
  std::string YDSPAudit;
  std::string ICSNearLegPrice;
  std::string ICSFarLegPrice;
  std::int32_t MinClipSize = 0;
  std::int32_t MaxClipSize = 0;
  char Randomise = '\0';
  std::string TicketType;
  std::string TicketVersion;
  std::string ExchangeField;
  std::string BOFID;
  std::string Badge;
  std::string LocalUserName;
  std::string LocalTraderAccount;
  std::string LocalBOF;
  std::string LocalOrderID;
  std::string LocalEAC;
  std::string RoutingID1;
  std::string RoutingID2;
};

// A protection record's values. It counts as given only when Pr1Price is not empty.
struct TProtectionValues {
  std::string Pr1Price;
  std::int32_t Pr1Volume = 0;
  std::string Pr2Price;
  std::int32_t Pr2Volume = 0;
  std::string Pr3Price;
  std::int32_t Pr3Volume = 0;
  std::string StType;
  std::string StPrice;
  std::string StSteps1;
  std::string StSteps2;
};

struct OrderEntryOptions {
  // The order's user name (the logon's, or the one the caller named).
  std::string userName;
  // A batch's order is its own batch: BatchID is the order's ID.
  bool batchSelf = false;
};

struct OrderEntryResult {
  std::int32_t code = 0;
  // The new order's ID when the code is 0.
  std::string orderID;
};

// The guard of an entry's body: a list index failure gives 8, anything else unexpected 99,
// traced under the routine's name.
template <class Body>
OrderEntryResult GuardedEntry(std::string_view routine, Body&& body) noexcept {
  try {
    return body();
  } catch (const std::out_of_range&) {
    return {NQ_INVALID_INDEX, {}};
  } catch (const std::exception& error) {
    return {HandleUnexpectedError(routine, error.what(), ExceptionClassName(error)), {}};
  } catch (...) {
    return {HandleUnexpectedError(routine, "Unknown exception", "Unknown"), {}};
  }
}

// The links a new order needs: 35 when the host link is down, 36 when the price link is down
// while the logon requires it, else 0.
std::int32_t CheckOrderLinks(TClassAPI& session);

// The items a new-order record names, once the record's checks from the trader account to
// the prices and lots passed (code 0); else the first refusal's code. With `traceCall` the
// TraceAppCalls line of the entry is written after the account checks. Called with the model
// lock held; draws nothing and changes nothing. The trigger is read later, by the entry.
struct CheckedNewOrder {
  std::int32_t code = 0;
  NewOrderItems items;
};
CheckedNewOrder CheckNewOrderRecord(TClassAPI& session, const TNewOrderValues& order, bool traceCall);

// The core of every new-order export, for a session whose user is logged on (the caller
// checks that). The checks run in a fixed order and the first failure gives its code; the
// order ID is drawn before all but the logon's and stays spent. An accepted order is in the
// order queue with its nqOrder callback queued; a host ID sends it (the order-rate throttle may
// make this thread wait, with no lock held). `protection` may be nullptr. Never throws: a list
// index failure gives 8, anything else unexpected 99 (traced as "nqAddOrder").
OrderEntryResult AddOrderInternal(TClassAPI& session, const TNewOrderValues& order,
                                  const TProtectionValues* protection, const OrderEntryOptions& options);

}  // namespace razadur
