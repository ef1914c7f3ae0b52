// The open lots of one trader account in one contract, netted first in, first out, with the
// account's two start-of-day positions there: the one the host reported and the one the
// end-of-session roll-up carried over.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

namespace razadur {

// One start-of-day position of an account in a contract.
struct TSODPosition {
  std::string Account;
  std::int32_t LongLots = 0;
  // Of the long lots, those not yet taken by the fills of sell orders.
  std::int32_t LongLotsLeft = 0;
  std::int32_t ShortLots = 0;
  double Price = 0;
  // Kept as reported, not used in calculations.
  double OptionPremium = 0;
};

// One group of open lots.
struct TPosFill {
  std::int32_t Lots = 0;
  // The fill price as the fill carries it (fractional notation of TicksPerPoint).
  double Price = 0;
  std::int32_t TicksPerPoint = 0;
  // The fill's side: 1 buy, 2 sell.
  std::uint8_t Side = 0;
};

inline constexpr std::uint8_t kSideBuy = 1;
inline constexpr std::uint8_t kSideSell = 2;

class TNettedFillList {
 public:
  // Nets a fill of `lots` (above 0) on `buySell` (1 or 2) into the open lots; `side` is the
  // position record's side, which turns when the fill takes every open lot and more.
  void AddFill(std::int32_t lots, double price, std::uint8_t buySell, std::int32_t ticksPerPoint,
               std::uint8_t& side);
  std::int32_t TotalLots() const;
  // Weighted by lots, in decimal; 0 without open lots.
  double AveragePrice() const;
  // Frees every open lot; the two start-of-day positions stay.
  void Clear() { lots_.clear(); }

  const std::deque<TPosFill>& Lots() const { return lots_; }
  std::int32_t MaxTicksPerPoint = 0;
  TSODPosition ReportedSOD;
  TSODPosition CarriedSOD;

 private:
  std::deque<TPosFill> lots_;
};

}  // namespace razadur
