// Reports and report types of the price feed: a report (code 48) of a known type is stored or
// replaced by type and sequence; report types are added (54) and deleted (55).
#pragma once

#include <cstdint>

#include "link/norq_message.h"
#include "link/reference_data/reference_messages.h"

namespace razadur {

// The report's text starts here; a shorter message has an empty text.
inline constexpr int kReportTextAt = 34;
inline constexpr int kReportTypeLength = 24;

class TMReport : public TNorqMessage, public TSessionReceiver {
 public:
  using TSessionReceiver::TSessionReceiver;
  void Receive(const std::uint8_t* buffer, int length) override;
};

class TMReportType : public TNorqMessage, public TSessionReceiver {
 public:
  using TSessionReceiver::TSessionReceiver;
  void Receive(const std::uint8_t* buffer, int length) override;
};

}  // namespace razadur
