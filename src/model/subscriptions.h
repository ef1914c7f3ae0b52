// The session's price, market-depth and broadcast subscriptions (TSubscriptions): how many
// users hold each contract's price subscription and each contract's or commodity's market
// subscription, the requests waiting for the price link, and the items to ask for again when
// the price link comes back.
//
// A request names its item by the texts it goes out with, taken when it is queued, so a
// request outlives the item it was made for. The subscription lists refer to the items; the
// queues call Forget before an item they hold is freed.
//
// Locking: the counts and the price arrays live in the items, so every call that takes or
// walks items expects the caller to hold the model lock. Under it, each kind takes its request
// list first and its subscription list second.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace razadur {

class TCommodity;
class TContractItem;
class TItemSet;

// One request to the price feed: 202/203 prices, 206/207 broadcasts, 210/211 market depth.
// A commodity-wide market request has an empty contract date; a broadcast request names only
// the exchange.
struct TSubscriptionRequest {
  int code = 0;
  std::string exchange;
  std::string commodity;
  std::string contractDate;

  bool operator==(const TSubscriptionRequest&) const = default;
};

inline constexpr int kSubscribePrice = 202;
inline constexpr int kUnsubscribePrice = 203;
inline constexpr int kSubscribeBroadcast = 206;
inline constexpr int kUnsubscribeBroadcast = 207;
inline constexpr int kSubscribeMarket = 210;
inline constexpr int kUnsubscribeMarket = 211;

class TSubscriptions {
 public:
  TSubscriptions();
  ~TSubscriptions();
  TSubscriptions(const TSubscriptions&) = delete;
  TSubscriptions& operator=(const TSubscriptions&) = delete;

  // Price subscriptions. A forced contract (start-of-day positions) is held at a count of 2
  // and cannot be dropped by the caller.
  void Subscribe(TContractItem& contract, bool forced);
  void Unsubscribe(TContractItem& contract);

  // Market subscriptions: the contract's own count, or the commodity's, moves by one. A
  // contract under a subscribed commodity asks for nothing of its own, and asks when that
  // commodity's subscription ends; a contract that asked for itself ends its own request.
  void MarketSubscribe(TContractItem& contract);
  void MarketSubscribe(TCommodity& commodity);
  void UnsubscribeToMarket(TContractItem& contract);
  void UnsubscribeToMarket(TCommodity& commodity);

  // Exchange broadcasts keep no count: one subscription per exchange name.
  void SubscribeBroadcast(std::string_view exchange);
  void UnsubscribeBroadcast(std::string_view exchange);

  // The price link is up again: requests still waiting are dropped (the feed holds nothing
  // now) and every subscribed item is asked for once more, the latest subscribed first.
  void Resubscribe();
  void MarketResubscribe();
  // nqDisconnect: one count of every subscription is dropped, without requests.
  void UnsubscribeToAll();
  void MarketUnsubscribeToAll();

  // The feed's handshake reply allows both kinds of request to go.
  void EnableSending();
  // The waiting requests, oldest first, taken out of their list; none while price sending is
  // not yet enabled (before the first price connect) or no market request is pending.
  std::vector<TSubscriptionRequest> TakePriceRequests();
  std::vector<TSubscriptionRequest> TakeMarketRequests();

  // Whether the item holds a subscription of that kind.
  bool HasPriceSubscription(const TContractItem& contract) const;
  bool HasMarketSubscription(const TContractItem& contract) const;
  bool HasMarketSubscription(const TCommodity& commodity) const;
  // The contracts holding a price subscription, oldest first, and every item holding a
  // market subscription.
  std::vector<TContractItem*> PriceSubscriptions() const;
  std::size_t MarketSubscriptionCount() const;
  std::vector<std::string> BroadcastSubscriptions() const;

  // Walks the price subscriptions, last to first, under their lock (the heartbeat's ageing,
  // the blanking of a commodity or an exchange).
  template <class Visit>
  void ForEachPriceSubscription(Visit&& visit) const {
    std::lock_guard lock(priceListLock_);
    for (auto it = priceSubscriptions_.rbegin(); it != priceSubscriptions_.rend(); ++it) visit(**it);
  }

  // An item about to be freed leaves every list.
  void Forget(const TContractItem* contract);
  void Forget(const TCommodity* commodity);
  void ForgetContracts(const TItemSet& contracts);
  // Everything goes: the queues were emptied.
  void Clear();

 private:
  struct MarketItem {
    TContractItem* contract = nullptr;
    TCommodity* commodity = nullptr;
    // A contract's own request went to the feed (it was not covered by its commodity), so
    // its end sends one too.
    bool requested = false;
  };

  // Callers hold the price request list, and the price list where they walk it.
  void QueuePriceRequest(int code, const TContractItem& contract);
  void RemoveFromPriceList(const TContractItem* contract);
  // Callers hold the market request list.
  void QueueMarketRequest(int code, const TContractItem& contract);
  void QueueMarketRequest(int code, const TCommodity& commodity);
  void RemoveFromMarketList(const TContractItem* contract, const TCommodity* commodity);
  bool OnMarketList(const TContractItem* contract, const TCommodity* commodity) const;
  // A contract whose last subscription of both kinds ended keeps only its settlement price.
  static void FreePricesWhenUnsubscribed(TContractItem& contract);

  // Price and broadcast requests, then the price subscriptions.
  mutable std::mutex priceRequestLock_;
  std::vector<TSubscriptionRequest> priceRequests_;
  std::vector<std::string> broadcasts_;
  bool priceSendingEnabled_ = false;
  mutable std::mutex priceListLock_;
  std::vector<TContractItem*> priceSubscriptions_;

  // Market requests, then the market subscriptions.
  mutable std::mutex marketRequestLock_;
  std::vector<TSubscriptionRequest> marketRequests_;
  bool marketSendingPending_ = false;
  mutable std::mutex marketListLock_;
  std::vector<MarketItem> marketSubscriptions_;
};

}  // namespace razadur
