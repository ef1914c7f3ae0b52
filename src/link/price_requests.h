// Fixed-width requests to the price feed: the session request 0201 sent on every price
// connection, the price (0202, 0203) and market (0210, 0211) subscription requests and the
// broadcast subscription requests (0206, 0207).
#pragma once

#include <array>
#include <string_view>

#include "link/norq_message.h"

namespace razadur {

class TLinkSession;
class TCommodity;
class TContractItem;

class TMPriceSynchronise : public TNorqMessage {
 public:
  static constexpr int kBodySize = 127;

  TMPriceSynchronise();
  // Fills the body from the session; `tickerRegistered` when the caller has registered an
  // nqTickerUpdate procedure (real-time prices).
  void SetFields(const TLinkSession& session, bool tickerRegistered);
  void FillBuffer(TDynamicBuffer& buffer) override;
  std::string_view Body() const { return {body_.data(), body_.size()}; }

 private:
  std::array<char, kBodySize> body_;
};

class TMPriceSubscription : public TNorqMessage {
 public:
  static constexpr int kBodySize = 74;

  // `code` is 202, 203, 210 or 211; an empty contract date asks for a whole commodity.
  TMPriceSubscription(int code, std::string_view exchange, std::string_view commodity,
                      std::string_view contractDate);
  // The contract's exchange, commodity and contract date; a contract without a commodity
  // leaves the first two blank.
  static TMPriceSubscription CreateForContract(int code, const TContractItem& contract);
  // Exchange and commodity only: a market request for the whole commodity.
  static TMPriceSubscription CreateForCommodity(int code, const TCommodity& commodity);
  void FillBuffer(TDynamicBuffer& buffer) override;
  std::string_view Body() const { return {body_.data(), body_.size()}; }

 private:
  std::array<char, kBodySize> body_;
};

class TMBroadcastSubscription : public TNorqMessage {
 public:
  static constexpr int kBodySize = 14;

  // `code` is 206 or 207.
  TMBroadcastSubscription(int code, std::string_view exchange);
  void FillBuffer(TDynamicBuffer& buffer) override;
  std::string_view Body() const { return {body_.data(), body_.size()}; }

 private:
  std::array<char, kBodySize> body_;
};

}  // namespace razadur
