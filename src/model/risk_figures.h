// An account's risk as percentages of its loss limit: the profit-and-loss burn rate, the
// open-position exposure and the buying power used and remaining, for one contract or, where
// the figure allows it, the whole account (`contract` nullptr). Profits are those of the
// positions, margins those of the margin calculation.
//
// Each figure is nothing when it cannot be worked out: a divisor of 0 (a loss limit of 0, an
// exchange rate of 0 where it divides, a loss limit that the profit cancels), a margin that
// could not be valued, or a result that is not finite. Callers hold the model lock.
#pragma once

#include <optional>

namespace razadur {

class MarginContext;
class TContractItem;
class TTraderAccountItem;

std::optional<double> PLBurnRate(MarginContext& context, TTraderAccountItem& account, const TContractItem& contract);
std::optional<double> OpenPositionExposure(MarginContext& context, TTraderAccountItem& account,
                                           const TContractItem* contract);
std::optional<double> BuyingPowerUsed(MarginContext& context, TTraderAccountItem& account,
                                      const TContractItem* contract);
// 100 plus the buying power used.
std::optional<double> BuyingPowerRemaining(MarginContext& context, TTraderAccountItem& account,
                                           const TContractItem* contract);

}  // namespace razadur
