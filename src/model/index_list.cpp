#include "model/index_list.h"

#include <ext/pb_ds/assoc_container.hpp>
#include <ext/pb_ds/tree_policy.hpp>

#include <algorithm>
#include <bit>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "base/debug_switches.h"
#include "model/model_context.h"
#include "base/trace.h"
#include "platform/replace_file.h"
#include "platform/version_info.h"

namespace razadur {
namespace {

// Marks the session's data files for deletion (a save failed).
void FlagDataFilesCorrupt() {
  if (TModelContext* model = CurrentModel()) model->DeleteDataFiles = true;
}

bool DataFilesCorrupt() {
  TModelContext* model = CurrentModel();
  return model != nullptr && model->DeleteDataFiles;
}

// Orders two keys as unsigned bytes: the packed heads first, the texts when they tie.
template <class Key>
int CompareKeys(const Key& a, const Key& b) {
  for (std::size_t i = 0; i < a.head.size(); ++i) {
    if (a.head[i] != b.head[i]) return a.head[i] < b.head[i] ? -1 : 1;
  }
  return std::string_view(a.rest).compare(std::string_view(b.rest));
}

}  // namespace

IndexKeyProbe ProbeOfKey(std::string_view key) {
  const std::size_t packed = std::min(key.size(), kIndexKeyHeadBytes);
  IndexKeyProbe probe{key.substr(packed), {}};
  // A word at a time: its bytes read as a big-endian number, zero padded.
  for (std::size_t word = 0; word < probe.head.size() && word * 8 < packed; ++word) {
    unsigned char bytes[8] = {};
    std::memcpy(bytes, key.data() + word * 8, std::min<std::size_t>(8, packed - word * 8));
    std::uint64_t value = 0;
    std::memcpy(&value, bytes, sizeof value);
    probe.head[word] = std::endian::native == std::endian::little ? __builtin_bswap64(value) : value;
  }
  probe.head[2] |= std::min<std::size_t>(key.size(), kIndexKeyHeadBytes + 1);
  return probe;
}

std::string IndexKey::Text() const {
  const std::size_t packed = std::min<std::size_t>(head[2] & 0xFF, kIndexKeyHeadBytes);
  std::string text(packed, '\0');
  for (std::size_t i = 0; i < packed; ++i) {
    text[i] = static_cast<char>((head[i / 8] >> (56 - 8 * (i % 8))) & 0xFF);
  }
  return text + rest;
}

namespace {

// A key of the pending run; mutable so that a merge can move the key out of the tree it
// empties.
struct PendingKey {
  mutable IndexKey key;
};

struct PendingOrder {
  std::int32_t direction = 1;
  bool operator()(const PendingKey& a, const PendingKey& b) const {
    return direction > 0 ? CompareKeys(a.key, b.key) < 0 : CompareKeys(b.key, a.key) < 0;
  }
};

using PendingTree = __gnu_pbds::tree<PendingKey, TStreamable*, PendingOrder, __gnu_pbds::rb_tree_tag,
                                     __gnu_pbds::tree_order_statistics_node_update>;

}  // namespace

namespace {

std::uint64_t MixBits(std::uint64_t value) {
  value ^= value >> 33;
  value *= 0xff51afd7ed558ccdull;
  value ^= value >> 33;
  return value;
}

std::uint64_t HashOfProbe(const IndexKeyProbe& probe) {
  std::uint64_t hash = 0;
  for (const std::uint64_t word : probe.head) hash = MixBits(hash ^ word) * 0x9E3779B97F4A7C15ull;
  for (const char c : probe.rest) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ull;
  }
  return MixBits(hash);
}

}  // namespace

struct TIndexList::PendingRun {
  explicit PendingRun(std::int32_t direction) : tree(PendingOrder{direction}) {}
  PendingTree tree;
  // A list that defers its order: the recent adds as they came, and an open-addressed table of
  // their places by the hash of their keys. A slot keeps the hash's low half beside the place
  // (place + 1), so that the table grows without reading any entry. Beside the slots, a byte a
  // slot (0 free, else 0x80 and seven bits of the hash) is what a probe walks: the bytes of a
  // large table still sit in a near cache, and a slot is read only when its byte matches.
  struct Slot {
    std::uint32_t hash = 0;
    std::uint32_t place = 0;
  };
  // A vector: it goes back to the system whole once merged, where the small blocks of a deque
  // would leave holes in the heap among the contracts' own.
  std::vector<Entry> tail;
  std::vector<Slot> slots;
  std::vector<std::uint8_t> marks;

  static std::uint8_t MarkOf(std::uint32_t hash) { return static_cast<std::uint8_t>(0x80 | (hash & 0x7F)); }
  // A slot's home is the hash's top bits: a table that doubles keeps its slots in the same
  // order, so growing it writes the new table front to back rather than all over it.
  std::size_t Home(std::uint32_t hash) const {
    return static_cast<std::size_t>(hash >> (32 - std::countr_zero(slots.size())));
  }

  void PrefetchSlot(const IndexKeyProbe& probe) const {
    if (!slots.empty()) __builtin_prefetch(&marks[Home(static_cast<std::uint32_t>(HashOfProbe(probe)))]);
  }

  // `hash` is HashOfProbe of `probe`.
  const Entry* FindInTail(const IndexKeyProbe& probe, std::uint32_t hash) const {
    if (slots.empty()) return nullptr;
    const std::size_t mask = slots.size() - 1;
    const std::uint8_t mark = MarkOf(hash);
    for (std::size_t at = Home(hash); marks[at] != 0; at = (at + 1) & mask) {
      if (marks[at] != mark || slots[at].hash != hash) continue;
      const Entry& entry = tail[slots[at].place - 1];
      if (SameKey(entry.key.Probe(), probe)) return &entry;
    }
    return nullptr;
  }
  const Entry* FindInTail(const IndexKeyProbe& probe) const {
    return FindInTail(probe, static_cast<std::uint32_t>(HashOfProbe(probe)));
  }

  void Place(Slot slot) {
    const std::size_t mask = slots.size() - 1;
    std::size_t at = Home(slot.hash);
    while (marks[at] != 0) at = (at + 1) & mask;
    marks[at] = MarkOf(slot.hash);
    slots[at] = slot;
  }

  // `hash` is HashOfProbe of the entry's key.
  void Append(Entry entry, std::uint32_t hash) {
    const Slot slot{hash, static_cast<std::uint32_t>(tail.size() + 1)};
    tail.push_back(std::move(entry));
    // At most half the table taken.
    if (tail.size() * 2 > slots.size()) {
      const std::size_t size = std::max<std::size_t>(64, slots.size() * 2);
      std::vector<Slot> old(size);
      old.swap(slots);
      std::vector<std::uint8_t>(size).swap(marks);
      for (const Slot& taken : old) {
        if (taken.place != 0) Place(taken);
      }
    }
    Place(slot);
  }

  void ClearTail() {
    std::vector<Entry>().swap(tail);
    std::vector<Slot>().swap(slots);
    std::vector<std::uint8_t>().swap(marks);
  }
};

std::string DataFileHeaderText() {
  return std::string("Vestrel Compatible Dat File VER:") + platform::kProductVersion + " BUILD:" +
         platform::kPrivateBuild;
}

void TIndexList::FreeEntry(Entry& entry) const {
  if (ownsItems_) delete entry.item;
  entry.item = nullptr;
}

TIndexList::TIndexList(std::string name, std::string className,
                       std::unique_ptr<TStreamable> itemClass, bool ownsItems)
    : itemClass_(std::move(itemClass)),
      name_(std::move(name)),
      className_(std::move(className)),
      ownsItems_(ownsItems) {}

TIndexList::~TIndexList() { FreeAll(); }

void TIndexList::FreeAll() {
  // Non-owned entries are only dropped.
  if (pending_) {
    if (ownsItems_) {
      for (const auto& [key, item] : pending_->tree) delete item;
    }
    pending_->tree.clear();
    for (Entry& entry : pending_->tail) FreeEntry(entry);
    pending_->ClearTail();
  }
  hasPending_.store(false, std::memory_order_release);
  // The items are scattered in memory: each is fetched a few steps ahead of its turn.
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (ownsItems_) PrefetchAhead(items_, i);
    FreeEntry(items_[i]);
  }
  items_.clear();
}

void TIndexList::PrefetchAhead(const std::deque<Entry>& entries, std::size_t at) {
  // Its first line (the class) first, then the rest of it, then what it points to.
  constexpr std::size_t kFirstLine = 12;
  constexpr std::size_t kOwnMemory = 6;
  constexpr std::size_t kParts = 3;
  if (at + kFirstLine < entries.size()) __builtin_prefetch(entries[at + kFirstLine].item);
  if (at + kOwnMemory < entries.size()) {
    const Entry& entry = entries[at + kOwnMemory];
    if (entry.item != nullptr) entry.item->Prefetch(false);
    __builtin_prefetch(entry.key.rest.data());
  }
  if (at + kParts < entries.size() && entries[at + kParts].item != nullptr) entries[at + kParts].item->Prefetch(true);
}

void TIndexList::ForEachItem(const std::function<void(TStreamable&)>& visit, bool fetchAhead) const {
  // The first line of an item, then the rest of it.
  constexpr std::size_t kFirstLine = 16;
  constexpr std::size_t kOwnMemory = 8;
  const std::size_t count = items_.size();
  for (std::size_t i = 0; i < count; ++i) {
    if (fetchAhead) {
      if (i + kFirstLine < count) __builtin_prefetch(items_[i + kFirstLine].item);
      if (i + kOwnMemory < count && items_[i + kOwnMemory].item != nullptr) items_[i + kOwnMemory].item->Prefetch(false);
    }
    if (TStreamable* item = items_[i].item) visit(*item);
  }
  if (!hasPending_.load(std::memory_order_acquire)) return;
  std::vector<TStreamable*> pending;
  {
    std::lock_guard guard(settleLock_);
    if (!pending_) return;
    pending.reserve(pending_->tree.size() + pending_->tail.size());
    for (const auto& [key, item] : pending_->tree) pending.push_back(item);
    for (const Entry& entry : pending_->tail) pending.push_back(entry.item);
  }
  for (TStreamable* item : pending) visit(*item);
}

void TIndexList::ClearWithoutLeaving() {
  std::unique_ptr<std::lock_guard<std::recursive_mutex>> guard;
  if (lock_) guard = std::make_unique<std::lock_guard<std::recursive_mutex>>(*lock_);
  FreeAll();
}

std::vector<std::unique_ptr<TStreamable>> TIndexList::TakeWithoutLeaving() {
  if (!ownsItems_) throw std::logic_error("TIndexList.TakeWithoutLeaving of list " + name_ + ", which owns no items");
  std::unique_ptr<std::lock_guard<std::recursive_mutex>> guard;
  if (lock_) guard = std::make_unique<std::lock_guard<std::recursive_mutex>>(*lock_);
  std::vector<std::unique_ptr<TStreamable>> taken;
  taken.reserve(static_cast<std::size_t>(Count()));
  ForEachItem([&taken](TStreamable& item) { taken.emplace_back(&item); });
  // The entries are dropped, not freed: the items are the caller's now.
  if (pending_) {
    pending_->tree.clear();
    pending_->ClearTail();
  }
  hasPending_.store(false, std::memory_order_release);
  items_.clear();
  return taken;
}

TStreamable* TIndexList::At(std::int32_t index) const {
  Settle();
  if (index < 0 || index >= Count()) throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
  return items_[static_cast<std::size_t>(index)].item;
}

void TIndexList::SetSorted(bool on) {
  if (on == sorted_) return;
  MergePending();
  sorted_ = on;
  keysCached_ = false;
  if (!sorted_) {
    for (Entry& entry : items_) entry.key = IndexKey();
  } else {
    SortItems();
  }
}

void TIndexList::SetDeferredOrder(bool on) {
  if (on == deferOrder_) return;
  MergePending();
  deferOrder_ = on;
}

void TIndexList::SetAscending(bool up) {
  const std::int32_t direction = up ? 1 : -1;
  if (direction == direction_) return;
  MergePending();
  pending_.reset();
  direction_ = direction;
  if (sorted_ && !items_.empty()) SortItems();
}

void TIndexList::SetThreadSafe(bool on) {
  if (on && !lock_) lock_ = std::make_unique<std::recursive_mutex>();
  if (!on && lock_) lock_.reset();
}

void TIndexList::Lock() {
  if (lock_) lock_->lock();
}

void TIndexList::Unlock() {
  if (lock_) lock_->unlock();
}

std::string TIndexList::GetKey(const TStreamable& item) const {
  if (!keyProvider_) throw std::logic_error("Key Provider not assigned in list " + name_);
  return keyProvider_(item);
}

std::unique_ptr<TStreamable> TIndexList::ReadItem(TMemoryStream& /*stream*/) {
  throw std::logic_error("TIndexList.ReadItem should be overridden");
}

bool TIndexList::WriteItem(TMemoryStream& /*stream*/, const TStreamable& /*item*/) {
  throw std::logic_error("TIndexList.WriteItem should be overridden");
}

bool TIndexList::Before(const IndexKeyProbe& entryKey, const IndexKeyProbe& key) const {
  // Unsigned bytes: the one ordinal order of every sorted queue.
  return direction_ > 0 ? CompareKeys(entryKey, key) < 0 : CompareKeys(key, entryKey) < 0;
}

std::size_t TIndexList::LowerBound(const std::deque<Entry>& entries, const IndexKeyProbe& key) const {
  const auto found = std::partition_point(entries.begin(), entries.end(),
                                          [&](const Entry& entry) { return Before(entry.key.Probe(), key); });
  return static_cast<std::size_t>(found - entries.begin());
}

void TIndexList::Settle() const {
  if (!hasPending_.load(std::memory_order_acquire)) return;
  std::lock_guard guard(settleLock_);
  if (!hasPending_.load(std::memory_order_relaxed)) return;
  const_cast<TIndexList*>(this)->MergePending();
}

std::vector<std::uint32_t> TIndexList::SortedPlaces(const std::vector<Entry>& entries) const {
  // Small records of the keys' first bytes are sorted rather than the entries: most
  // comparisons are decided by their words, and only the records move.
  struct Record {
    std::array<std::uint64_t, 4> words;
    std::uint32_t place;
  };
  std::vector<Record> records(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const IndexKey& key = entries[i].key;
    Record& record = records[i];
    std::copy(key.head.begin(), key.head.end(), record.words.begin());
    // The next bytes of the key, zero padded: equal words leave the order to the whole texts.
    std::uint64_t word = 0;
    const std::size_t packed = std::min<std::size_t>(key.rest.size(), 8);
    for (std::size_t b = 0; b < packed; ++b) {
      word |= static_cast<std::uint64_t>(static_cast<unsigned char>(key.rest[b])) << (56 - 8 * b);
    }
    record.words[3] = word;
    record.place = static_cast<std::uint32_t>(i);
  }
  const auto ascending = [&entries](const Record& a, const Record& b) {
    for (std::size_t w = 0; w < a.words.size(); ++w) {
      if (a.words[w] != b.words[w]) return a.words[w] < b.words[w];
    }
    return std::string_view(entries[a.place].key.rest) < std::string_view(entries[b.place].key.rest);
  };
  if (direction_ > 0) {
    std::sort(records.begin(), records.end(), ascending);
  } else {
    std::sort(records.begin(), records.end(), [&ascending](const Record& a, const Record& b) { return ascending(b, a); });
  }
  std::vector<std::uint32_t> places(records.size());
  for (std::size_t i = 0; i < records.size(); ++i) places[i] = records[i].place;
  return places;
}

void TIndexList::MergePending() {
  if (pending_ && !pending_->tail.empty()) {
    // The deferred adds sorted once and merged with the sorted run.
    const auto before = [this](const Entry& a, const Entry& b) { return Before(a.key.Probe(), b.key.Probe()); };
    std::vector<Entry>& tail = pending_->tail;
    const std::size_t middle = items_.size();
    const std::vector<std::uint32_t> places = SortedPlaces(tail);
    // The entries lie scattered in the order: each is fetched a few steps ahead of its turn.
    constexpr std::size_t kAhead = 8;
    for (std::size_t i = 0; i < places.size(); ++i) {
      if (i + kAhead < places.size()) __builtin_prefetch(&tail[places[i + kAhead]]);
      items_.push_back(std::move(tail[places[i]]));
    }
    pending_->ClearTail();
    if (middle > 0) {
      std::inplace_merge(items_.begin(), items_.begin() + static_cast<std::ptrdiff_t>(middle), items_.end(), before);
    }
  }
  if (!pending_ || pending_->tree.empty()) {
    hasPending_.store(false, std::memory_order_release);
    return;
  }
  const std::size_t middle = items_.size();
  for (const auto& [key, item] : pending_->tree) items_.push_back(Entry{item, std::move(key.key)});
  pending_->tree.clear();
  std::inplace_merge(items_.begin(), items_.begin() + static_cast<std::ptrdiff_t>(middle), items_.end(),
                     [this](const Entry& a, const Entry& b) { return Before(a.key.Probe(), b.key.Probe()); });
  hasPending_.store(false, std::memory_order_release);
}

std::int32_t TIndexList::Count() const {
  if (!hasPending_.load(std::memory_order_acquire)) return static_cast<std::int32_t>(items_.size());
  std::lock_guard guard(settleLock_);
  const std::size_t pending = pending_ ? pending_->tree.size() + pending_->tail.size() : 0;
  return static_cast<std::int32_t>(items_.size() + pending);
}

bool TIndexList::Find(std::string_view key, std::int32_t& index) const {
  if (!sorted_ || loading_) {
    Settle();
    // Entries hold no cached key here: the binary search reads the items' keys.
    const IndexKeyProbe wanted = ProbeOfKey(key);
    std::int32_t low = 0;
    std::int32_t high = static_cast<std::int32_t>(items_.size()) - 1;
    bool found = false;
    while (low <= high) {
      const std::int32_t mid = low + (high - low) / 2;
      const std::string probe = GetKey(*items_[static_cast<std::size_t>(mid)].item);
      if (!Before(ProbeOfKey(probe), wanted)) {
        high = mid - 1;
        if (probe == key) {
          found = true;
          low = mid;
        }
      } else {
        low = mid + 1;
      }
    }
    index = low;
    return found;
  }
  // An index is a place in the whole order: deferred adds are placed first.
  if (deferOrder_) Settle();
  return FindEntry(key, index) != nullptr;
}

void TIndexList::PrefetchKey(std::string_view key) const { PrefetchKey(ProbeOfKey(key)); }

void TIndexList::PrefetchKey(const IndexKeyProbe& probe) const {
  if (!deferOrder_ || !hasPending_.load(std::memory_order_acquire)) return;
  std::lock_guard guard(settleLock_);
  if (pending_) pending_->PrefetchSlot(probe);
}

TStreamable* TIndexList::FindEntry(std::string_view key, std::int32_t& index) const {
  // A look-up leaves the recent adds where they are: a download looks up every contract
  // before adding it. The index is the place in the merged order.
  const IndexKeyProbe wanted = ProbeOfKey(key);
  const std::size_t at = LowerBound(items_, wanted);
  TStreamable* found = at < items_.size() && SameKey(items_[at].key.Probe(), wanted) ? items_[at].item : nullptr;
  index = static_cast<std::int32_t>(at);
  if (!hasPending_.load(std::memory_order_acquire)) return found;
  std::lock_guard guard(settleLock_);
  if (!pending_) return found;
  if (!pending_->tail.empty()) {
    // Deferred adds have no place yet.
    index = -1;
    if (found != nullptr) return found;
    const Entry* entry = pending_->FindInTail(wanted);
    return entry != nullptr ? entry->item : nullptr;
  }
  if (pending_->tree.empty()) return found;
  const PendingKey probe{IndexKey(key)};
  const PendingTree& tree = pending_->tree;
  index += static_cast<std::int32_t>(tree.order_of_key(probe));
  if (found != nullptr) return found;
  const auto place = tree.find(probe);
  return place != tree.end() ? place->second : nullptr;
}

void TIndexList::TraceDuplicate(std::string_view key) const {
  TraceLine("Duplicate String \"" + std::string(key) + "\" in List " + name_);
}

AddResult TIndexList::Insert(TStreamable* item, IndexKey* made) {
  AddResult result;
  if (loading_ || !sorted_) {
    Settle();
    items_.push_back(Entry{item, {}});
    keysCached_ = false;
    result.inserted = true;
    result.index = static_cast<std::int32_t>(items_.size()) - 1;
    return result;
  }
  if (deferOrder_) return InsertDeferred(item, made != nullptr ? std::move(*made) : ItemKey(*item));
  PendingKey key{made != nullptr ? std::move(*made) : ItemKey(*item)};
  // The index in the merged order is the place in each run added together.
  const std::size_t inItems = LowerBound(items_, key.key.Probe());
  if (!pending_) pending_ = std::make_unique<PendingRun>(direction_);
  PendingTree& tree = pending_->tree;
  if (inItems < items_.size() && SameKey(items_[inItems].key.Probe(), key.key.Probe())) {
    result.index = static_cast<std::int32_t>(inItems + (tree.empty() ? 0 : tree.order_of_key(key)));
    TraceDuplicate(key.key.Text());
    return result;
  }
  if ((inItems == items_.size() || inItems == 0) && tree.empty()) {
    // Adds in order, rising or falling, go straight to an end.
    result.inserted = true;
    result.index = static_cast<std::int32_t>(inItems);
    if (inItems == 0) items_.push_front(Entry{item, std::move(key.key)});
    else items_.push_back(Entry{item, std::move(key.key)});
    return result;
  }
  const auto [place, inserted] = tree.insert({std::move(key), item});
  result.index = static_cast<std::int32_t>(inItems + tree.order_of_key(place->first));
  if (!inserted) {
    TraceDuplicate(place->first.key.Text());
    return result;
  }
  result.inserted = true;
  hasPending_.store(true, std::memory_order_release);
  // Merged once it is as long as the main run, so merging costs a constant per add.
  if (tree.size() >= std::max<std::size_t>(4096, items_.size())) MergePending();
  return result;
}

AddResult TIndexList::InsertDeferred(TStreamable* item, IndexKey key) {
  AddResult result;
  const IndexKeyProbe probe = key.Probe();
  const std::size_t inItems = LowerBound(items_, probe);
  if (inItems < items_.size() && SameKey(items_[inItems].key.Probe(), probe)) {
    result.index = static_cast<std::int32_t>(inItems);
    TraceDuplicate(key.Text());
    return result;
  }
  std::lock_guard guard(settleLock_);
  if (!pending_) pending_ = std::make_unique<PendingRun>(direction_);
  PendingRun& run = *pending_;
  if (run.tail.empty() && run.tree.empty() && (inItems == items_.size() || inItems == 0)) {
    // Adds in order, rising or falling, go straight to an end.
    result.inserted = true;
    result.index = static_cast<std::int32_t>(inItems);
    if (inItems == 0) items_.push_front(Entry{item, std::move(key)});
    else items_.push_back(Entry{item, std::move(key)});
    return result;
  }
  const auto hash = static_cast<std::uint32_t>(HashOfProbe(probe));
  if (run.FindInTail(probe, hash) != nullptr) {
    TraceDuplicate(key.Text());
    return result;
  }
  run.Append(Entry{item, std::move(key)}, hash);
  hasPending_.store(true, std::memory_order_release);
  result.inserted = true;
  return result;
}

AddResult TIndexList::Add(std::unique_ptr<TStreamable> item) { return AddKeyed(std::move(item), nullptr); }

AddResult TIndexList::AddKeyed(std::unique_ptr<TStreamable> item, IndexKey* key) {
  if (!item) return {};
  if (!ownsItems_) throw std::logic_error("TIndexList.Add of an owned item to list " + name_);
  AddResult result = Insert(item.get(), key);
  if (result.inserted) item.release();
  else result.refused = std::move(item);
  return result;
}

AddResult TIndexList::AddReference(TStreamable* item) {
  if (item == nullptr) return {};
  if (ownsItems_) throw std::logic_error("TIndexList.AddReference to owning list " + name_);
  return Insert(item);
}

RemoveResult TIndexList::Extract(std::int32_t index) {
  Settle();
  RemoveResult result;
  result.index = index;
  Entry& entry = items_[static_cast<std::size_t>(index)];
  ItemLeaving(*entry.item);
  if (ownsItems_) result.item.reset(entry.item);
  items_.erase(items_.begin() + index);
  return result;
}

std::int32_t TIndexList::IndexOfItem(const TStreamable* item) const {
  Settle();
  if (item == nullptr) return -1;
  if (sorted_ && !loading_) {
    // Found at once through its key unless the key changed since the item was placed.
    const IndexKey key = ItemKey(*item);
    const IndexKeyProbe wanted = key.Probe();
    for (std::size_t at = LowerBound(items_, wanted); at < items_.size() && SameKey(items_[at].key.Probe(), wanted);
         ++at) {
      if (items_[at].item == item) return static_cast<std::int32_t>(at);
    }
  }
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (items_[i].item == item) return static_cast<std::int32_t>(i);
  }
  return -1;
}

RemoveResult TIndexList::Remove(const TStreamable* item) {
  const std::int32_t index = IndexOfItem(item);
  if (index < 0) return {};
  return Extract(index);
}

bool TIndexList::Reposition(const TStreamable* item) {
  const std::int32_t from = IndexOfItem(item);
  if (from < 0) return false;
  if (!sorted_ || loading_) return true;
  Entry moving = std::move(items_[static_cast<std::size_t>(from)]);
  items_.erase(items_.begin() + from);
  std::string key = GetKey(*moving.item);
  std::int32_t to = 0;
  if (Find(key, to)) {
    items_.insert(items_.begin() + from, std::move(moving));
    return false;
  }
  moving.key = IndexKey(key);
  items_.insert(items_.begin() + to, std::move(moving));
  return true;
}

std::int32_t TIndexList::IndexOfKey(std::string_view key) const {
  if (sorted_) {
    std::int32_t index = 0;
    return Find(key, index) ? index : -1;
  }
  Settle();
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (GetKey(*items_[i].item) == key) return static_cast<std::int32_t>(i);
  }
  return -1;
}

RemoveResult TIndexList::RemoveKey(std::string_view key) {
  const std::int32_t index = IndexOfKey(key);
  if (index < 0) return {};
  return Extract(index);
}

bool TIndexList::KeyExists(std::string_view key) const {
  // A sorted list answers without placing its deferred adds.
  if (sorted_ && !loading_) return GetByKey(key) != nullptr;
  return IndexOfKey(key) != -1;
}

TStreamable* TIndexList::GetByKey(std::string_view key) const {
  if (sorted_ && !loading_) {
    std::int32_t index = 0;
    return FindEntry(key, index);
  }
  const std::int32_t index = IndexOfKey(key);
  return index < 0 ? nullptr : items_[static_cast<std::size_t>(index)].item;
}

std::int32_t TIndexList::DeleteKey(std::string_view key) {
  const std::int32_t index = IndexOfKey(key);
  if (index >= 0) Delete(index);
  return index;
}

void TIndexList::Delete(std::int32_t index) {
  Settle();
  if (index < 0 || index >= Count()) throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
  if (TStreamable* item = items_[static_cast<std::size_t>(index)].item) ItemLeaving(*item);
  Entry entry = std::move(items_[static_cast<std::size_t>(index)]);
  items_.erase(items_.begin() + index);
  FreeEntry(entry);
}

void TIndexList::Clear() {
  std::unique_ptr<std::lock_guard<std::recursive_mutex>> guard;
  if (lock_) guard = std::make_unique<std::lock_guard<std::recursive_mutex>>(*lock_);
  MergePending();
  while (!items_.empty()) {
    if (items_.back().item != nullptr) ItemLeaving(*items_.back().item);
    Entry entry = std::move(items_.back());
    items_.pop_back();
    FreeEntry(entry);
  }
}

void TIndexList::CacheKeys() {
  for (Entry& entry : items_) entry.key = ItemKey(*entry.item);
}

void TIndexList::SortItems() {
  // Keys are made once per item (a sorted list holds them already); the order is the
  // comparison of Find. A run that is in order already (a file saved sorted) stays as it is,
  // and two such runs (a file's records appended to those of another) are merged.
  const bool cached = sorted_ && !loading_ && keysCached_;
  MergePending();
  if (!cached) CacheKeys();
  keysCached_ = sorted_;
  const auto before = [this](const Entry& a, const Entry& b) { return Before(a.key.Probe(), b.key.Probe()); };
  const auto split = std::is_sorted_until(items_.begin(), items_.end(), before);
  if (split == items_.end()) return;
  if (std::is_sorted(split, items_.end(), before)) std::inplace_merge(items_.begin(), split, items_.end(), before);
  else std::stable_sort(items_.begin(), items_.end(), before);
}

std::vector<TStreamable*> TIndexList::SortAndRemoveDuplicates() {
  SortItems();
  return MergeDuplicates();
}

std::vector<TStreamable*> TIndexList::MergeDuplicates() {
  std::vector<TStreamable*> dropped;
  if (items_.size() < 2) return dropped;
  // Sorted with cached keys: equal keys stand side by side, the first one stays.
  std::size_t kept = 1;
  for (std::size_t i = 1; i < items_.size(); ++i) {
    if (SameKey(items_[i].key.Probe(), items_[kept - 1].key.Probe())) {
      TraceDuplicate(items_[i].key.Text());
      if (!ownsItems_) dropped.push_back(items_[i].item);
      FreeEntry(items_[i]);  // the later record is dropped (freed when owned)
      continue;
    }
    if (kept != i) items_[kept] = std::move(items_[i]);
    ++kept;
  }
  items_.resize(kept);
  return dropped;
}

bool TIndexList::WriteRecords(TMemoryStream& out, std::size_t from, std::size_t to, std::int32_t& written,
                              std::string& error, bool stopWhenCorrupt) {
  // Once a few records show their size, the buffer is grown once for the whole run.
  constexpr std::int32_t kSizingRecords = 16;
  const std::size_t runStart = out.Position();
  std::int32_t inRun = 0;
  for (std::size_t i = from; i < to; ++i) {
    const Entry& entry = items_[i];
    if (entry.item == nullptr) continue;
    PrefetchAhead(items_, i);
    if (inRun == kSizingRecords && to - from > 4 * kSizingRecords) {
      const std::size_t perRecord = (out.Position() - runStart) / kSizingRecords + 1;
      out.Reserve(out.Position() + perRecord * (to - i) * 5 / 4);
    }
    try {
      if (itemClass_) {
        WriteProps(out, *entry.item);
        entry.item->WriteExtra(out);
        ++inRun;
      } else if (WriteItem(out, *entry.item)) {
        ++inRun;
      }
    } catch (const std::exception& failure) {
      error = failure.what();
      return false;
    }
    if (stopWhenCorrupt && DataFilesCorrupt()) break;
  }
  written += inRun;
  return true;
}

bool TIndexList::WriteRecordsInParallel(TMemoryStream& out, std::int32_t& written, std::string& error) {
  // The records are independent: each thread writes a run of them, and the runs are joined
  // in order. Items are only read, under whatever lock the caller holds for the save.
  struct Run {
    std::size_t from = 0;
    std::size_t to = 0;
    TMemoryStream bytes;
    std::int32_t written = 0;
    std::string error;
    bool good = true;
  };
  const std::size_t threads = std::min<std::size_t>(kSaveThreads, std::thread::hardware_concurrency());
  std::vector<Run> runs(threads);
  for (std::size_t r = 0; r < threads; ++r) {
    runs[r].from = items_.size() * r / threads;
    runs[r].to = items_.size() * (r + 1) / threads;
  }
  const auto write = [this](Run& run, TMemoryStream& into) {
    run.good = WriteRecords(into, run.from, run.to, run.written, run.error, false);
  };
  std::vector<std::thread> helpers;
  helpers.reserve(threads - 1);
  std::size_t started = 1;
  try {
    for (; started < threads; ++started) helpers.emplace_back(write, std::ref(runs[started]), std::ref(runs[started].bytes));
  } catch (const std::system_error&) {
    // No thread to be had: the runs not started are written here.
  }
  write(runs[0], out);
  for (std::size_t r = started; r < threads; ++r) write(runs[r], runs[r].bytes);
  for (std::thread& helper : helpers) helper.join();
  for (Run& run : runs) {
    if (!run.good) {
      error = run.error;
      return false;
    }
  }
  std::size_t size = out.Size();
  for (std::size_t r = 1; r < threads; ++r) size += runs[r].bytes.Size();
  out.Reserve(size);
  for (std::size_t r = 0; r < threads; ++r) {
    if (r > 0) out.Write(runs[r].bytes.Bytes());
    written += runs[r].written;
  }
  return true;
}

bool TIndexList::SaveToStream(TMemoryStream& stream, SectionPlace place) {
  RingScope ring("SaveToStream: " + name_);
  if (place == SectionPlace::First) WriteVarInt(stream, kIndexListStreamVersion ^ kIndexListVersionMask);
  Settle();
  // The records go straight behind the stream's end; a stream written in the middle stages
  // them first. With an item class every item makes a record, so the count is known and goes
  // first; else it is put in front of the records once known.
  const std::size_t start = stream.Position();
  const bool atEnd = start == stream.Size();
  TMemoryStream staged;
  TMemoryStream& staging = atEnd ? stream : staged;
  std::int32_t expected = 0;
  if (itemClass_) {
    for (const Entry& entry : items_) expected += entry.item != nullptr ? 1 : 0;
  }
  const bool countFirst = atEnd && expected > 0;
  if (countFirst) WriteVarInt(stream, expected);
  std::int32_t written = 0;
  std::string error;
  bool failed = false;
  if (itemClass_ && expected >= kParallelRecords && std::thread::hardware_concurrency() > 1) {
    failed = !WriteRecordsInParallel(staging, written, error);
  } else {
    failed = !WriteRecords(staging, 0, items_.size(), written, error, true);
  }
  if (failed) {
    TraceLine(std::string("TIndexList.SaveToStream - ") + (itemClass_ ? "1" : "2") +
              " Error saving information to stream. Error: " + error);
    FlagDataFilesCorrupt();
  }
  try {
    const bool keep = written > 0 && !failed && !DataFilesCorrupt();
    if (countFirst) {
      if (!keep) {
        stream.Truncate(start);
        WriteVarInt(stream, 0);
      }
    } else if (atEnd) {
      if (!keep) stream.Truncate(start);
      TMemoryStream count;
      WriteVarInt(count, keep ? written : 0);
      stream.InsertAt(start, count.Bytes());
    } else if (keep) {
      WriteVarInt(stream, written);
      stream.Write(staging.Bytes());
    } else {
      WriteVarInt(stream, 0);
    }
  } catch (const std::exception& failure) {
    TraceLine(std::string("TIndexList.SaveToStream - 3 Error saving information to stream. Error: ") +
              failure.what());
    FlagDataFilesCorrupt();
    failed = true;
  }
  return !failed;
}

void TIndexList::LoadFromStream(TMemoryStream& stream, bool clearFirst, SectionPlace place,
                                const std::atomic<bool>* stop) {
  RingScope ring("LoadFromStream: " + name_);
  struct LoadingFlag {
    bool& flag;
    explicit LoadingFlag(bool& f) : flag(f) { flag = true; }
    ~LoadingFlag() { flag = false; }
  } loadingFlag(loading_);
  keysCached_ = false;
  if (clearFirst) Clear();

  // Whatever ends the load, a sorted list is searchable afterwards.
  struct Finish {
    TIndexList& list;
    ~Finish() { list.FinishLoad(); }
  } finish{*this};

  if (itemClass_ && DebugOn(kDebugging)) {
    TraceLine("ContractDataThread : property count: " + std::to_string(itemClass_->Properties().Count()));
  }
  if (place == SectionPlace::First) {
    if ((ReadVarInt(stream) ^ kIndexListVersionMask) != kIndexListStreamVersion) {
      throw StreamError("Invalid IndexList Stream Version");
    }
  }
  const std::int32_t count = ReadVarInt(stream);
  TraceLine("Reading " + std::to_string(count) + " " + className_);
  // Every record takes at least one byte.
  if (count < 0 || static_cast<std::size_t>(count) > stream.Remaining()) {
    throw StreamError("Invalid IndexList record count " + std::to_string(count) + " in " + name_);
  }
  Settle();
  std::int32_t remaining = count;
  if (itemClass_ && ownsItems_) remaining -= LoadRecordsInParallel(stream, count, stop);
  for (; remaining > 0; --remaining) {
    if (stop != nullptr && stop->load()) break;
    if (itemClass_) {
      std::unique_ptr<TStreamable> item = ReadRecord(stream, remaining);
      Lock();
      try {
        if (ownsItems_) Add(std::move(item));
        Unlock();
      } catch (...) {
        Unlock();
        throw;
      }
    } else {
      std::unique_ptr<TStreamable> item = ReadItem(stream);
      if (item && ownsItems_) Add(std::move(item));
    }
  }
}

std::unique_ptr<TStreamable> TIndexList::ReadRecord(TMemoryStream& stream, std::int32_t remaining) const {
  std::unique_ptr<TStreamable> item = itemClass_->Create();
  const auto fail = [&](std::string_view step, const std::exception& error) {
    const std::string message = "TIndexList.LoadFromStream - unable to " + std::string(step) + " " +
                                std::string(item->ClassName()) + " " + std::to_string(remaining) +
                                ". Error: " + error.what();
    TraceLine(message);
    return StreamError(message);
  };
  try {
    ReadProps(stream, *item);
  } catch (const std::exception& error) {
    throw fail("ReadProps", error);
  }
  try {
    item->ReadExtra(stream);
  } catch (const std::exception& error) {
    throw fail("Item.ReadExtra", error);
  }
  return item;
}

std::int32_t TIndexList::LoadRecordsInParallel(TMemoryStream& stream, std::int32_t count,
                                               const std::atomic<bool>* stop) {
  const std::size_t threads = std::min<std::size_t>(kLoadThreads, std::thread::hardware_concurrency());
  if (count < kParallelRecords || threads < 2) return 0;
  const auto stopped = [stop] { return stop != nullptr && stop->load(); };
  // The records are found by skipping them on this thread, a chunk at a time; the other
  // threads read each chunk as soon as its records are found, and this one joins them once
  // the skipping is done. The skipping ends before a record that cannot be skipped: it and
  // the rest are read one by one, where a bad record fails as it would.
  constexpr std::size_t kChunk = 2048;
  const std::size_t total = static_cast<std::size_t>(count);
  const std::size_t chunks = (total + kChunk - 1) / kChunk;
  // Where each record starts; the last one found is where the last record skipped ends.
  std::vector<std::size_t> starts(total + 1);
  starts[0] = stream.Position();
  struct Chunk {
    std::vector<Entry> entries;
    bool good = true;
  };
  std::vector<Chunk> parts(chunks);
  std::mutex foundLock;
  std::condition_variable foundMore;
  std::size_t found = 0;  // under foundLock: records whose bounds are in `starts`
  bool skipping = true;   // under foundLock
  // Keys are made beside the records when every entry of the list will have one.
  const bool keyed = sorted_ && items_.empty();
  const std::string& bytes = stream.Bytes();
  // Reads a chunk once its records are found; false when the skipping ended before it (and
  // so before every later one) or the load was stopped.
  const auto readChunk = [&](std::size_t chunk) {
    const std::size_t from = chunk * kChunk;
    std::size_t to = std::min(total, from + kChunk);
    {
      std::unique_lock held(foundLock);
      foundMore.wait(held, [&] { return found >= to || !skipping; });
      to = std::min(to, found);
    }
    if (to <= from) return false;
    // Each chunk reads its own copy of its records' bytes; it ends at a record that fails
    // (the one-by-one read reports it) or when the load is stopped.
    Chunk& part = parts[chunk];
    TMemoryStream in(bytes.substr(starts[from], starts[to] - starts[from]));
    try {
      part.entries.reserve(to - from);
      for (std::size_t i = from; i < to; ++i) {
        if (stopped()) {
          part.good = false;
          return false;
        }
        std::unique_ptr<TStreamable> item = itemClass_->Create();
        ReadProps(in, *item);
        item->ReadExtra(in);
        part.entries.push_back(Entry{item.get(), keyed ? ItemKey(*item) : IndexKey()});
        item.release();
      }
    } catch (const std::exception&) {
      part.good = false;
    }
    return true;
  };
  // Each helper reads the chunk of its number first, the chunks after those go to whichever
  // thread is free.
  const std::size_t helperCount = threads - 1;
  std::atomic<std::size_t> nextChunk{helperCount};
  const auto readFreeChunks = [&] {
    for (;;) {
      const std::size_t chunk = nextChunk.fetch_add(1);
      if (chunk >= chunks || !readChunk(chunk)) return;
    }
  };
  std::vector<std::thread> helpers;
  helpers.reserve(helperCount);
  try {
    while (helpers.size() < helperCount) {
      const std::size_t own = helpers.size();
      helpers.emplace_back([&, own] {
        if (own < chunks && readChunk(own)) readFreeChunks();
      });
    }
  } catch (const std::system_error&) {
    // No thread to be had: the chunks are read here once they are found.
  }
  std::size_t skipped = 0;
  try {
    for (; skipped < total && !stopped(); ++skipped) {
      SkipProps(stream, itemClass_->Properties());
      if (!itemClass_->SkipExtra(stream)) break;
      starts[skipped + 1] = stream.Position();
      if ((skipped + 1) % kChunk == 0) {
        std::lock_guard held(foundLock);
        found = skipped + 1;
        foundMore.notify_all();
      }
    }
  } catch (const std::exception&) {
    // A record that cannot be skipped is read one by one, where it fails as it would.
  }
  {
    std::lock_guard held(foundLock);
    found = skipped;
    skipping = false;
    foundMore.notify_all();
  }
  for (std::size_t own = helpers.size(); own < helperCount && own < chunks; ++own) readChunk(own);
  readFreeChunks();
  for (std::thread& helper : helpers) helper.join();
  // The records up to the first chunk that ended early are kept, in order; the rest are
  // freed. The list's own lock, when it has one, is taken for the entries only, not for the
  // joins.
  ScopedLock lock(*this);
  std::size_t kept = 0;
  bool whole = true;
  for (std::size_t chunk = 0; chunk < chunks; ++chunk) {
    Chunk& part = parts[chunk];
    for (Entry& entry : part.entries) {
      if (whole) items_.push_back(std::move(entry));
      else FreeEntry(entry);
    }
    if (whole) kept += part.entries.size();
    const std::size_t from = chunk * kChunk;
    const std::size_t expected = from < skipped ? std::min(kChunk, skipped - from) : 0;
    whole = whole && part.good && part.entries.size() == expected;
  }
  // A record added one by one after these clears the mark again.
  if (keyed && kept == items_.size()) keysCached_ = true;
  stream.SetPosition(starts[kept]);
  return static_cast<std::int32_t>(kept);
}

void TIndexList::FinishLoad() {
  loading_ = false;
  try {
    if (sorted_) {
      SortItems();
      MergeDuplicates();
    }
    AfterLoad();
  } catch (const std::exception& error) {
    TraceLine("TIndexList.LoadFromStream - " + name_ + ": " + error.what());
  }
}

void TIndexList::AddLoaded(std::vector<std::unique_ptr<TStreamable>> items) {
  if (!ownsItems_) throw std::logic_error("TIndexList.AddLoaded to list " + name_ + ", which owns no items");
  Settle();
  keysCached_ = false;
  for (auto& item : items) {
    if (item) items_.push_back(Entry{item.release(), {}});
  }
  FinishLoad();
}

void TIndexList::AddLoadedList(TIndexList& loaded) {
  if (!MergeLoadedRun(loaded, {})) {
    AddLoaded(loaded.TakeAll());
    return;
  }
  try {
    AfterLoad();
  } catch (const std::exception& error) {
    TraceLine("TIndexList.LoadFromStream - " + name_ + ": " + error.what());
  }
}

bool TIndexList::MergeLoadedRun(TIndexList& loaded, const std::function<bool(TStreamable&)>& admit,
                                const std::function<void(const TStreamable&)>& ahead) {
  if (!ownsItems_ || !loaded.ownsItems_) {
    throw std::logic_error("TIndexList.AddLoadedList between lists " + name_ + " and " + loaded.name_ +
                           ", which must own their items");
  }
  Settle();
  loaded.Settle();
  if (!sorted_ || !keysCached_ || loading_ || !loaded.sorted_ || !loaded.keysCached_ || loaded.loading_ ||
      loaded.direction_ != direction_) {
    return false;
  }
  // This list's own keys, searched for each loaded item: the loaded ones kept follow them.
  std::vector<IndexKeyProbe> own;
  own.reserve(items_.size());
  for (const Entry& entry : items_) own.push_back(entry.key.Probe());
  // The loaded items were made on other threads: their first line, then the rest of them,
  // then what `ahead` reads of them, each fetched a few steps before it is needed. The kept
  // ones close up in place.
  constexpr std::size_t kFirstLine = 24;
  constexpr std::size_t kOwnMemory = 16;
  constexpr std::size_t kAhead = 8;
  std::deque<Entry>& run = loaded.items_;
  const std::size_t count = run.size();
  std::size_t kept = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (i + kFirstLine < count) __builtin_prefetch(run[i + kFirstLine].item);
    if (i + kOwnMemory < count && run[i + kOwnMemory].item != nullptr) run[i + kOwnMemory].item->Prefetch(false);
    if (ahead && i + kAhead < count && run[i + kAhead].item != nullptr) ahead(*run[i + kAhead].item);
    Entry& entry = run[i];
    const IndexKeyProbe probe = entry.key.Probe();
    const auto at = std::partition_point(own.begin(), own.end(),
                                         [&](const IndexKeyProbe& key) { return Before(key, probe); });
    if (at != own.end() && SameKey(*at, probe)) {
      TraceDuplicate(entry.key.Text());
      FreeEntry(entry);
    } else if (admit && !admit(*entry.item)) {
      FreeEntry(entry);
    } else {
      if (kept != i) run[kept] = std::move(entry);
      ++kept;
    }
  }
  run.resize(kept);
  // The loaded run takes this list's own entries and the two are merged; it becomes this
  // list's run (no entry is copied into a new one).
  for (Entry& entry : items_) run.push_back(std::move(entry));
  items_.clear();
  std::inplace_merge(run.begin(), run.begin() + static_cast<std::ptrdiff_t>(kept), run.end(),
                     [this](const Entry& a, const Entry& b) { return Before(a.key.Probe(), b.key.Probe()); });
  items_.swap(run);
  return true;
}

void TIndexList::FreeWhere(const std::function<bool(const TStreamable&)>& drop) {
  Settle();
  std::size_t kept = 0;
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (items_[i].item != nullptr && drop(*items_[i].item)) {
      FreeEntry(items_[i]);
      continue;
    }
    if (kept != i) items_[kept] = std::move(items_[i]);
    ++kept;
  }
  items_.resize(kept);
}

std::vector<std::unique_ptr<TStreamable>> TIndexList::TakeAll() {
  if (!ownsItems_) throw std::logic_error("TIndexList.TakeAll of list " + name_ + ", which owns no items");
  Settle();
  std::vector<std::unique_ptr<TStreamable>> taken;
  taken.reserve(items_.size());
  for (Entry& entry : items_) taken.emplace_back(entry.item);
  items_.clear();
  return taken;
}

bool TIndexList::SaveToFile(const std::string& fileName, const platform::ReplaceFileFault& fault) {
  TMemoryStream stream;
  stream.Write(DataFileHeaderText());
  if (!SaveToStream(stream, SectionPlace::First)) return false;
  return platform::ReplaceFileContents(fileName, stream.Bytes(), fault);
}

}  // namespace razadur
