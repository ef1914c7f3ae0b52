// The host's UUID status message (3701): "Act" the action letter and "GUIDL" the UUID list,
// queued for the UUID message thread, which the dispatch then starts or wakes.
#pragma once

#include "link/host_message.h"
#include "link/reference_data/reference_messages.h"

namespace razadur {

class TUUIDMsg : public TReceiveHostMessage, public TSessionReceiver {
 public:
  using TSessionReceiver::TSessionReceiver;
  void ReceiveFields(const TFieldsList& fields) override;
};

}  // namespace razadur
