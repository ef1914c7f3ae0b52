// The market side of the simulated price feed, plugged into its SimServer: it keeps the
// price, market and broadcast subscriptions it is asked for (0202/0203, 0210/0211,
// 0206/0207), answers each price subscription with the contract's price array and each
// market subscription with its depth, and streams price arrays, depth and settlement prices
// for the subscribed contracts at a rate the test or benchmark sets.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "hostsim/price_messages.h"
#include "hostsim/sim_server.h"

namespace hostsim {

class PriceFeed {
 public:
  explicit PriceFeed(SimServer& price);
  ~PriceFeed();
  PriceFeed(const PriceFeed&) = delete;
  PriceFeed& operator=(const PriceFeed&) = delete;

  // What a price subscription of the contract is answered with; a contract without values
  // gets ones made from its name.
  void SetPrices(const ContractKey& key, PriceArrayValues values);
  // The level counts that answer a market subscription (written as given, so a count may
  // claim more levels than a message holds).
  void SetDepthCounts(int bids, int offers);

  std::set<ContractKey> PriceSubscriptions() const;
  // Contracts, and commodities with an empty contract date.
  std::set<ContractKey> MarketSubscriptions() const;
  std::set<std::string> Broadcasts() const;
  // Every subscription request in arrival order (codes 202 to 211).
  std::vector<SubscriptionRequest> Requests() const;
  bool WaitForRequests(std::size_t count, std::chrono::milliseconds limit) const;

  // Streams about `framesPerSecond` frames a second to the newest client, round the
  // subscribed contracts: price arrays with moving prices, depth for market subscriptions and
  // now and then a settlement price. Stops when `frames` have gone (0: until stopped).
  void StartStreaming(int framesPerSecond, long long frames = 0);
  void StopStreaming();
  long long StreamedFrames() const { return streamed_.load(); }

  // The values a contract is answered with now (after any streamed moves).
  PriceArrayValues PricesOf(const ContractKey& key) const;
  // The depth message of a contract with these counts and stepped levels.
  std::string DepthMessage(const ContractKey& key, int bids, int offers) const;

 private:
  void OnRequest(SimServer& server, const ReceivedFrame& frame);
  PriceArrayValues ValuesLocked(const ContractKey& key) const;
  void Stream(int framesPerSecond, long long frames);

  SimServer& price_;
  mutable std::mutex lock_;
  mutable std::condition_variable changed_;
  std::map<ContractKey, PriceArrayValues> prices_;
  std::set<ContractKey> priceSubscriptions_;
  std::set<ContractKey> marketSubscriptions_;
  std::set<std::string> broadcasts_;
  std::vector<SubscriptionRequest> requests_;
  int depthBids_ = 5;
  int depthOffers_ = 5;

  std::thread streamer_;
  std::atomic<bool> streaming_{false};
  std::atomic<long long> streamed_{0};
};

}  // namespace hostsim
