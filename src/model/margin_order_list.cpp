/*
 * Feeds the per-contract item lists of a trader account from two sides. An order is mirrored under
 * its own ID at each report, while a fill first uses up items of the other side and only its rest
 * is stored, under the fill ID. Both reach their list through the contract's names. A list's
 * vector owns the items and its index only points at them, so the two have to change together. A
 * sell order's report also lowers the long lots left in the contract's position record, which
 * makes the Filled figure of its earlier item an input of the next report.
 */
#include "model/margin_order_list.h"

#include <algorithm>

#include "model/contract_item.h"
#include "model/fill.h"
#include "model/item_set.h"
#include "model/order_item.h"
#include "model/position_context.h"
#include "model/trader_account_queue.h"
#include "model/trader_position.h"

namespace razadur {
namespace {

constexpr std::uint8_t kWorkingStatus = 3;
constexpr auto kSideBuyValue = static_cast<std::uint8_t>(TPurchase::Buy);
constexpr auto kSideSellValue = static_cast<std::uint8_t>(TPurchase::Sell);

// An order in another status loses its item, and with it the Filled figure that UpdateMarginOrder
// compares the next report with. A filled order stays, so a repeated report of it takes no
// start-of-day lots twice.
bool KeptInMarginList(TOrderStatus status) {
  switch (status) {
    case TOrderStatus::osWorking:
    case TOrderStatus::osBalCancelled:
    case TOrderStatus::osPart:
    case TOrderStatus::osFilled:
    case TOrderStatus::osAmendPending: return true;
    default: return false;
  }
}

// A side value that is neither buy nor sell is opposite to nothing, so such an item is never
// netted.
bool OppositeSides(std::uint8_t a, std::uint8_t b) {
  return (a == kSideBuyValue && b == kSideSellValue) || (a == kSideSellValue && b == kSideBuyValue);
}

}  // namespace

TMarginOrderItem* TMarginOrderList::Find(std::string_view orderID) {
  const auto found = byID_.find(orderID);
  return found != byID_.end() ? found->second : nullptr;
}

const TMarginOrderItem* TMarginOrderList::Find(std::string_view orderID) const {
  return const_cast<TMarginOrderList&>(*this).Find(orderID);
}

void TMarginOrderList::Put(std::unique_ptr<TMarginOrderItem> item) {
  // The pointer stored in the index stays good after the push below, since moving a unique_ptr
  // leaves the item at its address.
  const auto [place, added] = byID_.try_emplace(item->OrderID, item.get());
  if (added) {
    items_.push_back(std::move(item));
    return;
  }
  // The held item takes the new values where it stands: no walk to find its place.
  *place->second = std::move(*item);
}

bool TMarginOrderList::Remove(std::string_view orderID) {
  const auto found = byID_.find(orderID);
  if (found == byID_.end()) return false;
  // The address is read first, because the iterator is no longer valid once its entry is erased.
  const TMarginOrderItem* gone = found->second;
  byID_.erase(found);
  std::erase_if(items_, [gone](const auto& item) { return item.get() == gone; });
  return true;
}

// The 0x01 keeps names such as AB with C and A with BC apart. Contract objects with equal names
// share one list.
std::string TMarginOrderLists::KeyOf(const TContractItem& contract) {
  return contract.ExchangeStr() + '\x01' + contract.CommodityStr() + '\x01' + contract.ContractDateName;
}

TMarginOrderList* TMarginOrderLists::Find(const TContractItem& contract) {
  const auto found = lists_.find(KeyOf(contract));
  return found != lists_.end() ? &found->second : nullptr;
}

const TMarginOrderList* TMarginOrderLists::Find(const TContractItem& contract) const {
  const auto found = lists_.find(KeyOf(contract));
  return found != lists_.end() ? &found->second : nullptr;
}

TMarginOrderList& TMarginOrderLists::FindOrCreate(const TContractItem& contract) { return lists_[KeyOf(contract)]; }

void TMarginOrderLists::ForgetContracts(const TItemSet& contracts) {
  for (auto& [key, list] : lists_) {
    list.EraseIf([&contracts](const TMarginOrderItem& item) { return contracts.Contains(item.Contract); });
  }
  // Empty lists go in a separate pass, since erasing a map entry inside the range loop would
  // invalidate its iterator.
  std::erase_if(lists_, [](const auto& entry) { return entry.second.Items().empty(); });
}

// With held sells of 3 and 4 lots, a buy fill of 5 uses up the first, has 2 left, and cuts the
// second to 2; nothing remains to store for the fill. With equal lots both sides disappear.
void AddFillMargin(PositionContext& context, const TFill& fill) {
  if (fill.Contract == nullptr) return;
  TTraderAccountQ* accounts = context.Accounts();
  TTraderAccountItem* account = accounts != nullptr ? accounts->FindOrAdd(fill.AccountName) : nullptr;
  if (account == nullptr) return;
  TMarginOrderList& list = account->MarginOrders.FindOrCreate(*fill.Contract);
  auto item = std::make_unique<TMarginOrderItem>();
  item->OrderID = fill.FillID;
  item->TraderAccount = account;
  item->Contract = fill.Contract;
  item->BuySell = static_cast<std::uint8_t>(fill.BuySell);
  item->Price = fill.Price;
  item->Status = kWorkingStatus;
  item->Lots = std::max(0, fill.Lots);
  // Filled keeps the fill's full lots, while Lots shrinks as the netting goes on.
  item->Filled = item->Lots;
  // Netting ends once the fill's lots are used up; the fill's own earlier item (a repeated
  // report) is replaced below, not netted against. The items used up go in one pass.
  std::vector<const TMarginOrderItem*> usedUp;
  for (const auto& entry : list.Items()) {
    if (item->Lots <= 0) break;
    TMarginOrderItem& held = *entry;
    if (held.OrderID == item->OrderID || !OppositeSides(held.BuySell, item->BuySell)) continue;
    if (held.Lots > item->Lots) {
      held.Lots -= item->Lots;
      item->Lots = 0;
      break;
    }
    item->Lots -= held.Lots;
    usedUp.push_back(&held);
  }
  if (!usedUp.empty()) {
    std::sort(usedUp.begin(), usedUp.end(), std::less<>());
    // Erasing waits until the loop over the items has ended, as it would invalidate that loop's
    // iterators. The predicate receives the held item itself, so its address can be looked up in
    // the sorted vector.
    list.EraseIf([&usedUp](const TMarginOrderItem& held) {
      return std::binary_search(usedUp.begin(), usedUp.end(), &held, std::less<>());
    });
  }
  if (item->Lots == 0) list.Remove(item->OrderID);
  else list.Put(std::move(item));
  // This happens even when netting has used up the whole fill.
  account->ContractPositions.emplace(TMarginOrderLists::KeyOf(*fill.Contract), fill.Contract);
}

void UpdateMarginOrder(PositionContext& context, const TOrderItem& order) {
  TContractItem* contract = order.Contract;
  TTraderAccountItem* account = order.TraderAccount;
  if (contract == nullptr || account == nullptr) return;
  TMarginOrderList& list = account->MarginOrders.FindOrCreate(*contract);
  auto item = std::make_unique<TMarginOrderItem>();
  item->OrderID = order.ID;
  item->TraderAccount = account;
  item->Contract = contract;
  item->BuySell = static_cast<std::uint8_t>(order.BuySell);
  item->Status = static_cast<std::uint8_t>(order.OrderStatus);
  item->Price = order.Price;

  // Filled is a running total, so only its growth since the earlier item can take start-of-day
  // lots. The figures are copied out of the earlier item here, before Put overwrites it.
  if (order.BuySell == TPurchase::Sell) {
    // The order's earlier item; on its first report nothing was taken yet.
    const TMarginOrderItem* earlier = list.Find(order.ID);
    const std::int32_t earlierFilled = earlier != nullptr ? earlier->Filled : 0;
    const std::int32_t earlierLots = earlier != nullptr ? earlier->FilledLots : 0;
    const double earlierAverage = earlier != nullptr ? earlier->AveragePrice : 0;
    item->AveragePrice = earlierAverage;
    item->FilledLots = earlierLots;
    TPositionRecord* record = contract->Positions().Find(account->TraderAccount);
    if (record != nullptr) {
      std::int32_t& left = record->Netted.ReportedSOD.LongLotsLeft;
      // During a download the lots already sold have taken their share.
      const std::int64_t available =
          std::max<std::int64_t>(0, context.Downloading() ? std::int64_t{left} - record->Sells : left);
      // While downloading, 10 lots left and 4 sells make 6 available; with Filled at 5 after an
      // earlier 2, 3 lots are taken and 7 stay left. If Filled has dropped, the result is negative
      // and the check below skips it, so nothing is given back.
      const auto taken =
          static_cast<std::int32_t>(std::min(available, std::int64_t{order.Filled} - earlierFilled));
      if (taken > 0) {
        // The fills' average price: a market order has no limit price.
        const double price = order.AveragePrice != 0 ? order.AveragePrice : order.Price;
        item->AveragePrice =
            (earlierLots * earlierAverage + taken * price) / (static_cast<double>(earlierLots) + taken);
        item->FilledLots = AddLots(earlierLots, taken);
        left -= taken;
      }
    }
  }
  // After a balance cancel the unfilled rest can no longer trade, so only the filled lots count.
  item->Lots = order.OrderStatus == TOrderStatus::osBalCancelled ? order.Filled : order.TargetLots;
  item->Filled = order.Filled;
  if (KeptInMarginList(order.OrderStatus)) list.Put(std::move(item));
  else list.Remove(order.ID);
  account->ContractPositions.emplace(TMarginOrderLists::KeyOf(*contract), contract);
}

void RemoveMarginOrder(const TOrderItem& order) {
  if (order.Contract == nullptr || order.TraderAccount == nullptr) return;
  // Find is used rather than FindOrCreate, so removing an unknown order leaves no empty list
  // behind.
  if (TMarginOrderList* list = order.TraderAccount->MarginOrders.Find(*order.Contract)) list->Remove(order.ID);
}

}  // namespace razadur
