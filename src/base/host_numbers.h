// Numbers as the host, the price feed and the caller write them: a minus sign may trail the
// digits, prices are snapped to the contract's decimal grid, and some prices are written in
// fractional notation (whole points and 32nds, 64ths, 800ths ...).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace razadur {

// Reads a trimmed decimal text ('.' point, optional exponent, the minus sign in front or at
// the end); the default, as given, when the whole text does not read.
double HostStrToFloat(std::string_view text, double defaultValue);
// The same, nothing when the text does not read.
std::optional<double> ReadHostFloat(std::string_view text);
std::int32_t HostStrToInt(std::string_view text, std::int32_t defaultValue);
// The same, nothing when the text is not a whole number.
std::optional<std::int32_t> ReadHostInt(std::string_view text);

// The smallest power of ten not below the value; 1 for values of 1 or less. Values up to
// 10^18 are served.
std::int64_t PowerOfTenAtLeast(std::int64_t value);

// A caller's price text (cut before any '*') rounded to the nearest multiple of 1/P, P the
// smallest power of ten not below ticksPerPoint. Empty, unreadable or out-of-range: 0.
double PriceTextToValue(std::string_view text, std::int32_t ticksPerPoint);

// A value in fractional notation of the base (digits after the point count units of 1/base)
// as a decimal value. Bases of 1 or less and powers of ten return the value unchanged, as
// does a value too large to convert.
double FractionalToDecimal(std::int32_t base, double value);
// FractionalToDecimal(base, a) - FractionalToDecimal(base, b).
double FractionalPriceDiff(std::int32_t base, double a, double b);

}  // namespace razadur
