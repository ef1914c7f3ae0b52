#include "model/model_positions.h"

#include "model/model_context.h"

namespace razadur {

bool ModelPositions::OptionMarginGranted() const { return model_.OptionMarginGranted(); }
bool ModelPositions::Downloading() const { return model_.Downloading; }
TContractQ* ModelPositions::Contracts() { return model_.ContractQ.get(); }
TTraderAccountQ* ModelPositions::Accounts() { return model_.TraderAccountQ.get(); }
TExchangeRateQ* ModelPositions::ExchangeRates() { return model_.ExchangeRateQ.get(); }
TFillQ* ModelPositions::Fills() { return model_.FillQ.get(); }

std::optional<std::int32_t> ModelPositions::OrderTicksPerPoint(std::string_view /*orderID*/) {
  // The order queue is not part of the model yet; the fill's own contract is used.
  return std::nullopt;
}

}  // namespace razadur
