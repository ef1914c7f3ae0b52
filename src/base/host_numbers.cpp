/*
 * Reads numbers with a leading or trailing minus and converts prices between notations. The
 * defaulting readers wrap the optional ones, so both accept the same texts. Price conversions
 * scale by a power of ten and round to a whole number of steps before splitting, which removes
 * binary noise from the decimal digits.
 */
#include "base/host_numbers.h"

#include <cmath>
#include <cstdlib>

#include "base/number_text.h"

namespace razadur {
namespace {

bool IsPowerOfTenBase(std::int32_t base) {
  switch (base) {
    case 10:
    case 100:
    case 1000:
    case 10000:
    case 100000:
    case 1000000: return true;
    default: return false;
  }
}

}  // namespace

// A base of 32 gives 100 and a base of 800 gives 1000, enough decimal places to write every unit
// below the base.
std::int64_t PowerOfTenAtLeast(std::int64_t value) {
  std::int64_t power = 1;
  while (power < value) power *= 10;
  return power;
}

std::optional<double> ReadHostFloat(std::string_view text) {
  text = TrimView(text);
  // The minus is cut off and applied after the conversion, so "12.5-" reads as -12.5.
  bool trailingMinus = false;
  if (!text.empty() && text.back() == '-') {
    text.remove_suffix(1);
    trailingMinus = true;
  }
  const auto value = TextToFloat(text);
  if (!value) return std::nullopt;
  return trailingMinus ? -*value : *value;
}

double HostStrToFloat(std::string_view text, double defaultValue) { return ReadHostFloat(text).value_or(defaultValue); }

std::optional<std::int32_t> ReadHostInt(std::string_view text) {
  text = TrimView(text);
  bool trailingMinus = false;
  if (!text.empty() && text.back() == '-') {
    text.remove_suffix(1);
    trailingMinus = true;
  }
  const auto value = TextToInt64(text);
  if (!value) return std::nullopt;
  // The sign is applied in 64 bits before the range check, so "2147483648-" still fits as the
  // lowest 32-bit value.
  const std::int64_t result = trailingMinus ? -*value : *value;
  if (result < INT32_MIN || result > INT32_MAX) return std::nullopt;
  return static_cast<std::int32_t>(result);
}

std::int32_t HostStrToInt(std::string_view text, std::int32_t defaultValue) {
  return ReadHostInt(text).value_or(defaultValue);
}

double PriceTextToValue(std::string_view text, std::int32_t ticksPerPoint) {
  text = text.substr(0, text.find('*'));
  if (text.empty()) return 0;
  const double value = HostStrToFloat(text, 0);
  const std::int64_t power = PowerOfTenAtLeast(ticksPerPoint);
  const double scaled = static_cast<double>(power) * value;
  const auto steps = RoundToInt64(scaled);
  if (!steps) return 0;
  // Division truncates toward zero, so whole and fraction carry the same sign. With 32 ticks per
  // point, "1.257" becomes 126 steps of 1/100, then 1 + 26/100 = 1.26.
  const std::int64_t whole = *steps / power;
  const std::int64_t fraction = *steps - power * whole;
  return static_cast<double>(static_cast<long double>(whole) +
                             static_cast<long double>(fraction) / static_cast<long double>(power));
}

// In base 32, 99.16 becomes 9916 steps, split into 99 and 16, and 99 + 16/32 = 99.5.
double FractionalToDecimal(std::int32_t base, double value) {
  if (base <= 1 || IsPowerOfTenBase(base)) return value;
  const std::int64_t power = PowerOfTenAtLeast(base);
  const double scaled = static_cast<double>(power) * value;
  const auto steps = RoundToInt64(scaled);
  if (!steps) return value;
  const std::int64_t whole = *steps / power;
  long double fraction = static_cast<long double>(*steps - power * whole);
  if (base == 800) {
    // Eighths of a 100th: the last digit 2, 4, 6 stands for a quarter, half, three quarters.
    // The adjustment goes to the magnitude, so negative prices mirror positive ones.
    const std::int64_t digit = std::llabs(*steps % 10);
    const long double halfSteps = digit == 2 ? 0.5L : digit == 4 ? 1.0L
                                                  : digit == 6   ? 1.5L
                                                                 : 0.0L;
    // For 110.162 the fraction 162 becomes 162.5, and 162.5 / 800 gives 110.203125.
    fraction += *steps < 0 ? -halfSteps : halfSteps;
  }
  return static_cast<double>(static_cast<long double>(whole) + fraction / base);
}

double FractionalPriceDiff(std::int32_t base, double a, double b) {
  // Both prices are converted before subtracting, since the notation does not subtract as
  // decimals: in base 32, 100.00 less 99.31 is 0.03125, not 0.69.
  return FractionalToDecimal(base, a) - FractionalToDecimal(base, b);
}

}  // namespace razadur
