// Numbers in host and price-feed fields: trimmed, an optional trailing '-' for negatives,
// the locale-free syntax of TextToFloat; the default when the whole text does not read.
#pragma once

#include <cstdint>
#include <string_view>

namespace razadur {

double HostStrToFloat(std::string_view text, double defaultValue);
std::int32_t HostStrToInt(std::string_view text, std::int32_t defaultValue);

}  // namespace razadur
