#include "session/batch_entry.h"

#include <mutex>

#include "base/number_text.h"
#include "base/trace.h"
#include "base/unexpected_error.h"
#include "razadur.h"
#include "session/session.h"

namespace razadur {

std::int32_t VerifyBatchOrder(TClassAPI& session, const TNewOrderValues& order) {
  if (!session.LoggedOn) return NQ_NOT_LOGGED_ON;
  if (const std::int32_t code = CheckOrderLinks(session); code != NQ_SUCCESS) return code;
  // The parent is left to the add, as the trigger is: a batch refused on them while adding
  // keeps the orders added before it.
  TNewOrderValues checked = order;
  checked.ParentID.clear();
  std::lock_guard lock(session.ModelLock);
  return CheckNewOrderRecord(session, checked, false).code;
}

BatchEntryResult AddBatchOrder(TClassAPI& session, std::vector<TNewOrderValues>& orders, std::string_view userName) {
  BatchEntryResult result;
  try {
    TraceLine("AddBatchOrder with " + IntToText(static_cast<std::int64_t>(orders.size())) +
              " orders being verified");
    for (const TNewOrderValues& order : orders) {
      result.code = VerifyBatchOrder(session, order);
      if (result.code != NQ_SUCCESS) return result;
    }
    TraceLine("AddBatchOrder - verification returned no errors... about to send orders into the market");
    OrderEntryOptions options;
    options.userName = std::string(userName);
    for (std::size_t i = 0; i < orders.size(); ++i) {
      TNewOrderValues& order = orders[i];
      if (i > 0 && order.BatchID.empty()) order.BatchID = result.batchID;
      options.batchSelf = order.BatchID.empty();
      const OrderEntryResult added = AddOrderInternal(session, order, nullptr, options);
      result.code = added.code;
      if (added.code != NQ_SUCCESS) return result;
      result.orderIDs.push_back(added.orderID);
      // Later orders without a batch of their own join the first order's ID, whatever batch
      // the first order names.
      if (i == 0) result.batchID = added.orderID;
    }
  } catch (const std::exception& error) {
    result.code = HandleUnexpectedError("nqAddBatchOrder", error.what(), ExceptionClassName(error));
  } catch (...) {
    result.code = HandleUnexpectedError("nqAddBatchOrder", "Unknown exception", "Unknown");
  }
  return result;
}

}  // namespace razadur
