// Texts for the trader: user messages from the host (tagged 3603) and from the price feed
// (fixed width, code 2), with the commands that a host text can carry (object status, the
// end-of-session purge), and the exchange broadcasts of the price feed (codes 314 and 345).
// Each message becomes a TUserMessage in the user message queue, kept once per ID; it is
// announced by nqMessage, when no download is under way, if it is an alert or every message
// is announced.
#pragma once

#include <cstdint>
#include <string_view>

#include "link/host_message.h"
#include "link/norq_message.h"
#include "link/reference_data/reference_messages.h"

namespace razadur {

inline constexpr int kUserMessageLength = 516;
inline constexpr int kBroadcastLength = 514;

class TMUserMessage : public TNorqMessage, public TReceiveHostMessage, public TSessionReceiver {
 public:
  explicit TMUserMessage(TLinkSession& session);
  // Price feed, code 2.
  void Receive(const std::uint8_t* buffer, int length) override;
  // Host 3603: "Seq" the ID, "Txt" the text; always an alert.
  void ReceiveFields(const TFieldsList& fields) override;
};

class TMBroadcastMsg : public TSessionReceiver {
 public:
  using TSessionReceiver::TSessionReceiver;
  // Codes 314 and 345: stored under the next local message ID.
  void Receive(const std::uint8_t* buffer, int length);
};

// Sends the host's acknowledgement (3306) of its message `seq`; false when it did not go out.
// Called without the model lock.
bool SendUserMessageAcknowledgement(TLinkSession& session, std::string_view seq);

// The alert or status value of a fixed-width character: a blank gives 0, a digit its value,
// any other character 2.
std::uint8_t UserMessageFlag(char flag);

}  // namespace razadur
