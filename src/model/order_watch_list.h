// The failure watch lists of orders: entries waiting for the host to answer a cancel, to put a
// sent order to work, or to confirm a queued one. Each list has its own lock; the entries are
// not owned (an entry leaves every list before it is freed).
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace razadur {

class TOrderItem;

enum class OrderWatch : std::uint8_t {
  Cancel,  // counts CancelTimeOut; nqOrderCancelFailure unless the entry is cancelled
  Sent,    // counts SentTimeOut; nqOrderSentFailure unless the entry is filled
  Queued,  // counts QueuedTimeOut; nqOrderQueuedFailure only while the entry is queued
};

class TOrderWatchList {
 public:
  explicit TOrderWatchList(OrderWatch kind) : kind_(kind) {}
  TOrderWatchList(const TOrderWatchList&) = delete;
  TOrderWatchList& operator=(const TOrderWatchList&) = delete;

  // An entry already on the list is not added again.
  void Add(TOrderItem* entry);
  // The first entry with the order ID; false when none.
  bool RemoveFirstWithID(std::string_view orderID);
  void Remove(const TOrderItem* entry);
  // The entry's ID changed (a history renamed): it is found under the new one.
  void Rekey(const TOrderItem* entry);
  bool Contains(const TOrderItem* entry) const;
  std::size_t Count() const;
  // One heartbeat second, last entry first: each count goes down by one, and an entry whose
  // count has run out leaves the list with the failure callback its kind calls for. The
  // callbacks are queued once the list's lock is released. The caller holds the model lock.
  void Tick();

 private:
  struct Place {
    std::list<TOrderItem*>::iterator at;
    std::string id;  // the ID the entry is found under
  };

  std::int32_t& CountOf(TOrderItem& entry) const;
  // Takes the entry out of every index; the caller erases it from the list.
  void Unindex(const TOrderItem* entry, const std::string& id);
  void EraseLocked(const TOrderItem* entry);

  OrderWatch kind_;
  mutable std::mutex lock_;
  // In the order added; the indexes make every removal independent of the list's length.
  std::list<TOrderItem*> entries_;
  std::unordered_map<const TOrderItem*, Place> places_;
  struct IDHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view id) const { return std::hash<std::string_view>()(id); }
  };
  std::unordered_map<std::string, std::vector<const TOrderItem*>, IDHash, std::equal_to<>> byID_;
};

struct TOrderWatchLists {
  TOrderWatchList Cancel{OrderWatch::Cancel};
  TOrderWatchList Sent{OrderWatch::Sent};
  TOrderWatchList Queued{OrderWatch::Queued};

  // The heartbeat's step: cancel, then sent, then queued.
  void Tick();
  void Remove(const TOrderItem* entry);
  void Rekey(const TOrderItem* entry);
};

}  // namespace razadur
