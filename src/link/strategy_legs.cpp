/*
 * Finds the contract behind each strategy leg and collects the codes a request carries for it.
 * LookUpStrategyLegs gets the commodity and date from LegContractNames, asks the contract queue
 * for that pair and copies fields out of the contract found.
 */
#include "link/strategy_legs.h"

#include <cstdlib>

#include "base/number_text.h"
#include "model/contract_item.h"
#include "model/contract_queue.h"

namespace razadur {

TLegContractNames LegContractNames(const TStrategyLegValues& leg, std::string_view commodity, TStrategyForm form) {
  const std::string_view contract = leg.LegContract;
  const std::size_t backslash = contract.find('\\');
  // A commodity written in the contract text outranks both the leg's own and the strategy's, in
  // either form. "AB\MAR\X" gives "AB" and "MAR\X".
  if (backslash != std::string_view::npos) {
    return {Trim(contract.substr(0, backslash)), Trim(contract.substr(backslash + 1))};
  }
  const bool ownCommodity = form == TStrategyForm::Tagged && !Trim(leg.LegCommodity).empty();
  return {Trim(ownCommodity ? std::string_view(leg.LegCommodity) : commodity), Trim(contract)};
}

TStrategyLegLookup LookUpStrategyLegs(TContractQ& contracts, std::string_view exchange, std::string_view commodity,
                                      char kind, const std::vector<TStrategyLegValues>& legs, TStrategyForm form) {
  TStrategyLegLookup lookup;
  for (std::size_t i = 0; i < legs.size(); ++i) {
    const TLegContractNames names = LegContractNames(legs[i], commodity, form);
    const TContractItem* contract = contracts.GetContractItem(exchange, names.commodity, names.date);
    if (contract == nullptr) {
      // The codes of the legs before this one stay in the result, so callers must test unknownLeg
      // before using them.
      lookup.unknownLeg = static_cast<int>(i) + 1;
      return lookup;
    }
    TStrategyLegCodes codes;
    // The first argument is the leg within the found contract, always 1, not the strategy's leg
    // number. With kind 'S', a first leg's "F" becomes "SF".
    codes.X1 = contract->GetLeg(1, 1);
    // A control byte is no kind: the tagged form would drop it, so the fixed form does too.
    if (i == 0 && static_cast<unsigned char>(kind) >= ' ') codes.X1.insert(codes.X1.begin(), kind);
    codes.X2 = contract->GetLeg(1, 2);
    codes.X3 = contract->GetLeg(1, 3);
    codes.X4 = legs[i].LegText;
    codes.Ratio = legs[i].Ratio;
    lookup.codes.push_back(std::move(codes));
  }
  return lookup;
}

std::string RatioCode(std::int32_t ratio) {
  // In 64 bits, so that the lowest ratio has an absolute value too.
  const long long magnitude = std::llabs(static_cast<long long>(ratio));
  // A ratio of 0 falls on the second side and gives "0 2".
  return std::to_string(magnitude) + (ratio >= 1 ? " 1" : " 2");
}

}  // namespace razadur
