// Base classes of every stored item: TStreamable (properties and extra data through the
// codec) and TUUIDStreamable (identity, life-cycle status, time stamps and owner links).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/compact_array.h"
#include "model/property_table.h"
#include "model/stream_codec.h"
#include "platform/clock.h"
#include "platform/tiny_mutex.h"

namespace razadur {

using platform::DateTime;

class TItemSet;

class TStreamable {
 public:
  TStreamable() = default;
  TStreamable(const TStreamable&) = delete;
  TStreamable& operator=(const TStreamable&) = delete;
  virtual ~TStreamable() = default;

  // Virtual constructor: a new default item of the same class.
  virtual std::unique_ptr<TStreamable> Create() const = 0;
  virtual std::string_view ClassName() const = 0;
  // The class's stored properties; the base has none.
  virtual const PropertyTable& Properties() const;
  virtual void WriteExtra(TMemoryStream& /*stream*/) const {}
  virtual void ReadExtra(TMemoryStream& /*stream*/) {}
  // Moves past the extra data of a record without an item; false (nothing read) for a class
  // that cannot. A class that can has its long sections read on several threads at once: its
  // setters and ReadExtra change nothing but the item (the model is only looked up).
  virtual bool SkipExtra(TMemoryStream& /*stream*/) const { return false; }
  // A hint ahead of a walk that writes or frees many items: the processor starts fetching the
  // item's own memory, or with `parts` the blocks it points to (once its own memory is in).
  virtual void Prefetch(bool /*parts*/) const {}

  // A new item of the same class with the same stored content. The stored fields are copied
  // directly, so no setter or ReadExtra side effect runs; everything else keeps its default.
  std::unique_ptr<TStreamable> Clone() const;

 protected:
  // Copies the fields behind the extra data from an item of the same class.
  virtual void CopyExtraFrom(const TStreamable& /*source*/) {}
};

template <class Item>
std::unique_ptr<Item> CloneAs(const Item& item) {
  return std::unique_ptr<Item>(static_cast<Item*>(item.Clone().release()));
}

enum class OwnerAction : std::int32_t { Activate = 0,
                                        Deactivate = 1,
                                        Expire = 2,
                                        Purge = 3 };

enum UUIDStatus : std::int32_t { kStatusActive = 1,
                                 kStatusInactive = 2,
                                 kStatusExpired = 3 };

enum TimeStampKind : std::int32_t { kStampAdded = 0,
                                    kStampUpdated = 1,
                                    kStampDeleted = 2 };

class TUUIDStreamable;

// The UUID groups an item was registered with; told when a member is freed, so that no group
// keeps a link to it.
class TUUIDGroups {
 public:
  virtual void MemberFreed(const TUUIDStreamable& item) = 0;

 protected:
  ~TUUIDGroups() = default;
};

class TUUIDStreamable : public TStreamable {
 public:
  TUUIDStreamable() = default;
  ~TUUIDStreamable() override;

  DateTime DeletedTime = 0;
  DateTime AddedTime = 0;
  DateTime UpdatedTime = 0;
  std::string UUID;
  std::int32_t Status = kStatusActive;

  // UUID := text, or a new GUID text when empty.
  void SetUUID(std::string_view text);
  // UUID := the UUID of `from`, as it is (empty included).
  void TakeUUID(const TUUIDStreamable& from);

  // Owners: items that depend on this one (not owned), in the order they came. Removing one
  // costs no search: every owner keeps its place in the list it was last added to. The lock
  // is recursive because a cascade can come back to the same list on the same thread.
  void AddOwner(TUUIDStreamable* owner);
  void RemoveOwner(const TUUIDStreamable* owner);
  // Every owner of the set leaves, in one pass over the list.
  void RemoveOwners(const TItemSet& owners);
  bool HasOwner(const TUUIDStreamable* owner) const;
  std::vector<TUUIDStreamable*> OwnersSnapshot() const;
  // `by` takes the place of `owner` (the first entry of it); appended when `owner` is absent.
  void ReplaceOwner(const TUUIDStreamable* owner, TUUIDStreamable* by);
  std::size_t OwnerCount() const;
  // Some owner list holds the item.
  bool IsOwned() const { return ownedByCount_.load(std::memory_order_relaxed) != 0; }
  platform::TinyRecursiveMutex& OwnersLock() const { return ownersLock_; }

  // The UUIDs of the groups the item belongs to.
  void AddBelongsTo(std::string uuid);
  // The same, unless the item has it already.
  void KeepBelongsTo(std::string uuid);
  // KeepBelongsTo(UUID), without a copy of the text while the item belongs to no other group.
  void KeepOwnUUID();
  std::vector<std::string> BelongsToSnapshot() const;
  // Hands the group UUIDs over to another item (an order's newest entry takes them).
  void MoveBelongsTo(TUUIDStreamable& to);

  // The groups that hold the item as a member (set by them); told when the item is freed.
  void SetGroups(TUUIDGroups* groups) { groups_ = groups; }
  TUUIDGroups* Groups() const { return groups_; }

  virtual void SetTimeStamp(std::int32_t kind);
  virtual bool IsPurgeable(DateTime limit) const;
  virtual void Activate(bool notify) = 0;
  virtual void Deactivate(bool notify) = 0;
  virtual void Expire() = 0;
  // True when the item was purged, so that the item it hangs under may drop the link.
  // An item that frees itself here must not be touched afterwards by the caller.
  virtual bool Purge(DateTime limit) = 0;

  void NotifyOwners(OwnerAction action, DateTime limit = 0);

 private:
  static constexpr std::uint32_t kNoSlot = 0xFFFFFFFF;
  // The place of `owner` in owners_, or owners_.size(); hold ownersLock_.
  std::size_t OwnerSlot(const TUUIDStreamable* owner) const;
  void RemoveOwnerAt(std::size_t slot);
  // Closes the gaps left by removals once they are half the list, outside any notification.
  void CompactOwners();
  // UUID := text, keeping an own-UUID entry of the groups as the old text.
  void ReplaceUUID(std::string text);
  // The own-UUID entry becomes a text of the list; hold belongsToLock_.
  void SpellOutOwnEntry();
  // Appends a group; hold belongsToLock_.
  void AppendBelongsTo(std::string uuid);

  // Small locks: every contract, order entry and fill carries both.
  mutable platform::TinyRecursiveMutex ownersLock_;
  // Removed owners leave a gap (nullptr) until the list is compacted.
  TCompactArray<TUUIDStreamable*> owners_;
  std::uint32_t ownerGaps_ = 0;
  std::uint32_t notifying_ = 0;
  // As an owner: its place in the owner list it was last added to, and how many owner lists
  // hold it (a place that no longer matches sends the look-up to a search).
  std::atomic<std::uint32_t> slotInOwned_{kNoSlot};
  std::atomic<std::uint32_t> ownedByCount_{0};
  TUUIDGroups* groups_ = nullptr;
  // The groups, in the order they came. Most items belong only to the group of their own
  // UUID: that list keeps no copy of the text but `belongsToOwn_` (the list is then exactly
  // the UUID), until another entry comes or the UUID changes.
  std::unique_ptr<std::vector<std::string>> belongsTo_;
  mutable platform::TinyMutex belongsToLock_;
  bool belongsToOwn_ = false;
};

}  // namespace razadur
