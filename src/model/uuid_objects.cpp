/*
 * Maps UUID texts to groups of items and keeps both directions in step: byUUID_ leads from a UUID
 * to its record in groups_, memberships_ from an item's address to the groups it is in. Add finds
 * or makes the group and Join enters the item on both sides; Forget and ReplaceMember undo or move
 * those entries, and FreeIfEmpty recycles a record without members. A record starts with a bare
 * member pointer and gets its object from Materialize. The public methods hold the recursive
 * lock_, which the private helpers rely on.
 */
#include "model/uuid_objects.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <vector>

#include "base/trace.h"

namespace razadur {
namespace {

// Spreads the key over its low bits, the ones that choose a slot. Addresses need this: alignment
// leaves their lowest bits equal, and they would crowd into a few slots.
std::uint64_t MixBits(std::uint64_t value) {
  value ^= value >> 33;
  value *= 0xff51afd7ed558ccdull;
  value ^= value >> 33;
  value *= 0xc4ceb9fe1a85ec53ull;
  value ^= value >> 33;
  return value;
}

}  // namespace

std::size_t TUUIDObjectList::Group::MemberCount() const {
  if (object) return object->OwnerCount();
  return sole != nullptr ? 1 : 0;
}

std::size_t TUUIDObjectList::KeyTable::Home(std::uint64_t key) const {
  // The mask works as a remainder only because the slot count is a power of two: Grow starts at 16
  // and doubles.
  return static_cast<std::size_t>(MixBits(key)) & (slots_.size() - 1);
}

void TUUIDObjectList::KeyTable::Insert(std::uint64_t key, std::uint32_t group) {
  // At most three slots in four taken, so that a miss ends soon.
  if ((count_ + 1) * 4 > slots_.size() * 3) Grow();
  // Read after Grow, which may have changed the size. With 16 slots the 13th entry makes it grow,
  // as 13 * 4 = 52 exceeds 16 * 3 = 48; an empty table grows at its first entry.
  const std::size_t mask = slots_.size() - 1;
  std::size_t at = Home(key);
  while (slots_[at].group != 0) at = (at + 1) & mask;
  slots_[at] = Slot{key, group + 1};
  ++count_;
}

template <class Visit>
std::uint32_t TUUIDObjectList::KeyTable::FindIf(std::uint64_t key, Visit visit) const {
  // Covers the table that has no slots yet, where the mask would wrap and the first probe would
  // read outside the vector.
  if (count_ == 0) return kNoGroup;
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = Home(key); slots_[at].group != 0; at = (at + 1) & mask) {
    // An equal key is not yet a match: two UUIDs may share a hash, and one member has an entry for
    // each of its groups. The visitor decides.
    if (slots_[at].key == key && visit(slots_[at].group - 1)) return slots_[at].group - 1;
  }
  return kNoGroup;
}

bool TUUIDObjectList::KeyTable::Erase(std::uint64_t key, std::uint32_t group) {
  if (count_ == 0) return false;
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = Home(key); slots_[at].group != 0; at = (at + 1) & mask) {
    if (slots_[at].key == key && slots_[at].group == group + 1) {
      EraseAt(at);
      return true;
    }
  }
  return false;
}

void TUUIDObjectList::KeyTable::EraseAt(std::size_t at) {
  // Later slots of the same run move back into the hole, so no probe stops short.
  const std::size_t mask = slots_.size() - 1;
  std::size_t hole = at;
  for (std::size_t next = (hole + 1) & mask; slots_[next].group != 0; next = (next + 1) & mask) {
    const std::size_t home = Home(slots_[next].key);
    // An entry may move only if the hole is not before its home slot. With the hole at 5 and an
    // entry at 7, home 5 gives 2 >= 2 and it moves; home 6 gives 1 >= 2 and it stays, since a
    // probe from 6 would never see slot 5. The masks keep the distances right across the table's
    // end.
    if (((next - home) & mask) >= ((next - hole) & mask)) {
      slots_[hole] = slots_[next];
      hole = next;
    }
  }
  slots_[hole] = Slot{};
  --count_;
}

void TUUIDObjectList::KeyTable::Grow() {
  // The larger vector is allocated before anything changes, so a failed allocation leaves the
  // table as it was.
  std::vector<Slot> old(std::max<std::size_t>(16, slots_.size() * 2));
  old.swap(slots_);
  const std::size_t mask = slots_.size() - 1;
  for (const Slot& slot : old) {
    if (slot.group == 0) continue;
    std::size_t at = Home(slot.key);
    while (slots_[at].group != 0) at = (at + 1) & mask;
    slots_[at] = slot;
  }
}

void TUUIDObjectList::KeyTable::Clear() {
  std::vector<Slot>().swap(slots_);
  count_ = 0;
}

TUUIDObjectList::~TUUIDObjectList() { DetachMembers(); }

std::uint64_t TUUIDObjectList::UUIDKey(std::string_view uuid) {
  // Eight bytes a step (a GUID text is 38), the last step padded with zeros and the length
  // mixed in; the table mixes the bits again before choosing a slot.
  std::uint64_t hash = 0x9E3779B97F4A7C15ull ^ uuid.size();
  for (std::size_t at = 0; at < uuid.size(); at += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, uuid.data() + at, std::min<std::size_t>(8, uuid.size() - at));
    hash = (hash ^ word) * 0xff51afd7ed558ccdull;
    hash ^= hash >> 29;
  }
  return hash;
}

std::uint64_t TUUIDObjectList::MemberKey(const TUUIDStreamable& item) {
  // The key holds only while the item stays at this address; it must leave its groups before its
  // memory is reused.
  return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&item));
}

std::int32_t TUUIDObjectList::Count() const {
  std::lock_guard lock(lock_);
  return static_cast<std::int32_t>(byUUID_.Count());
}

std::uint32_t TUUIDObjectList::GroupOf(std::string_view uuid) const {
  // The hash only narrows the search; the text comparison settles it.
  return byUUID_.FindIf(UUIDKey(uuid), [&](std::uint32_t group) { return groups_[group].uuid == uuid; });
}

std::uint32_t TUUIDObjectList::GroupOf(const TUUIDObject& object) const {
  return byUUID_.FindIf(UUIDKey(object.UUID), [&](std::uint32_t group) { return groups_[group].object.get() == &object; });
}

TUUIDObject* TUUIDObjectList::FindByUUID(std::string_view uuid) {
  std::lock_guard lock(lock_);
  const std::uint32_t group = GroupOf(uuid);
  if (group == kNoGroup) return nullptr;
  Materialize(groups_[group]);
  return groups_[group].object.get();
}

void TUUIDObjectList::Materialize(Group& group) {
  if (group.object) return;
  auto object = std::make_unique<TUUIDObject>();
  object->UUID = group.uuid;
  // The record is changed only after this call, so if making the object or adding the owner
  // throws, the sole member is still in place.
  object->AddOwner(group.sole);
  group.sole = nullptr;
  group.object = std::move(object);
}

std::uint32_t TUUIDObjectList::NewGroup(std::string_view uuid) {
  std::uint32_t group = 0;
  if (!freeGroups_.empty()) {
    group = freeGroups_.back();
    // Copied before the number leaves the free list, so a failed copy does not lose the record.
    groups_[group].uuid.assign(uuid);
    freeGroups_.pop_back();
  } else {
    group = static_cast<std::uint32_t>(groups_.size());
    groups_.push_back(Group{std::string(uuid), nullptr, nullptr});
  }
  try {
    byUUID_.Insert(UUIDKey(uuid), group);
  } catch (...) {
    groups_[group].uuid.clear();
    freeGroups_.push_back(group);
    throw;
  }
  return group;
}

bool TUUIDObjectList::IsMemberOf(std::uint32_t group, const TUUIDStreamable& item) const {
  return memberships_.FindIf(MemberKey(item), [group](std::uint32_t held) { return held == group; }) != kNoGroup;
}

bool TUUIDObjectList::IsMember(const TUUIDObject& group, const TUUIDStreamable& item) const {
  std::lock_guard lock(lock_);
  const std::uint32_t found = GroupOf(group);
  return found != kNoGroup && IsMemberOf(found, item);
}

void TUUIDObjectList::Join(std::uint32_t group, TUUIDStreamable& item) {
  if (IsMemberOf(group, item)) return;
  // Entered first and taken back below if the owner cannot be added, so the table and the group
  // agree after a failure.
  memberships_.Insert(MemberKey(item), group);
  Group& joined = groups_[group];
  try {
    if (joined.object == nullptr && joined.sole == nullptr) {
      joined.sole = &item;
    } else {
      Materialize(joined);
      joined.object->AddOwner(&item);
    }
  } catch (...) {
    memberships_.Erase(MemberKey(item), group);
    throw;
  }
  item.SetGroups(this);
}

bool TUUIDObjectList::Add(TUUIDStreamable& item) {
  if (item.UUID.empty()) return false;
  std::lock_guard lock(lock_);
  const std::uint32_t existing = GroupOf(item.UUID);
  if (existing != kNoGroup) {
    try {
      Join(existing, item);
    } catch (const std::exception&) {
      TraceLine("Error adding an object to an existing UUID");
      return false;
    }
    return true;
  }
  try {
    const std::uint32_t group = NewGroup(item.UUID);
    try {
      Join(group, item);
    } catch (...) {
      // The new group would otherwise stay findable with no member in it.
      FreeIfEmpty(group);
      throw;
    }
    return true;
  } catch (const std::exception&) {
    TraceLine("Error adding a new UUIDObject");
    return false;
  }
}

void TUUIDObjectList::Register(TUUIDStreamable& item) {
  if (Add(item)) item.KeepOwnUUID();
}

void TUUIDObjectList::Leave(std::uint32_t group, const TUUIDStreamable& item) {
  memberships_.Erase(MemberKey(item), group);
  Group& left = groups_[group];
  if (left.sole == &item) left.sole = nullptr;
  if (left.object) left.object->RemoveOwner(&item);
}

void TUUIDObjectList::FreeIfEmpty(std::uint32_t group) {
  Group& freed = groups_[group];
  // A record without an object would equal a null walked_, hence the second test.
  if (freed.object.get() == walked_ && walked_ != nullptr) return;
  if (freed.MemberCount() != 0) return;
  // Must come before the text is released, because the key is computed from it.
  byUUID_.Erase(UUIDKey(freed.uuid), group);
  freed.object.reset();
  freed.sole = nullptr;
  std::string().swap(freed.uuid);
  freeGroups_.push_back(group);
}

void TUUIDObjectList::Forget(const TUUIDStreamable& item) {
  std::lock_guard lock(lock_);
  std::vector<std::uint32_t> groups;
  // Returning false makes the search visit every group of the item. The numbers are collected
  // first because Leave erases entries and shifts slots under a running probe.
  memberships_.FindIf(MemberKey(item), [&](std::uint32_t group) {
    groups.push_back(group);
    return false;
  });
  for (const std::uint32_t group : groups) {
    Leave(group, item);
    FreeIfEmpty(group);
  }
}

void TUUIDObjectList::ReplaceMember(TUUIDObject& object, const TUUIDStreamable& stale, TUUIDStreamable& current) {
  if (&stale == &current) return;
  std::lock_guard lock(lock_);
  const std::uint32_t group = GroupOf(object);
  if (group == kNoGroup) return;
  // The stale item just leaves; current is still a member, so the group cannot become empty here.
  if (IsMemberOf(group, current)) {
    Leave(group, stale);
    return;
  }
  object.ReplaceOwner(&stale, &current);
  // Erasing first frees a slot, so for a stale member the insert that follows does not need to
  // grow the table.
  memberships_.Erase(MemberKey(stale), group);
  memberships_.Insert(MemberKey(current), group);
  current.SetGroups(this);
}

void TUUIDObjectList::DetachMembers() {
  for (const KeyTable::Slot& slot : memberships_.Slots()) {
    // The keys are turned back into pointers, so the members must still be alive. An item in
    // several groups is told several times, with the same result.
    if (slot.group != 0) reinterpret_cast<TUUIDStreamable*>(static_cast<std::uintptr_t>(slot.key))->SetGroups(nullptr);
  }
  memberships_.Clear();
}

void TUUIDObjectList::Clear() {
  std::lock_guard lock(lock_);
  DetachMembers();
  // Tells a Walk still in progress that its group is gone, so its destructor does not touch it.
  walked_ = nullptr;
  byUUID_.Clear();
  groups_.clear();
  freeGroups_.clear();
}

TUUIDObjectList::Walk::Walk(TUUIDObjectList& list, TUUIDObject& group) : list_(list), group_(&group) {
  std::lock_guard lock(list_.lock_);
  // One pointer holds the walked group, so a list protects one walk at a time.
  list_.walked_ = group_;
}

TUUIDObjectList::Walk::~Walk() {
  std::lock_guard lock(list_.lock_);
  // A list cleared meanwhile has freed the group already.
  if (list_.walked_ != group_) return;
  list_.walked_ = nullptr;
  const std::uint32_t group = list_.GroupOf(*group_);
  if (group != kNoGroup) list_.FreeIfEmpty(group);
}

}  // namespace razadur
