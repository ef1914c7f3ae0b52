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
  // The margin calculation is not part of the library yet: both figures go out as 0.
  double MarginFigure(const TOrderItem&, std::string_view, std::int32_t) override { return 0; }
  double OptionPremium(const TContractItem&, TPurchase, double) override { return 0; }
  TOrderThrottle& Throttle() override { return session_.OrderThrottle; }
  ThrottleSettings CurrentThrottleSettings() const override;
  platform::Event* ThrottleWake() override { return &session_.EndingEvent; }
  bool SendHostFrame(std::string_view frame) override;

 private:
  TClassAPI& session_;
};

}  // namespace razadur
