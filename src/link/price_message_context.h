// What the price and market-depth messages need of the session: the model they write under
// its lock, the subscriptions, and the two states that decide their callbacks. The session
// implements it; the dispatch hands it to each message.
#pragma once

#include <mutex>

namespace razadur {

class TCommodityQ;
class TContractQ;
class TExchangeQ;
class TOrderQ;
class TSubscriptions;

class PriceMessageContext {
 public:
  virtual ~PriceMessageContext() = default;

  virtual std::recursive_mutex& ModelLock() = 0;
  // nullptr before the repository has started.
  virtual TContractQ* Contracts() = 0;
  virtual TCommodityQ* Commodities() = 0;
  virtual TExchangeQ* Exchanges() = 0;
  // The order queue, whose held synthetic orders watch the last trade; may be nullptr.
  virtual TOrderQ* Orders() = 0;
  virtual TSubscriptions& Subscriptions() = 0;
  // No callbacks are queued for downloaded prices.
  virtual bool Downloading() const = 0;
  // The logon granted market depth.
  virtual bool DOMEnabled() const = 0;
};

}  // namespace razadur
