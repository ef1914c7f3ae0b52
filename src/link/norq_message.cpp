/*
 * Supplies the length header and the price-feed code test that message classes inherit.
 */
#include "link/norq_message.h"

#include <stdexcept>

#include "base/number_text.h"

namespace razadur {

void TNorqMessage::Receive(const std::uint8_t*, int) {
  throw std::logic_error("This virtual function should be redefined in derived classes");
}

void TNorqMessage::FillBuffer(TDynamicBuffer& buffer) {
  // High byte first: a MsgLength of 300 is written as 1, 44, and FrameLength reads it back as 1 *
  // 256 + 44.
  const std::uint8_t header[kFrameHeaderSize] = {static_cast<std::uint8_t>(MsgLength >> 8),
                                                 static_cast<std::uint8_t>(MsgLength & 0xFF)};
  buffer.Write(header, kFrameHeaderSize);
}

bool TNorqMessage::IsPriceFeedMessage() const {
  const int code = TextToInt(MsgCode).value_or(0);
  switch (code) {
    case 201:
    case 202:
    case 203:
    case 204:
    case 206:
    case 207:
    case 210:
    case 211: return true;
    default: return false;
  }
}

}  // namespace razadur
