/*
 * Reads numbers whose minus sign may follow the digits: the text is trimmed, a trailing '-'
 * becomes a flag, the rest is read as a plain number and the sign is put back.
 */
#include "frame/host_number_text.h"

#include "frame/number_text.h"

namespace razadur {
namespace {

// Strips characters up to 0x20 at both ends and a trailing '-'.
std::string_view PrepareHostNumber(std::string_view text, bool& negative) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) text.remove_suffix(1);
  // " 12.5- " is trimmed to "12.5-" and leaves "12.5" with the flag set, so HostStrToFloat returns
  // -12.5.
  negative = !text.empty() && text.back() == '-';
  if (negative) text.remove_suffix(1);
  return text;
}

}  // namespace

double HostStrToFloat(std::string_view text, double defaultValue) {
  bool negative = false;
  const std::string_view body = PrepareHostNumber(text, negative);
  const auto value = TextToFloat(body);
  if (!value) return defaultValue;
  return negative ? -*value : *value;
}

std::int32_t HostStrToInt(std::string_view text, std::int32_t defaultValue) {
  bool negative = false;
  const std::string_view body = PrepareHostNumber(text, negative);
  const auto value = TextToInt(body);
  if (!value) return defaultValue;
  // INT32_MIN has no positive counterpart in 32 bits, so negating it would overflow; the default
  // is returned instead.
  if (negative && *value == INT32_MIN) return defaultValue;
  return negative ? -*value : *value;
}

}  // namespace razadur
