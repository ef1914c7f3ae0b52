/*
 * Flags a contract as forced by its positions and, when it is tradable, subscribes its prices; the
 * result only feeds the trace.
 */
#include "link/positional_subscription.h"

#include <string>

#include "base/debug_switches.h"
#include "base/trace.h"
#include "link/link_session.h"
#include "model/contract_item.h"
#include "razadur.h"

namespace razadur {

void SubscribePositionalContract(TLinkSession& session, TContractItem& contract) {
  // Set before the tradable check, so a contract that is denied here still carries the flag.
  contract.ForcedSubscription = true;
  int result = NQ_CONTRACT_ACCESS_DENIED;
  if (contract.IsTradable()) {
    session.Subscriptions.Subscribe(contract, false);
    result = NQ_SUCCESS;
  }
  if (DebugOn(kTraceAppCalls)) {
    TraceLine("Subscribe to positional contract " + contract.ExchangeStr() + "\\" + contract.CommodityStr() + "\\" +
              contract.ContractDateName + " = " + std::to_string(result));
  }
}

}  // namespace razadur
