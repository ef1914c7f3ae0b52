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
  if (places_.count(entry) != 0) return;
  entries_.push_back(entry);
  places_.emplace(entry, Place{std::prev(entries_.end()), entry->ID});
  byID_[entry->ID].push_back(entry);
}

void TOrderWatchList::Unindex(const TOrderItem* entry, const std::string& id) {
  const auto found = byID_.find(id);
  if (found == byID_.end()) return;
  std::erase(found->second, entry);
  if (found->second.empty()) byID_.erase(found);
}

void TOrderWatchList::EraseLocked(const TOrderItem* entry) {
  const auto place = places_.find(entry);
  if (place == places_.end()) return;
  Unindex(entry, place->second.id);
  entries_.erase(place->second.at);
  places_.erase(place);
}

bool TOrderWatchList::RemoveFirstWithID(std::string_view orderID) {
  std::lock_guard lock(lock_);
  if (entries_.empty()) return false;
  const auto found = byID_.find(orderID);
  if (found == byID_.end()) return false;
  EraseLocked(found->second.front());
  return true;
}

void TOrderWatchList::Remove(const TOrderItem* entry) {
  std::lock_guard lock(lock_);
  EraseLocked(entry);
}

void TOrderWatchList::Rekey(const TOrderItem* entry) {
  std::lock_guard lock(lock_);
  const auto place = places_.find(entry);
  if (place == places_.end() || place->second.id == entry->ID) return;
  Unindex(entry, place->second.id);
  place->second.id = entry->ID;
  byID_[entry->ID].push_back(entry);
}

bool TOrderWatchList::Contains(const TOrderItem* entry) const {
  std::lock_guard lock(lock_);
  return places_.count(entry) != 0;
}

std::size_t TOrderWatchList::Count() const {
  std::lock_guard lock(lock_);
  return entries_.size();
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
  std::vector<std::string> failed;
  {
    std::lock_guard lock(lock_);
    for (auto it = entries_.end(); it != entries_.begin();) {
      --it;
      TOrderItem& entry = **it;
      std::int32_t& count = CountOf(entry);
      if (count > INT32_MIN) --count;
      if (count > 0) continue;
      bool failure = false;
      switch (kind_) {
        case OrderWatch::Cancel: failure = entry.OrderStatus != TOrderStatus::osCancelled; break;
        case OrderWatch::Sent: failure = entry.OrderStatus != TOrderStatus::osFilled; break;
        case OrderWatch::Queued: failure = entry.OrderStatus == TOrderStatus::osQueued; break;
      }
      if (failure) failed.push_back(entry.ID);
      const auto place = places_.find(&entry);
      Unindex(&entry, place->second.id);
      places_.erase(place);
      it = entries_.erase(it);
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
