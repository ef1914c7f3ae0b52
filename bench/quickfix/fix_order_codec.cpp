/*
 * Builds and parses FIX messages with a fresh FIX::Message per call, so calls share no state.
 */
#include "fix_order_codec.h"

#include <quickfix/Message.h>

namespace fixside {

std::string BuildFixOrder(const FixField* fields, std::size_t count) {
  FIX::Message message;
  message.getHeader().setField(8, "FIX.4.4");
  message.getHeader().setField(35, "D");
  for (std::size_t i = 0; i < count; ++i) message.setField(fields[i].tag, std::string(fields[i].value, fields[i].length));
  std::string text;
  message.toString(text);
  return text;
}

std::size_t ParseFixOrder(const std::string& text, int probeTag) {
  // False turns off validation of body length and checksum.
  FIX::Message message(text, false);
  // Throws FieldNotFound when the message lacks the tag.
  return message.getField(probeTag).size();
}

}  // namespace fixside
