// TMFill: a fill from the trading host (tagged, code 3602) or from the price feed (fixed
// width, code 80). A new fill enters the fill queue and its contract's positions once and is
// counted on its order; a fill the queue holds already is updated in place and announced
// again. Both forms take the session's model lock for the one message.
#pragma once

#include <cstdint>

#include "link/host_message.h"
#include "link/norq_message.h"
#include "link/reference_data/reference_messages.h"

namespace razadur {

// The fixed-width form's layout ends with the user name at 254, 10 characters.
inline constexpr int kFixedFillLength = 264;

class TMFill : public TNorqMessage, public TReceiveHostMessage, public TSessionReceiver {
 public:
  using TSessionReceiver::TSessionReceiver;
  void Receive(const std::uint8_t* buffer, int length) override;
  void ReceiveFields(const TFieldsList& fields) override;
};

}  // namespace razadur
