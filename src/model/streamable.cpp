#include "model/streamable.h"

#include <algorithm>

#include "platform/guid.h"

namespace razadur {

const PropertyTable& TStreamable::Properties() const {
  static const PropertyTable empty;
  return empty;
}

std::unique_ptr<TStreamable> TStreamable::Clone() const {
  std::unique_ptr<TStreamable> copy = Create();
  for (const auto& property : Properties().Entries()) {
    if (property.IsStored() && property.copy != nullptr) property.copy(*this, *copy);
  }
  copy->CopyExtraFrom(*this);
  return copy;
}

void TUUIDStreamable::SetUUID(std::string_view text) {
  UUID = text.empty() ? platform::NewGuidText() : std::string(text);
}

void TUUIDStreamable::AddOwner(TUUIDStreamable* owner) {
  if (owner == nullptr) return;
  std::lock_guard lock(ownersLock_);
  owners_.push_back(owner);
}

void TUUIDStreamable::RemoveOwner(const TUUIDStreamable* owner) {
  std::lock_guard lock(ownersLock_);
  std::erase(owners_, owner);
}

bool TUUIDStreamable::HasOwner(const TUUIDStreamable* owner) const {
  std::lock_guard lock(ownersLock_);
  return std::find(owners_.begin(), owners_.end(), owner) != owners_.end();
}

std::vector<TUUIDStreamable*> TUUIDStreamable::OwnersSnapshot() const {
  std::lock_guard lock(ownersLock_);
  return owners_;
}

std::size_t TUUIDStreamable::OwnerCount() const {
  std::lock_guard lock(ownersLock_);
  return owners_.size();
}

void TUUIDStreamable::AddBelongsTo(std::string uuid) {
  std::lock_guard lock(belongsToLock_);
  belongsTo_.push_back(std::move(uuid));
}

std::vector<std::string> TUUIDStreamable::BelongsToSnapshot() const {
  std::lock_guard lock(belongsToLock_);
  return belongsTo_;
}

void TUUIDStreamable::MoveBelongsTo(TUUIDStreamable& to) {
  if (&to == this) return;
  std::vector<std::string> moved;
  {
    std::lock_guard lock(belongsToLock_);
    moved.swap(belongsTo_);
  }
  if (moved.empty()) return;
  std::lock_guard lock(to.belongsToLock_);
  for (auto& uuid : moved) to.belongsTo_.push_back(std::move(uuid));
}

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

bool TUUIDStreamable::IsPurgeable(DateTime limit) const {
  return DeletedTime != 0 && DeletedTime <= limit && Status == kStatusExpired;
}

void TUUIDStreamable::NotifyOwners(OwnerAction action, DateTime limit) {
  std::lock_guard lock(ownersLock_);
  // Last to first, so that removals do not disturb the entries still to visit.
  for (std::size_t i = owners_.size(); i-- > 0;) {
    if (i >= owners_.size()) continue;  // a cascade shortened the list
    TUUIDStreamable* owner = owners_[i];
    switch (action) {
      case OwnerAction::Activate: owner->Activate(true); break;
      case OwnerAction::Deactivate: owner->Deactivate(true); break;
      case OwnerAction::Expire: owner->Expire(); break;
      case OwnerAction::Purge:
        // Only an owner that was purged leaves the list.
        if (owner->Purge(limit) && i < owners_.size() && owners_[i] == owner) {
          owners_.erase(owners_.begin() + static_cast<std::ptrdiff_t>(i));
        }
        break;
    }
  }
}

}  // namespace razadur
