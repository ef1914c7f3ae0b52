// What fills, positions and margin order lists need from the session that holds them. The
// session implements it; tests give their own. Every call is made with the model lock held.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace razadur {

class TContractQ;
class TExchangeRateQ;
class TFill;
class TFillQ;
class TTraderAccountQ;

class PositionContext {
 public:
  virtual ~PositionContext() = default;

  // The option-margin right of the logon.
  virtual bool OptionMarginGranted() const = 0;
  virtual bool Downloading() const = 0;

  // Queues of the model; each may be nullptr.
  virtual TContractQ* Contracts() = 0;
  virtual TTraderAccountQ* Accounts() = 0;
  virtual TExchangeRateQ* ExchangeRates() = 0;
  virtual TFillQ* Fills() = 0;

  // Ticks per point of the contract of the order's current entry; nothing when the order or
  // its contract is unknown.
  virtual std::optional<std::int32_t> OrderTicksPerPoint(std::string_view orderID) = 0;

  // The fill is about to be freed: every reference to it outside the fill queue goes.
  virtual void FillLeaving(const TFill& /*fill*/) {}
};

}  // namespace razadur
