// Margin: the margin ratings that apply to a contract, the margin per lot of a contract for a
// trader account (cached on the account), option premiums, and the margin an account's
// positions, working orders and a prospective trade need. Contracts are margined as futures
// (net position against working orders) unless the session holds the option-margin right and
// the contract is an option; options are then valued by the options risk method (start-of-day
// position, fills, working orders and the trade, premium on the long side against margin on
// the short side).
//
// Callers hold the model lock.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "model/order_list.h"
#include "model/order_status.h"

namespace razadur {

class MarginContext;
class TContractItem;
class TOrderItem;
class TTraderAccountItem;

// What the callers of the margin calculation ask for; the kind decides which sides count.
inline constexpr std::uint8_t kMarginRisk = 0;      // exposure, buying power, wholesale orders
inline constexpr std::uint8_t kMarginExposure = 1;  // an option account's open-position exposure
inline constexpr std::uint8_t kMarginBurnRate = 2;  // premium side only
inline constexpr std::uint8_t kMarginPremiumOnly = 3;
inline constexpr std::uint8_t kMarginOrder = 4;  // the margin figure of an order message

// A value the margin could not be worked out from (an exchange rate of 0, a figure that is not
// finite).
class MarginFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct TMarginRatingValue {
  double MarginReq = 0;
  double MarginPC = 0;
};

// The first rating of the code that applies: for an option while the option-margin right is
// held, the option ratings ("O") first; each by (exchange, commodity, date), then (exchange,
// commodity), (exchange) and none. `account` empty looks for ratings of every account.
std::optional<TMarginRatingValue> FindMarginRating(MarginContext& context, std::string_view account,
                                                   std::string_view rating, std::string_view date,
                                                   std::string_view commodity, std::string_view exchange);

// The account's margin per lot in the contract: the account's own rating and the default
// rating of its code combined, cached on the account until its cache entry is dropped. 0 for
// an unknown account.
double MarginPerLot(MarginContext& context, std::string_view account, std::string_view exchange,
                    std::string_view date, std::string_view commodity);
double MarginPerLot(MarginContext& context, TTraderAccountItem& account, std::string_view exchange,
                    std::string_view date, std::string_view commodity);
double MarginPerLot(MarginContext& context, TTraderAccountItem& account, const TContractItem& contract);

// OnePoint x lots x price / the exchange rate of the commodity's currency; 0 for a sell.
// Throws MarginFailure for a rate of 0 or a result that is not finite.
double CalcOptionPremium(MarginContext& context, const TContractItem& contract, double lots, TPurchase side,
                         double price);

// One margin calculation. It takes the account's working orders from the order queue once, so
// one object serves the contracts of one question; the queues must not change while it lives.
// Each part of the options method that fails traces its line and gives what it had; Failed()
// then tells that the figure is short of that part.
class TMarginCalculation {
 public:
  explicit TMarginCalculation(MarginContext& context) : context_(context) {}

  // The margin of the account's position in the contract with `lots` more (negative: sold)
  // beside its working orders; every contract of the account when `contract` is nullptr.
  double MarginForTrade(TTraderAccountItem& account, const TContractItem* contract, std::int64_t lots);
  // The account's margin over all its margin-relevant contracts with the trade (price, lots)
  // in `contract`; only that contract when lots is 0. `orderID` names the order being amended
  // (its filled lots and its working lots are taken out), empty for a new one. `deduct` takes
  // off the premium of start-of-day longs sold.
  double CalcMarginReq(const TContractItem* contract, TTraderAccountItem& account, std::string_view orderID,
                       bool deduct, double price, std::int64_t lots, std::uint8_t kind);
  // The margin of one contract (the options method, or FutureCalcs).
  double AcalcMargin(const TContractItem& contract, TTraderAccountItem& account, std::int64_t lots, bool deduct,
                     std::uint8_t kind, std::string_view orderID, double price);
  // The trade alone: the premium of an option bought, else the margin of the lots.
  double TradeCalcs(const TContractItem& contract, double price, std::int64_t lots, TTraderAccountItem& account);

  // The parts of the options method.
  struct StartOfDay {
    double value = 0;
    std::int64_t shortLots = 0;
    std::int64_t longLots = 0;
  };
  struct FilledValues {
    double longValue = 0;
    double shortValue = 0;
    double deductible = 0;
  };
  struct WorkingValues {
    double longValue = 0;
    double shortValue = 0;
  };
  StartOfDay SODCalcs(const TContractItem& contract, TTraderAccountItem& account);
  FilledValues FilledCalcs(const TContractItem& contract, TTraderAccountItem& account, std::uint8_t kind,
                           std::int64_t& sodShort);
  WorkingValues WorkingCalcs(const TContractItem& contract, TTraderAccountItem& account, std::uint8_t kind,
                             std::string_view orderID, std::int64_t& shortLots, std::int64_t& longLots);
  // A future: the larger of the long and the short the position reaches with the working
  // orders (not the queued ones, nor `orderID`'s) and the trade, times the margin per lot.
  double FutureCalcs(const TContractItem& contract, TTraderAccountItem& account, std::string_view orderID,
                     std::int64_t lots);

  // The lots still to fill of the account's working orders in the contract: with the queued
  // ones, or without them and without the order `orderID`. The running form reads the order
  // queue's totals; the walk goes over the orders (the reference the totals are tested
  // against).
  TSideLots RunningWorkingLots(const TTraderAccountItem& account, const TContractItem& contract,
                               std::string_view orderID, bool queuedToo) const;
  TSideLots WalkWorkingLots(const TTraderAccountItem& account, const TContractItem& contract,
                            std::string_view orderID, bool queuedToo);

  bool Failed() const { return failed_; }

 private:
  using WorkingKey = std::pair<const TTraderAccountItem*, const TContractItem*>;
  struct WorkingKeyHash {
    std::size_t operator()(const WorkingKey& key) const noexcept {
      return std::hash<const void*>()(key.first) * 31 + std::hash<const void*>()(key.second);
    }
  };

  bool OptionMode(const TContractItem& contract) const;
  // The current entries of the account's orders in the contract whose lots still count.
  const std::vector<const TOrderItem*>& WorkingOrders(const TTraderAccountItem& account,
                                                      const TContractItem& contract);
  // Lots beyond what the order `orderID` has filled already.
  std::int64_t LotsBeyondFilled(std::string_view orderID, std::int64_t lots) const;
  void Fail(std::string_view trace);

  MarginContext& context_;
  bool failed_ = false;
  std::unordered_map<WorkingKey, std::vector<const TOrderItem*>, WorkingKeyHash> working_;
};

}  // namespace razadur
