// Amend, re-parent, done-for-day and cancel exports: the checks and the change under the model
// lock, then the messages it built go to the host once the lock is released (the order-rate
// throttle may make this thread wait).
#include <memory>
#include <mutex>
#include <string>

#include "api/reference_export_support.h"
#include "base/caller_text.h"
#include "base/number_text.h"
#include "link/connection.h"
#include "model/order_queue.h"
#include "razadur.h"
#include "session/order_changes.h"

using namespace razadur;

namespace {

// The limit CallerText gets for an order ID, the same size as the 11-byte ID buffer that the order
// entry exports fill.
constexpr std::size_t kOrderIDWidth = 11;
constexpr std::size_t kUserNameWidth = 11;

// The local shared_ptr keeps the connection alive while its flag is read, even if the session lets
// go of it meanwhile. Having no connection counts as not connected. The answer holds only for the
// moment of the call.
bool HostLinkConnected(const TClassAPI& session) {
  const std::shared_ptr<TConnection> connection = ConnectionOf(session, TPriceSource::psHost);
  return connection != nullptr && connection->Connected;
}

// The body under the model lock once the session checks pass; what it built is sent after.
template <class Body>
int WithOrderChange(bool needsHostLink, Body&& body) {
  // The order matters: the status check guards the dereference of Session(), and the link test
  // comes before the lock, so either refusal returns with nothing changed and nothing to send.
  if (const int status = CheckAPIStatus(); status != NQ_SUCCESS) return status;
  TClassAPI& session = *Session();
  if (needsHostLink && !HostLinkConnected(session)) return NQ_TRANSACTION_SERVER_DOWN;
  // Declared outside the locked block because the messages must outlive the lock: the body fills
  // the object under the lock, and SendAll empties its hands only afterwards.
  TOrderSends sends;
  int result = NQ_SUCCESS;
  {
    std::lock_guard lock(session.ModelLock);
    result = body(session, sends);
  }
  // This runs whatever the body returned, so messages queued before a failure still go out, while
  // a body that returned early has queued none. Moving the call into the block above would hold
  // ModelLock through a throttle wait and stall everyone who needs the model.
  sends.SendAll(*session.OrderMessages, ThrottleWait::Allowed);
  return result;
}

// An amendment that would go to the host at once cannot while the link is down: the order
// would wait as amend-pending for an answer that never comes. Parked and held ones need no link.
bool AmendNeedsAbsentLink(const TClassAPI& session, std::string_view orderID) {
  // Call this with ModelLock held, since it reads an entry of the queue. An unknown order or an
  // absent queue gives false, which leaves it to the change routine to report the bad ID instead
  // of blaming the link.
  const TOrderItem* entry = session.OrderQ ? session.OrderQ->GetCurrentOrder(orderID) : nullptr;
  if (entry == nullptr || HostLinkConnected(session)) return false;
  // With the link down, an order in osWorking gives true and the change is refused with
  // NQ_TRANSACTION_SERVER_DOWN, while one in osQueued gives false and is changed locally. A status
  // added later falls under the default and is refused.
  switch (entry->OrderStatus) {
    case TOrderStatus::osQueued:
    case TOrderStatus::osAmendPending:
    case TOrderStatus::osHeldOrder:
      return false;
    default:
      return true;
  }
}

// A null userName stands for the logon's user, whose name is read from the session under the lock.
// The link is not demanded up front (the false below), because whether it is needed depends on the
// order's state, which can only be read once the lock is held.
int Amend(const char* orderID, const TAmendOrderRec* amend, const std::string* userName) {
  return GuardedExport("nqAmendOrder", [&] {
    const TAmendOrderRec& record = OutArgument(amend);
    const std::string id = CallerText(orderID, kOrderIDWidth);
    return WithOrderChange(false, [&](TClassAPI& session, TOrderSends& sends) {
      if (AmendNeedsAbsentLink(session, id)) return NQ_TRANSACTION_SERVER_DOWN;
      return AmendOrderInternal(session, id, record, userName != nullptr ? *userName : session.UserName, sends);
    });
  });
}

// Unlike an amendment, a cancel demands the host link whatever the order's state, so with the link
// down the caller gets NQ_TRANSACTION_SERVER_DOWN even for an unknown ID.
int CancelOne(std::string_view routine, const char* orderID, const std::string* userName) {
  return GuardedExport(routine, [&] {
    const std::string id = CallerText(orderID, kOrderIDWidth);
    return WithOrderChange(true, [&](TClassAPI& session, TOrderSends& sends) {
      TraceCall(std::string(routine) + " " + id);
      // An empty queue and an unknown ID are told apart: NQ_NO_DATA for the first,
      // NQ_INVALID_ORDER_ID for the second.
      if (!session.OrderQ || session.OrderQ->Count() == 0) return NQ_NO_DATA;
      // The entry belongs to the queue, so the pointer must not be kept beyond this body, where
      // the lock ends.
      TOrderItem* entry = session.OrderQ->GetCurrentOrder(id);
      if (entry == nullptr) return NQ_INVALID_ORDER_ID;
      return CancelOrderItem(session, *entry, userName != nullptr ? *userName : session.UserName, sends);
    });
  });
}

// The exports below pass side 1 for buys, 2 for sells and 3, the sum of the two, for
// nqCancelOrders. The caller's texts are copied into the selection before the lock is taken, so
// the locked part works on its own strings.
int CancelSelected(const char* traderAccount, const char* exchange, const char* contractName,
                   const char* contractDate, std::int32_t side, const std::string* userName) {
  return GuardedExport("CancelOrders", [&] {
    CancelSelection selection;
    selection.traderAccount = CallerText(traderAccount, kAccountWidth);
    selection.exchange = CallerText(exchange, kNameWidth);
    selection.contractName = CallerText(contractName, kNameWidth);
    selection.contractDate = CallerText(contractDate, kContractDateWidth);
    selection.side = side;
    return WithOrderChange(true, [&](TClassAPI& session, TOrderSends& sends) {
      // Trim serves the trace only; the selection goes on with its texts as CallerText returned
      // them.
      TraceCall("CancelOrders " + Trim(selection.traderAccount) + ", " + Trim(selection.exchange) + " \\ " +
                Trim(selection.contractName) + " \\ " + Trim(selection.contractDate));
      return CancelOrdersInternal(session, selection, userName != nullptr ? *userName : session.UserName,
                                  "CancelOrders", sends);
    });
  });
}

int CancelAll(std::string_view routine, const char* traderAccount, const std::string* userName) {
  return GuardedExport(routine, [&] {
    CancelSelection selection;
    selection.traderAccount = CallerText(traderAccount, kAccountWidth);
    // With allContracts set, the exchange, contract and side fields are left at their defaults.
    // The account is the one criterion filled in here.
    selection.allContracts = true;
    return WithOrderChange(true, [&](TClassAPI& session, TOrderSends& sends) {
      TraceCall("nqCancelAll " + Trim(selection.traderAccount));
      return CancelOrdersInternal(session, selection, userName != nullptr ? *userName : session.UserName,
                                  routine, sends);
    });
  });
}

std::string UserNameOf(const char* userName) { return CallerText(userName, kUserNameWidth); }

}  // namespace

extern "C" {

NQ_EXPORT int32_t NQ_CALL nqAmendOrder(const char* orderID, const TAmendOrderRec* amend) {
  return Amend(orderID, amend, nullptr);
}

// Passing the address of the local name is sound because the whole change, sending included,
// finishes before this function returns. The pointer is non-null even when the name is empty, so
// an empty name is used as given and the logon's name does not take its place.
NQ_EXPORT int32_t NQ_CALL nqAmendOrderEx(const char* orderID, const TAmendOrderRec* amend, const char* userName) {
  const std::string name = UserNameOf(userName);
  return Amend(orderID, amend, &name);
}

NQ_EXPORT int32_t NQ_CALL nqReParent(const char* orderID, const char* newParentID) {
  return GuardedExport("nqReParent", [&] {
    const std::string id = CallerText(orderID, kOrderIDWidth);
    const std::string parent = CallerText(newParentID, kOrderIDWidth);
    return WithOrderChange(false, [&](TClassAPI& session, TOrderSends& sends) {
      // A new parent follows the same link rule as an amendment: refused for a live order while
      // the link is down, let through for a queued, amend-pending or held one.
      if (AmendNeedsAbsentLink(session, id)) return NQ_TRANSACTION_SERVER_DOWN;
      return ReParentInternal(session, id, parent, sends);
    });
  });
}

// Goes through the amendment's link test as well, inside the lock, so the state that was tested is
// still the state DoneForDayInternal works on.
NQ_EXPORT int32_t NQ_CALL nqDoneForDay(const char* orderID) {
  return GuardedExport("nqDoneForDay", [&] {
    const std::string id = CallerText(orderID, kOrderIDWidth);
    return WithOrderChange(false, [&](TClassAPI& session, TOrderSends& sends) {
      if (AmendNeedsAbsentLink(session, id)) return NQ_TRANSACTION_SERVER_DOWN;
      return DoneForDayInternal(session, id, sends);
    });
  });
}

NQ_EXPORT int32_t NQ_CALL nqCancelOrder(const char* orderID) { return CancelOne("nqCancelOrder", orderID, nullptr); }

NQ_EXPORT int32_t NQ_CALL nqCancelOrderEx(const char* orderID, const char* userName) {
  const std::string name = UserNameOf(userName);
  return CancelOne("nqCancelOrderEx", orderID, &name);
}

NQ_EXPORT int32_t NQ_CALL nqCancelBuys(const char* traderAccount, const char* exchange, const char* contractName,
                                       const char* contractDate) {
  return CancelSelected(traderAccount, exchange, contractName, contractDate, 1, nullptr);
}

NQ_EXPORT int32_t NQ_CALL nqCancelSells(const char* traderAccount, const char* exchange, const char* contractName,
                                        const char* contractDate) {
  return CancelSelected(traderAccount, exchange, contractName, contractDate, 2, nullptr);
}

// Side 3 covers both directions in one pass under one lock, whereas nqCancelBuys followed by
// nqCancelSells would release the lock in between and let the queue change.
NQ_EXPORT int32_t NQ_CALL nqCancelOrders(const char* traderAccount, const char* exchange, const char* contractName,
                                         const char* contractDate) {
  return CancelSelected(traderAccount, exchange, contractName, contractDate, 3, nullptr);
}

NQ_EXPORT int32_t NQ_CALL nqCancelBuysEx(const char* traderAccount, const char* exchange, const char* contractName,
                                         const char* contractDate, const char* userName) {
  const std::string name = UserNameOf(userName);
  return CancelSelected(traderAccount, exchange, contractName, contractDate, 1, &name);
}

NQ_EXPORT int32_t NQ_CALL nqCancelSellsEx(const char* traderAccount, const char* exchange, const char* contractName,
                                          const char* contractDate, const char* userName) {
  const std::string name = UserNameOf(userName);
  return CancelSelected(traderAccount, exchange, contractName, contractDate, 2, &name);
}

NQ_EXPORT int32_t NQ_CALL nqCancelAll(const char* traderAccount) {
  return CancelAll("nqCancelAll", traderAccount, nullptr);
}

// The routine name travels down to CancelOrdersInternal, which tells this export from nqCancelAll
// there; the trace line in CancelAll reads the same for both.
NQ_EXPORT int32_t NQ_CALL nqCancelAllEx(const char* traderAccount, const char* userName) {
  const std::string name = UserNameOf(userName);
  return CancelAll("nqCancelAllEx", traderAccount, &name);
}

}  // extern "C"
