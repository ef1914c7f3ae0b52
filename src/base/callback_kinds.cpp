/*
 * Turns callback numbers into names and sorts them into groups. The name table doubles as the
 * validity check: the name lookup and the deliverable test both go through IsNamed, so emptying or
 * filling an entry changes both results. The notify and priority tests compare against fixed kinds
 * and do not consult the table.
 */
#include "base/callback_kinds.h"

#include <array>

namespace razadur {
namespace {

// Names by kind; an empty entry has no name.
constexpr std::array<const char*, kHighestCallbackKind + 1> kKindNames = {
    "",
    "nqHostLinkStateChange",
    "nqPriceStateChange",
    "nqLogonStatus",
    "nqMessage",
    "nqOrder",
    "nqForcedLogout",
    "nqDataDLComplete",
    "nqPriceUpdate",
    "nqFill",
    "nqStatusChange",
    "nqContractAdded",
    "nqContractDeleted",
    "nqExchangeRate",
    "nqConnectivityStatus",
    "nqOrderCancelFailure",
    "nqAtBestUpdate",
    "nqTickerUpdate",
    "nqMemoryWarning",
    "nqSubscriberDepthUpdate",
    "nqVTSUpdate",
    "nqDOMUpdate",
    "nqSettlementCallback",
    "nqStrategyCreateSuccess",
    "nqStrategyCreateFailure",
    "nqAmendFailureCallback",
    "nqGenericPriceUpdate",
    "nqBlankPrices",
    "nqOrderSentFailure",
    "nqOrderQueuedFailure",
    "nqOrderBookReset",
    "nqExchangeUpdated",
    "nqCommodityUpdated",
    "nqContractUpdate",
    "",
    "",
    "nqPurgeCompleted",
    "nqTraderAdded",
    "nqOrderTypeUpdate",
};

bool IsNamed(std::int32_t kind) {
  // The range test comes first, so -1 or 39 never indexes the table; 34 and 35 are in range but
  // fail on their empty entries.
  return kind >= 1 && kind <= kHighestCallbackKind && kKindNames[kind][0] != '\0';
}

}  // namespace

std::string CallbackKindName(std::int32_t kind) {
  return IsNamed(kind) ? kKindNames[kind] : "Invalid";
}

// nqVTSUpdate has a name but is refused here, so the registry neither stores nor returns a
// procedure for it.
bool IsDeliverableKind(std::int32_t kind) { return IsNamed(kind) && kind != nqVTSUpdate; }

bool IsNotifyKind(std::int32_t kind) {
  return kind == nqLogonStatus || kind == nqForcedLogout || kind == nqDataDLComplete ||
         kind == nqMemoryWarning || kind == nqOrderBookReset;
}

bool IsPriorityKind(std::int32_t kind) { return kind == nqOrder || kind == nqFill; }

}  // namespace razadur
