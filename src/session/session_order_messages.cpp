#include "session/session_order_messages.h"

#include "link/link_services.h"
#include "model/model_positions.h"
#include "model/position_totals.h"
#include "model/trader_account_queue.h"

namespace razadur {

double SessionOrderMessages::TotalProfitLoss(const TTraderAccountItem& account) {
  if (!session_.PositionModel) return 0;
  return GetTotalPos(*session_.PositionModel, account.TraderAccount, false).PL;
}

ThrottleSettings SessionOrderMessages::CurrentThrottleSettings() const {
  ThrottleSettings settings;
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
