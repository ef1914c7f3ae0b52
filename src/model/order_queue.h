// TOrderQ ("Order List"): every order's history, keyed by order ID. Every snapshot enters
// through Add, which reconciles it with the order's current and previous snapshots (which
// status it stands for, whether it stays visible, and the account, margin and watch-list
// effects). The queue also holds the failure watch lists and the contracts with held orders.
//
// Callers hold the model lock (Add takes it too). An entry added here is owned by its history;
// the history registers its current entry with the contract, so callers never do.
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/index_list.h"
#include "model/order_list.h"
#include "model/order_watch_list.h"

namespace razadur {

class OrderContext;
class TContractItem;

// A contract's key among the held-order contracts: exchange + commodity + contract date
// names, no separator.
std::string HeldOrderContractKey(const TContractItem& contract);

// Whether an order at the status still has lots that count towards the margin (queued ones
// only when asked for).
bool CountsAsWorkingOrder(TOrderStatus status, bool queuedToo);
// What an order still has to fill. A balance-cancelled order's unfilled lots are dead: it
// counts its fills only.
std::int64_t UnfilledLots(const TOrderItem& order);

// The running lots of the working orders of one account in one contract, kept as their
// current entries change. Queued orders apart from the others, which are also summed by
// order ID so that one order can be left out.
struct TWorkingLots {
  TSideLots Queued;
  TSideLots Unqueued;
  std::unordered_map<std::string, TSideLots> UnqueuedByID;
};

struct OrderAddResult {
  // The entry, now owned by its history.
  TOrderItem* entry = nullptr;
  TOrderList* history = nullptr;
  // Kept below the current entry.
  bool hidden = false;
  // No watch-list, margin or amending effect followed.
  bool quiet = false;
};

class TOrderQ : public TIndexList {
 public:
  explicit TOrderQ(OrderContext* context);
  ~TOrderQ() override;

  OrderContext* Context() const { return context_; }
  TOrderList* HistoryAt(std::int32_t index) const { return static_cast<TOrderList*>(At(index)); }

  // The reconciliation; the entry is always kept.
  OrderAddResult Add(std::unique_ptr<TOrderItem> entry);
  // Below the current entry of its history (in front while the history is fresh).
  OrderAddResult AddHidden(std::unique_ptr<TOrderItem> entry);

  // The trimmed ID cut to 10 characters; -1 when no history has it.
  std::int32_t IndexOfOrderID(std::string_view id) const;
  TOrderItem* GetCurrentOrder(std::string_view id) const;
  void IncNoOfFills(std::string_view id);
  TOrderList* FindOrderList(std::string_view id, bool create);
  TOrderList* NewOrderList(std::string_view id);

  // A local ("N") order still queued that matches the entry in every field the host echoes
  // takes the entry's host ID. Returns the old local ID on a match, else the entry's ID.
  std::string MatchPendingOrder(const TOrderItem& entry);
  // The history takes the new ID. When another history holds that ID already, the entries
  // join it (by OrderHistorySeq) and the emptied history is freed. Returns the history that
  // holds the order afterwards.
  TOrderList* RenameHistory(TOrderList& history, std::string_view newID);
  // Every entry leaves every list, then the history leaves the queue and is freed.
  bool DropHistory(TOrderList& history);

  TOrderWatchLists& WatchLists() { return watchLists_; }

  // The histories whose current entry has been of the account and the contract at some time
  // (a reader checks the current entry again), so that the orders of one account in one
  // contract are found without a walk over every order; nullptr when there are none. A
  // history leaves it as it leaves the queue.
  const std::vector<TOrderList*>* HistoriesOf(const TTraderAccountItem* account, const TContractItem* contract) const;
  // The running sum over HistoriesOf of the current entries of that account and contract
  // that still count towards the margin; nullptr when none has lots to fill.
  const TWorkingLots* WorkingLotsOf(const TTraderAccountItem* account, const TContractItem* contract) const;
  // The history's current entry changed in place (status, lots, side, ID): its working lots
  // are counted again. Add, AddHidden, RenameHistory and the load count for themselves.
  void Recount(TOrderList& history);
  // The history's order was closed here, not by a host report (its exchange closed, it
  // expired): no watch waits for it any longer, its working lots are counted again and a
  // margin item of it is updated; a held order gives back its contract key and subscription.
  void OrderClosedLocally(TOrderList& history, bool wasHeld);

  // Held synthetic orders of the contract ("S" histories at status 15) whose trigger the
  // contract's last trade meets; only the order `orderID` when it is given. The histories
  // are found first and sent afterwards (OrderContext::SendSyntheticOrder), so the walk over
  // the "S" keys never sees a history that a send renamed and moved.
  void CheckSyntheticOrders(const TContractItem& contract, std::string_view orderID);
  std::vector<TOrderList*> TriggeredSyntheticOrders(const TContractItem& contract, std::string_view orderID) const;

  // Contracts with held orders: exchange + commodity + contract date names, no separator.
  // A key is held once per held order.
  void AddHeldOrderContract(std::string key);
  void RemoveHeldOrderContract(std::string_view key);
  bool HasHeldOrderContract(std::string_view key) const;
  const std::vector<std::string>& HeldOrderContracts() const { return heldOrderContracts_; }

  // Every history leaves (its entries leave every list), the held-order contracts with them.
  void Clear() override;
  std::string GetKey(const TStreamable& item) const override;
  // A record: the order ID, Fresh as one byte, the entries as a nested section.
  std::unique_ptr<TStreamable> ReadItem(TMemoryStream& stream) override;
  // Every history with an ID is stored, held ("S") and unsent ("N") orders included.
  bool WriteItem(TMemoryStream& stream, const TStreamable& item) override;

 protected:
  void AfterLoad() override;
  void ItemLeaving(const TStreamable& item) override;

 private:
  friend class TOrderList;

  // The entry leaves the watch lists.
  void EntryLeaving(const TOrderItem& entry);
  std::unique_ptr<TOrderList> MakeHistory(std::string_view id);
  // Keeps the history under the account and contract of its current entry, and counts its
  // working lots again.
  void IndexCurrentOrder(TOrderList& history);
  void UnindexHistory(TOrderList& history);
  // Takes the history's counted lots out of the running totals.
  void Uncount(TOrderList& history);

  OrderContext* context_;
  TOrderWatchLists watchLists_;
  std::vector<std::string> heldOrderContracts_;
  std::map<OrderPlace, std::vector<TOrderList*>> historiesByPlace_;
  std::map<OrderPlace, TWorkingLots> workingLots_;
  // Histories without an ID are told apart by a serial of their own in the key.
  std::uint64_t nextSerial_ = 0;
};

}  // namespace razadur
