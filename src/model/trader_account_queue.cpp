/*
 * Holds the keyed lists of trader accounts, exchange rates and pre-allocated order IDs, and the
 * per-account caches that position and margin work relies on. Account lookups go through
 * FindOrAdd, which remembers its last result so that repeated requests for one account skip the
 * search. That remembered pointer and the contract pointers inside each account are not owned, so
 * they have to be dropped before their targets are freed: Clear and ItemLeaving do this for
 * accounts, ForgetContracts for contracts.
 */
#include "model/trader_account_queue.h"

#include <algorithm>

#include "base/number_text.h"
#include "model/contract_item.h"
#include "model/item_set.h"
#include "model/model_context.h"

namespace razadur {

const PropertyTable& TTraderAccountItem::Properties() const {
  // Built on the first call and shared by all later ones; lookups continue into the base class's
  // table through the pointer passed first.
  static const PropertyTable table(
      &TStreamable::Properties(),
      {
          FieldProperty<&TTraderAccountItem::BackOfficeID>("BackOfficeID"),
          UnstoredProperty("ContractPositions"),
          UnstoredProperty("ContractRatings"),
          FieldProperty<&TTraderAccountItem::EOSFlatten>("EOSFlatten"),
          FieldProperty<&TTraderAccountItem::LossLimit>("LossLimit"),
          FieldProperty<&TTraderAccountItem::MarginRating>("MarginRating"),
          FieldProperty<&TTraderAccountItem::MaxOustandingOrders>("MaxOustandingOrders"),
          FieldProperty<&TTraderAccountItem::PosDirty>("PosDirty"),
          FieldProperty<&TTraderAccountItem::ReceivedSOD>("ReceivedSOD"),
          FieldProperty<&TTraderAccountItem::Tradable>("Tradable"),
          FieldProperty<&TTraderAccountItem::TraderAccount>("TraderAccount"),
      });
  return table;
}

const TContractRating* TTraderAccountItem::FindContractRating(std::string_view exchange,
                                                              std::string_view commodity,
                                                              std::string_view contract) const {
  // The key is a tuple of views, which the map's transparent comparator accepts, so no strings are
  // built. The pointer returned refers to the map's own entry: a later AddContractRating for the
  // same names changes what it shows, and removing the entry leaves it dangling.
  const auto found = contractRatings_.find(RatingView{exchange, commodity, contract});
  return found != contractRatings_.end() ? &found->second : nullptr;
}

void TTraderAccountItem::AddContractRating(TContractRating rating) {
  // The names are copied out before the rating is moved on the next line; taken afterwards, they
  // could be empty and the entry would land under the wrong key.
  RatingNames names{rating.Exchange, rating.Commodity, rating.Contract};
  contractRatings_.insert_or_assign(std::move(names), std::move(rating));
}

bool TTraderAccountItem::RemoveContractRating(std::string_view exchange, std::string_view commodity,
                                              std::string_view contract) {
  const auto found = contractRatings_.find(RatingView{exchange, commodity, contract});
  if (found == contractRatings_.end()) return false;
  contractRatings_.erase(found);
  return true;
}

// Uniqueness goes by exchange, commodity and contract date name, not by address. A second object
// with the same three names is ignored and the pointer already held stays. A null contract is
// ignored too.
void TTraderAccountItem::AddContractUnique(TContractItem* contract) {
  if (contract == nullptr) return;
  const std::string exchange = contract->ExchangeStr();
  const std::string commodity = contract->CommodityStr();
  for (const TContractItem* held : FillContracts) {
    if (held->ExchangeStr() == exchange && held->CommodityStr() == commodity &&
        held->ContractDateName == contract->ContractDateName) {
      return;
    }
  }
  FillContracts.push_back(contract);
}

void TTraderAccountItem::ForgetContracts(const TItemSet& contracts) {
  // Matches by address, unlike AddContractUnique, because the question here is which objects are
  // going away. All three holders of contract pointers must be covered, or one keeps a dangling
  // pointer.
  std::erase_if(FillContracts, [&contracts](const TContractItem* held) { return contracts.Contains(held); });
  MarginOrders.ForgetContracts(contracts);
  std::erase_if(ContractPositions, [&contracts](const auto& entry) { return contracts.Contains(entry.second); });
}

TTraderAccountQ::TTraderAccountQ()
    : TTypedIndexList<TTraderAccountItem>("Accounts", "TTraderAccountQ", std::make_unique<TTraderAccountItem>(),
                                          true) {
  SetSorted(true);
}

std::string TTraderAccountQ::GetKey(const TStreamable& item) const {
  return static_cast<const TTraderAccountItem&>(item).TraderAccount;
}

TTraderAccountItem* TTraderAccountQ::FindOrAdd(std::string_view name) {
  // Compares the untrimmed text, so a padded name such as "AB1 " misses the cached "AB1" and takes
  // the trimmed search below, which still finds the same account.
  if (lastFound_ != nullptr && lastFound_->TraderAccount == name) return lastFound_;
  const std::string trimmed = Trim(name);
  TTraderAccountItem* account = ItemByKey(trimmed);
  TModelContext* model = CurrentModel();
  if (account == nullptr && model != nullptr && model->Downloading) {
    auto created = std::make_unique<TTraderAccountItem>();
    created->TraderAccount = trimmed;
    created->Tradable = false;
    account = created.get();
    // The list owns the new item once it is passed in. If it was not inserted, the raw pointer
    // taken above must not be used, so the account held under that key is looked up instead.
    if (!AddItem(std::move(created)).inserted) account = ItemByKey(trimmed);
  }
  // An unknown name stores null here, which makes the next call search again.
  lastFound_ = account;
  return account;
}

void TTraderAccountQ::SetPositionsDirty() {
  for (std::int32_t i = 0; i < Count(); ++i) ItemAt(i)->PosDirty = true;
}

void TTraderAccountQ::ForgetContracts(const TItemSet& contracts) {
  for (std::int32_t i = 0; i < Count(); ++i) ItemAt(i)->ForgetContracts(contracts);
}

void TTraderAccountQ::Clear() {
  // The cache must never point at a freed account.
  lastFound_ = nullptr;
  TIndexList::Clear();
}

void TTraderAccountQ::ItemLeaving(const TStreamable& item) {
  // Compared by address, so removing some other account keeps the cached one.
  if (&item == lastFound_) lastFound_ = nullptr;
}

const PropertyTable& TExchangeRate::Properties() const {
  static const PropertyTable table(&TStreamable::Properties(),
                                   {
                                       FieldProperty<&TExchangeRate::Currency>("Currency"),
                                       FieldProperty<&TExchangeRate::Rate>("Rate"),
                                   });
  return table;
}

TExchangeRateQ::TExchangeRateQ()
    : TTypedIndexList<TExchangeRate>("Exchange Rate", "TExchangeRateQ", std::make_unique<TExchangeRate>(), true) {
  SetSorted(true);
}

std::string TExchangeRateQ::GetKey(const TStreamable& item) const {
  return static_cast<const TExchangeRate&>(item).Currency;
}

double TExchangeRateQ::GetRate(std::string_view currency) const {
  const TExchangeRate* rate = ItemByKey(currency);
  // A stored rate of 0 and an unknown currency look the same to the caller.
  return rate != nullptr ? rate->Rate : 0;
}

const PropertyTable& TPreAllocatedOrderID::Properties() const {
  static const PropertyTable table(&TStreamable::Properties(),
                                   {FieldProperty<&TPreAllocatedOrderID::OrderID>("OrderID")});
  return table;
}

TOrderIDQ::TOrderIDQ()
    : TTypedIndexList<TPreAllocatedOrderID>("OrderIDs", "TOrderIDQ", std::make_unique<TPreAllocatedOrderID>(),
                                            true) {}

std::string TOrderIDQ::GetKey(const TStreamable& item) const {
  return static_cast<const TPreAllocatedOrderID&>(item).OrderID;
}

}  // namespace razadur
