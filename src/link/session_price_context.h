// The session as the price and market-depth messages see it.
#pragma once

#include "link/price_message_context.h"
#include "link/link_session.h"

namespace razadur {

// Forwards each call to the live session and caches nothing: a queue pointer is null while the
// session has no such queue. It owns nothing, so the session must outlive it.
class SessionPriceContext final : public PriceMessageContext {
 public:
  explicit SessionPriceContext(TLinkSession& session) : session_(session) {}

  // This is the session's own mutex, so holding it also keeps out the receivers that lock
  // ModelLock.
  std::recursive_mutex& ModelLock() override { return session_.ModelLock; }
  TContractQ* Contracts() override { return session_.ContractQ.get(); }
  TCommodityQ* Commodities() override { return session_.CommodityQ.get(); }
  TExchangeQ* Exchanges() override { return session_.ExchangeQ.get(); }
  TOrderQ* Orders() override { return session_.OrderQ.get(); }
  TSubscriptions& Subscriptions() override { return session_.Subscriptions; }
  bool Downloading() const override { return session_.Downloading; }
  bool DOMEnabled() const override { return session_.DOMEnabled; }

 private:
  TLinkSession& session_;
};

}  // namespace razadur
