// The session as the order messages it sends see it.
#pragma once

#include "link/order_messages.h"
#include "session/session.h"

namespace razadur {

class SessionOrderMessages final : public OrderMessageContext {
 public:
  explicit SessionOrderMessages(TClassAPI& session) : session_(session) {}

  bool OptionMarginGranted() const override { return session_.OptionMarginGranted(); }
  double TotalProfitLoss(const TTraderAccountItem& account) override;
  // The order's margin (kind 4, the amended order's own lots and fills taken out) and the
  // premium of one lot. A part that cannot be valued (an exchange rate of 0) counts 0; the
  // figures are always finite.
  double MarginFigure(const TOrderItem& item, std::string_view orderID, std::int32_t signedLots) override;
  // Kind 0, no price and no lots: what the account's positions and working orders need.
  double AccountMarginFigure(const TOrderItem& item) override;
  double OptionPremium(const TContractItem& contract, TPurchase buySell, double price) override;
  TOrderThrottle& Throttle() override { return session_.OrderThrottle; }
  ThrottleSettings CurrentThrottleSettings() const override;
  platform::Event* ThrottleWake() override { return &session_.EndingEvent; }
  bool SendHostFrame(std::string_view frame) override;

 private:
  TClassAPI& session_;
};

}  // namespace razadur
