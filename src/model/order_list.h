// TOrderList: the history of one order, newest snapshot first by OrderHistorySeq. It owns
// its entries. The history, not an entry, stands for the order in its contract's owner list:
// one link per order, which always reaches the current entry, however the entries change, and
// leaves before any entry is freed. Entries are never owners themselves.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/order_item.h"
#include "model/streamable.h"

namespace razadur {

class TContractItem;
class TOrderQ;
class TTraderAccountItem;

// An order's account and contract.
using OrderPlace = std::pair<const TTraderAccountItem*, const TContractItem*>;

// Lots still to fill of working orders, by side.
struct TSideLots {
  std::int64_t Buys = 0;
  std::int64_t Sells = 0;
  bool operator==(const TSideLots&) const = default;
  TSideLots& operator+=(const TSideLots& other);
  TSideLots& operator-=(const TSideLots& other);
};

class TOrderList : public TUUIDStreamable {
 public:
  explicit TOrderList(std::string_view id = {}, OrderContext* context = nullptr);
  ~TOrderList() override;

  // At most 10 characters.
  const std::string& ID() const { return id_; }
  // True until the first insertion that is not hidden.
  bool Fresh = true;
  // The last positive linked-order ID seen in the history.
  std::string LinkedOrder;

  std::int32_t Count() const { return static_cast<std::int32_t>(entries_.size()); }
  TOrderItem* At(std::int32_t index) const;
  // Entry 0, or nullptr for an empty history.
  TOrderItem* CurrentOrder() const { return entries_.empty() ? nullptr : entries_.front().get(); }
  OrderContext* Context() const { return context_; }
  TOrderQ* Queue() const { return queue_; }

  // While loading: appended; otherwise in front. Returns the index.
  std::int32_t Add(std::unique_ptr<TOrderItem> entry);
  // Before the first entry whose OrderHistorySeq is not greater than the entry's own.
  std::int32_t AddOrder(std::unique_ptr<TOrderItem> entry);
  // OFSeqNumber := count + 1; in front while the history is fresh, else below the current
  // entry.
  std::int32_t InsertHidden(std::unique_ptr<TOrderItem> entry);
  // TargetLots of the first entry that is queued, sent, working, part filled or hidden part
  // filled with lots above 0; 0 when none.
  std::int32_t LiveTargetLots() const;
  // The entry with that status nearest the end, or nullptr.
  TOrderItem* FindOldestWithStatus(TOrderStatus status) const;
  // The oldest entry with OldStatus is freed; every other one becomes part filled, and the
  // newest of those comes to the front (becoming filled when NewStatus is filled).
  void ReplaceStatus(TOrderStatus oldStatus, TOrderStatus newStatus);
  // The history's and every entry's ID and DisplayID (cut to 10 characters). A history in a
  // queue is renamed through TOrderQ::RenameHistory, which also moves it to its new key.
  void Rename(std::string_view newID);
  // The highest OrderHistorySeq of the entries (0 for none).
  std::int32_t HighestHistorySeq() const;

  // Stored form of the entries: a nested section (count, then each entry's properties and
  // extra data). A bad record throws StreamError.
  void WriteEntries(TMemoryStream& stream) const;
  void ReadEntries(TMemoryStream& stream);

  // The history leaves its contract's owner list and every entry leaves every list it is on
  // (the watch lists, the context's lists); the entries stay.
  void ReleaseAll();

  // The contract whose owner list holds this history, if any.
  TContractItem* OwnedContract() const { return ownedContract_; }

  std::unique_ptr<TStreamable> Create() const override { return std::make_unique<TOrderList>("", context_); }
  std::string_view ClassName() const override { return "TOrderList"; }
  // The contract's life cycle reaches the order's current entry.
  void Activate(bool notify) override;
  void Deactivate(bool notify) override;
  void Expire() override;
  // True when the order was purged, which frees this history: nothing of it may be touched
  // afterwards.
  bool Purge(DateTime limit) override;

 private:
  friend class TOrderQ;

  std::int32_t InsertAt(std::size_t index, std::unique_ptr<TOrderItem> entry);
  // The current entry changed: it takes the group UUIDs, and the history's link follows the
  // current entry's contract.
  void CurrentChanged(TOrderItem* previous);
  void LinkContract(TContractItem* contract);
  // The entry leaves the watch lists and the context's lists.
  void Release(TOrderItem& entry);
  std::unique_ptr<TOrderItem> Extract(std::size_t index);

  std::string id_;
  OrderContext* context_ = nullptr;
  TOrderQ* queue_ = nullptr;
  // The accounts and contracts the queue keeps this history under.
  std::vector<OrderPlace> indexedUnder_;
  // What the current entry adds to the queue's working lots, at which place and under which
  // ID; nothing while `counted_` is false.
  bool counted_ = false;
  bool countedQueued_ = false;
  OrderPlace countedAt_{};
  std::string countedID_;
  TSideLots countedLots_;
  TContractItem* ownedContract_ = nullptr;
  bool loading_ = false;
  // Set once every entry has left the other lists; a new entry clears it.
  bool released_ = false;
  // Tells histories without an ID apart in the queue's key.
  std::uint64_t serial_ = 0;
  std::vector<std::unique_ptr<TOrderItem>> entries_;
};

// True when any entry is working, rejected or filled; false for no history.
bool HasExchangeResponse(const TOrderList* history);
// Index of the first entry of a plain list whose ID equals `id`, else -1.
std::int32_t IndexOfOrderID(const std::vector<TOrderItem*>& entries, std::string_view id);
// The entry as trace text: ID, status name, side, lots, filled, price and cross references.
std::string DumpOrderText(const TOrderItem* entry);
// DumpOrderText as one trace entry.
void DumpOrder(const TOrderItem* entry);

}  // namespace razadur
