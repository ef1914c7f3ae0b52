// TMOrder: a report of an order's state, tagged from the trading host (code 3601) or fixed
// width from the price feed (codes 70 to 79). Each report becomes a new snapshot that the
// order queue reconciles into the order's history; around that the receiver applies the ORPI
// rule of the 'G' environments, transferred orders, the cancel watch, repeated reports, the
// confirmations and alerts, unknown accounts and contracts, order types made on the fly, the
// positional subscription, the UUID group, the margin orders and the order callback. Both
// forms hold the session's model lock for the one message.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "link/host_message.h"
#include "link/norq_message.h"
#include "link/reference_data/reference_messages.h"

namespace razadur {

class TLinkSession;
class TOrderTypeItem;

// The fixed-width layout ends with the reference at 375, 25 characters.
inline constexpr int kFixedOrderLength = 400;

class TMOrder : public TNorqMessage, public TReceiveHostMessage, public TSessionReceiver {
 public:
  using TSessionReceiver::TSessionReceiver;
  void Receive(const std::uint8_t* buffer, int length) override;
  void ReceiveFields(const TFieldsList& fields) override;
};

// The alert user message of a refused or failed order event: stored in the user message
// queue under the next local number and announced (outside a download) whatever
// nqNotifyAllMessages says. Nothing is made for previous status 0.
void SendAlertToUser(TLinkSession& session, std::string_view orderID, std::string_view text,
                     std::int32_t previousStatus, std::int32_t suppressBit, const TOrderTypeItem* orderType);

// The text of the first `key` in the free reference ("QUOTEID=Q77|..."): the characters after
// the key and its separator up to the next '|' or the end; empty when the key is absent or
// nothing follows it.
std::string BigRefValue(std::string_view bigRef, std::string_view key);

}  // namespace razadur
