// Strategy creation export: the caller's strategy and legs are read and handed to the
// strategy creation of the host link.
#include <cstddef>
#include <string>

#include "api/export_guard.h"
#include "api/reference_export_support.h"
#include "base/caller_text.h"
#include "base/record_helpers.h"
#include "link/strategy_creation.h"
#include "razadur.h"
#include "session/session.h"

using namespace razadur;

namespace {

constexpr std::size_t kLegTextWidth = 11;
static_assert(kMaxStrategyLegs == NQ_MAX_STRATEGY_LEGS, "the legs array of nqCreateStrategy");

TStrategyLegValues ReadStrategyLeg(int index, const TStrategyLegRec* legs) {
  TStrategyLegRec leg;
  CopyStrategyLeg(index, legs, &leg);
  return {CallerText(leg.LegContract, kContractDateWidth), CallerText(leg.LegText, kLegTextWidth), leg.Ratio,
          CallerText(leg.LegCommodity, kNameWidth)};
}

}  // namespace

extern "C" {

NQ_EXPORT int32_t NQ_CALL nqCreateStrategy(char type, int32_t noOfLegs, const char* exchange,
                                           const char* contractName, const TStrategyLegRec* legs) {
  return GuardedExport("nqCreateStrategy", [&] {
    if (const int status = CheckSession(); status != NQ_SUCCESS) return status;
    TStrategyCreation request;
    request.Kind = type;
    request.NoOfLegs = noOfLegs;
    request.Exchange = CallerText(exchange, kNameWidth);
    request.ContractName = CallerText(contractName, kNameWidth);
    // A missing legs array fails the call (99), as leg 1 is always read.
    const TStrategyLegRec* records = &OutArgument(legs);
    for (int i = 0; i < kMaxStrategyLegs; ++i) request.Legs[static_cast<std::size_t>(i)] = ReadStrategyLeg(i, records);
    TraceCall("nqCreateStrategy " + request.Exchange + "\\" + request.ContractName + " legs=" +
              std::to_string(noOfLegs));
    return CreateStrategy(*Session(), request);
  });
}

}  // extern "C"
