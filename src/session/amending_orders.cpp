/*
 * Keeps a list of amendments in progress, one fixed-size record per order ID, each with a
 * countdown that Tick runs down. Public methods take lock_ for their whole access to the list and
 * hand out copies, so no caller holds a reference into it. Adding or renaming first drops an entry
 * already held under the resulting ID, which keeps IDs unique.
 */
#include "session/amending_orders.h"

#include <cstring>

#include "base/number_text.h"
#include "base/record_text.h"
#include "model/order_item.h"

namespace razadur {
namespace {

// Stored and searched IDs are cut alike, so an overlong ID still finds its entry. Trimming comes
// first, so that leading blanks do not use up the length.
std::string KeyID(std::string_view id) { return Trim(id).substr(0, kOrderIDLength); }

}  // namespace

TAmendingEntry MakeAmendingEntry(std::string_view orderID, TAmendAction action, const TAmendOrderRec* amend,
                                 std::string_view userName) {
  TAmendingEntry entry;
  // Zeroes padding and text tails too; with a null amend the Amend part stays all zero.
  std::memset(&entry, 0, sizeof entry);
  WriteRecordText(entry.OrderID, KeyID(orderID));
  entry.Action = static_cast<std::uint8_t>(action);
  if (amend != nullptr) std::memcpy(&entry.Amend, amend, sizeof entry.Amend);
  entry.Countdown = kAmendingCountdown;
  WriteRecordText(entry.UserName, userName);
  return entry;
}

std::string AmendingOrderID(const TAmendingEntry& entry) {
  return ReadRecordText(entry.OrderID, sizeof entry.OrderID);
}

// Takes no lock: the caller holds lock_ from the search until it has finished with the index.
std::int32_t TAmendingOrdersList::IndexLocked(std::string_view orderID) const {
  const std::string id = KeyID(orderID);
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (AmendingOrderID(entries_[i]) == id) return static_cast<std::int32_t>(i);
  }
  return -1;
}

void TAmendingOrdersList::AddEntry(const TAmendingEntry& entry) {
  const std::string id = AmendingOrderID(entry);
  std::lock_guard lock(lock_);
  // A second amendment of the same order replaces the first, its countdown included, and moves to
  // the end.
  std::erase_if(entries_, [&](const TAmendingEntry& held) { return AmendingOrderID(held) == id; });
  entries_.push_back(entry);
}

std::optional<TAmendingEntry> TAmendingOrdersList::Take(std::string_view orderID) {
  std::lock_guard lock(lock_);
  const std::int32_t index = IndexLocked(orderID);
  if (index < 0) return std::nullopt;
  const TAmendingEntry entry = entries_[static_cast<std::size_t>(index)];
  entries_.erase(entries_.begin() + index);
  return entry;
}

void TAmendingOrdersList::Rename(std::string_view oldID, std::string_view newID) {
  std::lock_guard lock(lock_);
  const std::int32_t index = IndexLocked(oldID);
  if (index < 0) return;
  // A copy, since the erase below would invalidate a reference. The countdown goes along
  // unchanged, so a rename gains no time. With [B, A], renaming A to B removes A, then the old B,
  // and leaves only A's record under the ID B.
  TAmendingEntry entry = entries_[static_cast<std::size_t>(index)];
  WriteRecordText(entry.OrderID, KeyID(newID));
  entries_.erase(entries_.begin() + index);
  const std::string id = AmendingOrderID(entry);
  std::erase_if(entries_, [&](const TAmendingEntry& held) { return AmendingOrderID(held) == id; });
  entries_.push_back(entry);
}

std::vector<std::string> TAmendingOrdersList::Tick() {
  std::vector<std::string> expired;
  std::lock_guard lock(lock_);
  // Runs backwards so that an erase shifts only entries already counted down; expired IDs
  // therefore come out last entry first. A countdown of 2 survives one tick as 1 and expires on
  // the next at 0.
  for (std::size_t i = entries_.size(); i-- > 0;) {
    TAmendingEntry& entry = entries_[i];
    // The test keeps the decrement from overflowing; an entry already at 0 or below expires on
    // this tick.
    if (entry.Countdown > INT32_MIN) --entry.Countdown;
    if (entry.Countdown > 0) continue;
    expired.push_back(AmendingOrderID(entry));
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
  }
  return expired;
}

// The index holds only until the list next changes, as the lock is released on return; Take finds
// and removes under one lock.
std::int32_t TAmendingOrdersList::IndexOfAmendingOrder(std::string_view orderID) const {
  std::lock_guard lock(lock_);
  return IndexLocked(orderID);
}

std::size_t TAmendingOrdersList::Count() const {
  std::lock_guard lock(lock_);
  return entries_.size();
}

std::optional<TAmendingEntry> TAmendingOrdersList::At(std::size_t index) const {
  std::lock_guard lock(lock_);
  if (index >= entries_.size()) return std::nullopt;
  return entries_[index];
}

void TAmendingOrdersList::Clear() {
  std::lock_guard lock(lock_);
  entries_.clear();
}

}  // namespace razadur
