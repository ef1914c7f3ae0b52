// UUID groups. The host names items by UUID, and one UUID can stand for several items (an
// exchange, its commodities, contract dates, orders, fills), so that one status message acts
// on all of them. TUUIDObjectList maps each UUID to its group; members are not owned, and a
// member that is freed leaves its groups.
//
// A download names a UUID for nearly every item, and nearly every UUID has one member that
// no status message ever names, so a group starts as a compact record: its UUID and its one
// member. Its TUUIDObject, whose owner list holds the members, is made once a second member
// joins or the group is looked up, and from then on stands for the group.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "model/streamable.h"

namespace razadur {

class TUUIDObject : public TUUIDStreamable {
 public:
  std::unique_ptr<TStreamable> Create() const override { return std::make_unique<TUUIDObject>(); }
  std::string_view ClassName() const override { return "TUUIDObject"; }
  // A group has no life cycle of its own; the status messages act on its members.
  void Activate(bool /*notify*/) override {}
  void Deactivate(bool /*notify*/) override {}
  void Expire() override {}
  bool Purge(DateTime /*limit*/) override { return false; }
};

// "UUIDObject": the groups by UUID, with a lock of their own (recursive).
class TUUIDObjectList final : public TUUIDGroups {
 public:
  TUUIDObjectList() = default;
  TUUIDObjectList(const TUUIDObjectList&) = delete;
  TUUIDObjectList& operator=(const TUUIDObjectList&) = delete;
  ~TUUIDObjectList();

  // The list's own lock; every member function takes it too.
  std::recursive_mutex& Mutex() { return lock_; }
  // Groups in the list.
  std::int32_t Count() const;
  // The group of the UUID (its object made now when it had none); nullptr when unknown.
  TUUIDObject* FindByUUID(std::string_view uuid);
  // The item joins the group of its UUID, which is made when there is none; an item already
  // in the group is not added again. False for an item without UUID or a failure (traced).
  bool Add(TUUIDStreamable& item);
  // Add, and the item keeps its UUID among the groups it belongs to (once).
  void Register(TUUIDStreamable& item);
  // The item leaves every group it is in; a group left without members is freed.
  void Forget(const TUUIDStreamable& item);
  void MemberFreed(const TUUIDStreamable& item) override { Forget(item); }
  // `current` takes the place of `stale` in the group (stale just leaves when current is a
  // member already).
  void ReplaceMember(TUUIDObject& group, const TUUIDStreamable& stale, TUUIDStreamable& current);
  bool IsMember(const TUUIDObject& group, const TUUIDStreamable& item) const;
  // Every group goes; the members stay and no longer know the list.
  void Clear();

  // A group being walked is kept while it empties and freed when the walk ends.
  class Walk {
   public:
    Walk(TUUIDObjectList& list, TUUIDObject& group);
    ~Walk();
    Walk(const Walk&) = delete;
    Walk& operator=(const Walk&) = delete;

   private:
    TUUIDObjectList& list_;
    TUUIDObject* group_;
  };

 private:
  static constexpr std::uint32_t kNoGroup = 0xFFFFFFFF;

  struct Group {
    std::string uuid;
    // The one member while the group has no object; nullptr in a free record.
    TUUIDStreamable* sole = nullptr;
    std::unique_ptr<TUUIDObject> object;
    std::size_t MemberCount() const;
  };

  // An open-addressed table of group numbers by a 64-bit key, several entries of one key
  // allowed; a slot with group number 0 is free (numbers are stored plus one).
  class KeyTable {
   public:
    struct Slot {
      std::uint64_t key = 0;
      std::uint32_t group = 0;
    };
    void Insert(std::uint64_t key, std::uint32_t group);
    // Takes out the entry of the key and group; false when absent.
    bool Erase(std::uint64_t key, std::uint32_t group);
    // Calls visit(group) for every entry of the key until it returns true; that group, else
    // kNoGroup.
    template <class Visit>
    std::uint32_t FindIf(std::uint64_t key, Visit visit) const;
    std::size_t Count() const { return count_; }
    const std::vector<Slot>& Slots() const { return slots_; }
    void Clear();

   private:
    std::size_t Home(std::uint64_t key) const;
    void Grow();
    void EraseAt(std::size_t at);
    std::vector<Slot> slots_;
    std::size_t count_ = 0;
  };

  static std::uint64_t UUIDKey(std::string_view uuid);
  static std::uint64_t MemberKey(const TUUIDStreamable& item);
  std::uint32_t GroupOf(std::string_view uuid) const;
  std::uint32_t GroupOf(const TUUIDObject& object) const;
  std::uint32_t NewGroup(std::string_view uuid);
  void Materialize(Group& group);
  bool IsMemberOf(std::uint32_t group, const TUUIDStreamable& item) const;
  void Join(std::uint32_t group, TUUIDStreamable& item);
  void Leave(std::uint32_t group, const TUUIDStreamable& item);
  void FreeIfEmpty(std::uint32_t group);
  void DetachMembers();

  mutable std::recursive_mutex lock_;
  // Records keep their places; freed ones are reused.
  std::deque<Group> groups_;
  std::vector<std::uint32_t> freeGroups_;
  KeyTable byUUID_;
  // Every membership, keyed by the member's address, so that a member that goes leaves its
  // groups without a search.
  KeyTable memberships_;
  TUUIDObject* walked_ = nullptr;
};

}  // namespace razadur
