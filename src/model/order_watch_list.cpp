/*
 * Counts watched order entries down once per tick and queues a failure callback for those that ran
 * out in the wrong status. Each entry has one place, threaded on two chains: a doubly linked one
 * in the order of adding and a singly linked run of places that share an ID. Adding, erasing and
 * rekeying must keep both chains and both maps in step. The public methods take the lock; the
 * private helpers expect it to be held already.
 */
#include "model/order_watch_list.h"

#include <algorithm>
#include <string>

#include "base/callback_builders.h"
#include "model/order_item.h"
#include "razadur.h"

namespace razadur {

void TOrderWatchList::Add(TOrderItem* entry) {
  if (entry == nullptr) return;
  std::lock_guard lock(lock_);
  const auto [at, added] = places_.try_emplace(entry);
  // A second add changes nothing: the entry keeps its position in the count-down and in its ID's
  // run.
  if (!added) return;
  Place& place = at->second;
  place.entry = entry;
  place.id = entry->ID;
  Link(place);
  IndexUnderID(place);
}

void TOrderWatchList::Link(Place& place) {
  place.previous = last_;
  place.next = nullptr;
  if (last_ != nullptr) last_->next = &place;
  last_ = &place;
}

void TOrderWatchList::IndexUnderID(Place& place) {
  place.nextWithID = nullptr;
  const auto [at, added] = byID_.try_emplace(place.id, &place);
  if (added) return;
  // Joining at the end keeps the earliest place at the head, which is the one RemoveFirstWithID
  // takes. The walk is as long as the run.
  Place* run = at->second;
  while (run->nextWithID != nullptr) run = run->nextWithID;
  run->nextWithID = &place;
}

void TOrderWatchList::Unindex(Place& place) {
  // Searches by the place's own copy of the ID, because the entry's ID may already have changed
  // when Rekey calls this.
  const auto found = byID_.find(place.id);
  if (found == byID_.end()) return;
  // With A then B under one ID, taking out A makes B the head; taking out B as well removes the ID
  // from the map.
  if (found->second == &place) {
    if (place.nextWithID != nullptr) found->second = place.nextWithID;
    else byID_.erase(found);
    return;
  }
  for (Place* run = found->second; run->nextWithID != nullptr; run = run->nextWithID) {
    if (run->nextWithID == &place) {
      run->nextWithID = place.nextWithID;
      return;
    }
  }
}

void TOrderWatchList::EraseLocked(const TOrderItem* entry) {
  const auto at = places_.find(entry);
  if (at == places_.end()) return;
  Place& place = at->second;
  // Both chains must let go of the place before the erase below destroys it. If it was the newest,
  // last_ steps back to its predecessor, or to nullptr when it was the only one.
  Unindex(place);
  if (place.previous != nullptr) place.previous->next = place.next;
  (place.next != nullptr ? place.next->previous : last_) = place.previous;
  places_.erase(at);
}

bool TOrderWatchList::RemoveFirstWithID(std::string_view orderID) {
  std::lock_guard lock(lock_);
  if (places_.empty()) return false;
  const auto found = byID_.find(orderID);
  if (found == byID_.end()) return false;
  EraseLocked(found->second->entry);
  return true;
}

void TOrderWatchList::Remove(const TOrderItem* entry) {
  std::lock_guard lock(lock_);
  EraseLocked(entry);
}

void TOrderWatchList::Rekey(const TOrderItem* entry) {
  std::lock_guard lock(lock_);
  const auto at = places_.find(entry);
  // An unchanged ID returns early, since indexing again would move the place to the end of its
  // run.
  if (at == places_.end() || at->second.id == entry->ID) return;
  Place& place = at->second;
  Unindex(place);
  place.id = entry->ID;
  IndexUnderID(place);
}

bool TOrderWatchList::Contains(const TOrderItem* entry) const {
  std::lock_guard lock(lock_);
  return places_.count(entry) != 0;
}

std::size_t TOrderWatchList::Count() const {
  std::lock_guard lock(lock_);
  return places_.size();
}

std::int32_t& TOrderWatchList::CountOf(TOrderItem& entry) const {
  switch (kind_) {
    case OrderWatch::Cancel: return entry.CancelTimeOut;
    case OrderWatch::Sent: return entry.SentTimeOut;
    case OrderWatch::Queued: break;
  }
  return entry.QueuedTimeOut;
}

void TOrderWatchList::Tick() {
  // IDs are copied so that no entry is touched after the lock is released.
  std::vector<std::string> failed;
  {
    std::lock_guard lock(lock_);
    for (Place* place = last_; place != nullptr;) {
      // Read before the erase below can destroy the place.
      Place* const before = place->previous;
      TOrderItem& entry = *place->entry;
      std::int32_t& count = CountOf(entry);
      // The guard prevents signed overflow. A count of 1 drops to 0 and leaves on this tick; a
      // count already at 0 or below leaves on the next tick too.
      if (count > INT32_MIN) --count;
      if (count <= 0) {
        bool failure = false;
        switch (kind_) {
          case OrderWatch::Cancel: failure = entry.OrderStatus != TOrderStatus::osCancelled; break;
          case OrderWatch::Sent: failure = entry.OrderStatus != TOrderStatus::osFilled; break;
          case OrderWatch::Queued: failure = entry.OrderStatus == TOrderStatus::osQueued; break;
        }
        if (failure) failed.push_back(entry.ID);
        // The entry leaves whether or not it counts as a failure, so it can be reported at most
        // once per add.
        EraseLocked(&entry);
      }
      place = before;
    }
  }
  // Queued last entry first, as the list was walked.
  const std::int32_t kind = kind_ == OrderWatch::Cancel ? nqOrderCancelFailure
                            : kind_ == OrderWatch::Sent ? nqOrderSentFailure
                                                        : nqOrderQueuedFailure;
  for (const std::string& id : failed) QueueOrderFailureCallback(kind, id);
}

void TOrderWatchLists::Tick() {
  Cancel.Tick();
  Sent.Tick();
  Queued.Tick();
}

void TOrderWatchLists::Remove(const TOrderItem* entry) {
  Cancel.Remove(entry);
  Sent.Remove(entry);
  Queued.Remove(entry);
}

void TOrderWatchLists::Rekey(const TOrderItem* entry) {
  Cancel.Rekey(entry);
  Sent.Rekey(entry);
  Queued.Rekey(entry);
}

}  // namespace razadur
