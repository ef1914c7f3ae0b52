// What the order model needs from the session that holds it. The session implements it; tests
// give their own. Every call is made with the model lock held.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace razadur {

class TContractItem;
class TContractQ;
class TOrderItem;
class TOrderList;
class TOrderTypeQ;
class TTraderAccountItem;
class TTraderAccountQ;

class OrderContext {
 public:
  virtual ~OrderContext() = default;

  // The object model lock (recursive): the order queue holds it while it changes a history.
  virtual std::recursive_mutex& ModelLock() = 0;
  virtual bool Downloading() const = 0;

  // The request counter: the value, which is then raised by one.
  virtual std::int32_t NextRequestID() = 0;
  // Raises the request counter to `value` unless it is already above it.
  virtual void KeepRequestIDAbove(std::int32_t value) = 0;
  // "S" + the next held-order number.
  virtual std::string NewHeldOrderID() = 0;
  // Loaded "S" and "N" orders: later numbers start above them.
  virtual void KeepHeldOrderNumberAbove(std::int32_t number) = 0;
  virtual void KeepLocalOrderNumberAbove(std::int32_t number) = 0;

  virtual std::string UserName() const = 0;
  virtual std::int32_t SentFailureDelay() const = 0;
  virtual std::int32_t QueuedFailureDelay() const = 0;
  // The option-margin right of the logon.
  virtual bool OptionMarginGranted() const = 0;

  // Queues of reference data; each may be nullptr.
  virtual TContractQ* Contracts() = 0;
  virtual TOrderTypeQ* OrderTypes() = 0;
  virtual TTraderAccountQ* Accounts() = 0;

  // An order moved between accounts: its fills take the new account and the positions of
  // both accounts in the contract are rebuilt, under the fill queue's lock.
  virtual void MoveOrderFills(std::string_view orderID, TTraderAccountItem* from, TTraderAccountItem* to,
                              TOrderItem& entry) = 0;
  // The entry's account's margin order list.
  virtual void RemoveMarginOrder(TOrderItem& entry) = 0;
  virtual void UpdateMarginOrder(TOrderItem& entry) = 0;
  // Sends what the amending list holds for the order.
  virtual void ProcessAmendingOrder(std::string_view orderID) = 0;
  // The held orders of the contract whose trigger the last trade meets go to the host (only
  // the order `orderID` when it is not empty). The caller holds the model lock.
  virtual void CheckSyntheticOrders(TContractItem& contract, std::string_view orderID) = 0;
  // A local order took the host's ID: what waits under the old ID (parked amendments and
  // cancels) follows it.
  virtual void OrderRenamed(std::string_view oldID, std::string_view newID) = 0;
  // A held synthetic order's trigger was met: it becomes a real order and goes to the host.
  virtual void SendSyntheticOrder(TOrderList& history) = 0;
  // A held synthetic order of the contract was closed here (its exchange closed, it expired):
  // the price subscription taken for its trigger goes.
  virtual void HeldOrderClosed(TContractItem& contract) = 0;
  // The entry is about to be freed: every reference outside the order queue goes (margin
  // order lists, UUID groups).
  virtual void ForgetOrderEntry(TOrderItem& entry) = 0;
};

}  // namespace razadur
