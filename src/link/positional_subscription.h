// The price subscription that a contract holds while the session has positions in it.
#pragma once

namespace razadur {

class TContractItem;
class TLinkSession;

// Marks the contract's prices as forced by its positions and subscribes them when the
// contract is tradable; with the TraceAppCalls switch on, the trace names the contract and
// the result. Called with the model lock held.
void SubscribePositionalContract(TLinkSession& session, TContractItem& contract);

}  // namespace razadur
