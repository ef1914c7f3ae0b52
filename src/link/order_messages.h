// TMSQTVSendOrder: the order requests sent to the trading host (3301 new order, 3302
// amendment, 3303 cancellation, 3304 status query), built from one order snapshot and sent
// through the order-rate throttle.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "link/host_message.h"
#include "link/order_throttle.h"
#include "model/order_status.h"

namespace razadur {

class TContractItem;
class TOrderItem;
class TTraderAccountItem;

inline constexpr std::int32_t kNewOrderCode = 3301;
inline constexpr std::int32_t kAmendOrderCode = 3302;
inline constexpr std::int32_t kCancelOrderCode = 3303;
inline constexpr std::int32_t kOrderStatusCode = 3304;

// What building and sending an order message needs of the session. The session implements
// it; tests give their own. The figures are taken with the model lock held.
class OrderMessageContext {
 public:
  virtual ~OrderMessageContext() = default;

  // The option-margin right of the logon.
  virtual bool OptionMarginGranted() const = 0;
  // The account's profit and loss over all its contracts.
  virtual double TotalProfitLoss(const TTraderAccountItem& account) = 0;
  // The margin the order needs: `orderID` empty for a new order, the order's own ID for an
  // amendment (its current margin is deducted).
  virtual double MarginFigure(const TOrderItem& item, std::string_view orderID, std::int32_t signedLots) = 0;
  // The account's margin requirement with no trade beside it, the order named by its own ID
  // (a wholesale order's figure).
  virtual double AccountMarginFigure(const TOrderItem& item) = 0;
  // The premium of one lot of the contract at the (decimal) price.
  virtual double OptionPremium(const TContractItem& contract, TPurchase buySell, double price) = 0;

  virtual TOrderThrottle& Throttle() = 0;
  virtual ThrottleSettings CurrentThrottleSettings() const = 0;
  // Woken early from a throttle wait (the session's end); may be nullptr.
  virtual platform::Event* ThrottleWake() = 0;
  // Hands one frame to the host connection; false when there is none.
  virtual bool SendHostFrame(std::string_view frame) = 0;
};

// fixed(decimals, precision): exactly `decimals` digits after the point, rounded to
// `precision` significant digits; scientific when more digits stand before the point.
std::string FixedText(double value, int decimals, int precision);
// A one-character value; NUL or blank gives the empty text, which is not written.
std::string CharText(char value);

class TMSQTVSendOrder : public TSendHostMessage {
 public:
  // Adds the fields of the code's message. Throws when the snapshot lacks its contract, its
  // commodity, its order type or its trader account; the builder's export answers for it.
  void BuildOrder(std::int32_t code, const TOrderItem& item, OrderMessageContext& context);
  // The throttle, then the host connection. False when the message was not sent.
  bool Send(OrderMessageContext& context, ThrottleWait wait);
};

}  // namespace razadur
