/*
 * Turns an account's margin and profit into percentages of its loss limit. The figures take a
 * margin from MarginFigure and a profit from the contract's position or the account totals, and
 * finish in Percentage; an empty result from either helper goes straight up to the caller. The
 * exchange rate brings limit and contract profit together: it multiplies the limit in some figures
 * and divides the profit in another. Nothing is kept between calls.
 */
#include "model/risk_figures.h"

#include <cmath>
#include <string>

#include "base/debug_switches.h"
#include "base/number_text.h"
#include "base/trace.h"
#include "model/commodity_queue.h"
#include "model/contract_item.h"
#include "model/margin_calculation.h"
#include "model/margin_context.h"
#include "model/position_totals.h"
#include "model/trader_account_queue.h"
#include "model/trader_position.h"

namespace razadur {
namespace {

// The margin the risk figures weigh: no trade, the premium of start-of-day longs sold taken off.
std::optional<double> MarginFigure(MarginContext& context, TTraderAccountItem& account, const TContractItem* contract,
                                   std::uint8_t kind) {
  TMarginCalculation calculation(context);
  const double margin = calculation.CalcMarginReq(contract, account, {}, true, 0, 0, kind);
  // A failed or non-finite margin stops here, so the figures below only ever do arithmetic with a
  // finite one.
  if (calculation.Failed() || !std::isfinite(margin)) return std::nullopt;
  return margin;
}

std::string CurrencyOf(const TContractItem& contract) {
  const TCommodity* commodity = contract.Commodity();
  return commodity != nullptr ? commodity->Currency : std::string();
}

// Without a rate table the rate is 0. A figure that multiplies its divisor by the rate then comes
// out as nothing, while OpenPositionExposure leaves the profit unconverted.
double RateOf(MarginContext& context, const TContractItem& contract) {
  const TExchangeRateQ* rates = context.ExchangeRates();
  return rates != nullptr ? rates->GetRate(CurrencyOf(contract)) : 0;
}

double ContractPL(MarginContext& context, const TTraderAccountItem& account, const TContractItem& contract) {
  const TTraderPosition* positions = contract.FindPositions();
  return positions != nullptr ? positions->GetContractPos(context, account.TraderAccount).PL : 0;
}

// numerator / divisor x 100, nothing for a divisor of 0 or a result that is not finite.
std::optional<double> Percentage(double numerator, double divisor) {
  if (divisor == 0) return std::nullopt;
  const double result = numerator / divisor * 100;
  // A tiny divisor can overflow the quotient, and a NaN operand passes the test for 0 above.
  if (!std::isfinite(result)) return std::nullopt;
  return result;
}

}  // namespace

// The limit is scaled by the rate to match the contract's profit. With a limit of 1000, a rate of
// 2, a margin of 100 and a profit of 300 the result is (200 + 300) / 2000, or 25. Without option
// margin the premium stays 0 and no margin is calculated.
std::optional<double> PLBurnRate(MarginContext& context, TTraderAccountItem& account, const TContractItem& contract) {
  const double pl = ContractPL(context, account, contract);
  double premium = 0;
  if (context.OptionMarginGranted()) {
    const std::optional<double> margin = MarginFigure(context, account, &contract, kMarginBurnRate);
    if (!margin) return std::nullopt;
    premium = *margin;
  }
  const double rate = RateOf(context, contract);
  return Percentage(premium * rate + pl, static_cast<double>(account.LossLimit) * rate);
}

std::optional<double> OpenPositionExposure(MarginContext& context, TTraderAccountItem& account,
                                           const TContractItem* contract) {
  const bool optionMargin = context.OptionMarginGranted();
  std::optional<double> margin;
  double pl = 0;
  if (contract == nullptr) {
    margin = MarginFigure(context, account, nullptr, kMarginRisk);
    pl = GetTotalPos(context, account.TraderAccount, !optionMargin).PL;
  } else {
    // With option margin the exposure margin is asked for the whole account, even though the
    // profit below is the contract's alone.
    margin = optionMargin ? MarginFigure(context, account, nullptr, kMarginExposure)
                          : MarginFigure(context, account, contract, kMarginRisk);
    pl = ContractPL(context, account, *contract);
    const double rate = RateOf(context, *contract);
    if (pl != 0 && DebugOn(kDebugging)) {
      TraceLine("Currency: " + CurrencyOf(*contract) + "\r\n     Rate " + FloatToText(rate));
    }
    if (pl != 0 && rate != 0) pl /= rate;
  }
  if (!margin) return std::nullopt;
  // A profit widens the base and a loss narrows it: a margin of 250, a limit of 1000 and a
  // converted profit of 250 give 20.
  return Percentage(*margin, static_cast<double>(account.LossLimit) + pl);
}

// The result is negative while the margin outweighs the profit: limit 1000, profit 100 and margin
// 300 at a rate of 1 give -20, from which BuyingPowerRemaining makes 80. The margin is the whole
// account's in both branches.
std::optional<double> BuyingPowerUsed(MarginContext& context, TTraderAccountItem& account,
                                      const TContractItem* contract) {
  const std::optional<double> margin = MarginFigure(context, account, nullptr, kMarginRisk);
  if (!margin) return std::nullopt;
  if (contract == nullptr) {
    const bool optionMargin = context.OptionMarginGranted();
    const double pl = GetTotalPos(context, account.TraderAccount, !optionMargin).PL;
    const double optionPL = GetTotalOptionPL(context, account.TraderAccount, optionMargin).PL;
    return Percentage(pl - optionPL - *margin, static_cast<double>(account.LossLimit));
  }
  const double pl = ContractPL(context, account, *contract);
  return Percentage(pl - *margin, static_cast<double>(account.LossLimit) * RateOf(context, *contract));
}

std::optional<double> BuyingPowerRemaining(MarginContext& context, TTraderAccountItem& account,
                                           const TContractItem* contract) {
  const std::optional<double> used = BuyingPowerUsed(context, account, contract);
  if (!used) return std::nullopt;
  return 100 + *used;
}

}  // namespace razadur
