// Trader accounts ("Accounts"), currency exchange rates ("Exchange Rate") and the pool of
// order IDs that the host pre-allocates ("OrderIDs").
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "model/index_list.h"
#include "model/margin_order_list.h"
#include "model/streamable.h"

namespace razadur {

class TContractItem;
class TItemSet;

// Margin per lot cached for one contract.
struct TContractRating {
  std::string Exchange;
  std::string Commodity;
  std::string Contract;
  double Rating = 0;
};

class TTraderAccountItem : public TStreamable {
 public:
  std::string BackOfficeID;
  bool EOSFlatten = false;
  std::int32_t LossLimit = 0;
  std::string MarginRating;
  std::int32_t MaxOustandingOrders = 0;
  bool PosDirty = true;
  bool ReceivedSOD = false;
  bool Tradable = false;
  std::string TraderAccount;

  // The total position over the account's contracts, cached while PosDirty is off, one for
  // each value of the option flag.
  struct CachedTotal {
    bool valid = false;
    double PL = 0;
    std::int32_t Buys = 0;
    std::int32_t Sells = 0;
  };

  // Not stored: contracts with margin-relevant orders or fills, keyed exchange 0x01
  // commodity 0x01 contract date; the contracts with fills or a start-of-day position; the
  // cached margin ratings; the margin order lists; the cached total positions.
  std::map<std::string, TContractItem*> ContractPositions;
  std::vector<TContractItem*> FillContracts;
  TMarginOrderLists MarginOrders;
  std::array<CachedTotal, 2> TotalPositions;

  // The cached margin per lot of a contract, by its exact exchange, commodity and contract
  // date names.
  const TContractRating* FindContractRating(std::string_view exchange, std::string_view commodity,
                                            std::string_view contract) const;
  // Replaces an entry of the same names.
  void AddContractRating(TContractRating rating);
  // False when there was no such entry.
  bool RemoveContractRating(std::string_view exchange, std::string_view commodity, std::string_view contract);
  void ClearContractRatings() { contractRatings_.clear(); }
  std::size_t ContractRatingCount() const { return contractRatings_.size(); }
  // Adds the contract to the fill contracts unless one with the same names is there.
  void AddContractUnique(TContractItem* contract);
  // Drops every reference to contracts that are about to be freed.
  void ForgetContracts(const TItemSet& contracts);

  std::unique_ptr<TStreamable> Create() const override { return std::make_unique<TTraderAccountItem>(); }
  std::string_view ClassName() const override { return "TTraderAccountItem"; }
  const PropertyTable& Properties() const override;

 private:
  using RatingNames = std::tuple<std::string, std::string, std::string>;
  using RatingView = std::tuple<std::string_view, std::string_view, std::string_view>;
  // Looks names up as views, without a copy; every standard library compares views alike.
  struct RatingNamesLess {
    using is_transparent = void;
    static RatingView View(const RatingNames& names) {
      return {std::get<0>(names), std::get<1>(names), std::get<2>(names)};
    }
    static const RatingView& View(const RatingView& names) { return names; }
    bool operator()(const auto& a, const auto& b) const { return View(a) < View(b); }
  };
  std::map<RatingNames, TContractRating, RatingNamesLess> contractRatings_;
};

class TTraderAccountQ : public TTypedIndexList<TTraderAccountItem> {
 public:
  TTraderAccountQ();
  std::string GetKey(const TStreamable& item) const override;
  // The cached account for exactly this text, else the account of the trimmed name; during a
  // download an unknown name is added (not tradable). Nullptr for an unknown account.
  TTraderAccountItem* FindOrAdd(std::string_view name);
  void SetPositionsDirty();
  void ForgetContracts(const TItemSet& contracts);
  void Clear() override;

 protected:
  void ItemLeaving(const TStreamable& item) override;

 private:
  TTraderAccountItem* lastFound_ = nullptr;
};

class TExchangeRate : public TStreamable {
 public:
  std::string Currency;
  double Rate = 0;

  std::unique_ptr<TStreamable> Create() const override { return std::make_unique<TExchangeRate>(); }
  std::string_view ClassName() const override { return "TExchangeRate"; }
  const PropertyTable& Properties() const override;
};

class TExchangeRateQ : public TTypedIndexList<TExchangeRate> {
 public:
  TExchangeRateQ();
  std::string GetKey(const TStreamable& item) const override;
  // 0 for an unknown currency.
  double GetRate(std::string_view currency) const;
};

class TPreAllocatedOrderID : public TStreamable {
 public:
  std::string OrderID;

  std::unique_ptr<TStreamable> Create() const override { return std::make_unique<TPreAllocatedOrderID>(); }
  std::string_view ClassName() const override { return "TPreAllocatedOrderID"; }
  const PropertyTable& Properties() const override;
};

// Kept in arrival order (not sorted).
class TOrderIDQ : public TTypedIndexList<TPreAllocatedOrderID> {
 public:
  TOrderIDQ();
  std::string GetKey(const TStreamable& item) const override;
};

}  // namespace razadur
