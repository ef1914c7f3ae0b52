/*
 * Answers a status query for one order by letting the first failed check decide the return code,
 * and otherwise building a complete message under the model lock and sending it after the lock is
 * released.
 */
#include "session/order_status_query.h"

#include <mutex>

#include "link/order_messages.h"
#include "model/contract_item.h"
#include "model/exchange_queue.h"
#include "model/order_queue.h"
#include "razadur.h"
#include "session/session.h"
#include "session/session_order_messages.h"

namespace razadur {
namespace {

bool Queryable(TOrderStatus status) {
  return status == TOrderStatus::osWorking || status == TOrderStatus::osPart ||
         status == TOrderStatus::osORPIPart;
}

}  // namespace

int QueryOrderStatus(TClassAPI& session, std::string_view orderID) {
  SessionOrderMessages context(session);
  TMSQTVSendOrder message;
  {
    std::lock_guard lock(session.ModelLock);
    if (!session.OrderQ || session.OrderQ->Count() == 0) return NQ_NO_DATA;
    const TOrderItem* current = session.OrderQ->GetCurrentOrder(orderID);
    if (current == nullptr) return NQ_INVALID_ORDER_ID;
    // An order without a contract, or a contract without an exchange, gets the same code as an
    // exchange with queries switched off.
    const TExchange* exchange = current->Contract != nullptr ? current->Contract->Exchange() : nullptr;
    if (exchange == nullptr || !exchange->QueryEnabled) return NQ_ORPI_NOT_ENABLED;
    if (!Queryable(current->OrderStatus)) return NQ_INVALID_ORDER_STATE;
    if (!LinkConnected(session, TPriceSource::psHost)) return NQ_TRANSACTION_SERVER_DOWN;
    // The message must be complete here: `current` points into the order queue and may not be used
    // once the lock is gone.
    message.BuildOrder(kOrderStatusCode, *current, context);
  }
  return message.Send(context, ThrottleWait::Allowed) ? NQ_SUCCESS : NQ_TRANSACTION_SERVER_DOWN;
}

}  // namespace razadur
