// The simulator's own tag=value writer: "Msg" and the code first, each field ended by 0x01.
#pragma once

#include <string>
#include <string_view>

namespace hostsim {

class TagValueWriter {
 public:
  explicit TagValueWriter(std::string_view code);
  // A value never carries a control byte; such a value is refused with std::invalid_argument.
  TagValueWriter& Add(std::string_view tag, std::string_view value);
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
};

// The moment now in UTC as "yyyymmddhhnnss", as the host stamps its reports.
std::string UtcStampText();

}  // namespace hostsim
