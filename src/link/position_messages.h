// TMSODPosition (3676, 3677) and TMEODPosition (3702 to 3704): the host's start- and end-of-day
// position of a trader account in a contract, each kept as one netted fill that carries the
// whole position. A second report of the same account and contract overwrites its fill; the
// account's position is rebuilt from its fills in time order, the start-of-day fill first.
// A start-of-day report also subscribes the contract's prices. Both take the session's model
// lock for the one message.
#pragma once

#include <string>

#include "link/host_message.h"
#include "link/norq_message.h"
#include "link/reference_data/reference_messages.h"

namespace razadur {

class TContractItem;

// The fill IDs of the two reports: the byte 255, then "OP," or "CL," with the account and the
// contract's exchange, commodity and contract date names, each trimmed, joined by ",". The
// fill queue's key of such a netted fill puts a second byte 255 in front.
std::string StartOfDayFillID(const std::string& account, const std::string& exchange, const std::string& commodity,
                             const std::string& date);
std::string EndOfDayFillID(const std::string& account, const std::string& exchange, const std::string& commodity,
                           const std::string& date);

class TMSODPosition : public TNorqMessage, public TReceiveHostMessage, public TSessionReceiver {
 public:
  using TSessionReceiver::TSessionReceiver;
  void ReceiveFields(const TFieldsList& fields) override;
};

class TMEODPosition : public TNorqMessage, public TReceiveHostMessage, public TSessionReceiver {
 public:
  using TSessionReceiver::TSessionReceiver;
  void ReceiveFields(const TFieldsList& fields) override;
};

}  // namespace razadur
