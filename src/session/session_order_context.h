// The session as the order model sees it: its lock, flags, counters and queues, and the fill
// and margin steps that an order's reports call for.
#pragma once

#include "model/order_context.h"

namespace razadur {

class TClassAPI;

// Each call goes straight to the session it was built with, so the order model reads current
// values and no copy is kept here. The session must outlive this object.
class TSessionOrderContext : public OrderContext {
 public:
  explicit TSessionOrderContext(TClassAPI& session) : session_(session) {}

  std::recursive_mutex& ModelLock() override;
  bool Downloading() const override;
  std::int32_t NextRequestID() override;
  // Raises the counter in a compare-exchange loop, so a concurrent change makes it look again:
  // counter 5 with value 9 becomes 10, while counter 12 stays. The largest int32 is ignored, as
  // one more would overflow.
  void KeepRequestIDAbove(std::int32_t value) override;
  std::string NewHeldOrderID() override;
  void KeepHeldOrderNumberAbove(std::int32_t number) override;
  // Raises the counter to the number itself, not one past it, under the session's OrderIDLock.
  void KeepLocalOrderNumberAbove(std::int32_t number) override;
  std::string UserName() const override;
  std::int32_t SentFailureDelay() const override;
  std::int32_t QueuedFailureDelay() const override;
  bool OptionMarginGranted() const override;
  TContractQ* Contracts() override;
  TOrderTypeQ* OrderTypes() override;
  TTraderAccountQ* Accounts() override;
  // A null account is passed on as an empty account name.
  void MoveOrderFills(std::string_view orderID, TTraderAccountItem* from, TTraderAccountItem* to,
                      TOrderItem& entry) override;
  void RemoveMarginOrder(TOrderItem& entry) override;
  void UpdateMarginOrder(TOrderItem& entry) override;
  void HeldOrderClosed(TContractItem& contract) override;
  void ProcessAmendingOrder(std::string_view orderID) override;
  void CheckSyntheticOrders(TContractItem& contract, std::string_view orderID) override;
  void OrderRenamed(std::string_view oldID, std::string_view newID) override;
  void SendSyntheticOrder(TOrderList& history) override;
  void ForgetOrderEntry(TOrderItem& entry) override;

 private:
  TClassAPI& session_;
};

}  // namespace razadur
