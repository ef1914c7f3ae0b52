/*
 * Implements cloning, identity, group membership and owner links for stored items. The owner list
 * is guarded by ownersLock_ and the group list by belongsToLock_. Removing an owner leaves a null
 * gap, so places stay valid while NotifyOwners walks the list, and CompactOwners closes the gaps
 * later. Each owner remembers its last place as a hint, which is checked against the list before
 * use.
 */
#include "model/streamable.h"

#include <algorithm>

#include "model/item_set.h"
#include "platform/guid.h"

namespace razadur {

const PropertyTable& TStreamable::Properties() const {
  static const PropertyTable empty;
  return empty;
}

std::unique_ptr<TStreamable> TStreamable::Clone() const {
  std::unique_ptr<TStreamable> copy = Create();
  // Only stored properties with a copy function are carried over; data outside the property table
  // is left to CopyExtraFrom.
  for (const auto& property : Properties().Entries()) {
    if (property.IsStored() && property.copy != nullptr) property.copy(*this, *copy);
  }
  copy->CopyExtraFrom(*this);
  return copy;
}

// Derived parts are already destroyed here, so MemberFreed may use only what this class holds.
TUUIDStreamable::~TUUIDStreamable() {
  if (groups_ != nullptr) groups_->MemberFreed(*this);
}

void TUUIDStreamable::SetUUID(std::string_view text) {
  ReplaceUUID(text.empty() ? platform::NewGuidText() : std::string(text));
}

void TUUIDStreamable::TakeUUID(const TUUIDStreamable& from) {
  if (&from != this) ReplaceUUID(from.UUID);
}

void TUUIDStreamable::ReplaceUUID(std::string text) {
  std::lock_guard lock(belongsToLock_);
  // The flag means "the list is exactly UUID", so the old text must be written out before UUID
  // changes. An item A in its own group that is renamed B still belongs to A.
  if (belongsToOwn_ && text != UUID) SpellOutOwnEntry();
  UUID = std::move(text);
}

void TUUIDStreamable::SpellOutOwnEntry() {
  if (!belongsToOwn_) return;
  belongsToOwn_ = false;
  if (!belongsTo_) belongsTo_ = std::make_unique<std::vector<std::string>>();
  belongsTo_->insert(belongsTo_->begin(), UUID);
}

// Adding an owner twice makes two entries and counts twice. The owner's hint and count are atomic
// because lists guarded by other locks update them too; relaxed order is enough for a hint that
// gets verified.
void TUUIDStreamable::AddOwner(TUUIDStreamable* owner) {
  if (owner == nullptr) return;
  std::lock_guard lock(ownersLock_);
  owner->slotInOwned_.store(static_cast<std::uint32_t>(owners_.size()), std::memory_order_relaxed);
  owner->ownedByCount_.fetch_add(1, std::memory_order_relaxed);
  owners_.push_back(owner);
}

// Returns the list's size for "not found", which also covers null.
std::size_t TUUIDStreamable::OwnerSlot(const TUUIDStreamable* owner) const {
  if (owner == nullptr) return owners_.size();
  const std::uint32_t count = owner->ownedByCount_.load(std::memory_order_relaxed);
  if (count == 0) return owners_.size();
  const std::size_t hint = owner->slotInOwned_.load(std::memory_order_relaxed);
  if (hint < owners_.size() && owners_[hint] == owner) return hint;
  // Held by several lists, or by this one under an older place.
  const auto found = std::find(owners_.begin(), owners_.end(), owner);
  return static_cast<std::size_t>(found - owners_.begin());
}

void TUUIDStreamable::RemoveOwnerAt(std::size_t slot) {
  TUUIDStreamable* owner = owners_[slot];
  // Erasing the entry would shift every later owner and make its remembered place wrong.
  owners_[slot] = nullptr;
  ++ownerGaps_;
  owner->ownedByCount_.fetch_sub(1, std::memory_order_relaxed);
  if (slot + 1 == owners_.size()) {
    // Gaps at the end go at once.
    while (!owners_.empty() && owners_.back() == nullptr) {
      owners_.pop_back();
      --ownerGaps_;
    }
  }
  CompactOwners();
}

void TUUIDStreamable::CompactOwners() {
  // Moving entries during a notification would make the walk skip or repeat owners. Otherwise at
  // least 16 gaps making up half the list are needed: 20 gaps in 40 entries compact, 19 do not.
  if (notifying_ != 0 || ownerGaps_ < 16 || ownerGaps_ * 2 < owners_.size()) return;
  std::size_t kept = 0;
  for (TUUIDStreamable* owner : owners_) {
    if (owner == nullptr) continue;
    owner->slotInOwned_.store(static_cast<std::uint32_t>(kept), std::memory_order_relaxed);
    owners_[kept++] = owner;
  }
  owners_.Shrink(kept);
  ownerGaps_ = 0;
}

// The slot is looked up afresh after each removal, because RemoveOwnerAt may shorten or compact
// the list.
void TUUIDStreamable::RemoveOwner(const TUUIDStreamable* owner) {
  std::lock_guard lock(ownersLock_);
  // Every entry of the owner goes, as it may have been added more than once.
  for (std::size_t slot = OwnerSlot(owner); slot < owners_.size(); slot = OwnerSlot(owner)) RemoveOwnerAt(slot);
}

void TUUIDStreamable::ReplaceOwner(const TUUIDStreamable* owner, TUUIDStreamable* by) {
  if (by == nullptr) return;
  std::lock_guard lock(ownersLock_);
  const std::size_t slot = OwnerSlot(owner);
  if (slot >= owners_.size()) {
    // AddOwner takes the same lock again, which works because it is recursive.
    AddOwner(by);
    return;
  }
  owners_[slot]->ownedByCount_.fetch_sub(1, std::memory_order_relaxed);
  by->slotInOwned_.store(static_cast<std::uint32_t>(slot), std::memory_order_relaxed);
  by->ownedByCount_.fetch_add(1, std::memory_order_relaxed);
  owners_[slot] = by;
}

// Entries are only cleared during the pass; trimming and compacting wait until it ends, so the
// loop's references stay valid.
void TUUIDStreamable::RemoveOwners(const TItemSet& owners) {
  std::lock_guard lock(ownersLock_);
  for (TUUIDStreamable*& owner : owners_) {
    if (owner == nullptr || !owners.Contains(owner)) continue;
    owner->ownedByCount_.fetch_sub(1, std::memory_order_relaxed);
    owner = nullptr;
    ++ownerGaps_;
  }
  while (!owners_.empty() && owners_.back() == nullptr) {
    owners_.pop_back();
    --ownerGaps_;
  }
  CompactOwners();
}

bool TUUIDStreamable::HasOwner(const TUUIDStreamable* owner) const {
  std::lock_guard lock(ownersLock_);
  return OwnerSlot(owner) < owners_.size();
}

// The pointers are copied without ownership, so they stay usable only while the owners live. An
// owner added twice appears twice.
std::vector<TUUIDStreamable*> TUUIDStreamable::OwnersSnapshot() const {
  std::lock_guard lock(ownersLock_);
  std::vector<TUUIDStreamable*> owners;
  owners.reserve(owners_.size() - ownerGaps_);
  for (TUUIDStreamable* owner : owners_) {
    if (owner != nullptr) owners.push_back(owner);
  }
  return owners;
}

std::size_t TUUIDStreamable::OwnerCount() const {
  std::lock_guard lock(ownersLock_);
  return owners_.size() - ownerGaps_;
}

// The item's own UUID as first entry is kept as a flag alone. Any further entry first turns the
// flag into text, so the order holds: own group A, then G, gives A, G. A repeated own UUID is
// stored twice; the Keep methods check for that beforehand.
void TUUIDStreamable::AppendBelongsTo(std::string uuid) {
  if (!belongsToOwn_ && (!belongsTo_ || belongsTo_->empty()) && uuid == UUID) {
    belongsToOwn_ = true;
    return;
  }
  SpellOutOwnEntry();
  if (!belongsTo_) belongsTo_ = std::make_unique<std::vector<std::string>>();
  belongsTo_->push_back(std::move(uuid));
}

void TUUIDStreamable::AddBelongsTo(std::string uuid) {
  std::lock_guard lock(belongsToLock_);
  AppendBelongsTo(std::move(uuid));
}

void TUUIDStreamable::KeepBelongsTo(std::string uuid) {
  std::lock_guard lock(belongsToLock_);
  if (belongsToOwn_ && uuid == UUID) return;
  if (belongsTo_ && std::find(belongsTo_->begin(), belongsTo_->end(), uuid) != belongsTo_->end()) return;
  AppendBelongsTo(std::move(uuid));
}

void TUUIDStreamable::KeepOwnUUID() {
  std::lock_guard lock(belongsToLock_);
  if (belongsToOwn_) return;
  if (!belongsTo_ || belongsTo_->empty()) {
    belongsToOwn_ = true;
    return;
  }
  if (std::find(belongsTo_->begin(), belongsTo_->end(), UUID) != belongsTo_->end()) return;
  AppendBelongsTo(UUID);
}

std::vector<std::string> TUUIDStreamable::BelongsToSnapshot() const {
  std::lock_guard lock(belongsToLock_);
  if (belongsToOwn_) return {UUID};
  return belongsTo_ ? *belongsTo_ : std::vector<std::string>();
}

// The two locks are taken one after the other, never together, so two items handing over to each
// other cannot deadlock. In between, the moved entries are in neither list.
void TUUIDStreamable::MoveBelongsTo(TUUIDStreamable& to) {
  if (&to == this) return;
  std::vector<std::string> moved;
  {
    std::lock_guard lock(belongsToLock_);
    // Spelled out here, the entry keeps this item's UUID; a flag passed on would mean the
    // target's.
    SpellOutOwnEntry();
    if (belongsTo_) moved.swap(*belongsTo_);
    belongsTo_.reset();
  }
  if (moved.empty()) return;
  std::lock_guard lock(to.belongsToLock_);
  to.SpellOutOwnEntry();
  if (!to.belongsTo_) to.belongsTo_ = std::make_unique<std::vector<std::string>>();
  for (auto& uuid : moved) to.belongsTo_->push_back(std::move(uuid));
}

// All three stamps are cleared first, so at most one is set afterwards; an unknown kind leaves
// them all 0.
void TUUIDStreamable::SetTimeStamp(std::int32_t kind) {
  AddedTime = 0;
  UpdatedTime = 0;
  DeletedTime = 0;
  switch (kind) {
    case kStampAdded: AddedTime = platform::Now(); break;
    case kStampUpdated: UpdatedTime = platform::Now(); break;
    case kStampDeleted: DeletedTime = platform::Now(); break;
    default: break;
  }
}

// A DeletedTime of 0 means not deleted, and a deletion exactly at the limit counts as due.
bool TUUIDStreamable::IsPurgeable(DateTime limit) const {
  return DeletedTime != 0 && DeletedTime <= limit && Status == kStatusExpired;
}

// The lock is held while the owners react, and a cascade may re-enter on the same thread;
// notifying_ is a counter so that an inner walk does not allow compaction under an outer one. The
// item must outlive the walk.
void TUUIDStreamable::NotifyOwners(OwnerAction action, DateTime limit) {
  std::lock_guard lock(ownersLock_);
  // Last to first; a removal leaves a gap, so no entry still to visit moves meanwhile.
  ++notifying_;
  // Declared after the lock, this ends before it: the count drops and the gaps close while the
  // list is still locked, even if an owner throws.
  struct Done {
    TUUIDStreamable& item;
    ~Done() {
      --item.notifying_;
      item.CompactOwners();
    }
  } done{*this};
  for (std::size_t i = owners_.size(); i-- > 0;) {
    if (i >= owners_.size()) continue;  // a cascade shortened the list
    TUUIDStreamable* owner = owners_[i];
    if (owner == nullptr) continue;
    switch (action) {
      case OwnerAction::Activate: owner->Activate(true); break;
      case OwnerAction::Deactivate: owner->Deactivate(true); break;
      case OwnerAction::Expire: owner->Expire(); break;
      // An owner that frees itself must have left this list first, because an entry still present
      // is used again to lower its count.
      case OwnerAction::Purge:
        // Only an owner that was purged leaves the list.
        if (owner->Purge(limit) && i < owners_.size() && owners_[i] == owner) RemoveOwnerAt(i);
        break;
    }
  }
}

}  // namespace razadur
