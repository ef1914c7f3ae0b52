/*
 * Keeps one order's snapshots in a vector with the current one at index 0, and keeps everything
 * that refers to the order in step with that front entry. Insertions go through InsertAt, except
 * during a load, when Add appends and ReadEntries settles the result once at the end. Whenever the
 * front entry changes, CurrentChanged hands over what belonged to the old one and moves the
 * contract's owner link. Entries are released from the queue and the context before they are
 * freed.
 */
#include "model/order_list.h"

#include <algorithm>
#include <stdexcept>

#include "base/number_text.h"
#include "base/trace.h"
#include "model/contract_item.h"
#include "model/order_context.h"
#include "model/order_queue.h"

namespace razadur {

TSideLots& TSideLots::operator+=(const TSideLots& other) {
  Buys += other.Buys;
  Sells += other.Sells;
  return *this;
}

TSideLots& TSideLots::operator-=(const TSideLots& other) {
  Buys -= other.Buys;
  Sells -= other.Sells;
  return *this;
}

// The ID is cut to ten characters here and in Rename, so "ORDER1234567" is held as "ORDER12345".
TOrderList::TOrderList(std::string_view id, OrderContext* context)
    : id_(id.substr(0, kOrderIDLength)), context_(context) {}

// The body runs before the members are destroyed, so the entries are still alive while they are
// released.
TOrderList::~TOrderList() { ReleaseAll(); }

TOrderItem* TOrderList::At(std::int32_t index) const {
  // The sign is tested before the cast, since -1 as a size_t would be a huge index.
  if (index < 0 || index >= Count()) {
    throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
  }
  return entries_[static_cast<std::size_t>(index)].get();
}

std::int32_t TOrderList::InsertAt(std::size_t index, std::unique_ptr<TOrderItem> entry) {
  if (!entry) return -1;
  // An index past the end is clamped, so a request for slot 1 in an empty list becomes slot 0 and
  // counts as a change of the current entry.
  index = std::min(index, entries_.size());
  TOrderItem* previous = CurrentOrder();
  entry->history_ = this;
  if (entry->context_ == nullptr) entry->context_ = context_;
  // A new entry has yet to be released, so an earlier ReleaseAll no longer counts as done.
  released_ = false;
  entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(index), std::move(entry));
  if (index == 0) CurrentChanged(previous);
  return static_cast<std::int32_t>(index);
}

// A load appends because the stream already holds the entries front first; otherwise the new entry
// becomes the current one.
std::int32_t TOrderList::Add(std::unique_ptr<TOrderItem> entry) {
  if (loading_) {
    if (!entry) return -1;
    entry->history_ = this;
    if (entry->context_ == nullptr) entry->context_ = context_;
    entries_.push_back(std::move(entry));
    return Count() - 1;
  }
  Fresh = false;
  return InsertAt(0, std::move(entry));
}

// Places the entry by descending OrderHistorySeq, in front of any with an equal number: adding 3
// to 5, 3, 1 gives index 1.
std::int32_t TOrderList::AddOrder(std::unique_ptr<TOrderItem> entry) {
  if (!entry) return -1;
  Fresh = false;
  std::size_t index = 0;
  while (index < entries_.size() && entries_[index]->OrderHistorySeq > entry->OrderHistorySeq) ++index;
  return InsertAt(index, std::move(entry));
}

std::int32_t TOrderList::InsertHidden(std::unique_ptr<TOrderItem> entry) {
  if (!entry) return -1;
  // Counted before the insertion, so the entry added to a history of three gets 4.
  entry->OFSeqNumber = Count() + 1;
  // Slot 1 lies just behind the current entry, which leaves the order's state as it is; while
  // Fresh is set the entry goes to the front instead.
  return InsertAt(Fresh ? 0 : 1, std::move(entry));
}

std::int32_t TOrderList::LiveTargetLots() const {
  for (const auto& entry : entries_) {
    switch (entry->OrderStatus) {
      case TOrderStatus::osQueued:
      case TOrderStatus::osSent:
      case TOrderStatus::osWorking:
      case TOrderStatus::osPart:
      case TOrderStatus::osORPIPart:
        // A live entry without lots is passed over in favour of an older one that has some.
        if (entry->TargetLots > 0) return entry->TargetLots;
        break;
      default:
        break;
    }
  }
  return 0;
}

TOrderItem* TOrderList::FindOldestWithStatus(TOrderStatus status) const {
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
    if ((*it)->OrderStatus == status) return it->get();
  }
  return nullptr;
}

// The oldest match is removed, any other matches become osPart, and the newest of those moves to
// the front. With matches at indexes 0 and 2, entry 2 goes and entry 0 turns osPart, or osFilled
// when that is the new status. A single match is just removed.
void TOrderList::ReplaceStatus(TOrderStatus oldStatus, TOrderStatus newStatus) {
  TOrderItem* oldest = nullptr;
  TOrderItem* newestChanged = nullptr;
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
    TOrderItem* entry = it->get();
    if (entry->OrderStatus != oldStatus) continue;
    if (oldest == nullptr) {
      oldest = entry;
    } else {
      entry->OrderStatus = TOrderStatus::osPart;
      newestChanged = entry;
    }
  }
  if (oldest == nullptr) return;
  TOrderItem* previous = CurrentOrder();
  const auto at = std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e.get() == oldest; });
  std::unique_ptr<TOrderItem> removed = Extract(static_cast<std::size_t>(at - entries_.begin()));
  Release(*removed);
  // The removed entry is about to be freed, so CurrentChanged must not be given it as the previous
  // one.
  if (previous == removed.get()) previous = nullptr;
  removed.reset();
  if (newestChanged != nullptr) {
    Fresh = false;
    const auto newest =
        std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e.get() == newestChanged; });
    // Rotating moves one entry to the front and keeps the relative order of those it passes.
    std::rotate(entries_.begin(), newest, newest + 1);
    if (newStatus == TOrderStatus::osFilled) entries_.front()->OrderStatus = TOrderStatus::osFilled;
  }
  CurrentChanged(previous);
}

void TOrderList::Rename(std::string_view newID) {
  id_ = std::string(newID.substr(0, kOrderIDLength));
  for (auto& entry : entries_) {
    entry->ID = id_;
    entry->DisplayID = id_;
    // Rekey follows the ID assignment, so the entry already carries its new ID.
    if (queue_ != nullptr) queue_->watchLists_.Rekey(entry.get());
  }
}

// Scans every entry because Add and InsertHidden place entries without regard to this number; an
// empty history gives 0.
std::int32_t TOrderList::HighestHistorySeq() const {
  std::int32_t highest = 0;
  for (const auto& entry : entries_) highest = std::max(highest, entry->OrderHistorySeq);
  return highest;
}

void TOrderList::WriteEntries(TMemoryStream& stream) const {
  WriteVarInt(stream, Count());
  for (const auto& entry : entries_) {
    WriteProps(stream, *entry);
    entry->WriteExtra(stream);
  }
}

void TOrderList::ReadEntries(TMemoryStream& stream) {
  const std::int32_t count = ReadVarInt(stream);
  // Every record takes at least one byte.
  if (count < 0 || static_cast<std::size_t>(count) > stream.Remaining()) {
    throw StreamError("Invalid order history count " + std::to_string(count) + " for order " + id_);
  }
  // The destructor clears the flag even when reading a record throws, so later calls to Add insert
  // at the front again.
  struct LoadingFlag {
    bool& flag;
    explicit LoadingFlag(bool& f) : flag(f) { flag = true; }
    ~LoadingFlag() { flag = false; }
  };
  {
    LoadingFlag loading(loading_);
    for (std::int32_t i = 0; i < count; ++i) {
      auto entry = std::make_unique<TOrderItem>(context_);
      ReadProps(stream, *entry);
      entry->ReadExtra(stream);
      Add(std::move(entry));
    }
  }
  // Entries appended during the load did not touch the contract link; it is set once here from the
  // final front entry.
  CurrentChanged(nullptr);
}

void TOrderList::CurrentChanged(TOrderItem* previous) {
  TOrderItem* current = CurrentOrder();
  if (current == previous) return;
  if (previous != nullptr && current != nullptr) previous->MoveBelongsTo(*current);
  LinkContract(current != nullptr ? current->Contract : nullptr);
}

// The list itself is the registered owner, and ownedContract_ remembers where, so the link is
// withdrawn from the same contract even if the entry's Contract has changed since.
void TOrderList::LinkContract(TContractItem* contract) {
  if (contract == ownedContract_) return;
  if (ownedContract_ != nullptr) ownedContract_->RemoveOwner(this);
  ownedContract_ = contract;
  if (contract != nullptr) contract->AddOwner(this);
}

void TOrderList::Release(TOrderItem& entry) {
  if (queue_ != nullptr) queue_->EntryLeaving(entry);
  if (context_ != nullptr) context_->ForgetOrderEntry(entry);
}

// The flag keeps a second call, such as the destructor's, from releasing the entries twice. They
// stay in the vector until it is destroyed.
void TOrderList::ReleaseAll() {
  LinkContract(nullptr);
  if (released_) return;
  released_ = true;
  for (auto& entry : entries_) Release(*entry);
}

void TOrderList::Activate(bool notify) {
  if (TOrderItem* current = CurrentOrder()) current->Activate(notify);
}

void TOrderList::Deactivate(bool notify) {
  if (TOrderItem* current = CurrentOrder()) current->Deactivate(notify);
}

void TOrderList::Expire() {
  if (TOrderItem* current = CurrentOrder()) current->Expire();
}

// A successful purge frees the whole history, so neither this function nor its caller may touch
// the list after true comes back.
bool TOrderList::Purge(DateTime limit) {
  TOrderItem* current = CurrentOrder();
  return current != nullptr && current->Purge(limit);
}

// Only detaches the entry: the caller must release it and call CurrentChanged, and the index must
// be in range.
std::unique_ptr<TOrderItem> TOrderList::Extract(std::size_t index) {
  std::unique_ptr<TOrderItem> entry = std::move(entries_[index]);
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
  entry->history_ = nullptr;
  return entry;
}

// Looks through the whole history, as a later snapshot may have another status; osPart alone does
// not count.
bool HasExchangeResponse(const TOrderList* history) {
  if (history == nullptr) return false;
  for (std::int32_t i = 0; i < history->Count(); ++i) {
    const TOrderStatus status = history->At(i)->OrderStatus;
    if (status == TOrderStatus::osWorking || status == TOrderStatus::osRejected || status == TOrderStatus::osFilled) {
      return true;
    }
  }
  return false;
}

std::int32_t IndexOfOrderID(const std::vector<TOrderItem*>& entries, std::string_view id) {
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i] != nullptr && entries[i]->ID == id) return static_cast<std::int32_t>(i);
  }
  return -1;
}

std::string DumpOrderText(const TOrderItem* entry) {
  if (entry == nullptr) return "    *** unknown";
  return "   id:         " + entry->ID + "\r\n" +
         "   Status:     " + std::string(OrderStatusText(entry->OrderStatus)) + "\r\n" +
         "   BuySell:    " + std::to_string(static_cast<int>(entry->BuySell)) + "\r\n" +
         "   ActualLots: " + std::to_string(entry->ActualLots) + "\r\n" +
         "   TargetLots: " + std::to_string(entry->TargetLots) + "\r\n" +
         "   Filled:     " + std::to_string(entry->Filled) + "\r\n" +
         "   Price:      " + FloatToText(entry->Price) + "\r\n" +
         "   Xref:       " + std::to_string(entry->XRef) + "\r\n" +
         "   Xrefp:      " + std::to_string(entry->XRefP);
}

void DumpOrder(const TOrderItem* entry) { TraceLine(DumpOrderText(entry)); }

}  // namespace razadur
