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
  if (std::find(entries_.begin(), entries_.end(), entry) == entries_.end()) entries_.push_back(entry);
}

bool TOrderWatchList::RemoveFirstWithID(std::string_view orderID) {
  std::lock_guard lock(lock_);
  const auto found =
      std::find_if(entries_.begin(), entries_.end(), [&](const TOrderItem* entry) { return entry->ID == orderID; });
  if (found == entries_.end()) return false;
  entries_.erase(found);
  return true;
}

void TOrderWatchList::Remove(const TOrderItem* entry) {
  std::lock_guard lock(lock_);
  std::erase(entries_, entry);
}

bool TOrderWatchList::Contains(const TOrderItem* entry) const {
  std::lock_guard lock(lock_);
  return std::find(entries_.begin(), entries_.end(), entry) != entries_.end();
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
    for (std::size_t i = entries_.size(); i-- > 0;) {
      TOrderItem& entry = *entries_[i];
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
      entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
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

}  // namespace razadur
