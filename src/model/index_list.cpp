#include "model/index_list.h"

#include <algorithm>
#include <stdexcept>

#include "base/debug_switches.h"
#include "model/model_context.h"
#include "base/trace.h"
#include "platform/replace_file.h"
#include "platform/version_info.h"

namespace razadur {
namespace {

int Sign(int value) { return (value > 0) - (value < 0); }

// Marks the session's data files for deletion (a save failed).
void FlagDataFilesCorrupt() {
  if (TModelContext* model = CurrentModel()) model->DeleteDataFiles = true;
}

bool DataFilesCorrupt() {
  TModelContext* model = CurrentModel();
  return model != nullptr && model->DeleteDataFiles;
}


}  // namespace

std::string DataFileHeaderText() {
  return std::string("Vestrel Compatible Dat File VER:") + platform::kProductVersion + " BUILD:" +
         platform::kPrivateBuild;
}

void TIndexList::ItemDeleter::operator()(TStreamable* item) const {
  if (owns) std::unique_ptr<TStreamable> freed(item);
}

TIndexList::TIndexList(std::string name, std::string className,
                       std::unique_ptr<TStreamable> itemClass, bool ownsItems)
    : itemClass_(std::move(itemClass)),
      name_(std::move(name)),
      className_(std::move(className)),
      ownsItems_(ownsItems) {}

TIndexList::~TIndexList() {
  // Non-owned entries are only dropped; owned ones are freed last first, as Clear does.
  while (!items_.empty()) items_.pop_back();
}

TStreamable* TIndexList::At(std::int32_t index) const {
  if (index < 0 || index >= Count()) throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
  return items_[static_cast<std::size_t>(index)].get();
}

void TIndexList::SetSorted(bool on) {
  if (on == sorted_) return;
  sorted_ = on;
  if (sorted_ && !items_.empty()) SortItems();
}

void TIndexList::SetAscending(bool up) {
  const std::int32_t direction = up ? 1 : -1;
  if (direction == direction_) return;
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

int TIndexList::Compare(const TStreamable& item, std::string_view key) const {
  // string_view compares as unsigned bytes: the one ordinal order of every sorted queue.
  return Sign(std::string_view(GetKey(item)).compare(key)) * direction_;
}

bool TIndexList::Find(std::string_view key, std::int32_t& index) const {
  std::int32_t low = 0;
  std::int32_t high = Count() - 1;
  bool found = false;
  while (low <= high) {
    const std::int32_t mid = low + (high - low) / 2;
    const int c = Compare(*items_[static_cast<std::size_t>(mid)], key);
    if (c >= 0) {
      high = mid - 1;
      if (c == 0) {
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

void TIndexList::TraceDuplicate(std::string_view key) const {
  TraceLine("Duplicate String \"" + std::string(key) + "\" in List " + name_);
}

AddResult TIndexList::Insert(TStreamable* item) {
  AddResult result;
  if (loading_ || !sorted_) {
    items_.emplace_back(item, ItemDeleter{ownsItems_});
    result.inserted = true;
    result.index = Count() - 1;
    return result;
  }
  const std::string key = GetKey(*item);
  std::int32_t index = 0;
  if (Find(key, index)) {
    TraceDuplicate(key);
    result.index = index;
    return result;
  }
  items_.insert(items_.begin() + index, Entry(item, ItemDeleter{ownsItems_}));
  result.inserted = true;
  result.index = index;
  return result;
}

AddResult TIndexList::Add(std::unique_ptr<TStreamable> item) {
  if (!item) return {};
  if (!ownsItems_) throw std::logic_error("TIndexList.Add of an owned item to list " + name_);
  AddResult result = Insert(item.get());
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
  RemoveResult result;
  result.index = index;
  ItemLeaving(*items_[static_cast<std::size_t>(index)]);
  Entry& entry = items_[static_cast<std::size_t>(index)];
  TStreamable* item = entry.release();
  if (ownsItems_) result.item.reset(item);
  items_.erase(items_.begin() + index);
  return result;
}

std::int32_t TIndexList::IndexOfItem(const TStreamable* item) const {
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (items_[i].get() == item) return static_cast<std::int32_t>(i);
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
  if (!sorted_) return true;
  Entry moving = std::move(items_[static_cast<std::size_t>(from)]);
  items_.erase(items_.begin() + from);
  std::int32_t to = 0;
  if (Find(GetKey(*moving), to)) {
    items_.insert(items_.begin() + from, std::move(moving));
    return false;
  }
  items_.insert(items_.begin() + to, std::move(moving));
  return true;
}

std::int32_t TIndexList::IndexOfKey(std::string_view key) const {
  if (sorted_) {
    std::int32_t index = 0;
    return Find(key, index) ? index : -1;
  }
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (GetKey(*items_[i]) == key) return static_cast<std::int32_t>(i);
  }
  return -1;
}

RemoveResult TIndexList::RemoveKey(std::string_view key) {
  const std::int32_t index = IndexOfKey(key);
  if (index < 0) return {};
  return Extract(index);
}

TStreamable* TIndexList::GetByKey(std::string_view key) const {
  const std::int32_t index = IndexOfKey(key);
  return index < 0 ? nullptr : items_[static_cast<std::size_t>(index)].get();
}

std::int32_t TIndexList::DeleteKey(std::string_view key) {
  const std::int32_t index = IndexOfKey(key);
  if (index >= 0) Delete(index);
  return index;
}

void TIndexList::Delete(std::int32_t index) {
  if (index < 0 || index >= Count()) throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
  if (items_[static_cast<std::size_t>(index)]) ItemLeaving(*items_[static_cast<std::size_t>(index)]);
  items_.erase(items_.begin() + index);
}

void TIndexList::Clear() {
  std::unique_ptr<std::lock_guard<std::recursive_mutex>> guard;
  if (lock_) guard = std::make_unique<std::lock_guard<std::recursive_mutex>>(*lock_);
  while (!items_.empty()) {
    if (items_.back()) ItemLeaving(*items_.back());
    items_.pop_back();
  }
}

void TIndexList::SortItems() {
  // Keys are made once per item; the order is the comparison of Find.
  std::vector<std::pair<std::string, Entry>> keyed;
  keyed.reserve(items_.size());
  for (auto& entry : items_) {
    std::string key = GetKey(*entry);
    keyed.emplace_back(std::move(key), std::move(entry));
  }
  const bool ascending = direction_ > 0;
  std::stable_sort(keyed.begin(), keyed.end(), [ascending](const auto& a, const auto& b) {
    return ascending ? a.first < b.first : b.first < a.first;
  });
  items_.clear();
  for (auto& [key, entry] : keyed) items_.push_back(std::move(entry));
}

std::vector<TStreamable*> TIndexList::SortAndRemoveDuplicates() {
  SortItems();
  return MergeDuplicates();
}

std::vector<TStreamable*> TIndexList::MergeDuplicates() {
  std::vector<TStreamable*> dropped;
  if (items_.size() < 2) return dropped;
  std::deque<Entry> kept;
  std::string previous;
  for (auto& entry : items_) {
    std::string key = GetKey(*entry);
    if (!kept.empty() && key == previous) {
      TraceDuplicate(key);
      if (!ownsItems_) dropped.push_back(entry.get());
      continue;  // the later record is dropped (freed when owned)
    }
    previous = std::move(key);
    kept.push_back(std::move(entry));
  }
  items_ = std::move(kept);
  return dropped;
}

bool TIndexList::SaveToStream(TMemoryStream& stream, SectionPlace place) {
  RingScope ring("SaveToStream: " + name_);
  if (place == SectionPlace::First) WriteVarInt(stream, kIndexListStreamVersion ^ kIndexListVersionMask);
  TMemoryStream staging;
  std::int32_t written = 0;
  bool failed = false;
  for (auto& entry : items_) {
    if (!entry) continue;
    try {
      if (itemClass_) {
        WriteProps(staging, *entry);
        entry->WriteExtra(staging);
        ++written;
      } else if (WriteItem(staging, *entry)) {
        ++written;
      }
    } catch (const std::exception& error) {
      TraceLine(std::string("TIndexList.SaveToStream - ") + (itemClass_ ? "1" : "2") +
                " Error saving information to stream. Error: " + error.what());
      FlagDataFilesCorrupt();
      failed = true;
    }
    if (failed || DataFilesCorrupt()) break;
  }
  try {
    if (written > 0 && !failed && !DataFilesCorrupt()) {
      WriteVarInt(stream, written);
      stream.Write(staging.Bytes());
    } else {
      WriteVarInt(stream, 0);
    }
  } catch (const std::exception& error) {
    TraceLine(std::string("TIndexList.SaveToStream - 3 Error saving information to stream. Error: ") + error.what());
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
  for (std::int32_t remaining = count; remaining > 0; --remaining) {
    if (stop != nullptr && stop->load()) break;
    if (itemClass_) {
      std::unique_ptr<TStreamable> item = itemClass_->Create();
      const std::string className(item->ClassName());
      try {
        ReadProps(stream, *item);
      } catch (const std::exception& error) {
        const std::string message = "TIndexList.LoadFromStream - unable to ReadProps " + className + " " +
                                    std::to_string(remaining) + ". Error: " + error.what();
        TraceLine(message);
        throw StreamError(message);
      }
      try {
        item->ReadExtra(stream);
      } catch (const std::exception& error) {
        const std::string message = "TIndexList.LoadFromStream - unable to Item.ReadExtra " + className + " " +
                                    std::to_string(remaining) + ". Error: " + error.what();
        TraceLine(message);
        throw StreamError(message);
      }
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
  for (auto& item : items) {
    if (item) items_.emplace_back(item.release(), ItemDeleter{true});
  }
  FinishLoad();
}

std::vector<std::unique_ptr<TStreamable>> TIndexList::TakeAll() {
  if (!ownsItems_) throw std::logic_error("TIndexList.TakeAll of list " + name_ + ", which owns no items");
  std::vector<std::unique_ptr<TStreamable>> taken;
  taken.reserve(items_.size());
  for (auto& entry : items_) taken.emplace_back(entry.release());
  items_.clear();
  return taken;
}

bool TIndexList::SaveToFile(const std::string& fileName) {
  TMemoryStream stream;
  stream.Write(DataFileHeaderText());
  if (!SaveToStream(stream, SectionPlace::First)) return false;
  return platform::ReplaceFileContents(fileName, stream.Bytes());
}

}  // namespace razadur
