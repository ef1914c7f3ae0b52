// The failure watch lists of orders: entries waiting for the host to answer a cancel, to put a
// sent order to work, or to confirm a queued one. Each list has its own lock; the entries are
// not owned (an entry leaves every list before it is freed).
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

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
  // One watched entry. The places are the nodes of the entry map, which never move: they are
  // linked in the order added and, per ID, in the order they took that ID, so that an add
  // costs one node in each map and no other allocation.
  struct Place {
    TOrderItem* entry = nullptr;
    std::string id;  // the ID the entry is found under
    Place* previous = nullptr;
    Place* next = nullptr;
    Place* nextWithID = nullptr;
  };

  std::int32_t& CountOf(TOrderItem& entry) const;
  void Link(Place& place);
  // Takes the place out of its ID's run; the caller unlinks and erases it.
  void Unindex(Place& place);
  void IndexUnderID(Place& place);
  void EraseLocked(const TOrderItem* entry);

  OrderWatch kind_;
  mutable std::mutex lock_;
  std::unordered_map<const TOrderItem*, Place> places_;
  // The place added last; the count-down walks back from it.
  Place* last_ = nullptr;
  struct IDHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view id) const { return std::hash<std::string_view>()(id); }
  };
  // The first place of each ID.
  std::unordered_map<std::string, Place*, IDHash, std::equal_to<>> byID_;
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
