/*
 * Maps an integer result code to its fixed English text. Codes 0 to 51 are positions in one table,
 * a single code far above them is matched on its own, and the rest share a fallback, so ResultText
 * has a text for any int. The pointers refer to string literals: they stay valid while the library
 * is loaded and must not be freed.
 */
#include "base/result_codes.h"

#include <array>

namespace razadur {
namespace {

// The order is the code: "Success" is 0 and the last text is 51. An entry inserted or removed in
// the middle renumbers those after it. A dropped comma joins two neighbours, as the split text at
// 47 is joined, and leaves a null pointer in the last slot.
constexpr std::array<const char*, 52> kTexts = {
    "Success",
    "nqInitialise not called yet",
    "Required callback addresses not set",
    "Unknown callback ID",
    "User has not successfully logged on",
    "Old password incorrect",
    "Password may not be blank",
    "User/Account not enabled for this action",
    "Index provided to nqGet<xxx> is invalid",
    "Trader account not found",
    "Could not find any data to return",
    "Generic value not set/known error",
    "Unused Error Code 12",
    "Mismatch between application and API",
    "Message Type not nqAlert or nqNormal",
    "Msg ID sequence no. not found",
    "Not enough room to write report",
    "New password was not recognisable text",
    "Not connected to host or price feed",
    "Currency not recognised",
    "No matching report for report type",
    "Order type not known by API",
    "Contract Exchange/Name/Date unknown",
    "Commodity Exchange/Name unknown",
    "Required price not entered for new order",
    "Specified order ID not valid",
    "Order is not in valid state for action",
    "Supplied price string is not valid",
    "Price not required - Obsolete",
    "Volume (Lots) is not valid",
    "Amend not enabled for exchange (Use Cancel/Add)",
    "ORPI query not enabled for exchange",
    "Unknown exchange name",
    "No valid fill for fill ID",
    "Trader Account is View Only",
    "Transaction Server is not connected",
    "Market Data Server is not connected",
    "New password was not alphanumeric",
    "Underlying contract does not exist for strategy",
    "User not allowed to trade selected order type",
    "Transaction Server Database is not connected",
    "Different Markets between crossing orders",
    "The crossing orders are of different types",
    "Order message previously received",
    "Invalid Variable Tick Size",
    "Invalid Parent Order ID",
    "Order Type cannot have Done For Day set",
    "The order has already been passed to the Core Components.  It will be held in a queue "
    "until a valid state is returned",
    "The user does not have permission to access this contract information",
    "The contract data cannot be decompressed",
    "The order cannot be amended when the market is frozen",
    "The order has been cancelled due to the exchange closing",
};

}  // namespace

const char* ResultText(int code) {
  // A negative code wraps to a large unsigned number, so one comparison covers both ends: -1
  // becomes 4294967295 and gets the fallback.
  const auto index = static_cast<unsigned>(code);
  if (index < kTexts.size()) return kTexts[index];
  if (index == 99) return "Unexpected Error trapped - Routine aborted";
  return "Undefined Error Number";
}

}  // namespace razadur
