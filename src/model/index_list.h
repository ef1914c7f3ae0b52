// TIndexList: the keyed list behind every queue. Items are kept sorted by a text key (ordinal
// unsigned byte order, ascending or descending), found by binary search and kept free of
// duplicate keys; the list is stored as one section of a data file.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "model/streamable.h"
#include "platform/replace_file.h"

namespace razadur {

// Where a section stands in its file: only the first section carries the version.
enum class SectionPlace { First,
                          Later };

inline constexpr std::int32_t kIndexListStreamVersion = 7;
inline constexpr std::int32_t kIndexListVersionMask = 0x5A5A5A5A;
// A section of at least this many records of an item class is written by several threads.
inline constexpr std::int32_t kParallelRecords = 16384;
inline constexpr std::size_t kSaveThreads = 4;
// A section of at least kParallelRecords records of a class that can skip its records is read
// by this many threads.
inline constexpr std::size_t kLoadThreads = 4;

// "Vestrel Compatible Dat File VER:<ProductVersion> BUILD:<PrivateBuild>", written at the
// start of every data file.
std::string DataFileHeaderText();

// A sort key with its first 23 bytes packed big-endian (zero padded) and its length, up to 24,
// in the last byte: most probes are decided by the packed words. The bytes past the packed
// ones (`rest`) are compared as text when the words tie; together the two order keys as
// their whole texts do (unsigned bytes, a prefix first).
inline constexpr std::size_t kIndexKeyHeadBytes = 23;

struct IndexKeyProbe {
  std::string_view rest;
  std::array<std::uint64_t, 3> head{};
};
IndexKeyProbe ProbeOfKey(std::string_view key);
inline bool SameKey(const IndexKeyProbe& a, const IndexKeyProbe& b) { return a.head == b.head && a.rest == b.rest; }

struct IndexKey {
  IndexKey() = default;
  explicit IndexKey(std::string_view key)
      : head(ProbeOfKey(key).head), rest(key.substr(std::min(key.size(), kIndexKeyHeadBytes))) {}
  IndexKeyProbe Probe() const { return {rest, head}; }
  // The whole key text.
  std::string Text() const;
  std::array<std::uint64_t, 3> head{};
  std::string rest;
};

struct AddResult {
  bool inserted = false;
  // Where the item went, or the index of the item that holds the key already; -1 for an add
  // that a list deferring its order places later.
  std::int32_t index = -1;
  // The refused item, handed back to the caller (freed when dropped).
  std::unique_ptr<TStreamable> refused;
};

struct RemoveResult {
  std::int32_t index = -1;
  // The removed item when the list owned it.
  std::unique_ptr<TStreamable> item;
};

class TIndexList {
 public:
  using KeyProvider = std::function<std::string(const TStreamable&)>;

  // `itemClass`, when given, is a prototype whose Create makes the items of a load and whose
  // class's property table streams them; without it ReadItem and WriteItem are used.
  TIndexList(std::string name, std::string className, std::unique_ptr<TStreamable> itemClass,
             bool ownsItems);
  TIndexList(const TIndexList&) = delete;
  TIndexList& operator=(const TIndexList&) = delete;
  virtual ~TIndexList();

  const std::string& Name() const { return name_; }
  std::string_view ClassName() const { return className_; }
  bool OwnsItems() const { return ownsItems_; }
  std::int32_t Count() const;
  TStreamable* At(std::int32_t index) const;
  bool Loading() const { return loading_; }

  bool Sorted() const { return sorted_; }
  void SetSorted(bool on);
  // A sorted list that defers its order keeps its recent adds as they came, found by key
  // through a hash table, and sorts them in once before the next read by position: a run of
  // adds (a download) costs one sort. Their add results carry no index.
  void SetDeferredOrder(bool on);
  std::int32_t Direction() const { return direction_; }
  void SetAscending(bool up);
  void SetKeyProvider(KeyProvider provider) { keyProvider_ = std::move(provider); }

  // The fill queue's own lock; the other lists rely on the session's model lock.
  void SetThreadSafe(bool on);
  void Lock();
  void Unlock();
  // Holds the list's own lock, when it has one, for a scope.
  class ScopedLock {
   public:
    explicit ScopedLock(TIndexList& list) : list_(list) { list_.Lock(); }
    ~ScopedLock() { list_.Unlock(); }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

   private:
    TIndexList& list_;
  };

  virtual std::string GetKey(const TStreamable& item) const;
  // The sort key of GetKey's text; a list whose keys are joined from parts may make it without
  // a text of its own.
  virtual IndexKey ItemKey(const TStreamable& item) const { return IndexKey(GetKey(item)); }
  virtual std::unique_ptr<TStreamable> ReadItem(TMemoryStream& stream);
  // True when a record was written.
  virtual bool WriteItem(TMemoryStream& stream, const TStreamable& item);

  // Owning lists: the item is kept when inserted, handed back when its key exists.
  AddResult Add(std::unique_ptr<TStreamable> item);
  // Lists that do not own their items.
  AddResult AddReference(TStreamable* item);

  RemoveResult Remove(const TStreamable* item);
  bool Find(std::string_view key, std::int32_t& index) const;
  std::int32_t IndexOfKey(std::string_view key) const;
  std::int32_t IndexOfItem(const TStreamable* item) const;
  RemoveResult RemoveKey(std::string_view key);
  bool KeyExists(std::string_view key) const;
  // Starts fetching the slot where a list deferring its order looks the key up among its
  // recent adds; nothing else.
  void PrefetchKey(std::string_view key) const;
  void PrefetchKey(const IndexKeyProbe& probe) const;
  TStreamable* GetByKey(std::string_view key) const;
  std::int32_t DeleteKey(std::string_view key);
  // Moves an item whose key has changed to its sorted place; it stays in the list all the
  // while (nothing leaves). False, with the item left where it was, when another item holds
  // the new key or the item is not in the list.
  bool Reposition(const TStreamable* item);
  // Frees the item (when owned) and removes the entry; an index outside the list throws.
  void Delete(std::int32_t index);
  virtual void Clear();
  // Empties the list without ItemLeaving (and without merging the recent adds), for a list
  // whose items hold no links that must go with them, or whose links were all dropped at
  // once beforehand.
  void ClearWithoutLeaving();
  // The same, handing the items over (owning lists) in no particular order, the recent adds
  // unmerged.
  std::vector<std::unique_ptr<TStreamable>> TakeWithoutLeaving();
  // Sorts the list and takes out every entry whose key an earlier entry has, with the
  // duplicate trace line; the taken entries are returned (not freed) by a list that does not
  // own its items, and freed by one that does.
  std::vector<TStreamable*> SortAndRemoveDuplicates();

  // Writes the section; false (and the session's DeleteDataFiles set) when an item failed,
  // in which case the section holds the count 0 and stays readable.
  bool SaveToStream(TMemoryStream& stream, SectionPlace place);
  // Reads a section. A wrong version, a count beyond the bytes left or a bad record throws
  // StreamError: the file's load has failed. Records read before a bad one stay. A sorted
  // list is sorted afterwards and later duplicates are dropped with their trace line.
  void LoadFromStream(TMemoryStream& stream, bool clearFirst, SectionPlace place,
                      const std::atomic<bool>* stop = nullptr);
  // The header text and this list as the file's first section, saved crash-safe.
  bool SaveToFile(const std::string& fileName, const platform::ReplaceFileFault& fault = {});
  // Appends items read elsewhere as a load does: a sorted list is sorted afterwards, an item
  // whose key an earlier entry has is dropped with the duplicate trace line, AfterLoad runs.
  void AddLoaded(std::vector<std::unique_ptr<TStreamable>> items);
  // Hands every item over to the caller (owning lists), leaving the list empty.
  std::vector<std::unique_ptr<TStreamable>> TakeAll();
  // Takes in every item of `loaded`, which is left empty, as AddLoaded would: an item whose
  // key this list holds already is dropped, with the duplicate trace line, and AfterLoad runs.
  // When both lists are sorted the same way with their keys at hand (`loaded` keyed as this
  // list keys its items), the two runs are merged and no key is made again.
  void AddLoadedList(TIndexList& loaded);
  // Frees (owning lists) and takes out every item that `drop` picks, without ItemLeaving; the
  // order stays.
  void FreeWhere(const std::function<bool(const TStreamable&)>& drop);

 protected:
  // Runs after every load (links between items are rebuilt here).
  virtual void AfterLoad() {}
  // Add with the item's ItemKey made already (taken from `key`); nullptr makes it here.
  AddResult AddKeyed(std::unique_ptr<TStreamable> item, IndexKey* key);
  // The merge of AddLoadedList without AfterLoad, when both lists are sorted the same way with
  // their keys at hand; false, with nothing done, when they are not. In one walk over `loaded`
  // in its order, an item whose key this list holds is dropped with the duplicate trace line,
  // and so is one that `admit` refuses (the item is freed); the rest are merged in. The items
  // are fetched ahead of their turn; `ahead`, when given, sees each item a few steps before
  // `admit` does, so that it can fetch what `admit` will read.
  bool MergeLoadedRun(TIndexList& loaded, const std::function<bool(TStreamable&)>& admit,
                      const std::function<void(const TStreamable&)>& ahead = {});
  // Called for every item that leaves the list (removed, deleted or cleared).
  virtual void ItemLeaving(const TStreamable& /*item*/) {}
  const TStreamable* ItemClass() const { return itemClass_.get(); }
  // Every item, in no particular order, without settling the recent adds. `fetchAhead`: each
  // item is fetched a few steps before its turn, for a visit that reads the items.
  void ForEachItem(const std::function<void(TStreamable&)>& visit, bool fetchAhead = false) const;

 private:
  // An item and, in a sorted list, its key as it stood when the item was placed: probes
  // compare cached keys, so no key is rebuilt during a search.
  struct Entry {
    TStreamable* item = nullptr;
    IndexKey key;
  };

  // `made`, when given, is the item's ItemKey, taken from there.
  AddResult Insert(TStreamable* item, IndexKey* made = nullptr);
  AddResult InsertDeferred(TStreamable* item, IndexKey key);
  // True when the entry's key sorts before `key` in this list's direction.
  bool Before(const IndexKeyProbe& entryKey, const IndexKeyProbe& key) const;
  std::size_t LowerBound(const std::deque<Entry>& entries, const IndexKeyProbe& key) const;
  struct PendingRun;
  // The item of the key (nullptr when absent) and its place in the order, in a sorted list.
  TStreamable* FindEntry(std::string_view key, std::int32_t& index) const;
  // Merges the recent adds into the main run; every positional read settles first.
  void Settle() const;
  void MergePending();
  // The places of `entries` in their key order, in this list's direction.
  std::vector<std::uint32_t> SortedPlaces(const std::vector<Entry>& entries) const;
  void CacheKeys();
  void SortItems();
  std::vector<TStreamable*> MergeDuplicates();
  RemoveResult Extract(std::int32_t index);
  void FreeEntry(Entry& entry) const;
  // Frees (when owned) every item and empties the list, the recent adds unmerged.
  void FreeAll();
  // Writes the records of the entries [from, to); false, with the exception's message, when
  // an item failed. Optionally stops once the data files are marked corrupt.
  bool WriteRecords(TMemoryStream& out, std::size_t from, std::size_t to, std::int32_t& written,
                    std::string& error, bool stopWhenCorrupt);
  // The same for every entry, in runs written side by side on a few threads.
  bool WriteRecordsInParallel(TMemoryStream& out, std::int32_t& written, std::string& error);
  // Starts fetching the items a few entries after `at`, for a walk over every item.
  static void PrefetchAhead(const std::deque<Entry>& entries, std::size_t at);
  // Ends a load: sorts, drops duplicates, runs AfterLoad; never throws.
  void FinishLoad();
  // One record of a load into a new item; a bad record is traced and throws StreamError
  // (`remaining` counts it and the records after it).
  std::unique_ptr<TStreamable> ReadRecord(TMemoryStream& stream, std::int32_t remaining) const;
  // Reads the first of `count` records on a few threads, when the item class can skip its
  // records and there are enough of them, appending them in their order (keyed in a sorted
  // list that was empty). Stops before a record that fails, or that cannot be skipped, and
  // before the end when `stop` is set: returns how many were read, with the stream just after
  // them, so that the rest is read one by one (and a bad record fails there as it would).
  std::int32_t LoadRecordsInParallel(TMemoryStream& stream, std::int32_t count, const std::atomic<bool>* stop);
  void TraceDuplicate(std::string_view key) const;

  std::unique_ptr<std::recursive_mutex> lock_;
  std::unique_ptr<TStreamable> itemClass_;
  bool sorted_ = false;
  std::int32_t direction_ = 1;
  std::string name_;
  std::string className_;
  KeyProvider keyProvider_;
  bool loading_ = false;
  bool ownsItems_ = false;
  bool deferOrder_ = false;
  // Every entry holds its key (a sorted list once it has sorted outside a load).
  bool keysCached_ = false;
  // The sorted run (every entry while the list is unsorted or loading) and, in a sorted list,
  // the recent adds in a tree that counts its keys, merged in before the next positional
  // read: a run of adds costs no move of the whole list per add, and each add still learns
  // its place in the whole order.
  // A deque: a descending queue of rising keys (the fills) inserts at the front.
  mutable std::deque<Entry> items_;
  mutable std::unique_ptr<PendingRun> pending_;
  mutable std::atomic<bool> hasPending_{false};
  mutable std::mutex settleLock_;
};

// A list whose items are all of one class.
template <class Item>
class TTypedIndexList : public TIndexList {
 public:
  using TIndexList::TIndexList;
  Item* ItemAt(std::int32_t index) const { return static_cast<Item*>(At(index)); }
  Item* ItemByKey(std::string_view key) const { return static_cast<Item*>(GetByKey(key)); }
  AddResult AddItem(std::unique_ptr<Item> item) { return Add(std::move(item)); }
};

}  // namespace razadur
