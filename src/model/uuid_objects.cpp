#include "model/uuid_objects.h"

#include <exception>
#include <vector>

#include "base/trace.h"

namespace razadur {

TUUIDObjectList::TUUIDObjectList()
    : TTypedIndexList<TUUIDObject>("UUIDObject", "TUUIDObjectList", std::make_unique<TUUIDObject>(), true) {
  SetSorted(true);
  // A download makes a group for nearly every item, in no order of UUID: sorted in once.
  SetDeferredOrder(true);
  SetThreadSafe(true);
}

TUUIDObjectList::~TUUIDObjectList() { DetachMembers(); }

std::string TUUIDObjectList::GetKey(const TStreamable& item) const {
  return static_cast<const TUUIDObject&>(item).UUID;
}

TUUIDObject* TUUIDObjectList::FindByUUID(std::string_view uuid) const { return ItemByKey(uuid); }

void TUUIDObjectList::Join(TUUIDObject& group, TUUIDStreamable& item) {
  if (IsMember(group, item)) return;
  group.AddOwner(&item);
  memberships_.emplace(&item, &group);
  item.SetGroups(this);
}

bool TUUIDObjectList::IsMember(const TUUIDObject& group, const TUUIDStreamable& item) const {
  const auto [first, last] = memberships_.equal_range(&item);
  for (auto it = first; it != last; ++it) {
    if (it->second == &group) return true;
  }
  return false;
}

bool TUUIDObjectList::Add(TUUIDStreamable& item) {
  if (item.UUID.empty()) return false;
  ScopedLock lock(*this);
  if (TUUIDObject* group = ItemByKey(item.UUID)) {
    try {
      Join(*group, item);
    } catch (const std::exception&) {
      TraceLine("Error adding an object to an existing UUID");
      return false;
    }
    return true;
  }
  try {
    auto group = std::make_unique<TUUIDObject>();
    group->SetUUID(item.UUID);
    TUUIDObject* added = group.get();
    const AddResult result = TIndexList::Add(std::move(group));
    if (!result.inserted) return false;
    Join(*added, item);
    return true;
  } catch (const std::exception&) {
    TraceLine("Error adding a new UUIDObject");
    return false;
  }
}

void TUUIDObjectList::Register(TUUIDStreamable& item) {
  if (Add(item)) item.KeepBelongsTo(item.UUID);
}

void TUUIDObjectList::Leave(TUUIDObject& group, const TUUIDStreamable& item) {
  const auto [first, last] = memberships_.equal_range(&item);
  for (auto it = first; it != last; ++it) {
    if (it->second != &group) continue;
    memberships_.erase(it);
    break;
  }
  group.RemoveOwner(&item);
}

void TUUIDObjectList::FreeIfEmpty(TUUIDObject& group) {
  if (&group == walked_ || group.OwnerCount() != 0) return;
  // The removed group is freed as the result goes.
  RemoveResult removed = Remove(&group);
}

void TUUIDObjectList::Forget(const TUUIDStreamable& item) {
  ScopedLock lock(*this);
  std::vector<TUUIDObject*> groups;
  const auto [first, last] = memberships_.equal_range(&item);
  for (auto it = first; it != last; ++it) groups.push_back(it->second);
  memberships_.erase(&item);
  for (TUUIDObject* group : groups) {
    group->RemoveOwner(&item);
    FreeIfEmpty(*group);
  }
}

void TUUIDObjectList::ReplaceMember(TUUIDObject& group, const TUUIDStreamable& stale, TUUIDStreamable& current) {
  if (&stale == &current) return;
  ScopedLock lock(*this);
  if (IsMember(group, current)) {
    Leave(group, stale);
    return;
  }
  group.ReplaceOwner(&stale, &current);
  const auto [first, last] = memberships_.equal_range(&stale);
  for (auto it = first; it != last; ++it) {
    if (it->second != &group) continue;
    memberships_.erase(it);
    break;
  }
  memberships_.emplace(&current, &group);
  current.SetGroups(this);
}

void TUUIDObjectList::DetachMembers() {
  for (auto& [member, group] : memberships_) const_cast<TUUIDStreamable*>(member)->SetGroups(nullptr);
  memberships_.clear();
}

void TUUIDObjectList::Clear() {
  ScopedLock lock(*this);
  DetachMembers();
  TIndexList::Clear();
}

TUUIDObjectList::Walk::Walk(TUUIDObjectList& list, TUUIDObject& group) : list_(list), group_(&group) {
  list_.walked_ = group_;
}

TUUIDObjectList::Walk::~Walk() {
  list_.walked_ = nullptr;
  list_.FreeIfEmpty(*group_);
}

}  // namespace razadur
