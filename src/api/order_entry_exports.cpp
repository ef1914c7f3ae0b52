// Order entry exports: a new order, with the logon's or a named user, and with protection
// levels. Each reads its records and hands them to the session's order entry.
#include <optional>

#include "api/export_guard.h"
#include "api/order_entry_records.h"
#include "api/reference_export_support.h"
#include "base/caller_text.h"
#include "model/order_item.h"
#include "razadur.h"
#include "session/order_entry.h"
#include "session/session.h"

using namespace razadur;

namespace {

constexpr std::size_t kUserNameWidth = 11;

// `userName` nullptr: the logon's user name. `protection` nullptr: none.
int AddOrder(std::string_view routine, const TNewOrderRec* newOrder, const TProtectionRec* protection,
             char* orderID, const char* userName) {
  return GuardedExport(routine, [&] {
    if (const int status = CheckAPIStatus(); status != NQ_SUCCESS) return status;
    TClassAPI& session = *Session();
    const TNewOrderValues order = ReadNewOrderRecord(OutArgument(newOrder));
    std::optional<TProtectionValues> levels;
    if (protection != nullptr) levels = ReadProtectionRecord(*protection);
    OrderEntryOptions options;
    options.userName = userName != nullptr ? CallerText(userName, kUserNameWidth) : session.UserName;
    const OrderEntryResult result = AddOrderInternal(session, order, levels ? &*levels : nullptr, options);
    if (result.code == NQ_SUCCESS && orderID != nullptr) WriteOrderID(orderID, result.orderID);
    return result.code;
  });
}

}  // namespace

extern "C" {

NQ_EXPORT int32_t NQ_CALL nqAddOrder(const TNewOrderRec* newOrder, char* orderID) {
  return AddOrder("nqAddOrder", newOrder, nullptr, orderID, nullptr);
}

NQ_EXPORT int32_t NQ_CALL nqAddOrderEx(const TNewOrderRec* newOrder, char* orderID, const char* userName) {
  return AddOrder("nqAddOrderEx", newOrder, nullptr, orderID, userName == nullptr ? "" : userName);
}

NQ_EXPORT int32_t NQ_CALL nqAddProtectionOrder(const TNewOrderRec* newOrder, const TProtectionRec* protection,
                                               char* orderID) {
  return AddOrder("nqAddProtectionOrder", newOrder, protection, orderID, nullptr);
}

}  // extern "C"
