// The margin order lists of a trader account: per contract, the margin-relevant quantities of
// its working orders and of the fills netted against them.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace razadur {

class PositionContext;
class TContractItem;
class TItemSet;
class TFill;
class TOrderItem;
class TTraderAccountItem;

struct TMarginOrderItem {
  // The order's ID, or the fill's ID for an item made from a fill.
  std::string OrderID;
  TTraderAccountItem* TraderAccount = nullptr;
  TContractItem* Contract = nullptr;
  std::uint8_t BuySell = 0;
  std::uint8_t Status = 0;
  std::int32_t Lots = 0;
  std::int32_t Filled = 0;
  // Written by the margin calculation.
  std::int32_t Remaining = 0;
  double Price = 0;
  // For a sell order: its lots filled out of the reported start-of-day long position and
  // their average price.
  double AveragePrice = 0;
  std::int32_t FilledLots = 0;
};

// One contract's items in the order they were added; each order ID at most once. An index by
// order ID finds, replaces and removes an item without a walk of a long book's list.
class TMarginOrderList {
 public:
  TMarginOrderItem* Find(std::string_view orderID);
  const TMarginOrderItem* Find(std::string_view orderID) const;
  // Replaces the item with the same order ID in its place, or appends.
  void Put(std::unique_ptr<TMarginOrderItem> item);
  bool Remove(std::string_view orderID);
  // Takes out every item the predicate names; the rest keep their order.
  template <class Predicate>
  std::size_t EraseIf(Predicate predicate) {
    return std::erase_if(items_, [&](const std::unique_ptr<TMarginOrderItem>& item) {
      if (!predicate(*item)) return false;
      byID_.erase(item->OrderID);
      return true;
    });
  }
  // An item's order ID is its key: it is not changed through these.
  const std::vector<std::unique_ptr<TMarginOrderItem>>& Items() const { return items_; }

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
  };

  std::vector<std::unique_ptr<TMarginOrderItem>> items_;
  std::unordered_map<std::string, TMarginOrderItem*, Hash, std::equal_to<>> byID_;
};

class TMarginOrderLists {
 public:
  // Exchange 0x01 commodity 0x01 contract date name of the contract.
  static std::string KeyOf(const TContractItem& contract);
  TMarginOrderList* Find(const TContractItem& contract);
  const TMarginOrderList* Find(const TContractItem& contract) const;
  TMarginOrderList& FindOrCreate(const TContractItem& contract);
  const std::map<std::string, TMarginOrderList>& Lists() const { return lists_; }
  // Drops the items of contracts that are about to be freed.
  void ForgetContracts(const TItemSet& contracts);
  void Clear() { lists_.clear(); }

 private:
  std::map<std::string, TMarginOrderList> lists_;
};

// Nets a fill against the margin order items of its account in its contract: items of the
// other side are reduced or taken out, oldest first, until the fill's lots are used up; what
// is left of the fill becomes an item of its own (under the fill ID). Nothing happens for a
// fill without contract or known account.
void AddFillMargin(PositionContext& context, const TFill& fill);

// Puts the order's current state into its account's margin order list for its contract
// while it is working, part filled, filled, balance cancelled or amend pending, and takes it
// out otherwise. A sell order's fills take lots from the account's reported start-of-day
// long position while any are left. Nothing happens for an order without contract or
// account.
void UpdateMarginOrder(PositionContext& context, const TOrderItem& order);
// Takes the order out of its account's margin order list for its contract.
void RemoveMarginOrder(const TOrderItem& order);

}  // namespace razadur
