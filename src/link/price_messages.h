// The price feed's market messages into the contracts' price caches, with their callbacks:
// the price array (84), depth with variable levels (65) and with ten levels (56), settlement
// prices (85, 86 and the host's 3688), at-best prices (57), subscriber depth (807), generic
// prices (810), price blanking (806) and the connectivity status (340). Each message is read
// with its length: counts are clamped to what the message holds, a message shorter than its
// layout is traced and dropped, and an unknown contract changes nothing.
#pragma once

#include <cstdint>

namespace razadur {

class PriceMessageContext;
class TFieldsList;

class TMPriceArray {
 public:
  explicit TMPriceArray(PriceMessageContext& context) : context_(context) {}
  void Receive(const std::uint8_t* buffer, int length);

 private:
  void ReceiveMarketStatus(const std::uint8_t* buffer, int length);
  PriceMessageContext& context_;
};

// Code 65, only with the market depth right.
class TMVarDOM {
 public:
  explicit TMVarDOM(PriceMessageContext& context) : context_(context) {}
  void Receive(const std::uint8_t* buffer, int length);

 private:
  PriceMessageContext& context_;
};

// Code 56, only with the market depth right.
class TMDOM {
 public:
  explicit TMDOM(PriceMessageContext& context) : context_(context) {}
  void Receive(const std::uint8_t* buffer, int length);

 private:
  PriceMessageContext& context_;
};

class TMSettlementPrice {
 public:
  explicit TMSettlementPrice(PriceMessageContext& context) : context_(context) {}
  // Codes 85 and 86; without the type field (fewer than 101 bytes) the price is the
  // settlement slot's.
  void Receive(const std::uint8_t* buffer, int length);
  // Host 3688: "Ex", "C", "CD", "PT" (type), "Pr" (price).
  void ReceiveFields(const TFieldsList& fields);

 private:
  PriceMessageContext& context_;
};

class TMAtBest {
 public:
  explicit TMAtBest(PriceMessageContext& context) : context_(context) {}
  void Receive(const std::uint8_t* buffer, int length);

 private:
  PriceMessageContext& context_;
};

class TMSubscriberDepth {
 public:
  explicit TMSubscriberDepth(PriceMessageContext& context) : context_(context) {}
  void Receive(const std::uint8_t* buffer, int length);

 private:
  PriceMessageContext& context_;
};

class TMGenericPrice {
 public:
  explicit TMGenericPrice(PriceMessageContext& context) : context_(context) {}
  void Receive(const std::uint8_t* buffer, int length);

 private:
  PriceMessageContext& context_;
};

class TMBlankPrices {
 public:
  explicit TMBlankPrices(PriceMessageContext& context) : context_(context) {}
  void Receive(const std::uint8_t* buffer, int length);

 private:
  PriceMessageContext& context_;
};

// Code 340: needs nothing of the session.
class TMConnectivityStatus {
 public:
  void Receive(const std::uint8_t* buffer, int length);
};

}  // namespace razadur
