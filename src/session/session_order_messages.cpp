/*
 * Supplies the figures, throttle settings and host sending that order messages need, reading the
 * session afresh on each call. The profit, margin and premium figures come from the session's
 * position model and are 0 while there is none. Frames for the host go out through the link
 * services' SendFrame, and its result is returned unchanged.
 */
#include "session/session_order_messages.h"

#include <cmath>

#include "base/trace.h"
#include "link/link_services.h"
#include "model/margin_calculation.h"
#include "model/order_item.h"
#include "model/model_positions.h"
#include "model/position_totals.h"
#include "model/trader_account_queue.h"

namespace razadur {

double SessionOrderMessages::TotalProfitLoss(const TTraderAccountItem& account) {
  if (!session_.PositionModel) return 0;
  return GetTotalPos(*session_.PositionModel, account.TraderAccount, false).PL;
}

double SessionOrderMessages::MarginFigure(const TOrderItem& item, std::string_view orderID, std::int32_t signedLots) {
  // The account is dereferenced below, so an order without one must leave here with 0.
  if (!session_.PositionModel || item.TraderAccount == nullptr) return 0;
  TMarginCalculation calculation(*session_.PositionModel);
  const double margin =
      calculation.CalcMarginReq(item.Contract, *item.TraderAccount, orderID, true, item.Price, signedLots, kMarginOrder);
  // NaN or infinity becomes 0, which keeps the figure finite for the message.
  return std::isfinite(margin) ? margin : 0;
}

double SessionOrderMessages::AccountMarginFigure(const TOrderItem& item) {
  if (!session_.PositionModel || item.TraderAccount == nullptr) return 0;
  TMarginCalculation calculation(*session_.PositionModel);
  // Passes the order's own ID, where MarginFigure takes the ID from its caller.
  const double margin = calculation.CalcMarginReq(item.Contract, *item.TraderAccount, item.ID, true, 0, 0, kMarginRisk);
  return std::isfinite(margin) ? margin : 0;
}

double SessionOrderMessages::OptionPremium(const TContractItem& contract, TPurchase buySell, double price) {
  if (!session_.PositionModel) return 0;
  try {
    return CalcOptionPremium(*session_.PositionModel, contract, 1, buySell, price);
  } catch (const MarginFailure& failure) {
    // Only a MarginFailure is traced and turned into 0; any other exception reaches the caller.
    TraceLine(std::string("Option premium not valued: ") + failure.what());
    return 0;
  }
}

ThrottleSettings SessionOrderMessages::CurrentThrottleSettings() const {
  ThrottleSettings settings;
  // This AppID switches the throttle off even when the session has it enabled; the limits below
  // are still filled in.
  settings.enabled = session_.ThrottleEnabled && session_.AppID != "NORQGUI";
  settings.maxOrders = session_.ThrottleMaxOrders;
  settings.window = session_.ThrottleWindow;
  settings.minGap = session_.ThrottleMinGap;
  return settings;
}

bool SessionOrderMessages::SendHostFrame(std::string_view frame) {
  return SendFrame(session_, TPriceSource::psHost, FrameKind::Ordinary, frame);
}

}  // namespace razadur
