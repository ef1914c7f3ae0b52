#include "hostsim/tag_value_writer.h"

#include <stdexcept>

namespace hostsim {

TagValueWriter::TagValueWriter(std::string_view code) { Add("Msg", code); }

TagValueWriter& TagValueWriter::Add(std::string_view tag, std::string_view value) {
  for (const char ch : value) {
    if (static_cast<unsigned char>(ch) < 0x20) throw std::invalid_argument("control byte in value");
  }
  text_.append(tag).append("=").append(value).append("\x01");
  return *this;
}

}  // namespace hostsim
