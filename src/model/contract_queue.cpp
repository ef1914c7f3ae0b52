#include "model/contract_queue.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstring>
#include <optional>

#include "base/number_text.h"
#include "base/trace.h"
#include "model/commodity_queue.h"
#include "model/contract_data_thread.h"
#include "model/exchange_queue.h"
#include "model/fill_queue.h"
#include "model/item_set.h"
#include "model/margin_rating_queue.h"
#include "model/model_context.h"
#include "model/subscriptions.h"
#include "model/trader_account_queue.h"

namespace razadur {
namespace {

constexpr std::string_view kByNameList = "Contract Dates By Name";

// The names of a contract's commodity and exchange, empty where it has none.
struct HeldNames {
  std::string_view exchange;
  std::string_view commodity;
};

HeldNames NamesOf(const TContractItem& item) {
  HeldNames names;
  if (const TCommodity* held = item.Commodity()) {
    names.commodity = held->Name;
    if (held->Exchange != nullptr) names.exchange = held->Exchange->Name;
  }
  return names;
}

// Eight bytes at a time, each word mixed in; the bits are mixed at the end so that the top ones
// choose the slot.
std::uint64_t HashOfKey(std::string_view key) {
  constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
  std::uint64_t hash = key.size() * kMultiplier;
  std::size_t at = 0;
  for (; at + 8 <= key.size(); at += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, key.data() + at, sizeof word);
    hash = std::rotl((hash ^ word) * kMultiplier, 29);
  }
  if (at < key.size()) {
    std::uint64_t word = 0;
    std::memcpy(&word, key.data() + at, key.size() - at);
    hash = std::rotl((hash ^ word) * kMultiplier, 29);
  }
  hash ^= hash >> 33;
  hash *= 0xff51afd7ed558ccdull;
  hash ^= hash >> 33;
  hash *= 0xc4ceb9fe1a85ec53ull;
  hash ^= hash >> 33;
  return hash;
}

}  // namespace

TContractNameIndex::Key::Key(const TContractItem& item)
    : Key(NamesOf(item).exchange, NamesOf(item).commodity, item.ContractDateName) {}

TContractNameIndex::Key::Key(std::string_view exchange, std::string_view commodity, std::string_view date) {
  exchange = TrimView(exchange);
  commodity = TrimView(commodity);
  date = TrimView(date);
  const std::size_t size = exchange.size() + commodity.size() + date.size() + 2;
  // Every real key fits the inline buffer.
  char* out = inline_;
  if (size > sizeof(inline_)) {
    heap_.resize(size);
    out = heap_.data();
  }
  char* at = out;
  for (const std::string_view part : {exchange, std::string_view("\x01"), commodity, std::string_view("\x01"), date}) {
    part.copy(at, part.size());
    at += part.size();
  }
  view_ = std::string_view(out, size);
  hash_ = HashOfKey(view_);
}

TContractItem* TContractNameIndex::Find(std::string_view exchange, std::string_view commodity,
                                        std::string_view date) const {
  if (count_ == 0) return nullptr;
  return Find(Key(exchange, commodity, date));
}

void TContractNameIndex::Prefetch(std::string_view exchange, std::string_view commodity,
                                  std::string_view date) const {
  if (!slots_.empty()) Prefetch(Key(exchange, commodity, date));
}

void TContractNameIndex::Prefetch(const Key& key) const {
  if (!slots_.empty()) __builtin_prefetch(&slots_[Home(key.Hash())]);
}

TContractItem* TContractNameIndex::Find(std::string_view key) const {
  if (count_ == 0) return nullptr;
  const std::uint64_t hash = HashOfKey(key);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = Home(hash);; at = (at + 1) & mask) {
    const Slot& slot = slots_[at];
    if (slot.item == nullptr) return nullptr;
    if (slot.hash == hash && Key(*slot.item).View() == key) return slot.item;
  }
}

TContractItem* TContractNameIndex::Find(const Key& key) const {
  if (count_ == 0) return nullptr;
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = Home(key.Hash());; at = (at + 1) & mask) {
    const Slot& slot = slots_[at];
    if (slot.item == nullptr) return nullptr;
    if (slot.hash == key.Hash() && Key(*slot.item).View() == key.View()) return slot.item;
  }
}

bool TContractNameIndex::Add(TContractItem* item) {
  if (item == nullptr) return false;
  return Add(item, Key(*item));
}

bool TContractNameIndex::Add(TContractItem* item, const Key& key) {
  if (item == nullptr) return false;
  // At most half the slots taken, so that a miss (every new contract's look-up) ends within a
  // line or two.
  if ((count_ + 1) * 2 > slots_.size()) Grow(std::max<std::size_t>(16, slots_.size() * 2));
  const std::uint64_t hash = key.Hash();
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = Home(hash);; at = (at + 1) & mask) {
    Slot& slot = slots_[at];
    if (slot.item == nullptr) {
      slot = Slot{hash, item};
      ++count_;
      return true;
    }
    if (slot.item == item || (slot.hash == hash && Key(*slot.item).View() == key.View())) return false;
  }
}

void TContractNameIndex::Prefetch(const TContractItem& item) const {
  if (slots_.empty()) return;
  // The home slot and the next lines, where a run of taken slots continues.
  constexpr std::size_t kLines = 3;
  constexpr std::size_t kSlotsPerLine = 64 / sizeof(Slot);
  const std::size_t home = Home(Key(item).Hash());
  for (std::size_t line = 0; line < kLines; ++line) {
    __builtin_prefetch(&slots_[(home + line * kSlotsPerLine) & (slots_.size() - 1)]);
  }
}

bool TContractNameIndex::Remove(const TContractItem* item) {
  if (item == nullptr || count_ == 0) return false;
  const std::uint64_t hash = Key(*item).Hash();
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = Home(hash); slots_[at].item != nullptr; at = (at + 1) & mask) {
    if (slots_[at].item == item) {
      EraseAt(at);
      return true;
    }
  }
  // Its names changed since it was indexed: found by a walk.
  for (std::size_t at = 0; at < slots_.size(); ++at) {
    if (slots_[at].item == item) {
      EraseAt(at);
      return true;
    }
  }
  return false;
}

void TContractNameIndex::Reserve(std::size_t count) {
  std::size_t size = std::max<std::size_t>(16, slots_.size());
  while (count * 2 > size) size *= 2;
  if (size > slots_.size()) Grow(size);
}

void TContractNameIndex::Clear() {
  std::vector<Slot>().swap(slots_);
  count_ = 0;
  shift_ = 63;
}

void TContractNameIndex::Grow(std::size_t size) {
  std::vector<Slot> old(size);
  old.swap(slots_);
  shift_ = 64 - std::countr_zero(size);
  const std::size_t mask = slots_.size() - 1;
  for (const Slot& slot : old) {
    if (slot.item == nullptr) continue;
    std::size_t at = Home(slot.hash);
    while (slots_[at].item != nullptr) at = (at + 1) & mask;
    slots_[at] = slot;
  }
}

void TContractNameIndex::EraseAt(std::size_t at) {
  // Later slots of the same run move back into the hole, so no probe stops short.
  const std::size_t mask = slots_.size() - 1;
  std::size_t hole = at;
  for (std::size_t next = (hole + 1) & mask; slots_[next].item != nullptr; next = (next + 1) & mask) {
    const std::size_t home = Home(slots_[next].hash);
    if (((next - home) & mask) >= ((next - hole) & mask)) {
      slots_[hole] = slots_[next];
      hole = next;
    }
  }
  slots_[hole] = Slot{};
  --count_;
}

TContractQ::TContractQ()
    : TTypedIndexList<TContractItem>("Contract Dates", "TContractQ", std::make_unique<TContractItem>(), true) {
  SetSorted(true);
  // A download adds its contracts out of key order: they are sorted in once.
  SetDeferredOrder(true);
}

TContractQ::~TContractQ() { Clear(); }

namespace {

// The main key's bytes written in place: exchange 0x01 commodity 0x01, the type's rank as a
// letter, the expiry and the name. `out` has room for ContractKeySize of the same parts.
std::size_t ContractKeySize(std::string_view exchange, std::string_view commodity, std::string_view expiry,
                            std::string_view date) {
  return exchange.size() + commodity.size() + expiry.size() + date.size() + 3;
}

void WriteContractKey(char* out, std::string_view exchange, std::string_view commodity, std::string_view type,
                      std::string_view expiry, std::string_view date) {
  const char rank = static_cast<char>(ContractTypeRank(type) + 65);
  for (const std::string_view part : {exchange, std::string_view("\x01"), commodity, std::string_view("\x01"),
                                      std::string_view(&rank, 1), expiry, date}) {
    part.copy(out, part.size());
    out += part.size();
  }
}

// Calls `use` with the parts of the contract's main key (exchange, commodity, type, expiry,
// contract date name): views valid during the call, read under the delta list's lock once.
template <class Use>
auto WithKeyParts(const TContractItem& contract, Use&& use) {
  std::string_view exchange;
  std::string_view commodity;
  if (const TCommodity* held = contract.Commodity()) {
    commodity = held->Name;
    if (held->Exchange != nullptr) exchange = held->Exchange->Name;
  }
  const TContractTemplate* own = contract.ContractTemplate;
  return contract.DeltaList().Inspect([&](const TDeltaView& deltas) {
    // The expiry as ExpiryDate gives it: the delta unless empty, else the template's; 8 bytes.
    std::string_view expiry;
    if (!deltas.Find("XD", expiry) || expiry.empty()) {
      expiry = own != nullptr ? std::string_view(own->expiryDate) : std::string_view();
    }
    return use(exchange, commodity, deltas.Leg(1, 1), expiry.substr(0, 8), std::string_view(contract.ContractDateName));
  });
}

}  // namespace

std::string TContractQ::GetKey(const TStreamable& item) const {
  return ContractKey(static_cast<const TContractItem&>(item));
}

IndexKey TContractQ::ItemKey(const TStreamable& item) const {
  return WithKeyParts(static_cast<const TContractItem&>(item),
                      [](std::string_view exchange, std::string_view commodity, std::string_view type,
                         std::string_view expiry, std::string_view date) {
                        // Made in place: every real key fits.
                        char key[128];
                        const std::size_t size = ContractKeySize(exchange, commodity, expiry, date);
                        if (size > sizeof key) return IndexKey(MakeContractKey(exchange, commodity, type, expiry, date));
                        WriteContractKey(key, exchange, commodity, type, expiry, date);
                        return IndexKey(std::string_view(key, size));
                      });
}

std::string TContractQ::ContractKey(const TContractItem& contract) {
  return WithKeyParts(contract, &TContractQ::MakeContractKey);
}

std::string TContractQ::MakeContractKey(std::string_view exchange, std::string_view commodity, std::string_view type,
                                        std::string_view expiry, std::string_view date) {
  std::string key(ContractKeySize(exchange, commodity, expiry, date), '\0');
  WriteContractKey(key.data(), exchange, commodity, type, expiry, date);
  return key;
}

void TContractQ::PrefetchAdd(std::string_view exchange, std::string_view commodity, std::string_view type,
                             std::string_view expiry, std::string_view date) const {
  // Only a key that fits the buffer kept here is worth the fetch.
  char key[96];
  const std::size_t size = ContractKeySize(exchange, commodity, expiry, date);
  if (size > sizeof key) return;
  WriteContractKey(key, exchange, commodity, type, expiry, date);
  PrefetchKey(std::string_view(key, size));
}

std::string TContractQ::MakeNameKey(std::string_view exchange, std::string_view commodity, std::string_view date) {
  std::string key(TrimView(exchange));
  key += '\x01';
  key += TrimView(commodity);
  key += '\x01';
  key += TrimView(date);
  return key;
}

std::string TContractQ::GetNameKey(const TContractItem& item) {
  return MakeNameKey(item.ExchangeStr(), item.CommodityStr(), item.ContractDateName);
}

AddResult TContractQ::Add(std::unique_ptr<TContractItem> item) {
  if (!item) return {};
  item->FirstFillPriceEntered = false;
  item->LastFillPriceEntered = false;
  TContractItem* contract = item.get();
  if (Loading()) return TIndexList::Add(std::move(item));
  // Both keys are made first and their slots fetched, so that the two look-ups wait for
  // memory side by side rather than one after the other.
  IndexKey key = ItemKey(*contract);
  PrefetchKey(key.Probe());
  const TContractNameIndex::Key names(*contract);
  byName_.Prefetch(names);
  AddResult result = AddKeyed(std::move(item), &key);
  if (!result.inserted) return result;
  if (!byName_.Add(contract, names)) {
    // Only a contract that both lists hold is kept.
    TraceLine("Duplicate String \"" + GetNameKey(*contract) + "\" in List " + std::string(kByNameList));
    result.refused = TIndexList::Remove(contract).item;
    result.inserted = false;
    result.index = -1;
  }
  return result;
}

void TContractQ::Unlink(const TContractItem& item) {
  byName_.Remove(&item);
  std::erase_if(positions_, [&item](const auto& entry) { return entry.second == &item; });
  if (TCommodity* commodity = item.Commodity()) commodity->RemoveOwner(&item);
  ForgetLinks(TItemSet({&item}));
}

void TContractQ::ForgetLinks(const TItemSet& contracts) {
  if (subscriptions_ != nullptr) subscriptions_->ForgetContracts(contracts);
  TModelContext* model = CurrentModel();
  if (model == nullptr) return;
  if (model->TraderAccountQ) model->TraderAccountQ->ForgetContracts(contracts);
  if (model->FillQ) model->FillQ->ForgetContracts(contracts);
  if (model->MarginRatingQ) model->MarginRatingQ->RemoveLinkedToContracts(contracts);
}

void TContractQ::ItemLeaving(const TStreamable& item) { Unlink(static_cast<const TContractItem&>(item)); }

std::unique_ptr<TContractItem> TContractQ::Remove(TContractItem* item) {
  RemoveResult removed = TIndexList::Remove(item);
  return std::unique_ptr<TContractItem>(static_cast<TContractItem*>(removed.item.release()));
}

void TContractQ::RemoveCommodity(const TCommodity* commodity) {
  for (std::int32_t i = Count() - 1; i >= 0; --i) {
    if (ItemAt(i)->Commodity() == commodity) Delete(i);
  }
}

TContractItem* TContractQ::FindByName(std::string_view exchange, std::string_view commodity,
                                      std::string_view date) const {
  return byName_.Find(exchange, commodity, date);
}

TContractItem* TContractQ::GetContractItem(std::string_view exchange, std::string_view commodity,
                                           std::string_view date, std::chrono::milliseconds limit) {
  using Clock = std::chrono::steady_clock;
  // The clock is read only once a wait begins: a look-up while nothing is being read reads none.
  std::optional<Clock::time_point> deadline;
  TModelContext* model = CurrentModel();
  for (;;) {
    {
      // The lookup itself runs under the model lock; the wait below takes no lock of its own.
      std::unique_lock<std::recursive_mutex> held;
      if (model != nullptr) held = std::unique_lock(model->ModelLock);
      if (!Sorted()) SetSorted(true);
      if (TContractItem* found = FindByName(exchange, commodity, date)) return found;
    }
    if (model == nullptr || !model->ContractsReading || model->Ending || model->EndingEvent.IsSet()) return nullptr;
    if (!deadline) deadline = Clock::now() + limit;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now());
    if (left.count() <= 0) return nullptr;
    TraceLine("TContractQ.GetContractItem returned nil or still reading...");
    AwaitContractsRead(left);
  }
}

bool TContractQ::AwaitContractsRead(std::chrono::milliseconds limit) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + limit;
  TModelContext* model = CurrentModel();
  if (model == nullptr) return true;
  // Every waiter sees the flag clear by itself (a waiter holding the model lock merges the
  // read); the wait ends early when the session ends.
  WaitForContractsRead(*model, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
  return !model->ContractsReading && !model->Ending && !model->EndingEvent.IsSet();
}

void TContractQ::Clear() {
  if (UnlinkAll()) ClearWithoutLeaving();
}

std::vector<std::unique_ptr<TStreamable>> TContractQ::TakeUnlinked() {
  UnlinkAll();
  return TakeWithoutLeaving();
}

std::vector<std::unique_ptr<TStreamable>> TContractQ::TakeForSessionEnd() {
  byName_.Clear();
  positions_.clear();
  return TakeWithoutLeaving();
}

bool TContractQ::UnlinkAll() {
  byName_.Clear();
  positions_.clear();
  // Every contract leaves: each list that refers to contracts is walked once for all of them.
  std::vector<const TUUIDStreamable*> leaving;
  leaving.reserve(static_cast<std::size_t>(Count()));
  std::vector<TCommodity*> commodities;
  const auto leave = [&](TStreamable& item) {
    auto& contract = static_cast<TContractItem&>(item);
    if (TUUIDGroups* groups = contract.Groups()) {
      groups->MemberFreed(contract);
      contract.SetGroups(nullptr);
    }
    leaving.push_back(&contract);
    // Contracts of one commodity mostly stand together.
    TCommodity* commodity = contract.Commodity();
    if (commodity != nullptr && (commodities.empty() || commodities.back() != commodity)) {
      commodities.push_back(commodity);
    }
  };
  ForEachItem(leave, true);
  if (leaving.empty()) return false;
  std::sort(commodities.begin(), commodities.end());
  commodities.erase(std::unique(commodities.begin(), commodities.end()), commodities.end());
  const TItemSet contracts(std::move(leaving));
  for (TCommodity* commodity : commodities) commodity->RemoveOwners(contracts);
  ForgetLinks(contracts);
  return true;
}

std::int32_t TContractQ::MergeLoaded(TIndexList& loaded) {
  const std::int32_t before = Count();
  byName_.Reserve(static_cast<std::size_t>(byName_.Count()) + static_cast<std::size_t>(loaded.Count()));
  // One walk over the file's contracts, in their order: a contract whose names the queue holds
  // already is dropped, as the stored one stays (other items refer to it); the others are
  // indexed by name and put under their commodity as they go in.
  std::vector<const TStreamable*> stored;
  stored.reserve(static_cast<std::size_t>(before));
  ForEachItem([&stored](TStreamable& item) { stored.push_back(&item); });
  std::sort(stored.begin(), stored.end());
  const auto admit = [this, &stored](TStreamable& item) {
    auto& contract = static_cast<TContractItem&>(item);
    if (!byName_.Add(&contract)) {
      // A name that an earlier contract of the file holds is a duplicate of the file.
      if (!std::binary_search(stored.begin(), stored.end(), byName_.Find(TContractNameIndex::Key(contract)))) {
        TraceLine("Duplicate String \"" + GetNameKey(contract) + "\" in List " + std::string(kByNameList));
      }
      return false;
    }
    if (TCommodity* commodity = contract.Commodity(); commodity != nullptr && !commodity->HasOwner(&contract)) {
      commodity->AddOwner(&contract);
    }
    return true;
  };
  // The name index's slot of each contract is fetched a few contracts before its add.
  const auto ahead = [this](const TStreamable& item) { byName_.Prefetch(static_cast<const TContractItem&>(item)); };
  const bool merged = MergeLoadedRun(loaded, admit, ahead);
  if (!merged) {
    if (byName_.Count() > 0) {
      loaded.FreeWhere([this](const TStreamable& item) {
        return byName_.Find(TContractNameIndex::Key(static_cast<const TContractItem&>(item))) != nullptr;
      });
    }
    AddLoaded(loaded.TakeAll());
  }
  return Count() - before;
}

void TContractQ::AddPosition(TContractItem* contract) {
  if (contract == nullptr) return;
  positions_.emplace(contract->ExchangeStr() + "\\" + contract->CommodityStr() + "\\" + contract->ContractDateName,
                     contract);
}

void TContractQ::AfterLoad() {
  // Loading appended to the main list only: index every contract by name (a name the index
  // holds already drops the later contract) and put each contract back under its commodity.
  // The fill price flags stay as stored (and as the fills of this session set them): they
  // value positions while a contract has no trade price.
  byName_.Clear();
  byName_.Reserve(static_cast<std::size_t>(Count()));
  std::vector<TContractItem*> duplicates;
  for (std::int32_t i = 0; i < Count(); ++i) {
    TContractItem* contract = ItemAt(i);
    if (!byName_.Add(contract)) {
      TraceLine("Duplicate String \"" + GetNameKey(*contract) + "\" in List " + std::string(kByNameList));
      duplicates.push_back(contract);
    }
  }
  for (TContractItem* duplicate : duplicates) {
    const std::int32_t index = IndexOfItem(duplicate);
    if (index >= 0) Delete(index);
  }
  for (std::int32_t i = 0; i < Count(); ++i) {
    TContractItem* contract = ItemAt(i);
    if (TCommodity* commodity = contract->Commodity(); commodity != nullptr && !commodity->HasOwner(contract)) {
      commodity->AddOwner(contract);
    }
  }
}

}  // namespace razadur
