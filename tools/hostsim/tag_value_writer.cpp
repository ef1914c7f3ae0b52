/*
 * Builds tag=value text by appending fields to one string, and formats the UTC time.
 */
#include "hostsim/tag_value_writer.h"

#include <ctime>

#include <stdexcept>

namespace hostsim {

TagValueWriter::TagValueWriter(std::string_view code) { Add("Msg", code); }

TagValueWriter& TagValueWriter::Add(std::string_view tag, std::string_view value) {
  for (const char ch : value) {
    // Without the cast, bytes from 0x80 up would count as negative where char is signed and be
    // refused.
    if (static_cast<unsigned char>(ch) < 0x20) throw std::invalid_argument("control byte in value");
  }
  text_.append(tag).append("=").append(value).append("\x01");
  return *this;
}

std::string UtcStampText() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  gmtime_r(&now, &parts);
  char text[16];
  std::strftime(text, sizeof text, "%Y%m%d%H%M%S", &parts);
  return text;
}

}  // namespace hostsim
