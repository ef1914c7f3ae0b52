/*
 * Turns holds on contracts and commodities into feed requests: a count leaving zero or falling
 * back to it is what normally queues one, and the Take methods hand the waiting requests over. The
 * counts sit in the items, while the lists here keep raw pointers to them, so that a reconnect can
 * ask for the same items again. Price and market state are separate, each with a request mutex
 * taken before its list mutex; plain lookups in a subscription list need only the second. Price
 * sending stays enabled once it has been switched on, whereas the market flag is used up by each
 * batch taken and set again by the calls that change market holds.
 */
#include "model/subscriptions.h"

#include <algorithm>
#include <utility>

#include "base/trace.h"
#include "model/commodity_queue.h"
#include "model/contract_item.h"
#include "model/item_set.h"

namespace razadur {
namespace {

// Exchange "\" commodity "\" contract date, as the trace names a contract.
std::string TraceName(const TContractItem& contract) {
  return contract.ExchangeStr() + "\\" + contract.CommodityStr() + "\\" + contract.ContractDateName;
}

std::string TraceName(const TCommodity& commodity) {
  return commodity.ExchangeName() + "\\" + commodity.Name;
}

// List and item types may differ as long as they compare with ==: a string_view is looked up among
// strings, and a const contract pointer among non-const ones.
template <class List, class Item>
bool Contains(const List& list, const Item& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// A contract without a commodity counts as 0, so it is treated as not covered and asks for its own
// market data.
std::int32_t CommodityCount(const TContractItem& contract) {
  const TCommodity* commodity = contract.Commodity();
  return commodity != nullptr ? commodity->MarketSubscriptionCount : 0;
}

}  // namespace

TSubscriptions::TSubscriptions() = default;

// Clear only empties the lists and never follows the item pointers, so the items may already be
// gone at this point.
TSubscriptions::~TSubscriptions() {
  TraceLine("Starting to Destroy TSubscriptions");
  Clear();
  TraceLine("Finished Destroying TSubscriptions");
}

void TSubscriptions::QueuePriceRequest(int code, const TContractItem& contract) {
  priceRequests_.push_back({code, contract.ExchangeStr(), contract.CommodityStr(), contract.ContractDateName});
}

// Compares addresses without reading the contract. A pointer that is not in the list changes
// nothing, which lets Subscribe call this before each append to keep one entry per contract.
void TSubscriptions::RemoveFromPriceList(const TContractItem* contract) {
  std::erase(priceSubscriptions_, contract);
}

// Callers lower their count first, because the test reads the counts as they stand. The
// commodity's count matters too: a contract whose own two counts are 0 keeps its prices while its
// commodity is held at 1.
void TSubscriptions::FreePricesWhenUnsubscribed(TContractItem& contract) {
  if (contract.PriceSubscriptionCount < 1 && contract.OwnMarketSubscriptionCount < 1 &&
      CommodityCount(contract) < 1) {
    contract.FreePrices();
  }
}

void TSubscriptions::Subscribe(TContractItem& contract, bool forced) {
  std::lock_guard requests(priceRequestLock_);
  std::lock_guard list(priceListLock_);
  // An ordinary contract goes 0 to 1 and asks, then 1 to 2 and returns below. One marked
  // ForcedSubscription goes 0 to 1 here and to 2 further down; a later call with forced false
  // leaves it at 2 and returns.
  if (!(contract.ForcedSubscription && contract.PriceSubscriptionCount != 0)) ++contract.PriceSubscriptionCount;
  // With forced set, the request is queued even for a contract already held, for example when the
  // count has just gone from 1 to 2.
  if (contract.PriceSubscriptionCount != 1 && !forced) return;
  if (contract.ForcedSubscription) ++contract.PriceSubscriptionCount;
  QueuePriceRequest(kSubscribePrice, contract);
  // Taking the old entry out before appending keeps the contract listed once and moves it to the
  // newest place.
  RemoveFromPriceList(&contract);
  priceSubscriptions_.push_back(&contract);
}

void TSubscriptions::Unsubscribe(TContractItem& contract) {
  std::lock_guard requests(priceRequestLock_);
  // The check for a count below 1 makes a surplus call harmless: the count never goes negative and
  // no second request is queued.
  if (contract.ForcedSubscription || contract.PriceSubscriptionCount < 1) return;
  if (--contract.PriceSubscriptionCount > 0) return;
  FreePricesWhenUnsubscribed(contract);
  QueuePriceRequest(kUnsubscribePrice, contract);
  std::lock_guard list(priceListLock_);
  RemoveFromPriceList(&contract);
}

void TSubscriptions::QueueMarketRequest(int code, const TContractItem& contract) {
  marketRequests_.push_back({code, contract.ExchangeStr(), contract.CommodityStr(), contract.ContractDateName});
}

void TSubscriptions::QueueMarketRequest(int code, const TCommodity& commodity) {
  marketRequests_.push_back({code, commodity.ExchangeName(), commodity.Name, ""});
}

// Each entry has exactly one of its two pointers set, so a lookup passes null for the other. A
// contract's entry therefore never matches a search for its commodity, nor the other way round.
bool TSubscriptions::OnMarketList(const TContractItem* contract, const TCommodity* commodity) const {
  return std::any_of(marketSubscriptions_.begin(), marketSubscriptions_.end(), [&](const MarketItem& held) {
    return held.contract == contract && held.commodity == commodity;
  });
}

void TSubscriptions::RemoveFromMarketList(const TContractItem* contract, const TCommodity* commodity) {
  std::erase_if(marketSubscriptions_, [&](const MarketItem& held) {
    return held.contract == contract && held.commodity == commodity;
  });
}

void TSubscriptions::MarketSubscribe(TContractItem& contract) {
  std::lock_guard requests(marketRequestLock_);
  std::lock_guard list(marketListLock_);
  marketSendingPending_ = true;
  if (++contract.OwnMarketSubscriptionCount != 1) return;
  // Remembered in the entry as well as used here. With the commodity's count at 1 this is false:
  // no request goes out, and the entry is marked so that its end sends none either.
  const bool request = CommodityCount(contract) < 1;
  if (request) QueueMarketRequest(kSubscribeMarket, contract);
  RemoveFromMarketList(&contract, nullptr);
  marketSubscriptions_.push_back({&contract, nullptr, request});
}

void TSubscriptions::MarketSubscribe(TCommodity& commodity) {
  std::lock_guard requests(marketRequestLock_);
  std::lock_guard list(marketListLock_);
  marketSendingPending_ = true;
  if (++commodity.MarketSubscriptionCount != 1) return;
  QueueMarketRequest(kSubscribeMarket, commodity);
  // Entries of the commodity's contracts stay as they are; one that asked for itself earlier keeps
  // its requested mark and still ends its own request later.
  RemoveFromMarketList(nullptr, &commodity);
  marketSubscriptions_.push_back({nullptr, &commodity});
}

void TSubscriptions::UnsubscribeToMarket(TContractItem& contract) {
  std::lock_guard requests(marketRequestLock_);
  if (contract.OwnMarketSubscriptionCount < 1) return;
  marketSendingPending_ = true;
  if (--contract.OwnMarketSubscriptionCount > 0) return;
  std::lock_guard list(marketListLock_);
  // The entry must be read before it is removed, since its requested mark decides whether the feed
  // is told. A contract covered by its commodity leaves without a request.
  const auto held = std::find_if(marketSubscriptions_.begin(), marketSubscriptions_.end(),
                                 [&contract](const MarketItem& item) { return item.contract == &contract; });
  if (held != marketSubscriptions_.end() && held->requested) QueueMarketRequest(kUnsubscribeMarket, contract);
  RemoveFromMarketList(&contract, nullptr);
  FreePricesWhenUnsubscribed(contract);
}

void TSubscriptions::UnsubscribeToMarket(TCommodity& commodity) {
  std::lock_guard requests(marketRequestLock_);
  if (commodity.MarketSubscriptionCount < 1) return;
  marketSendingPending_ = true;
  if (--commodity.MarketSubscriptionCount > 0) return;
  // Queued ahead of the contracts' own requests below, so the feed gets the end of the
  // commodity-wide subscription first and the single contracts after it.
  QueueMarketRequest(kUnsubscribeMarket, commodity);
  std::lock_guard list(marketListLock_);
  RemoveFromMarketList(nullptr, &commodity);
  // Contracts of the commodity still held that it covered now ask for themselves.
  for (MarketItem& item : marketSubscriptions_) {
    if (item.contract != nullptr && !item.requested && item.contract->Commodity() == &commodity) {
      QueueMarketRequest(kSubscribeMarket, *item.contract);
      item.requested = true;
    }
  }
}

void TSubscriptions::SubscribeBroadcast(std::string_view exchange) {
  std::lock_guard requests(priceRequestLock_);
  priceRequests_.push_back({kSubscribeBroadcast, std::string(exchange), "", ""});
  // The request above is queued on every call, but the name is stored once, so Resubscribe asks
  // for each exchange a single time.
  if (!Contains(broadcasts_, exchange)) broadcasts_.emplace_back(exchange);
}

void TSubscriptions::UnsubscribeBroadcast(std::string_view exchange) {
  std::lock_guard requests(priceRequestLock_);
  priceRequests_.push_back({kUnsubscribeBroadcast, std::string(exchange), "", ""});
  std::erase(broadcasts_, exchange);
}

void TSubscriptions::Resubscribe() {
  std::lock_guard requests(priceRequestLock_);
  std::lock_guard list(priceListLock_);
  // This list also holds broadcast requests, which is why the broadcasts are queued again below
  // along with the prices.
  priceRequests_.clear();
  // Last to first, each moving to the end of the list: the list turns round.
  std::reverse(priceSubscriptions_.begin(), priceSubscriptions_.end());
  for (TContractItem* contract : priceSubscriptions_) {
    // Restores the count that UnsubscribeToAll lowered: a forced contract at 2 drops to 1 there,
    // stays listed, and is back at 2 here.
    if (contract->ForcedSubscription) contract->PriceSubscriptionCount = 2;
    QueuePriceRequest(kSubscribePrice, *contract);
  }
  for (const std::string& exchange : broadcasts_) priceRequests_.push_back({kSubscribeBroadcast, exchange, "", ""});
  priceSendingEnabled_ = true;
}

void TSubscriptions::MarketResubscribe() {
  std::lock_guard requests(marketRequestLock_);
  std::lock_guard list(marketListLock_);
  TraceLine("Market Resubscribe to " + std::to_string(marketSubscriptions_.size()) + " items");
  marketRequests_.clear();
  // Last to first, each moving to the end of the list: the list turns round.
  std::reverse(marketSubscriptions_.begin(), marketSubscriptions_.end());
  for (MarketItem& item : marketSubscriptions_) {
    if (item.contract == nullptr) {
      QueueMarketRequest(kSubscribeMarket, *item.commodity);
      continue;
    }
    // A contract whose commodity is held again asks for nothing of its own, as at its first
    // subscription.
    item.requested = CommodityCount(*item.contract) < 1;
    if (item.requested) QueueMarketRequest(kSubscribeMarket, *item.contract);
  }
  marketSendingPending_ = true;
}

void TSubscriptions::UnsubscribeToAll() {
  TraceLine("Unsubscribetoall");
  std::lock_guard requests(priceRequestLock_);
  std::lock_guard list(priceListLock_);
  // Walking from the back keeps the remaining indexes valid, as an erase shifts only later
  // entries. The test compares before it decrements, so the unsigned index ends the loop at 0,
  // also for an empty list.
  for (std::size_t i = priceSubscriptions_.size(); i-- > 0;) {
    TContractItem& contract = *priceSubscriptions_[i];
    if (contract.PriceSubscriptionCount < 1) {
      TraceLine("Subscribe count = " + std::to_string(contract.PriceSubscriptionCount) + " for " +
                TraceName(contract));
      continue;
    }
    // A contract with holds left stays in the list, so Resubscribe will ask for it again.
    if (--contract.PriceSubscriptionCount > 0) continue;
    FreePricesWhenUnsubscribed(contract);
    priceSubscriptions_.erase(priceSubscriptions_.begin() + static_cast<std::ptrdiff_t>(i));
    TraceLine("Removing " + TraceName(contract));
  }
  // Broadcasts hold no count: their one subscription goes.
  broadcasts_.clear();
  priceSendingEnabled_ = true;
}

void TSubscriptions::MarketUnsubscribeToAll() {
  TraceLine("MarketUnsubscribetoall");
  std::lock_guard requests(marketRequestLock_);
  std::lock_guard list(marketListLock_);
  // Prices are freed once every count has dropped, so a contract sees its commodity's new count.
  std::vector<TContractItem*> released;
  for (std::size_t i = marketSubscriptions_.size(); i-- > 0;) {
    // A copy, because the entry may be erased below while its contract pointer is still needed.
    // The count reference points into the item, not into the list, and survives the erase.
    const MarketItem item = marketSubscriptions_[i];
    std::int32_t& count =
        item.contract != nullptr ? item.contract->OwnMarketSubscriptionCount : item.commodity->MarketSubscriptionCount;
    const std::string name = item.contract != nullptr ? TraceName(*item.contract) : TraceName(*item.commodity);
    if (count < 1) {
      TraceLine("MarketSubscribe count = " + std::to_string(count) + " for " + name);
      continue;
    }
    if (--count > 0) continue;
    marketSubscriptions_.erase(marketSubscriptions_.begin() + static_cast<std::ptrdiff_t>(i));
    TraceLine("Removing " + name);
    if (item.contract != nullptr) released.push_back(item.contract);
  }
  // Say a commodity is entry 0 and its contract entry 1, both at count 1. The walk reaches the
  // contract first; freeing there would still see the commodity at 1 and keep the prices, while
  // here both are 0.
  for (TContractItem* contract : released) FreePricesWhenUnsubscribed(*contract);
  marketSendingPending_ = true;
}

// The inner block releases the price mutex before the market one is taken, so the two kinds are
// never locked together.
void TSubscriptions::EnableSending() {
  {
    std::lock_guard requests(priceRequestLock_);
    priceSendingEnabled_ = true;
  }
  std::lock_guard requests(marketRequestLock_);
  marketSendingPending_ = true;
}

std::vector<TSubscriptionRequest> TSubscriptions::TakePriceRequests() {
  std::lock_guard requests(priceRequestLock_);
  if (!priceSendingEnabled_) return {};
  // Leaves an empty list behind while the mutex is held, so a request is handed out once and new
  // ones start a fresh batch.
  return std::exchange(priceRequests_, {});
}

std::vector<TSubscriptionRequest> TSubscriptions::TakeMarketRequests() {
  std::lock_guard requests(marketRequestLock_);
  // With nothing waiting, the flag stays set for the next request. A cleared flag implies an empty
  // list, since each method that queues a market request also sets the flag under the same mutex.
  if (!marketSendingPending_ || marketRequests_.empty()) return {};
  marketSendingPending_ = false;
  return std::exchange(marketRequests_, {});
}

bool TSubscriptions::HasPriceSubscription(const TContractItem& contract) const {
  std::lock_guard list(priceListLock_);
  return Contains(priceSubscriptions_, &contract);
}

// True only for the contract's own entry; being covered by a subscribed commodity does not count.
bool TSubscriptions::HasMarketSubscription(const TContractItem& contract) const {
  std::lock_guard list(marketListLock_);
  return OnMarketList(&contract, nullptr);
}

bool TSubscriptions::HasMarketSubscription(const TCommodity& commodity) const {
  std::lock_guard list(marketListLock_);
  return OnMarketList(nullptr, &commodity);
}

// The list is a copy, but its pointers still refer to the live items and are valid only as long as
// those are.
std::vector<TContractItem*> TSubscriptions::PriceSubscriptions() const {
  std::lock_guard list(priceListLock_);
  return priceSubscriptions_;
}

std::size_t TSubscriptions::MarketSubscriptionCount() const {
  std::lock_guard list(marketListLock_);
  return marketSubscriptions_.size();
}

std::vector<std::string> TSubscriptions::BroadcastSubscriptions() const {
  std::lock_guard requests(priceRequestLock_);
  return broadcasts_;
}

// Requests already queued stay and the item's counts are not touched; only the pointers to it go.
void TSubscriptions::Forget(const TContractItem* contract) {
  {
    std::lock_guard requests(priceRequestLock_);
    std::lock_guard list(priceListLock_);
    RemoveFromPriceList(contract);
  }
  std::lock_guard requests(marketRequestLock_);
  std::lock_guard list(marketListLock_);
  RemoveFromMarketList(contract, nullptr);
}

// Removes the commodity-wide entry alone. Entries of its contracts remain and have to be forgotten
// separately.
void TSubscriptions::Forget(const TCommodity* commodity) {
  std::lock_guard requests(marketRequestLock_);
  std::lock_guard list(marketListLock_);
  RemoveFromMarketList(nullptr, commodity);
}

void TSubscriptions::ForgetContracts(const TItemSet& contracts) {
  {
    std::lock_guard requests(priceRequestLock_);
    std::lock_guard list(priceListLock_);
    std::erase_if(priceSubscriptions_, [&contracts](const TContractItem* held) { return contracts.Contains(held); });
  }
  std::lock_guard requests(marketRequestLock_);
  std::lock_guard list(marketListLock_);
  std::erase_if(marketSubscriptions_, [&contracts](const MarketItem& held) {
    // Commodity entries carry a null contract, so they are ruled out before the set is asked.
    return held.commodity == nullptr && contracts.Contains(held.contract);
  });
}

// The counts in the items and both sending flags keep their values; only the lists are emptied.
void TSubscriptions::Clear() {
  {
    std::lock_guard requests(priceRequestLock_);
    std::lock_guard list(priceListLock_);
    priceRequests_.clear();
    broadcasts_.clear();
    priceSubscriptions_.clear();
  }
  std::lock_guard requests(marketRequestLock_);
  std::lock_guard list(marketListLock_);
  marketRequests_.clear();
  marketSubscriptions_.clear();
}

}  // namespace razadur
