#include "model/contract_queue.h"

#include <chrono>

#include "base/number_text.h"
#include "base/trace.h"
#include "model/commodity_queue.h"
#include "model/contract_data_thread.h"
#include "model/fill_queue.h"
#include "model/margin_rating_queue.h"
#include "model/model_context.h"
#include "model/subscriptions.h"
#include "model/trader_account_queue.h"

namespace razadur {

TContractQ::TContractQ()
    : TTypedIndexList<TContractItem>("Contract Dates", "TContractQ", std::make_unique<TContractItem>(), true),
      byName_("Contract Dates By Name", "TIndexList", nullptr, false) {
  byName_.SetKeyProvider([](const TStreamable& item) { return GetNameKey(static_cast<const TContractItem&>(item)); });
  byName_.SetSorted(true);
  SetSorted(true);
}

TContractQ::~TContractQ() { Clear(); }

std::string TContractQ::GetKey(const TStreamable& item) const {
  const auto& contract = static_cast<const TContractItem&>(item);
  std::string key = contract.ExchangeStr();
  key += '\x01';
  key += contract.CommodityStr();
  key += '\x01';
  key += static_cast<char>(ContractTypeRank(contract.GetLeg(1, 1)) + 65);
  key += contract.ExpiryDate();
  key += contract.ContractDateName;
  return key;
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
  AddResult result = TIndexList::Add(std::move(item));
  if (!result.inserted || Loading()) return result;
  if (!byName_.AddReference(contract).inserted) {
    // Only a contract that both lists hold is kept.
    result.refused = TIndexList::Remove(contract).item;
    result.inserted = false;
    result.index = -1;
  }
  return result;
}

void TContractQ::Unlink(const TContractItem& item) {
  // A clear empties the name index first: no key is made for a list that holds nothing.
  if (byName_.Count() > 0) {
    const std::int32_t named = byName_.IndexOfKey(GetNameKey(item));
    if (named >= 0 && byName_.At(named) == &item) byName_.Delete(named);
    else byName_.Remove(&item);
  }
  std::erase_if(positions_, [&item](const auto& entry) { return entry.second == &item; });
  if (TCommodity* commodity = item.Commodity()) commodity->RemoveOwner(&item);
  if (subscriptions_ != nullptr) subscriptions_->Forget(&item);
  if (TModelContext* model = CurrentModel(); model != nullptr && model->TraderAccountQ) {
    model->TraderAccountQ->ForgetContract(&item);
  }
  if (TModelContext* model = CurrentModel(); model != nullptr && model->FillQ) {
    model->FillQ->ForgetContract(&item);
  }
  if (TModelContext* model = CurrentModel(); model != nullptr && model->MarginRatingQ) {
    model->MarginRatingQ->RemoveLinkedTo(&item);
  }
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
  return static_cast<TContractItem*>(byName_.GetByKey(MakeNameKey(exchange, commodity, date)));
}

TContractItem* TContractQ::GetContractItem(std::string_view exchange, std::string_view commodity,
                                           std::string_view date, std::chrono::milliseconds limit) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + limit;
  TModelContext* model = CurrentModel();
  for (;;) {
    {
      // The lookup itself runs under the model lock; the wait below takes no lock of its own.
      std::unique_lock<std::recursive_mutex> held;
      if (model != nullptr) held = std::unique_lock(model->ModelLock);
      if (!Sorted()) SetSorted(true);
      if (!byName_.Sorted()) byName_.SetSorted(true);
      if (TContractItem* found = FindByName(exchange, commodity, date)) return found;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (model == nullptr || !model->ContractsReading || model->Ending || model->EndingEvent.IsSet() ||
        left.count() <= 0) {
      return nullptr;
    }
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
  byName_.Clear();
  positions_.clear();
  TIndexList::Clear();
}

std::int32_t TContractQ::MergeLoaded(std::vector<std::unique_ptr<TStreamable>> loaded) {
  if (!byName_.Sorted()) byName_.SetSorted(true);
  const std::int32_t before = Count();
  std::vector<std::unique_ptr<TStreamable>> added;
  added.reserve(loaded.size());
  for (auto& item : loaded) {
    if (!item) continue;
    const auto& contract = static_cast<const TContractItem&>(*item);
    if (byName_.KeyExists(GetNameKey(contract))) continue;
    added.push_back(std::move(item));
  }
  AddLoaded(std::move(added));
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
  byName_.SetSorted(false);
  for (std::int32_t i = 0; i < Count(); ++i) {
    TContractItem* contract = ItemAt(i);
    byName_.AddReference(contract);
  }
  byName_.SetSorted(true);
  for (TStreamable* duplicate : byName_.SortAndRemoveDuplicates()) {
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
