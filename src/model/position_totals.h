// A trader account's position totals over its contracts: the profit converted by each
// commodity's exchange rate, and the open-position profit of its option contracts.
#pragma once

#include <string_view>

#include "model/trader_position.h"

namespace razadur {

class PositionContext;

// Over the contracts that carry the account's fills; cached on the account, one figure per
// value of `flag` (true: an option contract whose buys exceed its sells counts no profit),
// until a fill or a last-trade price makes the account dirty.
ContractPosition GetTotalPos(PositionContext& context, std::string_view account, bool flag);
// Over the option contracts of the account's margin-relevant contracts.
OpenPosition GetTotalOptionPL(PositionContext& context, std::string_view account, bool flag);

}  // namespace razadur
