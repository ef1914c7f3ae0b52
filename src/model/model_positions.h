// The fill, position and margin model's view of the session's model: its queues, the download
// flag and the option-margin right.
#pragma once

#include "model/margin_context.h"

namespace razadur {

class TModelContext;

class ModelPositions : public MarginContext {
 public:
  explicit ModelPositions(TModelContext& model) : model_(model) {}

  bool OptionMarginGranted() const override;
  bool Downloading() const override;
  TContractQ* Contracts() override;
  TTraderAccountQ* Accounts() override;
  TExchangeRateQ* ExchangeRates() override;
  TFillQ* Fills() override;
  TMarginRatingQ* MarginRatings() override;
  TOrderQ* Orders() override;
  std::optional<std::int32_t> OrderTicksPerPoint(std::string_view orderID) override;
  // The fill leaves the owner lists of its order's entries, which outlive it.
  void FillLeaving(const TFill& fill) override;

 private:
  TModelContext& model_;
};

}  // namespace razadur
