// Asking the trading host for a new strategy contract (nqCreateStrategy): the underlying
// contract is checked, every leg's contract is looked up, and the request goes to the host in
// the form the session's SuperQTV setting chooses. The outcome arrives later as 3628 or 3629.
#pragma once

#include <array>
#include <string>

#include "link/strategy_legs.h"

namespace razadur {

class TLinkSession;

struct TStrategyCreation {
  char Kind = ' ';
  // 0 to kMaxStrategyLegs; the first NoOfLegs of Legs are the strategy's.
  int NoOfLegs = 0;
  std::string Exchange;
  std::string ContractName;
  std::array<TStrategyLegValues, kMaxStrategyLegs> Legs;
};

// The LegContract texts of the strategy's legs joined without separators.
std::string StrategyLegsText(const TStrategyCreation& request);

// The result code of nqCreateStrategy, once the session exists: 38 for an unknown underlying
// contract when leg 1 names no commodity of its own, 22 when a leg's contract is unknown or
// the request could not be built or sent. Nothing is sent unless every leg is known.
int CreateStrategy(TLinkSession& session, const TStrategyCreation& request);

}  // namespace razadur
