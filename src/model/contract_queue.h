// TContractQ: every contract date, sorted by exchange, commodity, type rank, expiry and name,
// indexed by the trimmed exchange, commodity and contract date names, and the list of the
// contracts in which some account has a position.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "model/contract_item.h"
#include "model/index_list.h"

namespace razadur {

class TCommodity;
class TItemSet;
class TSubscriptions;

// The contracts by name key (trimmed exchange, commodity and contract date names joined by
// 0x01), in an open-addressed table of the items with the hash of each one's key: a look-up
// makes no key text and visits no list in order. Not owning.
class TContractNameIndex {
 public:
  // A name key and its hash, made in place once for the look-ups and the add that use it.
  class Key {
   public:
    explicit Key(const TContractItem& item);
    Key(std::string_view exchange, std::string_view commodity, std::string_view date);
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    std::string_view View() const { return view_; }
    std::uint64_t Hash() const { return hash_; }

   private:
    char inline_[96];
    std::string heap_;
    std::string_view view_;
    std::uint64_t hash_ = 0;
  };

  std::int32_t Count() const { return static_cast<std::int32_t>(count_); }
  // Room for `count` contracts in all, so that adding them grows the table at most once.
  void Reserve(std::size_t count);
  TContractItem* Find(std::string_view exchange, std::string_view commodity, std::string_view date) const;
  // The same by the name key itself (trimmed names joined by 0x01).
  TContractItem* Find(std::string_view key) const;
  TContractItem* Find(const Key& key) const;
  // Starts fetching the slot where a look-up of the names begins.
  void Prefetch(std::string_view exchange, std::string_view commodity, std::string_view date) const;
  void Prefetch(const Key& key) const;
  // False, with nothing changed, when another contract holds the item's names.
  bool Add(TContractItem* item);
  // The same with the item's own Key made already.
  bool Add(TContractItem* item, const Key& key);
  // Starts fetching the slot where the item's names would go, for a run of adds.
  void Prefetch(const TContractItem& item) const;
  // Takes this very item out (not another one of the same names); false when absent.
  bool Remove(const TContractItem* item);
  void Clear();

 private:
  struct Slot {
    std::uint64_t hash = 0;
    TContractItem* item = nullptr;
  };
  // The hash's top bits: a table that doubles keeps its slots in the same order, so growing it
  // writes the new table front to back rather than all over it.
  std::size_t Home(std::uint64_t hash) const { return static_cast<std::size_t>(hash >> shift_); }
  // Rehashes into `size` slots (a power of two, more than the count).
  void Grow(std::size_t size);
  void EraseAt(std::size_t at);

  std::vector<Slot> slots_;
  std::size_t count_ = 0;
  int shift_ = 63;
};

class TContractQ : public TTypedIndexList<TContractItem> {
 public:
  TContractQ();
  ~TContractQ() override;

  std::string GetKey(const TStreamable& item) const override;
  IndexKey ItemKey(const TStreamable& item) const override;
  // The key of GetKey, for a list of contracts outside the queue.
  static std::string ContractKey(const TContractItem& contract);
  // The same from its parts: the commodity's exchange and name, the contract type (field 1 of
  // leg 1), the expiry date as the contract gives it and the contract date name.
  static std::string MakeContractKey(std::string_view exchange, std::string_view commodity, std::string_view type,
                                     std::string_view expiry, std::string_view date);
  // Starts fetching what an add of the contract of these parts will look up in the recent
  // adds, so that work done meanwhile hides the wait for memory.
  void PrefetchAdd(std::string_view exchange, std::string_view commodity, std::string_view type,
                   std::string_view expiry, std::string_view date) const;
  static std::string MakeNameKey(std::string_view exchange, std::string_view commodity, std::string_view date);
  static std::string GetNameKey(const TContractItem& item);

  // Adds to both lists; an item either list refuses is handed back and is in neither.
  AddResult Add(std::unique_ptr<TContractItem> item);
  // Takes the item out of every list of the model without freeing it.
  std::unique_ptr<TContractItem> Remove(TContractItem* item);
  // Frees every contract of the commodity after taking it out of every list.
  void RemoveCommodity(const TCommodity* commodity);
  // Looks the contract up by its names (blanks around them ignored). While the contract file
  // is still being read the lookup waits for it, up to `limit` in all, and wakes when the
  // session ends.
  TContractItem* GetContractItem(std::string_view exchange, std::string_view commodity, std::string_view date,
                                 std::chrono::milliseconds limit = std::chrono::milliseconds(120000));
  // Waits while the contract file is being read, up to `limit`, waking when the session
  // ends; takes no lock, so call it without the model lock. True when the read is over.
  bool AwaitContractsRead(std::chrono::milliseconds limit);
  // Name lookup without waiting.
  TContractItem* FindByName(std::string_view exchange, std::string_view commodity, std::string_view date) const;
  void Clear() override;
  // Every contract leaves every list of the model, as Clear has it, and is handed over
  // unfreed: nothing of the model refers to the contracts any more.
  std::vector<std::unique_ptr<TStreamable>> TakeUnlinked();
  // The end of the session: every contract is handed over unfreed and the name index and the
  // positions list are emptied, but no other list of the model is walked for the contracts.
  // The caller frees every list that refers to contracts (their groups left first), and the
  // contracts only after them.
  std::vector<std::unique_ptr<TStreamable>> TakeForSessionEnd();
  // Adds the contracts read from the contract file (a list of its own, keyed by ContractKey
  // when sorted), leaving it empty. A contract whose names the queue holds already is dropped:
  // the stored one stays, as other items refer to it. Returns the number of contracts added.
  // The caller holds the model lock.
  std::int32_t MergeLoaded(TIndexList& loaded);

  // Contracts in which some account has a position, keyed exchange "\" commodity "\" date.
  void AddPosition(TContractItem* contract);
  const std::map<std::string, TContractItem*>& Positions() const { return positions_; }
  const TContractNameIndex& ByName() const { return byName_; }
  // The subscriptions a leaving contract is taken off.
  void SetSubscriptions(TSubscriptions* subscriptions) { subscriptions_ = subscriptions; }

 protected:
  void AfterLoad() override;
  void ItemLeaving(const TStreamable& item) override;

 private:
  // Drops every non-owning reference to the contract before it is freed.
  void Unlink(const TContractItem& item);
  // The links held outside the queue and its commodities: subscriptions, accounts, fills,
  // margin ratings.
  void ForgetLinks(const TItemSet& contracts);
  // The first step of Clear: drops every link to every contract; false when there is none.
  bool UnlinkAll();

  TContractNameIndex byName_;
  std::map<std::string, TContractItem*> positions_;
  TSubscriptions* subscriptions_ = nullptr;
};

}  // namespace razadur
