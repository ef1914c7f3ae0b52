// UUID groups. The host names items by UUID, and one UUID can stand for several items (an
// exchange, its commodities, contract dates, orders, fills), so that one status message acts
// on all of them. TUUIDObjectList maps each UUID to a TUUIDObject whose owner list holds the
// group's members; members are not owned, and a member that is freed leaves its groups.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "model/index_list.h"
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

// "UUIDObject": sorted by UUID, owns its groups, with a lock of its own (recursive).
class TUUIDObjectList : public TTypedIndexList<TUUIDObject>, public TUUIDGroups {
 public:
  TUUIDObjectList();
  ~TUUIDObjectList() override;

  std::string GetKey(const TStreamable& item) const override;
  TUUIDObject* FindByUUID(std::string_view uuid) const;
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
  void Clear() override;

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
  void Join(TUUIDObject& group, TUUIDStreamable& item);
  void Leave(TUUIDObject& group, const TUUIDStreamable& item);
  void FreeIfEmpty(TUUIDObject& group);
  void DetachMembers();

  // Every member's groups, so that a member that goes leaves them without a search.
  std::unordered_multimap<const TUUIDStreamable*, TUUIDObject*> memberships_;
  TUUIDObject* walked_ = nullptr;
};

}  // namespace razadur
