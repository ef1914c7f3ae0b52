/*
 * Answers price and depth subscriptions on a SimServer and streams invented prices for the
 * subscribed contracts. Request handlers fill the subscription sets, and the streaming thread
 * reads them afresh for each batch, so contracts can come and go while it runs. Both sides share
 * the sets, the prices and the depth counts under lock_, and both build messages under it but send
 * after releasing it.
 */
#include "hostsim/price_feed.h"

#include <cstdio>

namespace hostsim {
namespace {

std::string Price(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

// A price near 100 that differs between contracts, moved by `step` quarter points.
double BasePrice(const ContractKey& key, long step) {
  // Unsigned arithmetic wraps, so a long key is harmless and a contract gets the same base on each
  // call. The result runs from 50 to 149, plus 0 to 9.75 that repeats every 40 steps: step 41 adds
  // 0.25.
  unsigned hash = 0;
  for (const char c : key.exchange + key.commodity + key.contractDate) hash = hash * 31 + static_cast<unsigned char>(c);
  return 50 + static_cast<double>(hash % 100) + 0.25 * static_cast<double>(step % 40);
}

// Everything follows from the key and step, so equal arguments give equal values. Step 8 gives
// volumes of 11 bid, 15 offered and 3 last, with a total of 1008.
PriceArrayValues MadeValues(const ContractKey& key, long step) {
  const double base = BasePrice(key, step);
  PriceArrayValues values;
  values.bid = {Price(base), 10 + step % 7};
  values.offer = {Price(base + 0.25), 12 + step % 5};
  values.last = {Price(base), 1 + step % 3};
  values.totalVolume = 1000 + step;
  values.slot26 = Price(base + 2);
  values.slot27 = Price(base - 2);
  values.slot28 = {Price(base - 1), 5};
  values.reference = Price(base);
  return values;
}

}  // namespace

PriceFeed::PriceFeed(SimServer& price) : price_(price) {
  for (const char* code : {"0202", "0203", "0206", "0207", "0210", "0211"}) {
    price_.OnMessage(code, [this](SimServer& server, const ReceivedFrame& frame) { OnRequest(server, frame); });
  }
}

PriceFeed::~PriceFeed() {
  // The thread uses this object's members, so it is joined before anything else goes.
  StopStreaming();
  for (const char* code : {"0202", "0203", "0206", "0207", "0210", "0211"}) {
    // The registered handlers hold `this`; empty ones take their place because the server outlives
    // the feed.
    price_.OnMessage(code, [](SimServer&, const ReceivedFrame&) {});
  }
}

void PriceFeed::SetPrices(const ContractKey& key, PriceArrayValues values) {
  std::lock_guard lock(lock_);
  prices_[key] = std::move(values);
}

void PriceFeed::SetDepthCounts(int bids, int offers) {
  std::lock_guard lock(lock_);
  depthBids_ = bids;
  depthOffers_ = offers;
}

std::set<ContractKey> PriceFeed::PriceSubscriptions() const {
  std::lock_guard lock(lock_);
  return priceSubscriptions_;
}

std::set<ContractKey> PriceFeed::MarketSubscriptions() const {
  std::lock_guard lock(lock_);
  return marketSubscriptions_;
}

std::set<std::string> PriceFeed::Broadcasts() const {
  std::lock_guard lock(lock_);
  return broadcasts_;
}

std::vector<SubscriptionRequest> PriceFeed::Requests() const {
  std::lock_guard lock(lock_);
  return requests_;
}

bool PriceFeed::WaitForRequests(std::size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock lock(lock_);
  // Counts every request recorded since construction, so it returns at once when enough have
  // already come.
  return changed_.wait_for(lock, limit, [&] { return requests_.size() >= count; });
}

// Called with lock_ held. A contract with no stored prices gets the made values of step 0, which
// are not stored.
PriceArrayValues PriceFeed::ValuesLocked(const ContractKey& key) const {
  const auto found = prices_.find(key);
  return found != prices_.end() ? found->second : MadeValues(key, 0);
}

PriceArrayValues PriceFeed::PricesOf(const ContractKey& key) const {
  std::lock_guard lock(lock_);
  return ValuesLocked(key);
}

std::string PriceFeed::DepthMessage(const ContractKey& key, int bids, int offers) const {
  const double best = BasePrice(key, 0);
  std::vector<Level> levels;
  // Bids start at the base price and offers a quarter above it: a base of 100 gives bids 100.00,
  // 99.75 and offers 100.25, 100.50. Bids and offers share the limit of 20 levels, bids first.
  for (int k = 0; k < bids && levels.size() < 20; ++k) levels.push_back({Price(best - 0.25 * k), 10L + k});
  for (int k = 0; k < offers && levels.size() < 20; ++k) levels.push_back({Price(best + 0.25 * (k + 1)), 20L + k});
  return VariableDepthMessage(key, std::to_string(bids), std::to_string(offers), levels, {Price(best), 2});
}

void PriceFeed::OnRequest(SimServer& server, const ReceivedFrame& frame) {
  const auto request = ReadSubscriptionRequest(frame.payload);
  // A request that cannot be read is neither recorded nor answered.
  if (!request) return;
  std::string answer;
  {
    std::lock_guard lock(lock_);
    requests_.push_back(*request);
    switch (request->code) {
      case 202:
        priceSubscriptions_.insert(request->key);
        answer = PriceArrayMessage(request->key, ValuesLocked(request->key));
        break;
      case 203:
        priceSubscriptions_.erase(request->key);
        break;
      case 206:
        broadcasts_.insert(request->key.exchange);
        break;
      case 207:
        broadcasts_.erase(request->key.exchange);
        break;
      case 210:
        marketSubscriptions_.insert(request->key);
        // A subscription without a contract date is kept but gets no depth, here or in the stream.
        if (!request->key.contractDate.empty()) answer = DepthMessage(request->key, depthBids_, depthOffers_);
        break;
      case 211:
        marketSubscriptions_.erase(request->key);
        break;
      default:
        break;
    }
  }
  changed_.notify_all();
  // Sent with lock_ released, so a slow write does not hold up the streamer or the test's queries.
  if (!answer.empty()) server.SendFrame(answer);
}

void PriceFeed::StartStreaming(int framesPerSecond, long long frames) {
  // Assigning to a std::thread that is still joinable ends the program, so an earlier run is
  // joined first, even one that finished by itself.
  StopStreaming();
  // Set before the thread starts, since Stream leaves its loop as soon as it finds this false.
  streaming_ = true;
  streamer_ = std::thread([this, framesPerSecond, frames] { Stream(framesPerSecond, frames); });
}

void PriceFeed::StopStreaming() {
  streaming_ = false;
  // The flag is read once per batch, so the join can wait out the current batch and its pause.
  if (streamer_.joinable()) streamer_.join();
}

void PriceFeed::Stream(int framesPerSecond, long long frames) {
  using Clock = std::chrono::steady_clock;
  constexpr auto kBatchPeriod = std::chrono::milliseconds(10);
  // Frames per 10 ms batch, rounded down and at least one: 1000 a second gives 10, 250 gives 2.
  const long long perBatch = std::max(1LL, static_cast<long long>(framesPerSecond) / 100);
  long step = 0;
  auto next = Clock::now();
  // A limit of 0 frames runs until stopped.
  while (streaming_ && (frames == 0 || streamed_ < frames)) {
    std::vector<std::string> batch;
    {
      std::lock_guard lock(lock_);
      std::vector<ContractKey> contracts(priceSubscriptions_.begin(), priceSubscriptions_.end());
      std::vector<ContractKey> depth;
      for (const ContractKey& key : marketSubscriptions_) {
        if (!key.contractDate.empty()) depth.push_back(key);
      }
      if (contracts.empty() && depth.empty()) {
        // Nothing subscribed yet: wait for a subscription.
      } else {
        // The second condition cuts the last batch short: with 10 per batch and a limit of 25, the
        // batches are 10, 10 and 5.
        while (static_cast<long long>(batch.size()) < perBatch && (frames == 0 || streamed_ + static_cast<long long>(batch.size()) < frames)) {
          ++step;
          const std::size_t round = static_cast<std::size_t>(step);
          // With both kinds subscribed, even steps carry prices and odd steps depth; with one
          // kind, every step goes to it.
          if (!contracts.empty() && (depth.empty() || step % 2 == 0)) {
            const ContractKey& key = contracts[round % contracts.size()];
            if (step % 50 == 0) {
              batch.push_back(SettlementMessage(key, Price(BasePrice(key, step)), "20270115", "170000", 7));
            } else {
              PriceArrayValues values = MadeValues(key, step);
              // Stored so that PricesOf and the answer to a new 0202 match the stream; this
              // replaces values given by SetPrices.
              prices_[key] = values;
              batch.push_back(PriceArrayMessage(key, values));
            }
          } else {
            batch.push_back(DepthMessage(depth[round % depth.size()], depthBids_, depthOffers_));
          }
        }
      }
    }
    // Only batches the server took count towards the limit.
    if (!batch.empty() && price_.SendMerged(batch)) streamed_ += static_cast<long long>(batch.size());
    // The deadline advances by a fixed period, so time spent building and sending does not slow
    // the rate.
    next += kBatchPeriod;
    std::this_thread::sleep_until(next);
    // After a short delay the missed batches follow without a pause; more than a second behind,
    // the schedule restarts from now instead of sending a long burst.
    if (Clock::now() - next > std::chrono::seconds(1)) next = Clock::now();
  }
  streaming_ = false;
}

}  // namespace hostsim
